// Changing an image's pixels: a new size (scaled, or the canvas cropped and
// padded, optionally keeping the aspect ratio), a new depth or hot spot,
// new pixels, or a rectangle of other pixels pasted in; and the copy and
// scaling routines drawing shares: a clipped copy between rectangles that
// stretches or tiles in each direction in 17-bit fixed point, the
// nine-slice copy over it, the importance-keeping reduction with its row
// and column selection, and the bicubic and box filters of smooth 32-bit
// scaling. Buffers come from getmem. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/images/img_record.h"
#include "ui/kernel/krn_class.h"

namespace imgstore {

// Nine-slice margins in pixels.
struct ui_image_margins {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// Copy modes: stretch (0) or tile (1) horizontally, plus twice the same
// choice vertically.
enum : int32_t {
    UI_IMAGE_STRETCH = 0,
    UI_IMAGE_TILE_HORIZONTAL = 1,
    UI_IMAGE_TILE_VERTICAL = 2,
    UI_IMAGE_TILE_BOTH = 3,
};

// One pixel of the reduction: its value (the byte of a one-byte pixel or
// the four bytes of a wider one), luminance and importance.
struct ui_image_pixel_rec {
    uint32_t value;
    double luminance;
    int32_t importance;
};

// Applies the info record to the image: new size, depth, hot spot or
// pixels, or (rectangle with size, depth and pixels flagged) a paste. The
// image's objects and size variants go. The geometry store's result; -1
// for DB_HANDLE_ERROR.
int _ui_image_modify(db_handle image, ui_image_info* info, const ui_rect* rect);
// width x height pixels at depth, all transparent (getmem).
[[nodiscard]] uint8_t* _ui_image_transparent_pixels(int32_t width, int32_t height, int32_t depth);
// New pixels of the new size from the old (freed when new ones were made),
// by the info's flags (SCALE, SMOOTH) and depth; into *out.
int _ui_image_resample(const ui_image_info* info, int32_t old_width, int32_t old_height, int32_t new_width,
                       int32_t new_height, uint8_t* old_pixels, uint8_t** out);
// Copies the source rectangle onto the destination rectangle where the clip
// rectangle (destination buffer coordinates) allows; strides in bytes, 1 <<
// shift bytes per pixel (shift 0, 1 or 2; others copy nothing).
void _ui_image_blit_rect(uint8_t* destination, int32_t destination_stride, const ui_rect* destination_rect,
                         const uint8_t* source, int32_t source_stride, const ui_rect* source_rect, const ui_rect* clip,
                         int32_t mode, int32_t shift);
// The nine-slice copy of a source of source_size's width and height into
// the destination rectangle: corners at their size, edges and centre in
// the modes. 0.
int _ui_image_resample_rect(uint8_t* destination, int32_t destination_stride, const ui_rect* destination_rect,
                            const uint8_t* source, int32_t source_stride, const ui_rect* source_size,
                            const ui_rect* clip, const ui_image_margins* margins, int32_t horizontal_mode,
                            int32_t vertical_mode, int32_t shift);
// Replaces the info's pixels (depth as in the info) by the reduction from
// old_width x old_height to new_width x new_height. 0, or -1.
int _ui_image_reduce(ui_image_info* info, int32_t old_width, int32_t old_height, int32_t new_width,
                     int32_t new_height);
// 32-bit reduction by the integer factors old / new; may work in place.
void _ui_image_box_reduce(uint8_t* destination, int32_t new_width, int32_t new_height, const uint8_t* source,
                          int32_t old_width, int32_t old_height);
// 32-bit cubic resampling.
void _ui_image_bicubic(uint8_t* destination, int32_t new_width, int32_t new_height, const uint8_t* source,
                       int32_t old_width, int32_t old_height);
// Which source columns (rows) survive a reduction to target and where they
// land: map[n] gets each line's target index or -1, used[target] 1 for the
// target lines some line lands on. 0, or -1 without memory.
int _ui_image_select_columns(const ui_image_pixel_rec* pixels, int32_t width, int32_t height, int32_t target,
                             int32_t* map, int32_t* used);
int _ui_image_select_rows(const ui_image_pixel_rec* pixels, int32_t width, int32_t height, int32_t target,
                          int32_t* map, int32_t* used);

} // namespace imgstore
