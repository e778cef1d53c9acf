// Label content: the optional image, text (plain or markup, with an "&"
// mnemonic) and menu accelerator that labels, buttons, menu items, tabs and
// cells show, arranged in a rectangle by one alignment code. The caller
// owns the record and fills it; the natural size, the layout and the
// drawing compute the fields marked "out". Main thread only.
#pragma once

#include <cstdint>

#include "ui/graphics/gfx_context.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/gfx_rtext.h"

// The flags word of the label operations.
enum : int32_t {
    UI_LABEL_BACKGROUND = 0x1,
    UI_LABEL_FOCUS = 0x2,
    UI_LABEL_BOLD = 0x4,           // with UI_LABEL_MENU
    UI_LABEL_MENU = 0x8,           // a menu item (the accelerator counts, the text column is preset)
    UI_LABEL_NO_ICON_COLUMN = 0x10,
    UI_LABEL_NO_TRUNCATE = 0x20,
    UI_LABEL_FRAME = 0x40,
    UI_LABEL_BUFFERED = 0x80,
    UI_LABEL_HIDE_MNEMONIC = 0x100,
    UI_LABEL_CONTROL_WORDS = 0x200,
    UI_LABEL_MEASURED = 0x400,
    UI_LABEL_TAGS = 0x800,
    UI_LABEL_IMAGE_FLAG = 0x1000,
};

// The alignment code of a label that gives none.
inline constexpr int32_t UI_LABEL_DEFAULT_ALIGNMENT = 551;

struct ui_label_content {
    int32_t left_margin;
    int32_t top_margin;
    int32_t right_margin;
    int32_t bottom_margin;
    int32_t margin;               // on every side when the four above are 0
    int32_t horizontal_spacing;   // between image and text; -n: n scaled pixels
    int32_t vertical_spacing;
    int32_t natural_width;        // out
    int32_t natural_height;       // out
    ui_rect rect;                 // where the content goes
    int32_t text_color;           // -1: the context's or the style part's
    ui_text_format format;        // symbols, style, part (-1 none) and state
    ui_font font;
    int32_t alignment;            // the alignment code
    const char16_t* text;         // may carry markup and "&"
    char16_t* display_text;       // out: wrapped or shortened text, owned when it differs from text
    int32_t text_alignment;       // of the lines of a multi-line text
    int32_t wrap_width;           // above 0: wrapped to it
    ui_point text_position;       // out (menus: x preset, the text column)
    ui_size text_size;            // out
    const char* image;            // or null
    int32_t image_foreground;     // one-bit images; -1 or 255 the default
    int32_t image_background;
    int32_t icon_column_width;    // menus
    ui_point image_position;      // out (menus with an icon column: x preset)
    ui_size image_size;           // out
    uint32_t accelerator;         // key code, 0 none
    ui_point accelerator_position; // relative to the rectangle; the caller's
    ui_size accelerator_size;     // out
};

// The normalised code: 0 or less and above 9999 give 551, one digit d
// d*110+1, two digits dd*10+1, four digits drop the last.
[[nodiscard]] int32_t _ui_label_normalize_alignment(int32_t alignment);
// Which parts the code shows (each output may be null): 0.
int _ui_label_parts_of_alignment(int32_t alignment, int32_t flags, int* image, int* text, int* accelerator);
int _ui_label_get_parts(const ui_label_content* label, int32_t flags, int* image, int* text, int* accelerator);
// Image and text cells (0 to 8) and the order (0 to 3).
int _ui_label_decode_alignment(const ui_label_content* label, int32_t flags, int32_t* image_cell,
                               int32_t* text_cell, int32_t* order);
// 0 side by side, 1 stacked, 2 diagonal.
[[nodiscard]] int32_t _ui_label_arrangement(const ui_label_content* label, int32_t flags);
int _ui_label_measure_parts(ui_label_content* label, int32_t flags);
int _ui_label_natural_size(ui_label_content* label, int32_t flags);
int _ui_label_get_size(ui_label_content* label, int32_t flags);
int _ui_label_place(ui_label_content* label, int32_t flags);
int _ui_label_layout(ui_label_content* label, int32_t flags);
// Draws a copy of the record: 0.
int _ui_label_draw(ui_gfx* gfx, const ui_label_content* label, int32_t flags);
// Forgets the lines kept of wrapped labels (fonts are closed: their
// handles may come back naming others).
void _ui_label_forget_wraps();

// Fills the label-part slot of the graphics query table.
void _ui_label_fill_queries(ui_gfx_queries* queries);
