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
