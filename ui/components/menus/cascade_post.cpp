// This module implements how a CascadeButton posts and closes its menu:
// selection and deselection, the delayed post and close on the two
// process-wide timers, the placement of the menu beside, above or below
// the button inside the monitor's usable area, the pointer grab and the
// action-queue listener while a stand-alone button's menu is posted, the
// activation of a split button's body, and the close with its focus
// return.
#include <algorithm>
#include <vector>

#include "coretools/services/ct_action_queue.h"
#include "coretools/services/ct_flags.h"
#include "ui/components/buttons/internal/button_internal.h"
#include "ui/components/menus/internal/cascade_internal.h"
#include "ui/components/containers/layout.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_global.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_queue.h"
#include "ui/platform/plat_cursors.h"
#include "ui/platform/plat_timer.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

namespace cascade {
using namespace btn;

namespace {

constexpr int32_t PART_MENU = 161;
constexpr int32_t SOUND_MENU_COMMAND = 2;

// The process-wide posting state: one post and one close pending at most.
struct posting_state {
    // The two slots are independent: a post for one button can wait while a close for another
    // does. A non-null timer marks a slot as occupied; its handles mean something only while that
    // timer is set, so code that tests a handle tests the timer first.
    ui_timer* post_timer = nullptr;
    db_handle post_button = DB_HANDLE_ERROR;
    db_handle post_menu = DB_HANDLE_ERROR;
    ui_timer* close_timer = nullptr;
    db_handle close_button = DB_HANDLE_ERROR;
};

posting_state& posting()
{
    static posting_state s_state;
    return s_state;
}

// DB_HANDLE_ERROR and handles reported as deleted both fail here. Any answer other than 1 from the
// kernel counts as alive. Timer callbacks and the listener call this first, because a component
// can be destroyed between arming and firing.
bool live(db_handle component)
{
    return component != DB_HANDLE_ERROR && _ui_krn_comp_is_deleted(component) != 1;
}

// While a trail plays or a mapkey runs, menu_select posts and closes without a timer, and
// post_menu neither raises the select action nor moves the focus.
bool quick_post_context()
{
    return _ui_krn_trail_is_playing() != 0 || _ui_mapkey_running() != 0;
}

int32_t look_and_feel()
{
    return _ui_get_look_and_feel();
}

// Looks 1 and 2 post on selection without the timer. Activation differs too: with nothing selected
// in the menu, activation_step selects an item in it instead of hurrying a pending post.
bool classic_look(int32_t look)
{
    return look == 1 || look == 2;
}

// Slot 0 is the post, any other value the close. The slot is emptied even when the kill fails, so
// a failed timer cannot block later posts or closes. The handles are wiped as well, so a caller
// that still needs them must copy them first.
int timer_kill(int32_t which)
{
    posting_state& state = posting();
    // A reference to the pointer, so that clearing it below empties the slot itself and not a
    // local copy.
    ui_timer*& timer = which == 0 ? state.post_timer : state.close_timer;
    int result = 0;
    if (timer != nullptr && _ui_timer_kill(timer) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "cascadebtn_timer_kill - error killing timer");
        result = -1;
    }
    timer = nullptr;
    if (which == 0) {
        state.post_button = DB_HANDLE_ERROR;
        state.post_menu = DB_HANDLE_ERROR;
    } else {
        state.close_button = DB_HANDLE_ERROR;
    }
    return result;
}

// Runs when the show delay armed by menu_select has passed. The handles are copied before the slot
// is emptied, and the slot is emptied before posting, so anything that runs during the post finds
// it free for a new timer.
int cascadebtn_timer_post_menu(intptr_t, intptr_t)
{
    static const char* const caller = "cascadebtn_timer_post_menu";
    posting_state& state = posting();
    const db_handle button = state.post_button;
    const db_handle menu = state.post_menu;
    (void)timer_kill(0);
    // The button or the menu may have been deleted during the delay, so both are checked again
    // before they are used.
    if (!live(button)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - no CascadeButton to post a menu from", caller);
        return 0;
    }
    if (!live(menu)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - no Menu to post from CascadeButton <%s>", caller, path(button));
        return 0;
    }
    if (post_menu(button, menu) == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error posting Menu <%s> off CascadeButton <%s> after timer expiry", caller,
                    _ui_krn_get_name(menu), path(button));
    return 0;
}

// The delayed half of a deselection. It empties the close slot first, then closes without asking
// the close callbacks (0), so a refusal cannot occur on this path.
int cascadebtn_timer_close_menu(intptr_t, intptr_t)
{
    static const char* const caller = "cascadebtn_timer_close_menu";
    const db_handle button = posting().close_button;
    (void)timer_kill(1);
    if (!live(button)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - no CascadeButton to close a menu from", caller);
        return 0;
    }
    (void)modify_int(button, ATTR_CASCADE_ANIMATED, 1);
    // An already closed menu is reported inside close, which still answers 1, so it does not cause
    // a second message here.
    if (close(button, 0) != 1)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error closing CascadeButton <%s> after timer expire", caller, path(button));
    return 0;
}

// The global attribute, which the platform's start sets from the system's
// setting only where there is one: its own default stands otherwise.
int32_t menu_show_delay()
{
    int32_t delay = 0;
    const ui_attr_slot list[] = {ATTR_GLOBAL_MENU_SHOW_DELAY,
                                 static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(&delay)), 0};
    // A failed query falls back to 0, which the next step raises to 1. The timer is thus started
    // with at least 1: a setting of 400 stays 400, while 0 or a negative value becomes 1.
    if (krn_global_vinquire(list) != 0)
        delay = 0;
    return std::max(1, delay);
}

