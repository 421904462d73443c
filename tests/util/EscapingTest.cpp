/*
 * Checks the text conversions for URLs, HTML, JSON and CSV by comparing whole results. Each
 * conversion changes a small set of characters and passes the rest through, so the cases also pin
 * down what must stay as it is.
 */
#include <gtest/gtest.h>

#include "util/Escaping.h"

using namespace traxel;

// Umlauts become one Latin-1 byte each, so ö is %F6 and not the UTF-8 pair %C3%B6. A percent sign
// already in the text is left alone.
TEST(EscapingUrlUmlauts, OnlyUmlautsSharpSAndBlanks) {
    EXPECT_EQ(UrlEscapeUmlauts("Größe Ä Ö Ü ä ö ü ß"), "Gr%F6%DFe%20%C4%20%D6%20%DC%20%E4%20%F6%20%FC%20%DF");
    EXPECT_EQ(UrlEscapeUmlauts("/ver.php?e=x&v=1.0&t=Traxel"), "/ver.php?e=x&v=1.0&t=Traxel");
    EXPECT_EQ(UrlEscapeUmlauts("é%"), "é%");
}

// Level 0 converts umlauts and ß, 1 adds blanks, quotes and angle brackets, and 2 also turns CR LF
// into <br>, but not a lone LF. Negative levels convert back: -1 the umlauts, -2 the others too.
TEST(EscapingHtml, Levels) {
    struct Case {
        const char* text;
        int level;
        const char* expected;
    } cases[] = {
        {"a <b>", 1, "a&nbsp;&lt;b&gt;"},
        {"a <b>", 0, "a <b>"},
        {"Mädchen & Söhne", 0, "M&auml;dchen & S&ouml;hne"},
        {"\"ÄÖÜß\"", 1, "&quot;&Auml;&Ouml;&Uuml;&szlig;&quot;"},
        {"a\r\nb", 1, "a\r\nb"},
        {"a\r\nb c", 2, "a<br>b&nbsp;c"},
        {"a\nb", 2, "a\nb"},
        {"M&auml;dchen&nbsp;&lt;", -1, "Mädchen&nbsp;&lt;"},
        {"M&auml;dchen&nbsp;&lt;&gt;&quot;", -2, "Mädchen <>\""},
    };
    for (const Case& c : cases) EXPECT_EQ(HtmlEscape(c.text, c.level), c.expected) << c.text << " @" << c.level;
}

TEST(EscapingHtml, ReverseUndoesForward) {
    std::string text = "Größe <10> \"ü\" Maß";
    EXPECT_EQ(HtmlEscape(HtmlEscape(text, 1), -2), text);
}

TEST(EscapingJsonQuote, EscapesQuotesBackslashesAndControlCharacters) {
    EXPECT_EQ(JsonQuote(""), "\"\"");
    EXPECT_EQ(JsonQuote("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(JsonQuote("1\n2\r3\t4"), "\"1\\n2\\r3\\t4\"");
    EXPECT_EQ(JsonQuote(std::string("x\x01y\x1f", 4)), "\"x\\u0001y\\u001F\"");
    EXPECT_EQ(JsonQuote("Grüße"), "\"Grüße\"");  // UTF-8 passes unchanged
}

// The separator decides: a,b is quoted for a comma but not for a semicolon. Quotes inside the
// field are doubled.
TEST(EscapingCsvField, QuotedOnlyWhenItHoldsTheSeparatorAQuoteOrALineBreak) {
    struct Case {
        const char* text;
        char separator;
        const char* field;
    };
    const Case cases[] = {
        {"plain", ';', "plain"},       {"a,b", ';', "a,b"},          {"a,b", ',', "\"a,b\""},
        {"a;b", ';', "\"a;b\""},       {"sag \"ja\"", ';', "\"sag \"\"ja\"\"\""},
        {"1\r\n2", ',', "\"1\r\n2\""}, {"", ';', ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CsvField(c.text, c.separator), c.field) << c.text;
}
