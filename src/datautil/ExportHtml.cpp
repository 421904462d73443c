#include "datautil/ExportSupport.h"
#include "datautil/Exports.h"
#include "datautil/FieldValues.h"
#include "platform/OsFile.h"
#include "platform/TextTrim.h"
#include "util/Escaping.h"
#include "util/StartUp.h"
#include "util/TextSearch.h"

namespace traxel {

namespace {

constexpr int kHtmlEscapeLevel = 2;  // umlauts, markup characters, blanks and line breaks

// A text as HTML content. The entity escape leaves "&" alone (its reverse
// must find the entities it made), so an ampersand of the data is escaped
// first: else "a&b" breaks the document and a stored "&lt;" shows as "<".
// Control characters no parser accepts become U+FFFD.
std::string HtmlText(const std::string& text) {
    return HtmlEscape(ReplaceEvery(WithoutControlCharacters(text), "&", "&amp;"), kHtmlEscapeLevel);
}

std::string CellValue(TDataSet& dataSet, const std::string& field) {
    std::string v = HtmlText(TrimSpaceTabLineEnds(FieldDisplayText(dataSet, field)));
    return v.empty() ? "&nbsp;" : v;
}

// The document's title: the component's name without its lower-case type
// prefix ("tblKunden" -> "Kunden"), else the file's bare name.
std::string DocumentTitle(const TDataSet& dataSet, const std::string& fileName) {
    size_t i = 0;
    while (i < dataSet.Name.size() && static_cast<unsigned char>(dataSet.Name[i]) > 96) ++i;
    std::string title = dataSet.Name.substr(i);
    if (title.empty()) title = ChangeFileExt(ExtractFileName(fileName), "");
    return title;
}

}  // namespace

int ExportHtmlTable(TDataSet& dataSet, std::vector<std::string>& lines, const std::string& map, int count) {
    if (!dataSet.Active()) return 0;
    const std::vector<ExportColumn> columns = ExportColumns(dataSet, map);
    std::vector<std::string> letters;
    for (const ExportColumn& c : columns) letters.push_back(FieldTypeLetter(dataSet, c.Field, 0));
    ControlsDisabled off(dataSet);
    lines.push_back(
        "<table border=\"1\" cellpadding=\"0\" cellspacing=\"0\" bordercolor=\"#C0C0C0\" width=\"100%\">");
    int rows = 0;
    try {
        lines.push_back(" <tr>");
        for (size_t i = 0; i < columns.size(); ++i)
            lines.push_back("  <th class=\"th_" + letters[i] + "\">" + HtmlText(columns[i].Heading) + "</th>");
        lines.push_back(" </tr>");
        rows = ForEachRecord(dataSet, count, [&] {
            lines.push_back(" <tr>");
            for (size_t i = 0; i < columns.size(); ++i)
                lines.push_back("  <td class=\"td_" + letters[i] + "\">" + CellValue(dataSet, columns[i].Field) +
                                "</td>");
            lines.push_back(" </tr>");
            return true;
        });
    } catch (...) {
        lines.push_back("</table>");
        throw;
    }
    lines.push_back("</table>");
    return rows;
}

int ExportHtmlDocument(TDataSet& dataSet, std::vector<std::string>& lines, const std::string& fileName,
                       const std::string& map, int count) {
    if (!dataSet.Active()) return 0;
    lines.insert(lines.end(), {"<html>", "<!-- " + std::string(" / ") + AboutVersion + " / " + ExportTimestamp() + " -->",
                               "<head>", "<title>Tabelle</title>", "<style>", "<!--", ".td_n {text-align: right}",
                               ".td_b {text-align: center}", "-->", "</style>", "</head>", "<body>",
                               "<h1>" + HtmlText(DocumentTitle(dataSet, fileName)) + "</h1>"});
    int rows = ExportHtmlTable(dataSet, lines, map, count);
    lines.insert(lines.end(), {"<p>" + ExportTimestamp() + "</p>", "</body>", "</html>"});
    return rows;
}

}  // namespace traxel
