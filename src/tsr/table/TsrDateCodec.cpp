#include "tsr/table/TsrDateCodec.h"

#include <cmath>
#include <cstdlib>

namespace traxel {

namespace {

constexpr int kDaysBeforeYear1 = 366;  // the formula counts from year 0
// Days of a common year before the first of each month; a month byte
// beyond 12 counts as December's end, as summing the months did.
constexpr int kDaysBeforeMonth[16] = {0,   0,   31,  59,  90,  120, 151, 181,
                                      212, 243, 273, 304, 334, 365, 365, 365};
constexpr int kReal48Bias = 129;
constexpr int kReal48FractionBits = 39;

int64_t LeapDaysBefore(int64_t y) {
    if (y == 0) return 0;
    return (y - 1) / 4 - (y - 1) / 100 + (y - 1) / 400 + 1;
}

bool LeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

int64_t PackedDateToDayNumber(int32_t packed) {
    int64_t v = std::llabs(int64_t(packed));
    int64_t year = v >> 9;
    int month = int((v >> 5) & 0x0F);
    int day = int(v & 0x1F);
    int64_t days = LeapDaysBefore(year) + 365 * year + day;
    days += kDaysBeforeMonth[month];
    if (month > 2 && LeapYear(year)) ++days;
    days -= kDaysBeforeYear1;
    return days < 1 ? 1 : days;
}

TDateTime PackedDateToDateTime(int32_t packed) { return double(PackedDateToDayNumber(packed) - kDateDelta); }

int32_t DayNumberToPackedDate(int64_t dayNumber) {
    int y = 0, m = 0, d = 0;
    DecodeDate(double(dayNumber - kDateDelta), y, m, d);
    return int32_t(y) * 512 + m * 32 + d;
}

int32_t DateTimeToPackedDate(TDateTime dt) {
    int y = 0, m = 0, d = 0;
    DecodeDate(std::floor(dt), y, m, d);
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
