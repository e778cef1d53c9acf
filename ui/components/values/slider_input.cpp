// This module implements how a Slider turns input into value changes and
// actions: the event machine, the handlers of the track and thumb views,
// the arrow keys, the wheel gesture and the Update held back by the update
// delay.
#include <algorithm>

#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/values/internal/slider_internal.h"
#include "ui/components/values/internal/value_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_keyproc.h"
#include "ui/platform/plat_view.h"

namespace slider {
namespace {

// Bit in an event's crossing field. view_crossing uses it to tell moves between the track and the
// thumb from really entering or leaving the slider.
constexpr int32_t CROSSING_DESCENDANT = 2;

// The key number sits in bits 16 to 23 of the code, so 0x00250000 gives 0x25.
int32_t key_number_of(int32_t code)
{
    return (code >> 16) & 0xFF;
}

// A range test, which relies on the four arrow keys having consecutive numbers from KEY_LEFT to
// KEY_DOWN.
bool is_arrow(int32_t number)
{
    return number >= KEY_LEFT && number <= KEY_DOWN;
}

// Closes what slider_mousewheel began with an Arm. With tracking on, updates have been fired along
// the way and the release code finishes them; with it off, this is the gesture's one Update.
// Disarm comes last.
void end_wheel_gesture(db_handle slider)
{
    slider_fire(slider, int_of(slider, ATTR_TRACKING) != 0 ? int32_t{value::FIRE_RELEASE} : int32_t{UI_ACTION_UPDATE});
    value::fire_if_bound(slider, UI_ACTION_DISARM);
}

// Ties the timer attribute to the function that ends the gesture, so that a gesture nobody
// continues is closed by the timer.
const value::timer_kind s_wheel_timer = {ATTR_WHEEL_TIMER, end_wheel_gesture};

// Maps the point and stores the value when it changed: true then.
bool map_point(db_handle slider, int32_t x, int32_t y)
{
    // Works from the current width and height, so x and y must already be in the track's
    // coordinates.
    const geometry g = slider_geometry(slider, {int_of(slider, ATTR_WIDTH), int_of(slider, ATTR_HEIGHT)});
    const int32_t value = value_at_point(slider, g.travel, x, y);
    // An unmoved value reports false, so pointer motion within the same step fires no action.
    if (value == int_of(slider, ATTR_INTEGER))
        return false;
    store_value(slider, value);
    return true;
}

int step_event(db_handle slider, int32_t event)
{
    // Widened to 64 bits, because the distance between two 32-bit limits may not fit in 32 bits.
    // With a span of 100, a line of 5 and a divisor of 50, one key press moves by 100 * 5 / 50 =
    // 10.
    const int64_t span = int64_t{int_of(slider, ATTR_MAX_INTEGER)} - int_of(slider, ATTR_MIN_INTEGER);
    const int64_t step = span * int_of(slider, ATTR_LINE_INTERVALS) / divisor_intervals(slider);
    const int64_t signed_step = event == EVENT_STEP_UP ? step : -step;
    // A step that slider_step refuses neither arms the slider nor fires anything.
    if (!slider_step(slider, static_cast<int32_t>(std::clamp<int64_t>(signed_step, INT32_MIN, INT32_MAX))))
        return 0;
    // A held key repeats, and the flag makes the whole run fire a single Arm. disarm_event clears
    // it for the next run.
    if (int_of(slider, ATTR_SLIDER_ARMED) == 0) {
        (void)_ui_attr_modify_int(slider, ATTR_SLIDER_ARMED, 1);
        value::fire_if_bound(slider, UI_ACTION_ARM);
    }
    if (int_of(slider, ATTR_TRACKING) != 0)
        slider_fire(slider, value::FIRE_DELAYED_KEY);
    return 1;
}

// Shared end of a drag and of a run of arrow keys. The final value is reported before Disarm, so a
// handler for Disarm already finds the Update sent.
void disarm_event(db_handle slider)
{
    (void)_ui_attr_modify_int(slider, ATTR_SLIDER_ARMED, 0);
    slider_fire(slider, int_of(slider, ATTR_TRACKING) != 0 ? int32_t{value::FIRE_RELEASE} : int32_t{UI_ACTION_UPDATE});
    value::fire_if_bound(slider, UI_ACTION_DISARM);
}

// ---- View handlers ---------------------------------------------------------------------------

bool holds_grab(const ui_view* view)
{
    return _ui_view_get_grab() == view;
}

bool inactive(db_handle slider)
{
    return int_of(slider, ATTR_SENSITIVE) == 0;
}

// The event's point in the track's coordinates.
ui_point track_point(db_handle slider, const ui_view_event* event)
{
    ui_point point = {event->x, event->y};
    _ui_view_translate_coords(track_view(slider), nullptr, &point.x, &point.y);
    return point;
}

// Serves both views for entering and leaving. While a view holds the grab, help is not told about
// crossings, since a drag may run outside the slider.
int view_crossing(ui_view* view, void* argument)
{
    const db_handle slider = view->component;
    auto* event = static_cast<ui_view_event*>(argument);
    if (inactive(slider))
        return 0;
    const bool enter = event->type == UI_EVENT_ENTER;
    // Kept from before the default handling, which may change the state bits; comparing afterwards
    // shows whether the thumb needs a new look.
    const int32_t old = view->state;
    (void)_ui_view_default_input(view, event);
    // Crossings between the track and the thumb stay inside the slider.
    if ((event->crossing & CROSSING_DESCENDANT) == 0 && !holds_grab(view))
        (void)_ui_help_notify(slider, enter ? HELP_ENTER : HELP_LEAVE);
    if (view == thumb_view(slider) && view->state != old)
        _ui_view_invalidate(view, nullptr);
    return 0;
}

int view_motion(ui_view* view, void* argument)
{
    const db_handle slider = view->component;
    auto* event = static_cast<ui_view_event*>(argument);
    if (inactive(slider))
        return 0;
    // Motion counts as dragging only while the thumb holds the grab taken in thumb_left_press.
    // Otherwise it is plain hovering, which goes to help.
    if (view == thumb_view(slider) && holds_grab(view)) {
        const int32_t old = view->state;
        (void)_ui_view_default_input(view, event);
        const ui_point point = track_point(slider, event);
        (void)slider_event(slider, EVENT_DRAG, point.x, point.y);
        if (view->state != old)
            _ui_view_invalidate(view, nullptr);
        return 0;
    }
    const int32_t old = view->state;
    (void)_ui_view_default_input(view, event);
    if (view->state != old)
        _ui_view_invalidate(view, nullptr);
    (void)_ui_help_notify(slider, HELP_MOTION);
    return 0;
}

// Starts a drag. The grab keeps the motion coming to the thumb and is also what view_motion and
// thumb_left_release test for, so without it neither would act.
int thumb_left_press(ui_view* view, void* argument)
{
    const db_handle slider = view->component;
    auto* event = static_cast<ui_view_event*>(argument);
    if (inactive(slider))
        return 0;
    if (int_of(slider, ATTR_KEYBOARD_INPUT) != 0)
        _ui_view_set_focus(view);
    _ui_view_grab(view, 1);
    (void)_ui_view_default_input(view, event);
    _ui_view_invalidate(view, nullptr);
    const ui_point point = track_point(slider, event);
    (void)slider_event(slider, EVENT_ARM, point.x, point.y);
    (void)_ui_help_notify(slider, HELP_PRESS);
    return 0;
}

// Ends a drag from either a button release or a loss of focus. In the second case there is no
// button event to hand to the default input, so event is null.
void end_drag(ui_view* view, void* event)
{
    const db_handle slider = view->component;
    _ui_view_grab(view, 0);
    if (event != nullptr)
        (void)_ui_view_default_input(view, event);
    _ui_view_invalidate(view, nullptr);
    (void)slider_event(slider, EVENT_DISARM, 0, 0);
}

int thumb_left_release(ui_view* view, void* argument)
{
    // Without a grab the drag is already over, for instance because focus was lost, and a second
    // Disarm must not follow.
    if (inactive(view->component) || !holds_grab(view))
        return 0;
    end_drag(view, argument);
    return 0;
}

int track_left_press(ui_view* view, void* argument)
{
    const db_handle slider = view->component;
    auto* event = static_cast<ui_view_event*>(argument);
    if (inactive(slider))
        return 0;
    // The jump has to come before the press is handed on, so that the thumb is already at its new
    // place when it takes the grab.
    const ui_point point = track_point(slider, event);
    (void)slider_event(slider, EVENT_JUMP, point.x, point.y);
    // The thumb, now under the pointer's place on the travel, takes the
    // press and starts dragging.
    if (ui_view* thumb = thumb_view(slider))
        (void)thumb_left_press(thumb, argument);
    return 0;
}

int other_press(ui_view* view, void*)
{
    const db_handle slider = view->component;
    // Another button pressed while some view holds the grab is ignored, so it cannot disturb a
    // drag.
    if (!inactive(slider) && _ui_view_get_grab() == nullptr)
        (void)_ui_help_notify(slider, HELP_PRESS);
    return 0;
}

int thumb_focus(ui_view* view, void* argument)
{
    const db_handle slider = view->component;
    if (static_cast<ui_view_event*>(argument)->type == UI_EVENT_FOCUS_IN) {
        (void)_ui_focus_in(slider);
        (void)slider_event(slider, EVENT_FOCUS_IN, 0, 0);
    } else {
        // Losing focus in the middle of a drag ends the drag first, so its last Update and Disarm
        // come before the focus leaves.
        if (holds_grab(view))
            end_drag(view, nullptr);
        (void)_ui_focus_out(slider);
        (void)slider_event(slider, EVENT_FOCUS_OUT, 0, 0);
    }
    _ui_view_invalidate(view, nullptr);
    return 0;
}

int thumb_key_down(ui_view* view, void* argument)
{
    const db_handle slider = view->component;
    const int32_t key_code = static_cast<ui_view_event*>(argument)->key;
    // Left and down lower the value, right and up raise it, whatever the slider's direction. Tab
    // moves the focus, and other keys go on to the component's general key handling.
    switch (key_number_of(key_code)) {
    case KEY_LEFT:
    case KEY_DOWN:
        (void)slider_event(slider, EVENT_STEP_DOWN, 0, 0);
        break;
    case KEY_RIGHT:
    case KEY_UP:
        (void)slider_event(slider, EVENT_STEP_UP, 0, 0);
        break;
    case KEY_TAB:
        (void)_ui_focus_process_key(slider, key_code);
        break;
    default:
        _ui_component_key_input(slider, key_code);
        break;
    }
    (void)_ui_help_notify(slider, HELP_PRESS);
    return 0;
}

// Letting go of an arrow ends the run that step_event armed. Other keys do not take part in arming
// and are ignored here.
int thumb_key_up(ui_view* view, void* argument)
{
    const int32_t key_code = static_cast<ui_view_event*>(argument)->key;
    if (is_arrow(key_number_of(key_code)))
        (void)slider_event(view->component, EVENT_DISARM, 0, 0);
    return 0;
}

} // namespace


const ui_view_handler_table& track_handlers()
{
    // Built once, on the first call, and shared by all track views. It has no release or key
    // entries, because a left press passes the drag on to the thumb.
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, draw_track_view},
        {UI_EVENT_ENTER, view_crossing},
        {UI_EVENT_MOTION, view_motion},
        {UI_EVENT_LEAVE, view_crossing},
        {UI_EVENT_LEFT_PRESS, track_left_press},
        {UI_EVENT_MIDDLE_PRESS, other_press},
        {UI_EVENT_RIGHT_PRESS, other_press},
    });
    return table;
}

