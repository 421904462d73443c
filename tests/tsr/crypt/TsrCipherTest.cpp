// The table ciphers: every type round-trips units of any length, block
// ciphers chain as CBC from the enciphered zero block, the fast cipher's
// keystream depends on the cipher bytes before it, and the password
// scrambles and key numbers follow their rules.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>
#include <openssl/aes.h>
#include <openssl/blowfish.h>
#include <openssl/evp.h>

#include <bit>
#include <algorithm>
#include <random>

#include "platform/ByteIO.h"
#include "tsr/crypt/TTsrBlockCipherEncryption.h"
#include "tsr/crypt/TTsrFastEncryption.h"
#include "tsr/crypt/TsrPasswordKey.h"

using namespace traxel;

namespace {

// A fixed seed gives the same bytes on each run, so a failure can be repeated.
Bytes RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = uint8_t(rng());
    return b;
}

// The position in this list is the cipher number in the failure messages. The fast cipher appears
// twice so that key 0 is covered as well.
std::vector<std::unique_ptr<TTsrEncryption>> AllCiphers() {
    std::vector<std::unique_ptr<TTsrEncryption>> v;
    v.push_back(std::make_unique<TTsrNoEncryption>());
    v.push_back(std::make_unique<TTsrFastEncryption>(0x12345678u));
    v.push_back(std::make_unique<TTsrFastEncryption>(0u));
    v.push_back(std::make_unique<TTsrBlowfishEncryption>("geheim"));
    v.push_back(std::make_unique<TTsrRijndaelEncryption>("Schlüssel"));
    return v;
}

}  // namespace

TEST(TsrCipher, EveryCipherRoundTripsUnitsOfAnyLength) {
    // The lengths sit on and around the block sizes 8 and 16, to reach the cases without a tail,
    // with a tail, and shorter than one block. Length 0 must be accepted too.
    const size_t lengths[] = {0, 1, 5, 7, 8, 9, 13, 15, 16, 17, 31, 100, 256, 4096};
    auto ciphers = AllCiphers();
    for (size_t c = 0; c < ciphers.size(); ++c) {
        for (size_t n : lengths) {
            Bytes plain = RandomBytes(n, uint32_t(n * 7 + c));
            Bytes unit = plain;
            ciphers[c]->Encrypt(unit.data(), unit.size());
            // A very short unit may come out unchanged by chance, about 1 in 256 for a single
            // byte. From four bytes on this is too rare to matter.
            if (!ciphers[c]->IsIdentity() && n >= 4) {
                EXPECT_NE(unit, plain) << "cipher " << c << " len " << n;
            }
            // The same object enciphers the same data a second time. If chaining state were
            // carried over from the previous unit, the results would differ and units could not be
            // read in any order.
            Bytes again = plain;
            ciphers[c]->Encrypt(again.data(), again.size());
            EXPECT_EQ(unit, again) << "every unit starts from the initial state";
            ciphers[c]->Decrypt(unit.data(), unit.size());
            EXPECT_EQ(unit, plain) << "cipher " << c << " len " << n;
        }
    }
}

TEST(TsrCipher, WrongKeyDoesNotRecoverPlainText) {
    Bytes plain = RandomBytes(64, 3);
    struct Pair {
        std::unique_ptr<TTsrEncryption> Right, Wrong;
    };
    // The passwords differ in their last letter only. The fast cipher takes a number, so its
    // passwords go through MakeKeyNumber first.
    std::vector<Pair> pairs;
    pairs.push_back({std::make_unique<TTsrFastEncryption>(MakeKeyNumber("abc")),
                     std::make_unique<TTsrFastEncryption>(MakeKeyNumber("abd"))});
    pairs.push_back({std::make_unique<TTsrBlowfishEncryption>("abc"), std::make_unique<TTsrBlowfishEncryption>("abd")});
    pairs.push_back({std::make_unique<TTsrRijndaelEncryption>("abc"), std::make_unique<TTsrRijndaelEncryption>("abd")});
    for (auto& p : pairs) {
        Bytes unit = plain;
        p.Right->Encrypt(unit.data(), unit.size());
        p.Wrong->Decrypt(unit.data(), unit.size());
        // A wrong key shows up only as different bytes, which is why a table needs a check of its
        // own to refuse a password.
        EXPECT_NE(unit, plain);
    }
}

