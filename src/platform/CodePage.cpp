#include "platform/CodePage.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace traxel {

namespace {

// Windows-1252 and code page 850, bytes 128..255 -> Unicode.
const uint16_t kCp1252High[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};
const uint16_t kCp850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};
const uint8_t kOemToAnsi[256] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 164,
    16, 17, 18, 19, 182, 167, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
    32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
    48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63,
    64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79,
    80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95,
    96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127,
    199, 252, 233, 226, 228, 224, 229, 231, 234, 235, 232, 239, 238, 236, 196, 197,
    201, 230, 198, 244, 246, 242, 251, 249, 255, 214, 220, 248, 163, 216, 215, 131,
    225, 237, 243, 250, 241, 209, 170, 186, 191, 174, 172, 189, 188, 161, 171, 187,
    166, 166, 166, 166, 166, 193, 194, 192, 169, 166, 166, 43, 43, 162, 165, 43,
    43, 45, 45, 43, 45, 43, 227, 195, 43, 43, 45, 45, 166, 45, 43, 164,
    240, 208, 202, 203, 200, 105, 205, 206, 207, 43, 43, 166, 95, 166, 204, 175,
    211, 223, 212, 210, 245, 213, 181, 254, 222, 218, 219, 217, 253, 221, 175, 180,
    173, 177, 61, 190, 182, 167, 247, 184, 176, 168, 183, 185, 179, 178, 166, 255,
};
const uint8_t kAnsiToOem[256] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
    32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
    48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63,
    64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79,
    80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95,
    96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127,
    63, 63, 63, 159, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63,
    63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63,
    255, 173, 189, 156, 207, 190, 221, 245, 249, 184, 166, 174, 170, 240, 169, 238,
    248, 241, 253, 252, 239, 230, 244, 250, 247, 251, 167, 175, 172, 171, 243, 168,
    183, 181, 182, 199, 142, 143, 146, 128, 212, 144, 210, 211, 222, 214, 215, 216,
    209, 165, 227, 224, 226, 229, 153, 158, 157, 235, 233, 234, 154, 237, 232, 225,
    133, 160, 131, 198, 132, 134, 145, 135, 138, 130, 136, 137, 141, 161, 140, 139,
    208, 164, 149, 162, 147, 228, 148, 246, 155, 151, 163, 150, 129, 236, 231, 152,
};

}  // namespace

char32_t NextCodePoint(std::string_view s, size_t& pos) {
    uint8_t b0 = uint8_t(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int len = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    }
    if (len == 0 || pos + len > s.size()) {
        ++pos;
        return kCp1252High[b0 - 128];
    }
    for (int i = 1; i < len; ++i) {
        uint8_t b = uint8_t(s[pos + i]);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return kCp1252High[b0 - 128];
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Reject overlong forms and surrogates: they are not valid UTF-8.
    static const char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kCp1252High[b0 - 128];
    }
    pos += len;
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
    // Encoded into a small buffer and appended at once: one size check
    // instead of one per byte.
    char b[4];
    size_t n;
    if (cp < 0x80) {
        b[0] = char(cp);
        n = 1;
    } else if (cp < 0x800) {
        b[0] = char(0xC0 | (cp >> 6));
        b[1] = char(0x80 | (cp & 0x3F));
        n = 2;
    } else if (cp < 0x10000) {
        b[0] = char(0xE0 | (cp >> 12));
        b[1] = char(0x80 | ((cp >> 6) & 0x3F));
        b[2] = char(0x80 | (cp & 0x3F));
        n = 3;
    } else {
        b[0] = char(0xF0 | (cp >> 18));
        b[1] = char(0x80 | ((cp >> 12) & 0x3F));
        b[2] = char(0x80 | ((cp >> 6) & 0x3F));
        b[3] = char(0x80 | (cp & 0x3F));
        n = 4;
    }
    out.append(b, n);
}

bool IsValidUtf8(std::string_view s) {
    size_t pos = 0;
    while (pos < s.size()) {
        uint8_t b0 = uint8_t(s[pos]);
        if (b0 < 0x80) {
            ++pos;
            continue;
        }
        size_t before = pos;
        char32_t cp = NextCodePoint(s, pos);
        // A fallback decode consumes exactly one byte of a multi-byte lead.
        if (pos == before + 1 && cp == kCp1252High[b0 - 128]) return false;
    }
    return true;
}

