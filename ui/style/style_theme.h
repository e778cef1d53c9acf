// The visual-styles part map and the two layers drawn through the platform's
// visual-styles library: the Standard scheme and the Glass layer. The map
// says, for every style part, which class, part and states of the library
// stand for it and how its image is laid onto the toolkit's rectangle; the
// scheme constructors fill it from two templates and the operations below
// open each class's theme data lazily through it. Without the library both
// constructors refuse and none of this runs. Main thread only.
#pragma once

#include <cstdint>

#include "platform/display/plat_wintypes.h"
#include "ui/platform/plat_theme.h"
#include "ui/style/style.h"

// How the library's image is laid onto the part's rectangle.
enum : int32_t {
    UI_THEME_PLAIN = 0,
    UI_THEME_MIRROR_VERT = 1,       // drawn, then mirrored top to bottom in place
    UI_THEME_TRANSPOSE = 2,         // x and y exchanged
    UI_THEME_TRANSPOSE_MIRROR_H = 3, // exchanged, then mirrored left to right
    UI_THEME_TRANSPOSE_MIRROR_V = 4, // exchanged, then mirrored top to bottom
    UI_THEME_FILL_HORZ = 5,         // progress fills
    UI_THEME_FILL_VERT = 6,
    UI_THEME_CHUNKS_HORZ = 7,
    UI_THEME_CHUNKS_VERT = 8,
    UI_THEME_MARQUEE = 9,           // the glyph part through the bar's alpha
    UI_THEME_HIDE_LEFT = 10,        // the edge pushed outside the rectangle
    UI_THEME_HIDE_TOP = 11,
    UI_THEME_HIDE_RIGHT = 12,
    UI_THEME_HIDE_BOTTOM = 13,
    UI_THEME_MIN_SIZE = 15,         // sizes asked at the part's minimum size
};

// Run-time theme handles: not opened yet, or opening the class failed.
inline constexpr intptr_t UI_THEME_NOT_OPENED = -1;
inline constexpr intptr_t UI_THEME_NONE = 0;

struct ui_theme_part_row {
    const char16_t* theme_class; // null: not drawn through the library; "": not drawn separately
    int32_t theme_part;          // 0 the class as a whole; -1 drawn by the glyph part alone
    int32_t glyph_part;          // drawn over the part (or alone); 0 none
    int32_t text_part;           // part whose row gives font, colour and text drawing; -1 itself
    int32_t transform;           // UI_THEME_*
    int32_t tint;                // colour value whose hue the drawn pixels take; -1 none
    int32_t reserved;
    PlatHwnd class_window;       // the hidden window the class was opened on
    intptr_t theme_handle;       // UI_THEME_NOT_OPENED, UI_THEME_NONE or the open handle
    int32_t states[UI_STYLE_STATE_COUNT];       // library state per state index; 0: that of index 0
    int32_t glyph_states[UI_STYLE_STATE_COUNT]; // the same for the glyph part
    int32_t font_cache;          // 0 not made yet, UI_FONT_NONE none, else the part's font
};

// The run-time map, rewritten by each Standard or Glass construction.
extern ui_theme_part_row ui_theme_part_map[UI_STYLE_PART_COUNT];

// The two templates (the newer one's rows without a class replace nothing).
[[nodiscard]] const ui_theme_part_row* _ui_style_theme_base_template();
[[nodiscard]] const ui_theme_part_row* _ui_style_theme_newer_template();
// Fills the run-time map from the base template, then (newer nonzero)
// copies over it every row of the newer-system template that has a class.
void _ui_style_theme_map_fill(int32_t newer);

// The toolkit's display scaling over the system's, in 1/256 units (256:
// equal); every length the library gives is multiplied by it / 256.
extern int32_t ui_style_theme_ratio;

// A length the library gave, scaled by the ratio.
[[nodiscard]] int32_t _ui_style_theme_scaled(int32_t length);
// One of the scheme's own fixed lengths: the display scaling at ratio 256,
// else the ratio.
[[nodiscard]] int32_t _ui_style_theme_fixed(int32_t length);
// The library's {left, right, top, bottom} margins laid out as the toolkit's
// {left, top, right, bottom} for the transform.
void _ui_style_theme_permute(int32_t transform, const UintMargins& library, ui_style_margins* out);

// The operation sets of the Standard scheme and the Glass layer, in slot order.
extern const ui_style_methods ui_style_theme_methods;
extern const ui_style_methods ui_style_glass_methods;
