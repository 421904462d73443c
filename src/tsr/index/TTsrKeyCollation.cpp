#include "tsr/index/TTsrKeyCollation.h"

#include <array>

#include "platform/ByteIO.h"

namespace traxel {

namespace {

constexpr uint32_t kSharpS = 0xDF;
constexpr uint32_t kCaret = '^';

// Base letters of the Windows-1252 characters 0xC0-0xFF; 0 keeps the
// character (×, Þ, ÷, þ and ß, which is handled on its own).
constexpr std::array<char, 64> kLatinBase = {
    'A', 'A', 'A', 'A', 'A', 'A', 'A', 'C', 'E', 'E', 'E', 'E', 'I', 'I', 'I', 'I',  // C0-CF
    'D', 'N', 'O', 'O', 'O', 'O', 'O', 0,   'O', 'U', 'U', 'U', 'U', 'Y', 0,   0,    // D0-DF
    'a', 'a', 'a', 'a', 'a', 'a', 'a', 'c', 'e', 'e', 'e', 'e', 'i', 'i', 'i', 'i',  // E0-EF
    'd', 'n', 'o', 'o', 'o', 'o', 'o', 0,   'o', 'u', 'u', 'u', 'u', 'y', 0,   'y',  // F0-FF
};

// The base letter of a character 128-255. The Windows-1252 letters in
// 0x80-0x9F (Š, Œ, š, œ, Ÿ) exist only in 8-bit strings; in UTF-16 these
// code units are control characters and stay.
uint32_t BaseLetter(uint32_t c, bool eightBit) {
    if (c >= 0xC0 && c <= 0xFF) {
        char b = kLatinBase[c - 0xC0];
        return b ? uint32_t(uint8_t(b)) : c;
    }
    if (eightBit) {
        switch (c) {
            case 0x8A: return 'S';
            case 0x8C: return 'O';
            case 0x9A: return 's';
            case 0x9C: return 'o';
            case 0x9F: return 'Y';
            default: break;
        }
    }
    return c;
}

uint32_t UpperAscii(uint32_t c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// One string being walked: the position and whether the walk stands on the
// second half of a "ß".
struct Walker {
    size_t Pos = 0;
    bool SecondS = false;
    size_t Len = 0;
    bool Done() const { return Pos >= Len; }
    void Advance() {
        if (SecondS) {
            SecondS = false;
        }
        ++Pos;
    }
};

struct Narrow {
    const uint8_t* P;
    uint32_t operator()(size_t i) const { return P[i]; }
};
struct Wide {
    const uint8_t* P;
    uint32_t operator()(size_t i) const { return le::get16(P + 2 * i); }
};

template <typename CharAt>
int CollateImpl(size_t na, size_t nb, CharAt atA, CharAt atB, bool eightBit) {
    Walker a{0, false, na}, b{0, false, nb};
    int tie = 0;  // decided by the first step where only one side was mapped
    while (!a.Done() && !b.Done()) {
        uint32_t ra = a.SecondS ? 's' : atA(a.Pos);
        uint32_t rb = b.SecondS ? 's' : atB(b.Pos);
        if (ra == rb) {
            a.Advance();
            b.Advance();
            continue;
        }
        auto map = [eightBit](Walker& w, uint32_t raw, bool& marked) {
            marked = false;
            if (w.SecondS) {
                w.Advance();
                return UpperAscii('s');
            }
            uint32_t m = raw;
            if (raw == kCaret) {
                m = ' ';
                w.Advance();
            } else if (raw == kSharpS) {
                // "ß" counts as "ss": the walk stays on it for one more step.
                m = 's';
                marked = true;
                w.SecondS = true;
            } else {
                if (raw >= 128 && raw <= 255) {
                    m = BaseLetter(raw, eightBit);
                    marked = true;
                }
                w.Advance();
            }
            return UpperAscii(m);
        };
        bool markA = false, markB = false;
        uint32_t ma = map(a, ra, markA);
        uint32_t mb = map(b, rb, markB);
        if (ma != mb) return ma < mb ? -1 : 1;
        if (tie == 0 && markA != markB) tie = markA ? 1 : -1;
    }
    bool restA = !a.Done(), restB = !b.Done();
    if (restA != restB) return restA ? 1 : -1;
    return tie;
}

}  // namespace

int CompareKeyStrings(const uint8_t* a, size_t na, const uint8_t* b, size_t nb) {
    return CollateImpl(na, nb, Narrow{a}, Narrow{b}, true);
}

int CompareKeyStringsW(const uint8_t* a, size_t unitsA, const uint8_t* b, size_t unitsB) {
    return CollateImpl(unitsA, unitsB, Wide{a}, Wide{b}, false);
}

const TTsrKeyCollation& TTsrKeyCollation::BuiltIn() {
    static const TTsrKeyCollation builtIn;
    return builtIn;
}

}  // namespace traxel
