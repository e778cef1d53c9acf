// UTF-8 character and string functions of the C runtime's contracts.
#include "zarevud/baselib/btk_utf8_chars.h"

#include "zarevud/baselib/btk_utf.h"
#include "zarevud/baselib/internal/utf_codec.h"

#include <cerrno>
#include <cstring>

namespace {

// Decodes the character at s within n bytes: its length with *cp set, or -1
// with errno EILSEQ. s[0] must not be NUL.
int decode(const char* s, size_t n, char32_t* cp)
{
    const auto* in = reinterpret_cast<const uint8_t*>(s);
    if (in[0] < 0x80) {
        *cp = in[0];
        return 1;
    }
    const ptrdiff_t used = btk_utf::decode_u8(in, in + n, *cp);
    if (used < 0) {
        errno = EILSEQ;
        return -1;
    }
    return static_cast<int>(used);
}

// The one-character decoders' common front: true when there is no character
// to decode (null, no bytes, NUL), which they answer with 0.
bool no_character(const char* s, size_t n)
{
    return !s || n == 0 || s[0] == 0;
}

// UTF-8 bytes of a code point of U+0080 and above into out (4 bytes and a
// NUL): their count, or -1 with EILSEQ for a surrogate or above U+10FFFF.
int encode(uint32_t cp, char* out)
{
    int n;
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        n = 1;
    } else if (cp < 0x10000) {
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            errno = EILSEQ;
            return -1;
        }
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        n = 2;
    } else if (cp <= 0x10FFFF) {
        out[0] = static_cast<char>(0xF0 | (cp >> 18));
        out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        n = 3;
    } else {
        errno = EILSEQ;
        return -1;
    }
    out[n] = static_cast<char>(0x80 | (cp & 0x3F));
    out[n + 1] = 0;
    return n + 1;
}

bool is_continuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// The first character of a set: its code point and length, or length -1 when
// it is ill-formed (errno set). The set's own length bounds the decoding.
struct SetHead {
    char32_t cp;
    int length;
};

SetHead set_head(const char* set, size_t set_length)
{
    SetHead head{0, 0};
    head.length = decode(set, set_length, &head.cp);
    return head;
}

}  // namespace

int btk_utf8_mblen(const char* s, size_t n)
{
    if (no_character(s, n)) return 0;
    char32_t cp = 0;
    return decode(s, n, &cp);
}

int btk_utf8_mbtowc(char16_t* out, const char* s, size_t n)
{
    return btk_utf8_to_utf16_char(out, out ? 1 : 2, s, n);
}

int btk_utf8_to_utf16_char(char16_t* out, size_t room, const char* s, size_t n)
{
    char16_t scratch[2];
    if (!out) {
        out = scratch;
        room = 2;
    }
    const int32_t status = btk_utf8_char_to_wide(out, room, s, n);
    if (status >= 0) return status;
    errno = status == BTK_STEP_FULL ? E2BIG : EILSEQ;
    return -1;
}

int btk_utf8_to_codepoint(uint32_t* out, const char* s, size_t n)
{
    if (no_character(s, n)) return 0;
    char32_t cp = 0;
    const int used = decode(s, n, &cp);
    if (used > 0 && out) *out = cp;
    return used;
}

int btk_utf8_wctomb(char* out, char16_t c)
{
    if (!out) return 0;
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
        errno = EILSEQ;
        return -1;
    }
    char bytes[5];
    const int n = encode(c, bytes);
    std::memcpy(out, bytes, static_cast<size_t>(n));
    return n;
}

int btk_utf16_char_to_utf8(char* out, size_t room, const char16_t* s, size_t units)
{
    if (!out || !s || units == 0) return 0;
    const char16_t c = s[0];
    if (c < 0x80 && room >= 1) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    uint32_t cp = c;
    if (c >= 0xD800 && c <= 0xDFFF) {
        if (c >= 0xDC00 || units < 2 || s[1] < 0xDC00 || s[1] > 0xDFFF) {
            errno = EILSEQ;
            return -1;
        }
        cp = 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (s[1] - 0xDC00);
    }
    // An ASCII unit gets here only without room, and asks for two bytes too.
    const size_t needed = cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    if (room < needed) {
        errno = E2BIG;
        return -1;
    }
    char bytes[5];
    const int n = encode(cp, bytes);
    std::memcpy(out, bytes, static_cast<size_t>(n));
    return n;
}

