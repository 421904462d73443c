#include "tsr/table/TsrValueCodec.h"

#include <cmath>
#include <cstring>

#include "platform/ByteIO.h"
#include "platform/CodePage.h"
#include "tsr/table/TsrDateCodec.h"

namespace traxel {

namespace {

constexpr int kLengthByteLimit = 256;  // a value of up to 256 bytes has a length byte
constexpr int64_t kTicksPerMSec = 10000;
constexpr double kMinutesPerDay = 1440.0;

// Printable ASCII reads the same in the DOS code page, in Windows-1252 and
// in UTF-8 (the DOS table changes some control characters).
bool IsPrintableAscii(std::string_view s) {
    for (char c : s)
        if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E) return false;
    return true;
}

// Most stored texts are plain ASCII, the same in every form; eight bytes
// are checked at a time.
bool IsAscii(std::string_view s) {
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    size_t i = 0;
    for (uint64_t word; i + 8 <= s.size(); i += 8) {
        std::memcpy(&word, s.data() + i, 8);
        if (word & kHighBits) return false;
    }
    for (; i < s.size(); ++i)
        if (uint8_t(s[i]) >= 0x80) return false;
    return true;
}

// Stored 8-bit text into out.Text. Windows-1252 (levels 3 and up) is
// ASCII below 0x80, control characters included, and ASCII runs are copied
// as they are; the DOS table of levels 1-2 maps some control characters
// elsewhere, so only printable ASCII skips it there.
void SetStoredText(TTsrValue& out, const uint8_t* p, size_t len, int level) {
    out.Type = TTsrValue::Kind::Text;
    std::string_view stored(reinterpret_cast<const char*>(p), len);
    if (level >= 3 ? IsAscii(stored) : IsPrintableAscii(stored)) {
        out.Text.assign(stored);
        return;
    }
    out.Text.clear();
    if (level >= 3) {
        AppendCp1252ToUtf8(out.Text, stored);
        return;
    }
    char ansi[256];
    for (size_t at = 0; at < len;) {
        const size_t chunk = std::min(len - at, sizeof ansi);
        for (size_t i = 0; i < chunk; ++i) ansi[i] = char(OemToAnsiByte(p[at + i]));
        AppendCp1252ToUtf8(out.Text, std::string_view(ansi, chunk));
        at += chunk;
    }
}

std::string Utf8ToStored(const std::string& text, int level) {
    std::string ansi = Utf8ToCp1252(text);
    return level <= 2 ? AnsiToOem(ansi) : ansi;
}

void SetNull(TTsrValue& out) { out.Type = TTsrValue::Kind::Null; }

void SetInt(TTsrValue& out, int64_t v) {
    out.Type = TTsrValue::Kind::Integer;
    out.Int = v;
}

void SetDateTime(TTsrValue& out, TDateTime v) {
    out.Type = TTsrValue::Kind::DateTime;
    out.Float = v;
}

bool SlotFits(const TColumnDefinition& col, size_t recordSize) {
    return col.Offset >= 0 && col.SlotSize > 0 && size_t(col.Offset) + size_t(col.SlotSize) <= recordSize;
}

// The value bytes of a slot, or nullptr when the slot lies outside the record.
const uint8_t* SlotValue(const TColumnDefinition& col, const uint8_t* record, size_t recordSize) {
    return SlotFits(col, recordSize) ? record + col.Offset : nullptr;
}

void DecodeString(const uint8_t* v, int n, int level, TTsrValue& out) {
    if (n == 1) {
        if (v[0] == 0) {
            out.Type = TTsrValue::Kind::Text;
            out.Text.clear();
            return;
        }
        SetStoredText(out, v, 1, level);
        return;
    }
    int header = n <= kLengthByteLimit ? 1 : 2;
    int len = header == 1 ? v[0] : le::get16(v);
    if (len > n - header) len = n - header;
    SetStoredText(out, v + header, size_t(len), level);
}

void DecodeWideString(const uint8_t* v, int n, TTsrValue& out) {
    size_t units = le::get16(v);
    size_t room = size_t(n - 2) / 2;
    if (units > room) units = room;
    out.Type = TTsrValue::Kind::Text;
    out.Text = Utf16LEToUtf8(v + 2, units);
}

void DecodeTime(const uint8_t* v, int n, TTsrValue& out) {
    if (n == 2 || n == 3) return SetDateTime(out, le::getI16(v) / kMinutesPerDay);
    if (n == 4 || n == 5) return SetDateTime(out, le::getI32(v) / kMSecsPerDay);
    if (n >= 8) return SetDateTime(out, double(le::getI64(v) / kTicksPerMSec) / kMSecsPerDay);
    SetNull(out);
}

void DecodeDateTime(const uint8_t* v, bool hasIndicator, TTsrValue& out) {
    int32_t date = le::getI32(v);
    int32_t ms = le::getI32(v + 4);
    if (!hasIndicator && date == 0 && ms == 0) return SetNull(out);
    int64_t day = date == 0 ? 0 : PackedDateToDayNumber(date);
    // A moment before the start of the engine's calendar is no moment.
    if (day * int64_t(kMSecsPerDay) + ms < 0) return SetNull(out);
    SetDateTime(out, double(day - kDateDelta) + ms / kMSecsPerDay);
}

// Value bytes needed by each code; a smaller slot reads as NULL.
int NeededBytes(uint8_t code, int level) {
    switch (code) {
        case tsrcode::Float: return level == 1 ? 6 : 8;
        case tsrcode::Time: return 2;
        case tsrcode::Relation: return 4;
        case tsrcode::String: return 1;
        case tsrcode::WideString: return 2;
        case tsrcode::DateTime: return 8;
        default: return ValueSizeOfCode(code, level, 0);
    }
}

// Value of a present slot (indicator checked, size at least NeededBytes).
inline void DecodePresent(uint8_t code, bool hasIndicator, int level, const uint8_t* v, int n, TTsrValue& out) {
    switch (code) {
        case tsrcode::String: return DecodeString(v, n, level, out);
        case tsrcode::Char: return SetStoredText(out, v, 1, level);
        case tsrcode::WideString: return DecodeWideString(v, n, out);
        case tsrcode::SmallInt: return SetInt(out, le::getI16(v));
        case tsrcode::Integer:
        case tsrcode::AutoInc:
        case tsrcode::Relation: return SetInt(out, le::getI32(v));
        case tsrcode::LargeInt: return SetInt(out, le::getI64(v));
        case tsrcode::Byte: return SetInt(out, v[0]);
        case tsrcode::Boolean:
            out.Type = TTsrValue::Kind::Boolean;
            out.Int = v[0] != 0;
            return;
        case tsrcode::Float:
            out.Type = TTsrValue::Kind::Float;
            out.Float = level == 1 ? Real48ToDouble(v) : le::getDouble(v);
            return;
        case tsrcode::Date: {
            int32_t packed = le::getI32(v);
            return packed <= 0 ? SetNull(out) : SetDateTime(out, PackedDateToDateTime(packed));
        }
        case tsrcode::Time: return DecodeTime(v, n, out);
        case tsrcode::DateTime: return DecodeDateTime(v, hasIndicator, out);
        case tsrcode::Link:
        case tsrcode::Memo:
        case tsrcode::Blob:
        case tsrcode::WideMemo: {
            // A link id of 0 or less, a first block of 0: no value.
            int32_t n32 = le::getI32(v);
            return (code == tsrcode::Link ? n32 <= 0 : n32 == 0) ? SetNull(out) : SetInt(out, n32);
        }
        case tsrcode::Enum: return v[0] == 0 ? SetNull(out) : SetInt(out, v[0]);
        case tsrcode::Guid:
            out.Type = TTsrValue::Kind::Text;
            out.Text = GuidToText(v);
            return;
        default: return SetNull(out);
    }
}

}  // namespace

