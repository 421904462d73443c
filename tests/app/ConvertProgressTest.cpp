/*
 * Feeds the progress line made-up times in seconds, so rate, time left and redraw pause are
 * checked without waiting.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "app/core/ConvertProgress.h"

using namespace traxel;

namespace {

TEST(ConvertProgress, LineShowsDoneTotalRateAndTimeLeftRedrawnInPlace) {
    std::ostringstream out;
    {
        TConvertProgress p(out);
        p.Update("Adresse", 250, 2000, 10.0);
        EXPECT_EQ(p.Line(), "Adresse: 250 von 2'000 Datensätzen");
        p.Update("Adresse", 500, 2000, 10.1);  // within the redraw pause: not drawn
        // The rate counts from the first update: 1000 records in 1.0 s, so the remaining 750 need
        // 0.75 s, shown as 0:01.
        p.Update("Adresse", 1250, 2000, 11.0);  // 1000 records a second
        EXPECT_EQ(p.Line(), "Adresse: 1'250 von 2'000 Datensätzen, 1'000 Datensätze/s, noch etwa 0:01");
        // 1750 records in 1.05 s give 1'667 a second.
        p.Update("Adresse", 2000, 2000, 11.05);  // the end is always drawn
        EXPECT_EQ(p.Line(), "Adresse: 2'000 von 2'000 Datensätzen, 1'667 Datensätze/s");
    }
    // Read after the scope, because the closing erase is written when p is destroyed.
    EXPECT_EQ(out.str(),
              "\r\033[KAdresse: 250 von 2'000 Datensätzen"
              "\r\033[KAdresse: 1'250 von 2'000 Datensätzen, 1'000 Datensätze/s, noch etwa 0:01"
              "\r\033[KAdresse: 2'000 von 2'000 Datensätzen, 1'667 Datensätze/s"
              "\r\033[K");
}

}  // namespace
