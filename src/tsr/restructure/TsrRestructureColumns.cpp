/*
 * Sorts column type codes into broad categories and uses them to decide whether an old column may
 * feed a new one and how its values are converted. ConvertColumnValue does not repeat the test
 * made by ColumnCanFeed, so callers ask that first. A value that cannot be converted becomes NULL.
 */
#include "tsr/restructure/TsrRestructureColumns.h"

#include <cmath>

#include "platform/Exception.h"
#include "tsr/table/TsrColumnTypes.h"

namespace traxel {

// A code not listed here becomes None, which ColumnCanFeed refuses on either side, even when both
// codes are equal.
TTsrColumnCategory ColumnCategoryOf(uint8_t code) {
    using C = TTsrColumnCategory;
    switch (code) {
        case tsrcode::SmallInt: case tsrcode::Byte: case tsrcode::Boolean: case tsrcode::Enum:
        case tsrcode::AutoInc: case tsrcode::Link: case tsrcode::Unused14: case tsrcode::Integer:
        case tsrcode::LargeInt:
            return C::Integer;
        case tsrcode::Float: return C::Float;
        case tsrcode::Char: case tsrcode::String: case tsrcode::Memo: case tsrcode::WideString:
        case tsrcode::WideMemo: case tsrcode::Guid:
            return C::Text;
        case tsrcode::Time: return C::Time;
        case tsrcode::Date: return C::Date;
        case tsrcode::DateTime: return C::DateTime;
        case tsrcode::Blob: return C::Blob;
        default: return C::None;
    }
}

// Takes the new code first, whereas ConvertColumnValue takes the old one first.
bool ColumnCanFeed(uint8_t newCode, uint8_t oldCode) {
    using C = TTsrColumnCategory;
    const C n = ColumnCategoryOf(newCode), o = ColumnCategoryOf(oldCode);
    if (n == C::None || o == C::None) return false;
    if (n == o) return true;
    const bool oldScalar = o == C::Integer || o == C::Float || o == C::Time || o == C::Date || o == C::DateTime;
    const bool newScalar = n == C::Integer || n == C::Float || n == C::Time || n == C::Date || n == C::DateTime;
    // Blob is not among the scalars, so a BLOB column feeds only another BLOB. Among the scalars,
    // DateTime feeds Date and Time and the reverse, but Time does not feed Date and Integer does
    // not feed Date.
    if (n == C::Text) return oldScalar;
    if (o == C::Text) return newScalar;
    if ((n == C::Time || n == C::Date) && o == C::DateTime) return true;
    if (n == C::DateTime && (o == C::Time || o == C::Date)) return true;
    if ((n == C::Float && o == C::Integer) || (n == C::Integer && o == C::Float)) return true;
    return false;
}

namespace {

// The text "12" becomes the number 12 for an integer column. A conversion that throws an Exception
// is left to the catch in ConvertColumnValue.
Variant FromText(const std::string& text, TTsrColumnCategory category) {
    using C = TTsrColumnCategory;
    Variant t(text);
    switch (category) {
        case C::Integer: return Variant(t.AsInt64());
        case C::Float: return Variant(t.AsFloat());
        case C::Time: case C::Date: case C::DateTime: return Variant::FromDateTime(t.AsDateTime());
        default: return t;
    }
}

}  // namespace

Variant ConvertColumnValue(const Variant& oldValue, uint8_t oldCode, uint8_t newCode) {
    using C = TTsrColumnCategory;
    if (oldValue.IsClear()) return Variant::Null();
    const C n = ColumnCategoryOf(newCode), o = ColumnCategoryOf(oldCode);
    try {
        if (n == o) {
            // Enumerations are delivered as their text but stored by position;
            // an integer column fed from one takes the text's number form.
            if (oldCode == tsrcode::Enum && newCode != tsrcode::Enum) return FromText(oldValue.AsString(), n);
            return oldValue;
        }
        if (n == C::Float && o == C::Integer) return Variant(oldValue.AsFloat());
        // llround rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
        if (n == C::Integer && o == C::Float) return Variant(int64_t(std::llround(oldValue.AsFloat())));
        if ((n == C::Time || n == C::Date || n == C::DateTime) &&
            (o == C::Time || o == C::Date || o == C::DateTime))
            return Variant::FromDateTime(oldValue.AsDateTime());
        if (n == C::Text) return Variant(oldValue.AsString());
        return FromText(oldValue.AsString(), n);
    } catch (const Exception&) {
        // One unconvertible value costs only itself; the copying of the table goes on.
        return Variant::Null();
    }
}

}  // namespace traxel
