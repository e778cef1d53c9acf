// This module implements how a CascadeButton takes input: its view's
// pointer, key and focus events turned into the posting steps (hover with
// MenuOpen, presses on the body or the arrow part, releases in the posted
// menu, the menu's tracking while its pointer grab runs), the keys of a
// stand-alone button and of an item, the key protocol a MenuPane speaks
// with its highlighted item, and mnemonics.
#include <cstddef>
#include <string>
#include <vector>

#include "coretools/services/ct_action_queue.h"
#include "ui/components/buttons/internal/button_internal.h"
#include "ui/components/menus/internal/cascade_internal.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/menus/internal/menu_pane_internal.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_keyproc.h"
#include "ui/loop/loop_popup.h"
#include "ui/platform/plat_drag.h"
#include "ui/platform/plat_view.h"
#include "ui/platform/plat_wnd.h"
#include "ui/style/style.h"

namespace cascade {
using namespace btn;

namespace {

// KEY_ESC and KEY_SPACE are compared with the result of key_number, not with a whole key word: a
// key word of 0x00010000 has the number 1 and so is Esc.
constexpr int32_t KEY_ESC = 1;
constexpr int32_t KEY_SPACE = 32;
// This bit is tested on the whole key word. It lies above the byte that key_number takes out, so
// Alt does not change a key's number.
constexpr uint32_t KEY_ALT = 1u << 26;

// The process-wide input state.
struct input_state {
    // The button that hover_switch last opened in place of another. It is kept so that the button
    // can be deselected once the pointer moves on or it loses the focus.
    db_handle hover = DB_HANDLE_ERROR;
    // Set by a press and cleared by the release. event_tracking asks through it whether the
    // pointer has moved far enough to start a drag.
    db_handle drag_candidate = DB_HANDLE_ERROR;
    // Read together with last_time by double_click_test. A last_time of 0 means that no press is
    // waiting for its second one.
    db_handle last_press = DB_HANDLE_ERROR;
    int32_t last_time = 0;
    // A recognised double click whose callbacks have not run yet; fire_pending_double_click clears
    // it.
    bool double_click = false;
};

input_state& inputs()
{
    static input_state s_state;
    return s_state;
}

int32_t key_number(int32_t key)
{
    // The key number sits in bits 16 to 23. Alt+Space arrives as 0x04200000: shifted right by 16
    // it is 0x0420, and the mask leaves 0x20, which is 32 or KEY_SPACE.
    return (key >> 16) & 0xFF;
}

bool blocked(db_handle button)
{
    return int_or(button, ATTR_USER_INPUT, 0) != 0;
}

bool ignores_input(db_handle button)
{
    // A split button with one sensitive part still takes input, so code that acts on a part has to
    // test that part's own sensitivity as well.
    return !menu_part_sensitive(button) && !body_sensitive(button);
}

void view_point(ui_view* view, const void* argument, int32_t* x, int32_t* y)
{
    const auto* event = static_cast<const ui_view_event*>(argument);
    *x = event->x;
    *y = event->y;
    _ui_view_translate_coords(view, nullptr, x, y);
}

void screen_point(db_handle button, int32_t x, int32_t y, int32_t* sx, int32_t* sy)
{
    // Adds the button's screen origin: with the button at (100, 50), the point (5, 7) becomes
    // (105, 57). event_tracking does the reverse.
    int32_t bx = 0;
    int32_t by = 0;
    (void)_ui_component_screen_position(button, &bx, &by);
    *sx = bx + x;
    *sy = by + y;
}

int32_t pointer_part(db_handle button, int32_t x, int32_t y)
{
    // There is no answer for "neither part": whatever on_body rejects counts as the arrow. Callers
    // that care whether the point is on the button at all test the bounds themselves.
    return on_body(button, x, y) ? PART_BODY : PART_ARROW;
}

void show_part_help(db_handle button, int32_t part)
{
    const char16_t* text =
        wide_text_or_null(button, part == PART_ARROW ? ATTR_CASCADE_HELP_TEXT : ATTR_DEFAULT_HELP_TEXT);
    // With no text, or an empty one, for the part, the help text set earlier stays in place.
    if (text == nullptr || text[0] == 0)
        return;
    (void)_ui_attr_modify(button, ATTR_HELP_TEXT, text, 1);
}

void fire_if_wanted(db_handle button, int32_t action)
{
    // The action fires when it has callbacks and the dialog accepts input at the moment; both must
    // answer exactly 1, so an error answer counts as no.
    if (_ui_krn_action_is_set(button, action) == 1 && _ui_dialog_accepts_input(button) == 1)
        (void)_ui_krn_fire_action(button, action);
}

// Returns 1 when the button must be redrawn, which cascade_view_enter then does. The part under
// the pointer is stored in ATTR_DISPLAY_FLAGS, where event_motion and event_leave look for it.
int event_enter(db_handle button, int32_t x, int32_t y)
{
    if (blocked(button))
        return 0;
    // An item of a menu is merely highlighted here: no Enter action, no part tracking and no hover
    // opening, unless gallery events are switched on.
    if (in_menu(button) && _ui_krn_menu_gallery_events() == 0) {
        if (!flag(button, ATTR_HIGHLIGHT))
            (void)modify_int(button, ATTR_HIGHLIGHT, 1);
        return 0;
    }
    fire_if_wanted(button, UI_ACTION_ENTER);
    const int32_t part = pointer_part(button, x, y);
    // With MenuOpen the hover itself selects the button, which can lead to its menu being posted;
    // event_leave undoes this.
    if (flag(button, ATTR_MENU_OPEN)) {
        int32_t sensitivity = 0;
        (void)menu_select(button, 1, &sensitivity, 0, 0, 0, 1);
    }
    (void)_ui_attr_modify_int(button, ATTR_DISPLAY_FLAGS, part);
    // No enter notice is sent for help while the button's own menu is posted.
    if (!posted_by(button, child_menu(button)))
        (void)_ui_help_notify(button, HELP_ENTER);
    show_part_help(button, part);
    // The body is compared in the hot state and the arrow in the hover state, so a style that
    // draws the state like the normal one costs no redraw.
    return state_changes_look(button, part == PART_BODY ? STATE_HOT : STATE_HOVER);
}

int event_leave(db_handle button)
{
    // Unlike event_enter, a blocked button comes in here too: one that was blocked after it had
    // been highlighted must still lose its highlight when the pointer goes.
    if ((in_menu(button) && _ui_krn_menu_gallery_events() == 0) || blocked(button)) {
        if (flag(button, ATTR_HIGHLIGHT))
            (void)modify_int(button, ATTR_HIGHLIGHT, 0);
        return 0;
    }
    fire_if_wanted(button, UI_ACTION_EXIT);
    if (flag(button, ATTR_MENU_OPEN)) {
        // Timer 0 is the pending posting of a menu. It is stopped before the highlight goes, so
        // that the menu does not open after the pointer has left.
        kill_timer_of(0, button);
        (void)modify_int(button, ATTR_HIGHLIGHT, 0);
        (void)_ui_attr_modify_int(button, ATTR_IN_CALLBACK, 0);
    }
    // The pointer is already off the button, so its position can't tell the part. The part that
    // enter or motion stored last is used, and the body if there is none.
    const int32_t part = int_or(button, ATTR_DISPLAY_FLAGS, PART_BODY);
    return state_changes_look(button, part == PART_ARROW ? STATE_HOVER : STATE_HOT);
}

int event_motion(db_handle button, int32_t x, int32_t y)
{
    // Just a split button that shows an arrow has two parts to tell apart. An arrow size that is
    // not set reads as -1 and ends the work here.
    if (!flag(button, ATTR_ALLOW_ACTIVATE) || int_or(button, ATTR_CASCADE_ARROW_SIZE, -1) < 0 || blocked(button))
        return 0;
    const int32_t part = pointer_part(button, x, y);
    // Motion within one part changes nothing. Help text and look are updated when the pointer
    // crosses between body and arrow.
    if (part == int_or(button, ATTR_DISPLAY_FLAGS, 0))
        return 0;
    (void)_ui_attr_modify_int(button, ATTR_DISPLAY_FLAGS, part);
    show_part_help(button, part);
    return state_changes_look(button, part == PART_BODY ? STATE_HOT : STATE_HOVER);
}

void arm_drag(db_handle button, int32_t x, int32_t y)
{
    // The button is remembered as well as armed, because later motion reaches event_tracking,
    // which needs to know whose drag to test.
    inputs().drag_candidate = button;
    (void)uiplat::_ui_dnd_arm(button, x, y, nullptr);
}

// A second press on the button within the double-click time, when the
// button has LButtonDblClk callbacks, leaves the double click pending for
// the next release or close; any other press is remembered (record).
void double_click_test(db_handle button, int32_t time, bool record)
{
    input_state& state = inputs();
    // With a double-click time of 500, a press at 1000 and another at 1400 on the same button are
    // 400 apart and make a double click. A press at 1600 instead would be 600 apart and count as a
    // new first press.
    if (state.last_press == button && state.last_time != 0 &&
        time - state.last_time <= _ui_get_double_click_time() &&
        _ui_krn_action_is_set(button, UI_ACTION_L_BUTTON_DBL_CLK) == 1) {
        state.double_click = true;
        // Setting the time to 0 uses up the pair, so a quick third press starts a new count rather
        // than making a second double click with the second one.
        state.last_time = 0;
        return;
    }
    // Callers pass false for presses that may complete a double click but must not begin one, such
    // as a press over a gallery.
    if (record) {
        state.last_press = button;
        state.last_time = time;
    }
}

void fire_pending_double_click(db_handle button)
{
    if (!inputs().double_click)
        return;
    // The mark is cleared before the callbacks run, so input handled from inside a callback can't
    // fire the same double click again.
    inputs().double_click = false;
    (void)_ui_krn_fire_action(button, UI_ACTION_L_BUTTON_DBL_CLK);
}

int event_press(db_handle button, int32_t x, int32_t y, int32_t time)
{
    // The body counts as a part of its own on a split button that has an arrow and stands outside
    // a menu. In the other cases the whole button is treated as the part that opens the menu.
    const bool split_body = flag(button, ATTR_ALLOW_ACTIVATE) && int_or(button, ATTR_CASCADE_ARROW_SIZE, -1) >= 0 &&
                            !in_menu(button) && on_body(button, x, y);
    if (!split_body) {
        if (menu_part_sensitive(button)) {
            // The press is noted before the menu is posted. Once the view holds the grab, the next
            // press arrives in event_press_posted, which compares itself with this one.
            double_click_test(button, time, true);
            (void)select_and_post(button, true);
        }
    } else if (body_sensitive(button)) {
        (void)_ui_attr_modify_int(button, ATTR_CASCADE_BUTTON_PRESSED, 1);
        (void)_ui_attr_modify_int(button, ATTR_VALUE_CHANGED, 1);
        // A press on the body just shows the button pressed. The activation waits for
        // event_release, so the user can still move off the button and let go without activating
        // it.
        redraw(button);
        double_click_test(button, time, true);
    }
    arm_drag(button, x, y);
    return 0;
}

// A press while the menu is posted and the view holds the grab. The
// double-click test comes first: a press that closes the menu fires a
// pending double click at once, as its release may reach another view.
int event_press_posted(db_handle button, int32_t x, int32_t y, int32_t time)
{
    // The press is recorded just while the menu is really posted; otherwise it can complete a
    // double click but not begin one.
    double_click_test(button, time, posted_by(button, child_menu(button)));
    // The posted mark is cleared when close answers 1, while the highlight goes in either case.
    // The answer is handed back because the outside press stores it as the permission to replay.
    const auto close_now = [button] {
        const int closed = close(button, 1);
        if (closed == 1)
            (void)set_posted(button, 0);
        (void)modify_int(button, ATTR_HIGHLIGHT, 0);
        // This comes last, so the double-click callbacks find the menu already closed.
        fire_pending_double_click(button);
        return closed;
    };
    const int32_t width = int_or(button, ATTR_WIDTH, 0);
    const int32_t height = int_or(button, ATTR_HEIGHT, 0);
    // The bounds are half open: a button 80 wide takes x from 0 to 79, and x equal to 80 is
    // outside.
    const bool on_button = x >= 0 && y >= 0 && x < width && y < height;
    // A press on the body of an open split button arms it as event_press does, and the release
    // then activates it. The menu stays open unless this press completes a double click.
    if (on_button && flag(button, ATTR_ALLOW_ACTIVATE) && on_body(button, x, y) && body_sensitive(button)) {
        (void)_ui_attr_modify_int(button, ATTR_CASCADE_BUTTON_PRESSED, 1);
        (void)_ui_attr_modify_int(button, ATTR_VALUE_CHANGED, 1);
        // The second press on the title of the open menu closes it.
        if (inputs().double_click)
            (void)close_now();
    } else if (!on_button) {
        // A press outside both the button and its menu closes the menu.
        const db_handle menu = child_menu(button);
        int32_t sx = 0;
        int32_t sy = 0;
        screen_point(button, x, y, &sx, &sy);
        int32_t inside = 0;
        int32_t on_item = 0;
        // The addresses of inside and on_item travel as integers in the slots, and the menu writes
        // its answers through them during the call. The locals must therefore stay alive until the
        // operation returns.
        const ui_attr_slot hit[] = {sx, sy, static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(&inside)),
                                    static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(&on_item)), 1};
        // Without a menu nobody writes to inside, so it stays 0 and the press is handled as one
        // outside.
        if (menu != DB_HANDLE_ERROR)
            (void)_ui_krn_class_do_operation(menu, OP_HIT_TEST, const_cast<ui_attr_slot*>(hit));
        if (inside == 0)
            (void)_ui_attr_modify_int(button, ATTR_CASCADE_ALLOW_REPLAY, close_now());
    } else if (!flag(button, ATTR_ALLOW_ACTIVATE) || inputs().double_click) {
        // A second press on a plain button, or on the title of the open
        // menu within the double-click time, closes its menu.
        (void)close_now();
    }
    (void)_ui_attr_modify_int(button, ATTR_CASCADE_STATUS, 0);
    return 0;
}

