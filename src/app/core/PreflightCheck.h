#pragma once
// A dry run of the conversion: what it would do with a source set, found
// without writing anything. Every source database is copied into a private
// temporary folder and opened there (the engine may write lock files or
// correct a record count when it opens a table), so the source folder stays
// byte for byte as it was, with no rename and no lock file left behind.
//
// For each database and table: the records, the target table it goes to
// (or that there is none, so it would not be copied), the field map, and
// whether the table would need the repair (opening it fails with the reason
// NeedsRepair names) or a password. For payroll sets: every yearly journal
// of the journal plan with the target it would get, or why it would be
// skipped. Routine, backup name and journal plan come from the product
// profiles, as for the run.
#include <cstdint>
#include <string>
#include <vector>

namespace traxel {

struct TPreflightTable {
    std::string Table;       // source table name
    int64_t Records = -1;    // -1 when the table could not be read
    std::string Target;      // target table; empty when it would not be copied
    std::string FieldMap;    // as the conversion passes it (empty: all fields by name)
    std::string NotCopied;   // why not, when Target is empty
    bool NeedsRepair = false;
    bool NeedsPassword = false;
    std::string Error;       // an open error other than the two above
};

struct TPreflightDatabase {
    std::string File;        // full path of the source database
    std::string Target;      // the new Quader DB file its tables go into
    bool Present = true;
    std::string Error;       // the database cannot be opened (or is no Tessera file)
    std::vector<TPreflightTable> Tables;
};

struct TPreflightJournal {
    std::string File;        // full path of the journal file
    std::string YearText;    // the name without "buch_" and ".sa"
    std::string Target;      // gehalt_ + year text + ".sa" in the main folder; empty when skipped
    bool Converted = false;
    std::string Reason;      // why it would be skipped or fail
};

struct TPreflightReport {
    std::string Product;
    std::string Source;
    std::string Target;
    // Reasons the conversion would refuse to start or end with an error
    // (not a Tessera file, backup name taken, companion missing, ...).
    std::vector<std::string> Problems;
    std::vector<TPreflightDatabase> Databases;  // main database, companions, converted journals
    std::vector<TPreflightJournal> Journals;    // payroll only, in the order the conversion takes them
    // The report as German text lines for the command line.
    std::vector<std::string> Lines() const;
    // Tables that would need the repair or a password, or could not be read.
    int Attention() const;
};

// product: "ven", "kvt", "rb" or "sa". target: the new file's path; empty
// for the product's standard name in the source's folder, as the main
// window proposes. password: tried on tables that ask for one (empty: none
// is tried, the table is reported as needing one). Raises EConvertError for
// an unknown product; every other failure is part of the report.
TPreflightReport PreflightCheck(const std::string& product, const std::string& sourceFile,
                                const std::string& target = "", const std::string& password = "");

// The product's standard database file name ("vendaro.ven", ...).
std::string StandardFileName(const std::string& product);

}  // namespace traxel
