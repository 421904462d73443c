#pragma once
// Packed dates (year × 512 + month × 32 + day) and the 6-byte reals of
// level-1 tables.
#include <cstdint>

#include "platform/DateTime.h"

namespace traxel {

namespace datecodec_detail {
// Years 0 .. kTableYears - 1 (every date real data hold) have their start
// looked up, so a date needs no division: kYearStarts[y] is the count of
// days before 1 January of year y as the stored format counts them (from
// year 0, which is a leap year), shifted left by one, with the year's leap
// day in the low bit.
inline constexpr int kTableYears = 4096;
struct TYearStarts {
    int32_t Value[kTableYears];
};
extern const TYearStarts kYearStarts;
// Days of the months before month m (0 .. 15) in a common and in a leap
// year; a month byte of 0 counts as January, one beyond 12 as the end of
// December.
extern const int16_t kDaysBeforeMonth[2][16];
inline constexpr int kDaysBeforeYear1 = 366;  // the count starts at year 0
int64_t DayNumberOfFarYear(int64_t year, int month, int day);
}  // namespace datecodec_detail

// Day number counted from 1 January of year 1 as day 1; a stored date that
// computes to less than 1 counts as 1; a negative stored date is decoded
// from its absolute value. Inline: whole-table reads convert a date per
// record.
inline int64_t PackedDateToDayNumber(int32_t packed) {
    using namespace datecodec_detail;
    const int64_t v = packed < 0 ? -int64_t(packed) : int64_t(packed);
    const int64_t year = v >> 9;
    const int month = int((v >> 5) & 0x0F);
    const int day = int(v & 0x1F);
    if (year >= kTableYears) return DayNumberOfFarYear(year, month, day);
    const int32_t start = kYearStarts.Value[year];
    const int64_t days = (start >> 1) + kDaysBeforeMonth[start & 1][month] + day - kDaysBeforeYear1;
    return days < 1 ? 1 : days;
}
int32_t DayNumberToPackedDate(int64_t dayNumber);
inline TDateTime PackedDateToDateTime(int32_t packed) { return double(PackedDateToDayNumber(packed) - kDateDelta); }
int32_t DateTimeToPackedDate(TDateTime dt);

// 6-byte real: byte 0 the exponent e (0 = the value 0), bytes 1-5 a 39-bit
// fraction f (byte 1 lowest) with the sign in the top bit of byte 5;
// value = (-1)^s × (1 + f / 2^39) × 2^(e - 129).
double Real48ToDouble(const uint8_t* p);
// The nearest 6-byte real; values too small become 0, too large the largest.
void DoubleToReal48(double value, uint8_t* p);

}  // namespace traxel
