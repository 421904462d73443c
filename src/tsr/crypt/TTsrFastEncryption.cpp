/*
 * Enciphers a buffer in place by running three keystream passes over it, and deciphers it by
 * undoing them in reverse order. Each pass builds its own PassState from the same key and
 * alternates Advance, which yields a keystream byte, with Feed, which mixes the cipher byte back
 * in. No state outlives a pass.
 */
#include "tsr/crypt/TTsrFastEncryption.h"

#include <bit>

namespace traxel {

namespace {

// The running state of one pass: two 16-bit halves taken from the key.
struct PassState {
    uint16_t High;
    uint16_t Low;

    // Sums wrap at 16 bits, and the threshold test uses the already increased Low. With key 1 and
    // the first pass constants, Low becomes 0x9E38 and High 0x7F4A; rotation gives 0xFE95 and
    // 0x3C70; 0x70 has three set bits, so the masks give 0x4B34 and 0x725D; adding Offset makes
    // 0x68BB and the result is 0x68.
    uint8_t Advance(const TTsrFastPassConstants& c) {
        Low = uint16_t(Low + c.IncLow);
        High = uint16_t(High + c.IncHigh + (Low < c.Threshold ? 1 : 0));
        uint32_t s = std::rotl((uint32_t(High) << 16) | Low, 1);
        High = uint16_t(s >> 16);
        Low = uint16_t(s);
        if (std::popcount(unsigned(Low & 0xFF)) & 1) {
            High ^= c.MaskHigh;
            Low ^= c.MaskLow;
        }
        return uint8_t(uint16_t(High + c.Offset) >> 8);
    }
    void Feed(uint8_t cipherByte) {
        Low ^= cipherByte;
        High = uint16_t(High ^ (uint16_t(cipherByte) << 5));
    }
};

}  // namespace

void TTsrFastEncryption::RunPass(uint8_t* buffer, size_t length, uint32_t key, const TTsrFastPassConstants& c,
                                 bool backward, bool decipher) {
    PassState state{uint16_t(key >> 16), uint16_t(key)};
    for (size_t i = 0; i < length; ++i) {
        uint8_t& b = buffer[backward ? length - 1 - i : i];
        uint8_t ks = state.Advance(c);
        uint8_t cipherByte;
        // Both directions must feed the same cipher byte, so it is taken before the subtraction
        // but after the addition. Arithmetic wraps: 0xF0 plus 0x68 gives 0x58, and 0x58 minus 0x68
        // gives 0xF0 again.
        if (decipher) {
            cipherByte = b;
            b = uint8_t(b - ks);
        } else {
            b = uint8_t(b + ks);
            cipherByte = b;
        }
        state.Feed(cipherByte);
    }
}

void TTsrFastEncryption::Encrypt(uint8_t* buffer, size_t length) const {
    RunPass(buffer, length, key_, kTsrFastPasses[0], false, false);
    RunPass(buffer, length, key_, kTsrFastPasses[1], true, false);
    RunPass(buffer, length, key_, kTsrFastPasses[2], false, false);
}

void TTsrFastEncryption::Decrypt(uint8_t* buffer, size_t length) const {
    // The last pass is undone first, but each pass keeps the walking direction it had in Encrypt,
    // or its states would not recur.
    RunPass(buffer, length, key_, kTsrFastPasses[2], false, true);
    RunPass(buffer, length, key_, kTsrFastPasses[1], true, true);
    RunPass(buffer, length, key_, kTsrFastPasses[0], false, true);
}

}  // namespace traxel
