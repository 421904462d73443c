#pragma once
// The strings by which a reader tells a right password from a wrong one
// without decoding any record. Both are 40 UTF-16 characters of random
// lowercase letters, enciphered with the table's cipher:
// - level 5: the check string at the start of the definition block, with
//   fixed letters at fixed positions;
// - level 4: the verification block, whose characters 7 and 31 hold the
//   record size and the column count.
#include <cstdint>
#include <random>
#include <string>

namespace traxel {

inline constexpr size_t kTsrCheckStringLength = 40;

// The level-5 check letters and their positions (counted from 0).
struct TTsrCheckLetter {
    size_t Position;
    char16_t Letter;
};
inline constexpr TTsrCheckLetter kTsrCheckLetters[3] = {{5, u'k'}, {19, u'q'}, {33, u'z'}};

std::u16string MakeCheckString(std::mt19937& rng);
bool IsValidCheckString(const std::u16string& text);

inline constexpr size_t kTsrVerifyRecordSizeChar = 7;
inline constexpr size_t kTsrVerifyColumnCountChar = 31;

std::u16string MakeVerificationString(std::mt19937& rng, int recordSize, int columnCount);
bool IsValidVerificationString(const std::u16string& text, int recordSize, int columnCount);

}  // namespace traxel