// Position (-1, -1) is not a place: cascade_view_left_release passes it for a release on the
// button while the menu is posted. It moves a nonzero ATTR_CASCADE_STATUS to 2, and
// event_release_in_menu then ignores the next release it gets.
int event_release(db_handle button, int32_t x, int32_t y)
{
    inputs().drag_candidate = DB_HANDLE_ERROR;
    // The pressed mark is read and then cleared before activate runs, so code called by the
    // activation finds the button already up.
    const bool held = flag(button, ATTR_CASCADE_BUTTON_PRESSED);
    (void)_ui_attr_modify_int(button, ATTR_CASCADE_BUTTON_PRESSED, 0);
    const int32_t width = int_or(button, ATTR_WIDTH, 0);
    const int32_t height = int_or(button, ATTR_HEIGHT, 0);
    // A held body activates if the pointer is still on the button. Letting go outside cancels: the
    // button is just redrawn as not pressed.
    if (held && !blocked(button)) {
        if (x >= 0 && y >= 0 && x < width && y < height) {
            (void)activate(button);
            (void)_ui_attr_modify_int(button, ATTR_CASCADE_STATUS, 0);
        }
    } else if (x == -1 && y == -1 && int_or(button, ATTR_CASCADE_STATUS, 0) != 0) {
        (void)_ui_attr_modify_int(button, ATTR_CASCADE_STATUS, 2);
    }
    fire_pending_double_click(button);
    // A posted menu keeps its button highlighted; without one the highlight ends with the release.
    if (!posted_by(button, child_menu(button)))
        (void)modify_int(button, ATTR_HIGHLIGHT, 0);
    redraw(button);
    return 0;
}

