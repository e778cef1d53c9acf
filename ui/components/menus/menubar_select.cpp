// This module implements the MenuBar in use: the action dispatcher, the
// selected entry and the MenuPane dropped down under it (placed below,
// above or beside the entry inside the work area), presses and releases
// passed between the bar and the open MenuPane, the Alt key, mnemonics and
// the keys that move along the bar, the return of the focus when the bar
// is left, and the selection read from trail files.
#include <algorithm>
#include <cstring>
#include <string>

#include "coretools/services/ct_flags.h"
#include "ui/components/menus/internal/menubar_internal.h"
#include "ui/components/containers/layout.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_text.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_keyproc.h"
#include "ui/loop/loop_popup.h"
#include "ui/loop/loop_queue.h"
#include "ui/platform/plat_cursors.h"
#include "ui/platform/plat_drag.h"
#include "ui/trails/trl_codec.h"
#include "ui/trails/trl_family.h"
#include "zarevud/rtlcore/memmgr.h"

namespace menubar {
namespace {

// The number is compared with bits 16 to 23 of a key value, which key_activate and bar_key take
// out with (key >> 16) & 0xFF.
enum : int32_t {
    KEY_ESC = 1,
};

// The component the last press on a bar armed as a possible drag source.
db_handle s_armed = DB_HANDLE_ERROR;

int pane_operation(db_handle pane, int32_t operation, ui_attr_slot* slots)
{
    return _ui_krn_class_do_operation(pane, operation, slots);
}

// select 1 with x, y -1: the first item highlighted; select 0: none.
int menu_selection(db_handle pane, int32_t select)
{
    // The check lets callers hand over the result of pane_of or current_pane as it comes: an entry
    // without a pane gives -1 here and no operation is sent.
    if (pane == DB_HANDLE_ERROR)
        return -1;
    ui_attr_slot slots[] = {select, 0, -1, -1, 0, 0};
    return pane_operation(pane, OP_MENU_SELECT, slots);
}

int menu_activate(db_handle pane, int32_t container)
{
    // container is the flag that menu_pointer reported for the same point. The Enter key has no
    // point and passes 0.
    ui_attr_slot slots[] = {container, 0};
    return pane_operation(pane, OP_MENU_ACTIVATE, slots);
}

int menu_pointer(db_handle pane, int32_t x, int32_t y, int32_t* inside, int32_t* container, int32_t press)
{
    // The two results come back through addresses carried in the slots, so the caller's variables
    // must outlive the call. Callers set them to 0 first, and a pane that writes nothing then
    // reads as not hit.
    ui_attr_slot slots[] = {x, y, reinterpret_cast<intptr_t>(inside), reinterpret_cast<intptr_t>(container), press,
                            0};
    return pane_operation(pane, OP_MENU_POINTER, slots);
}

db_handle current_pane(db_handle bar)
{
    return pane_of(bar, selected_name(bar));
}

bool pane_open(db_handle pane)
{
    // A pane can exist for an entry while it is closed, so having a handle is not enough: it must
    // also be managed.
    return pane != DB_HANDLE_ERROR && is_managed(pane);
}

int queue_or_fire(db_handle bar, int32_t action)
{
    return _ui_krn_queue_or_fire_action(bar, action, 0, nullptr);
}

ui_rect work_area(db_handle bar)
{
    // The rectangles start at zero because the result of the monitor query is ignored. The usable
    // area wins when it has both a width and a height, then the work area, and the whole screen is
    // the last resort.
    ui_rect screen{};
    ui_rect work{};
    ui_rect usable{};
    int32_t scale = 0;
    (void)_ui_monitor_of_component(bar, nullptr, &screen, &work, &usable, &scale);
    if (usable.width > 0 && usable.height > 0)
        return usable;
    return work.width > 0 ? work : screen;
}

ui_rect item_rect(db_handle bar, const char* name)
{
    // The rectangle is relative to the bar, so place_pane and arm_drag add the bar's screen
    // position to it. It stays all zero when the operation writes nothing.
    ui_rect rect{0, 0, 0, 0};
    ui_attr_slot slots[] = {reinterpret_cast<intptr_t>(name), reinterpret_cast<intptr_t>(&rect), 0};
    (void)_ui_krn_class_do_operation(bar, OP_GET_ITEM_RECT, slots);
    return rect;
}

// The pane's rectangle under the entry (screen coordinates), its
// _Resizing adjusted to the way it opens.
ui_rect place_pane(db_handle bar, db_handle pane, const ui_rect& entry, const ui_rect& area)
{
    int32_t bar_x = 0;
    int32_t bar_y = 0;
    (void)_ui_component_screen_position(bar, &bar_x, &bar_y);
    // The entry is moved to screen coordinates because the area is in them too: a bar at x 100
    // with an entry at x 30 gives 130.
    const ui_rect at = {bar_x + entry.x, bar_y + entry.y, entry.width, entry.height};
    const ui_size size = {int_or(pane, ATTR_WIDTH, 0), int_or(pane, ATTR_HEIGHT, 0)};
    // The direction goes in and comes out. A value of 0 comes back as 0, while another value may
    // be replaced by the side on which the pane ends up.
    int32_t resizing = int_or(pane, ATTR_RESIZING, 0);
    const ui_rect rect = menubar_menu_place(at, size, area, _ui_get_menu_drop_alignment() == 1, &resizing);
    (void)_ui_attr_modify_int(pane, ATTR_RESIZING, resizing);
    return rect;
}

// Opens the pane of an entry: other menus are dismissed, the pane is hung under the bar, and its
// size is then read and turned into a position. It returns 0 even when the pane has no size, in
// which case it is neither placed nor resized. The name must be a copy held by the caller, since
// the steps here may change the selection it came from.
int open_pane(db_handle bar, const char* name)
{
    static const char* const caller = "menubar_post_modify";
    const db_handle pane = pane_of(bar, name);
    if (pane == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Could not find MenuPane - %s", caller, name);
        return -1;
    }
    if (ptr_or_null(bar, ATTR_CLASS_PARTS) == nullptr && _ui_get_sysdep_row() != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to inquire class_parts for menubar: %s", caller, path(bar));
        return -1;
    }
    (void)_ui_krn_dismiss_active_menus(DB_HANDLE_ERROR);
    const ui_rect entry = item_rect(bar, name);
    const ui_rect area = work_area(bar);
    (void)_ui_attr_modify_int(pane, ATTR_MAX_HEIGHT, _ui_get_sysdep_row() == 0 ? 0 : area.height);
    (void)_ui_attr_modify_int(pane, ATTR_X, NO_POSITION);
    (void)_ui_attr_modify_int(pane, ATTR_Y, NO_POSITION);
    if (_ui_krn_class_modify(pane, ATTR_PARENT, db_int_data(static_cast<int32_t>(bar)), 1) == -1)
        return -1;
    // The size is read after the parent has been modified, with the old position cleared and the
    // height limit set, so that the placement works with what the pane has become under this bar.
    if (int_or(pane, ATTR_WIDTH, 0) > 0 && int_or(pane, ATTR_HEIGHT, 0) > 0) {
        ui_rect rect = place_pane(bar, pane, entry, area);
        ui_rect component_rect{};
        (void)_ui_clamp_rect_to_monitor(bar, &component_rect, &rect);
        ui_point pointer{};
        // ATTR_VALUE_CHANGED becomes 1 when the pane opens right under the pointer. The button
        // release turns the 1 into 2, and press_in_menu uses up the 2, so the click that opened
        // the pane does not also activate an item. The right and bottom edges are outside: x 100
        // with width 50 covers 100 to 149.
        const bool under = _ui_cursor_get_pos(&pointer) == 0 && pointer.x >= rect.x &&
                           pointer.x < rect.x + rect.width && pointer.y >= rect.y && pointer.y < rect.y + rect.height;
        (void)_ui_attr_modify_int(bar, ATTR_VALUE_CHANGED, under ? 1 : 0);
        (void)_ui_attr_modify_int(bar, ATTR_ALLOW_MOUSE_WHEEL, 1);
        (void)_ui_krn_resize(pane, &rect);
        (void)_ui_attr_modify_int(pane, ATTR_RESIZING, SLIDE_DOWN);
    }
    (void)menu_selection(pane, 0);
    return 0;
}

// The point counts as inside when the MenuPane says so or it lies in the
// MenuPane's rectangle on the screen.
void pointer_in_menu(db_handle bar, int32_t x, int32_t y, int32_t press, int32_t* over, int32_t* container)
{
    int32_t inside = 0;
    int32_t on_container = 0;
    const db_handle pane = current_pane(bar);
    // With no open pane both results are 0 and no help notice is sent.
    if (pane_open(pane)) {
        (void)menu_pointer(pane, x, y, &inside, &on_container, press);
        int32_t px = 0;
        int32_t py = 0;
        // The second test catches points on the pane that it does not claim itself. It sets inside
        // but leaves on_container as the pane reported it. The screen position is asked for only
        // when the pane said no.
        if (inside == 0 && _ui_component_screen_position(pane, &px, &py) == 1 && x >= px &&
            x < px + int_or(pane, ATTR_WIDTH, 0) && y >= py && y < py + int_or(pane, ATTR_HEIGHT, 0))
            inside = 1;
        (void)_ui_help_notify(bar, inside != 0 ? HELP_MOTION : HELP_LEAVE);
    }
    if (over != nullptr)
        *over = inside;
    if (container != nullptr)
        *container = on_container;
}

// Stores the selection, fires Select and then runs the dependent and post-modify steps itself,
// which is what opens the pane on a realized bar. An unrealized bar just keeps the name. The
// caller must have validated the name and must own its text, because the write replaces the stored
// list.
int select_step(db_handle bar, const char* name)
{
    if (write_names(bar, ATTR_SELECTED_NAMES, &name, 1) == -1)
        return -1;
    (void)_ui_krn_queue_or_fire_action(bar, UI_ACTION_SELECT, 1, &name);
    if (is_realized(bar)) {
        (void)menubar_modify_dependent(bar, ATTR_SELECTED_NAMES);
        return menubar_post_modify(bar, ATTR_SELECTED_NAMES);
    }
    return 0;
}

// Selects the shown entry with this index; an index outside 0 to count - 1 gives -1. Choosing the
// current entry again opens its pane if ATTR_SHOWN was 0, and otherwise only clears the highlight
// in the pane. Another entry is validated first, which also closes the pane that is open, and then
// goes through select_step.
int select_title(db_handle bar, const char* current, int32_t entry)
{
    const name_list shown = shown_names(bar);
    if (entry < 0 || entry >= shown.count)
        return -1;
    // The name is copied: the writes below replace the list it lives in.
    const std::string name = shown.items[entry];
    const char* text = name.c_str();
    (void)_ui_attr_modify_int(bar, ATTR_LAST_ENTERED_ITEM_ID, entry);
    // The comparison has to come before select_step, since current points into the list that
    // select_step rewrites.
    if (current != nullptr && name == current) {
        if (flag(bar, ATTR_SHOWN) || menubar_validate_selection(bar, &text, 1) == -1)
            return menu_selection(pane_of(bar, text), 0);
        (void)_ui_attr_modify_int(bar, ATTR_SHOWN, 1);
        return select_step(bar, text);
    }
    (void)_ui_attr_modify_int(bar, ATTR_VALUE_CHANGED, 0);
    if (menubar_validate_selection(bar, &text, 1) == -1)
        return -1;
    return select_step(bar, text);
}

// Handles an activation at a point. An entry without a pane gives -1, and a closed pane gives 0
// with both flags at 0. On an open pane the item under the point is activated, and the bar is left
// unless that item is a container.
int press_in_menu(db_handle bar, int32_t x, int32_t y, int32_t* over, int32_t* container)
{
    int32_t inside = 0;
    int32_t on_container = 0;
    const db_handle pane = current_pane(bar);
    int result = 0;
    if (pane == DB_HANDLE_ERROR) {
        result = -1;
    } else if (pane_open(pane)) {
        // The pending 2 is cleared and the point is reported as inside and on a container. Nothing
        // is activated and the bar keeps its selection.
        if (int_or(bar, ATTR_VALUE_CHANGED, 0) == 2) {
            // The release that follows a MenuPane opened under the pointer.
            (void)_ui_attr_modify_int(bar, ATTR_VALUE_CHANGED, 0);
            inside = 1;
            on_container = 1;
        } else if (menu_pointer(pane, x, y, &inside, &on_container, 0) == -1) {
            result = -1;
        } else if (inside != 0) {
            // For an item that is no container, Close is queued and the focus goes back before the
            // item is activated, so the item's action runs with the focus where it was before the
            // menu. The selection is emptied afterwards, and only if the bar is still live, since
            // the action may have destroyed it.
            if (on_container == 0) {
                (void)queue_or_fire(bar, UI_ACTION_CLOSE);
                menubar_restore_focus(bar);
            }
            if (menu_activate(pane, on_container) == -1)
                result = -1;
            if (on_container == 0 && live(bar))
                (void)select_through_class(bar, nullptr);
        }
    }
    if (over != nullptr)
        *over = inside;
    if (container != nullptr)
        *container = on_container;
    return result;
}

int move(db_handle bar, const action_args& args)
{
    int32_t x = args.x;
    int32_t y = args.y;
    if (s_armed != DB_HANDLE_ERROR) {
        // A result of 0 ends the armed state. The point then becomes -1, -1, so the pane is no
        // longer told the real pointer position for this move. Another result keeps s_armed for
        // the next move.
        if (uiplat::_ui_dnd_check_start(s_armed, x, y) == 0) {
            if (s_armed == bar)
                (void)platform_redraw_title(bar, selected_entry(bar));
            x = -1;
            y = -1;
            s_armed = DB_HANDLE_ERROR;
        }
    }
    // Tested after the drag check, because the bar may be gone by the time that returns.
    if (!live(bar))
        return 0;
    pointer_in_menu(bar, x, y, args.press, args.over, args.container);
    return 0;
}

// Remembers the pressed component for move and hands the drag code a rectangle in screen
// coordinates. For the bar that is the selected entry alone, for another component its whole area.
// A component that is not live, or a bar without a selection, is armed with no rectangle.
int arm_drag(db_handle bar, const action_args& args)
{
    s_armed = args.component;
    if (!live(args.component))
        return uiplat::_ui_dnd_arm(args.component, args.x, args.y, nullptr);
    ui_rect rect{0, 0, 0, 0};
    int32_t x = 0;
    int32_t y = 0;
    (void)_ui_component_screen_position(args.component, &x, &y);
    if (args.component == bar) {
        if (selected_name(bar) == nullptr)
            return uiplat::_ui_dnd_arm(args.component, args.x, args.y, nullptr);
        const ui_rect entry = item_rect(bar, selected_name(bar));
        rect = {x + entry.x, y + entry.y, entry.width, entry.height};
    } else {
        rect = {x, y, int_or(args.component, ATTR_WIDTH, 0), int_or(args.component, ATTR_HEIGHT, 0)};
    }
    return uiplat::_ui_dnd_arm(args.component, args.x, args.y, &rect);
}

int popup_close_CB(intptr_t data, intptr_t extra);

int context_menu(db_handle bar, db_handle component)
{
    db_handle opened = DB_HANDLE_ERROR;
    // With nothing selected the bar itself is asked for a context menu, and no Close callback is
    // added because there is no selection to come back to.
    if (selected_name(bar) == nullptr)
        return _ui_krn_popup_menu_query(bar, &opened);
    if (!live(component))
        return 0;
    db_handle asking = component;
    const db_handle popup = _ui_krn_get_popup_menu(component);
    // A component with a child menu attribute is not asked itself when that child is dead or is
    // the very popup found for it; its database parent is asked instead.
    if (holds(component, ATTR_CHILD_MENU_ID)) {
        const auto child_menu = static_cast<db_handle>(int_or(component, ATTR_CHILD_MENU_ID, INVALID));
        if (!live(child_menu) || child_menu == popup)
            asking = _ui_krn_get_db_parent(component);
    }
    // The callback is registered with the bar and the opened menu as its data. context_menu_closed
    // must pass the same pair to remove it.
    if (_ui_krn_popup_menu_query(asking, &opened) == 0 && live(opened))
        (void)_ui_krn_class_set_action(opened, UI_ACTION_CLOSE, popup_close_CB, static_cast<intptr_t>(bar),
                                       static_cast<intptr_t>(opened));
    return 0;
}

int context_menu_closed(db_handle bar, db_handle menu)
{
    if (live(menu))
        (void)_ui_krn_class_remove_action_callback(menu, UI_ACTION_CLOSE, popup_close_CB, static_cast<intptr_t>(bar),
                                                   static_cast<intptr_t>(menu));
    // Waiting actions mean that the context menu led to something, so the bar gives up its
    // selection. Without them a bar that still has a selection grabs again and goes on receiving
    // keys and presses.
    if (_ui_actions_waiting() != 0)
        return select_through_class(bar, nullptr);
    if (selected_name(bar) != nullptr && is_realized(bar))
        return platform_grab(bar);
    return 0;
}

// Turns the closing of the context menu into RButtonDisarm on the bar. data is the bar and extra
// the menu, as context_menu registered them. The bar may have gone while the menu was up, hence
// the check.
int popup_close_CB(intptr_t data, intptr_t extra)
{
    const auto bar = static_cast<db_handle>(data);
    if (!live(bar))
        return 0;
    action_args args;
    args.component = static_cast<db_handle>(extra);
    return menubar_do_action(bar, UI_ACTION_R_BUTTON_DISARM, args);
}

// Gives 0 for a null label or one without a mnemonic. menubar_find_mnemonic refuses to look for 0,
// so such labels do not match each other.
int32_t mnemonic_code_of(const char16_t* label)
{
    char16_t character = 0;
    return label != nullptr && _ui_text_find_mnemonic(label, &character) >= 0 && character != 0
               ? _ui_krn_mnemonic_code(character)
               : 0;
}

// The key code of a mnemonic as the methods are handed it: a character,
// or a mnemonic key code already.
int32_t wanted_code(int32_t key)
{
    // For 0x04410000 the low half is 0 and the number is 0x441, or 1089, so 65 is looked up. For
    // 0x00000041 the number is 0 and the low half, again 65, is used.
    const int32_t number = (key >> 16) & 0xFFFF;
    return _ui_krn_mnemonic_code((key & 0xFFFF) == 0 && number >= 1024 ? number - 1024 : key & 0xFFFF);
}

int32_t select_entry(db_handle bar, int32_t entry)
{
    action_args args;
    args.entry = entry;
    return menubar_do_action(bar, UI_ACTION_SELECT, args);
}

// Offers a key to the open pane. pass_on tells menubar_keyboard whether bar_key should have the
// key as well, and found whether the pane has an item for it. The return value is the pane's
// answer, or -1 on an error.
int key_activate(db_handle bar, db_handle pane, int32_t key, int32_t* pass_on, int32_t* found)
{
    *pass_on = 0;
    *found = 0;
    const int32_t number = (key >> 16) & 0xFF;
    if (!pane_open(pane)) {
        // A closed pane has no use for keys, so these three go on to the bar. Others stop here, as
        // pass_on stays 0.
        if (number == KEY_ESC || number == KEY_LEFT || number == KEY_RIGHT)
            *pass_on = 1;
        return 0;
    }
    int32_t first = 0;
    int32_t second = 0;
    ui_attr_slot find[] = {key, reinterpret_cast<intptr_t>(found), reinterpret_cast<intptr_t>(&first),
                           reinterpret_cast<intptr_t>(&second), 0};
    if (pane_operation(pane, OP_MENU_FIND_KEY, find) == -1)
        return -1;
    // The pane is asked about the key before it is pressed, because Close and the return of the
    // focus must come before the item's action. Exit follows after the press, if the bar survived
    // it.
    const bool closes = *found != 0 && first == 0 && second == 0;
    if (closes) {
        (void)queue_or_fire(bar, UI_ACTION_CLOSE);
        menubar_restore_focus(bar);
    }
    ui_attr_slot press[] = {key, reinterpret_cast<intptr_t>(pass_on), 0};
    const int result = pane_operation(pane, OP_MENU_KEY, press);
    if (closes && live(bar))
        (void)menubar_do_action(bar, UI_ACTION_EXIT, {});
    return result;
}

// Left (step -1) or Right (+1) from entry c, wrapping round and passing
// over entries that cannot be selected.
int32_t next_entry(db_handle bar, int32_t from, int32_t step)
{
    // An empty list of selectable names means that no entry is barred. With no shown entries the
    // loop does not run, so there is no division by zero, and from comes back unchanged.
    const name_list shown = shown_names(bar);
    const name_list selectable = names_of(bar, ATTR_SELECTABLE_NAMES);
    int32_t at = from;
    for (int32_t k = 0; k < shown.count; ++k) {
        // In C++ the remainder keeps the sign of the left side, hence the added count: with 4
        // entries, Left from 0 gives -1 % 4 = -1, then -1 + 4 = 3. After count steps the search is
        // back where it began.
        at = ((at + step) % shown.count + shown.count) % shown.count;
        if (selectable.count == 0 || index_in(selectable, shown.items[at]) >= 0)
            return at;
    }
    return from;
}

// Handles a key for the bar itself. ATTR_SHOWN decides the meaning: at 1 the keys work on dropped
// panes, at 0 they move a bare highlight along the bar. handled becomes false only for a key that
// has no meaning here, which lets menubar_keyboard try the accelerators.
int bar_key(db_handle bar, int32_t key, int32_t entry, db_handle pane, int answer, bool* handled)
{
    *handled = true;
    const bool shown = flag(bar, ATTR_SHOWN);
    const int32_t number = (key >> 16) & 0xFF;
    // Animation is switched off for one opening; menubar_validate_selection switches it on again.
    // Disarm comes last because it highlights the first item, for which the pane must already be
    // open.
    const auto open_at = [&](int32_t at) {
        (void)_ui_attr_modify_int(bar, ATTR_MENUBAR_ANIMATED, 0);
        (void)select_entry(bar, at);
        (void)menubar_do_action(bar, UI_ACTION_DISARM, {});
    };
    switch (number) {
    case KEY_ESC:
        // Esc steps back in two stages. The first closes the pane and selects the same entry again
        // with ATTR_SHOWN at 0, so the entry stays selected without a pane. The second finds the
        // flag at 0 and leaves the bar.
        if (shown) {
            // A copy: the modify replaces the list the name lives in.
            const std::string name = selected_name(bar) != nullptr ? selected_name(bar) : "";
            (void)_ui_attr_modify_int(bar, ATTR_SHOWN, 0);
            (void)select_through_class(bar, name.c_str());
        } else {
            (void)menubar_do_action(bar, UI_ACTION_CLOSE, {});
        }
        return answer;
    case KEY_LEFT:
    case KEY_RIGHT: {
        const int32_t to = next_entry(bar, entry, number == KEY_LEFT ? -1 : 1);
        if (shown)
            open_at(to);
        else
            (void)select_entry(bar, to);
        return answer;
    }
    case KEY_UP:
    case KEY_DOWN:
        // The flag need not be set here: select_title sees the current entry chosen again with
        // ATTR_SHOWN at 0, sets it to 1 and opens the pane. Enter on a closed entry relies on the
        // same path.
        if (!shown)
            open_at(entry);
        return answer;
    case KEY_ENTER:
        // Same order as in press_in_menu: Close and focus first, then the item, then the empty
        // selection if the bar is still live.
        if (shown) {
            (void)queue_or_fire(bar, UI_ACTION_CLOSE);
            menubar_restore_focus(bar);
            if (menu_activate(pane, 0) == -1)
                answer = -1;
            if (live(bar))
                (void)select_through_class(bar, nullptr);
        } else {
            (void)_ui_attr_modify_int(bar, ATTR_MENUBAR_ANIMATED, 0);
            (void)select_entry(bar, entry);
        }
        return answer;
    default:
        break;
    }
    if (key == ALT_KEY && !shown) {
        (void)menubar_do_action(bar, UI_ACTION_CLOSE, {});
        return answer;
    }
    // A character without a matching label still counts as handled, so it does not reach the
    // accelerators.
    if ((key & 0xFFFF) != 0 && !shown) {
        int32_t ambiguous = 0;
        const int32_t found = menubar_find_mnemonic(bar, key & 0xFFFF, &ambiguous);
        if (found >= 0) {
            // A single match elsewhere opens its pane, and one of several is just selected. When
            // found is the current entry it is the sole match, as the search begins after it, so
            // ambiguous and open are 0; select_title then sets the flag itself and opens the pane,
            // with no item highlighted.
            const int32_t open = found == entry ? ambiguous : (ambiguous != 0 ? 0 : 1);
            (void)_ui_attr_modify_int(bar, ATTR_SHOWN, open);
            if (open != 0)
                (void)_ui_attr_modify_int(bar, ATTR_MENUBAR_ANIMATED, 0);
            (void)select_entry(bar, found);
            if (open != 0)
                (void)menubar_do_action(bar, UI_ACTION_DISARM, {});
        }
        return answer;
    }
    *handled = false;
    return answer;
}

} // namespace


// Left set, s_armed would make move go on testing for the start of a drag on later pointer moves.
void forget_armed()
{
    s_armed = DB_HANDLE_ERROR;
}

// Tries below the entry, then above, then beside it. In an area of 1000 by 800 at 0, 0, an entry
// at y 700 with height 20 and a pane 300 high would end at 1020, so the pane goes above at 700 -
// 300 = 400. resizing must not be null; it is changed only when it is not 0, to the side the pane
// slides towards.
ui_rect menubar_menu_place(const ui_rect& entry, const ui_size& size, const ui_rect& area, bool right_aligned,
                           int32_t* resizing)
{
    const int32_t w = size.width;
    const int32_t h = size.height;
    // Right alignment makes the right edges meet: an entry at x 500 with width 60 and a pane 200
    // wide give x 360.
    ui_rect rect = {right_aligned ? entry.x + entry.width - w : entry.x, entry.y + entry.height, w, h};
    const int32_t bottom = area.y + area.height;
    if (rect.y + h <= bottom)
        return rect;
    if (entry.y - h >= area.y) {
        rect.y = entry.y - h;
        if (*resizing != 0)
            *resizing = SLIDE_UP;
        return rect;
    }
    // Neither side has room for the height, so the pane is pushed up against the bottom of the
    // area, or starts at its top when it is taller than the area. It may now cover the entry,
    // which is why a place beside it is tried next.
    rect.y = h > area.height ? area.y : bottom - h;
    if (*resizing == 0)
        return rect;
    // Beside the entry: the side the menus drop towards first.
    const bool left_fits = entry.x - w >= area.x;
    // With an entry at x 100, width 50, and a pane 200 wide in an area from 0 to 1000, the left
    // would need x -100 and fails, while the right ends at 350 and fits, giving x 150.
    const bool right_fits = entry.x + entry.width + w <= area.x + area.width;
    const auto to_left = [&] {
        rect.x = entry.x - w;
        *resizing = SLIDE_LEFT;
    };
    const auto to_right = [&] {
        rect.x = entry.x + entry.width;
        *resizing = SLIDE_RIGHT;
    };
    // If neither side fits, x and the direction stay as they were.
    if (right_aligned ? left_fits : right_fits)
        right_aligned ? to_left() : to_right();
    else if (right_aligned ? right_fits : left_fits)
        right_aligned ? to_right() : to_left();
    return rect;
}

// Entry point for the bar's actions, used by the keys and callbacks here as well. It gives -1 for
// a component that does not hold ATTR_SELECTED_NAMES and for an unknown action. args.over and
// args.container matter to Activate and Move alone, and both may be null.
int menubar_do_action(db_handle bar, int32_t action, action_args args)
{
    if (!holds(bar, ATTR_SELECTED_NAMES))
        return -1;
    const char* current = selected_name(bar);
    switch (action) {
    case UI_ACTION_DISARM:
        forget_armed();
        return menu_selection(pane_of(bar, current), 1);
    case UI_ACTION_SELECT:
        return select_title(bar, current, args.entry);
    case UI_ACTION_ACTIVATE:
        return press_in_menu(bar, args.x, args.y, args.over, args.container);
    case UI_ACTION_CLOSE:
        forget_armed();
        return menubar_exit(bar);
    case UI_ACTION_MOVE:
        return move(bar, args);
    case UI_ACTION_L_BUTTON_ARM:
        return arm_drag(bar, args);
    case UI_ACTION_L_BUTTON_DISARM:
        // Only the 1 that open_pane left is raised to 2; with 0 the next activation goes to the
        // pane as usual.
        if (args.press != 0 && int_or(bar, ATTR_VALUE_CHANGED, 0) == 1)
            (void)_ui_attr_modify_int(bar, ATTR_VALUE_CHANGED, 2);
        forget_armed();
        return 0;
    case UI_ACTION_R_BUTTON_ARM:
        return context_menu(bar, args.component);
    case UI_ACTION_R_BUTTON_DISARM:
        return context_menu_closed(bar, args.component);
    // Empties the selection without firing Close, unlike the Close case. ATTR_SHOWN goes back to 1
    // so that the next selection drops its pane.
    case UI_ACTION_EXIT: {
        forget_armed();
        const int result = select_through_class(bar, nullptr);
        (void)_ui_attr_modify_int(bar, ATTR_SHOWN, 1);
        return result;
    }
    default:
        return -1;
    }
}

// More than a check: once the names are accepted it also closes the open pane and sets the slide
// direction of the next one, so call it just before the selection is written. A count of 0 is
// valid and empties the bar, more than one name is refused. A refused name leaves the open pane
// alone.
int menubar_validate_selection(db_handle bar, const char* const* names, int32_t count)
{
    static const char* const caller = "menubar_validate_selection";
    int32_t direction = SLIDE_DOWN;
    // A cleared flag holds for one selection: it is set again here and the next pane opens without
    // a slide. It is used up even when the name is then refused.
    if (!flag(bar, ATTR_MENUBAR_ANIMATED)) {
        (void)_ui_attr_modify_int(bar, ATTR_MENUBAR_ANIMATED, 1);
        direction = 0;
    }
    db_handle next = DB_HANDLE_ERROR;
    if (count == 1) {
        const char* name = names != nullptr ? names[0] : nullptr;
        if (name == nullptr || name[0] == 0) {
            uimsg_error(UIMSG_APPLICATION, "No name found, modifying selection for menubar: %s", path(bar));
            return -1;
        }
        const name_list items = names_of(bar, ATTR_NAMES);
        if (items.count == 0) {
            uimsg_error(UIMSG_APPLICATION, "Attempt to select %s in empty menubar: %s", name, path(bar));
            return -1;
        }
        // The entry must be in the bar's names, be among the shown ones and have a pane marked
        // visible in the bar.
        if (index_in(items, name) < 0 || index_in(shown_names(bar), name) < 0 || pane_of(bar, name) == DB_HANDLE_ERROR ||
            int_or(pane_of(bar, name), ATTR_VISIBLE_IN_MENUBAR, 0) == 0) {
            uimsg_error(UIMSG_APPLICATION, "Attempt to select non-existent entry: %s, in menubar: %s", name, path(bar));
            return -1;
        }
        const name_list selectable = names_of(bar, ATTR_SELECTABLE_NAMES);
        if (selectable.count > 0 && index_in(selectable, name) < 0) {
            uimsg_error(UIMSG_APPLICATION, "Attempt to select non-selectable entry: %s, in menubar: %s", name,
                        path(bar));
            return -1;
        }
        next = pane_of(bar, name);
    } else if (count > 1) {
        uimsg_error(UIMSG_APPLICATION, "Attempt to select %d button(s) in menubar: %s (single select only)", count,
                    path(bar));
        return -1;
    }
    const char* current = selected_name(bar);
    if (current != nullptr) {
        const db_handle open = pane_of(bar, current);
        if (open == DB_HANDLE_ERROR) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - Could not find MenuPane - %s", caller, current);
            if (next != DB_HANDLE_ERROR)
                (void)_ui_attr_modify_int(next, ATTR_RESIZING, direction);
            return -1;
        }
        if (pane_open(open)) {
            (void)_ui_attr_modify_int(bar, ATTR_ALLOW_MOUSE_WHEEL, 0);
            if (next == DB_HANDLE_ERROR) {
                // The selection is emptied while the pane closes, so that
                // the close does not come back to this bar as a Close.
                const std::string kept = current;
                // The old name goes back after the close, so that the redraw below and the caller
                // still find the previous selection; the caller is the one who replaces it.
                const char* text = kept.c_str();
                (void)write_names(bar, ATTR_SELECTED_NAMES, nullptr, 0);
                (void)pane_operation(open, OP_MENU_CLOSE, nullptr);
                (void)write_names(bar, ATTR_SELECTED_NAMES, &text, 1);
            } else {
                (void)pane_operation(open, OP_MENU_CLOSE, nullptr);
                (void)_ui_attr_modify_int(next, ATTR_RESIZING, 0);
            }
        } else if (next != DB_HANDLE_ERROR) {
            (void)_ui_attr_modify_int(next, ATTR_RESIZING, direction);
        }
    } else if (next != DB_HANDLE_ERROR) {
        (void)_ui_attr_modify_int(next, ATTR_RESIZING, direction);
    }
    (void)platform_redraw_title(bar, selected_entry(bar));
    return 0;
}

