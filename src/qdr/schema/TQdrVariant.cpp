/*
 * Keeps one engine value as bytes in its type's storage format and converts between storage types.
 * Setters encode a native value, the As methods decode it, and ConvertTo joins the two: it reads
 * through the method for the target's kind and writes through the matching setter. A setter given
 * a type outside its own kind first builds a value of its default type and hands that to
 * ConvertTo. Conversions work on a temporary, so one that throws leaves the old value in place.
 */
#include "qdr/schema/TQdrVariant.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/CodePage.h"
#include "platform/Number.h"
#include "platform/TextTrim.h"
#include "qdr/errors/EQdrException.h"

namespace traxel {

namespace {

using ST = TQdrStorageType;

constexpr int32_t kMSecsPerDayInt = 86400000;

bool IsSingleByteText(ST t) { return t == ST::stChar || t == ST::stString || t == ST::stMemo; }
bool IsWideText(ST t) { return t == ST::stWideChar || t == ST::stWideString || t == ST::stWideMemo; }
bool IsByteKind(ST t) { return t == ST::stBytes || t == ST::stVarBytes || t == ST::stBlob; }
// Byte kinds count as text here, so their bytes can be read as text and parsed into numbers, dates
// or logicals.
bool IsTextLike(ST t) { return IsSingleByteText(t) || IsWideText(t) || IsByteKind(t); }

// Turns UTF-8 into stored bytes. "Ab" becomes 41 62 00 as single-byte text and 41 00 62 00 00 00
// as wide text; byte kinds take the UTF-8 bytes unchanged, without a terminator and with embedded
// zeros kept.
Bytes EncodeText(const std::string& utf8, ST type) {
    Bytes out;
    if (IsSingleByteText(type)) {
        std::string ansi = Utf8ToCp1252(utf8);
        // A text ends at its first zero character in every slot it reaches.
        ansi = ansi.substr(0, ansi.find('\0'));
        out.assign(ansi.begin(), ansi.end());
        out.push_back(0);
    } else if (IsWideText(type)) {
        std::u16string units = Utf8ToUtf16(utf8);
        units = units.substr(0, units.find(u'\0'));
        // One unit more than the text is reserved; the loop does not touch it, so it stays zero
        // and ends the text.
        out.resize((units.size() + 1) * 2);
        for (size_t i = 0; i < units.size(); ++i) le::put16(out.data() + 2 * i, uint16_t(units[i]));
    } else {
        out.assign(utf8.begin(), utf8.end());
    }
    return out;
}

// Reads up to the first zero or the end of the data, so a text without a terminator still decodes.
// In wide text a lone last byte is ignored.
std::string DecodeText(const Bytes& data, ST type) {
    if (IsSingleByteText(type)) {
        size_t n = 0;
        while (n < data.size() && data[n] != 0) ++n;
        return Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(data.data()), n));
    }
    if (IsWideText(type)) {
        size_t units = 0;
        while (2 * units + 1 < data.size() && le::get16(data.data() + 2 * units) != 0) ++units;
        return Utf16LEToUtf8(data.data(), units);
    }
    return std::string(data.begin(), data.end());
}

// Integer range of each integer storage type.
bool IntegerRange(ST t, int64_t& lo, int64_t& hi) {
    // A false result also tells callers that the type is not an integer; lo and hi are then not
    // set.
    switch (t) {
        case ST::stShortInt: lo = -128; hi = 127; return true;
        case ST::stSmallInt: lo = -32768; hi = 32767; return true;
        case ST::stInteger: lo = std::numeric_limits<int32_t>::min(); hi = std::numeric_limits<int32_t>::max(); return true;
        case ST::stLargeInt: lo = std::numeric_limits<int64_t>::min(); hi = std::numeric_limits<int64_t>::max(); return true;
        case ST::stByte: lo = 0; hi = 255; return true;
        case ST::stWord: lo = 0; hi = 65535; return true;
        case ST::stCardinal: lo = 0; hi = 4294967295LL; return true;
        default: return false;
    }
}