Variant TTsrValue::ToVariant() const {
    switch (Type) {
        case Kind::Integer: return Variant(Int);
        case Kind::Float: return Variant(Float);
        case Kind::Boolean: return Variant(Int != 0);
        case Kind::DateTime: return Variant::FromDateTime(Float);
        case Kind::Text: return Variant(Text);
        default: return Variant::Null();
    }
}

void TTsrValue::StoreInto(Variant& v) const {
    switch (Type) {
        case Kind::Integer: return v.AssignInteger(Int);
        case Kind::Float: return v.AssignFloat(Float);
        case Kind::Boolean: return v.AssignBoolean(Int != 0);
        case Kind::DateTime: return v.AssignDateTime(Float);
        case Kind::Text: return v.AssignString(Text);
        default: v = Variant::Null();
    }
}

void DecodeValueInto(const TColumnDefinition& col, int level, const uint8_t* record, size_t recordSize,
                     TTsrValue& out) {
    const uint8_t* v = SlotValue(col, record, recordSize);
    const int n = col.ValueSize();
    if (!v || (col.HasIndicator() && v[n] == 0) || n < NeededBytes(col.TypeCode, level)) return SetNull(out);
    DecodePresent(col.TypeCode, col.HasIndicator(), level, v, n, out);
}

Variant DecodeValue(const TColumnDefinition& col, int level, const uint8_t* record, size_t recordSize) {
    TTsrValue value;
    DecodeValueInto(col, level, record, recordSize, value);
    if (value.Type == TTsrValue::Kind::Text) return Variant(std::move(value.Text));
    return value.ToVariant();
}

