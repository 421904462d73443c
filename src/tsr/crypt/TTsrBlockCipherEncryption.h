#pragma once
// Block ciphers in CBC mode over one unit at a time. The key is the MD5
// digest of the password's UTF-16 code units; the initial vector is the
// encipherment of an all-zero block; every unit starts again from that
// vector. A tail shorter than a block is XORed with the encipherment of the
// chain value, which works the same in both directions and keeps the
// unit's length.
#include <array>
#include <memory>
#include <string>

#include "tsr/crypt/TTsrEncryption.h"

namespace traxel {

class TTsrBlockCipherEncryption : public TTsrEncryption {
public:
    void Encrypt(uint8_t* buffer, size_t length) const override;
    void Decrypt(uint8_t* buffer, size_t length) const override;
    size_t BlockSize() const { return blockSize_; }

protected:
    explicit TTsrBlockCipherEncryption(size_t blockSize) : blockSize_(blockSize) {}
    // Computes the initial vector; derived constructors call it once their
    // key schedule is set up.
    void InitVector();
    virtual void EncipherBlock(const uint8_t* in, uint8_t* out) const = 0;
    virtual void DecipherBlock(const uint8_t* in, uint8_t* out) const = 0;

private:
    static constexpr size_t kMaxBlock = 16;
    size_t blockSize_;
    std::array<uint8_t, kMaxBlock> initVector_{};
};

class TTsrBlowfishEncryption : public TTsrBlockCipherEncryption {
public:
    explicit TTsrBlowfishEncryption(const std::string& password);
    ~TTsrBlowfishEncryption() override;

protected:
    void EncipherBlock(const uint8_t* in, uint8_t* out) const override;
    void DecipherBlock(const uint8_t* in, uint8_t* out) const override;

private:
    struct Schedule;
    std::unique_ptr<Schedule> schedule_;
};

class TTsrRijndaelEncryption : public TTsrBlockCipherEncryption {
public:
    explicit TTsrRijndaelEncryption(const std::string& password);
    ~TTsrRijndaelEncryption() override;

protected:
    void EncipherBlock(const uint8_t* in, uint8_t* out) const override;
    void DecipherBlock(const uint8_t* in, uint8_t* out) const override;

private:
    struct Schedule;
    std::unique_ptr<Schedule> schedule_;
};

}  // namespace traxel
