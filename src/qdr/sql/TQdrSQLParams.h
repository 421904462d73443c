#pragma once
// The parameter values of a script: an ordered list of named typed values.
// ":Name" in the text picks a value by name (letter case ignored), "?" the
// next one by position.
#include <string>
#include <vector>

#include "qdr/schema/TQdrVariant.h"

namespace traxel {

struct TQdrSQLParam {
    std::string Name;
    TQdrVariant Value;
};

class TQdrSQLParams {
public:
    TQdrSQLParam& Add(const std::string& name, const TQdrVariant& value);
    int Count() const { return int(items_.size()); }
    const TQdrSQLParam& operator[](int index) const { return items_.at(size_t(index)); }
    // The first parameter of that name, nullptr when none.
    const TQdrSQLParam* Find(const std::string& name) const;
    void Clear() { items_.clear(); }

private:
    std::vector<TQdrSQLParam> items_;
};

}  // namespace traxel