const ui_view_handler_table& thumb_handlers()
{
    // The thumb takes the keyboard and focus events, since focus rests on it. Dragging with the
    // left button shares view_motion with plain motion, and the grab tells the two apart.
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, draw_thumb_view},
        {UI_EVENT_ENTER, view_crossing},
        {UI_EVENT_MOTION, view_motion},
        {UI_EVENT_LEAVE, view_crossing},
        {UI_EVENT_LEFT_PRESS, thumb_left_press},
        {UI_EVENT_LEFT_DRAG, view_motion},
        {UI_EVENT_LEFT_RELEASE, thumb_left_release},
        {UI_EVENT_MIDDLE_PRESS, other_press},
        {UI_EVENT_RIGHT_PRESS, other_press},
        {UI_EVENT_FOCUS_IN, thumb_focus},
        {UI_EVENT_FOCUS_OUT, thumb_focus},
        {UI_EVENT_KEY_DOWN, thumb_key_down},
        {UI_EVENT_KEY_UP, thumb_key_up},
    });
    return table;
}

// The one place where view input becomes value changes and actions. Returns 1 when the event was
// handled and 0 when it was dropped, unknown or a step without effect.
int slider_event(db_handle slider, int32_t event, int32_t x, int32_t y)
{
    // A nonzero ATTR_USER_INPUT drops each event except EVENT_ARM, before the value is touched.
    if (event != EVENT_ARM && int_of(slider, ATTR_USER_INPUT) != 0)
        return 0;
    switch (event) {
    case EVENT_ARM:
        value::fire_if_bound(slider, UI_ACTION_ARM);
        return 1;
    case EVENT_JUMP:
        // A jump fires its delayed update whether or not tracking is on, but only if the value
        // changed.
        if (map_point(slider, x, y))
            slider_fire(slider, value::FIRE_DELAYED);
        return 1;
    case EVENT_DRAG:
        // The value is stored on every change, while updates along the way need tracking. Without
        // it, the Update waits for EVENT_DISARM.
        if (map_point(slider, x, y) && int_of(slider, ATTR_TRACKING) != 0)
            slider_fire(slider, value::FIRE_DELAYED);
        return 1;
    case EVENT_DISARM:
        disarm_event(slider);
        return 1;
    case EVENT_STEP_UP:
    case EVENT_STEP_DOWN:
        return step_event(slider, event);
    case EVENT_FOCUS_IN:
    case EVENT_FOCUS_OUT:
        // Focus changes the value in no way; the track is only redrawn.
        if (ui_view* track = track_view(slider))
            _ui_view_invalidate(track, nullptr);
        return 1;
    default:
        return 0;
    }
}

