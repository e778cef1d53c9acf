// This module implements how a SpinBox turns input into steps and actions:
// the event machine with the delayed auto-repeat that speeds up, the four
// timers, the handlers of the frame and arrow views, the arrow keys and the
// text field's actions, the wheel gesture and the Update held back by the
// update delay.
#include <algorithm>

#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/values/internal/spinbox_internal.h"
#include "ui/components/values/internal/value_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_help.h"
#include "ui/platform/plat_timer.h"
#include "ui/platform/plat_view.h"
#include "ui/style/style.h"

namespace spinbox {
namespace {

// A bit tested in an event's crossing mask; frame_crossing drops an event that carries it.
constexpr int32_t CROSSING_INFERIOR = 4;
// Sent by text_action to the text field, not to the spin box.
constexpr int32_t OP_SET_SELECTION_POSITION = 2094;

// Takes bits 16 to 23 of the code and drops the rest, so 0x00260001 gives 0x26. The mask also
// removes the sign bits that shifting a negative code brings in.
int32_t key_number_of(int32_t code)
{
    return (code >> 16) & 0xFF;
}

// Looks at the limits of the current input type alone. Equal limits count as not reversed.
bool reversed(db_handle spin)
{
    if (is_double(spin))
        return double_of(spin, ATTR_MIN_DOUBLE) > double_of(spin, ATTR_MAX_DOUBLE);
    return int_of(spin, ATTR_MAX_INTEGER) < int_of(spin, ATTR_MIN_INTEGER);
}

// +1 for the up arrow, -1 for the down arrow, the other way round over a
// reversed range.
int32_t direction(db_handle spin, int32_t arrow)
{
    // Arrow 0 is up and any other index is down. With Min 10 and Max 0 the up arrow gives -1, so
    // it still moves the value towards Max.
    const int32_t sign = arrow == 0 ? 1 : -1;
    return reversed(spin) ? -sign : sign;
}

// Steps by the value of the step attribute, times the multiplier.
bool step_by(db_handle spin, int32_t attribute, int32_t times)
{
    // The attribute must be of the current input type, as plain_step and fast_step choose it. The
    // result tells whether the value changed, so a step stopped at a limit gives false.
    if (is_double(spin))
        return spinbox_step_double(spin, times * double_of(spin, attribute));
    return spinbox_step_integer(spin, times * int_of(spin, attribute));
}

// Gives the attribute's number, not the step's size. The size is read at each step, and the number
// can travel through a timer with the direction as its sign.
int32_t plain_step(db_handle spin)
{
    return is_double(spin) ? int32_t{ATTR_DOUBLE_INCREMENT} : int32_t{ATTR_INCREMENT};
}

int32_t fast_step(db_handle spin)
{
    return is_double(spin) ? int32_t{ATTR_FAST_DOUBLE_INCREMENT} : int32_t{ATTR_FAST_INCREMENT};
}

// The result is dropped on purpose: a press at the end of the range still arms and disarms like
// another.
void one_step(db_handle spin, int32_t arrow)
{
    (void)step_by(spin, plain_step(spin), direction(spin, arrow));
}

// Asked after a step or a commit. Both clear the flag when they change the value, so a flag still
// set means there is no new value to report.
bool mixed_now(db_handle spin)
{
    return flag(spin, ATTR_MIXED_VALUE);
}

// ---- Timers ---------------------------------------------------------------------------------------

int delay_expired(intptr_t component, intptr_t number)
{
    // The attribute is emptied before the event runs, because the event may start the next delay
    // and start() first kills whatever timer the attribute names.
    const auto spin = static_cast<db_handle>(component);
    (void)_ui_attr_modify_ptr(spin, ATTR_DELAY_TIMER, nullptr);
    (void)spinbox_event(spin, EVENT_DELAY, static_cast<int32_t>(number));
    return 0;
}

int repeat_tick(intptr_t component, intptr_t number)
{
    (void)spinbox_event(static_cast<db_handle>(component), EVENT_REPEAT, static_cast<int32_t>(number));
    // The timer runs on until killed; a spin box gone with it killed it.
    return 1;
}

// Goes round spinbox_event, so the gesture ends even if the spin box stopped taking input
// meanwhile. The attribute is emptied first: a wheel step made from a callback then opens a new
// gesture instead of joining the ended one.
int wheel_expired(intptr_t component, intptr_t)
{
    const auto spin = static_cast<db_handle>(component);
    (void)_ui_attr_modify_ptr(spin, ATTR_WHEEL_TIMER, nullptr);
    spinbox_timer_expired(spin, TIMER_WHEEL);
    return 0;
}

// Starts a timer into its attribute: whether it started.
bool start(db_handle spin, int32_t attribute, int32_t duration, UiTimerFn* callback, int32_t number)
{
    // Killed before the duration is looked at, so an attribute names one timer at most and a
    // duration of 0 or less still stops the old one.
    value::kill_timer(spin, attribute);
    if (duration <= 0)
        return false;
    // The callback gets the handle and the number back as its two arguments. A failed start stores
    // null, which running() reads as not running.
    ui_timer* timer = _ui_timer_start(duration, callback, static_cast<intptr_t>(spin), number);
    (void)_ui_attr_modify_ptr(spin, attribute, timer);
    return timer != nullptr;
}

bool running(db_handle spin, int32_t attribute)
{
    return value::timer_of(spin, attribute) != nullptr;
}

// Divides 1000 by Rate: 10 gives 100, and 2000 would give 0 but is raised to 1. A Rate of 0 or
// less gives 0, which delay() takes as no repeat.
int32_t repeat_period(db_handle spin)
{
    const int32_t rate = int_of(spin, ATTR_RATE);
    return rate > 0 ? std::max(1000 / rate, 1) : 0;
}

void show_caret(db_handle spin, bool shown)
{
    if (const db_handle field = field_of(spin); field != DB_HANDLE_ERROR)
        (void)_ui_krn_class_modify(field, ATTR_CARET_VISIBLE, reinterpret_cast<const void*>(intptr_t{shown ? 1 : 0}),
                                   1);
}

// Closes what the first wheel step opened with its Arm. Callers empty or kill the wheel timer
// beforehand, so one gesture isn't ended twice.
void end_wheel_gesture(db_handle spin)
{
    spinbox_fire(spin, flag(spin, ATTR_TRACKING) ? int32_t{value::FIRE_RELEASE} : int32_t{UI_ACTION_UPDATE});
    value::fire_if_bound(spin, UI_ACTION_DISARM);
}

// ---- Events -----------------------------------------------------------------------------------------

int arm(db_handle spin, int32_t arrow)
{
    // Start of a held press. A further Arm while armed is dropped, so repeated key-downs of a held
    // arrow key add no steps of their own. With Rate 10, Delay 2000 and the default increments, a
    // press steps by 1 at once and again after the double-click time, then by 1 each 100, and by
    // 10 each 100 once 2000 more have passed.
    if (flag(spin, ATTR_SPIN_BOX_ARMED))
        return 0;
    (void)_ui_attr_modify_int(spin, ATTR_SPIN_BOX_ARMED, 1);
    // Hidden for as long as the press lasts; disarm() shows it again.
    show_caret(spin, false);
    // Typed text is taken over before the step, so typing 40 and pressing the up arrow gives 41,
    // not one more than the older value.
    spinbox_commit_text(spin, true);
    value::kill_timer(spin, ATTR_REPEAT_TIMER);
    value::kill_timer(spin, ATTR_DELAY_TIMER);
    (void)start(spin, ATTR_DELAY_TIMER, _ui_get_double_click_time(), delay_expired, arrow);
    // The first step doesn't wait for a timer; a short click therefore moves the value once.
    one_step(spin, arrow);
    spinbox_fire(spin, value::FIRE_RELEASE);
    value::fire_if_bound(spin, UI_ACTION_ARM);
    return 1;
}

// Runs twice in a long press, told apart by whether the repeat timer is running. The first time
// the number is the arrow's index; the second time it is the fast step's attribute, negative for
// downward steps.
int delay(db_handle spin, int32_t number)
{
    const int32_t period = repeat_period(spin);
    if (running(spin, ATTR_REPEAT_TIMER)) {
        // The fast step takes over.
        (void)start(spin, ATTR_REPEAT_TIMER, period, repeat_tick, number);
        return 1;
    }
    // Without a positive Rate nothing repeats: the press stepped once.
    if (period <= 0)
        return 1;
    // In this first stage the number is still the plain arrow index that arm() passed on.
    const int32_t arrow = number;
    one_step(spin, arrow);
    // The direction is settled here and carried as the sign of both numbers. For the down arrow of
    // an integer spin box they are -ATTR_INCREMENT and -ATTR_FAST_INCREMENT.
    const int32_t sign = direction(spin, arrow);
    (void)start(spin, ATTR_REPEAT_TIMER, period, repeat_tick, sign * plain_step(spin));
    (void)start(spin, ATTR_DELAY_TIMER, int_of(spin, ATTR_DELAY), delay_expired, sign * fast_step(spin));
    return 1;
}

// Undoes the coding made in delay(): the magnitude names the step attribute and the sign gives the
// direction.
int repeat(db_handle spin, int32_t number)
{
    const int32_t attribute = number < 0 ? -number : number;
    (void)step_by(spin, attribute, number < 0 ? -1 : 1);
    // Without Tracking the steps stay silent until disarm() fires the Update.
    if (flag(spin, ATTR_TRACKING) && !mixed_now(spin))
        spinbox_fire(spin, value::FIRE_DELAYED_KEY);
    return 1;
}

// Does nothing unless armed, so a cancel followed by a release fires one Disarm. The flag falls
// before the callbacks run, since spinbox_validate refuses a new value while it is set and an
// Update callback may want to set one.
int disarm(db_handle spin)
{
    if (!flag(spin, ATTR_SPIN_BOX_ARMED))
        return 0;
    (void)_ui_attr_modify_int(spin, ATTR_SPIN_BOX_ARMED, 0);
    value::kill_timer(spin, ATTR_REPEAT_TIMER);
    // A short press ends while the first delay is still pending, a longer one while both timers
    // run.
    value::kill_timer(spin, ATTR_DELAY_TIMER);
    show_caret(spin, true);
    if (!mixed_now(spin))
        spinbox_fire(spin, UI_ACTION_UPDATE);
    // Fired even when the Update was left out for a mixed value, to pair with the Arm.
    value::fire_if_bound(spin, UI_ACTION_DISARM);
    return 1;
}

// Serves Activate and Update. The commit goes first, so the callbacks see the settled value: 250
// typed over a range of 0 to 100 is 100 by then, in the field too.
int text_action(db_handle spin, int32_t action)
{
    spinbox_commit_text(spin, true);
    if (const db_handle field = field_of(spin); field != DB_HANDLE_ERROR) {
        const ui_attr_slot all[] = {0, -1};
        (void)_ui_krn_do_operation(field, OP_SET_SELECTION_POSITION, all);
    }
    if (!mixed_now(spin))
        spinbox_fire(spin, action);
    return 1;
}

// The frame is redrawn just when it has an outer shadow and the style defines a focused look;
// otherwise focus changes nothing visible in it.
void focus_changed(db_handle spin)
{
    if (!flag(spin, ATTR_OUTER_SHADOW))
        return;
    if (_ui_style_part_defined(int_of(spin, ATTR_STYLE_ID), PART_SPIN_BOX, STATE_FOCUSED) != 0)
        redraw_frame(spin);
}

// Reached from the frame's view and from Enter and Exit sent to spinbox_event. The flag is written
// before the redraw, so the drawing finds the new state.
void crossing(db_handle spin, bool enter, bool own_child)
{
    if (!input_allowed(spin))
        return;
    (void)_ui_attr_modify_int(spin, ATTR_DISPLAY_FLAGS, enter ? 1 : 0);
    if (!own_child)
        (void)_ui_help_notify(spin, enter ? HELP_ENTER : HELP_LEAVE);
    if (flag(spin, ATTR_OUTER_SHADOW) &&
        _ui_style_part_defined(int_of(spin, ATTR_STYLE_ID), PART_SPIN_BOX, STATE_HOT) != 0)
        redraw_frame(spin);
}

// ---- View handlers ----------------------------------------------------------------------------------

bool holds_grab(const ui_view* view)
{
    return _ui_view_get_grab() == view;
}

// Differs from input_allowed: it asks for Editable and doesn't look at ATTR_USER_INPUT.
// spinbox_event tests the latter, so under it an arrow can look pressed without stepping.
bool arrows_live(db_handle spin)
{
    return sensitive(spin) && flag(spin, ATTR_EDITABLE);
}

int frame_crossing(ui_view* view, void* argument)
{
    auto* event = static_cast<ui_view_event*>(argument);
    // Such a crossing changes neither the hot look nor the help.
    if ((event->crossing & CROSSING_INFERIOR) != 0)
        return 0;
    const bool own_child = (event->crossing & CROSSING_NO_HELP) != 0;
    crossing(view->component, event->type == UI_EVENT_ENTER, own_child);
    return 0;
}

// The default input updates the view's state first; the redraw then shows the result.
int arrow_crossing(ui_view* view, void* argument)
{
    const db_handle spin = view->component;
    if (!arrows_live(spin))
        return 0;
    (void)_ui_view_default_input(view, static_cast<ui_view_event*>(argument));
    _ui_view_invalidate(view, nullptr);
    return 0;
}

int arrow_motion(ui_view* view, void* argument)
{
    const db_handle spin = view->component;
    if (!arrows_live(spin))
        return 0;
    const int32_t old = view->state;
    (void)_ui_view_default_input(view, static_cast<ui_view_event*>(argument));
    // Motion comes often, so the arrow is redrawn just when its state really changed.
    if (view->state != old)
        _ui_view_invalidate(view, nullptr);
    // Help stays quiet while a press is under way.
    if (!holds_grab(view) && (view->state & UI_VIEW_STATE_PRESSED) == 0)
        (void)_ui_help_notify(spin, HELP_MOTION);
    return 0;
}

int arrow_left_press(ui_view* view, void* argument)
{
    const db_handle spin = view->component;
    if (!arrows_live(spin))
        return 0;
    // Focus counts as held when the inner field has it, so pressing an arrow while typing doesn't
    // take it away from the field.
    const db_handle focus = _ui_get_focus_component();
    if (focus != spin && focus != field_of(spin))
        (void)_ui_focus_take(spin);
    // With the grab, the release reaches this arrow even when the pointer has left it.
    _ui_view_grab(view, 1);
    (void)_ui_view_default_input(view, static_cast<ui_view_event*>(argument));
    (void)_ui_help_notify(spin, HELP_PRESS);
    // Done before the event, which runs application callbacks; the view isn't used after them.
    _ui_view_invalidate(view, nullptr);
    (void)spinbox_event(spin, UI_ACTION_ARM, arrow_of(view));
    return 0;
}

int arrow_left_release(ui_view* view, void* argument)
{
    const db_handle spin = view->component;
    if (!arrows_live(spin))
        return 0;
    if (holds_grab(view))
        _ui_view_grab(view, 0);
    (void)_ui_view_default_input(view, static_cast<ui_view_event*>(argument));
    _ui_view_invalidate(view, nullptr);
    (void)spinbox_event(spin, UI_ACTION_DISARM, arrow_of(view));
    return 0;
}

// The middle and right buttons never step. They notify help, unless some view holds the grab.
int arrow_other_press(ui_view* view, void*)
{
    const db_handle spin = view->component;
    if (arrows_live(spin) && _ui_view_get_grab() == nullptr)
        (void)_ui_help_notify(spin, HELP_PRESS);
    return 0;
}

// Ends the press without asking arrows_live; the event's own input test still applies.
int arrow_cancel(ui_view* view, void*)
{
    const db_handle spin = view->component;
    _ui_view_invalidate(view, nullptr);
    (void)spinbox_event(spin, UI_ACTION_DISARM, arrow_of(view));
    return 0;
}

// ---- The text field's actions -----------------------------------------------------------------------

int field_action(intptr_t data, intptr_t extra)
{
    // The data is the spin box's handle and the extra is the action's code, as route_field_actions
    // registered them.
    const auto spin = static_cast<db_handle>(data);
    const auto action = static_cast<int32_t>(extra);
    if (db_is_key_handle(spin) != 1 || int_of(spin, ATTR_USER_INPUT) != 0)
        return 0;
    switch (action) {
    case UI_ACTION_KEY_DOWN:
    case UI_ACTION_KEY_UP: {
        if (!flag(spin, ATTR_EDITABLE))
            return 0;
        const db_handle field = field_of(spin);
        // The key comes from the field, which recorded it. Without a field the number is 0.
        const int32_t number = key_number_of(field != DB_HANDLE_ERROR ? int_of(field, ATTR_KEY_PRESSED) : 0);
        // Other keys are left to the field's own typing.
        if (number != KEY_UP && number != KEY_DOWN)
            return 0;
        (void)spinbox_event(spin, action == UI_ACTION_KEY_DOWN ? int32_t{UI_ACTION_ARM} : int32_t{UI_ACTION_DISARM},
                            number == KEY_UP ? 0 : 1);
        return 0;
    }
    // These actions have no arrow, so 0 stands in for it.
    default:
        (void)spinbox_event(spin, action, 0);
        return 0;
    }
}

} // namespace

bool input_allowed(db_handle spin)
{
    return sensitive(spin) && int_of(spin, ATTR_USER_INPUT) == 0;
}

// One callback serves the six actions; the action's code is passed as the extra argument to tell
// them apart.
void route_field_actions(db_handle spin, db_handle field)
{
    for (int32_t action : {UI_ACTION_KEY_DOWN, UI_ACTION_KEY_UP, UI_ACTION_ACTIVATE, UI_ACTION_UPDATE,
                           UI_ACTION_FOCUS_IN, UI_ACTION_FOCUS_OUT})
        (void)_ui_krn_class_add_action(field, action, field_action, static_cast<intptr_t>(spin), action);
}

const ui_view_handler_table& frame_handlers()
{
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, draw_frame_view},
        {UI_EVENT_ENTER, frame_crossing},
        {UI_EVENT_LEAVE, frame_crossing},
    });
    return table;
}

