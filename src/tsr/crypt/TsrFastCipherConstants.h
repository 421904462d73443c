#pragma once
// Every constant of the fast stream cipher and of its key derivation lives
// here, together, because tables written with one set can only be read with
// the same set: changing any value makes every enciphered table unreadable.
#include <cstdint>

namespace traxel {

// Start value of the key-number accumulator; the key number of the empty
// text is this value itself.
constexpr uint32_t kTsrKeyNumberStart = 0x5A3C96E1u;

// Constants of one pass of the fast cipher. Each byte step adds IncLow to
// the low half, adds IncHigh (plus one when the low half fell below
// Threshold, a carry-like rule) to the high half, rotates the 32-bit state
// left by one bit, and, when the low byte of the state has an odd number of
// set bits, mixes both halves with the two masks. The keystream byte is the
// high byte of (high half + Offset).
struct TTsrFastPassConstants {
    uint16_t IncLow;
    uint16_t IncHigh;
    uint16_t Threshold;
    uint16_t MaskHigh;
    uint16_t MaskLow;
    uint16_t Offset;
};

// Pass 1 runs forward, pass 2 backward, pass 3 forward again.
constexpr TTsrFastPassConstants kTsrFastPasses[3] = {
    {0x9E37, 0x7F4A, 0x3C6E, 0xB5A1, 0x4E2D, 0x1D87},
    {0x6A09, 0xE667, 0x5B2F, 0x2F8B, 0xC613, 0x7319},
    {0xC3A5, 0x1B87, 0x8E21, 0x95E4, 0x3A7C, 0xA4F1},
};

}  // namespace traxel
