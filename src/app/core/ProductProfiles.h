#pragma once
// The product profiles of the conversion: the rows of the product list,
// which row selects which product, and each product's routine, standard
// database file name, open-dialog filter, companion databases and the
// tables its routine copies; with them the file rules every routine shares:
// the backup name of the old database, the reason that sends a table to the
// repair, and the plan of a payroll set's yearly journals. The conversion
// and its dry run read the same profiles and rules, so the check predicts
// exactly what a run does.
#include <string>
#include <vector>

namespace traxel {

// One table a routine copies by name, with its field map as the routine
// passes it ("*," is put in front of a map without "*" before use).
struct TListedTable {
    const char* Name;
    const char* Map;
};

// The conversion routine a product runs: orders (the main database and every
// table of the companions), time (listed tables of the main database and of
// the contacts), payroll (the main database and its yearly journals).
enum class TRoutineKind { rkOrders, rkTime, rkPayroll };

struct TProductProfile {
    std::string Code;          // "ven", "kvt", "rb", "sa"
    TRoutineKind Routine;
    std::string StandardFile;  // the old program's database file name
    std::string Filter;        // description and mask: exactly that file name
    int MaxConnections;        // of the new database
    // Databases in the source's folder, in copy order.
    std::vector<const char*> Companions;
    // The tables copied from the main database and from the companions; an
    // empty list means every table the database lists except "version".
    std::vector<TListedTable> MainTables;
    std::vector<TListedTable> CompanionTables;
};

// The rows of the product list, the version text in column 22 of each.
const std::vector<std::string>& ProductListRows();
// The product code a list row selects; empty for any other index.
std::string ProductCodeOfRow(int index);
// The profile of a code, or nullptr.
const TProductProfile* FindProductProfile(const std::string& code);

// When the new database takes the old one's name, the old file is kept
// under that name plus this suffix; the restore looks for it there.
inline constexpr char kBackupSuffix[] = ".~c1";
std::string BackupFileName(const std::string& database);

// Open failures that a repair mends (reasons stored negative in the error):
// an index that does not fit its table, and a memo or BLOB file that cannot
// be opened. A table opened in repair mode does without them, and the
// restructuring writes it again with every index made from its definition
// and fresh memo and BLOB files (the values of a file that cannot be read
// are lost either way); such a table is repaired and opened again.
bool NeedsRepair(int reasonCode);

// A payroll set keeps one journal a year as "buch/buch_<year>.sa" beside the
// main database. A journal whose name contains "bak" is a copy and skipped,
// as is one whose year (the leading number of the text between "buch_" and
// ".sa") lies before 2000; every other goes into "gehalt_<year text>.sa" in
// the main database's folder.
struct TJournalPlanEntry {
    std::string File;        // full path of the journal
    std::string YearText;    // the name without "buch_" and ".sa"; empty when skipped for "bak"
    std::string Target;      // the new database; empty when skipped
    std::string SkipReason;  // why it is skipped; empty when it is converted
};

// The journals in the order the conversion takes them (the folder "buch"
// and the names match regardless of letter case).
std::vector<TJournalPlanEntry> JournalPlan(const std::string& mainDatabase);

}  // namespace traxel