// Brings the screen in line with the stored selection. An empty one returns the focus and hides
// the mnemonic cues. Otherwise the bar takes the focus once, and the pane is opened if ATTR_SHOWN
// is set or merely loses its highlight if not.
int menubar_post_modify_selection(db_handle bar)
{
    const char* name = selected_name(bar);
    if (name == nullptr) {
        menubar_restore_focus(bar);
        (void)_ui_device_show_mnemonic_cues(bar, 0);
        return menubar_exit(bar);
    }
    const db_handle focus = _ui_get_device_focus(bar);
    // The previous focus is saved before the bar takes it, because menubar_restore_focus reads
    // ATTR_FOCUS_ITEM when it finds the bar holding the focus. Moving between entries skips this,
    // or the saved value would be the bar itself.
    if (focus != bar) {
        (void)_ui_attr_modify_int(bar, ATTR_FOCUS_ITEM, static_cast<int32_t>(focus));
        (void)_ui_focus_in(bar);
        // The bar takes no keyboard focus of its own: its view takes the
        // keys and the pointer here, so that a selection made by the
        // application or a trail steps back on Esc and closes on a press
        // outside as one made on the bar does.
        (void)platform_grab(bar);
    }
    if (!flag(bar, ATTR_SHOWN))
        return menu_selection(current_pane(bar), 0) == -1 && current_pane(bar) == DB_HANDLE_ERROR ? -1 : 0;
    const std::string kept = name;
    return open_pane(bar, kept.c_str());
}

