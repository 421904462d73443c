#include "app/core/ProductProfiles.h"

#include <iterator>

namespace traxel {

const std::vector<std::string>& ProductListRows() {
    static const std::vector<std::string> rows = {"Vendaro              < 4", "Tolva Faktuno        < 4",
                                                  "Salmerodinex         < 2.5"};
    return rows;
}

std::string ProductCodeOfRow(int index) {
    // Rows 3 and 4 are not in the delivered list; their products are
    // complete all the same and reachable by code.
    static const char* const kCodes[] = {"ven", "ven", "sa", "kvt", "rb"};
    if (index < 0 || index >= int(std::size(kCodes))) return "";
    return kCodes[index];
}

const TProductProfile* FindProductProfile(const std::string& code) {
    static const TProductProfile kProfiles[] = {
        {"ven", "vendaro.ven", "vendaro.ven|vendaro.ven", 50},
        {"kvt", "mannzeit.kvt", "mannzeit.kvt|mannzeit.kvt", 500},
        {"rb", "stundenbuch.rb", "stundenbuch.rb|stundenbuch.rb", 500},
        {"sa", "gehalt.sa", "Gehalt.sa|gehalt.sa", 500},
    };
    for (const TProductProfile& p : kProfiles)
        if (p.Code == code) return &p;
    return nullptr;
}

}  // namespace traxel
