// The colour manager's process-wide state, shared by the table, the
// manager and the schemes. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/graphics/gfx_color.h"

struct gfx_color_state {
    uint32_t rgb[UI_COLOR_TABLE_SIZE];                // RGB value of each index
    uint8_t gamma[UI_COLOR_TABLE_SIZE];               // correction of each channel level
    int32_t user_natives[UI_COLOR_USER_COUNT];        // natives of 128-143 at start
    db_handle current_scheme = DB_HANDLE_ERROR;
    int colors_changed = 0;
    int system_changed = 0;
};

[[nodiscard]] gfx_color_state& gfx_color();
// The "UI_COLOR" key, DB_HANDLE_ERROR before the kernel made it.
[[nodiscard]] db_handle gfx_color_key();
// The driver row of the current display kind.
[[nodiscard]] const ui_color_driver& gfx_color_row();
// The verbose switch, read once.
[[nodiscard]] int gfx_color_verbose();
// The index a window colour follows at start (0-44; -1 beyond).
[[nodiscard]] int32_t gfx_color_default_alias(int32_t index);
// The RGB value gamma-corrected channel by channel (the high byte kept).
[[nodiscard]] uint32_t gfx_color_gamma_corrected(uint32_t rgb);
// The RGB value of basic colour index 0-15.
[[nodiscard]] uint32_t gfx_color_basic_rgb(int32_t index);
// Slots 4 and 5 of a row that keeps no scheme of the platform's: telling
// does nothing (0), and there is no current scheme (-1).
int gfx_color_keep_scheme(const ui_color_scheme* scheme);
int gfx_color_no_platform_scheme(ui_color_scheme* scheme);