// Leaves the bar: selection emptied, Close fired, ATTR_SHOWN back to 1 for the next selection. The
// early return matters because menubar_post_modify_selection calls this for an empty selection,
// and a second Close would follow without it.
int menubar_exit(db_handle bar)
{
    if (names_of(bar, ATTR_SELECTED_NAMES).count == 0)
        return 0;
    const int emptied = select_through_class(bar, nullptr);
    const int closed = live(bar) ? queue_or_fire(bar, UI_ACTION_CLOSE) : -1;
    if (emptied == 0 && closed == 0 && get_always_push_actions() != 0)
        (void)queue_or_fire(bar, UI_ACTION_EXIT);
    if (live(bar))
        (void)_ui_attr_modify_int(bar, ATTR_SHOWN, 1);
    return emptied == -1 || closed == -1 ? -1 : 0;
}

// Candidates are tried in order: the component that has the focus, or the saved one if that is the
// bar, then the next focus, then the first. One must be live, focusable and not the bar; if none
// is, the focus is left where it is.
void menubar_restore_focus(db_handle bar)
{
    db_handle target = _ui_get_device_focus(bar);
    if (target == bar)
        target = static_cast<db_handle>(int_or(bar, ATTR_FOCUS_ITEM, INVALID));
    if (live(target) && target != bar && _ui_krn_is_focusable(target) == 1) {
        (void)_ui_focus_set(target);
        return;
    }
    target = _ui_krn_get_next_focus(bar);
    if (!live(target) || target == bar)
        target = _ui_krn_get_first_focus(bar);
    if (live(target) && target != bar && _ui_krn_is_focusable(target) == 1)
        (void)_ui_focus_set(target);
}