// A release while the menu is posted: on an item of the menu, that item is
// chosen; the release of the press that posted a menu appearing under the
// pointer is ignored.
int event_release_in_menu(db_handle button, int32_t sx, int32_t sy)
{
    inputs().drag_candidate = DB_HANDLE_ERROR;
    // Status 2 works once: it swallows this release and goes back to 0, so the next release over
    // the menu makes its choice.
    if (int_or(button, ATTR_CASCADE_STATUS, 0) == 2) {
        (void)_ui_attr_modify_int(button, ATTR_CASCADE_STATUS, 0);
        return 0;
    }
    const db_handle menu = child_menu(button);
    if (menu == DB_HANDLE_ERROR)
        return -1;
    int32_t inside = 0;
    int32_t on_item = 0;
    const ui_attr_slot hit[] = {sx, sy, static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(&inside)),
                                static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(&on_item)), 0};
    (void)_ui_krn_class_do_operation(menu, OP_HIT_TEST, const_cast<ui_attr_slot*>(hit));
    // A release outside the menu leaves it posted. Closing by a click outside is the work of the
    // press, in event_press_posted.
    if (inside == 0)
        return 0;
    (void)activation_step(button, on_item);
    // The menu is closed just when the hit test left on_item at 0. With another value the menu
    // stays posted after activation_step.
    if (on_item == 0 && close(button, 1) == 1)
        (void)set_posted(button, 0);
    return 0;
}

bool is_classic_look()
{
    // In these looks cascade_view_motion ignores movement under the grab unless the left button is
    // down, and menu_keypress does not select a first item when it opens a menu.
    const int32_t look = _ui_get_look_and_feel();
    return look == 1 || look == 2;
}

bool opens_on_hover(db_handle button)
{
    return flag(button, ATTR_AUTO_OPEN) || flag(button, ATTR_MENU_OPEN);
}

void deselect_now(db_handle button)
{
    // The handles kept in the input state and by the timer can outlive their buttons, so a missing
    // or deleted one is accepted and ignored.
    if (button == DB_HANDLE_ERROR || _ui_krn_comp_is_deleted(button) == 1)
        return;
    int32_t sensitivity = 0;
    (void)menu_select(button, 0, &sensitivity, 0, 0, 0, 0);
}

// The hover switching while the button's menu is posted: the button the
// pointer moved onto opens its menu in place of this one.
void hover_switch(db_handle button, bool inside_menu, bool on_button)
{
    if (!opens_on_hover(button))
        return;
    const db_handle under = _ui_component_under_pointer(0);
    // The two variables give three outcomes. Found with a candidate means another button is to
    // open; found without one means the hover ends and nothing opens; not found means the pointer
    // is on nothing that matters here.
    bool found = false;
    db_handle candidate = DB_HANDLE_ERROR;
    // The pointer came back to the button while the closing of its menu was pending. The posting
    // planned for another button is dropped, both timers stop and this button is selected again,
    // so its menu stays.
    if (under == button && close_pending_for(button)) {
        const db_handle pending = post_timer_button();
        if (pending != DB_HANDLE_ERROR && pending != button)
            deselect_now(pending);
        kill_timer_of(0, DB_HANDLE_ERROR);
        kill_timer_of(1, DB_HANDLE_ERROR);
        int32_t sensitivity = 0;
        (void)menu_select(button, 1, &sensitivity, 0, 0, 0, 0);
        return;
    }
    // A CascadeButton counts if it opens on hover itself. Another component counts just under
    // MenuOpen and outside a menu, and if this button stands in a popup, that component must stand
    // in one too.
    if (under != DB_HANDLE_ERROR && under != button) {
        if (krn_get_class_id(under) == KRN_CLASS_CASCADE_BUTTON) {
            if (opens_on_hover(under)) {
                found = true;
                candidate = under;
            }
        } else if (flag(button, ATTR_MENU_OPEN) && !in_menu(under)) {
            // Any other component ends the hover, keeping no handle.
            found = _ui_krn_in_popup(button) != 1 || _ui_krn_in_popup(under) == 1;
        }
    }
    if (!found) {
        // The pointer is off the button and its menu and over nothing that opens, so the button
        // that the hover opened earlier is deselected and forgotten.
        if (inputs().hover != DB_HANDLE_ERROR && !inside_menu && !on_button) {
            deselect_now(inputs().hover);
            inputs().hover = DB_HANDLE_ERROR;
        }
        return;
    }
    // Inside the menu or on the button nothing is switched, except when a close of this menu is
    // already pending: then the candidate is posted and the close timer, which it replaces, is
    // stopped.
    if (inside_menu || on_button) {
        if (candidate != DB_HANDLE_ERROR && close_pending_for(button)) {
            (void)select_and_post(candidate, false);
            kill_timer_of(1, button);
        }
        return;
    }
    // AutoOpen closes this menu at once, and the marks for pressed, posted and animated go before
    // close is called. With MenuOpen alone the button is deselected instead.
    if (flag(button, ATTR_AUTO_OPEN)) {
        (void)_ui_attr_modify_int(button, ATTR_CASCADE_BUTTON_PRESSED, 0);
        (void)set_posted(button, 0);
        (void)modify_int(button, ATTR_CASCADE_ANIMATED, 0);
        if (close(button, 1) == 1)
            (void)modify_int(button, ATTR_HIGHLIGHT, 0);
        redraw(button);
    } else {
        const db_handle pending = post_timer_button();
        // If yet another button is waiting to be posted, that one is deselected in place of this
        // one, so its menu doesn't appear after the pointer has gone by.
        deselect_now(pending != DB_HANDLE_ERROR && pending != candidate ? pending : button);
    }
    // This must come before the handle is overwritten, since afterwards nothing would remember the
    // older button to deselect it.
    if (inputs().hover != DB_HANDLE_ERROR && inputs().hover != candidate)
        deselect_now(inputs().hover);
    inputs().hover = candidate;
    if (candidate == DB_HANDLE_ERROR)
        return;
    // While menus hold the grab, the candidate is marked as posted before select_and_post runs, as
    // open_by_key does for the keyboard.
    if (flag(button, ATTR_AUTO_OPEN) && _ui_get_menu_grab() != 0)
        (void)set_posted(candidate, 1);
    (void)select_and_post(candidate, flag(button, ATTR_AUTO_OPEN));
}

// The pointer moves while the menu is posted (screen coordinates): a drag
// that starts ends the posted press; a held body follows the pointer;
// otherwise the menu tracks the point and the hover may switch buttons.
// 1 when the button must be redrawn.
int event_tracking(db_handle button, int32_t sx, int32_t sy, int32_t* inside_menu)
{
    *inside_menu = 0;
    int32_t bx = 0;
    int32_t by = 0;
    (void)_ui_component_screen_position(button, &bx, &by);
    // Turns the screen point into one relative to the button, the form arm_drag was given: with
    // the button at (100, 50), the point (130, 60) becomes (30, 10).
    const int32_t x = sx - bx;
    const int32_t y = sy - by;
    // An answer of 0 means that the drag has started. The candidate is forgotten and the press
    // ends, so the later release does not activate the button as well.
    if (inputs().drag_candidate != DB_HANDLE_ERROR && uiplat::_ui_dnd_check_start(inputs().drag_candidate, x, y) == 0) {
        inputs().drag_candidate = DB_HANDLE_ERROR;
        (void)_ui_attr_modify_int(button, ATTR_CASCADE_BUTTON_PRESSED, 0);
        return 1;
    }
    const bool on_button =
        x >= 0 && y >= 0 && x < int_or(button, ATTR_WIDTH, 0) && y < int_or(button, ATTR_HEIGHT, 0);
    if (flag(button, ATTR_CASCADE_BUTTON_PRESSED)) {
        // While the body is held, ATTR_VALUE_CHANGED tells whether the pointer is on the button. A
        // redraw is asked for when that changes, and the menu is not tracked meanwhile.
        if ((on_button ? 1 : 0) != int_or(button, ATTR_VALUE_CHANGED, 0)) {
            (void)_ui_attr_modify_int(button, ATTR_VALUE_CHANGED, on_button ? 1 : 0);
            return 1;
        }
        return 0;
    }
    const db_handle menu = child_menu(button);
    // The callers redraw on exactly 1, so -1 for a missing menu simply leads to no redraw.
    if (menu == DB_HANDLE_ERROR)
        return -1;
    int32_t on_item = 0;
    const ui_attr_slot hit[] = {sx, sy, static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(inside_menu)),
                                static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(&on_item)), 0};
    (void)_ui_krn_class_do_operation(menu, OP_HIT_TEST, const_cast<ui_attr_slot*>(hit));
    if (on_button && _ui_krn_in_popup(button) == 1)
        (void)_ui_help_notify(button, HELP_MOTION);
    else if (on_button || *inside_menu == 0)
        (void)_ui_help_notify(DB_HANDLE_ERROR, HELP_LEAVE);
    else
        (void)_ui_help_notify(DB_HANDLE_ERROR, HELP_MOTION);
    // The look is settled before hover_switch, which may close this menu and open another. Off the
    // button, (-1, -1) stands for a point outside.
    const int redraw_needed = on_button ? event_motion(button, x, y) : event_motion(button, -1, -1);
    hover_switch(button, *inside_menu != 0, on_button);
    // From here the answer also covers the part of the button that opens the menu, so the caller
    // treats it like the menu. It is changed after hover_switch, which needs the menu's own
    // answer.
    if (on_button && (flag(button, ATTR_CLICK_OPEN) || flag(button, ATTR_MENU_OPEN)))
        *inside_menu = pointer_part(button, x, y) == PART_ARROW || !flag(button, ATTR_ALLOW_ACTIVATE) ? 1 : 0;
    return redraw_needed;
}

