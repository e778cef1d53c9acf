// The UTF-8 and UTF-16 run cores and the public run converters. Plain ASCII
// goes through in blocks of 16 units where the processor has SSE2; every
// other character is decoded and checked one at a time.
#include "zarevud/baselib/btk_utf.h"
#include "zarevud/baselib/internal/utf_codec.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace btk_utf {

namespace {

#if defined(__SSE2__)
// Widens ASCII bytes 16 at a time while both sides have 16 units; stops in
// front of a byte that needs a closer look (non-ASCII, or with kStop a NUL or
// 0x01), or when room or input run short.
template <bool kStop>
inline void widen_ascii(const uint8_t*& in, const uint8_t* end, char16_t*& out, const char16_t* limit)
{
    const __m128i zero = _mm_setzero_si128();
    while (end - in >= 16 && limit - out >= 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        // A signed compare with 2 catches the bytes 0x00, 0x01 and 0x80..0xFF at once.
        int special = kStop ? _mm_movemask_epi8(_mm_cmplt_epi8(bytes, _mm_set1_epi8(2))) : _mm_movemask_epi8(bytes);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
        if (special) {
            int k = __builtin_ctz(static_cast<unsigned>(special));
            in += k;
            out += k;
            return;
        }
        in += 16;
        out += 16;
    }
}

// Narrows ASCII units 16 at a time; as widen_ascii.
template <bool kStop>
inline void narrow_ascii(const char16_t*& in, const char16_t* end, char*& out, const char* limit)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    while (end - in >= 16 && limit - out >= 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8));
        __m128i ascii_a = _mm_cmpeq_epi16(_mm_and_si128(a, high), zero);
        __m128i ascii_b = _mm_cmpeq_epi16(_mm_and_si128(b, high), zero);
        unsigned special = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(ascii_a, ascii_b))) & 0xFFFF;
        __m128i bytes = _mm_packus_epi16(a, b);
        if (kStop) special |= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(bytes, _mm_set1_epi8(2))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
        if (special) {
            int k = __builtin_ctz(special);
            in += k;
            out += k;
            return;
        }
        in += 16;
        out += 16;
    }
}
// Whether the eight bytes at p are ASCII.
inline bool ascii_bytes_ahead(const uint8_t* p)
{
    uint64_t word;
    __builtin_memcpy(&word, p, 8);
    return (word & 0x8080808080808080ull) == 0;
}

// Whether the eight units at p are ASCII.
inline bool ascii_ahead(const char16_t* p)
{
    uint64_t a;
    uint64_t b;
    __builtin_memcpy(&a, p, 8);
    __builtin_memcpy(&b, p + 4, 8);
    return ((a | b) & 0xFF80FF80FF80FF80ull) == 0;
}

template <bool kStop>
inline void narrow_ascii_from(const char16_t*& in, const char16_t* end, uint8_t*& out, uint8_t* limit)
{
    char* narrow_out = reinterpret_cast<char*>(out);
    narrow_ascii<kStop>(in, end, narrow_out, reinterpret_cast<const char*>(limit));
    out = reinterpret_cast<uint8_t*>(narrow_out);
}
#endif

// Skips ASCII bytes eight at a time while counting.
template <bool kStop>
inline void skip_ascii(const uint8_t*& in, const uint8_t* end, size_t& n)
{
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    constexpr uint64_t kTwos = 0x0202020202020202ull;
    while (end - in >= 8) {
        uint64_t word;
        __builtin_memcpy(&word, in, 8);
        uint64_t special = word & kHigh;
        if (kStop) special |= (word - kTwos) & ~word & kHigh;
        if (special) return;
        in += 8;
        n += 8;
    }
}

}  // namespace

// Whether t1 may follow the lead byte of a three-byte sequence: bit (t1 >> 5)
// of the lead's entry (E0 takes A0..BF, ED takes 80..9F, others 80..BF).
inline bool valid_lead3_t1(uint8_t lead, uint8_t t1)
{
    static constexpr uint8_t kBits[16] = {0x20, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30,
                                          0x30, 0x30, 0x30, 0x30, 0x30, 0x10, 0x30, 0x30};
    return (kBits[lead & 0x0F] >> (t1 >> 5)) & 1;
}

