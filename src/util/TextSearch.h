#pragma once
// Searching, comparing and replacing inside texts. Texts are UTF-8; the
// comparisons that ignore letter case use the platform's case mapping of the
// Windows-1252 characters. Positions are 1-based byte positions into the
// UTF-8 text (0 = not found), so they can be used directly to cut the text.
#include <string>
#include <string_view>

namespace traxel {

// Position of part in text ignoring case; 0 when not found or either is empty.
size_t PosText(std::string_view part, std::string_view text);
// Position of the last occurrence of part, ignoring case; 0 when none.
size_t LastPosText(std::string_view part, std::string_view text);
// Like PosText, searching only after the first skip bytes; the result still
// counts from the start of the whole text.
size_t PosTextFrom(std::string_view part, std::string_view text, size_t skip);
// True when "," + item + "," occurs in "," + list + "," (whole entries).
bool InList(std::string_view item, std::string_view list, bool ignoreCase = false);
// Every character is a decimal digit; an empty text counts as digits.
bool IsDigits(std::string_view text);
// Removes every occurrence of part, also those that a removal creates.
std::string RemoveAll(std::string_view text, std::string_view part);
// Replaces every occurrence of oldPart, case-sensitive unless asked.
std::string ReplaceText(std::string_view text, std::string_view oldPart, std::string_view newPart,
                        bool ignoreCase = false);
// Removes the separator from the start as often as it occurs there, and
// from the end likewise.
std::string TrimSeparators(std::string_view text, std::string_view separator);
// Appends the character until the text is width characters long; never cuts.
std::string PadRight(std::string_view text, size_t width, char fill = ' ');

// Lower-cases the text without changing its byte length: a character whose
// lower-case form would need another number of bytes (only possible for
// malformed UTF-8) is left as it is. Byte positions in the result are the
// positions in the original, which the searches above rely on.
std::string FoldCaseSameLength(std::string_view text);
// Number of characters (code points) of a UTF-8 text.
size_t Utf8Length(std::string_view text);

}  // namespace traxel
