/*
 * Translates field types to and from their names and sorts them into groups. The name table is
 * indexed by the enum value and the blob tests rely on the enum's order, so a change to TFieldType
 * must be carried through here.
 */
#include "platform/FieldType.h"

namespace traxel {

namespace {
// The order must be that of TFieldType. Too many entries would not compile, but too few would
// leave null pointers at the end, which FieldTypeFromName would compare with a string.
const char* const kNames[kFieldTypeCount] = {
    "ftUnknown", "ftString", "ftSmallint", "ftInteger", "ftWord", "ftBoolean", "ftFloat", "ftCurrency",
    "ftBCD", "ftDate", "ftTime", "ftDateTime", "ftBytes", "ftVarBytes", "ftAutoInc", "ftBlob", "ftMemo",
    "ftGraphic", "ftFmtMemo", "ftParadoxOle", "ftDBaseOle", "ftTypedBinary", "ftCursor", "ftFixedChar",
    "ftWideString", "ftLargeint", "ftADT", "ftArray", "ftReference", "ftDataSet", "ftOraBlob", "ftOraClob",
    "ftVariant", "ftInterface", "ftIDispatch", "ftGuid", "ftTimeStamp", "ftFMTBcd", "ftFixedWideChar",
    "ftWideMemo", "ftOraTimeStamp", "ftOraInterval"};
}

const char* FieldTypeName(TFieldType t) {
    int i = int(t);
    return i >= 0 && i < kFieldTypeCount ? kNames[i] : "ftUnknown";
}

// The comparison is exact, case included, so "ftstring" gives ftUnknown.
TFieldType FieldTypeFromName(const std::string& name) {
    for (int i = 0; i < kFieldTypeCount; ++i)
        if (name == kNames[i]) return TFieldType(i);
    return TFieldType::ftUnknown;
}

// ftBlob to ftTypedBinary is a run of neighbouring enum values; a type inserted between them would
// count as a blob here without further change.
bool IsBlobType(TFieldType t) {
    return (t >= TFieldType::ftBlob && t <= TFieldType::ftTypedBinary) || t == TFieldType::ftOraBlob ||
           t == TFieldType::ftOraClob || t == TFieldType::ftWideMemo;
}

// ftMemo and ftFmtMemo lie inside the blob range, so IsMemoType takes them out again as text.
bool IsBinaryType(TFieldType t) {
    return t == TFieldType::ftBytes || t == TFieldType::ftVarBytes ||
           (t >= TFieldType::ftBlob && t <= TFieldType::ftTypedBinary && !IsMemoType(t)) ||
           t == TFieldType::ftOraBlob;
}

bool IsMemoType(TFieldType t) {
    return t == TFieldType::ftMemo || t == TFieldType::ftFmtMemo || t == TFieldType::ftOraClob ||
           t == TFieldType::ftWideMemo;
}

bool IsStringType(TFieldType t) {
    return t == TFieldType::ftString || t == TFieldType::ftFixedChar || t == TFieldType::ftWideString ||
           t == TFieldType::ftFixedWideChar || t == TFieldType::ftGuid;
}

bool IsIntegerType(TFieldType t) {
    return t == TFieldType::ftSmallint || t == TFieldType::ftInteger || t == TFieldType::ftWord ||
           t == TFieldType::ftAutoInc || t == TFieldType::ftLargeint;
}

bool IsFloatType(TFieldType t) {
    return t == TFieldType::ftFloat || t == TFieldType::ftCurrency || t == TFieldType::ftBCD ||
           t == TFieldType::ftFMTBcd;
}

bool IsDateTimeType(TFieldType t) {
    return t == TFieldType::ftDate || t == TFieldType::ftTime || t == TFieldType::ftDateTime ||
           t == TFieldType::ftTimeStamp || t == TFieldType::ftOraTimeStamp;
}

}  // namespace traxel
