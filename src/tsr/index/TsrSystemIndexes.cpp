/*
 * Derives key descriptions from a table's definition. SystemIndexDescription compares the index
 * name with the names the engine gives its own indexes and picks the matching helper; keys with a
 * field list go through DescriptionForColumns, which callers can also use directly. Each
 * successful path sets the key size last, once the parts are complete. When a function returns
 * false, the description may be partly filled and must not be used.
 */
#include "tsr/index/TsrSystemIndexes.h"

#include <cctype>

#include "platform/CodePage.h"
#include "platform/TextTrim.h"
#include "tsr/index/TsrIndexNames.h"

namespace traxel {

namespace {

TTsrKeyPart PartOfColumn(const TTsrTableHeader& table, int index) {
    const TColumnDefinition& c = table.Columns[size_t(index)];
    // Parts number columns from 1, the table's vector from 0: index 2 is stored as column 3.
    return TTsrKeyPart{uint16_t(index + 1), uint16_t(c.SlotSize), c.TypeCode};
}

int FindColumn(const TTsrTableHeader& table, const std::string& name) {
    for (int i = 0; i < table.ColumnCount(); ++i)
        if (SameText(table.Columns[size_t(i)].Name, name)) return i;
    return -1;
}

void Finish(TTsrIndexDescription& d) { d.KeySize = uint16_t(d.ComputedKeySize()); }

bool AutoIncIndex(const TTsrTableHeader& table, TTsrIndexDescription& d) {
    // The column index is checked against the table, since a header may claim an AutoInc column
    // without naming a valid one.
    if (!table.HasAutoInc || table.AutoIncColumn < 0 || table.AutoIncColumn >= table.ColumnCount()) return false;
    d.Parts = {PartOfColumn(table, table.AutoIncColumn)};
    d.Unique = true;
    Finish(d);
    return true;
}

bool DisplayIndex(const TTsrTableHeader& table, TTsrIndexDescription& d) {
    d.Parts.clear();
    // Names come first; a single unknown name fails the whole index and does not fall back to the
    // entries below.
    for (const auto& name : table.AutoIncNames) {
        int i = FindColumn(table, name);
        if (i < 0) return false;
        d.Parts.push_back(PartOfColumn(table, i));
    }
    if (d.Parts.empty()) {
        // The entries are used only when there are no names. They count columns from 1, hence the
        // range check and the - 1.
        for (const auto& e : table.AutoIncEntries) {
            if (e.Column < 1 || e.Column > table.ColumnCount()) return false;
            d.Parts.push_back(PartOfColumn(table, e.Column - 1));
        }
    }
    if (d.Parts.empty()) return false;
    Finish(d);
    return true;
}

bool LinkIndex(const TTsrTableHeader& table, int n, TTsrIndexDescription& d) {
    int seen = 0;
    for (int i = 0; i < table.ColumnCount(); ++i) {
        if (table.Columns[size_t(i)].TypeCode != tsrcode::Link) continue;
        // Link columns are counted in table order from 1. With links at indexes 2 and 5, n = 2
        // gives index 5; n = 0 matches nothing.
        if (++seen == n) {
            d.Parts = {PartOfColumn(table, i)};
            Finish(d);
            return true;
        }
    }
    return false;
}

bool EndsWithNumber(const std::string& s, size_t from, int& n) {
    // One to six digits are accepted, which keeps stoi within range; n is left untouched when the
    // test fails.
    if (s.size() <= from || s.size() - from > 6) return false;
    for (size_t i = from; i < s.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    n = std::stoi(s.substr(from));
    return true;
}

}  // namespace

bool DescriptionForColumns(const TTsrTableHeader& table, const std::string& columns, bool unique,
                           TTsrIndexDescription& d) {
    d = TTsrIndexDescription{};
    d.Unique = unique;
    std::string item;
    auto flush = [&]() {
        std::string name = TrimCWhiteSpace(item);
        item.clear();
        // An empty item is skipped and is no error, so "Name;;Ort" and a trailing separator are
        // accepted.
        if (name.empty()) return true;
        int i = FindColumn(table, name);
        if (i < 0) return false;
        d.Parts.push_back(PartOfColumn(table, i));
        return true;
    };
    for (char c : columns) {
        if (c == ';' || c == ',') {
            if (!flush()) return false;
        } else {
            item += c;
        }
    }
    // The last name has no separator behind it and is flushed here; a list without a single name
    // is refused.
    if (!flush() || d.Parts.empty()) return false;
    Finish(d);
    return true;
}

bool SystemIndexDescription(const TTsrTableHeader& table, const std::string& tableName, const std::string& indexName,
                            TTsrIndexDescription& d) {
    d = TTsrIndexDescription{};
    const int level = table.TableLevel;
    if (SameText(indexName, AutoIncIndexName(tableName, level))) return AutoIncIndex(table, d);
    if (SameText(indexName, DisplayIndexName(tableName, level))) return DisplayIndex(table, d);
    // This covers the link names of levels 1-3, which stop at 9. Numbers above that exist from
    // level 4 on and are parsed below.
    for (int n = 1; n <= 9; ++n)
        if (SameText(indexName, LinkIndexName(tableName, n, level))) return LinkIndex(table, n, d);
    if (level < 4) return false;
    int n = 0;
    if (indexName.size() > 6 && SameText(indexName.substr(0, 6), "sys_In") && EndsWithNumber(indexName, 6, n))
        return LinkIndex(table, n, d);
    if (SameText(indexName, "sys_Primary")) {
        // A key without a name counts as the primary key as well; the first match in the list is
        // taken.
        for (const auto& k : table.CandidateKeys)
            if (k.Name.empty() || SameText(k.Name, "sys_Primary")) return DescriptionForColumns(table, k.Fields, true, d);
        return false;
    }
    if (indexName.size() > 10 && SameText(indexName.substr(0, 10), "sys_Unique") && EndsWithNumber(indexName, 10, n)) {
        // The number is a position counted from 0: "sys_Unique1" means the second entry of
        // CandidateKeys.
        if (n < 0 || size_t(n) >= table.CandidateKeys.size()) return false;
        return DescriptionForColumns(table, table.CandidateKeys[size_t(n)].Fields, true, d);
    }
    return false;
}

}  // namespace traxel