void slider_fire(db_handle slider, int32_t code)
{
    (void)value::fire_update(slider, code, ATTR_UPDATE_TIMER);
}

void kill_timers(db_handle slider)
{
    value::kill_timer(slider, ATTR_WHEEL_TIMER);
    value::kill_timer(slider, ATTR_UPDATE_TIMER);
}

// Treats a burst of wheel turns as one gesture: the first turn arms and starts the timer, later
// ones only step, and the timer's end fires the closing actions.
int slider_mousewheel(db_handle slider, int32_t, int32_t, int32_t key_code, int32_t)
{
    (void)_ui_help_notify(slider, HELP_PRESS);
    int64_t n = int_of(slider, ATTR_LINE_INTERVALS);
    const int32_t number = key_number_of(key_code);
    if (number == KEY_DOWN || number == KEY_PAGE_DOWN)
        n = -n;
    // Wheel up moves a horizontal thumb toward Min.
    if (!is_vertical(slider))
        n = -n;
    const int64_t span = int64_t{int_of(slider, ATTR_MAX_INTEGER)} - int_of(slider, ATTR_MIN_INTEGER);
    // With 5 line intervals, a span of 100 and a divisor of 50, one turn moves by 5 * 2 = 10.
    // Turning down gives -10 on a vertical slider and +10 on a horizontal one.
    const int64_t step = n * (span / divisor_intervals(slider));
    if (!slider_step(slider, static_cast<int32_t>(std::clamp<int64_t>(step, INT32_MIN, INT32_MAX))))
        return 0;
    // Read before the timer is started, since it tells the first turn of a gesture from the
    // following ones.
    const bool running = value::timer_of(slider, ATTR_WHEEL_TIMER) != nullptr;
    if (!running) {
        (void)value::start_timer(slider, s_wheel_timer, _ui_get_double_click_time());
        (void)slider_event(slider, EVENT_ARM, 0, 0);
    }
    if (int_of(slider, ATTR_TRACKING) != 0)
        slider_fire(slider, value::FIRE_DELAYED);
    // Without a timer to wait on, the gesture ends with its one step.
    if (!running && value::timer_of(slider, ATTR_WHEEL_TIMER) == nullptr)
        end_wheel_gesture(slider);
    return 1;
}

int slider_action_notify(db_handle slider)
{
    // A wheel gesture still waiting is closed now rather than by its timer. The timer is killed
    // first, so the closing actions are not fired a second time.
    if (value::timer_of(slider, ATTR_WHEEL_TIMER) != nullptr) {
        value::kill_timer(slider, ATTR_WHEEL_TIMER);
        end_wheel_gesture(slider);
    }
    slider_fire(slider, value::FIRE_RELEASE);
    return 0;
}

} // namespace slider
