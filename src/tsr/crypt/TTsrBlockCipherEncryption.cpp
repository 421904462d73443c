// The raw block functions of libcrypto are used on purpose: the table format
// needs single-block operations with our own chaining and tail rule, and the
// Blowfish of the high-level interface lives in a provider that is not
// loaded by default.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "tsr/crypt/TTsrBlockCipherEncryption.h"

#include <openssl/aes.h>
#include <openssl/blowfish.h>
#include <openssl/crypto.h>

#include <cstring>

#include "tsr/crypt/TsrPasswordKey.h"

namespace traxel {

// Must run after the key schedule is filled, since EncipherBlock reads it. It cannot move into the
// base constructor, where the derived override is not yet reachable. With 8-byte blocks only the
// first half of initVector_ is written, and only blockSize_ bytes are ever copied from it.
void TTsrBlockCipherEncryption::InitVector() {
    uint8_t zero[kMaxBlock] = {};
    EncipherBlock(zero, initVector_.data());
}

// Works in place on whole blocks first, then on the tail. With 8-byte blocks and length 20, the
// loop handles offsets 0 and 8, and bytes 16 to 19 are the tail. A unit shorter than one block is
// all tail, and length 0 changes nothing.
void TTsrBlockCipherEncryption::Encrypt(uint8_t* buffer, size_t length) const {
    uint8_t chain[kMaxBlock];
    std::memcpy(chain, initVector_.data(), blockSize_);
    size_t pos = 0;
    for (; pos + blockSize_ <= length; pos += blockSize_) {
        for (size_t i = 0; i < blockSize_; ++i) chain[i] ^= buffer[pos + i];
        EncipherBlock(chain, buffer + pos);
        // The cipher block just written is the chain value for the next block or for the tail.
        std::memcpy(chain, buffer + pos, blockSize_);
    }
    if (pos < length) {
        uint8_t pad[kMaxBlock];
        EncipherBlock(chain, pad);
        for (size_t i = 0; pos + i < length; ++i) buffer[pos + i] ^= pad[i];
    }
}

void TTsrBlockCipherEncryption::Decrypt(uint8_t* buffer, size_t length) const {
    uint8_t chain[kMaxBlock];
    uint8_t plain[kMaxBlock];
    std::memcpy(chain, initVector_.data(), blockSize_);
    size_t pos = 0;
    for (; pos + blockSize_ <= length; pos += blockSize_) {
        // Deciphering goes through plain because the cipher block in the buffer is still needed:
        // it must be saved as the next chain value before the plain text overwrites it.
        DecipherBlock(buffer + pos, plain);
        for (size_t i = 0; i < blockSize_; ++i) plain[i] ^= chain[i];
        std::memcpy(chain, buffer + pos, blockSize_);
        std::memcpy(buffer + pos, plain, blockSize_);
    }
    if (pos < length) {
        uint8_t pad[kMaxBlock];
        // The tail needs EncipherBlock here too. The chain holds the last cipher block, as it did
        // in Encrypt, so the same pad comes out and the XOR cancels.
        EncipherBlock(chain, pad);
        for (size_t i = 0; pos + i < length; ++i) buffer[pos + i] ^= pad[i];
    }
}

// ---- Blowfish: 64-bit blocks, the two 32-bit halves big-endian ----

struct TTsrBlowfishEncryption::Schedule {
    BF_KEY Key;
    // OPENSSL_cleanse is used because a plain memset on memory about to be released may be
    // optimised away.
    ~Schedule() { OPENSSL_cleanse(&Key, sizeof Key); }
};

TTsrBlowfishEncryption::TTsrBlowfishEncryption(const std::string& password)
    : TTsrBlockCipherEncryption(BF_BLOCK), schedule_(std::make_unique<Schedule>()) {
    TTsrPasswordDigest key = PasswordDigest(password);
    // The key length is given in bytes here, 16 for the digest, whereas the AES calls below take
    // it in bits.
    BF_set_key(&schedule_->Key, int(key.size()), key.data());
    OPENSSL_cleanse(key.data(), key.size());
    InitVector();
}

// Defaulted here, where Schedule is a complete type, as unique_ptr needs that to delete it.
TTsrBlowfishEncryption::~TTsrBlowfishEncryption() = default;

void TTsrBlowfishEncryption::EncipherBlock(const uint8_t* in, uint8_t* out) const {
    BF_ecb_encrypt(in, out, &schedule_->Key, BF_ENCRYPT);
}

void TTsrBlowfishEncryption::DecipherBlock(const uint8_t* in, uint8_t* out) const {
    BF_ecb_encrypt(in, out, &schedule_->Key, BF_DECRYPT);
}

// ---- Rijndael with 128-bit blocks and key (AES-128) ----

struct TTsrRijndaelEncryption::Schedule {
    // AES expands a different schedule for each direction. Decrypt needs both, because its tail
    // pad comes from the enciphering one.
    AES_KEY Enc;
    AES_KEY Dec;
    ~Schedule() {
        OPENSSL_cleanse(&Enc, sizeof Enc);
        OPENSSL_cleanse(&Dec, sizeof Dec);
    }
};

TTsrRijndaelEncryption::TTsrRijndaelEncryption(const std::string& password)
    : TTsrBlockCipherEncryption(AES_BLOCK_SIZE), schedule_(std::make_unique<Schedule>()) {
    TTsrPasswordDigest key = PasswordDigest(password);
    AES_set_encrypt_key(key.data(), 128, &schedule_->Enc);
    AES_set_decrypt_key(key.data(), 128, &schedule_->Dec);
    OPENSSL_cleanse(key.data(), key.size());
    InitVector();
}

TTsrRijndaelEncryption::~TTsrRijndaelEncryption() = default;

void TTsrRijndaelEncryption::EncipherBlock(const uint8_t* in, uint8_t* out) const {
    AES_encrypt(in, out, &schedule_->Enc);
}

void TTsrRijndaelEncryption::DecipherBlock(const uint8_t* in, uint8_t* out) const {
    AES_decrypt(in, out, &schedule_->Dec);
}

}  // namespace traxel
