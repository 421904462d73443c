#pragma once
// Restructuring: a table gets a new definition. A new table is built beside
// the old one under a temporary name ("~" + the file name without its first
// character), every record is copied into it with the paired columns
// converted, the indexes are built again, then the old files are deleted
// and the new ones take their names. Until the old files are deleted a
// failure leaves the old table as it was.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tsr/fs/TfsFileSystem.h"
#include "tsr/table/TTsrTableDefinition.h"

namespace traxel {

struct TTsrRestructureField {
    int SourceColumn = 0;  // 1-based column of the old table; 0 for a new column
    std::string Name;
    uint8_t TypeCode = 0;
    uint32_t Flags = 0;  // 1 calculated, 8 required link or relation, 32 NULL allowed, 64 special
    std::string CalcText;
    std::string Specification;  // enumeration values, AutoInc indication, referenced table
    int SizeOrPrecision = 0;    // size of strings, precision of floating point and time
};

// A candidate key of the new table: its index is built from the records,
// so records that collide on it are left out like those of any unique
// index. An unnamed primary key is "sys_Primary".
struct TTsrRestructureKey {
    std::string Name;
    std::string Fields;  // column names separated by ";" or ","
    bool Primary = true;
};

struct TTsrRestructureRequest {
    std::string TableName;
    int TableLevel = 5;
    std::string LangDriver;
    uint8_t Flags = 0;
    int32_t Capacity = 10000000;
    std::string Password;  // empty: the old table's
    std::vector<TTsrRestructureField> Fields;
    std::vector<TTsrRestructureKey> Keys;
    // Carried into the new header as they are (levels 4 and 5 store them).
    std::vector<TConstraint> Constraints;
    std::vector<TTsrForeignKeyDef> ForeignKeys;
};

// Called with (records done, total); returning false stops the copy, and
// the restructuring then fails with the old table left in place.
using TTsrRestructureProgress = std::function<bool(int32_t done, int32_t total)>;

// The temporary name of a table's data file: "Kunden.dat" -> "~unden.dat".
std::string RestructureTempName(const std::string& dataFileName);

// Rewrites the closed table dataFileName of the file system. Raises
// ETsrEngine with the failing step's reason.
void RestructureTable(TfsFileSystem* fileSystem, const std::string& dataFileName, const std::string& databaseFolder,
                      const std::string& oldPassword, const TTsrRestructureRequest& request,
                      const TTsrRestructureProgress& progress = {});

}  // namespace traxel
