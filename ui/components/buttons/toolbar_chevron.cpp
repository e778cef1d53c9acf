// This module implements the ToolBar's single line with its overflow
// chevron (a cascade button whose drop-down menu takes the items that do
// not fit when it pops up, and gives them back when they fit again), the
// flyout mode of a tool bar inside a FlyOutButton in a menu, the menu
// sensitivity such a tool bar reports, and the pointer tracking and
// activation a FlyOutButton drives.
#include <algorithm>
#include <cstring>

#include "ui/components/buttons/internal/toolbar_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"
#include "ui/loop/loop_dispatch.h"

using namespace toolbar;

namespace {

// Passed as the code argument when make_chevron registers its actions, so that the single callback
// toolbar_chevron_action_CB can tell which one fired.
enum : int32_t {
    CODE_CLOSE = 5,
    CODE_EXIT = 40,
    CODE_POPUP = 42,
};

constexpr int32_t MENU_PANE_CLASS = KRN_CLASS_MENU_PANE;
constexpr int32_t CASCADE_CLASS = KRN_CLASS_CASCADE_BUTTON;

// The handle is checked to be a key before it is asked whether it is deleted. This matters for the
// last entered item, which is remembered by id and may have been destroyed since.
bool live(db_handle component)
{
    return component != DB_HANDLE_ERROR && db_is_key_handle(component) != 0 && _ui_krn_comp_is_deleted(component) == 0;
}

// Gives an empty string in place of null, because the result goes as a text pointer into the
// attribute lists of the menus and cascades made here.
const char* style_text(db_handle tool_bar)
{
    const char* style = text_or_null(tool_bar, ATTR_STYLE);
    return style != nullptr ? style : "";
}

db_handle sub(db_handle tool_bar, int32_t index)
{
    return _ui_krn_get_sub_component(tool_bar, index);
}

// The non-private children of a container, from the first.
int32_t items_of(db_handle container, db_handle* out, int32_t room)
{
    int32_t count = 0;
    for (db_handle child = db_first_subkey(container); child != DB_HANDLE_ERROR;
         child = db_next_subkey(container, child)) {
        if (_ui_krn_is_sub_component(child) == 1)
            continue;
        // Counting goes on after the room is used up, so the result is the full number of items,
        // not the number written. Five items with room for one write one handle and return 5; a
        // null out with room 0 just counts.
        if (out != nullptr && count < room)
            out[count] = child;
        ++count;
    }
    return count;
}

// The single ToolBar child a menu holds, else the menu itself.
db_handle item_holder(db_handle menu)
{
    db_handle only = DB_HANDLE_ERROR;
    // The count has to be exactly 1, since with several children the variable would still hold the
    // first of them.
    if (items_of(menu, &only, 1) == 1 && _ui_krn_get_class_id(only) == KRN_CLASS_TOOL_BAR)
        return only;
    return menu;
}

// The container the chevron moves items into: the chevron menu, or with
// PopupType 1 the nested tool bar inside it (made when missing).
db_handle chevron_container(db_handle tool_bar)
{
    // Relies on make_chevron having made the menu already; a missing one is reported, and callers
    // must handle DB_HANDLE_ERROR.
    const db_handle menu = sub(tool_bar, SUB_MENU);
    if (menu == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to get chevron menu for '%s'", "toolbar_create_chevron_container",
                    path(tool_bar));
        return DB_HANDLE_ERROR;
    }
    if (int_or(tool_bar, ATTR_POPUP_TYPE, 0) != 1)
        return menu;
    // Looked up before it is made, so later popups reuse the same nested tool bar.
    db_handle nested = _ui_krn_get_sub_component(menu, 0);
    if (nested == DB_HANDLE_ERROR) {
        // The nested bar gets the same popup type, so its own overflow goes into a further nested
        // bar. chevron_items follows that chain.
        const ui_attr_slot attributes[] = {ATTR_COLLAPSABLE, 0, ATTR_POPUP_TYPE, 1, ATTR_STYLE_ID,
                                           int_or(tool_bar, ATTR_STYLE_ID, 0), 0};
        nested = _ui_krn_create_sub_component(menu, ".ToolBarMenuToolbar", KRN_CLASS_TOOL_BAR, 0xFFFF, 0, attributes);
    }
    return nested;
}

// Moves a held item back under the tool bar, managed and measured anew.
void take_back(db_handle tool_bar, db_handle item)
{
    (void)_ui_krn_reparent(item, tool_bar);
    (void)_ui_krn_unrealize(item);
    (void)_ui_krn_manage_sub_tree(item);
    (void)_ui_attr_modify_int(item, ATTR_RESIZED, 0);
}

