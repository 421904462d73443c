#pragma once
// The one string order of the engine's indexes. Index pages written on one
// machine are read on another, so every string comparison of a key goes
// through here: an ICU collator for the user's default locale (German when
// the locale is "C" or "POSIX", the setting of build machines), punctuation
// significant, and a second collator at secondary strength for columns that
// ignore letter case (accents still count).
#include <cstddef>
#include <cstdint>
#include <string>

namespace traxel {

class TQdrCollation {
public:
    // The process-wide collation, created on first use.
    static const TQdrCollation& Default();

    // Locale name the collators were opened for ("de" on a "C" locale).
    const std::string& LocaleName() const { return locale_; }

    // Compares two texts of single-byte (Windows-1252) characters; each ends
    // at its first zero byte or at its length, whichever comes first.
    int CompareAnsi(const uint8_t* a, size_t aLen, const uint8_t* b, size_t bLen, bool caseInsensitive) const;
    // The same order, always asking the collator (CompareAnsi first tries a
    // shortcut for equal texts and for texts that differ first at a letter or
    // digit); for checks of the shortcut.
    int CompareAnsiByCollator(const uint8_t* a, size_t aLen, const uint8_t* b, size_t bLen,
                              bool caseInsensitive) const;
    // Same for UTF-16 little-endian texts given as byte buffers (len in bytes).
    int CompareWide(const uint8_t* a, size_t aLen, const uint8_t* b, size_t bLen, bool caseInsensitive) const;

    // Picks the collation locale from the environment (LC_ALL, LC_COLLATE,
    // LANG): the language part of the first one set, "de" for C/POSIX/unset.
    static std::string LocaleFromEnvironment();

    ~TQdrCollation();
    TQdrCollation(const TQdrCollation&) = delete;
    TQdrCollation& operator=(const TQdrCollation&) = delete;

private:
    explicit TQdrCollation(const std::string& locale);
    int CompareUnits(const char16_t* a, size_t aLen, const char16_t* b, size_t bLen, bool caseInsensitive) const;

    std::string locale_;
    // The letter shortcut of CompareAnsi holds for the root order, the one
    // of German (used on machines without a language setting) and English.
    bool rootOrder_ = false;
    void* caseSensitive_ = nullptr;    // UCollator*
    void* caseInsensitive_ = nullptr;  // UCollator*
};

}  // namespace traxel
