// This module implements the Dialog's share of trail files: which of its
// actions it writes and reads, and the replay of a recorded action on the
// screen, a move or resize shown as an outline of the frame dragged by the
// pointer from the old rectangle to the new one.
#include "ui/dialogs/internal/dlg_trail.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "coretools/services/ct_time.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/dialogs/dlg_desktop.h"
#include "ui/dialogs/internal/dlg_ids.h"
#include "ui/dialogs/internal/dlg_support.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_settings.h"
#include "ui/platform/plat_cursors.h"
#include "ui/trails/trl_family.h"

namespace {

// In a requested position this value means keep the dialog's present x or y. Width and height use
// -1 for the same purpose.
constexpr int32_t kKeep = -32768;
constexpr int32_t kBar = 4;
constexpr int32_t kAttrDelay = 122;
constexpr int32_t kOpReplayAction = 2182;
constexpr int32_t kOpActivateDialog = 2010;
constexpr int32_t kOpFillRects = 2064;
constexpr int32_t kOpSetCursorPos = 2184;
constexpr int32_t kOpMoveCursor = 2185;

// The superclass's handlers for what the Dialog does not treat itself. They stay null until
// dlg_trail_take_super runs, so each use tests for null and has its own fallback result.
KrnActionFn* s_super_write = nullptr;
KrnReadTrailFn* s_super_read = nullptr;
KrnOperationFn* s_super_operation = nullptr;

// The rectangle at step j of steps.
ui_rect step_rect(const ui_rect& start, const ui_rect& end, int32_t j, int32_t steps)
{
    // The product is formed in 64 bits before the division, so a long drag does not overflow it.
    // The division truncates: from 10 to 20 in 40 steps, step 10 gives 10 + 100 / 40 = 12. At j ==
    // steps the result is exactly the end value.
    auto at = [&](int32_t from, int32_t to) {
        return from + static_cast<int32_t>(static_cast<int64_t>(j) * (to - from) / steps);
    };
    return {at(start.x, end.x), at(start.y, end.y), at(start.width, end.width), at(start.height, end.height)};
}

// Drawing toggles the outline, so a second call with the same rectangle removes it. Callers must
// keep the last rectangle drawn in order to erase it.
int draw_outline(db_handle desktop, const ui_rect& outer)
{
    ui_rect bars[4];
    dlg_outline_bars(outer, bars);
    const ui_attr_slot arguments[] = {reinterpret_cast<intptr_t>(bars), 4, 0};
    return _ui_krn_do_operation(desktop, kOpFillRects, arguments);
}

int replay_on(db_handle component, int32_t action)
{
    const ui_attr_slot arguments[] = {action, 0};
    return _ui_krn_do_operation(component, kOpReplayAction, arguments);
}

} // namespace

// Reads the decoration sizes afresh from the dialog's attributes, with 0 as the default for each.
dlg_frame_dims dlg_frame_of(db_handle dialog)
{
    dlg_frame_dims frame;
    frame.x_offset = dlg_int(dialog, DLG_ATTR_DIALOG_X_OFFSET, 0);
    frame.y_offset = dlg_int(dialog, DLG_ATTR_DIALOG_Y_OFFSET, 0);
    frame.left = dlg_int(dialog, DLG_ATTR_LEFT_DECOR_DIM, 0);
    frame.right = dlg_int(dialog, DLG_ATTR_RIGHT_DECOR_DIM, 0);
    frame.top = dlg_int(dialog, DLG_ATTR_TOP_DECOR_DIM, 0);
    frame.bottom = dlg_int(dialog, DLG_ATTR_BOTTOM_DECOR_DIM, 0);
    frame.list_item = dlg_int(dialog, DLG_ATTR_LIST_ITEM_HEIGHT, 0);
    return frame;
}

