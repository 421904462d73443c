/*
 * Converts between the bytes of a record slot and Variant values, with helpers for enum and GUID
 * texts. Decoding makes a step from the column, level and record size and runs it on the record to
 * fill a TTsrValue. Encoding goes through EncodeValue, which checks and clears the slot, has
 * EncodePresent write the bytes by type code, and sets the indicator last; a null stays a zeroed
 * slot.
 */
#include "tsr/table/TsrValueCodec.h"

#include <cmath>
#include <cstring>

#include "platform/ByteIO.h"
#include "platform/CodePage.h"
#include "tsr/table/TTsrRecordDecoder.h"
#include "tsr/table/TsrDateCodec.h"

namespace traxel {

namespace {

constexpr int kLengthByteLimit = 256;  // a value of up to 256 bytes has a length byte
constexpr int64_t kTicksPerMSec = 10000;

std::string Utf8ToStored(const std::string& text, int level) {
    std::string ansi = Utf8ToCp1252(text);
    return level <= 2 ? AnsiToOem(ansi) : ansi;
}

// The value bytes of a slot, or nullptr when the slot lies outside the record.
uint8_t* SlotValue(const TColumnDefinition& col, uint8_t* record, size_t recordSize) {
    return SlotFitsRecord(col, recordSize) ? record + col.Offset : nullptr;
}

}  // namespace

// Booleans travel in Int and date-times in Float, so Type must be consulted before either field is
// read. Kinds not named here become Null.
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

void DecodeValueInto(const TColumnDefinition& col, int level, const uint8_t* record, size_t recordSize,
                     TTsrValue& out) {
    const TTsrDecodeStep step = MakeDecodeStep(col, level, recordSize);
    step.Decode(step, record, out);
}

Variant DecodeValue(const TColumnDefinition& col, int level, const uint8_t* record, size_t recordSize) {
    TTsrValue value;
    DecodeValueInto(col, level, record, recordSize, value);
    // The local value is about to go away, so its text is moved out instead of being copied by
    // ToVariant.
    if (value.Type == TTsrValue::Kind::Text) return Variant(std::move(value.Text));
    return value.ToVariant();
}

namespace {

void EncodeString(const std::string& text, int level, uint8_t* v, int n) {
    std::string stored = Utf8ToStored(text, level);
    // A one-byte slot has no room for a length, so it holds the bare character, with 0 for an
    // empty text.
    if (n == 1) {
        v[0] = stored.empty() ? 0 : uint8_t(stored[0]);
        return;
    }
    // With n = 256 one length byte leaves 255 for text, the most that byte can count. From n = 257
    // on the length takes two bytes. Longer text is cut to the room left.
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
    // Two bytes hold the unit count and the rest is halved: n = 10 leaves room for 4 units, and so
    // does n = 11.
    size_t len = std::min(units.size(), size_t(n - 2) / 2);
    le::put16(v, uint16_t(len));
    for (size_t i = 0; i < len; ++i) le::put16(v + 2 + 2 * i, units[i]);
}

void EncodeTime(const Variant& value, uint8_t* v, int n) {
    int32_t ms = TimeValueMSecs(value);
    // The slot's width decides the unit. For 01:30:00, which is 5400000 ms, a slot of 2 or 3 bytes
    // gets 90 minutes, one of 4 or 5 bytes the milliseconds, and one of 8 or more 54000000000
    // ticks. Minutes drop the seconds.
    if (n == 2 || n == 3) {
        le::put16(v, uint16_t(int16_t(ms / 60000)));
    } else if (n == 4 || n == 5) {
        le::put32(v, uint32_t(ms));
    } else if (n >= 8) {
        le::put64(v, uint64_t(int64_t(ms) * kTicksPerMSec));
    }
}

void EncodeDateTime(const Variant& value, uint8_t* v) {
    // Before 1899-12-30 the framework's value is the day minus the time of
    // day, so the day is the whole part toward zero, not the floor.
    const TDayAndTime split = SplitDateTime(value.AsDateTime());
    // A value of -1.25 is day -1 at 06:00, that is 21600000 ms; the floor would have given day -2.
    // The packed date takes the first four bytes, the time the next four.
    le::put32(v, uint32_t(DayNumberToPackedDate(split.day + kDateDelta)));
    le::put32(v + 4, uint32_t(split.msecs));
}

// Expects a value that is not null and a slot already zeroed and wide enough for the type, which
// EncodeValue ensures. The string encoders write no padding and depend on those zeros.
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
            // EncodeValue sets the indicator after this call, so a text that is refused here
            // leaves it at 0.
            if (!ParseGuid(value.AsString(), v)) throw EConvertError("'" + value.AsString() + "' is not a valid GUID");
            break;
        default: break;
    }
}

}  // namespace

void EncodeValue(const TColumnDefinition& col, int level, const Variant& value, uint8_t* record, size_t recordSize) {
    uint8_t* v = SlotValue(col, record, recordSize);
    if (!v) return;
    int n = col.ValueSize();
    // Clearing comes before the null test, because a null is stored by this step alone. It also
    // wipes the old indicator and the rest of a longer earlier value.
    std::memset(v, 0, size_t(col.SlotSize));
    if (value.IsClear() || n < ValueBytesNeeded(col.TypeCode, level)) return;
    EncodePresent(col, level, value, v, n);
    // The indicator sits directly behind the value bytes, at v[n].
    if (col.HasIndicator()) v[n] = 1;
}

int32_t TimeValueMSecs(const Variant& timeValue) {
    return SplitDateTime(timeValue.AsDateTime()).msecs;
}

std::string EnumText(const TColumnDefinition& col, int64_t n) {
    // Stored enum numbers start at 1, so 1 gives the first value; 0 and numbers past the list give
    // an empty text.
    if (n < 1 || n > int64_t(col.EnumValues.size())) return "";
    return col.EnumValues[size_t(n - 1)];
}

std::string GuidToText(const uint8_t* p) {
    static const char* hex = "0123456789ABCDEF";
    // Data1, Data2, Data3 are little-endian numbers; Data4 is 8 bytes in order.
    const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    std::string out = "{";
    // Bytes 01 02 03 04 at the start come out as "04030201". The hyphens before output bytes 4, 6,
    // 8 and 10 make the groups 8-4-4-4-12.
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[p[order[i]] >> 4];
        out += hex[p[order[i]] & 15];
    }
    out += '}';
    return out;
}

bool ParseGuid(const std::string& text, uint8_t* p) {
    // 38 is 32 digits, 4 hyphens and 2 braces. With the length fixed, the loop can advance pos
    // without checking for the end.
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
        // Bytes are stored as they are parsed, so p may be partly overwritten when a later
        // character makes the function return false.
        p[order[i]] = uint8_t(b);
    }
    return true;
}

}  // namespace traxel