// Walks up from the component by logical parents (a menu standing next to
// a tool bar goes on at its parent) and answers whether target is met
// before the device.
bool reaches(db_handle component, db_handle target)
{
    // The component itself counts as a match, while the device does not, as the walk ends on it
    // before comparing. A component that is its own parent ends the walk too, which would
    // otherwise never finish.
    const db_handle device = _ui_krn_get_device(component);
    for (db_handle at = component; live(at) && at != device;) {
        if (at == target)
            return true;
        const db_handle parent = _ui_krn_get_parent(at);
        if (parent == at || parent == DB_HANDLE_ERROR)
            break;
        at = parent;
    }
    return false;
}

// The menu lies on the active menu stack above the button.
bool on_stack_above(db_handle button, db_handle menu)
{
    // The walk starts at the topmost active menu, so the answer is true both when the menu is that
    // top one and when further submenus are open from it. A top menu on another device means the
    // stack belongs elsewhere.
    const db_handle top = _ui_top_active_menu();
    if (top == DB_HANDLE_ERROR || _ui_krn_get_device(top) != _ui_krn_get_device(button))
        return false;
    return reaches(top, menu);
}

void monitor_area(db_handle button, ui_rect* usable)
{
    // An empty usable area falls back to the work area, and an empty work area to the whole
    // screen, so that menu_position has real edges to test against where the monitor gives any.
    ui_rect screen{};
    ui_rect work{};
    *usable = ui_rect{};
    int32_t scale = 0;
    (void)_ui_monitor_of_component(button, nullptr, &screen, &work, usable, &scale);
    if (usable->width <= 0 || usable->height <= 0)
        *usable = work.width > 0 ? work : screen;
}

// Prefers the component that open remembered in ATTR_FOCUS_ITEM, provided it is still alive,
// focusable and not the button. Otherwise the next focus candidate is taken. The target is written
// even when the answer is false, so callers must test the result.
bool focus_return_target(db_handle button, db_handle* target)
{
    const auto remembered = static_cast<db_handle>(int_or(button, ATTR_FOCUS_ITEM, INVALID));
    if (live(remembered) && remembered != button && _ui_krn_is_focusable(remembered) == 1) {
        *target = remembered;
        return true;
    }
    *target = _ui_krn_get_next_focus(button);
    return *target != DB_HANDLE_ERROR && *target != button;
}

bool accepts_keyboard(db_handle button)
{
    return int_or(button, ATTR_KEYBOARD_INPUT, 1) != 0;
}

// ---- The action-queue listener ----------------------------------------------------------------

// The component lies below the button: the button is met walking up the
// logical parents (or _LastParent where there is no parent).
bool below_button(db_handle component, db_handle button)
{
    // The component itself counts as below when it is the button. The last parent is consulted
    // because a menu that has lost its logical parent must still be traced back to the button it
    // was posted from.
    for (db_handle at = component; live(at);) {
        if (at == button)
            return true;
        db_handle parent = _ui_krn_get_parent(at);
        if (parent == DB_HANDLE_ERROR || parent == at)
            parent = static_cast<db_handle>(int_or(at, ATTR_LAST_PARENT, INVALID));
        if (parent == at)
            break;
        at = parent;
    }
    return false;
}

// The stand-alone buttons whose posted menu an action elsewhere closes;
// the listener is registered while the list is not empty.
std::vector<db_handle>& listening()
{
    // Holds each button at most once, as listen looks for it before adding. The order is that of
    // posting.
    static std::vector<db_handle> s_buttons;
    return s_buttons;
}

// Carries the button into the enumeration of a command's components and the answer back out.
struct command_match {
    db_handle button;
    bool below;
};

void command_component_CB(db_handle component, void* data)
{
    // The answer latches: once one component of the command is found below the button, the rest
    // are not walked.
    auto* match = static_cast<command_match*>(data);
    if (!match->below && below_button(component, match->button))
        match->below = true;
}

// Whether the action at the head of the queue dismisses the button's menu.
bool head_dismisses(db_handle button)
{
    // A command action dismisses the menu if any of the command's components lies below the
    // button. If the head is no command, or cannot be read as one, the dialog action is tried; if
    // that cannot be read either, nothing is dismissed.
    void* command = nullptr;
    void* value = nullptr;
    void* user_data = nullptr;
    if (_ui_krn_head_is_cmd_action() != 0 && _ui_krn_peek_cmd_action(&command, &value, &user_data) == 1) {
        command_match match = {button, false};
        (void)_uicmd_command_enum_components(command, nullptr, command_component_CB, &match);
        return match.below;
    }
    db_handle component = DB_HANDLE_ERROR;
    int32_t action = 0;
    if (_ui_krn_peek_dialog_action(&component, &action) != 1)
        return false;
    // A deleted component can no longer be traced to a button, so the decision falls back on the
    // kind of action: the three that amount to a choice dismiss the menu, others leave it open.
    if (!live(component))
        return action == UI_ACTION_SELECT || action == UI_ACTION_ACTIVATE || action == UI_ACTION_L_BUTTON_ACTIVATE;
    if (!below_button(component, button))
        return false;
    // Selecting a cascade button means opening a menu. post_menu queues this very action for the
    // button it posts from, so without the exception a fresh menu would be put up for dismissal by
    // its own posting.
    if (action == UI_ACTION_SELECT && krn_get_class_id(component) == KRN_CLASS_CASCADE_BUTTON)
        return false;
    // The component's class decides the remaining cases, writing through the pointer in the second
    // slot. The initial 0 means that a class giving no answer leaves the menu open.
    int32_t answer = 0;
    const ui_attr_slot arguments[] = {action, static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(&answer))};
    (void)_ui_krn_class_do_operation(component, OP_DISMISSES_MENUS, const_cast<ui_attr_slot*>(arguments));
    return answer != 0;
}

