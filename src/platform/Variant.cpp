/*
 * Converts tagged values to other kinds and orders them. Each conversion switches on type_, which
 * tells which alternative of v_ to read, so the two must agree: Integer and Currency both use
 * int64_t (Currency scaled by 10000), Float and DateTime both use double. Numbers in text go
 * through TextToDoubleLenient, so the conversions accept the same spellings. A failed conversion
 * raises EConvertError, which Compare catches for mixed scalar kinds to fall back to comparing
 * texts.
 */
#include "platform/Variant.h"

#include <cmath>

#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/Number.h"

namespace traxel {

const char* VarTypeName(VarType t) {
    switch (t) {
        case VarType::Empty: return "Empty";
        case VarType::Null: return "Null";
        case VarType::Integer: return "Int64";
        case VarType::Float: return "Double";
        case VarType::Currency: return "Currency";
        case VarType::Boolean: return "Boolean";
        case VarType::DateTime: return "Date";
        case VarType::String: return "String";
        case VarType::Bytes: return "Array Byte";
        case VarType::Array: return "Array Variant";
    }
    return "Unknown";
}

// Rounds to the nearest ten-thousandth, halves away from zero: 1.5 is stored as 15000.
Variant Variant::FromCurrency(double value) { return FromCurrencyScaled(int64_t(std::llround(value * 10000.0))); }

void Variant::CannotConvert(VarType to) const {
    throw EConvertError(std::string("Could not convert variant of type (") + VarTypeName(type_) +
                        ") into type (" + VarTypeName(to) + ")");
}

bool TextToDoubleLenient(const std::string& text, double& out) {
    if (TryStrToFloat(text, out, '.')) return true;
    // The comma gets its turn only when no point is present, so "1.234,5" is not tried a second
    // time.
    if (text.find('.') == std::string::npos && text.find(',') != std::string::npos)
        return TryStrToFloat(text, out, ',');
    return false;
}

int64_t Variant::AsInt64() const {
    switch (type_) {
        case VarType::Integer: return std::get<int64_t>(v_);
        // Drops the scale and rounds halves away from zero: 25000 (2.5) gives 3, -25000 gives -3.
        case VarType::Currency: return int64_t(std::llround(double(std::get<int64_t>(v_)) / 10000.0));
        case VarType::Float:
        case VarType::DateTime: {
            double d = std::get<double>(v_);
            // llround has no usable result for NaN, infinity or values beyond int64_t, whose
            // maximum is about 9.22e18, so these are refused first.
            if (!std::isfinite(d) || std::fabs(d) > 9.2e18) CannotConvert(VarType::Integer);
            return int64_t(std::llround(d));
        }
        // True is -1 here and in AsFloat, so code testing for 1 would miss it.
        case VarType::Boolean: return std::get<bool>(v_) ? -1 : 0;
        case VarType::String: {
            const std::string& s = std::get<std::string>(v_);
            int64_t i;
            // Integer parsing comes first because a double cannot hold every whole number above
            // 2^53. Text such as "12,5" falls through to the double and rounds to 13.
            if (TryStrToInt64(s, i)) return i;
            double d;
            if (TextToDoubleLenient(s, d) && std::fabs(d) < 9.2e18) return int64_t(std::llround(d));
            throw EConvertError("'" + s + "' is not a valid integer value");
        }
        // Empty and null end up here too: a missing value raises an error and does not become 0.
        // AsFloat and AsBoolean do the same.
        default: CannotConvert(VarType::Integer);
    }
}

int32_t Variant::AsInteger() const {
    int64_t v = AsInt64();
    if (v < INT32_MIN || v > INT32_MAX) throw EConvertError("Integer value out of range: " + std::to_string(v));
    return int32_t(v);
}

double Variant::AsFloat() const {
    switch (type_) {
        case VarType::Integer: return double(std::get<int64_t>(v_));
        case VarType::Currency: return double(std::get<int64_t>(v_)) / 10000.0;
        case VarType::Float:
        case VarType::DateTime: return std::get<double>(v_);
        case VarType::Boolean: return std::get<bool>(v_) ? -1.0 : 0.0;
        case VarType::String: {
            const std::string& s = std::get<std::string>(v_);
            double d;
            // A number is tried before a date, the reverse of AsDateTime, so text readable as both
            // may give different results in the two methods.
            if (TextToDoubleLenient(s, d)) return d;
            TDateTime dt;
            if (TryStrToDateTime(s, dt)) return dt;
            throw EConvertError("'" + s + "' is not a valid floating point value");
        }
        default: CannotConvert(VarType::Float);
    }
}

int64_t Variant::AsCurrencyScaled() const {
    if (type_ == VarType::Currency) return std::get<int64_t>(v_);
    if (type_ == VarType::Integer) return std::get<int64_t>(v_) * 10000;
    double d = AsFloat();
    // The limit is that of int64_t divided by the scale: 9.2e14 * 10000 = 9.2e18 still fits.
    if (!std::isfinite(d) || std::fabs(d) > 9.2e14) CannotConvert(VarType::Currency);
    return int64_t(std::llround(d * 10000.0));
}

bool Variant::AsBoolean() const {
    switch (type_) {
        case VarType::Boolean: return std::get<bool>(v_);
        case VarType::Integer:
        // Currency needs no unscaling, since a scaled amount is zero exactly when the amount is.
        case VarType::Currency: return std::get<int64_t>(v_) != 0;
        case VarType::Float:
        case VarType::DateTime: return std::get<double>(v_) != 0.0;
        case VarType::String: {
            const std::string& s = std::get<std::string>(v_);
            if (SameText(s, "true")) return true;
            if (SameText(s, "false")) return false;
            double d;
            if (TextToDoubleLenient(s, d)) return d != 0.0;
            throw EConvertError("'" + s + "' is not a valid boolean value");
        }
        default: CannotConvert(VarType::Boolean);
    }
}

TDateTime Variant::AsDateTime() const {
    if (type_ == VarType::String) {
        const std::string& s = std::get<std::string>(v_);
        TDateTime dt;
        if (TryStrToDateTime(s, dt)) return dt;
        double d;
        if (TextToDoubleLenient(s, d)) return d;
        throw EConvertError("'" + s + "' is not a valid date and time");
    }
    // Refused explicitly, because AsFloat would turn true into the date value -1.
    if (type_ == VarType::Boolean) CannotConvert(VarType::DateTime);
    return AsFloat();
}

std::string Variant::AsString() const {
    switch (type_) {
        case VarType::Empty:
        case VarType::Null: return "";
        case VarType::Integer: return IntToStr(std::get<int64_t>(v_));
        case VarType::Currency: return CurrToStr(std::get<int64_t>(v_));
        case VarType::Float: return FloatToStr(std::get<double>(v_));
        case VarType::DateTime: return DateTimeToStr(std::get<double>(v_));
        case VarType::Boolean: return std::get<bool>(v_) ? "True" : "False";
        case VarType::String: return std::get<std::string>(v_);
        case VarType::Bytes: {
            const Bytes& b = std::get<Bytes>(v_);
            return std::string(b.begin(), b.end());
        }
        case VarType::Array: CannotConvert(VarType::String);
    }
    return "";
}

Bytes Variant::AsBytes() const {
    if (type_ == VarType::Bytes) return std::get<Bytes>(v_);
    if (type_ == VarType::String) {
        const std::string& s = std::get<std::string>(v_);
        return Bytes(s.begin(), s.end());
    }
    // Empty and null give an empty array, whereas the numeric conversions raise an error for them.
    if (IsClear()) return {};
    CannotConvert(VarType::Bytes);
}

const std::vector<Variant>& Variant::AsArray() const {
    if (type_ != VarType::Array) CannotConvert(VarType::Array);
    return std::get<std::vector<Variant>>(v_);
}

namespace {
// Needs only operator<, so it serves numbers, strings and byte arrays alike; the latter two
// compare lexicographically.
template <typename T>
int Cmp(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}
}  // namespace

int Variant::Compare(const Variant& a, const Variant& b) {
    bool ac = a.IsClear(), bc = b.IsClear();
    // Clear values are settled before any conversion could raise: empty equals null, and both sort
    // before 0 and "".
    if (ac || bc) return ac && bc ? 0 : (ac ? -1 : 1);
    if (a.type_ == VarType::Array || b.type_ == VarType::Array) {
        // An array sorts after any value that is not an array.
        if (a.type_ != b.type_) return a.type_ == VarType::Array ? 1 : -1;
        const auto& x = a.AsArray();
        const auto& y = b.AsArray();
        // The first differing element decides, otherwise the shorter array comes first: {1, 2} is
        // less than {1, 2, 0}.
        for (size_t i = 0; i < x.size() && i < y.size(); ++i)
            if (int c = Compare(x[i], y[i])) return c;
        return Cmp(x.size(), y.size());
    }
    if (a.type_ == VarType::String && b.type_ == VarType::String)
        return Cmp(std::get<std::string>(a.v_), std::get<std::string>(b.v_));
    if (a.type_ == VarType::Bytes || b.type_ == VarType::Bytes) return Cmp(a.AsBytes(), b.AsBytes());
    // Equal kinds are compared in their stored form. As doubles, 9007199254740992 and
    // 9007199254740993 would count as equal.
    if (a.type_ == VarType::Integer && b.type_ == VarType::Integer)
        return Cmp(std::get<int64_t>(a.v_), std::get<int64_t>(b.v_));
    if (a.type_ == VarType::Currency && b.type_ == VarType::Currency)
        return Cmp(std::get<int64_t>(a.v_), std::get<int64_t>(b.v_));
    if (a.type_ == VarType::Boolean && b.type_ == VarType::Boolean)
        return Cmp(std::get<bool>(a.v_), std::get<bool>(b.v_));
    // Mixed kinds: a text against a value compares as that value's kind when
    // the text converts, else both as texts.
    try {
        // Any non-zero number equals true here, so 5 matches true although true converts to -1 as
        // a number.
        if (a.type_ == VarType::Boolean || b.type_ == VarType::Boolean) return Cmp(a.AsBoolean(), b.AsBoolean());
        // The text "12,5" becomes 12.5 and equals the float 12.5.
        return Cmp(a.AsFloat(), b.AsFloat());
    } catch (const EConvertError&) {
        // "abc" against 5 has no number to offer, so "abc" is compared with "5" and sorts after
        // it.
        return Cmp(a.AsString(), b.AsString());
    }
}

}  // namespace traxel
