#pragma once
// Reading numbers and booleans from text the way German-speaking users type
// them ("1'234,50", "Ja"), and writing values as text. None of these raises
// an error: a text that cannot be read gives 0 (or false, or empty).
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ByteIO.h"
#include "platform/Variant.h"

namespace traxel {

// The value as text; empty for null, empty and values without a text form.
std::string VarText(const Variant& value);

// The whole number the text starts with: leading blanks, a sign and the
// hexadecimal prefixes "$" and "0x" are allowed; reading stops at the first character that does not belong to the
// number (and before a digit that would overflow); 0 when the text does not
// start with a number. "2005a" gives 2005.
int LeadingInt(std::string_view text);

// A decimal number: without a "." every "," is the decimal separator; then
// every "," and apostrophe (thousands separators) is dropped and the longest
// number at the start of the rest is read. "1'234,50" gives 1234.5.
double TextToNumber(std::string_view text);
// As TextToNumber, also accepting the platform's own decimal separator.
double TextToFloat(std::string_view text);

// False for "" and "0"; true for the yes words (j, ja, o, oui, y, yes, w,
// wahr, x, true, an, on, any letter case); otherwise true exactly when the
// text starts with a non-zero number.
bool TextToBool(std::string_view text);
// The first entry of the comma pair for true, the second for false.
std::string BoolWord(bool flag, std::string_view pair = "1,0");

// Exactly two decimals with "." as separator.
std::string FormatDecimal(double value);
// The text read with TextToNumber, then formatted as above.
std::string FormatDecimal(const std::string& text);

// Two upper-case hexadecimal digits per byte.
std::string BytesToHex(const Bytes& bytes);
std::string BytesToHex(std::string_view bytes);
// A leading "0x" is dropped; pairs of hexadecimal digits become bytes; an
// odd last digit is ignored; reading stops at the first pair that is not
// hexadecimal.
Bytes HexToBytes(std::string_view text);

}  // namespace traxel
