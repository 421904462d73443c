#pragma once
// Dates and times typed by users: the platform's readings first, then the
// forms people also type (2005-03-07, 3/7/2005, 7.3.2005 with trailing
// text). None raises an error: a text that cannot be read gives 0.
#include <string_view>

#include "platform/DateTime.h"

namespace traxel {

// The platform's short-date reading; when that fails: a text with "/" is
// month/day/year, with "-" year-month-day, with "." day.month.year; each
// part is read with LeadingInt (so the last part ends at the first blank);
// a date is made only when year, month and day are all non-zero and valid.
TDateTime TextToDate(std::string_view text);
// The platform's time reading; when that fails, the same reading of the
// second blank-separated part ("07.03.2005 13:45" gives 13:45).
TDateTime TextToTime(std::string_view text);
// The trimmed text by the platform's date-and-time reading; when that
// fails, TextToDate of the part before the first blank plus TextToTime of
// the rest.
TDateTime TextToDateTime(std::string_view text);

}  // namespace traxel
