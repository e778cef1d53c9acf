// What the UI database and the kernel ask of the style manager: its start
// and loading a component's named style or style part. The style manager fills the table at its
// start; until then, and for every slot it leaves empty, the default
// answers its contract's failure (-1). Main thread only.
#pragma once

#include <cstddef>

#include "ui/database/db_handle.h"
#include "ui/database/ui_geometry.h"

struct ui_gfx; // a graphics context of the graphics layer
#include <cstdint>

using StyleUpdateFn = int(db_handle component);

struct ui_style_queries {
    size_t size;                                   // sizeof the filler's record
    StyleUpdateFn* update_component_style_id;      // 0, or non-zero on failure
    StyleUpdateFn* update_component_part_id;
    // Slots the kernel calls:
    int (*style_init)(int32_t look_and_feel); // `_ui_style_init`: 0, or -1
    // Slots the formatted text and labels of the graphics layer call (a
    // style is a handle, a part an index, fonts are font handles):
    int32_t (*get_font)(int32_t style, int32_t part, int32_t font); // `_ui_style_get_font`: the part's font, or the given one
    int (*measure_text)(int32_t style, int32_t part, int32_t font, const char16_t* text, int32_t length, int32_t flags, ui_size* out); // `_ui_style_measure_text`: 0, or -1
    int (*draw_text)(ui_gfx* gfx, int32_t style, int32_t part, int32_t state, int32_t font, const char16_t* text, int32_t flags, const ui_rect* rect); // `_ui_style_draw_text`: 0, or -1
    int (*draw_image)(ui_gfx* gfx, int32_t style, int32_t part, int32_t state, const char* image, int32_t flags, const ui_rect* rect); // `_ui_style_draw_image`: 0, or -1 when it cannot
    int (*get_image_size)(int32_t style, int32_t part, const char* image, int32_t flags, ui_size* out); // `_ui_style_get_image_size`: 0, or -1 when unknown
    int32_t (*get_text_color)(int32_t style, int32_t part, int32_t state); // `_ui_style_get_text_color`: the colour value, -1 for none
    int (*draw_background)(ui_gfx* gfx, int32_t style, int32_t part, int32_t state, const ui_rect* rect, const ui_rect* clip, const ui_rect* excluded); // `_ui_style_draw_background`: 0, or -1
    int (*get_content_offset)(int32_t style, int32_t part, int32_t state, ui_point* out); // `_ui_style_get_content_offset`: 0 (0, 0 by default), or -1
    int (*get_size)(int32_t style, int32_t part, ui_size* size); // `_ui_style_get_size`: 0, or -1
    // Slots of the kernel's global attributes and operations:
    int (*set_user_style_file)(const char* path); // `_ui_style_set_user_style_file`: 0, or -1
    const char* (*get_base_style_name)(); // `_ui_style_get_name` of layer 0: the style manager's text, or null
    // `_ui_style_set_prefixes`: 0, or -1 when count > 0 and an array is missing or a name null or empty
    int (*set_prefixes)(int32_t count, const char* const* names, const char* const* prefixes);
    // Slots the event loop calls:
    int (*states_differ)(int32_t style, int32_t part1, int32_t state1, int32_t part2, int32_t state2); // `_ui_style_states_differ`: 1 when the part looks different in the two states, else 0
    int (*content_margins)(int32_t style, int32_t part, int32_t* margins); // `_ui_style_get_content_margins`: left, top, right and bottom into margins[0..3]: 0 (zeros by default), or -1
    int (*shape_window)(void* window, int32_t style, int32_t part, int32_t state, const ui_rect* rect); // `_ui_style_shape_window`: the window takes the shape of the part's background: 0, or -1 (left rectangular)
    // Slots of the kernel's style list attribute and style operations:
    int32_t (*list_names)(char*** out); // `_ui_style_list_names`: the count; with out, a getmem array of getmem copies
    int (*remove_style)(const char* name); // `_ui_style_remove`: 0, or -1 for an unknown name, Glass or the base style
    // The images the named style uses (the base style for null, "" or its own name): the count, -1 for an unknown style;
    // with out, a getmem array of getmem copies
    int32_t (*list_images)(const char* name, char*** out);
    // Slot of the toolkit's close:
    void (*style_close)(); // `_ui_style_close`: frees every style and setting the style manager holds
};

// Installs table (copied up to its size; null slots keep the defaults);
// null puts every default back.
void _ui_style_set_queries(const ui_style_queries* table);
// 1 when the slot at byte offset at still holds its default (no start
// filled it), else 0.
[[nodiscard]] int _ui_style_query_slot_is_default(size_t at);
// The user style file named before the style manager's start (null for
// none), handed over once: the caller frees it with freemem.
[[nodiscard]] char* _ui_style_take_user_style_file();

[[nodiscard]] int _ui_style_update_component_style_id(db_handle component);
[[nodiscard]] int _ui_style_update_component_part_id(db_handle component);

// The kernel's slots.
[[nodiscard]] int _ui_krn_style_init(int32_t look_and_feel);
void _ui_krn_style_close();
int _ui_krn_style_set_user_style_file(const char* path);
[[nodiscard]] const char* _ui_krn_style_get_base_name();
int _ui_krn_style_set_prefixes(int32_t count, const char* const* names, const char* const* prefixes);
int32_t _ui_krn_style_list_names(char*** out);
int _ui_krn_style_remove(const char* name);
int32_t _ui_krn_style_list_images(const char* name, char*** out);

// The style manager's queries and drawing that the layers below it call too
// (a style is a layer index, a part an index, fonts are font handles).
[[nodiscard]] int32_t _ui_style_get_font(int32_t style, int32_t part, int32_t font);
int _ui_style_measure_text(int32_t style, int32_t part, int32_t font, const char16_t* text, int32_t length,
                           int32_t flags, ui_size* out);
// A clip rectangle limits the drawing (0 and nothing drawn when it misses
// rect); an excluded rectangle is cut out.
int _ui_style_draw_background(ui_gfx* gfx, int32_t style, int32_t part, int32_t state, const ui_rect* rect,
                              const ui_rect* clip, const ui_rect* excluded);
int _ui_style_draw_image(ui_gfx* gfx, int32_t style, int32_t part, int32_t state, const char* image,
                         int32_t flags, const ui_rect* rect);
int _ui_style_draw_text(ui_gfx* gfx, int32_t style, int32_t part, int32_t state, int32_t font,
                        const char16_t* text, int32_t flags, const ui_rect* rect);
int _ui_style_get_image_size(int32_t style, int32_t part, const char* image, int32_t flags, ui_size* out);
[[nodiscard]] int32_t _ui_style_get_text_color(int32_t style, int32_t part, int32_t state);
int _ui_style_get_content_offset(int32_t style, int32_t part, int32_t state, ui_point* out);
// size: in, the caller's size (chunk bars keep one side of it); out, the answer.
int _ui_style_get_size(int32_t style, int32_t part, ui_size* size);

// The event loop's slots (the style manager's own functions of these names
// without "query" answer them once it starts).
[[nodiscard]] int _ui_style_query_states_differ(int32_t style, int32_t part1, int32_t state1, int32_t part2,
                                                int32_t state2);
int _ui_style_query_content_margins(int32_t style, int32_t part, int32_t* margins);
int _ui_style_query_shape_window(void* window, int32_t style, int32_t part, int32_t state, const ui_rect* rect);