int menubar_accelerator(db_handle bar, int32_t)
{
    if (flag(bar, ATTR_APP_MENU_BAR) || _ui_krn_is_available(bar, 1) != 1)
        return 0;
    // The key works as a switch: pressed with a selection it closes the bar. Otherwise ATTR_SHOWN
    // is cleared before entry 0 is selected, so that the entry is highlighted without its pane,
    // and the grab then brings the following keys to the bar.
    if (selected_name(bar) != nullptr) {
        (void)menubar_do_action(bar, UI_ACTION_CLOSE, {});
        return 0;
    }
    if (names_of(bar, ATTR_NAMES).count == 0)
        return 0;
    (void)_ui_attr_modify_int(bar, ATTR_SHOWN, 0);
    (void)_ui_krn_dismiss_active_menus(DB_HANDLE_ERROR);
    (void)select_entry(bar, 0);
    (void)platform_grab(bar);
    return 0;
}

int32_t menubar_find_mnemonic(db_handle bar, int32_t character, int32_t* ambiguous)
{
    *ambiguous = 0;
    const int32_t wanted = wanted_code(character);
    const void* elements = nullptr;
    // Limited to the shorter of labels and shown entries, so that an index is valid in both.
    const int32_t count = std::min(array_of(bar, ATTR_LABELS, &elements), shown_count(bar));
    const auto* labels = static_cast<const char16_t* const*>(elements);
    if (count <= 0 || wanted == 0)
        return -1;
    const int32_t selected = selected_entry(bar);
    // Starting after a selected entry that matches makes repeated presses go round. With 4
    // entries, 1 and 3 sharing a code and 1 selected, the search runs 2, 3, 0, 1 and returns 3;
    // the next press starts at 0 and returns 1. ambiguous is 1 both times.
    const int32_t start = selected >= 0 && selected < count && mnemonic_code_of(labels[selected]) == wanted
                              ? selected + 1
                              : 0;
    int32_t found = -1;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t i = (start + k) % count;
        if (mnemonic_code_of(labels[i]) != wanted)
            continue;
        if (found < 0) {
            found = i;
        } else {
            *ambiguous = 1;
            break;
        }
    }
    return found;
}

