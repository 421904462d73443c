/*
 * Checks the status bar's clock text by its length and separators only, since the digits change
 * from run to run.
 */
#include <gtest/gtest.h>

#include "app/gui/TMainStatusBar.h"

using namespace traxel;

TEST(TMainStatusBar, DateAndTimeInTheShortPattern) {
    const std::string text = StatusBarDateTime();
    // dd.mm.yy hh:nn:ss with the platform's date separator.
    ASSERT_EQ(text.size(), 17u) << text;
    EXPECT_EQ(text[2], '.');
    EXPECT_EQ(text[5], '.');
    EXPECT_EQ(text[8], ' ');
    EXPECT_EQ(text[11], ':');
    EXPECT_EQ(text[14], ':');
}
