// The records through which images travel between the toolkit's layers: the
// image record's flags, the info record of a decoded or to-be-written
// picture, a reference by name and the drawing layer's working record. The
// platform layer holds them too (a dragged picture), so they sit at the
// bottom with the database; the image store itself is the images layer's.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

// Record flags (value 0).
enum : int32_t {
    UI_IMG_STATIC = 0x1,
    UI_IMG_ALL_TRANSPARENT = 0x2,
    UI_IMG_OPAQUE = 0x4,
    UI_IMG_ANIMATED = 0x8,
    UI_IMG_SINGLE_COLOR = 0x10,
    UI_IMG_NO_WINDOW_COLORS = 0x20,
    UI_IMG_PLACEHOLDER = 0x40,
    UI_IMG_SCRATCH = 0x80,
    UI_IMG_HAS_LIST = 0x100,
    UI_IMG_UNSCALED = 0x200,
    UI_IMG_ALPHA_MASK = 0x400,
    UI_IMG_UNUSED_MARK = 0x800,
    UI_IMG_GENERATED = 0x1000,
};

// The bits the pixel analysis decides.
inline constexpr int32_t UI_IMG_ANALYSIS_BITS =
    UI_IMG_ALL_TRANSPARENT | UI_IMG_OPAQUE | UI_IMG_SINGLE_COLOR | UI_IMG_NO_WINDOW_COLORS | UI_IMG_ALPHA_MASK;

// Image info record flags; bits 24 to 31 carry a writer's format id.
enum : int32_t {
    UI_IMGINFO_WIDTH = 0x1,
    UI_IMGINFO_HEIGHT = 0x2,
    UI_IMGINFO_DEPTH = 0x4,
    UI_IMGINFO_HOTSPOT = 0x8,
    UI_IMGINFO_PIXELS = 0x10,
    UI_IMGINFO_SCALE = 0x20,
    UI_IMGINFO_DITHER = 0x40,
    UI_IMGINFO_RECT = 0x80,
    UI_IMGINFO_COPY = 0x100,
    UI_IMGINFO_EXACT = 0x800,
    UI_IMGINFO_KEEP_ASPECT = 0x1000,
    UI_IMGINFO_BLEND = 0x2000,
    UI_IMGINFO_SMOOTH = 0x4000,
};

// What every reader sets: width, height, depth and pixels.
inline constexpr int32_t UI_IMGINFO_DECODED = UI_IMGINFO_WIDTH | UI_IMGINFO_HEIGHT | UI_IMGINFO_DEPTH | UI_IMGINFO_PIXELS;
inline constexpr int UI_IMGINFO_FORMAT_SHIFT = 24;

// Pixel values of the one-byte depths.
inline constexpr uint8_t UI_IMG_TRANSPARENT_INDEX = 255;
// Kind byte of a depth-24 pixel.
enum : uint8_t {
    UI_IMG_KIND_DIRECT = 1,
    UI_IMG_KIND_TRANSPARENT = 2,
};

// A decoded or to-be-written image. Pixels: one byte per pixel below depth
// 24, four (R, G, B, kind or alpha) from 24 up, rows from the top, no padding.
struct ui_image_info {
    int32_t flags;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t hot_x;
    int32_t hot_y;
    uint8_t* pixels;
};

// A reference to an image by name, resolved on first use.
struct ui_image_ref {
    db_handle image; // DB_HANDLE_ERROR until resolved
    const char* name; // not owned
};

// The working record of drawing, sizing and the image driver; callers fill
// the reference, the position and the context and set the hot spot to -1.
struct ui_image_draw_rec {
    ui_image_ref ref;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t hot_x;
    int32_t hot_y;
    uint8_t* pixels; // borrowed from the record
    void* color_object;
    void* mask_object;
    void* mono_object;
    void* cursor;
    void* context;
};
