// This module implements the CascadeButton's operations (opening and
// closing its menu, the menu's screen rectangle, fonts and measuring, the
// display text, and the menu protocol a MenuPane speaks with its items),
// its pre- and post-callbacks, its accelerator, focus traversal and mouse
// wheel, and its trail data.
#include "coretools/services/ct_flags.h"
#include "ui/components/buttons/internal/button_internal.h"
#include "ui/components/menus/internal/cascade_internal.h"
#include "ui/components/buttons/internal/checkbtn_internal.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trace.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_keyproc.h"
#include "ui/loop/loop_queue.h"
#include "ui/platform/plat_drag.h"
#include "ui/trails/trl_family.h"

namespace cascade {
using namespace btn;

namespace {

// Operation arguments arrive as an array of integer slots, and this reads one slot back as a
// pointer. Nothing checks the type, so the index and T must match the layout of the operation
// being handled. A slot holding 0 comes back as null, which is how a caller leaves out an output
// it does not want.
template <typename T>
T* cascade_out(const ui_attr_slot* slots, int index)
{
    return reinterpret_cast<T*>(static_cast<intptr_t>(slots[index]));
}

// The return value comes from the platform step alone: an unrealized button skips that step and
// yields 0, and the result of close_menu is dropped. Both OP_MENU_CLOSE and the replay of a
// collapse come through here.
int menu_close_op(db_handle button)
{
    const int result = is_realized(button) ? platform_set_posted(button, 0) : 0;
    const db_handle menu = child_menu(button);
    if (menu != DB_HANDLE_ERROR)
        (void)close_menu(button, menu);
    // The highlight is cleared only when it is set, so closing a button that is not highlighted
    // causes no attribute change.
    if (flag(button, ATTR_HIGHLIGHT))
        (void)modify_int(button, ATTR_HIGHLIGHT, 0);
    return result;
}

// Fills a caller's array of four integers with x, y, width and height, the position being in
// screen coordinates. A null array counts as success and returns 0 before the menu is even looked
// up.
int popup_screen_rect(db_handle button, const ui_attr_slot* slots)
{
    auto* out = cascade_out<int32_t>(slots, 0);
    if (out == nullptr)
        return 0;
    const db_handle menu = child_menu(button);
    if (menu == DB_HANDLE_ERROR)
        return -1;
    int32_t x = 0;
    int32_t y = 0;
    // The position is fetched into locals first, so a failure returns -1 with the caller's array
    // untouched.
    if (_ui_component_screen_position(menu, &x, &y) != 1)
        return -1;
    out[0] = x;
    out[1] = y;
    out[2] = int_or(menu, ATTR_WIDTH, 0);
    out[3] = int_or(menu, ATTR_HEIGHT, 0);
    return 0;
}

// Tells whether a point belongs to the arrow part of a split button, which is taken to be wherever
// point_in_body answers 0. The size defaults to -1, so a button with no arrow size set is turned
// down, while a size of 0 still passes.
bool on_arrow_strip(db_handle button, const int32_t* point)
{
    if (point == nullptr || !flag(button, ATTR_ALLOW_ACTIVATE) || int_or(button, ATTR_CASCADE_ARROW_SIZE, -1) < 0)
        return false;
    return point_in_body(button, point[0], point[1]) == 0;
}

// Slot 0 is the point asked about; slots 1 to 3 are outputs, each filled only if its pointer is
// not null. The rectangle is x, y, width, height relative to the button's own corner, and covers
// the whole button unless the point is on the arrow strip.
int display_text(db_handle button, const ui_attr_slot* slots)
{
    const auto* point = cascade_out<const int32_t>(slots, 0);
    auto* rect = cascade_out<int32_t>(slots, 1);
    auto* label = cascade_out<const char16_t*>(slots, 2);
    auto* help = cascade_out<const char16_t*>(slots, 3);
    const int32_t width = int_or(button, ATTR_WIDTH, 0);
    const int32_t height = int_or(button, ATTR_HEIGHT, 0);
    const bool arrow = on_arrow_strip(button, point);
    if (rect != nullptr) {
        rect[0] = 0;
        rect[1] = 0;
        rect[2] = width;
        rect[3] = height;
        if (arrow) {
            const int32_t strip = int_or(button, ATTR_CASCADE_ARROW_SIZE, 0);
            const int32_t alignment = int_or(button, ATTR_LABEL_ALIGNMENT, ALIGN_LEFT);
            // The strip lies along the bottom for top or bottom labels and along the right edge
            // otherwise. With a 100 by 24 button and a strip of 16, a left label gives 84, 0, 16,
            // 24, and a top label gives 0, 8, 100, 16.
            if (alignment == ALIGN_TOP || alignment == ALIGN_BOTTOM) {
                rect[1] = height - strip;
                rect[3] = strip;
            } else {
                rect[0] = width - strip;
                rect[2] = strip;
            }
        }
    }
    if (label != nullptr)
        *label = wide_text_or_null(button, ATTR_LABEL);
    // The label is the same for both parts, but the help text depends on which part the point is
    // over.
    if (help != nullptr)
        *help = wide_text_or_null(button, arrow ? ATTR_CASCADE_HELP_TEXT : ATTR_DEFAULT_HELP_TEXT);
    return 0;
}

// The menu answers the test using the same slots, so slot 2 can be read only after the call has
// filled it.
int hit_test(db_handle button, ui_attr_slot* slots)
{
    const db_handle menu = child_menu(button);
    if (menu == DB_HANDLE_ERROR)
        return -1;
    const int result = _ui_krn_class_do_operation(menu, OP_HIT_TEST, slots);
    const auto* inside = cascade_out<int32_t>(slots, 2);
    // A hit inside the menu while a close is pending for this button kills the button's timer 1.
    if (inside != nullptr && *inside != 0 && close_pending_for(button))
        kill_timer_of(1, button);
    return result;
}

// Automatic highlighting is switched off just while the menu is displayed, then put back whatever
// the display call returned. An unset attribute reads as 1, so it ends up explicitly set to 1.
int show_child(db_handle button, db_handle menu)
{
    const int32_t highlight = int_or(button, ATTR_AUTO_HIGHLIGHT, 1);
    (void)_ui_attr_modify_int(button, ATTR_AUTO_HIGHLIGHT, 0);
    const int result = _ui_krn_display_menu(button, menu);
    (void)_ui_attr_modify_int(button, ATTR_AUTO_HIGHLIGHT, highlight);
    return result;
}

// A visible component of the menu (or of a cascade's menu inside it)
// takes drops of the type.
bool menu_accepts_drop(db_handle menu, int32_t type, int32_t depth)
{
    // The top menu is depth 0, so at most 17 levels are searched. The limit ends the recursion if
    // a menu leads back to itself through its cascades.
    if (menu == DB_HANDLE_ERROR || depth > 16)
        return false;
    db_handle* children = nullptr;
    const int32_t count = _ui_krn_build_child_list(menu, &children);
    bool accepts = false;
    // The loop ends at the first match instead of returning, so the list is still freed below. A
    // hidden child is skipped together with everything under it.
    for (int32_t i = 0; i < count && !accepts; ++i) {
        const db_handle child = children[i];
        if (!flag(child, ATTR_VISIBLE))
            continue;
        // Drop types are bit masks and one shared bit is enough: valid types 6 and type 2 give 2,
        // a match. Otherwise the search goes down, through the named menu for a cascade and
        // through the child itself for anything else.
        if ((int_or(child, ATTR_VALID_DROP_TYPES, 0) & type) != 0)
            accepts = true;
        else if (krn_get_class_id(child) == KRN_CLASS_CASCADE_BUTTON)
            accepts = menu_accepts_drop(named_menu(child), type, depth + 1);
        else
            accepts = menu_accepts_drop(child, type, depth + 1);
    }
    if (children != nullptr)
        _ui_krn_free(children);
    return accepts;
}

// The menu is searched only when a drag source exists. If nothing in it takes the drop, show_child
// is still called, with DB_HANDLE_ERROR in place of the menu.
int drag_entered(db_handle button)
{
    const db_handle menu = child_menu(button);
    const bool opens = _ui_dnd_get_source() != DB_HANDLE_ERROR && menu_accepts_drop(menu, _ui_dnd_get_type(), 0);
    return show_child(button, opens ? menu : DB_HANDLE_ERROR);
}

// Tutorial playback shows what the recorded action did.
int replay_action(db_handle button, void* arguments)
{
    const auto* slots = static_cast<const ui_attr_slot*>(arguments);
    const auto action = static_cast<int32_t>(slots[0]);
    switch (action) {
    case UI_ACTION_SELECT:
        (void)_ui_krn_display_component(button);
        move_pointer_onto(button, 1);
        (void)_ui_help_notify(button, HELP_ENTER);
        (void)select_and_post(button, true);
        _ui_wait_delay(NO_POSITION);
        return 0;
    case UI_ACTION_ACTIVATE:
        (void)_ui_krn_display_component(button);
        move_pointer_onto(button, 0);
        (void)_ui_help_notify(button, HELP_ENTER);
        // Slot 1 holds the recorded Set value, which matters only for a split button that can be
        // checked. This case does not call activate itself.
        if (flag(button, ATTR_ALLOW_ACTIVATE) && flag(button, ATTR_ALLOW_CHECK))
            (void)modify_int(button, ATTR_SET, static_cast<int32_t>(slots[1]));
        _ui_wait_delay(NO_POSITION);
        return 0;
    // A close needs no work here, since the closing is done when the collapse is replayed.
    case UI_ACTION_CLOSE:
        return 0;
    case UI_ACTION_COLLAPSE:
        return menu_close_op(button);
    default:
        // Enter and exit style actions get a chance here; whatever replay_crossing does not handle
        // goes on to the superclass.
        if (replay_crossing(button, action, 1))
            return 0;
        break;
    }
    KrnOperationFn* parent = superclass().do_operation;
    return parent != nullptr ? parent(button, OP_REPLAY_ACTION, arguments) : -1;
}


} // namespace


// The slots and the raw arguments are the same memory, passed on in whichever form a helper wants.
// A case that breaks out of the switch hands the operation to the superclass, and -1 is returned
// if that has no handler.
int do_operation(db_handle button, int32_t operation, void* arguments)
{
    auto* slots = static_cast<ui_attr_slot*>(arguments);
    switch (operation) {
    case OP_MENU_POPUP: {
        // Without a menu there is nothing to open: the operation fails.
        if (child_menu(button) == DB_HANDLE_ERROR)
            return -1;
        (void)_ui_attr_modify_int(button, ATTR_CASCADE_FORCE_OPEN, 1);
        // The force flag is raised only around this call and lowered even when opening fails, so
        // later openings are not forced. Any result other than -1 is reported as 0.
        const int result = open(button);
        (void)_ui_attr_modify_int(button, ATTR_CASCADE_FORCE_OPEN, 0);
        return result == -1 ? -1 : 0;
    }
    case OP_MENU_CLOSE:
        return menu_close_op(button);
    case OP_GET_POPUP_SCREEN_RECT:
        return popup_screen_rect(button, slots);
    case OP_SET_FONT:
        return set_font_op(button, arguments, [](db_handle b) { size_update(b); }, platform_notify);
    case OP_GET_IMAGE_SIZE:
        return measure_image_op(button, measuring_content, arguments);
    case OP_GET_STRING_SIZE:
        return measure_string_op(button, measuring_content, arguments);
    case OP_GET_DISPLAY_TEXT:
        return display_text(button, slots);
    case OP_IS_RESOURCE_ATTR:
        // Only the mouse wheel attribute is answered here, with 0; questions about other
        // attributes go to the superclass.
        if (static_cast<int32_t>(slots[0]) != ATTR_ALLOW_MOUSE_WHEEL)
            break;
        if (auto* out = cascade_out<int32_t>(slots, 1))
            *out = 0;
        return 0;
    case OP_SELECT_ITEM:
        return menu_select(button, static_cast<int32_t>(slots[0]), cascade_out<int32_t>(slots, 1),
                           static_cast<int32_t>(slots[2]), static_cast<int32_t>(slots[3]), static_cast<int32_t>(slots[4]),
                           1);
    case OP_ENTER_ITEM: {
        const int result = activation_step(button, static_cast<int32_t>(slots[0]));
        // The menu is looked up after the activation step, and focus moves to it only for a
        // gallery while a menu grab is active. The focus result does not affect the return value.
        const db_handle menu = child_menu(button);
        if (is_gallery(menu) && _ui_get_menu_grab() != 0)
            (void)_ui_krn_set_focus(menu);
        return result;
    }
    case OP_KEY:
        return menu_keypress(button, static_cast<int32_t>(slots[0]), cascade_out<int32_t>(slots, 1),
                             cascade_out<int32_t>(slots, 2));
    case OP_HIT_TEST:
        return hit_test(button, slots);
    case OP_SHOW_CHILD:
        return show_child(button, child_menu(button));
    case OP_DRAG_FINISHED:
        redraw(button);
        return 0;
    case OP_DRAG_ENTERED:
        return drag_entered(button);
    case OP_REPLAY_ACTION:
        return replay_action(button, arguments);
    case OP_FIND_MNEMONIC: {
        const db_handle menu = child_menu(button);
        return menu != DB_HANDLE_ERROR ? _ui_krn_class_do_operation(menu, OP_FIND_MNEMONIC, slots) : -1;
    }
    case OP_TAKE_FOCUS_ON_ACTION: {
        const auto action = static_cast<int32_t>(slots[0]);
        auto* out = cascade_out<int32_t>(slots, 1);
        if (action == UI_ACTION_SELECT) {
            if (out != nullptr)
                *out = _ui_get_menu_grab() != 0 ? 1 : 0;
            return 0;
        }
        // Select depends on the menu grab, these three actions never take focus, and the rest are
        // left to the superclass.
        if (action != UI_ACTION_COLLAPSE && action != UI_ACTION_ENTER && action != UI_ACTION_EXIT)
            break;
        if (out != nullptr)
            *out = 0;
        return 0;
    }
    case OP_MAY_POPUP: {
        auto* out = cascade_out<int32_t>(slots, 0);
        if (out != nullptr) {
            // The popup is allowed only when the menu part is insensitive, the button opts in, and
            // the popup is not the button's own menu. With neither menu set, both handles are
            // DB_HANDLE_ERROR and the answer is 0.
            const auto popup = static_cast<db_handle>(int_or(button, ATTR_POPUP_MENU_ID, static_cast<int32_t>(DB_HANDLE_ERROR)));
            *out = !menu_part_sensitive(button) && flag(button, ATTR_POPUP_WHEN_INSEN) && child_menu(button) != popup ? 1 : 0;
        }
        return 0;
    }
    default:
        break;
    }
    KrnOperationFn* parent = superclass().do_operation;
    return parent != nullptr ? parent(button, operation, arguments) : -1;
}

int pre_callback(db_handle button, int32_t action)
{
    if (action != UI_ACTION_ACTIVATE)
        return 0;
    // Marks an ordinary button outside a menu as activating until post_callback clears the mark.
    // The two conditions must stay the same, or the mark could be left on. The attribute is
    // changed before the platform is notified, so the new value is already in place.
    if (!in_menu(button) && !flag(button, ATTR_ALLOW_CHECK)) {
        (void)_ui_attr_modify_int(button, ATTR_CASCADE_ACTIVATING, 1);
        (void)platform_notify(button, ATTR_CASCADE_ACTIVATING);
    }
    (void)_ui_krn_revert_focus(button);
    return 0;
}

int post_callback(db_handle button, int32_t action, int32_t value)
{
    switch (action) {
    case UI_ACTION_ACTIVATE:
        if (!in_menu(button) && !flag(button, ATTR_ALLOW_CHECK)) {
            (void)_ui_attr_modify_int(button, ATTR_CASCADE_ACTIVATING, 0);
            (void)platform_notify(button, ATTR_CASCADE_ACTIVATING);
        }
        (void)_ui_attr_modify_int(button, ATTR_DEFAULT_BUTTON_ACTION, 0);
        return 0;
    case UI_ACTION_KEY:
        // An unused key is passed on only for live input, not during trail playback or while a
        // mapped key is running.
        if (value != 0 && _ui_krn_trail_is_playing() == 0 && _ui_mapkey_running() == 0)
            pass_unused_key(button);
        return 0;
    case UI_ACTION_CLOSE_NOTIFY: {
        // Acts only while the button is marked as closing. ATTR_IN_CALLBACK stays 1 through the
        // close and the pushed collapse action, and drops before the highlight is cleared. A
        // failed close is reported only after this cleanup is complete.
        if (!flag(button, ATTR_CLOSING))
            return 0;
        (void)_ui_attr_modify_int(button, ATTR_IN_CALLBACK, 1);
        const db_handle menu = child_menu(button);
        const int result = menu != DB_HANDLE_ERROR ? close_menu(button, menu) : 0;
        if (get_always_push_actions() != 0)
            (void)_ui_krn_push_action_simple(button, UI_ACTION_COLLAPSE);
        (void)_ui_attr_modify_int(button, ATTR_IN_CALLBACK, 0);
        if (flag(button, ATTR_HIGHLIGHT))
            (void)modify_int(button, ATTR_HIGHLIGHT, 0);
        return result == -1 ? -1 : 0;
    }
    default:
        return 0;
    }
}

// Returns 0 whether or not the button was activated, so the caller cannot tell a refused
// accelerator from one that ran.
int accelerator(db_handle button, int32_t)
{
    if (body_sensitive(button) && flag(button, ATTR_ALLOW_ACTIVATE) && flag(button, ATTR_VISIBLE) &&
        int_or(button, ATTR_USER_INPUT, 0) == 0)
        (void)activate(button);
    return 0;
}

// The button takes focus only when no particular target is asked for; a named target, or a button
// that cannot take focus, gives -1.
int focus_traversal(db_handle button, db_handle target, int32_t)
{
    if (target == DB_HANDLE_ERROR && _ui_krn_is_focusable(button) == 1)
        return _ui_focus_set(button);
    return -1;
}

int mousewheel(db_handle button, int32_t x, int32_t y, int32_t key, int32_t count)
{
    // The menu's own wheel setting decides, not the button's. The target is an output the call
    // requires, and its value is not used afterwards.
    const db_handle menu = child_menu(button);
    if (menu == DB_HANDLE_ERROR || !flag(menu, ATTR_ALLOW_MOUSE_WHEEL))
        return 0;
    db_handle target = DB_HANDLE_ERROR;
    return _ui_krn_mousewheel(menu, x, y, key, count, &target);
}

int write_trail_data(db_handle button, int32_t action)
{
    KrnActionFn* parent = superclass().write_trail_data;
    return parent != nullptr ? parent(button, action) : 0;
}

// Playback first checks the part the action needs: the menu part for a select, the body for an
// activation. A -1 is returned before anything is opened or changed.
int read_trail_data(db_handle button, int32_t action, const char16_t* data)
{
    switch (action) {
    case UI_ACTION_SELECT:
        if (!menu_part_sensitive(button))
            return -1;
        return select_and_post(button, true);
    case UI_ACTION_ACTIVATE:
        if (!body_sensitive(button) || !flag(button, ATTR_ALLOW_ACTIVATE))
            return -1;
        // A check split button's line holds the Set its click left.
        if (flag(button, ATTR_ALLOW_CHECK))
            return uitrl::_ui_trl_get_set_state(button, action, data);
        // An activation that is allowed but carries no Set value is left to the superclass.
        break;
    case UI_ACTION_CLOSE:
        return uitrl::_ui_trl_get_menu_close(button, action, data);
    default:
        break;
    }
    KrnReadTrailFn* parent = superclass().read_trail_data;
    return parent != nullptr ? parent(button, action, data) : 0;
}

} // namespace cascade
