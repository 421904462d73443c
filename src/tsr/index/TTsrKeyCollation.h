#pragma once
// The order of string key parts. The built-in key collation compares
// Windows-1252 (8-bit) and UTF-16 strings alike: where the raw characters
// differ, "^" counts as a blank, "ß" as two "s", a letter with accent,
// cedilla, tilde, ring, stroke or umlaut as its base letter, and ASCII
// letters without regard to case. Equal strings after this mapping are
// told apart by where the first mapped character occurs. A language driver
// of the session replaces the built-in order (TTsrKeyCollation).
#include <cstddef>
#include <cstdint>

namespace traxel {

// 8-bit strings (Windows-1252 bytes).
int CompareKeyStrings(const uint8_t* a, size_t na, const uint8_t* b, size_t nb);
// UTF-16 strings, given as little-endian code units in place.
int CompareKeyStringsW(const uint8_t* a, size_t unitsA, const uint8_t* b, size_t unitsB);

// The string comparison an index uses: the built-in collation, or a
// session's language driver.
class TTsrKeyCollation {
public:
    virtual ~TTsrKeyCollation() = default;
    virtual int CompareStrL(const uint8_t* a, size_t na, const uint8_t* b, size_t nb) const {
        return CompareKeyStrings(a, na, b, nb);
    }
    virtual int CompareStrW(const uint8_t* a, size_t unitsA, const uint8_t* b, size_t unitsB) const {
        return CompareKeyStringsW(a, unitsA, b, unitsB);
    }
    static const TTsrKeyCollation& BuiltIn();
};

}  // namespace traxel
