// The defaults of a few global attributes (the popup help's timer, reset and
// type, the menu show delay, the display and system scaling): kept from the
// first read, settable, and read by every layer from the database up, so
// they are kept at the bottom. Main thread only.
#pragma once

#include <cstdint>

// Global attribute defaults kept here (besides the attribute ids 26-28, 490
// and 546).
enum : int32_t {
    UI_DEFAULT_MENU_SHOW_DELAY = 4008,
    UI_DEFAULT_DISPLAY_SCALE = 4064,
    UI_DEFAULT_MESSAGE_FONT_IS_DEFAULT = 4069,
    UI_DEFAULT_SYSTEM_DPI_SCALING = 4070,
};

// The default of a kept id, 0 for another.
[[nodiscard]] intptr_t krn_get_attr_default(int32_t attribute);
// 0, or -1 for an id not kept here.
int _ui_set_attr_default(int32_t attribute, intptr_t value);
// Puts every kept default back to its first value.
void _ui_attr_defaults_reset();
