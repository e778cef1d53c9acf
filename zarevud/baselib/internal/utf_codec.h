// The UTF-8 and UTF-16 run cores behind the public run converters, the
// scans of the UTF functions and the conversion engine. kStop makes a core
// stop (status 0) before a NUL or 0x01 unit, where a scan takes over; a
// character is written only when its units and `reserve` more fit.
#pragma once

#include "zarevud/rtlcore/btk_conv.h"

#include <cstddef>
#include <cstdint>

namespace btk_utf {

template <bool kStop>
int32_t u8_to_u16(char16_t*& out, char16_t* out_end, const char*& in, const char* end, ptrdiff_t reserve);
template <bool kStop>
int32_t u8_u16_count(size_t& n, const char*& in, const char* end);
template <bool kStop>
int32_t u16_to_u8(char*& out, char* out_end, const char16_t*& in, const char16_t* end, ptrdiff_t reserve);
template <bool kStop>
int32_t u16_u8_count(size_t& n, const char16_t*& in, const char16_t* end);

// Decodes the well-formed UTF-8 sequence of two to four bytes at in (whose
// first byte is 0x80 or above) into cp: its length, or -1 when the sequence is
// ill-formed (overlong, a surrogate, above U+10FFFF, a stray or invalid byte)
// or cut short by end.
inline ptrdiff_t decode_u8(const uint8_t* in, const uint8_t* end, char32_t& cp)
{
    const uint8_t b = in[0];
    const ptrdiff_t avail = end - in;
    if (b < 0xE0) {
        if (b < 0xC2 || avail < 2) return -1;
        uint8_t c1 = in[1] ^ 0x80;
        if (c1 >= 0x40) return -1;
        cp = (static_cast<char32_t>(b & 0x1F) << 6) | c1;
        return 2;
    }
    if (b < 0xF0) {
        if (avail < 3) return -1;
        uint8_t c1 = in[1];
        uint8_t c2 = in[2] ^ 0x80;
        uint8_t low = b == 0xE0 ? 0xA0 : 0x80;
        uint8_t high = b == 0xED ? 0x9F : 0xBF;
        if (c1 < low || c1 > high || c2 >= 0x40) return -1;
        cp = (static_cast<char32_t>(b & 0x0F) << 12) | (static_cast<char32_t>(c1 & 0x3F) << 6) | c2;
        return 3;
    }
    if (b > 0xF4 || avail < 4) return -1;
    uint8_t c1 = in[1];
    uint8_t c2 = in[2] ^ 0x80;
    uint8_t c3 = in[3] ^ 0x80;
    uint8_t low = b == 0xF0 ? 0x90 : 0x80;
    uint8_t high = b == 0xF4 ? 0x8F : 0xBF;
    if (c1 < low || c1 > high || c2 >= 0x40 || c3 >= 0x40) return -1;
    cp = (static_cast<char32_t>(b & 0x07) << 18) | (static_cast<char32_t>(c1 & 0x3F) << 12) |
         (static_cast<char32_t>(c2) << 6) | c3;
    return 4;
}

// Decodes the one character at the start of a source of `length` bytes, as
// decode_u8. The source ends at its first NUL too (no sequence holds one), so
// a terminated source may come with any length, (size_t)-1 included, and
// nothing past its NUL is read.
inline ptrdiff_t decode_u8_char(const uint8_t* in, size_t length, char32_t& cp)
{
    size_t avail = 0;
    while (avail < length && avail < 4 && in[avail] != 0) ++avail;
    return decode_u8(in, in + avail, cp);
}

// The growing forms over a sink {pos, end, grow()}: the bounded core fills
// each chunk; a character that meets the end of a chunk is converted into a
// scratch area and split between that chunk and the next.
template <bool kStop, class Sink>
int32_t u8_to_u16_grow(Sink& sink, const char*& in, const char* end)
{
    for (;;) {
        int32_t status = u8_to_u16<kStop>(sink.pos, sink.end, in, end, 0);
        if (status != BTK_STEP_FULL) return status;
        if (sink.pos < sink.end) {
            // One unit left and a surrogate pair to come.
            char16_t pair[2];
            char16_t* p = pair;
            const char* stop = end - in > 4 ? in + 4 : end;
            status = u8_to_u16<kStop>(p, pair + 2, in, stop, 0);
            if (status < 0) return status;
            *sink.pos++ = pair[0];
            if (!sink.grow()) return BTK_STEP_NO_MEMORY;
            *sink.pos++ = pair[1];
            continue;
        }
        if (!sink.grow()) return BTK_STEP_NO_MEMORY;
    }
}

template <bool kStop, class Sink>
int32_t u16_to_u8_grow(Sink& sink, const char16_t*& in, const char16_t* end)
{
    for (;;) {
        int32_t status = u16_to_u8<kStop>(sink.pos, sink.end, in, end, 0);
        if (status != BTK_STEP_FULL) return status;
        if (sink.pos < sink.end) {
            char bytes[4];
            char* p = bytes;
            const char16_t* stop = end - in >= 2 && *in >= 0xD800 && *in <= 0xDBFF ? in + 2 : in + 1;
            status = u16_to_u8<kStop>(p, bytes + 4, in, stop, 0);
            if (status < 0) return status;
            for (char* q = bytes; q < p; ++q) {
                if (sink.pos == sink.end && !sink.grow()) return BTK_STEP_NO_MEMORY;
                *sink.pos++ = *q;
            }
            continue;
        }
        if (!sink.grow()) return BTK_STEP_NO_MEMORY;
    }
}

// Codecs of the shared scan (zarevud/rtlcore/btk_conv_scan.h).
struct Utf8ToWide {
    using In = char;
    using Out = char16_t;
    static int32_t run(char16_t*& out, char16_t* out_end, const char*& in, const char* end, ptrdiff_t reserve)
    {
        return u8_to_u16<true>(out, out_end, in, end, reserve);
    }
    static int32_t run_count(size_t& n, const char*& in, const char* end) { return u8_u16_count<true>(n, in, end); }
    template <class Sink>
    static int32_t run_grow(Sink& sink, const char*& in, const char* end)
    {
        return u8_to_u16_grow<true>(sink, in, end);
    }
};

struct WideToUtf8 {
    using In = char16_t;
    using Out = char;
    static int32_t run(char*& out, char* out_end, const char16_t*& in, const char16_t* end, ptrdiff_t reserve)
    {
        return u16_to_u8<true>(out, out_end, in, end, reserve);
    }
    static int32_t run_count(size_t& n, const char16_t*& in, const char16_t* end)
    {
        return u16_u8_count<true>(n, in, end);
    }
    template <class Sink>
    static int32_t run_grow(Sink& sink, const char16_t*& in, const char16_t* end)
    {
        return u16_to_u8_grow<true>(sink, in, end);
    }
};

}  // namespace btk_utf