// Built at the first call and then shared by the arrows, so a handler must find its spin box
// through view->component. Drag shares the motion handler, and enter and leave share one too.
const ui_view_handler_table& arrow_handlers()
{
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, draw_arrow_view},
        {UI_EVENT_ENTER, arrow_crossing},
        {UI_EVENT_MOTION, arrow_motion},
        {UI_EVENT_LEAVE, arrow_crossing},
        {UI_EVENT_LEFT_PRESS, arrow_left_press},
        {UI_EVENT_LEFT_DRAG, arrow_motion},
        {UI_EVENT_LEFT_RELEASE, arrow_left_release},
        {UI_EVENT_MIDDLE_PRESS, arrow_other_press},
        {UI_EVENT_RIGHT_PRESS, arrow_other_press},
        {UI_EVENT_CANCEL, arrow_cancel},
    });
    return table;
}

// The single way into the event machine for views, field actions and the delay and repeat timers.
// The last argument is an arrow index for Arm and a first delay, and a signed step attribute for a
// repeat or second delay. Returns 1 when the event was acted on.
int spinbox_event(db_handle spin, int32_t event, int32_t arrow)
{
    // A timer or callback may still name a spin box that is gone.
    if (db_is_key_handle(spin) != 1)
        return 0;
    // Handled before the input test because crossing() makes that test itself; the answer is 1
    // either way.
    if (event == UI_ACTION_ENTER || event == UI_ACTION_EXIT) {
        crossing(spin, event == UI_ACTION_ENTER, false);
        return 1;
    }
    if (!input_allowed(spin))
        return 0;
    switch (event) {
    case UI_ACTION_ARM:
        return arm(spin, arrow);
    case EVENT_DELAY:
        return delay(spin, arrow);
    case EVENT_REPEAT:
        return repeat(spin, arrow);
    case UI_ACTION_DISARM:
        return disarm(spin);
    case UI_ACTION_ACTIVATE:
    case UI_ACTION_UPDATE:
        return text_action(spin, event);
    case UI_ACTION_FOCUS_IN:
    case UI_ACTION_FOCUS_OUT:
        focus_changed(spin);
        return 0;
    default:
        return 0;
    }
}

