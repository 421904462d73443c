#pragma once
// Date-time values as the dataset framework holds them: a double counting
// days since 30 December 1899, the fraction being the time of day. The
// calendar is the proleptic Gregorian one. The engines convert to their own
// stored day numbers at their boundary with the helpers below.
#include <cstdint>
#include <string>

namespace traxel {

using TDateTime = double;

// Days between 0001-01-01 (day 1) and 1899-12-30 (day 0 of TDateTime).
constexpr int32_t kDateDelta = 693594;
constexpr double kMSecsPerDay = 86400000.0;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
TDateTime EncodeDate(int year, int month, int day);  // throws EConvertError
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out);
TDateTime EncodeTime(int hour, int min, int sec, int msec);  // throws EConvertError
void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec);
int DayOfWeek(TDateTime dt);  // 1 = Sunday .. 7 = Saturday

// Day number counted from 0001-01-01 = 1 (2000-01-01 = 730120), and the time
// of day in milliseconds, as stored by engines that keep dates and times apart.
// Whether the moment has a day number at all (finite, and its day inside
// the 32-bit range); DateTimeToDayNumber is only for such moments.
bool HasDayNumber(TDateTime dt);
int32_t DateTimeToDayNumber(TDateTime dt);
TDateTime DayNumberToDateTime(int32_t dayNumber);
int32_t DateTimeToMSecs(TDateTime dt);
TDateTime MSecsToTime(int32_t msecs);

// A moment as its day (days since 1899-12-30, may be negative) and its time
// of day in milliseconds. The framework's double keeps the day as the whole
// part taken toward zero and the time as the size of the fraction, so a
// moment before 1899-12-30 is the day minus the time: -1.25 is 29 December
// 1899, 06:00. A time that rounds to a whole day moves on to the next day
// (away from 1899-12-30 for negative days).
struct TDayAndTime {
    int64_t day = 0;
    int32_t msecs = 0;
};
TDayAndTime SplitDateTime(TDateTime dt);
TDateTime ComposeDateTime(int64_t day, int32_t msecs);

TDateTime Now();
TDateTime Date();

// Formatting with the classic pattern letters: d dd ddd dddd m mm mmm mmmm
// yy yyyy h hh n nn s ss z zzz, "/" and ":" as the settings' separators,
// quoted literals in '...' or "...". "c" is the short date and long time.
std::string FormatDateTime(const std::string& pattern, TDateTime dt);
std::string DateToStr(TDateTime dt);
std::string TimeToStr(TDateTime dt);
// Short date, blank, long time; the time left out at exactly midnight.
std::string DateTimeToStr(TDateTime dt);

// The platform's readings: the short date format's order (day, month, year)
// with the date separator, a year of one or two digits taken as in the
// current century window; times as h[:n[:s[.z]]].
bool TryStrToDate(const std::string& text, TDateTime& out);
bool TryStrToTime(const std::string& text, TDateTime& out);
bool TryStrToDateTime(const std::string& text, TDateTime& out);

}  // namespace traxel