// Grows a client rectangle to the whole frame. With offsets 5 and 25, left, right and bottom 5,
// top 25 and no list item, {100, 100, 400, 300} becomes {95, 75, 410, 330}.
ui_rect dlg_outer_of(const ui_rect& client, const dlg_frame_dims& frame)
{
    return {client.x - frame.x_offset, client.y - frame.y_offset, client.width + frame.left + frame.right,
            client.height + frame.top + frame.bottom + frame.list_item};
}

dlg_replay_plan dlg_plan_replay(const ui_rect& start, const ui_rect& end, const dlg_frame_dims& frame, int32_t delay)
{
    dlg_replay_plan plan;
    const int64_t dx = end.x - start.x;
    const int64_t dy = end.y - start.y;
    const int64_t dw = end.width - start.width;
    const int64_t dh = end.height - start.height;
    if (dx == 0 && dy == 0 && dw == 0 && dh == 0)
        return plan;
    // Column and row start in the middle, which is right for a pure move. A size change together
    // with a position change means the left or top edge was dragged; a size change alone means the
    // right or bottom edge. Widening with x, y and height unchanged gives column 2, row 1 and so
    // zone 6. Zones computed here run from 1 to 9, which leaves 0 free for no change.
    int32_t column = 1;
    int32_t row = 1;
    if (dw != 0)
        column = dx != 0 ? 0 : 2;
    if (dh != 0)
        row = dy != 0 ? 0 : 2;
    plan.zone = row * 3 + column + 1;
    plan.cursor = plan.zone == 5 ? "UI all size cursor image" : dlg_zone_cursor(plan.zone);
    // The largest single change sets the step count, so no coordinate moves by more than one unit
    // between neighbouring steps. A move by 30 and 40 takes 40 steps, though its distance is 50.
    plan.steps = static_cast<int32_t>(std::max({std::llabs(dx), std::llabs(dy), std::llabs(dw), std::llabs(dh)}));
    const int64_t distance = std::max(static_cast<int64_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy))),
                                      static_cast<int64_t>(std::sqrt(static_cast<double>(dw * dw + dh * dh))));
    const ui_rect outer = dlg_outer_of(start, frame);
    // A frame of no size still animates: the measure counts as 1.
    const int64_t measure = std::max<int64_t>(1, std::max(outer.width, outer.height));
    // Time grows with the distance relative to the frame's larger side. Distance 50, measure 400
    // and delay 250 give 250 * 125 = 31250 microseconds. For very short distances the ratio would
    // truncate to 0, so the multiplication by delay comes before the division.
    plan.duration_us = distance * 1000 >= measure ? delay * (distance * 1000 / measure)
                                                  : delay * distance * 1000 / measure;
    return plan;
}

void dlg_outline_bars(const ui_rect& outer, ui_rect bars[4])
{
    // The side bars fit between the top and bottom bars, since a corner covered twice would cancel
    // itself out. An outline 60 high gets sides that start 4 down and are 52 high.
    const int32_t side = std::max(0, outer.height - 2 * kBar);
    bars[0] = {outer.x, outer.y, outer.width, kBar};
    bars[1] = {outer.x, outer.y + outer.height - kBar, outer.width, kBar};
    bars[2] = {outer.x, outer.y + kBar, kBar, side};
    bars[3] = {outer.x + outer.width - kBar, outer.y + kBar, kBar, side};
}

// The result is relative to the client rectangle's origin, not to the screen. It undoes the zone
// numbering: zone 6 is column 2, row 1, so a 400 by 300 client with a right decoration of 5 gives
// (405, 150).
ui_point dlg_grab_point(const ui_rect& client, int32_t zone, const dlg_frame_dims& frame)
{
    const int32_t column = (zone - 1) % 3;
    const int32_t row = (zone - 1) / 3;
    const int32_t x = column == 0 ? -frame.left : column == 1 ? client.width / 2 : client.width + frame.right;
    const int32_t y = row == 0 ? -frame.top : row == 1 ? client.height / 2 : client.height + frame.list_item + frame.bottom;
    return {x, y};
}

