#include "qdr/btree/TQdrCollation.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/CodePage.h"
#include "qdr/errors/EQdrException.h"

namespace traxel {

namespace {

UCollator* AsCollator(void* p) { return static_cast<UCollator*>(p); }

// Windows-1252 byte -> UTF-16 unit, built once from the platform's code page.
const std::array<char16_t, 256>& AnsiToUnitTable() {
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
            std::u16string u = Utf8ToUtf16(Cp1252ToUtf8(std::string(1, char(b))));
            t[b] = u.size() == 1 ? u[0] : char16_t(b);
        }
        return t;
    }();
    return table;
}

size_t LengthUpToZero(const uint8_t* p, size_t len) {
    const void* z = std::memchr(p, 0, len);
    return z ? size_t(static_cast<const uint8_t*>(z) - p) : len;
}

size_t WideLengthUpToZero(const uint8_t* p, size_t bytes) {
    size_t units = bytes / 2;
    for (size_t i = 0; i < units; ++i)
        if (p[2 * i] == 0 && p[2 * i + 1] == 0) return i;
    return units;
}

// Small texts are converted on the stack; keys of long columns spill to heap.
class UnitBuffer {
public:
    char16_t* Get(size_t n) {
        if (n <= local_.size()) return local_.data();
        heap_.resize(n);
        return heap_.data();
    }

private:
    std::array<char16_t, 256> local_;
    std::vector<char16_t> heap_;
};

UCollator* OpenCollator(const std::string& locale, bool caseInsensitive) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* c = ucol_open(locale.c_str(), &status);
    if (U_FAILURE(status) || !c) {
        if (c) ucol_close(c);
        status = U_ZERO_ERROR;
        c = ucol_open("de", &status);
    }
    if (U_FAILURE(status) || !c) throw EQdrException(qdrerr::kCollatorUnavailable, {int(status)});
    // String-sort mode: punctuation and spaces take part in the order.
    ucol_setAttribute(c, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    ucol_setStrength(c, caseInsensitive ? UCOL_SECONDARY : UCOL_TERTIARY);
    return c;
}

// The primary rank of a digit or letter in the root order (the one German
// and English use unchanged): digits first, then letters without regard to
// case or accent, so that an accented letter ranks with its base letter
// ("\xE4" with "a") and the sharp s, which sorts as "ss", with "s". -1 for
// anything else, and for letters that sort as letters of their own (the
// slashed o, the thorn).
constexpr std::array<int8_t, 256> MakePrimaryRanks() {
    std::array<int8_t, 256> r{};
    for (auto& v : r) v = -1;
    for (int c = '0'; c <= '9'; ++c) r[c] = int8_t(c - '0');
    for (int c = 0; c < 26; ++c) r['a' + c] = r['A' + c] = int8_t(10 + c);
    auto base = [&](const char* accented, char letter) {
        for (const char* p = accented; *p; ++p) r[uint8_t(*p)] = r[uint8_t(letter)];
    };
    base("\xE0\xE1\xE2\xE3\xE4\xE5\xC0\xC1\xC2\xC3\xC4\xC5", 'a');
    base("\xE7\xC7", 'c');
    base("\xE8\xE9\xEA\xEB\xC8\xC9\xCA\xCB", 'e');
    base("\xEC\xED\xEE\xEF\xCC\xCD\xCE\xCF", 'i');
    base("\xF1\xD1", 'n');
    base("\xF2\xF3\xF4\xF5\xF6\xD2\xD3\xD4\xD5\xD6", 'o');
    base("\x8A\x9A", 's');  // s with caron
    base("\xDF", 's');
    base("\xF9\xFA\xFB\xFC\xD9\xDA\xDB\xDC", 'u');
    base("\xFD\xFF\xDD\x9F", 'y');
    base("\x8E\x9E", 'z');  // z with caron
    return r;
}
constexpr std::array<int8_t, 256> kPrimaryRank = MakePrimaryRanks();

