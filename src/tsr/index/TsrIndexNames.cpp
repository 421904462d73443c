/*
 * Sorts index names into kinds and forms the names of index files and of the engine's own indexes.
 * Each public function first splits on the table level: from level 4 on the name itself tells the
 * kind, below that mainly its extension does. The functions work on text alone and never look at
 * the disk.
 */
#include "tsr/index/TsrIndexNames.h"

#include <cctype>

#include "platform/CodePage.h"
#include "platform/OsFile.h"

namespace traxel {

namespace {

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

bool IsPositiveNumber(const std::string& s) {
    // At most nine digits keep the value within a 32-bit long, so stol cannot overflow; "0" is
    // refused by the last test.
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return std::stol(s) > 0;
}

// The extension with its dot, or "" (a dot in a folder part does not count).
std::string Extension(const std::string& name) {
    std::string base = ExtractFileName(NormalizeSlashes(name));
    size_t dot = base.rfind('.');
    return dot == std::string::npos ? std::string() : base.substr(dot);
}

int KindOfLevel5(const std::string& name) {
    if (StartsWithNoCase(name, "sys_")) {
        if (SameText(name, "sys_Id") || SameText(name, "sys_Inr")) return tsr_index_kind::System;
        // Position 6 is just behind "sys_In", so "sys_In12" is a System index, while "sys_In0" and
        // "sys_Index" fall through to Key.
        if (StartsWithNoCase(name, "sys_In") && IsPositiveNumber(name.substr(6))) return tsr_index_kind::System;
        return tsr_index_kind::Key;
    }
    // This test respects case, unlike those for "sys_": "tmp1" is Temporary, but "TMP1" has no
    // extension and ends as User.
    if (name.compare(0, 3, "tmp") == 0) return tsr_index_kind::Temporary;
    if (!Extension(name).empty()) return tsr_index_kind::Other;
    return tsr_index_kind::User;
}

int KindOfLevel3(const std::string& name) {
    std::string ext = Extension(name);
    if (ext.empty() || SameText(ext, ".ind") || SameText(ext, ".$$i")) return tsr_index_kind::User;
    if (SameText(ext, ".inr") || SameText(ext, ".id")) return tsr_index_kind::System;
    if (ext.size() == 4 && SameText(ext.substr(0, 3), ".in") && ext[3] >= '1' && ext[3] <= '9')
        return tsr_index_kind::System;
    // ".$$i" has this shape too but is a User index, so the test for it has to come first.
    if (ext.size() == 4 && ext[1] == '$') return tsr_index_kind::Temporary;
    return tsr_index_kind::Other;
}

// The table's name cut for the engine's own index files of levels 1-3.
std::string CutTableName(const std::string& tableName, int tableLevel) {
    std::string path = NormalizeSlashes(tableName);
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // The folder is split off first so that the limit counts the base name alone: at level 1
    // "data/Customers1" becomes "data/Customer".
    base = base.substr(0, tableLevel == 1 ? 8 : 40);
    return folder + base;
}

}  // namespace

int IndexKindOf(const std::string& indexName, int tableLevel) {
    return tableLevel >= 4 ? KindOfLevel5(indexName) : KindOfLevel3(indexName);
}

std::string IndexFileNameOf(const std::string& tableName, const std::string& indexName, int tableLevel) {
    if (tableLevel >= 4) return tableName + "!" + indexName + ".ind";
    // At these levels the table name plays no part; the index name already is the file name.
    return Extension(indexName).empty() ? indexName + ".ind" : indexName;
}

std::string AutoIncIndexName(const std::string& tableName, int tableLevel) {
    return tableLevel >= 4 ? "sys_Inr" : CutTableName(tableName, tableLevel) + ".inr";
}

std::string DisplayIndexName(const std::string& tableName, int tableLevel) {
    return tableLevel >= 4 ? "sys_Id" : CutTableName(tableName, tableLevel) + ".id";
}

std::string LinkIndexName(const std::string& tableName, int n, int tableLevel) {
    return tableLevel >= 4 ? "sys_In" + std::to_string(n) : CutTableName(tableName, tableLevel) + ".in" + std::to_string(n);
}

}  // namespace traxel
