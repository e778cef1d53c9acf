// This module implements the Table's input dispatcher for its cells: the
// pointer gesture shared by every Table (presses, double clicks, the
// deferred selection of drag sites, drag selection with its auto-scroll,
// the release reporting the selection), hovering, right presses with their
// popup menus, drags over the Table with their auto-scroll, entering and
// leaving, focus changes, keys, the bars' moves; and the firing of the
// Table's actions with the delayed Select of SelectDelay.
#include <cstdint>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/components/lists/internal/index_set.h"
#include "ui/components/items/internal/select_delay.h"
#include "ui/components/lists/internal/table_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_help.h"
#include "ui/loop/loop_popup.h"
#include "ui/kernel/krn_trace.h"
#include "ui/platform/plat_drag.h"
#include "ui/platform/plat_timer.h"
#include "ui/richtext/rt_html.h"
#include "ui/style/style.h"

namespace table {

namespace {

// Both kinds of auto-scroll wait this long before a step. The timer serves one step only, so at
// most 20 steps a second come from it.
constexpr int32_t AUTO_SCROLL_MS = 50;

// One record serves all Tables, so its users compare press_table or auto_scroll_table with their
// own handle before they act on it.
table_gesture& pointer_gesture()
{
    static table_gesture record;
    return record;
}

// The point of area (a cell area's own coordinates) in table coordinates;
// a coordinate of -32768 stays.
ui_point to_table(db_handle table, int32_t area, ui_point point)
{
    // A missing lock bit means the area lies after the locked band: with locked columns 120 wide,
    // x = 30 in a scrolling area becomes 150. The sentinel must pass unchanged, as right_press
    // recognises header presses by it.
    if ((area & EDGE_LOCKED_COLUMNS) == 0 && point.x != NO_POSITION)
        point.x += int_of(table, ATTR_LOCKED_COLUMN_WIDTH);
    if ((area & EDGE_LOCKED_ROWS) == 0 && point.y != NO_POSITION)
        point.y += int_of(table, ATTR_LOCKED_ROW_HEIGHT);
    return point;
}

bool cell_selected(db_handle table, int32_t cell)
{
    return index_set_has(read_index_set(table, ATTR_SELECTED_ITEMS), cell);
}

// Cells are numbered row by row: with 5 columns, cell 12 is row 2, column 2. Null comes back for a
// negative index and for a Table without columns, which would otherwise divide by zero.
TableCellRecord* record_of(db_handle table, int32_t cell)
{
    const int32_t columns = column_count(table);
    if (cell < 0 || columns == 0)
        return nullptr;
    return table_cell_record(table, cell / columns, cell % columns);
}

int auto_scroll_expired(intptr_t table, intptr_t event)
{
    // The expired timer is forgotten before the step runs, so that neither the step nor a restart
    // kills a timer that has already fired.
    pointer_gesture().auto_scroll = nullptr;
    const auto owner = static_cast<db_handle>(table);
    // The Table may have been destroyed while the timer ran; only a live one gets the event that
    // start_auto_scroll stored.
    if (db_is_key_handle(owner) == 1)
        (void)table_dispatch_event(owner, 0, static_cast<int32_t>(event), 0, 0, nullptr);
    return 0;
}

void start_auto_scroll(db_handle table, int32_t event)
{
    // Stopping the old timer first keeps a single auto-scroll running, whichever Table or event it
    // was started for.
    table_stop_auto_scroll();
    table_gesture& g = pointer_gesture();
    g.auto_scroll = _ui_timer_start(AUTO_SCROLL_MS, auto_scroll_expired, static_cast<intptr_t>(table), event);
    g.auto_scroll_table = table;
}

void arm_drag(db_handle table, ui_point point, int32_t position)
{
    ui_rect rect{};
    (void)table_position_rectangle(table, position, true, &rect);
    // The cell's rectangle comes in its own area's coordinates, while the press point is already
    // in table coordinates. The corner is moved over so that both share one origin; width and
    // height stay.
    const ui_point corner = to_table(table, table_position_locked_area(table, position), {rect.x, rect.y});
    rect.x = corner.x;
    rect.y = corner.y;
    (void)uiplat::_ui_dnd_arm(table, point.x, point.y, &rect);
}

// The key goes into ATTR_KEY_PRESSED before the action fires, so the callback can read the
// modifiers of this press. With no callback set, the attribute keeps its old value.
void fire_arm(db_handle table, int32_t key)
{
    if (!table_action_heard(table, UI_ACTION_ARM))
        return;
    (void)_ui_attr_modify_int(table, ATTR_KEY_PRESSED, key);
    (void)table_fire_action(table, UI_ACTION_ARM);
}

// Whether a rich-text cell label took a press (a link was hit).
bool link_took(db_handle table, int32_t action, ui_point at)
{
    return _ui_html_pointer_event(table, action, at.x, at.y) != 0;
}

// Handles a left press in one of three ways: on a selectable cell, on a cell that refuses
// selection, or on no cell. Each way leaves the gesture record ready for motion, end_gesture and
// the next press.
int press(db_handle table, int32_t area, uint32_t time, int32_t key, ui_point at)
{
    (void)uiloop::_ui_help_notify(table, UI_HELP_PRESS);
    // An insensitive Table or a press on a link leaves the gesture record as it was, so such a
    // press can't become the first half of a double click.
    if (!sensitive(table) || link_took(table, UI_ACTION_L_BUTTON_ARM, at))
        return 0;
    const ui_point point = to_table(table, area, at);
    const int32_t cell = table_cell_at_point(table, point, true, nullptr, nullptr);
    const TableCellRecord* record = record_of(table, cell);
    table_gesture& g = pointer_gesture();
    if (record != nullptr && table_cells_selectable(table, cell, key)) {
        // A double click needs the same Table, the same cell and a first press whose time is not
        // 0; the toolkit then judges the interval and the distance, with both points in table
        // coordinates.
        if (g.press_table == table && cell == g.press_position && g.press_time != 0 &&
            _ui_is_double_click(g.press_time, g.press_point.x, g.press_point.y, time, point.x, point.y) == 1) {
            // Zero means that no first press is waiting. A third quick press therefore begins a
            // new single click instead of another double click.
            g.press_time = 0;
            g.double_click = true;
            // The first press may have toggled the cell off; it has to be selected again before
            // the release fires Activate.
            if (!cell_selected(table, cell))
                (void)table_select_cell(table, cell, key, true);
        } else {
            const bool drag_site = int_of(table, ATTR_VALID_DRAG_SITE) == 1;
            // A press on an already selected cell of a drag site may be the start of dragging the
            // whole selection, so it must not narrow it yet. A plain press moves only the focus,
            // and end_gesture makes the selection if no drag followed. With a modifier the
            // selection changes at once, though deferred stays set.
            g.deferred = drag_site && cell_selected(table, cell);
            if (g.deferred && (key & MODIFIER_MASK) == 0)
                (void)table_set_focus_cell(table, cell, false, true);
            else
                (void)table_select_cell(table, cell, key, true);
            // Both the Table and the cell must allow dragging. The cell index is stored because
            // drag_started later reads from ATTR_DRAG_ITEM_INDEX what is being dragged.
            if (drag_site && (record->flags & CELL_VALID_DRAG_SITE) != 0) {
                const int32_t attributes[] = {ATTR_LAST_ENTERED_ITEM_ID, ATTR_DRAG_ITEM_INDEX};
                const int32_t values[] = {cell, cell};
                (void)_ui_attr_modify_ints(table, attributes, values, 2);
                arm_drag(table, point, cell);
            }
            g.press_time = time;
            // The two flags part ways later: tracking says the button is held and motion may
            // extend the selection, select_due says a Select is still owed for this press.
            g.select_due = g.tracking = true;
            g.double_click = false;
        }
        // Arm fires after the selection has changed, so its callback sees the new one.
        fire_arm(table, key);
    } else if (record != nullptr) {
        // A cell that can't be selected starts no gesture, and clearing the time keeps it from
        // counting as a first click.
        g.press_time = 0;
        g.double_click = false;
    } else {
        // Outside browse selection, a press on no cell is still passed on to table_select_cell and
        // can start a drag selection. Under browse selection it leaves the selection alone.
        if (int_of(table, ATTR_SELECTION_POLICY) != UI_BROWSE_SELECT) {
            fire_arm(table, key);
            (void)table_select_cell(table, cell, key, true);
            g.select_due = g.tracking = true;
            g.deferred = false;
        }
        g.press_time = 0;
        g.double_click = false;
    }
    // Stored on every path, since the next press compares against these values, and motion and
    // end_gesture use press_table to tell whose gesture it is.
    g.press_table = table;
    g.press_point = point;
    g.press_modifiers = key;
    g.press_position = cell;
    return 0;
}

// The end of a cell gesture: the release (double_release for event 2),
// a lost grab or a lost focus.
int end_gesture(db_handle table, bool release)
{
    table_gesture& g = pointer_gesture();
    // A release or lost grab that belongs to another Table's press must not end or report anything
    // here.
    if (g.press_table != table)
        return 0;
    if ((g.tracking || g.double_click) && table_action_heard(table, UI_ACTION_DISARM))
        (void)table_fire_action(table, UI_ACTION_DISARM);
    // The Disarm callback may have destroyed the Table, so its handle is tested again before
    // anything else is read from it.
    if (db_is_key_handle(table) != 1)
        return 0;
    // The second release reports Activate and no further Select. If the grab was lost instead, the
    // double click is dropped without Activate.
    if (release && g.double_click) {
        (void)table_sync_selected_names(table);
        (void)table_fire_action(table, UI_ACTION_ACTIVATE);
        g.double_click = false;
        return 0;
    }
    if (g.tracking) {
        g.tracking = false;
        table_stop_auto_scroll();
        // Nothing is owed when a drag has already reported the selection. Otherwise the Select
        // goes through SelectDelay, which leaves time for a second click.
        if (g.select_due) {
            g.select_due = false;
            // Carries out what a plain press held back. With cells 3, 4 and 5 selected, a press on
            // 4 only moves the focus; if the button comes up without a drag, cell 4 is selected
            // here with the modifiers of the press.
            if (int_of(table, ATTR_VALID_DRAG_SITE) == 1 && g.deferred && (g.press_modifiers & MODIFIER_MASK) == 0)
                (void)table_select_cell(table, g.press_position, g.press_modifiers, true);
            g.deferred = false;
            (void)table_sync_selected_names(table);
            (void)table_fire_action(table, FIRE_DELAYED_CLOSING);
        }
    }
    g.double_click = false;
    return 0;
}

// The cell under point, or the one to scroll to when the pointer is beyond
// the visible cells; after the pointer crossed between the locked and the
// scrolling band, the scrolling band goes back to its start first.
int32_t drag_target(db_handle table, ui_point point)
{
    int32_t cell = table_cell_at_point(table, point, false, nullptr, nullptr);
    if (cell == NO_POSITION_VALUE)
        return cell;
    // The exclusive or leaves a lock bit set only when one of the two cells, focus or target, lies
    // in that locked band and the other doesn't.
    const int32_t crossed = table_position_locked_area(table, int_of(table, ATTR_FOCUS_ITEM)) ^
                            table_position_locked_area(table, cell);
    if ((crossed & EDGE_LOCKED_COLUMNS) != 0) {
        (void)table_scroll_horizontally(table, 0, 0, 0, false);
        // Scrolling has put another cell under the unmoved pointer, so the hit test is repeated;
        // the same holds after the vertical scroll below.
        cell = table_cell_at_point(table, point, false, nullptr, nullptr);
    }
    if ((crossed & EDGE_LOCKED_ROWS) != 0 && cell != NO_POSITION_VALUE) {
        (void)table_scroll_vertically(table, 0, 1, 0, false);
        cell = table_cell_at_point(table, point, false, nullptr, nullptr);
    }
    return cell;
}

void fire_trigger(db_handle table)
{
    if (table_action_heard(table, UI_ACTION_TRIGGER) && _ui_dialog_accepts_input(table) == 1)
        (void)table_fire_action(table, UI_ACTION_TRIGGER);
}

// While this Table's button is held, motion extends the selection or starts a drag. Otherwise it
// is hovering, where help, links and Trigger follow the cell under the pointer.
int motion(db_handle table, int32_t area, ui_point at)
{
    const ui_point point = to_table(table, area, at);
    table_gesture& g = pointer_gesture();
    if (g.tracking && g.press_table == table) {
        // Every move decides anew whether auto-scroll is needed; it is started again below if the
        // pointer is still outside.
        table_stop_auto_scroll();
        // On a zero answer the gesture is over for the Table: with tracking and double_click
        // cleared, the later release fires neither Disarm nor Select.
        if (uiplat::_ui_dnd_check_start(table, point.x, point.y) == 0) {
            g.double_click = g.select_due = g.tracking = false;
            return 0;
        }
        // On a drag site, moving the held pointer is reserved for dragging and never extends the
        // selection.
        if (int_of(table, ATTR_VALID_DRAG_SITE) != 0)
            return 0;
        // The selection grows as if Shift were held, so the cell is also tested for being
        // selectable under Shift.
        const int32_t key = g.press_modifiers | MODIFIER_SHIFT;
        const int32_t cell = drag_target(table, point);
        if (cell == NO_POSITION_VALUE || record_of(table, cell) == nullptr || !table_cells_selectable(table, cell, key))
            return 0;
        (void)table_select_following_pointer(table, cell, true);
        // drag_target accepts points outside the cells, whereas this strict test doesn't. Finding
        // nothing means the pointer is beyond them, and the timer keeps the selection growing even
        // if the pointer rests there.
        if (table_cell_at_point(table, point, true, nullptr, nullptr) == NO_POSITION_VALUE)
            start_auto_scroll(table, EVENT_AUTO_SCROLL);
        return 0;
    }
    (void)uiloop::_ui_help_notify(table, UI_HELP_MOTION);
    int32_t row = -1;
    int32_t column = -1;
    const int32_t cell = table_cell_at_point(table, point, true, &row, &column);
    // Help, link exit and Trigger depend on the cell changing; moves within one cell only pass on
    // to the links.
    if (cell != int_of(table, ATTR_LAST_ENTERED_ITEM_ID)) {
        if (table_help_from_cell(table, row, column) != 0)
            (void)uiloop::_ui_help_notify(table, UI_HELP_ITEM_CHANGED);
        (void)_ui_html_pointer_event(table, UI_ACTION_EXIT, at.x, at.y);
        (void)_ui_attr_modify_int(table, ATTR_LAST_ENTERED_ITEM_ID, cell);
        // Fired after ATTR_LAST_ENTERED_ITEM_ID is written, so the callback reads the cell just
        // entered.
        fire_trigger(table);
    }
    (void)_ui_html_pointer_event(table, UI_ACTION_MOVE, at.x, at.y);
    return 0;
}

// One step of the pointer held beyond the visible cells: the focus moves
// one column and one row towards it, selecting as with Shift; at the last
// row the Table scrolls once and the steps stop.
int auto_scroll_step(db_handle table)
{
    const int32_t columns = column_count(table);
    if (columns == 0)
        return 0;
    int32_t focus = int_of(table, ATTR_FOCUS_ITEM);
    int32_t first = 0;
    int32_t last = 0;
    table_visible_column_range(table, &first, &last);
    const int32_t column = focus % columns;
    bool moved = false;
    // The limits 0 and columns - 1 keep a horizontal step inside its row. With 5 columns and
    // columns 1 to 3 visible, focus 13 (row 2, column 3) goes to 14, still row 2.
    if (column <= first && column > 0) {
        --focus;
        moved = true;
    } else if (column >= last && column < columns - 1) {
        ++focus;
        moved = true;
    }
    const int32_t row = focus / columns;
    const int32_t scroll = int_of(table, ATTR_VERT_SCROLL);
    // The vertical step adds or takes off a whole row. Continuing with focus 14, a scroll of 0 and
    // 3 visible rows: row 2 is the last visible one, so in a longer Table the focus becomes 19.
    if (row > 0 && row <= scroll) {
        focus -= columns;
        moved = true;
    } else if (row >= scroll + int_of(table, ATTR_VISIBLE_ROWS) - 1) {
        if (row < row_count(table) - 1) {
            focus += columns;
            moved = true;
        } else if (scroll < int_of(table, ATTR_BOTTOM_POS)) {
            (void)table_scroll_vertically(table, 0, 1, scroll + 1, true);
        }
    }
    // With no step left to take the timer isn't started again, which ends the chain until the
    // pointer moves.
    if (!moved)
        return 0;
    (void)table_select_following_pointer(table, focus, true);
    start_auto_scroll(table, EVENT_AUTO_SCROLL);
    return 0;
}

// Pops up the live menu held in *menu; a dead one is forgotten.
bool popped_up(db_handle table, db_handle* menu)
{
    if (*menu == DB_HANDLE_ERROR)
        return false;
    // The caller's variable is overwritten, so a menu kept in a cell record is dropped for good,
    // while a caller that passes a copy must store the change itself.
    if (db_is_key_handle(*menu) != 1) {
        *menu = DB_HANDLE_ERROR;
        return false;
    }
    (void)_ui_krn_process_button3(table, *menu);
    return true;
}

int right_press(db_handle table, int32_t area, int32_t key, ui_point at)
{
    (void)key;
    if (!sensitive(table) || link_took(table, UI_ACTION_R_BUTTON_ARM, at))
        return 0;
    const ui_point point = to_table(table, area, at);
    int32_t hit = NO_POSITION_VALUE;
    // A press on a column header has the sentinel as y, one on a row header has it as x. The row
    // is tried only if no column was hit, and the cells only if both coordinates are real.
    if (point.y == NO_POSITION) {
        const int32_t column = table_column_at_x(table, point, nullptr, true);
        if (column >= 0)
            hit = column_header_position(column);
    }
    if (hit == NO_POSITION_VALUE && point.x == NO_POSITION) {
        const int32_t row = table_row_at_y(table, point, true);
        if (row >= 0)
            hit = row_header_position(row);
    }
    if (hit == NO_POSITION_VALUE && point.x != NO_POSITION && point.y != NO_POSITION)
        hit = table_cell_at_point(table, point, true, nullptr, nullptr);
    (void)_ui_attr_modify_int(table, ATTR_LAST_ENTERED_ITEM_ID, hit);
    const bool on_header = is_row_header(hit) || is_column_header(hit);
    // A header position is not a cell index and must not be divided into row and column by
    // record_of.
    TableCellRecord* record = on_header ? nullptr : record_of(table, hit);
    table_gesture& g = pointer_gesture();
    if (record != nullptr && (record->flags & CELL_SENSITIVE) != 0) {
        // A right press during this Table's own left-button gesture leaves focus and selection
        // alone. Otherwise SelectOnRMB selects an unselected cell and reports it at once, while an
        // already selected cell only takes the focus, so the menu applies to the whole selection.
        if (!(g.tracking && g.press_table == table)) {
            if (int_of(table, ATTR_SELECT_ON_RMB) == 1 && !cell_selected(table, hit)) {
                (void)table_select_cell(table, hit, 0, true);
                (void)table_sync_selected_names(table);
                (void)table_fire_action(table, FIRE_SELECT_OPEN);
            } else {
                (void)table_set_focus_cell(table, hit, false, true);
            }
        }
        // The left-button gesture ends here, so its later release reports no Select after the
        // menu.
        g.tracking = false;
        table_stop_auto_scroll();
        // The Select callback above may have destroyed the Table. Its handle must be tested before
        // the record is touched, as the order of this condition ensures.
        if (db_is_key_handle(table) != 1 || popped_up(table, &record->popup_menu))
            return 0;
    }
    if (is_column_header(hit)) {
        const int32_t* menus = nullptr;
        const int32_t count = ints_of(table, ATTR_COLUMN_POPUP_MENUS, &menus);
        const int32_t column = position_index(hit);
        if (menus != nullptr && column < count) {
            // A copy is passed because the list belongs to the Table's attribute and can't be
            // changed in place. If popped_up changed the copy, the menu was dead: from {7, 9, 12}
            // with 9 dead, column 1 leads to a new list {7, DB_HANDLE_ERROR, 12} being written.
            auto menu = static_cast<db_handle>(menus[column]);
            if (popped_up(table, &menu))
                return 0;
            if (menu != static_cast<db_handle>(menus[column])) {
                index_set kept(menus, menus + count);
                kept[column] = static_cast<int32_t>(DB_HANDLE_ERROR);
                (void)write_index_set(table, ATTR_COLUMN_POPUP_MENUS, kept);
            }
        }
    }
    // A cell that doesn't inherit stops here without a menu. Headers, places without a cell and
    // inheriting cells go on to the inherited menu.
    if (record != nullptr && (record->flags & CELL_INHERIT_POPUP_MENU) == 0)
        return 0;
    // Named, because asked for its own menu the Table answers that the
    // kernel posts none for it.
    const db_handle inherited = _ui_krn_get_popup_menu(table);
    if (inherited != DB_HANDLE_ERROR)
        (void)_ui_krn_process_button3(table, inherited);
    return 0;
}

// The frame's style part defines a look of its own in state.
bool frame_shows(db_handle table, int32_t state)
{
    // A negative part means the frame has no style part to look up. The callers answer 1 when the
    // frame looks different in the given state, otherwise 0.
    const int32_t part = table_frame_part(table);
    return part >= 0 && _ui_style_part_defined(int_of(table, ATTR_STYLE_ID), part, state) != 0;
}

int focus_change(db_handle table, bool in)
{
    if (in) {
        (void)_ui_focus_in(table);
    } else {
        (void)uiloop::_ui_help_notify(table, UI_HELP_END);
        (void)_ui_focus_out(table);
    }
    // The focus handling may run callbacks that destroy the Table.
    if (db_is_key_handle(table) != 1)
        return 0;
    (void)table_update(table, UPDATE_CELLS_TOO);
    table_gesture& g = pointer_gesture();
    // Losing the focus with the button held gives up the gesture, and the Select it still owed is
    // not reported.
    if (!in && g.tracking && g.press_table == table)
        g.select_due = g.tracking = false;
    return frame_shows(table, UI_STYLE_FOCUSED) ? 1 : 0;
}

int key_down(db_handle table, int32_t key)
{
    // The Table's own keys come first; one it has used never reaches the Key action.
    const int32_t used = table_process_key(table, key, true);
    if (used != 0)
        return used;
    // Only bits 0 to 23 count as a key. A value such as 0x01000000 leaves both parts zero and
    // fires nothing.
    const bool any_key = ((key >> 16) & 0xFF) != 0 || (key & 0xFFFF) != 0;
    if (db_is_key_handle(table) != 1 || !any_key || !table_action_heard(table, UI_ACTION_KEY))
        return 0;
    // Keys are appended rather than replaced, so several can wait in the queue. While a trail
    // plays, nothing is queued.
    if (_ui_krn_trail_is_playing() == 0) {
        index_set queued = read_index_set(table, ATTR_TREE_KEY_PRESSED);
        queued.push_back(key);
        (void)write_index_set(table, ATTR_TREE_KEY_PRESSED, queued);
    }
    const int32_t attributes[] = {ATTR_KEY_PRESSED, ATTR_LAST_KEY_PRESSED};
    const int32_t values[] = {key, key};
    (void)_ui_attr_modify_ints(table, attributes, values, 2);
    (void)table_fire_action(table, UI_ACTION_KEY);
    return 1;
}

int enter(db_handle table, int32_t area, int32_t crossing, const ui_point* point)
{
    // Without a point the pointer entered the Table as a whole, which concerns only the display
    // flag, help and the frame's look. With a point it entered one cell area.
    if (point == nullptr) {
        (void)_ui_attr_modify_int(table, ATTR_DISPLAY_FLAGS, 1);
        if (crossing != 0)
            (void)uiloop::_ui_help_notify(table, UI_HELP_ENTER);
        return frame_shows(table, UI_STYLE_HOT) ? 1 : 0;
    }
    if (crossing == 0)
        return 0;
    (void)_ui_attr_modify_int(table, ATTR_TABLE_HOT_AREA, area);
    (void)_ui_html_pointer_event(table, UI_ACTION_ENTER, point->x, point->y);
    // The links of rich cell labels are found by drawing them, and only
    // the hot area's drawing records them.
    for (int32_t action :
         {UI_ACTION_HTML_ENTER, UI_ACTION_HTML_EXIT, UI_ACTION_HTML_ACTIVATE, UI_ACTION_HTML_R_BUTTON_ARM})
        if (table_action_heard(table, action)) {
            (void)table_update(table, UPDATE_CELLS);
            // One redraw records all links, however many of these actions have a callback.
            break;
        }
    // Handled as a move too, so the cell under the pointer counts as entered at once and not only
    // when the pointer next moves.
    return motion(table, area, *point);
}

int leave(db_handle table, int32_t crossing, const ui_point* point, bool from_area)
{
    if (!from_area) {
        if (crossing != 0)
            (void)uiloop::_ui_help_notify(table, UI_HELP_LEAVE);
        (void)_ui_attr_modify_int(table, ATTR_DISPLAY_FLAGS, 0);
        return frame_shows(table, UI_STYLE_HOT) ? 1 : 0;
    }
    const ui_point at = point != nullptr ? *point : ui_point{0, 0};
    (void)_ui_html_pointer_event(table, UI_ACTION_EXIT, at.x, at.y);
    (void)_ui_attr_modify_int(table, ATTR_TABLE_HOT_AREA, -1);
    if (int_of(table, ATTR_HIGHLIGHT) != 0) {
        (void)_ui_attr_modify_int(table, ATTR_HIGHLIGHT, 0);
        (void)table_platform_notify(table, ATTR_CURSOR);
    }
    // Trigger fires on leaving only if a cell was entered before, and after the attribute has been
    // reset, so its callback reads that no cell is under the pointer.
    if (int_of(table, ATTR_LAST_ENTERED_ITEM_ID) != NO_POSITION_VALUE) {
        (void)_ui_attr_modify_int(table, ATTR_LAST_ENTERED_ITEM_ID, NO_POSITION_VALUE);
        (void)table_help_from_cell(table, -1, -1);
        fire_trigger(table);
    }
    return 0;
}

// The drop position under point (relative to the locked cells' corner):
// a cell, a row or a column header band, or -1.
int32_t drop_position(db_handle table, ui_point point)
{
    int32_t row = -1;
    int32_t column = -1;
    int32_t cell = table_cell_at_point(table, point, true, &row, &column);
    // A negative x is the row header band and a negative y the column header band. Point (-5, 40)
    // beside row 2 keeps only the row and gives row header 2; (-5, -5) keeps neither and gives no
    // position. Past the last column or row, both are cleared, so empty space is never taken for a
    // header.
    if (point.x < 0) {
        cell = column = -1;
    } else if (column == -1) {
        cell = row = -1;
    }
    if (point.y < 0) {
        cell = row = -1;
    } else if (row == -1) {
        cell = column = -1;
    }
    (void)_ui_attr_modify_int(table, ATTR_LAST_ENTERED_ITEM_ID, cell);
    if (cell == NO_POSITION_VALUE) {
        if (row == -1 && column != -1)
            cell = column_header_position(column);
        else if (column == -1 && row != -1)
            cell = row_header_position(row);
    }
    (void)_ui_attr_modify_int(table, ATTR_DROP_ITEM_INDEX, cell);
    return cell;
}

int drag_over(db_handle table, ui_point point)
{
    table_stop_auto_scroll();
    // The point is kept so that drag_scroll_step can find the drop position again after scrolling
    // under a resting pointer.
    const int32_t cursor[] = {point.x, point.y};
    (void)_ui_attr_modify(table, ATTR_CURSOR_POS, cursor, 2);
    const int32_t position = drop_position(table, point);
    if (position == NO_POSITION_VALUE)
        return 0;
    const int32_t columns = column_count(table);
    int32_t row = -1;
    int32_t column = -1;
    if (is_row_header(position))
        row = position_index(position);
    else if (is_column_header(position))
        column = position_index(position);
    else if (columns > 0) {
        row = position / columns;
        column = position % columns;
    }
    int32_t first = 0;
    int32_t last = 0;
    bool at_edge = false;
    if (row >= 0) {
        table_visible_row_range(table, &first, &last);
        // The outermost visible lines ask for scrolling: with rows 4 to 9 visible, a drag over row
        // 4 or 9 starts the timer, one over row 6 doesn't. A header position tests only its own
        // direction.
        at_edge = row <= first || row >= last;
    }
    if (column >= 0) {
        table_visible_column_range(table, &first, &last);
        at_edge = at_edge || column <= first || column >= last;
    }
    if (at_edge)
        start_auto_scroll(table, EVENT_DRAG_SCROLL);
    return 0;
}

// Shows the first (last) line of the visible range, or the one before
// (after) it when that scrolled nothing.
bool scroll_towards(db_handle table, int32_t index, int32_t first, int32_t last, bool rows)
{
    const auto show = [&](int32_t line) {
        return rows ? table_show_row(table, line, true, false) != 0 : table_show_column(table, line, true, false) != 0;
    };
    const auto step = [&](int32_t line, int32_t n) {
        return rows ? table_visible_row_step(table, line, n) : table_visible_column_step(table, line, n);
    };
    // The edge line may be partly hidden, so it is shown in full first. With rows 4 to 9 visible
    // and the drag over row 4, row 4 is tried, then the visible row before it. If a single line is
    // visible, it counts as the first, and scrolling goes backwards only.
    if (index <= first)
        return show(first) || show(step(first, -1));
    if (index >= last)
        return show(last) || show(step(last, 1));
    return false;
}

int drag_scroll_step(db_handle table)
{
    const int32_t position = int_of(table, ATTR_DROP_ITEM_INDEX);
    if (position == NO_POSITION_VALUE)
        return 0;
    const int32_t columns = column_count(table);
    int32_t row = -1;
    int32_t column = -1;
    if (is_row_header(position))
        row = position_index(position);
    else if (is_column_header(position))
        column = position_index(position);
    else if (columns > 0) {
        row = position / columns;
        column = position % columns;
    }
    int32_t first = 0;
    int32_t last = 0;
    bool scrolled = false;
    if (row >= 0) {
        table_visible_row_range(table, &first, &last);
        scrolled = scroll_towards(table, row, first, last, true);
    }
    if (column >= 0) {
        table_visible_column_range(table, &first, &last);
        // The call stands left of the || so that the columns scroll even when the rows already
        // did; a drag at a corner then moves both ways.
        scrolled = scroll_towards(table, column, first, last, false) || scrolled;
    }
    if (!scrolled)
        return 0;
    const int32_t* cursor = nullptr;
    // Other cells now lie under the pointer, so the drop position is worked out again from the
    // point drag_over saved. The timer isn't restarted here; the next drag_over does that.
    if (ints_of(table, ATTR_CURSOR_POS, &cursor) == 2 && cursor != nullptr)
        (void)drop_position(table, {cursor[0], cursor[1]});
    (void)table_update(table, UPDATE_CELLS);
    return 1;
}

// A drag from the Table began: the selection the press made is reported
// at once, unless the press kept a selection it would have narrowed.
int drag_started(db_handle table)
{
    table_gesture& g = pointer_gesture();
    table_stop_auto_scroll();
    if (g.select_due) {
        g.select_due = false;
        const int32_t dragged = int_of(table, ATTR_DRAG_ITEM_INDEX);
        if (is_row_header(dragged)) {
            const int32_t row = position_index(dragged);
            // Selecting with Ctrl adds the dragged row to the rows already selected. It is skipped
            // for a selected row, which Ctrl could toggle off.
            if (!index_set_has(read_index_set(table, ATTR_SELECTED_ROWS), row))
                (void)table_select_header_row(table, row, MODIFIER_CTRL, true);
            (void)table_sync_selected_row_names(table);
            (void)table_fire_action(table, UI_ACTION_ROW_SELECT);
        } else if (is_column_header(dragged)) {
            const int32_t column = position_index(dragged);
            if (!index_set_has(read_index_set(table, ATTR_SELECTED_COLUMNS), column))
                (void)table_select_header_column(table, column, MODIFIER_CTRL, true);
            (void)table_sync_selected_column_names(table);
            (void)table_fire_action(table, UI_ACTION_COLUMN_SELECT);
        } else {
            const bool was_selected = cell_selected(table, dragged);
            if (!was_selected)
                (void)table_select_cell(table, dragged, MODIFIER_CTRL, true);
            // A plain press that deferred its selection has changed nothing, so there is nothing
            // to report. In the other cases the names are brought up to date and Select fires
            // without the delay, marked as not closing.
            if (!(was_selected && g.deferred && (g.press_modifiers & MODIFIER_MASK) == 0)) {
                (void)table_sync_selected_names(table);
                (void)table_fire_action(table, FIRE_SELECT_NO_CLOSING);
            }
        }
        g.deferred = false;
    }
    // The drag owns the button from here on; the release that follows must fire neither Disarm nor
    // Activate.
    g.double_click = g.tracking = false;
    return 0;
}

} // namespace

bool table_action_heard(db_handle table, int32_t action)
{
    return _ui_krn_action_is_set(table, action) == 1;
}

table_gesture& table_pointer_gesture()
{
    return pointer_gesture();
}

// May be called with no timer running. Clearing the owner as well keeps table_forget_gesture from
// matching a Table whose auto-scroll is over.
void table_stop_auto_scroll()
{
    table_gesture& g = pointer_gesture();
    if (g.auto_scroll != nullptr)
        (void)_ui_timer_kill(g.auto_scroll);
    g.auto_scroll = nullptr;
    g.auto_scroll_table = DB_HANDLE_ERROR;
}

void table_forget_gesture(db_handle table)
{
    table_gesture& g = pointer_gesture();
    // Tested apart from press_table, because a drag coming from elsewhere can auto-scroll a Table
    // that was never pressed. The timer is stopped before the record is reset, as the reset loses
    // its handle.
    if (g.auto_scroll_table == table)
        table_stop_auto_scroll();
    if (g.press_table == table)
        g = table_gesture{};
    comp::forget_selects(table, ATTR_TABLE_SELECT_TIMER);
}

// Every action of the Table goes through here so that a delayed Select keeps its place in the
// order. The FIRE_ codes choose how a Select is fired and with which ATTR_CLOSING; other codes are
// passed to the kernel.
int table_fire_action(db_handle table, int32_t code)
{
    switch (code) {
    case FIRE_SELECT_CLOSING:
    case FIRE_SELECT_OPEN:
    case FIRE_SELECT_NO_CLOSING:
        (void)_ui_attr_modify_int(table, ATTR_CLOSING, code == FIRE_SELECT_CLOSING ? 1 : 0);
        code = UI_ACTION_SELECT;
        [[fallthrough]];
    case FIRE_PENDING:
    case UI_ACTION_SELECT:
        // The call on the left always runs, so an immediate Select cancels a waiting one and only
        // one is fired. FIRE_PENDING fires only if a Select was waiting, and otherwise does
        // nothing.
        if (comp::stop_pending_select(table, ATTR_TABLE_SELECT_TIMER) || code == UI_ACTION_SELECT)
            return comp::fire_own_select(table);
        return 0;
    case FIRE_DELAYED_CLOSING:
    case FIRE_DELAYED_OPEN:
    case FIRE_DELAYED_NO_CLOSING:
        (void)_ui_attr_modify_int(table, ATTR_CLOSING, code == FIRE_DELAYED_CLOSING ? 1 : 0);
        return comp::fire_select_after_delay(table, ATTR_TABLE_SELECT_TIMER);
    // A waiting Select is fired ahead of any other action: after a quick second click, the first
    // click's Select has come before Activate.
    default:
        (void)table_fire_action(table, FIRE_PENDING);
        return _ui_krn_fire_action(table, code);
    }
}

int table_action_notify(db_handle table)
{
    return table_fire_action(table, FIRE_PENDING);
}

int table_dispatch_event(db_handle table, int32_t area, int32_t event, int32_t value, int32_t key, const void* data)
{
    if (db_is_key_handle(table) != 1)
        return 0;
    // Pointer events carry a point in data, but the bar events put a plain number there, so the
    // pointer may be read only in the cases that expect a point.
    const auto* point = static_cast<const ui_point*>(data);
    switch (event) {
    case EVENT_ARM:
        return point != nullptr ? press(table, area, static_cast<uint32_t>(value), key, *point) : 0;
    // The drag armed by the press is called off before the gesture ends, so moves after the
    // release can't start it.
    case EVENT_DISARM:
        (void)uiplat::_ui_dnd_arm(DB_HANDLE_ERROR, 0, 0, nullptr);
        return end_gesture(table, true);
    // A lost grab still reports a Select that is owed, but never an Activate.
    case EVENT_GRAB_REMOVED:
        return end_gesture(table, false);
    case EVENT_MOVE:
        return point != nullptr ? motion(table, area, *point) : 0;
    case EVENT_AUTO_SCROLL:
        return auto_scroll_step(table);
    case EVENT_RIGHT_PRESS:
        return point != nullptr ? right_press(table, area, key, *point) : 0;
    case EVENT_DRAG_START:
        return drag_started(table);
    case EVENT_FOCUS_IN:
    case EVENT_FOCUS_OUT:
        return focus_change(table, event == EVENT_FOCUS_IN);
    case EVENT_KEY:
        return key_down(table, key);
    // For entering and leaving, key carries the crossing flag, and a null point stands for the
    // Table as a whole.
    case EVENT_ENTER:
        return enter(table, area, key, point);
    case EVENT_LEAVE:
        return leave(table, key, point, point != nullptr);
    case EVENT_DRAG_SCROLL:
        return drag_scroll_step(table);
    case EVENT_DRAG_OVER:
        return point != nullptr ? drag_over(table, *point) : 0;
    case EVENT_DRAG_LEAVE:
        table_stop_auto_scroll();
        return 0;
    case EVENT_SELECT_DUE:
        return table_fire_action(table, FIRE_PENDING);
    case EVENT_FOCUS_ACTION:
        if (table_action_heard(table, UI_ACTION_FOCUS))
            (void)table_fire_action(table, UI_ACTION_FOCUS);
        return 0;
    // The bar's new position travels in the data pointer itself and is converted back, never
    // dereferenced.
    case EVENT_HORIZONTAL_BAR:
        return table_scroll_horizontally(table, 0, 1, static_cast<int32_t>(reinterpret_cast<intptr_t>(data)), true);
    case EVENT_VERTICAL_BAR:
        return table_scroll_vertically(table, 0, 1, static_cast<int32_t>(reinterpret_cast<intptr_t>(data)), true);
    default:
        return table_header_event(table, area, event, value, key, data);
    }
}

} // namespace table
