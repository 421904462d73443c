/*
 * Rewrites text for four targets: web addresses, HTML, JSON and separated values. The first two
 * run the text through replacement tables, one pass per entry, so no replacement may contain text
 * that a later entry or table would replace again. JSON and separated values are built byte by
 * byte instead.
 */
#include "util/Escaping.h"

#include <cstdio>

#include "util/TextSearch.h"

namespace traxel {

namespace {

struct Replacement {
    const char* plain;
    const char* escaped;
};

// The codes are the Latin-1 bytes of the letters, not their UTF-8 sequences.
const Replacement kUrlUmlauts[] = {{"ä", "%E4"}, {"ö", "%F6"}, {"ü", "%FC"}, {"Ä", "%C4"},
                                   {"Ö", "%D6"}, {"Ü", "%DC"}, {"ß", "%DF"}, {" ", "%20"}};

const Replacement kHtmlUmlauts[] = {{"ä", "&auml;"}, {"ö", "&ouml;"}, {"ü", "&uuml;"}, {"Ä", "&Auml;"},
                                    {"Ö", "&Ouml;"}, {"Ü", "&Uuml;"}, {"ß", "&szlig;"}};

const Replacement kHtmlMarkup[] = {{"<", "&lt;"}, {">", "&gt;"}, {"\"", "&quot;"}, {" ", "&nbsp;"}};

template <size_t N>
std::string ApplyForward(std::string text, const Replacement (&table)[N]) {
    for (const Replacement& r : table) text = ReplaceText(text, r.plain, r.escaped);
    return text;
}

template <size_t N>
std::string ApplyBackward(std::string text, const Replacement (&table)[N]) {
    for (const Replacement& r : table) text = ReplaceText(text, r.escaped, r.plain);
    return text;
}

}  // namespace

std::string UrlEscapeUmlauts(std::string_view text) { return ApplyForward(std::string(text), kUrlUmlauts); }

std::string HtmlEscape(std::string_view text, int level) {
    std::string s(text);
    if (level >= 0) {
        s = ApplyForward(std::move(s), kHtmlUmlauts);
        if (level > 0) s = ApplyForward(std::move(s), kHtmlMarkup);
        // Line breaks come last: done earlier, the angle brackets of the new tag would themselves
        // be turned into entities by the markup table.
        if (level > 1) s = ReplaceText(s, "\r\n", "<br>");
    } else {
        s = ApplyBackward(std::move(s), kHtmlUmlauts);
        if (level < -1) s = ApplyBackward(std::move(s), kHtmlMarkup);
    }
    return s;
}

std::string JsonQuote(std::string_view text) {
    std::string out = "\"";
    // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for negative values and escaped as
    // control characters.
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
                    std::snprintf(buf, sizeof buf, "\\u%04X", c);
                    out += buf;
                } else {
                    out += char(c);
                }
        }
    }
    return out + "\"";
}

std::string CsvField(std::string_view text, char separator) {
    // The closing zero ends the list for find_first_of. A lone CR or LF is enough to require
    // quotes.
    const char special[] = {separator, '"', '\r', '\n', '\0'};
    if (text.find_first_of(special) == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        // The added quote precedes the original one, so a"b comes out as "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace traxel
