/*
 * Checks how German, ISO and slash-separated texts become day counts, as a date, a time or both
 * together. Text that cannot be read gives 0 instead of an error, so a caller cannot tell it from
 * midnight or from day 0 by the result alone.
 */
#include <gtest/gtest.h>

#include "util/DateText.h"

using namespace traxel;

TEST(DateTextToDate, PlatformAndFallbackForms) {
    // Dots put the day first, slashes the month and hyphens the year, so 3/7/2005 is March 7 as
    // well.
    const TDateTime march7 = EncodeDate(2005, 3, 7);
    struct Case {
        const char* text;
        TDateTime expected;
    } cases[] = {
        {"07.03.2005", march7},
        {"7.3.2005", march7},
        {"2005-03-07", march7},
        {"2005-03-07 13:45", march7},
        {"3/7/2005", march7},
        {"07.03.2005 13:45:00", march7},
        {"07.03.2005abc", march7},
        {"7.3.05", march7},  // the platform reading puts two-digit years near today
        {"2005-00-07", 0},
        {"2005-02-30", 0},
        {"hello", 0},
        {"", 0},
        {"0.0.0", 0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(TextToDate(c.text), c.expected) << c.text;
}

TEST(DateTextToTime, PlatformReadingOrSecondPart) {
    EXPECT_DOUBLE_EQ(TextToTime("13:45"), EncodeTime(13, 45, 0, 0));
    EXPECT_DOUBLE_EQ(TextToTime("13:45:30"), EncodeTime(13, 45, 30, 0));
    EXPECT_DOUBLE_EQ(TextToTime("07.03.2005 13:45"), EncodeTime(13, 45, 0, 0));
    EXPECT_DOUBLE_EQ(TextToTime("Zeit"), 0);
    EXPECT_DOUBLE_EQ(TextToTime("25:00"), 0);
}

TEST(DateTextToDateTime, DateAndTimeTogether) {
    // Adding the time to the date is right here because the day count is positive.
    const TDateTime expected = EncodeDate(2005, 3, 7) + EncodeTime(13, 45, 30, 0);
    EXPECT_DOUBLE_EQ(TextToDateTime("07.03.2005 13:45:30"), expected);
    EXPECT_DOUBLE_EQ(TextToDateTime("  07.03.2005 13:45:30  "), expected);
    EXPECT_DOUBLE_EQ(TextToDateTime("2005-03-07 13:45:30"), expected);
    EXPECT_DOUBLE_EQ(TextToDateTime("2005-03-07"), EncodeDate(2005, 3, 7));
    EXPECT_DOUBLE_EQ(TextToDateTime("nichts"), 0);
}

// Noon is half a day, so day -1 becomes -1 - 0.5 = -1.5. Plain addition would give -0.5, which
// belongs to the following day.
TEST(DateTextToDateTime, BeforeTheEpochTheTimeCountsAwayFromZero) {
    // 1899-12-29 12:00 is -1.5 in the day count, as the platform's own
    // date-and-time reading gives.
    EXPECT_DOUBLE_EQ(TextToDateTime("1899-12-29 12:00"), -1.5);
}
