#include <gtest/gtest.h>

#include "platform/CodePage.h"

using namespace traxel;

TEST(CodePage, Cp1252RoundTripOfEveryByte) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += char(b);
    bool lossless = false;
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all), &lossless), all);
    EXPECT_TRUE(lossless);
}

TEST(CodePage, CharacterOutsideCp1252BecomesQuestionMarkAndIsReported) {
    bool lossless = true;
    EXPECT_EQ(Utf8ToCp1252("a\u0416b\u20AC", &lossless), std::string("a?b\x80"));
    EXPECT_FALSE(lossless);
}

// Converted into a buffer of every size: the whole conversion cut there,
// nothing written beyond it, lossless judged on what was written.
TEST(CodePage, Cp1252IntoABufferIsTheConversionCutAtItsSize) {
    const std::string texts[] = {"", "Kunde", "Z\u00FCrich", "a\u0416b\u20AC", "\u00C4\u00D6\u00DC\u00DF", "\xFFx",
                                 "Stra\u00DFe 12, 8000 Z\u00FCrich, Schweiz"};
    for (const std::string& text : texts) {
        const std::string whole = Utf8ToCp1252(text);
        for (size_t capacity = 0; capacity <= whole.size() + 1; ++capacity) {
            std::string out(capacity + 4, '#');
            bool lossless = false;
            const size_t n = Utf8ToCp1252Into(text, out.data(), capacity, &lossless);
            EXPECT_EQ(out.substr(0, n), whole.substr(0, capacity)) << text << " in " << capacity;
            EXPECT_EQ(out.substr(capacity), std::string(4, '#')) << text << " in " << capacity;
            EXPECT_EQ(lossless, out.substr(0, n).find('?') == std::string::npos) << text << " in " << capacity;
        }
    }
}

TEST(CodePage, OemTableAppliesOverridesAndCodePage850) {
    struct Case { uint8_t oem; uint8_t ansi; } cases[] = {
        {0x84, 0xE4},  // ä
        {0x81, 0xFC},  // ü
        {0xE1, 0xDF},  // ß
        {15, 164}, {20, 182}, {21, 167}, {176, 166}, {187, 43}, {193, 45}, {213, 105},
        {220, 95}, {223, 175}, {242, 61}, {254, 166}, {255, 255}, {'A', 'A'}};
    for (auto c : cases) EXPECT_EQ(OemToAnsiByte(c.oem), c.ansi) << int(c.oem);
    std::string ansi = Utf8ToCp1252("Grüße Äpfel");
    EXPECT_EQ(OemToAnsi(AnsiToOem(ansi)), ansi);
}

TEST(CodePage, Utf16AndCaseMapping) {
    std::u16string w = Utf8ToUtf16("Zürich \U0001F600");
    EXPECT_EQ(Utf16ToUtf8(w), "Zürich \U0001F600");
    EXPECT_EQ(AnsiLowerCase("ÄÖÜ É ß ABC"), "äöü é ß abc");
    EXPECT_EQ(AnsiUpperCase("äöü é ß abc"), "ÄÖÜ É ß ABC");
    EXPECT_EQ(CompareText("Straße", "STRASSE") != 0, true);
    EXPECT_TRUE(SameText("Müller", "MÜLLER"));
    EXPECT_LT(CompareText("abc", "ABD"), 0);
}

TEST(CodePage, ValidUtf8Detection) {
    EXPECT_TRUE(IsValidUtf8("plain"));
    EXPECT_TRUE(IsValidUtf8("Grüße"));
    EXPECT_FALSE(IsValidUtf8("Gr\xFC\xDF" "e"));
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));  // overlong
}

TEST(CodePage, AppendedConversionMatchesCharactersAtEveryPositionOfAWord) {
    // ASCII runs are copied eight bytes at a time: put the high bytes at
    // every offset and keep what the string held before.
    for (size_t lead = 0; lead <= 17; ++lead) {
        const std::string ansi = std::string(lead, 'a') + "\x80" + std::string(9, '\x01') + "Z\xFCrich\x7F";
        const std::string expected = "keep" + std::string(lead, 'a') + "\u20AC" + std::string(9, '\x01') + "Z\u00FCrich\x7F";
        std::string out = "keep";
        AppendCp1252ToUtf8(out, ansi);
        EXPECT_EQ(out, expected) << lead;
        EXPECT_EQ(Cp1252ToUtf8(ansi), expected.substr(4)) << lead;
    }
    std::string out = "x";
    AppendCp1252ToUtf8(out, "");
    EXPECT_EQ(out, "x");
}

TEST(CodePage, AssignedConversionReplacesTheTextBeforeWhateverItsLength) {
    // Every byte value at every offset of a word, into strings that held a
    // longer, a shorter and no text before: the result is what the plain
    // conversion gives, nothing of the old text stays.
    std::string all;
    for (int b = 1; b < 256; ++b) all += char(b);
    const std::string before[] = {std::string(600, 'o'), "old", ""};
    for (size_t lead = 0; lead <= 9; ++lead) {
        const std::string ansi = std::string(lead, 'a') + all;
        for (const std::string& old : before) {
            std::string out = old;
            AssignCp1252ToUtf8(out, ansi);
            EXPECT_EQ(out, Cp1252ToUtf8(ansi)) << lead << " after " << old.size();
            EXPECT_TRUE(IsValidUtf8(out));
        }
    }
    // Short texts of every length, all ASCII or with one high byte at
    // every position, over a longer and a shorter text.
    for (size_t n = 0; n <= 20; ++n)
        for (size_t high = 0; high <= n; ++high) {
            std::string ansi;
            for (size_t i = 0; i < n; ++i) ansi += char(i == high ? 0xE4 : 'a' + int(i));
            for (const char* old : {"", "0123456789abcdefghijklmnopqrstuvwxyz"}) {
                std::string text = old;
                AssignCp1252ToUtf8(text, ansi);
                EXPECT_EQ(text, Cp1252ToUtf8(ansi)) << n << " " << high;
            }
        }
    // Texts around the length up to which a text is converted on the stack,
    // of characters that take three bytes each.
    for (size_t n = 60; n <= 68; ++n) {
        std::string text = "old";
        AssignCp1252ToUtf8(text, std::string(n, '\x80'));
        EXPECT_EQ(text.size(), 3 * n) << n;
        EXPECT_EQ(text, Cp1252ToUtf8(std::string(n, '\x80'))) << n;
    }
    std::string out = "old text";
    AssignCp1252ToUtf8(out, "Z\xFCrich \x80");
    EXPECT_EQ(out, "Z\u00FCrich \u20AC");
    AssignCp1252ToUtf8(out, "");
    EXPECT_EQ(out, "");
}

TEST(CodePage, Utf8OfEveryLength) {
    const std::pair<char32_t, std::string> cases[] = {
        {U'A', "A"}, {U'\u00E4', "\xC3\xA4"}, {U'\u20AC', "\xE2\x82\xAC"}, {U'\U0001F600', "\xF0\x9F\x98\x80"}};
    for (const auto& [cp, utf8] : cases) {
        std::string out = "-";
        AppendUtf8(out, cp);
        EXPECT_EQ(out, "-" + utf8) << uint32_t(cp);
    }
}
