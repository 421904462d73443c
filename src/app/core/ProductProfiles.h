#pragma once
// The product profiles of the conversion: the rows of the product list,
// which row selects which product, and each product's standard database
// file name and open-dialog filter.
#include <string>
#include <vector>

namespace traxel {

struct TProductProfile {
    std::string Code;          // "ven", "kvt", "rb", "sa"
    std::string StandardFile;  // the old program's database file name
    std::string Filter;        // description and mask: exactly that file name
    int MaxConnections;        // of the new database
};

// The rows of the product list, the version text in column 22 of each.
const std::vector<std::string>& ProductListRows();
// The product code a list row selects; empty for any other index.
std::string ProductCodeOfRow(int index);
// The profile of a code, or nullptr.
const TProductProfile* FindProductProfile(const std::string& code);

}  // namespace traxel
