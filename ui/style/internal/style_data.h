// Style data: the part record every style-definition layer answers from,
// the keyword tables of style definition files, their parser and the
// building of style data (one growable array of part records and a part
// map), and the style-definition operation set. Style data owns its font
// texts and font caches; its images belong to the image store.
#pragma once

#include <cstdint>

#include "coretools/files/dka.h"
#include "ui/database/ui_getenv.h"
#include "ui/graphics/gfx_color.h"
#include "ui/style/style.h"

inline constexpr int32_t UI_STYLE_UNSET = -1;
inline constexpr int32_t UI_STYLE_LINE_MAX = 1023;

struct ui_style_part_record {
    int32_t fg[UI_STYLE_STATE_COUNT];
    int32_t bg[UI_STYLE_STATE_COUNT];
    int32_t shadow[UI_STYLE_STATE_COUNT];
    int32_t glow[UI_STYLE_STATE_COUNT];
    db_handle glyph[UI_STYLE_STATE_COUNT];  // image handles
    db_handle bg_image[UI_STYLE_STATE_COUNT];
    ui_point offset[UI_STYLE_STATE_COUNT];  // content offset
    int32_t transition[UI_STYLE_STATE_COUNT]; // milliseconds
    ui_size size;
    ui_style_margins sizing;
    ui_style_margins content;
    ui_style_margins glyph_margins;
    int32_t glyph_position;                 // 1..9 in rows from the top
    char* font;                             // font description (owned)
    void* font_cache;                       // growable array of ui_style_font_cache_entry
    uint8_t tile_h;
    uint8_t tile_v;
};

struct ui_style_font_cache_entry {
    int32_t requested;
    int32_t derived;
    int32_t style_flags;
};

// Entry kinds: 0 name, 1 inheritance, 2..16 the property ids.
enum : int32_t {
    UI_STYLE_ENTRY_NAME = 0,
    UI_STYLE_ENTRY_INHERIT = 1,
    UI_STYLE_PROP_FG = 2,
    UI_STYLE_PROP_BG = 3,
    UI_STYLE_PROP_SHADOW = 4,
    UI_STYLE_PROP_GLOW = 5,
    UI_STYLE_PROP_GLYPH = 6,
    UI_STYLE_PROP_GLYPH_POSITION = 7,
    UI_STYLE_PROP_GLYPH_MARGINS = 8,
    UI_STYLE_PROP_BG_IMAGE = 9,
    UI_STYLE_PROP_CONTENT_MARGINS = 10,
    UI_STYLE_PROP_SIZING_MARGINS = 11,
    UI_STYLE_PROP_SIZING_TYPE = 12,
    UI_STYLE_PROP_SIZE = 13,
    UI_STYLE_PROP_TRANSITION = 14,
    UI_STYLE_PROP_OFFSET = 15,
    UI_STYLE_PROP_FONT = 16,
};

struct ui_style_entry {
    int32_t part;  // -1 at top level
    int32_t state; // -1 none
    int32_t kind;
    int32_t reserved;
    union {
        int32_t values[4];
        char* text; // owned until applied
    };
};

struct ui_style_font_entry {
    int32_t role;
    char* description; // owned
};

struct ui_style_class_default {
    int32_t class_id;
    int32_t attribute;
    int32_t value;
};

// ---- Keywords ---------------------------------------------------------------------------------
struct ui_style_keyword {
    const char* name;
    int32_t value;
};
// Walks the sorted table (case-insensitive) to the first name not below word.
[[nodiscard]] int32_t _ui_style_lookup_keyword(const ui_style_keyword* table, int32_t rows, const char* word);
[[nodiscard]] int32_t _ui_style_part_keyword(const char* word);
[[nodiscard]] int32_t _ui_style_state_keyword(const char* word);
[[nodiscard]] int32_t _ui_style_property_keyword(const char* word);
[[nodiscard]] int32_t _ui_style_color_keyword(const char* word);
[[nodiscard]] int32_t _ui_style_font_keyword(const char* word);
[[nodiscard]] int32_t _ui_style_position_keyword(const char* word);
[[nodiscard]] int32_t _ui_style_sizing_keyword(const char* word);

