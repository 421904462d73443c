/*
 * Turns typed text into numbers, truth values and bytes, and values back into text. Decimal
 * numbers are read in two stages: the separators are first brought into one plain form, then the
 * number at the start is measured and only that piece is parsed. Whole numbers are read digit by
 * digit on a path of their own, which the truth-value test falls back on when no yes word matches.
 */
#include "util/ValueText.h"

#include <climits>
#include <cstdlib>

#include "platform/TFormatSettings.h"
#include "platform/Number.h"
#include "util/TextSearch.h"
#include "util/Tokens.h"

namespace traxel {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The result -1 marks a character that is no hexadecimal digit; the callers use it as their signal
// to stop.
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

size_t SkipBlanks(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    return i;
}

// Length of the longest decimal number (sign, digits, ".", digits, exponent)
// at the start of the text, after leading blanks; 0 when there is none.
size_t NumberPrefixLength(std::string_view t) {
    // The returned length includes the leading blanks, so the caller has to take them off again: "
    // -1.5e3x" gives 8, of which 2 are blanks.
    size_t i = SkipBlanks(t);
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t digits = 0;
    while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        size_t j = i + 1, frac = 0;
        while (j < t.size() && IsDigit(t[j])) ++j, ++frac;
        // One digit on either side of the point is enough, so "5." and ".5" are numbers while a
        // lone "." is not.
        if (digits + frac > 0) {
            i = j;
            digits += frac;
        }
    }
    if (digits == 0) return 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
        size_t exp = 0;
        while (j < t.size() && IsDigit(t[j])) ++j, ++exp;
        // An exponent without digits is left out: "5em" is read as 5.
        if (exp > 0) i = j;
    }
    return i;
}

double ReadLeadingNumber(const std::string& t) {
    size_t n = NumberPrefixLength(t);
    if (n == 0) return 0;
    const size_t from = SkipBlanks(t);
    const std::string number = t.substr(from, n - from);
    double value = 0;
    // The prefix is a plain decimal number; only a magnitude beyond the
    // double range fails, and then the number is not read at all.
    ParseDecimal(number, value);
    return value;
}

// The comma and thousands rules shared by TextToNumber and TextToFloat.
std::string NormalizeDecimalText(std::string_view text, char extraDecimalSeparator) {
    std::string t(text);
    // Commas have to become points before the loop below drops the remaining ones, or a decimal
    // comma would be lost. "1,234.5" already has a point, so its comma is only dropped and 1234.5
    // is read.
    if (t.find('.') == std::string::npos)
        for (char& c : t)
            if (c == ',') c = '.';
    if (extraDecimalSeparator != '.')
        for (char& c : t)
            if (c == extraDecimalSeparator) c = '.';
    std::string out;
    out.reserve(t.size());
    for (char c : t)
        if (c != ',' && c != '\'') out += c;
    return out;
}

const char* const kYesWords = "j,ja,o,oui,y,yes,w,wahr,x,true,an,on";

}  // namespace

std::string VarText(const Variant& value) {
    if (value.IsClear()) return "";
    // A value whose conversion throws is treated like an empty one, so callers need no handler of
    // their own.
    try {
        return value.AsString();
    } catch (const Exception&) {
        return "";
    }
}

int LeadingInt(std::string_view text) {
    size_t i = SkipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // "$1F" and "0x1F" are hexadecimal, as in the platform's integer reading.
    int base = 10;
    auto hexDigitAt = [&](size_t k) { return k < text.size() && HexDigitValue(text[k]) >= 0; };
    // A prefix counts only when a hexadecimal digit follows. Otherwise the base stays 10, and
    // "0xZ" is read as the 0 before the "x".
    if (i < text.size() && text[i] == '$' && hexDigitAt(i + 1)) {
        base = 16;
        i += 1;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && hexDigitAt(i + 2)) {
        base = 16;
        i += 2;
    }
    int64_t value = 0;
    // The negative range reaches one further than the positive one, so "-2147483648" is read in
    // full. The negation is done in 64 bits because it would overflow an int.
    const int64_t limit = negative ? -int64_t(INT_MIN) : INT_MAX;
    for (; i < text.size(); ++i) {
        int digit = base == 16 ? HexDigitValue(text[i]) : (IsDigit(text[i]) ? text[i] - '0' : -1);
        if (digit < 0) break;
        // value never exceeds the limit, so this step cannot overflow 64 bits. For "2147483648"
        // the last digit would pass INT_MAX, and the result is 214748364.
        int64_t next = value * base + digit;
        if (next > limit) break;  // the reading fails here: keep what came before
        value = next;
    }
    return int(negative ? -value : value);
}

double TextToNumber(std::string_view text) { return ReadLeadingNumber(NormalizeDecimalText(text, '.')); }

double TextToFloat(std::string_view text) {
    return ReadLeadingNumber(NormalizeDecimalText(text, FormatSettings().DecimalSeparator));
}

bool TextToBool(std::string_view text) {
    if (text.empty() || text == "0") return false;
    std::string lower = FoldCaseSameLength(text);
    // The yes words are all lower case, which is why the folded text is compared. The whole text
    // must equal a word, so "ja!" does not match and falls through to LeadingInt, which gives 0
    // and thus false.
    for (const std::string& word : SplitTokens(kYesWords, ","))
        if (lower == word) return true;
    return LeadingInt(text) != 0;
}

// Token counts from 1, so "Ja,Nein" gives "Ja" for true and "Nein" for false; a pair without a
// second entry gives an empty text for false.
std::string BoolWord(bool flag, std::string_view pair) { return Token(pair, ",", flag ? 1 : 2); }

std::string FormatDecimal(double value) {
    // A comma in the formatted number becomes a point, so the result does not depend on which of
    // the two FormatFixed writes.
    std::string s = ReplaceText(FormatFixed(value, 2), ",", ".");
    return s.empty() ? "0.00" : s;
}

std::string FormatDecimal(const std::string& text) { return FormatDecimal(TextToNumber(text)); }

std::string BytesToHex(std::string_view bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        // Without the cast a signed char of 0x80 or above would shift to a negative index into
        // kDigits.
        uint8_t b = uint8_t(c);
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

std::string BytesToHex(const Bytes& bytes) {
    return BytesToHex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Bytes HexToBytes(std::string_view text) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    Bytes out;
    out.reserve(text.size() / 2);
    // Testing i + 1 leaves out an odd last digit: "0x1F2" gives the single byte 1F. It also avoids
    // subtracting from the size of an empty text.
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        int hi = HexDigitValue(text[i]), lo = HexDigitValue(text[i + 1]);
        // Bytes read before the bad pair are kept, so "12G4" gives just the byte 12.
        if (hi < 0 || lo < 0) break;
        out.push_back(uint8_t(hi << 4 | lo));
    }
    return out;
}

}  // namespace traxel
