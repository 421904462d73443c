#pragma once
// The engine's type catalogue: column types (what a column was declared as),
// storage types (how its value is held), their SQL names, slot sizes and the
// mapping to the dataset framework's field types. One fixed table of SQL type
// names is the only source of every mapping; lookups scan it from the first
// row and take the first match, so the row order decides ambiguous cases.
#include <cstdint>
#include <string>

#include "platform/FieldType.h"

namespace traxel {

enum class TQdrColumnType : uint8_t {
    ctUnknown = 0,
    ctChar = 1, ctString = 2, ctWideChar = 3, ctWideString = 4,
    ctShortInt = 5, ctSmallInt = 6, ctInteger = 7, ctLargeInt = 8,
    ctByte = 9, ctWord = 10, ctCardinal = 11,
    ctAutoInc = 12, ctAutoIncShortInt = 13, ctAutoIncSmallInt = 14, ctAutoIncInteger = 15,
    ctAutoIncLargeInt = 16, ctAutoIncByte = 17, ctAutoIncWord = 18, ctAutoIncCardinal = 19,
    ctSingle = 20, ctDouble = 21, ctExtended = 22, ctLogical = 23, ctCurrency = 24,
    ctDate = 25, ctTime = 26, ctDateTime = 27, ctTimeStamp = 28,
    ctBytes = 29, ctVarBytes = 30,
    ctBlob = 31, ctGraphic = 32, ctMemo = 33, ctFormattedMemo = 34, ctWideMemo = 35,
    ctGuid = 36
};

enum class TQdrStorageType : uint8_t {
    stNone = 0,
    stChar = 1, stWideChar = 2, stString = 3, stWideString = 4,
    stShortInt = 5, stSmallInt = 6, stInteger = 7, stLargeInt = 8,
    stByte = 9, stWord = 10, stCardinal = 11,
    stSingle = 12, stDouble = 13, stExtended = 14,
    stDate = 15, stTime = 16, stDateTime = 17,
    stBlob = 18, stMemo = 19, stWideMemo = 20,
    stLogical = 21, stCurrency = 22, stBytes = 23, stVarBytes = 24
};

// Highest code of each enumeration (values above are unknown).
constexpr uint8_t kMaxColumnTypeCode = 36;
constexpr uint8_t kMaxStorageTypeCode = 24;

// A GUID column always holds its 38-character text form.
constexpr int32_t kGuidSize = 38;
// BLOB-kind columns take a 6-byte reference on disk and 10 bytes in memory
// (the reference plus an in-process handle).
constexpr int32_t kBlobDiskSlotSize = 6;
constexpr int32_t kBlobMemorySlotSize = 10;

// One row of the SQL type-name table.
struct TSQLFieldType {
    const char* Name;
    TQdrColumnType ColumnType;
    TQdrStorageType StorageType;
    TFieldType FieldType;
};

// The 62 rows in lookup order.
const TSQLFieldType* SqlFieldTypes(int& count);

// 0 (ctUnknown) when no row's name equals the upper-cased text.
TQdrColumnType ColumnTypeBySqlName(const std::string& text);
// stNone when the column type has no row.
TQdrStorageType StorageTypeOf(TQdrColumnType columnType);
// Raises native error 30289 for field types the engine cannot store.
TQdrColumnType ColumnTypeOfFieldType(TFieldType fieldType);
// ftUnknown when the column type has no row.
TFieldType FieldTypeOfColumnType(TQdrColumnType columnType);
// The first matching row's SQL name, else "Unknown".
std::string ColumnTypeName(TQdrColumnType columnType);
std::string StorageTypeName(TQdrStorageType storageType);
// Memory slot size of a value of the storage type with the declared size;
// raises native error 30050 for an unknown storage type.
int32_t MemorySlotSizeOf(TQdrStorageType storageType, int32_t declaredSize);
// Disk slot size: the memory slot size, except 6 bytes for BLOB kinds.
int32_t DiskSlotSizeOf(TQdrStorageType storageType, int32_t declaredSize);

// Type groups used by the definition rules.
bool IsSizedColumnType(TQdrColumnType t);      // 1-4, 29, 30, 36
bool IsAutoIncColumnType(TQdrColumnType t);    // 12-19
bool IsBlobColumnType(TQdrColumnType t);       // 31-35
bool IsBlobStorageType(TQdrStorageType t);     // 18-20
bool IsStringStorageType(TQdrStorageType t);   // 1-4
bool IsWideStorageType(TQdrStorageType t);     // 2, 4
bool IsValidStorageType(uint8_t code);
bool IsValidColumnType(uint8_t code);

}  // namespace traxel
