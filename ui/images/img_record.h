// The image record: every image the toolkit knows is one direct-keyclass
// key under "UI_IMAGE", found by name through the kernel's name hash. This
// header holds the record's flags, the pixel layouts' records through which
// images travel (reference, draw record, info record), the pixel analysis
// that sets the transparency flags, and the accessors of the record's
// values. The record owns its pixels; the database owns its names and
// lists. Main thread only.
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

// ---- Pixel analysis ----------------------------------------------------------
// The analysis bits of a width x height picture of the depth.
[[nodiscard]] int32_t _ui_image_compute_flags(int32_t width, int32_t height, int32_t depth, const uint8_t* pixels);

// ---- The image database --------------------------------------------------------
// Records live under the kernel's "UI_IMAGE" key, keyed by a counter's
// decimal text; the image's name (value 1) is found through the key's name
// hash. Handles of none are DB_HANDLE_ERROR. The store's own operations sit
// in namespace imgstore: the global functions of the same names are the
// image query table's entries, through which the layers below reach them.
namespace imgstore {

// The record of name, or a new one (flags 1 when static_flag, else 0).
[[nodiscard]] db_handle _ui_image_db_add(const char* name, int32_t static_flag);
// By the whole name, or by its first n characters.
[[nodiscard]] db_handle _ui_image_db_find(const char* name);
[[nodiscard]] db_handle _ui_image_db_find_len(const char* name, int32_t n);
// 0 for a bad handle.
[[nodiscard]] int32_t _ui_image_db_get_flags(db_handle image);
int _ui_image_db_set_flags(db_handle image, int32_t flags);
// The database's copy of the name (not to be freed).
[[nodiscard]] const char* _ui_image_db_get_name(db_handle image);
// Values 2 to 6 into the outs that are not null; 0 always (a bad handle
// leaves them as they were).
int _ui_image_db_get_geometry(db_handle image, int32_t* width, int32_t* height, int32_t* depth, int32_t* hot_spot,
                              uint8_t** pixels);
// Writes values 2 to 5; value 6 only when pixels are given or the size is
// not positive. The old buffer is the caller's to free.
int _ui_image_db_set_geometry(db_handle image, int32_t width, int32_t height, int32_t depth, int32_t hot_spot,
                              uint8_t* pixels);
// Values 7 to 10: colour, mask, monochrome object, cursor. The setter writes
// only the values whose pointer is given, taking the pointed-to object.
int _ui_image_db_get_sysdep(db_handle image, void** color, void** mask, void** mono, void** cursor);
int _ui_image_db_set_sysdep(db_handle image, void* const* color, void* const* mask, void* const* mono,
                            void* const* cursor);
[[nodiscard]] db_handle _ui_image_db_get_source(db_handle image);
int _ui_image_db_set_source(db_handle image, db_handle source);
// The list (value 12) and the delays (value 13), the database's arrays or
// null; the count of the last list asked for.
int32_t _ui_image_db_get_lists(db_handle image, const int32_t** list, const int32_t** delays);
// Stores count entries (copied) and, when given, count delays; see the
// image record for what an empty count does.
int _ui_image_db_set_lists(db_handle image, int32_t count, const int32_t* list, const int32_t* delays);
[[nodiscard]] int32_t _ui_image_db_get_frame(db_handle image);
int _ui_image_db_set_frame(db_handle image, int32_t frame);
[[nodiscard]] void* _ui_image_db_get_timer(db_handle image);
int _ui_image_db_set_timer(db_handle image, void* timer);
// Takes the name out of the hash and deletes the key; the pixels and
// objects must have been released. 0, or -1.
int _ui_image_db_remove(db_handle image);
// The number of records; with the out, a getmem array of their handles in
// order of creation.
int32_t _ui_image_db_list(db_handle** images);
// The number of records; with the out, a getmem array of getmem copies of
// their names.
int32_t _ui_image_list_names(char*** names);
// Replaces the analysis bits of the record by those of the draw record's
// geometry and pixels; the stored flags.
int32_t _ui_image_update_flags(const ui_image_draw_rec* draw);

} // namespace imgstore
