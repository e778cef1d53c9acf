// The style manager: style layers and their registry, the queries every
// component asks about the size, margins, colours, fonts and images of its
// parts, and the drawing of those parts. A query names a layer by index and
// walks a fixed chain (that layer, layer 0, the built-in Default layer) to
// a fixed answer of its own, so queries never fail. Layer data belongs to
// the registry; texts handed out stay valid until the style is unloaded.
// Main thread only: nothing here takes a lock.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/database/queries/style_queries.h"
#include "ui/graphics/gfx_context.h"
#include "ui/graphics/gfx_font.h"
#include "ui/images/img_record.h"
#include "ui/kernel/krn_class.h"

inline constexpr int32_t UI_STYLE_PART_COUNT = 242;
inline constexpr int32_t UI_STYLE_STATE_COUNT = 11;
inline constexpr int32_t UI_STYLE_NO_COLOR = 255;

// State indices; several keywords name one index (Checked is ReadOnly,
// HotChecked is Selected), the part kind tells which one is shown.
enum : int32_t {
    UI_STYLE_NORMAL = 0,
    UI_STYLE_HOT = 1,
    UI_STYLE_PRESSED = 2,
    UI_STYLE_FOCUSED = 3,
    UI_STYLE_DISABLED = 4,
    UI_STYLE_CHECKED = 5,
    UI_STYLE_SELECTED = 6,
    UI_STYLE_HOVER = 7,
    UI_STYLE_CHECKED_DISABLED = 8,
    UI_STYLE_ACTIVATED = 9,
    UI_STYLE_CHECKED_ACTIVATED = 10,
};

// Draw flags of the style manager beside the image store's.
enum : int32_t {
    UI_STYLE_DRAW_EMBOSS = 0x1,
    UI_STYLE_DRAW_STENCIL = 0x8,
    UI_STYLE_DRAW_WORKING = 0x20,
    UI_STYLE_DRAW_UNSCALED = 0x40,
    UI_STYLE_DRAW_NO_DISABLED = 0x10000,
    UI_STYLE_DRAW_PLACE_GLYPH = 0x40000, // internal: place the glyph by the part's margins and position
};

