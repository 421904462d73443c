#pragma once
// Keys made from passwords, and the scramble under which a password is kept
// in a table header. Passwords arrive as UTF-8; the key functions work on
// their UTF-16 code units.
#include <array>
#include <cstdint>
#include <string>

namespace traxel {

// The key number of the fast cipher: the accumulator starts at
// kTsrKeyNumberStart; for each code unit at 1-based position i it adds the
// unit (shifted left 16 bits when i is odd) and rotates right by 8 bits.
uint32_t MakeKeyNumber(const std::string& text);

// MD5 of the password's UTF-16 little-endian code units: the 128-bit key of
// the block ciphers.
using TTsrPasswordDigest = std::array<uint8_t, 16>;
TTsrPasswordDigest PasswordDigest(const std::string& password);

// 8-bit scramble of the level 1-4 password field: reverse the bytes and
// complement each. Its own inverse.
std::string ScramblePassword(const std::string& bytes);
// 16-bit scramble of the level-5 password field: reverse the code units and
// complement each unit (xor 0xFFFF). Its own inverse.
std::u16string ScramblePassword16(const std::u16string& units);

}  // namespace traxel
