#include "qdr/schema/QdrAdvDefs.h"

#include "platform/CodePage.h"

namespace traxel {

// Names compare by their upper-cased forms, as every definition list does.
bool SameDefName(const std::string& a, const std::string& b) { return AnsiUpperCase(a) == AnsiUpperCase(b); }

int FindNameIgnoringCase(const std::vector<std::string>& names, const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (SameDefName(names[i], name)) return int(i);
    return -1;
}

}  // namespace traxel
