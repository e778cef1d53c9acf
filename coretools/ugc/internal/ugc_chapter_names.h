// Chapter names between the chapter modules: wide lengths and copies, the
// narrow form used in name lines and messages.
#pragma once

#include <cstdint>
#include <string>

inline int32_t ugc_wide_length(const char16_t* text)
{
    int32_t length = 0;
    while (text && text[length])
        length++;
    return length;
}

// The name as narrow text (characters above 255 become '?').
inline std::string ugc_narrow(const char16_t* text)
{
    std::string out;
    for (int32_t i = 0; text && text[i]; i++)
        out += text[i] < 256 ? static_cast<char>(text[i]) : '?';
    return out;
}

// Copies at most size - 1 units and a terminator.
inline void ugc_wide_copy(char16_t* out, const char16_t* text, int32_t size)
{
    int32_t i = 0;
    for (; text && text[i] && i < size - 1; i++)
        out[i] = text[i];
    out[i] = 0;
}
