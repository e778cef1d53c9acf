// The colour table of 256 indexed colours and the colour manager: the
// native colours kept in the UI database under "UI_COLOR", the RGB and gamma
// tables, aliases of window colours to basic and user colours, the system
// colours through a colour driver row per display kind, the marks that a
// refresh turns into redrawing, and the named colour schemes applied to the
// table. The getters hand out the database's own arrays, which the manager
// changes in place. Main thread only, no locks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/database/db_handle.h"

// ---- Colour values ----------------------------------------------------------
// A colour value is an index 0-255, an RGB value 0x01BBGGRR (bit 24), an RGB
// value marked transparent 0x03BBGGRR, or -1 for no colour.
inline constexpr uint32_t UI_COLOR_RGB_BIT = 0x01000000u;
inline constexpr uint32_t UI_COLOR_TRANSPARENT_BIT = 0x02000000u;
inline constexpr int32_t UI_COLOR_TABLE_SIZE = 256;
inline constexpr int32_t UI_COLOR_BASIC_COUNT = 16;
inline constexpr int32_t UI_COLOR_WINDOW_FIRST = 16;
inline constexpr int32_t UI_COLOR_WINDOW_LAST = 44;
inline constexpr int32_t UI_COLOR_WINDOW_COUNT = 29;
inline constexpr int32_t UI_COLOR_USER_FIRST = 128;  // the application's 8, then the scheme's 8
inline constexpr int32_t UI_COLOR_SCHEME_USER_FIRST = 136;
inline constexpr int32_t UI_COLOR_USER_LAST = 143;
inline constexpr int32_t UI_COLOR_USER_COUNT = 16;
inline constexpr int32_t UI_COLOR_TRANSPARENT = 255;
inline constexpr int32_t UI_COLOR_NONE = -1;
inline constexpr uint32_t UI_COLOR_BLACK_RGB = UI_COLOR_RGB_BIT;
// What the no-colour values draw as: RGB (253, 236, 165).
inline constexpr uint32_t UI_COLOR_NO_COLOR_RGB = 0x01A5ECFDu;

// Window colour indices the Parts name.
enum : int32_t {
    UI_COLOR_3D_VERY_LIGHT_SHADOW = 16,
    UI_COLOR_WINDOW_BACKGROUND = 20,
    UI_COLOR_WINDOW_TEXT = 21,
    UI_COLOR_3D_TEXT = 36,
    UI_COLOR_SCROLLBAR_BACKGROUND = 37,
    UI_COLOR_LINK_TEXT = 42,
};

inline constexpr uint32_t ui_color_rgb(uint32_t red, uint32_t green, uint32_t blue)
{
    return UI_COLOR_RGB_BIT | (blue & 0xFF) << 16 | (green & 0xFF) << 8 | (red & 0xFF);
}

// The printable name of a colour value ("UI_COLOR_WINDOW_TEXT",
// "UI_USER_DEFINED_COLOR (2)", "UI_COLOR_RGB (1, 2, 3)", "UI_BAD_COLOR" ...)
// in a static buffer that the next call overwrites; an index without a name
// gives "UI_COLOR_%d".
[[nodiscard]] const char* _ui_color_value_name(int32_t color);

// ---- The colour driver ------------------------------------------------------
// One row of 7 operations per display kind; each answers -1 on failure
// unless its contract says otherwise.
struct ui_color_scheme;
// Slot 0: the system colours: driver data and palette (in and out), the
// display depth, the 16 basic natives and the 16 user natives.
using ColorSystemColorsFn = int(void** driver_data, void** palette, int32_t* depth, int32_t* basic,
                                int32_t* user_natives, int verbose);
// Slot 1: fills the window colours 16-44 of a 256-entry native table.
using ColorFillWindowFn = int(int32_t* natives);
// Slot 2: the native colour of an RGB value; with a palette and animate set
// the palette slot's entry becomes the colour and the slot is the answer.
using ColorToNativeFn = int32_t(void* driver_data, void* palette, int32_t palette_slot, uint32_t rgb, int animate);
// Slot 3: the RGB value of a native colour.
using ColorFromNativeFn = int(void* driver_data, void* palette, int32_t native, uint32_t* rgb);
// Slot 4: tells the platform the current scheme.
using ColorTellSchemeFn = int(const ui_color_scheme* scheme);
// Slot 5: the platform's current scheme (its name and colours), -1 none.
using ColorPlatformSchemeFn = int(ui_color_scheme* scheme);
// Slot 6: 1 when the platform runs in high contrast.
using ColorHighContrastFn = int();

struct ui_color_driver {
    ColorSystemColorsFn* system_colors;
    ColorFillWindowFn* fill_window_colors;
    ColorToNativeFn* to_native;
    ColorFromNativeFn* from_native;
    ColorTellSchemeFn* tell_scheme;
    ColorPlatformSchemeFn* platform_scheme;
    ColorHighContrastFn* high_contrast;
};

