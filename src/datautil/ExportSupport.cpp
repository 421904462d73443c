/*
 * Turns a field map into columns and prepares texts for the exported files. Control characters are
 * replaced while a text is being built. Character references come last, on finished lines, so that
 * their own ampersand is not escaped again.
 */
#include "datautil/ExportSupport.h"

#include "datautil/FieldMap.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "util/TextSearch.h"

namespace traxel {

std::vector<ExportColumn> ExportColumns(TDataSet& dataSet, const std::string& map) {
    std::vector<std::string> entries;
    SplitFieldMap(dataSet, entries, map);
    std::vector<ExportColumn> columns;
    for (const std::string& e : entries) columns.push_back({EntrySourceField(e), EntryHeading(e)});
    return columns;
}

std::string ExportTimestamp() {
    // One reading of the clock serves both parts, so date and time cannot fall on different sides
    // of midnight.
    TDateTime now = Now();
    return DateToStr(now) + " " + TimeToStr(now);
}

namespace {

bool Cp1252Holds(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return true;
    bool lossless = true;
    std::string one;
    AppendUtf8(one, cp);
    Utf8ToCp1252(one, &lossless);
    return lossless;
}

}  // namespace

// With latin1 set, "€" (U+20AC) becomes "&#8364;"; without it the character stays, because
// Windows-1252 holds it.
std::string WithCharacterReferences(const std::string& text, bool latin1) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        size_t start = pos;
        char32_t cp = NextCodePoint(text, pos);
        bool keep = latin1 ? (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) : Cp1252Holds(cp);
        if (keep)
            out.append(text, start, pos - start);
        else
            out += "&#" + std::to_string(uint32_t(cp)) + ";";
    }
    return out;
}

std::string WithoutControlCharacters(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Unsigned, because where char is signed the bytes of a multi-byte character are negative
        // and would count as below 0x20.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            out += "\xEF\xBF\xBD";  // U+FFFD in UTF-8
        else
            out += ch;
    }
    return out;
}

std::string ReplaceEvery(const std::string& text, const std::string& from, const std::string& to) {
    return ReplaceText(text, from, to);
}

}  // namespace traxel