TTsrRecordDecoder::TTsrRecordDecoder(const TTableDefinition& columns, int level, int recordSize) : level_(level) {
    slots_.reserve(columns.size());
    for (const TColumnDefinition& c : columns) {
        Slot s;
        s.Offset = c.Offset;
        s.ValueSize = c.ValueSize();
        s.Code = c.TypeCode;
        s.Indicator = c.HasIndicator();
        s.Usable = SlotFits(c, size_t(std::max(recordSize, 0))) && s.ValueSize >= NeededBytes(c.TypeCode, level);
        slots_.push_back(s);
    }
}

void TTsrRecordDecoder::Decode(int index, const uint8_t* record, TTsrValue& out) const {
    const Slot& s = slots_[size_t(index)];
    const uint8_t* v = record + s.Offset;
    if (!s.Usable || (s.Indicator && v[s.ValueSize] == 0)) return SetNull(out);
    DecodePresent(s.Code, s.Indicator, level_, v, s.ValueSize, out);
}

void TTsrRecordDecoder::DecodeRecord(const uint8_t* record, TTsrValue* values) const {
    for (const Slot& s : slots_) {
        TTsrValue& out = *values++;
        const uint8_t* v = record + s.Offset;
        if (!s.Usable || (s.Indicator && v[s.ValueSize] == 0)) SetNull(out);
        else DecodePresent(s.Code, s.Indicator, level_, v, s.ValueSize, out);
    }
}

