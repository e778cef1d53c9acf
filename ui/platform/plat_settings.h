// The system settings table (ui_system_settings_table of plat_queries.h):
// the Windows row (display kind 2), the no-graphics row (kind 0) and the
// placeholder rows 1 and 3, and the two mappings between the toolkit's
// language ids and keyboard layouts. The rows are constant; slot 14 keeps
// its first detection. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/queries/plat_queries.h"

// The row of a display kind; null outside 0..3.
[[nodiscard]] const ui_system_settings_table* _ui_system_settings_row(int32_t display_kind);

// The toolkit language id of a Windows language identifier (primary language
// in bits 0-9, sublanguage in bits 10-15), -1 for a language without one.
[[nodiscard]] int32_t _uint_language_of_layout(uint32_t language);
// Slot 20 of the Windows row: the language id of the active keyboard layout.
[[nodiscard]] int32_t _uint_get_keyboard_language();
// Slot 5 of the Windows row: activates the first installed layout of the
// language for the process; nothing for the custom locales or without a
// match. 0.
int _uint_activate_keyboard_layout(int32_t language);
// Slot 21 of the Windows row: the monitor count; the outputs given are
// filled with the primary monitor first (the lists need room for count).
int32_t _uint_get_monitors(ui_rect* work_area, ui_rect* monitors, ui_rect* work_areas);
// Slot 24 of the Windows row: 1 with slide or fade set for an animated
// effect of kind (1 tooltips, 2 menus, 4 selection fade, 8 combo boxes).
int _uint_get_effect(int32_t kind, int32_t* slide, int32_t* fade);
// Slot 3 of the Windows row: redraws every visible managed top-level window
// now (nothing while a trail plays back). 0.
int _uint_refresh_windows();