int cascade_queue_listener(void*)
{
    // A close may change the list: walk a copy.
    const std::vector<db_handle> buttons = listening();
    for (const db_handle button : buttons) {
        // A button already inside close is skipped, since its close callbacks can run actions that
        // bring control back here. Deleted buttons are passed over as well, because the copied
        // list may outlive them.
        if (!live(button) || flag(button, ATTR_CLOSING) || !head_dismisses(button))
            continue;
        // The close goes through the callbacks and can be refused with 0; the grab and the
        // listener entry are then kept, as the menu is still up.
        if (close(button, 1) == 1)
            (void)set_posted(button, 0);
    }
    return 1;
}

// Adding a button twice or removing an absent one does nothing. The queue listener is registered
// with the first button and removed with the last, so the registration always matches a non-empty
// list.
void listen(db_handle button, bool on)
{
    std::vector<db_handle>& buttons = listening();
    const auto at = std::find(buttons.begin(), buttons.end(), button);
    if (on && at == buttons.end()) {
        if (buttons.empty())
            (void)aq_add_listener(cascade_queue_listener, nullptr);
        buttons.push_back(button);
    } else if (!on && at != buttons.end()) {
        buttons.erase(at);
        if (buttons.empty())
            aq_remove_listener(cascade_queue_listener);
    }
}

} // namespace


// The kernel hands over an allocated list, so the first handle is read out before the list is
// freed. No children, or no list, gives DB_HANDLE_ERROR.
db_handle first_child(db_handle component)
{
    db_handle* children = nullptr;
    const int32_t count = _ui_krn_build_child_list(component, &children);
    const db_handle first = count > 0 && children != nullptr ? children[0] : DB_HANDLE_ERROR;
    if (children != nullptr)
        _ui_krn_free(children);
    return first;
}

// Being managed is not enough: post_menu makes the posting button the menu's parent, so the parent
// test tells which button a menu is currently posted from.
bool posted_by(db_handle button, db_handle menu)
{
    return live(menu) && is_managed(menu) && _ui_krn_get_parent(menu) == button;
}

// Either the menu carries the gallery flag or its first child is a Layout. A deleted menu is no
// gallery, and neither is an empty one without the flag.
bool is_gallery(db_handle menu)
{
    if (!live(menu))
        return false;
    if (flag(menu, ATTR_GALLERY_EVENT_HANDLING))
        return true;
    const db_handle first = first_child(menu);
    return first != DB_HANDLE_ERROR && krn_get_class_id(first) == KRN_CLASS_LAYOUT;
}

// DB_HANDLE_ERROR acts as a wildcard and kills the timer whoever owns it, as reset_process_state
// needs. With a real handle, another button's timer is left running.
void kill_timer_of(int32_t which, db_handle button)
{
    const db_handle owner = which == 0 ? posting().post_button : posting().close_button;
    ui_timer* timer = which == 0 ? posting().post_timer : posting().close_timer;
    if (timer != nullptr && (button == DB_HANDLE_ERROR || owner == button))
        (void)timer_kill(which);
}

bool post_pending_for(db_handle button)
{
    return posting().post_timer != nullptr && posting().post_button == button;
}

bool close_pending_for(db_handle button)
{
    return posting().close_timer != nullptr && posting().close_button == button;
}

db_handle post_timer_button()
{
    return posting().post_timer != nullptr ? posting().post_button : DB_HANDLE_ERROR;
}

// Carries out a waiting close at once instead of dropping it. The button is copied first because
// timer_kill wipes the handle. Posting relies on this to get the old menu down before the new one
// goes up.
void flush_close_timer()
{
    if (posting().close_timer == nullptr)
        return;
    const db_handle button = posting().close_button;
    (void)timer_kill(1);
    if (live(button))
        (void)close(button, 0);
}