// Returns 1 when the key was taken. A single match opens its pane with the first item highlighted;
// a shared mnemonic just selects the entry, so that the next press can move on. With a pane
// already open the key is left to menubar_keyboard.
int menubar_mnemonic(db_handle bar, int32_t key_code)
{
    if (flag(bar, ATTR_APP_MENU_BAR) || (selected_name(bar) != nullptr && flag(bar, ATTR_SHOWN)))
        return 0;
    int32_t ambiguous = 0;
    const int32_t entry = menubar_find_mnemonic(bar, key_code, &ambiguous);
    if (entry < 0)
        return 0;
    const bool unique = ambiguous == 0;
    (void)_ui_attr_modify_int(bar, ATTR_SHOWN, unique ? 1 : 0);
    if (unique)
        (void)_ui_attr_modify_int(bar, ATTR_MENUBAR_ANIMATED, 0);
    (void)select_entry(bar, entry);
    if (unique)
        (void)menubar_do_action(bar, UI_ACTION_DISARM, {});
    (void)platform_grab(bar);
    return 1;
}

int menubar_keyboard(db_handle bar, int32_t key)
{
    static const char* const caller = "_ui_menubar_keyboard_CB";
    const char* current = selected_name(bar);
    if (current == nullptr)
        return 1;
    const int32_t found_entry = selected_entry(bar);
    // A selection not found among the shown entries gets the index one past the last, which
    // select_title refuses.
    const int32_t entry = found_entry >= 0 ? found_entry : shown_count(bar);
    const db_handle pane = pane_of(bar, current);
    int answer = 1;
    if (pane == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Could not find MenuPane: %s, in MenuBar: %s", caller, current, path(bar));
        answer = 0;
    }
    // Starts at 1 so that the bar handles the key itself when no pane is asked.
    int32_t pass_on = 1;
    int32_t found = 0;
    if (flag(bar, ATTR_SHOWN) && pane != DB_HANDLE_ERROR) {
        const int result = key_activate(bar, pane, key, &pass_on, &found);
        if (result == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error occurred in %s : %s", caller, "menubar_key_activate", path(bar));
            answer = 0;
        } else {
            answer = result;
        }
    }
    // The pane's item may have destroyed the bar, so it is tested again before it is used.
    if (pass_on != 0 && live(bar)) {
        bool handled = false;
        answer = bar_key(bar, key, entry, pane, answer, &handled);
        if (handled)
            return answer;
    }
    // The pane had an item for the key, so it must not trigger an accelerator as well.
    if (found != 0)
        return 1;
    db_handle owner = DB_HANDLE_ERROR;
    // Accelerators come last and are run only if the owner sits on the same device as the desktop.
    if (live(bar) && _ui_krn_has_local_accelerator(bar, key) == 1 && _ui_krn_find_accelerator(bar, key, &owner) == 1 &&
        _ui_krn_get_device(owner) == _ui_krn_get_device(_ui_krn_get_desktop()))
        (void)_ui_process_key(bar, key, 1);
    return answer;
}

