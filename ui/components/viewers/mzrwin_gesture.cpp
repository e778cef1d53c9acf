// This module implements the MZRWindow's gestures and touch: the library
// knows only buttons and motion, so a pan becomes a middle-button drag
// with Shift, a zoom or rotation one with Ctrl (the pointer moved by the
// change of distance or angle), a two-finger tap or press-and-tap a
// right click, and a touch a left-button drag, or (when gestures are
// allowed and touch dragging is not) a middle-button drag once it moved
// more than two pixels and a left click when it did not. One gesture
// state serves every window of the process.
#include <algorithm>
#include <cstdlib>

#include "ui/components/viewers/internal/freepos_internal.h"
#include "ui/components/viewers/internal/mzrwin_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/platform/plat_input_codes.h"
#include "ui/platform/plat_view.h"

namespace mzrwin {
namespace {

using namespace drawarea;

enum : int32_t { KIND_PAN = 1, KIND_ZOOM = 2, KIND_ROTATE = 3, KIND_TOUCH = 4, KIND_TWO_FINGER_TAP = 5, KIND_PRESS_AND_TAP = 6 };
enum : int32_t { PHASE_BEGIN = 1, PHASE_CONTINUE = 2, PHASE_END = 3 };
// The _CursorPos flag of emulated input.
enum : int32_t { FROM_TOUCH = 0x10000 };
// A touch moved further than this in x or y is a drag.
constexpr int32_t TOUCH_SLOP = 2;
constexpr double PI = 3.14159265358979;

struct gesture_state {
    db_handle window = DB_HANDLE_ERROR;
    int32_t start_x = 0;
    int32_t start_y = 0;
    int32_t start_distance = 0;
    double start_angle = 0.0;
    int32_t pending = 0;   // the emulated arm whose disarm is still due, or 0
    int32_t key_code = 0;  // the modifiers the emulated drag carries
    int32_t held = 0;      // the buttons it holds
    int32_t last_x = 0;
    int32_t last_y = 0;
};

gesture_state& state()
{
    static gesture_state current;
    return current;
}

void deliver(db_handle window, int32_t action, int32_t key_code, int32_t held, int32_t x, int32_t y, int32_t time)
{
    (void)build_cursor_pos(window, x, y, key_code, held | FROM_TOUCH, time);
    (void)fire(window, action, false);
    state().last_x = x;
    state().last_y = y;
}

// Starts an emulated drag: the arm at the start position.
void arm(db_handle window, int32_t action, int32_t key_code, int32_t held, int32_t time)
{
    gesture_state& s = state();
    s.pending = action;
    s.key_code = key_code;
    s.held = held;
    deliver(window, action, key_code, held, s.start_x, s.start_y, time);
}

// Ends the emulated drag, if one runs, where the pointer is now.
void disarm(db_handle window, int32_t x, int32_t y, int32_t time)
{
    gesture_state& s = state();
    if (s.pending == 0)
        return;
    const int32_t action = disarm_of(s.pending);
    s.pending = 0;
    deliver(window, action, s.key_code, 0, x, y, time);
}

void move_to(db_handle window, int32_t x, int32_t y, int32_t time)
{
    const gesture_state& s = state();
    if (s.pending != 0 && (x != s.last_x || y != s.last_y))
        deliver(window, UI_ACTION_MOVE, s.key_code, s.held, x, y, time);
}

void begin(db_handle window, int32_t x, int32_t y, int32_t distance, double angle)
{
    gesture_state& s = state();
    s = gesture_state{window, x, y, distance, angle, 0, 0, 0, x, y};
}

void touch(db_handle window, int32_t phase, int32_t x, int32_t y, int32_t time)
{
    gesture_state& s = state();
    const bool plain_drag = !flag(window, ATTR_ALLOW_GESTURES) || flag(window, ATTR_ALLOW_TOUCH_DRAG);
    switch (phase) {
    case PHASE_BEGIN:
        begin(window, x, y, 0, 0.0);
        if (plain_drag)
            arm(window, UI_ACTION_L_BUTTON_ARM, 0, HELD_LEFT, time);
        return;
    case PHASE_CONTINUE:
        if (s.window != window)
            return;
        if (s.pending == 0 && !plain_drag &&
            (std::abs(x - s.start_x) > TOUCH_SLOP || std::abs(y - s.start_y) > TOUCH_SLOP))
            arm(window, UI_ACTION_M_BUTTON_ARM, 0, HELD_MIDDLE, time);
        move_to(window, x, y, time);
        return;
    default:
        if (s.window != window)
            return;
        if (s.pending == 0 && !plain_drag) {
            // A tap: a click where the finger came down.
            arm(window, UI_ACTION_L_BUTTON_ARM, 0, HELD_LEFT, time);
            disarm(window, s.start_x, s.start_y, time);
        } else {
            disarm(window, x, y, time);
        }
        s.window = DB_HANDLE_ERROR;
        return;
    }
}

void two_finger(db_handle window, int32_t phase, int32_t x, int32_t y, int32_t time)
{
    if (phase != PHASE_BEGIN || !flag(window, ATTR_ALLOW_GESTURES))
        return;
    begin(window, x, y, 0, 0.0);
    arm(window, UI_ACTION_R_BUTTON_ARM, 0, HELD_RIGHT, time);
    disarm(window, x, y, time);
    state().window = DB_HANDLE_ERROR;
}

void drag_gesture(db_handle window, int32_t kind, const ui_view_event& event, int32_t x, int32_t y)
{
    if (!flag(window, ATTR_ALLOW_GESTURES))
        return;
    gesture_state& s = state();
    switch (event.phase) {
    case PHASE_BEGIN:
        begin(window, x, y, event.argument, event.angle);
        arm(window, UI_ACTION_M_BUTTON_ARM, static_cast<int32_t>(kind == KIND_PAN ? UI_KEY_SHIFT : UI_KEY_CTRL),
            HELD_MIDDLE, event.time);
        return;
    case PHASE_CONTINUE: {
        if (s.window != window)
            return;
        int32_t to_x = x;
        int32_t to_y = y;
        if (kind == KIND_ZOOM) {
            to_x = s.start_x;
            to_y = s.start_y + (event.argument - s.start_distance) * 2 / 3;
        } else if (kind == KIND_ROTATE) {
            const int32_t side = std::min(int_or(window, ATTR_MZR_WIDTH, 100), int_or(window, ATTR_MZR_HEIGHT, 100));
            to_x = s.start_x - static_cast<int32_t>(side * 0.5 * (event.angle - s.start_angle) / PI);
            to_y = s.start_y;
        }
        move_to(window, to_x, to_y, event.time);
        return;
    }
    default:
        if (s.window != window)
            return;
        disarm(window, s.last_x, s.last_y, event.time);
        s.window = DB_HANDLE_ERROR;
        return;
    }
}

} // namespace

int gesture_event(ui_view* view, void* argument)
{
    const db_handle window = view->component;
    if (!sensitive(window))
        return 0;
    const auto* event = static_cast<const ui_view_event*>(argument);
    const ui_point at = freepos::view_point(view, event);
    switch (event->type) {
    case UI_EVENT_TOUCH:
        touch(window, event->phase, at.x, at.y, event->time);
        return 0;
    case UI_EVENT_TWO_FINGER_TAP:
    case UI_EVENT_PRESS_AND_TAP:
        two_finger(window, event->phase, at.x, at.y, event->time);
        return 0;
    case UI_EVENT_PAN:
        drag_gesture(window, KIND_PAN, *event, at.x, at.y);
        return 0;
    case UI_EVENT_ZOOM:
        drag_gesture(window, KIND_ZOOM, *event, at.x, at.y);
        return 0;
    case UI_EVENT_ROTATE:
        drag_gesture(window, KIND_ROTATE, *event, at.x, at.y);
        return 0;
    default:
        return 0;
    }
}

void end_gesture()
{
    state() = gesture_state{};
}

} // namespace mzrwin
