/*
 * Answers what a one-byte column type code means: its dataset type, its field type, the bytes of
 * its value and how it treats NULL. Codes index kTypes by position behind the guard of
 * IsKnownTypeCode, and ValueSizeOfCode overrides the table where the level or the time precision
 * changes a size. The null rules build on one another: CodeTakesIndicator combines CodeCanBeNull
 * and CodeNullsByZero, and ConvertOldFormFlags applies the same two to old flags. The functions
 * keep no state, so they can be called in any order.
 */
#include "tsr/table/TsrColumnTypes.h"

namespace traxel {

namespace {

struct TypeInfo {
    TTsrDataType DataType;
    TFieldType FieldType;
    int Size;  // 0: sized by the definition
};

// Indexed by type code. Codes 0, 14 and 15 have no dataset type.
constexpr TypeInfo kTypes[] = {
    {TTsrDataType::dtUnknown, TFieldType::ftUnknown, 1},        // 0 single character
    {TTsrDataType::dtString, TFieldType::ftString, 0},          // 1
    {TTsrDataType::dtSmallInt, TFieldType::ftSmallint, 2},      // 2
    {TTsrDataType::dtFloat, TFieldType::ftFloat, 8},            // 3
    {TTsrDataType::dtByte, TFieldType::ftSmallint, 1},          // 4
    {TTsrDataType::dtBoolean, TFieldType::ftBoolean, 1},        // 5
    {TTsrDataType::dtDate, TFieldType::ftDate, 4},              // 6
    {TTsrDataType::dtMemo, TFieldType::ftMemo, 4},              // 7
    {TTsrDataType::dtEnum, TFieldType::ftString, 1},            // 8
    {TTsrDataType::dtAutoInc, TFieldType::ftAutoInc, 4},        // 9
    {TTsrDataType::dtLink, TFieldType::ftString, 4},            // 10
    {TTsrDataType::dtBlob, TFieldType::ftBlob, 4},              // 11
    {TTsrDataType::dtRelation, TFieldType::ftString, 4},        // 12
    {TTsrDataType::dtTime, TFieldType::ftTime, 2},              // 13
    {TTsrDataType::dtUnknown, TFieldType::ftUnknown, 0},        // 14
    {TTsrDataType::dtUnknown, TFieldType::ftUnknown, 0},        // 15
    {TTsrDataType::dtInteger, TFieldType::ftInteger, 4},        // 16
    {TTsrDataType::dtDateTime, TFieldType::ftDateTime, 8},      // 17
    {TTsrDataType::dtWideString, TFieldType::ftWideString, 0},  // 18
    {TTsrDataType::dtWideMemo, TFieldType::ftBlob, 4},          // 19
    {TTsrDataType::dtLargeInt, TFieldType::ftLargeint, 8},      // 20
    {TTsrDataType::dtGuid, TFieldType::ftGuid, 16},             // 21
};

}  // namespace

// kTypes needs an entry for each code up to MaxCode, because callers index it as soon as this
// returns true. Codes 14 and 15 pass as well and map to the unknown types.
bool IsKnownTypeCode(uint8_t code) { return code <= tsrcode::MaxCode; }

TTsrDataType DataTypeOfCode(uint8_t code) {
    return IsKnownTypeCode(code) ? kTypes[code].DataType : TTsrDataType::dtUnknown;
}

TFieldType FieldTypeOfCode(uint8_t code) {
    return IsKnownTypeCode(code) ? kTypes[code].FieldType : TFieldType::ftUnknown;
}

const char* DataTypeName(TTsrDataType t) {
    static const char* const names[] = {"dtUnknown", "dtString", "dtSmallInt", "dtFloat", "dtByte",
                                        "dtBoolean", "dtDate", "dtMemo", "dtEnum", "dtAutoInc",
                                        "dtLink", "dtBlob", "dtRelation", "dtTime", "dtInteger",
                                        "dtDateTime", "dtWideString", "dtWideMemo", "dtLargeInt", "dtGuid"};
    // The names stand in the order of TTsrDataType; a new enumerator needs its name at the same
    // position.
    return names[int(t)];
}

int ValueSizeOfCode(uint8_t code, int level, int precision) {
    if (!IsKnownTypeCode(code)) return 0;
    switch (code) {
        case tsrcode::Float: return level == 1 ? 6 : 8;
        case tsrcode::Time: return (precision == 3 || precision == 4) ? 4 : 2;
        // SlotFromStored in the classic header reader also gives relations no bytes up to level 3;
        // the two have to agree.
        case tsrcode::Relation: return level <= 3 ? 0 : 4;
        default: return kTypes[code].Size;
    }
}

// 255 characters take 256 bytes with a length byte, 256 take 258 with a length word. The result
// 257 cannot occur, which lets StringChars reverse the calculation.
int StringValueSize(int chars) { return chars + 1 <= 256 ? chars + 1 : chars + 2; }
int WideStringValueSize(int chars) { return 2 * chars + 2; }

bool CodeCanBeNull(uint8_t code, int level) {
    if (code == tsrcode::AutoInc) return false;
    if (level >= 4) return true;
    return code != tsrcode::Char && code != tsrcode::String && code != tsrcode::WideString;
}

bool CodeNullsByZero(uint8_t code) {
    switch (code) {
        case tsrcode::Date:
        case tsrcode::Memo:
        case tsrcode::Enum:
        case tsrcode::Link:
        case tsrcode::Blob:
        case tsrcode::Relation:
        case tsrcode::WideMemo: return true;
        default: return false;
    }
}

// An Integer takes an indicator at each level, a String from level 4 on, a Date at none.
bool CodeTakesIndicator(uint8_t code, int level) { return CodeCanBeNull(code, level) && !CodeNullsByZero(code); }

uint32_t ConvertOldFormFlags(uint32_t stored, uint8_t code, int level) {
    uint32_t flags = stored & 0x0F;
    bool bit3 = (flags & tsrflag::NullIndicator) != 0;
    if (bit3 || (CodeCanBeNull(code, level) && CodeNullsByZero(code))) flags |= tsrflag::NullAllowed;
    // For AutoInc and Link bit 3 moves to a mark of its own, so that it is not taken for an
    // indicator byte. Stored flags 8 become 40 (8 + 32) for an Integer but 96 (32 + 64) for a
    // Link.
    if ((code == tsrcode::AutoInc || code == tsrcode::Link) && bit3)
        flags = (flags & ~tsrflag::NullIndicator) | tsrflag::OldIndicatorMark;
    return flags;
}

}  // namespace traxel
