// The toolkit's plain geometry records: rectangles, points and sizes in
// pixels, passed by value or through pointers the caller owns. Every layer
// of the toolkit speaks them, so they sit with the database at its bottom.
#pragma once

#include <cstdint>

struct ui_rect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};
struct ui_point {
    int32_t x;
    int32_t y;
};
struct ui_size {
    int32_t width;
    int32_t height;
};