// Counts every child, private ones included. With the two chevron parts at the front, the first
// real item has index 2, which is why callers convert by 2 to or from item indexes. Returns -1
// when the child is not found.
int32_t key_index(db_handle parent, db_handle child)
{
    int32_t index = 0;
    for (db_handle at = db_first_subkey(parent); at != DB_HANDLE_ERROR; at = db_next_subkey(parent, at), ++index) {
        if (at == child)
            return index;
    }
    return -1;
}

// The item's own offset wins, even at 0; a negative one means unset and falls back to the tool
// bar's, and a negative result there counts as 0. With 4 on the bar, an item at -1 gets 4 and an
// item at 0 gets 0.
int32_t offset_of(db_handle tool_bar, db_handle item, int32_t side)
{
    int32_t value = int_or(item, side, -1);
    if (value < 0)
        value = int_or(tool_bar, side, -1);
    return value > 0 ? value : 0;
}

// The rectangle of an item at the running position (single-line rules).
ui_rect single_line_rect(db_handle tool_bar, db_handle item, const ui_point& running, const margins& edges)
{
    ui_size size = {0, 0};
    ui_size least = {0, 0};
    (void)_ui_krn_get_size(item, &size, &least);
    // Starts from the item's natural size at the running position. The offset before the item is
    // added here, but running itself is not advanced; place_single_line does that after placing
    // the item.
    ui_rect rect = {running.x, running.y, size.width, size.height};
    const int32_t width = int_or(tool_bar, ATTR_WIDTH, 0);
    const int32_t height = int_or(tool_bar, ATTR_HEIGHT, 0);
    const int32_t left = offset_of(tool_bar, item, ATTR_LEFT_OFFSET);
    const int32_t top = offset_of(tool_bar, item, ATTR_TOP_OFFSET);
    const int32_t right = offset_of(tool_bar, item, ATTR_RIGHT_OFFSET);
    const int32_t bottom = offset_of(tool_bar, item, ATTR_BOTTOM_OFFSET);
    // On a horizontal bar the attachments decide only the height and y. An item attached to
    // neither edge keeps its natural height at the running y.
    if (!vertical(tool_bar)) {
        rect.x = running.x + left;
        const bool at_top = flag(item, ATTR_ATTACH_TOP);
        const bool at_bottom = flag(item, ATTR_ATTACH_BOTTOM);
        // Attached to both edges, the item is stretched. With a bar 40 high, margins of 2 and
        // offsets of 3, y becomes 5 and the height 40 - 3 - 3 - 2 - 2 = 30.
        if (at_top && at_bottom) {
            rect.y = edges.top + top;
            rect.height = height - bottom - top - edges.top - edges.bottom;
        } else if (at_top) {
            rect.y = edges.top + top;
        } else if (at_bottom) {
            rect.y = height - rect.height - bottom - edges.top;
        }
    } else {
        // The vertical bar mirrors this: the offset goes on y, and the attachments decide x and
        // width.
        rect.y = running.y + top;
        const bool at_left = flag(item, ATTR_ATTACH_LEFT);
        const bool at_right = flag(item, ATTR_ATTACH_RIGHT);
        if (at_left && at_right) {
            rect.x = edges.left + left;
            rect.width = width - right - left - edges.left - edges.right;
        } else if (at_left) {
            rect.x = edges.left + left;
        } else if (at_right) {
            rect.x = width - rect.width - right - edges.left;
        }
    }
    return rect;
}

// The edge is the first coordinate past the item, and callers compare it with a strict
// greater-than. An item at x 10 with width 20 ends at 30 and still fits in a room of 30.
int32_t far_edge(const ui_rect& rect, bool down)
{
    return down ? rect.y + rect.height : rect.x + rect.width;
}

} // namespace

