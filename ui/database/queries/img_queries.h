// What the UI database and the kernel ask of the image store: loading named
// images and cursors, finding an image record, destroying its system
// objects, the built-in images at start and every system object at close. The
// image store fills the table at its start; until then, and for every slot
// it leaves empty, the default answers its contract's failure (-1,
// DB_HANDLE_ERROR). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/database/ui_image_info.h"
#include "ui/database/ui_geometry.h"

struct ui_gfx; // a graphics context of the graphics layer

using ImgLoadFn = int(const char* name, int32_t search_place);
using ImgFindFn = db_handle(const char* name);
using ImgDestroyFn = int(const char* name);

struct ui_img_queries {
    size_t size;                        // sizeof the filler's record
    ImgLoadFn* image_load;              // 0 loaded (or already), -1 failure
    ImgLoadFn* image_load_cursor;
    ImgLoadFn* symbol_image_load;       // an image already known by name is used as it is
    ImgFindFn* image_db_find;           // the image record, DB_HANDLE_ERROR unknown
    ImgDestroyFn* image_destroy_sysdep_by_name;
    // Slots the kernel calls:
    int (*image_init_builtin)(); // `_ui_image_init_builtin`: 0, or -1
    int (*image_destroy_all_sysdep)(); // `_ui_image_destroy_all_sysdep`: 0, or -1
    // Slots the graphics layer calls:
    int (*image_refresh_all)(); // `_ui_image_refresh_all`: rebuilds the system-dependent parts: 0, or -1
    db_handle (*image_db_add)(const char* name, int32_t static_flag); // `_ui_image_db_add`: a new record, DB_HANDLE_ERROR
    int (*image_db_set_flags)(db_handle image, int32_t flags); // `_ui_image_db_set_flags`: 0, or -1
    // `_ui_image_db_set_geometry`: size, depth, hot spot and (when given) pixels, 32-bit ones as bytes R, G, B, A
    int (*image_db_set_geometry)(db_handle image, int32_t width, int32_t height, int32_t depth, const ui_point* hot_spot, const uint8_t* pixels);
    // `_ui_image_draw_stretched`: repeat 1 without margins repeats the image along the rectangle's width
    int (*image_draw_stretched)(db_handle image, ui_gfx* gfx, int32_t flags, const ui_rect* rect, void* clip, const ui_rect* margins, int32_t repeat, int32_t option);
    int (*image_destroy_sysdep)(db_handle image); // `_ui_image_destroy_sysdep`: 0, or -1
    // Slots the platform layer calls:
    void* (*image_get_cursor)(db_handle image); // `_ui_image_get_cursor`: the image's native cursor, made on first use, or null
    void* (*image_get_cursor_by_name)(const char* name); // `_ui_image_get_cursor_by_name`: or null
    // The image at width by height as new native colour and mask bitmaps the caller deletes (mask null when the image has none): 0, or -1
    int (*image_icon_bitmaps)(db_handle image, int32_t width, int32_t height, void** color, void** mask);
    // Slots the formatted text, symbols and labels of the graphics layer call:
    int (*get_image_info)(const char* name, ui_image_info* info, const ui_rect* rect); // `GetImageInfo`: the values info->flags asks for (pixels a new copy the caller frees): 0, or -1
    int (*image_set_info)(const char* name, ui_image_info* info, const ui_rect* rect); // `_ui_image_set_info`: the fields info->flags selects: 0, or -1
    int (*image_draw)(ui_image_draw_rec* record, int32_t flags); // `_ui_image_draw`: 0, or -1
    int32_t (*image_get_depth)(const char* name); // `_ui_image_get_depth`: the depth, -1 unknown
    int (*image_ref_get_size)(ui_image_draw_rec* record); // `_ui_image_ref_get_size`: the display size into the record: 0, or -1 unknown
    // Slots the style manager calls:
    int32_t (*image_db_get_flags)(db_handle image); // `_ui_image_db_get_flags`: the record's flags, 0 unknown
    const char* (*image_db_get_name)(db_handle image); // `_ui_image_db_get_name`: the database's text, or null
    // `_ui_image_db_get_geometry`: the outs that are given (pixels borrowed from the record): 0, or -1
    int (*image_db_get_geometry)(db_handle image, int32_t* width, int32_t* height, int32_t* depth, ui_point* hot_spot, uint8_t** pixels);
    int (*image_remove)(db_handle image); // `_ui_image_remove`: the image with its size variants (a static one stays): 0, or -1
    int (*image_create_from_data)(const char* name, const void* data, int32_t size); // `_ui_image_create_from_data`: 0, or -1
    int (*image_ref_get_unscaled_size)(ui_image_draw_rec* record); // `_ui_image_ref_get_unscaled_size`: 0, or -1
    // `_ui_image_ref_scale`: the record switched to the size variant of width by height: 1 when that size was met
    int (*image_ref_scale)(ui_image_draw_rec* record, int32_t width, int32_t height, int32_t create);
    int (*image_create_sysdep)(ui_image_draw_rec* record); // `_ui_image_create_sysdep`: 0, or -1
    // `_ui_image_pixel_is_opaque`: the pixel at the record's x and y of the image drawn over rect: 0 with *out, or -1
    int (*image_pixel_is_opaque)(ui_image_draw_rec* record, const ui_rect* rect, const ui_rect* margins, int32_t horizontal, int32_t vertical, int32_t* out);
    // `_ui_image_resample_rect`: nine-slice copy of the source into the destination's rectangle, within clip: 0
    int (*image_resample_rect)(uint8_t* destination, int32_t destination_stride, const ui_rect* destination_rect, const uint8_t* source, int32_t source_stride, const ui_rect* source_size, const ui_rect* clip, const ui_rect* margins, int32_t horizontal, int32_t vertical, int32_t shift);
    int32_t (*image_style_part)(db_handle image); // `_ui_image_style_part`: the style part a built-in image stands for, -1
    // Slots the superclass's image operations call:
    int (*image_capture)(void* target, int32_t no_alpha, ui_image_info* info); // `_ui_image_capture`: 0, or -1
    // The platform objects (colour, mask, monochrome) of the named image made anew; each one whose output is
    // given becomes the caller's, the others are destroyed: 0, or -1
    int (*image_sysdep_objects)(const char* name, void** color, void** mask, void** mono);
    // Slots the clipboard calls:
    // `_ui_image_write`: the image in the format of its flags' bits 24 to 31, a new buffer (freemem): 0, or -1
    int (*image_write)(const char* name, const ui_image_info* info, uint8_t** data, size_t* size);
    // `_ui_image_decode_data`: the first image of a file's bytes into info, which takes its pixels: 0, or -1
    int (*image_decode_data)(const char* name, const uint8_t* data, size_t size, ui_image_info* info);
    // Slots of the kernel's global operations and attributes:
    int (*remove_image)(const char* name); // `RemoveImage`: 0, or -1 (an unknown name reported)
    // `_ui_image_parse_bif_string`: the text image format read from *text into info (pixels the caller's): 0, or -1
    int (*parse_bif_string)(const char* name, const char** text, ui_image_info* info);
    int (*write_bif)(const char* name, const ui_image_info* info, char** text); // `_ui_image_write_bif`: a new text: 0, or -1
    int32_t (*list_names)(char*** names); // the number of images; with names, a getmem array of getmem copies
};