// Selects or deselects the button and posts or closes its menu to match, now or by timer. A y of
// -1 changes the highlight without posting. The sensitivity output tells whether the body or the
// menu part could take the event, and the result is -1 if posting or highlighting failed.
int menu_select(db_handle button, int32_t select, int32_t* sensitivity, int32_t x, int32_t y, int32_t on_body_flag,
                int32_t delayed)
{
    int result = 0;
    const db_handle menu = child_menu(button);
    const int32_t look = look_and_feel();
    const int32_t old_highlight = int_or(button, ATTR_HIGHLIGHT, 0);
    const bool menu_part = menu_part_sensitive(button);
    bool used = menu_part;
    bool pointer_on_body = false;
    int32_t selection = select;
    if (flag(button, ATTR_ALLOW_ACTIVATE) && on_body_flag != 0 && body_sensitive(button)) {
        used = true;
        // The body reaches from 0 up to, but not including, the attribute's value: with 80, x = 79
        // presses the body and x = 80 belongs to the menu part. An unset attribute reads as -1, so
        // no x matches. The flag is kept for activation_step, which acts on it later.
        const bool pressed = x >= 0 && x < int_or(button, ATTR_CASCADE_ARROW_SIZE, -1);
        (void)_ui_attr_modify_int(button, ATTR_CASCADE_BUTTON_PRESSED, pressed ? 1 : 0);
        pointer_on_body = pressed;
    }
    // With the pointer on the body the menu is left as it is: nothing is posted, closed or
    // cancelled, and just the highlight below is updated.
    if (menu_part && !pointer_on_body) {
        if (live(menu)) {
            const ui_attr_slot clear[] = {0, 0, -1, -1, 0};
            (void)_ui_krn_class_do_operation(menu, OP_SELECT_ITEM, const_cast<ui_attr_slot*>(clear));
        }
        if (select != 0 && y == -1) {
            if (!live(menu) || !is_managed(menu)) {
                // A button in an outermost gallery popup loses its highlight here. It keeps it
                // when that popup hangs from a cascade button which itself sits in a gallery.
                const db_handle popup = _ui_krn_get_popup_ancestor(button);
                if (popup != DB_HANDLE_ERROR && is_gallery(popup)) {
                    const db_handle above = _ui_krn_get_parent(popup);
                    const bool nested = live(above) && krn_get_class_id(above) == KRN_CLASS_CASCADE_BUTTON &&
                                        is_gallery(_ui_krn_get_popup_ancestor(above));
                    if (!nested)
                        selection = 0;
                }
            }
        } else if (select != 0) {
            // The menu is already up, so selecting the button again, for instance when the pointer
            // comes back to it, cancels the close that leaving it had started.
            if (posted_by(button, menu)) {
                kill_timer_of(1, button);
                (void)_ui_help_notify(button, HELP_MOTION);
            } else if (live(menu)) {
                // An immediate post needs either both the one-shot flag from open (animated 0) and
                // no request for delay, or a classic look, or playback. Everything else waits for
                // the timer.
                if ((int_or(button, ATTR_CASCADE_ANIMATED, 1) == 0 && delayed == 0) || classic_look(look) ||
                    quick_post_context()) {
                    if (post_menu(button, menu) == -1)
                        result = -1;
                } else if (posting().post_timer == nullptr) {
                    // This runs just when the post slot is free. A post pending for another button
                    // keeps the slot, so that button has to be deselected before this one can
                    // start its own delay.
                    posting().post_timer = _ui_timer_start(menu_show_delay(), cascadebtn_timer_post_menu, 0, 0);
                    if (posting().post_timer != nullptr) {
                        posting().post_button = button;
                        posting().post_menu = menu;
                    } else if (post_menu(button, menu) == -1) {
                        // Without a timer the post is not lost: it happens now.
                        result = -1;
                    }
                }
            }
        } else if (post_pending_for(button)) {
            (void)timer_kill(0);
        } else if (posted_by(button, menu)) {
            // There is one close slot, so a close waiting for another button is carried out now to
            // make room. A close already waiting for this button is left to run with its original
            // delay.
            if (posting().close_timer != nullptr && posting().close_button != button)
                flush_close_timer();
            if ((int_or(button, ATTR_CASCADE_ANIMATED, 1) == 0 && delayed == 0) || quick_post_context()) {
                (void)_ui_attr_modify_int(button, ATTR_CASCADE_ANIMATED, 1);
                (void)close(button, 0);
            } else if (posting().close_timer == nullptr) {
                posting().close_timer = _ui_timer_start(menu_show_delay(), cascadebtn_timer_close_menu, 0, 0);
                if (posting().close_timer != nullptr) {
                    posting().close_button = button;
                } else {
                    (void)_ui_attr_modify_int(button, ATTR_CASCADE_ANIMATED, 1);
                    (void)close(button, 0);
                }
            }
        }
    }
    // Comparing with the old value avoids a needless attribute change. The selection may differ
    // from the argument here, because the gallery case above can turn it to 0.
    if (flag(button, ATTR_AUTO_HIGHLIGHT) && (selection != 0 ? 1 : 0) != old_highlight &&
        modify_int(button, ATTR_HIGHLIGHT, selection != 0 ? 1 : 0) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error modifying UI_highlight_Attr of CascadeButton: %s",
                    "cascadebtn_menu_select", path(button));
        result = -1;
    }
    if (sensitivity != nullptr)
        *sensitivity = used ? 1 : 0;
    return result;
}

// The menu is selected with a delay, but for an activation in the other looks activation_step then
// finds the pending timer, kills it and posts at once. The result is that of the selection alone.
int select_and_post(db_handle button, bool activation)
{
    int32_t sensitivity = 0;
    const int result = menu_select(button, 1, &sensitivity, 0, 0, 0, 1);
    if (activation && !classic_look(look_and_feel()))
        (void)activation_step(button, 1);
    return result;
}

