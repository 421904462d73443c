/*
 * Converts one column's value between the form the dataset buffers and the forms callers ask for.
 * Reads and writes go through the owning dataset by field index, so a field keeps no value of its
 * own. The getters start from Value and give null a plain default, while the byte and file loaders
 * end in SetValue. Coerce defines the form each column type holds, and CoerceInto reaches the same
 * result while reusing an existing variant.
 */
#include "platform/TField.h"

#include <cmath>

#include "platform/TDataSet.h"
#include "platform/Number.h"
#include "platform/OsFile.h"

namespace traxel {

// The definition's settings are copied, so a later change to def does not reach the field. The
// dataset is held by plain pointer and must outlive the field; index is the field's slot in the
// dataset's record buffer.
TField::TField(TDataSet& dataSet, const TFieldDef& def, int index)
    : Required(def.Required),
      ReadOnly(def.ReadOnly),
      dataSet_(&dataSet),
      name_(def.Name),
      type_(def.DataType),
      size_(def.Size),
      precision_(def.Precision),
      index_(index) {}

int TField::DisplayWidth() const {
    // A negative width means none was set, so an explicit 0 counts as a real width and is
    // returned.
    if (displayWidth_ >= 0) return displayWidth_;
    // The classic defaults of each field class.
    switch (type_) {
        case TFieldType::ftString:
        case TFieldType::ftFixedChar:
        case TFieldType::ftWideString:
        case TFieldType::ftFixedWideChar: return size_;
        case TFieldType::ftGuid: return 38;
        case TFieldType::ftSmallint: return 6;
        case TFieldType::ftWord: return 5;
        case TFieldType::ftInteger:
        case TFieldType::ftAutoInc: return 11;
        case TFieldType::ftLargeint: return 15;
        case TFieldType::ftBoolean: return 5;
        case TFieldType::ftDate:
        case TFieldType::ftTime: return 10;
        case TFieldType::ftDateTime:
        case TFieldType::ftTimeStamp: return 18;
        default: return 10;
    }
}

// Asks the dataset on each call, so the answer follows the cursor and any pending edit of the
// current record.
bool TField::IsNull() const { return dataSet_->GetFieldValue(index_).IsClear(); }

Variant TField::Value() const { return dataSet_->GetFieldValue(index_); }

// The value is passed on as given; nothing is converted or range-checked at this point.
void TField::SetValue(const Variant& value) { dataSet_->SetFieldValueAt(index_, value); }

namespace {

[[noreturn]] void OutOfRange(int64_t v, const std::string& field, int64_t lo, int64_t hi) {
    throw EDatabaseError(std::to_string(v) + " is not a valid value for field '" + field +
                         "'. The allowed range is " + std::to_string(lo) + " to " + std::to_string(hi));
}

// Both bounds are inclusive. For a smallint field 32767 passes, while 32768 throws an
// EDatabaseError naming the field and the range.
int64_t RangeChecked(int64_t v, const std::string& field, int64_t lo, int64_t hi) {
    if (v < lo || v > hi) OutOfRange(v, field, lo, hi);
    return v;
}

}  // namespace

// The field name serves only the range error's text. Null is settled first, so the conversions
// below never meet it.
Variant TField::Coerce(TFieldType type, const Variant& value, const std::string& fieldName) {
    if (value.IsClear()) return Variant::Null();
    // Text fields are excepted because an empty text is a value there: "" stays "" in a string
    // field but becomes null in an integer field.
    bool text = value.Type() == VarType::String;
    // An empty text is "no value" for every non-text field.
    if (text && value.AsString().empty() && !IsStringType(type) && !IsMemoType(type)) return Variant::Null();
    switch (type) {
        case TFieldType::ftString:
        case TFieldType::ftFixedChar:
        case TFieldType::ftWideString:
        case TFieldType::ftFixedWideChar:
        case TFieldType::ftGuid:
        case TFieldType::ftMemo:
        case TFieldType::ftFmtMemo:
        case TFieldType::ftWideMemo:
        case TFieldType::ftOraClob: return Variant(value.AsString());
        // The value is widened to 64 bits before the check, so a number too large for the column
        // is reported instead of being cut to fit.
        case TFieldType::ftSmallint: return Variant(RangeChecked(value.AsInt64(), fieldName, -32768, 32767));
        case TFieldType::ftWord: return Variant(RangeChecked(value.AsInt64(), fieldName, 0, 65535));
        case TFieldType::ftInteger:
        case TFieldType::ftAutoInc:
            return Variant(RangeChecked(value.AsInt64(), fieldName, INT32_MIN, INT32_MAX));
        case TFieldType::ftLargeint: return Variant(value.AsInt64());
        case TFieldType::ftBoolean: return Variant(value.AsBoolean());
        case TFieldType::ftFloat: return Variant(value.AsFloat());
        case TFieldType::ftCurrency:
        case TFieldType::ftBCD:
        // Goes through the scaled integer form of a currency, not through a double.
        case TFieldType::ftFMTBcd: return Variant::FromCurrencyScaled(value.AsCurrencyScaled());
        // The whole part of a date-time is the day and the fraction is the time, so 45000.75 is
        // stored as 45000.
        case TFieldType::ftDate: return Variant::FromDateTime(std::trunc(value.AsDateTime()));
        case TFieldType::ftTime: {
            TDateTime dt = value.AsDateTime();
            // The fraction of a date-time before day zero carries a minus sign, yet still counts
            // forward from midnight: -1.25 gives -0.25, stored as 0.25.
            return Variant::FromDateTime(std::fabs(dt - std::trunc(dt)));
        }
        case TFieldType::ftDateTime:
        case TFieldType::ftTimeStamp:
        case TFieldType::ftOraTimeStamp: return Variant::FromDateTime(value.AsDateTime());
        case TFieldType::ftBytes:
        case TFieldType::ftVarBytes:
        case TFieldType::ftBlob:
        case TFieldType::ftGraphic:
        case TFieldType::ftParadoxOle:
        case TFieldType::ftDBaseOle:
        case TFieldType::ftTypedBinary:
        case TFieldType::ftOraBlob: return Variant(value.AsBytes());
        default: return value;
    }
}

// Each shortcut must leave in out what Coerce would return. Conversion and range check run before
// out is assigned, so a value that is refused leaves out as it was.
void TField::CoerceInto(TFieldType type, const Variant& value, const std::string& fieldName, Variant& out) {
    // The forms the copy of one dataset into another meets nearly always:
    // a text into a text field, a number into a field of its kind.
    switch (value.Type()) {
        case VarType::String:
            if (IsStringType(type) || IsMemoType(type)) return out.AssignString(value.StringRef());
            break;
        case VarType::Integer:
            // ftWord has no shortcut; it takes the general path, which checks 0 to 65535.
            switch (type) {
                case TFieldType::ftInteger:
                case TFieldType::ftAutoInc:
                    return out.AssignInteger(RangeChecked(value.AsInt64(), fieldName, INT32_MIN, INT32_MAX));
                case TFieldType::ftSmallint:
                    return out.AssignInteger(RangeChecked(value.AsInt64(), fieldName, -32768, 32767));
                case TFieldType::ftLargeint: return out.AssignInteger(value.AsInt64());
                default: break;
            }
            break;
        case VarType::Float:
            if (type == TFieldType::ftFloat) return out.AssignFloat(value.AsFloat());
            break;
        case VarType::Boolean:
            if (type == TFieldType::ftBoolean) return out.AssignBoolean(value.AsBoolean());
            break;
        case VarType::DateTime:
            // ftDate and ftTime are left out on purpose: they must drop part of the value, which
            // Coerce does.
            if (type == TFieldType::ftDateTime || type == TFieldType::ftTimeStamp ||
                type == TFieldType::ftOraTimeStamp)
                return out.AssignDateTime(value.AsDateTime());
            break;
        default: break;
    }
    // Everything else lands here, including null, a number for a text field and a text for a
    // number field.
    out = Coerce(type, value, fieldName);
}

std::string TField::AsString() const {
    Variant v = Value();
    if (v.IsClear()) return "";
    // The variant holds a plain date-time and cannot tell a date column from a time column, so the
    // field's type picks the format.
    if (type_ == TFieldType::ftDate) return DateToStr(v.AsDateTime());
    if (type_ == TFieldType::ftTime) return TimeToStr(v.AsDateTime());
    return v.AsString();
}

// Null reads as 0 here, as it does in the other numeric getters; callers that must tell it from a
// stored 0 need IsNull.
int32_t TField::AsInteger() const {
    Variant v = Value();
    return v.IsClear() ? 0 : v.AsInteger();
}

int64_t TField::AsLargeInt() const {
    Variant v = Value();
    return v.IsClear() ? 0 : v.AsInt64();
}

double TField::AsFloat() const {
    Variant v = Value();
    return v.IsClear() ? 0.0 : v.AsFloat();
}

bool TField::AsBoolean() const {
    Variant v = Value();
    return v.IsClear() ? false : v.AsBoolean();
}

TDateTime TField::AsDateTime() const {
    Variant v = Value();
    return v.IsClear() ? 0.0 : v.AsDateTime();
}

std::string TField::DisplayText() const {
    // Taken before the switch because the placeholders show null by letter case, as in "(memo)"
    // against "(MEMO)".
    bool null = IsNull();
    switch (type_) {
        case TFieldType::ftMemo:
        case TFieldType::ftWideMemo:
        case TFieldType::ftOraClob: return null ? "(memo)" : "(MEMO)";
        case TFieldType::ftFmtMemo: return null ? "(fmtmemo)" : "(FMTMEMO)";
        case TFieldType::ftGraphic: return null ? "(graphic)" : "(GRAPHIC)";
        case TFieldType::ftBlob:
        case TFieldType::ftTypedBinary:
        case TFieldType::ftParadoxOle:
        case TFieldType::ftDBaseOle:
        case TFieldType::ftOraBlob: return null ? "(blob)" : "(BLOB)";
        case TFieldType::ftBytes:
        case TFieldType::ftVarBytes: return null ? "" : "(Bytes)";
        default: break;
    }
    if (null) return "";
    if (type_ == TFieldType::ftCurrency || type_ == TFieldType::ftBCD) return FormatFixed(AsFloat(), 2);
    // A float without a precision falls through to AsString; with precision 3, 1.5 shows three
    // decimals.
    if (type_ == TFieldType::ftFloat && precision_ > 0) return FormatFixed(AsFloat(), precision_);
    return AsString();
}

Bytes TField::SaveToBytes() const { return Value().AsBytes(); }

void TField::LoadFromBytes(const Bytes& data) {
    // The bytes become characters one for one, with no change of encoding. Empty data therefore
    // stores an empty text in these fields, not null.
    if (IsMemoType(type_) || IsStringType(type_))
        SetValue(Variant(std::string(data.begin(), data.end())));
    else
        SetValue(Variant(data));
}

void TField::SaveToFile(const std::string& path) const {
    // The content is fetched before the file is opened, so a failing read or conversion leaves the
    // path untouched.
    Bytes b = SaveToBytes();
    OsFile f(path, OpenMode::Create);
    f.WriteAt(0, b.data(), b.size());
}

void TField::LoadFromFile(const std::string& path) { LoadFromBytes(OsFile(path, OpenMode::ReadOnly).ReadAll()); }

}  // namespace traxel