template <class A, class B>
inline ptrdiff_t smaller(A a, B b)
{
    return a < b ? static_cast<ptrdiff_t>(a) : static_cast<ptrdiff_t>(b);
}

template <bool kStop>
int32_t u8_to_u16(char16_t*& out_ref, char16_t* out_end, const char*& in_ref, const char* end_ref, ptrdiff_t reserve)
{
    auto in = reinterpret_cast<const uint8_t*>(in_ref);
    const auto end = reinterpret_cast<const uint8_t*>(end_ref);
    char16_t* out = out_ref;
    char16_t* const limit = out_end - out > reserve ? out_end - reserve : out;
    int32_t status = 0;
    while (in < end) {
#if defined(__SSE2__)
        if (in[0] < 0x80) widen_ascii<kStop>(in, end, out, limit);
#endif
        // As many characters as surely fit (four bytes in, two units out each)
        // go without checks of input and room.
        ptrdiff_t bulk = smaller((end - in) >> 2, (limit - out) >> 1);
        while (bulk > 0) {
            uint8_t b = in[0];
            // One compare takes plain ASCII; with kStop NUL and 0x01 fall out of it.
            if (kStop ? static_cast<uint8_t>(b - 2) < 0x7E : b < 0x80) {
                *out++ = b;
                ++in;
                --bulk;
                continue;
            }
            if (b < 0x80) goto control;
            --bulk;
            if (b < 0xE0) {
                const uint8_t t1 = in[1] ^ 0x80;
                if (b < 0xC2 || t1 >= 0x40) break;
                *out++ = static_cast<char16_t>(((b & 0x1F) << 6) | t1);
                in += 2;
#if defined(__SSE2__)
                if (in[0] < 0x80 && bulk >= 16 && ascii_bytes_ahead(in)) {
                    widen_ascii<kStop>(in, end, out, limit);
                    bulk = smaller((end - in) >> 2, (limit - out) >> 1);
                }
#endif
                continue;
            }
            if (b < 0xF0) {
                // Three-byte characters tend to come in stretches (CJK text).
                for (;;) {
                    const uint8_t t1 = in[1];
                    const uint8_t t2 = in[2] ^ 0x80;
                    if (!valid_lead3_t1(b, t1) || t2 >= 0x40) goto control;
                    *out++ = static_cast<char16_t>(((b & 0x0F) << 12) | ((t1 & 0x3F) << 6) | t2);
                    in += 3;
                    if (bulk == 0) break;
                    b = in[0];
                    if (b < 0xE0 || b >= 0xF0) break;
                    --bulk;
                }
#if defined(__SSE2__)
                if (in[0] < 0x80 && bulk >= 16 && ascii_bytes_ahead(in)) {
                    widen_ascii<kStop>(in, end, out, limit);
                    bulk = smaller((end - in) >> 2, (limit - out) >> 1);
                }
#endif
                continue;
            }
            char32_t cp;
            if (decode_u8(in, end, cp) < 0) break;
            out[0] = static_cast<char16_t>(0xD7C0 + (cp >> 10));
            out[1] = static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
            out += 2;
            in += 4;
        }
        if (in >= end) break;
    control:
        // One character with every check: near the ends, or one the fast
        // loop would not take.
        const uint8_t b = *in;
        if (b < 0x80) {
            if (kStop && b <= BTK_TAG_OPEN) break;
            if (out >= limit) {
                status = BTK_STEP_FULL;
                break;
            }
            *out++ = b;
            ++in;
            continue;
        }
        char32_t cp;
        const ptrdiff_t used = decode_u8(in, end, cp);
        if (used < 0) {
            status = BTK_STEP_INVALID;
            break;
        }
        const ptrdiff_t units = cp < 0x10000 ? 1 : 2;
        if (limit - out < units) {
            status = BTK_STEP_FULL;
            break;
        }
        if (units == 1) {
            *out++ = static_cast<char16_t>(cp);
        } else {
            out[0] = static_cast<char16_t>(0xD7C0 + (cp >> 10));
            out[1] = static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
            out += 2;
        }
        in += used;
    }
    out_ref = out;
    in_ref = reinterpret_cast<const char*>(in);
    return status;
}

