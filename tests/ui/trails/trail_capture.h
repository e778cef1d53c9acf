// What the trail tests share: a line sink that keeps what the writers hand
// it, the narrow form of a wide text of ASCII, and a whole file read back.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace trail_capture {

// The texts handed to the sink since the last clear.
inline std::u16string& written()
{
    static std::u16string text;
    return text;
}

inline int capture(const char16_t* text)
{
    written() += text;
    return 0;
}

inline std::string narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

inline std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace trail_capture
