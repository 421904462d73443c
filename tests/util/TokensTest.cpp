/*
 * Checks splitting of separated texts: finding out the separator, cutting tokens off the front,
 * and picking, dropping, splitting and joining tokens. An empty separator argument means that it
 * is detected from the text. Token numbers start at 1, and a number out of range gives an empty
 * text or leaves the text as it is.
 */
#include <gtest/gtest.h>

#include "util/Tokens.h"

using namespace traxel;

TEST(TokensDetectSeparator, LastFoundInCheckOrderWins) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"a,b;c", ";"},
        {"a,b", ","},
        {"abc", "\t"},
        {"a<br>b,c", "<br>"},
        {"a|b<br>c", "|"},
        {"a\tb;c", "\t"},
        {"", "\t"},
    };
    // Rank decides, not position in the text: "a,b;c" gives ";" because the semicolon outranks the
    // comma. A tab is the answer when no candidate occurs.
    for (const Case& c : cases) EXPECT_EQ(DetectSeparator(c.text), c.expected) << c.text;
}

TEST(TokensDetectSeparator, PreferenceListTakesTheFirstCandidateThatOccurs) {
    EXPECT_EQ(DetectSeparator("a;b,c", ",;"), ",");
    EXPECT_EQ(DetectSeparator("a;b", ",;"), ";");
    // When none of the preferred separators occurs, the first of them is returned.
    EXPECT_EQ(DetectSeparator("ab", ",;"), ",");
}

TEST(TokensCut, CutsAtTheFirstSeparator) {
    std::string text = "a;b;c";
    EXPECT_EQ(CutToken(text, ";"), "a");
    EXPECT_EQ(text, "b;c");
    EXPECT_EQ(CutToken(text, ";"), "b");
    // Without a further separator the whole rest is the token and the text becomes empty. Loops
    // should test the remaining text, since an empty token can also be a real one.
    EXPECT_EQ(CutToken(text, ";"), "c");
    EXPECT_EQ(text, "");
    EXPECT_EQ(CutToken(text, ";"), "");
}

TEST(TokensCut, EmptySeparatorIsDetected) {
    std::string text = "x,y;z";
    EXPECT_EQ(CutToken(text, ""), "x,y");
    EXPECT_EQ(text, "z");
}

TEST(TokensCut, MultiCharacterSeparator) {
    std::string text = "one<br>two";
    EXPECT_EQ(CutToken(text, "<br>"), "one");
    EXPECT_EQ(text, "two");
}

TEST(TokensToken, NthTokenOrEmpty) {
    EXPECT_EQ(Token("a;b;c", ";", 2), "b");
    EXPECT_EQ(Token("a;b", ";", 5), "");
    EXPECT_EQ(Token("a;b;c", ";", 3), "c");
    EXPECT_EQ(Token("a;;c", ";", 2), "");
    EXPECT_EQ(Token("a;;c", ";", 3), "c");
    EXPECT_EQ(Token("a;b", ";", 0), "");
    EXPECT_EQ(Token("", ";", 1), "");
}

TEST(TokensToken, DetectedSeparatorHoldsForTheWholeText) {
    // ";" is detected on the whole text; the second token keeps its comma.
    EXPECT_EQ(Token("a,b;c,d", "", 2), "c,d");
}

TEST(TokensWithout, DropsTheNthToken) {
    EXPECT_EQ(WithoutToken("a;b;c", ";", 2), "a;c");
    EXPECT_EQ(WithoutToken("a;b;c", ";", 1), "b;c");
    // Dropping the last token also removes the separator before it.
    EXPECT_EQ(WithoutToken("a;b;c", ";", 3), "a;b");
    EXPECT_EQ(WithoutToken("a;b;c", ";", 4), "a;b;c");
    EXPECT_EQ(WithoutToken("a", ";", 1), "");
}

TEST(TokensSplit, TrailingSeparatorAddsNoEmptyToken) {
    // Only the end is treated this way; a leading separator does give an empty first token.
    EXPECT_EQ(SplitTokens("a|b|", "|"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(SplitTokens("|a", "|"), (std::vector<std::string>{"", "a"}));
    EXPECT_EQ(JoinTokens({"a", "b", "c"}, "<br>"), "a<br>b<br>c");
}
