#pragma once
// Writes a realistic legacy database set for one product, the way the old
// programs left it on disk: the main single-file database, the companion
// databases ("posten.pst", "kontakt.knt") and, for payroll, the "buch"
// folder of yearly journals. The tables carry the source column names the
// conversion expects (including those its field maps rename), German texts
// with umlauts, multi-line memos, small pictures, nulls, dates and times, in
// a mix of table levels 3, 4 and 5. The demo and the benchmarks use it.
#include <cstdint>
#include <string>
#include <vector>

namespace traxel {

struct SampleOptions {
    std::string Product;     // "ven", "kvt", "rb" or "sa"
    std::string Folder;      // created when missing; files in it are never replaced
    int Records = 200;       // records of each large table
    uint32_t Seed = 1;
    bool Encrypted = false;  // one Blowfish table protected by Password
    std::string Password;
    // One table of the main database (DamagedTable) is damaged the way
    // real files get damaged, so opening it fails and the conversion has to
    // repair it first.
    enum class TDamage {
        None,
        DisplayIndex,    // key description that does not fit the columns: reason 28
        SecondaryIndex,  // a user index whose key part has the wrong type: reason 28
        MemoFile,        // the memo file lost its header: reason 31
        BlobFile,        // the BLOB file states an impossible block size: reason 111
    };
    TDamage Damage = TDamage::None;
};

// The table that a damaged sample of the product spoils: one with a memo
// and a BLOB column for the damaged files, else one without.
std::string DamagedTable(const std::string& product, SampleOptions::TDamage damage = SampleOptions::TDamage::DisplayIndex);
// The user index a SecondaryIndex damage adds to the damaged table.
inline constexpr char kSampleSecondaryIndex[] = "Suche";

struct SampleResult {
    std::string MainFile;
    std::vector<std::string> Files;  // every database file written
    int64_t Records = 0;             // records written in all
};

// Raises EInOutError / ETsrEngine when a file cannot be written; refuses an
// existing file rather than replacing it.
SampleResult WriteSample(const SampleOptions& options);

// Source tables of a product's databases, for tests: database file name
// (relative to the folder) and the tables it holds.
struct SampleDatabase {
    std::string File;
    std::vector<std::string> Tables;
};
std::vector<SampleDatabase> SampleLayout(const std::string& product);

}  // namespace traxel
