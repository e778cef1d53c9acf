// What the UI database and the kernel ask of the graphics, fonts and text
// layer: message reference texts, the shared text scratch buffers, component
// fonts, label parts, the colour and font starts and the font role table. The graphics layer fills the table at its start; until then,
// and for every slot it leaves empty, the default answers its contract's
// failure (null, 0 for "no message reference", -1). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/database/db_handle.h"

using GfxEncodePointerFn = const char16_t*(int32_t message);
using GfxDecodePointerFn = int32_t(const char16_t* text);
using GfxScratchFn = char*(int32_t size);
using GfxWideScratchFn = char16_t*(int32_t size);
using GfxNarrowScratchFn = char*(const char16_t* text);
using GfxFontInfoFn = int(db_handle component, const char** family, int32_t* style, int32_t* size);
using GfxComponentFn = int(db_handle component);
using GfxLabelPartsFn = int(int32_t alignment, int32_t flags, int* image, int* text, int* accelerator);

// Flag of label-part queries for a component inside a menu.
inline constexpr int32_t UI_LABEL_IN_MENU = 0x8;

// A row of the logical font role table; the row with role 100 ends it.
struct ui_font_role_entry {
    int32_t role;
    int32_t value;
};

struct ui_gfx;
struct ui_rect;
struct ui_point;
struct ui_rtext_run;
struct ui_color_scheme;

// The parameters of a rich-text document, filled by the caller of the
// rich text engine's parse. Sizes given here are zoomed by the engine.
struct ui_html_params {
    int32_t zoom;                 // percent; 100 is natural size
    int32_t style_id;             // style-manager reference for measuring and drawing;
    int32_t style_part;           // any of the three at -1 means plain text and
    int32_t style_state;          // image drawing
    int32_t margins[4];           // left, top, right, bottom; negative: display-scaled 10
    int32_t text_color;           // colour values, -1 none (the link colour then
    int32_t background_color;     // colour index 42)
    int32_t link_color;
    int32_t base_font;            // a font handle, 0x80000001 none
    const char* face;             // family list; null: the base font's family
    double size;                  // base size in points (a base font's own size wins)
    int32_t font_style;           // 4 italic, 8 bold (a base font's own style wins)
    int32_t size_index;           // 0 to 14, 7 normal
    const char* base_directory;   // of relative image and style-sheet names; null: the current folder
    int32_t image_flags;          // handed to image loading
    int32_t encoding;             // of the text: 0 narrow, 1 UTF-8, 2 wide, else a narrow encoding
    int32_t run_flags;            // initial run flags (0x2000 truncate, bits from 16 up to text drawing)
    int32_t image_alignment;      // of images by default: 2 middle, 3 top, else baseline
};