void AppendCp1252ToUtf8(std::string& out, std::string_view ansi) {
    // Runs of ASCII bytes, the same in both encodings, are copied at once.
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    size_t i = 0;
    while (i < ansi.size()) {
        size_t run = i;
        // Eight bytes at a time while none has its high bit set.
        for (uint64_t word; run + 8 <= ansi.size(); run += 8) {
            std::memcpy(&word, ansi.data() + run, 8);
            if (word & kHighBits) break;
        }
        while (run < ansi.size() && uint8_t(ansi[run]) < 0x80) ++run;
        out.append(ansi.data() + i, run - i);
        if (run == ansi.size()) break;
        AppendUtf8(out, kCp1252High[uint8_t(ansi[run]) - 128]);
        i = run + 1;
    }
}

namespace {

// Position of the first byte with its high bit set (ansi.size() when none),
// eight bytes checked at a time.
size_t FirstNonAscii(std::string_view ansi) {
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    size_t i = 0;
    for (uint64_t word; i + 8 <= ansi.size(); i += 8) {
        std::memcpy(&word, ansi.data() + i, 8);
        if (word & kHighBits) break;
    }
    while (i < ansi.size() && uint8_t(ansi[i]) < 0x80) ++i;
    return i;
}

// The UTF-8 bytes of the Windows-1252 characters from 0x80 up (two or
// three each: all lie in the Basic Multilingual Plane), four bytes wide so
// that one copy of four places a character.
struct TUtf8Of {
    char Bytes[3];
    uint8_t Length;
};
static_assert(sizeof(TUtf8Of) == 4);

const std::array<TUtf8Of, 128> kUtf8OfHigh = [] {
    std::array<TUtf8Of, 128> t{};
    for (int i = 0; i < 128; ++i) {
        const char32_t cp = kCp1252High[i];
        TUtf8Of& e = t[size_t(i)];
        if (cp < 0x800) {
            e.Bytes[0] = char(0xC0 | (cp >> 6));
            e.Bytes[1] = char(0x80 | (cp & 0x3F));
            e.Length = 2;
        } else {
            e.Bytes[0] = char(0xE0 | (cp >> 12));
            e.Bytes[1] = char(0x80 | ((cp >> 6) & 0x3F));
            e.Bytes[2] = char(0x80 | (cp & 0x3F));
            e.Length = 3;
        }
    }
    return t;
}();

// Writes the UTF-8 form of ansi's bytes from `from` on at d and returns how
// many bytes it wrote. d needs three bytes per character plus one: every
// character is placed four bytes wide.
size_t Cp1252ToUtf8Into(char* d, std::string_view ansi, size_t from) {
    char* const start = d;
    for (size_t i = from; i < ansi.size(); ++i) {
        const uint8_t b = uint8_t(ansi[i]);
        if (b < 0x80) {
            *d++ = char(b);
            continue;
        }
        const TUtf8Of& e = kUtf8OfHigh[b - 128];
        std::memcpy(d, &e, sizeof e);
        d += e.Length;
    }
    return size_t(d - start);
}

constexpr size_t kShortText = 64;

// Copies n bytes from p to d, eight (or four) at a time with the last word
// overlapping the one before, and tells whether they were all ASCII; d then
// holds the copy, else something partly copied.
bool CopyIfAscii(char* d, const char* p, size_t n) {
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    uint64_t seen = 0;
    if (n >= 8) {
        uint64_t word;
        for (size_t i = 0; i + 8 <= n; i += 8) {
            std::memcpy(&word, p + i, 8);
            seen |= word;
            std::memcpy(d + i, &word, 8);
        }
        std::memcpy(&word, p + n - 8, 8);
        seen |= word;
        std::memcpy(d + n - 8, &word, 8);
    } else if (n >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, p, 4);
        std::memcpy(&tail, p + n - 4, 4);
        seen = head | tail;
        std::memcpy(d, &head, 4);
        std::memcpy(d + n - 4, &tail, 4);
    } else {
        for (size_t i = 0; i < n; ++i) {
            seen |= uint8_t(p[i]);
            d[i] = p[i];
        }
    }
    return (seen & kHighBits) == 0;
}

}  // namespace

void AssignCp1252ToUtf8(std::string& out, std::string_view ansi) {
    // Most texts are ASCII, the same in both encodings: they are checked
    // while they are copied.
    out.resize(ansi.size());
    if (CopyIfAscii(out.data(), ansi.data(), ansi.size())) return;
    // A short text (a column's value, usually) is converted on the stack in
    // one pass and copied over once, without sizing the string twice.
    if (ansi.size() <= kShortText) {
        char converted[3 * kShortText + 1];
        out.assign(converted, size_t(Cp1252ToUtf8Into(converted, ansi, 0)));
        return;
    }
    // The bytes before the first other one are in place. From there on a
    // byte takes at most three: the string is sized for that, plus one as
    // every character is placed four bytes wide, and cut to what was written.
    const size_t first = FirstNonAscii(ansi);
    out.resize(first + 3 * (ansi.size() - first) + 1);
    out.resize(first + Cp1252ToUtf8Into(out.data() + first, ansi, first));
}

