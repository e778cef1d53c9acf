// This module implements the MZRWindow's input: presses, releases and
// motion on its inner view become the toolkit's button and motion actions,
// with one process-wide record of the last press for double clicks, and
// without _AllowChording a second button is left out while one is held;
// keys on its frame view become Key, with the keys held kept in
// _MZRKeysPressed until their callbacks ran; losing the grab releases the
// button still held. Each goes through the window's fire step, which hands
// it to the library as an event record.
#include <algorithm>
#include <vector>

#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/viewers/internal/freepos_internal.h"
#include "ui/components/viewers/internal/mzrwin_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trace.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_keyproc.h"
#include "ui/platform/plat_input_codes.h"
#include "ui/platform/plat_view.h"

namespace mzrwin {
namespace {

using namespace drawarea;

// _CursorPos button bits.
enum : int32_t { DOUBLE_CLICK = 0x80, KEEP_POSITION = 0x100 };
// A stored _CursorPos of any other length is treated as absent: a key then gets a fresh position
// at the origin, and a lost grab sends no release.
constexpr int32_t CURSOR_POS_COUNT = 10;

// The last press and the buttons still held since, for one window at a time. A component of
// DB_HANDLE_ERROR means nothing is remembered, and a time of 0 means the next press cannot
// complete a double click.
struct press_record {
    db_handle component = DB_HANDLE_ERROR;
    int32_t action = 0;
    int32_t time = 0;
    int32_t x = 0;
    int32_t y = 0;
    // Carried from the press to its release, where it chooses between the activate and the
    // double-click action.
    bool double_click = false;
    int32_t buttons = 0; // held, as _CursorPos marks them
};

press_record& last_press()
{
    static press_record record;
    return record;
}

// Takes an arm or its disarm alike. Any other value, 0 included, comes out as the right button, so
// a caller that may hold an empty record has to test the action first.
int32_t held_bit(int32_t action)
{
    switch (action) {
    case UI_ACTION_L_BUTTON_ARM:
    case UI_ACTION_L_BUTTON_DISARM:
        return HELD_LEFT;
    case UI_ACTION_M_BUTTON_ARM:
    case UI_ACTION_M_BUTTON_DISARM:
        return HELD_MIDDLE;
    default:
        return HELD_RIGHT;
    }
}


int32_t follow_up(int32_t release, bool twice)
{
    switch (release) {
    case UI_ACTION_L_BUTTON_DISARM:
        return twice ? UI_ACTION_L_BUTTON_DBL_CLK : UI_ACTION_L_BUTTON_ACTIVATE;
    case UI_ACTION_M_BUTTON_DISARM:
        return twice ? UI_ACTION_M_BUTTON_DBL_CLK : UI_ACTION_M_BUTTON_ACTIVATE;
    default:
        return twice ? UI_ACTION_R_BUTTON_DBL_CLK : UI_ACTION_R_BUTTON_ACTIVATE;
    }
}

// Dialogs opened in answer to the user's input belong to the window's.
void claim_default_parent(db_handle window)
{
    const db_handle dialog = _ui_krn_get_device(window);
    if (dialog != DB_HANDLE_ERROR)
        (void)_ui_krn_set_default_parent_device(dialog);
}

} // namespace

// Settles focus and the default parent first, then decides whether this press completes a double
// click, records it, and fires the arm with _CursorPos already filled in.
void pointer_press(db_handle window, int32_t action, int32_t time, int32_t key_code, int32_t x, int32_t y)
{
    _ui_krn_notify_focus_of_action(window);
    claim_default_parent(window);
    if (flag(window, ATTR_KEYBOARD_INPUT))
        (void)_ui_focus_set(window);
    (void)_ui_help_notify(window, HELP_PRESS);
    press_record& last = last_press();
    // A double click needs the same window, the same button and a recorded time. With left presses
    // at times 1000, 1200 and 1400, close enough together, the second is the double click and sets
    // the time to 0, so the third starts a new pair instead of making another double click.
    const bool twice = last.component == window && last.action == action && last.time != 0 &&
                       _ui_is_double_click(static_cast<uint32_t>(last.time), last.x, last.y,
                                           static_cast<uint32_t>(time), x, y) == 1;
    int32_t state = 0;
    if (twice) {
        last.double_click = true;
        last.time = 0;
        state |= DOUBLE_CLICK;
    } else {
        last.double_click = false;
    }
    // Bits recorded for another window do not count here; the assignment below replaces them with
    // this window's.
    const int32_t before = last.component == window ? last.buttons : 0;
    // The record keeps the first button's action, which is how pointer_release later recognises
    // the release of the left-out button and drops it too.
    if (!flag(window, ATTR_ALLOW_CHORDING) && before != 0)
        return;
    // After a double click the record stays, because its time must remain 0; otherwise it is
    // replaced whole, with the buttons already down carried over.
    if (!twice)
        last = {window, action, time, x, y, false, before};
    // Set before _CursorPos is built, so the arm reports its own button as held; a release clears
    // its bit first and reports it as up.
    last.buttons = before | held_bit(action);
    (void)build_cursor_pos(window, x, y, key_code, state | last.buttons, time);
    (void)fire(window, action, false);
}

// Fires the disarm and, when that succeeds with the pointer inside, the activate or double-click
// action after it.
void pointer_release(db_handle window, int32_t action, int32_t time, int32_t key_code, int32_t x, int32_t y)
{
    drag_disarm();
    press_record& last = last_press();
    // Only this button's bit goes, so with chording the others stay held and still show in
    // _CursorPos.
    if (last.component == window)
        last.buttons &= ~held_bit(action);
    // Without chording, only the release that matches the recorded press passes. Left down, right
    // down, right up: the record still holds the left arm, whose disarm is not the right one, so
    // the right release ends here.
    if (!flag(window, ATTR_ALLOW_CHORDING) && (last.component != window || disarm_of(last.action) != action)) {
        last.double_click = false;
        return;
    }
    const bool inside = build_cursor_pos(window, x, y, key_code, last.buttons, time);
    // The record is tested again after fire because it is shared: if it was reset or taken over by
    // another window meanwhile, no click follows.
    if (fire(window, action, false) == 0 && last.component == window && inside)
        (void)_ui_krn_fire_action(window, follow_up(action, last.double_click));
    (void)_ui_help_notify(window, HELP_PRESS);
    if (inside)
        (void)_ui_help_notify(window, HELP_MOTION);
    last.double_click = false;
}

void pointer_move(db_handle window, int32_t action, int32_t time, int32_t key_code, int32_t x, int32_t y)
{
    // Any result but -1 means the motion is not reported to the window at all.
    if (drag_check_start(window, x, y) != -1)
        return;
    press_record& last = last_press();
    int32_t buttons = last.component == window ? last.buttons : 0;
    // Without chording, motion shows just the button whose press was recorded, in line with the
    // presses that were let through.
    if (!flag(window, ATTR_ALLOW_CHORDING) && buttons != 0)
        buttons = held_bit(last.action);
    (void)build_cursor_pos(window, x, y, key_code, buttons, time);
    // Help follows the pointer only when fire returned 0; enter and leave have their own kinds,
    // and all else counts as motion.
    if (fire(window, action, false) == 0) {
        const int32_t help = action == UI_ACTION_ENTER ? HELP_ENTER : action == UI_ACTION_EXIT ? HELP_LEAVE
                                                                                              : HELP_MOTION;
        (void)_ui_help_notify(window, help);
    }
}

namespace {

// ---- Keys -------------------------------------------------------------------------------------------

std::vector<int32_t> keys_held(db_handle window)
{
    // The result is a copy, so it stays usable while the attribute is rewritten; an empty or
    // unreadable list gives an empty vector.
    const int32_t* keys = nullptr;
    const int32_t count = ints_of(window, ATTR_KEYS_PRESSED, &keys);
    return count > 0 && keys != nullptr ? std::vector<int32_t>(keys, keys + count) : std::vector<int32_t>{};
}

void store_keys_held(db_handle window, const std::vector<int32_t>& keys)
{
    (void)_ui_attr_modify(window, ATTR_KEYS_PRESSED, keys.data(), static_cast<int32_t>(keys.size()));
}

// The key code in _CursorPos, the position kept; a window that has none
// yet takes the key at its origin.
void store_key_in_cursor_pos(db_handle window, int32_t key_code)
{
    const int32_t* previous = nullptr;
    if (ints_of(window, ATTR_CURSOR_POS, &previous) != CURSOR_POS_COUNT || previous == nullptr) {
        (void)build_cursor_pos(window, 0, 0, key_code, 0, 0);
        return;
    }
    int32_t values[CURSOR_POS_COUNT];
    std::copy(previous, previous + CURSOR_POS_COUNT, values);
    // Index 2 is the key code; the other nine values go back as they were read.
    values[2] = key_code;
    (void)_ui_attr_modify(window, ATTR_CURSOR_POS, values, CURSOR_POS_COUNT);
}

// The key as the window's Key: true when it took it.
bool translate_key(db_handle window, int32_t key_code)
{
    // The low 24 bits tell the key itself: 0x01000041 leaves 0x41 and is a real key, while
    // 0x01000000 leaves 0 and is modifiers alone.
    const bool modifiers_only = (key_code & 0xFFFFFF) == 0;
    // Keyboard input must be on in either case. A real key is then wanted if the window has its
    // callbacks on or a Key action set; modifiers alone need the Key action.
    const bool wanted = flag(window, ATTR_KEYBOARD_INPUT) &&
                        ((!modifiers_only && flag(window, ATTR_MZR_CALLBACKS)) ||
                         _ui_krn_action_is_set(window, UI_ACTION_KEY) == 1);
    if (!wanted) {
        // An unwanted Tab is still used up here to move the focus; other unwanted keys return
        // false, and frame_key hands them to the component.
        if (ui_key_number(static_cast<uint32_t>(key_code)) != UI_KEY_TAB)
            return false;
        (void)_ui_help_notify(window, HELP_PRESS);
        (void)_ui_focus_process_key(window, key_code);
        return true;
    }
    _ui_krn_notify_focus_of_action(window);
    claim_default_parent(window);
    std::vector<int32_t> keys = keys_held(window);
    keys.push_back(key_code);
    store_keys_held(window, keys);
    // _LastKey names the key at the front of the list, so a key that arrives behind another leaves
    // it alone; after_key_callbacks moves it on.
    if (keys.size() == 1)
        (void)_ui_attr_modify_int(window, ATTR_LAST_KEY, key_code);
    store_key_in_cursor_pos(window, key_code);
    // The key being delivered is _KeyPressed while it goes out; the first
    // key held is again afterwards, as its callbacks expect.
    (void)_ui_attr_modify_int(window, ATTR_KEY_PRESSED, key_code);
    // Modifiers alone fire the Key action directly instead of going through fire, and their entry
    // stays in the list on return.
    if (modifiers_only) {
        (void)_ui_krn_fire_action(window, UI_ACTION_KEY);
        return true;
    }
    const bool delivered = fire(window, UI_ACTION_KEY, false) == 0;
    // Read afresh, since the list may have changed during fire and writing back the earlier copy
    // would undo that.
    keys = keys_held(window);
    // A key that was not delivered is taken off again if it is still the last one. With 65 held
    // and 66 failing, the list returns to 65 alone and _KeyPressed to 65.
    if (!delivered && !keys.empty() && keys.back() == key_code)
        keys.pop_back();
    store_keys_held(window, keys);
    if (!keys.empty())
        (void)_ui_attr_modify_int(window, ATTR_KEY_PRESSED, keys.front());
    // True even when delivery failed, so the key is not also handed to the component.
    return true;
}

// ---- The inner view's handlers ------------------------------------------------------------------

const ui_view_event* event_of(void* argument)
{
    return static_cast<const ui_view_event*>(argument);
}

int inner_press(ui_view* view, void* argument, int32_t action)
{
    const db_handle window = view->component;
    if (!sensitive(window))
        return 0;
    const ui_view_event* event = event_of(argument);
    // The grab comes before the press is processed, because inner_release ignores a release unless
    // this view holds it.
    _ui_view_grab(view, 1);
    const ui_point at = freepos::view_point(view, event);
    pointer_press(window, action, event->time, event->key, at.x, at.y);
    return 0;
}

int inner_release(ui_view* view, void* argument, int32_t action)
{
    const db_handle window = view->component;
    // Once the grab is gone, grab_removed has dealt with the held button, so a late release must
    // not fire a second disarm.
    if (!sensitive(window) || _ui_view_get_grab() != view)
        return 0;
    const ui_view_event* event = event_of(argument);
    // The grab is kept while another recorded button is down. This button's bit is masked out here
    // because pointer_release clears it only afterwards.
    if (last_press().component != window || (last_press().buttons & ~held_bit(action)) == 0)
        _ui_view_grab(view, 0);
    const ui_point at = freepos::view_point(view, event);
    pointer_release(window, action, event->time, event->key, at.x, at.y);
    return 0;
}

int inner_left_press(ui_view* view, void* argument)
{
    return inner_press(view, argument, UI_ACTION_L_BUTTON_ARM);
}
int inner_middle_press(ui_view* view, void* argument)
{
    return inner_press(view, argument, UI_ACTION_M_BUTTON_ARM);
}
int inner_right_press(ui_view* view, void* argument)
{
    return inner_press(view, argument, UI_ACTION_R_BUTTON_ARM);
}
int inner_left_release(ui_view* view, void* argument)
{
    return inner_release(view, argument, UI_ACTION_L_BUTTON_DISARM);
}
int inner_middle_release(ui_view* view, void* argument)
{
    return inner_release(view, argument, UI_ACTION_M_BUTTON_DISARM);
}
int inner_right_release(ui_view* view, void* argument)
{
    return inner_release(view, argument, UI_ACTION_R_BUTTON_DISARM);
}

int inner_motion(ui_view* view, void* argument)
{
    const db_handle window = view->component;
    // With native input the library's own windows report the pointer.
    if (!sensitive(window) || (library_window(window) != nullptr && library_windows_report_pointer(window)))
        return 0;
    const ui_view_event* event = event_of(argument);
    // Plain motion and the three drag events all become a move; the held buttons come from the
    // press record, not from the event type.
    int32_t action = UI_ACTION_MOVE;
    if (event->type == UI_EVENT_ENTER || event->type == UI_EVENT_LEAVE) {
        // A crossing the grab caused is no crossing of the pointer.
        if (event->crossing != 0)
            return 0;
        action = event->type == UI_EVENT_ENTER ? UI_ACTION_ENTER : UI_ACTION_EXIT;
    }
    const ui_point at = freepos::view_point(view, event);
    pointer_move(window, action, event->time, event->key, at.x, at.y);
    return 0;
}

int inner_cancel(ui_view* view, void*)
{
    grab_removed(view->component);
    return 0;
}

} // namespace

// Fires the disarm for the recorded button if it is still down, then drops the record and the
// gesture state. Other buttons held by chording get no disarm of their own.
void grab_removed(db_handle window, bool report_motion)
{
    (void)_ui_attr_modify_int(window, ATTR_GRABBED, 0);
    drag_disarm();
    press_record& last = last_press();
    const int32_t* position = nullptr;
    // The test for action 0 matters because held_bit would read it as the right button.
    if (last.component == window && last.action != 0 && (last.buttons & held_bit(last.action)) != 0 &&
        ints_of(window, ATTR_CURSOR_POS, &position) == CURSOR_POS_COUNT) {
        last.buttons &= ~held_bit(last.action);
        // The release comes where the press was seen last, whatever the
        // pointer did since.
        const bool inside = build_cursor_pos(window, 0, 0, 0, KEEP_POSITION | last.buttons, 0);
        (void)fire(window, disarm_of(last.action), true);
        (void)_ui_help_notify(window, HELP_PRESS);
        if (inside && report_motion)
            (void)_ui_help_notify(window, HELP_MOTION);
    }
    // Without this, stale button bits would make a window without chording refuse its next press,
    // and that press could pair up as a double click.
    if (last.component == window)
        last = press_record{};
    // The gesture state is shared by the process, so it is cleared whichever window started it.
    end_gesture();
}

void frame_key(db_handle window, int32_t key_code)
{
    if (key_code == 0)
        return;
    ui_view* inner = inner_view(window);
    // While the pointer is grabbed, Esc breaks off the drag and is used up; other keys are dropped
    // unless key chording is allowed.
    if (inner != nullptr && _ui_view_get_grab() == inner) {
        if (ui_key_number(static_cast<uint32_t>(key_code)) == UI_KEY_ESC) {
            // Released first, so that the button's real release later finds no grab and is
            // ignored.
            _ui_view_grab(inner, 0);
            grab_removed(window);
            return;
        }
        if (!flag(window, ATTR_ALLOW_KEY_CHORDING))
            return;
    }
    if (!translate_key(window, key_code))
        _ui_component_key_input(window, key_code);
}

// Takes the finished key off the list, makes the next one current, and passes the finished key on
// if it was left unchanged.
void after_key_callbacks(db_handle window)
{
    // Both values are read before the list moves on. With 65 and 66 held, _KeyPressed and _LastKey
    // become 66 below, yet the final test still concerns 65; had a callback set _KeyPressed to 0,
    // nothing would be passed on.
    const int32_t key_code = int_or(window, ATTR_KEY_PRESSED, 0);
    const int32_t last_key = int_or(window, ATTR_LAST_KEY, 0);
    std::vector<int32_t> keys = keys_held(window);
    if (!keys.empty() && keys.front() == last_key) {
        keys.erase(keys.begin());
        store_keys_held(window, keys);
        if (!keys.empty()) {
            (void)_ui_attr_modify_int(window, ATTR_KEY_PRESSED, keys.front());
            (void)_ui_attr_modify_int(window, ATTR_LAST_KEY, keys.front());
        }
    }
    // A key no callback took (or changed) is the dialog's to use.
    if (key_code != 0 && key_code == last_key && _ui_krn_trail_is_playing() == 0)
        pass_key_on(window, key_code);
}

// Gives 0 for anything that is not an arm, so an empty record matches no release.
int32_t disarm_of(int32_t arm)
{
    switch (arm) {
    case UI_ACTION_L_BUTTON_ARM:
        return UI_ACTION_L_BUTTON_DISARM;
    case UI_ACTION_M_BUTTON_ARM:
        return UI_ACTION_M_BUTTON_DISARM;
    case UI_ACTION_R_BUTTON_ARM:
        return UI_ACTION_R_BUTTON_DISARM;
    default:
        return 0;
    }
}

ui_view_handler_table inner_handlers_with(UiViewHandlerFn* draw)
{
    return comp::view_handlers({
        {UI_EVENT_DRAW, draw},
        {UI_EVENT_ENTER, inner_motion},
        {UI_EVENT_MOTION, inner_motion},
        {UI_EVENT_LEAVE, inner_motion},
        {UI_EVENT_LEFT_DRAG, inner_motion},
        {UI_EVENT_MIDDLE_DRAG, inner_motion},
        {UI_EVENT_RIGHT_DRAG, inner_motion},
        {UI_EVENT_LEFT_PRESS, inner_left_press},
        {UI_EVENT_MIDDLE_PRESS, inner_middle_press},
        {UI_EVENT_RIGHT_PRESS, inner_right_press},
        {UI_EVENT_LEFT_RELEASE, inner_left_release},
        {UI_EVENT_MIDDLE_RELEASE, inner_middle_release},
        {UI_EVENT_RIGHT_RELEASE, inner_right_release},
        {UI_EVENT_CANCEL, inner_cancel},
        {UI_EVENT_TOUCH, gesture_event},
        {UI_EVENT_PAN, gesture_event},
        {UI_EVENT_ZOOM, gesture_event},
        {UI_EVENT_ROTATE, gesture_event},
        {UI_EVENT_TWO_FINGER_TAP, gesture_event},
        {UI_EVENT_PRESS_AND_TAP, gesture_event},
    });
}

// Drops the record without firing a disarm: the next press counts as a single click with no
// buttons held before it.
void forget_last_press()
{
    last_press() = press_record{};
}

} // namespace mzrwin