int menubar_pre_callback(db_handle bar, int32_t action)
{
    // During playback menubar_read_trail_data has only written the names. The modify steps run
    // here, before the callback, so that the pane is open for the trail steps that follow.
    if (action == UI_ACTION_SELECT && _ui_krn_trail_is_playing() != 0 && selected_name(bar) != nullptr) {
        if (is_realized(bar))
            (void)menubar_modify_dependent(bar, ATTR_SELECTED_NAMES);
        (void)menubar_post_modify(bar, ATTR_SELECTED_NAMES);
    }
    KrnActionFn* parent = superclass().pre_callback;
    return parent != nullptr ? parent(bar, action) : 0;
}

int menubar_post_callback(db_handle bar, int32_t action, int32_t value)
{
    // A Close that the closing of the open menus fired on the bar (a press
    // outside, another menu taking over) leaves the bar as Close does.
    if (action == UI_ACTION_CLOSE && selected_name(bar) != nullptr && flag(bar, ATTR_SHOWN) &&
        !pane_open(current_pane(bar)))
        (void)menubar_exit(bar);
    KrnPostCallbackFn* parent = superclass().post_callback;
    // Leaving the bar may have ended it, so the parent is called only while it is live.
    return parent != nullptr && live(bar) ? parent(bar, action, value) : 0;
}

