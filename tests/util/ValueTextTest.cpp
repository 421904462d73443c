/*
 * Checks conversions between values and text: variants, whole and decimal numbers, yes/no words,
 * fixed decimals and hexadecimal bytes. The reading functions are lenient: they use what they
 * understand at the start and return zero, false or nothing for the rest instead of throwing.
 * TextToFloat also follows the decimal separator in FormatSettings(), which is shared by the
 * process, so the test that changes it puts it back.
 */
#include <gtest/gtest.h>

#include "platform/TFormatSettings.h"
#include "util/ValueText.h"

using namespace traxel;

TEST(ValueTextVarText, NullEmptyAndUnconvertibleGiveEmptyText) {
    EXPECT_EQ(VarText(Variant()), "");
    EXPECT_EQ(VarText(Variant::Null()), "");
    // An array has no text form, and the result is empty instead of an exception.
    EXPECT_EQ(VarText(Variant(std::vector<Variant>{Variant(1)})), "");
    EXPECT_EQ(VarText(Variant(42)), "42");
    EXPECT_EQ(VarText(Variant(2.5)), "2.5");
    EXPECT_EQ(VarText(Variant("Text")), "Text");
}

TEST(ValueTextLeadingInt, ReadsTheNumberAtTheStart) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"2005", 2005}, {"2005a", 2005}, {"abc", 0},   {"", 0},        {"-12x", -12},
        {"+7", 7},      {"  42 ", 42},   {"-", 0},     {"12.5", 12},   {"a12", 0},
        {"2147483647", 2147483647},     {"-2147483648", -2147483647 - 1},
        {"99999999999", 999999999},  // stops before the digit that overflows
        {"$1F", 31},    {"0x1Fg", 31},   {"0x", 0},    {"$", 0},       {"-$10", -16},
    };
    // "99999999999" gives nine nines because a tenth would exceed 2147483647; the value is neither
    // wrapped nor set to the limit. A hexadecimal prefix may follow the sign, so "-$10" is -16,
    // but a prefix without digits gives 0.
    for (const Case& c : cases) EXPECT_EQ(LeadingInt(c.text), c.expected) << c.text;
}

TEST(ValueTextToNumber, GermanAndSwissForms) {
    struct Case {
        const char* text;
        double expected;
    } cases[] = {
        {"1'234,50", 1234.5}, {"12,5", 12.5},     {"1.234,5", 1.2345}, {"1,234.5", 1234.5},
        {"12.5abc", 12.5},    {"abc", 0},         {"", 0},             {"-3,25", -3.25},
        {"1e3", 1000},        {" 7", 7},          {".5", 0.5},         {"1'000'000", 1000000},
    };
    // A comma is the decimal sign only when the text has no point; otherwise it is dropped. So
    // "12,5" is 12.5 and "1,234.5" is 1234.5, but "1.234,5" is read as 1.2345. Apostrophes are
    // dropped as well.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(TextToNumber(c.text), c.expected) << c.text;
}

TEST(ValueTextToFloat, CommaWorksWhateverTheDecimalSeparator) {
    EXPECT_DOUBLE_EQ(TextToFloat("12,5"), 12.5);
    EXPECT_DOUBLE_EQ(TextToFloat("1.234,5"), 1.2345);
    TFormatSettings saved = FormatSettings();
    FormatSettings().DecimalSeparator = ';';
    EXPECT_DOUBLE_EQ(TextToFloat("12;75"), 12.75);
    // The comma still works although the setting now names another separator.
    EXPECT_DOUBLE_EQ(TextToFloat("12,5"), 12.5);
    EXPECT_DOUBLE_EQ(TextToNumber("12;75"), 12.0);  // only TextToFloat knows the setting
    FormatSettings() = saved;
}

TEST(ValueTextToBool, YesWordsNumbersAndTheRest) {
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {
        {"Ja", true},  {"nein", false}, {"2", true},    {"0", false},  {"", false},   {"J", true},
        {"OUI", true}, {"wahr", true},  {"x", true},    {"on", true},  {"An", true},  {"true", true},
        {"false", false}, {"-1", true}, {"00", false},  {"5 Stück", true}, {"ja,nein", false},
    };
    // A word has to match as a whole, so "ja,nein" is false. Otherwise the leading number decides:
    // "5 Stück" is true through its 5, and "00" is false.
    for (const Case& c : cases) EXPECT_EQ(TextToBool(c.text), c.expected) << c.text;
}

TEST(ValueTextBoolWord, PairEntries) {
    EXPECT_EQ(BoolWord(true), "1");
    EXPECT_EQ(BoolWord(false), "0");
    EXPECT_EQ(BoolWord(true, "Ja,Nein"), "Ja");
    EXPECT_EQ(BoolWord(false, "Ja,Nein"), "Nein");
    // The pair has no second entry, so false gives an empty text.
    EXPECT_EQ(BoolWord(false, "Ja"), "");
}

TEST(ValueTextFormatDecimal, TwoDecimalsWithPoint) {
    EXPECT_EQ(FormatDecimal(1234.5), "1234.50");
    EXPECT_EQ(FormatDecimal(0.0), "0.00");
    // The value rounds to zero, and the minus sign must go with it instead of giving "-0.00".
    EXPECT_EQ(FormatDecimal(-0.001), "0.00");
    EXPECT_EQ(FormatDecimal(-2.345), "-2.35");  // rounded half away on the stored double 2.345000...1
    // The text form reads its input like TextToNumber, with apostrophe and decimal comma, so text
    // that is no number ends up as "0.00".
    EXPECT_EQ(FormatDecimal(std::string("1'234,5")), "1234.50");
    EXPECT_EQ(FormatDecimal(std::string("abc")), "0.00");
}

TEST(ValueTextHex, BytesToHexAndBack) {
    Bytes bytes = {0x00, 0x0A, 0xFF, 0x7B};
    EXPECT_EQ(BytesToHex(bytes), "000AFF7B");
    EXPECT_EQ(HexToBytes("000AFF7B"), bytes);
    // The prefix is optional and lower-case digits are accepted, though BytesToHex writes capitals
    // without a prefix.
    EXPECT_EQ(HexToBytes("0x000aff7b"), bytes);
    EXPECT_EQ(HexToBytes("ABC"), (Bytes{0xAB}));    // odd last digit ignored
    EXPECT_EQ(HexToBytes("AB!!CD"), (Bytes{0xAB}));  // stops at a pair that is not hexadecimal
    EXPECT_EQ(HexToBytes(""), Bytes{});
    // The byte 0x80 is negative where char is signed, so it has to be treated as unsigned to give
    // just two digits.
    EXPECT_EQ(BytesToHex(std::string_view("\x01\x80", 2)), "0180");
}