bool accelerator_claims(db_handle button, int32_t key)
{
    return _ui_krn_has_accelerator(button, key) == 1;
}

// Opening from the keyboard: the arrow keys of a focused button.
int open_by_key(db_handle button)
{
    // The key counts as used even if the menu part is insensitive, so an arrow key does not go on
    // to do something else.
    if (!menu_part_sensitive(button))
        return 1;
    if (_ui_get_menu_grab() != 0)
        (void)set_posted(button, 1);
    // A Right key is made up whichever arrow was pressed, because Right is the key on which
    // menu_keypress opens a menu. The shift puts its number where key_number reads it.
    int32_t first = 0;
    int32_t second = 0;
    (void)menu_keypress(button, static_cast<int32_t>(KEY_RIGHT) << 16, &first, &second);
    return 1;
}

// Returns 1 when the key is used up. On 0 cascade_view_key_down passes it to the general key
// handling of components.
int event_key(db_handle button, int32_t key)
{
    const int32_t number = key_number(key);
    const bool alt = (static_cast<uint32_t>(key) & KEY_ALT) != 0;
    // A highlighted button gives each key to menu_keypress first and reports it as used. The rules
    // for a button that is merely focused, further down, are not reached.
    if (flag(button, ATTR_HIGHLIGHT)) {
        int32_t first = 0;
        int32_t second = 0;
        (void)menu_keypress(button, key, &first, &second);
        // An answer of 1 means that the menus below have left the key to this button: Enter then
        // carries out the choice and closes, while Esc just closes.
        if (first == 1 && number == KEY_ENTER) {
            (void)activation_step(button, 0);
            if (close(button, 1) == 1)
                (void)set_posted(button, 0);
        } else if (first == 1 && number == KEY_ESC) {
            if (close(button, 1) == 1)
                (void)set_posted(button, 0);
        }
        // The key may have taken the highlight away, and a button without it must not stay marked
        // as posted.
        if (!flag(button, ATTR_HIGHLIGHT))
            (void)set_posted(button, 0);
        return 1;
    }
    const bool split = flag(button, ATTR_ALLOW_ACTIVATE);
    const bool popup = _ui_krn_in_popup(button) == 1;
    const bool item = in_menu(button);
    const int32_t dir = direction(button);
    const bool vertical = vertical_cascade(button);
    switch (number) {
    case KEY_LEFT:
    case KEY_RIGHT:
    case KEY_UP:
    case KEY_DOWN: {
        // The direction numbers form three rows, 1 to 3 at the top and 7 to 9 at the bottom.
        // Direction 6 opens with Right; direction 7 opens with Left, or with Down when the cascade
        // is vertical.
        const bool acts = (number == KEY_LEFT && (dir == 1 || dir == 4 || dir == 7) && !vertical) ||
                          (number == KEY_RIGHT && (dir == 3 || dir == 6 || dir == 9) && !vertical) ||
                          (number == KEY_UP && (dir == 1 || dir == 2 || dir == 3) && vertical) ||
                          (number == KEY_DOWN && (dir == 7 || dir == 8 || dir == 9) && vertical);
        // Being the right arrow key for the direction is not enough: a plain button outside popups
        // and menus leaves the arrow keys to others.
        const bool allowed = split || popup || (number == KEY_RIGHT && item);
        if (acts && allowed)
            return open_by_key(button);
        break;
    }
    case KEY_ENTER:
        // With Alt, or when the key is an accelerator, Enter is left alone. The same goes for a
        // button that is neither in a popup nor a menu item.
        if (alt || accelerator_claims(button, key) || (!popup && !item))
            break;
        if (!split)
            return open(button) == -1 ? 1 : 1;
        // On a split button Enter stands for the body. The key is used up even if the body is
        // insensitive.
        if (body_sensitive(button))
            (void)activate(button);
        return 1;
    case KEY_SPACE:
        if (alt || accelerator_claims(button, key))
            break;
        // Here Space differs from Enter: in a popup it opens the menu even for a split button,
        // where Enter would activate the body.
        if (popup || !split) {
            (void)open(button);
            return 1;
        }
        if (body_sensitive(button))
            (void)activate(button);
        return 1;
    default:
        // Tab and Esc come through here as well, so a button with keyboard input and a Key
        // callback gets them before the handling below. Both attributes are set before the action
        // fires, so the callback can read the key.
        if (flag(button, ATTR_KEYBOARD_INPUT) && _ui_krn_action_is_set(button, UI_ACTION_KEY) == 1) {
            (void)_ui_attr_modify_int(button, ATTR_KEY_PRESSED, key);
            (void)_ui_attr_modify_int(button, ATTR_LAST_KEY_PRESSED, key);
            (void)_ui_krn_fire_action(button, UI_ACTION_KEY);
            return 1;
        }
        break;
    }
    if (number == KEY_TAB) {
        (void)_ui_focus_process_key(button, key);
        (void)_ui_help_notify(button, HELP_PRESS);
        return 1;
    }
    return number == KEY_ESC && posted_by(button, child_menu(button)) ? 1 : 0;
}

// ---- View handlers -------------------------------------------------------------------------------

bool holds_grab(ui_view* view)
{
    return _ui_view_get_grab() == view;
}

int cascade_view_enter(ui_view* view, void* argument)
{
    // The default handling runs even for a button that ignores input; just the button's own
    // reaction is skipped.
    const db_handle button = owner_of(view);
    (void)_ui_view_default_input(view, argument);
    if (ignores_input(button))
        return 0;
    int32_t x = 0;
    int32_t y = 0;
    view_point(view, argument, &x, &y);
    if (event_enter(button, x, y) == 1)
        redraw(button);
    return 0;
}

int cascade_view_motion(ui_view* view, void* argument)
{
    const db_handle button = owner_of(view);
    if (ignores_input(button))
        return 0;
    int32_t x = 0;
    int32_t y = 0;
    view_point(view, argument, &x, &y);
    // Without the grab the button follows just its own parts. A menu item is left out because its
    // look comes from the highlight set on entry.
    if (!holds_grab(view)) {
        (void)_ui_help_notify(button, HELP_MOTION);
        if (!in_menu(button) && event_motion(button, x, y) == 1)
            redraw(button);
        return 0;
    }
    const bool held = flag(button, ATTR_CASCADE_BUTTON_PRESSED);
    if (held) {
        const bool inside =
            x >= 0 && y >= 0 && x < int_or(button, ATTR_WIDTH, 0) && y < int_or(button, ATTR_HEIGHT, 0);
        // Redraws when the pointer crosses the edge of the button, not on each motion event. While
        // the body is held the menu is not tracked.
        if ((inside ? 1 : 0) != int_or(button, ATTR_VALUE_CHANGED, 0)) {
            (void)_ui_attr_modify_int(button, ATTR_VALUE_CHANGED, inside ? 1 : 0);
            redraw(button);
        }
        return 0;
    }
    if (is_classic_look() && (_ui_view_get_button_mask() & 1) == 0)
        return 0;
    int32_t sx = 0;
    int32_t sy = 0;
    screen_point(button, x, y, &sx, &sy);
    int32_t inside_menu = 0;
    if (event_tracking(button, sx, sy, &inside_menu) == 1)
        redraw(button);
    return 0;
}