// Installs table (copied up to its size; null slots keep the defaults);
// null puts every default back.
void _ui_img_set_queries(const ui_img_queries* table);
// 1 when the slot at byte offset at still holds its default (no start
// filled it), else 0.
[[nodiscard]] int _ui_img_query_slot_is_default(size_t at);

int _ui_image_load(const char* name, int32_t search_place);
int _ui_image_load_cursor(const char* name, int32_t search_place);
int _ui_symbol_image_load(const char* name, int32_t search_place);
[[nodiscard]] db_handle _ui_image_db_find(const char* name);
int _ui_image_destroy_sysdep_by_name(const char* name);

// The kernel's slots.
[[nodiscard]] int _ui_krn_image_init_builtin();
[[nodiscard]] int _ui_krn_image_destroy_all_sysdep();
int _ui_image_refresh_all();
[[nodiscard]] db_handle _ui_image_db_add(const char* name, int32_t static_flag);
int _ui_image_db_set_flags(db_handle image, int32_t flags);
int _ui_image_db_set_geometry(db_handle image, int32_t width, int32_t height, int32_t depth, const ui_point* hot_spot,
                              const uint8_t* pixels);
int _ui_image_draw_stretched(db_handle image, ui_gfx* gfx, int32_t flags, const ui_rect* rect, void* clip,
                             const ui_rect* margins, int32_t repeat, int32_t option);
