/*
 * Converts between calendar dates, times of day, texts and TDateTime doubles. Dates go through a
 * count of days since 1970-01-01, which kEpochShift moves to the 1899-12-30 origin; times become a
 * fraction of a day counted in milliseconds. The Try functions check ranges, report failure as
 * false and write the result only on success, while EncodeDate and EncodeTime throw instead.
 * Formatting decodes the value first and then walks the pattern; reading splits the text into
 * numbers and hands them to the same Try encoders. Separators and default patterns come from
 * FormatSettings().
 */
#include "platform/DateTime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <vector>

#include "platform/Exception.h"
#include "platform/TFormatSettings.h"

namespace traxel {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (civil-from-days
// arithmetic on 400-year eras).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Counting the year from March puts the leap day at its end, so one formula covers the month
    // lengths. For 2000-03-01 the year stays 2000, era is 5, yoe, doy and doe are 0, and the
    // result is 5 * 146097 - 719468 = 11017.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

// Inverse of DaysFromCivil. The era division rounds down for negative z too, which keeps doe
// within 0 to 146096.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // The corrections take out leap days that would push the end of a year into the next. Day 1460
    // of an era is the 29 February closing its fourth year: 1460 / 365 would give 4, but (1460 -
    // 1) / 365 gives the right 3.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    // mp counts from March: 0 is March, 9 December, 10 January. January and February belong to the
    // next calendar year, hence the one added to yy.
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yy + (m <= 2));
}

// 1899-12-30 relative to 1970-01-01.
constexpr int64_t kEpochShift = -25569;

const char* const kShortMonths[] = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun",
                                    "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
const char* const kLongMonths[] = {"Januar", "Februar", "März",     "April",   "Mai",      "Juni",
                                   "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
const char* const kShortDays[] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
const char* const kLongDays[] = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};

// The width is a minimum: longer numbers are not cut, and a minus sign counts toward it, so
// Pad(-5, 4) gives -005.
std::string Pad(int v, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", width, v);
    return buf;
}

}  // namespace

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12) return 0;
    return kDays[m - 1] + (m == 2 && IsLeapYear(y) ? 1 : 0);
}

bool TryEncodeDate(int y, int m, int d, TDateTime& out) {
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
    // kEpochShift is negative, so subtracting it adds 25569: day 11017 for 2000-03-01 becomes
    // 36586.
    out = double(DaysFromCivil(y, unsigned(m), unsigned(d)) - kEpochShift);
    return true;
}

TDateTime EncodeDate(int y, int m, int d) {
    TDateTime out;
    if (!TryEncodeDate(y, m, d, out)) throw EConvertError("Invalid argument to date encode");
    return out;
}

void DecodeDate(TDateTime dt, int& y, int& m, int& d) {
    // A damaged value can hold any double: days beyond +-2^31 (some six
    // million years) decode as that bound, so the year still fits an int,
    // and a value that is no number as 1899-12-30.
    constexpr double kMaxDays = 2147483648.0;
    const double days = std::isfinite(dt) ? std::clamp(std::trunc(dt), -kMaxDays, kMaxDays) : 0.0;
    CivilFromDays(int64_t(days) + kEpochShift, y, m, d);
}

bool TryEncodeTime(int h, int n, int s, int ms, TDateTime& out) {
    if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59 || ms < 0 || ms > 999) return false;
    out = (h * 3600000.0 + n * 60000.0 + s * 1000.0 + ms) / kMSecsPerDay;
    return true;
}

TDateTime EncodeTime(int h, int n, int s, int ms) {
    TDateTime out;
    if (!TryEncodeTime(h, n, s, ms, out)) throw EConvertError("Invalid argument to time encode");
    return out;
}

void DecodeTime(TDateTime dt, int& h, int& n, int& s, int& ms) {
    // For a finite value the total is at most 86399999, so the hour never exceeds 23.
    int32_t total = DateTimeToMSecs(dt);
    h = total / 3600000;
    n = total / 60000 % 60;
    s = total / 1000 % 60;
    ms = total % 1000;
}