int cascade_view_leave(ui_view* view, void* argument)
{
    const db_handle button = owner_of(view);
    (void)_ui_help_notify(button, HELP_LEAVE);
    (void)_ui_view_default_input(view, argument);
    if (!ignores_input(button) && event_leave(button) == 1)
        redraw(button);
    return 0;
}

int cascade_view_left_press(ui_view* view, void* argument)
{
    const db_handle button = owner_of(view);
    if (ignores_input(button) || blocked(button))
        return 0;
    int32_t x = 0;
    int32_t y = 0;
    view_point(view, argument, &x, &y);
    const int32_t time = static_cast<const ui_view_event*>(argument)->time;
    // The permission to replay is taken back first, so that what is read afterwards comes from
    // this press and not from an earlier one.
    if (holds_grab(view)) {
        (void)_ui_attr_modify_int(button, ATTR_CASCADE_ALLOW_REPLAY, 0);
        const int result = event_press_posted(button, x, y, time);
        // A press that closed the menu off the button goes on to where it
        // was meant for.
        const bool on_button =
            x >= 0 && y >= 0 && x < int_or(button, ATTR_WIDTH, 0) && y < int_or(button, ATTR_HEIGHT, 0);
        // Three things must hold: this press set the permission, the button asks for replay, and
        // the press was off the button. A press on the button itself is not replayed, as it could
        // open the menu again.
        if (flag(button, ATTR_CASCADE_ALLOW_REPLAY) && flag(button, ATTR_REPLAY_DISMISS_EVENT) && !on_button) {
            // The grab must be given up before the redispatch, or the same press would come back
            // to this view.
            if (holds_grab(view))
                _ui_view_grab(view, 0);
            // The button no longer holds the press: delivered again, it
            // goes to the view under the pointer.
            (void)_ui_view_set_pointer(_ui_view_pointer(UI_VIEW_PRESSED), nullptr);
            _ui_window_redispatch_event(static_cast<const ui_view_event*>(argument));
        }
        return result;
    }
    // The title of an open menu takes no press.
    if (posted_by(button, child_menu(button)))
        return 0;
    (void)_ui_view_default_input(view, argument);
    const int result = event_press(button, x, y, time);
    (void)_ui_help_notify(button, HELP_PRESS);
    return result;
}

int cascade_view_left_release(ui_view* view, void* argument)
{
    const db_handle button = owner_of(view);
    if (ignores_input(button))
        return 0;
    int32_t x = 0;
    int32_t y = 0;
    view_point(view, argument, &x, &y);
    const bool posted = posted_by(button, child_menu(button));
    // Under the grab with no held body, the release belongs to the menu. A held body goes on to
    // event_release with its real position, which decides about the activation.
    if (holds_grab(view) && posted && !flag(button, ATTR_CASCADE_BUTTON_PRESSED)) {
        const bool on_button =
            x >= 0 && y >= 0 && x < int_or(button, ATTR_WIDTH, 0) && y < int_or(button, ATTR_HEIGHT, 0);
        if (!on_button) {
            int32_t sx = 0;
            int32_t sy = 0;
            screen_point(button, x, y, &sx, &sy);
            return event_release_in_menu(button, sx, sy);
        }
        return event_release(button, -1, -1);
    }
    (void)_ui_view_default_input(view, argument);
    return event_release(button, x, y);
}

int cascade_view_middle_press(ui_view* view, void*)
{
    const db_handle button = owner_of(view);
    // Under the grab a middle press closes the menu wherever it lands; without the grab it just
    // tells help about the press.
    if (holds_grab(view)) {
        if (close(button, 1) == 1)
            (void)set_posted(button, 0);
        return 0;
    }
    (void)_ui_help_notify(button, HELP_PRESS);
    return 0;
}

int cascade_popup_closed_CB(intptr_t data, intptr_t extra)
{
    // Both handles travel as the integer arguments of the callback, in the order in which
    // event_popup registered them.
    const auto button = static_cast<db_handle>(data);
    const auto popup = static_cast<db_handle>(extra);
    (void)_ui_krn_class_remove_action_callback(popup, UI_ACTION_CLOSE, cascade_popup_closed_CB, data, extra);
    // The callback has already removed itself, so it runs once per shown menu. The button may have
    // been deleted while the context menu was up and must not be touched then.
    if (_ui_krn_comp_is_deleted(button) == 1)
        return 0;
    if (aq_count() > 0 || posted_by(button, child_menu(button))) {
        int32_t sensitivity = 0;
        (void)menu_select(button, 0, &sensitivity, 0, 0, 0, 0);
    }
    return 0;
}

// The context menu of the target while the button's menu is posted, or of
// the button itself.
void event_popup(db_handle button, db_handle target)
{
    (void)_ui_attr_modify_int(button, ATTR_CASCADE_BUTTON_PRESSED, 0);
    // With no menu posted, the context menu is simply the button's own.
    if (!posted_by(button, child_menu(button))) {
        db_handle shown = DB_HANDLE_ERROR;
        (void)_ui_krn_popup_menu_query(button, &shown);
        return;
    }
    const db_handle target_menu = _ui_krn_get_popup_menu(target);
    // A CascadeButton's own menu is no context menu of it.
    std::string kept;
    bool blanked = false;
    if (target != DB_HANDLE_ERROR && krn_get_class_id(target) == KRN_CLASS_CASCADE_BUTTON) {
        // The target's popup attribute is overwritten while the query runs, so that the query
        // can't offer the menu the button opens as its context menu. This is done when the two
        // menus are the same or the button has none.
        const db_handle own = child_menu(target);
        if (own == DB_HANDLE_ERROR || own == target_menu) {
            const char* name = text_or_null(target, ATTR_POPUP_MENU);
            // The name is copied because the attribute it was read from is overwritten next. It is
            // put back after the query just if that overwrite succeeded.
            kept = name != nullptr ? name : "";
            blanked = _ui_attr_modify_str(target, ATTR_POPUP_MENU, "") == 0;
        }
    }
    db_handle shown = DB_HANDLE_ERROR;
    (void)_ui_krn_popup_menu_query(target != DB_HANDLE_ERROR ? target : button, &shown);
    // The callback is added just if a context menu really came up. It deselects the button when
    // that menu closes.
    if (shown != DB_HANDLE_ERROR)
        (void)_ui_krn_add_action(shown, UI_ACTION_CLOSE, cascade_popup_closed_CB, static_cast<intptr_t>(button),
                                 static_cast<intptr_t>(shown));
    if (blanked)
        (void)_ui_attr_modify_str(target, ATTR_POPUP_MENU, kept.c_str());
}

int cascade_view_right_press(ui_view* view, void* argument)
{
    const db_handle button = owner_of(view);
    if (ignores_input(button))
        return 0;
    db_handle target = button;
    if (holds_grab(view)) {
        int32_t x = 0;
        int32_t y = 0;
        view_point(view, argument, &x, &y);
        int32_t sx = 0;
        int32_t sy = 0;
        screen_point(button, x, y, &sx, &sy);
        // Tracking is run for its answer about the menu, and it can also switch buttons by hover.
        // The close below applies to a point off both menu and button.
        int32_t inside_menu = 0;
        (void)event_tracking(button, sx, sy, &inside_menu);
        const bool on_button =
            x >= 0 && y >= 0 && x < int_or(button, ATTR_WIDTH, 0) && y < int_or(button, ATTR_HEIGHT, 0);
        if (inside_menu == 0 && !on_button && close(button, 1) == 1)
            (void)set_posted(button, 0);
        // The target is looked up after the possible close, so a press outside gets the context
        // menu of what lies there now.
        target = _ui_component_under_pointer(0);
    } else {
        (void)_ui_help_notify(button, HELP_PRESS);
    }
    event_popup(button, target);
    return 0;
}