struct ui_gfx_queries {
    size_t size;                                  // sizeof the filler's record
    GfxEncodePointerFn* text_encode_pointer;      // "\r<handle>L" in a static buffer
    GfxDecodePointerFn* text_decode_pointer;      // the handle a reference text carries, else 0
    GfxScratchFn* text_scratch_buffer;            // the narrow scratch, at least size bytes
    GfxWideScratchFn* text_scratch_wbuffer;       // the wide scratch, at least size characters
    GfxNarrowScratchFn* text_to_narrow_scratch;   // a wide text's narrow form in the narrow scratch
    GfxFontInfoFn* font_get_component_info;       // family, style flags, size: 0 / -1
    GfxComponentFn* font_attrs_changed;           // recompute the component's font
    GfxComponentFn* font_class_changed;
    GfxLabelPartsFn* label_get_parts;             // image, text, accelerator shown for an alignment code
    // Slots the kernel calls:
    int (*color_init)(); // `_ui_color_init`: 0, or -1
    int (*font_init)(); // `_ui_font_init`: 0, or -1
    int (*font_close)(); // `_ui_font_close`: 0, or -1
    const ui_font_role_entry* (*font_get_role_table)(); // `_ui_font_get_role_table`: the role rows, or null
    const char16_t* (*text_of_message)(int32_t message); // `_ui_text_of_message`: the message's text, or null
    void* (*context_native)(const ui_gfx* gfx); // the context's native drawing handle, or null
    // Slots the rich text engine fills (documents are its opaque boxes):
    int (*html_is_html_text)(const char16_t** text); // `_ui_html_is_html_text`: 1 for "<HTML>" first (any case), else 0
    void* (*html_parse)(const void* text, const ui_html_params* params); // `_ui_html_parse`: a document, or null
    void (*html_layout)(void* document, int32_t width); // `_ui_html_layout`: measured for the width (negative: unlimited)
    void (*html_get_extent)(void* document, ui_rect* rectangle); // `_ui_html_get_extent`: placed in the rectangle
    int (*html_draw)(ui_gfx* gfx, void* document, const ui_rect* clip, const ui_point* origin, int32_t selection_start,
                     int32_t selection_end); // `_ui_html_draw`: 0, or -1
    void (*html_document_free)(void** document, int32_t remove_images); // `_ui_html_document_free`
    int (*html_text_runs)(const char16_t* text, char16_t** characters, ui_rtext_run** runs, int32_t** lengths,
                          int32_t** serials); // `_ui_html_text_runs`: 0 with growable arrays, or -1
    // Slots the kernel's redraw, bevels and backgrounds call (pens, brushes
    // and regions as the graphics layer's handles; brush 0 fills with the
    // foreground colour):
    int (*color_refresh_all)(); // `_ui_color_refresh_all`: 0
    ui_gfx* (*context_new)(); // a new reset context record (no drawing handle), null when memory is short
    void (*context_delete)(ui_gfx* gfx); // frees a record of context_new (closed first by the caller)
    int (*close)(ui_gfx* gfx); // `_ui_gfx_close`: 0, or -1
    int (*get_bounds)(ui_gfx* gfx, ui_rect* out); // `_ui_gfx_get_bounds`: 0, or -1
    uintptr_t (*pen_create)(ui_gfx* gfx, int32_t color, int32_t style, int32_t width); // `_ui_gfx_pen_create`: the pen, 0
    int (*pen_delete)(uintptr_t* pen); // `_ui_gfx_pen_delete`: 0, or -1
    int (*draw_polyline)(ui_gfx* gfx, uintptr_t pen, const ui_point* points, int32_t count); // `_ui_gfx_draw_polyline`
    int (*set_fg_color)(ui_gfx* gfx, int32_t color); // `_ui_gfx_set_fg_color`: 0, or -1
    int32_t (*get_native_fg_color)(ui_gfx* gfx); // `_ui_gfx_get_native_fg_color`
    int (*set_native_fg_color)(ui_gfx* gfx, int32_t native); // `_ui_gfx_set_native_fg_color`
    int (*fill_rect)(ui_gfx* gfx, uintptr_t brush, int32_t x, int32_t y, int32_t width, int32_t height); // `_ui_gfx_fill_rect`
    int (*fill_region)(ui_gfx* gfx, uintptr_t brush, void* region); // `_ui_gfx_fill_region`
    void* (*region_create_rect)(const ui_rect* rect); // `_ui_gfx_region_create_rect`: the region, or null
    int (*region_combine)(void** destination, void* a, void* b, int32_t mode); // `_ui_gfx_region_combine`
    int (*region_combine_rect)(void** region, const ui_rect* rect, int32_t mode); // `_ui_gfx_region_combine_rect`
    int (*region_delete)(void** region); // `_ui_gfx_region_delete`: clears the handle
    void* (*clip_region)(const ui_gfx* gfx); // the context's own clip region, or null
    // Slots the kernel calls for the component operations on symbols:
    // `_ui_rtext_symbols_to_markup`: the component's text with its symbol tokens as pictures of its markup form: 0, or -1
    int (*rtext_symbols_to_markup)(db_handle component, const char16_t* text, char16_t** markup);
    // `_ui_rtext_markup_to_symbols`: the component's markup with its symbol pictures as tokens: 0, or -1
    int (*rtext_markup_to_symbols)(db_handle component, const char16_t* markup, char16_t** text);
    // Slots the superclass's platform-object operations call:
    int32_t (*color_to_native)(int32_t color); // `_ui_color_to_native`: the native colour value
    void* (*font_role_native)(int32_t role); // the native handle of the font of a logical role (0 to 6), or null
    // Slots the superclass's off-screen drawing calls:
    int (*open_offscreen)(ui_gfx* gfx, int32_t width, int32_t height, ui_gfx* out); // `_ui_gfx_open_offscreen`: 0, or -1
    void* (*detach_bitmap)(ui_gfx* gfx); // `_ui_gfx_detach_bitmap`: the context's bitmap, now the caller's, or null
    int (*bitmap_delete)(void** bitmap); // `_ui_gfx_bitmap_delete`: clears the handle: 0, or -1
    int32_t (*context_depth)(const ui_gfx* gfx); // the context's colour depth, 0 unknown
    // Slots of the kernel's global operations and attributes (a scheme is
    // the colour manager's record: a name, 8 user and 29 window colours):
    int (*color_set_user)(int32_t index, uint32_t rgb); // `_ui_color_set_user`: 0, or -1 outside 128-143
    int (*color_get_rgb)(int32_t index, uint32_t* rgb); // `_ui_color_get_rgb`: 0, or -1
    int (*color_set_alias)(int32_t index, int32_t target); // `_ui_color_set_alias`: 0, or -1
    int (*color_reset)(int32_t index); // `_ui_color_reset`: 0, or -1
    int (*color_is_modified)(int32_t index); // `_ui_color_is_modified`: 1 when it differs from its default
    int (*color_get_scheme_colors)(ui_color_scheme* scheme); // `_ui_color_get_scheme_colors`: the named scheme's colours: 0, or -1
    int (*color_add_scheme)(const ui_color_scheme* scheme); // `_ui_color_add_scheme`: 0, or -1
    int (*color_delete_scheme)(const char* name); // `_ui_color_delete_scheme`: 0, or -1
    int32_t (*color_scheme_flags)(const char* name); // `_ui_color_scheme_is_user`: the scheme's flags (1 added by the application)
    int (*color_parse_scheme)(const char** text, ui_color_scheme* scheme); // `_ui_color_parse_scheme`: 0, or -1
    int (*color_write_scheme)(const ui_color_scheme* scheme, char** text); // `_ui_color_write_scheme`: a new text: 0, or -1
    int (*set_temp_color_scheme)(const char* name, int on); // `_ui_krn_set_temp_color_scheme`: 0, or -1
    int (*color_set_scheme)(const char* name); // `_ui_color_set_scheme`: 0, or -1
    int (*color_get_scheme_name)(const char** name); // `_ui_color_get_scheme_name`: the manager's text: 0, or -1
    int32_t (*color_list_schemes)(const char*** names); // `_ui_color_list_schemes`: the count; a getmem array of the manager's names
    int (*font_list_families)(int32_t ignored, double size, int32_t* count, char*** names); // `_ui_font_list_families`
    int (*font_list_styles)(const char* family, double ignored, int32_t* count, int32_t** styles); // `_ui_font_list_styles`
    int (*font_list_sizes)(const char* family, int32_t style, int32_t* count, double** sizes); // `_ui_font_list_sizes`
    int (*font_add_fallback)(const char* name); // `_ui_font_add_fallback`: 0, or -1
    int (*font_remove_fallback)(const char* name); // `_ui_font_remove_fallback`: 0, or -1
    int (*font_add_private_file)(const char* name); // `_ui_font_add_private_file`: 0, or -1
    int (*font_add_private)(const char* name, const void* image, int32_t size); // `_ui_font_add_private`: 0, or -1
};

