#pragma once
// Numbers as text, the platform's way: "." as decimal separator, no
// thousands separator, the shortest text that reads back to the same double
// with at most 15 significant digits.
#include <cstdint>
#include <string>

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

}  // namespace traxel
