// Test helpers: ASCII texts between narrow and wide forms.
#pragma once

#include <string>

inline std::u16string wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// Units above 127 become '?'.
inline std::string narrow(const char16_t* text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out += *text < 128 ? static_cast<char>(*text) : '?';
    return out;
}