// Index keys are mostly texts that share a prefix and then differ in a
// letter or a digit ("Name1204" against "Name3310", "M\xFCller" against
// "M\xFCnch"), and a conversion mostly compares equal keys (duplicates of a
// name). Equal texts are equal in every order. Behind an identical prefix,
// the first differing pair of characters decides at the first strength when
// both have a rank above and the ranks differ, whatever follows and whatever
// the strength asked for: the prefix gives both texts the same collation
// elements, no character of the code page starts or ends a contraction with
// a ranked one in the root order, and the first element of a ranked
// character carries the rank's weight. Answers false when neither applies.
bool DecidedWithoutCollator(const uint8_t* a, size_t aLen, const uint8_t* b, size_t bLen, bool rootOrder,
                            int& result) {
    const size_t n = std::min(aLen, bLen);
    size_t i = 0;
    while (i < n && a[i] == b[i]) ++i;
    if (i == n) {
        if (aLen != bLen) return false;
        result = 0;
        return true;
    }
    if (!rootOrder) return false;
    const int ra = kPrimaryRank[a[i]], rb = kPrimaryRank[b[i]];
    if (ra < 0 || rb < 0 || ra == rb) return false;
    result = ra < rb ? -1 : 1;
    return true;
}

}  // namespace

std::string TQdrCollation::LocaleFromEnvironment() {
    for (const char* var : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v) continue;
        std::string name(v);
        size_t cut = name.find_first_of(".@");
        if (cut != std::string::npos) name.resize(cut);
        if (name.empty() || name == "C" || name == "POSIX") return "de";
        return name;
    }
    return "de";
}

const TQdrCollation& TQdrCollation::Default() {
    static const TQdrCollation instance(LocaleFromEnvironment());
    return instance;
}

TQdrCollation::TQdrCollation(const std::string& locale) : locale_(locale) {
    caseSensitive_ = OpenCollator(locale, false);
    caseInsensitive_ = OpenCollator(locale, true);
    // A locale that tailors the order (Swedish, Danish, a phone-book order)
    // reports itself; one that keeps the root order reports "root".
    UErrorCode status = U_ZERO_ERROR;
    const char* actual = ucol_getLocaleByType(AsCollator(caseSensitive_), ULOC_ACTUAL_LOCALE, &status);
    rootOrder_ = U_SUCCESS(status) && actual && std::strcmp(actual, "root") == 0;
}

TQdrCollation::~TQdrCollation() {
    ucol_close(AsCollator(caseSensitive_));
    ucol_close(AsCollator(caseInsensitive_));
}

int TQdrCollation::CompareUnits(const char16_t* a, size_t aLen, const char16_t* b, size_t bLen,
                                bool caseInsensitive) const {
    UCollator* c = AsCollator(caseInsensitive ? caseInsensitive_ : caseSensitive_);
    UCollationResult r = ucol_strcoll(c, reinterpret_cast<const UChar*>(a), int32_t(aLen),
                                      reinterpret_cast<const UChar*>(b), int32_t(bLen));
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

int TQdrCollation::CompareAnsi(const uint8_t* a, size_t aLen, const uint8_t* b, size_t bLen,
                               bool caseInsensitive) const {
    aLen = LengthUpToZero(a, aLen);
    bLen = LengthUpToZero(b, bLen);
    int quick = 0;
    if (DecidedWithoutCollator(a, aLen, b, bLen, rootOrder_, quick)) return quick;
    return CompareAnsiByCollator(a, aLen, b, bLen, caseInsensitive);
}

int TQdrCollation::CompareAnsiByCollator(const uint8_t* a, size_t aLen, const uint8_t* b, size_t bLen,
                                         bool caseInsensitive) const {
    aLen = LengthUpToZero(a, aLen);
    bLen = LengthUpToZero(b, bLen);
    const auto& table = AnsiToUnitTable();
    UnitBuffer ua, ub;
    char16_t* pa = ua.Get(aLen);
    char16_t* pb = ub.Get(bLen);
    for (size_t i = 0; i < aLen; ++i) pa[i] = table[a[i]];
    for (size_t i = 0; i < bLen; ++i) pb[i] = table[b[i]];
    return CompareUnits(pa, aLen, pb, bLen, caseInsensitive);
}

int TQdrCollation::CompareWide(const uint8_t* a, size_t aLen, const uint8_t* b, size_t bLen,
                               bool caseInsensitive) const {
    size_t au = WideLengthUpToZero(a, aLen);
    size_t bu = WideLengthUpToZero(b, bLen);
    if (au == bu && std::memcmp(a, b, 2 * au) == 0) return 0;  // equal in every order
    UnitBuffer ua, ub;
    char16_t* pa = ua.Get(au);
    char16_t* pb = ub.Get(bu);
    for (size_t i = 0; i < au; ++i) pa[i] = char16_t(a[2 * i] | (a[2 * i + 1] << 8));
    for (size_t i = 0; i < bu; ++i) pb[i] = char16_t(b[2 * i] | (b[2 * i + 1] << 8));
    return CompareUnits(pa, au, pb, bu, caseInsensitive);
}

}  // namespace traxel
