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

// Cuts a UTF-8 text to at most n characters.
std::string CutToChars(const std::string& text, size_t n);
size_t CharCount(std::string_view text);

}  // namespace traxel
