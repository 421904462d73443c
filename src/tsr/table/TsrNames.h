#pragma once
// The engine's comparison of table, column and file names: without regard
// to letter case, accented letters equal to their base letters, "ß" equal
// to "ss".
#include <string>
#include <string_view>

namespace traxel {

// The folded form under which two names compare equal.
std::string TsrNameKey(std::string_view name);
bool TsrSameName(std::string_view a, std::string_view b);

// Characters a name of a level 1-2 table keeps when it is read: letters
// (those of the code page too), digits, "_" and ".".
bool IsOldNameChar(char32_t c);
// Whether a column name written into a table of levels 1-3 reads back as it
// was written, so that every name the reader delivers can be written again
// (a restructure rewrites the table with the names it read). Levels 1-2:
// name characters only, no trailing "_"; level 3: any text of the code page
// without control characters, a trailing blank or, in links and relations,
// a "(" (the referenced table follows in parentheses).
bool IsWritableOldName(const std::string& name, int level, bool referencesTable);

// Cuts a UTF-8 text to at most n characters.
std::string CutToChars(const std::string& text, size_t n);
size_t CharCount(std::string_view text);

}  // namespace traxel
