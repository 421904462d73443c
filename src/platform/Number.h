#pragma once
// Numbers as text, the platform's way: "." as decimal separator, no
// thousands separator, the shortest text that reads back to the same double
// with at most 15 significant digits.
//
// Every conversion here goes through std::to_chars/std::from_chars, never
// through the C library's printf/strtod family: those follow the process
// locale, and a desktop program adopts the user's (a German desktop writes
// 12,5), so "12.5" would read as 12 and numbers would be written with ",".
#include <cstdint>
#include <string>
#include <string_view>

namespace traxel {

std::string FloatToStr(double value);
std::string IntToStr(int64_t value);
// Currency values are integers scaled by 10000 (four decimals).
std::string CurrToStr(int64_t scaled);
// Strict readings of the whole text (leading/trailing blanks allowed).
bool TryStrToInt64(const std::string& text, int64_t& out);
bool TryStrToFloat(const std::string& text, double& out, char decimalSeparator = '.');
// Formats with a classic "0.00"-style pattern: count of decimals after ".".
std::string FormatFixed(double value, int decimals);
// The shortest text of at most maxDigits significant digits that reads back
// to the value (printf's "%g" form), always with "." as separator.
std::string ShortestGeneral(double value, int maxDigits);
// Reads the decimal number that fills the whole view ("." as separator, an
// optional sign and exponent); false for anything else, also out of range.
bool ParseDecimal(std::string_view text, double& out);

}  // namespace traxel
