#pragma once
// Index names and kinds. Levels 1-3 name index files (extension ".ind" by
// default; the engine's own indexes are the table name with ".inr", ".id",
// ".in1" .. ".in9"); levels 4-5 name indexes, each in the file
// "<table>!<index>.ind" (the engine's own are "sys_Inr", "sys_Id",
// "sys_In1" .., "sys_Primary", "sys_Unique<n>", "sys_FK<name>").
#include <string>

namespace traxel {

namespace tsr_index_kind {
inline constexpr int Other = 0;      // a level 4-5 name with an extension; an unknown extension
inline constexpr int User = 1;
inline constexpr int Temporary = 2;
inline constexpr int System = 3;     // AutoInc, AutoInc indication, link columns
inline constexpr int Key = 4;        // primary, candidate and foreign keys (levels 4-5)
}  // namespace tsr_index_kind

// The kind of an index by its name as listed in the table header.
int IndexKindOf(const std::string& indexName, int tableLevel);
// Kinds 3 and 4 are rebuilt from the records when their file cannot be opened.
inline bool IsRebuiltAutomatically(int kind) {
    return kind == tsr_index_kind::System || kind == tsr_index_kind::Key;
}

// The file of an index: levels 1-3 the name itself (".ind" added when it
// has no extension), levels 4-5 "<table>!<index>.ind". tableName is the
// table's name without extension (a folder part is kept in front).
std::string IndexFileNameOf(const std::string& tableName, const std::string& indexName, int tableLevel);

// Names of the engine's own indexes for a table.
std::string AutoIncIndexName(const std::string& tableName, int tableLevel);     // ".inr" / "sys_Inr"
std::string DisplayIndexName(const std::string& tableName, int tableLevel);     // ".id" / "sys_Id"
std::string LinkIndexName(const std::string& tableName, int n, int tableLevel);  // ".in<n>" / "sys_In<n>"

}  // namespace traxel