// Expects the menu's size in the rectangle and fills in its position in screen coordinates. It
// picks a preferred side from the direction, flips to the opposite side when that does not fit and
// the other does, and finally pushes the menu into the usable area. Without a button position it
// answers 0, 0.
void menu_position(db_handle button, db_handle menu, int32_t animated, ui_rect* rect)
{
    int32_t bx = 0;
    int32_t by = 0;
    if (_ui_component_screen_position(button, &bx, &by) != 1) {
        rect->x = rect->y = 0;
        return;
    }
    const int32_t bw = int_or(button, ATTR_WIDTH, 0);
    const int32_t bh = int_or(button, ATTR_HEIGHT, 0);
    const int32_t dir = direction(button);
    ui_rect area{};
    monitor_area(button, &area);
    const int32_t right_edge = area.x + area.width;
    const int32_t bottom_edge = area.y + area.height;
    const int32_t w = rect->width;
    const int32_t h = rect->height;
    const bool item = in_menu(button);
    // For a button outside menus, one coordinate differing from NO_POSITION is enough to override
    // the computed place; the other then reads as 0. The final clamping still applies.
    const bool explicit_place = !item && (int_or(menu, ATTR_X, NO_POSITION) != NO_POSITION ||
                                          int_or(menu, ATTR_Y, NO_POSITION) != NO_POSITION);
    int32_t slide = 0;
    if (explicit_place) {
        rect->x = int_or(menu, ATTR_X, 0);
        rect->y = int_or(menu, ATTR_Y, 0);
    } else if (item || !vertical_cascade(button)) {
        ui_style_margins margins{};
        if (look_and_feel() != 1 && item)
            (void)_ui_style_get_content_margins(int_or(menu, ATTR_STYLE_ID, 0), PART_MENU, &margins);
        // The margins make the menu overlap the button, so that the menu's content rather than its
        // border lines up with it. They stay 0 in look 1 and for buttons outside menus.
        const int32_t right_x = bx + bw - margins.left;
        const int32_t left_x = bx + margins.right - w;
        const int32_t top_y = by - margins.top;
        const int32_t bottom_y = by + bh + margins.bottom - h;
        // Directions 1, 4 and 7 open to the left, the others to the right. 1 and 3 align the
        // bottom edges, 4 and 6 centre the menu on the button, and the rest align the top edges.
        // Direction 0 is placed like the default but does not slide.
        switch (dir) {
        case 1:
            *rect = {left_x, bottom_y, w, h};
            slide = 4;
            break;
        case 3:
            *rect = {right_x, bottom_y, w, h};
            slide = 6;
            break;
        case 4:
            *rect = {left_x, by + (bh - h) / 2, w, h};
            slide = 4;
            break;
        case 6:
            *rect = {right_x, by + (bh - h) / 2, w, h};
            slide = 6;
            break;
        case 7:
            *rect = {left_x, top_y, w, h};
            slide = 4;
            break;
        default:
            *rect = {right_x, top_y, w, h};
            slide = dir == 0 ? 0 : 6;
            break;
        }
        // Flips to the other side only if the menu fits there. With an area from 0 to 1000, a
        // button at 900 that is 80 wide, a menu of 200 and margins of 3, the right side gives 977
        // + 200 = 1177, too far; the left gives 900 + 3 - 200 = 703, which fits. The slide turns
        // with the side.
        if (rect->x < area.x && right_x + w <= right_edge) {
            rect->x = right_x;
            slide = 6;
        } else if (rect->x + w >= right_edge && left_x >= area.x) {
            rect->x = left_x;
            slide = 4;
        }
        // The vertical flip changes the alignment but not the slide, since the menu still comes
        // out of the same side of the button.
        if (rect->y < area.y && top_y + h <= bottom_edge)
            rect->y = top_y;
        else if (rect->y + h >= bottom_edge && bottom_y >= area.y)
            rect->y = bottom_y;
    } else {
        const int32_t left_aligned = bx;
        const int32_t right_aligned = bx + bw - w;
        const int32_t below = by + bh;
        const int32_t above = by - h;
        // For a menu above or below the button, 1, 2 and 3 place it above and the others below. 1
        // and 7 align the right edges, 2 and 8 centre it, and the rest align the left edges.
        switch (dir) {
        case 1:
            *rect = {right_aligned, above, w, h};
            slide = 2;
            break;
        case 3:
            *rect = {left_aligned, above, w, h};
            slide = 2;
            break;
        case 2:
            *rect = {bx + (bw - w) / 2, above, w, h};
            slide = 2;
            break;
        case 7:
            *rect = {right_aligned, below, w, h};
            slide = 8;
            break;
        case 8:
            *rect = {bx + (bw - w) / 2, below, w, h};
            slide = 8;
            break;
        default:
            *rect = {left_aligned, below, w, h};
            slide = dir == 0 ? 0 : 8;
            break;
        }
        if (rect->x < area.x && left_aligned + w <= right_edge)
            rect->x = left_aligned;
        else if (rect->x + w >= right_edge && right_aligned >= area.x)
            rect->x = right_aligned;
        // Here the vertical flip changes the side, so it turns the slide as well, while the
        // horizontal one above just changes the alignment.
        if (rect->y < area.y && below + h <= bottom_edge) {
            rect->y = below;
            slide = 8;
        } else if (rect->y + h >= bottom_edge && above >= area.y) {
            rect->y = above;
            slide = 2;
        }
    }
    (void)_ui_attr_modify_int(menu, ATTR_RESIZING, animated == 1 ? slide : 0);
    // The last resort when neither side fits. The far edge is corrected before the near one, so an
    // oversized menu keeps its left and top visible: 900 wide in an area from 0 to 800, x becomes
    // -100 and then 0.
    if (rect->x + w >= right_edge)
        rect->x = right_edge - w;
    if (rect->x < area.x)
        rect->x = area.x;
    if (rect->y + h >= bottom_edge)
        rect->y = bottom_edge - h;
    if (rect->y < area.y)
        rect->y = area.y;
}

