// The image store's named images: resolving references and names (with
// size variants such as "icon:16x16" made on demand and kept in the base
// image's list), loading image files along the image search paths with
// placeholders for names that could not be loaded, images from file
// contents or info records, the size queries and removal; and the system
// objects of images: their destruction, the clean-up pass, the refresh
// after display changes and shutdown. Records own their pixels. Main
// thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/images/img_record.h"
#include "ui/kernel/krn_class.h"

namespace imgstore {

// The record's flags: a placeholder waiting for its file, a scratch image.
[[nodiscard]] inline bool is_placeholder(db_handle image)
{
    return (_ui_image_db_get_flags(image) & UI_IMG_PLACEHOLDER) != 0;
}
[[nodiscard]] inline bool is_scratch(db_handle image)
{
    return (_ui_image_db_get_flags(image) & UI_IMG_SCRATCH) != 0;
}
// Bytes a pixel of a depth takes in the store: 4 from 24 bits on, else 1.
[[nodiscard]] inline int32_t bytes_of(int32_t depth)
{
    return depth >= 24 ? 4 : 1;
}

// ---- Finding ---------------------------------------------------------------------
// 0 when the reference holds a handle or its name is found (stored); -1
// for no or an empty name (silently) or an unknown one (reported).
int _ui_image_ref_resolve(ui_image_ref* ref);
// The record of the name, or of the size variant a "base:WxH" name asks
// for (made when missing); DB_HANDLE_ERROR.
[[nodiscard]] db_handle _ui_image_find(const char* name);
// The variant of the draw record's image at width x height: the exact one,
// made when create is set, or the best fit when best_fit is set.
[[nodiscard]] db_handle _ui_image_get_size_variant(ui_image_draw_rec* draw, int32_t width, int32_t height,
                                                   int32_t create, int32_t best_fit);
// Switches the record to the variant (best fit) of that size; 1 when the
// record now has that size, else 0.
int _ui_image_ref_scale(ui_image_draw_rec* draw, int32_t width, int32_t height, int32_t create);

// ---- Loading ---------------------------------------------------------------------
// 0 when the image is there afterwards (loaded now or before), -1 when not.
int _ui_image_load(const char* name, int32_t search_place);
// As _ui_image_load, and reports cursor images of other sizes than 32 x 32
// or without a hot spot (they are used all the same).
int _ui_image_load_cursor(const char* name, int32_t search_place);
// An image already known by name is used as it is; else _ui_image_load.
int _ui_symbol_image_load(const char* name, int32_t search_place);
// The worker of the loads: file name null means the record's name; force
// searches again for a placeholder; *attempted tells whether a file was
// read. 0, or -1.
int _ui_image_ref_load(ui_image_draw_rec* draw, const char* file_name, int32_t search_place, int32_t force,
                       int32_t* attempted);
// 0, or -1 for a missing or empty name or data no reader accepts.
int _ui_image_create_from_data(const char* name, const uint8_t* data, size_t size);
int _ui_image_ref_load_data(ui_image_draw_rec* draw, const uint8_t* data, size_t size);
// A record of the name with a copy of the info's pixels (width, height,
// depth and pixels flagged); an existing record that is no placeholder is
// returned untouched. DB_HANDLE_ERROR.
[[nodiscard]] db_handle _ui_image_create_from_info(const char* name, const ui_image_info* info);
// Resets the once-per-process decision about ".png" files (tests).
void _ui_image_reset_png_decision();

// ---- Info, removal and sizes --------------------------------------------------
// The asked values of the image; pixels (and a rectangle of them) are new
// copies the caller frees. 0, or -1.
int GetImageInfo(const char* name, ui_image_info* info, const ui_rect* rect);
int _ui_image_set_info(const char* name, ui_image_info* info, const ui_rect* rect);
int RemoveImage(const char* name);
int _ui_image_remove(db_handle image);
// Removes every list entry but the image itself (through _ui_image_remove
// with full set); always -1.
int _ui_image_remove_variants(db_handle image, int32_t full);
int _ui_image_remove_base(db_handle image);
[[nodiscard]] int32_t _ui_image_get_width(const char* name);
[[nodiscard]] int32_t _ui_image_get_height(const char* name);
[[nodiscard]] int32_t _ui_image_get_depth(const char* name);
// Width and height as displayed (scaled unless the image is unscaled); -1
// with both 0 when unresolved.
int _ui_image_ref_get_size(ui_image_draw_rec* draw);
int _ui_image_ref_get_unscaled_size(ui_image_draw_rec* draw);
[[nodiscard]] int32_t _ui_image_ref_get_flags(ui_image_ref* ref);
// The style's image for a built-in image, or DB_HANDLE_ERROR.
[[nodiscard]] db_handle _ui_image_style_replacement(db_handle image);

// ---- System objects ------------------------------------------------------------
// Destroys the objects and cursors of the image and its list entries,
// static images too (their pixels changed). 0, or -1.
int _ui_image_destroy_objects(db_handle image);
// As above, but keeps those of a static image (0). -1 for DB_HANDLE_ERROR.
int _ui_image_destroy_sysdep(db_handle image);
int _ui_image_destroy_sysdep_by_name(const char* name);
int _ui_image_destroy_all_sysdep();
int _ui_image_refresh_all();
// One clean-up pass: images unused since the previous pass lose their
// objects. 1.
int _ui_image_clean_timer_cb();
// The cursor of the image, made on first use (a placeholder gives the
// arrow cursor's); null for DB_HANDLE_ERROR.
[[nodiscard]] void* _ui_image_get_cursor(db_handle image);
[[nodiscard]] void* _ui_image_get_cursor_by_name(const char* name);
// The picture drawn on black and on white as pixels with transparency:
// depth 24, or 32 when some pixel is partly transparent. 0, or -1.
int _ui_image_combine_captures(void* on_black, void* on_white, ui_image_info* info);
// A system picture pasted into a transparent canvas of the built-in's
// size, its hot spot moved with it: a smaller picture is centred; a larger
// one keeps its hot spot inside, at the canvas's middle when the picture
// reaches that far around it, else the picture's edge at the canvas's.
void _ui_image_fit_picture(ui_image_info* picture, int32_t width, int32_t height);
// Fits the system's own pictures into the built-in images that have one.
// 0.
int _ui_image_create_system_cursors();
// 1 when the image trace switch is on.
[[nodiscard]] int _ui_image_trace_enabled();
// Forgets the switch's value, read again at the next use (tests).
void _ui_image_reset_trace();

} // namespace imgstore
