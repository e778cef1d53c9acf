// This module implements the parsing of size-suffixed image names.
#include "ui/images/internal/img_names.h"

#include <cstring>

namespace {

// A positive decimal number up to 2^31 - 1 at text; the characters read,
// 0 when there is none or it is too large.
int32_t read_number(const char* text, int32_t* value)
{
    int64_t number = 0;
    int32_t read = 0;
    while (text[read] >= '0' && text[read] <= '9') {
        number = number * 10 + (text[read] - '0');
        if (number > INT32_MAX)
            return 0;
        ++read;
    }
    *value = static_cast<int32_t>(number);
    return read;
}

} // namespace

bool img_split_size_name(const char* name, int32_t* base_length, int32_t* width, int32_t* height)
{
    const char* colon = name != nullptr ? std::strrchr(name, ':') : nullptr;
    if (colon == nullptr || colon == name)
        return false;
    const char* size = colon + 1;
    const int32_t first = read_number(size, width);
    if (first == 0 || size[first] != 'x')
        return false;
    const int32_t second = read_number(size + first + 1, height);
    if (second == 0 || size[first + 1 + second] != '\0' || *width <= 0 || *height <= 0)
        return false;
    *base_length = static_cast<int32_t>(colon - name);
    return true;
}

bool img_pixel_bytes_exceed(int64_t width, int64_t height, int64_t bytes)
{
    return width > 0 && height > 0 && width * height * bytes > INT32_MAX;
}