namespace {

// The bar keeps the entry under the pointer, dragged or dropped on as an
// index; the trail's writers read its name, brought up to date first.
void entry_name_from_index(db_handle bar, int32_t attribute)
{
    char* name = nullptr;
    // A failed inquiry leaves the attribute alone, a null name becomes an empty string. The
    // inquired text belongs to this function and is freed below.
    if (_ui_krn_class_inquire(bar, attribute, &name, nullptr) == 0)
        (void)_ui_attr_modify_str(bar, attribute, name != nullptr ? name : "");
    freemem(name);
}

} // namespace

// The bar's entries travel in the trail by name: the entry under the
// pointer of RButtonArm and of the drag-and-drop steps.
int menubar_write_trail_data(db_handle bar, int32_t action)
{
    // Select needs no conversion, as its selection is kept by name already. Drop and the three
    // drag steps over a target share ATTR_DROP_ITEM but have different writers.
    switch (action) {
    case UI_ACTION_SELECT:
        return uitrl::_ui_trl_put_selected_names(bar);
    case UI_ACTION_R_BUTTON_ARM:
        entry_name_from_index(bar, ATTR_LAST_ENTERED_ITEM);
        return uitrl::_ui_trl_put_entered_item(bar);
    case UI_ACTION_DRAG:
        entry_name_from_index(bar, ATTR_DRAG_ITEM);
        return uitrl::_ui_trl_put_drag_item(bar);
    case UI_ACTION_DROP:
    case UI_ACTION_DRAG_ENTER:
        entry_name_from_index(bar, ATTR_DROP_ITEM);
        return uitrl::_ui_trl_put_drop_item(bar);
    case UI_ACTION_DRAG_OVER:
    case UI_ACTION_DRAG_LEAVE:
        entry_name_from_index(bar, ATTR_DROP_ITEM);
        return uitrl::_ui_trl_put_drag_over_item(bar);
    default: {
        KrnActionFn* parent = superclass().write_trail_data;
        return parent != nullptr ? parent(bar, action) : -1;
    }
    }
}

