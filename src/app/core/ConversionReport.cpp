/*
 * Puts the figures of a run into JSON for scripts and into a German line for the log. ToJson
 * builds the whole text in memory, and WriteJson hands it over to be written atomically, so a
 * reader does not meet half a report.
 */
#include "app/core/ConversionReport.h"

#include <cstdio>
#include <sstream>

#include "platform/Number.h"
#include "util/Escaping.h"
#include "util/TextFiles.h"

namespace traxel {

namespace {

std::string Seconds(double s) {
    // Three decimals: 1.5 gives 1.500.
    return FormatFixed(s, 3);
}

void TableJson(std::ostringstream& out, const TTableCopyFigures& t) {
    out << "{\"database\": " << JsonQuote(t.Database) << ", \"target\": " << JsonQuote(t.Target)
        << ", \"table\": " << JsonQuote(t.SourceTable) << ", \"target_table\": " << JsonQuote(t.TargetTable)
        << ", \"read\": " << t.Read << ", \"posted\": " << t.Posted << ", \"failed\": " << t.Failed
        << ", \"seconds\": " << Seconds(t.Seconds);
    // The key is left out when no recount took place, so scripts must tell a missing "verified"
    // from false.
    if (t.Verified) out << ", \"verified\": " << (*t.Verified ? "true" : "false");
    out << "}";
}

}  // namespace

void TConversionReport::Clear() {
    Product.clear();
    // A cleared report reads as failed until a run sets Ok.
    Ok = false;
    Tables.clear();
    NotCopied.clear();
    FailedTables.clear();
}

std::string TConversionReport::ToJson() const {
    std::ostringstream out;
    out << "{\"product\": " << JsonQuote(Product) << ", \"result\": " << (Ok ? "\"ok\"" : "\"failed\"") << ",\n \"tables\": [";
    for (size_t i = 0; i < Tables.size(); ++i) {
        // The separator precedes each entry, so an empty list closes directly as [].
        out << (i ? ",\n  " : "\n  ");
        TableJson(out, Tables[i]);
    }
    out << "],\n \"not_copied\": [";
    for (size_t i = 0; i < NotCopied.size(); ++i)
        out << (i ? ",\n  " : "\n  ") << "{\"database\": " << JsonQuote(NotCopied[i].Database)
            << ", \"table\": " << JsonQuote(NotCopied[i].Table) << "}";
    out << "],\n \"failed_tables\": [";
    for (size_t i = 0; i < FailedTables.size(); ++i)
        out << (i ? ",\n  " : "\n  ") << "{\"database\": " << JsonQuote(FailedTables[i].Database)
            << ", \"table\": " << JsonQuote(FailedTables[i].Table) << "}";
    out << "]}\n";
    return out.str();
}

void TConversionReport::WriteJson(const std::string& path) const { WriteFileAtomically(path, ToJson()); }

std::string FiguresLogLine(const TTableCopyFigures& f) {
    // Only exactly 1 takes the singular; 0 gives "0 Datensätze".
    return std::to_string(f.Read) + (f.Read == 1 ? " Datensatz" : " Datensätze") + " gelesen, " +
           std::to_string(f.Posted) + " übernommen, " + std::to_string(f.Failed) + " Fehler";
}

}  // namespace traxel
