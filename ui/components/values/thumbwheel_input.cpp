// This module implements how a ThumbWheel turns input into value changes
// and actions: the drag machine with its process-wide drag state, the
// wheel's view handlers, and the mouse wheel's notches.
#include <algorithm>
#include <cstdint>

#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/values/internal/thumbwheel_internal.h"
#include "ui/components/values/internal/value_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_keyproc.h"
#include "ui/platform/plat_view.h"

namespace thumbwheel {
namespace {

// Turns pointer, mouse wheel and key input into changes of Integer and _Degrees and into the arm,
// update and disarm actions. The view handlers test sensitivity or the pointer grab, then pass
// press, drag, release and cancel to thumbwheel_event, which runs them against the shared s_drag.
// A drag has to begin with a press, because later steps are measured from the values saved there
// and are ignored for a wheel that s_drag does not name. The mouse wheel goes through step_value
// instead and leaves s_drag alone.
constexpr int32_t NOTCH_DEGREES = 10;
constexpr int32_t PAGE_DEGREES = 150;

// One drag at a time in the process.
struct drag_state {
    db_handle wheel = DB_HANDLE_ERROR;
    int32_t degrees = 0;  // _Degrees at the press
    int32_t value = 0;    // Integer at the press
    int32_t position = 0; // the press along the wheel's axis
    int64_t last = 0;     // the last applied angle change
};

drag_state s_drag;

int32_t key_number_of(int32_t code)
{
    return (code >> 16) & 0xFF;
}

bool dragging(db_handle wheel)
{
    // The idle state holds DB_HANDLE_ERROR, so without the second test that handle would count as
    // being dragged.
    return s_drag.wheel == wheel && wheel != DB_HANDLE_ERROR;
}

void press(db_handle wheel, int32_t x, int32_t y)
{
    s_drag = {wheel, int_of(wheel, ATTR_DEGREES), int_of(wheel, ATTR_INTEGER), is_vertical(wheel) ? y : x, 0};
    value::fire_if_bound(wheel, UI_ACTION_ARM);
}

void release(db_handle wheel)
{
    if (!dragging(wheel))
        return;
    // Cleared before the actions run, so a release or cancel arriving from one of them finds no
    // drag and fires nothing twice.
    s_drag = drag_state{};
    // With Tracking off the drag fired no updates, so a single one comes here, ahead of the
    // disarm, even when the value ended where it began. A cancel takes this path too and keeps the
    // dragged value.
    if (!flag(wheel, ATTR_TRACKING))
        value::fire_action(wheel, UI_ACTION_UPDATE);
    value::fire_if_bound(wheel, UI_ACTION_DISARM);
}

void drag(db_handle wheel, int32_t x, int32_t y)
{
    if (!dragging(wheel))
        return;
    const int32_t bevel = int_of(wheel, ATTR_OUTER_SHADOW);
    const int64_t length = int64_t{int_of(wheel, is_vertical(wheel) ? ATTR_HEIGHT : ATTR_WIDTH)} - 8 - 2 * bevel;
    // A wheel with no face to drag over does not turn.
    if (length <= 0)
        return;
    const int32_t units = int_of(wheel, ATTR_UNITS_PER_ROTATION);
    if (units == 0)
        return;
    // Measured from the press, not from the previous event, so rounding does not add up and moving
    // back to the press point restores the starting value.
    const int64_t moved = int64_t{is_vertical(wheel) ? y : x} - s_drag.position;
    int64_t h = moved * FACE_DEGREES / length;
    int64_t m = s_drag.value + h * units / 360;
    if (flag(wheel, ATTR_INFINITE_RANGE)) {
        m = std::clamp<int64_t>(m, -INT32_MAX, INT32_MAX);
    } else {
        // The inner clamp keeps the cast from wrapping; comparing the result with the unclamped m
        // still catches such a value as out of range.
        const int64_t clamped = clamp_value(wheel, static_cast<int32_t>(std::clamp<int64_t>(m, INT32_MIN, INT32_MAX)));
        if (clamped != m) {
            m = clamped;
            // The angle is worked back from the clamped value, so the picture stops with it: at 36
            // units per turn, start 95 and maximum 100, 90 degrees gives 104, which is cut to 100,
            // and h becomes 5 * 360 / 36 = 50.
            h = (m - s_drag.value) * 360 / units;
        }
    }
    // Pointer moves too small to change the whole-degree angle cause no write, redraw or action.
    if (h == s_drag.last)
        return;
    s_drag.last = h;
    const int32_t before = int_of(wheel, ATTR_INTEGER);
    (void)_ui_attr_modify_int(wheel, ATTR_DEGREES, turned(s_drag.degrees, h % 360));
    (void)_ui_attr_modify_int(wheel, ATTR_INTEGER, static_cast<int32_t>(m));
    invalidate(wheel);
    // The picture can turn while the value stays: 5 degrees at 36 units per turn is 180 / 360 = 0
    // units, so no update fires.
    if (m != before && flag(wheel, ATTR_TRACKING))
        value::fire_action(wheel, UI_ACTION_UPDATE);
}

// ---- View handlers ---------------------------------------------------------------------------

bool holds_grab(const ui_view* view)
{
    return _ui_view_get_grab() == view;
}

bool inactive(db_handle wheel)
{
    return !flag(wheel, ATTR_SENSITIVE);
}

int view_crossing(ui_view* view, void* argument)
{
    const db_handle wheel = view->component;
    auto* event = static_cast<ui_view_event*>(argument);
    (void)_ui_view_default_input(view, event);
    if (!inactive(wheel))
        (void)_ui_help_notify(wheel, event->type == UI_EVENT_ENTER ? HELP_ENTER : HELP_LEAVE);
    return 0;
}

int view_motion(ui_view* view, void* argument)
{
    (void)_ui_view_default_input(view, argument);
    if (!inactive(view->component))
        (void)_ui_help_notify(view->component, HELP_MOTION);
    return 0;
}

int view_left_press(ui_view* view, void* argument)
{
    const db_handle wheel = view->component;
    auto* event = static_cast<ui_view_event*>(argument);
    if (inactive(wheel))
        return 0;
    _ui_view_set_focus(view);
    _ui_view_grab(view, 1);
    (void)_ui_view_default_input(view, event);
    (void)thumbwheel_event(wheel, EVENT_PRESS, event->x, event->y);
    return 0;
}

int view_left_drag(ui_view* view, void* argument)
{
    auto* event = static_cast<ui_view_event*>(argument);
    if (holds_grab(view))
        (void)thumbwheel_event(view->component, EVENT_DRAG, event->x, event->y);
    return 0;
}

// The grab goes first, then the drag ends as a release.
void end_drag(ui_view* view, void* event, int32_t kind)
{
    // Once the grab is gone, a cancel or focus loss reaching this view meanwhile fails holds_grab
    // and does not end the drag a second time.
    _ui_view_grab(view, 0);
    if (event != nullptr)
        (void)_ui_view_default_input(view, event);
    (void)thumbwheel_event(view->component, kind, 0, 0);
}

int view_left_release(ui_view* view, void* argument)
{
    if (holds_grab(view))
        end_drag(view, argument, EVENT_RELEASE);
    return 0;
}

int view_cancel(ui_view* view, void*)
{
    if (holds_grab(view))
        end_drag(view, nullptr, EVENT_CANCEL);
    return 0;
}

int view_other_press(ui_view* view, void*)
{
    if (!inactive(view->component) && _ui_view_get_grab() == nullptr)
        (void)_ui_help_notify(view->component, HELP_PRESS);
    return 0;
}

int view_focus(ui_view* view, void* argument)
{
    const db_handle wheel = view->component;
    if (static_cast<ui_view_event*>(argument)->type == UI_EVENT_FOCUS_IN) {
        (void)_ui_focus_in(wheel);
        return 0;
    }
    if (holds_grab(view))
        end_drag(view, nullptr, EVENT_CANCEL);
    (void)_ui_focus_out(wheel);
    return 0;
}

int view_key_down(ui_view* view, void* argument)
{
    const db_handle wheel = view->component;
    const int32_t key_code = static_cast<ui_view_event*>(argument)->key;
    switch (key_number_of(key_code)) {
    case KEY_TAB:
        (void)_ui_focus_process_key(wheel, key_code);
        break;
    case KEY_RIGHT:
    case KEY_UP:
        (void)thumbwheel_event(wheel, EVENT_STEP_UP, 0, 0);
        break;
    case KEY_LEFT:
    case KEY_DOWN:
        (void)thumbwheel_event(wheel, EVENT_STEP_DOWN, 0, 0);
        break;
    default:
        _ui_component_key_input(wheel, key_code);
        break;
    }
    (void)_ui_help_notify(wheel, HELP_PRESS);
    return 0;
}

} // namespace

const ui_view_handler_table& wheel_handlers()
{
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, draw_wheel_view},
        {UI_EVENT_ENTER, view_crossing},
        {UI_EVENT_MOTION, view_motion},
        {UI_EVENT_LEAVE, view_crossing},
        {UI_EVENT_LEFT_PRESS, view_left_press},
        {UI_EVENT_LEFT_DRAG, view_left_drag},
        {UI_EVENT_LEFT_RELEASE, view_left_release},
        {UI_EVENT_MIDDLE_PRESS, view_other_press},
        {UI_EVENT_RIGHT_PRESS, view_other_press},
        {UI_EVENT_CANCEL, view_cancel},
        {UI_EVENT_FOCUS_IN, view_focus},
        {UI_EVENT_FOCUS_OUT, view_focus},
        {UI_EVENT_KEY_DOWN, view_key_down},
    });
    return table;
}

