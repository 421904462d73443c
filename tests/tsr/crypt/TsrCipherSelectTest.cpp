// Choosing the cipher from the stored password field or type byte and the
// supplied password.
#include <gtest/gtest.h>

#include "platform/ByteIO.h"

#include "tsr/crypt/TTsrFastEncryption.h"
#include "tsr/crypt/TsrCipherSelect.h"
#include "tsr/crypt/TsrPasswordKey.h"

using namespace traxel;

namespace {

// Field is what the table stores and Supplied is what the user gives. When Ok is false, Type is
// not compared, so the None in those rows is just a filler.
struct ClassicCase {
    const char* Field;
    const char* Supplied;
    int Level;
    bool Ok;
    TTsrEncryptionType Type;
};

}  // namespace

TEST(TsrCipherSelect, ClassicLevelsFollowTheStoredField) {
    // An empty field opens with anything. A cipher marker says nothing about the password itself,
    // so any non-empty one is accepted at this step. Other fields hold the password: it is
    // compared without case below level 4 and exactly at level 4, on ten characters at most, so
    // "Secret1234XY" fits "Secret1234". A part after the semicolon must be a number, negative ones
    // included, and selects Classic.
    const ClassicCase cases[] = {
        {"", "", 3, true, TTsrEncryptionType::None},
        {"", "anything", 3, true, TTsrEncryptionType::None},
        {"_en:td_", "pw", 4, true, TTsrEncryptionType::Fast},
        {"_en:td_", "", 4, false, TTsrEncryptionType::None},
        {"_en:bf_", "pw", 2, true, TTsrEncryptionType::Blowfish},
        {"_en:bf_", "", 2, false, TTsrEncryptionType::None},
        {"_en:rj_", "pw", 4, true, TTsrEncryptionType::Rijndael},
        {"_en:rj", "pw", 4, false, TTsrEncryptionType::None},  // marker compared whole
        {"SECRET", "secret", 3, true, TTsrEncryptionType::PasswordOnly},
        {"SECRET", "Secret", 1, true, TTsrEncryptionType::PasswordOnly},
        {"SECRET", "secrets", 3, false, TTsrEncryptionType::None},
        {"SECRET", "secret;123", 3, true, TTsrEncryptionType::Classic},
        {"SECRET", "secret;-5", 3, true, TTsrEncryptionType::Classic},
        {"SECRET", "secret;abc", 3, false, TTsrEncryptionType::None},
        {"SECRET", "other;123", 3, false, TTsrEncryptionType::None},
        {"ABCDEFGHIJ", "abcdefghijklm;7", 3, true, TTsrEncryptionType::Classic},  // cut to 10
        {"Secret", "Secret", 4, true, TTsrEncryptionType::PasswordOnly},
        {"Secret", "secret", 4, false, TTsrEncryptionType::None},  // level 4: case counts
        {"Secret1234", "Secret1234XY", 4, true, TTsrEncryptionType::PasswordOnly},
    };
    for (const auto& c : cases) {
        TTsrCipherChoice choice;
        bool ok = SelectCipherClassic(c.Field, c.Supplied, c.Level, choice);
        EXPECT_EQ(ok, c.Ok) << c.Field << " / " << c.Supplied << " level " << c.Level;
        if (ok) {
            EXPECT_EQ(choice.Type, c.Type) << c.Field << " / " << c.Supplied;
            // Even None and PasswordOnly bring a cipher object, so callers can use it without a
            // null check.
            EXPECT_NE(choice.Cipher, nullptr);
        }
    }
}

TEST(TsrCipherSelect, ClassicCodeIsTheFastCipherKey) {
    TTsrCipherChoice choice;
    ASSERT_TRUE(SelectCipherClassic("PW", "pw;4711", 3, choice));
    // Classic has no cipher class of its own; it uses the fast cipher with the number after the
    // semicolon as key.
    auto* fast = dynamic_cast<TTsrFastEncryption*>(choice.Cipher.get());
    ASSERT_NE(fast, nullptr);
    EXPECT_EQ(fast->Key(), 4711u);
}

// Types 0 and 7 lie outside the known range and are refused whatever the password. Types 2 and 6
// refuse an empty password, and type 3 needs a code after the semicolon, which may be plain text
// here.
TEST(TsrCipherSelect, Level5TypeByteDecides) {
    struct Case {
        uint8_t Type;
        const char* Supplied;
        bool Ok;
    } cases[] = {
        {1, "", true}, {2, "", false}, {2, "pw", true}, {3, "pw", false}, {3, "pw;code", true},
        {4, "pw", true}, {5, "pw", true}, {6, "pw", true}, {6, "", false}, {0, "pw", false}, {7, "pw", false},
    };
    for (const auto& c : cases) {
        TTsrCipherChoice choice;
        EXPECT_EQ(SelectCipherLevel5(c.Type, c.Supplied, choice), c.Ok) << int(c.Type) << " " << c.Supplied;
    }
    TTsrCipherChoice choice;
    ASSERT_TRUE(SelectCipherLevel5(3, "pw;code", choice));
    // At level 5 the code is turned into a key by MakeKeyNumber instead of being read as a number.
    // The cast to a reference throws if the cipher is of another class, which fails the test.
    EXPECT_EQ(dynamic_cast<TTsrFastEncryption&>(*choice.Cipher).Key(), MakeKeyNumber("code"));
}

TEST(TsrCipherSelect, WritersGetTheCipherReadersChoose) {
    // 40 bytes are five Blowfish blocks but two and a half Rijndael blocks, so the tail handling
    // is covered too.
    Bytes plain(40, 0x41);
    for (auto type : {TTsrEncryptionType::Fast, TTsrEncryptionType::Blowfish, TTsrEncryptionType::Rijndael}) {
        auto writer = MakeCipherForType(type, "pw", 4);
        TTsrCipherChoice reader;
        // The enum value doubles as the type byte. The writer is made for level 4 and the reader
        // for level 5, so both must derive the same key from "pw".
        ASSERT_TRUE(SelectCipherLevel5(uint8_t(type), "pw", reader));
        Bytes unit = plain;
        writer->Encrypt(unit.data(), unit.size());
        reader.Cipher->Decrypt(unit.data(), unit.size());
        EXPECT_EQ(unit, plain);
    }
    // "x" is not a number, so level 3 can make no key and returns null; level 5 accepts it as
    // text.
    EXPECT_EQ(MakeCipherForType(TTsrEncryptionType::Classic, "pw;x", 3), nullptr);
    EXPECT_NE(MakeCipherForType(TTsrEncryptionType::Classic, "pw;x", 5), nullptr);
}
