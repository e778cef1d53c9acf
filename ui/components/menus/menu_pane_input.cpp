// This module implements the MenuPane's pointer and keyboard input: the
// root view's handlers, the pointer actions (move, press, activate,
// close), hit testing the items, highlighting, the arrow keys with their
// wrap-around, Esc and Enter, mnemonics, activation of the highlighted
// item and focus traversal inside embedded and gallery menus.
#include <algorithm>
#include <vector>

#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/menus/internal/menu_pane_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_keyproc.h"
#include "ui/loop/loop_queue.h"
#include "ui/platform/plat_view.h"
#include "ui/platform/plat_wnd.h"

namespace menu {

namespace {

// A key code carries its key number in bits 16 to 23 and its character in the low 16 bits.
// Shifting one of these values left by 16 therefore makes a key without a character;
// KEY_NUMBER_DOWN << 16 is 0x70000.
enum : int32_t {
    KEY_NUMBER_ESC = 1,
    KEY_NUMBER_LEFT = 4,
    KEY_NUMBER_RIGHT = 5,
    KEY_NUMBER_UP = 6,
    KEY_NUMBER_DOWN = 7,
    KEY_NUMBER_ENTER = 13,
};

// Characters from this value up are not looked up as mnemonics. Both menu_keypress and
// menu_find_key apply the limit before they call _ui_krn_mnemonic_code.
constexpr int32_t CHARACTER_LIMIT = 128;

// The mask drops the bits above the key number, so flags or a sign in the top byte do not matter:
// 0x000D0041 gives 13, which is Enter.
int32_t key_number(int32_t key_code)
{
    return (key_code >> 16) & 0xFF;
}

// The slots are positional and end with 0. The address of accepted travels as an integer and may
// be null when the caller does not need the answer; a caller that reads it sets it to 0 first, so
// an item that writes nothing counts as refusing.
int send_select(db_handle item, int32_t select, int32_t* accepted, int32_t x, int32_t y, int32_t press)
{
    ui_attr_slot slots[] = {select, reinterpret_cast<intptr_t>(accepted), x, y, press, 0};
    return _ui_krn_class_do_operation(item, OP_SELECT, slots);
}

// What flag_out means depends on the key: for Up and Down and for mnemonics it says the item took
// the key, for Esc, Left, Right and Enter it says whether the menu should close, and key code 0
// only asks whether the item is taking keys.
int send_key(db_handle item, int32_t key_code, int32_t* flag_out)
{
    ui_attr_slot slots[] = {key_code, reinterpret_cast<intptr_t>(flag_out), 0};
    return _ui_krn_class_do_operation(item, OP_KEY, slots);
}

// Asks a container item about a screen point. Both answers come back through the addresses in the
// slots, so the variables behind them have to live until the operation returns and should start at
// 0.
int send_pointer(db_handle item, int32_t x, int32_t y, int32_t* inside, int32_t* on_container, int32_t press)
{
    ui_attr_slot slots[] = {x, y, reinterpret_cast<intptr_t>(inside), reinterpret_cast<intptr_t>(on_container), press,
                            0};
    return _ui_krn_class_do_operation(item, OP_POINTER, slots);
}

// The handle is tested first, so callers can pass the result of highlighted or child_at directly
// even when there is no such item.
bool is_container(db_handle item)
{
    return item != DB_HANDLE_ERROR && _ui_krn_is_container_class(item) == 1;
}

// The menu's scroll bar when it is shown and the screen point lies on it;
// DB_HANDLE_ERROR otherwise.
db_handle scroll_bar_at(db_handle menu, int32_t x, int32_t y)
{
    const db_handle bar = _ui_krn_get_sub_component(menu, SUB_SCROLL_BAR);
    // The bar can exist as a sub-component without being on screen, so it takes part in hit
    // testing only while it is both visible and realized.
    if (bar == DB_HANDLE_ERROR || !flag(bar, ATTR_VISIBLE) || _ui_krn_is_realized(bar) != 1)
        return DB_HANDLE_ERROR;
    // Takes the screen point into the bar's own coordinates by removing the menu's origin and then
    // the bar's offset: with the menu at 100 and the bar at 80, a point at 185 lies 5 pixels into
    // the bar.
    const ui_point origin = screen_origin(menu);
    const int32_t px = x - origin.x - int_or(bar, ATTR_X, 0);
    const int32_t py = y - origin.y - int_or(bar, ATTR_Y, 0);
    return px >= 0 && py >= 0 && px < int_or(bar, ATTR_WIDTH, 0) && py < int_or(bar, ATTR_HEIGHT, 0)
               ? bar
               : DB_HANDLE_ERROR;
}

// The point's item index in item-area coordinates (the scroll bar's index
// for a point on it), -1 for none; sets in_frame when the point is inside
// the menu's frame.
int32_t hit_item(db_handle menu, int32_t x, int32_t y, bool* in_frame)
{
    *in_frame = frame_holds(menu, x, y);
    if (!*in_frame)
        return -1;
    // Tested before the item area, because with arrow rows make_scroll_bar gives the bar a
    // rectangle that spans the items too, and the bar must then win the point.
    if (const db_handle bar = scroll_bar_at(menu, x, y); bar != DB_HANDLE_ERROR)
        return index_of(menu, bar);
    const ui_point origin = screen_origin(menu);
    const ui_rect content = content_rect(menu);
    int32_t px = x - origin.x - content.x;
    int32_t py = y - origin.y - content.y;
    // A point on the frame's margins has no item, yet in_frame stays true, so the caller can tell
    // it from a point outside the menu.
    if (px < 0 || py < 0 || px >= content.width || py >= content.height)
        return -1;
    // _VisibleLines holds the number of columns that menu_get_component_size counted. The item
    // area is columns * (width + 2) - 2 wide, so adding 2 and dividing gives the distance from one
    // column to the next. With three columns of 100 the area is 304 and the distance 102: a point
    // at 205 falls in column 2, and one at 101 falls on the separator and hits nothing.
    const int32_t columns = std::max(int_or(menu, ATTR_VISIBLE_LINES, 1), 1);
    int32_t column = 0;
    if (columns > 1) {
        const int32_t width = (content.width + 2) / columns;
        column = px / std::max(width, 1);
        if (px % std::max(width, 1) >= width - 2)
            return -1;
    }
    // Each entry packs the item's row count in the high 16 bits and its height in pixels in the
    // low 16, in child order. A three-row group 60 pixels high is stored as (3 << 16) | 60.
    const void* elements = nullptr;
    const int32_t entries = array_of(menu, ATTR_ITEM_HEIGHT, &elements);
    const auto* heights = static_cast<const int32_t*>(elements);
    // The attribute is -1 while the menu does not scroll, which has to count as row 0 here.
    const int32_t first_row = std::max(int_or(menu, ATTR_VERT_SCROLL, -1), 0);
    // Rows scrolled away count above the visible ones.
    int32_t skipped_rows = first_row;
    int32_t top = 0;
    int32_t at_column = 0;
    int32_t index = 0;
    // The index advances for each child, including hidden ones and the menu's own parts, so that
    // it stays in step with the height array and with child_at. Stopping at entries keeps a child
    // created since the last measuring from reading past the array.
    for (db_handle child = db_first_subkey(menu); child != DB_HANDLE_ERROR && index < entries;
         child = db_next_subkey(menu, child), ++index) {
        const int32_t height = heights[index] & 0xFFFF;
        const int32_t rows = heights[index] >> 16;
        // Height 0 marks a child that takes no space: hidden, one of the menu's own parts, or a
        // separator dropped while measuring.
        if (height == 0)
            continue;
        if (skipped_rows >= rows && rows > 0) {
            skipped_rows -= rows;
            continue;
        }
        // _X and _Y are kept in the menu's coordinates, while px and py are relative to the item
        // area, so the area's origin is taken off before they are compared.
        const int32_t item_x = int_or(child, ATTR_X, 0) - content.x;
        if (columns > 1) {
            at_column = item_x / std::max((content.width + 2) / columns, 1);
            if (at_column != column)
                continue;
            top = int_or(child, ATTR_Y, 0) - content.y;
        }
        // The default rebuilds the previous top, so an item without a _Y value is tested where the
        // last one was instead of at 0.
        if (columns == 1)
            top = int_or(child, ATTR_Y, top + content.y) - content.y;
        if (py >= top && py < top + height)
            return index;
    }
    return -1;
}

// Selects the item at index, unselecting the old one.
void select_at(db_handle menu, int32_t index, int32_t x, int32_t y, int32_t press)
{
    const int32_t old = int_or(menu, ATTR_MENU_SELECTION, -1);
    const db_handle item = child_at(menu, index);
    // Only a change of item unselects the old one. Choosing the same index again still sends the
    // select below, because the point or the press may be new to the item, as when the pointer
    // moves between the rows of a radio group.
    if (old != index) {
        if (const db_handle previous = child_at(menu, old); previous != DB_HANDLE_ERROR)
            (void)send_select(previous, 0, nullptr, -1, -1, 0);
    }
    int32_t accepted = 0;
    if (item != DB_HANDLE_ERROR && item == scroll_bar_at(menu, x, y)) {
        // The scroll bar takes the point in its own coordinates and a
        // press as if it were its own.
        const ui_point origin = screen_origin(menu);
        (void)send_select(item, 1, &accepted, x - origin.x - int_or(item, ATTR_X, 0),
                          y - origin.y - int_or(item, ATTR_Y, 0), press);
    } else if (item != DB_HANDLE_ERROR) {
        (void)send_select(item, 1, &accepted, x, y, press);
    }
    // A refusal counts only in look 1: there an item 3 that does not accept leaves the selection
    // at -1, while in the other looks the selection becomes 3 all the same.
    int32_t selection = index;
    if (accepted == 0 && _ui_get_look_and_feel() == 1)
        selection = -1;
    (void)_ui_attr_modify_int(menu, ATTR_MENU_SELECTION, selection);
}

db_handle root_owner(ui_view* view)
{
    return view != nullptr ? view->component : DB_HANDLE_ERROR;
}

// Event coordinates are relative to the window, whereas hit testing works on the screen. An x of
// 12 in a window placed at 300 becomes 312; a view without a window keeps the event's values.
ui_point event_screen_point(ui_view* view, const ui_view_event* event)
{
    int32_t x = event->x;
    int32_t y = event->y;
    if (view->window != nullptr) {
        x += view->window->rect.x;
        y += view->window->rect.y;
    }
    return {x, y};
}

// Motion, press, release and middle press reach the items only while the menu's view has the grab;
// enter and leave send their help notices only while it has not.
bool holds_grab(ui_view* view)
{
    return _ui_view_get_grab() == view;
}

// Closes the menu for a press that does not belong to it. The order matters: _Closing is read only
// after the close action has run, and the outer view's grab is dropped before the event is
// dispatched again, so that the replay is not captured by the menu just dismissed.
void dismiss(db_handle menu, const ui_point& point, const ui_view_event* event)
{
    // The platform table may leave a hook empty, so each one is tested before it is called.
    if (menu_platform().set_active != nullptr)
        (void)menu_platform().set_active(menu, 0);
    (void)pointer_action(menu, POINTER_CLOSE, point.x, point.y, nullptr, nullptr);
    if (flag(menu, ATTR_REPLAY_DISMISS_EVENT) && flag(menu, ATTR_CLOSING) && event != nullptr) {
        if (ui_view* outer = outer_view(menu); outer != nullptr && holds_grab(outer))
            _ui_view_grab(outer, 0);
        _ui_window_redispatch_event(event);
    }
}

int on_enter(ui_view* view, void* argument)
{
    const auto* event = static_cast<const ui_view_event*>(argument);
    if ((event->crossing & 2) == 0 && !holds_grab(view))
        (void)_ui_help_notify(root_owner(view), HELP_ENTER);
    return 0;
}

int on_leave(ui_view* view, void* argument)
{
    const auto* event = static_cast<const ui_view_event*>(argument);
    if ((event->crossing & 2) == 0 && !holds_grab(view))
        (void)_ui_help_notify(root_owner(view), HELP_LEAVE);
    return 0;
}

int on_motion(ui_view* view, void* argument)
{
    const auto* event = static_cast<const ui_view_event*>(argument);
    if (!holds_grab(view))
        return 0;
    // Looks 1 and 2 ignore plain motion, so the highlight follows the pointer there only during a
    // left or right drag, which arrives through this same handler.
    if (event->type == UI_EVENT_MOTION && (_ui_get_look_and_feel() == 1 || _ui_get_look_and_feel() == 2))
        return 0;
    const ui_point point = event_screen_point(view, event);
    return pointer_action(root_owner(view), POINTER_MOVE, point.x, point.y, nullptr, nullptr);
}

int on_press(ui_view* view, void* argument)
{
    const auto* event = static_cast<const ui_view_event*>(argument);
    const db_handle menu = root_owner(view);
    if (holds_grab(view)) {
        const ui_point point = event_screen_point(view, event);
        // Only the left button sends the press on to the items. The move that follows runs for
        // both buttons, since its inside answer decides whether the press dismisses the menu.
        if (event->type == UI_EVENT_LEFT_PRESS)
            (void)pointer_action(menu, POINTER_PRESS, point.x, point.y, nullptr, nullptr);
        int32_t inside = 0;
        (void)pointer_action(menu, POINTER_MOVE, point.x, point.y, &inside, nullptr);
        if (inside == 0)
            dismiss(menu, point, event);
    }
    (void)_ui_help_notify(menu, HELP_PRESS);
    return 0;
}

int on_release(ui_view* view, void* argument)
{
    const auto* event = static_cast<const ui_view_event*>(argument);
    const db_handle menu = root_owner(view);
    if (holds_grab(view)) {
        const ui_point point = event_screen_point(view, event);
        int32_t inside = 0;
        (void)pointer_action(menu, POINTER_MOVE, point.x, point.y, &inside, nullptr);
        // A release acts only on a selected item. On the frame, outside the menu, or with nothing
        // selected it leaves the menu posted, so the release that ends the opening click does not
        // close it.
        if (inside != 0 && int_or(menu, ATTR_MENU_SELECTION, -1) >= 0)
            (void)pointer_action(menu, POINTER_ACTIVATE, point.x, point.y, nullptr, nullptr);
    }
    (void)_ui_help_notify(menu, HELP_PRESS);
    return 0;
}

// A middle press dismisses the menu wherever it lands, including on an item; the point is not hit
// tested first.
int on_middle_press(ui_view* view, void* argument)
{
    const auto* event = static_cast<const ui_view_event*>(argument);
    if (holds_grab(view))
        dismiss(root_owner(view), event_screen_point(view, event), event);
    return 0;
}

int on_cancel(ui_view* view, void*)
{
    const db_handle menu = root_owner(view);
    // The cancel event is turned into an Esc key without a character, so it follows the same
    // closing path as the keyboard. Gallery menus ignore it.
    if (!is_gallery(menu))
        (void)menu_key(menu, KEY_NUMBER_ESC << 16);
    return 0;
}

int on_focus_in(ui_view* view, void*)
{
    const db_handle menu = root_owner(view);
    const db_handle focused = _ui_get_device_focus(menu);
    // When the focused component belongs to this menu, the menu takes the device focus first and
    // the component is then focused again, so focus returns to the item that had it and not just
    // to the menu. The component is read beforehand because setting the device focus can change
    // it.
    if (focused != DB_HANDLE_ERROR && _ui_krn_get_tab_root(focused) == menu) {
        (void)_ui_krn_set_device_focus(menu);
        (void)_ui_krn_set_focus(focused);
    }
    return 0;
}

int on_key_down(ui_view* view, void* argument)
{
    const auto* event = static_cast<const ui_view_event*>(argument);
    (void)menu_key(root_owner(view), event->key);
    return 0;
}

} // namespace


// The table is built on the first call and then shared by the root views. Left and right buttons
// use the same handlers, and on_press tells them apart by the event type.
const ui_view_handler_table& root_handlers()
{
    static const ui_view_handler_table table = view_handlers({
        {UI_EVENT_DRAW, draw_root_view},
        {UI_EVENT_ENTER, on_enter},
        {UI_EVENT_MOTION, on_motion},
        {UI_EVENT_LEAVE, on_leave},
        {UI_EVENT_LEFT_PRESS, on_press},
        {UI_EVENT_LEFT_DRAG, on_motion},
        {UI_EVENT_LEFT_RELEASE, on_release},
        {UI_EVENT_MIDDLE_PRESS, on_middle_press},
        {UI_EVENT_RIGHT_PRESS, on_press},
        {UI_EVENT_RIGHT_DRAG, on_motion},
        {UI_EVENT_RIGHT_RELEASE, on_release},
        {UI_EVENT_CANCEL, on_cancel},
        {UI_EVENT_FOCUS_IN, on_focus_in},
        {UI_EVENT_KEY_DOWN, on_key_down},
    });
    return table;
}

// The single entry for pointer work, whether it comes from the handlers above or from a caller.
// Both outputs are written whenever their pointers are given, as 0 for a close or an unknown
// action.
int pointer_action(db_handle menu, int32_t action, int32_t x, int32_t y, int32_t* inside_out, int32_t* container_out)
{
    int32_t inside = 0;
    int32_t on_container = 0;
    int result = 0;
    switch (action) {
    case POINTER_MOVE:
    case POINTER_PRESS:
        result = menu_pointer(menu, x, y, &inside, &on_container, action == POINTER_PRESS ? 1 : 0);
        break;
    case POINTER_ACTIVATE:
        // The point is tracked once more before activating, so the item that runs is the one under
        // the pointer now and not one highlighted by an earlier event.
        result = menu_pointer(menu, x, y, &inside, &on_container, 0);
        if (inside != 0)
            (void)menu_activate(menu, on_container);
        // A point outside, or on an item that opens no menu of its own, ends the menu. On a
        // container item the menu stays, because the menu it opens depends on this one.
        if (inside == 0 || on_container == 0)
            (void)menu_close(menu);
        break;
    case POINTER_CLOSE:
        result = menu_close(menu);
        break;
    default:
        break;
    }
    if (inside_out != nullptr)
        *inside_out = inside;
    if (container_out != nullptr)
        *container_out = on_container;
    return result;
}

// Tracks the pointer over this menu and the menus opened from it. The highlighted container is
// asked first, since its open menu may cover this one; only when it does not claim the point do
// this menu's own items count. Its result is 0, and the answers are in the two outputs.
int menu_pointer(db_handle menu, int32_t x, int32_t y, int32_t* inside_out, int32_t* container_out, int32_t press)
{
    int32_t inside = 0;
    int32_t on_container = 0;
    const db_handle current = highlighted(menu);
    if (is_container(current))
        (void)send_pointer(current, x, y, &inside, &on_container, press);
    bool in_frame = false;
    // Hit testing runs even when the child menu has claimed the point, because the index decides
    // the menu's _Highlight at the end.
    const int32_t index = hit_item(menu, x, y, &in_frame);
    if (inside == 0) {
        if (!in_frame) {
            // The pointer may be over a menu opened from this one.
            for (db_handle child = db_first_subkey(menu); child != DB_HANDLE_ERROR;
                 child = db_next_subkey(menu, child)) {
                if (!is_container(child) || child == current)
                    continue;
                int32_t over = 0;
                int32_t second = 0;
                (void)send_pointer(child, x, y, &over, &second, press);
                if (over != 0) {
                    // Moves the highlight to the container whose menu holds the pointer. Items
                    // without a highlight attribute are left alone. Reporting inside and
                    // on_container as 1 also keeps pointer_action from closing this menu.
                    if (current != DB_HANDLE_ERROR && holds(current, ATTR_HIGHLIGHT))
                        (void)_ui_attr_modify_int(current, ATTR_HIGHLIGHT, 0);
                    if (holds(child, ATTR_HIGHLIGHT))
                        (void)_ui_attr_modify_int(child, ATTR_HIGHLIGHT, 1);
                    (void)_ui_attr_modify_int(menu, ATTR_MENU_SELECTION, index_of(menu, child));
                    inside = 1;
                    on_container = 1;
                    break;
                }
            }
        }
        if (inside == 0) {
            if (index < 0) {
                const db_handle now = highlighted(menu);
                const int32_t look = _ui_get_look_and_feel();
                // With no item under the pointer, looks 1 and 2 keep the highlight of any
                // container item; other looks keep it only while the item's menu is managed, so an
                // open submenu does not lose its parent item while the pointer crosses to it.
                bool keep = look == 1 || look == 2 ? is_container(now) : false;
                if (!keep && is_container(now)) {
                    int32_t child_menu = int_or(now, ATTR_CHILD_MENU_ID, NO_HANDLE);
                    if (child_menu == NO_HANDLE)
                        child_menu = int_or(now, ATTR_POPUP_MENU_ID, NO_HANDLE);
                    const auto opened = static_cast<db_handle>(child_menu);
                    // The attribute can outlive the menu it names, so the handle is checked as a
                    // key before its managed state is read.
                    keep = opened != DB_HANDLE_ERROR && db_is_key_handle(opened) != 0 && is_managed(opened);
                }
                // _Highlight still holds the result of the previous pass, so the selection is
                // cleared once, when the pointer leaves the items. A selection made afterwards
                // with the arrow keys survives further moves outside them.
                if (flag(menu, ATTR_HIGHLIGHT) && now != DB_HANDLE_ERROR && !keep)
                    (void)menu_selection(menu, 0, nullptr, -1, -1, 0);
            } else {
                select_at(menu, index, x, y, press);
                on_container = is_container(child_at(menu, index)) ? 1 : 0;
            }
            // The frame's margins count as inside, so a press on them does not dismiss the menu.
            inside = in_frame ? 1 : 0;
        }
    }
    (void)_ui_attr_modify_int(menu, ATTR_HIGHLIGHT, index >= 0 ? 1 : 0);
    if (inside_out != nullptr)
        *inside_out = inside;
    if (container_out != nullptr)
        *container_out = on_container;
    return 0;
}

// Works in three ways: select 0 clears the highlight, y of -1 picks the first item that will take
// the keyboard, and any other point selects the item under it. An empty menu gives a notice and
// returns 0 with accepted at 0.
int menu_selection(db_handle menu, int32_t select, int32_t* accepted, int32_t x, int32_t y, int32_t press)
{
    if (accepted != nullptr)
        *accepted = 0;
    if (db_first_subkey(menu) == DB_HANDLE_ERROR) {
        uimsg_info(UIMSG_APPLICATION, "%s - MenuPane <%s> has no children", "menu_selection", path(menu));
        return 0;
    }
    if (select == 0) {
        if (const db_handle item = highlighted(menu); item != DB_HANDLE_ERROR)
            (void)send_select(item, 0, nullptr, -1, -1, 0);
        (void)_ui_attr_modify_int(menu, ATTR_MENU_SELECTION, -1);
        return 0;
    }
    // Each visible item is offered a Down key until one takes it, so the items themselves decide
    // whether they can be highlighted. If none does, the selection is cleared and accepted stays
    // 0.
    if (y == -1) {
        int32_t index = 0;
        for (db_handle child = db_first_subkey(menu); child != DB_HANDLE_ERROR;
             child = db_next_subkey(menu, child), ++index) {
            if (!item_visible(child))
                continue;
            int32_t took = 0;
            (void)send_key(child, KEY_NUMBER_DOWN << 16, &took);
            if (took != 0) {
                (void)_ui_attr_modify_int(menu, ATTR_MENU_SELECTION, index);
                if (accepted != nullptr)
                    *accepted = 1;
                return 0;
            }
        }
        (void)_ui_attr_modify_int(menu, ATTR_MENU_SELECTION, -1);
        return 0;
    }
    bool in_frame = false;
    const int32_t index = hit_item(menu, x, y, &in_frame);
    if (index >= 0) {
        select_at(menu, index, x, y, press);
        // Read back from the attribute because select_at may have stored -1 for an item that
        // refused.
        if (accepted != nullptr)
            *accepted = int_or(menu, ATTR_MENU_SELECTION, -1) >= 0 ? 1 : 0;
    }
    return 0;
}

int menu_activate(db_handle menu, int32_t container)
{
    const db_handle item = highlighted(menu);
    if (item == DB_HANDLE_ERROR)
        return 0;
    ui_attr_slot slots[] = {container, 0};
    if (_ui_krn_class_do_operation(item, OP_ACTIVATE, slots) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error performing operation: %d, on: %s, in MenuPane: %s", "menu_activate",
                    OP_ACTIVATE, path(item), path(menu));
        return -1;
    }
    return 0;
}

