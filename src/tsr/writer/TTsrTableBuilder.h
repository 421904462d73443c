#pragma once
// Creates new Tessera tables: a table of any level 1 to 5 with the given
// columns (every column type), its memo and BLOB files when the columns
// need them, and optional encryption with a password, in any file system
// (a compound container or a folder). Records are then appended with values
// given as Variants. Tests, the sample generator and restructuring build
// their tables with it.
#include <memory>
#include <string>
#include <vector>

#include "platform/Variant.h"
#include "tsr/table/TTsrTableFiles.h"

namespace traxel {

struct TTsrColumnSpec {
    std::string Name;
    uint8_t TypeCode = tsrcode::String;
    int Size = 0;       // characters of 8-bit and UTF-16 strings
    int Precision = 0;  // floating point: decimals; time: 1-2 minutes, 3-4 milliseconds (0: the level's default)
    bool NullAllowed = true;
    std::vector<std::string> EnumValues;  // code 8, at most 15
    std::string RefTable;                 // codes 10 and 12 ("@" = the table itself)
    std::string CalcText;                 // a calculated column when not empty
    bool RangeChecked = false;
    double RangeMin = 0, RangeMax = 0;
    bool RawBlob = false;  // BLOB values are given as stored (word included)
};

struct TTsrTableSpec {
    std::string TableName;  // "Kunden" or "Kunden.dat"; the memo and BLOB files share it
    int Level = 3;
    std::vector<TTsrColumnSpec> Columns;
    TTsrEncryptionType Encryption = TTsrEncryptionType::None;
    std::string Password;  // type 3: password ";" code
    // Empty: the engine's built-in key collation. A named driver needs its
    // module in the program's driver folder when the table is opened.
    std::string LangDriver;
    int32_t Capacity = 10000000;
    int32_t BlobBlockSize = 512;  // 0 is stored as 0 and read as 4096
    int32_t AutoIncStart = 1;
    // The display columns (the AutoInc indication) by name; empty: the
    // AutoInc column itself.
    std::vector<std::string> AutoIncIndication;
    // Stored as they are in levels 4 and 5.
    std::vector<TTsrCandidateKeyDef> CandidateKeys;
    std::vector<TConstraint> Constraints;
    std::vector<TTsrForeignKeyDef> ForeignKeys;
    std::vector<std::string> Indexes;
    uint32_t Seed = 1;  // random letters of the check strings
};

// The header a spec describes: slots, flags and precisions by the column
// rules of the level. Raises ETsrEngine with the column's name for a spec
// the level cannot hold (117 type or size not available, 173 invalid name,
// 71 duplicate name, 59 too many columns or record too large).
TTsrTableHeader MakeTableHeader(const TTsrTableSpec& spec);

class TTsrTableBuilder {
public:
    TTsrTableBuilder(TfsFileSystem* fileSystem, const TTsrTableSpec& spec, const std::string& databaseFolder = "");
    ~TTsrTableBuilder();

    // One value per column: texts for strings, memos and wide memos, Bytes
    // for BLOBs (the data, or the stored value for RawBlob columns), numbers,
    // booleans, date-time values for dates and times, the value text or its
    // position for enumerations, "{...}" texts for GUIDs; Null or empty for
    // NULL. An empty AutoInc value takes the counter.
    void Append(const std::vector<Variant>& values);
    // Writes everything and closes the files.
    void Close();

    TTsrTableFiles& Files() { return *files_; }
    static std::string DataFileName(const std::string& tableName);

private:
    std::unique_ptr<TTsrTableFiles> files_;
    std::vector<bool> rawBlob_;
    int64_t appended_ = 0;
};

// Builds a whole table in one call.
void BuildTable(TfsFileSystem* fileSystem, const TTsrTableSpec& spec, const std::vector<std::vector<Variant>>& rows);

}  // namespace traxel