int _ui_image_destroy_sysdep(db_handle image);

// The platform layer's slots.
[[nodiscard]] void* _ui_image_get_cursor(db_handle image);
[[nodiscard]] void* _ui_image_get_cursor_by_name(const char* name);
int _ui_image_icon_bitmaps(db_handle image, int32_t width, int32_t height, void** color, void** mask);

// The formatted text's slots (named apart from the image store's own;
// it draws and sizes images through _ui_img_draw and _ui_img_ref_get_size).
int _ui_gfx_image_get_info(const char* name, ui_image_info* info, const ui_rect* rect);
int _ui_gfx_image_set_info(const char* name, ui_image_info* info, const ui_rect* rect);
[[nodiscard]] int32_t _ui_gfx_image_get_depth(const char* name);
// The style manager's slots.
[[nodiscard]] int32_t _ui_img_db_get_flags(db_handle image);
[[nodiscard]] const char* _ui_img_db_get_name(db_handle image);
int _ui_img_db_get_geometry(db_handle image, int32_t* width, int32_t* height, int32_t* depth, ui_point* hot_spot,
                              uint8_t** pixels);
int _ui_img_remove(db_handle image);
int _ui_img_create_from_data(const char* name, const void* data, int32_t size);
int _ui_img_ref_get_size(ui_image_draw_rec* record);
int _ui_img_ref_get_unscaled_size(ui_image_draw_rec* record);
int _ui_img_ref_scale(ui_image_draw_rec* record, int32_t width, int32_t height, int32_t create);
int _ui_img_draw(ui_image_draw_rec* record, int32_t flags);
int _ui_img_create_sysdep(ui_image_draw_rec* record);
int _ui_img_pixel_is_opaque(ui_image_draw_rec* record, const ui_rect* rect, const ui_rect* margins,
                              int32_t horizontal, int32_t vertical, int32_t* out);
int _ui_img_resample_rect(uint8_t* destination, int32_t destination_stride, const ui_rect* destination_rect,
                            const uint8_t* source, int32_t source_stride, const ui_rect* source_size,
                            const ui_rect* clip, const ui_rect* margins, int32_t horizontal, int32_t vertical,
                            int32_t shift);
[[nodiscard]] int32_t _ui_img_style_part(db_handle image);
// The kernel's slots.
int _ui_krn_image_capture(void* target, int32_t no_alpha, ui_image_info* info);
int _ui_krn_image_sysdep_objects(const char* name, void** color, void** mask, void** mono);
// The clipboard's slots.
int _ui_img_write_data(const char* name, const ui_image_info* info, uint8_t** data, size_t* size);
int _ui_img_decode_data(const char* name, const uint8_t* data, size_t size, ui_image_info* info);
// The global operations' and attributes' slots.
int _ui_krn_image_get_info(const char* name, ui_image_info* info, const ui_rect* rect);
int _ui_krn_image_set_info(const char* name, ui_image_info* info, const ui_rect* rect);
int _ui_krn_image_remove_named(const char* name);
int _ui_krn_image_parse_bif_string(const char* name, const char** text, ui_image_info* info);
int _ui_krn_image_write_bif(const char* name, const ui_image_info* info, char** text);
int32_t _ui_krn_image_list_names(char*** names);