template <bool kStop>
int32_t u8_u16_count(size_t& n, const char*& in_ref, const char* end_ref)
{
    auto in = reinterpret_cast<const uint8_t*>(in_ref);
    const auto end = reinterpret_cast<const uint8_t*>(end_ref);
    size_t count = n;
    int32_t status = 0;
    while (in < end) {
        uint8_t b = *in;
        if (b < 0x80) {
            if (kStop && b <= BTK_TAG_OPEN) break;
            ++count;
            ++in;
            skip_ascii<kStop>(in, end, count);
            continue;
        }
        char32_t cp;
        ptrdiff_t used = decode_u8(in, end, cp);
        if (used < 0) {
            status = BTK_STEP_INVALID;
            break;
        }
        count += used == 4 ? 2 : 1;
        in += used;
    }
    n = count;
    in_ref = reinterpret_cast<const char*>(in);
    return status;
}

template <bool kStop>
int32_t u16_to_u8(char*& out_ref, char* out_end, const char16_t*& in_ref, const char16_t* end, ptrdiff_t reserve)
{
    const char16_t* in = in_ref;
    auto out = reinterpret_cast<uint8_t*>(out_ref);
    const auto stop = reinterpret_cast<uint8_t*>(out_end);
    uint8_t* const limit = stop - out > reserve ? stop - reserve : out;
    int32_t status = 0;
    while (in < end) {
#if defined(__SSE2__)
        if (in[0] < 0x80) narrow_ascii_from<kStop>(in, end, out, limit);
#endif
        // As many characters as surely fit (two units in, four bytes out each)
        // go without checks of input and room.
        ptrdiff_t bulk = smaller((end - in) >> 1, (limit - out) >> 2);
        while (bulk > 0) {
            const char32_t u = in[0];
            // One compare takes plain ASCII; with kStop NUL and 0x01 fall out of it.
            if (kStop ? u - 2 < 0x7E : u < 0x80) {
                *out++ = static_cast<uint8_t>(u);
                ++in;
                --bulk;
                continue;
            }
            if (u < 0x80) goto control;
            --bulk;
            if (u < 0x800) {
                out[0] = static_cast<uint8_t>(0xC0 | (u >> 6));
                out[1] = static_cast<uint8_t>(0x80 | (u & 0x3F));
                out += 2;
                ++in;
            } else if (u - 0xD800 >= 0x800) {
                // Three-byte characters tend to come in stretches (CJK text).
                char32_t c = u;
                for (;;) {
                    out[0] = static_cast<uint8_t>(0xE0 | (c >> 12));
                    out[1] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
                    out[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
                    out += 3;
                    ++in;
                    if (bulk == 0) break;
                    c = in[0];
                    if (c < 0x800 || c - 0xD800 < 0x800) break;
                    --bulk;
                }
            } else {
                // Surrogate pairs too come in stretches (emoji, historic scripts).
                char32_t high = u;
                for (;;) {
                    const char32_t low = in[1];
                    if (high >= 0xDC00 || low - 0xDC00 >= 0x400) goto control;
                    const char32_t cp = 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
                    out[0] = static_cast<uint8_t>(0xF0 | (cp >> 18));
                    out[1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
                    out[2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
                    out[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
                    out += 4;
                    in += 2;
                    if (bulk == 0) break;
                    high = in[0];
                    if (high - 0xD800 >= 0x400) break;
                    --bulk;
                }
            }
#if defined(__SSE2__)
            // A long stretch of ASCII after this character goes on in blocks.
            // The count comes first: a pair may have taken the last units.
            if (bulk >= 16 && in[0] < 0x80 && ascii_ahead(in)) {
                narrow_ascii_from<kStop>(in, end, out, limit);
                bulk = smaller((end - in) >> 1, (limit - out) >> 2);
            }
#endif
        }
        if (in >= end) break;
    control:
        // One character with every check.
        const char32_t u = *in;
        if (u < 0x80) {
            if (kStop && u <= BTK_TAG_OPEN) break;
            if (out >= limit) {
                status = BTK_STEP_FULL;
                break;
            }
            *out++ = static_cast<uint8_t>(u);
            ++in;
            continue;
        }
        char32_t cp = u;
        ptrdiff_t units = 1;
        if (u - 0xD800 < 0x800) {
            if (u >= 0xDC00 || end - in < 2 || static_cast<char32_t>(in[1] - 0xDC00) >= 0x400) {
                status = BTK_STEP_INVALID;
                break;
            }
            cp = 0x10000 + ((u - 0xD800) << 10) + (in[1] - 0xDC00u);
            units = 2;
        }
        const ptrdiff_t bytes = cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        if (limit - out < bytes) {
            status = BTK_STEP_FULL;
            break;
        }
        if (bytes == 2) {
            out[0] = static_cast<uint8_t>(0xC0 | (cp >> 6));
        } else if (bytes == 3) {
            out[0] = static_cast<uint8_t>(0xE0 | (cp >> 12));
            out[1] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        } else {
            out[0] = static_cast<uint8_t>(0xF0 | (cp >> 18));
            out[1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
            out[2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        }
        out[bytes - 1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        out += bytes;
        in += units;
    }
    out_ref = reinterpret_cast<char*>(out);
    in_ref = in;
    return status;
}

template <bool kStop>
int32_t u16_u8_count(size_t& n, const char16_t*& in_ref, const char16_t* end)
{
    const char16_t* in = in_ref;
    size_t count = n;
    int32_t status = 0;
    while (in < end) {
        char32_t u = *in;
        if (u < 0x80) {
            if (kStop && u <= BTK_TAG_OPEN) break;
            ++count;
            ++in;
        } else if (u < 0x800) {
            count += 2;
            ++in;
        } else if (u - 0xD800 < 0x800) {
            if (u >= 0xDC00 || end - in < 2 || static_cast<char32_t>(in[1] - 0xDC00) >= 0x400) {
                status = BTK_STEP_INVALID;
                break;
            }
            count += 4;
            in += 2;
        } else {
            count += 3;
            ++in;
        }
    }
    n = count;
    in_ref = in;
    return status;
}

template int32_t u8_to_u16<true>(char16_t*&, char16_t*, const char*&, const char*, ptrdiff_t);
template int32_t u8_to_u16<false>(char16_t*&, char16_t*, const char*&, const char*, ptrdiff_t);
template int32_t u8_u16_count<true>(size_t&, const char*&, const char*);
template int32_t u8_u16_count<false>(size_t&, const char*&, const char*);
template int32_t u16_to_u8<true>(char*&, char*, const char16_t*&, const char16_t*, ptrdiff_t);
template int32_t u16_to_u8<false>(char*&, char*, const char16_t*&, const char16_t*, ptrdiff_t);
template int32_t u16_u8_count<true>(size_t&, const char16_t*&, const char16_t*);
template int32_t u16_u8_count<false>(size_t&, const char16_t*&, const char16_t*);

}  // namespace btk_utf

int32_t btk_u8_to_u16_run(char16_t** out, char16_t* out_end, const char** in, const char* in_end)
{
    return btk_utf::u8_to_u16<false>(*out, out_end, *in, in_end, 1);
}

int32_t btk_u8_to_u16_run_fill(char16_t** out, char16_t* out_end, const char** in, const char* in_end)
{
    return btk_utf::u8_to_u16<false>(*out, out_end, *in, in_end, 0);
}

int32_t btk_u8_u16_length(size_t* n, const char** in, const char* in_end)
{
    return btk_utf::u8_u16_count<false>(*n, *in, in_end);
}

int32_t btk_u16_to_u8_run(char** out, char* out_end, const char16_t** in, const char16_t* in_end)
{
    return btk_utf::u16_to_u8<false>(*out, out_end, *in, in_end, 1);
}

int32_t btk_u16_to_u8_run_fill(char** out, char* out_end, const char16_t** in, const char16_t* in_end)
{
    return btk_utf::u16_to_u8<false>(*out, out_end, *in, in_end, 0);
}

int32_t btk_u16_u8_length(size_t* n, const char16_t** in, const char16_t* in_end)
{
    return btk_utf::u16_u8_count<false>(*n, *in, in_end);
}
