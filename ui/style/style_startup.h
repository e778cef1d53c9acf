// The start of the style manager: choosing the base style of layer 0 (a
// style file named by a setting, the user style file the application set,
// or a built-in scheme), the Glass layer 1 and the fallback layer, and the
// user-defined style with its window colours, role fonts and class
// defaults; the built-in schemes with their table, constructors and the
// style platform row's scheme slots; and the prefix table of the base
// style's name. The start runs again after every change of the system's
// colours or theme. The module owns its copies of the user style file, the
// fonts and class defaults and the prefix table. Main thread only.
#pragma once

#include <cstdint>

#include "ui/style/style.h"

// ---- Choosing the base style ----------------------------------------------------------------
// The look is the look-and-feel (5 classic, 6 visual styles): 0, or the
// failure of the last scheme constructor tried.
int _ui_style_init(int32_t look);
// The end of the style manager, at the toolkit's close: the measuring
// windows go, the user style and the setting that named it are dropped (the
// class defaults it changed restored), the prefix table and every loaded
// style are freed. A later start begins afresh.
void _ui_style_close();
// Layer 1: the Glass scheme, else No Graphics; named "Glass" either way.
int _ui_style_init_glass_layer(ui_style_layer* record);
// Role fonts and three colours of the colour table from layer 0.
void _ui_style_apply_fonts();
void _ui_style_apply_colors();

// ---- The user-defined style ---------------------------------------------------------------------
// With a record and a path: loads (unless the path is the one loaded) and
// applies the user style and fills the record: 0, or -1. With neither: drops
// the user style and restores the class defaults it changed: 0.
int _ui_style_load_user_style(ui_style_layer* record, const char* path, int32_t search_id);
// The write side of the base style's global attribute (the read side is
// the name of layer 0): 0. A change marks the system settings changed once
// a style and a device exist.
int _ui_style_set_user_style_file(const char* path);

// ---- Prefixes ------------------------------------------------------------------------------------
// count pairs of base-style names and prefixes (a null prefix is empty): 0,
// or -1 (the table kept) when count > 0 and an array is missing or a name is
// null or empty.
int _ui_style_set_prefixes(int32_t count, const char* const* names, const char* const* prefixes);
// The current prefix: the last pair named like layer 0 (-1 none).
void _ui_style_select_prefix();

// ---- Built-in schemes -------------------------------------------------------------------------------
// A constructor fills the record from the text (a colour scheme name or the
// style setting; may be null): 0, or -1 when the scheme refuses.
using StyleSchemeFn = int(const char* text, ui_style_layer* record);
struct ui_style_scheme {
    int32_t look; // -1 ends the table
    StyleSchemeFn* construct;
};
extern const ui_style_scheme ui_style_scheme_table[];
// The look values of the table beside the look-and-feel's 5 and 6.
inline constexpr int32_t UI_STYLE_LOOK_NO_GRAPHICS = 0;
inline constexpr int32_t UI_STYLE_LOOK_CLASSIC = 5;
inline constexpr int32_t UI_STYLE_LOOK_STANDARD = 6;
inline constexpr int32_t UI_STYLE_LOOK_COLOR_SCHEME = 256;

int _ui_style_scheme_by_color(const char* text, ui_style_layer* record);
int _ui_style_scheme_standard(const char* text, ui_style_layer* record);
int _ui_style_scheme_classic(const char* text, ui_style_layer* record);
int _ui_style_scheme_no_graphics(const char* text, ui_style_layer* record);
// Forgets what the schemes do once per start (the colour scheme chosen and
// looked up, the composition change routed to the application window's
// handler), at the style manager's close.
void _ui_style_schemes_close();
// Every slot answers -1.
extern const ui_style_methods ui_style_no_graphics_methods;
// The Windows row's scheme slots. The Standard scheme refuses (-1) while no
// theme is active; otherwise it fills the part map (the newer template over
// the base one on newer systems), names the scheme after the theme's file,
// composition and colour scheme, and sets the metric ratio. The Glass layer
// refuses while composition is off; its first call routes the composition
// change to the caption handler.
int _ui_style_theme_scheme_create(ui_style_layer* record);
int _ui_style_glass_scheme_create(ui_style_layer* record);
