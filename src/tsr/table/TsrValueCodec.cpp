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

// The 8-bit texts of levels 1 and 2 are stored in the DOS code page. Most
// stored texts are plain ASCII, which is the same in every form: those skip
// the conversion, which matters when whole tables are read.
bool IsAscii(std::string_view s) {
    for (char c : s)
        if (uint8_t(c) >= 0x80) return false;
    return true;
}

std::string StoredToUtf8(std::string_view stored, int level) {
    // Windows-1252 is ASCII below 0x80, control characters included; the
    // DOS table of levels 1-2 maps some control characters elsewhere.
    if (level >= 3 ? IsAscii(stored) : IsPrintableAscii(stored)) return std::string(stored);
    return level <= 2 ? Cp1252ToUtf8(OemToAnsi(stored)) : Cp1252ToUtf8(stored);
}

std::string Utf8ToStored(const std::string& text, int level) {
    std::string ansi = Utf8ToCp1252(text);
    return level <= 2 ? AnsiToOem(ansi) : ansi;
}

// The value bytes of a slot, or nullptr when the slot lies outside the record.
const uint8_t* SlotValue(const TColumnDefinition& col, const uint8_t* record, size_t recordSize) {
    if (col.Offset < 0 || col.SlotSize <= 0 || size_t(col.Offset) + size_t(col.SlotSize) > recordSize) return nullptr;
    return record + col.Offset;
}

Variant DecodeString(const uint8_t* v, int n, int level) {
    if (n == 1) {
        if (v[0] == 0) return Variant(std::string());
        return Variant(StoredToUtf8(std::string_view(reinterpret_cast<const char*>(v), 1), level));
    }
    int header = n <= kLengthByteLimit ? 1 : 2;
    if (n < header) return Variant::Null();
    int len = header == 1 ? v[0] : le::get16(v);
    if (len > n - header) len = n - header;
    return Variant(StoredToUtf8(std::string_view(reinterpret_cast<const char*>(v + header), size_t(len)), level));
}

Variant DecodeWideString(const uint8_t* v, int n) {
    if (n < 2) return Variant::Null();
    size_t units = le::get16(v);
    size_t room = size_t(n - 2) / 2;
    if (units > room) units = room;
    return Variant(Utf16LEToUtf8(v + 2, units));
}

Variant DecodeTime(const uint8_t* v, int n) {
    if (n == 2 || n == 3) return Variant::FromDateTime(le::getI16(v) / kMinutesPerDay);
    if (n == 4 || n == 5) return Variant::FromDateTime(le::getI32(v) / kMSecsPerDay);
    if (n >= 8) return Variant::FromDateTime(double(le::getI64(v) / kTicksPerMSec) / kMSecsPerDay);
    return Variant::Null();
}

Variant DecodeDateTime(const uint8_t* v, int n, bool hasIndicator) {
    if (n < 8) return Variant::Null();
    int32_t date = le::getI32(v);
    int32_t ms = le::getI32(v + 4);
    if (!hasIndicator && date == 0 && ms == 0) return Variant::Null();
    int64_t day = date == 0 ? 0 : PackedDateToDayNumber(date);
    // A moment before the start of the engine's calendar is no moment.
    if (day * int64_t(kMSecsPerDay) + ms < 0) return Variant::Null();
    double dt = double(day - kDateDelta) + ms / kMSecsPerDay;
    return Variant::FromDateTime(dt);
}

// Value bytes needed by fixed-size codes; 0 for codes sized otherwise.
int NeededBytes(uint8_t code, int level) {
    switch (code) {
        case tsrcode::Float: return level == 1 ? 6 : 8;
        case tsrcode::Time: return 2;
        case tsrcode::Relation: return 4;
        case tsrcode::String:
        case tsrcode::WideString: return 1;
        default: return ValueSizeOfCode(code, level, 0);
    }
}

Variant DecodePresent(const TColumnDefinition& col, int level, const uint8_t* v, int n) {
    switch (col.TypeCode) {
        case tsrcode::String: return DecodeString(v, n, level);
        case tsrcode::Char: return Variant(StoredToUtf8(std::string_view(reinterpret_cast<const char*>(v), 1), level));
        case tsrcode::WideString: return DecodeWideString(v, n);
        case tsrcode::SmallInt: return Variant(int(le::getI16(v)));
        case tsrcode::Integer:
        case tsrcode::AutoInc: return Variant(int(le::getI32(v)));
        case tsrcode::LargeInt: return Variant(le::getI64(v));
        case tsrcode::Byte: return Variant(int(v[0]));
        case tsrcode::Boolean: return Variant(v[0] != 0);
        case tsrcode::Float: return Variant(level == 1 ? Real48ToDouble(v) : le::getDouble(v));
        case tsrcode::Date: {
            int32_t packed = le::getI32(v);
            return packed <= 0 ? Variant::Null() : Variant::FromDateTime(PackedDateToDateTime(packed));
        }
        case tsrcode::Time: return DecodeTime(v, n);
        case tsrcode::DateTime: return DecodeDateTime(v, n, col.HasIndicator());
        case tsrcode::Link: {
            int32_t id = le::getI32(v);
            return id <= 0 ? Variant::Null() : Variant(int(id));
        }
        case tsrcode::Relation: return Variant(int(le::getI32(v)));
        case tsrcode::Memo:
        case tsrcode::Blob:
        case tsrcode::WideMemo: {
            int32_t block = le::getI32(v);
            return block == 0 ? Variant::Null() : Variant(int(block));
        }
        case tsrcode::Enum: return v[0] == 0 ? Variant::Null() : Variant(int(v[0]));
        case tsrcode::Guid: return Variant(GuidToText(v));
        default: return Variant::Null();
    }
}

}  // namespace

Variant DecodeValue(const TColumnDefinition& col, int level, const uint8_t* record, size_t recordSize) {
    const uint8_t* v = SlotValue(col, record, recordSize);
    if (!v) return Variant::Null();
    int n = col.ValueSize();
    if (col.HasIndicator() && v[n] == 0) return Variant::Null();
    if (n < NeededBytes(col.TypeCode, level)) return Variant::Null();
    return DecodePresent(col, level, v, n);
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
