// This module implements the Table's keys and wheel: the focus cell moved
// by the arrows, the page keys, Home and End (the selection following it
// in browse and extended Tables), Space selecting and Return activating the
// focus cell, Tab traversing, the Menu key or a menu's accelerator opening
// the focus cell's popup menu; the wheel scrolling either way; the bars'
// Update callback; and the steps around the Table's callbacks.
#include <algorithm>
#include <cstdint>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/components/lists/internal/index_set.h"
#include "ui/components/menus/internal/menu_pane_internal.h"
#include "ui/components/items/internal/select_delay.h"
#include "ui/components/lists/internal/table_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trace.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_help.h"
#include "ui/loop/loop_keyproc.h"

namespace table {

namespace {

constexpr int32_t KEY_SPACE = 32;
constexpr int32_t KEY_MENU = 27;

// Decides in move_focus whether a key move selects the cell it reaches. Under any other policy
// only the focus moves, and the selection waits for Space or Return.
bool selection_follows(db_handle table)
{
    const int32_t policy = int_of(table, ATTR_SELECTION_POLICY);
    return policy == UI_BROWSE_SELECT || policy == UI_EXTENDED_SELECT;
}

// Return and Space are left alone with Alt alone, or with modifiers that
// make them one of the Table's accelerators.
bool key_left_alone(db_handle table, int32_t key)
{
    // The first test is an equality: Alt with a further modifier is left alone only when that
    // combination is an accelerator of the Table.
    const int32_t modifiers = key & MODIFIER_MASK;
    return modifiers == MODIFIER_ALT || (modifiers != 0 && _ui_krn_has_accelerator(table, key) == 1);
}

bool selected(db_handle table, int32_t cell)
{
    return index_set_has(read_index_set(table, ATTR_SELECTED_ITEMS), cell);
}

// Gives 1 when the key is used up. With 0, table_process_key goes on to offer the same key to the
// focus cell's popup menu.
int32_t press_return(db_handle table, int32_t focus, int32_t key)
{
    if (int_of(table, ATTR_ALLOW_RETURN) == 1 || key_left_alone(table, key))
        return 0;
    // Without activation on Return the key goes to the default button. It counts as used whatever
    // that press returned, so no popup menu is tried afterwards.
    if (int_of(table, ATTR_ACTIVATE_ON_RETURN) == 0) {
        (void)_ui_krn_press_default_button(table);
        return 1;
    }
    // An unselected focus cell is selected and has its Select fired before the Activate; a
    // selected one goes straight to Activate. On both paths the selected names are synced before
    // an action fires, so callbacks read names that match the cells.
    if (!selected(table, focus)) {
        (void)table_select_cell(table, focus, 0, true);
        (void)table_sync_selected_names(table);
        (void)table_fire_action(table, FIRE_SELECT_NO_CLOSING);
    } else {
        (void)table_sync_selected_names(table);
    }
    (void)table_fire_action(table, UI_ACTION_ACTIVATE);
    return 1;
}

// Unlike Return, Space does not ask whether the cell is selected already: the selecting step and
// the Select run on every press that is not left alone.
int32_t press_space(db_handle table, int32_t focus, int32_t key)
{
    if (int_of(table, ATTR_ALLOW_SPACE) == 1 || key_left_alone(table, key))
        return 0;
    (void)table_select_cell(table, focus, 0, true);
    (void)table_sync_selected_names(table);
    (void)table_fire_action(table, FIRE_DELAYED_NO_CLOSING);
    return 1;
}

// The column at the edge x of the scrolling band after a page sideways.
int32_t column_at_edge(db_handle table, int32_t x, int32_t none)
{
    const int32_t column = table_column_at_x(table, {x, 0}, nullptr, true);
    return column >= 0 && column < column_count(table) ? column : none;
}

// Where a key moves the focus: the new row and column, the target scroll
// position, whether the key was used; the key passed on to the later steps.
struct key_move {
    // The fields start as the present focus and scroll position, so a key that changes nothing
    // asks for no move. The target counts only when the cell stays the same, since move_focus
    // works out its own scrolling.
    int32_t row;
    int32_t column;
    int32_t target;
    bool used;
    int32_t key;
};

// Pages in two stages: the first press takes the focus to the column at the edge of the view, and
// a press with the focus already there scrolls by a page.
void page_sideways(db_handle table, key_move& move, bool right)
{
    const int32_t locked = int_of(table, ATTR_LOCKED_COLUMN_WIDTH);
    // ATTR_LEFT_POS serves as the width of the scrolling band. With 100 locked and a band of 300,
    // the right edge is probed at x 399 and the left one at x 100.
    const int32_t x = right ? locked + int_of(table, ATTR_LEFT_POS) - 1 : locked;
    const int32_t none = right ? 0 : column_count(table) - 1;
    const int32_t edge = column_at_edge(table, x, none);
    if (edge != move.column) {
        move.column = edge;
        return;
    }
    (void)table_scroll_horizontally(table, (right ? KEY_PAGE_DOWN : KEY_PAGE_UP) << 16, 1, 0, true);
    // The same x is looked up again because the scroll has brought another column under it.
    move.column = column_at_edge(table, x, none);
}

// Works out where the key leads and writes it into move; only the Ctrl page keys scroll here. The
// row and column may come back outside the cells, as -1 or the count, and table_process_key clamps
// them.
void navigate(db_handle table, key_move& move, int32_t number, bool ctrl)
{
    const int32_t rows = row_count(table);
    const int32_t columns = column_count(table);
    const int32_t scroll = int_of(table, ATTR_VERT_SCROLL);
    const int32_t lines = int_of(table, ATTR_VISIBLE_LINES);
    move.used = true;
    switch (number) {
    case KEY_LEFT:
        // With Ctrl the step starts just outside the cells, so a hidden first column is passed
        // over: from -1 with columns 0 and 1 hidden, one step gives column 2.
        move.column = ctrl ? table_visible_column_step(table, -1, 1) : table_visible_column_step(table, move.column, -1);
        return;
    case KEY_RIGHT:
        move.column =
            ctrl ? table_visible_column_step(table, columns, -1) : table_visible_column_step(table, move.column, 1);
        return;
    case KEY_UP:
        move.row = ctrl ? table_visible_row_step(table, -1, 1) : table_visible_row_step(table, move.row, -1);
        return;
    case KEY_DOWN: {
        const int32_t row = ctrl ? table_visible_row_step(table, rows, -1) : table_visible_row_step(table, move.row, 1);
        // The target moves by shown rows, not by indices. From row 3 to row 5 with row 4 hidden it
        // grows by 1.
        move.target += table_visible_rows_before(table, row) - table_visible_rows_before(table, move.row);
        move.row = row;
        return;
    }
    case KEY_PAGE_UP:
        if (ctrl) {
            page_sideways(table, move, false);
            return;
        } else {
            int32_t top = 0;
            int32_t bottom = 0;
            table_visible_row_range(table, &top, &bottom);
            // The first press goes to the top row in view; from there the next goes up by a page
            // of shown rows.
            move.row = move.row != top ? top : table_visible_row_step(table, move.row, -lines);
        }
        return;
    case KEY_PAGE_DOWN:
        if (ctrl) {
            page_sideways(table, move, true);
        } else {
            int32_t top = 0;
            int32_t bottom = 0;
            table_visible_row_range(table, &top, &bottom);
            // The last row in view is reached over shown rows: with top 10, 5 lines and nothing
            // hidden it is row 14.
            const int32_t last = table_visible_row_step(table, top, lines - 1);
            if (move.row != last) {
                move.row = last;
            } else {
                move.row = table_visible_row_step(table, move.row, lines);
                // This matters when no shown row is left below: the focus then stays, and the
                // target, clamped to ATTR_BOTTOM_POS, scrolls the view by itself.
                move.target = scroll + lines;
            }
        }
        return;
    case KEY_HOME:
        if (ctrl) {
            move.column = 0;
        } else {
            move.row = 0;
            // With the focus already in row 0 but the view scrolled away, as the wheel can leave
            // it, this target brings the view back to the top.
            move.target = 0;
        }
        return;
    case KEY_END:
        if (ctrl) {
            move.column = columns - 1;
        } else {
            move.row = rows - 1;
            move.target = int_of(table, ATTR_BOTTOM_POS);
        }
        return;
    default:
        // An unused key is what lets table_process_key try the popup menu.
        move.used = false;
        return;
    }
}

// Scrolls sideways so that the column is in view, to whichever edge is
// nearer: true when it scrolled.
bool bring_column_in(db_handle table, int32_t column)
{
    // The x summed below is the column's offset within the scrolling band: locked columns are not
    // counted and hidden ones add nothing.
    const index_set widths = read_index_set(table, ATTR_FINE_COLUMN_WIDTHS);
    int32_t x = 0;
    for (int32_t c = table_locked_columns(table); c < column && c < static_cast<int32_t>(widths.size()); ++c)
        if (table_column_shown(table, c))
            x += std::max(0, widths[c]);
    const int32_t width = column < static_cast<int32_t>(widths.size()) ? std::max(0, widths[column]) : 0;
    const int32_t now = int_of(table, ATTR_HORZ_SCROLL);
    const int32_t page = int_of(table, ATTR_LEFT_POS);
    // The test x > 0 keeps the band's first column from being scrolled to its right edge when it
    // is wider than the page.
    if (!(x < now || (x > 0 && x + width >= now + page)))
        return false;
    // Take columns 100 wide, a page of 250, no scroll and column 2. Its x is 200 and its right end
    // 300 lies past the page. Aligning right needs a scroll of 50, aligning left one of 200, so
    // the target is 50.
    const int32_t right_aligned = x + width - page;
    const int32_t target = std::abs(x - now) <= std::abs(right_aligned - now) ? x : right_aligned;
    return table_scroll_horizontally(table, 0, 0, target, false) != 0;
}

// The focus moves to cell: scrolled into view, selected as the policy says,
// with the Arm, Disarm, Select and Trigger the move brings.
bool move_focus(db_handle table, int32_t focus, int32_t cell, int32_t key, bool redraw)
{
    const int32_t columns = column_count(table);
    // A cell that cannot be selected ends the move here, before anything is scrolled, selected or
    // fired.
    if (!table_cells_selectable(table, cell, key))
        return false;
    const int32_t row = cell / columns;
    const int32_t column = cell % columns;
    const int32_t locked_columns = table_locked_columns(table);
    // The scroll is skipped only when both the old and the new column are locked. Coming from a
    // scrolling column into a locked one, bring_column_in finds x 0, so a band that is scrolled
    // counts as out of view.
    if (!(column < locked_columns && focus % columns < locked_columns))
        (void)bring_column_in(table, column);
    const int32_t locked_rows = table_locked_rows(table);
    if (!(row < locked_rows && focus / columns < locked_rows)) {
        // Scroll positions count shown rows below the locked ones. Row 12 with 2 locked rows and
        // none hidden gives 10; with scroll 0 and 8 visible lines that is past the view, so the
        // Table scrolls.
        const int32_t target = table_visible_rows_before(table, row) - locked_rows;
        const int32_t scroll = int_of(table, ATTR_VERT_SCROLL);
        if (target < scroll || (target > 0 && target > scroll + int_of(table, ATTR_VISIBLE_LINES)))
            (void)table_scroll_vertically(table, key, 1, target, false);
    }
    // Read once, before any callback runs, so the selecting here and the Select fired further down
    // agree even if an Arm callback changes the policy.
    const bool follows = selection_follows(table);
    if (follows) {
        (void)table_select_cell(table, cell, key & MODIFIER_MASK, false);
        (void)table_sync_selected_names(table);
    } else {
        (void)table_set_focus_cell(table, cell, true, false);
    }
    // The modifiers are written to ATTR_KEY_PRESSED only when someone listens for Arm, and before
    // it fires so that the callback can read them.
    if (table_action_heard(table, UI_ACTION_ARM)) {
        (void)_ui_attr_modify_int(table, ATTR_KEY_PRESSED, key & MODIFIER_MASK);
        (void)table_fire_action(table, UI_ACTION_ARM);
    }
    // A callback may destroy the Table. The move has been made by then, so the answer is still
    // true, but the handle must not be used further.
    if (db_is_key_handle(table) != 1)
        return true;
    if (table_action_heard(table, UI_ACTION_DISARM))
        (void)table_fire_action(table, UI_ACTION_DISARM);
    if (follows)
        (void)table_fire_action(table, FIRE_DELAYED_NO_CLOSING);
    if (db_is_key_handle(table) != 1)
        return true;
    (void)_ui_attr_modify_int(table, ATTR_LAST_ENTERED_ITEM_ID, cell);
    if (table_action_heard(table, UI_ACTION_TRIGGER))
        (void)table_fire_action(table, UI_ACTION_TRIGGER);
    // The Trigger callback may also have destroyed the Table, so the handle is checked once more
    // before drawing.
    if (redraw && db_is_key_handle(table) == 1)
        (void)table_update(table, UPDATE_CELLS);
    return true;
}

// The popup menu the focus cell shows: its own live one, none when it has
// none and does not inherit, else the Table's.
db_handle focus_cell_menu(db_handle table, int32_t focus)
{
    const int32_t columns = column_count(table);
    // A cell number splits by the column count: cell 7 of a Table with 3 columns is row 2, column
    // 1. The test on columns keeps the division from meeting zero.
    TableCellRecord* record = columns > 0 ? table_cell_record(table, focus / columns, focus % columns) : nullptr;
    // For an insensitive cell both its own menu and its inherit flag are passed over, and the
    // Table's menu is used.
    if (record != nullptr && (record->flags & CELL_SENSITIVE) != 0) {
        // This lookup also writes: a menu whose key no longer exists is cleared from the record,
        // and the cell then counts as having none.
        if (record->popup_menu != DB_HANDLE_ERROR && db_is_key_handle(record->popup_menu) != 1)
            record->popup_menu = DB_HANDLE_ERROR;
        if (record->popup_menu != DB_HANDLE_ERROR)
            return record->popup_menu;
        if ((record->flags & CELL_INHERIT_POPUP_MENU) == 0)
            return DB_HANDLE_ERROR;
    }
    // Only looked up: the kernel's popup query would post the menu at once.
    return _ui_krn_get_popup_menu(table);
}

// The Menu key, or the menu's accelerator without its character.
bool opens_menu(db_handle menu, int32_t key)
{
    // The low 16 bits are dropped on both sides, so 0x410061 compares as 0x410000. A menu with no
    // accelerator gives 0 and must not match, or any key with nothing above those bits would open
    // it.
    const int32_t accelerator = int_or(menu, ATTR_ACCELERATOR_CODE, 0) & ~0xFFFF;
    return key_number(key) == KEY_MENU || (accelerator != 0 && (key & ~0xFFFF) == accelerator);
}

// The focus cell clamped into the cells, as the keys see it; -1 without
// cells.
int32_t key_focus(db_handle table)
{
    const int32_t cells = column_count(table) * row_count(table);
    // A focus outside the cells is pulled to the nearest one: with 10 cells, -1 becomes 0 and 12
    // becomes 9.
    return cells > 0 ? std::clamp(int_of(table, ATTR_FOCUS_ITEM), 0, cells - 1) : -1;
}

// The Menu key, or the accelerator of the focus cell's menu, opens that
// menu at the focus cell: 1 when it did.
int32_t open_menu_by_key(db_handle table, int32_t focus, int32_t key)
{
    const db_handle menu = focus_cell_menu(table, focus);
    if (menu == DB_HANDLE_ERROR || db_is_key_handle(menu) != 1 || !opens_menu(menu, key))
        return 0;
    (void)_ui_device_show_focus_cues(table, 1);
    ui_rect cell{};
    (void)table_position_rectangle(table, focus, false, &cell);
    int32_t screen_x = 0;
    int32_t screen_y = 0;
    (void)_ui_component_screen_position(table, &screen_x, &screen_y);
    // The rectangle must be moved by the Table's screen position before the point is taken from
    // it, as both are handed to the menu.
    cell.x += screen_x;
    cell.y += screen_y;
    // The point is the cell's lower left corner: a cell at y 40 with height 20 gives y 60.
    ui_point point = {cell.x, cell.y + cell.height};
    // These are addresses of locals, good only until this function returns. The location is set
    // before the accelerator step that opens the menu.
    const ui_attr_slot arguments[] = {reinterpret_cast<intptr_t>(&point), reinterpret_cast<intptr_t>(&cell), 0};
    (void)_ui_krn_do_operation(menu, menu::OP_MENU_SET_LOCATION, arguments);
    (void)_ui_krn_accelerator(menu, key);
    return 1;
}

} // namespace

// True when the focus cell resolves to no menu while the Table's own menu would answer the key.
// table_post_callback then does not pass the key on.
bool table_keeps_popup_key(db_handle table, int32_t key)
{
    const int32_t focus = key_focus(table);
    if (focus < 0 || focus_cell_menu(table, focus) != DB_HANDLE_ERROR)
        return false;
    const db_handle inherited = _ui_krn_get_popup_menu(table);
    return inherited != DB_HANDLE_ERROR && db_is_key_handle(inherited) == 1 && opens_menu(inherited, key);
}

// The key first fills a key_move; then one thing at most is carried out: the focus move, a
// vertical scroll with the focus kept, or a redraw after a sideways scroll.
int32_t table_process_key(db_handle table, int32_t key, bool redraw)
{
    (void)uiloop::_ui_help_notify(table, UI_HELP_PRESS);
    const int32_t columns = column_count(table);
    const int32_t rows = row_count(table);
    // Leaving here keeps the divisions and clamps below from meeting an empty range.
    if (columns == 0 || rows == 0)
        return 0;
    const int32_t number = key_number(key);
    const int32_t modifiers = key & MODIFIER_MASK;
    const int32_t focus = std::clamp(int_of(table, ATTR_FOCUS_ITEM), 0, rows * columns - 1);
    const int32_t scroll = int_of(table, ATTR_VERT_SCROLL);
    const int32_t sideways_before = int_of(table, ATTR_HORZ_SCROLL);
    key_move move = {focus / columns, focus % columns, scroll, false, key};
    const bool ctrl = (modifiers & MODIFIER_CTRL) != 0;
    switch (number) {
    case KEY_TAB:
        if (int_of(table, ATTR_ALLOW_TAB) != 1) {
            (void)_ui_focus_process_key(table, key);
            move.used = true;
        }
        break;
    case KEY_ENTER:
        move.used = press_return(table, focus, key) != 0;
        break;
    case KEY_SPACE:
        move.used = press_space(table, focus, key) != 0;
        break;
    default:
        // A key with Alt is not used for moving and stays unused, so it can still reach the popup
        // menu's accelerator.
        if ((modifiers & MODIFIER_ALT) == 0)
            navigate(table, move, number, ctrl);
        // Ctrl has done its work in choosing the direction. It is taken out because move_focus
        // hands the modifiers on to table_select_cell; Ctrl with an arrow keeps it.
        if (ctrl && (number == KEY_PAGE_UP || number == KEY_PAGE_DOWN || number == KEY_HOME || number == KEY_END))
            move.key = key & ~MODIFIER_CTRL;
        break;
    }
    // Return, Space and Tab can run callbacks that destroy the Table, so its attributes are read
    // again only after this check.
    if (db_is_key_handle(table) != 1)
        return move.used ? 1 : 0;
    const int32_t row = std::clamp(move.row, 0, rows - 1);
    const int32_t column = std::clamp(move.column, 0, columns - 1);
    const int32_t target = std::clamp(move.target, 0, std::max(0, int_of(table, ATTR_BOTTOM_POS)));
    const int32_t cell = cell_position(row, column, columns);
    if (move.used)
        (void)_ui_device_show_focus_cues(table, 1);
    if (cell != focus)
        (void)move_focus(table, focus, cell, move.key, redraw);
    else if (target != scroll)
        (void)table_scroll_vertically(table, move.key, 1, target, redraw);
    else if (int_of(table, ATTR_HORZ_SCROLL) != sideways_before && redraw)
        (void)table_update(table, UPDATE_CELLS);
    // The menu is offered the key as it came in, not move.key, which may have lost its Ctrl.
    if (!move.used && db_is_key_handle(table) == 1)
        return open_menu_by_key(table, focus, key);
    return move.used ? 1 : 0;
}

int table_mousewheel(db_handle table, int32_t, int32_t, int32_t direction, int32_t lines)
{
    (void)uiloop::_ui_help_notify(table, UI_HELP_PRESS);
    const int32_t number = key_number(direction);
    const bool vertical = number == KEY_UP || number == KEY_DOWN;
    // Vertical scrolling comes first; a turn up or down goes sideways only when there is nothing
    // to scroll vertically. With neither range the wheel is reported unused.
    if (vertical && int_of(table, ATTR_BOTTOM_POS) > 0) {
        (void)table_scroll_vertically(table, direction, lines, 0, true);
        return 1;
    }
    if (int_of(table, ATTR_RIGHT_POS) > 0) {
        // A turn over a Table that scrolls only sideways moves it sideways.
        int32_t sideways = direction;
        // The key sits in bits 16 to 23 of the direction. Only that field is replaced, up by left
        // and down by right, so the other bits go on unchanged.
        if (number == KEY_UP)
            sideways = (direction & ~0xFF0000) | (KEY_LEFT << 16);
        else if (number == KEY_DOWN)
            sideways = (direction & ~0xFF0000) | (KEY_RIGHT << 16);
        (void)table_scroll_horizontally(table, sideways, lines, 0, true);
        return 1;
    }
    return 0;
}

int table_scroll_bar_callback(intptr_t table, intptr_t event)
{
    const auto owner = static_cast<db_handle>(table);
    if (db_is_key_handle(owner) != 1)
        return 0;
    int32_t value = 0;
    if (event == EVENT_HORIZONTAL_BAR) {
        const db_handle bar = _ui_krn_get_sub_component(owner, BAR_HORIZONTAL);
        value = bar != DB_HANDLE_ERROR ? int_of(bar, ATTR_INTEGER) : int_of(owner, ATTR_HORZ_SCROLL);
    } else if (event == EVENT_VERTICAL_BAR) {
        const db_handle bar = _ui_krn_get_sub_component(owner, BAR_VERTICAL);
        // The vertical bar's value lies a page beyond the scroll position: a value of 30 with a
        // page of 10 means position 20. Without a bar the Table's own attribute is used.
        value = bar != DB_HANDLE_ERROR ? int_of(bar, ATTR_INTEGER) - int_of(bar, ATTR_PAGE_INTERVALS)
                                       : int_of(owner, ATTR_VERT_SCROLL);
    }
    // The value itself travels in the pointer argument, so the receiver must convert it back and
    // never follow it.
    return table_dispatch_event(owner, 0, static_cast<int32_t>(event), 0, 0,
                                reinterpret_cast<const void*>(static_cast<intptr_t>(value)));
}

// A Select the Table fired keeps the _Closing its firing step gave it (the
// open Select of a right press or a key); any other Select, pushed by the
// application say, is a closing one.
int table_pre_callback(db_handle table, int32_t action)
{
    if (action == UI_ACTION_SELECT && !comp::take_own_select(table))
        (void)_ui_attr_modify_int(table, ATTR_CLOSING, 1);
    if (action == UI_ACTION_KEY && _ui_krn_trail_is_playing() == 0) {
        index_set queued = read_index_set(table, ATTR_TREE_KEY_PRESSED);
        // One queued key is taken for each Key callback, in order: from A, B the attributes get A
        // and B stays queued. Both attributes get the same key, which table_post_callback compares
        // later.
        if (!queued.empty()) {
            const int32_t attributes[] = {ATTR_KEY_PRESSED, ATTR_LAST_KEY_PRESSED};
            const int32_t values[] = {queued.front(), queued.front()};
            (void)_ui_attr_modify_ints(table, attributes, values, 2);
            queued.erase(queued.begin());
            (void)write_index_set(table, ATTR_TREE_KEY_PRESSED, queued);
        }
    }
    return 0;
}

int table_post_callback(db_handle table, int32_t action, int32_t flag)
{
    // The two attributes differ when a callback has replaced ATTR_KEY_PRESSED, and the key is then
    // not passed on.
    if (action == UI_ACTION_KEY && flag != 0 && _ui_krn_trail_is_playing() == 0 &&
        int_of(table, ATTR_LAST_KEY_PRESSED) == int_of(table, ATTR_KEY_PRESSED) &&
        !table_keeps_popup_key(table, int_of(table, ATTR_KEY_PRESSED)))
        _ui_component_key_input(table, int_of(table, ATTR_KEY_PRESSED));
    return 0;
}

} // namespace table
