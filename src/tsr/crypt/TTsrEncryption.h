#pragma once
// The cipher of a table. The data file, the memo and BLOB files and the
// header reader call it once per unit they read or write (a record, a block,
// the definition block); every unit starts from the cipher's initial state,
// so units can be read in any order.
#include <cstddef>
#include <cstdint>

namespace traxel {

// The six ways a table can be protected; the number is the one stored in a
// level-5 header and used in messages.
enum class TTsrEncryptionType : uint8_t {
    None = 1,          // no protection
    PasswordOnly = 2,  // password checked, data in the clear
    Classic = 3,       // password and numeric code, fast cipher keyed by the code
    Fast = 4,          // fast cipher keyed by the password
    Blowfish = 5,
    Rijndael = 6
};

class TTsrEncryption {
public:
    virtual ~TTsrEncryption() = default;
    // Both transform the bytes in place and keep the length.
    virtual void Encrypt(uint8_t* buffer, size_t length) const = 0;
    virtual void Decrypt(uint8_t* buffer, size_t length) const = 0;
    // True for the identity, so callers may skip copies.
    virtual bool IsIdentity() const { return false; }
};

class TTsrNoEncryption : public TTsrEncryption {
public:
    void Encrypt(uint8_t*, size_t) const override {}
    void Decrypt(uint8_t*, size_t) const override {}
    bool IsIdentity() const override { return true; }
};

}  // namespace traxel
