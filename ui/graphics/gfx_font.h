// Fonts: font handles are the DB handles of font entries kept under
// "UI_FONT_FONTS" (one family key per family, one entry per style and size),
// the seven logical font roles and the fallback list under "UI_FONT".
// Specifications ("arial, bold, 12", "menufont, +2") resolve over the
// entries; native fonts, metrics, kerning and coverage come through a font
// driver row per display kind and are cached per entry. Handles stay valid
// for the life of the UI; the database owns templates, native fonts and
// caches once stored. Main thread only, no locks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/database/queries/gfx_queries.h"

using ui_font = int32_t;
inline constexpr ui_font UI_FONT_NONE = static_cast<ui_font>(0x80000001u);

// Style flags.
enum : int32_t {
    UI_FONT_VALID = 0x1,
    UI_FONT_CONDENSED = 0x2,
    UI_FONT_ITALIC = 0x4,
    UI_FONT_BOLD = 0x8,
    UI_FONT_LIGHT = 0x10,
    UI_FONT_SEMIBOLD = 0x20,
    UI_FONT_STRIKEOUT = 0x4000,
    UI_FONT_UNDERLINED = 0x8000,
    UI_FONT_DECORATION = 0xC000,
    UI_FONT_ANY_STYLE = 0xFFFFFF, // in an entry: a face that makes every style
    UI_FONT_CHARSET_MASK = static_cast<int32_t>(0xFF000000u),
};

// Logical font roles.
enum : int32_t {
    UI_FONT_ROLE_DEFAULT = 0,
    UI_FONT_ROLE_MENU = 1,
    UI_FONT_ROLE_POPUPHELP = 2,
    UI_FONT_ROLE_MESSAGE = 3,
    UI_FONT_ROLE_TITLEBAR = 4,
    UI_FONT_ROLE_FIXED = 5,
    UI_FONT_ROLE_DESKTOP = 6,
    UI_FONT_ROLE_COUNT = 7,
    UI_FONT_ROLE_END = 100,
};

struct ui_kern_pair_t {
    uint16_t first;
    uint16_t second;
    int16_t amount;   // 1/16 px, negative tightens
    int16_t verified; // 0 until checked against native drawing
};

struct ui_unicode_range_t {
    uint16_t first;
    uint16_t last; // inclusive
};

struct gfx_text_shaped_cache;

// Per-entry metrics; widths in 1/16 px, 0xFFFF unknown.
struct ui_font_metrics_t {
    uint16_t char_width;
    uint16_t height;
    int16_t ascent;
    uint16_t advance[256];
    uint16_t overhang[256];
    uint16_t* wide_advance;      // 65536 entries, made on first use
    uint16_t* wide_overhang;
    ui_kern_pair_t* kerning;     // growable array, sorted; null = not fetched
    ui_unicode_range_t* ranges;  // growable array, sorted; null = not fetched
    gfx_text_shaped_cache* shaped; // widths of the stretches shaped so far, made on first use
};

// ---- The font driver ---------------------------------------------------------
// One row of 14 operations per display kind; 0 success, non-zero failure
// unless said otherwise. Native fonts and templates are opaque.
struct ui_font_driver {
    int (*add_private)(const char16_t* name, const void* image, int32_t size);           // 0
    int (*init)();                                                                      // 1
    int (*setup_roles)(ui_font_role_entry* roles);                                      // 2
    int (*refresh_roles)(ui_font_role_entry* roles);                                    // 3
    int (*get_metrics)(void* native, int32_t* width, int32_t* height, int32_t* ascent); // 4
    int (*get_unicode_ranges)(void* native, ui_unicode_range_t** ranges);               // 5
    int (*get_kerning_pairs)(void* native, ui_kern_pair_t** pairs);                     // 6
    int (*check_kerning_pair)(void* native, ui_kern_pair_t* pair, int32_t predicted);   // 7: 1 applies, 0 drop
    int (*create)(const void* template_font, int32_t style, double size, void** native); // 8
    int (*export_native)(void** native);                                                // 9
    int (*destroy)(void* native);                                                       // 10
    int (*describe)(void* native, const char** family, int32_t* style, double* size);   // 11
    int (*reserved)();                                                                  // 12
    int (*find_file)(const char* family, int32_t style, int32_t ignored, char** path);  // 13 (freemem the path)
};

// The row of the display kind (0-3; other kinds fail).
[[nodiscard]] const ui_font_driver* _ui_font_driver(int32_t display_kind);
// The Windows row (display kind 2), over the platform's font layer.
[[nodiscard]] const ui_font_driver* _uint_font_driver();