// Decides what a key does and reports through close_out whether the menu should close; the closing
// itself is left to menu_key. A failing item operation is reported and the result is still 0.
int menu_keypress(db_handle menu, int32_t key_code, int32_t* close_out)
{
    static const char* const caller = "menu_keypress";
    int32_t close = 0;
    const int32_t key = key_number(key_code);
    const db_handle current = highlighted(menu);
    switch (key) {
    case KEY_NUMBER_ESC:
    case KEY_NUMBER_LEFT:
    case KEY_NUMBER_RIGHT:
    case KEY_NUMBER_ENTER:
        if (current != DB_HANDLE_ERROR) {
            // Starts at 1 so that an item which leaves the flag alone lets the menu close; an item
            // with its own use for the key clears it.
            close = 1;
            if (send_key(current, key_code, &close) == -1)
                uimsg_error(UIMSG_UI_INTERNAL, "%s - error performing operation: %d, on: %s, in MenuPane: %s", caller,
                            OP_KEY, path(current), path(menu));
        } else {
            close = 1;
        }
        // Left and Right leave a menu posted when parent_of gives back the menu itself, as there
        // is no parent menu to step to.
        if ((key == KEY_NUMBER_LEFT || key == KEY_NUMBER_RIGHT) && parent_of(menu) == menu)
            close = 0;
        break;
    case KEY_NUMBER_UP:
    case KEY_NUMBER_DOWN: {
        std::vector<db_handle> children(static_cast<size_t>(child_count(menu)));
        (void)child_list(menu, children.data(), static_cast<int32_t>(children.size()));
        const auto count = static_cast<int32_t>(children.size());
        close = 1;
        if (count == 0)
            break;
        const int32_t step = key == KEY_NUMBER_DOWN ? 1 : -1;
        const int32_t selection = int_or(menu, ATTR_MENU_SELECTION, -1);
        // Without a valid selection both directions begin at item 0. With one, the search begins
        // at the selected item itself, which lets a radio group move among its own rows before the
        // key goes on.
        const int32_t start = selection >= 0 && selection < count ? selection : 0;
        int32_t index = start;
        bool first = true;
        // Goes once round the ring of items and ends on returning to the start. A lone item would
        // end the loop at once, so it is offered the key a second time and then given up. If
        // nobody takes the key, close stays 1.
        while (first || index != start || count == 1) {
            const bool repeat = !first && count == 1;
            first = false;
            const db_handle child = children[index];
            if (item_visible(child)) {
                int32_t took = 0;
                if (send_key(child, key_code, &took) == -1)
                    uimsg_error(UIMSG_UI_INTERNAL, "%s - error performing operation: %d, on: %s, in MenuPane", caller,
                                OP_KEY, path(child));
                if (took != 0) {
                    // The highlight is exchanged only when the key moved to another item. Both
                    // selects pass -1 for the point, since the pointer has no part in it.
                    if (index != selection) {
                        if (const db_handle previous = child_at(menu, selection); previous != DB_HANDLE_ERROR)
                            (void)send_select(previous, 0, nullptr, -1, -1, 0);
                        (void)send_select(child, 1, nullptr, -1, -1, 0);
                    }
                    (void)_ui_attr_modify_int(menu, ATTR_MENU_SELECTION, index);
                    if (int_or(menu, ATTR_VERT_SCROLL, -1) >= 0)
                        (void)menu_show_item(menu, child, index);
                    close = 0;
                    break;
                }
            }
            if (repeat)
                break;
            // Adding count before the remainder keeps the index from going negative: Up from item
            // 0 of 5 gives (0 - 1 + 5) % 5, which is item 4.
            index = (index + step + count) % count;
        }
        break;
    }
    default: {
        if ((key_code & 0xFFFF) == 0)
            break;
        int32_t found = 0;
        int32_t container = 0;
        int32_t extra = 0;
        (void)menu_find_key(menu, key_code, &found, &container, &extra);
        if (found == 0)
            break;
        db_handle owner = DB_HANDLE_ERROR;
        if (is_container(current)) {
            int32_t took = 0;
            if (send_key(current, key_code, &took) == -1)
                uimsg_error(UIMSG_UI_INTERNAL, "%s - error passing mnemonic to CascadeButton: %s", "menu_mnemonic",
                            path(current));
            // The highlighted container has the first claim on the key. Once it has taken it, this
            // menu's own mnemonics are not tried, and its answer becomes the close flag.
            if (took != 0) {
                close = took;
                break;
            }
        }
        const int32_t character = key_code & 0xFFFF;
        if (character >= CHARACTER_LIMIT)
            break;
        int duplicate = 0;
        const int32_t mnemonic = _ui_krn_mnemonic_code(character);
        if (_ui_krn_find_mnemonic(menu, mnemonic, &owner, &duplicate) != 1)
            break;
        const int dispatched = _ui_krn_mnemonic_dispatch(menu, mnemonic, &owner);
        if (dispatched == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error processing mnemonic for Menu <%s>", caller, path(menu));
            break;
        }
        // The extra flag is set when the menu scrolls; the owner may then be out of view and has
        // to be brought into it.
        if (extra != 0 && owner != DB_HANDLE_ERROR) {
            ui_attr_slot slots[] = {static_cast<intptr_t>(owner), 0};
            (void)_ui_krn_class_do_operation(menu, OP_SHOW_ITEM, slots);
        }
        // The menu closes only for a single match that was dispatched and opens no menu. With
        // duplicates it stays posted, so the user can press the key again or choose with Enter.
        close = dispatched == 1 && duplicate == 0 && !is_container(owner) ? 1 : 0;
        break;
    }
    }
    if (close_out != nullptr)
        *close_out = close;
    return 0;
}

