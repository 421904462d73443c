/*
 * Writes doubles, integers and scaled currency as text and reads such text back. FloatToStr takes
 * the digits from ShortestGeneral and calls FormatFixed when an exponent should become plain
 * digits. The Try functions trim first and accept a text only if the parser consumes all of it,
 * the float one through ParseDecimal. On failure the readers return false and leave the output
 * untouched.
 */
#include "platform/Number.h"

#include <cerrno>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/TextTrim.h"

namespace traxel {

std::string ShortestGeneral(double value, int maxDigits) {
    char buf[64];
    std::to_chars_result r{};
    // Needs maxDigits of at least 1, because r.ptr is set only in this loop. If no precision reads
    // back exactly, the text of the last one stays.
    for (int prec = 1; prec <= maxDigits; ++prec) {
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, prec);
        double back = 0;
        std::from_chars(buf, r.ptr, back);
        if (back == value) break;
    }
    return std::string(buf, r.ptr);
}

bool ParseDecimal(std::string_view t, double& out) {
    if (t.empty()) return false;
    // from_chars takes no leading "+"; a second sign after it is a fault.
    if (t[0] == '+') {
        t.remove_prefix(1);
        if (t.empty() || t[0] == '-' || t[0] == '+') return false;
    }
    // Only plain decimal forms: no hexadecimal, no "inf"/"nan" words.
    for (char c : t)
        if (!(std::isdigit(uint8_t(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
    double v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    // The character filter still lets "1-2" or "1.5e" through; parsing stops early there, so end
    // falls short.
    if (ec != std::errc() || end != t.data() + t.size()) return false;
    out = v;
    return true;
}

std::string FloatToStr(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    // The shortest of 1..15 significant digits that reads back exactly;
    // 15 digits otherwise (the classic precision of a float-to-text).
    std::string s = ShortestGeneral(value, 15);
    // Exponent form only for very large or very small magnitudes, written
    // like "1.5E20" as the classic formatting does.
    size_t e = s.find('e');
    if (e != std::string::npos) {
        int exp = std::atoi(s.c_str() + e + 1);
        if (exp >= -5 && exp < 15) {
            // 100 arrives as "1e+02" and needs no decimals: an exponent from 0 to 14 appears only
            // when fewer digits read back exactly, so the value is whole. 0.00001 has exponent -5
            // and gets 20 decimals.
            s = FormatFixed(value, exp < 0 ? 15 - exp : 0);
            // Without a point the zeros are significant: "100" would shrink to "1".
            if (s.find('.') != std::string::npos) {
                while (!s.empty() && s.back() == '0') s.pop_back();
                if (!s.empty() && s.back() == '.') s.pop_back();
            }
        } else {
            std::string mant = s.substr(0, e);
            char sign = exp < 0 ? '-' : '+';
            s = mant + "E" + sign + std::to_string(std::abs(exp));
        }
    }
    return s;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

std::string CurrToStr(int64_t scaled) {
    bool neg = scaled < 0;
    // Adding 1 before negating keeps the lowest int64_t from overflowing.
    uint64_t a = neg ? uint64_t(-(scaled + 1)) + 1 : uint64_t(scaled);
    std::string s = std::to_string(a / 10000);
    uint64_t frac = a % 10000;
    if (frac) {
        char buf[8];
        // Padding keeps leading zeros: 10050 leaves 50, becomes "0050", and ends as "1.005".
        std::snprintf(buf, sizeof buf, "%04u", unsigned(frac));
        std::string f(buf);
        while (f.back() == '0') f.pop_back();
        s += "." + f;
    }
    return neg ? "-" + s : s;
}

bool TryStrToInt64(const std::string& text, int64_t& out) {
    std::string t = TrimSpaceTab(text);
    if (t.empty()) return false;
    const char* p = t.c_str();
    char* end = nullptr;
    // strtoll sets errno only on failure, so an old value would reject a good number.
    errno = 0;
    long long v;
    if (t.size() > 1 && t[0] == '$') {
        v = std::strtoll(p + 1, &end, 16);
    } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        v = std::strtoll(p + 2, &end, 16);
    } else {
        if (!(std::isdigit(uint8_t(t[0])) || t[0] == '-' || t[0] == '+')) return false;
        v = std::strtoll(p, &end, 10);
    }
    if (errno != 0 || *end != '\0' || end == p) return false;
    out = v;
    return true;
}

bool TryStrToFloat(const std::string& text, double& out, char decimalSeparator) {
    std::string t = TrimSpaceTab(text);
    if (t.empty()) return false;
    if (decimalSeparator != '.') {
        // With "," as separator, "1.234" is refused rather than read as a fraction.
        if (t.find('.') != std::string::npos) return false;
        for (char& c : t)
            if (c == decimalSeparator) c = '.';
    }
    return ParseDecimal(t, out);
}

std::string FormatFixed(double value, int decimals) {
    if (decimals < 0) decimals = 0;
    // Up to 309 integer digits and 60 decimals (more are never asked for).
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals > 60 ? 60 : decimals);
    if (r.ec != std::errc()) return "";
    std::string s(buf, r.ptr);
    // A value rounded to zero loses its sign: -0.004 with 2 decimals gives "0.00", while "-0.05"
    // keeps it.
    if (s == "-0" || s.rfind("-0.", 0) == 0) {
        bool allZero = true;
        for (char c : s.substr(1))
            if (c != '0' && c != '.') allZero = false;
        if (allZero) s = s.substr(1);
    }
    return s;
}

}  // namespace traxel