// The remainder is negative for days before 1899-12-30, so 7 is added before the second modulo.
// Day 0 gives 13 % 7 = 6 and the result 7; day -1 gives 12 % 7 = 5 and the result 6, a Friday.
int DayOfWeek(TDateTime dt) {
    int64_t days = int64_t(std::trunc(dt));
    // 1899-12-30 was a Saturday (7).
    int64_t r = ((days % 7) + 7 + 6) % 7;
    return int(r) + 1;
}

bool HasDayNumber(TDateTime dt) {
    if (!std::isfinite(dt)) return false;
    // The range is tested in double, since converting a value outside it to int32_t would be
    // undefined.
    const double day = std::trunc(dt) + kDateDelta;
    return day >= double(std::numeric_limits<int32_t>::min()) && day <= double(std::numeric_limits<int32_t>::max());
}

int32_t DateTimeToDayNumber(TDateTime dt) { return int32_t(std::trunc(dt) + kDateDelta); }

// In double arithmetic: a day number read from a damaged file may be any
// 32-bit value, and the difference must not overflow.
TDateTime DayNumberToDateTime(int32_t dayNumber) { return double(dayNumber) - kDateDelta; }

int32_t DateTimeToMSecs(TDateTime dt) {
    // The fraction is taken by size, so -1.25 gives 21600000, the same 06:00 as 1.25.
    double frac = std::fabs(dt - std::trunc(dt));
    int32_t ms = int32_t(std::llround(frac * kMSecsPerDay));
    // A fraction within half a millisecond of the next day rounds to 86400000. Holding it at the
    // last millisecond keeps the time on the day that DecodeDate finds by truncation.
    return ms >= 86400000 ? 86399999 : ms;
}

TDateTime MSecsToTime(int32_t msecs) { return msecs / kMSecsPerDay; }

TDayAndTime SplitDateTime(TDateTime dt) {
    TDayAndTime out;
    const double whole = std::trunc(dt);
    out.day = int64_t(whole);
    // Unlike in DateTimeToMSecs, a time that rounds up to a full day is carried: 1.9999999999
    // becomes day 2 with 0 milliseconds.
    int64_t ms = std::llround(std::fabs(dt - whole) * kMSecsPerDay);
    if (ms >= int64_t(kMSecsPerDay)) {
        ms = 0;
        out.day += dt < 0 ? -1 : 1;
    }
    out.msecs = int32_t(ms);
    return out;
}

TDateTime ComposeDateTime(int64_t day, int32_t msecs) {
    const double time = msecs / kMSecsPerDay;
    // Day -1 with 21600000 gives -1.25. Adding the time would give -0.75, which reads as 18:00 on
    // 1899-12-30.
    return day >= 0 ? double(day) + time : double(day) - time;
}

TDateTime Now() {
    std::time_t t = std::time(nullptr);
    std::tm lt{};
    localtime_r(&t, &lt);
    auto now = std::chrono::system_clock::now().time_since_epoch();
    int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 1000);
    TDateTime d = EncodeDate(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday);
    // tm_sec may be 60 in a leap second; without the limit of 59 EncodeTime would throw.
    return d + EncodeTime(lt.tm_hour, lt.tm_min, std::min(lt.tm_sec, 59), ms);
}

TDateTime Date() { return std::trunc(Now()); }

