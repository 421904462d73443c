#pragma once
// The engine-independent part of `traxel-cli dump`: walks any open dataset
// in its natural order and writes its fields and records as text, CSV or
// the JSON form scripts read. Each engine's dump opens its tables and hands
// them to one DumpWriter.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/cli/CliCommon.h"
#include "util/Escaping.h"

#include "platform/TDataSet.h"

namespace traxel::cli {

enum class DumpFormat { Text, Csv, Json };

// "text", "csv", "json"; false for any other name.
bool ParseDumpFormat(const std::string& name, DumpFormat& format);

// The tables a dump covers: the one --table names, or every table the
// database lists (listAll fills the list).
std::vector<std::string> TablesToDump(const Args& args,
                                      const std::function<void(std::vector<std::string>&)>& listAll);

class DumpWriter {
public:
    // file and kind ("tsrd", "qdr") head the JSON object.
    DumpWriter(std::ostream& out, DumpFormat format, std::string file, std::string kind);
    void Begin();
    // Writes the table's field list and every record from the first on.
    void Table(const std::string& name, TDataSet& dataSet);
    void End();

private:
    void TextTable(const std::string& name, TDataSet& ds);
    void CsvTable(const std::string& name, TDataSet& ds);
    void JsonTable(const std::string& name, TDataSet& ds);

    std::ostream& out_;
    DumpFormat format_;
    std::string file_;
    std::string kind_;
    int tables_ = 0;
};

// One field value in the dump's forms: JSON (null, numbers, true/false,
// quoted strings, dates as "YYYY-MM-DD", times "HH:MM:SS.mmm", date-times
// "YYYY-MM-DDTHH:MM:SS.mmm", bytes "0x..." upper-case) or plain text (the
// same forms unquoted, "" for null).
std::string DumpJsonValue(const TField& field);
std::string DumpTextValue(const TField& field);

}  // namespace traxel::cli