// "yyyy-mm-dd", optionally followed by " " or "T" and "hh:nn[:ss[.zzz]]".
bool TryIsoDateTime(const std::string& text, TDateTime& out) {
    int y, m, d, consumed = 0;
    // %n stores how many characters were read but does not add to the result, hence 3. For
    // "2024-03-05T10:20" it stores 10 and the rest is "T10:20".
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &y, &m, &d, &consumed) != 3) return false;
    TDateTime date;
    if (!TryEncodeDate(y, m, d, date)) return false;
    std::string rest = text.substr(size_t(consumed));
    if (rest.empty()) {
        out = date;
        return true;
    }
    if (rest[0] != ' ' && rest[0] != 'T') return false;
    TDateTime time;
    if (!TryStrToTime(TrimSpaceTabLineEnds(rest.substr(1)), time)) return false;
    // Before day zero the time fraction counts away from zero: day -2 at 06:00 is -2.25, not
    // -1.75. AsDateTime joins its two parts by the same rule.
    out = date >= 0 ? date + time : date - time;
    return true;
}

bool TryTextToDateTime(const std::string& text, ST type, TDateTime& out) {
    std::string t = TrimSpaceTabLineEnds(text);
    if (TryIsoDateTime(t, out)) return true;
    // A time target tries a bare time first and then a full date-time; the other targets try a
    // date-time and then a bare date.
    if (type == ST::stTime) return TryStrToTime(t, out) || TryStrToDateTime(t, out);
    return TryStrToDateTime(t, out) || TryStrToDate(t, out);
}

bool TryTextToBoolean(const std::string& text, bool& out) {
    std::string u = AnsiUpperCase(TrimSpaceTabLineEnds(text));
    // The comma expression sets out and then returns true, meaning the text was recognised; the
    // logical value itself travels in out.
    if (u == "TRUE" || u == "T" || u == "YES" || u == "Y" || u == "1") return out = true, true;
    if (u == "FALSE" || u == "F" || u == "NO" || u == "N" || u == "0") return out = false, true;
    return false;
}

}  // namespace

// Depends on the enum numbers of the integer types being contiguous; a type of another kind
// numbered in this range would be treated as an integer.
bool IsIntegerStorageType(TQdrStorageType t) { return int(t) >= 5 && int(t) <= 11; }
bool IsFloatStorageType(TQdrStorageType t) {
    return t == ST::stSingle || t == ST::stDouble || t == ST::stExtended || t == ST::stCurrency;
}
bool IsDateTimeStorageType(TQdrStorageType t) { return int(t) >= 15 && int(t) <= 17; }

int32_t FixedValueSize(TQdrStorageType t) {
    if (t == ST::stNone || IsTextLike(t)) return 0;
    return MemorySlotSizeOf(t, 0);
}

// Writes a 64-bit mantissa with an explicit leading one, then sign and exponent biased by 16383.
// For 1.0, frexp gives 0.5 and e = 1, so the mantissa is 2^63 and the exponent 16383. Zero keeps
// mantissa and exponent at 0, and the sign bit survives even for negative zero.
void EncodeExtended(double value, uint8_t out[10]) {
    std::memset(out, 0, 10);
    uint16_t sign = std::signbit(value) ? 0x8000 : 0;
    double a = std::fabs(value);
    uint64_t mantissa = 0;
    uint16_t exponent = 0;
    if (std::isnan(a)) {
        exponent = 0x7FFF;
        mantissa = 0xC000000000000000ULL;
    } else if (std::isinf(a)) {
        exponent = 0x7FFF;
        mantissa = 0x8000000000000000ULL;
    } else if (a != 0) {
        int e;
        double frac = std::frexp(a, &e);  // a = frac * 2^e, frac in [0.5, 1)
        // The fraction is below 1, so the scaled value stays below 2^64 and fits; a double has at
        // most 53 significant bits, so nothing is rounded.
        mantissa = uint64_t(std::ldexp(frac, 64));
        exponent = uint16_t(e - 1 + 16383);
    }
    le::put64(out, mantissa);
    le::put16(out + 8, uint16_t(sign | exponent));
}

double DecodeExtended(const uint8_t in[10]) {
    uint64_t mantissa = le::get64(in);
    uint16_t se = le::get16(in + 8);
    int exponent = se & 0x7FFF;
    bool negative = (se & 0x8000) != 0;
    double v;
    // The shift drops the explicit leading one: infinity has no other mantissa bit, a NaN has.
    // Otherwise the mantissa is scaled as an integer, so 2^63 with exponent 16383 gives 2^63 *
    // 2^-63 = 1. Mantissas wider than 53 bits are rounded.
    if (exponent == 0x7FFF)
        v = (mantissa << 1) ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
    else
        v = std::ldexp(double(mantissa), exponent - 16383 - 63);
    return negative ? -v : v;
}

