/*
 * Derives cipher keys from passwords and applies the reversible header scramble. Both key
 * functions first convert to UTF-16, so the result depends on code units rather than on UTF-8
 * bytes.
 */
#include "tsr/crypt/TsrPasswordKey.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <bit>

#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "tsr/crypt/TsrFastCipherConstants.h"

namespace traxel {

uint32_t MakeKeyNumber(const std::string& text) {
    std::u16string units = Utf8ToUtf16(text);
    uint32_t acc = kTsrKeyNumberStart;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t unit = units[i];
        bool oddPosition = (i % 2) == 0;  // position i + 1 is odd
        // For "A" the sum is 0x5A3C96E1 + 0x00410000 = 0x5A7D96E1, and the rotation gives
        // 0xE15A7D96. Overflow wraps.
        acc += oddPosition ? (unit << 16) : unit;
        acc = std::rotr(acc, 8);
    }
    return acc;
}

TTsrPasswordDigest PasswordDigest(const std::string& password) {
    std::u16string units = Utf8ToUtf16(password);
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t u : units) {
        // Split by hand, low byte first, so the digest does not depend on the machine's byte
        // order.
        bytes.push_back(char(u & 0xFF));
        bytes.push_back(char(u >> 8));
    }
    TTsrPasswordDigest digest{};
    unsigned int len = 0;
    bool ok = EVP_Digest(bytes.data(), bytes.size(), digest.data(), &len, EVP_md5(), nullptr) == 1;
    // Wiped before the check, so the copy is also cleared when the digest fails and the exception
    // is thrown.
    OPENSSL_cleanse(bytes.data(), bytes.size());
    if (!ok || len != digest.size()) throw Exception("MD5 digest is not available");
    return digest;
}

std::string ScramblePassword(const std::string& bytes) {
    // The bytes 0x41 0x42 become 0xBD 0xBE.
    std::string out(bytes.rbegin(), bytes.rend());
    for (char& c : out) c = char(~uint8_t(c));
    return out;
}

std::u16string ScramblePassword16(const std::u16string& units) {
    std::u16string out(units.rbegin(), units.rend());
    for (char16_t& u : out) u = char16_t(u ^ 0xFFFF);
    return out;
}

}  // namespace traxel
