/*
 * Holds the fixed facts of the products in function-local static tables and derives file names and
 * journal targets from a database path. A list row leads to a code through ProductCodeOfRow, and
 * the code leads to a profile through FindProductProfile, whose table lists tell a routine what to
 * copy. JournalPlan reads the folder when it is called and gives one entry per file found, skipped
 * ones included with their reason. The functions keep no changing state, so they can be called in
 * any order.
 */
#include "app/core/ProductProfiles.h"

#include <iterator>

#include "platform/OsFile.h"
#include "tsr/errors/TsrReasons.h"
#include "util/FileKinds.h"
#include "util/TextSearch.h"
#include "util/ValueText.h"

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
    // Row 1 gives "ven" like row 0, and row 2 gives "sa"; a negative index or one from 5 up gives
    // the empty code, which matches no profile.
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
        {"ven", TRoutineKind::rkOrders, "vendaro.ven", "vendaro.ven|vendaro.ven", 50, {"posten.pst", "kontakt.knt"}, {}, {}},
        {"kvt", TRoutineKind::rkTime, "mannzeit.kvt", "mannzeit.kvt|mannzeit.kvt", 500, {"kontakt.knt"}, kTimeTables, {{"Adresse", ""}}},
        {"rb", TRoutineKind::rkTime, "stundenbuch.rb", "stundenbuch.rb|stundenbuch.rb", 500, {"kontakt.knt"}, kTimeTables,
         {{"Adresse", ""}}},
        {"sa", TRoutineKind::rkPayroll, "gehalt.sa", "Gehalt.sa|gehalt.sa", 500, {}, kPayrollTables, {}},
    };
    // The comparison is exact, letter case included. The pointer refers to static storage, so it
    // stays valid and the caller must not delete it.
    for (const TProductProfile& p : kProfiles)
        if (p.Code == code) return &p;
    return nullptr;
}

std::string BackupFileName(const std::string& database) { return database + kBackupSuffix; }

bool NeedsRepair(int reasonCode) {
    return reasonCode == -tsr_reason::InconsistentIndex || reasonCode == -tsr_reason::CannotOpenMemoFile ||
           reasonCode == -tsr_reason::CannotOpenBlobFile;
}

std::vector<TJournalPlanEntry> JournalPlan(const std::string& mainDatabase) {
    constexpr int kFirstYear = 2000;
    const std::string folder = IncludeTrailingSlash(ExtractFileDir(mainDatabase));
    std::vector<std::string> files;
    ListFiles(files, IncludeTrailingSlash(ResolveCaseInsensitive(folder + "buch")) + "buch_*.sa");
    std::vector<TJournalPlanEntry> plan;
    for (const std::string& file : files) {
        TJournalPlanEntry& j = plan.emplace_back();
        j.File = file;
        const std::string name = ExtractFileName(file);
        // This test comes before the year is read, so the entry of "buch_2004bak.sa" keeps an
        // empty YearText although its name holds a valid year.
        if (PosText("bak", name) > 0) {
            j.SkipReason = "übersprungen: der Name enthält \"bak\"";
            continue;
        }
        j.YearText = ReplaceText(ReplaceText(name, ".sa", "", true), "buch_", "", true);
        // "buch_2005a.sa" gives the text "2005a" and the year 2005, so the target below becomes
        // "gehalt_2005a.sa" with the letter kept; 2000 itself still passes.
        const int year = LeadingInt(j.YearText);
        if (year < kFirstYear) {
            j.SkipReason = "übersprungen: Jahr " + std::to_string(year) + " liegt vor " + std::to_string(kFirstYear);
            continue;
        }
        j.Target = folder + "gehalt_" + j.YearText + ".sa";
    }
    return plan;
}

}  // namespace traxel
