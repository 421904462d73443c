#pragma once
// Public definitions of a table: the form in which the SQL layer and the
// dataset layer describe a table before it is created, and in which a
// table's structure is read back. Also the plain field and index
// descriptions of the dataset framework that these convert to and from.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/FieldType.h"
#include "qdr/schema/TQdrFieldDef.h"
#include "qdr/schema/QdrTypes.h"
#include "qdr/schema/TQdrVariant.h"

namespace traxel {

// Index options of the dataset framework (ixPrimary bit 0, ixUnique bit 1,
// ixDescending bit 2, ixCaseInsensitive bit 3).
struct TQdrIndexOptions {
    bool Primary = false;
    bool Unique = false;
    bool Descending = false;
    bool CaseInsensitive = false;

    uint8_t Bits() const {
        return uint8_t((Primary ? 1 : 0) | (Unique ? 2 : 0) | (Descending ? 4 : 0) | (CaseInsensitive ? 8 : 0));
    }
    static TQdrIndexOptions FromBits(uint8_t bits) {
        return {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
    }
    bool operator==(const TQdrIndexOptions&) const = default;
};

// A field as the dataset framework describes it.
struct TQdrDataSetFieldDef {
    std::string Name;
    TFieldType DataType = TFieldType::ftUnknown;
    int32_t Size = 0;
    bool Required = false;
    bool operator==(const TQdrDataSetFieldDef&) const = default;
};

// An index as the dataset framework describes it (field lists ";"-separated).
struct TQdrDataSetIndexDef {
    std::string Name;
    std::string Fields;
    std::string DescFields;
    std::string CaseInsFields;
    TQdrIndexOptions Options;
    bool operator==(const TQdrDataSetIndexDef&) const = default;
};

struct TQdrAdvFieldDef {
    std::string Name;
    int32_t FieldNo = -1;  // the field's object identifier when read back
    TQdrColumnType ColumnType = TQdrColumnType::ctUnknown;
    bool Required = false;
    int32_t Size = 0;
    TQdrVariant DefaultValue;
    TQdrVariant MinValue;
    TQdrVariant MaxValue;
    int64_t AutoincIncrement = 1;
    int64_t AutoincInitialValue = 0;
    int64_t AutoincMinValue = 0;
    int64_t AutoincMaxValue = std::numeric_limits<int64_t>::max();
    bool AutoincCycled = false;
    uint8_t BlobCompressionAlgorithm = 0;
    uint8_t BlobCompressionMode = 0;
    int32_t BlobBlockSize = kDefaultBlobBlockSize;
};

struct TQdrAdvIndexDef {
    std::string Name;
    std::string Fields;
    std::string DescFields;
    std::string CaseInsFields;
    TQdrIndexOptions Options;
    std::string MaxIndexedLengths;  // ";"-separated, one per column
    bool Temporary = false;
};

// Owned lists of public definitions; names are found without regard to case.
template <typename T>
class TQdrAdvDefList {
public:
    int Count() const { return int(items_.size()); }
    bool Empty() const { return items_.empty(); }
    T& Add() { return items_.emplace_back(); }
    T& Add(const T& def) { return items_.emplace_back(def); }
    T& operator[](int i) { return items_.at(size_t(i)); }
    const T& operator[](int i) const { return items_.at(size_t(i)); }
    void Delete(int i) { items_.erase(items_.begin() + i); }
    void Clear() { items_.clear(); }
    int IndexOf(const std::string& name) const;
    T* Find(const std::string& name) {
        int i = IndexOf(name);
        return i < 0 ? nullptr : &items_[size_t(i)];
    }
    typename std::vector<T>::iterator begin() { return items_.begin(); }
    typename std::vector<T>::iterator end() { return items_.end(); }
    typename std::vector<T>::const_iterator begin() const { return items_.begin(); }
    typename std::vector<T>::const_iterator end() const { return items_.end(); }

private:
    std::vector<T> items_;
};

using TQdrAdvFieldDefs = TQdrAdvDefList<TQdrAdvFieldDef>;
using TQdrAdvIndexDefs = TQdrAdvDefList<TQdrAdvIndexDef>;

// Case-insensitive name lookup shared by the lists.
int FindNameIgnoringCase(const std::vector<std::string>& names, const std::string& name);
bool SameDefName(const std::string& a, const std::string& b);

template <typename T>
int TQdrAdvDefList<T>::IndexOf(const std::string& name) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (SameDefName(items_[i].Name, name)) return int(i);
    return -1;
}

}  // namespace traxel