// ---- Colour pseudo-images -----------------------------------------------------------------------
// 1 for " 0x" and exactly eight hexadecimal digits (alpha, blue, green, red).
int _ui_style_parse_color_image_name(const char* name, int32_t* red, int32_t* green, int32_t* blue, int32_t* alpha);
// " 0x%02x%02x%02x%02x" of alpha, blue, green, red, in a buffer of the style manager.
[[nodiscard]] const char* _ui_style_color_image_name(int32_t red, int32_t green, int32_t blue, int32_t alpha);
// 1 when the handle names a colour pseudo-image.
[[nodiscard]] int style_image_is_color(db_handle image);

// ---- Parsing and building -------------------------------------------------------------------
// Text in memory of length bytes, or with length below 1 an open file.
struct ui_style_source {
    const char* text;
    int32_t length;
    dka* file;
};

// The entries of the lines (a growable array, maybe empty; null on no memory).
ui_style_entry* _ui_style_parse_lines(const ui_style_source* source, ui_color_scheme** scheme,
                                      ui_style_font_entry** fonts, ui_style_class_default** class_defaults);
// Frees an entry array with its texts.
void style_free_entries(ui_style_entry** entries);
void style_free_fonts(ui_style_font_entry** fonts);

// Builds style data from a source; with length below 1 *file is the open
// file, which may be closed and replaced (archives, libraries) and is
// closed on return. name_buffer (1024 bytes) receives the "Name" value.
// Returns the data (a growable array of part records) or null.
void* _ui_style_build_data(const char* style_name, dka** file, const char* text, int32_t length, int32_t search_id,
                           char* name_buffer, ui_color_scheme** scheme, ui_style_font_entry** fonts,
                           ui_style_class_default** class_defaults, int32_t** map, int32_t unload_index);
void* _ui_style_parse_file(const char* name, int32_t search_id, char* name_buffer, ui_color_scheme** scheme,
                           ui_style_font_entry** fonts, ui_style_class_default** class_defaults,
                           int32_t unload_index);
struct ResourceDll;
db_handle _ui_style_load_image(const char* name, int32_t search_id, dka* style_file, ResourceDll* library);
[[nodiscard]] const char* _ui_style_resolve_path(dka* style_file, const char* name);

// Gives the image new pixels (getmem, taken over by the record; null with a
// size of 0 empties it) and frees the buffer they replace: 0, or -1 (the
// new buffer freed).
int style_set_pixels(db_handle image, int32_t width, int32_t height, int32_t depth, uint8_t* pixels);

// Empty style data: 242 default records.
[[nodiscard]] void* style_data_create();
// Frees data with every record's font text and font cache.
void style_data_free(void** data);
void style_record_init(ui_style_part_record* record);
// The shared identity map.
[[nodiscard]] int32_t* style_identity_map();
// The record of part in data through map (null outside 0..241).
[[nodiscard]] ui_style_part_record* style_record(void* data, const int32_t* map, int32_t part);
// Trims stretched backgrounds and, with map, compacts the records.
void style_trim_images(void* data);
void style_compact(void** data, const int32_t* present, int32_t** map);

// Opens a style file by name along the search id's paths (search_id -1 on
// a full path); *search_id may become -1. With from_library the resource
// libraries are tried, their text coming back in *text / *length.
[[nodiscard]] dka* _ui_style_open_file(const char* name, int32_t* search_id, int32_t from_library,
                                       const char** text, uint32_t* length);
// 1 unless the resource-library switch starts with F.
[[nodiscard]] int _ui_style_resdll_allowed();
// Reads an option switch once into *cache (-1 unread) per start of the
// style manager: on by default, off for a value starting with F or f.
[[nodiscard]] int style_switch_on(const ui_hidden_name& name, int32_t* cache);
// Marks every switch read through style_switch_on unread again (at the
// style manager's close).
void style_switches_forget();

// ---- The style-definition operation set ---------------------------------------------------------
[[nodiscard]] const ui_style_methods* style_sdf_methods();
// Component functions behind the query table.
int style_update_component_style_id(db_handle component);
int style_update_component_part_id(db_handle component);

// ---- Part sets ----------------------------------------------------------------------------------
// A list of inclusive ranges {first, last}, ended by {-1, -1}.
struct ui_style_part_range {
    int16_t first;
    int16_t last;
};
[[nodiscard]] int style_part_in(int32_t part, const ui_style_part_range* ranges);
[[nodiscard]] int style_part_is_touch_padded(int32_t part);
// The display scaling of a size (through the kernel's seam, so tests can set it).
[[nodiscard]] int32_t style_scale(int32_t size);
// 1 on an adaptive touch display; an unknown configuration is none.
[[nodiscard]] int style_touch_display();
