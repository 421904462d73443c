/*
 * Appends named script values and finds them by comparing uppercased names in list order.
 */
#include "qdr/sql/TQdrSQLParams.h"

#include "platform/CodePage.h"

namespace traxel {

TQdrSQLParam& TQdrSQLParams::Add(const std::string& name, const TQdrVariant& value) {
    // Duplicate names are kept, and Find returns the earliest.
    items_.push_back({name, value});
    // The reference holds until the next Add, which may move the items.
    return items_.back();
}

const TQdrSQLParam* TQdrSQLParams::Find(const std::string& name) const {
    std::string wanted = AnsiUpperCase(name);
    for (const auto& p : items_)
        if (AnsiUpperCase(p.Name) == wanted) return &p;
    return nullptr;
}

}  // namespace traxel