// Left, top, right, bottom.
struct ui_style_margins {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// ---- Layer operations ---------------------------------------------------------------
// Every operation gets the layer's data and part map first. Slots 0, 1, 17
// and 18 answer nonzero, every other slot -1, when the layer does not know
// the answer; the next layer is then asked.
using StylePartDefinedFn = int(void* data, const int32_t* map, int32_t part, int32_t state);
using StylePartFlagFn = int(void* data, const int32_t* map, int32_t part, int32_t state, int32_t* out);
using StyleMarginsFn = int(void* data, const int32_t* map, int32_t part, ui_style_margins* out);
using StyleSizeFn = int(void* data, const int32_t* map, int32_t part, ui_size* out);
using StyleImageSizeFn = int(void* data, const int32_t* map, int32_t part, const char* image, int32_t flags,
                             ui_size* out);
using StyleMeasureTextFn = int(void* data, const int32_t* map, int32_t part, ui_font font, const char16_t* text,
                               int32_t length, int32_t flags, ui_size* out);
using StyleFontFn = int(void* data, const int32_t* map, int32_t part, ui_font* font);
using StyleOffsetFn = int(void* data, const int32_t* map, int32_t part, int32_t state, ui_point* out);
using StyleStatesFn = int(void* data, const int32_t* map, int32_t part1, int32_t state1, int32_t part2,
                          int32_t state2, int32_t* out);
using StyleHitTestFn = int(void* data, const int32_t* map, int32_t part, int32_t state, const ui_rect* rect,
                           const ui_point* point, int32_t* out);
using StyleShapeRegionFn = int(void* data, const int32_t* map, int32_t part, int32_t state, const ui_rect* rect,
                               ui_gfx_region* out);
using StyleWindowShapeFn = int(void* window, void* data, const int32_t* map, int32_t part, int32_t state,
                               const ui_rect* rect);
using StyleDrawBackgroundFn = int(ui_gfx* gfx, void* data, const int32_t* map, int32_t part, int32_t state,
                                  int32_t mode, const ui_rect* rect, ui_gfx_region clip);
using StyleDrawImageFn = int(ui_gfx* gfx, void* data, const int32_t* map, int32_t part, int32_t state,
                             const char* image, int32_t flags, const ui_rect* rect);
using StyleDrawTextFn = int(ui_gfx* gfx, void* data, const int32_t* map, int32_t part, int32_t state,
                            ui_font font, const char16_t* text, int32_t flags, const ui_rect* rect);

struct ui_style_methods {
    StylePartDefinedFn* part_defined;
    StylePartFlagFn* part_opaque;
    StylePartFlagFn* part_solid;
    StyleMarginsFn* sizing_margins;
    StyleMarginsFn* content_margins;
    StyleMarginsFn* image_margins;
    StyleSizeFn* part_size;
    StyleImageSizeFn* image_size;
    StyleMeasureTextFn* measure_text;
    StyleFontFn* part_font;
    StyleOffsetFn* content_offset;
    StylePartFlagFn* text_color;
    StylePartFlagFn* background_color;
    StylePartFlagFn* part_image;
    StyleStatesFn* states_differ;
    StyleStatesFn* transition_duration;
    StyleHitTestFn* hit_test;
    StyleShapeRegionFn* shape_region;
    StyleWindowShapeFn* set_window_shape;
    StyleDrawBackgroundFn* draw_background;
    StyleDrawImageFn* draw_image;
    StyleDrawTextFn* draw_text;
};

struct ui_style_layer {
    ui_style_methods methods;
    void* data;            // the layer's style data, first argument of every operation
    int32_t* map;          // part id -> record index of the data
    const char* name;      // display name
    int32_t builtin;       // 1 for data compiled into the program
    int32_t loaded;        // nonzero once the layer holds usable data
    int32_t compiled_stamp; // checksum of the compiled-resource path when the file was missed
    int32_t resource_stamp; // checksum of the resource path then
};

// ---- Layers and registry ---------------------------------------------------------------
// Fills record with the style-definition operations over data (map null:
// the shared identity map); -1 without data. Loaded flag and stamps are the
// caller's.
int _ui_style_layer_init(ui_style_layer* record, void* data, int32_t* map, const char* name, int32_t builtin);
// The built-in Default style with the style-definition operations.
int _ui_style_init_default_layer(ui_style_layer* record);
// Puts base into layer 0 and glass into layer 1 (creating the registry on
// first use; loaded styles keep their indices) and refills the built-in
// fallback layer. glass's name is registered once.
int _ui_style_registry_set_base(const ui_style_layer* base, const ui_style_layer* glass);
// Loads a style by name (prefixed: the current prefix in front), from text
// when it is not empty: its index, or -1.
int32_t _ui_style_load(const char* name, int32_t prefixed, int32_t search_id, const char* text);
// The index a component's style name loads to (0 for no name).
int32_t _ui_style_load_for_component(db_handle component, const char* name);
[[nodiscard]] int32_t _ui_style_find(const char* name);
[[nodiscard]] int32_t _ui_style_lookup(const char* name);
// The global operation RemoveStyle: -1 for an unknown name, Glass or the base style.
int _ui_style_remove(const char* name);
int _ui_style_unload(int32_t index);
// The layer's display name, or null.
[[nodiscard]] const char* _ui_style_get_name(int32_t index);
// The name a loaded style was asked for; "" for 0, 1 and unknown indices.
[[nodiscard]] const char* _ui_style_source(int32_t index);
// The registered names; with out, a getmem array of getmem copies the caller frees.
int32_t _ui_style_list_names(char*** out);
// The distinct images a layer's data uses (not colour pseudo-images); with
// out, a getmem array of getmem copies of their names in handle order.
int32_t _ui_style_list_images(int32_t index, char*** out);
// The name with the current prefix in front, in a buffer of the style manager.
[[nodiscard]] const char* _ui_style_prefixed_name(const char* name);
// The prefix table: count pairs of base-style names and prefixes, and the
// index of the current prefix (-1 none). The registry keeps what it is given.
void _ui_style_registry_set_prefix_table(char** names, char** prefixes, int32_t current);
// Unloads every style from the top down to the base and frees the tables,
// the name hash and the fallback layer: the next start begins with an empty
// registry. The prefix table stays with its owner.
void _ui_style_registry_close();
// The number of registry slots in use (free slots included).
[[nodiscard]] int32_t _ui_style_count();
// The layer record at index (null outside the table); the fallback layer for -1.
[[nodiscard]] ui_style_layer* _ui_style_layer(int32_t index);

// ---- Queries ---------------------------------------------------------------------------
[[nodiscard]] int _ui_style_part_defined(int32_t style, int32_t part, int32_t state);
[[nodiscard]] int32_t _ui_style_part_owner(int32_t style, int32_t part, int32_t state);
[[nodiscard]] int _ui_style_part_is_opaque(int32_t style, int32_t part, int32_t state);
[[nodiscard]] int _ui_style_part_is_solid(int32_t style, int32_t part, int32_t state);
int _ui_style_get_sizing_margins(int32_t style, int32_t part, ui_style_margins* out);
int _ui_style_get_content_margins(int32_t style, int32_t part, ui_style_margins* out);
int _ui_style_get_content_rect(int32_t style, int32_t part, const ui_rect* rect, ui_rect* out);
int _ui_style_get_outer_rect(int32_t style, int32_t part, const ui_rect* rect, ui_rect* out);
// The part's font, text sizes, text colour, content offset, size, image
// sizes and the drawing of backgrounds, images and text: style_queries.h.
[[nodiscard]] int32_t _ui_style_get_background_color(int32_t style, int32_t part, int32_t state);
[[nodiscard]] db_handle _ui_style_get_image(int32_t style, int32_t part, int32_t state);
[[nodiscard]] int _ui_style_states_differ(int32_t style, int32_t part1, int32_t state1, int32_t part2, int32_t state2);
[[nodiscard]] int32_t _ui_style_get_transition_duration(int32_t style, int32_t part1, int32_t state1, int32_t part2,
                                                        int32_t state2);
[[nodiscard]] int _ui_style_hit_test(int32_t style, int32_t part, int32_t state, const ui_rect* rect,
                                     const ui_point* point);
int _ui_style_shape_window(void* window, int32_t style, int32_t part, int32_t state, const ui_rect* rect);

// ---- Names -------------------------------------------------------------------------------
[[nodiscard]] int32_t _ui_style_part_id(const char* name);
[[nodiscard]] const char* _ui_style_part_name(int32_t part);
[[nodiscard]] const char* _ui_style_state_name(int32_t part, int32_t state);
[[nodiscard]] int _ui_style_state_is_disabled(int32_t part, int32_t state);
[[nodiscard]] int _ui_style_part_uses_touch_padding(int32_t part);
// Fits margins into the size's width and height (size's x and y unused).
void _ui_style_fit_margins(const ui_rect* size, const ui_style_margins* margins, ui_style_margins* out);

// ---- Drawing --------------------------------------------------------------------------------
// As _ui_style_draw_background (style_queries.h), with the same clip and
// excluded rectangles.
int _ui_style_draw_background_alt(ui_gfx* gfx, int32_t style, int32_t part, int32_t state, const ui_rect* rect,
                                  const ui_rect* clip, const ui_rect* excluded);
int _ui_style_draw_part_background(ui_gfx* gfx, int32_t style, int32_t part, int32_t state, int32_t mode,
                                   const ui_rect* rect, ui_gfx_region clip);
// The image recoloured into the colour's hue at reduced alpha.
int _ui_style_draw_disabled_image(ui_image_draw_rec* record, int32_t flags, int32_t color);
// A one-pixel halo in the glow colour under the image's silhouette.
int _ui_style_draw_glow_image(ui_image_draw_rec* record, int32_t flags, int32_t glow);

// ---- Style platform row ------------------------------------------------------------------------
// Per display kind: the region of an image's visible pixels (none when the
// whole rectangle is visible) and setting a window's shape.
struct ui_style_platform_row {
    int (*image_region)(const ui_image_draw_rec* image, ui_gfx_region* out);
    int (*set_window_shape)(void* window, const ui_size* size, ui_gfx_region region);
    // The built-in schemes drawn by the platform: the Standard scheme and
    // the Glass layer fill the record (0), or refuse (-1).
    int (*create_theme_scheme)(ui_style_layer* record);
    int (*create_glass_scheme)(ui_style_layer* record);
};
[[nodiscard]] const ui_style_platform_row* _ui_style_platform_row();
int _ui_style_image_region(const ui_image_draw_rec* image, ui_gfx_region* out);
int _ui_style_set_window_shape(void* window, const ui_size* size, ui_gfx_region region);

// ---- Built-in data -----------------------------------------------------------------------------
// The Default and Windows Classic style data (242 records, identity map),
// made on first use and kept for the process.
[[nodiscard]] void* _ui_style_default_data();
[[nodiscard]] void* _ui_style_classic_data();