void TQdrVariant::SetData(TQdrStorageType type, Bytes data) {
    type_ = type;
    null_ = false;
    data_ = std::move(data);
}

void TQdrVariant::SetText(const std::string& text, TQdrStorageType type) {
    SetData(type, EncodeText(text, type));
}

void TQdrVariant::SetAsText(const std::string& text) {
    // A value without a type becomes stString. Any other non-text type parses the text through a
    // temporary string value below, so a text that does not convert throws before this value
    // changes.
    if (type_ == ST::stNone || IsTextLike(type_)) {
        SetText(text, type_ == ST::stNone ? ST::stString : type_);
        return;
    }
    TQdrVariant parsed;
    parsed.SetText(text, ST::stString);
    parsed.ConvertTo(type_);
    *this = parsed;
}

void TQdrVariant::SetAsInt64(int64_t value, TQdrStorageType type) {
    int64_t lo, hi;
    if (!IntegerRange(type, lo, hi)) {
        TQdrVariant v;
        v.SetAsInt64(value);
        v.ConvertTo(type);
        *this = v;
        return;
    }
    // An integer that does not fit is refused rather than cut: 300 into stByte throws.
    if (value < lo || value > hi) {
        throw EQdrException(qdrerr::kValueConversion, {IntToStr(value), StorageTypeName(type)});
    }
    Bytes b(size_t(MemorySlotSizeOf(type, 0)));
    // The unsigned cast keeps the two's complement bits, and the low byte goes first: -2 at a
    // width of two bytes is stored as FE FF.
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(uint64_t(value) >> (8 * i));
    SetData(type, std::move(b));
}

void TQdrVariant::SetAsDouble(double value, TQdrStorageType type) {
    Bytes b(size_t(FixedValueSize(type)));
    switch (type) {
        case ST::stSingle: le::putFloat(b.data(), float(value)); break;
        case ST::stDouble: case ST::stCurrency: le::putDouble(b.data(), value); break;
        case ST::stExtended: EncodeExtended(value, b.data()); break;
        // Other targets go through ConvertTo and its rules: 3.0 into stInteger is stored as 3,
        // while 3.5 throws because it is not whole.
        default: {
            TQdrVariant v;
            v.SetAsDouble(value);
            v.ConvertTo(type);
            *this = v;
            return;
        }
    }
    SetData(type, std::move(b));
}

void TQdrVariant::SetAsBoolean(bool value) {
    Bytes b(2);
    le::put16(b.data(), value ? 1 : 0);
    SetData(ST::stLogical, std::move(b));
}

void TQdrVariant::SetAsDateTime(TDateTime value, TQdrStorageType type) {
    // A number far beyond any calendar has no day number to store.
    if (!HasDayNumber(value)) throw EQdrException(qdrerr::kValueConversion, {FloatToStr(value), StorageTypeName(type)});
    Bytes b(size_t(FixedValueSize(type)));
    switch (type) {
        // A date drops the time of day and a time drops the day; stDateTime keeps both, with the
        // day number in the first four bytes and the milliseconds in the next four. AsDateTime
        // relies on this layout.
        case ST::stDate: le::put32(b.data(), uint32_t(DateTimeToDayNumber(value))); break;
        case ST::stTime: le::put32(b.data(), uint32_t(DateTimeToMSecs(value))); break;
        case ST::stDateTime:
            le::put32(b.data(), uint32_t(DateTimeToDayNumber(value)));
            le::put32(b.data() + 4, uint32_t(DateTimeToMSecs(value)));
            break;
        default: {
            TQdrVariant v;
            v.SetAsDateTime(value);
            v.ConvertTo(type);
            *this = v;
            return;
        }
    }
    SetData(type, std::move(b));
}

void TQdrVariant::SetAsBytes(const Bytes& value, TQdrStorageType type) {
    if (IsByteKind(type)) {
        SetData(type, value);
        return;
    }
    // For other targets the bytes are read as text, not as a binary image: the bytes 31 32 into
    // stInteger give 12.
    TQdrVariant v;
    v.SetData(ST::stVarBytes, value);
    v.ConvertTo(type);
    *this = v;
}