namespace toolbar {

bool make_chevron(db_handle tool_bar)
{
    // With both parts in place the call changes nothing, so it can be repeated.
    if (sub(tool_bar, SUB_MENU) != DB_HANDLE_ERROR && sub(tool_bar, SUB_CASCADE) != DB_HANDLE_ERROR)
        return true;
    const char* style = style_text(tool_bar);
    const int32_t style_id = int_or(tool_bar, ATTR_STYLE_ID, 0);
    const int32_t aware = int_or(tool_bar, ATTR_STYLE_AWARE, 0);
    // The menu starts out empty and is filled by its own popup action, so that action has to run
    // even when there is nothing to show yet.
    const ui_attr_slot menu_attributes[] = {ATTR_POPUP_CB_REGARDLESS, 1, ATTR_CMD_UPDATE_MODE, 1, ATTR_STYLE,
                                            reinterpret_cast<intptr_t>(style), ATTR_STYLE_AWARE, aware,
                                            ATTR_STYLE_ID, style_id, 0};
    // The menu is made before the cascade because the cascade's attributes name it as its child
    // menu.
    const db_handle menu =
        _ui_krn_create_sub_component(tool_bar, ".ToolBarMenu", MENU_PANE_CLASS, 0xFFFF, SUB_MENU, menu_attributes);
    if (menu == DB_HANDLE_ERROR)
        return false;
    const char* image = vertical(tool_bar) ? "UI ToolBar right image" : "UI ToolBar down image";
    const ui_attr_slot cascade_attributes[] = {
        ATTR_CHILD_MENU_ID, static_cast<int32_t>(menu), ATTR_MAPPED, 1, ATTR_BUTTON_STYLE, 3,
        ATTR_UNSELECTED_IMAGE, reinterpret_cast<intptr_t>(image), ATTR_SELECTED_IMAGE,
        reinterpret_cast<intptr_t>(image), ATTR_STYLE, reinterpret_cast<intptr_t>(style), ATTR_STYLE_AWARE, aware,
        ATTR_STYLE_ID, style_id, 0};
    const db_handle cascade = _ui_krn_create_sub_component(tool_bar, ".ToolBarCascade", CASCADE_CLASS, 0xFFFF,
                                                           SUB_CASCADE, cascade_attributes);
    if (cascade == DB_HANDLE_ERROR)
        return false;
    // The tool bar's handle travels as the callback data, so the callback works on the tool bar
    // although the actions sit on the menu and the cascade.
    const auto data = static_cast<intptr_t>(tool_bar);
    (void)_ui_krn_add_action(menu, UI_ACTION_POPUP, toolbar_chevron_action_CB, data, CODE_POPUP);
    (void)_ui_krn_add_action(cascade, UI_ACTION_CLOSE, toolbar_chevron_action_CB, data, CODE_CLOSE);
    (void)_ui_krn_add_action(cascade, UI_ACTION_EXIT, toolbar_chevron_action_CB, data, CODE_EXIT);
    return true;
}

void item_mnemonics(db_handle item, bool on)
{
    const auto each_mnemonic = [&](const char16_t* text) {
        // Only the first mnemonic marker in a text counts. In "A&&B &Cut" the doubled ampersand is
        // a literal one and is skipped as a pair, and then C is set or removed.
        for (const char16_t* c = text; c != nullptr && c[0] != 0; ++c) {
            if (c[0] != u'&')
                continue;
            if (c[1] == u'&') {
                // This step and the loop's own increment together pass both ampersands; otherwise
                // the second would be read as a marker.
                ++c;
                continue;
            }
            // An ampersand at the very end marks no character, so the scan stops without touching
            // any mnemonic.
            if (c[1] != 0) {
                if (on)
                    (void)_ui_krn_set_mnemonic(item, c[1]);
                else
                    (void)_ui_krn_remove_mnemonic(item, c[1]);
            }
            return;
        }
    };
    // An item that holds a list of labels has the mnemonic of each one handled; the single label
    // is looked at only when there is no list.
    if (holds(item, ATTR_LABELS)) {
        const char16_t* const* labels = nullptr;
        const int count = _ui_attr_retrieve(item, ATTR_LABELS, &labels);
        for (int i = 0; i < count; ++i)
            each_mnemonic(labels[i]);
    } else if (holds(item, ATTR_LABEL)) {
        const char16_t* label = nullptr;
        if (_ui_attr_retrieve(item, ATTR_LABEL, &label) != -1)
            each_mnemonic(label);
    }
}

void move_hidden_into_chevron(db_handle tool_bar)
{
    // The index that place_single_line stored on its last pass; a negative value means nothing is
    // hidden, and the chevron menu is left alone.
    const int32_t first = int_or(tool_bar, ATTR_FIRST_OBSCURED_CHILD, -1);
    if (first < 0)
        return;
    const db_handle target = chevron_container(tool_bar);
    if (target == DB_HANDLE_ERROR)
        return;
    // The items from the first hidden one (after the two chevron parts) to
    // the last, taken from the last backwards and each put first.
    db_handle item = db_last_subkey(tool_bar);
    int32_t index = key_index(tool_bar, item);
    // The stored index counts items, while this one also counts the two chevron parts, hence the
    // 2. If the first hidden item is number 3, children from index 5 on are moved.
    while (item != DB_HANDLE_ERROR && index >= first + 2) {
        // Read before the move, because reparenting takes the item out of the tool bar's list.
        const db_handle previous = db_prev_subkey(tool_bar, item);
        if (_ui_krn_is_sub_component(item) != 1) {
            // Its mnemonic must not stay active while the item is off the bar. place_single_line
            // sets it again once the item has come back and fits.
            item_mnemonics(item, false);
            // When the target has no platform level, the item gives up its own before moving, so
            // it does not keep a view that belongs to the old parent.
            if (!is_realized(target))
                (void)_ui_krn_unrealize(item);
            if (_ui_krn_reparent(item, target) == 0) {
                const db_handle head = db_first_subkey(target);
                // Putting each item at the head while walking backwards keeps the order: E goes in
                // first, then D before it. An item that arrives in an empty container is itself
                // the head and needs no move.
                if (head != DB_HANDLE_ERROR && head != item)
                    (void)_ui_krn_move_component(item, DB_BEFORE, head);
            }
        }
        item = previous;
        --index;
    }
}

int toolbar_chevron_action_CB(intptr_t data, intptr_t code)
{
    const auto tool_bar = static_cast<db_handle>(data);
    switch (code) {
    case CODE_POPUP:
        // The items move in before the application's popup and open actions run, so callbacks on
        // those actions already see the filled menu.
        move_hidden_into_chevron(tool_bar);
        if (_ui_krn_action_is_set(tool_bar, UI_ACTION_POPUP) == 1) {
            (void)_ui_krn_process_action(tool_bar, UI_ACTION_POPUP);
            (void)_ui_krn_process_action(tool_bar, UI_ACTION_OPEN);
        }
        return 0;
    case CODE_EXIT:
        return _ui_krn_process_action(tool_bar, UI_ACTION_EXIT) == -1 ? -1 : 0;
    case CODE_CLOSE:
        // Close is passed on only when the application has set an action for it, whereas exit
        // above is processed without that test. Both turn a failure into -1.
        if (_ui_krn_action_is_set(tool_bar, UI_ACTION_CLOSE) == 1)
            return _ui_krn_process_action(tool_bar, UI_ACTION_CLOSE) == -1 ? -1 : 0;
        return 0;
    default:
        return 0;
    }
}

// Like items_of, this returns the full count and writes no more than room handles. With popup type
// 1 the items sit in nested tool bars, and those of the nearest one come first.
int32_t chevron_items(db_handle tool_bar, db_handle* out, int32_t room)
{
    const db_handle menu = sub(tool_bar, SUB_MENU);
    if (menu == DB_HANDLE_ERROR)
        return 0;
    if (int_or(tool_bar, ATTR_POPUP_TYPE, 0) != 1)
        return items_of(menu, out, room);
    int32_t count = 0;
    // The chain of nested tool bars, each in its own chevron menu.
    for (db_handle holder = _ui_krn_get_sub_component(menu, 0); holder != DB_HANDLE_ERROR;) {
        // Each holder writes after the ones before it. With room for 4 and 3 items in the first
        // holder, the second writes at position 3 with room for 1. The two limits keep the pointer
        // inside the array and the room from going negative once the count passes it.
        const int32_t held = items_of(holder, out != nullptr ? out + std::min(count, room) : nullptr,
                                      std::max(0, room - count));
        count += held;
        // The next link is the chevron menu of the nested bar itself; the walk ends at a bar that
        // has none.
        const db_handle nested_menu = _ui_krn_get_sub_component(holder, SUB_MENU);
        holder = nested_menu != DB_HANDLE_ERROR ? _ui_krn_get_sub_component(nested_menu, 0) : DB_HANDLE_ERROR;
    }
    return count;
}

void bring_back_items(db_handle tool_bar, db_handle menu)
{
    if (menu == DB_HANDLE_ERROR)
        return;
    const db_handle holder = item_holder(menu);
    for (db_handle item = db_first_subkey(holder); item != DB_HANDLE_ERROR;) {
        // Read before take_back moves the item to another parent, after which its next sibling
        // would be one in the tool bar.
        const db_handle next = db_next_subkey(holder, item);
        if (_ui_krn_is_sub_component(item) != 1)
            take_back(tool_bar, item);
        item = next;
    }
}

int place_single_line(db_handle tool_bar)
{
    const bool down = vertical(tool_bar);
    const margins edges = toolbar_margins_of(tool_bar);
    const int32_t width = int_or(tool_bar, ATTR_WIDTH, 0);
    const int32_t height = int_or(tool_bar, ATTR_HEIGHT, 0);
    // Items that do not fit are not made invisible but moved to the far corner, just past the
    // bar's own area. item_at cannot hit them there, since it accepts only points below the width
    // and height.
    const ui_point hiding = {width, height};
    const db_handle cascade = sub(tool_bar, SUB_CASCADE);
    const int32_t chevron =
        cascade != DB_HANDLE_ERROR ? std::max(0, int_or(cascade, down ? ATTR_HEIGHT : ATTR_WIDTH, 0)) : 0;
    int32_t room = down ? height : width;
    const ui_point start = {int_or(tool_bar, ATTR_LEFT_DECOR, 0) + edges.left,
                            int_or(tool_bar, ATTR_TOP_DECOR, 0) + edges.top};
    ui_point running = start;
    bool show_chevron = false;
    int32_t first_hidden = -1;
    int32_t index = -1;
    for (db_handle item = db_first_subkey(tool_bar); item != DB_HANDLE_ERROR; item = db_next_subkey(tool_bar, item)) {
        if (_ui_krn_is_sub_component(item) == 1)
            continue;
        // Counted before the test for taking a place, so items that take none still have a number.
        // move_hidden_into_chevron depends on this when it compares with child indexes.
        ++index;
        if (!takes_place(item))
            continue;
        const ui_rect rect = single_line_rect(tool_bar, item, running, edges);
        if (far_edge(rect, down) > room) {
            (void)_ui_krn_reposition(item, &hiding);
            // The chevron needs space only once something overflows, so its extent is taken off
            // here and the items already placed are checked again. With width 100, a chevron of 12
            // and items ending at 40, 70, 95 and 130, the last one overflows, the room drops to
            // 88, and the item ending at 95 is hidden too. The first hidden index becomes 2.
            room -= chevron;
            first_hidden = index;
            int32_t back = index;
            for (db_handle before = db_prev_subkey(tool_bar, item); before != DB_HANDLE_ERROR;
                 before = db_prev_subkey(tool_bar, before)) {
                if (_ui_krn_is_sub_component(before) == 1)
                    continue;
                --back;
                if (!takes_place(before))
                    continue;
                // These positions and sizes are the ones set earlier in this same pass, so they
                // are current.
                const ui_rect placed = {int_or(before, ATTR_X, 0), int_or(before, ATTR_Y, 0),
                                        int_or(before, ATTR_WIDTH, 0), int_or(before, ATTR_HEIGHT, 0)};
                if (far_edge(placed, down) <= room)
                    break;
                (void)_ui_krn_reposition(before, &hiding);
                first_hidden = back;
            }
            show_chevron = true;
            break;
        }
        (void)_ui_attr_modify_int(item, ATTR_RESIZED, 0);
        (void)_ui_krn_resize(item, &rect);
        // The position advances by the offset before, the size and the offset after, and is reset
        // to the start across the line. From x 10, with offsets 2 and 3 and width 30, the next
        // item starts from 45.
        if (down)
            running = {start.x, running.y + offset_of(tool_bar, item, ATTR_TOP_OFFSET) + rect.height +
                                    offset_of(tool_bar, item, ATTR_BOTTOM_OFFSET)};
        else
            running = {running.x + offset_of(tool_bar, item, ATTR_LEFT_OFFSET) + rect.width +
                           offset_of(tool_bar, item, ATTR_RIGHT_OFFSET),
                       start.y};
    }
    // Read before the visibility is changed below, so it tells how the previous pass ended. Items
    // are fetched back only if the chevron was shown then and everything on the bar fits now.
    const bool chevron_was_shown = cascade != DB_HANDLE_ERROR && flag(cascade, ATTR_VISIBLE);
    if (!show_chevron && chevron_was_shown) {
        // Everything fitted: the items the chevron holds come back in order.
        const int32_t held = chevron_items(tool_bar, nullptr, 0);
        // The count is taken before the loop because each item brought back shortens the list; for
        // the same reason the loop asks for the first held item every time.
        for (int32_t i = 0; i < held && !show_chevron; ++i) {
            db_handle item = DB_HANDLE_ERROR;
            (void)chevron_items(tool_bar, &item, 1);
            if (item == DB_HANDLE_ERROR)
                break;
            take_back(tool_bar, item);
            if (!takes_place(item))
                continue;
            const ui_rect rect = single_line_rect(tool_bar, item, running, edges);
            if (far_edge(rect, down) > room) {
                (void)_ui_krn_reposition(item, &hiding);
                // Turns the child index back into an item index by leaving out the two chevron
                // parts. This item stays on the bar, hidden, while the rest remain in the chevron;
                // the next popup puts it back at their head, so the order is kept.
                first_hidden = key_index(tool_bar, item) - 2;
                show_chevron = true;
                break;
            }
            (void)_ui_krn_resize(item, &rect);
            item_mnemonics(item, true);
            if (down)
                running.y += offset_of(tool_bar, item, ATTR_TOP_OFFSET) + rect.height +
                             offset_of(tool_bar, item, ATTR_BOTTOM_OFFSET);
            else
                running.x += offset_of(tool_bar, item, ATTR_LEFT_OFFSET) + rect.width +
                             offset_of(tool_bar, item, ATTR_RIGHT_OFFSET);
        }
    }
    if (show_chevron && cascade != DB_HANDLE_ERROR) {
        const int32_t own_width = int_or(cascade, ATTR_WIDTH, 0);
        const int32_t own_height = int_or(cascade, ATTR_HEIGHT, 0);
        // The chevron goes at the end of the line, with its own extent along the bar and stretched
        // between the margins across it.
        const ui_rect rect = down ? ui_rect{int_or(tool_bar, ATTR_LEFT_DECOR, 0) + edges.left,
                                            height - own_height - edges.top, width - edges.left - edges.right,
                                            own_height}
                                  : ui_rect{width - own_width - edges.left, int_or(tool_bar, ATTR_TOP_DECOR, 0) + edges.top,
                                            own_width, height - edges.top - edges.bottom};
        (void)_ui_krn_resize(cascade, &rect);
    }
    // Modified only on a real change, so a layout with the same outcome does not set the cascade's
    // visibility again. The first hidden index stored next is what the popup action uses; it is -1
    // when all items fit.
    if (cascade != DB_HANDLE_ERROR && flag(cascade, ATTR_VISIBLE) != show_chevron)
        (void)_ui_krn_class_modify(cascade, ATTR_VISIBLE, db_int_data(show_chevron ? 1 : 0), 1);
    (void)_ui_attr_modify_int(tool_bar, ATTR_FIRST_OBSCURED_CHILD, show_chevron ? first_hidden : -1);
    return 0;
}

bool in_flyout_position(db_handle tool_bar)
{
    db_handle menu = DB_HANDLE_ERROR;
    const db_handle parent = _ui_krn_get_db_parent(tool_bar);
    // Both must hold: the bar is somewhere inside a menu, and its direct parent is a FlyOutButton.
    return krn_in_menu(tool_bar, &menu) == 1 && parent != DB_HANDLE_ERROR &&
           _ui_krn_get_class_id(parent) == KRN_CLASS_FLY_OUT_BUTTON;
}

void enter_flyout(db_handle tool_bar)
{
    // The flag makes a second call do nothing and tells leave_flyout which kind of menu to empty.
    if (flag(tool_bar, ATTR_CASCADED))
        return;
    (void)_ui_attr_modify_int(tool_bar, ATTR_CASCADED, 1);
    const char* style = style_text(tool_bar);
    const int32_t style_id = int_or(tool_bar, ATTR_STYLE_ID, 0);
    const int32_t aware = int_or(tool_bar, ATTR_STYLE_AWARE, 0);
    db_handle menu = sub(tool_bar, SUB_FLYOUT_MENU);
    if (menu == DB_HANDLE_ERROR) {
        const ui_attr_slot attributes[] = {ATTR_CMD_UPDATE_MODE, 1, ATTR_STYLE, reinterpret_cast<intptr_t>(style),
                                           ATTR_STYLE_AWARE, aware, ATTR_STYLE_ID, style_id, 0};
        menu = _ui_krn_create_sub_component(tool_bar, ".ToolBarFlyOutMenu", MENU_PANE_CLASS, 0xFFFF, SUB_FLYOUT_MENU,
                                            attributes);
        if (menu == DB_HANDLE_ERROR)
            return;
        (void)_ui_krn_create_instance(menu);
        // The items move only when the menu has just been made. The menu is itself a private child
        // of the tool bar, so the test below keeps it from being moved into itself.
        for (db_handle item = db_first_subkey(tool_bar); item != DB_HANDLE_ERROR;) {
            const db_handle next = db_next_subkey(tool_bar, item);
            if (_ui_krn_is_sub_component(item) != 1) {
                (void)_ui_krn_reparent(item, menu);
                (void)_ui_attr_modify_int(item, ATTR_RESIZED, 0);
            }
            item = next;
        }
    }
    // The cascade comes after the menu because it needs the menu's handle, and one that already
    // exists is kept.
    if (sub(tool_bar, SUB_FLYOUT_CASCADE) != DB_HANDLE_ERROR)
        return;
    const ui_attr_slot attributes[] = {
        ATTR_CHILD_MENU_ID, static_cast<int32_t>(menu), ATTR_CMD_UPDATE_MODE, 1, ATTR_STYLE,
        reinterpret_cast<intptr_t>(style), ATTR_STYLE_AWARE, aware, ATTR_STYLE_ID, style_id, ATTR_FOREGROUND,
        int_or(tool_bar, ATTR_FOREGROUND, 21), ATTR_BACKGROUND, int_or(tool_bar, ATTR_BACKGROUND, NO_COLOR), 0};
    const db_handle cascade = _ui_krn_create_sub_component(tool_bar, ".ToolBarFlyOutCascade", CASCADE_CLASS, 0xFFFF,
                                                           SUB_FLYOUT_CASCADE, attributes);
    if (cascade == DB_HANDLE_ERROR)
        return;
    (void)_ui_krn_create_instance(cascade);
    (void)_ui_krn_manage_sub_tree(cascade);
}

void leave_flyout(db_handle tool_bar)
{
    if (flag(tool_bar, ATTR_CASCADED)) {
        (void)_ui_attr_modify_int(tool_bar, ATTR_CASCADED, 0);
        const db_handle cascade = sub(tool_bar, SUB_FLYOUT_CASCADE);
        // The cascade goes first, as it refers to the menu. The items are then brought back before
        // the menu is destroyed, or they would be destroyed along with its subtree.
        if (cascade != DB_HANDLE_ERROR) {
            if (is_managed(cascade))
                (void)_ui_krn_unmanage(cascade);
            (void)_ui_krn_destroy_sub_tree(cascade);
        }
        const db_handle menu = sub(tool_bar, SUB_FLYOUT_MENU);
        if (menu != DB_HANDLE_ERROR) {
            if (is_managed(menu))
                (void)_ui_krn_unmanage(menu);
            bring_back_items(tool_bar, menu);
            (void)_ui_krn_destroy_sub_tree(menu);
        }
        return;
    }
    // A bar that was not in flyout mode may still have items in its chevron menu. They return to
    // the bar, and the menu itself is kept for later use.
    const db_handle menu = sub(tool_bar, SUB_MENU);
    if (menu != DB_HANDLE_ERROR && items_of(menu, nullptr, 0) > 0)
        bring_back_items(tool_bar, menu);
}

int32_t menu_sensitivity(db_handle tool_bar)
{
    const db_handle parent = _ui_krn_get_db_parent(tool_bar);
    // A bar that is not in a FlyOutButton reports itself as sensitive, and its stored attribute is
    // left unchanged.
    if (parent == DB_HANDLE_ERROR || _ui_krn_get_class_id(parent) != KRN_CLASS_FLY_OUT_BUTTON)
        return 1;
    int32_t any = 0;
    for (db_handle child = db_first_subkey(tool_bar); child != DB_HANDLE_ERROR && any == 0;
         child = db_next_subkey(tool_bar, child))
        any = _ui_krn_is_sub_component(child) != 1 && sensitive(child) ? 1 : 0;
    // In flyout mode enter_flyout has moved the items into this menu, so both places are searched.
    // One sensitive item is enough, and the loops stop at the first.
    const db_handle flyout = sub(tool_bar, SUB_FLYOUT_MENU);
    for (db_handle child = flyout != DB_HANDLE_ERROR ? db_first_subkey(flyout) : DB_HANDLE_ERROR;
         child != DB_HANDLE_ERROR && any == 0; child = db_next_subkey(flyout, child))
        any = _ui_krn_is_sub_component(child) != 1 && sensitive(child) ? 1 : 0;
    (void)_ui_attr_modify_int(tool_bar, ATTR_MENU_SENSITIVE, any);
    return any;
}

int toolbar_child_modified(db_handle tool_bar, db_handle child)
{
    // Read before anything else, because menu_sensitivity stores the new value itself and the
    // comparison below would otherwise find no change.
    const int32_t before = int_or(tool_bar, ATTR_MENU_SENSITIVE, 1);
    int32_t now = before;
    // A rescan is needed only when the answer could change: a missing or insensitive child may
    // have been the last sensitive one, and a sensitive child matters only if the bar was
    // insensitive before.
    if (child == DB_HANDLE_ERROR || !sensitive(child))
        now = menu_sensitivity(tool_bar);
    else if (child != DB_HANDLE_ERROR && before == 0)
        now = menu_sensitivity(tool_bar);
    // The parent is told only about a real change, so the news does not travel up for each child
    // that is modified.
    if (now == before)
        return 0;
    (void)_ui_attr_modify_int(tool_bar, ATTR_MENU_SENSITIVE, now);
    const db_handle parent = _ui_krn_get_db_parent(tool_bar);
    return parent != DB_HANDLE_ERROR ? _ui_krn_child_modified(tool_bar) : 0;
}

int toolbar_post_callback(db_handle tool_bar, int32_t action, int32_t)
{
    if (action != UI_ACTION_ACTIVATE)
        return 0;
    const db_handle parent = _ui_krn_get_db_parent(tool_bar);
    // The face of a FlyOutButton follows the activated item only when its auto-copy flag is set.
    if (parent == DB_HANDLE_ERROR || _ui_krn_get_class_id(parent) != KRN_CLASS_FLY_OUT_BUTTON ||
        !flag(parent, ATTR_AUTO_COPY))
        return 0;
    const char* last = text_or_null(tool_bar, ATTR_LAST_ENTERED_ITEM);
    const char* shown = text_or_null(tool_bar, ATTR_ITEM_VISIBLE);
    // Nothing happens unless both names are present and differ, so activating the item already
    // shown causes no modify.
    if (last == nullptr || last[0] == 0 || shown == nullptr || shown[0] == 0 || std::strcmp(last, shown) == 0)
        return 0;
    // The name is copied: the modify replaces the texts it points into.
    char name[256];
    // One byte is kept for the terminator, so a name of 300 bytes is cut to 255.
    const size_t length = std::min(std::strlen(last), sizeof name - 1);
    std::memcpy(name, last, length);
    name[length] = 0;
    const ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(tool_bar);
    // Goes through the instance's own modify method, so the change of the visible item runs the
    // class's full handling and is not merely stored.
    if (methods != nullptr && methods->modify != nullptr)
        (void)methods->modify(tool_bar, ATTR_ITEM_VISIBLE, name, 1);
    return 0;
}

// The point is relative to the tool bar, and the first child that contains it wins. Private
// children such as the chevron cascade can be found too. The inside coordinates are written only
// on a hit, and either pointer may be null.
db_handle item_at(db_handle tool_bar, int32_t x, int32_t y, int32_t* inside_x, int32_t* inside_y)
{
    if (x < 0 || y < 0 || x >= int_or(tool_bar, ATTR_WIDTH, 0) || y >= int_or(tool_bar, ATTR_HEIGHT, 0))
        return DB_HANDLE_ERROR;
    for (db_handle child = db_first_subkey(tool_bar); child != DB_HANDLE_ERROR; child = db_next_subkey(tool_bar, child)) {
        // A child that does not hold the visible attribute at all is treated as visible.
        if (holds(child, ATTR_VISIBLE) && !flag(child, ATTR_VISIBLE))
            continue;
        const int32_t cx = int_or(child, ATTR_X, UNPLACED);
        const int32_t cy = int_or(child, ATTR_Y, UNPLACED);
        // The near edges belong to the child and the far ones do not: a child at x 10 with width
        // 20 covers 10 to 29, so neighbours that touch do not share a point.
        if (x >= cx && y >= cy && x < cx + int_or(child, ATTR_WIDTH, 0) && y < cy + int_or(child, ATTR_HEIGHT, 0)) {
            if (inside_x != nullptr)
                *inside_x = x - cx;
            if (inside_y != nullptr)
                *inside_y = y - cy;
            return child;
        }
    }
    return DB_HANDLE_ERROR;
}

void enter_item(db_handle tool_bar, db_handle item, int32_t x, int32_t y)
{
    const auto previous = static_cast<db_handle>(int_or(tool_bar, ATTR_LAST_ENTERED_ITEM_ID, NO_ITEM));
    // Pointer movement within the same item ends here, so an item is told only once that it was
    // entered.
    if (item == previous)
        return;
    if (live(previous)) {
        // The old item is released before the new one is entered, so two items are not selected at
        // once. A sensitive item gets the selection operation with 0 in its first slot for
        // leaving, or 1 and the point for entering; an insensitive one only has its help notified.
        if (sensitive(previous)) {
            ui_attr_slot off[] = {0, 0, 0, 0};
            (void)_ui_krn_class_do_operation(previous, OP_TOOLBAR_SELECTION, off);
        } else {
            (void)_ui_help_notify(previous, HELP_LEAVE);
        }
    }
    if (live(item)) {
        if (sensitive(item)) {
            ui_attr_slot on[] = {1, x, y, 0};
            (void)_ui_krn_class_do_operation(item, OP_TOOLBAR_SELECTION, on);
        } else {
            (void)_ui_help_notify(item, HELP_ENTER);
        }
    }
    (void)_ui_attr_modify_int(tool_bar, ATTR_LAST_ENTERED_ITEM_ID, live(item) ? static_cast<int32_t>(item) : NO_ITEM);
}

int activate_entered(db_handle tool_bar)
{
    const auto item = static_cast<db_handle>(int_or(tool_bar, ATTR_LAST_ENTERED_ITEM_ID, NO_ITEM));
    int result = 0;
    // Checked again, because the item may have been destroyed or made insensitive since the
    // pointer entered it. Its name is stored before the action fires, since toolbar_post_callback
    // reads it.
    if (live(item) && sensitive(item)) {
        (void)_ui_attr_modify_str(tool_bar, ATTR_LAST_ENTERED_ITEM, db_key_name(item));
        // Fired, so that the class's post-callback (the face of a
        // FlyOutButton) follows the callbacks.
        (void)_ui_krn_fire_action(tool_bar, UI_ACTION_ACTIVATE);
        ui_attr_slot none[] = {0, 0};
        // The result comes from the item's own operation, not from the fired action. The
        // remembered item is cleared afterwards in either case, so a second call without a new
        // entry activates nothing and returns 0.
        result = _ui_krn_class_do_operation(item, OP_ACTIVATE_ENTERED, none);
    }
    (void)_ui_attr_modify_int(tool_bar, ATTR_LAST_ENTERED_ITEM_ID, NO_ITEM);
    return result;
}

} // namespace toolbar
