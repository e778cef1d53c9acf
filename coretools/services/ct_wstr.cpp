// The wide-string functions of the core services.
#include "coretools/services/ct_wstr.h"

#include "coretools/services/ct_mbconv.h"
#include "zarevud/baselib/btk_utf8_crt.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t WTOI_BUFFER = 280;

// Null until ct_wcstok first receives a text. After that it points into that caller's buffer,
// which must stay alive until the last token has been taken.
char16_t* s_token_position = nullptr;

bool is_delimiter(char16_t c, const char16_t* delimiters)
{
    for (; *delimiters; delimiters++) {
        if (*delimiters == c)
            return true;
    }
    return false;
}

} // namespace

int ct_wcslen(const char16_t* text)
{
    int length = 0;
    while (text[length])
        length++;
    return length;
}

char16_t* ct_wcscpy(char16_t* destination, const char16_t* source)
{
    // The source is measured before anything is written, and memmove copes with overlap. The extra
    // unit is the terminator.
    std::memmove(destination, source, (static_cast<size_t>(ct_wcslen(source)) + 1) * sizeof(char16_t));
    return destination;
}

char16_t* ct_wcscat(char16_t* destination, const char16_t* source)
{
    // Both lengths are taken before the copy, so a text can be appended to itself if the buffer
    // has room for the doubled text.
    ct_wcscpy(destination + ct_wcslen(destination), source);
    return destination;
}

char16_t* ct_wcsncpy(char16_t* destination, const char16_t* source, size_t n)
{
    size_t i = 0;
    for (; i < n && source[i]; i++)
        destination[i] = source[i];
    for (; i < n; i++)
        destination[i] = 0;
    return destination;
}

char16_t* ct_wcsncat(char16_t* destination, const char16_t* source, size_t n)
{
    if (n == 0)
        return destination;
    char16_t* end = destination + ct_wcslen(destination);
    size_t i = 0;
    for (; i < n && source[i]; i++)
        end[i] = source[i];
    // The terminator comes on top of the n units, so destination needs room for its present length
    // plus n plus 1.
    end[i] = 0;
    return destination;
}

int ct_wcscmp(const char16_t* a, const char16_t* b)
{
    // The loop cannot run past the shorter text, because its terminator differs from the other
    // text's unit. For "ab" against "a" the result is 'b' - 0 = 98.
    while (*a && *a == *b) {
        a++;
        b++;
    }
    return static_cast<int>(static_cast<uint16_t>(*a)) - static_cast<int>(static_cast<uint16_t>(*b));
}

int ct_wcsncmp(const char16_t* a, const char16_t* b, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        // The test for zero ends equal texts that are shorter than n: both units are 0 there, so
        // the difference is 0 and nothing behind the terminators is read.
        if (a[i] != b[i] || !a[i])
            return static_cast<int>(static_cast<uint16_t>(a[i])) - static_cast<int>(static_cast<uint16_t>(b[i]));
    }
    return 0;
}

char16_t* ct_wcschr(const char16_t* text, char16_t c)
{
    for (;; text++) {
        // The match is tested before the end of the text, which is what lets a search for 0 return
        // the terminator's address.
        if (*text == c)
            return const_cast<char16_t*>(text);
        if (!*text)
            return nullptr;
    }
}

char16_t* ct_wcsrchr(const char16_t* text, char16_t c)
{
    const char16_t* found = nullptr;
    for (;; text++) {
        if (*text == c)
            found = text;
        if (!*text)
            return const_cast<char16_t*>(found);
    }
}

char16_t* ct_wcstok(char16_t* text, const char16_t* delimiters)
{
    if (text)
        s_token_position = text;
    char16_t* start = s_token_position;
    if (!start || !*start)
        return nullptr;
    // With "," as delimiter, ",a,b" gives "", "a", "b" and then null. A delimiter at the very end
    // adds no empty token: "a," gives "a" and then null.
    char16_t* end = start;
    while (*end && !is_delimiter(*end, delimiters))
        end++;
    if (*end) {
        *end = 0;
        // The delimiter was just overwritten with 0 in the caller's text, so that text must be
        // writable and is left cut into pieces.
        s_token_position = end + 1;
    } else {
        // The position rests on the terminator instead of going past it, so the next call with a
        // null text returns null.
        s_token_position = end;
    }
    return start;
}

int ct_wcsicmp(const char16_t* a, const char16_t* b)
{
    return btk_wcscasecmp_rule(a, b, 1, 1);
}

int ct_wcsnicmp(const char16_t* a, const char16_t* b, size_t n)
{
    return btk_wcsncasecmp_rule(a, b, n, 1, 1);
}

int wcstr_find_index(const char16_t* text, const char16_t* part)
{
    const int length = ct_wcslen(text);
    const int part_length = ct_wcslen(part);
    // Without this case the loop would match an empty part at index 0.
    if (part_length == 0)
        return length;
    // A part longer than the text never enters the loop. For "cd" in "abcd" the last start tried
    // is 2, where it matches.
    for (int i = 0; i + part_length <= length; i++) {
        if (ct_wcsncmp(text + i, part, static_cast<size_t>(part_length)) == 0)
            return i;
    }
    return -1;
}

int ct_wtoi(const char16_t* text)
{
    char narrow[WTOI_BUFFER];
    // A failed conversion gives 0, which the caller cannot tell from a text whose value is 0.
    if (wcstr_to_cstr_buf(text, narrow, sizeof narrow) != 0)
        return 0;
    return static_cast<int>(std::strtol(narrow, nullptr, 10));
}

int wcstr_is_blank(const char16_t* text)
{
    if (!text)
        return 1;
    for (; *text; text++) {
        if (*text != u' ' && *text != u'\t')
            return 0;
    }
    return 1;
}