// Looks a mnemonic up in the open menu that currently takes keys, or in this menu when there is
// none. Each output may be null; the others are written even when nothing is found.
int menu_find_key(db_handle menu, int32_t key_code, int32_t* found, int32_t* container, int32_t* extra)
{
    int32_t found_flag = 0;
    int32_t container_flag = 0;
    int32_t extra_flag = 0;
    const db_handle current = highlighted(menu);
    bool passed = false;
    if (is_container(current)) {
        int32_t takes = 0;
        (void)send_key(current, 0, &takes);
        if (takes != 0) {
            ui_attr_slot slots[] = {key_code, reinterpret_cast<intptr_t>(&found_flag),
                                    reinterpret_cast<intptr_t>(&container_flag), reinterpret_cast<intptr_t>(&extra_flag),
                                    0};
            if (_ui_krn_class_do_operation(current, OP_FIND_KEY, slots) == -1)
                uimsg_error(UIMSG_UI_INTERNAL, "%s - error passing mnemonic to CascadeButton: %s", "menu_find_key",
                            path(current));
            passed = true;
        }
    }
    const int32_t character = key_code & 0xFFFF;
    if (!passed && character > 0 && character < CHARACTER_LIMIT) {
        db_handle owner = DB_HANDLE_ERROR;
        int duplicate = 0;
        if (_ui_krn_find_mnemonic(menu, _ui_krn_mnemonic_code(character), &owner, &duplicate) == 1) {
            found_flag = 1;
            container_flag = is_container(owner) ? 1 : 0;
            extra_flag = int_or(menu, ATTR_VERT_SCROLL, -1) >= 0 ? 1 : 0;
        }
    }
    if (found != nullptr)
        *found = found_flag;
    if (container != nullptr)
        *container = container_flag;
    if (extra != nullptr)
        *extra = extra_flag;
    return 0;
}