TEST(TsrCipher, FastKeystreamDependsOnEveryEarlierCipherByte) {
    // Within one pass the keystream byte at i is cipher[i] - plain[i]. Change
    // one plain byte at j: the keystream up to j stays, after j it changes.
    const size_t n = 200;
    // Each pass is run alone; in the full cipher the passes would mix and the dependence could not
    // be seen byte by byte.
    for (size_t pass = 0; pass < 3; ++pass) {
        for (size_t j : {0u, 1u, 57u, 150u}) {
            Bytes a = RandomBytes(n, 11);
            Bytes b = a;
            // One flipped bit is enough, since the plain byte at j changes the cipher byte at j
            // and through it everything that follows.
            b[j] ^= 0x01;
            Bytes ca = a, cb = b;
            TTsrFastEncryption::RunPass(ca.data(), n, 0xCAFEBABEu, kTsrFastPasses[pass], false, false);
            TTsrFastEncryption::RunPass(cb.data(), n, 0xCAFEBABEu, kTsrFastPasses[pass], false, false);
            size_t differing = 0;
            for (size_t i = 0; i < n; ++i) {
                // The cast wraps the difference modulo 256: cipher 0x05 and plain 0xF0 give 0x15.
                uint8_t ka = uint8_t(ca[i] - a[i]);
                uint8_t kb = uint8_t(cb[i] - b[i]);
                // Byte j itself is included, because its keystream is made from the cipher bytes
                // before it and not from its own plain byte.
                if (i <= j) {
                    EXPECT_EQ(ka, kb) << "pass " << pass << " byte " << i;
                } else if (ka != kb) {
                    ++differing;
                }
            }
            // For j = 150 there are 49 later bytes; 49 / 16 = 3 may collide, so at least 46 must
            // differ.
            size_t after = n - 1 - j;
            // A keystream byte that collides by chance is 1 in 256.
            EXPECT_GE(differing, after - after / 16) << "pass " << pass << " change at " << j;
            // A decipher pass undoes its encipher pass.
            TTsrFastEncryption::RunPass(cb.data(), n, 0xCAFEBABEu, kTsrFastPasses[pass], false, true);
            EXPECT_EQ(cb, b);
        }
    }
}

TEST(TsrCipher, FastCipherSpreadsAChangeOverTheWholeUnit) {
    // The backward pass carries a change at the end to the front.
    Bytes a(32, 0), b(32, 0);
    // The units differ in the last byte only. A cipher that ran just from front to back would
    // leave byte 0 the same in both.
    b[31] = 1;
    TTsrFastEncryption c(MakeKeyNumber("x"));
    c.Encrypt(a.data(), a.size());
    c.Encrypt(b.data(), b.size());
    EXPECT_NE(a[0], b[0]);
}

TEST(TsrCipher, RijndaelFullBlocksAreStandardCbcFromEncipheredZeroBlock) {
    TTsrPasswordDigest key = PasswordDigest("pass");
    AES_KEY k;
    // The 16-byte password digest is used directly as the 128-bit key.
    AES_set_encrypt_key(key.data(), 128, &k);
    uint8_t zero[16] = {}, iv[16];
    // The start vector is not stored anywhere: it is the zero block enciphered with the same key,
    // so a reader can compute it again.
    AES_encrypt(zero, iv, &k);
    // 48 bytes are exactly three blocks, which keeps the tail rule out of this comparison.
    Bytes plain = RandomBytes(48, 5);
    Bytes expected(48);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key.data(), iv);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int outl = 0;
    // With whole blocks and padding off, this call gives out all 48 bytes, so no final call is
    // needed. The check of outl confirms it.
    EVP_EncryptUpdate(ctx, expected.data(), &outl, plain.data(), int(plain.size()));
    EVP_CIPHER_CTX_free(ctx);
    ASSERT_EQ(outl, 48);
    Bytes unit = plain;
    TTsrRijndaelEncryption("pass").Encrypt(unit.data(), unit.size());
    EXPECT_EQ(unit, expected);
}

