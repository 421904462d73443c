/*
 * Turns a parsed literal into a typed variant for a record field, or into text for a column
 * default. ValueKind decides which member counts; the others keep their initial values.
 */
#include "qdr/sql/TQdrSQLValue.h"

#include <limits>

#include "platform/DateTime.h"
#include "platform/Number.h"

namespace traxel {

TQdrVariant TQdrSQLValue::Evaluate() const {
    TQdrVariant v;
    switch (ValueKind) {
        // Leaves the variant as it was constructed.
        case Kind::Null: break;
        case Kind::Integer: {
            // The smallest fitting type is chosen: 2147483647 is stored as stInteger, 2147483648
            // as stLargeInt.
            bool small = Integer >= std::numeric_limits<int32_t>::min() && Integer <= std::numeric_limits<int32_t>::max();
            v.SetAsInt64(Integer, small ? TQdrStorageType::stInteger : TQdrStorageType::stLargeInt);
            break;
        }
        case Kind::Float: v.SetAsDouble(Float); break;
        case Kind::Text: v.SetText(Text, TQdrStorageType::stString); break;
        case Kind::Boolean: v.SetAsBoolean(Boolean); break;
        case Kind::Now: v.SetAsDateTime(Now()); break;
        case Kind::Param: v = Param; break;
    }
    return v;
}

std::string TQdrSQLValue::ValueText() const {
    switch (ValueKind) {
        // Null and an empty text look the same in this form.
        case Kind::Null: return "";
        case Kind::Integer: return IntToStr(Integer);
        case Kind::Float: return FloatToStr(Float);
        case Kind::Text: return Text;
        case Kind::Boolean: return Boolean ? "TRUE" : "FALSE";
        case Kind::Now: return "NOW";
        case Kind::Param: return Param.IsNull() ? "" : Param.AsText();
    }
    return "";
}

}  // namespace traxel