// Runs the key and then acts on the close flag. Esc and Enter return early, so they are not tried
// as accelerators; the value returned is the flag from menu_keypress.
int32_t menu_key(db_handle menu, int32_t key_code)
{
    int32_t close = 0;
    (void)menu_keypress(menu, key_code, &close);
    const int32_t key = key_number(key_code);
    if (key == KEY_NUMBER_ESC) {
        if (close != 0)
            (void)menu_close(menu);
        return close;
    }
    if (key == KEY_NUMBER_ENTER) {
        // Activation works on the highlighted item, so it has to come before the menu is closed.
        if (close != 0) {
            (void)menu_activate(menu, 0);
            (void)menu_close(menu);
        }
        return close;
    }
    db_handle owner = DB_HANDLE_ERROR;
    // An accelerator is passed on only when its owner sits on a desktop device or in this
    // gallery's own popup. This happens before the close, while the menu is still posted.
    if (_ui_krn_has_local_accelerator(menu, key_code) == 1 &&
        _ui_krn_find_accelerator(menu, key_code, &owner) == 1 && owner != DB_HANDLE_ERROR) {
        const db_handle device = _ui_krn_get_device(owner);
        const bool desktop = device != DB_HANDLE_ERROR && _ui_krn_get_class_id(device) == KRN_CLASS_DESKTOP;
        const db_handle popup = _ui_krn_get_popup_ancestor(owner);
        if (desktop || (popup == menu && is_gallery(menu)))
            (void)_ui_process_key(menu, key_code, 0);
    }
    if (close != 0)
        (void)menu_close(menu);
    return close;
}

