#pragma once
// After a conversion: the new database file is opened again and every
// converted table's records are counted, so a copy that lost records
// without an error (or an error that was not counted) cannot end in a
// plain "Datenbank konvertiert". A table is verified when
//   records found in the file == records it held before the copy + posted
// and
//   read == posted + failed + skipped.
#include <cstdint>
#include <string>
#include <vector>

namespace traxel {

// What the copy of one source table into one target table reported.
struct TTableTally {
    std::string Table;      // target table name
    int64_t Read = 0;       // source records read
    int64_t Posted = 0;     // target records posted
    int64_t Failed = 0;     // records rejected with an error
    int64_t Skipped = 0;    // records left out because they carried no value
    int64_t Existing = 0;   // records the target table held before the copy (the schema script's rows)
};

struct TTableVerification {
    std::string Table;
    int64_t Expected = 0;  // Existing + Posted, summed over the tallies of the table
    int64_t Found = -1;    // counted in the file; -1 when the table could not be read
    int64_t Read = 0, Posted = 0, Failed = 0, Skipped = 0;
    bool Verified = false;
    std::vector<std::string> Warnings;  // German texts for the log and the final message
};

struct TConversionVerification {
    std::vector<TTableVerification> Tables;  // in the order of the tallies' first appearance
    bool AllVerified() const;
    // Every table's warnings, in table order.
    std::vector<std::string> Warnings() const;
};

// Opens targetFile with the Quader DB engine read-only, counts the records
// of each table named in the tallies (several tallies of one table are
// summed: a table filled from two source databases) and compares. A file
// that cannot be opened makes every table unverified with the error's text;
// nothing raises.
TConversionVerification VerifyConversion(const std::string& targetFile, const std::vector<TTableTally>& tallies);

}  // namespace traxel
