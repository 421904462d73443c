#pragma once
// The product profiles of the conversion: the rows of the product list,
// which row selects which product, and each product's standard database
// file name, open-dialog filter, companion databases and the tables its
// routine copies. The conversion and its dry run read the same profiles, so
// the check predicts exactly what a run does.
#include <string>
#include <vector>

namespace traxel {

// One table a routine copies by name, with its field map as the routine
// passes it ("*," is put in front of a map without "*" before use).
struct TListedTable {
    const char* Name;
    const char* Map;
};

struct TProductProfile {
    std::string Code;          // "ven", "kvt", "rb", "sa"
    std::string StandardFile;  // the old program's database file name
    std::string Filter;        // description and mask: exactly that file name
    int MaxConnections;        // of the new database
    // Databases in the source's folder, in copy order.
    std::vector<const char*> Companions;
    // The tables copied from the main database and from the companions; an
    // empty list means every table the database lists except "version".
    std::vector<TListedTable> MainTables;
    std::vector<TListedTable> CompanionTables;
};

// The rows of the product list, the version text in column 22 of each.
const std::vector<std::string>& ProductListRows();
// The product code a list row selects; empty for any other index.
std::string ProductCodeOfRow(int index);
// The profile of a code, or nullptr.
const TProductProfile* FindProductProfile(const std::string& code);

}  // namespace traxel
