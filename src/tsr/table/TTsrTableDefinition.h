#pragma once
// The definition of a Tessera table as its header holds it: the columns with
// their slots in a record, the header fields that the data file needs
// (level, record count and where it is stored, record size, where the
// records start, the AutoInc counter) and the lists that reading records
// does not use but that are kept for restructuring (indexes, constraints,
// keys). Texts are UTF-8 in memory.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tsr/crypt/TTsrEncryption.h"
#include "tsr/table/TsrColumnTypes.h"

namespace traxel {

struct TColumnDefinition {
    std::string Name;
    uint8_t TypeCode = tsrcode::String;
    int SlotSize = 0;  // bytes in the record, indicator included
    int Offset = 0;    // offset of the slot in the record
    uint16_t Precision = 0;
    uint32_t Flags = 0;
    std::string CalcText;
    std::string RefTable;                 // codes 10 and 12
    std::vector<std::string> EnumValues;  // code 8
    double RangeMin = 0, RangeMax = 0;    // flag bit 1
    std::string FurtherText;              // level 5, codes 1, 7, 18, 19
    uint8_t LayoutByte = 0;               // levels 1-3: first layout byte
    int StoredNumber = 0;                 // 1-based position in the stored header

    bool HasIndicator() const { return (Flags & tsrflag::NullIndicator) != 0; }
    bool NullAllowed() const { return (Flags & tsrflag::NullAllowed) != 0; }
    bool Required() const { return !NullAllowed(); }
    // Bytes of the value part of the slot (the slot without its indicator).
    int ValueSize() const { return SlotSize - (HasIndicator() ? 1 : 0); }
    TTsrDataType DataType() const { return DataTypeOfCode(TypeCode); }
};

using TTableDefinition = std::vector<TColumnDefinition>;

struct TConstraint {
    std::string Name;
    std::string Expression;
    std::string Extra;  // level 5: a third text, kept
};

struct TTsrCandidateKeyDef {
    uint8_t Kind = 0;
    std::string Name;
    std::string Fields;
};

struct TTsrForeignKeyDef {
    std::string Texts[4];
    uint8_t Options[3] = {0, 0, 0};
};

// One entry of the level 1-4 AutoInc indication.
struct TTsrAutoIncEntry {
    uint16_t Column = 0;  // 1-based column number
    uint16_t SlotSize = 0;
    uint8_t TypeCode = 0;
};

struct TTsrTableHeader {
    int TableLevel = 3;
    int32_t RecordCount = 0;
    uint32_t RecordCountOffset = 0;
    int RecordSize = 0;
    int StoredColumnCount = 0;  // as stored, before unused columns are dropped
    int32_t Capacity = 10000000;
    std::string LangDriver;
    std::vector<std::string> Indexes;
    uint64_t DataStart = 0;

    std::vector<TTsrAutoIncEntry> AutoIncEntries;  // levels 1-4
    std::vector<std::string> AutoIncNames;         // the indication as column names
    int32_t AutoIncCounter = 0;
    int64_t AutoIncCounterOffset = -1;  // -1: the table keeps no counter

    TTsrEncryptionType EncryptionType = TTsrEncryptionType::None;
    uint8_t EncryptionByte = 1;  // level 5 as stored
    std::string PasswordField;   // unscrambled; 8-bit ANSI in levels 1-4, UTF-8 in level 5
    uint32_t DefinitionBlockLength = 0;  // level 5

    TTableDefinition Columns;
    std::vector<TConstraint> Constraints;
    std::vector<TTsrCandidateKeyDef> CandidateKeys;
    std::vector<TTsrForeignKeyDef> ForeignKeys;

    bool HasMemo = false;
    bool HasAutoInc = false;
    int AutoIncColumn = -1;  // 0-based
    bool HasBlobFile = false;

    int ColumnCount() const { return int(Columns.size()); }
    // The AutoInc indication as the dataset shows it: names joined by ",".
    std::string AutoIncIndication() const;
};

// A read definition together with the cipher its password selected. The
// table owns the cipher for as long as it is open.
struct TTsrTableDefinition {
    TTsrTableHeader Header;
    std::unique_ptr<TTsrEncryption> Cipher;
};

// Record-count positions and fixed offsets of the header layouts.
namespace tsrhdr {
inline constexpr uint32_t TableMagic = 0xFF57AA64u;
inline constexpr uint32_t CountOffsetLevel1 = 0;
inline constexpr uint32_t CountOffsetLevel2 = 6;
inline constexpr uint32_t CountOffsetLevel34 = 10;
inline constexpr uint32_t CountOffsetLevel5 = 7;
inline constexpr uint32_t L5EncryptionType = 6;
inline constexpr uint32_t L5AutoIncCounter = 15;
inline constexpr uint32_t L5IndexList = 23;
inline constexpr uint32_t L5IndexListSize = 4502;
inline constexpr uint32_t L5DefinitionLength = 4525;
inline constexpr uint32_t L5DefinitionBlock = 4529;
inline constexpr size_t L5IndexEntrySize = 90;
inline constexpr size_t L5IndexEntryChars = 44;
inline constexpr size_t L5IndexEntries = 50;
inline constexpr size_t Level1IndexListSize = 67;
inline constexpr size_t Level1IndexNames = 5;
inline constexpr size_t Level1IndexNameBytes = 11;
inline constexpr size_t Level23IndexListSize = 677;
inline constexpr size_t Level4IndexListSize = 2252;
inline constexpr size_t Level24IndexNameBytes = 44;
inline constexpr size_t CinIndexBytes = 130;
inline constexpr size_t Level12ColumnSize = 46;
inline constexpr size_t Level3ColumnSize = 54;
inline constexpr size_t Level12NameBytes = 35;
inline constexpr size_t Level3NameBytes = 40;
inline constexpr size_t EnumValueBytes = 20;
inline constexpr size_t Level13CalcBytes = 255;
inline constexpr size_t AutoIncEntries = 10;
inline constexpr size_t AutoIncEntrySize = 5;
inline constexpr size_t CheckStringLength = 40;  // verification and check strings, in characters
inline constexpr size_t L5PasswordChars = 40;
inline constexpr int VerifyRecordSizeChar = 7;
inline constexpr int VerifyColumnCountChar = 31;
inline constexpr int32_t DefaultCapacity = 10000000;
}  // namespace tsrhdr

uint32_t RecordCountOffsetOfLevel(int level);

}  // namespace traxel
