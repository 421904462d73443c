#pragma once
// Choosing a table's cipher from what its header stores and the password the
// opener supplies. A failed choice is a wrong password; the caller turns it
// into the "credentials are invalid" reason. Writers use the same functions
// so that a table is always written with the cipher that reads it.
#include <memory>
#include <string>

#include "tsr/crypt/TTsrEncryption.h"

namespace traxel {

// Markers that the level 1-4 password field holds for the enciphered types.
inline constexpr const char* kTsrMarkerFast = "_en:td_";
inline constexpr const char* kTsrMarkerBlowfish = "_en:bf_";
inline constexpr const char* kTsrMarkerRijndael = "_en:rj_";
// The password field of levels 1-4 holds at most this many 8-bit characters.
inline constexpr size_t kTsrPasswordFieldLength = 10;

struct TTsrCipherChoice {
    TTsrEncryptionType Type = TTsrEncryptionType::None;
    std::unique_ptr<TTsrEncryption> Cipher;
};

// Levels 1-4. field: the unscrambled password field (8-bit ANSI text);
// supplied: the opener's password (UTF-8). Returns false on a wrong or
// missing password. The header checks that follow (verification block,
// plausible first record) are the caller's.
bool SelectCipherClassic(const std::string& field, const std::string& supplied, int level, TTsrCipherChoice& out);

// Level 5. typeByte: the header's encryption type. For type 2 the caller
// still compares the stored password with the supplied one; for type 3 the
// supplied text is the password, ";" and the code. A type outside 1-6 has
// no cipher and fails.
bool SelectCipherLevel5(uint8_t typeByte, const std::string& supplied, TTsrCipherChoice& out);

// The cipher of a type for a given password (UTF-8), as writers need it.
// Type 3 takes "password;code" like the readers. Returns nullptr when the
// password does not fit the type.
std::unique_ptr<TTsrEncryption> MakeCipherForType(TTsrEncryptionType type, const std::string& password, int level);

}  // namespace traxel
