// Glob matching. One engine serves both widths. The matcher walks pattern
// and text together and hands everything after a '*' to the after-star
// matcher, which tries the text positions in order. Braces are
// deterministic (the first alternative that matches is kept), so a failed
// after-star attempt at a (pattern, text) position always fails again: a
// bit per position records such failures once a second '*' makes retries
// possible, which bounds any pattern at pattern x text steps.
#include "coretools/paths/qor_glob.h"

#include "zarevud/rtlcore/memmgr.h"

#include <cstddef>

namespace {

template <typename Ch>
size_t text_length(const Ch* text)
{
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

template <typename Ch>
struct GlobRun {
    const Ch* pattern; // the pattern as the caller gave it (memo origin)
    const Ch* text; // the text as the caller gave it
    size_t pattern_size = 0; // with the terminator, once the memo exists
    size_t text_size = 0;
    unsigned char* failed = nullptr; // a bit per (pattern, text) position
    int32_t stars = 0; // after-star entries so far
    bool memo_tried = false;
    const Ch* end = nullptr; // the text's terminator, once asked for
    bool has_braces = false; // braces make the length between two stars vary
    bool exhausted = false; // the last after-star tried every position left

    const Ch* text_end()
    {
        if (end == nullptr)
            end = text + text_length(text);
        return end;
    }

    ~GlobRun() { freemem(failed); }

    size_t bit(const Ch* p, const Ch* t) const
    {
        return static_cast<size_t>(p - pattern) * text_size + static_cast<size_t>(t - text);
    }

    // The memo only pays once a second '*' can retry positions.
    bool ensure_memo()
    {
        if (failed != nullptr)
            return true;
        if (memo_tried || stars < 2)
            return false;
        memo_tried = true;
        pattern_size = text_length(pattern) + 1;
        text_size = text_length(text) + 1;
        if (pattern_size > SIZE_MAX / text_size)
            return false;
        failed = static_cast<unsigned char*>(getmem_null((pattern_size * text_size + 7) / 8));
        return failed != nullptr;
    }
    bool known_failure(const Ch* p, const Ch* t) const
    {
        if (failed == nullptr)
            return false;
        const size_t b = bit(p, t);
        return (failed[b / 8] >> (b % 8)) & 1;
    }
    void record_failure(const Ch* p, const Ch* t)
    {
        if (!ensure_memo())
            return;
        const size_t b = bit(p, t);
        failed[b / 8] = static_cast<unsigned char>(failed[b / 8] | (1u << (b % 8)));
    }
};

template <typename Ch>
int32_t after_star(GlobRun<Ch>& run, const Ch* p, const Ch* t);

// A set at p (just after '['): sets *next past its ']' and returns whether
// the character c is accepted; -1 when the pattern ends inside the set.
template <typename Ch>
int32_t match_set(const Ch* p, Ch c, const Ch** next)
{
    bool negate = false;
    if (*p == Ch('!')) {
        negate = true;
        ++p;
    }
    bool member = false;
    for (;;) {
        Ch low = *p;
        if (low == Ch('\\'))
            low = *++p;
        if (low == 0)
            return -1;
        ++p;
        Ch high = low;
        if (*p == Ch('-') && p[1] != Ch(']') && p[1] != 0) {
            high = *++p;
            if (high == Ch('\\'))
                high = *++p;
            if (high == 0)
                return -1;
            ++p;
        }
        if (c >= low && c <= high)
            member = true;
        if (*p == Ch(']'))
            break;
        if (*p == 0)
            return -1;
    }
    *next = p + 1;
    return member != negate ? 1 : 0;
}

// Braces at p (just after '{'): the first alternative that the text at *t
// begins with; *t moves over it and *next past the closing '}'. 0 when
// none matches or the list is not closed.
template <typename Ch>
int32_t match_braces(const Ch* p, const Ch** t, const Ch** next)
{
    for (;;) {
        const Ch* s = *t;
        bool complete = false;
        for (;;) {
            const Ch pc = *p;
            if (pc == 0)
                return 0;
            if (pc == Ch(',') || pc == Ch('}')) {
                complete = true;
                break;
            }
            if (pc == Ch('{')) {
                ++p;
                continue;
            }
            if (*s != pc) // also the end of the text
                break;
            ++p;
            ++s;
        }
        if (complete) {
            while (*p != Ch('}')) {
                if (*p == 0)
                    return 0;
                ++p;
            }
            *t = s;
            *next = p + 1;
            return 1;
        }
        // Gives way: on to the next alternative.
        while (*p != 0 && *p != Ch(',') && *p != Ch('}'))
            ++p;
        if (*p != Ch(','))
            return 0;
        ++p;
    }
}

template <typename Ch>
int32_t match(GlobRun<Ch>& run, const Ch* p, const Ch* t, bool leading_dot)
{
    const Ch* const start = t;
    for (;;) {
        const Ch pc = *p;
        switch (pc) {
        case 0:
            return *t == 0 ? 1 : 0;
        case Ch('*'):
            if (leading_dot && t == start && *t == Ch('.'))
                return 0;
            return after_star(run, p + 1, t);
        case Ch('?'):
            if (*t == 0 || (leading_dot && t == start && *t == Ch('.')))
                return 0;
            ++p;
            ++t;
            break;
        case Ch('['): {
            if (*t == 0)
                return 0;
            const Ch* next = nullptr;
            if (match_set(p + 1, *t, &next) != 1)
                return 0;
            p = next;
            ++t;
            break;
        }
        case Ch('\\'):
            // A final lone backslash stands for itself.
            if (p[1] != 0)
                ++p;
            if (*t != *p)
                return 0;
            ++p;
            ++t;
            break;
        case Ch('{'): {
            const Ch* next = nullptr;
            if (!match_braces(p + 1, &t, &next))
                return 0;
            p = next;
            break;
        }
        default:
            if (*t != pc)
                return 0;
            ++p;
            ++t;
            break;
        }
    }
}

// The number of text characters the pattern p consumes when it holds no
// '*' and no braces (each literal, '?', escape or set takes one); -1 when
// it may consume any number, or a set is not closed.
template <typename Ch>
int32_t fixed_length(const Ch* p)
{
    int32_t length = 0;
    while (*p != 0) {
        if (*p == Ch('*') || *p == Ch('{'))
            return -1;
        if (*p == Ch('[')) {
            const Ch* next = nullptr;
            if (match_set(p + 1, Ch(0), &next) < 0)
                return -1;
            p = next;
        } else {
            p += (*p == Ch('\\') && p[1] != 0) ? 2 : 1;
        }
        ++length;
    }
    return length;
}

template <typename Ch>
int32_t after_star(GlobRun<Ch>& run, const Ch* p, const Ch* t)
{
    ++run.stars;
    for (;; ++p) {
        if (*p == Ch('?')) {
            if (*t == 0) {
                run.exhausted = true;
                return 0;
            }
            ++t;
        } else if (*p != Ch('*')) {
            break;
        }
    }
    if (*p == 0)
        return 1;
    // A rest of fixed length can only match the end of the text.
    const int32_t fixed = fixed_length(p);
    if (fixed >= 0) {
        const Ch* end = run.text_end();
        const int32_t result = end - t < fixed ? 0 : match(run, p, end - fixed, false);
        run.exhausted = result == 0;
        return result;
    }
    Ch c = *p;
    if (c == Ch('\\') && p[1] != 0)
        c = p[1];
    const bool any_position = c == Ch('[') || c == Ch('{');
    for (; *t != 0; ++t) {
        if (!any_position && *t != c)
            continue;
        if (run.known_failure(p, t))
            continue;
        run.exhausted = false;
        if (match(run, p, t, false))
            return 1;
        // Without braces the text between two stars has a fixed length: when
        // a later star has tried every position to the end in vain, starting
        // this one further on only offers it fewer.
        if (run.exhausted && !run.has_braces)
            return 0;
        run.record_failure(p, t);
    }
    run.exhausted = true;
    return 0;
}

template <typename Ch>
bool has_brace(const Ch* pattern)
{
    for (; *pattern != 0; ++pattern)
        if (*pattern == Ch('{'))
            return true;
    return false;
}

template <typename Ch>
int32_t glob_match(const Ch* pattern, const Ch* text, int32_t leading_dot)
{
    if (pattern == nullptr || text == nullptr)
        return 0;
    GlobRun<Ch> run{pattern, text};
    run.has_braces = has_brace(pattern);
    return match(run, pattern, text, leading_dot != 0);
}

template <typename Ch>
int32_t glob_after_star(const Ch* rest, const Ch* text)
{
    if (rest == nullptr || text == nullptr)
        return 0;
    GlobRun<Ch> run{rest, text};
    run.has_braces = has_brace(rest);
    return after_star(run, rest, text);
}

} // namespace

int32_t qor_glob_match(const char* pattern, const char* text, int32_t leading_dot)
{
    return glob_match(pattern, text, leading_dot);
}

int32_t qor_glob_match_after_star(const char* rest, const char* text)
{
    return glob_after_star(rest, text);
}

int32_t qor_wglob_match(const char16_t* pattern, const char16_t* text, int32_t leading_dot)
{
    return glob_match(pattern, text, leading_dot);
}

int32_t qor_wglob_match_after_star(const char16_t* rest, const char16_t* text)
{
    return glob_after_star(rest, text);
}

int32_t qor_wname_has_glob_chars(const char16_t* name)
{
    if (name == nullptr)
        return 0;
    for (; *name != 0; ++name) {
        if (*name == u'\\') {
            if (name[1] == 0)
                return 0;
            ++name;
            continue;
        }
        if (*name == u'*' || *name == u'?' || *name == u'[' || *name == u'{')
            return 1;
    }
    return 0;
}
