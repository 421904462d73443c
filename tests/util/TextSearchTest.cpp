/*
 * Checks text searching and editing on UTF-8 strings. Positions are byte positions counted from 1,
 * and 0 means not found, which is also the answer for an empty search text. Searches without
 * regard to case depend on folding that keeps the byte length, since only then does a position in
 * the folded text hold for the original. PadRight is the exception to byte counting and measures
 * in characters.
 */
#include <gtest/gtest.h>

#include "util/TextSearch.h"

using namespace traxel;

TEST(TextSearchPos, FindsIgnoringCaseWithBytePositions) {
    struct Case {
        const char* part;
        const char* text;
        size_t expected;
    } cases[] = {
        {"b", "abc", 2},
        {"BC", "abc", 2},
        {"ÄU", "xxäu", 3},   // "x","x" are bytes 1-2, "ä" starts at byte 3
        {"äu", "XXÄU", 3},
        {"z", "abc", 0},
        {"", "abc", 0},
        {"a", "", 0},
        {"abcd", "abc", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(PosText(c.part, c.text), c.expected) << c.part << " in " << c.text;
}

TEST(TextSearchPos, MalformedUtf8KeepsPositionsOfTheOriginal) {
    // A lone 0xC4 byte (not valid UTF-8) must not shift the positions after it.
    std::string text = "a\xC4" "bC";
    // The stray byte counts as one position: "a" is 1, the byte 2, "b" 3 and "C" 4. The literal is
    // split because "b" and "C" are hexadecimal digits and would extend the escape.
    EXPECT_EQ(PosText("c", text), 4u);
    EXPECT_EQ(FoldCaseSameLength(text).size(), text.size());
}

TEST(TextSearchLastPos, FindsTheLastOccurrence) {
    EXPECT_EQ(LastPosText("ab", "ABxxAbxx"), 5u);
    EXPECT_EQ(LastPosText("q", "abc"), 0u);
    EXPECT_EQ(LastPosText("", "abc"), 0u);
}

TEST(TextSearchPosFrom, SkipsTheFirstCharactersButCountsFromTheStart) {
    EXPECT_EQ(PosTextFrom("a", "abcA", 0), 1u);
    // One byte is skipped, so the "a" at 1 is passed over. The match is reported as 4, counted
    // from the start of the text, not as 3.
    EXPECT_EQ(PosTextFrom("a", "abcA", 1), 4u);
    EXPECT_EQ(PosTextFrom("a", "abcA", 4), 0u);
    // Skipping more than the text holds finds nothing and is no error.
    EXPECT_EQ(PosTextFrom("a", "abcA", 100), 0u);
}

TEST(TextSearchInList, MatchesWholeEntriesOnly) {
    EXPECT_TRUE(InList("b", "a,b,c"));
    EXPECT_TRUE(InList("a", "a,b,c"));
    EXPECT_TRUE(InList("c", "a,b,c"));
    EXPECT_FALSE(InList("b", "a,bb,c"));
    EXPECT_FALSE(InList("B", "a,b,c"));
    EXPECT_TRUE(InList("B", "a,b,c", true));
    EXPECT_TRUE(InList("Ö", "ä,ö", true));
    EXPECT_TRUE(InList("", "a,,b"));  // an empty entry is an entry
    // An empty list counts as one empty entry, so the empty text is in it while "a" is not.
    EXPECT_TRUE(InList("", ""));
    EXPECT_TRUE(InList("", "a,"));
    EXPECT_FALSE(InList("", "a,b"));
    EXPECT_FALSE(InList("a", ""));
    EXPECT_FALSE(InList("ab", "a"));
    EXPECT_FALSE(InList("bc", "abc,d"));
    // The searched text may itself contain commas, as long as it begins and ends at entry borders.
    // "b,c" therefore fails in "a,b,cd".
    EXPECT_TRUE(InList("b,c", "a,b,c,d"));  // a run of entries
    EXPECT_FALSE(InList("b,c", "a,b,cd"));
    EXPECT_TRUE(InList("ins", "del,ins"));
}

TEST(TextSearchIsDigits, EveryCharacterADigit) {
    EXPECT_TRUE(IsDigits("0123456789"));
    // An empty text passes because it has no character that is not a digit. Callers that need a
    // number must check for empty text themselves.
    EXPECT_TRUE(IsDigits(""));
    EXPECT_FALSE(IsDigits("12a"));
    EXPECT_FALSE(IsDigits("-1"));
    EXPECT_FALSE(IsDigits(" 1"));
}

TEST(TextSearchRemoveAll, RemovesOccurrencesThatRemovalsCreate) {
    EXPECT_EQ(RemoveAll("aXbXc", "X"), "abc");
    EXPECT_EQ(RemoveAll("aabb", "ab"), "");       // "aabb" -> "ab" -> ""
    EXPECT_EQ(RemoveAll("xabcbcy", "bc"), "xay");
    EXPECT_EQ(RemoveAll("abc", ""), "abc");
    EXPECT_EQ(RemoveAll("", "a"), "");
    EXPECT_EQ(RemoveAll("AbAB", "ab"), "AbAB");  // case-sensitive
}

TEST(TextSearchRemoveAll, LongNestedInputStaysFast) {
    // "(((...)))" with "()" removed: every removal creates the next pair.
    std::string text(50000, '(');
    text += std::string(50000, ')');
    // The 100000 characters take 50000 removals, each at the place where the last one closed the
    // gap. Searching again from the start after each removal would make the time grow with the
    // square of the length.
    EXPECT_EQ(RemoveAll(text, "()"), "");
}

TEST(TextSearchReplace, ReplacesEveryOccurrence) {
    EXPECT_EQ(ReplaceText("a-b-c", "-", "+"), "a+b+c");
    EXPECT_EQ(ReplaceText("aAa", "a", "x"), "xAx");
    EXPECT_EQ(ReplaceText("aAa", "a", "x", true), "xxx");
    // Ignoring case does not make "ß" equal to "SS", so the middle word stays.
    EXPECT_EQ(ReplaceText("Größe GRÖSSE größe", "größe", "Maß", true), "Maß GRÖSSE Maß");
    EXPECT_EQ(ReplaceText("aaa", "a", "aa"), "aaaaaa");  // no re-scan of inserted text
    EXPECT_EQ(ReplaceText("abc", "", "x"), "abc");
}

TEST(TextSearchTrimSeparators, RemovesRepeatedSeparatorsAtBothEnds) {
    EXPECT_EQ(TrimSeparators(";;a;b;;", ";"), "a;b");
    // The separator is matched as a whole text, not as a set of characters to strip.
    EXPECT_EQ(TrimSeparators("<br>a<br><br>", "<br>"), "a");
    EXPECT_EQ(TrimSeparators(";;;", ";"), "");
    EXPECT_EQ(TrimSeparators("a", ""), "a");
}

TEST(TextSearchPadRight, PadsToWidthInCharactersAndNeverCuts) {
    EXPECT_EQ(PadRight("ab", 5, '.'), "ab...");
    // "äb" has three bytes but two characters, so two blanks are added to reach width 4.
    EXPECT_EQ(PadRight("äb", 4), "äb  ");  // "ä" counts as one character
    EXPECT_EQ(PadRight("abcdef", 3), "abcdef");
    EXPECT_EQ(PadRight("", 2, '0'), "00");
}
