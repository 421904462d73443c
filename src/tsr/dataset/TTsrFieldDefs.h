#pragma once
// The Tessera field definitions of a table: one per column, with the
// column's Tessera type and texts (enumeration values, AutoInc indication,
// referenced table) that the dataset's plain field definitions cannot hold.
// Restructuring builds the new table from them.
#include <string>
#include <vector>

#include "tsr/table/TTsrTableDefinition.h"

namespace traxel {

class TTsrFieldDef {
public:
    std::string Name;
    int Size = 0;
    int Precision = 0;
    bool Required = false;
    TTsrDataType DataTypeTsr = TTsrDataType::dtUnknown;
    bool IsSpecial = false;
    std::string CalcExpression;
    std::string Specification;

    // Where the definition came from: the 1-based column of the opened
    // table (0 for a definition added later), its slot and flags.
    int ColumnNumber = 0;
    int Offset = 0;
    int SlotSize = 0;
    uint32_t Flags = 0;
    uint8_t TypeCode = 0;
};

class TTsrFieldDefs {
public:
    TTsrFieldDef& Add() { return items_.emplace_back(); }
    void Clear() { items_.clear(); }
    int Count() const { return int(items_.size()); }
    TTsrFieldDef& operator[](int i) { return items_.at(size_t(i)); }
    const TTsrFieldDef& operator[](int i) const { return items_.at(size_t(i)); }
    void Delete(int i) { items_.erase(items_.begin() + i); }
    // Case-insensitive lookup; -1 when absent.
    int IndexOf(const std::string& name) const;
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    // Fills the list from an opened table's columns.
    void Assign(const TTsrTableHeader& header);

private:
    std::vector<TTsrFieldDef> items_;
};

// The size and precision a field definition shows for a column.
void FieldDefSizes(const TColumnDefinition& c, int& size, int& precision);

}  // namespace traxel
