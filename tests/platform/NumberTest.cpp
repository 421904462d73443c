// Numbers as text do not depend on the process locale: under a German or
// Swiss locale (decimal comma) they read and write exactly as under "C".
#include <gtest/gtest.h>

#include "platform/Number.h"
#include "support/ScopedLocale.h"

using namespace traxel;
using traxel::testing::ScopedLocale;

namespace {

// One value with its shortest text and its text with two decimals.
struct Written {
    double value;
    const char* floatText;
    const char* fixed2;
};

// -0.001 rounds to zero and must lose its sign as well. 1e20 switches to an exponent in the short
// form only.
const Written kWritten[] = {
    {12.5, "12.5", "12.50"},  {-3.25, "-3.25", "-3.25"}, {2.8, "2.8", "2.80"},
    {0.1, "0.1", "0.10"},     {1e20, "1E+20", "100000000000000000000.00"}, {-0.001, "-0.001", "0.00"},
};

struct Read {
    const char* text;
    bool ok;
    double value;
};

// Spaces around a number are accepted, but what lies between must be a number to its end.
// Overflow, infinity and hexadecimal are refused.
const Read kRead[] = {
    {"12.5", true, 12.5}, {" -3.25 ", true, -3.25}, {"+2.8", true, 2.8}, {"1e3", true, 1000},
    {"12,5", false, 0},   {"1.2.3", false, 0},      {"inf", false, 0},  {"0x10", false, 0}, {"1e999", false, 0},
};

void ExpectLocaleFree() {
    for (const Written& w : kWritten) {
        EXPECT_EQ(FloatToStr(w.value), w.floatText) << w.value;
        EXPECT_EQ(FormatFixed(w.value, 2), w.fixed2) << w.value;
    }
    for (const Read& r : kRead) {
        double v = 0;
        EXPECT_EQ(TryStrToFloat(r.text, v), r.ok) << r.text;
        // The value counts only after a successful read.
        if (r.ok) EXPECT_DOUBLE_EQ(v, r.value) << r.text;
    }
    double v = 0;
    // The comma is accepted when the caller names it as separator, whatever the locale.
    ASSERT_TRUE(TryStrToFloat("12,5", v, ','));
    EXPECT_DOUBLE_EQ(v, 12.5);
    EXPECT_EQ(ShortestGeneral(0.1 + 0.2, 17), "0.30000000000000004");
}

TEST(Number, SameTextsUnderCAndCommaLocales) {
    ExpectLocaleFree();
    for (const char* name : {"de_DE.UTF-8", "de_CH.UTF-8"}) {
        ScopedLocale locale(name);
        // Skipping ends the whole test, so a missing first locale leaves the second untried.
        if (!locale.Available()) GTEST_SKIP() << name << " is not installed (scripts/bootstrap generates it)";
        ExpectLocaleFree();
    }
}

}  // namespace