int cascade_view_cancel(ui_view* view, void*)
{
    const db_handle button = owner_of(view);
    // A grab lost while the menu is being closed (its callbacks make the
    // dialog busy, which takes the pointer from its windows) closes nothing
    // twice.
    if (is_gallery(child_menu(button)) || !posted_by(button, child_menu(button)) || flag(button, ATTR_CLOSING))
        return 0;
    if (close(button, 1) == 1)
        (void)set_posted(button, 0);
    return 0;
}

int cascade_view_focus(ui_view* view, void* argument)
{
    const db_handle button = owner_of(view);
    const auto* event = static_cast<const ui_view_event*>(argument);
    if (ignores_input(button))
        return 0;
    if (event->type == UI_EVENT_FOCUS_IN) {
        // A button that takes no keys stores the device that had the focus, unless one is stored
        // already, so a second focus event does not overwrite the first.
        if (int_or(button, ATTR_KEYBOARD_INPUT, 1) == 0 &&
            int_or(button, ATTR_FOCUS_ITEM, static_cast<int32_t>(DB_HANDLE_ERROR)) == static_cast<int32_t>(DB_HANDLE_ERROR))
            (void)_ui_attr_modify_int(button, ATTR_FOCUS_ITEM, static_cast<int32_t>(_ui_get_device_focus(button)));
        (void)_ui_focus_in(button);
    } else if (int_or(button, ATTR_KEYBOARD_INPUT, 1) != 0) {
        // A menu that was opened by hover does not outlive the focus of its button: the button is
        // deselected and forgotten before the focus-out is sent.
        if (inputs().hover == button) {
            int32_t sensitivity = 0;
            (void)menu_select(button, 0, &sensitivity, 0, 0, 0, 0);
            inputs().hover = DB_HANDLE_ERROR;
        }
        (void)_ui_focus_out(button);
    } else if (_ui_get_focus_component() == button) {
        // A button that takes no keys never sends its own FocusOut: only
        // the focus record that its focus-in made is taken back.
        _ui_focus_cancel_timer();
    }
    // Runs for focus-in and focus-out alike. The redraw is left out when the cues are hidden, the
    // button is in no popup and the style draws the focused state no differently.
    if (_ui_hide_focus_cues(button) == 0 || _ui_krn_in_popup(button) == 1 ||
        state_changes_look(button, STATE_FOCUSED) == 1)
        redraw(button);
    return 0;
}

int cascade_view_key_down(ui_view* view, void* argument)
{
    const db_handle button = owner_of(view);
    const auto* event = static_cast<const ui_view_event*>(argument);
    if (ignores_input(button) || blocked(button))
        return 0;
    // A key that the button does not use goes on to the component handling. Keys for an
    // insensitive or blocked button were dropped above.
    if (event_key(button, event->key) == 0)
        _ui_component_key_input(button, event->key);
    return 0;
}

} // namespace


const ui_view_handler_table& handlers()
{
    // The table is built once, on the first call, and shared by the buttons. Plain motion and left
    // drag use one handler, since a held body and a tracked menu both need the movement.
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, draw_handler},
        {UI_EVENT_ENTER, cascade_view_enter},
        {UI_EVENT_MOTION, cascade_view_motion},
        {UI_EVENT_LEAVE, cascade_view_leave},
        {UI_EVENT_LEFT_PRESS, cascade_view_left_press},
        {UI_EVENT_LEFT_DRAG, cascade_view_motion},
        {UI_EVENT_LEFT_RELEASE, cascade_view_left_release},
        {UI_EVENT_MIDDLE_PRESS, cascade_view_middle_press},
        {UI_EVENT_RIGHT_PRESS, cascade_view_right_press},
        {UI_EVENT_CANCEL, cascade_view_cancel},
        {UI_EVENT_FOCUS_IN, cascade_view_focus},
        {UI_EVENT_FOCUS_OUT, cascade_view_focus},
        {UI_EVENT_KEY_DOWN, cascade_view_key_down},
    });
    return table;
}

// The return value tells success or failure, or what the posted menu's key operation answered. How
// the key was used is reported through first, and second becomes 1 just when a key without a case
// here is passed to a posted menu.
int menu_keypress(db_handle button, int32_t key, int32_t* first, int32_t* second)
{
    int32_t scratch_first = 0;
    int32_t scratch_second = 0;
    // Callers may leave out either answer. The scratch variables spare the code below a null test
    // at each write.
    if (first == nullptr)
        first = &scratch_first;
    if (second == nullptr)
        second = &scratch_second;
    *second = 0;
    const int32_t number = key_number(key);
    const db_handle menu = child_menu(button);
    const bool posted = posted_by(button, menu);
    // Hands the key to the posted menu, which writes its answer through the address in the second
    // slot. A menu whose own item has a posted submenu can thus pass the key further down.
    const auto pass_to_menu = [&](int32_t* answer) {
        const ui_attr_slot slots[] = {key, static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(answer)), 0};
        return _ui_krn_class_do_operation(menu, OP_KEY, const_cast<ui_attr_slot*>(slots));
    };
    switch (number) {
    case KEY_UP:
    case KEY_DOWN: {
        // On a highlighted button with a posted menu the key moves inside that menu. Without one
        // the key takes the highlight off and answers 0.
        if (flag(button, ATTR_HIGHLIGHT)) {
            if (posted) {
                (void)pass_to_menu(first);
                *first = 1;
            } else {
                int32_t sensitivity = 0;
                (void)menu_select(button, 0, &sensitivity, -1, -1, 0, 0);
                *first = 0;
            }
            return 0;
        }
        int32_t sensitivity = 0;
        if (menu_select(button, 1, &sensitivity, -1, -1, 0, 0) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error performing operation: %d on CascadeButton: %s",
                        "cascadebtn_menu_keypress", OP_KEY, path(button));
            return -1;
        }
        // An insensitive item keeps the highlight just if the style draws selected differently
        // from disabled. Otherwise the user could not see the selection, so it is undone and the
        // answer is 0.
        const int32_t style = int_or(button, ATTR_STYLE_ID, 0);
        if (menu_part_sensitive(button) ||
            _ui_style_states_differ(style, PART_MENU_BUTTON, STATE_DISABLED, PART_MENU_BUTTON, STATE_SELECTED) == 1) {
            *first = 1;
        } else {
            (void)_ui_attr_modify_int(button, ATTR_HIGHLIGHT, 0);
            *first = 0;
        }
        return 0;
    }
    case KEY_RIGHT:
    case KEY_ENTER:
        if (posted)
            return pass_to_menu(first);
        // A split item that can be checked takes Enter as a press on its body: it is activated and
        // its submenu stays closed. Right still opens the submenu.
        if (number == KEY_ENTER && in_menu(button) && flag(button, ATTR_ALLOW_ACTIVATE) &&
            flag(button, ATTR_ALLOW_CHECK) && body_sensitive(button)) {
            (void)activate_body(button);
            *first = 1;
            return 0;
        }
        (void)_ui_attr_modify_int(button, ATTR_CASCADE_ANIMATED, 0);
        {
            int32_t sensitivity = 0;
            (void)menu_select(button, 1, &sensitivity, 0, 0, 0, 0);
        }
        (void)activation_step(button, 1);
        if (_ui_get_look_and_feel() != 1 && _ui_get_look_and_feel() != 2 && menu != DB_HANDLE_ERROR) {
            // The new menu starts with its first item selected, so the arrow keys have a place to
            // begin.
            const ui_attr_slot first_item[] = {1, 0, -1, -1, 0};
            (void)_ui_krn_class_do_operation(menu, OP_SELECT_ITEM, const_cast<ui_attr_slot*>(first_item));
        }
        *first = menu_part_sensitive(button) ? 0 : 1;
        return 0;
    case KEY_ESC:
    case KEY_LEFT: {
        // With nothing posted there is nothing to close at this level, so the answer 1 gives the
        // key back to the caller.
        if (!posted) {
            *first = 1;
            return 0;
        }
        // The posted menu is asked first, so a submenu further down can use the key itself. A
        // nonzero answer means that this level is the one to close.
        int32_t answer = 0;
        (void)pass_to_menu(&answer);
        db_handle own_menu = DB_HANDLE_ERROR;
        const bool item = in_menu(button, &own_menu);
        if (answer != 0 && item) {
            (void)close(button, 1);
            // After its submenu has closed, the item is selected again if its own menu is the
            // popup it stands in, so the highlight returns to where the user came from.
            if (_ui_krn_get_popup_ancestor(button) == own_menu) {
                int32_t sensitivity = 0;
                (void)menu_select(button, 1, &sensitivity, -1, -1, 0, 0);
            }
        }
        // For a button in a dialog, Esc with an answer of 1 gives 1, and event_key then closes the
        // menu. Left gives 0 there and leaves it open. An item gives 0 in both cases, having
        // closed its submenu above.
        const bool passes = !item && !(number == KEY_LEFT && _ui_krn_in_popup(button) != 1);
        *first = passes ? answer : 0;
        return 0;
    }
    default:
        if (posted) {
            *second = 1;
            return pass_to_menu(first);
        }
        *first = 1;
        return 0;
    }
}

