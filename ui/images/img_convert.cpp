// What the readers and writers share: the palettes of the small depths, the
// row converter, the reduction of decoded 32-bit frames and the refusals of
// exact writing.
#include <cstring>

#include "ui/images/img_codec.h"
#include "ui/images/internal/img_color.h"
#include "ui/images/internal/img_exact.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Rows 1 to 4: the palettes of depths 1 to 4 (colour indices of the basic
// colours); rows 5 to 8: colour index to palette position.
const uint8_t s_palettes[8][16] = {
    {0, 15},
    {0, 8, 7, 15},
    {0, 9, 10, 11, 12, 13, 14, 15},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0, 3},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
};

// R, G, B, A of one source pixel.
struct rgba {
    uint8_t r, g, b, a;
};

// The lowest byte is red: 0x00030201 gives r 1, g 2, b 3. Bits 24 to 31 are dropped, so the
// IMG_DIRECT mark that img_color_value adds does no harm here.
rgba from_value(uint32_t value, uint8_t alpha)
{
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16), alpha};
}

constexpr rgba CLEAR = {0, 0, 0, 0};

// A palette position of depths 1 to 4; the transparent value has no palette
// entry and gives black with alpha 0.
rgba from_position(uint8_t position, int32_t depth)
{
    if (position == UI_IMG_TRANSPARENT_INDEX)
        return CLEAR;
    // Opaque black of depth 1 becomes (0, 0, 1) and not (0, 0, 0). _ui_image_reduce_rgba looks for
    // exactly this triple, so a depth-1 image converted to 32 bits can be reduced to depth 1
    // again.
    if (depth == 1 && position == 0)
        return {0, 0, 1, 255};
    if (depth == 1)
        return {255, 255, 255, 255};
    // Positions the palette does not define give colour index 0: at depth 2, position 5 reads a
    // zero filler of the row, and 16 or more never reaches the table.
    const uint8_t index = position < 16 ? s_palettes[depth - 1][position] : 0;
    return from_value(img_color_value(index), 255);
}

rgba from_index(uint8_t index, int32_t target_depth)
{
    // A 24-bit target has no alpha byte, so there the transparent index is looked up like any
    // other colour index.
    if (index == UI_IMG_TRANSPARENT_INDEX && target_depth == 32)
        return CLEAR;
    return from_value(img_color_value(index), 255);
}

rgba source_pixel(const uint8_t* source, int32_t source_depth, int32_t target_depth)
{
    switch (source_depth) {
    case 32:
        return {source[0], source[1], source[2], source[3]};
    case 24:
        // A depth-24 pixel takes four bytes, the fourth telling its kind. With the direct bit the
        // first three are R, G, B; without it the first byte is a colour index.
        if (source[3] & UI_IMG_KIND_DIRECT)
            return {source[0], source[1], source[2],
                    static_cast<uint8_t>(source[3] & UI_IMG_KIND_TRANSPARENT ? 0 : 255)};
        return from_index(source[0], target_depth);
    case 8:
        return from_index(source[0], target_depth);
    case 1:
        // For 24-bit output the two positions go through the palette to colour indices 0 and 15,
        // so the black marked with blue 1 does not reach that output.
        if (target_depth == 24 && source[0] != UI_IMG_TRANSPARENT_INDEX)
            return from_value(img_color_value(s_palettes[0][source[0] == 0 ? 0 : 1]), 255);
        return from_position(source[0], 1);
    default:
        // Depths 2 to 4 belong here, since the depth selects the palette row.
        return from_position(source[0], source_depth);
    }
}

} // namespace

const uint8_t* _ui_image_std_palette(int32_t depth)
{
    if (depth < 1 || depth > 8)
        return nullptr;
    // Row 6, for example, inverts depth 2: colour index 7 gives position 2, while an index outside
    // the palette, such as 3, gives 0.
    return s_palettes[depth - 1];
}

