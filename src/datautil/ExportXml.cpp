/*
 * Appends a dataset to a list of lines as an XML table: a heading row, then a row per record.
 * Element names are made from the field names, and where that changes a name, a comment ahead of
 * the table records the pair. Headings and values are escaped as they are added. Nothing here
 * converts the lines to the ISO-8859-1 that the declaration names; that is left to the code that
 * saves them.
 */
#include "datautil/ExportSupport.h"
#include "datautil/Exports.h"
#include "datautil/FieldValues.h"
#include "platform/CodePage.h"
#include "platform/TextTrim.h"
#include "util/StartUp.h"
#include "util/TextSearch.h"

namespace traxel {

namespace {

// XML 1.0 name characters (the NameStartChar and NameChar productions),
// without ":" which names reserve for namespaces.
bool IsNameStartChar(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
    return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// The ampersand goes first: "a<b" becomes "a&lt;b", whereas replacing it last would turn that into
// "a&amp;lt;b".
std::string XmlText(const std::string& text) {
    std::string out = ReplaceEvery(WithoutControlCharacters(text), "&", "&amp;");
    out = ReplaceEvery(out, "<", "&lt;");
    return ReplaceEvery(out, ">", "&gt;");
}

// A comment may not hold "--" nor end with "-".
std::string CommentText(const std::string& text) {
    std::string out = ReplaceEvery(WithoutControlCharacters(text), "--", "- -");
    if (!out.empty() && out.back() == '-') out += ' ';
    return out;
}

}  // namespace

// "1st Name" gives "_1st_Name": the digit is kept behind an added underscore and the blank is
// replaced. A first character that no name may hold is itself replaced and gets no extra
// underscore.
std::string XmlElementName(const std::string& fieldName) {
    std::string out;
    size_t pos = 0;
    while (pos < fieldName.size()) {
        size_t start = pos;
        char32_t c = NextCodePoint(fieldName, pos);
        // A digit, "-" or "." may follow in a name but not begin it.
        if (out.empty() && !IsNameStartChar(c) && IsNameChar(c)) out += '_';
        if (IsNameChar(c))
            out.append(fieldName, start, pos - start);
        else
            out += '_';
    }
    // Reached with nothing written only for an empty field name, since each character adds
    // something.
    if (out.empty()) out = "_";
    return out;
}

int ExportXml(TDataSet& dataSet, std::vector<std::string>& lines, const std::string& map, int count) {
    if (!dataSet.Active()) return 0;
    const std::vector<ExportColumn> columns = ExportColumns(dataSet, map);
    std::vector<std::string> letters, elements;
    // Both lists run parallel to columns and are read with the same index below.
    for (const ExportColumn& c : columns) {
        letters.push_back(FieldTypeLetter(dataSet, c.Field, 0));
        elements.push_back(XmlElementName(c.Field));
    }
    ControlsDisabled off(dataSet);
    lines.push_back("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
    lines.push_back("<!-- " + std::string(" / ") + AboutVersion + " / " + ExportTimestamp() + " -->");
    // A field name that is no valid element name is written in a valid form;
    // the file says which field each such element stands for.
    for (size_t i = 0; i < columns.size(); ++i)
        if (elements[i] != columns[i].Field)
            lines.push_back("<!-- element " + elements[i] + " = field \"" + CommentText(columns[i].Field) + "\" -->");
    lines.push_back(" <table>");
    lines.push_back(" <tr>");
    for (size_t i = 0; i < columns.size(); ++i)
        lines.push_back("  <th class=\"th_" + letters[i] + "\">" + XmlText(columns[i].Heading) + "</th>");
    lines.push_back(" </tr>");
    // The visitor never stops the walk, so it ends with the count or the last record; the heading
    // row is not counted.
    int rows = ForEachRecord(dataSet, count, [&] {
        lines.push_back(" <tr>");
        for (size_t i = 0; i < columns.size(); ++i) {
            std::string value = XmlText(TrimSpaceTabLineEnds(FieldDisplayText(dataSet, columns[i].Field)));
            lines.push_back("  <" + elements[i] + " class=\"td_" + letters[i] + "\">" + value + "</" + elements[i] + ">");
        }
        lines.push_back(" </tr>");
        return true;
    });
    lines.push_back(" </table>");
    return rows;
}

}  // namespace traxel