// Returns 0 without touching the dialog when the target equals the present rectangle; otherwise
// the result is that of the final resize.
int _ui_dialog_animate_replay(db_handle dialog, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const ui_rect start = {dlg_int(dialog, DLG_ATTR_X_POS, 0), dlg_int(dialog, DLG_ATTR_Y_POS, 0),
                           dlg_int(dialog, DLG_ATTR_WIDTH, 0), dlg_int(dialog, DLG_ATTR_HEIGHT, 0)};
    const ui_rect end = {x != kKeep ? x : start.x, y != kKeep ? y : start.y, width != -1 ? width : start.width,
                         height != -1 ? height : start.height};
    const db_handle desktop = _ui_krn_get_desktop();
    const dlg_frame_dims frame = dlg_frame_of(dialog);
    const dlg_replay_plan plan = dlg_plan_replay(start, end, frame, dlg_int(desktop, kAttrDelay, 0));
    if (plan.zone == 0)
        return 0;
    // The pointer follows a frame on the screen only.
    const bool shown = _ui_krn_is_realized(dialog) == 1;
    // This operation goes to the dialog and takes the point as it is. The loop below addresses the
    // desktop instead and must add the rectangle's origin.
    const ui_point grab = dlg_grab_point(start, plan.zone, frame);
    const ui_attr_slot to_grab[] = {grab.x, grab.y, 0, 0};
    if (shown)
        (void)_ui_krn_do_operation(dialog, kOpMoveCursor, to_grab);
    // The name is copied before the cursor changes, so restoring it does not depend on the
    // returned pointer staying valid.
    const char* cursor = _ui_cursor_get_name();
    const std::string previous = cursor != nullptr ? cursor : "";
    (void)_ui_cursor_set(plan.cursor, 0);
    // The first outline must be on the screen before the loop, because each step begins by
    // toggling the previous one off.
    ui_rect outer = dlg_outer_of(start, frame);
    (void)draw_outline(desktop, outer);
    const int64_t began = ct_elapsed_msec();
    for (int32_t j = 1; j <= plan.steps; ++j) {
        const ui_rect now = step_rect(start, end, j, plan.steps);
        (void)draw_outline(desktop, outer); // drawing it again takes it away
        outer = dlg_outer_of(now, frame);
        (void)draw_outline(desktop, outer);
        const ui_point point = dlg_grab_point(now, plan.zone, frame);
        const ui_attr_slot cursor_at[] = {now.x + point.x, now.y + point.y, 0};
        if (shown)
            (void)_ui_krn_do_operation(desktop, kOpSetCursorPos, cursor_at);
        // Each step is due at its share of the whole duration. With a duration of 0 every step is
        // due at once and the wait is skipped.
        const int64_t due_us = plan.duration_us * j / plan.steps;
        int64_t elapsed_us = (ct_elapsed_msec() - began) * 1000;
        while (elapsed_us < due_us) {
            (void)mousexy_flush_windows();
            elapsed_us = (ct_elapsed_msec() - began) * 1000;
        }
        // Late: jump to the step the time calls for.
        if (plan.duration_us > 0) {
            const int64_t called = elapsed_us * plan.steps / plan.duration_us;
            if (called > j)
                j = static_cast<int32_t>(std::min<int64_t>(called, plan.steps)) - 1;
        }
    }
    (void)draw_outline(desktop, outer);
    (void)_ui_cursor_set(previous.empty() ? nullptr : previous.c_str(), 0);
    // Only the position is stored directly here; the new width and height reach the dialog through
    // the resize call, which gets the full end rectangle.
    dlg_put_int(dialog, DLG_ATTR_X_POS, end.x);
    dlg_put_int(dialog, DLG_ATTR_Y_POS, end.y);
    const int result = _ui_krn_resize(dialog, &end);
    _ui_wait_delay(-1);
    return result;
}

