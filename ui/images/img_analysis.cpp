// The pixel analysis of an image: which of the transparency and colour flags
// its pixels earn. The walk stops as soon as no bit under test is left.
#include "ui/images/img_record.h"

namespace {

constexpr int32_t FIRST_WINDOW_COLOR = 16;
constexpr int32_t LAST_WINDOW_COLOR = 44;

bool is_window_color(uint8_t index)
{
    return index >= FIRST_WINDOW_COLOR && index <= LAST_WINDOW_COLOR;
}

// Depths 1 to 8, and the indexed pixels of depth 24 (their first byte).
// Only colour indices can name a window colour: the bytes of depths 1 to 4
// are positions in their depth's palette of basic colours.
int32_t analyse_index(int32_t flags, uint8_t value, uint8_t first, bool color_index)
{
    if (value == UI_IMG_TRANSPARENT_INDEX)
        return flags & ~(UI_IMG_OPAQUE | UI_IMG_SINGLE_COLOR);
    flags &= ~UI_IMG_ALL_TRANSPARENT;
    if (value != first)
        flags &= ~UI_IMG_SINGLE_COLOR;
    if (color_index && (flags & UI_IMG_NO_WINDOW_COLORS) && is_window_color(value))
        flags &= ~UI_IMG_NO_WINDOW_COLORS;
    return flags;
}

int32_t analyse_small(int64_t count, const uint8_t* pixels, bool color_index)
{
    constexpr int32_t tested = UI_IMG_ALL_TRANSPARENT | UI_IMG_OPAQUE | UI_IMG_SINGLE_COLOR | UI_IMG_NO_WINDOW_COLORS;
    int32_t flags = tested;
    for (int64_t i = 0; i < count && (flags & tested); ++i)
        flags = analyse_index(flags, pixels[i], pixels[0], color_index);
    return flags;
}

int32_t analyse_24(int64_t count, const uint8_t* pixels)
{
    constexpr int32_t tested = UI_IMG_ALL_TRANSPARENT | UI_IMG_OPAQUE | UI_IMG_SINGLE_COLOR | UI_IMG_NO_WINDOW_COLORS;
    int32_t flags = tested;
    for (int64_t i = 0; i < count && (flags & tested); ++i) {
        const uint8_t* pixel = pixels + i * 4;
        if (!(pixel[3] & UI_IMG_KIND_DIRECT)) {
            flags = analyse_index(flags, pixel[0], pixels[0], true);
        } else if (pixel[3] & UI_IMG_KIND_TRANSPARENT) {
            flags &= ~(UI_IMG_OPAQUE | UI_IMG_SINGLE_COLOR);
        } else {
            flags &= ~UI_IMG_ALL_TRANSPARENT;
            if ((flags & UI_IMG_SINGLE_COLOR) && (pixel[0] != pixels[0] || pixel[1] != pixels[1] ||
                                                  pixel[2] != pixels[2] || pixel[3] != pixels[3]))
                flags &= ~UI_IMG_SINGLE_COLOR;
        }
    }
    return flags;
}

int32_t analyse_32(int64_t count, const uint8_t* pixels)
{
    // 0x20 is never decided at depth 32, so it is not among the bits whose
    // loss ends the walk.
    constexpr int32_t tested = UI_IMG_ALL_TRANSPARENT | UI_IMG_OPAQUE | UI_IMG_SINGLE_COLOR | UI_IMG_ALPHA_MASK;
    int32_t flags = tested | UI_IMG_NO_WINDOW_COLORS;
    bool partial_alpha = false;
    for (int64_t i = 0; i < count && (flags & tested); ++i) {
        const uint8_t* pixel = pixels + i * 4;
        const uint8_t alpha = pixel[3];
        if (alpha == 0) {
            flags &= ~(UI_IMG_OPAQUE | UI_IMG_SINGLE_COLOR);
        } else if (alpha == 255) {
            flags &= ~UI_IMG_ALL_TRANSPARENT;
            if (pixel[0] != pixels[0] || pixel[1] != pixels[1] || pixel[2] != pixels[2] || pixels[3] != 255)
                flags &= ~UI_IMG_SINGLE_COLOR;
        } else {
            flags &= ~(UI_IMG_ALL_TRANSPARENT | UI_IMG_OPAQUE | UI_IMG_SINGLE_COLOR);
            partial_alpha = true;
        }
        if (alpha > 0 && (pixel[0] != 0 || pixel[1] != 0 || pixel[2] > 1))
            flags &= ~UI_IMG_ALPHA_MASK;
    }
    if (!partial_alpha)
        flags &= ~UI_IMG_ALPHA_MASK;
    return flags;
}

} // namespace

int32_t _ui_image_compute_flags(int32_t width, int32_t height, int32_t depth, const uint8_t* pixels)
{
    constexpr int32_t empty = UI_IMG_ALL_TRANSPARENT | UI_IMG_OPAQUE | UI_IMG_SINGLE_COLOR | UI_IMG_NO_WINDOW_COLORS;
    if (width <= 0 || height <= 0 || pixels == nullptr)
        return empty;
    const int64_t count = static_cast<int64_t>(width) * height;
    if (depth == 32)
        return analyse_32(count, pixels);
    if (depth == 24)
        return analyse_24(count, pixels);
    return analyse_small(count, pixels, depth == 8);
}