// Installs table (copied up to its size; null slots keep the defaults);
// null puts every default back.
void _ui_gfx_set_queries(const ui_gfx_queries* table);
// 1 when the slot at byte offset at still holds its default (no start
// filled it), else 0.
[[nodiscard]] int _ui_gfx_query_slot_is_default(size_t at);
// The slots in force, for a subsystem that fills only its own slots over
// those of the others.
void _ui_gfx_get_queries(ui_gfx_queries* table);

[[nodiscard]] const char16_t* _ui_text_encode_pointer(int32_t message);
[[nodiscard]] int32_t _ui_text_decode_pointer(const char16_t* text);
// 1 when _ui_text_encode_pointer has made a reference text of the handle in
// this process (message references read from outside input count only then).
[[nodiscard]] int _ui_text_pointer_issued(int32_t message);
[[nodiscard]] char* _ui_text_scratch_buffer(int32_t size);
[[nodiscard]] char16_t* _ui_text_scratch_wbuffer(int32_t size);
[[nodiscard]] char* _ui_text_to_narrow_scratch(const char16_t* text);
[[nodiscard]] int _ui_font_get_component_info(db_handle component, const char** family, int32_t* style,
                                              int32_t* size);
int _ui_font_attrs_changed(db_handle component);
int _ui_font_class_changed(db_handle component);
// The parts of a label shown for a ButtonAlignment code; -1 by default,
// with no output written.
int _ui_label_get_parts(int32_t alignment, int32_t flags, int* image, int* text, int* accelerator);

// The kernel's slots.
[[nodiscard]] int _ui_krn_color_init();
[[nodiscard]] int _ui_krn_font_init();
[[nodiscard]] int _ui_krn_font_close();
[[nodiscard]] const ui_font_role_entry* _ui_krn_font_get_role_table();
[[nodiscard]] const char16_t* _ui_krn_text_of_message(int32_t message);
[[nodiscard]] void* _ui_krn_gfx_native(const ui_gfx* gfx);
int _ui_krn_rtext_symbols_to_markup(db_handle component, const char16_t* text, char16_t** markup);
int _ui_krn_rtext_markup_to_symbols(db_handle component, const char16_t* markup, char16_t** text);
[[nodiscard]] int32_t _ui_krn_color_to_native(int32_t color);
[[nodiscard]] void* _ui_krn_font_role_native(int32_t role);
int _ui_krn_gfx_open_offscreen(ui_gfx* gfx, int32_t width, int32_t height, ui_gfx* out);
[[nodiscard]] void* _ui_krn_gfx_detach_bitmap(ui_gfx* gfx);
int _ui_krn_gfx_bitmap_delete(void** bitmap);
[[nodiscard]] int32_t _ui_krn_gfx_context_depth(const ui_gfx* gfx);

