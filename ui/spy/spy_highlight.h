// Two small tools of the inspection tool's menus: a component's outline
// blinked on the screen (drawn and cleared in turn over eight ticks of
// 125 ms, the rectangle and the count process-wide) and the report of the
// focus component of every dialog. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "ui/database/ui_geometry.h"

struct ui_spy_state;

inline constexpr int32_t SPY_HIGHLIGHT_TICKS = 8;
inline constexpr int32_t SPY_HIGHLIGHT_PERIOD_MS = 125;

// The rectangle the blink outlines: each side shorter than 4 pixels widened
// to 4 or 5, centred on the old one.
[[nodiscard]] ui_rect _ui_spy_highlight_area(const ui_rect& rect);
// Blinks the outline of area: a blink already running only clears the
// screen's overlays and goes on with this area and a full count; else the
// timer starts. 0, or -1 when the area is empty or the timer cannot start.
int _ui_spy_highlight_start(const ui_rect& area);
// One tick: 1 after drawing, 0 after clearing, -1 when no blink runs; the
// timer keeps running while *running (when given) is 1.
int _ui_spy_highlight_tick(int* running);
// The count of ticks left (0 when no blink runs) and the area of the blink.
[[nodiscard]] int32_t _ui_spy_highlight_left(ui_rect* area);
// "Highlight": blinks the outline of the tool's current component. 0, or
// -1 when it has no rectangle on the screen.
int _ui_spy_highlight_cb(ui_spy_state* state);

// One line per top-level device, in the kernel's order: "Focus on <path>"
// or "Focus in <device>, but component is DB_HANDLE_ERROR"; the number of
// devices in *devices.
[[nodiscard]] std::string _ui_spy_focus_text(int32_t* devices);
// "Show Focus": the report in the modal dialog "UI Spy Focus". 0, or the
// failure of making the dialog.
int _ui_spy_show_focus_cb();