void TQdrVariant::CannotConvert(TQdrStorageType to) const {
    throw EQdrException(qdrerr::kValueConversion, {AsText(), StorageTypeName(to)});
}

int64_t TQdrVariant::IntegerValue() const {
    size_t n = size_t(MemorySlotSizeOf(type_, 0));
    // SetData does not check lengths, so data shorter than the type's width is caught here before
    // the loop reads past its end.
    if (data_.size() < n) throw EQdrException(qdrerr::kValueRead, {StorageTypeName(type_)});
    uint64_t u = 0;
    for (size_t i = 0; i < n; ++i) u |= uint64_t(data_[i]) << (8 * i);
    bool isSigned = type_ == ST::stShortInt || type_ == ST::stSmallInt || type_ == ST::stInteger ||
                    type_ == ST::stLargeInt;
    // Extends the sign of narrow signed types: FE FF reads as 0xFFFE, bit 15 is set, and filling
    // the bits above gives -2. The n < 8 test also prevents a shift by 64, which is undefined.
    if (isSigned && n < 8 && (u >> (8 * n - 1)) & 1) u |= ~uint64_t(0) << (8 * n);
    return int64_t(u);
}

double TQdrVariant::FloatValue() const {
    size_t n = size_t(FixedValueSize(type_));
    if (data_.size() < n) throw EQdrException(qdrerr::kValueRead, {StorageTypeName(type_)});
    switch (type_) {
        case ST::stSingle: return le::getFloat(data_.data());
        case ST::stExtended: return DecodeExtended(data_.data());
        // Serves both stDouble and stCurrency, which share the double format.
        default: return le::getDouble(data_.data());
    }
}