// The rich text engine's slots; until it starts no text is rich, no
// document is made and drawing fails.
[[nodiscard]] int _ui_gfx_html_is_html_text(const char16_t** text);
[[nodiscard]] void* _ui_gfx_html_parse(const void* text, const ui_html_params* params);
void _ui_gfx_html_layout(void* document, int32_t width);
void _ui_gfx_html_get_extent(void* document, ui_rect* rectangle);
int _ui_gfx_html_draw(ui_gfx* gfx, void* document, const ui_rect* clip, const ui_point* origin,
                      int32_t selection_start, int32_t selection_end);
void _ui_gfx_html_document_free(void** document, int32_t remove_images);
int _ui_gfx_html_text_runs(const char16_t* text, char16_t** characters, ui_rtext_run** runs, int32_t** lengths,
                           int32_t** serials);
int _ui_krn_color_refresh_all();
[[nodiscard]] ui_gfx* _ui_krn_gfx_new();
void _ui_krn_gfx_delete(ui_gfx* gfx);
int _ui_krn_gfx_close(ui_gfx* gfx);
int _ui_krn_gfx_get_bounds(ui_gfx* gfx, ui_rect* out);
[[nodiscard]] uintptr_t _ui_krn_gfx_pen_create(ui_gfx* gfx, int32_t color, int32_t style, int32_t width);
int _ui_krn_gfx_pen_delete(uintptr_t* pen);
int _ui_krn_gfx_draw_polyline(ui_gfx* gfx, uintptr_t pen, const ui_point* points, int32_t count);
int _ui_krn_gfx_set_fg_color(ui_gfx* gfx, int32_t color);
[[nodiscard]] int32_t _ui_krn_gfx_get_native_fg_color(ui_gfx* gfx);
int _ui_krn_gfx_set_native_fg_color(ui_gfx* gfx, int32_t native);
int _ui_krn_gfx_fill_rect(ui_gfx* gfx, uintptr_t brush, int32_t x, int32_t y, int32_t width, int32_t height);
int _ui_krn_gfx_fill_region(ui_gfx* gfx, uintptr_t brush, void* region);
[[nodiscard]] void* _ui_krn_gfx_region_create_rect(const ui_rect* rect);
int _ui_krn_gfx_region_combine(void** destination, void* a, void* b, int32_t mode);
int _ui_krn_gfx_region_combine_rect(void** region, const ui_rect* rect, int32_t mode);
int _ui_krn_gfx_region_delete(void** region);
[[nodiscard]] void* _ui_krn_gfx_clip_region(const ui_gfx* gfx);

// The global operations' and attributes' slots.
int _ui_krn_color_set_user(int32_t index, uint32_t rgb);
int _ui_krn_color_get_rgb(int32_t index, uint32_t* rgb);
int _ui_krn_color_set_alias(int32_t index, int32_t target);
int _ui_krn_color_reset(int32_t index);
[[nodiscard]] int _ui_krn_color_is_modified(int32_t index);
int _ui_krn_color_get_scheme_colors(ui_color_scheme* scheme);
int _ui_krn_color_add_scheme_record(const ui_color_scheme* scheme);
int _ui_krn_color_delete_scheme_named(const char* name);
[[nodiscard]] int32_t _ui_krn_color_scheme_flags(const char* name);
int _ui_krn_color_parse_scheme(const char** text, ui_color_scheme* scheme);
int _ui_krn_color_write_scheme(const ui_color_scheme* scheme, char** text);
int _ui_krn_gfx_set_temp_color_scheme(const char* name, int on);
int _ui_krn_color_set_scheme(const char* name);
int _ui_krn_color_get_scheme_name(const char** name);
int32_t _ui_krn_color_list_schemes(const char*** names);
int _ui_krn_font_list_families(int32_t ignored, double size, int32_t* count, char*** names);
int _ui_krn_font_list_styles(const char* family, double ignored, int32_t* count, int32_t** styles);
int _ui_krn_font_list_sizes(const char* family, int32_t style, int32_t* count, double** sizes);
int _ui_krn_font_add_fallback(const char* name);
int _ui_krn_font_remove_fallback(const char* name);
int _ui_krn_font_add_private_file(const char* name);
int _ui_krn_font_add_private(const char* name, const void* image, int32_t size);