// Answers -1 only when the menu cannot be given its new parent. Cases where nothing is shown, such
// as a deleted menu, an unrelated active menu or an empty size, answer 0, so 0 does not prove that
// the menu is up.
int post_menu(db_handle button, db_handle menu)
{
    static const char* const caller = "cascadebtn_post_menu";
    // A waiting close has to happen first: it takes its menu off the active stack, and the test of
    // the top menu below would otherwise turn this post down.
    flush_close_timer();
    // The flag holds for a single post. It is read here and set back to 1 at once, so that an
    // early return cannot leave the next post without its slide.
    const int32_t animated = int_or(button, ATTR_CASCADE_ANIMATED, 1);
    (void)_ui_attr_modify_int(button, ATTR_CASCADE_ANIMATED, 1);
    if (!live(menu))
        return 0;
    // With a menu already active, the button must lie within the topmost one, so that the new menu
    // nests on top of it. A button elsewhere or on another device does not post.
    const db_handle top = _ui_top_active_menu();
    if (top != DB_HANDLE_ERROR &&
        (_ui_krn_get_device(top) != _ui_krn_get_device(button) || !reaches(button, top)))
        return 0;
    int32_t max_height = 0;
    if (_ui_get_sysdep_row() != 0) {
        ui_rect area{};
        monitor_area(button, &area);
        max_height = area.height;
    }
    (void)_ui_attr_modify_int(menu, ATTR_MAX_HEIGHT, max_height);
    (void)_ui_attr_modify_int(menu, ATTR_X, NO_POSITION);
    (void)_ui_attr_modify_int(menu, ATTR_Y, NO_POSITION);
    // The coordinates were reset just before, so that a place left by an earlier posting is not
    // taken for an explicit one by menu_position. The size is read after this change of parent,
    // and an empty size ends the post.
    if (_ui_krn_class_modify(menu, ATTR_PARENT, db_int_data(static_cast<int32_t>(button)), 1) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error modifying UI_parent_Attr of menu: %s", caller, path(button));
        return -1;
    }
    ui_rect rect = {0, 0, int_or(menu, ATTR_WIDTH, 0), int_or(menu, ATTR_HEIGHT, 0)};
    if (rect.width <= 0 || rect.height <= 0)
        return 0;
    menu_position(button, menu, animated, &rect);
    ui_rect component_rect{};
    (void)_ui_clamp_rect_to_monitor(button, &component_rect, &rect);
    ui_point pointer{};
    // Tested against the final, clamped rectangle, with the right and bottom edges excluded. It
    // records whether the menu came up under a pointer that has not moved.
    const bool under = _ui_cursor_get_pos(&pointer) == 0 && pointer.x >= rect.x && pointer.x < rect.x + rect.width &&
                       pointer.y >= rect.y && pointer.y < rect.y + rect.height;
    (void)_ui_attr_modify_int(button, ATTR_CASCADE_STATUS, under ? 1 : 0);
    (void)_ui_attr_modify_int(button, ATTR_ALLOW_MOUSE_WHEEL, 1);
    const bool standing_alone = is_realized(button) && outside_menus(button);
    // A stand-alone button takes the grab before the menu is resized into view; a button inside a
    // menu does not take one here.
    if (standing_alone && _ui_get_menu_grab() != 0)
        (void)platform_set_posted(button, 1);
    (void)_ui_krn_resize(menu, &rect);
    if (!quick_post_context()) {
        (void)_ui_krn_queue_or_fire_action(button, UI_ACTION_SELECT, 0, nullptr);
        // Animated is 0 after open, so a gallery takes the focus when opened by keyboard or
        // program, and just when the button still holds it. A delayed post by pointer leaves the
        // focus alone.
        if (animated == 0 && is_gallery(menu) && _ui_get_focus_component() == button && _ui_get_menu_grab() != 0)
            (void)_ui_krn_set_focus(menu);
    }
    if (standing_alone)
        (void)platform_notify(button, ATTR_LABEL);
    return 0;
}

// Answers 0 when the close callbacks refuse and 1 otherwise, even if the menu was already down.
// ATTR_CLOSING is set throughout: the listener skips the button while it is on, and a callback
// refuses the close by clearing it.
int close(db_handle button, int32_t through_callbacks)
{
    (void)_ui_attr_modify_int(button, ATTR_CLOSING, 1);
    const db_handle menu = child_menu(button);
    if (posted_by(button, menu)) {
        if (through_callbacks == 0) {
            (void)close_menu(button, menu);
        } else {
            // On this path the menu is not closed by close_menu here; the notification is
            // processed first, and a failure or a cleared flag leaves the button as it was apart
            // from resetting the flag.
            const int processed = _ui_krn_process_action_value(button, UI_ACTION_CLOSE_NOTIFY, 0);
            if (processed == -1 || !flag(button, ATTR_CLOSING)) {
                (void)_ui_attr_modify_int(button, ATTR_CLOSING, 0);
                return 0;
            }
            (void)_ui_attr_modify_int(button, ATTR_ALLOW_MOUSE_WHEEL, 0);
        }
        (void)_ui_krn_queue_or_fire_close(button);
    } else {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: menu already closed for cascade %s", "cascadebtn_close", path(button));
    }
    (void)_ui_attr_modify_int(button, ATTR_CLOSING, 0);
    return 1;
}

