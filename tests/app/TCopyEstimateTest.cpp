/*
 * Feeds record counts and clock readings to the copy estimate and checks the seconds left and the
 * German status text, then checks the duration format by itself.
 */
#include <gtest/gtest.h>

#include "app/core/TCopyEstimate.h"

using namespace traxel;

TEST(TCopyEstimate, RateOfTheTableGivesTheTimeLeft) {
    TCopyEstimate e;
    EXPECT_EQ(e.Text(), "");
    e.Update("Adresse", 0, 1000, 10.0);
    EXPECT_EQ(e.SecondsLeft(), -1);
    EXPECT_EQ(e.Text(), "Tabelle Adresse: 0 von 1000 Datensätzen");
    e.Update("Adresse", 250, 1000, 15.0);  // 50 records a second
    EXPECT_DOUBLE_EQ(e.SecondsLeft(), 15.0);
    EXPECT_EQ(e.Text(), "Tabelle Adresse: 250 von 1000 Datensätzen, noch etwa 0:15");
    // A new table starts a new estimate.
    e.Update("Posten", 250, 5000, 20.0);
    // The rate counts from this table's own first update: 250 records in 1 second, so the
    // remaining 4500 take 18 seconds.
    e.Update("Posten", 500, 5000, 21.0);
    EXPECT_DOUBLE_EQ(e.SecondsLeft(), 18.0);
    e.Update("Posten", 5000, 5000, 30.0);
    EXPECT_EQ(e.SecondsLeft(), 0);
}

TEST(TCopyEstimate, DurationsAsMinutesOrHours) {
    const std::pair<double, const char*> cases[] = {{0, "0:00"}, {59.4, "0:59"}, {61, "1:01"}, {3725, "1:02:05"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(DurationText(seconds), text) << seconds;
}
