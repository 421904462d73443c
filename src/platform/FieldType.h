#pragma once
// The field data types of the dataset framework, in the framework's order;
// each engine maps its column types onto these.
#include <string>

namespace traxel {

enum class TFieldType {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate,
    ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo,
    ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint, ftADT,
    ftArray, ftReference, ftDataSet, ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid,
    ftTimeStamp, ftFMTBcd, ftFixedWideChar, ftWideMemo, ftOraTimeStamp, ftOraInterval
};

constexpr int kFieldTypeCount = int(TFieldType::ftOraInterval) + 1;

// "ftString", "ftInteger", ... as the framework names them.
const char* FieldTypeName(TFieldType t);
// Reverse of FieldTypeName; ftUnknown for an unknown name.
TFieldType FieldTypeFromName(const std::string& name);

// Type groups the utilities test.
bool IsBlobType(TFieldType t);      // ftBlob .. ftTypedBinary, ftOraBlob, ftOraClob, ftWideMemo
// Raw bytes, not text: ftBytes, ftVarBytes, ftBlob, ftGraphic, ftParadoxOle,
// ftDBaseOle, ftTypedBinary, ftOraBlob. Text outputs write these as "0x" +
// hexadecimal, never as the bytes themselves.
bool IsBinaryType(TFieldType t);
bool IsMemoType(TFieldType t);      // ftMemo, ftFmtMemo, ftOraClob, ftWideMemo
bool IsStringType(TFieldType t);    // ftString, ftFixedChar, ftWideString, ftFixedWideChar, ftGuid
bool IsIntegerType(TFieldType t);   // ftSmallint, ftInteger, ftWord, ftAutoInc, ftLargeint
bool IsFloatType(TFieldType t);     // ftFloat, ftCurrency, ftBCD, ftFMTBcd
bool IsDateTimeType(TFieldType t);  // ftDate, ftTime, ftDateTime, ftTimeStamp, ftOraTimeStamp

}  // namespace traxel