// Moves focus from one item to the next and returns 0 once an item accepts it, or -1 when none
// does. Key code 0 only brings the platform focus into a gallery popup and then returns -1.
int menu_focus_traversal(db_handle menu, db_handle from, int32_t key_code)
{
    if (is_realized(menu) && _ui_krn_in_popup(menu) == 1 && is_gallery(menu)) {
        const db_handle focused = _ui_get_device_focus(menu);
        if (focused == DB_HANDLE_ERROR || _ui_krn_get_tab_root(focused) != menu) {
            if (menu_platform().focus != nullptr)
                (void)menu_platform().focus(menu);
        }
    }
    if (key_code == 0)
        return -1;
    const int32_t key = key_number(key_code);
    const bool backwards = key == KEY_NUMBER_LEFT || key == KEY_NUMBER_UP;
    const bool top_level = _ui_krn_get_popup_ancestor(menu) == menu;
    db_handle child = from;
    // The guard allows one step more than there are children, so the walk ends even when no item
    // accepts focus and from is not among them.
    for (int32_t guard = child_count(menu) + 1; guard > 0; --guard) {
        db_handle next = child == DB_HANDLE_ERROR ? DB_HANDLE_ERROR
                                                  : (backwards ? db_prev_subkey(menu, child) : db_next_subkey(menu, child));
        if (next == DB_HANDLE_ERROR) {
            // An embedded menu stops at its last item instead of wrapping, so its caller can carry
            // the focus on. A menu that is its own popup starts again at the other end.
            if (!top_level)
                return -1;
            next = backwards ? db_last_subkey(menu) : db_first_subkey(menu);
        }
        if (next == DB_HANDLE_ERROR || next == from)
            return -1;
        if (_ui_krn_traverse_focus(next, DB_HANDLE_ERROR, key_code) == 0)
            return 0;
        child = next;
    }
    return -1;
}

} // namespace menu
