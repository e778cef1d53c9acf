// This module implements how a ScrollBar turns input into value changes
// and actions: the view handlers, the one event dispatcher, the hit test,
// the thumb drag, the auto-repeat, delayed-Update and wheel timers, the
// synthetic press a menu pane asks for, and the popup menu with its
// "Scroll Here" command.
#include <algorithm>
#include <iterator>

#include "coretools/messages/msg_format.h"
#include "ui/components/containers/internal/layout_internal.h"
#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/values/internal/scrollbar_internal.h"
#include "ui/components/values/internal/value_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_keyproc.h"
#include "ui/loop/loop_popup.h"
#include "ui/loop/loop_queue.h"
#include "ui/platform/plat_timer.h"
#include "ui/platform/plat_view.h"

using namespace scrollbar;

namespace {

// Codes of the menu items' callback besides the key numbers.
enum : int32_t { ITEM_SCROLL_HERE = 0, ITEM_CLOSE = 1, ITEM_CLEAN_UP = 3 };

constexpr int32_t OP_MENU_SET_LOCATION = 2295;
// This is the slot right after the item slots 0 to 9, so the extra separator put into an
// application's menu does not collide with an item.
constexpr int32_t MENU_SEPARATOR_SLOT = 10;
constexpr uint32_t MESSAGE_FILE = 0x10;
constexpr uint32_t MESSAGE_CLASS = 'D';

int32_t key_of(int32_t code)
{
    return key_number_of(code);
}

// Home and End are left out because bar_key_event reports them with an Update on the press itself
// and does not arm the bar. Their release therefore has nothing to finish.
bool is_stepping_key(int32_t number)
{
    switch (number) {
    case KEY_LEFT:
    case KEY_RIGHT:
    case KEY_UP:
    case KEY_DOWN:
    case KEY_PAGE_UP:
    case KEY_PAGE_DOWN:
        return true;
    default:
        return false;
    }
}

using value::fire_action;
using value::fire_if_bound;
using value::kill_timer;
using value::timer_of;

db_handle bar_of(intptr_t value)
{
    return static_cast<db_handle>(value);
}

// ---- Auto-repeat ------------------------------------------------------------------------------

int scroll_timer_expired(intptr_t value, intptr_t)
{
    const db_handle bar = bar_of(value);
    (void)_ui_attr_modify_ptr(bar, ATTR_SCROLL_TIMER, nullptr);
    // Phase and key are read before the dispatch, because the event writes both attributes again.
    // The stored timer was cleared first, since start_auto_repeat returns early while one is set
    // and the repeat would stop after one tick.
    const int32_t phase = int_of(bar, ATTR_TIMER_TYPE);
    const int32_t key = int_of(bar, ATTR_KEY_PRESSED);
    // The first expiry goes through EVENT_DELAY, which switches the phase to repeating and then
    // steps. Later ones step directly. If the phase was reset to 0 in the meantime, the expiry
    // does nothing.
    if ((phase & TIMER_FIRST_DELAY) != 0)
        (void)scrollbar_event(bar, EVENT_DELAY, key, 0, 0, PART_TROUGH);
    else if ((phase & TIMER_REPEATING) != 0)
        (void)scrollbar_event(bar, EVENT_KEY, key, 0, 0, PART_TROUGH);
    return 0;
}

// Each timer gives one tick, so a held press goes on because every step that changes the value
// leads back here. The phase must be set before the call, as it chooses the duration.
void start_auto_repeat(db_handle bar)
{
    if (timer_of(bar, ATTR_SCROLL_TIMER) != nullptr)
        return;
    const int32_t phase = int_of(bar, ATTR_TIMER_TYPE);
    int32_t duration = 0;
    if ((phase & TIMER_FIRST_DELAY) != 0)
        duration = _ui_get_double_click_time();
    else if ((phase & TIMER_REPEATING) != 0)
        duration = REPEAT_MS;
    // This covers phase 0, which is the case when stepping from the keyboard, as well as a
    // double-click time of 0.
    if (duration <= 0)
        return;
    ui_timer* timer = _ui_timer_start(duration, scroll_timer_expired, static_cast<intptr_t>(bar), 0);
    (void)_ui_attr_modify_ptr(bar, ATTR_SCROLL_TIMER, timer);
}

// ---- Delayed Update and the wheel gesture -------------------------------------------------

void end_wheel_gesture(db_handle bar)
{
    (void)_ui_attr_modify_ptr(bar, ATTR_WHEEL_TIMER, nullptr);
    // With tracking on, the steps were already reported by delayed Updates, so code 0 is passed
    // instead of Update. The timer attribute is merely cleared here: a caller whose timer is still
    // running must kill it first.
    scrollbar_fire(bar, int_of(bar, ATTR_TRACKING) != 0 ? 0 : UI_ACTION_UPDATE);
    fire_if_bound(bar, UI_ACTION_DISARM);
}

// A wheel gesture ends one double-click time after its first step. Later steps find the timer
// running and do not restart it.
int wheel_timer_expired(intptr_t value, intptr_t)
{
    end_wheel_gesture(bar_of(value));
    return 0;
}

// ---- The dispatcher's events ---------------------------------------------------------------

int32_t along_bar(db_handle bar, int32_t x, int32_t y)
{
    return is_vertical(bar) ? y : x;
}

// The answer tells the view handlers whether to redraw: without a hot state in the style, the part
// looks the same with and without the pointer.
int32_t part_of_key_hit(db_handle bar, int32_t part)
{
    return style_defines(bar, part, STATE_HOT) ? 1 : 0;
}

int arm_event(db_handle bar, int32_t x, int32_t y, int32_t part)
{
    if (int_of(bar, ATTR_KEYBOARD_INPUT) != 0 && _ui_krn_last_focus() != bar)
        (void)_ui_focus_set(bar);
    // The anchor is the distance from the thumb's front edge to the pointer. With an arrow of 16
    // and 40 before the thumb, a press at 60 gives 60 - 40 - 16 = 4. Dragging subtracts it again,
    // so the thumb does not jump under the pointer.
    if (part == PART_THUMB) {
        fire_if_bound(bar, UI_ACTION_ARM);
        (void)_ui_attr_modify_int(bar, ATTR_SEL_ANCHOR_POS,
                                  along_bar(bar, x, y) - int_of(bar, ATTR_LEFT_POS) - int_of(bar, ATTR_TOP_POS));
        return 1;
    }
    // The first-delay phase has to be set before the key event, because that event starts the
    // repeat timer and reads the phase for its duration. A press that hits no stepping area is
    // consumed without a step.
    if (const int32_t key = scrollbar_hit_test(bar, x, y, part); key != 0) {
        (void)_ui_attr_modify_int(bar, ATTR_TIMER_TYPE, TIMER_FIRST_DELAY);
        (void)scrollbar_event(bar, EVENT_KEY, key, x, y, part);
    }
    return 1;
}

// The popup menu's accelerator: the menu's own, else the MenuPane class's.
bool is_popup_key(db_handle bar, int32_t key_code)
{
    if (key_of(key_code) == KEY_MENU)
        return true;
    int32_t accelerator = 0;
    const db_handle menu = _ui_krn_get_popup_menu(bar);
    if (menu != DB_HANDLE_ERROR)
        accelerator = int_of(menu, ATTR_ACCELERATOR_CODE);
    else
        (void)_ui_krn_inquire_class_attr(KRN_CLASS_MENU_PANE, ATTR_ACCELERATOR_CODE, &accelerator);
    // Just the upper 16 bits are compared, so 0x00050001 and 0x00050002 count as the same key. An
    // accelerator up to 0xFFFF has nothing in that half and matches no key.
    return accelerator > 0xFFFF &&
           (static_cast<uint32_t>(key_code) >> 16) == (static_cast<uint32_t>(accelerator) >> 16);
}

// Performs one step for a key, whether it comes from the keyboard, an arrow or trough press, the
// repeat timer or a menu item. It returns 0 for a key the bar has no use for, so that
// bar_view_key_down can pass it on. The key is stored first because the repeat timer replays it
// and drag_event compares against it.
int bar_key_event(db_handle bar, int32_t key_code)
{
    (void)_ui_attr_modify_int(bar, ATTR_KEY_PRESSED, key_code);
    const int32_t before = int_of(bar, ATTR_INTEGER);
    const value_model model = model_of(bar);
    // A line or page of 0 counts as 1, so a step still moves the value.
    const int32_t line = std::max(model.line, 1);
    const int32_t page = std::max(model.page, 1);
    const int32_t number = key_of(key_code);
    // Left and Down lower the value, Right and Up raise it, whatever the bar's direction.
    // scrollbar_hit_test and the menu table choose their keys to fit this.
    switch (number) {
    case KEY_LEFT:
    case KEY_DOWN:
        (void)move_by_intervals(bar, -line);
        break;
    case KEY_RIGHT:
    case KEY_UP:
        (void)move_by_intervals(bar, line);
        break;
    case KEY_PAGE_UP:
        (void)move_by_intervals(bar, page);
        break;
    case KEY_PAGE_DOWN:
        (void)move_by_intervals(bar, -page);
        break;
    case KEY_HOME:
    case KEY_END: {
        const bool home = number == KEY_HOME;
        // At the limit nothing is written, so the comparison with the old value below ends the
        // event without an Update.
        if (home ? !at_minimum(bar) : !at_maximum(bar)) {
            (void)_ui_attr_modify_int(bar, ATTR_INTEGER, home ? model.minimum : model.maximum);
            (void)scrollbar_post_modify(bar, ATTR_INTEGER);
        }
        break;
    }
    default:
        // A nonzero key code makes scrollbar_popup_menu take its keyboard branch, where the point
        // is not used.
        if (!is_popup_key(bar, key_code))
            return 0;
        scrollbar_popup_menu(bar, 0, 0, key_code);
        return 1;
    }
    // At a limit the key is still consumed, but no action fires and no new timer starts. This is
    // how an auto-repeat ends when the value can go no further.
    if (int_of(bar, ATTR_INTEGER) == before)
        return 1;
    // Home and End are complete in one step: they report at once and leave the armed flag alone,
    // so no Disarm follows their release.
    if (number == KEY_HOME || number == KEY_END) {
        scrollbar_fire(bar, UI_ACTION_UPDATE);
        return 1;
    }
    // Arm fires on the first step of a run. The flag holds it back on the repeats until
    // disarm_event clears it.
    if (int_of(bar, ATTR_SCROLL_BAR_ARMED) == 0) {
        (void)_ui_attr_modify_int(bar, ATTR_SCROLL_BAR_ARMED, 1);
        fire_if_bound(bar, UI_ACTION_ARM);
    }
    // With tracking, the next repeat is started from scrollbar_fire or scrollbar_post_callback,
    // after the Update has been dealt with. Without tracking there is no Update to wait for, so
    // the timer starts here and the release reports the final value.
    if (int_of(bar, ATTR_TRACKING) != 0)
        scrollbar_fire(bar, FIRE_DELAYED_UPDATE);
    else
        start_auto_repeat(bar);
    return 1;
}

int drag_event(db_handle bar, int32_t x, int32_t y, int32_t part)
{
    if (part == PART_THUMB) {
        const int32_t before = int_of(bar, ATTR_INTEGER);
        // The thumb can move by pixels without reaching another value, and then nothing is
        // reported. Without tracking, the Update waits for disarm_event.
        if (scrollbar_drag_thumb(bar, x, y, int_of(bar, ATTR_SEL_ANCHOR_POS)) != before &&
            int_of(bar, ATTR_TRACKING) != 0)
            scrollbar_fire(bar, FIRE_DELAYED_UPDATE);
        return 0;
    }
    const int32_t key = scrollbar_hit_test(bar, x, y, part);
    // Sliding off the pressed area stops the repeat but keeps ATTR_KEY_PRESSED, so that coming
    // back can be recognized. On return the repeat resumes at once in the repeating phase, without
    // a second first delay.
    if (key == 0 || key != int_of(bar, ATTR_KEY_PRESSED)) {
        stop_auto_repeat(bar);
    } else if (timer_of(bar, ATTR_SCROLL_TIMER) == nullptr) {
        // The pointer came back onto the pressed area.
        (void)_ui_attr_modify_int(bar, ATTR_TIMER_TYPE, TIMER_REPEATING);
        (void)scrollbar_event(bar, EVENT_KEY, key, x, y, part);
    }
    return 0;
}

// Ends a run of steps or a drag. A nonzero key code means a key release; 0 means a pointer release
// or a cancelled press, and then the part decides what to reset.
int disarm_event(db_handle bar, int32_t key_code, int32_t part)
{
    stop_auto_repeat(bar);
    if (key_code != 0) {
        // A release without an armed run, such as that of Home or of a key that did not change the
        // value, must not fire Update or Disarm.
        if (!is_stepping_key(key_of(key_code)) || int_of(bar, ATTR_SCROLL_BAR_ARMED) != 1)
            return 1;
        (void)_ui_attr_modify_int(bar, ATTR_SCROLL_BAR_ARMED, 0);
    } else if (part == PART_THUMB) {
        // The thumb jumps onto the snapped value's place.
        (void)scrollbar_post_modify(bar, ATTR_INTEGER);
    } else {
        (void)_ui_attr_modify_int(bar, ATTR_SCROLL_BAR_ARMED, 0);
    }
    // Without tracking, this one Update stands for the whole run, since the steps themselves
    // reported nothing. A pointer release gets here even when the value did not change.
    scrollbar_fire(bar, int_of(bar, ATTR_TRACKING) != 0 ? 0 : UI_ACTION_UPDATE);
    fire_if_bound(bar, UI_ACTION_DISARM);
    return 1;
}

int crossing_event(db_handle bar, int32_t event, int32_t x, int32_t y, int32_t part)
{
    // Entering records the area under the pointer, so that EVENT_MOVE answers when the pointer
    // reaches a different one. Leaving resets it to 0.
    const bool enter = event == EVENT_ENTER;
    (void)_ui_attr_modify_int(bar, ATTR_KEY_PRESSED, enter ? scrollbar_hit_test(bar, x, y, part) : 0);
    // The increment arrow's style decides for the whole bar whether it is highlighted while the
    // pointer is over it.
    if (style_defines(bar, PART_INCREMENT, STATE_HOVER))
        (void)_ui_attr_modify_int(bar, ATTR_HIGHLIGHT, enter ? 1 : 0);
    const int32_t action = enter ? UI_ACTION_ENTER : UI_ACTION_EXIT;
    if (_ui_krn_action_is_set(bar, action) == 1)
        fire_action(bar, action);
    return part_of_key_hit(bar, part);
}

// ---- View handlers ---------------------------------------------------------------------------

constexpr int32_t CROSSING_DESCENDANT = 2;

bool holds_grab(const ui_view* view)
{
    return _ui_view_get_grab() == view;
}

int32_t part_of(db_handle bar, ui_view* view)
{
    // The trough has no part view of its own: the bar's root view stands for it.
    return view == root_view(bar) ? PART_TROUGH : part_of_view(view);
}

// The event's point in the bar's own coordinates.
ui_point bar_bar_point(db_handle bar, const ui_view_event* event)
{
    // The point is a copy, so the event keeps its original coordinates for the default input
    // handling that gets it too.
    ui_point point = {event->x, event->y};
    _ui_view_translate_coords(root_view(bar), nullptr, &point.x, &point.y);
    return point;
}

bool inactive(db_handle bar)
{
    return int_of(bar, ATTR_SENSITIVE) == 0;
}

int bar_view_enter(ui_view* view, void* argument)
{
    const db_handle bar = view->component;
    auto* event = static_cast<ui_view_event*>(argument);
    // Crossings are ignored while this view holds the grab. Otherwise a drag that leaves and
    // re-enters the view would overwrite ATTR_KEY_PRESSED, which drag_event compares against.
    if (inactive(bar) || (event->crossing & CROSSING_DESCENDANT) != 0 || holds_grab(view))
        return 0;
    const ui_point point = bar_bar_point(bar, event);
    (void)_ui_view_default_input(view, event);
    if (scrollbar_event(bar, EVENT_ENTER, 0, point.x, point.y, part_of(bar, view)) != 0)
        _ui_view_invalidate(view, nullptr);
    // A highlighted bar changes the look of its other parts too, so all its views are redrawn and
    // not just the entered one.
    if (int_of(bar, ATTR_HIGHLIGHT) != 0)
        invalidate_views(bar);
    (void)_ui_help_notify(bar, HELP_ENTER);
    (void)_ui_krn_redraw_overlapping(bar, nullptr);
    return 0;
}

int bar_view_leave(ui_view* view, void* argument)
{
    const db_handle bar = view->component;
    auto* event = static_cast<ui_view_event*>(argument);
    if (inactive(bar) || (event->crossing & CROSSING_DESCENDANT) != 0 || holds_grab(view))
        return 0;
    const ui_point point = bar_bar_point(bar, event);
    // This is read before EVENT_EXIT, which clears the attribute. Read afterwards it would be 0,
    // and the other parts would keep their highlighted look.
    const bool highlighted = int_of(bar, ATTR_HIGHLIGHT) != 0;
    (void)_ui_view_default_input(view, event);
    (void)_ui_help_notify(bar, HELP_LEAVE);
    if (scrollbar_event(bar, EVENT_EXIT, 0, point.x, point.y, part_of(bar, view)) != 0)
        _ui_view_invalidate(view, nullptr);
    if (highlighted)
        invalidate_views(bar);
    (void)_ui_krn_redraw_overlapping(bar, nullptr);
    return 0;
}

int bar_view_motion(ui_view* view, void* argument)
{
    const db_handle bar = view->component;
    auto* event = static_cast<ui_view_event*>(argument);
    if (inactive(bar) || holds_grab(view))
        return 0;
    // The root view covers two page areas, one on each side of the thumb, so moving inside it can
    // change the area under the pointer. A part view is a single area and leaves its state to the
    // default input handling.
    if (view == root_view(bar)) {
        const ui_point point = bar_bar_point(bar, event);
        if (scrollbar_event(bar, EVENT_MOVE, 0, point.x, point.y, PART_TROUGH) != 0) {
            _ui_view_invalidate(view, nullptr);
            (void)_ui_krn_redraw_overlapping(bar, nullptr);
        }
        return 0;
    }
    const int32_t old = view->state;
    (void)_ui_view_default_input(view, event);
    if ((view->state & UI_VIEW_STATE_PRESSED) == 0)
        (void)_ui_help_notify(bar, HELP_MOTION);
    else if (view->state != old)
        _ui_view_invalidate(view, nullptr);
    return 0;
}

int bar_view_left_press(ui_view* view, void* argument)
{
    const db_handle bar = view->component;
    auto* event = static_cast<ui_view_event*>(argument);
    if (inactive(bar))
        return 0;
    // The grab is taken before EVENT_ARM because bar_view_left_drag ignores a view without it. It
    // also keeps the drag and the release coming here when the pointer leaves the view.
    _ui_view_grab(view, 1);
    (void)_ui_view_default_input(view, event);
    _ui_view_invalidate(view, nullptr);
    const ui_point point = bar_bar_point(bar, event);
    (void)scrollbar_event(bar, EVENT_ARM, 0, point.x, point.y, part_of(bar, view));
    (void)_ui_help_notify(bar, HELP_PRESS);
    (void)_ui_krn_redraw_overlapping(bar, nullptr);
    return 0;
}

int bar_view_left_drag(ui_view* view, void* argument)
{
    const db_handle bar = view->component;
    auto* event = static_cast<ui_view_event*>(argument);
    if (inactive(bar) || !holds_grab(view))
        return 0;
    const int32_t old = view->state;
    (void)_ui_view_default_input(view, event);
    const ui_point point = bar_bar_point(bar, event);
    const int answer = scrollbar_event(bar, EVENT_DRAG, 0, point.x, point.y, part_of(bar, view));
    const bool root = view == root_view(bar);
    if ((root && answer != 0) || (!root && view->state != old))
        _ui_view_invalidate(view, nullptr);
    return 0;
}

int bar_view_left_release(ui_view* view, void* argument)
{
    const db_handle bar = view->component;
    auto* event = static_cast<ui_view_event*>(argument);
    if (inactive(bar))
        return 0;
    // A view that scrollbar_synthetic_press found holding the grab gets it back here. The stored
    // pointer is cleared first, so that a later ordinary release does not hand the grab over
    // again.
    if (holds_grab(view)) {
        _ui_view_grab(view, 0);
        if (auto* previous = static_cast<ui_view*>(_ui_attr_retrieve_ptr(bar, ATTR_DEPENDENT_DATA))) {
            (void)_ui_attr_modify_ptr(bar, ATTR_DEPENDENT_DATA, nullptr);
            _ui_view_grab(previous, 1);
        }
    }
    (void)_ui_view_default_input(view, event);
    _ui_view_invalidate(view, nullptr);
    const ui_point point = bar_bar_point(bar, event);
    (void)scrollbar_event(bar, EVENT_DISARM, 0, point.x, point.y, part_of(bar, view));
    (void)_ui_krn_redraw_overlapping(bar, nullptr);
    return 0;
}

int bar_view_middle_press(ui_view* view, void*)
{
    const db_handle bar = view->component;
    if (!inactive(bar) && !holds_grab(view))
        (void)_ui_help_notify(bar, HELP_PRESS);
    return 0;
}

int bar_view_right_press(ui_view* view, void* argument)
{
    const db_handle bar = view->component;
    // A right press during a drag is ignored, so the menu cannot overwrite the anchor the drag is
    // using.
    if (inactive(bar) || holds_grab(view))
        return 0;
    const ui_point point = bar_bar_point(bar, static_cast<ui_view_event*>(argument));
    (void)scrollbar_event(bar, EVENT_RBUTTON_ARM, 0, point.x, point.y, part_of(bar, view));
    (void)_ui_help_notify(bar, HELP_PRESS);
    return 0;
}

// A cancelled press ends like a release: the repeat stops, a dragged thumb settles on its value,
// and the actions fire. The point is given as 0, 0 because disarm_event does not use it.
int view_cancel(ui_view* view, void*)
{
    const db_handle bar = view->component;
    const int32_t part = part_of(bar, view);
    if (part != PART_TROUGH)
        _ui_view_invalidate(view, nullptr);
    (void)scrollbar_event(bar, EVENT_DISARM, 0, 0, 0, part);
    return 0;
}

int bar_view_focus(ui_view* view, void* argument)
{
    const db_handle bar = view->component;
    if (static_cast<ui_view_event*>(argument)->type == UI_EVENT_FOCUS_IN)
        (void)_ui_focus_in(bar);
    else
        (void)_ui_focus_out(bar);
    _ui_view_invalidate(view, nullptr);
    (void)_ui_krn_redraw_overlapping(bar, nullptr);
    return 0;
}

int bar_view_key_down(ui_view* view, void* argument)
{
    const db_handle bar = view->component;
    const int32_t key_code = static_cast<ui_view_event*>(argument)->key;
    // An answer of 0 means the bar did not use the key. Tab then goes to focus traversal and any
    // other key to the general key input.
    if (scrollbar_event(bar, EVENT_KEY, key_code, 0, 0, part_of(bar, view)) == 0) {
        if (key_of(key_code) == KEY_TAB)
            (void)_ui_focus_process_key(bar, key_code);
        else
            _ui_component_key_input(bar, key_code);
    }
    (void)_ui_help_notify(bar, HELP_PRESS);
    return 0;
}

int bar_view_key_up(ui_view* view, void* argument)
{
    const db_handle bar = view->component;
    const int32_t key_code = static_cast<ui_view_event*>(argument)->key;
    // Key code 0 is skipped because disarm_event would take it for a pointer release.
    if (key_code != 0)
        (void)scrollbar_event(bar, EVENT_DISARM, key_code, 0, 0, part_of(bar, view));
    return 0;
}

// The slots are indexed by event number minus 2. Root and part views share these handlers, and
// part_handlers adds the focus and key ones.
void fill_pointer_handlers(ui_view_handler_table& table)
{
    table.slots[UI_EVENT_DRAW - 2] = draw_bar_view;
    table.slots[UI_EVENT_ENTER - 2] = bar_view_enter;
    table.slots[UI_EVENT_MOTION - 2] = bar_view_motion;
    table.slots[UI_EVENT_LEAVE - 2] = bar_view_leave;
    table.slots[UI_EVENT_LEFT_PRESS - 2] = bar_view_left_press;
    table.slots[UI_EVENT_LEFT_DRAG - 2] = bar_view_left_drag;
    table.slots[UI_EVENT_LEFT_RELEASE - 2] = bar_view_left_release;
    table.slots[UI_EVENT_MIDDLE_PRESS - 2] = bar_view_middle_press;
    table.slots[UI_EVENT_RIGHT_PRESS - 2] = bar_view_right_press;
    table.slots[UI_EVENT_CANCEL - 2] = view_cancel;
}

// ---- The popup menu ------------------------------------------------------------------------------

struct menu_item {
    const char* name;
    int32_t class_id;
    // These labels are used when the message file gives no translation.
    const char16_t* horizontal;
    const char16_t* vertical;
    int32_t horizontal_message;
    int32_t vertical_message;
    // The code is handed to item_callback: ITEM_SCROLL_HERE, or the number of the key the item
    // stands for.
    int32_t horizontal_code;
    int32_t vertical_code;
};

// make_items registers no callback for separators, so this value does not reach item_callback.
constexpr int32_t SEPARATOR = -1;

// The index of a row is its slot in the menu. Scroll Here must stay first, because
// scrollbar_popup_menu looks it up in slot 0. A vertical bar has its maximum at the top, so Top
// sends End, while Left Edge sends Home.
const menu_item s_items[] = {
    {".ScrollBarHere", KRN_CLASS_PUSH_BUTTON, u"Scroll Here", u"Scroll Here", 131, 131, ITEM_SCROLL_HERE,
     ITEM_SCROLL_HERE},
    {".ScrollBarSep1", KRN_CLASS_SEPARATOR, nullptr, nullptr, 0, 0, SEPARATOR, SEPARATOR},
    {".ScrollBarEnd1", KRN_CLASS_PUSH_BUTTON, u"Left Edge", u"Top", 132, 134, KEY_HOME, KEY_END},
    {".ScrollBarEnd2", KRN_CLASS_PUSH_BUTTON, u"Right Edge", u"Bottom", 133, 135, KEY_END, KEY_HOME},
    {".ScrollBarSep2", KRN_CLASS_SEPARATOR, nullptr, nullptr, 0, 0, SEPARATOR, SEPARATOR},
    {".ScrollBarPage1", KRN_CLASS_PUSH_BUTTON, u"Page Left", u"Page Up", 136, 138, KEY_PAGE_DOWN, KEY_PAGE_UP},
    {".ScrollBarPage2", KRN_CLASS_PUSH_BUTTON, u"Page Right", u"Page Down", 137, 139, KEY_PAGE_UP, KEY_PAGE_DOWN},
    {".ScrollBarSep3", KRN_CLASS_SEPARATOR, nullptr, nullptr, 0, 0, SEPARATOR, SEPARATOR},
    {".ScrollBarScroll1", KRN_CLASS_PUSH_BUTTON, u"Scroll Left", u"Scroll Up", 140, 142, KEY_DOWN, KEY_UP},
    {".ScrollBarScroll2", KRN_CLASS_PUSH_BUTTON, u"Scroll Right", u"Scroll Down", 141, 143, KEY_UP, KEY_DOWN},
};
constexpr int32_t ITEM_COUNT = 10;
static_assert(std::size(s_items) == ITEM_COUNT);

const char16_t* item_label(const menu_item& item, bool vertical)
{
    const int32_t message = vertical ? item.vertical_message : item.horizontal_message;
    const char16_t* text = nullptr;
    // The message number fills the low 12 bits, below the class letter and the file number, so it
    // must stay under 4096. Message 131 gives 0x1000000 | 0x44000 | 0x83 = 0x1044083.
    if (msg_translate((MESSAGE_FILE << 20) | (MESSAGE_CLASS << 12) | static_cast<uint32_t>(message), &text) != 0 &&
        text != nullptr)
        return text;
    return vertical ? item.vertical : item.horizontal;
}

// Declared early because make_items registers it, while its definition needs clean_up_menu.
int item_callback(intptr_t data, intptr_t code);

db_handle make_item(db_handle bar, db_handle menu, const char* name, int32_t class_id, int32_t slot)
{
    const char* style = nullptr;
    (void)_ui_attr_retrieve(bar, ATTR_STYLE, &style);
    // Items take over the bar's style, so that they match it inside an application's menu too. The
    // list holds attribute and value pairs and ends with 0.
    const ui_attr_slot list[] = {ATTR_STYLE, reinterpret_cast<intptr_t>(style), ATTR_STYLE_AWARE,
                                 int_of(bar, ATTR_STYLE_AWARE), 0};
    return _ui_krn_create_sub_component(menu, name, class_id, KRN_NO_KEYCLASS, slot, list);
}

void make_items(db_handle bar, db_handle menu)
{
    const bool vertical = is_vertical(bar);
    for (int32_t slot = 0; slot < ITEM_COUNT; ++slot) {
        const menu_item& item = s_items[slot];
        const db_handle made = make_item(bar, menu, item.name, item.class_id, slot);
        // Separators need neither label nor action. An item that could not be made is skipped and
        // the remaining ones are still added.
        if (made == DB_HANDLE_ERROR || item.class_id != KRN_CLASS_PUSH_BUTTON)
            continue;
        (void)_ui_attr_modify_int(made, ATTR_MODAL_OVERRIDE, 0);
        (void)_ui_attr_modify_str(made, ATTR_LABEL, item_label(item, vertical));
        (void)_ui_krn_class_add_action(made, UI_ACTION_ACTIVATE, item_callback, static_cast<intptr_t>(bar),
                                       vertical ? item.vertical_code : item.horizontal_code);
    }
}

void clean_up_menu(db_handle menu)
{
    // The loop starts at the separator slot, so it covers everything prepare_menu adds to an
    // application's menu: slot 10 and the items in 9 to 0. Empty slots are passed over.
    for (int32_t slot = MENU_SEPARATOR_SLOT; slot >= 0; --slot) {
        const db_handle item = _ui_krn_get_sub_component(menu, slot);
        if (item == DB_HANDLE_ERROR)
            continue;
        (void)_ui_krn_mgr_notify_destroy(item);
        (void)_ui_krn_unmanage(item);
        (void)_ui_krn_destroy_sub_tree(item);
    }
    (void)_ui_krn_class_remove_action(menu, UI_ACTION_DELAY, item_callback);
}

// Handles the menu items and the menu's own Close and Delay actions. The data is the bar for
// items, but the menu itself for ITEM_CLOSE and ITEM_CLEAN_UP.
int item_callback(intptr_t data, intptr_t code)
{
    const db_handle target = bar_of(data);
    switch (code) {
    case ITEM_SCROLL_HERE: {
        const int32_t before = int_of(target, ATTR_INTEGER);
        // While the menu is used, this attribute holds the pointer's place along the bar and not
        // an offset within the thumb. scrollbar_popup_menu stored it there.
        const int32_t here = int_of(target, ATTR_SEL_ANCHOR_POS);
        // Half the thumb's length as anchor centres the thumb on the chosen place. A trough of 100
        // with 30 before and 50 after the thumb has a thumb of 20, so the anchor is 10. The place
        // is passed as both x and y, as the drag uses the one along the bar.
        const int32_t anchor =
            (int_of(target, ATTR_MAX_WIDTH) - int_of(target, ATTR_LEFT_POS) - int_of(target, ATTR_RIGHT_POS)) / 2;
        if (scrollbar_drag_thumb(target, here, here, anchor) != before)
            fire_action(target, UI_ACTION_UPDATE);
        return 0;
    }
    // Closing does not destroy the items from within the Close action. The callback removes itself
    // and pushes a Delay action, whose callback then does the clean-up.
    case ITEM_CLOSE:
        (void)_ui_krn_class_remove_action_callback(target, UI_ACTION_CLOSE, item_callback, data, ITEM_CLOSE);
        (void)_ui_krn_class_set_action(target, UI_ACTION_DELAY, item_callback, data, ITEM_CLEAN_UP);
        (void)_ui_krn_push_action_simple(target, UI_ACTION_DELAY);
        return 0;
    case ITEM_CLEAN_UP:
        clean_up_menu(target);
        return 0;
    // The other codes are key numbers and take the same path as a key press.
    default:
        (void)scrollbar_event(target, EVENT_KEY, key_code_of(static_cast<int32_t>(code)), 0, 0, PART_TROUGH);
        return 0;
    }
}

// The menu the bar posts: the application's with the items added, or the
// bar's own, made on first use.
db_handle prepare_menu(db_handle bar)
{
    const char* named = nullptr;
    (void)_ui_attr_retrieve(bar, ATTR_POPUP_MENU, &named);
    // An application's menu gets the items each time it is posted, because they are removed again
    // when it closes. Without a name, the bar falls back on its own menu.
    if (named != nullptr && named[0] != 0) {
        const db_handle menu = _ui_krn_get_popup_menu(bar);
        if (menu == DB_HANDLE_ERROR)
            return DB_HANDLE_ERROR;
        (void)_ui_krn_class_add_action(menu, UI_ACTION_CLOSE, item_callback, static_cast<intptr_t>(menu), ITEM_CLOSE);
        (void)make_item(bar, menu, ".ScrollBarTopSep", KRN_CLASS_SEPARATOR, MENU_SEPARATOR_SLOT);
        make_items(bar, menu);
        return menu;
    }
    // The bar's own menu is its sub-component 0. If it exists, its items were made along with it
    // and must not be added twice.
    db_handle menu = _ui_krn_get_sub_component(bar, 0);
    if (menu != DB_HANDLE_ERROR)
        return menu;
    menu = _ui_krn_create_sub_component(bar, ".ScrollBarPopupMenu", KRN_CLASS_MENU_PANE, comp::popup_menu_keyclass(bar),
                                        0, nullptr);
    if (menu == DB_HANDLE_ERROR)
        return menu;
    make_items(bar, menu);
    return menu;
}

} // namespace

