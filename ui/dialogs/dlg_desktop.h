// The desktop component "UI Desktop", class 0: the root of the toolkit's
// components, its own device, standing for the screen. Its class record,
// the screen drawing in invert mode with the rectangle cache, the pointer,
// the move target, the power notifications and its platform rows. Main
// thread only; the desktop's platform record and rectangle cache are its
// own, freed when it is destroyed.
#pragma once

#include <cstdint>

#include "ui/kernel/krn_class.h"

// `_ui_desktop_get_methods`: the desktop's class record over the superclass
// defaults. 0, or -1.
int _ui_desktop_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                            ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);

// Redraws the visible top-level windows and refreshes every device; in
// tutorial playback then calls the function bound under its own name in the
// function registry (when it is another one). 0.
int mousexy_flush_windows();

// The desktop's platform level: one row per display kind for realising and
// opening the screen context, and the modify notice of the system-dependent
// row. Null slots do nothing.
struct ui_desktop_platform_ops {
    int (*realize)(db_handle desktop);                                  // fills _ClassParts: 0, or -1
    int (*modify_notify)(db_handle desktop, int32_t attribute);         // 0, or -1
    int (*open_screen)(db_handle desktop, const ui_rect* box, ui_gfx* gfx); // box: null or empty for the screen
};

// The row of a display kind (0 to 3): realise and open_screen come from it.
[[nodiscard]] const ui_desktop_platform_ops* _ui_desktop_display_row(int32_t display_kind);
// The row of a system-dependent row (0 to 4): modify_notify comes from it.
[[nodiscard]] const ui_desktop_platform_ops* _ui_desktop_sysdep_row(int32_t sysdep_row);

// The `_PowerState` values.
enum : int32_t {
    UI_POWER_NONE = 0,
    UI_POWER_REQUEST = 1,
    UI_POWER_USER_REQUEST = 2,
    UI_POWER_SUSPEND = 3,
    UI_POWER_RESUME = 4,
    UI_POWER_USER_RESUME = 5,
};

// The answer of a suspend query a Power callback refused.
inline constexpr intptr_t UI_BROADCAST_QUERY_DENY = 0x424D5144;

// The power handler of the application window: maps WM_POWERBROADCAST to
// `_PowerState`, raises Power and answers the system.
intptr_t _ui_desktop_power_handler(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
