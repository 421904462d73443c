#include "app/core/ConversionReport.h"

#include <cstdio>
#include <sstream>

#include "util/TextFiles.h"

namespace traxel {

namespace {

// A JSON string: quotes, backslashes and control characters escaped; the
// UTF-8 bytes of other characters pass as they are.
std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

std::string Seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", s);
    return buf;
}

void TableJson(std::ostringstream& out, const TTableCopyFigures& t) {
    out << "{\"database\": " << Quote(t.Database) << ", \"target\": " << Quote(t.Target)
        << ", \"table\": " << Quote(t.SourceTable) << ", \"target_table\": " << Quote(t.TargetTable)
        << ", \"read\": " << t.Read << ", \"posted\": " << t.Posted << ", \"failed\": " << t.Failed
        << ", \"seconds\": " << Seconds(t.Seconds);
    if (t.Verified) out << ", \"verified\": " << (*t.Verified ? "true" : "false");
    out << "}";
}

}  // namespace

void TConversionReport::Clear() {
    Product.clear();
    Ok = false;
    Tables.clear();
    NotCopied.clear();
    FailedTables.clear();
}

std::string TConversionReport::ToJson() const {
    std::ostringstream out;
    out << "{\"product\": " << Quote(Product) << ", \"result\": " << (Ok ? "\"ok\"" : "\"failed\"") << ",\n \"tables\": [";
    for (size_t i = 0; i < Tables.size(); ++i) {
        out << (i ? ",\n  " : "\n  ");
        TableJson(out, Tables[i]);
    }
    out << "],\n \"not_copied\": [";
    for (size_t i = 0; i < NotCopied.size(); ++i)
        out << (i ? ",\n  " : "\n  ") << "{\"database\": " << Quote(NotCopied[i].Database)
            << ", \"table\": " << Quote(NotCopied[i].Table) << "}";
    out << "],\n \"failed_tables\": [";
    for (size_t i = 0; i < FailedTables.size(); ++i)
        out << (i ? ",\n  " : "\n  ") << "{\"database\": " << Quote(FailedTables[i].Database)
            << ", \"table\": " << Quote(FailedTables[i].Table) << "}";
    out << "]}\n";
    return out.str();
}

void TConversionReport::WriteJson(const std::string& path) const { WriteFileAtomically(path, ToJson()); }

std::string FiguresLogLine(const TTableCopyFigures& f) {
    return std::to_string(f.Read) + (f.Read == 1 ? " Datensatz" : " Datensätze") + " gelesen, " +
           std::to_string(f.Posted) + " übernommen, " + std::to_string(f.Failed) + " Fehler";
}

}  // namespace traxel
