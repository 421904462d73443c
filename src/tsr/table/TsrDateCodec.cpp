#include "tsr/table/TsrDateCodec.h"

#include <cmath>
#include <cstdlib>

namespace traxel {

namespace {

constexpr int kReal48Bias = 129;
constexpr int kReal48FractionBits = 39;

// Leap days in the years 0 .. y - 1 (year 0 is a leap year).
constexpr int64_t LeapDaysBefore(int64_t y) {
    if (y == 0) return 0;
    return (y - 1) / 4 - (y - 1) / 100 + (y - 1) / 400 + 1;
}

constexpr bool LeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

constexpr datecodec_detail::TYearStarts MakeYearStarts() {
    datecodec_detail::TYearStarts t{};
    for (int y = 0; y < datecodec_detail::kTableYears; ++y)
        t.Value[y] = int32_t((LeapDaysBefore(y) + 365 * int64_t(y)) * 2 + (LeapYear(y) ? 1 : 0));
    return t;
}

}  // namespace

namespace datecodec_detail {

constinit const TYearStarts kYearStarts = MakeYearStarts();

const int16_t kDaysBeforeMonth[2][16] = {
    {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365, 365, 365},
    {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366, 366, 366}};

// Years beyond the table (only a damaged or odd file holds them) by the
// formula itself.
int64_t DayNumberOfFarYear(int64_t year, int month, int day) {
    const int64_t days = LeapDaysBefore(year) + 365 * year + kDaysBeforeMonth[LeapYear(year) ? 1 : 0][month] + day -
                         kDaysBeforeYear1;
    return days < 1 ? 1 : days;
}

}  // namespace datecodec_detail

int32_t DayNumberToPackedDate(int64_t dayNumber) {
    int y = 0, m = 0, d = 0;
    DecodeDate(double(dayNumber - kDateDelta), y, m, d);
    return int32_t(y) * 512 + m * 32 + d;
}

int32_t DateTimeToPackedDate(TDateTime dt) {
    int y = 0, m = 0, d = 0;
    // The day is the whole part toward zero: before 1899-12-30 the value is
    // the day minus the time of day (see SplitDateTime).
    DecodeDate(dt, y, m, d);
    return int32_t(y) * 512 + m * 32 + d;
}

double Real48ToDouble(const uint8_t* p) {
    int e = p[0];
    if (e == 0) return 0.0;
    uint64_t f = uint64_t(p[1]) | (uint64_t(p[2]) << 8) | (uint64_t(p[3]) << 16) | (uint64_t(p[4]) << 24) |
                 (uint64_t(p[5] & 0x7F) << 32);
    double mant = 1.0 + std::ldexp(double(f), -kReal48FractionBits);
    double v = std::ldexp(mant, e - kReal48Bias);
    return (p[5] & 0x80) ? -v : v;
}

void DoubleToReal48(double value, uint8_t* p) {
    for (int i = 0; i < 6; ++i) p[i] = 0;
    if (value == 0.0 || std::isnan(value)) return;
    bool negative = value < 0;
    int exp = 0;
    double frac = std::frexp(std::fabs(value), &exp);  // value = frac × 2^exp, frac in [0.5, 1)
    int e = exp - 1 + kReal48Bias;
    uint64_t f = uint64_t(std::llround(std::ldexp(frac * 2.0 - 1.0, kReal48FractionBits)));
    if (f >> kReal48FractionBits) {  // rounded up to the next power of two
        f = 0;
        ++e;
    }
    if (e <= 0) return;
    if (e > 255 || std::isinf(value)) {
        e = 255;
        f = (uint64_t(1) << kReal48FractionBits) - 1;
    }
    p[0] = uint8_t(e);
    for (int i = 0; i < 5; ++i) p[1 + i] = uint8_t(f >> (8 * i));
    if (negative) p[5] |= 0x80;
}

}  // namespace traxel