namespace {

void EncodeString(const std::string& text, int level, uint8_t* v, int n) {
    std::string stored = Utf8ToStored(text, level);
    if (n == 1) {
        v[0] = stored.empty() ? 0 : uint8_t(stored[0]);
        return;
    }
    int header = n <= kLengthByteLimit ? 1 : 2;
    size_t len = std::min(stored.size(), size_t(n - header));
    if (header == 1) {
        v[0] = uint8_t(len);
    } else {
        le::put16(v, uint16_t(len));
    }
    std::memcpy(v + header, stored.data(), len);
}

void EncodeWideString(const std::string& text, uint8_t* v, int n) {
    std::u16string units = Utf8ToUtf16(text);
    size_t len = std::min(units.size(), size_t(n - 2) / 2);
    le::put16(v, uint16_t(len));
    for (size_t i = 0; i < len; ++i) le::put16(v + 2 + 2 * i, units[i]);
}

void EncodeTime(const Variant& value, uint8_t* v, int n) {
    int32_t ms = TimeValueMSecs(value);
    if (n == 2 || n == 3) {
        le::put16(v, uint16_t(int16_t(ms / 60000)));
    } else if (n == 4 || n == 5) {
        le::put32(v, uint32_t(ms));
    } else if (n >= 8) {
        le::put64(v, uint64_t(int64_t(ms) * kTicksPerMSec));
    }
}

void EncodeDateTime(const Variant& value, uint8_t* v) {
    TDateTime dt = value.AsDateTime();
    double day = std::floor(dt);
    int32_t ms = int32_t(std::llround((dt - day) * kMSecsPerDay));
    if (ms >= int32_t(kMSecsPerDay)) {
        day += 1;
        ms = 0;
    }
    le::put32(v, uint32_t(DateTimeToPackedDate(day)));
    le::put32(v + 4, uint32_t(ms));
}

void EncodePresent(const TColumnDefinition& col, int level, const Variant& value, uint8_t* v, int n) {
    switch (col.TypeCode) {
        case tsrcode::String: EncodeString(value.AsString(), level, v, n); break;
        case tsrcode::Char: {
            std::string s = Utf8ToStored(value.AsString(), level);
            v[0] = s.empty() ? 0 : uint8_t(s[0]);
            break;
        }
        case tsrcode::WideString: EncodeWideString(value.AsString(), v, n); break;
        case tsrcode::SmallInt: le::put16(v, uint16_t(int16_t(value.AsInt64()))); break;
        case tsrcode::Integer:
        case tsrcode::AutoInc:
        case tsrcode::Link:
        case tsrcode::Relation:
        case tsrcode::Memo:
        case tsrcode::Blob:
        case tsrcode::WideMemo: le::put32(v, uint32_t(int32_t(value.AsInt64()))); break;
        case tsrcode::LargeInt: le::put64(v, uint64_t(value.AsInt64())); break;
        case tsrcode::Byte:
        case tsrcode::Enum: v[0] = uint8_t(value.AsInt64()); break;
        case tsrcode::Boolean: v[0] = value.AsBoolean() ? 1 : 0; break;
        case tsrcode::Float:
            if (level == 1) {
                DoubleToReal48(value.AsFloat(), v);
            } else {
                le::putDouble(v, value.AsFloat());
            }
            break;
        case tsrcode::Date: le::put32(v, uint32_t(DateTimeToPackedDate(value.AsDateTime()))); break;
        case tsrcode::Time: EncodeTime(value, v, n); break;
        case tsrcode::DateTime: EncodeDateTime(value, v); break;
        case tsrcode::Guid:
            if (!ParseGuid(value.AsString(), v)) throw EConvertError("'" + value.AsString() + "' is not a valid GUID");
            break;
        default: break;
    }
}

}  // namespace

void EncodeValue(const TColumnDefinition& col, int level, const Variant& value, uint8_t* record, size_t recordSize) {
    uint8_t* v = const_cast<uint8_t*>(SlotValue(col, record, recordSize));
    if (!v) return;
    int n = col.ValueSize();
    std::memset(v, 0, size_t(col.SlotSize));
    if (value.IsClear() || n < NeededBytes(col.TypeCode, level)) return;
    EncodePresent(col, level, value, v, n);
    if (col.HasIndicator()) v[n] = 1;
}

int32_t TimeValueMSecs(const Variant& timeValue) {
    double frac = timeValue.AsDateTime();
    frac -= std::floor(frac);
    return int32_t(std::llround(frac * kMSecsPerDay)) % int32_t(kMSecsPerDay);
}

std::string EnumText(const TColumnDefinition& col, int64_t n) {
    if (n < 1 || n > int64_t(col.EnumValues.size())) return "";
    return col.EnumValues[size_t(n - 1)];
}

std::string GuidToText(const uint8_t* p) {
    static const char* hex = "0123456789ABCDEF";
    // Data1, Data2, Data3 are little-endian numbers; Data4 is 8 bytes in order.
    const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    std::string out = "{";
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[p[order[i]] >> 4];
        out += hex[p[order[i]] & 15];
    }
    out += '}';
    return out;
}

bool ParseGuid(const std::string& text, uint8_t* p) {
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
    const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    size_t pos = 1;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            if (text[pos++] != '-') return false;
        }
        int b = 0;
        for (int k = 0; k < 2; ++k) {
            char c = text[pos++];
            int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                                      : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
            if (d < 0) return false;
            b = b * 16 + d;
        }
        p[order[i]] = uint8_t(b);
    }
    return true;
}

}  // namespace traxel
