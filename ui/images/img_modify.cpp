// This module implements the changes of an image's pixels: resizing by
// scaling or by cropping and padding, depth changes, new pixels and pastes.
#include <cstring>

#include "ui/images/img_depth.h"
#include "ui/images/img_resample.h"
#include "ui/images/img_store.h"
#include "zarevud/rtlcore/memmgr.h"

namespace imgstore {
namespace {

// As a width or height of the paste rectangle, sets no limit beyond the source's own extent.
constexpr int32_t AS_LARGE_AS_SOURCE = -32768;

// The shift that turns pixels into bytes: depths 24 and 32 both take four bytes a pixel, lower
// depths one.
int32_t shift_of(int32_t depth)
{
    return depth >= 24 ? 2 : 0;
}

// Returns a new buffer and leaves the input to the caller. The byte added to the size keeps the
// request above zero.
uint8_t* nearest(const uint8_t* pixels, int32_t depth, int32_t old_width, int32_t old_height, int32_t new_width,
                 int32_t new_height)
{
    const int32_t bytes = bytes_of(depth);
    auto* out = static_cast<uint8_t*>(getmem(static_cast<size_t>(new_width) * new_height * bytes + 1));
    const ui_rect to = {0, 0, new_width, new_height};
    const ui_rect from = {0, 0, old_width, old_height};
    _ui_image_blit_rect(out, new_width * bytes, &to, pixels, old_width * bytes, &from, &to, UI_IMAGE_STRETCH,
                        shift_of(depth));
    return out;
}

// Keeps pixels of one layout where the paste's rules let them through.
bool pasted(const uint8_t* pixel, int32_t depth, int32_t flags)
{
    // A plain copy lets transparent pixels through as well, so they overwrite what lies beneath.
    if ((flags & UI_IMGINFO_COPY) != 0)
        return true;
    if (depth == 32)
        return pixel[3] != 0;
    if (depth == 24) {
        // At depth 24 the fourth byte holds flags: a direct colour is transparent by its flag, any
        // other pixel by the palette index in its first byte.
        if ((pixel[3] & UI_IMG_KIND_DIRECT) != 0)
            return (pixel[3] & UI_IMG_KIND_TRANSPARENT) == 0;
        return pixel[0] != UI_IMG_TRANSPARENT_INDEX;
    }
    return pixel[0] != UI_IMG_TRANSPARENT_INDEX;
}

// Lays the source over the destination, with colours not multiplied by alpha. Red 255 at alpha 128
// over opaque black gives q = 127 * 255 = 32385 and p = 65025, so red becomes 128 and alpha 255.
// The caller has already skipped pixels of alpha 0, so p is never zero.
void blend_pixel(uint8_t* destination, const uint8_t* source)
{
    const uint32_t a = source[3];
    if (a == 255) {
        std::memcpy(destination, source, 4);
        return;
    }
    const uint32_t q = (255 - a) * destination[3];
    const uint32_t p = a * 255 + q;
    for (int32_t channel = 0; channel < 3; ++channel)
        destination[channel] = static_cast<uint8_t>((source[channel] * a * 255 + q * destination[channel]) / p);
    destination[3] = static_cast<uint8_t>(p / 255);
}

// Pastes the info's pixels into the image's at the rectangle.
void paste(uint8_t* pixels, int32_t width, int32_t height, int32_t depth, const ui_image_info* info,
           const ui_rect& rect)
{
    if (pixels == nullptr || rect.x >= width || rect.y >= height)
        return;
    // A negative rect.x widens this limit: at -4 in an image 10 wide, 14 source columns are
    // allowed, of which the first four are skipped below.
    int32_t paste_width = info->width < width - rect.x ? info->width : width - rect.x;
    if (rect.width != AS_LARGE_AS_SOURCE && rect.width < paste_width)
        paste_width = rect.width;
    int32_t paste_height = info->height < height - rect.y ? info->height : height - rect.y;
    if (rect.height != AS_LARGE_AS_SOURCE && rect.height < paste_height)
        paste_height = rect.height;
    if (paste_width <= 0 || paste_height <= 0 || rect.x + paste_width <= 0 || rect.y + paste_height <= 0)
        return;
    const uint8_t* source = info->pixels;
    uint8_t* converted = nullptr;
    // The conversion gets a copy, so the caller's pixels keep their depth and content.
    if (info->depth != depth) {
        const size_t size = static_cast<size_t>(info->width) * info->height * bytes_of(info->depth);
        auto* copy = static_cast<uint8_t*>(getmem(size + 1));
        std::memcpy(copy, info->pixels, size);
        (void)_ui_image_convert_depth(info->depth, depth, copy, &converted, info->width, info->height,
                                      (info->flags & UI_IMGINFO_DITHER) != 0);
        source = converted;
    }
    const int32_t bytes = bytes_of(depth);
    // The part of the source left of or above the image is skipped; this also keeps the
    // destination offset from going below zero.
    const int32_t skip_x = rect.x < 0 ? -rect.x : 0;
    const int32_t skip_y = rect.y < 0 ? -rect.y : 0;
    const bool blend = depth == 32 && (info->flags & UI_IMGINFO_BLEND) != 0 && (info->flags & UI_IMGINFO_COPY) == 0;
    for (int32_t row = skip_y; row < paste_height; ++row) {
        // Rows are stepped by the source's full width, even when the rectangle limits the paste to
        // fewer columns.
        const uint8_t* from = source + (static_cast<size_t>(row) * info->width + skip_x) * bytes;
        uint8_t* to = pixels + (static_cast<size_t>(rect.y + row) * width + rect.x + skip_x) * bytes;
        for (int32_t column = skip_x; column < paste_width; ++column, from += bytes, to += bytes) {
            if (!pasted(from, depth, info->flags))
                continue;
            if (blend)
                blend_pixel(to, from);
            else
                std::memcpy(to, from, bytes);
        }
    }
    freemem(converted);
}

} // namespace

// The caller owns the returned buffer. An extent of zero or less still gives a valid buffer of one
// byte.
uint8_t* _ui_image_transparent_pixels(int32_t width, int32_t height, int32_t depth)
{
    const size_t count = width > 0 && height > 0 ? static_cast<size_t>(width) * height : 0;
    auto* pixels = static_cast<uint8_t*>(getmem(count * bytes_of(depth) + 1));
    if (depth < 24)
        std::memset(pixels, UI_IMG_TRANSPARENT_INDEX, count);
    else if (depth == 24)
        for (size_t i = 0; i < count; ++i)
            pixels[i * 4] = UI_IMG_TRANSPARENT_INDEX;
    return pixels;
}

// Takes over old_pixels: they are freed or passed on, and the caller must go on with *out alone.
// With arguments that cannot be scaled, *out is old_pixels unchanged and the result is -1. The
// flags choose between cropping and scaling; depth 32 can be scaled smoothly, and the rest is
// enlarged by nearest pixel and shrunk by _ui_image_reduce.
int _ui_image_resample(const ui_image_info* info, int32_t old_width, int32_t old_height, int32_t new_width,
                       int32_t new_height, uint8_t* old_pixels, uint8_t** out)
{
    *out = old_pixels;
    if (old_pixels == nullptr || new_width <= 0 || new_height <= 0 || old_width <= 0 || old_height <= 0)
        return -1;
    const int32_t depth = info->depth;
    const int32_t bytes = bytes_of(depth);
    if ((info->flags & UI_IMGINFO_SCALE) == 0) {
        uint8_t* pixels = _ui_image_transparent_pixels(new_width, new_height, depth);
        // Only the area common to both sizes is copied: from 10x10 to 16x8 that is 8 rows of 10
        // pixels, and the six columns on the right stay as _ui_image_transparent_pixels made them.
        const int32_t rows = old_height < new_height ? old_height : new_height;
        const size_t row_bytes = static_cast<size_t>(old_width < new_width ? old_width : new_width) * bytes;
        for (int32_t y = 0; y < rows; ++y)
            std::memcpy(pixels + static_cast<size_t>(y) * new_width * bytes,
                        old_pixels + static_cast<size_t>(y) * old_width * bytes, row_bytes);
        freemem(old_pixels);
        *out = pixels;
        return 0;
    }
    if (depth == 32 && (info->flags & UI_IMGINFO_SMOOTH) != 0) {
        // When shrinking, the old extent is rounded up to a multiple of the new one, so that each
        // result pixel covers a whole number of pixels: 100 to 30 goes through 120, four for each.
        const auto between = [](int32_t old_extent, int32_t new_extent) {
            return new_extent >= old_extent ? new_extent : (old_extent + new_extent - 1) / new_extent * new_extent;
        };
        const int32_t wide = between(old_width, new_width);
        const int32_t high = between(old_height, new_height);
        uint8_t* pixels = old_pixels;
        // No intermediate image is needed when both extents already fit, as with 100 to 50.
        if (wide != old_width || high != old_height) {
            pixels = static_cast<uint8_t*>(getmem(static_cast<size_t>(wide) * high * 4 + 1));
            _ui_image_bicubic(pixels, wide, high, old_pixels, old_width, old_height);
            freemem(old_pixels);
        }
        // Reduces within the same buffer, which therefore stays larger than the result needs.
        if (new_width < old_width || new_height < old_height)
            _ui_image_box_reduce(pixels, new_width, new_height, pixels, wide, high);
        *out = pixels;
        return 0;
    }
    // A copy, so that the pixel pointer can be changed without touching the caller's record.
    ui_image_info work = *info;
    if (new_width >= old_width && new_height >= old_height) {
        *out = nearest(old_pixels, depth, old_width, old_height, new_width, new_height);
        freemem(old_pixels);
        return 0;
    }
    int32_t width = old_width;
    int32_t height = old_height;
    work.pixels = old_pixels;
    // One side grows while the other shrinks: the growing side is enlarged first, so the reduction
    // never has to enlarge. From 10x20 to 15x10 the image goes through 15x20. When both sides
    // shrink, neither branch runs.
    if (new_width > old_width) {
        work.pixels = nearest(old_pixels, depth, old_width, old_height, new_width, old_height);
        freemem(old_pixels);
        width = new_width;
    } else if (new_height > old_height) {
        work.pixels = nearest(old_pixels, depth, old_width, old_height, old_width, new_height);
        freemem(old_pixels);
        height = new_height;
    }
    const int result = _ui_image_reduce(&work, width, height, new_width, new_height);
    *out = work.pixels;
    return result;
}

// Without given pixels the image's own are converted and resized. With pixels and a complete
// rectangle they are pasted in; otherwise they replace the old ones. Each path ends by storing the
// geometry anew, so pixels must hold the buffer that is valid at that point.
int _ui_image_modify(db_handle image, ui_image_info* info, const ui_rect* rect)
{
    if (image == DB_HANDLE_ERROR || info == nullptr)
        return -1;
    int32_t width = 0, height = 0, depth = 0, hot_spot = -1;
    uint8_t* pixels = nullptr;
    (void)_ui_image_db_get_geometry(image, &width, &height, &depth, &hot_spot, &pixels);
    const int32_t flags = info->flags;
    // A flagged width, height or depth below 1 counts as not given, and the image's own value
    // stays.
    int32_t new_width = (flags & UI_IMGINFO_WIDTH) != 0 && info->width >= 1 ? info->width : width;
    int32_t new_height = (flags & UI_IMGINFO_HEIGHT) != 0 && info->height >= 1 ? info->height : height;
    int32_t new_depth = (flags & UI_IMGINFO_DEPTH) != 0 && info->depth >= 1 ? info->depth : depth;
    const bool own_hot_spot = (flags & UI_IMGINFO_HOTSPOT) != 0 && info->hot_x >= 0 && info->hot_y >= 0;
    const bool has_pixels = (flags & UI_IMGINFO_PIXELS) != 0 && info->pixels != nullptr;
    constexpr int32_t PASTE = UI_IMGINFO_WIDTH | UI_IMGINFO_HEIGHT | UI_IMGINFO_DEPTH | UI_IMGINFO_RECT;
    // A depth the store keeps no pixels in is refused before anything
    // changes: converting to or from it would read a palette that does not
    // exist. 16 is a target of a conversion, never a depth of given pixels.
    if ((flags & UI_IMGINFO_DEPTH) != 0 && info->depth >= 1 && !_ui_image_depth_known(info->depth) &&
        (has_pixels || info->depth != UI_IMAGE_DEPTH_PALETTE_256))
        return -1;
    int32_t new_hot_spot = hot_spot;
    if (!has_pixels) {
        // The depth comes first, since the resize below works in the new depth. The depth the
        // conversion returns is the one stored, not the one asked for.
        if (new_depth != depth && pixels != nullptr)
            new_depth = _ui_image_convert_depth(depth, new_depth, pixels, &pixels, width, height,
                                                (flags & UI_IMGINFO_DITHER) != 0);
        if (new_width != width || new_height != height) {
            // Fits the old proportions into the requested size. For 100x50 into 60x60 the products
            // are 6000 and 3000; the smaller gives 3000 / 50 = 60 by 3000 / 100 = 30. The 64-bit
            // products avoid overflow, and neither side falls below 1.
            if ((flags & UI_IMGINFO_KEEP_ASPECT) != 0 && static_cast<int64_t>(width) * height > 0) {
                const int64_t across = static_cast<int64_t>(width) * new_height;
                const int64_t down = static_cast<int64_t>(new_width) * height;
                const int64_t m = across < down ? across : down;
                new_width = static_cast<int32_t>(m / height) > 0 ? static_cast<int32_t>(m / height) : 1;
                new_height = static_cast<int32_t>(m / width) > 0 ? static_cast<int32_t>(m / width) : 1;
            }
            // Tested again because fitting can lead back to the old size: 100x50 asked to become
            // 100x80 stays 100x50.
            if ((new_width != width || new_height != height) && pixels != nullptr) {
                ui_image_info how = *info;
                how.depth = new_depth;
                (void)_ui_image_resample(&how, width, height, new_width, new_height, pixels, &pixels);
            }
            // An offset of 0 is the top left corner at any width, and -1 means none, so neither
            // has to move.
            if (hot_spot >= 1 && !own_hot_spot && width > 0) {
                const int32_t x = hot_spot % width;
                const int32_t y = hot_spot / width;
                // Cropping keeps the position, but pulls it back to the last column or row when it
                // would fall outside.
                int32_t moved_x = x < new_width - 1 ? x : new_width - 1;
                int32_t moved_y = y < new_height - 1 ? y : new_height - 1;
                if ((flags & UI_IMGINFO_SCALE) != 0 && height > 0) {
                    moved_x = static_cast<int32_t>(static_cast<int64_t>(new_width) * x / width);
                    moved_y = static_cast<int32_t>(static_cast<int64_t>(new_height) * y / height);
                }
                // The offset depends on the width and has to be rebuilt. Doubling a 32x32 image
                // moves 67, which is (3, 2), to (6, 4), and that is 6 + 4 * 64 = 262.
                new_hot_spot = moved_x + moved_y * new_width;
            }
        }
    } else if ((flags & PASTE) == PASTE && rect != nullptr) {
        // The pixels are changed in place. The info's size and depth describe the pasted piece
        // here, so the image's own are restored for the store.
        paste(pixels, width, height, depth, info, *rect);
        new_width = width;
        new_height = height;
        new_depth = depth;
    } else {
        // The given pixels must fill the new size at the new depth, where an extent that was not
        // given comes from the image. They are copied, so the caller keeps its buffer.
        const size_t size = static_cast<size_t>(new_width) * new_height * bytes_of(new_depth);
        auto* copy = static_cast<uint8_t*>(getmem(size + 1));
        std::memcpy(copy, info->pixels, size);
        // Freed only after the copy, so given pixels that are the image's own are still readable
        // when copied.
        freemem(pixels);
        pixels = copy;
    }
    // The fitted width places a hot spot of the caller's.
    if (own_hot_spot && !(has_pixels && (flags & PASTE) == PASTE && rect != nullptr))
        new_hot_spot = info->hot_x + info->hot_y * new_width;
    (void)_ui_image_destroy_objects(image);
    (void)_ui_image_remove_variants(image, 0);
    // The image's objects and variants are dropped before this on every path, even when only the
    // hot spot changes.
    return _ui_image_db_set_geometry(image, new_width, new_height, new_depth, new_hot_spot, pixels);
}

} // namespace imgstore