namespace scrollbar {

// The table is built on the first call and shared by all bars, so the handlers find their bar
// through the view.
const ui_view_handler_table& root_handlers()
{
    static const ui_view_handler_table table = [] {
        ui_view_handler_table t{};
        fill_pointer_handlers(t);
        return t;
    }();
    return table;
}

const ui_view_handler_table& part_handlers()
{
    static const ui_view_handler_table table = [] {
        ui_view_handler_table t{};
        fill_pointer_handlers(t);
        t.slots[UI_EVENT_FOCUS_IN - 2] = bar_view_focus;
        t.slots[UI_EVENT_FOCUS_OUT - 2] = bar_view_focus;
        t.slots[UI_EVENT_KEY_DOWN - 2] = bar_view_key_down;
        t.slots[UI_EVENT_KEY_UP - 2] = bar_view_key_up;
        return t;
    }();
    return table;
}

// The phase is reset along with the timer. If it stayed set, scrollbar_post_callback would start a
// new timer after the next Update.
void stop_auto_repeat(db_handle bar)
{
    (void)_ui_attr_modify_int(bar, ATTR_TIMER_TYPE, 0);
    kill_timer(bar, ATTR_SCROLL_TIMER);
}

// The auto-repeat timer is not touched here; stop_auto_repeat ends that one.
void kill_timers(db_handle bar)
{
    kill_timer(bar, ATTR_WHEEL_TIMER);
    kill_timer(bar, ATTR_UPDATE_TIMER);
}

// Returns the key code a press at this point stands for, or 0 where it steps nothing. The point is
// in the bar's own coordinates.
int32_t scrollbar_hit_test(db_handle bar, int32_t x, int32_t y, int32_t part)
{
    const bool vertical = is_vertical(bar);
    const int32_t across = vertical ? x : y;
    const int32_t thickness = int_of(bar, vertical ? ATTR_WIDTH : ATTR_HEIGHT);
    if (across < 0 || across >= thickness)
        return 0;
    // The position attributes are lengths along the bar in either direction: first arrow, trough,
    // second arrow, with the gaps before and after the thumb inside the trough. With 16, 100, 16
    // and gaps of 30 and 50, the page areas are 16 to 45 and 66 to 115, and the thumb lies at 46
    // to 65.
    const int32_t start = int_of(bar, ATTR_TOP_POS);
    const int32_t trough = int_of(bar, ATTR_MAX_WIDTH);
    const int32_t before = int_of(bar, ATTR_LEFT_POS);
    const int32_t after = int_of(bar, ATTR_RIGHT_POS);
    const int32_t end = int_of(bar, ATTR_BOTTOM_POS);
    const int32_t at = vertical ? y : x;
    // The upper bound is excluded, so a point on the border of two areas belongs to just one.
    auto within = [at](int32_t from, int32_t to) { return at >= from && at < to; };
    switch (part) {
    case PART_INCREMENT:
        // The increment arrow is at the top of a vertical bar but at the right end of a horizontal
        // one. The decrement arrow is at the opposite end.
        if (vertical ? within(0, start) : within(start + trough, start + trough + end))
            return key_code_of(KEY_UP);
        return 0;
    case PART_DECREMENT:
        if (vertical ? within(start + trough, start + trough + end) : within(0, start))
            return key_code_of(KEY_DOWN);
        return 0;
    case PART_TROUGH:
        // If the gaps fill the whole trough there is no thumb to page towards, so the trough does
        // not react.
        if (before + after >= trough)
            return 0;
        if (within(start, start + before))
            return key_code_of(vertical ? KEY_PAGE_UP : KEY_PAGE_DOWN);
        if (within(start + trough - after, start + trough))
            return key_code_of(vertical ? KEY_PAGE_DOWN : KEY_PAGE_UP);
        return 0;
    default:
        return 0;
    }
}

// The meaning of the answer depends on the event. For EVENT_KEY, 0 means the key was not used; for
// moving, entering and leaving, nonzero asks the view to redraw.
int scrollbar_event(db_handle bar, int32_t event, int32_t key_code, int32_t x, int32_t y, int32_t part)
{
    switch (event) {
    case EVENT_ARM:
        return arm_event(bar, x, y, part);
    case EVENT_KEY:
        return bar_key_event(bar, key_code);
    case EVENT_DELAY:
        // The phase must change before the step, because the step starts the next timer and that
        // one should last the repeat interval. If the press ended in the meantime, the phase no
        // longer matches and nothing happens.
        if ((int_of(bar, ATTR_TIMER_TYPE) & 3) == TIMER_FIRST_DELAY) {
            (void)_ui_attr_modify_int(bar, ATTR_TIMER_TYPE, TIMER_REPEATING);
            (void)scrollbar_event(bar, EVENT_KEY, key_code, x, y, part);
        }
        return 1;
    case EVENT_DRAG:
        return drag_event(bar, x, y, part);
    case EVENT_DISARM:
        return disarm_event(bar, key_code, part);
    case EVENT_MOVE: {
        (void)_ui_help_notify(bar, HELP_MOTION);
        const int32_t key = scrollbar_hit_test(bar, x, y, part);
        // ATTR_KEY_PRESSED serves here as the area last seen under the pointer, so moving within
        // one area causes no redraw.
        if (key == 0 || key == int_of(bar, ATTR_KEY_PRESSED))
            return 0;
        (void)_ui_attr_modify_int(bar, ATTR_KEY_PRESSED, key);
        return part_of_key_hit(bar, part);
    }
    case EVENT_ENTER:
    case EVENT_EXIT:
        return crossing_event(bar, event, x, y, part);
    case EVENT_RBUTTON_ARM:
        // The repeat is stopped first, so that the value does not go on changing while the menu is
        // open.
        stop_auto_repeat(bar);
        scrollbar_popup_menu(bar, x, y, 0);
        return 1;
    default:
        return 1;
    }
}

void scrollbar_fire(db_handle bar, int32_t code)
{
    // The repeat goes on from here when fire_update answers true. Outside a held press the phase
    // is 0 and start_auto_repeat does nothing.
    if (value::fire_update(bar, code, ATTR_UPDATE_TIMER))
        start_auto_repeat(bar);
}

// Places the thumb at the pointer's pixel and stores the snapped value for it, returning the value
// in force afterwards. The thumb may stand slightly off that value's own place until disarm_event
// lays it out again.
int32_t scrollbar_drag_thumb(db_handle bar, int32_t x, int32_t y, int32_t anchor)
{
    const int32_t left = int_of(bar, ATTR_LEFT_POS);
    const int32_t right = int_of(bar, ATTR_RIGHT_POS);
    const int32_t free = left + right;
    const int32_t start = int_of(bar, ATTR_TOP_POS);
    const bool vertical = is_vertical(bar);
    // Vertical values grow upward, so the distance is counted from the lower end. With height 132,
    // arrows of 16, trough 100, gaps totalling 80, anchor 4 and y 40, it is 80 + 132 + 4 - 16 - 40
    // - 100 = 60. The thumb's top is then 20 below the trough's start, which leaves 60 of the 80.
    const int32_t distance = vertical ? right + left + int_of(bar, ATTR_HEIGHT) + anchor -
                                            int_of(bar, ATTR_BOTTOM_POS) - y - int_of(bar, ATTR_MAX_WIDTH)
                                      : x - start - anchor;
    const value_model model = model_of(bar);
    int32_t value = 0;
    // Without free room the division is skipped. The thumb cannot move then, so the position check
    // below returns the current value.
    if (free > 0) {
        // Adding half of free rounds to the nearest interval. With 50 intervals, page 10 and 80
        // free, a distance of 41 gives (41 * 40 + 40) / 80 = 21. The product is 64-bit to avoid
        // overflow, and a pointer beyond the trough can give an index outside the range.
        const int64_t index = (int64_t{distance} * (model.intervals - model.page) + free / 2) / free;
        value = index_to_value(model, static_cast<int32_t>(std::clamp<int64_t>(index, INT32_MIN, INT32_MAX)));
    }
    value = snap_value(model, value);
    const int32_t position = std::clamp((vertical ? y : x) - anchor, start, start + free);
    // If the thumb stays on its pixel, the value stays too. On a long range one pixel covers many
    // values, and a press without movement would otherwise replace an exact value with a rounded
    // one.
    if (position == start + left)
        return int_of(bar, ATTR_INTEGER);
    (void)_ui_attr_modify_int(bar, ATTR_LEFT_POS, position - start);
    (void)_ui_attr_modify_int(bar, ATTR_RIGHT_POS, start + free - position);
    // An unrealized bar just gets its attributes changed. The rectangle is the thumb alone,
    // spanning the bar's full thickness.
    if (is_realized(bar)) {
        const int32_t thumb = int_of(bar, ATTR_MAX_WIDTH) - free;
        const ui_rect rect = vertical ? ui_rect{0, position, int_of(bar, ATTR_WIDTH), thumb}
                                      : ui_rect{position, 0, thumb, int_of(bar, ATTR_HEIGHT)};
        (void)bar_platform().set_geometry(bar, nullptr, nullptr, nullptr, &rect);
    }
    (void)_ui_attr_modify_int(bar, ATTR_INTEGER, value);
    return value;
}

void scrollbar_popup_menu(db_handle bar, int32_t x, int32_t y, int32_t key_code)
{
    const db_handle menu = prepare_menu(bar);
    if (menu == DB_HANDLE_ERROR)
        return;
    const db_handle here = _ui_krn_get_sub_component(menu, 0);
    // Key code 0 means the menu was asked for with the pointer. The place along the bar is kept
    // for Scroll Here, which is available in this case.
    if (key_code == 0) {
        (void)_ui_attr_modify_int(bar, ATTR_SEL_ANCHOR_POS, along_bar(bar, x, y));
        if (here != DB_HANDLE_ERROR)
            (void)_ui_krn_class_modify(here, ATTR_SENSITIVE, reinterpret_cast<const void*>(intptr_t{1}), 1);
        // If posting fails, the added items are removed at once instead of waiting for the menu's
        // Close action.
        if (_ui_krn_popup_menu_default(bar, menu) == -1)
            (void)item_callback(static_cast<intptr_t>(menu), ITEM_CLEAN_UP);
        return;
    }
    // From the keyboard there is no pointer position to scroll to, so Scroll Here is disabled.
    if (here != DB_HANDLE_ERROR)
        (void)_ui_krn_class_modify(here, ATTR_SENSITIVE, reinterpret_cast<const void*>(intptr_t{0}), 1);
    const ui_view* thumb = part_view(bar, PART_THUMB);
    // The menu is placed at the lower left corner of the thumb, in screen coordinates. Without a
    // visible thumb no location is set.
    if (thumb != nullptr && thumb->width > 0 && thumb->height > 0) {
        int32_t screen_x = 0;
        int32_t screen_y = 0;
        (void)_ui_component_screen_position(bar, &screen_x, &screen_y);
        ui_rect rect = {screen_x + thumb->x, screen_y + thumb->y, thumb->width, thumb->height};
        ui_point point = {rect.x, rect.y + rect.height};
        const ui_attr_slot arguments[] = {reinterpret_cast<intptr_t>(&point), reinterpret_cast<intptr_t>(&rect), 0};
        (void)_ui_krn_do_operation(menu, OP_MENU_SET_LOCATION, arguments);
    }
    (void)_ui_krn_accelerator(menu, key_code);
}

int scrollbar_mousewheel(db_handle bar, int32_t, int32_t, int32_t key_code, int32_t count)
{
    (void)_ui_help_notify(bar, HELP_PRESS);
    const value_model model = model_of(bar);
    const int32_t number = key_of(key_code);
    const int32_t page = std::max(model.page, 1);
    int32_t step = page;
    if (number != KEY_PAGE_UP && number != KEY_PAGE_DOWN) {
        step = std::max(model.line, 1);
        if (count > 1 && int64_t{count} * step > page)
            count = 1;
    }
    const int32_t direction = number == KEY_DOWN || number == KEY_PAGE_DOWN ? -1 : 1;
    const int64_t move = std::clamp<int64_t>(int64_t{direction} * count * step, INT32_MIN, INT32_MAX);
    // At the limit the wheel turn is consumed without any action, and no gesture begins.
    if (!move_by_intervals(bar, static_cast<int32_t>(move)))
        return 1;
    const bool running = timer_of(bar, ATTR_WHEEL_TIMER) != nullptr;
    // The first step that moves the value opens the gesture and fires Arm. Further steps before
    // the timer expires belong to the same gesture and fire no second Arm.
    if (!running) {
        const int32_t duration = _ui_get_double_click_time();
        ui_timer* timer =
            duration > 0 ? _ui_timer_start(duration, wheel_timer_expired, static_cast<intptr_t>(bar), 0) : nullptr;
        (void)_ui_attr_modify_ptr(bar, ATTR_WHEEL_TIMER, timer);
        fire_if_bound(bar, UI_ACTION_ARM);
    }
    if (int_of(bar, ATTR_TRACKING) != 0)
        scrollbar_fire(bar, FIRE_DELAYED_UPDATE);
    // Without a timer to wait on, the gesture ends with its one step.
    if (!running && timer_of(bar, ATTR_WHEEL_TIMER) == nullptr)
        end_wheel_gesture(bar);
    return 1;
}

int scrollbar_action_notify(db_handle bar)
{
    // A wheel gesture still waiting for its timer is finished early, so its closing actions come
    // before the call below. The timer is killed first, as it would otherwise expire later and end
    // the gesture a second time.
    if (timer_of(bar, ATTR_WHEEL_TIMER) != nullptr) {
        kill_timer(bar, ATTR_WHEEL_TIMER);
        end_wheel_gesture(bar);
    }
    scrollbar_fire(bar, 0);
    return 0;
}

int scrollbar_post_callback(db_handle bar, int32_t action, int32_t)
{
    // During a held press the next repeat starts once the Update callbacks have run, so slow
    // callbacks delay the steps instead of letting them pile up.
    if (action == UI_ACTION_UPDATE && int_of(bar, ATTR_TIMER_TYPE) != 0)
        start_auto_repeat(bar);
    return 0;
}

int scrollbar_synthetic_press(db_handle bar, int32_t x, int32_t y)
{
    ui_view* root = root_view(bar);
    if (root == nullptr)
        return -1;
    // The current grab holder is remembered on the bar, and bar_view_left_release gives the grab
    // back to it when the press ends.
    if (ui_view* grabbing = _ui_view_get_grab()) {
        (void)_ui_attr_modify_ptr(bar, ATTR_DEPENDENT_DATA, grabbing);
        // Released with the press it is handling: the views would route a
        // second press of the held button to the pressed view, or drop it.
        _ui_view_grab(nullptr, 0);
    }
    ui_view_event event{};
    event.type = UI_EVENT_LEFT_PRESS;
    event.x = x;
    event.y = y;
    _ui_view_translate_coords(nullptr, root, &event.x, &event.y);
    event.window = _ui_view_root_window(root);
    event.buttons = UI_BUTTON_LEFT;
    event.time = _ui_window_get_message_time();
    // The event is dispatched from the topmost view, so it is routed like a real press and reaches
    // bar_view_left_press through the view under the point.
    _ui_view_dispatch_event(_ui_view_root(root), &event);
    return 0;
}

} // namespace scrollbar
