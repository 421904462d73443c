/*
 * Folds names to a comparison key and checks whether a column name survives storage in an old
 * table. TsrSameName compares the keys that TsrNameKey builds, and IsWritableOldName converts the
 * name to its stored bytes and tests those. Texts are walked by code point, so lengths and cuts
 * count characters, not bytes.
 */
#include "tsr/table/TsrNames.h"

#include "platform/CodePage.h"

namespace traxel {

namespace {

// Base letter of the accented letters of Latin-1 (lower case), 0 if none.
char BaseLetter(char32_t c) {
    if (c >= 0xE0 && c <= 0xE5) return 'a';
    if (c == 0xE7) return 'c';
    if (c >= 0xE8 && c <= 0xEB) return 'e';
    if (c >= 0xEC && c <= 0xEF) return 'i';
    if (c == 0xF1) return 'n';
    if ((c >= 0xF2 && c <= 0xF6) || c == 0xF8) return 'o';
    if (c >= 0xF9 && c <= 0xFC) return 'u';
    if (c == 0xFD || c == 0xFF) return 'y';
    if (c == 0x161) return 's';
    if (c == 0x17E) return 'z';
    return 0;
}

}  // namespace

std::string TsrNameKey(std::string_view name) {
    std::string out;
    size_t pos = 0;
    while (pos < name.size()) {
        // Lower case has to come first because BaseLetter knows lower-case letters only: "É" turns
        // into 0xE9 and then into "e".
        char32_t c = LowerChar(NextCodePoint(name, pos));
        if (c == 0xDF) {
            out += "ss";
        } else if (char b = BaseLetter(c)) {
            out += b;
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

bool TsrSameName(std::string_view a, std::string_view b) { return TsrNameKey(a) == TsrNameKey(b); }

std::string CutToChars(const std::string& text, size_t n) {
    size_t pos = 0, chars = 0;
    while (pos < text.size() && chars < n) {
        NextCodePoint(text, pos);
        ++chars;
    }
    // pos stands between two code points, so the cut cannot split a multi-byte character; a
    // shorter text comes back whole.
    return text.substr(0, pos);
}

size_t CharCount(std::string_view text) {
    size_t pos = 0, chars = 0;
    while (pos < text.size()) {
        NextCodePoint(text, pos);
        ++chars;
    }
    return chars;
}

bool IsOldNameChar(char32_t c) {
    if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.';
    return LowerChar(c) != UpperChar(c) || c == 0xDF;  // letters of the code page
}

bool IsWritableOldName(const std::string& name, int level, bool referencesTable) {
    if (name.empty() || !IsValidUtf8(name)) return false;
    bool lossless = true;
    const std::string stored = Utf8ToCp1252(name, &lossless);
    if (!lossless) return false;
    if (level <= 2) {
        // The round trip finds characters that Windows-1252 has but the OEM code page lacks; they
        // would read back as something else.
        if (OemToAnsi(AnsiToOem(stored)) != stored || name.back() == '_') return false;
        for (size_t pos = 0; pos < name.size();)
            if (!IsOldNameChar(NextCodePoint(name, pos))) return false;
        return true;
    }
    for (unsigned char ch : stored)
        if (ch < 0x20 || (referencesTable && ch == '(')) return false;
    return stored.back() != ' ';
}

}  // namespace traxel
