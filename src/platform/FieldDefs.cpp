/*
 * Keeps field and index definitions in the order they were added and finds them by name, ignoring
 * case.
 */
#include "platform/FieldDefs.h"

#include "platform/CodePage.h"

namespace traxel {

// FieldNo is the count after insertion, so the first field gets 1. The returned reference holds
// only until the next Add, which may move the vector's elements.
TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required) {
    defs_.emplace_back(name, type, size, required);
    defs_.back().FieldNo = int(defs_.size());
    return defs_.back();
}

int TFieldDefs::IndexOf(const std::string& name) const {
    for (size_t i = 0; i < defs_.size(); ++i)
        if (SameText(defs_[i].Name, name)) return int(i);
    return -1;
}

const TFieldDef* TFieldDefs::Find(const std::string& name) const {
    int i = IndexOf(name);
    return i < 0 ? nullptr : &defs_[size_t(i)];
}

TIndexDef& TIndexDefs::Add(const std::string& name, const std::string& fields, unsigned options) {
    defs_.push_back(TIndexDef{name, fields, options});
    return defs_.back();
}

int TIndexDefs::IndexOf(const std::string& name) const {
    for (size_t i = 0; i < defs_.size(); ++i)
        if (SameText(defs_[i].Name, name)) return int(i);
    return -1;
}

}  // namespace traxel
