#pragma once
// Field and index definitions: what a dataset's columns and indexes are,
// before any field object exists. Engines fill them when a table opens;
// client datasets are created from them.
#include <memory>
#include <string>
#include <vector>

#include "platform/FieldType.h"

namespace traxel {

class TFieldDef {
public:
    TFieldDef() = default;
    TFieldDef(std::string name, TFieldType type, int size = 0, bool required = false, int precision = 0)
        : Name(std::move(name)), DataType(type), Size(size), Precision(precision), Required(required) {}
    std::string Name;
    TFieldType DataType = TFieldType::ftUnknown;
    int Size = 0;       // characters for strings, bytes for byte fields, 0 otherwise
    int Precision = 0;  // decimals for floats where the engine knows them
    bool Required = false;
    bool ReadOnly = false;
    int FieldNo = 0;    // 1-based position, set by Add
};

class TFieldDefs {
public:
    TFieldDef& Add(const std::string& name, TFieldType type, int size = 0, bool required = false);
    void Clear() { defs_.clear(); }
    int Count() const { return int(defs_.size()); }
    TFieldDef& operator[](int i) { return defs_.at(size_t(i)); }
    const TFieldDef& operator[](int i) const { return defs_.at(size_t(i)); }
    // Case-insensitive lookup, -1 when absent.
    int IndexOf(const std::string& name) const;
    const TFieldDef* Find(const std::string& name) const;
    auto begin() const { return defs_.begin(); }
    auto end() const { return defs_.end(); }

private:
    std::vector<TFieldDef> defs_;
};

enum TIndexOption : unsigned {
    ixPrimary = 1u << 0, ixUnique = 1u << 1, ixDescending = 1u << 2, ixCaseInsensitive = 1u << 3,
    ixExpression = 1u << 4
};

class TIndexDef {
public:
    std::string Name;
    std::string Fields;  // field names separated by ";"
    unsigned Options = 0;
};

class TIndexDefs {
public:
    TIndexDef& Add(const std::string& name, const std::string& fields, unsigned options);
    void Clear() { defs_.clear(); }
    int Count() const { return int(defs_.size()); }
    TIndexDef& operator[](int i) { return defs_.at(size_t(i)); }
    const TIndexDef& operator[](int i) const { return defs_.at(size_t(i)); }
    int IndexOf(const std::string& name) const;
    auto begin() const { return defs_.begin(); }
    auto end() const { return defs_.end(); }

private:
    std::vector<TIndexDef> defs_;
};

}  // namespace traxel