void spinbox_fire(db_handle spin, int32_t code)
{
    (void)value::fire_update(spin, code, ATTR_UPDATE_TIMER);
}

void spinbox_timer_expired(db_handle spin, int32_t code)
{
    if (code == TIMER_WHEEL)
        end_wheel_gesture(spin);
    else if (code == TIMER_UPDATE)
        spinbox_fire(spin, value::FIRE_RELEASE);
}

// Delay and wheel callbacks write to the spin box before checking its handle, so the timers have
// to stop before the component goes.
void kill_timers(db_handle spin)
{
    for (int32_t attribute : {int32_t{ATTR_DELAY_TIMER}, int32_t{ATTR_REPEAT_TIMER}, int32_t{ATTR_WHEEL_TIMER},
                              int32_t{ATTR_UPDATE_TIMER}})
        value::kill_timer(spin, attribute);
}

// The wheel arrives as a key code: Page Up and Page Down mean the fast step, Down the plain step
// downwards, and anything else the plain step upwards. Returns 1 when the value changed.
int spinbox_mousewheel(db_handle spin, int32_t, int32_t, int32_t key_code, int32_t)
{
    if (!flag(spin, ATTR_EDITABLE))
        return 0;
    (void)_ui_help_notify(spin, HELP_WHEEL);
    int32_t attribute = plain_step(spin);
    int32_t sign = 1;
    switch (key_number_of(key_code)) {
    case KEY_DOWN:
        sign = -1;
        break;
    case KEY_PAGE_UP:
        attribute = fast_step(spin);
        break;
    case KEY_PAGE_DOWN:
        attribute = fast_step(spin);
        sign = -1;
        break;
    default:
        break;
    }
    // The same turn as in direction(), made here because the wheel has no arrow index.
    if (reversed(spin))
        sign = -sign;
    // At a limit without Wrap nothing changes, so no gesture begins and 0 is returned.
    if (!step_by(spin, attribute, sign))
        return 0;
    if (!mixed_now(spin)) {
        // The first step opens the gesture with an Arm. Later steps don't restart the timer, so a
        // gesture lasts one double-click time from its first step and long scrolling is split into
        // several.
        if (!running(spin, ATTR_WHEEL_TIMER)) {
            (void)start(spin, ATTR_WHEEL_TIMER, _ui_get_double_click_time(), wheel_expired, TIMER_WHEEL);
            spinbox_fire(spin, value::FIRE_RELEASE);
            value::fire_if_bound(spin, UI_ACTION_ARM);
        }
        if (flag(spin, ATTR_TRACKING))
            spinbox_fire(spin, value::FIRE_DELAYED);
    }
    return 1;
}

// Closes an open wheel gesture early. The timer is killed first, or its expiry would end the same
// gesture again.
int spinbox_action_notify(db_handle spin)
{
    if (running(spin, ATTR_WHEEL_TIMER)) {
        value::kill_timer(spin, ATTR_WHEEL_TIMER);
        end_wheel_gesture(spin);
    }
    spinbox_fire(spin, value::FIRE_RELEASE);
    return 0;
}

} // namespace spinbox
