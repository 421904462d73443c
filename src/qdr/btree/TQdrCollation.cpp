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

// The primary rank of an ASCII digit or letter in the German order
// (digits first, letters without regard to case); -1 for anything else.
int AsciiAlnumRank(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return 10 + (c - 'a');
    if (c >= 'A' && c <= 'Z') return 10 + (c - 'A');
    return -1;
}

// Index keys are mostly plain ASCII texts that share a prefix and then
// differ in a letter or a digit ("Name1204" against "Name3310"). Behind an
// identical prefix of printable ASCII characters (no contractions among
// them in this order, none ignorable), the first differing pair of
// characters decides at the first strength when both are digits or letters
// of different rank, whatever follows and whatever the strength asked for.
// Answers false when the shortcut does not apply.
bool AsciiShortcut(const uint8_t* a, size_t aLen, const uint8_t* b, size_t bLen, int& result) {
    const size_t n = std::min(aLen, bLen);
    size_t i = 0;
    while (i < n && a[i] == b[i]) {
        if (a[i] < 0x20 || a[i] > 0x7E) return false;
        ++i;
    }
    if (i == n) return false;
    const int ra = AsciiAlnumRank(a[i]), rb = AsciiAlnumRank(b[i]);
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

TQdrCollation::TQdrCollation(const std::string& locale) : locale_(locale), asciiShortcut_(locale == "de") {
    caseSensitive_ = OpenCollator(locale, false);
    caseInsensitive_ = OpenCollator(locale, true);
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
    if (asciiShortcut_ && AsciiShortcut(a, aLen, b, bLen, quick)) return quick;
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
    UnitBuffer ua, ub;
    char16_t* pa = ua.Get(au);
    char16_t* pb = ub.Get(bu);
    for (size_t i = 0; i < au; ++i) pa[i] = char16_t(a[2 * i] | (a[2 * i + 1] << 8));
    for (size_t i = 0; i < bu; ++i) pb[i] = char16_t(b[2 * i] | (b[2 * i + 1] << 8));
    return CompareUnits(pa, au, pb, bu, caseInsensitive);
}

}  // namespace traxel