std::string FormatDateTime(const std::string& pattern, TDateTime dt) {
    const TFormatSettings& fs = FormatSettings();
    int y, m, d, h, n, s, ms;
    DecodeDate(dt, y, m, d);
    DecodeTime(dt, h, n, s, ms);
    std::string out;
    size_t i = 0;
    // Length of the run of letter c starting at i. Upper and lower case count alike, because they
    // differ only by the bit 0x20 in ASCII.
    auto count = [&](char c) {
        size_t k = i;
        while (k < pattern.size() && (pattern[k] | 0x20) == c) ++k;
        return k - i;
    };
    // "m" after an hour means minutes, as in the classic formatting.
    bool lastWasHour = false;
    while (i < pattern.size()) {
        char c = pattern[i];
        char lc = char(c | 0x20);
        if (c == '\'' || c == '"') {
            size_t end = pattern.find(c, i + 1);
            // An unclosed quote takes the rest of the pattern as literal text; i then passes the
            // end and the loop stops.
            if (end == std::string::npos) end = pattern.size();
            out += pattern.substr(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        if (c == '/') {
            out += fs.DateSeparator;
            ++i;
            continue;
        }
        if (c == ':') {
            out += fs.TimeSeparator;
            ++i;
            continue;
        }
        if (lc == 'c' && count('c') == 1) {
            out += DateTimeToStr(dt);
            ++i;
            continue;
        }
        // Characters that are no pattern letter get the length 0 and are copied as they stand.
        size_t k = (lc == 'y' || lc == 'm' || lc == 'd' || lc == 'h' || lc == 'n' || lc == 's' || lc == 'z') ? count(lc) : 0;
        if (k == 0) {
            out += c;
            ++i;
            continue;
        }
        switch (lc) {
            case 'y': out += k <= 2 ? Pad(y % 100, 2) : Pad(y, 4); break;
            case 'm':
                // In "hh:mm dd.mm" the first mm follows the hour and prints minutes; it clears
                // lastWasHour, so the second prints the month. Three or more letters give a month
                // name even after an hour.
                if (lastWasHour && k <= 2) {
                    out += k == 1 ? std::to_string(n) : Pad(n, 2);
                } else if (k == 1) {
                    out += std::to_string(m);
                } else if (k == 2) {
                    out += Pad(m, 2);
                } else if (k == 3) {
                    out += kShortMonths[m - 1];
                } else {
                    out += kLongMonths[m - 1];
                }
                break;
            case 'd':
                // Five letters expand the configured short date and six or more a fixed long form,
                // both through a nested call. DayOfWeek starts at 1, hence the minus 1 for the
                // name tables.
                if (k == 1) out += std::to_string(d);
                else if (k == 2) out += Pad(d, 2);
                else if (k == 3) out += kShortDays[DayOfWeek(dt) - 1];
                else if (k == 4) out += kLongDays[DayOfWeek(dt) - 1];
                else if (k == 5) out += FormatDateTime(fs.ShortDateFormat, dt);
                else out += FormatDateTime("dddd, d. mmmm yyyy", dt);
                break;
            case 'h': out += k == 1 ? std::to_string(h) : Pad(h, 2); break;
            case 'n': out += k == 1 ? std::to_string(n) : Pad(n, 2); break;
            case 's': out += k == 1 ? std::to_string(s) : Pad(s, 2); break;
            case 'z': out += k == 1 ? std::to_string(ms) : Pad(ms, 3); break;
        }
        lastWasHour = lc == 'h' ? true : (lc == 'm' ? false : lastWasHour);
        i += k;
    }
    return out;
}

std::string DateToStr(TDateTime dt) { return FormatDateTime(FormatSettings().ShortDateFormat, dt); }
std::string TimeToStr(TDateTime dt) { return FormatDateTime(FormatSettings().LongTimeFormat, dt); }

std::string DateTimeToStr(TDateTime dt) {
    std::string s = DateToStr(dt);
    // The test uses rounded milliseconds, so a remainder of less than half a millisecond still
    // prints as a bare date.
    if (DateTimeToMSecs(dt) != 0) s += " " + TimeToStr(dt);
    return s;
}

namespace {

// Splits a text into runs of digits; false when other characters than the
// separator (and surrounding blanks) appear.
bool SplitNumbers(const std::string& text, char sep, std::vector<int>& parts, std::vector<size_t>& widths) {
    std::string cur;
    auto flush = [&]() {
        // An empty run means a leading, doubled or trailing separator. Nine digits at most keep
        // std::stoi within int, since 999999999 fits.
        if (cur.empty() || cur.size() > 9) return false;
        parts.push_back(std::stoi(cur));
        // The digit count is kept because 07 and 0007 are the same number, yet ExpandYear leaves
        // the longer one alone.
        widths.push_back(cur.size());
        cur.clear();
        return true;
    };
    size_t a = text.find_first_not_of(' ');
    size_t b = text.find_last_not_of(' ');
    if (a == std::string::npos) return false;
    for (size_t i = a; i <= b; ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            cur += c;
        } else if (c == sep) {
            if (!flush()) return false;
        } else {
            return false;
        }
    }
    return flush();
}

int ExpandYear(int y, size_t width) {
    if (width > 2) return y;
    // Two-digit years fall in the window of 50 years around today.
    int cy, cm, cd;
    DecodeDate(Date(), cy, cm, cd);
    int century = cy / 100 * 100;
    int full = century + y;
    // The window runs from cy - 49 to cy + 50. With 2020 as the current year, 70 gives 2070 and 71
    // gives 1971; with 2090, 10 first gives 2010 and is raised to 2110.
    if (full > cy + 50) full -= 100;
    if (full <= cy - 50) full += 100;
    return full;
}

}  // namespace

bool TryStrToDate(const std::string& text, TDateTime& out) {
    const TFormatSettings& fs = FormatSettings();
    std::vector<int> p;
    std::vector<size_t> w;
    if (!SplitNumbers(text, fs.DateSeparator, p, w)) return false;
    // Order of day, month and year from the short date format.
    std::string order;
    // The first appearance of each letter sets the order, so dd.mm.yyyy gives dmy. A format
    // without all three letters falls back to dmy.
    for (char c : fs.ShortDateFormat) {
        char lc = char(c | 0x20);
        if ((lc == 'd' || lc == 'm' || lc == 'y') && order.find(lc) == std::string::npos) order += lc;
    }
    if (order.size() != 3) order = "dmy";
    int y = 0, m = 0, d = 0;
    int cy, cm, cd;
    DecodeDate(Date(), cy, cm, cd);
    if (p.size() == 3) {
        for (int i = 0; i < 3; ++i) {
            if (order[i] == 'd') d = p[i];
            if (order[i] == 'm') m = p[i];
            if (order[i] == 'y') y = ExpandYear(p[i], w[i]);
        }
    } else if (p.size() == 2) {
        // Day and month of the current year.
        std::string dm;
        for (char c : order)
            if (c != 'y') dm += c;
        // With the order ymd, dropping the year leaves md, so the first number is the month and
        // the second the day.
        d = dm[0] == 'd' ? p[0] : p[1];
        m = dm[0] == 'm' ? p[0] : p[1];
        y = cy;
    } else {
        return false;
    }
    return TryEncodeDate(y, m, d, out);
}

bool TryStrToTime(const std::string& text, TDateTime& out) {
    std::string t = text;
    size_t a = t.find_first_not_of(' ');
    size_t b = t.find_last_not_of(' ');
    if (a == std::string::npos) return false;
    t = t.substr(a, b - a + 1);
    int ms = 0;
    // The milliseconds are cut off first because SplitNumbers accepts only one separator. Zeros
    // are appended on the right, so .5 means 500 ms and .05 means 50.
    size_t dot = t.find('.');
    if (dot != std::string::npos) {
        std::string frac = t.substr(dot + 1);
        if (frac.empty() || frac.size() > 3) return false;
        for (char c : frac)
            if (c < '0' || c > '9') return false;
        while (frac.size() < 3) frac += '0';
        ms = std::stoi(frac);
        t = t.substr(0, dot);
    }
    std::vector<int> p;
    std::vector<size_t> w;
    // Hour and minute are both required; a missing second counts as 0.
    if (!SplitNumbers(t, FormatSettings().TimeSeparator, p, w) || p.size() < 2 || p.size() > 3) return false;
    return TryEncodeTime(p[0], p[1], p.size() > 2 ? p[2] : 0, ms, out);
}

bool TryStrToDateTime(const std::string& text, TDateTime& out) {
    size_t a = text.find_first_not_of(' ');
    if (a == std::string::npos) return false;
    std::string t = text.substr(a);
    size_t blank = t.find(' ');
    TDateTime d, tm = 0;
    // Without a blank the text is a date or a time alone. The date reading is tried first, and a
    // lone time lands on day 0, 1899-12-30.
    if (blank == std::string::npos) {
        if (TryStrToDate(t, d)) {
            out = d;
            return true;
        }
        if (TryStrToTime(t, tm)) {
            out = tm;
            return true;
        }
        return false;
    }
    if (!TryStrToDate(t.substr(0, blank), d)) return false;
    std::string rest = t.substr(blank + 1);
    // Nothing but blanks after the date leaves tm at 0, which is midnight.
    if (rest.find_first_not_of(' ') != std::string::npos && !TryStrToTime(rest, tm)) return false;
    // As in ComposeDateTime, the time is subtracted on negative days.
    out = d + (d < 0 ? -tm : tm);
    return true;
}

}  // namespace traxel
