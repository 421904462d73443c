#include "tsr/table/TTsrRecordDecoder.h"

#include <algorithm>

#include "platform/ByteIO.h"
#include "platform/CodePage.h"
#include "tsr/table/TsrDateCodec.h"

namespace traxel {

namespace {

using Step = TTsrDecodeStep;
using Kind = TTsrValue::Kind;

constexpr int kLengthByteLimit = 256;  // a value of up to 256 bytes has a length byte
constexpr int64_t kTicksPerMSec = 10000;
constexpr double kMinutesPerDay = 1440.0;
// Level-1 and level-2 texts are stored in the DOS code page.
constexpr int kLastOemLevel = 2;
constexpr size_t kOemChunk = 256;

// ---- the two targets of a routine ---------------------------------------
// Every routine writes either the engine's own value or, for the dataset
// layer, the dataset's value in place: a number goes into the Variant as it
// stands, a text into the storage of the Variant's former text.

void SetNull(TTsrValue& out) { out.Type = Kind::Null; }
void SetInt(TTsrValue& out, int64_t v) {
    out.Type = Kind::Integer;
    out.Int = v;
}
void SetBoolean(TTsrValue& out, bool v) {
    out.Type = Kind::Boolean;
    out.Int = v;
}
void SetFloat(TTsrValue& out, double v) {
    out.Type = Kind::Float;
    out.Float = v;
}
void SetDateTime(TTsrValue& out, TDateTime v) {
    out.Type = Kind::DateTime;
    out.Float = v;
}
std::string& TextOf(TTsrValue& out) {
    out.Type = Kind::Text;
    return out.Text;
}

void SetNull(Variant& out) { out = Variant::Null(); }
void SetInt(Variant& out, int64_t v) { out.AssignInteger(v); }
void SetBoolean(Variant& out, bool v) { out.AssignBoolean(v); }
void SetFloat(Variant& out, double v) { out.AssignFloat(v); }
void SetDateTime(Variant& out, TDateTime v) { out.AssignDateTime(v); }
std::string& TextOf(Variant& out) { return out.StringStorage(); }

// The value bytes of the step's slot, or nullptr when its indicator byte
// says NULL (0; any other byte means a value is present).
template <bool Indicator>
const uint8_t* PresentValue(const Step& s, const uint8_t* record) {
    const uint8_t* v = record + s.Offset;
    if constexpr (Indicator) {
        if (v[s.ValueSize] == 0) return nullptr;
    }
    return v;
}

// Printable ASCII reads the same in the DOS code page, in Windows-1252 and
// in UTF-8 (the DOS table changes some control characters).
bool IsPrintableAscii(const uint8_t* p, size_t len) {
    for (size_t i = 0; i < len; ++i)
        if (p[i] < 0x20 || p[i] > 0x7E) return false;
    return true;
}

// Stored 8-bit text into the target's text, reusing its storage.
// Windows-1252 (levels 3 and up) converts straight into the string; the DOS
// code page goes through the engine's table to Windows-1252 first.
template <bool Oem, class Out>
void SetStoredText(Out& target, const uint8_t* p, size_t len) {
    std::string& text = TextOf(target);
    const char* chars = reinterpret_cast<const char*>(p);
    if constexpr (!Oem) {
        AssignCp1252ToUtf8(text, std::string_view(chars, len));
    } else {
        if (IsPrintableAscii(p, len)) {
            text.assign(chars, len);
            return;
        }
        // Through the table in chunks, each converted on into the string.
        char ansi[kOemChunk];
        size_t at = 0;
        do {
            const size_t chunk = std::min(len - at, kOemChunk);
            for (size_t i = 0; i < chunk; ++i) ansi[i] = char(OemToAnsiByte(p[at + i]));
            const std::string_view part(ansi, chunk);
            if (at == 0) AssignCp1252ToUtf8(text, part);
            else AppendCp1252ToUtf8(text, part);
            at += chunk;
        } while (at < len);
    }
}

// ---- the routines, one per kind of value -------------------------------

template <class Out>
void DecodeAbsent(const Step&, const uint8_t*, Out& out) {
    SetNull(out);
}

// A string slot: Header 0 is a one-byte slot holding one character (0 =
// empty), 1 a length byte, 2 a length word; a length beyond the slot is
// limited to the slot.
template <bool Indicator, bool Oem, int Header, class Out>
void DecodeString(const Step& s, const uint8_t* record, Out& out) {
    const uint8_t* v = PresentValue<Indicator>(s, record);
    if (!v) return SetNull(out);
    if constexpr (Header == 0) {
        if (v[0] == 0) {
            TextOf(out).clear();
            return;
        }
        return SetStoredText<Oem>(out, v, 1);
    } else {
        size_t len = Header == 1 ? v[0] : le::get16(v);
        len = std::min(len, size_t(s.ValueSize - Header));
        SetStoredText<Oem>(out, v + Header, len);
    }
}

template <bool Indicator, bool Oem, class Out>
void DecodeChar(const Step& s, const uint8_t* record, Out& out) {
    const uint8_t* v = PresentValue<Indicator>(s, record);
    if (!v) return SetNull(out);
    SetStoredText<Oem>(out, v, 1);
}

template <bool Indicator, class Out>
void DecodeWideString(const Step& s, const uint8_t* record, Out& out) {
    const uint8_t* v = PresentValue<Indicator>(s, record);
    if (!v) return SetNull(out);
    const size_t units = std::min(size_t(le::get16(v)), size_t(s.ValueSize - 2) / 2);
    TextOf(out) = Utf16LEToUtf8(v + 2, units);
}

// Fixed-size integers: small integer, integer (also AutoInc and relation),
// large integer, byte.
template <bool Indicator, typename T, class Out>
void DecodeInteger(const Step& s, const uint8_t* record, Out& out) {
    const uint8_t* v = PresentValue<Indicator>(s, record);
    if (!v) return SetNull(out);
    if constexpr (sizeof(T) == 1) SetInt(out, v[0]);
    else if constexpr (sizeof(T) == 2) SetInt(out, le::getI16(v));
    else if constexpr (sizeof(T) == 4) SetInt(out, le::getI32(v));
    else SetInt(out, le::getI64(v));
}

template <bool Indicator, class Out>
void DecodeBoolean(const Step& s, const uint8_t* record, Out& out) {
    const uint8_t* v = PresentValue<Indicator>(s, record);
    if (!v) return SetNull(out);
    SetBoolean(out, v[0] != 0);
}

// Floating point: an 8-byte double, or the 6-byte real of level 1.
template <bool Indicator, bool Real48, class Out>
void DecodeFloat(const Step& s, const uint8_t* record, Out& out) {
    const uint8_t* v = PresentValue<Indicator>(s, record);
    if (!v) return SetNull(out);
    SetFloat(out, Real48 ? Real48ToDouble(v) : le::getDouble(v));
}

// A packed date; 0 or less is NULL.
template <bool Indicator, class Out>
void DecodeDate(const Step& s, const uint8_t* record, Out& out) {
    const uint8_t* v = PresentValue<Indicator>(s, record);
    if (!v) return SetNull(out);
    const int32_t packed = le::getI32(v);
    if (packed <= 0) return SetNull(out);
    SetDateTime(out, PackedDateToDateTime(packed));
}

// A time of day in minutes (2-byte value), milliseconds (4 bytes) or 100 ns
// ticks (8 bytes).
template <bool Indicator, int Bytes, class Out>
void DecodeTime(const Step& s, const uint8_t* record, Out& out) {
    const uint8_t* v = PresentValue<Indicator>(s, record);
    if (!v) return SetNull(out);
    if constexpr (Bytes == 2) SetDateTime(out, le::getI16(v) / kMinutesPerDay);
    else if constexpr (Bytes == 4) SetDateTime(out, le::getI32(v) / kMSecsPerDay);
    else SetDateTime(out, double(le::getI64(v) / kTicksPerMSec) / kMSecsPerDay);
}

// Packed date and milliseconds of the day. Without an indicator both halves
// 0 mean NULL; a moment before the start of the engine's calendar is no
// moment.
template <bool Indicator, class Out>
void DecodeDateTime(const Step& s, const uint8_t* record, Out& out) {
    const uint8_t* v = PresentValue<Indicator>(s, record);
    if (!v) return SetNull(out);
    const int32_t date = le::getI32(v);
    const int32_t ms = le::getI32(v + 4);
    if (!Indicator && date == 0 && ms == 0) return SetNull(out);
    // A date half of 0 is day 1 like any date below it; milliseconds beyond
    // one day (or below 0) move the moment on (or back) by whole days.
    const int64_t moment = PackedDateToDayNumber(date) * int64_t(kMSecsPerDay) + ms;
    if (moment < 0) return SetNull(out);
    const int64_t day = moment / int64_t(kMSecsPerDay);
    SetDateTime(out, ComposeDateTime(day - kDateDelta, int32_t(moment % int64_t(kMSecsPerDay))));
}

// A link id (0 or less: none) or the first block of a memo or BLOB (0: none).
template <bool Indicator, bool Link, class Out>
void DecodeReference(const Step& s, const uint8_t* record, Out& out) {
    const uint8_t* v = PresentValue<Indicator>(s, record);
    if (!v) return SetNull(out);
    const int32_t n = le::getI32(v);
    if (Link ? n <= 0 : n == 0) return SetNull(out);
    SetInt(out, n);
}

// The position of an enumeration value, from 1 (0: none).
template <bool Indicator, class Out>
void DecodeEnum(const Step& s, const uint8_t* record, Out& out) {
    const uint8_t* v = PresentValue<Indicator>(s, record);
    if (!v || v[0] == 0) return SetNull(out);
    SetInt(out, v[0]);
}

template <bool Indicator, class Out>
void DecodeGuid(const Step& s, const uint8_t* record, Out& out) {
    const uint8_t* v = PresentValue<Indicator>(s, record);
    if (!v) return SetNull(out);
    TextOf(out) = GuidToText(v);
}

// ---- choosing the routine ----------------------------------------------

template <class Out>
using RoutineOf = void (*)(const Step& step, const uint8_t* record, Out& out);

// Every routine comes in two forms, for slots with and without an
// indicator byte; R<true> and R<false> are handed in together.
template <class Out>
RoutineOf<Out> Pick(bool indicator, RoutineOf<Out> with, RoutineOf<Out> without) {
    return indicator ? with : without;
}

template <class Out, bool Oem>
RoutineOf<Out> StringRoutine(bool ind, int n) {
    if (n == 1) return Pick<Out>(ind, DecodeString<true, Oem, 0>, DecodeString<false, Oem, 0>);
    if (n <= kLengthByteLimit) return Pick<Out>(ind, DecodeString<true, Oem, 1>, DecodeString<false, Oem, 1>);
    return Pick<Out>(ind, DecodeString<true, Oem, 2>, DecodeString<false, Oem, 2>);
}

template <class Out>
RoutineOf<Out> TimeRoutine(bool ind, int n) {
    if (n == 2 || n == 3) return Pick<Out>(ind, DecodeTime<true, 2>, DecodeTime<false, 2>);
    if (n == 4 || n == 5) return Pick<Out>(ind, DecodeTime<true, 4>, DecodeTime<false, 4>);
    if (n >= 8) return Pick<Out>(ind, DecodeTime<true, 8>, DecodeTime<false, 8>);
    return DecodeAbsent;
}

// The routine for a present-capable slot of n value bytes (n at least
// what the code needs).
template <class Out>
RoutineOf<Out> RoutineFor(uint8_t code, bool ind, int level, int n) {
    const bool oem = level <= kLastOemLevel;
    switch (code) {
        case tsrcode::String: return oem ? StringRoutine<Out, true>(ind, n) : StringRoutine<Out, false>(ind, n);
        case tsrcode::Char:
            return oem ? Pick<Out>(ind, DecodeChar<true, true>, DecodeChar<false, true>)
                       : Pick<Out>(ind, DecodeChar<true, false>, DecodeChar<false, false>);
        case tsrcode::WideString: return Pick<Out>(ind, DecodeWideString<true>, DecodeWideString<false>);
        case tsrcode::SmallInt: return Pick<Out>(ind, DecodeInteger<true, int16_t>, DecodeInteger<false, int16_t>);
        case tsrcode::Integer:
        case tsrcode::AutoInc:
        case tsrcode::Relation: return Pick<Out>(ind, DecodeInteger<true, int32_t>, DecodeInteger<false, int32_t>);
        case tsrcode::LargeInt: return Pick<Out>(ind, DecodeInteger<true, int64_t>, DecodeInteger<false, int64_t>);
        case tsrcode::Byte: return Pick<Out>(ind, DecodeInteger<true, uint8_t>, DecodeInteger<false, uint8_t>);
        case tsrcode::Boolean: return Pick<Out>(ind, DecodeBoolean<true>, DecodeBoolean<false>);
        case tsrcode::Float:
            return level == 1 ? Pick<Out>(ind, DecodeFloat<true, true>, DecodeFloat<false, true>)
                              : Pick<Out>(ind, DecodeFloat<true, false>, DecodeFloat<false, false>);
        case tsrcode::Date: return Pick<Out>(ind, DecodeDate<true>, DecodeDate<false>);
        case tsrcode::Time: return TimeRoutine<Out>(ind, n);
        case tsrcode::DateTime: return Pick<Out>(ind, DecodeDateTime<true>, DecodeDateTime<false>);
        case tsrcode::Link: return Pick<Out>(ind, DecodeReference<true, true>, DecodeReference<false, true>);
        case tsrcode::Memo:
        case tsrcode::Blob:
        case tsrcode::WideMemo: return Pick<Out>(ind, DecodeReference<true, false>, DecodeReference<false, false>);
        case tsrcode::Enum: return Pick<Out>(ind, DecodeEnum<true>, DecodeEnum<false>);
        case tsrcode::Guid: return Pick<Out>(ind, DecodeGuid<true>, DecodeGuid<false>);
        default: return DecodeAbsent;
    }
}

}  // namespace

int ValueBytesNeeded(uint8_t code, int level) {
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

bool SlotFitsRecord(const TColumnDefinition& col, size_t recordSize) {
    return col.Offset >= 0 && col.SlotSize > 0 && size_t(col.Offset) + size_t(col.SlotSize) <= recordSize;
}

TTsrDecodeStep MakeDecodeStep(const TColumnDefinition& col, int level, size_t recordSize) {
    Step s;
    s.Offset = col.Offset;
    s.ValueSize = col.ValueSize();
    const bool usable = SlotFitsRecord(col, recordSize) && s.ValueSize >= ValueBytesNeeded(col.TypeCode, level);
    if (usable) {
        s.Decode = RoutineFor<TTsrValue>(col.TypeCode, col.HasIndicator(), level, s.ValueSize);
        s.DecodeToVariant = RoutineFor<Variant>(col.TypeCode, col.HasIndicator(), level, s.ValueSize);
    } else {
        s.Decode = DecodeAbsent;
        s.DecodeToVariant = DecodeAbsent;
    }
    return s;
}

TTsrRecordDecoder::TTsrRecordDecoder(const TTableDefinition& columns, int level, int recordSize) {
    steps_.reserve(columns.size());
    for (const TColumnDefinition& c : columns)
        steps_.push_back(MakeDecodeStep(c, level, size_t(std::max(recordSize, 0))));
}

}  // namespace traxel