TEST(TsrCipher, BlowfishThirteenByteRecordIsOneBlockAndATail) {
    TTsrPasswordDigest key = PasswordDigest("pw");
    BF_KEY k;
    BF_set_key(&k, 16, key.data());
    uint8_t zero[8] = {}, iv[8];
    BF_ecb_encrypt(zero, iv, &k, BF_ENCRYPT);
    Bytes plain = RandomBytes(13, 9);
    uint8_t block[8], c0[8], pad[8];
    // The first block is chained with the enciphered zero block in place of a previous cipher
    // block.
    for (int i = 0; i < 8; ++i) block[i] = plain[i] ^ iv[i];
    BF_ecb_encrypt(block, c0, &k, BF_ENCRYPT);
    // The five bytes left over cannot fill a block. The last cipher block is enciphered once more
    // and its first five bytes are XORed onto the tail, so the unit keeps its 13 bytes.
    BF_ecb_encrypt(c0, pad, &k, BF_ENCRYPT);
    Bytes unit = plain;
    TTsrBlowfishEncryption cipher("pw");
    cipher.Encrypt(unit.data(), unit.size());
    ASSERT_EQ(unit.size(), 13u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(unit[i], c0[i]);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(unit[8 + i], uint8_t(plain[8 + i] ^ pad[i]));
    cipher.Decrypt(unit.data(), unit.size());
    EXPECT_EQ(unit, plain);
}

TEST(TsrCipher, PasswordDigestIsMd5OfUtf16LittleEndianUnits) {
    // "ab" as UTF-16LE is 61 00 62 00.
    const uint8_t bytes[] = {0x61, 0, 0x62, 0};
    uint8_t expected[16];
    unsigned len = 0;
    // Only the four bytes of the two units go in, with no terminator and no byte order mark.
    EVP_Digest(bytes, 4, expected, &len, EVP_md5(), nullptr);
    TTsrPasswordDigest d = PasswordDigest("ab");
    EXPECT_TRUE(std::equal(d.begin(), d.end(), expected));
}

TEST(TsrCipher, KeyNumberFollowsTheAccumulatorRule) {
    // An empty password does not give 0 but the untouched start value.
    EXPECT_EQ(MakeKeyNumber(""), kTsrKeyNumberStart);
    // The first unit is added to the upper half, 'A' as 0x410000, and the sum is then rotated
    // right by 8 bits.
    uint32_t acc = std::rotr(kTsrKeyNumberStart + (uint32_t('A') << 16), 8);
    EXPECT_EQ(MakeKeyNumber("A"), acc);
    // The second unit goes into the lower half and continues from the value for "A", so the order
    // of the characters matters.
    acc = std::rotr(acc + uint32_t('B'), 8);
    EXPECT_EQ(MakeKeyNumber("AB"), acc);
    // "ä" is one UTF-16 unit 0xE4, not two UTF-8 bytes.
    EXPECT_EQ(MakeKeyNumber("ä"), std::rotr(kTsrKeyNumberStart + (0xE4u << 16), 8));
}

TEST(TsrCipher, ScramblesReverseAndComplementAndAreTheirOwnInverse) {
    // 'a' is 0x61 and 'b' is 0x62, so "ab" becomes 0x9D 0x9E. Reversing twice and complementing
    // twice both cancel out, so one function serves both ways.
    EXPECT_EQ(ScramblePassword("ab"), std::string({char(~'b'), char(~'a')}));
    EXPECT_EQ(ScramblePassword(ScramblePassword("Secret1")), "Secret1");
    std::u16string s = u"Pä";
    std::u16string x = ScramblePassword16(s);
    ASSERT_EQ(x.size(), 2u);
    // The wide form works on whole 16-bit units: 0x00E4 becomes 0xFF1B, with the upper byte
    // complemented as well.
    EXPECT_EQ(x[0], char16_t(0xE4 ^ 0xFFFF));
    EXPECT_EQ(x[1], char16_t('P' ^ 0xFFFF));
    EXPECT_EQ(ScramblePassword16(x), s);
}
