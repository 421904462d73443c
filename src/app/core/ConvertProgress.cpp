/*
 * Draws one terminal line and rewrites it in place while a copy runs. Update feeds each report to
 * the estimate but redraws only when due, and Clear wipes the line so that other output can
 * follow.
 */
#include "app/core/ConvertProgress.h"

#include <cmath>
#include <ostream>

namespace traxel {

namespace {

// Erases the terminal line the cursor stands on.
constexpr char kWipeLine[] = "\r\033[K";

// Whole numbers with the platform's thousands separator ("1'250").
std::string Grouped(long value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A mark goes in where the digits left are a multiple of three: 1250 gets it before the 2,
        // giving 1'250.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += '\'';
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

}  // namespace

std::string TConvertProgress::Line() const {
    if (estimate_.Table().empty()) return "";
    std::string line = estimate_.Table() + ": " + Grouped(estimate_.Done()) + " von " + Grouped(estimate_.Total()) +
                       " Datensätzen";
    const double rate = estimate_.RecordsPerSecond();
    if (rate > 0) line += ", " + Grouped(std::lround(rate)) + " Datensätze/s";
    const double left = estimate_.SecondsLeft();
    if (left >= 0 && estimate_.Done() < estimate_.Total()) line += ", noch etwa " + DurationText(left);
    return line;
}

void TConvertProgress::Update(const std::string& table, int recordsDone, int recordsTotal, double seconds) {
    // Must be compared before estimate_.Update takes over the new name.
    const bool newTable = table != estimate_.Table();
    estimate_.Update(table, recordsDone, recordsTotal, seconds);
    const bool ended = recordsDone >= recordsTotal;
    // After a drawing at 10.0 s, a report at 10.1 s is skipped and one at 10.25 s is drawn.
    if (!newTable && !ended && drawnAt_ >= 0 && seconds - drawnAt_ < kRedrawSeconds) return;
    drawnAt_ = seconds;
    out_ << kWipeLine << Line() << std::flush;
    shown_ = true;
}

void TConvertProgress::Clear() {
    // Without a shown line nothing is written, so callers may clear before every message.
    if (!shown_) return;
    out_ << kWipeLine << std::flush;
    shown_ = false;
}

}  // namespace traxel