// Only resize and move are written here. Minimize and restore go to the superclass, although the
// reader below handles them itself. Without a superclass handler the result is -1.
int dlg_write_trail_data(db_handle dialog, int32_t action)
{
    switch (action) {
    case UI_ACTION_RESIZE:
        return uitrl::_ui_trl_put_resize(dialog);
    case UI_ACTION_MOVE:
        return uitrl::_ui_trl_put_move(dialog);
    default:
        return s_super_write != nullptr ? s_super_write(dialog, action) : -1;
    }
}

int dlg_read_trail_data(db_handle dialog, int32_t action, const char16_t* data)
{
    switch (action) {
    case UI_ACTION_RESIZE:
    case UI_ACTION_MOVE: {
        const int result = action == UI_ACTION_MOVE ? uitrl::_ui_trl_get_move(dialog, action, data)
                                                    : uitrl::_ui_trl_get_resize(dialog, action, data);
        // A recorded move marks the dialog as user-resized just as a resize does, but only after
        // its data was read successfully.
        if (result == 0)
            dlg_put_int(dialog, DLG_ATTR_USER_RESIZE, 1);
        return result;
    }
    case UI_ACTION_MINIMIZE:
        return uitrl::_ui_trl_get_minimize(dialog, action, data);
    case UI_ACTION_RESTORE:
        return uitrl::_ui_trl_get_restore(dialog, action, data);
    // Focus-in succeeds without its data being looked at.
    case UI_ACTION_FOCUS_IN:
        return 0;
    default:
        return s_super_read != nullptr ? s_super_read(dialog, action, data) : 0;
    }
}

// The first slot holds the action and the next four x, y, width and height, of which a move uses
// only the first two. A null list counts as action 0.
int dlg_replay_action(db_handle dialog, void* arguments)
{
    const auto* values = static_cast<const ui_attr_slot*>(arguments);
    const auto action = static_cast<int32_t>(values != nullptr ? values[0] : 0);
    auto value = [&](int index) { return static_cast<int32_t>(values[index]); };
    // Tested before the display call below, so replaying a close does not bring the dialog up.
    if (action == UI_ACTION_CLOSE)
        return 0;
    (void)_ui_krn_display_component(dialog);
    switch (action) {
    case UI_ACTION_ACTIVATE:
        return _ui_krn_do_operation(dialog, kOpActivateDialog, nullptr);
    case UI_ACTION_RESIZE:
        // Any result of the animation other than -1 is reported as 0.
        return _ui_dialog_animate_replay(dialog, value(1), value(2), value(3), value(4)) == -1 ? -1 : 0;
    case UI_ACTION_MOVE:
        return _ui_dialog_animate_replay(dialog, value(1), value(2), -1, -1) == -1 ? -1 : 0;
    case UI_ACTION_MINIMIZE:
    case UI_ACTION_RESTORE:
        return _ui_krn_modify(dialog, DLG_ATTR_MINIMIZED, action == UI_ACTION_MINIMIZE ? 1 : 0);
    case UI_ACTION_DEFAULT_BUTTON: {
        const db_handle button = _ui_krn_find_default_button(dialog);
        // A dialog without a default button counts as replayed successfully. Otherwise the button
        // replays its own activation and its result is passed on.
        return button != DB_HANDLE_ERROR ? replay_on(button, UI_ACTION_ACTIVATE) : 0;
    }
    case UI_ACTION_FOCUS_IN:
        return 0;
    default:
        return s_super_operation != nullptr ? s_super_operation(dialog, kOpReplayAction, arguments) : -1;
    }
}

// Needs the superclass's own methods: if the table already held this module's functions, their
// fallbacks would call themselves without end.
void dlg_trail_take_super(const ui_krn_inst_methods* methods)
{
    s_super_write = methods->write_trail_data;
    s_super_read = methods->read_trail_data;
    s_super_operation = methods->do_operation;
}