// Takes the menu off the active stack and then settles grab, redraw and focus. A menu that is not
// on the stack above the button is left untouched with answer 0, and the remembered focus
// component stays as well.
int close_menu(db_handle button, db_handle menu)
{
    if (!on_stack_above(button, menu))
        return 0;
    bool focus_return = false;
    bool take_focus = false;
    // Where the focus goes is decided before the menu closes, since the focus may no longer be
    // inside it afterwards. If a gallery holds the focus, it returns to a button that accepts the
    // keyboard, or else to the component used before.
    if (_ui_get_menu_grab() != 0) {
        const db_handle focus = _ui_get_focus_component();
        if (focus != DB_HANDLE_ERROR && is_gallery(menu) && _ui_krn_get_tab_root(focus) == menu) {
            if (accepts_keyboard(button))
                take_focus = true;
            else
                focus_return = true;
        } else {
            focus_return = focus == button && !accepts_keyboard(button);
        }
    }
    int result = 0;
    const ui_attr_slot none[] = {0};
    if (_ui_krn_class_do_operation(menu, OP_MENU_CLOSE, const_cast<ui_attr_slot*>(none)) == -1) {
        result = -1;
    } else {
        // Read once before the grab is given up, because giving it up may clear the gallery flag,
        // and the same answer is needed for the redraw at the end.
        const bool released =
            flag(button, ATTR_CASCADE_GALLERY_GRAB) || (is_realized(button) && outside_menus(button));
        if (released)
            (void)platform_set_posted(button, 0);
        (void)_ui_attr_modify_int(button, ATTR_ALLOW_MOUSE_WHEEL, 0);
        db_handle own_menu = DB_HANDLE_ERROR;
        if (in_menu(button, &own_menu))
            redraw(own_menu);
        // A running mapkey gets the focus return but no collapse action. While a trail plays
        // neither happens, as the trail brings its own actions.
        if (_ui_mapkey_running() != 0) {
            if (focus_return) {
                db_handle target = DB_HANDLE_ERROR;
                if (focus_return_target(button, &target))
                    (void)_ui_focus_set(target);
            }
        } else if (_ui_krn_trail_is_playing() == 0) {
            // ATTR_IN_CALLBACK is set by activation_step when it enters the menu with 0, and it
            // suppresses the collapse action for that one close.
            if (!flag(button, ATTR_IN_CALLBACK) && get_always_push_actions() != 0)
                (void)_ui_krn_push_action_simple(button, UI_ACTION_COLLAPSE);
            if (focus_return) {
                db_handle target = DB_HANDLE_ERROR;
                if (focus_return_target(button, &target))
                    (void)_ui_focus_set(target);
            } else {
                if (take_focus) {
                    (void)_ui_focus_set(button);
                    if (_ui_krn_in_popup(button) != 1) {
                        const ui_attr_slot activate[] = {0};
                        (void)_ui_krn_class_do_operation(_ui_krn_get_device(button), UI_OP_ACTIVATE_DIALOG,
                                                         const_cast<ui_attr_slot*>(activate));
                    }
                }
                (void)_ui_krn_revert_focus(button);
            }
        }
        (void)_ui_attr_modify_int(button, ATTR_IN_CALLBACK, 0);
        if (released)
            redraw(button);
    }
    (void)_ui_attr_modify_int(button, ATTR_FOCUS_ITEM, INVALID);
    return result;
}

// The second half of a click or key press, after menu_select. A press kept on the body activates
// the body; otherwise the step goes to the menu. The pressed flag is consumed first, so one press
// cannot activate twice.
int activation_step(db_handle button, int32_t chosen)
{
    const bool held = flag(button, ATTR_CASCADE_BUTTON_PRESSED);
    (void)_ui_attr_modify_int(button, ATTR_CASCADE_BUTTON_PRESSED, 0);
    if (held)
        return activate_body(button);
    if (!menu_part_sensitive(button))
        return 0;
    const db_handle menu = child_menu(button);
    if (!live(menu))
        return 0;
    // Nothing is selected in the menu yet, so there is no item to enter. A classic look selects
    // one; the other looks turn a pending delayed post into an immediate one.
    if (int_or(menu, ATTR_MENU_SELECTION, -1) == -1 && chosen == 1) {
        flush_close_timer();
        if (classic_look(look_and_feel())) {
            const ui_attr_slot first[] = {1, 0, -1, -1, 0};
            return _ui_krn_class_do_operation(menu, OP_SELECT_ITEM, const_cast<ui_attr_slot*>(first));
        }
        if (posting().post_timer != nullptr) {
            // Copied before timer_kill wipes them. The pending post may belong to a different
            // button, and it is that button's menu which then goes up.
            const db_handle pending_button = posting().post_button;
            const db_handle pending_menu = posting().post_menu;
            (void)timer_kill(0);
            if (live(pending_button))
                return post_menu(pending_button, pending_menu);
        }
        return 0;
    }
    if (chosen == 0)
        (void)_ui_attr_modify_int(button, ATTR_IN_CALLBACK, 1);
    const ui_attr_slot enter[] = {chosen};
    return _ui_krn_class_do_operation(menu, OP_ENTER_ITEM, const_cast<ui_attr_slot*>(enter));
}

