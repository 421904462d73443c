#pragma once
// Escaping of German umlauts for web addresses and HTML, and of JSON strings.
#include <string>
#include <string_view>

namespace traxel {

// "ä" -> "%E4", "ö" -> "%F6", "ü" -> "%FC", "Ä" -> "%C4", "Ö" -> "%D6",
// "Ü" -> "%DC", "ß" -> "%DF", blank -> "%20"; nothing else changes.
std::string UrlEscapeUmlauts(std::string_view text);

// level >= 0: umlauts and "ß" become named entities (&auml; ...);
// level >= 1: also "<", ">", the double quote and every blank;
// level >= 2: also every CR LF becomes "<br>".
// level < 0 turns the umlaut entities back; level < -1 also &lt; &gt;
// &quot; and &nbsp;. The ampersand itself is never escaped.
std::string HtmlEscape(std::string_view text, int level);

// A JSON string literal, quotes included: the double quote, the backslash
// and every control character are escaped; other UTF-8 bytes pass as they
// are, so the text must already be UTF-8.
std::string JsonQuote(std::string_view text);

// One field of a separated-values line: the text as it is, or, when it holds
// the separator, a double quote or a line break, in double quotes with every
// double quote doubled.
std::string CsvField(std::string_view text, char separator);

}  // namespace traxel
