// What the popup help state machine and its Windows driver share: the last
// popup content, which the driver's view draws, and the Windows row.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/gfx_rtext.h"
#include "ui/kernel/krn_class.h"

struct ui_help_content {
    ui_text_format format;   // style, part, state and symbols of the text
    ui_font font;            // the popup help font
    uint32_t flags;          // the formatted-text flags
    char16_t* text;          // the plain, wrapped or HTML text (owned), null for none
    bool html;               // the text is an HTML document
    ui_point offset;         // where the text starts inside the window
    int32_t alignment;       // HelpTextAlignment of the source
};

// The one content record; _ui_help_content_free empties it.
[[nodiscard]] ui_help_content& _ui_help_content();
void _ui_help_content_free();

// The Windows row.
int _uint_help_open();
int _uint_help_close();
int _uint_help_show(db_handle source, uint32_t style, int32_t part, uint32_t state, const ui_rect* rect,
                    int32_t kind);
int _uint_help_hide(int32_t fade);
