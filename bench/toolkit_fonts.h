// The toolkit's database, font table and Windows font and text rows, started
// once per benchmark program, with the face a benchmark measures in.
#pragma once

#include "ui/database/db_handle.h"
#include "ui/database/db_key.h"
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/ui_init.h"

struct ToolkitFonts {
    ToolkitFonts()
    {
        (void)db_init(29);
        const db_handle root = db_add_subkey(0, "UI", DB_KEYCLASS_PLAIN);
        (void)_ui_krn_init_font_db(db_add_subkey(root, "UI_KERNEL", DB_KEYCLASS_PLAIN));
        _ui_graphics_install();
        _ui_set_display_kind(UI_DISPLAY_WINDOWS);
        // Without a started kernel the system roles may fail to resolve;
        // a benchmark needs only the face it names.
        (void)_ui_font_init();
        font = _ui_font_lookup("DejaVu Sans", UI_FONT_VALID, 9);
        ok = font != UI_FONT_NONE;
    }
    bool ok = false;
    // DejaVu Sans at 9 points.
    ui_font font = UI_FONT_NONE;
};

inline ToolkitFonts& toolkit_fonts()
{
    static ToolkitFonts s_toolkit;
    return s_toolkit;
}
