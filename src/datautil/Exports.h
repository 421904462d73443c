#pragma once
// Exports of a dataset's records: to a file whose format follows the file
// name's extension, into lists of text lines, as field-definition texts, as
// records in text blocks, to the printer, and into a spreadsheet workbook.
// Every exporter takes a field map to choose and order the columns (an entry
// Src->Caption reads Src under the heading Caption) and a count: 0 for every
// record from the first, n for n records from the current one. Exporters
// return 0 for a closed dataset; file errors pass on to the caller.
#include <string>
#include <vector>

namespace traxel {

class TDataSet;

// ".xls" native worksheet, ".htm" HTML document, ".xml" XML, ".csv" text
// with ";" (or the given separator), anything else text with a tab (or the
// given separator). The name is resolved with ResolvePath. Text files are
// written in Windows-1252. Returns the number of records written.
int ExportToFile(TDataSet& dataSet, const std::string& fileName, const std::string& map = "", int count = 0,
                 const std::string& separator = "");

// One line per record (values as FieldDisplayText, line breaks as "|"),
// joined with the separator, after a heading line when asked. The lines are
// cleared first. Values are neither quoted nor escaped.
int ExportText(TDataSet& dataSet, std::vector<std::string>& lines, const std::string& map = "", bool heading = true,
               int count = 0, const std::string& separator = "\t");

// Appends an HTML table; returns the number of record rows.
int ExportHtmlTable(TDataSet& dataSet, std::vector<std::string>& lines, const std::string& map = "", int count = 0);
// The whole HTML document ExportToFile writes for ".htm".
int ExportHtmlDocument(TDataSet& dataSet, std::vector<std::string>& lines, const std::string& fileName,
                       const std::string& map = "", int count = 0);

// Appends the XML document; returns the number of record rows.
int ExportXml(TDataSet& dataSet, std::vector<std::string>& lines, const std::string& map = "", int count = 0);
// A field name as an XML element name: unchanged when it is a valid name,
// else every character a name cannot hold becomes "_" (and a "_" goes in
// front of a name that cannot start as it does).
std::string XmlElementName(const std::string& fieldName);

// Writes the native worksheet file (replacing an existing one); returns the
// number of record rows.
int ExportXls(TDataSet& dataSet, const std::string& fileName, const std::string& map = "", int count = 0);

// Field definitions, one line per field: as SQL column definitions, or as
// "position;name;type;size.precision;required". The lines are cleared first.
int FieldDefinitionLines(TDataSet& dataSet, std::vector<std::string>& lines, bool sqlForm);
// The field definitions as a small text document ("Tabelle").
int FieldDefinitionDocument(TDataSet& dataSet, std::vector<std::string>& lines);

// Records as text blocks of width characters: one "name: value" line per
// entry, long values wrapped; with count 1 without separator lines. The
// lines are cleared first. Returns the number of records.
int RecordsAsText(TDataSet& dataSet, std::vector<std::string>& lines, const std::string& map = "", int width = 90,
                  int count = 0);
// Every record from the first as text blocks of 90 characters, printed with
// the title.
bool PrintRecords(TDataSet& dataSet, const std::string& map, const std::string& title);

// Every record from the first into a new workbook (first sheet "Table",
// bold headings, Arial 10, dates as mm-dd-yyyy) written to fileName (a new
// file in the temporary folder when empty), then opened with the desktop's
// default program. Progress and cancel go through the wait window. Returns
// the number of record rows written.
int ExportToSpreadsheet(TDataSet& dataSet, const std::string& map = "", const std::string& fileName = "");

}  // namespace traxel