void _ui_image_convert_row(uint8_t* out, int32_t target_depth, const uint8_t* const* source, int32_t source_depth,
                           int32_t count)
{
    const uint8_t* from = *source;
    // Depths 24 and 32 both store four bytes a pixel, the smaller depths one byte whatever their
    // bit count.
    const int step = source_depth >= 24 ? 4 : 1;
    const int width = target_depth == 32 ? 4 : 3;
    if (source_depth == 32 && target_depth == 32) {
        std::memcpy(out, from, static_cast<size_t>(count) * 4);
        return;
    }
    for (int32_t i = 0; i < count; ++i, from += step, out += width) {
        const rgba pixel = source_pixel(from, source_depth, target_depth);
        out[0] = pixel.r;
        out[1] = pixel.g;
        out[2] = pixel.b;
        if (width == 4)
            out[3] = pixel.a;
    }
}

void _ui_image_reduce_rgba(ui_image_info* info)
{
    if (info->depth != 32 || info->pixels == nullptr || info->width <= 0 || info->height <= 0)
        return;
    const int64_t count = static_cast<int64_t>(info->width) * info->height;
    uint8_t* pixels = info->pixels;
    bool black_and_white = true;
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* p = pixels + i * 4;
        // One partly transparent pixel ends the scan before anything is written, so the frame
        // stays at depth 32 unchanged.
        if (p[3] != 0 && p[3] != 255)
            return;
        // Clear pixels do not count, whatever their colour. An opaque (0, 0, 0) is not the depth-1
        // black and leads to depth 24.
        if (p[3] == 255 && !(p[0] == 0 && p[1] == 0 && p[2] == 1) && !(p[0] == 255 && p[1] == 255 && p[2] == 255))
            black_and_white = false;
    }
    if (black_and_white) {
        // Packing runs forward in place: byte i is written after the four bytes at 4 * i are read,
        // so no unread pixel is overwritten.
        for (int64_t i = 0; i < count; ++i) {
            const uint8_t* p = pixels + i * 4;
            pixels[i] = p[3] == 0 ? UI_IMG_TRANSPARENT_INDEX : (p[0] != 0 ? 1 : 0);
        }
        auto* shrunk = static_cast<uint8_t*>(relocmem(pixels, static_cast<size_t>(count)));
        // When the block cannot be shrunk the old, larger one stays in use; its first count bytes
        // already hold the result.
        if (shrunk != nullptr)
            info->pixels = shrunk;
        info->depth = 1;
        return;
    }
    for (int64_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + i * 4;
        // The alpha byte becomes the kind byte and R, G, B stay where they are, so no new buffer
        // is needed.
        p[3] = p[3] == 255 ? UI_IMG_KIND_DIRECT : UI_IMG_KIND_DIRECT | UI_IMG_KIND_TRANSPARENT;
    }
    info->depth = 24;
}

int img_is_opaque(const ui_image_info* info)
{
    return (_ui_image_compute_flags(info->width, info->height, info->depth, info->pixels) & UI_IMG_OPAQUE) != 0;
}

int img_exact_refuses(const ui_image_info* info, img_exact_rule rule)
{
    if (!(info->flags & UI_IMGINFO_EXACT))
        return 0;
    const int32_t analysis = _ui_image_compute_flags(info->width, info->height, info->depth, info->pixels);
    // This test comes before the choice by rule, so it applies to cursors too.
    if (!(analysis & UI_IMG_NO_WINDOW_COLORS))
        return 1;
    // The flag alone is not enough: a hot spot of -1, -1 counts as none and refuses nothing.
    const bool hot_spot = (info->flags & UI_IMGINFO_HOTSPOT) && info->hot_x >= 0 && info->hot_y >= 0;
    switch (rule) {
    case img_exact_rule::png_bmp:
    case img_exact_rule::icon:
        return hot_spot;
    case img_exact_rule::jpeg:
        return hot_spot || !(analysis & UI_IMG_OPAQUE) || info->depth == 1;
    case img_exact_rule::pcx:
        return hot_spot || !(analysis & UI_IMG_OPAQUE);
    // A hot spot and transparency are both accepted for a cursor, so nothing further is refused.
    case img_exact_rule::cursor:
        return 0;
    }
    return 0;
}