// The row of the display kind (0-3; any other kind gets a failing row).
[[nodiscard]] const ui_color_driver* _ui_color_driver(int32_t display_kind);
// The Windows row (display kind 2), over the platform's drawing layer.
[[nodiscard]] const ui_color_driver* _uint_color_driver();
// The handler of WM_SYSCOLORCHANGE that the Windows row installs on the
// application window (a window procedure's arguments; answers 0).
intptr_t _ui_color_sys_color_change_handler(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// ---- The colour table in the database ------------------------------------------
// Index 256 and above, or negative: entry 0; 0 when the table is missing.
[[nodiscard]] int32_t _ui_krn_color_lookup(int32_t index);
[[nodiscard]] int32_t* _ui_krn_color_get_table();
[[nodiscard]] int32_t* _ui_krn_color_get_default_table();
[[nodiscard]] int32_t* _ui_krn_color_get_index_map();
[[nodiscard]] int32_t* _ui_krn_color_get_basic();
[[nodiscard]] void* _ui_krn_color_get_palette();
[[nodiscard]] void* _ui_krn_color_get_driver_data();
[[nodiscard]] int32_t _ui_krn_color_get_depth();
// 0, or -1 at the first store that fails.
int _ui_krn_color_set_table(const int32_t* natives);
int _ui_krn_color_set_default_table(const int32_t* natives);
int _ui_krn_color_set_basic(const int32_t* natives);
int _ui_krn_color_set_depth(int32_t depth);
int _ui_krn_color_set_palette(void* palette);
int _ui_krn_color_set_driver_data(void* data);

// ---- The colour manager -----------------------------------------------------------
// Loads the driver hooks, fills the table from the system colours and sets
// up the schemes; slot 0's result.
int _ui_color_init();
[[nodiscard]] int32_t _ui_color_to_native(int32_t color);
// -1 when the driver cannot read the native colour.
[[nodiscard]] int32_t _ui_color_from_native(int32_t native);
int _ui_color_get_rgb(int32_t index, uint32_t* rgb);
// Index 128-143; -1 outside.
int _ui_color_set_user(int32_t index, uint32_t rgb);
// Index 16-127 or 144-255, target 0-255; -1 otherwise.
int _ui_color_set_alias(int32_t index, int32_t target);
// Index 16-255; -1 outside.
int _ui_color_reset(int32_t index);
[[nodiscard]] int _ui_color_is_modified(int32_t index);
// The 256-entry reduction palette, the identity map, and the entry lists of
// the two basic groups (16 each) and of the colour cube (216); built at the
// first call and kept; every out may be null.
// Fills the 256 entries of map with the defaults: 0 to 15 themselves, the
// window colours 16 to 44 the basic colour each follows, the rest -1.
void _ui_color_init_index_map(int32_t* map);
int _ui_color_get_palette_tables(const uint32_t** palette, const int32_t** identity, const int32_t** first_group,
                                 const int32_t** second_group, const int32_t** cube);
int _ui_color_mark_system_changed();
// Applies the marks: role fonts and styles again after a system change,
// images, the colour-update action, and every realised device's components.
int _ui_color_refresh_all();
// The marks (1 set): what the next refresh will do.
[[nodiscard]] int _ui_color_colors_changed();
[[nodiscard]] int _ui_color_system_changed();

// ---- Colour schemes ---------------------------------------------------------------
inline constexpr int32_t UI_SCHEME_USER_COUNT = 8;
inline constexpr int32_t UI_SCHEME_FLAG_USER = 1; // added by the application

struct ui_color_scheme {
    const char* name;
    uint32_t user[UI_SCHEME_USER_COUNT];             // RGB values; 0x01000000 ends the list
    uint32_t window[UI_COLOR_WINDOW_COUNT];          // indices 16-44: 0-15, 0x80 + n, or an RGB value
};

// The database's schemes under "UI_COLOR_SCHEMES".
[[nodiscard]] db_handle _ui_krn_color_add_scheme(const char* name, int report);
[[nodiscard]] db_handle _ui_krn_color_find_scheme(const char* name);
// The outs are the database's arrays (8 and 29 values).
int _ui_krn_color_get_scheme(db_handle scheme, int32_t* flags, int32_t** user, int32_t** window);
int _ui_krn_color_set_scheme(db_handle scheme, int32_t flags, const int32_t* user, const int32_t* window);
int _ui_krn_color_delete_scheme(db_handle scheme);
// Keys and names sorted by name without regard to case; the arrays come from
// getmem and are the caller's when asked for.
int _ui_krn_color_list_schemes(int32_t* count, db_handle** keys, const char*** names);

int _ui_color_set_scheme(const char* name);
int _ui_color_get_scheme_name(const char** name);
int _ui_color_get_scheme_colors(ui_color_scheme* scheme);
int _ui_color_add_scheme(const ui_color_scheme* scheme);
int _ui_color_delete_scheme(const char* name);
[[nodiscard]] int32_t _ui_color_scheme_is_user(const char* name);
// The count; *names (a getmem array of the keys' own names) is the caller's.
int32_t _ui_color_list_schemes(const char*** names);
[[nodiscard]] int _ui_color_is_high_contrast(int flag);
[[nodiscard]] int _ui_color_is_high_contrast_name(const char* name);
// Reads one scheme from *text and leaves *text after the last line read;
// the name points into a buffer that the next read replaces.
int _ui_color_parse_scheme(const char** text, ui_color_scheme* scheme);
// A new text (freemem) of the scheme.
int _ui_color_write_scheme(const ui_color_scheme* scheme, char** text);

// Adds the built-in schemes and makes the start's scheme current.
int _ui_color_init_schemes();

// Fills the graphics query table's colour and font slots; the toolkit's
// start calls it before the kernel starts.
void _ui_graphics_install();

// The kernel's temporary scheme: a non-zero flag saves the window colours
// and applies the scheme's colours over the application's user colours and
// the window natives; 0 puts the saved window colours back. The images are
// refreshed either way. 0, or -1 for a scheme that does not exist.
int _ui_krn_set_temp_color_scheme(const char* name, int flag);
