// The toolkit's notion of the screen: the display scale that turns design
// sizes into pixels, screen fractions for trail positions, the screen and
// its simulated ("virtual") forms, the monitor list, the display
// configuration word with its virtual-display and touch flags, and the
// view operations that place a component on the screen. The platform's
// answers come through the system settings row; caches fill on first use
// and stay for the life of the process. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// ---- Display scale ------------------------------------------------------------------
// The scaled size, truncated toward zero; the first call establishes the
// scale (the platform's, raised by the scaling switch) and its table.
int32_t _ui_scale_init(int32_t size);
// The scaled n for n in 0..256 (one table read); any other n, or a call
// before the scale is established, goes through _ui_scale_init.
[[nodiscard]] int32_t _ui_scale(int32_t n);
// The design size whose scaled value is at least the given one, rounded
// away from zero.
[[nodiscard]] int32_t _ui_scale_inverse(int32_t scaled);
// The same at the given scale (256 for 100 percent); a scale of 0 or less
// leaves the size as it is.
[[nodiscard]] int32_t _ui_scale_inverse_by(int32_t scaled, int32_t scale);
[[nodiscard]] int32_t _ui_scale_delta(int32_t n);
// The scale the scaling switch asks for (above 100 percent only), else 256.
[[nodiscard]] int32_t _ui_get_scale_setting();
// Fills the 257 table entries from the scale.
void _ui_scale_fill_table(int32_t scale);

// ---- Screen fractions (trail positions) ------------------------------------------------
// Each axis is converted only when both its input and its output are given.
void _ui_fraction_to_pixels(int32_t* x, int32_t* y, const double* fx, const double* fy);
void _ui_fraction_from_pixels(const int32_t* x, const int32_t* y, double* fx, double* fy);

// ---- Screen --------------------------------------------------------------------------------
inline constexpr int32_t UI_MONITOR_LIMIT = 32;

// Always (0, 0); either output may be null.
void _ui_get_screen_origin(int32_t* x, int32_t* y);
// The virtual screen's size when one is set, else the platform's screen.
int _ui_get_screen_size(int32_t* width, int32_t* height);
// 1 when the virtual screen switch gives a positive size (read once; the
// first positive reading shows the virtual screen window).
[[nodiscard]] int _ui_get_virtual_screen_size(int32_t* width, int32_t* height);
// 1 when the virtual screen rectangle switch gives a positive size.
[[nodiscard]] int _ui_get_virtual_screen_rect(ui_rect* rectangle);
// Shows the dialog that stands for the virtual screen (errors ignored).
void _ui_show_virtual_screen(int32_t width, int32_t height);
void _ui_show_virtual_dual_display(const ui_rect* area);

// ---- Monitors --------------------------------------------------------------------------------
// The monitors, primary first, into arrays of UI_MONITOR_LIMIT entries (each
// may be null); the count, at most UI_MONITOR_LIMIT.
int32_t _ui_get_monitors(ui_rect* rectangles, ui_rect* work_areas, int32_t* scales);
// Monitor index's data (outputs may be null): 0, or -1 for a bad index.
int _ui_get_monitor(int32_t index, ui_rect* rectangle, ui_rect* work_area, ui_rect* usable, int32_t* scale);
// The monitor the component (or the rectangle r inside it, or r on the
// screen for DB_HANDLE_ERROR) overlaps most, the first on a tie; -1 with
// monitor 0's data when none.
int32_t _ui_monitor_of_component(db_handle component, const ui_rect* r, ui_rect* rectangle, ui_rect* work_area,
                                 ui_rect* usable, int32_t* scale);
int32_t _ui_monitor_of_point(int32_t x, int32_t y, ui_rect* rectangle, ui_rect* work_area, ui_rect* usable,
                             int32_t* scale);
[[nodiscard]] int _ui_monitor_has_full_screen_dialog(int32_t index);

// ---- Display configuration ------------------------------------------------------------------
// Display configuration word bits.
enum : int32_t {
    UI_DISPLAY_CODE_MASK = 0xFF,
    UI_DISPLAY_REMOTE = 0x100,
    UI_DISPLAY_VIRTUAL = 0x200,
    UI_DISPLAY_TOUCH = 0x400,
};
[[nodiscard]] int32_t _ui_get_display_config();
// The platform word with its touch bit decided by the touch switch.
[[nodiscard]] int32_t _ui_adjust_touch_flag(int32_t word);
// size plus the touch padding (sizes of 0 or less unchanged).
[[nodiscard]] int32_t _ui_touch_padding(int32_t size);

// ---- Component positions -------------------------------------------------------------------
// The system-dependent view operations, one row per system-dependent row.
struct ui_view_ops_table {
    int (*redraw_view)(void* view, const ui_rect* rectangle, int32_t flags);       // 0
    int (*screen_position)(db_handle component, int32_t* x, int32_t* y);           // 1: 1 found, 0 not
    int (*component_under_pointer)(db_handle* component);                          // 2: 0 found, -1 none
    int (*reparent_view)(void* view, void* parent);                                // 3
    int (*translate)(void* source, void* target, int32_t* x, int32_t* y);          // 4: 1
};
// The row of a system-dependent row number, null outside 0..4.
[[nodiscard]] const ui_view_ops_table* _ui_view_ops(int32_t row);
// Slot 1 of the current row (outputs zeroed first).
int _ui_component_screen_position(db_handle component, int32_t* x, int32_t* y);
// The component's origin in the reference's coordinates: 1 found, 0 not.
int _ui_component_offset_in_device(db_handle component, db_handle reference, void* view, int32_t* x, int32_t* y);
// The component under the pointer, DB_HANDLE_ERROR; with only_input, also
// when its dialog takes no input now.
[[nodiscard]] db_handle _ui_component_under_pointer(int32_t only_input);
