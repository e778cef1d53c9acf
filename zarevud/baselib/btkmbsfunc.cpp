/*
 * Multibyte text operations that walk a string one whole character at a time, so a byte inside a
 * character is not taken for a character of its own. CharLength supplies the step for these walks;
 * as it answers at least 1 and stops short of a terminator, the loops advance and end at the
 * terminating zero. Whole-text counting, collation and case changes are left to runtime calls
 * instead.
 */
#include <cstring>

#include "zarevud/baselib/btkstring.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

// Bytes the character at p takes, never below 1 and never past a terminator
// (a damaged sequence at the end of a text must not walk over it).
int btkMBSFunc::CharLength(const char* p) const
{
    int n = btk_mbclen(reinterpret_cast<const unsigned char*>(p));
    if (n < 1)
        return 1;
    for (int i = 1; i < n; i++) {
        if (p[i] == 0)
            return i;
    }
    return n;
}

int btkMBSFunc::CompareChar(const char* a, const char* b) const
{
    int la = CharLength(a);
    int lb = CharLength(b);
    int n = la < lb ? la : lb;
    // A 1-byte character against a longer one is decided by the first bytes, compared unsigned so
    // that values from 0x80 up sort after ASCII.
    if (n == 1)
        return int(static_cast<unsigned char>(*a)) - int(static_cast<unsigned char>(*b));
    return std::memcmp(a, b, size_t(n));
}

int btkMBSFunc::CharCount(const char* text) const
{
    size_t n = btk_mbstowcs(nullptr, text, 0x1000000);
    return n == size_t(-1) ? -1 : int(n);
}

int btkMBSFunc::Collate(const char* a, const char* b) const
{
    return std::strcoll(a, b);
}

int btkMBSFunc::CharsToBytes(const char* text, int chars) const
{
    int bytes = 0;
    for (int i = 0; i < chars && text[bytes]; i++)
        bytes += CharLength(text + bytes);
    return bytes;
}

int btkMBSFunc::BytesToChars(const char* text, int bytes) const
{
    // A character cut by the byte limit counts whole: with lengths 1, 2, 1 and bytes = 2, at goes
    // 0, 1, 3 and the answer is 2.
    int chars = 0;
    for (int at = 0; at < bytes && text[at]; chars++)
        at += CharLength(text + at);
    return chars;
}

void btkMBSFunc::UpperInPlace(char* text) const
{
    btk_mbsupr(reinterpret_cast<unsigned char*>(text));
}

void btkMBSFunc::LowerInPlace(char* text) const
{
    btk_mbslwr(reinterpret_cast<unsigned char*>(text));
}

const char* btkMBSFunc::FindText(const char* text, const char* what) const
{
    size_t n = std::strlen(what);
    if (n == 0)
        return text;
    // Stepping by characters keeps a match from starting on a trail byte.
    for (const char* p = text; *p; p += CharLength(p)) {
        if (std::strncmp(p, what, n) == 0)
            return p;
    }
    return nullptr;
}

// True when the character of `length` bytes at p is one of the set's characters.
static bool in_set(const btkOBSFunc& funcs, const char* p, int length, const char* set)
{
    for (const char* s = set; *s;) {
        int n = funcs.CharLength(s);
        // Equal lengths are required first, so a shorter set character cannot match the beginning
        // of a longer one.
        if (n == length && std::memcmp(s, p, size_t(n)) == 0)
            return true;
        s += n;
    }
    return false;
}

int btkMBSFunc::SpanIn(const char* text, const char* set) const
{
    int at = 0;
    while (text[at]) {
        int n = CharLength(text + at);
        if (!in_set(*this, text + at, n, set))
            break;
        at += n;
    }
    return at;
}

int btkMBSFunc::SpanNotIn(const char* text, const char* set) const
{
    int at = 0;
    while (text[at]) {
        int n = CharLength(text + at);
        if (in_set(*this, text + at, n, set))
            break;
        at += n;
    }
    return at;
}

int btkMBSFunc::IsMultibyte() const
{
    return 1;
}