// Answers -1 when the body is insensitive or may not be activated. The highlight is taken off and
// redrawn before the callbacks run, so the button does not look selected while they work.
int activate_body(db_handle button)
{
    if (!body_sensitive(button) || !flag(button, ATTR_ALLOW_ACTIVATE))
        return -1;
    (void)_ui_attr_modify_int(button, ATTR_HIGHLIGHT, 0);
    if (is_realized(button))
        redraw(button);
    // Inside a menu its place is kept in the menu's own record for the
    // fade of the chosen item, as for the other items.
    menu_item_chosen(button, nullptr);
    return activate(button);
}

// The check state is flipped before the action fires, so callbacks already read the new value: 0
// becomes 1 and anything else becomes 0.
int activate(db_handle button)
{
    if (flag(button, ATTR_ALLOW_CHECK))
        (void)modify_int(button, ATTR_SET, int_or(button, ATTR_SET, 0) != 0 ? 0 : 1);
    return _ui_krn_fire_action(button, UI_ACTION_ACTIVATE);
}

// Opens the menu by keyboard or program. Clearing the animated flag makes menu_select post without
// a delay and post_menu without a slide; clearing the pressed flag keeps activation_step from
// activating the body instead. A menu that is already posted gives -1.
int open(db_handle button)
{
    const db_handle menu = child_menu(button);
    if (posted_by(button, menu))
        return -1;
    (void)_ui_attr_modify_int(button, ATTR_CASCADE_ANIMATED, 0);
    (void)_ui_attr_modify_int(button, ATTR_CASCADE_BUTTON_PRESSED, 0);
    db_handle parent_menu = DB_HANDLE_ERROR;
    if (is_realized(button) && in_menu(button, &parent_menu)) {
        int32_t x = 0;
        int32_t y = 0;
        if (_ui_component_screen_position(button, &x, &y) != 1)
            return -1;
        int32_t inside = 0;
        int32_t on_item = 0;
        // Inside a menu the parent menu does the work, as if its item had been hit at the middle
        // of its right edge. A button at 10, 20 sized 100 by 24 is hit at 109, 32. The right edge
        // is used because a split button's body lies on the left.
        const ui_attr_slot hit[] = {x + int_or(button, ATTR_WIDTH, 0) - 1, y + int_or(button, ATTR_HEIGHT, 0) / 2,
                                    static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(&inside)),
                                    static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(&on_item)), 1};
        return _ui_krn_class_do_operation(parent_menu, OP_HIT_TEST, const_cast<ui_attr_slot*>(hit));
    }
    // Remembered before the focus moves below, or the button itself would be recorded. An earlier
    // entry is kept; close_menu uses it for the focus return and then resets it to INVALID.
    if (!accepts_keyboard(button) && int_or(button, ATTR_FOCUS_ITEM, INVALID) == INVALID) {
        const db_handle focus = _ui_get_device_focus(button);
        (void)_ui_attr_modify_int(button, ATTR_FOCUS_ITEM, static_cast<int32_t>(focus));
    }
    if (_ui_get_menu_grab() != 0) {
        const db_handle first = is_gallery(menu) ? first_child(menu) : DB_HANDLE_ERROR;
        (void)_ui_focus_set(first != DB_HANDLE_ERROR ? first : button);
    }
    // A keyboard or programmatic open posts at once.
    int32_t sensitivity = 0;
    (void)menu_select(button, 1, &sensitivity, 0, 0, 0, 0);
    const int result = activation_step(button, 1);
    if (_ui_get_menu_grab() != 0 && is_realized(button))
        (void)platform_set_posted(button, 1);
    return result;
}

// Takes or gives up the pointer grab and the listener entry of a posted button. Without a view
// nothing happens. Turning it on twice is harmless for the listener list, which holds a button
// once.
int set_posted(db_handle button, int32_t on)
{
    ui_view* view = view_of(button);
    if (view == nullptr)
        return 0;
    const db_handle menu = child_menu(button);
    if (on != 0) {
        // The menu takes over from the button: its hover and pressed looks end.
        (void)_ui_view_update_state(view, UI_EVENT_LEFT_RELEASE);
        (void)_ui_view_update_state(view, UI_EVENT_LEAVE);
        _ui_view_set_focus(view);
        if (is_gallery(menu))
            gallery_track(button, view, menu, true);
        listen(button, true);
        (void)_ui_attr_modify_int(button, ATTR_CASCADE_GALLERY_GRAB, 1);
        _ui_view_grab(view, 1);
        return 0;
    }
    // A press on the body is still waiting for its activation, so the grab and the listener entry
    // stay until that flag is cleared.
    if (flag(button, ATTR_CASCADE_BUTTON_PRESSED))
        return 0;
    gallery_track(button, view, menu, false);
    // The grab is released only if this view still holds it, so a grab taken meanwhile by another
    // view is not broken.
    if (_ui_view_get_grab() == view)
        _ui_view_grab(view, 0);
    listen(button, false);
    (void)_ui_attr_modify_int(button, ATTR_CASCADE_GALLERY_GRAB, 0);
    return 0;
}

// Brings the posting state back to that of a fresh process. Waiting posts and closes are dropped,
// not carried out, and the list is tested before it is cleared because a non-empty list is what
// tells that the listener is registered.
void reset_process_state()
{
    kill_timer_of(0, DB_HANDLE_ERROR);
    kill_timer_of(1, DB_HANDLE_ERROR);
    if (!listening().empty())
        aq_remove_listener(cascade_queue_listener);
    listening().clear();
    forget_input_state(DB_HANDLE_ERROR);
    gallery_track(DB_HANDLE_ERROR, nullptr, DB_HANDLE_ERROR, false);
}

} // namespace cascade
