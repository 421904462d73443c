/*
 * Turns a table's stored protection data and a supplied password into a cipher object. The two
 * Select functions serve readers and report a mismatch by returning false, while MakeCipherForType
 * serves writers and returns null. All of them must derive keys alike for a given type and level,
 * or a written table could not be read back. Types without enciphered data get the identity
 * cipher, so success always comes with a usable object.
 */
#include "tsr/crypt/TsrCipherSelect.h"

#include "platform/CodePage.h"
#include "platform/Number.h"
#include "tsr/crypt/TTsrBlockCipherEncryption.h"
#include "tsr/crypt/TTsrFastEncryption.h"
#include "tsr/crypt/TsrPasswordKey.h"

namespace traxel {

namespace {

std::unique_ptr<TTsrEncryption> KeyedCipher(TTsrEncryptionType type, const std::string& password) {
    switch (type) {
        case TTsrEncryptionType::Fast: return std::make_unique<TTsrFastEncryption>(MakeKeyNumber(password));
        case TTsrEncryptionType::Blowfish: return std::make_unique<TTsrBlowfishEncryption>(password);
        case TTsrEncryptionType::Rijndael: return std::make_unique<TTsrRijndaelEncryption>(password);
        default: return nullptr;
    }
}

// The numeric code of the classic type: a whole 32-bit number.
bool CodeToKey(const std::string& code, uint32_t& key) {
    // Parsed as 64 bits so that the range test can see values beyond 32 bits. Negative codes are
    // allowed and keep their bit pattern: -1 becomes key 0xFFFFFFFF.
    int64_t value = 0;
    if (!TryStrToInt64(code, value) || value < INT32_MIN || value > INT32_MAX) return false;
    key = uint32_t(int32_t(value));
    return true;
}

// Goes through UTF-8 for the case change and back, so the result compares byte for byte with the
// 8-bit field.
std::string UpperAnsi(const std::string& ansi) { return Utf8ToCp1252(AnsiUpperCase(Cp1252ToUtf8(ansi))); }

}  // namespace

// The field decides the route: empty means no protection, a marker names a keyed cipher, and other
// text is the password itself. On false, out holds no cipher.
bool SelectCipherClassic(const std::string& field, const std::string& supplied, int level, TTsrCipherChoice& out) {
    out = TTsrCipherChoice{};
    if (field.empty()) {
        out.Type = TTsrEncryptionType::None;
        out.Cipher = std::make_unique<TTsrNoEncryption>();
        return true;
    }
    const std::pair<const char*, TTsrEncryptionType> markers[] = {
        {kTsrMarkerFast, TTsrEncryptionType::Fast},
        {kTsrMarkerBlowfish, TTsrEncryptionType::Blowfish},
        {kTsrMarkerRijndael, TTsrEncryptionType::Rijndael},
    };
    for (const auto& [marker, type] : markers) {
        if (field != marker) continue;
        // A marker carries nothing to compare the password with, so any non-empty one yields a
        // cipher here and a wrong one shows up only in the caller's later checks.
        if (supplied.empty()) return false;
        out.Type = type;
        out.Cipher = KeyedCipher(type, supplied);
        return true;
    }
    std::string p = Utf8ToCp1252(supplied);
    if (level >= 4) {
        // Level 4 compares the first ten characters exactly, case counts.
        if (p.substr(0, kTsrPasswordFieldLength) != field) return false;
        out.Type = TTsrEncryptionType::PasswordOnly;
        out.Cipher = std::make_unique<TTsrNoEncryption>();
        return true;
    }
    size_t semi = p.find(';');
    if (semi == std::string::npos) {
        if (UpperAnsi(p) != field) return false;
        out.Type = TTsrEncryptionType::PasswordOnly;
        out.Cipher = std::make_unique<TTsrNoEncryption>();
        return true;
    }
    // For "abcdefghijkl;7" the semicolon is at 12, so the first ten characters are compared as
    // "ABCDEFGHIJ" and the code 7 becomes the key.
    if (UpperAnsi(p.substr(0, std::min(semi, kTsrPasswordFieldLength))) != field) return false;
    uint32_t key = 0;
    if (!CodeToKey(p.substr(semi + 1), key)) return false;
    out.Type = TTsrEncryptionType::Classic;
    out.Cipher = std::make_unique<TTsrFastEncryption>(key);
    return true;
}

bool SelectCipherLevel5(uint8_t typeByte, const std::string& supplied, TTsrCipherChoice& out) {
    out = TTsrCipherChoice{};
    // Checked before the cast, so the default branch below sees only the three password-keyed
    // types.
    if (typeByte < 1 || typeByte > 6) return false;
    auto type = TTsrEncryptionType(typeByte);
    if (type != TTsrEncryptionType::None && supplied.empty()) return false;
    out.Type = type;
    switch (type) {
        case TTsrEncryptionType::None:
        case TTsrEncryptionType::PasswordOnly: out.Cipher = std::make_unique<TTsrNoEncryption>(); return true;
        case TTsrEncryptionType::Classic: {
            size_t semi = supplied.find(';');
            if (semi == std::string::npos) return false;
            // At level 5 the code is hashed as text, not parsed as a number, so it need not be
            // numeric and "7" and "07" give different keys. The part before the semicolon is not
            // examined here.
            out.Cipher = std::make_unique<TTsrFastEncryption>(MakeKeyNumber(supplied.substr(semi + 1)));
            return true;
        }
        default: out.Cipher = KeyedCipher(type, supplied); return true;
    }
}

std::unique_ptr<TTsrEncryption> MakeCipherForType(TTsrEncryptionType type, const std::string& password, int level) {
    switch (type) {
        case TTsrEncryptionType::None:
        case TTsrEncryptionType::PasswordOnly: return std::make_unique<TTsrNoEncryption>();
        case TTsrEncryptionType::Classic: {
            size_t semi = password.find(';');
            if (semi == std::string::npos) return nullptr;
            std::string code = password.substr(semi + 1);
            // Level 5 hashes the code and the other levels parse it, matching the two Select
            // functions.
            if (level == 5) return std::make_unique<TTsrFastEncryption>(MakeKeyNumber(code));
            uint32_t key = 0;
            if (!CodeToKey(code, key)) return nullptr;
            return std::make_unique<TTsrFastEncryption>(key);
        }
        default:
            if (password.empty()) return nullptr;
            return KeyedCipher(type, password);
    }
}

}  // namespace traxel
