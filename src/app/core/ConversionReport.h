#pragma once
// The figures of one conversion run: per copied table the records read,
// posted and refused with the time taken, and the tables that were left
// out because the new database has no table of that name. The log shows
// them as German lines; traxel-cli writes them as JSON for scripts.
#include <optional>
#include <string>
#include <vector>

namespace traxel {

struct TTableCopyFigures {
    std::string Database;     // the source database file as the user named it
    std::string Target;       // the new database file
    std::string SourceTable;
    std::string TargetTable;
    int Read = 0;             // source records read
    int Posted = 0;           // target records posted
    int Failed = 0;           // records whose error was logged
    int Existing = 0;         // target records before the copy (first copy into the table only)
    double Seconds = 0;
    std::optional<bool> Verified;  // set when the target's tables were recounted
};

struct TNotCopiedTable {
    std::string Database;
    std::string Table;
};

class TConversionReport {
public:
    std::string Product;
    bool Ok = false;  // "Datenbank konvertiert" was reached without a warning
    std::vector<TTableCopyFigures> Tables;
    std::vector<TNotCopiedTable> NotCopied;
    // Tables whose copy ended in an error message (open, repair or copy).
    std::vector<TNotCopiedTable> FailedTables;

    void Clear();
    // {"product", "result": "ok"|"failed", "tables": [...], "not_copied": [...],
    //  "failed_tables": [...]}
    std::string ToJson() const;
    // Raises EInOutError when the file cannot be written.
    void WriteJson(const std::string& path) const;
};

// "1234 Datensätze gelesen, 1233 übernommen, 1 Fehler"
std::string FiguresLogLine(const TTableCopyFigures& figures);

}  // namespace traxel
