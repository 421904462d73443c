/*
 * Turns the progress reports of a table copy into a German status line. Update stores the latest
 * report and the starting point for the rate; Text asks SecondsLeft, which asks RecordsPerSecond,
 * and a negative result drops the estimate.
 */
#include "app/core/TCopyEstimate.h"

#include <cmath>
#include <cstdio>

namespace traxel {

void TCopyEstimate::Update(const std::string& table, int recordsDone, int recordsTotal, double seconds) {
    // A count below the last one also restarts the measurement, so a repeated table does not yield
    // a negative rate.
    if (table != table_ || recordsDone < done_) {
        table_ = table;
        start_ = seconds;
        startDone_ = recordsDone;
    }
    done_ = recordsDone;
    total_ = recordsTotal;
    now_ = seconds;
}

void TCopyEstimate::Reset() { *this = TCopyEstimate(); }

double TCopyEstimate::RecordsPerSecond() const {
    // The rate counts only the records copied since the first report seen.
    const double elapsed = now_ - start_;
    const int copied = done_ - startDone_;
    if (copied <= 0 || elapsed <= 0) return -1;
    return copied / elapsed;
}

double TCopyEstimate::SecondsLeft() const {
    if (total_ > 0 && done_ >= total_) return 0;
    const double rate = RecordsPerSecond();
    if (rate <= 0) return -1;
    // First report 100 at 2 s, now 500 of 2000 at 6 s: 400 / 4 = 100 a second, 1500 left, 15 s.
    return double(total_ - done_) / rate;
}

std::string TCopyEstimate::Text() const {
    if (table_.empty()) return "";
    std::string text = "Tabelle " + table_ + ": " + std::to_string(done_) + " von " + std::to_string(total_) +
                       " Datensätzen";
    const double left = SecondsLeft();
    if (left >= 0) text += ", noch etwa " + DurationText(left);
    return text;
}

std::string DurationText(double seconds) {
    // Rounding comes before the form is chosen, so 3599.6 gives "1:00:00".
    long total = std::lround(std::max(0.0, seconds));
    char buffer[32];
    if (total >= 3600)
        std::snprintf(buffer, sizeof buffer, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%ld:%02ld", total / 60, total % 60);
    return buffer;
}

}  // namespace traxel