int menubar_read_trail_data(db_handle bar, int32_t action, const char16_t* data)
{
    switch (action) {
    case UI_ACTION_SELECT:
        // Select alone goes on below the switch; the other actions return from it.
        break;
    case UI_ACTION_CLOSE:
        return uitrl::_ui_trl_get_menu_close(bar, action, data);
    case UI_ACTION_R_BUTTON_ARM:
        return uitrl::_ui_trl_get_entered_item(bar, action, data);
    case UI_ACTION_DRAG:
        return uitrl::_ui_trl_get_drag_item(bar, action, data);
    case UI_ACTION_DROP:
    case UI_ACTION_DRAG_ENTER:
        return uitrl::_ui_trl_get_drop_item(bar, action, data);
    case UI_ACTION_DRAG_OVER:
    case UI_ACTION_DRAG_LEAVE:
        return uitrl::_ui_trl_get_drag_over_item(bar, action, data);
    default: {
        KrnReadTrailFn* parent = superclass().read_trail_data;
        return parent != nullptr ? parent(bar, action, data) : 0;
    }
    }
    char** names = nullptr;
    const char16_t* cursor = data;
    const int count = _ui_trail_read_attr(ATTR_SELECTED_NAMES, &names, &cursor);
    if (count < 0)
        return -1;
    int result = 0;
    // Tutorial mode hands the names to the replay operation and does not change the selection
    // here.
    if (_ui_krn_trail_tutorial_mode() != 0) {
        ui_attr_slot slots[] = {UI_ACTION_SELECT, count, reinterpret_cast<intptr_t>(names), 0};
        result = _ui_krn_class_do_operation(bar, OP_REPLAY_ACTION, slots);
    } else if (menubar_validate_selection(bar, names, count) == 0) {
        result = write_names(bar, ATTR_SELECTED_NAMES, names, count);
        if (count == 1 && names != nullptr && names[0] != nullptr) {
            const char* name = names[0];
            (void)_ui_krn_class_modify(bar, ATTR_LAST_ENTERED_ITEM, name, 1);
        }
    }
    // Reached on success and on refusal alike, so the names read from the trail are freed once on
    // both paths.
    if (names != nullptr)
        (void)_ui_attr_free(ATTR_SELECTED_NAMES, &names, count);
    return result;
}

} // namespace menubar
