/*
 * Reads typed dates and times in two stages: the platform's parser first, then a reading by
 * separators. TextToDateTime splits its text at the first blank and passes the halves to
 * TextToDate and TextToTime. Failure is 0 throughout, the same value as 30 December 1899 or
 * midnight, so callers cannot tell these apart.
 */
#include "util/DateText.h"

#include <string>

#include "platform/TextTrim.h"
#include "util/TextSearch.h"
#include "util/Tokens.h"
#include "util/ValueText.h"

namespace traxel {

namespace {

// Reads three separated parts in the given order ('d', 'm', 'y').
TDateTime ReadDateParts(std::string_view text, const char* separator, const char* order) {
    int day = 0, month = 0, year = 0;
    for (int i = 0; i < 3; ++i) {
        // Token counts from 1, the order string from 0. With "7.3.2005 13:45" and "dmy" the third
        // part is "2005 13:45", which gives the year 2005.
        int value = LeadingInt(Token(text, separator, i + 1));
        switch (order[i]) {
            case 'd': day = value; break;
            case 'm': month = value; break;
            case 'y': year = value; break;
        }
    }
    TDateTime date = 0;
    if (day == 0 || month == 0 || year == 0) return 0;
    return TryEncodeDate(year, month, day, date) ? date : 0;
}

}  // namespace

TDateTime TextToDate(std::string_view text) {
    TDateTime date = 0;
    if (TryStrToDate(std::string(text), date)) return date;
    // The first separator found in this order decides, so "3/7/2005 10.30" is read as
    // month/day/year despite its dot.
    if (text.find('/') != std::string_view::npos) return ReadDateParts(text, "/", "mdy");
    if (text.find('-') != std::string_view::npos) return ReadDateParts(text, "-", "ymd");
    if (text.find('.') != std::string_view::npos) return ReadDateParts(text, ".", "dmy");
    return 0;
}

TDateTime TextToTime(std::string_view text) {
    TDateTime time = 0;
    if (TryStrToTime(std::string(text), time)) return time;
    if (TryStrToTime(Token(text, " ", 2), time)) return time;
    return 0;
}

TDateTime TextToDateTime(std::string_view text) {
    std::string t = TrimSpaceTabLineEnds(text);
    TDateTime value = 0;
    if (TryStrToDateTime(t, value)) return value;
    size_t blank = t.find(' ');
    if (blank == std::string::npos) return TextToDate(t);
    TDateTime date = TextToDate(t.substr(0, blank));
    TDateTime time = TextToTime(t.substr(blank + 1));
    // Before 1899-12-30 the fraction counts away from zero, as the
    // platform's own date-and-time values do.
    return date < 0 ? date - time : date + time;
}

}  // namespace traxel