int64_t TQdrVariant::AsInt64() const {
    if (IsIntegerStorageType(type_)) return IntegerValue();
    if (type_ == ST::stLogical) return AsBoolean() ? 1 : 0;
    if (IsFloatStorageType(type_)) {
        double d = FloatValue();
        // The literal rounds to 2^63, which does not fit an int64, so the upper bound is exclusive
        // while -2^63 is allowed. NaN fails both comparisons, and the negation sends it to the
        // error too. The cast below is reached just for whole numbers in range.
        if (!(d >= -9.2233720368547758e18 && d < 9.2233720368547758e18) || d != std::trunc(d))
            CannotConvert(ST::stLargeInt);
        return int64_t(d);
    }
    if (IsTextLike(type_)) {
        std::string t = AsText();
        int64_t v;
        // The integer parse comes first because it keeps all 64 bits; going through a double would
        // round large values.
        if (TryStrToInt64(t, v)) return v;
        double d;
        // Accepts a whole number written as a float. The 9.2e18 limit lies below 2^63, so the cast
        // cannot overflow.
        if (TryStrToFloat(t, d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) return int64_t(d);
    }
    // Date and time types end here as well: they have a reading as a double but none as an
    // integer.
    CannotConvert(ST::stLargeInt);
}

double TQdrVariant::AsDouble() const {
    if (IsFloatStorageType(type_)) return FloatValue();
    if (IsIntegerStorageType(type_)) return double(IntegerValue());
    if (type_ == ST::stLogical) return AsBoolean() ? 1 : 0;
    if (IsDateTimeStorageType(type_)) return AsDateTime();
    if (IsTextLike(type_)) {
        double d;
        if (TryStrToFloat(AsText(), d)) return d;
    }
    CannotConvert(ST::stDouble);
}

bool TQdrVariant::AsBoolean() const {
    if (type_ == ST::stLogical) {
        if (data_.size() < 2) throw EQdrException(qdrerr::kValueRead, {StorageTypeName(type_)});
        return le::get16(data_.data()) != 0;
    }
    if (IsIntegerStorageType(type_)) return IntegerValue() != 0;
    if (IsFloatStorageType(type_)) return FloatValue() != 0;
    bool b;
    if (IsTextLike(type_) && TryTextToBoolean(AsText(), b)) return b;
    CannotConvert(ST::stLogical);
}

TDateTime TQdrVariant::AsDateTime() const {
    if (IsDateTimeStorageType(type_)) {
        size_t n = size_t(FixedValueSize(type_));
        if (data_.size() < n) throw EQdrException(qdrerr::kValueRead, {StorageTypeName(type_)});
        int32_t first = le::getI32(data_.data());
        if (type_ == ST::stDate) return DayNumberToDateTime(first);
        if (type_ == ST::stTime) return MSecsToTime(first);
        TDateTime day = DayNumberToDateTime(first);
        TDateTime time = MSecsToTime(le::getI32(data_.data() + 4));
        return day >= 0 ? day + time : day - time;
    }
    // A number is taken directly as a TDateTime, whole days with the time of day as fraction.
    if (IsFloatStorageType(type_) || IsIntegerStorageType(type_)) return AsDouble();
    TDateTime dt;
    if (IsTextLike(type_) && TryTextToDateTime(AsText(), ST::stDateTime, dt)) return dt;
    CannotConvert(ST::stDateTime);
}

Bytes TQdrVariant::AsBytes() const {
    if (IsByteKind(type_)) return data_;
    if (IsSingleByteText(type_) || IsWideText(type_)) {
        size_t unit = IsWideText(type_) ? 2 : 1;
        // Drops the last unit without looking at it, so it counts on the terminator EncodeText
        // appends. The min keeps empty data from stepping before its beginning.
        return Bytes(data_.begin(), data_.end() - std::min(data_.size(), unit));
    }
    return data_;
}

std::string TQdrVariant::AsText() const {
    // Null has to be answered first, since its data is empty and the numeric and date readers
    // would throw on it.
    if (null_) return "";
    if (IsTextLike(type_)) return DecodeText(data_, type_);
    if (IsIntegerStorageType(type_)) return IntToStr(IntegerValue());
    if (IsFloatStorageType(type_)) return FloatToStr(FloatValue());
    if (type_ == ST::stLogical) return AsBoolean() ? "True" : "False";
    if (type_ == ST::stDate) return DateToStr(AsDateTime());
    if (type_ == ST::stTime) return TimeToStr(AsDateTime());
    if (type_ == ST::stDateTime) return DateTimeToStr(AsDateTime());
    return "";
}

void TQdrVariant::ConvertTo(TQdrStorageType type) {
    if (type == type_) return;
    // A null has nothing to convert and just takes the new type, even stNone, which a non-null
    // value is refused below.
    if (null_) {
        type_ = type;
        return;
    }
    TQdrVariant result;
    if (type == ST::stNone) {
        CannotConvert(type);
    } else if (IsSingleByteText(type) || IsWideText(type)) {
        result.SetText(AsText(), type);
    } else if (IsByteKind(type)) {
        // Text goes into a byte kind without its terminator, so wide "A" gives 41 00; values of
        // other kinds hand over their stored bytes as they are.
        result.SetData(type, IsTextLike(type_) ? AsBytes() : data_);
    } else if (IsIntegerStorageType(type)) {
        // Reads as int64 first and leaves the range check to the setter, so both a fraction and a
        // value too large for the target throw.
        result.SetAsInt64(AsInt64(), type);
    } else if (IsFloatStorageType(type)) {
        result.SetAsDouble(AsDouble(), type);
    } else if (type == ST::stLogical) {
        result.SetAsBoolean(AsBoolean());
    } else if (IsDateTimeStorageType(type)) {
        TDateTime dt;
        if (IsTextLike(type_)) {
            // Text is parsed here instead of through AsDateTime, which would always parse for
            // stDateTime and so miss the time-first order of a time target.
            if (!TryTextToDateTime(AsText(), type, dt)) CannotConvert(type);
        } else {
            dt = AsDateTime();
        }
        result.SetAsDateTime(dt, type);
    } else {
        CannotConvert(type);
    }
    *this = std::move(result);
}

void TQdrVariant::SaveToStream(ByteWriter& w) const {
    w.U8(uint8_t(type_));
    w.U8(null_ ? 1 : 0);
    // A null ends after its two marker bytes, and LoadFromStream expects no length for it.
    if (null_) return;
    w.I32(int32_t(data_.size()));
    w.Write(data_);
}

void TQdrVariant::LoadFromStream(ByteReader& r) {
    uint8_t type = r.U8();
    // Type 0 is let through separately, because a value that never got a type is saved with it.
    if (type != 0 && !IsValidStorageType(type))
        throw EQdrException(qdrerr::kValueReadUnknownType, {std::to_string(type)});
    bool isNull = r.U8() != 0;
    TQdrVariant v{ST(type)};
    if (!isNull) {
        int32_t n = r.I32();
        // The negative test must precede the cast to size_t. The last test demands the full width
        // of fixed-size types, so the typed readers find enough bytes; variable-length kinds have
        // width 0 and may be empty.
        if (n < 0 || size_t(n) > r.Remaining() || n < FixedValueSize(ST(type)))
            throw EQdrException(qdrerr::kValueRead, {StorageTypeName(ST(type))});
        v.SetData(ST(type), r.ReadBytes(size_t(n)));
    }
    *this = std::move(v);
}

Variant TQdrVariant::ToVariant() const {
    if (null_) return Variant::Null();
    if (IsIntegerStorageType(type_)) return Variant(IntegerValue());
    // Currency also counts as a float type, so it has to be tested first or it would lose its
    // currency kind.
    if (type_ == ST::stCurrency) return Variant::FromCurrency(FloatValue());
    if (IsFloatStorageType(type_)) return Variant(FloatValue());
    if (type_ == ST::stLogical) return Variant(AsBoolean());
    if (IsDateTimeStorageType(type_)) return Variant::FromDateTime(AsDateTime());
    if (IsByteKind(type_)) return Variant(data_);
    return Variant(AsText());
}

TQdrVariant TQdrVariant::FromVariant(const Variant& v) {
    TQdrVariant q;
    switch (v.Type()) {
        // Both leave q as constructed: null and without a type.
        case VarType::Empty: case VarType::Null: break;
        case VarType::Integer: q.SetAsInt64(v.AsInt64()); break;
        case VarType::Float: q.SetAsDouble(v.AsFloat()); break;
        case VarType::Currency: q.SetAsDouble(v.AsFloat(), ST::stCurrency); break;
        case VarType::Boolean: q.SetAsBoolean(v.AsBoolean()); break;
        case VarType::DateTime: q.SetAsDateTime(v.AsDateTime()); break;
        case VarType::Bytes: q.SetAsBytes(v.AsBytes()); break;
        case VarType::String: case VarType::Array: q.SetText(v.AsString(), ST::stString); break;
    }
    return q;
}

bool TQdrVariant::EncodeSameKind(const Variant& v, TQdrStorageType type, uint8_t* out, size_t& size) {
    switch (v.Type()) {
        case VarType::Integer: {
            int64_t lo, hi;
            const int64_t value = v.AsInt64();
            // An integer out of range returns false instead of throwing, so the slower conversion
            // raises the error. An integer meant for a non-integer column also goes that way.
            if (!IntegerRange(type, lo, hi) || value < lo || value > hi) return false;
            size = size_t(MemorySlotSizeOf(type, 0));
            for (size_t i = 0; i < size; ++i) out[i] = uint8_t(uint64_t(value) >> (8 * i));
            return true;
        }
        case VarType::Float:
        case VarType::Currency:
            // stSingle and stExtended are left to the slower conversion, because their stored form
            // is not a plain double.
            if (type != ST::stDouble && type != ST::stCurrency) return false;
            le::putDouble(out, v.AsFloat());
            size = 8;
            return true;
        case VarType::Boolean:
            if (type != ST::stLogical) return false;
            le::put16(out, v.AsBoolean() ? 1 : 0);
            size = 2;
            return true;
        case VarType::DateTime: {
            // A value without a day number is turned away here, and SetAsDateTime then throws for
            // it. A bare time target is not handled here either.
            if ((type != ST::stDateTime && type != ST::stDate) || !HasDayNumber(v.AsDateTime())) return false;
            // The road stores a date-and-time first and takes a date from
            // it read back: the same day number, since the time of day
            // stays below one day and the day itself is a whole number.
            const TDateTime value = v.AsDateTime();
            le::put32(out, uint32_t(DateTimeToDayNumber(value)));
            size = 4;
            // A date is complete with the four bytes written above; a date-time adds its
            // milliseconds and fills all 8 bytes of out.
            if (type == ST::stDateTime) {
                le::put32(out + 4, uint32_t(DateTimeToMSecs(value)));
                size = 8;
            }
            return true;
        }
        default:
            return false;
    }
}

}  // namespace traxel
