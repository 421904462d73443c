/*
 * Builds and tests the two kinds of 40-character strings that show whether a password fits. Both
 * makers start from random letters and overwrite a few fixed positions, and the validators look at
 * those positions alone.
 */
#include "tsr/crypt/TsrCheckString.h"

namespace traxel {

namespace {

std::u16string RandomLetters(std::mt19937& rng) {
    std::uniform_int_distribution<int> letter(0, 25);
    std::u16string s(kTsrCheckStringLength, u'a');
    for (auto& c : s) c = char16_t(u'a' + letter(rng));
    return s;
}

}  // namespace

std::u16string MakeCheckString(std::mt19937& rng) {
    std::u16string s = RandomLetters(rng);
    for (const auto& l : kTsrCheckLetters) s[l.Position] = l.Letter;
    return s;
}

bool IsValidCheckString(const std::u16string& text) {
    // The length is tested first because the loop indexes up to position 33.
    if (text.size() != kTsrCheckStringLength) return false;
    for (const auto& l : kTsrCheckLetters)
        if (text[l.Position] != l.Letter) return false;
    return true;
}

std::u16string MakeVerificationString(std::mt19937& rng, int recordSize, int columnCount) {
    std::u16string s = RandomLetters(rng);
    // Keeps the low 16 bits; the validator narrows its arguments the same way, so a value above
    // 65535 still matches itself.
    s[kTsrVerifyRecordSizeChar] = char16_t(recordSize);
    s[kTsrVerifyColumnCountChar] = char16_t(columnCount);
    return s;
}

bool IsValidVerificationString(const std::u16string& text, int recordSize, int columnCount) {
    return text.size() == kTsrCheckStringLength && text[kTsrVerifyRecordSizeChar] == char16_t(recordSize) &&
           text[kTsrVerifyColumnCountChar] == char16_t(columnCount);
}

}  // namespace traxel
