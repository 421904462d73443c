#include "platform/Number.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/TextTrim.h"

namespace traxel {

std::string FloatToStr(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    char buf[64];
    // The shortest of 1..15 significant digits that reads back exactly;
    // 15 digits otherwise (the classic precision of a float-to-text).
    for (int prec = 1; prec <= 15; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, value);
        if (std::strtod(buf, nullptr) == value) break;
    }
    std::string s(buf);
    // Exponent form only for very large or very small magnitudes, written
    // like "1.5E20" as the classic formatting does.
    size_t e = s.find('e');
    if (e != std::string::npos) {
        int exp = std::atoi(s.c_str() + e + 1);
        if (exp >= -5 && exp < 15) {
            std::snprintf(buf, sizeof buf, "%.*f", exp < 0 ? 15 - exp : 0, value);
            s = buf;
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
    uint64_t a = neg ? uint64_t(-(scaled + 1)) + 1 : uint64_t(scaled);
    std::string s = std::to_string(a / 10000);
    uint64_t frac = a % 10000;
    if (frac) {
        char buf[8];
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
        if (t.find('.') != std::string::npos) return false;
        for (char& c : t)
            if (c == decimalSeparator) c = '.';
    }
    // Only plain decimal forms: no hexadecimal, no "inf"/"nan" words.
    for (char c : t)
        if (!(std::isdigit(uint8_t(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(t.c_str(), &end);
    if (*end != '\0' || end == t.c_str() || errno == ERANGE) return false;
    out = v;
    return true;
}

std::string FormatFixed(double value, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string s(buf);
    if (s == "-0" || s.rfind("-0.", 0) == 0) {
        bool allZero = true;
        for (char c : s.substr(1))
            if (c != '0' && c != '.') allZero = false;
        if (allZero) s = s.substr(1);
    }
    return s;
}

}  // namespace traxel
