// Wildcard matching with the two pairs of wildcards in use: file masks ("*",
// "?") and LIKE texts ("%", "_").
#include "platform/Wildcard.h"

#include <gtest/gtest.h>

namespace traxel {
namespace {

struct WildcardCase {
    const char32_t* text;
    const char32_t* mask;  // written with "*" and "?"
    bool matches;
};

const WildcardCase kCases[] = {
    {U"buch_2004.sa", U"buch_*.sa", true}, {U"buch_.sa", U"buch_*.sa", true},
    {U"buch_2004.sax", U"buch_*.sa", false}, {U"a.sa", U"?.sa", true},
    {U"ab.sa", U"?.sa", false}, {U"", U"*", true},
    {U"", U"?", false}, {U"äöü", U"ä*ü", true},
    {U"abcabd", U"*abd", true}, {U"abcabc", U"*abd", false},
};

std::u32string AsLike(std::u32string mask) {
    for (char32_t& c : mask) c = c == U'*' ? U'%' : c == U'?' ? U'_' : c;
    return mask;
}

TEST(Wildcard, MasksAndLikeTextsMatchAlike) {
    for (const WildcardCase& c : kCases) {
        EXPECT_EQ(WildcardMatch(c.text, c.mask, U'*', U'?'), c.matches);
        EXPECT_EQ(WildcardMatch(c.text, AsLike(c.mask), U'%', U'_'), c.matches);
    }
}

}  // namespace
}  // namespace traxel