// ---- The font database ----------------------------------------------------------------
[[nodiscard]] db_handle _ui_krn_font_family(const char* name);
[[nodiscard]] db_handle _ui_krn_font_family_find(const char* name);
// The entry with exactly that style and size, found or added; a template
// passed belongs to the entry only when it is added.
[[nodiscard]] ui_font _ui_krn_font_add_entry(db_handle family, int32_t style, double size, void* template_font);
[[nodiscard]] ui_font _ui_krn_font_add(const char* name, int32_t style, double size, void* template_font);
int _ui_krn_font_entry_info(ui_font font, db_handle* family, int32_t* style, double* size, void** template_font);
[[nodiscard]] void* _ui_krn_font_entry_handle(ui_font font);
int _ui_krn_font_entry_set_handle(ui_font font, void* native);
[[nodiscard]] ui_font_metrics_t* _ui_krn_font_entry_metrics(ui_font font);
int _ui_krn_font_entry_set_metrics(ui_font font, ui_font_metrics_t* metrics);
// A new array (freemem) of the key's subkeys in key order when asked for.
int _ui_krn_get_subkeys(db_handle key, int32_t* count, db_handle** subkeys);
// A new array (freemem) of the family keys sorted by name, byte by byte.
int _ui_krn_font_family_list(int32_t* count, db_handle** families);
// The fallback list: its length, the database's array in *fonts.
int32_t _ui_krn_font_list(const ui_font** fonts);
int _ui_krn_font_list_add(ui_font font);
int _ui_krn_font_list_remove(ui_font font);
[[nodiscard]] ui_font _ui_krn_logical_font(int32_t role);
int _ui_krn_set_logical_font(int32_t role, ui_font font);
[[nodiscard]] const char* _ui_krn_logical_font_name(int32_t role);
// Best match of a name among the families: equal, else the first containing
// it in byte order, else the fallback families, else the first family.
[[nodiscard]] db_handle _ui_krn_font_family_match(const char* name);
// The best entry for a request over all families (a concrete entry added
// for an any-style or any-size match).
[[nodiscard]] ui_font _ui_krn_font_find_entry(const char* name, int32_t style, double size);

// ---- Roles, fallbacks, start and shutdown -------------------------------------------------
[[nodiscard]] ui_font_role_entry* _ui_font_get_role_table();
[[nodiscard]] ui_font _ui_font_setup_role_font(int32_t role, ui_font system_font);
int _ui_font_setup_role(int32_t role, ui_font system_font);
int _ui_font_init();
int _ui_font_refresh_roles();
int _ui_font_close();
int _ui_font_add_fallback(const char* name);
int _ui_font_remove_fallback(const char* name);
int32_t _ui_font_get_fallbacks(const ui_font** fonts);

// ---- Resolution ---------------------------------------------------------------------------
[[nodiscard]] ui_font _ui_font_parse_spec(ui_font base, const char* font_text, int32_t* decoration);
// The size a size word gives on base; 0 when the word is not a size.
[[nodiscard]] double _ui_font_parse_size(double base, const char* word);
// The style a lower-case style word gives on base; 0 when it is not one.
[[nodiscard]] int32_t _ui_font_parse_style(int32_t base, const char* word);
[[nodiscard]] ui_font _ui_font_find_family(const char* list, int32_t style, double size);
[[nodiscard]] ui_font _ui_font_lookup(const char* family, int32_t style, double size);
[[nodiscard]] ui_font _ui_font_derive(ui_font font, const char* family, int32_t style, double size);
[[nodiscard]] ui_font _ui_font_from_native(void* native);
[[nodiscard]] ui_font _ui_font_with_style_of(ui_font model, ui_font family_font);
int _ui_font_realize(ui_font font, int32_t style, double size);
// The character-set code of a language id.
[[nodiscard]] int32_t _ui_font_charset_of_language(int32_t language);

// ---- Description ------------------------------------------------------------------------------
// The name is copied into one static buffer the next call overwrites.
int _ui_font_get_info(ui_font font, const char** family, int32_t* style, double* size);
[[nodiscard]] int32_t _ui_font_get_style(ui_font font);
[[nodiscard]] void* _ui_font_get_native(ui_font font);
[[nodiscard]] void* _ui_krn_font_get_sysdep_handle(ui_font font);

// ---- Metrics (-1 on failure) -----------------------------------------------------------------
int _ui_font_get_metrics(ui_font font, int32_t* width, int32_t* height);
[[nodiscard]] int32_t _ui_font_get_char_width(ui_font font);
[[nodiscard]] int32_t _ui_font_get_height(ui_font font);
[[nodiscard]] int32_t _ui_font_get_ascent(ui_font font);
[[nodiscard]] int32_t _ui_font_get_descent(ui_font font);
int32_t _ui_font_get_kerning_pairs(ui_font font, const ui_kern_pair_t** pairs);
int32_t _ui_font_get_unicode_ranges(ui_font font, const ui_unicode_range_t** ranges);
int _ui_font_check_kerning_pair(ui_font font, ui_kern_pair_t* pair, int32_t predicted);

// ---- Component fonts -----------------------------------------------------------------------
// 1 when the component's _Font changed, else 0.
int _ui_font_update_component(db_handle component, const char* family, int32_t style, double size);
int _ui_font_reset_component(db_handle component);

// ---- Listing and private fonts ------------------------------------------------------------
int _ui_font_list_families(int32_t ignored, double ignored_size, int32_t* count, char*** names);
int _ui_font_list_styles(const char* family, double ignored, int32_t* count, int32_t** styles);
int _ui_font_list_sizes(const char* family, int32_t style, int32_t* count, double** sizes);
int _ui_font_add_private_file(const char* name);
int _ui_font_add_private(const char* name, const void* image, int32_t size);

// Fills the font slots of the graphics query table: component information,
// attribute and class changes, start, shutdown and the role table.
void _ui_font_fill_queries(ui_gfx_queries* queries);