int thumbwheel_event(db_handle wheel, int32_t event, int32_t x, int32_t y)
{
    switch (event) {
    case EVENT_PRESS:
        press(wheel, x, y);
        return 1;
    case EVENT_DRAG:
        drag(wheel, x, y);
        return 1;
    case EVENT_RELEASE:
    case EVENT_CANCEL:
        release(wheel);
        return 1;
    default:
        // The arrow keys' steps leave the wheel as it is.
        return 0;
    }
}

// Drops the drag without firing actions; thumbwheel_destroy calls it so that s_drag does not keep
// the handle of a destroyed wheel.
void forget_drag(db_handle wheel)
{
    if (dragging(wheel))
        s_drag = drag_state{};
}

int thumbwheel_mousewheel(db_handle wheel, int32_t, int32_t, int32_t key_code, int32_t count)
{
    (void)_ui_help_notify(wheel, HELP_PRESS);
    const int32_t number = key_number_of(key_code);
    const int64_t angle = number == KEY_PAGE_UP || number == KEY_PAGE_DOWN ? PAGE_DEGREES : NOTCH_DEGREES;
    // The fraction is dropped for one notch before the count multiplies it: 100 units per turn
    // give 100 * 10 / 360 = 2, and a count of 3 makes that 6. A count below 1 is taken as 1.
    int64_t step = int64_t{int_of(wheel, ATTR_UNITS_PER_ROTATION)} * angle / 360 * std::max(count, 1);
    if (number == KEY_DOWN || number == KEY_PAGE_DOWN)
        step = -step;
    // A step that rounds to 0 or is stopped by the range changes nothing, so it fires no update.
    if (!step_value(wheel, step))
        return 0;
    value::fire_action(wheel, UI_ACTION_UPDATE);
    return 1;
}

} // namespace thumbwheel
