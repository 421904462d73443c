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
    // The new time schema names some columns differently; the maps carry
    // the old columns over to them.
    static const std::vector<TListedTable> kTimeTables = {
        {"Firma", "*,Z1-Von->Z1Von,Z1-Bis->Z1Bis,Z2-Tag->Z2Tag"},
        {"Person", ""}, {"Projekt", ""}, {"Tat", ""}, {"Zeit", "*,Von->Start,Bis->End"},
        {"Sollzeit", ""}, {"Solltag", ""}, {"Status", ""}};
    // Ini, User, Version and Hist of the payroll schema are not copied.
    static const std::vector<TListedTable> kPayrollTables = {
        {"Firma", ""},      {"Personal", "SUVA-Code->UVG-Code"}, {"Lohnart", "SUVA->UVG"}, {"Journal", ""},
        {"Anstellung", ""}, {"Ausweis", ""}, {"LoAusw", ""}, {"Lohnbasis", ""}, {"NBUSatz", ""},
        {"Lohnlauf", ""},   {"Kind", ""}};
    static const TProductProfile kProfiles[] = {
        {"ven", "vendaro.ven", "vendaro.ven|vendaro.ven", 50, {"posten.pst", "kontakt.knt"}, {}, {}},
        {"kvt", "mannzeit.kvt", "mannzeit.kvt|mannzeit.kvt", 500, {"kontakt.knt"}, kTimeTables, {{"Adresse", ""}}},
        {"rb", "stundenbuch.rb", "stundenbuch.rb|stundenbuch.rb", 500, {"kontakt.knt"}, kTimeTables,
         {{"Adresse", ""}}},
        {"sa", "gehalt.sa", "Gehalt.sa|gehalt.sa", 500, {}, kPayrollTables, {}},
    };
    for (const TProductProfile& p : kProfiles)
        if (p.Code == code) return &p;
    return nullptr;
}

}  // namespace traxel