// For a button in a menu this replays what the arrow keys would do: the old selection is cleared,
// the item is selected with Down and opened with Right. Elsewhere the button opens directly or
// acts as its label's accelerator.
int mnemonic(db_handle button, int32_t)
{
    db_handle menu = DB_HANDLE_ERROR;
    const int inside = _ui_krn_in_menu(button, &menu);
    if (inside == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error determing if CascadeButton <%s> is in a menu", "cascadebtn_mnemonic",
                    path(button));
        return -1;
    }
    if (inside == 1) {
        // The button may stand in a container inside the menu, while the menu selects by its
        // direct children. For a menu holding a Layout with the button in it, the climb ends at
        // the Layout. The test against child stops at a component that is its own parent.
        db_handle child = button;
        for (db_handle up = _ui_krn_get_parent(child); up != DB_HANDLE_ERROR && up != menu && up != child;
             up = _ui_krn_get_parent(child))
            child = up;
        db_handle* children = nullptr;
        const int32_t count = _ui_krn_build_child_list(menu, &children);
        if (count < 0) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error building list of children for Menu <%s>", "cascadebtn_mnemonic",
                        path(menu));
            return -1;
        }
        int32_t index = -1;
        for (int32_t i = 0; i < count; ++i) {
            if (children[i] == child)
                index = i;
        }
        // The list belongs to the caller and is freed before the index is tested, so the error
        // return below does not leak it.
        if (children != nullptr)
            _ui_krn_free(children);
        if (index == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - could not find CascadeButton <%s> in child list of parent Menu <%s>",
                        "cascadebtn_mnemonic", _ui_krn_get_name(child), path(menu));
            return -1;
        }
        const int32_t selected = int_or(menu, ATTR_MENU_SELECTION, -1);
        // The old item has to be deselected before the new index is stored, or two items could be
        // highlighted at once.
        if (selected != -1 && selected != index) {
            const ui_attr_slot clear[] = {0, 0, -1, -1, 0};
            if (_ui_krn_class_do_operation(menu, OP_SELECT_ITEM, const_cast<ui_attr_slot*>(clear)) == -1) {
                uimsg_error(UIMSG_UI_INTERNAL, "%s - error removing previous selection from Menu <%s>",
                            "cascadebtn_mnemonic", path(menu));
                return -1;
            }
        }
        // Skipped for an item that is already selected: Down on a highlighted button with no
        // posted menu takes the highlight away, as menu_keypress shows.
        if (selected != index) {
            if (_ui_attr_modify_int(menu, ATTR_MENU_SELECTION, index) == -1) {
                uimsg_error(UIMSG_UI_INTERNAL, "%s - error modifying UI_menu_selection_Attr of Menu <%s>",
                            "cascadebtn_mnemonic", path(menu));
                return -1;
            }
            int32_t answer = 0;
            const ui_attr_slot down[] = {static_cast<int32_t>(KEY_DOWN) << 16,
                                         static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(&answer)), 0};
            if (_ui_krn_class_do_operation(child, OP_KEY, const_cast<ui_attr_slot*>(down)) == -1) {
                uimsg_error(UIMSG_UI_INTERNAL, "%s - error setting CascadeButton <%s> selected in Menu <%s>",
                            "cascadebtn_mnemonic", path(child), path(menu));
                return -1;
            }
        }
        int32_t answer = 0;
        const ui_attr_slot right[] = {static_cast<int32_t>(KEY_RIGHT) << 16,
                                      static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(&answer)), 0};
        if (_ui_krn_class_do_operation(child, OP_KEY, const_cast<ui_attr_slot*>(right)) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error posting menu for CascadeButton <%s>", "cascadebtn_mnemonic",
                        path(child));
            return -1;
        }
        return 0;
    }
    (void)_ui_help_notify(button, HELP_PRESS);
    // An unrealized button, one without a separate body and one without an arrow have just the
    // menu to offer, so the mnemonic opens it.
    if (!is_realized(button) || !flag(button, ATTR_ALLOW_ACTIVATE) || int_or(button, ATTR_CASCADE_ARROW_SIZE, -1) < 0) {
        (void)open(button);
        return 0;
    }
    // On a split button the label's place decides: aligned left or top, the mnemonic works as an
    // accelerator; otherwise it opens the menu, if the menu part is sensitive.
    const int32_t alignment = int_or(button, ATTR_LABEL_ALIGNMENT, ALIGN_LEFT);
    if (alignment == ALIGN_LEFT || alignment == ALIGN_TOP)
        return accelerator(button, 0);
    if (menu_part_sensitive(button))
        (void)open(button);
    return 0;
}

// ---- The gallery filter ---------------------------------------------------------------------------
// A gallery menu does not grab the pointer, so the posted button's grab
// must give way while the pointer is over the menu (its entry fields and
// buttons take their own presses) and come back when it leaves (a press
// outside still closes the menu); Esc and a cancel close it from wherever
// the focus went.