int btk_codepoint_to_utf16(char16_t* out, uint32_t code_point, size_t room)
{
    if (!out) return 0;
    if (code_point < 0xD800 && room >= 1) {
        out[0] = static_cast<char16_t>(code_point);
        return 1;
    }
    if (code_point < 0x10000) {
        if (room == 0) {
            errno = E2BIG;
            return -1;
        }
        if (code_point >= 0xD800 && code_point <= 0xDFFF) {
            errno = EILSEQ;
            return -1;
        }
        out[0] = static_cast<char16_t>(code_point);
        return 1;
    }
    if (code_point >= 0x110000) {
        errno = EILSEQ;
        return -1;
    }
    if (room < 2) {
        errno = E2BIG;
        return -1;
    }
    out[0] = static_cast<char16_t>(0xD7C0 + (code_point >> 10));
    out[1] = static_cast<char16_t>(0xDC00 + (code_point & 0x3FF));
    return 2;
}

size_t btk_utf8_mbclen(const unsigned char* s)
{
    const unsigned char b0 = s[0];
    if (b0 < 0x80 || s[1] < 0x80) return 1;
    // s[1] is 0x80 or above, so not the terminator: s[2] may be read.
    if (is_continuation(b0)) return is_continuation(s[1]) ? (is_continuation(s[2]) ? 3 : 2) : 1;
    if (b0 < 0xE0) return 2;
    if (!is_continuation(s[2])) return 2;
    if (b0 < 0xF0) return 3;
    return is_continuation(s[3]) ? 4 : 3;
}

char* btk_utf8_mbschr(const char* s, uint32_t code_point)
{
    if (code_point < 0x80) return const_cast<char*>(std::strchr(s, static_cast<int>(code_point)));
    if (!s[0]) return nullptr;
    char bytes[5];
    if (encode(code_point, bytes) < 0) return nullptr;
    return const_cast<char*>(std::strstr(s, bytes));
}

size_t btk_utf8_mbscspn(const unsigned char* us, const unsigned char* uset)
{
    const auto* s = reinterpret_cast<const char*>(us);
    const auto* set = reinterpret_cast<const char*>(uset);
    const size_t length = std::strlen(s);
    if (!set || !set[0]) return length;
    const size_t set_length = std::strlen(set);
    const SetHead head = set_head(set, set_length);
    if (head.length > 0 && static_cast<size_t>(head.length) == set_length) {
        const char* found = btk_utf8_mbschr(s, head.cp);
        return found ? static_cast<size_t>(found - s) : length;
    }
    for (const char* p = s; *p;) {
        char32_t cp = 0;
        const int used = decode(p, static_cast<size_t>(s + length - p), &cp);
        if (used < 0) return length;
        if (btk_utf8_mbschr(set, cp)) return static_cast<size_t>(p - s);
        p += used;
    }
    return length;
}

size_t btk_utf8_mbsspn(const unsigned char* us, const unsigned char* uset)
{
    const auto* s = reinterpret_cast<const char*>(us);
    const auto* set = reinterpret_cast<const char*>(uset);
    if (!set || !set[0]) return 0;
    const size_t set_length = std::strlen(set);
    const SetHead head = set_head(set, set_length);
    if (head.length > 0 && static_cast<size_t>(head.length) == set_length) {
        const size_t k = set_length;
        const char* p = s;
        while (std::strncmp(p, set, k) == 0) p += k;
        return static_cast<size_t>(p - s);
    }
    const size_t length = std::strlen(s);
    for (const char* p = s; *p;) {
        char32_t cp = 0;
        const int used = decode(p, static_cast<size_t>(s + length - p), &cp);
        if (used < 0) return length;
        if (!btk_utf8_mbschr(set, cp)) return static_cast<size_t>(p - s);
        p += used;
    }
    return length;
}

unsigned char* btk_utf8_mbsstr(const unsigned char* us, const unsigned char* upattern)
{
    const auto* s = reinterpret_cast<const char*>(us);
    const auto* pattern = reinterpret_cast<const char*>(upattern);
    if (!pattern || !pattern[0]) return const_cast<unsigned char*>(us);
    // A lone byte is taken as a signed character: 0x80 and above is no code point.
    if (!pattern[1]) {
        const auto code_point = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(pattern[0])));
        return reinterpret_cast<unsigned char*>(btk_utf8_mbschr(s, code_point));
    }
    return reinterpret_cast<unsigned char*>(const_cast<char*>(std::strstr(s, pattern)));
}
