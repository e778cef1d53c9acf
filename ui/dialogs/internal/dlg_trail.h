// The Dialog's share of trail files: its write- and read-trail-data slots,
// its replay operation and the animated outline of a replayed move or
// resize, with the plan of that animation (the grabbed zone, its cursor,
// the steps and the duration) kept apart so that it can be checked without
// a screen. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/database/ui_geometry.h"
#include "ui/kernel/krn_class.h"

// The frame around a dialog's client area: the offset of the outer frame's
// corner and the decoration on each side (the menu bar's row below).
struct dlg_frame_dims {
    int32_t x_offset = 0;
    int32_t y_offset = 0;
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
    int32_t list_item = 0;
};

// What a replayed move or resize of the client rectangle start to end
// shows: zone 0 when nothing changes, else 1 to 9 as StartLocation counts
// them, the zone's cursor image, the number of steps and the duration in
// microseconds for the desktop's Delay.
struct dlg_replay_plan {
    int32_t zone = 0;
    const char* cursor = nullptr;
    int32_t steps = 0;
    int64_t duration_us = 0;
};

[[nodiscard]] dlg_frame_dims dlg_frame_of(db_handle dialog);
[[nodiscard]] ui_rect dlg_outer_of(const ui_rect& client, const dlg_frame_dims& frame);
[[nodiscard]] dlg_replay_plan dlg_plan_replay(const ui_rect& start, const ui_rect& end, const dlg_frame_dims& frame,
                                              int32_t delay);
// The outline of an outer rectangle: four 4-pixel bars (top, bottom, left,
// right).
void dlg_outline_bars(const ui_rect& outer, ui_rect bars[4]);
// The zone's grab point on the outer frame, relative to the client area's
// corner.
[[nodiscard]] ui_point dlg_grab_point(const ui_rect& client, int32_t zone, const dlg_frame_dims& frame);

// The animated replay: -32768 (x, y) and -1 (width, height) keep the
// current value. 0 when nothing changed, else the kernel's resize result.
int _ui_dialog_animate_replay(db_handle dialog, int32_t x, int32_t y, int32_t width, int32_t height);

// The Dialog's trail slots and its replay operation (arguments: the action,
// then its values); unknown actions go to the superclass's.
int dlg_write_trail_data(db_handle dialog, int32_t action);
int dlg_read_trail_data(db_handle dialog, int32_t action, const char16_t* data);
int dlg_replay_action(db_handle dialog, void* arguments);
// Takes the superclass's slots the Dialog's pass on to.
void dlg_trail_take_super(const ui_krn_inst_methods* methods);
