#pragma once
// Cutting blanks from both ends of a text. What counts as a blank differs
// with where the text comes from, so every helper names its set:
// - spaces and tabs: one line of a settings file, a field list entry, a
//   number typed into a field (a line end there is part of the value);
// - spaces, tabs and line ends: texts that may span lines, such as a value
//   given to the SQL layer or a default expression;
// - every white-space character of the C locale (space, \t, \n, \v, \f,
//   \r): names read from a table header written by another program.
#include <string>
#include <string_view>

namespace traxel {

inline constexpr std::string_view kSpaceTab = " \t";
inline constexpr std::string_view kSpaceTabLineEnds = " \t\r\n";
inline constexpr std::string_view kCWhiteSpace = " \t\n\v\f\r";

// The text without the leading and trailing characters that are in blanks;
// empty when it holds nothing else.
std::string TrimChars(std::string_view text, std::string_view blanks);

inline std::string TrimSpaceTab(std::string_view text) { return TrimChars(text, kSpaceTab); }
inline std::string TrimSpaceTabLineEnds(std::string_view text) { return TrimChars(text, kSpaceTabLineEnds); }
inline std::string TrimCWhiteSpace(std::string_view text) { return TrimChars(text, kCWhiteSpace); }

}  // namespace traxel
