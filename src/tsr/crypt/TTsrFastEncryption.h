#pragma once
// The engine's own stream cipher, keyed by a 32-bit key number. A unit is
// enciphered in three passes (forward, backward, forward), each with its own
// constants. Within a pass every cipher byte is fed back into the state, so
// each keystream byte depends on all cipher bytes before it in the pass.
#include "tsr/crypt/TTsrEncryption.h"
#include "tsr/crypt/TsrFastCipherConstants.h"

namespace traxel {

class TTsrFastEncryption : public TTsrEncryption {
public:
    explicit TTsrFastEncryption(uint32_t keyNumber) : key_(keyNumber) {}
    void Encrypt(uint8_t* buffer, size_t length) const override;
    void Decrypt(uint8_t* buffer, size_t length) const override;
    uint32_t Key() const { return key_; }

    // One pass over the buffer. Enciphering adds the keystream byte,
    // deciphering subtracts it; both feed the cipher byte into the state.
    // Public so the keystream's dependence can be checked directly.
    static void RunPass(uint8_t* buffer, size_t length, uint32_t key, const TTsrFastPassConstants& c,
                        bool backward, bool decipher);

private:
    uint32_t key_;
};

}  // namespace traxel
