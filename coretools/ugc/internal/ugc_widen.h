// Bounded text copies of the container files: narrow text of a charset
// into a wide buffer of a fixed number of units, cut (never split inside a
// surrogate pair) with its terminator kept.
#pragma once

#include <cstddef>
#include <cstdint>

// Converts length bytes of text (all of it for -1) from the charset selector
// into out (units, terminator included); an unconvertible text gives its
// bytes below 128 one unit each. Answers the units written.
int32_t ugc_text_to_wide_n(char16_t* out, int32_t units, const char* text, ptrdiff_t length, int32_t selector);
inline int32_t ugc_text_to_wide(char16_t* out, int32_t units, const char* text, int32_t selector)
{
    return ugc_text_to_wide_n(out, units, text, -1, selector);
}
