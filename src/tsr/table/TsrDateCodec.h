#pragma once
// Packed dates (year × 512 + month × 32 + day) and the 6-byte reals of
// level-1 tables.
#include <cstdint>

#include "platform/DateTime.h"

namespace traxel {

// Day number counted from 1 January of year 1 as day 1; a stored date that
// computes to less than 1 counts as 1; a negative stored date is decoded
// from its absolute value.
int64_t PackedDateToDayNumber(int32_t packed);
int32_t DayNumberToPackedDate(int64_t dayNumber);
TDateTime PackedDateToDateTime(int32_t packed);
int32_t DateTimeToPackedDate(TDateTime dt);

// 6-byte real: byte 0 the exponent e (0 = the value 0), bytes 1-5 a 39-bit
// fraction f (byte 1 lowest) with the sign in the top bit of byte 5;
// value = (-1)^s × (1 + f / 2^39) × 2^(e - 129).
double Real48ToDouble(const uint8_t* p);
// The nearest 6-byte real; values too small become 0, too large the largest.
void DoubleToReal48(double value, uint8_t* p);

}  // namespace traxel
