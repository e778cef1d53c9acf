// Directive flags and the length-modifier grammar shared by the printf and
// scanf engines.
#pragma once

#include <cstdint>

namespace btk_fmt {

// Options (low 24 bits).
constexpr uint32_t kSize8 = 0x1;          // hh, I8
constexpr uint32_t kSize16 = 0x2;         // h, I16
constexpr uint32_t kLong = 0x4;           // wide character or string; 32-bit D and O
constexpr uint32_t kSize64 = 0x8;         // ll, L, j, z, t, I64, l on integers
constexpr uint32_t kModN = 0x10;
constexpr uint32_t kModP = 0x20;
constexpr uint32_t kModU8 = 0x40;
constexpr uint32_t kModU16 = 0x80;
constexpr uint32_t kModU32 = 0x100;
constexpr uint32_t kLeft = 0x200;         // '-'; in scanf: assignment suppressed
constexpr uint32_t kZeroPad = 0x400;      // '0'
constexpr uint32_t kPrefix = 0x800;       // print "0x" / "0X"
constexpr uint32_t kAlternate = 0x1000;   // '#'
constexpr uint32_t kSigned = 0x2000;      // d, i, D
constexpr uint32_t kHostLong = 0x4000;    // a single 'l': the host's long for integers and counts

// Type classes (bits 24 to 31).
constexpr uint32_t kClassString = 0x01u << 24;
constexpr uint32_t kClassChar = 0x02u << 24;
constexpr uint32_t kClassInteger = 0x04u << 24;
constexpr uint32_t kClassDouble = 0x08u << 24;
constexpr uint32_t kClassPercent = 0x10u << 24;
constexpr uint32_t kClassCount = 0x40u << 24;
constexpr uint32_t kClassMask = 0xffu << 24;
constexpr uint32_t kSizeMask = kSize8 | kSize16 | kLong | kSize64;

struct Modifier {
    uint32_t flags;    // size, wide and modifier-seen bits
    uint32_t allowed;  // classes the modifier may be combined with; all when there is none
    bool present;
};

// Reads an optional length modifier at p; returns the position after it.
template <class Char>
const Char* parse_modifier(const Char* p, Modifier* m)
{
    constexpr uint32_t kAll = kClassMask;
    constexpr uint32_t kIntDoubleCount = kClassInteger | kClassDouble | kClassCount;
    *m = {0, kAll, true};
    switch (p[0]) {
    case 'h':
        if (p[1] == 'h') {
            *m = {kSize8, kClassInteger, true};
            return p + 2;
        }
        *m = {kSize16, kClassInteger, true};
        return p + 1;
    case 'l':
        if (p[1] == 'l') {
            *m = {kSize64, kIntDoubleCount, true};
            return p + 2;
        }
        *m = {kLong | kHostLong, kClassString | kClassChar | kIntDoubleCount, true};
        return p + 1;
    case 'L':
        *m = {kSize64, kIntDoubleCount, true};
        return p + 1;
    case 'j':
    case 'z':
    case 't':
        *m = {kSize64, kClassInteger, true};
        return p + 1;
    case 'I':
        if (p[1] == '6' && p[2] == '4') {
            *m = {kSize64, kClassInteger, true};
            return p + 3;
        }
        if (p[1] == '3' && p[2] == '2') {
            *m = {0, kClassInteger, true};
            return p + 3;
        }
        if (p[1] == '1' && p[2] == '6') {
            *m = {kSize16, kClassInteger, true};
            return p + 3;
        }
        if (p[1] == '8') {
            *m = {kSize8, kClassInteger, true};
            return p + 2;
        }
        *m = {0, kClassInteger, true};
        return p + 1;
    case 'w':
        *m = {kLong, kClassString | kClassChar, true};
        return p + 1;
    case 'N':
    case 'P': {
        uint32_t seen = p[0] == 'N' ? kModN : kModP;
        if (p[1] == 'l' || p[1] == 'w') {
            *m = {seen | kLong, kClassString, true};
            return p + 2;
        }
        *m = {seen, kClassString, true};
        return p + 1;
    }
    case 'U':
        if (p[1] == '8') {
            *m = {kModU8, kClassString, true};
            return p + 2;
        }
        if (p[1] == '1' && p[2] == '6') {
            *m = {kModU16, kClassString | kClassChar, true};
            return p + 3;
        }
        if (p[1] == 'l' || p[1] == 'w') {
            *m = {kModU16, kClassString | kClassChar, true};
            return p + 2;
        }
        if (p[1] == '3' && p[2] == '2') {
            *m = {kModU32, kClassString | kClassChar, true};
            return p + 3;
        }
        *m = {kModU8, kClassString, true};
        return p + 1;
    default:
        m->present = false;
        return p;
    }
}

}  // namespace btk_fmt
