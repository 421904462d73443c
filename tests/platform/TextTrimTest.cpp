// Trimming: each helper cuts exactly its own set of blanks from both ends
// and leaves the inside of the text alone.
#include "platform/TextTrim.h"

#include <gtest/gtest.h>

namespace traxel {
namespace {

struct TrimCase {
    const char* text;
    const char* spaceTab;
    const char* spaceTabLineEnds;
    const char* cWhiteSpace;
};

const TrimCase kCases[] = {
    {"", "", "", ""},
    {" \t ", "", "", ""},
    {"  a b  ", "a b", "a b", "a b"},
    {"\ta\t", "a", "a", "a"},
    {"\r\na\r\n", "\r\na\r\n", "a", "a"},
    {" \n a \n ", "\n a \n", "a", "a"},
    {"\v\fa\f\v", "\v\fa\f\v", "\v\fa\f\v", "a"},
    {"\xC2\xA0" "a", "\xC2\xA0" "a", "\xC2\xA0" "a", "\xC2\xA0" "a"},  // a no-break space is text
};

TEST(TextTrim, EachHelperCutsItsOwnBlanks) {
    for (const TrimCase& c : kCases) {
        EXPECT_EQ(TrimSpaceTab(c.text), c.spaceTab) << c.text;
        EXPECT_EQ(TrimSpaceTabLineEnds(c.text), c.spaceTabLineEnds) << c.text;
        EXPECT_EQ(TrimCWhiteSpace(c.text), c.cWhiteSpace) << c.text;
    }
}

TEST(TextTrim, TrimCharsTakesAnySet) {
    EXPECT_EQ(TrimChars("--a-b--", "-"), "a-b");
    EXPECT_EQ(TrimChars("xyx", "xy"), "");
    EXPECT_EQ(TrimChars(" a ", ""), " a ");
}

}  // namespace
}  // namespace traxel