namespace {

struct gallery_entry {
    db_handle button;
    ui_view* view; // one reference held
    db_handle menu;
};

std::vector<gallery_entry>& gallery_list()
{
    // Used as a stack: gallery_track adds at the end, and the filter looks at the last entry, the
    // gallery opened most recently.
    static std::vector<gallery_entry> s_list;
    return s_list;
}

bool s_gallery_filter_installed = false;

// Declared early because gallery_drop has to name the filter in order to remove it.
int gallery_filter(ui_view_event* event, intptr_t data);

void gallery_drop(size_t at)
{
    std::vector<gallery_entry>& list = gallery_list();
    // The view is read out before the erase destroys its entry, and released afterwards to match
    // the reference taken in gallery_track. The index must be valid.
    ui_view* view = list[at].view;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
    _ui_view_release(view);
    // The filter sees the events of the whole process, so it is installed just while there is a
    // gallery to serve.
    if (list.empty() && s_gallery_filter_installed) {
        _ui_view_remove_event_filter(gallery_filter, 0);
        s_gallery_filter_installed = false;
    }
}

bool gone(db_handle component)
{
    return component == DB_HANDLE_ERROR || _ui_krn_comp_is_deleted(component) == 1;
}

// Walking up logical parents from the component reaches the menu.
bool belongs_to(db_handle component, db_handle menu)
{
    // The limit of 256 steps ends the walk even if the parent links should form a loop; the answer
    // is then false.
    for (int32_t depth = 0; component != DB_HANDLE_ERROR && depth < 256; ++depth) {
        if (component == menu)
            return true;
        component = _ui_krn_get_parent(component);
    }
    return false;
}

bool is_layout(db_handle component)
{
    return component != DB_HANDLE_ERROR && krn_get_class_id(component) == KRN_CLASS_LAYOUT;
}

// The component under the screen point in the menu's views.
db_handle component_in_menu_at(db_handle menu, int32_t sx, int32_t sy)
{
    ui_view* outer = menu::outer_view(menu);
    if (outer == nullptr)
        return DB_HANDLE_ERROR;
    // Screen to the coordinates of the menu window's root view.
    ui_point point{sx, sy};
    _ui_window_translate_coords(_ui_view_root_window(outer), nullptr, &point.x, &point.y);
    ui_view* hit = _ui_view_hit_test(_ui_view_root(outer), point);
    return hit != nullptr ? hit->component : DB_HANDLE_ERROR;
}

// The focus follows the pointer onto a component of the gallery.
void gallery_focus(const gallery_entry& entry, db_handle found, int32_t sx, int32_t sy)
{
    const db_handle target = component_in_menu_at(found, sx, sy);
    // No focus change for the button, for the menu's own background or for a Layout, since the
    // pointer is then on no single control.
    if (gone(target) || target == entry.button || target == found || is_layout(target))
        return;
    db_handle its_menu = DB_HANDLE_ERROR;
    // A component under the pointer may sit in some other menu. It counts just if its menu is the
    // gallery or was opened from inside it.
    if (!in_menu(target, &its_menu) || !belongs_to(its_menu, entry.menu))
        return;
    const db_handle above = _ui_krn_get_parent(its_menu);
    if (is_layout(above))
        return;
    const bool wanted = _ui_krn_focus_follows_pointer(target) == 1 || above == DB_HANDLE_ERROR ||
                        belongs_to(above, entry.menu);
    if (!wanted || !belongs_to(target, entry.menu) || _ui_krn_is_focusable(target) != 1)
        return;
    // When the component's menu hangs directly from the button, the gallery is first told to leave
    // the focus position it had. The focus is then set on the component, so that setting is the
    // one that lasts.
    if (above == entry.button) {
        const ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(entry.menu);
        if (methods != nullptr && methods->traverse_focus != nullptr)
            (void)methods->traverse_focus(entry.menu, DB_HANDLE_ERROR, 0);
    }
    (void)_ui_focus_set(target);
}

// The pointer over the menus opened from the button: a pending close of
// its menu is called off.
void gallery_motion(db_handle button, int32_t sx, int32_t sy)
{
    // The pending close is tested first, so the search through the open menus is made just when
    // its result matters.
    if (close_pending_for(button) && _ui_active_menu_at_point(child_menu(button), sx, sy) != DB_HANDLE_ERROR)
        kill_timer_of(1, button);
}

void close_posted(db_handle button)
{
    if (close(button, 1) == 1)
        (void)set_posted(button, 0);
}

// A left press over the gallery within the double-click time of the press
// on the button that posted it: a double click on the button, which closes
// the gallery.
void gallery_double_click(db_handle button, int32_t time)
{
    // This press is not recorded: it may be the second one of a double click on the button, but a
    // press on the gallery must not count as the first.
    double_click_test(button, time, false);
    if (!inputs().double_click)
        return;
    // Closing comes before the callbacks, as in event_press_posted, so they find the gallery
    // already gone.
    close_posted(button);
    fire_pending_double_click(button);
}

bool is_pointer_event(int32_t type)
{
    // Relies on the order of the event types: the pointer events lie between UI_EVENT_ENTER and
    // UI_EVENT_CANCEL. A new type placed in that range is treated as one too.
    return type >= UI_EVENT_ENTER && type <= UI_EVENT_CANCEL;
}

// Returns 0 just for the Esc that closes the gallery and 1 in the other cases. The filter moves
// the grab and the focus before the event goes to its view.
int gallery_filter(ui_view_event* event, intptr_t)
{
    std::vector<gallery_entry>& list = gallery_list();
    if (list.empty())
        return 1;
    // A copy, because closing the menu can take the entry out of the list while its button and
    // view are still needed here.
    const gallery_entry entry = list.back();
    if (gone(entry.button) || gone(entry.menu) || _ui_view_is_live(entry.view) == 0) {
        // One stale entry is dropped per event; the next event finds the gallery below it, if
        // there is one.
        gallery_drop(list.size() - 1);
        return 1;
    }
    ui_view* grab = _ui_view_get_grab();
    switch (event->type) {
    case UI_EVENT_CANCEL:
        close_posted(entry.button);
        return 1;
    case UI_EVENT_KEY_DOWN:
        // While some other view holds the grab, Esc is left to that view. With no grab, or with
        // the button's own, it closes the gallery wherever the focus is.
        if (key_number(event->key) != KEY_ESC || (grab != nullptr && grab != entry.view))
            return 1;
        close_posted(entry.button);
        return 0;
    default:
        break;
    }
    if (!is_pointer_event(event->type))
        return 1;
    int32_t sx = event->x;
    int32_t sy = event->y;
    // Event positions are relative to their window. Screen coordinates are needed, because the
    // gallery's menus stand in windows of their own.
    _ui_window_translate_coords(nullptr, event->window, &sx, &sy);
    const db_handle found = _ui_active_menu_at_point(entry.menu, sx, sy);
    if (grab != nullptr) {
        // Just the grab of the posted button is given up; a grab taken by another view, such as a
        // control being dragged in the gallery, is left alone.
        if (found != DB_HANDLE_ERROR && grab == entry.view) {
            // Over the gallery its own views take the pointer.
            _ui_view_grab(entry.view, 0);
            gallery_motion(entry.button, sx, sy);
        }
        return 1;
    }
    // The menu went away without passing through close, so the button's posted mark is brought
    // into line here.
    if (_ui_krn_is_managed(entry.menu) != 1) {
        (void)set_posted(entry.button, 0);
        return 1;
    }
    if (found == DB_HANDLE_ERROR) {
        // Off the menus a press goes to the button again, which closes.
        _ui_view_grab(entry.view, 1);
        return 1;
    }
    gallery_focus(entry, found, sx, sy);
    gallery_motion(entry.button, sx, sy);
    if (event->type == UI_EVENT_LEFT_PRESS)
        gallery_double_click(entry.button, event->time);
    return 1;
}

} // namespace

// With on set this starts the watch for a button, otherwise it ends it. DB_HANDLE_ERROR as the
// button ends the watch for the whole list.
void gallery_track(db_handle button, ui_view* view, db_handle menu, bool on)
{
    std::vector<gallery_entry>& list = gallery_list();
    // Runs from the end, since gallery_drop erases: removing entry 2 of 4 moves entry 3, which was
    // already tested. A button that is tracked again loses its old entry first, so it has one at
    // most.
    for (size_t at = list.size(); at-- > 0;) {
        if (button == DB_HANDLE_ERROR || list[at].button == button)
            gallery_drop(at);
    }
    if (!on || button == DB_HANDLE_ERROR || view == nullptr)
        return;
    // The entry holds its own reference, so the view pointer stays valid for the liveness test in
    // the filter. gallery_drop gives it back.
    _ui_view_retain(view);
    list.push_back(gallery_entry{button, view, menu});
    // The mark is set just if the installation answered 0. After a failure the next gallery tries
    // again.
    if (!s_gallery_filter_installed)
        s_gallery_filter_installed = _ui_view_add_event_filter(gallery_filter, 0) == 0;
}

void forget_input_state(db_handle button)
{
    // DB_HANDLE_ERROR clears the handles whoever they belong to; a real button clears just those
    // that name it, so that no later motion acts on it.
    if (button == DB_HANDLE_ERROR || inputs().hover == button)
        inputs().hover = DB_HANDLE_ERROR;
    if (button == DB_HANDLE_ERROR || inputs().drag_candidate == button)
        inputs().drag_candidate = DB_HANDLE_ERROR;
}

} // namespace cascade
