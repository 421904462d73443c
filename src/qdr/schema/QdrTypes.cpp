/*
 * Answers questions about column and storage types from one constant table that links SQL type
 * names, column types, storage types and framework field types. Each lookup scans the table from
 * the top through FirstRow and takes the first match, so row order decides which of several
 * synonyms or related types is returned. Slot sizes come from a switch over the storage type, and
 * the type-class predicates compare numeric enum codes. Nothing here changes state after start-up.
 */
#include "qdr/schema/QdrTypes.h"

#include "platform/CodePage.h"
#include "qdr/errors/EQdrException.h"

namespace traxel {

namespace {

using CT = TQdrColumnType;
using ST = TQdrStorageType;
using FT = TFieldType;

// The first row for a type is its preferred form. ctDouble is named FLOAT because that row
// precedes DOUBLE, and ftSmallint maps to ctSmallInt because SMALLINT precedes SHORTINT. Rows that
// repeat a name, such as the second FLOAT or the later BLOB rows, serve only the lookup by
// framework type. Put a new synonym after the existing rows of its type, or names and conversions
// change.
constexpr TSQLFieldType kSqlFieldTypes[] = {
    {"CHAR", CT::ctChar, ST::stChar, FT::ftFixedChar},
    {"FIXEDCHAR", CT::ctChar, ST::stChar, FT::ftFixedChar},
    {"STRING", CT::ctString, ST::stString, FT::ftString},
    {"VARCHAR", CT::ctString, ST::stString, FT::ftString},
    {"VARCHAR2", CT::ctString, ST::stString, FT::ftString},
    {"WIDECHAR", CT::ctWideChar, ST::stWideChar, FT::ftWideString},
    {"FIXEDWIDECHAR", CT::ctWideChar, ST::stWideChar, FT::ftWideString},
    {"WIDESTRING", CT::ctWideString, ST::stWideString, FT::ftWideString},
    {"WIDEVARCHAR", CT::ctWideString, ST::stWideString, FT::ftWideString},
    {"SMALLINT", CT::ctSmallInt, ST::stSmallInt, FT::ftSmallint},
    {"SIGNEDINT16", CT::ctSmallInt, ST::stSmallInt, FT::ftSmallint},
    {"SHORTINT", CT::ctShortInt, ST::stShortInt, FT::ftSmallint},
    {"SIGNEDINT8", CT::ctShortInt, ST::stShortInt, FT::ftSmallint},
    {"INTEGER", CT::ctInteger, ST::stInteger, FT::ftInteger},
    {"SIGNEDINT32", CT::ctInteger, ST::stInteger, FT::ftInteger},
    {"LARGEINT", CT::ctLargeInt, ST::stLargeInt, FT::ftLargeint},
    {"INT64", CT::ctLargeInt, ST::stLargeInt, FT::ftLargeint},
    {"SIGNEDINT64", CT::ctLargeInt, ST::stLargeInt, FT::ftLargeint},
    {"WORD", CT::ctWord, ST::stWord, FT::ftWord},
    {"UNSIGNEDINT16", CT::ctWord, ST::stWord, FT::ftWord},
    {"BYTE", CT::ctByte, ST::stByte, FT::ftWord},
    {"UNSIGNEDINT8", CT::ctByte, ST::stByte, FT::ftWord},
    {"CARDINAL", CT::ctCardinal, ST::stCardinal, FT::ftLargeint},
    {"UNSIGNEDINT32", CT::ctCardinal, ST::stCardinal, FT::ftLargeint},
    {"AUTOINC", CT::ctAutoInc, ST::stInteger, FT::ftAutoInc},
    {"AUTOINCSHORTINT", CT::ctAutoIncShortInt, ST::stShortInt, FT::ftAutoInc},
    {"AUTOINCSMALLINT", CT::ctAutoIncSmallInt, ST::stSmallInt, FT::ftAutoInc},
    {"AUTOINCINTEGER", CT::ctAutoIncInteger, ST::stInteger, FT::ftAutoInc},
    {"AUTOINCLARGEINT", CT::ctAutoIncLargeInt, ST::stLargeInt, FT::ftLargeint},
    {"AUTOINCBYTE", CT::ctAutoIncByte, ST::stByte, FT::ftAutoInc},
    {"AUTOINCWORD", CT::ctAutoIncWord, ST::stWord, FT::ftAutoInc},
    {"AUTOINCCARDINAL", CT::ctAutoIncCardinal, ST::stCardinal, FT::ftAutoInc},
    {"FLOAT", CT::ctDouble, ST::stDouble, FT::ftFloat},
    {"FLOAT", CT::ctDouble, ST::stDouble, FT::ftBCD},
    {"SINGLE", CT::ctSingle, ST::stSingle, FT::ftFloat},
    {"DOUBLE", CT::ctDouble, ST::stDouble, FT::ftFloat},
    {"EXTENDED", CT::ctExtended, ST::stExtended, FT::ftFloat},
    {"LOGICAL", CT::ctLogical, ST::stLogical, FT::ftBoolean},
    {"BOOLEAN", CT::ctLogical, ST::stLogical, FT::ftBoolean},
    {"BOOL", CT::ctLogical, ST::stLogical, FT::ftBoolean},
    {"BIT", CT::ctLogical, ST::stLogical, FT::ftBoolean},
    {"CURRENCY", CT::ctCurrency, ST::stCurrency, FT::ftCurrency},
    {"MONEY", CT::ctCurrency, ST::stCurrency, FT::ftCurrency},
    {"DATE", CT::ctDate, ST::stDate, FT::ftDate},
    {"TIME", CT::ctTime, ST::stTime, FT::ftTime},
    {"DATETIME", CT::ctDateTime, ST::stDateTime, FT::ftDateTime},
    {"TIMESTAMP", CT::ctTimeStamp, ST::stDateTime, FT::ftTimeStamp},
    {"BYTES", CT::ctBytes, ST::stBytes, FT::ftBytes},
    {"VARBYTES", CT::ctVarBytes, ST::stVarBytes, FT::ftVarBytes},
    {"BLOB", CT::ctBlob, ST::stBlob, FT::ftBlob},
    {"BLOB", CT::ctBlob, ST::stBlob, FT::ftParadoxOle},
    {"BLOB", CT::ctBlob, ST::stBlob, FT::ftTypedBinary},
    {"BLOB", CT::ctBlob, ST::stBlob, FT::ftDBaseOle},
    {"BLOB", CT::ctBlob, ST::stBlob, FT::ftOraBlob},
    {"BLOB", CT::ctBlob, ST::stBlob, FT::ftOraClob},
    {"GRAPHIC", CT::ctGraphic, ST::stBlob, FT::ftGraphic},
    {"MEMO", CT::ctMemo, ST::stMemo, FT::ftMemo},
    {"CLOB", CT::ctMemo, ST::stMemo, FT::ftMemo},
    {"FORMATTEDMEMO", CT::ctFormattedMemo, ST::stMemo, FT::ftFmtMemo},
    {"WIDEMEMO", CT::ctWideMemo, ST::stWideMemo, FT::ftBlob},
    {"WIDECLOB", CT::ctWideMemo, ST::stWideMemo, FT::ftMemo},
    {"GUID", CT::ctGuid, ST::stChar, FT::ftGuid},
};
constexpr int kSqlFieldTypeCount = int(sizeof kSqlFieldTypes / sizeof kSqlFieldTypes[0]);
// Stops the build when a row is added or removed without updating the count.
static_assert(kSqlFieldTypeCount == 62, "the SQL type-name table has 62 rows");

// Returns a pointer into the constant table, or null when no row matches; each caller chooses its
// own result for a miss.
template <typename Pred>
const TSQLFieldType* FirstRow(Pred pred) {
    for (const auto& row : kSqlFieldTypes)
        if (pred(row)) return &row;
    return nullptr;
}

int Code(ST t) { return int(t); }

}  // namespace

// The caller gets the table itself, not a copy, and must not free it.
const TSQLFieldType* SqlFieldTypes(int& count) {
    count = kSqlFieldTypeCount;
    return kSqlFieldTypes;
}

// The table names are upper case, so only the input needs folding. The whole text must match:
// surrounding spaces or a size suffix such as "VARCHAR(20)" give ctUnknown.
TQdrColumnType ColumnTypeBySqlName(const std::string& text) {
    std::string upper = AnsiUpperCase(text);
    const TSQLFieldType* row = FirstRow([&](const TSQLFieldType& r) { return upper == r.Name; });
    return row ? row->ColumnType : CT::ctUnknown;
}

TQdrStorageType StorageTypeOf(TQdrColumnType columnType) {
    const TSQLFieldType* row = FirstRow([&](const TSQLFieldType& r) { return r.ColumnType == columnType; });
    return row ? row->StorageType : ST::stNone;
}

// The only table lookup that raises on a miss; the others return a none or unknown value. Where
// column types share a field type the first row wins, so ftWideString gives ctWideChar and
// ftLargeint gives ctLargeInt.
TQdrColumnType ColumnTypeOfFieldType(TFieldType fieldType) {
    const TSQLFieldType* row = FirstRow([&](const TSQLFieldType& r) { return r.FieldType == fieldType; });
    if (!row) throw EQdrException(qdrerr::kFieldTypeUnknown, {std::to_string(int(fieldType))});
    return row->ColumnType;
}

TFieldType FieldTypeOfColumnType(TQdrColumnType columnType) {
    const TSQLFieldType* row = FirstRow([&](const TSQLFieldType& r) { return r.ColumnType == columnType; });
    return row ? row->FieldType : FT::ftUnknown;
}

std::string ColumnTypeName(TQdrColumnType columnType) {
    const TSQLFieldType* row = FirstRow([&](const TSQLFieldType& r) { return r.ColumnType == columnType; });
    return row ? row->Name : "Unknown";
}

// Gives the name of the first row with this storage type, which can differ from the column's own
// type name: a GUID column is stored as stChar and is reported as "CHAR".
std::string StorageTypeName(TQdrStorageType storageType) {
    const TSQLFieldType* row = FirstRow([&](const TSQLFieldType& r) { return r.StorageType == storageType; });
    return row ? row->Name : "Unknown";
}

// Only character and byte types use n: size 20 takes 21 bytes as stString and 42 as stWideString,
// (20 + 1) * 2. The other types have a fixed size whatever n is. The range of n is not checked
// here.
int32_t MemorySlotSizeOf(TQdrStorageType storageType, int32_t n) {
    switch (storageType) {
        case ST::stChar: case ST::stString: case ST::stBytes: case ST::stVarBytes: return n + 1;
        case ST::stWideChar: case ST::stWideString: return (n + 1) * 2;
        case ST::stShortInt: case ST::stByte: return 1;
        case ST::stSmallInt: case ST::stWord: case ST::stLogical: return 2;
        case ST::stInteger: case ST::stCardinal: case ST::stSingle: case ST::stDate: case ST::stTime: return 4;
        case ST::stLargeInt: case ST::stDouble: case ST::stDateTime: case ST::stCurrency: return 8;
        case ST::stExtended: return 10;
        case ST::stBlob: case ST::stMemo: case ST::stWideMemo: return kBlobMemorySlotSize;
        case ST::stNone: break;
    }
    // Reached for stNone and for any value outside the enum, so an unknown type never gets a size.
    throw EQdrException(qdrerr::kStorageTypeUnknown, {StorageTypeName(storageType)});
}

// BLOB types are the only ones whose disk slot has its own size constant; all others take the same
// number of bytes on disk as in memory.
int32_t DiskSlotSizeOf(TQdrStorageType storageType, int32_t declaredSize) {
    if (IsBlobStorageType(storageType)) return kBlobDiskSlotSize;
    return MemorySlotSizeOf(storageType, declaredSize);
}

// GUID counts as sized although its size is fixed, so callers that handle only user-chosen sizes
// exclude it themselves.
bool IsSizedColumnType(TQdrColumnType t) {
    int c = int(t);
    return (c >= 1 && c <= 4) || t == CT::ctBytes || t == CT::ctVarBytes || t == CT::ctGuid;
}
// This and the other range tests rely on the numeric order of the enum members. Inserting or
// renumbering a member shifts the ranges without a compile error.
bool IsAutoIncColumnType(TQdrColumnType t) { return int(t) >= 12 && int(t) <= 19; }
bool IsBlobColumnType(TQdrColumnType t) { return int(t) >= 31 && int(t) <= 35; }
bool IsBlobStorageType(TQdrStorageType t) { return Code(t) >= 18 && Code(t) <= 20; }
bool IsStringStorageType(TQdrStorageType t) { return Code(t) >= 1 && Code(t) <= 4; }
bool IsWideStorageType(TQdrStorageType t) { return t == ST::stWideChar || t == ST::stWideString; }
// Takes the raw byte, so a code can be tested before it is cast to the enum. Code 0 is refused.
bool IsValidStorageType(uint8_t code) { return code >= 1 && code <= kMaxStorageTypeCode; }
bool IsValidColumnType(uint8_t code) { return code >= 1 && code <= kMaxColumnTypeCode; }

}  // namespace traxel