std::string Cp1252ToUtf8(std::string_view ansi) {
    std::string out;
    out.reserve(ansi.size() + ansi.size() / 8);
    AppendCp1252ToUtf8(out, ansi);
    return out;
}

static int AnsiByteFor(char32_t cp) {
    if (cp < 0x80) return int(cp);
    if (cp >= 0xA0 && cp <= 0xFF) return int(cp);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == cp) return 128 + i;
    return -1;
}

size_t Utf8ToCp1252Into(std::string_view utf8, char* out, size_t capacity, bool* lossless) {
    if (lossless) *lossless = true;
    // Most texts are ASCII, the same bytes in both encodings: they are
    // checked while they are copied.
    if (utf8.size() <= capacity && CopyIfAscii(out, utf8.data(), utf8.size())) return utf8.size();
    size_t pos = 0, n = 0;
    while (pos < utf8.size() && n < capacity) {
        // ASCII runs between the other characters are copied whole.
        size_t run = pos;
        while (run < utf8.size() && uint8_t(utf8[run]) < 0x80) ++run;
        const size_t take = std::min(run - pos, capacity - n);
        std::memcpy(out + n, utf8.data() + pos, take);
        n += take;
        pos = run;
        if (pos == utf8.size() || n == capacity) break;
        const int b = AnsiByteFor(NextCodePoint(utf8, pos));
        if (b < 0 && lossless) *lossless = false;
        out[n++] = b < 0 ? '?' : char(b);
    }
    return n;
}

std::string Utf8ToCp1252(std::string_view utf8, bool* lossless) {
    std::string out(utf8.size(), '\0');
    out.resize(Utf8ToCp1252Into(utf8, out.data(), out.size(), lossless));
    return out;
}

uint8_t OemToAnsiByte(uint8_t b) { return kOemToAnsi[b]; }

std::string OemToAnsi(std::string_view oem) {
    std::string out(oem.size(), '\0');
    for (size_t i = 0; i < oem.size(); ++i) out[i] = char(kOemToAnsi[uint8_t(oem[i])]);
    return out;
}

std::string AnsiToOem(std::string_view ansi) {
    std::string out(ansi.size(), '\0');
    for (size_t i = 0; i < ansi.size(); ++i) out[i] = char(kAnsiToOem[uint8_t(ansi[i])]);
    return out;
}

std::string Utf16LEToUtf8(const uint8_t* data, size_t units) {
    std::string out;
    out.reserve(units);
    for (size_t i = 0; i < units; ++i) {
        char32_t u = char32_t(data[2 * i] | (data[2 * i + 1] << 8));
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            char32_t lo = char32_t(data[2 * i + 2] | (data[2 * i + 3] << 8));
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
        AppendUtf8(out, u);
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string bytes(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = char(text[i] & 0xFF);
        bytes[2 * i + 1] = char(text[i] >> 8);
    }
    return Utf16LEToUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), text.size());
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = NextCodePoint(utf8, pos);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

char32_t LowerChar(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c < 0x80) return c;
    // Latin-1 capitals À..Þ except the multiplication sign.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    switch (c) {
        case 0x0160: return 0x0161;  // Š
        case 0x0152: return 0x0153;  // Œ
        case 0x017D: return 0x017E;  // Ž
        case 0x0178: return 0x00FF;  // Ÿ
        default: return c;
    }
}

char32_t UpperChar(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c < 0x80) return c;
    // Latin-1 small letters à..þ except the division sign; ß has no capital.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    switch (c) {
        case 0x0161: return 0x0160;
        case 0x0153: return 0x0152;
        case 0x017E: return 0x017D;
        case 0x00FF: return 0x0178;
        default: return c;
    }
}

static std::string MapCase(std::string_view text, char32_t (*f)(char32_t)) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        uint8_t b = uint8_t(text[pos]);
        if (b < 0x80) {
            out += char(f(b));
            ++pos;
            continue;
        }
        AppendUtf8(out, f(NextCodePoint(text, pos)));
    }
    return out;
}

std::string AnsiLowerCase(std::string_view text) { return MapCase(text, LowerChar); }
std::string AnsiUpperCase(std::string_view text) { return MapCase(text, UpperChar); }

int CompareText(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t ca = LowerChar(NextCodePoint(a, i));
        char32_t cb = LowerChar(NextCodePoint(b, j));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace traxel
