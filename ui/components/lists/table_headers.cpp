// This module implements the Table's header input: the hot row or column
// header, whole rows and columns selected from their headers, drags started
// from them, the drop-down menu of a column header, and columns resized by
// dragging a column's right edge (an inverted line as feedback, or live
// while window contents are dragged) or fitted to their contents by a
// double click on it; and the pixel widths a resize or a fit leaves.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/components/lists/internal/index_set.h"
#include "ui/components/menus/internal/menu_pane_internal.h"
#include "ui/components/lists/internal/table_internal.h"
#include "ui/components/lists/internal/table_lines.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_context.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_help.h"
#include "ui/loop/loop_popup.h"
#include "ui/platform/plat_drag.h"
#include "ui/platform/plat_view.h"
#include "ui/style/style.h"

namespace table {

namespace {

// The header events carry the point in the header view's coordinates and,
// after it, the point as the event gave it.
struct header_points {
    // Relative to the header view of one band, so handlers add the locked rows' height or locked
    // columns' width before a lookup, unless the area is itself the locked one.
    ui_point view;
    // Resizing uses only this point: its x is compared directly with table_column_right_edge, with
    // no band offset added.
    ui_point untranslated;
};

// Lets the hover handlers skip tracking or repainting a header whose style draws nothing different
// when hot.
bool part_hot(db_handle table, int32_t part)
{
    return _ui_style_part_defined(int_of(table, ATTR_STYLE_ID), part, STATE_HOT) != 0;
}

// While a source is set, hover must leave ATTR_DRAG_ITEM_INDEX alone, because arm_header_drag
// stored the dragged header's position there.
bool drag_running()
{
    return uiplat::_ui_dnd_get_source() != DB_HANDLE_ERROR;
}

// Arms a drag of the header at position, its rectangle moved into table
// coordinates as the header's point is.
void arm_header_drag(db_handle table, int32_t position, ui_point point)
{
    // The rectangle is asked for relative to its band, so the first header of the scrolling band
    // starts at 0 when nothing is scrolled.
    ui_rect rect{};
    (void)table_position_rectangle(table, position, true, &rect);
    const int32_t index = position_index(position);
    // A header outside the locked band is moved past it, as the caller did with the point. With a
    // locked height of 40, a relative y of 20 becomes 60.
    if (is_row_header(position) && index >= table_locked_rows(table))
        rect.y += int_of(table, ATTR_LOCKED_ROW_HEIGHT);
    if (is_column_header(position) && index >= table_locked_columns(table))
        rect.x += int_of(table, ATTR_LOCKED_COLUMN_WIDTH);
    (void)_ui_attr_modify_int(table, ATTR_DRAG_ITEM_INDEX, position);
    (void)uiplat::_ui_dnd_arm(table, point.x, point.y, &rect);
}

// The drag machinery started a drag from the header: the gesture ends.
void check_drag(db_handle table, ui_point point)
{
    // Zero means that a drag began. Clearing select_due here keeps the following release from
    // firing the selection action for a press that turned into a drag.
    if (uiplat::_ui_dnd_check_start(table, point.x, point.y) == 0) {
        table_gesture& g = table_pointer_gesture();
        g.double_click = g.select_due = g.tracking = false;
    }
}

// Tracks the row header under the pointer in ATTR_DRAG_ITEM_INDEX and repaints the headers when it
// changes. A negative v means no row, which clears the hot header.
int row_hover(db_handle table, int32_t area, int32_t v)
{
    (void)uiloop::_ui_help_notify(table, UI_HELP_MOTION);
    // Tracking is worth its repaints only if rows can be selected and the style has a hot look for
    // their headers.
    if (int_of(table, ATTR_ROW_SELECTION_POLICY) != 0 && part_hot(table, PART_HEADER_VERT_BUTTON)) {
        int32_t hot = NO_POSITION_VALUE;
        if (v >= 0) {
            const int32_t y = v + ((area & EDGE_LOCKED_ROWS) == 0 ? int_of(table, ATTR_LOCKED_ROW_HEIGHT) : 0);
            const int32_t row = table_row_at_y(table, {0, y}, true);
            if (row >= 0)
                hot = row_header_position(row);
        }
        // During a drag the stored index still names the dragged header, so only the repaint
        // happens, not the write.
        if (hot != int_of(table, ATTR_DRAG_ITEM_INDEX)) {
            if (!drag_running())
                (void)_ui_attr_modify_int(table, ATTR_DRAG_ITEM_INDEX, hot);
            (void)table_update(table, UPDATE_ROW_HEADERS);
        }
    }
    // table_row_edge_at_y stores 0 here for each row, so a row header reports no resizable edge.
    int32_t resizable = 0;
    (void)table_row_edge_at_y(table, area, v, &resizable);
    return resizable;
}

// Selects the row at once but leaves the name sync and the ROW_SELECT action to row_release, so
// that a drag starting in between can cancel them through check_drag.
int row_press(db_handle table, int32_t area, int32_t key, const header_points& points)
{
    (void)uiloop::_ui_help_notify(table, UI_HELP_PRESS);
    table_gesture& g = table_pointer_gesture();
    int32_t resizable = 0;
    (void)table_row_edge_at_y(table, area, points.view.y, &resizable);
    g.resizing = resizable != 0;
    // From here on the point is in the coordinates table_row_at_y expects, where the scrolling
    // rows start below the locked ones. The drag is armed with the same shifted point.
    ui_point point = points.view;
    if ((area & EDGE_LOCKED_ROWS) == 0)
        point.y += int_of(table, ATTR_LOCKED_ROW_HEIGHT);
    const int32_t row = table_row_at_y(table, point, true);
    if (row >= 0) {
        (void)table_select_header_row(table, row, key, true);
        if (int_of(table, ATTR_VALID_DRAG_SITE) == 1)
            arm_header_drag(table, row_header_position(row), point);
        // With a selection policy of 0 there is nothing to announce, so the release then only
        // disarms the drag.
        if (int_of(table, ATTR_ROW_SELECTION_POLICY) != 0)
            g.select_due = true;
    }
    // column_press compares this with its own table, so that two presses in different Tables are
    // not taken for a double click.
    g.press_table = table;
    return 1;
}

// Ends a press on a row header. The drag is disarmed first in either case, so a click that never
// moved leaves nothing armed behind it.
void row_release(db_handle table)
{
    (void)uiplat::_ui_dnd_arm(DB_HANDLE_ERROR, 0, 0, nullptr);
    table_gesture& g = table_pointer_gesture();
    if (!g.select_due)
        return;
    // Cleared before the action fires, so code run by the action does not find the selection still
    // pending.
    g.select_due = false;
    (void)table_sync_selected_row_names(table);
    (void)table_fire_action(table, UI_ACTION_ROW_SELECT);
}

// The table's root view: the resize line is drawn over everything in it.
ui_view* root_view(db_handle table)
{
    // The parts may be missing, in which case the result is null. Callers have to test it before
    // drawing or reading its height.
    table_parts* parts = table_parts_of(table);
    return parts != nullptr ? parts->root : nullptr;
}

// Inverts up to two rectangles in one drawing session; a null one is skipped. Moving the line
// passes the old and the new place together, which erases one and draws the other.
void invert_rects(db_handle table, const ui_rect* first, const ui_rect* second)
{
    ui_view* root = root_view(table);
    ui_gfx gfx;
    if (root == nullptr || _ui_open_view_gfx(root, 0, &gfx) != 0)
        return;
    if (first != nullptr)
        (void)_ui_gfx_invert_rect(&gfx, first);
    if (second != nullptr)
        (void)_ui_gfx_invert_rect(&gfx, second);
    (void)_ui_gfx_close(&gfx);
}

// Takes the resize line off the screen once more (it is drawn by
// inverting, so a second inversion erases it).
void erase_line(db_handle table, bool by_width)
{
    table_gesture& g = table_pointer_gesture();
    // A size of 0 means that no line is on the screen. Inverting then would draw one instead of
    // erasing it.
    const int32_t drawn = by_width ? g.resize_line.width : g.resize_line.height;
    if (_ui_get_drag_full_windows() == 0 && drawn != 0)
        invert_rects(table, &g.resize_line, nullptr);
    // Zeroing the size makes a second call harmless and tells column_drag that the next line must
    // be drawn from scratch.
    g.resize_line.width = g.resize_line.height = 0;
}

// The column whose menu button (its last _TableColumnMenuWidth pixels)
// lies under x, with its left edge: whether the pointer is on it.
bool on_menu_button(db_handle table, int32_t column, int32_t left, int32_t x)
{
    const int32_t* menus = nullptr;
    const int32_t count = ints_of(table, ATTR_COLUMN_CHILD_MENUS, &menus);
    const index_set widths = read_index_set(table, ATTR_FINE_COLUMN_WIDTHS);
    // A column has no button if the menu list is too short for it, if its entry is
    // DB_HANDLE_ERROR, or if no width is known for it.
    if (menus == nullptr || column >= count || static_cast<db_handle>(menus[column]) == DB_HANDLE_ERROR ||
        column >= static_cast<int32_t>(widths.size()))
        return false;
    const int32_t right = left + widths[column];
    // The range excludes the right edge itself. With left 100, width 80 and a menu width of 16, x
    // from 164 to 179 is on the button.
    return right - int_of(table, ATTR_TABLE_COLUMN_MENU_WIDTH) <= x && x < right;
}

// Keeps two states current: the hot column in ATTR_DRAG_ITEM_INDEX, and in ATTR_TABLE_COLUMN_MENU
// whether the pointer is on a menu button. column_press relies on the second one. The result tells
// whether a resizable edge is near.
int column_hover(db_handle table, int32_t area, int32_t v)
{
    (void)uiloop::_ui_help_notify(table, UI_HELP_MOTION);
    int32_t resizable = 0;
    (void)table_column_edge_at_x(table, area, v, &resizable);
    int32_t hot = NO_POSITION_VALUE;
    int32_t menu = 0;
    if (v >= 0) {
        // v counts from the band's own left end, while table_column_at_x expects the locked
        // columns' width to be included.
        const int32_t x = v + ((area & EDGE_LOCKED_COLUMNS) == 0 ? int_of(table, ATTR_LOCKED_COLUMN_WIDTH) : 0);
        int32_t left = 0;
        const int32_t column = table_column_at_x(table, {x, 0}, &left, true);
        if (column >= 0) {
            hot = column_header_position(column);
            // The resize grip and the menu button share the right end of the header. Where they
            // overlap the grip wins, so the column can still be resized.
            menu = resizable == 0 && on_menu_button(table, column, left, x) ? 1 : 0;
        }
    }
    const bool menu_changed = menu != int_of(table, ATTR_TABLE_COLUMN_MENU);
    if (menu_changed)
        (void)_ui_attr_modify_int(table, ATTR_TABLE_COLUMN_MENU, menu);
    if (hot != int_of(table, ATTR_DRAG_ITEM_INDEX)) {
        if (!drag_running())
            (void)_ui_attr_modify_int(table, ATTR_DRAG_ITEM_INDEX, hot);
        // Columns with their own help text need the help refreshed when the pointer moves to
        // another header. A row of -1 stands for the header, and a column of -1 for no header at
        // all.
        if (_ui_attr_count(table, ATTR_COLUMN_HELP_TEXT) > 0 &&
            table_help_from_cell(table, -1, hot != NO_POSITION_VALUE ? position_index(hot) : -1) != 0)
            (void)uiloop::_ui_help_notify(table, UI_HELP_ITEM_CHANGED);
        const int32_t* menus = nullptr;
        const bool column_menus = ints_of(table, ATTR_COLUMN_CHILD_MENUS, &menus) > 0;
        // Menu buttons depend on the hot column, so a Table with column menus repaints even if its
        // style has no hot state. Returning here avoids a second update for menu_changed.
        if (column_menus ||
            (int_of(table, ATTR_COLUMN_SELECTION_POLICY) != 0 && part_hot(table, PART_HEADER_HORZ_BUTTON))) {
            (void)table_update(table, UPDATE_COLUMN_HEADERS);
            return resizable;
        }
    }
    if (menu_changed)
        (void)table_update(table, UPDATE_COLUMN_HEADERS);
    return resizable;
}

// Tries the meanings of a press in a fixed order: a resizable edge, then the menu button, then
// selection. It returns 0 when the press is finished at once, by a fit or a menu, and 1 otherwise.
int column_press(db_handle table, int32_t area, uint32_t time, int32_t key, const header_points& points)
{
    (void)uiloop::_ui_help_notify(table, UI_HELP_PRESS);
    table_gesture& g = table_pointer_gesture();
    int32_t resizing = 0;
    g.resize_column = table_column_edge_at_x(table, area, points.view.x, &resizing);
    g.resizing = resizing != 0;
    if (g.resizing) {
        // Both presses must hit a resizable edge of the same Table within the double-click time.
        // The test time >= press_time keeps the unsigned subtraction from wrapping. With presses
        // at 1000 and 1300 and a limit of 500, 300 passes.
        if (g.press_table == table && g.press_time != 0 && time >= g.press_time &&
            time - g.press_time <= static_cast<uint32_t>(_ui_get_double_click_time())) {
            // Forgetting the time makes a third quick press start a new pair instead of fitting
            // again.
            g.press_time = 0;
            // Without this the release would take the resize path and replace the fitted width
            // with one computed from the pointer.
            g.resizing = false;
            (void)table_fit_column(table, g.resize_column, true);
            return 0;
        }
        g.press_time = time;
        g.press_table = table;
        const int32_t edge = table_column_right_edge(table, g.resize_column);
        // The line gets its place but no size yet. A press that does not move therefore draws
        // nothing.
        g.resize_line = {edge - 1, 0, 0, 0};
        // Remembers how far from the edge the pointer grabbed it, so the edge does not jump to the
        // pointer. A press at 203 on an edge at 200 keeps 3.
        g.grab_offset = points.untranslated.x - edge;
        // The right edge of the column before is where this one begins. For column 0 the index is
        // -1, for which table_column_right_edge gives the start of the columns.
        g.left_limit = table_column_right_edge(table, g.resize_column - 1);
        return 1;
    }
    ui_point point = points.view;
    if ((area & EDGE_LOCKED_COLUMNS) == 0)
        point.x += int_of(table, ATTR_LOCKED_COLUMN_WIDTH);
    const int32_t column = table_column_at_x(table, point, nullptr, true);
    if (column < 0)
        return 1;
    // This was set by the last hover, not worked out from the press point, so it is correct only
    // as long as hover events come before the press.
    if (int_of(table, ATTR_TABLE_COLUMN_MENU) != 0) {
        (void)_ui_attr_modify_int(table, ATTR_LAST_ENTERED_ITEM_ID, column_header_position(column));
        (void)table_open_column_menu(table, column);
        return 0;
    }
    (void)table_select_header_column(table, column, key, true);
    if (int_of(table, ATTR_VALID_DRAG_SITE) == 1)
        arm_header_drag(table, column_header_position(column), point);
    // As with rows, the action waits for the release and is dropped if a drag starts first.
    if (int_of(table, ATTR_COLUMN_SELECTION_POLICY) != 0)
        g.select_due = true;
    g.press_table = table;
    return 1;
}

// The width the dragged edge gives its column: never below 0.
int32_t dragged_width(int32_t x)
{
    const table_gesture& g = table_pointer_gesture();
    // Both offsets are taken back out of the pointer's x: with x 253, a left limit of 120 and a
    // grab offset of 3 the width is 130. A pointer left of the column gives 0.
    return std::max(0, x - g.left_limit - g.grab_offset);
}

int column_drag(db_handle table, int32_t area, const header_points& points)
{
    table_gesture& g = table_pointer_gesture();
    // Without a resize the movement can only start a drag, and the point must be shifted just as
    // column_press shifted it when arming.
    if (!g.resizing) {
        ui_point point = points.view;
        if ((area & EDGE_LOCKED_COLUMNS) == 0)
            point.x += int_of(table, ATTR_LOCKED_COLUMN_WIDTH);
        check_drag(table, point);
        return 0;
    }
    const int32_t x = points.untranslated.x;
    // The line follows the edge, not the pointer, and stops at the column's left end. With a grab
    // offset of 3 and a limit of 120, x 253 gives 249 and x 90 gives 119.
    const int32_t line_x = std::max(g.left_limit, x - g.grab_offset) - 1;
    // Movement that leaves the line in place is ignored. Inverting the old and the new line on the
    // same spot would cancel out.
    if (line_x == g.resize_line.x)
        return 0;
    const ui_rect old_line = g.resize_line;
    g.resize_line.x = line_x;
    if (_ui_get_drag_full_windows() != 0) {
        (void)table_set_column_width(table, g.resize_column, dragged_width(x), true);
        // The layout just done may have moved the columns, so the left end is read again before
        // the next movement is measured against it.
        g.left_limit = table_column_right_edge(table, g.resize_column - 1);
        return 0;
    }
    // A width other than 0 means the line is on the screen. One call then erases it at old_line
    // and draws it at its new place.
    if (g.resize_line.width != 0) {
        invert_rects(table, &old_line, &g.resize_line);
        return 0;
    }
    // The first real movement gives the line its size: 2 pixels wide and as high as the root view.
    ui_view* root = root_view(table);
    g.resize_line.y = 0;
    g.resize_line.width = 2;
    g.resize_line.height = root != nullptr ? root->height : 0;
    invert_rects(table, &g.resize_line, nullptr);
    return 0;
}

void column_release(db_handle table, const header_points& points)
{
    table_gesture& g = table_pointer_gesture();
    if (g.resizing) {
        // The line has to go before the width changes. Once the layout has repainted the Table,
        // inverting the old place would leave a mark instead of removing one.
        erase_line(table, true);
        (void)table_set_column_width(table, g.resize_column, dragged_width(points.untranslated.x), true);
        // A resize press armed no drag and selected nothing, so the rest of the release does not
        // apply to it.
        return;
    }
    (void)uiplat::_ui_dnd_arm(DB_HANDLE_ERROR, 0, 0, nullptr);
    if (!g.select_due)
        return;
    g.select_due = false;
    (void)table_sync_selected_column_names(table);
    (void)table_fire_action(table, UI_ACTION_COLUMN_SELECT);
}

// Adapter for the menu's close action; the two values are the ones table_open_column_menu
// registered, in the same order.
int column_menu_closed(intptr_t table, intptr_t column)
{
    return table_column_menu_closed(static_cast<db_handle>(table), static_cast<int32_t>(column));
}

} // namespace

// Sends each header event to its handler. The meaning of value and key depends on the event: for
// hover, key is the coordinate; for a row press, value is the key state; for a column press, value
// is the time and key the key state. Events that need a point do nothing when data is null.
int table_header_event(db_handle table, int32_t area, int32_t event, int32_t value, int32_t key, const void* data)
{
    const auto* points = static_cast<const header_points*>(data);
    switch (event) {
    case EVENT_ROW_HEADER_HOVER:
        return row_hover(table, area, key);
    case EVENT_ROW_HEADER_PRESS:
        return points != nullptr ? row_press(table, area, value, *points) : 0;
    case EVENT_ROW_HEADER_DRAG:
        if (points != nullptr) {
            ui_point point = points->view;
            if ((area & EDGE_LOCKED_ROWS) == 0)
                point.y += int_of(table, ATTR_LOCKED_ROW_HEIGHT);
            check_drag(table, point);
        }
        return 0;
    case EVENT_ROW_HEADER_RELEASE:
        row_release(table);
        return 0;
    case EVENT_ROW_HEADER_CANCEL:
        erase_line(table, false);
        return 0;
    case EVENT_COLUMN_HEADER_HOVER:
        return column_hover(table, area, key);
    case EVENT_COLUMN_HEADER_PRESS:
        return points != nullptr ? column_press(table, area, static_cast<uint32_t>(value), key, *points) : 0;
    case EVENT_COLUMN_HEADER_DRAG:
        return points != nullptr ? column_drag(table, area, *points) : 0;
    case EVENT_COLUMN_HEADER_RELEASE:
        if (points != nullptr)
            column_release(table, *points);
        return 0;
    case EVENT_COLUMN_HEADER_CANCEL:
        // Cancelling takes the line away without setting a width. In line mode the column thus
        // keeps its old width, while a live resize keeps the last width it was given.
        erase_line(table, true);
        return 0;
    default:
        return 0;
    }
}

// Returns 1 only if the width changed and the caller asked to do the layout itself (layout false).
// An unknown column, an unchanged width and a layout done here all return 0.
int32_t table_set_column_width(db_handle table, int32_t column, int32_t width, bool layout)
{
    index_set widths = read_index_set(table, ATTR_FINE_COLUMN_WIDTHS);
    if (column < 0 || column >= static_cast<int32_t>(widths.size()))
        return 0;
    width = std::max(0, width);
    if (widths[column] == width)
        return 0;
    widths[column] = width;
    (void)write_index_set(table, ATTR_FINE_COLUMN_WIDTHS, widths);
    index_set resizings = read_index_set(table, ATTR_COLUMN_RESIZINGS);
    // The per-column lists may differ in length, so each is checked on its own before its entry is
    // written.
    if (column < static_cast<int32_t>(resizings.size())) {
        resizings[column] = 0;
        (void)write_index_set(table, ATTR_COLUMN_RESIZINGS, resizings);
    }
    index_set initial = read_index_set(table, ATTR_INIT_COLUMN_WIDTHS);
    if (column < static_cast<int32_t>(initial.size())) {
        // The initial width follows the new one, and table_store_column_widths derives the
        // character widths from it. Otherwise the stored widths would disagree with what is on the
        // screen.
        initial[column] = width;
        (void)write_index_set(table, ATTR_INIT_COLUMN_WIDTHS, initial);
        (void)table_store_column_widths(table, initial.data(), static_cast<int32_t>(initial.size()));
    }
    (void)table_row_geometry(table, false);
    (void)table_visible_area(table);
    // Geometry and visible area are brought up to date before this point in both cases; only the
    // UPDATE_LAYOUT request is left to the caller.
    if (!layout)
        return 1;
    (void)table_update(table, UPDATE_LAYOUT);
    return 0;
}

// Sets the column's initial width to what its contents need and lets table_compute_column_widths
// derive the pixel widths from it. Returns -1 for a column without an initial width, otherwise 0,
// whether or not anything changed.
int table_fit_column(db_handle table, int32_t column, bool force)
{
    index_set initial = read_index_set(table, ATTR_INIT_COLUMN_WIDTHS);
    if (column < 0 || column >= static_cast<int32_t>(initial.size()))
        return -1;
    const int32_t needed = table_column_content_width(table, column);
    // Unforced, a column only grows: with an initial width of 80 and 60 needed it stays at 80.
    // Forced, as by a double click, it shrinks to 60.
    if (!force && initial[column] >= needed)
        return 0;
    initial[column] = needed;
    (void)write_index_set(table, ATTR_INIT_COLUMN_WIDTHS, initial);
    (void)table_store_column_widths(table, initial.data(), static_cast<int32_t>(initial.size()));
    (void)table_compute_column_widths(table, true);
    (void)table_row_geometry(table, false);
    (void)table_visible_area(table);
    (void)table_update(table, UPDATE_LAYOUT);
    return 0;
}

namespace {

// Compares texts, not pointers, and in order. A null name counts as equal to an empty one.
bool same_column_names(const std::vector<const char*>& a, const std::vector<const char*>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::string_view(a[i] != nullptr ? a[i] : "") != std::string_view(b[i] != nullptr ? b[i] : ""))
            return false;
    }
    return true;
}

// A Table that remembers its position hands its pixel widths to its
// resource copy, so that a Table made again from the resource starts with
// them; a copy whose columns differ keeps its own.
void remember_widths_in_resource(db_handle table, const int32_t* widths, int32_t count)
{
    if (int_of(table, ATTR_REMEMBER_POSITION) != 1 || !holds(table, ATTR_RESOURCE_ID))
        return;
    const db_handle resource = _ui_krn_get_resource(table);
    // The resource may no longer exist, so its handle is checked before any attribute is read from
    // it.
    if (resource == DB_HANDLE_ERROR || db_is_key_handle(resource) != 1 || !holds(resource, ATTR_COLUMN_NAMES))
        return;
    if (!same_column_names(texts_vector<char>(table, ATTR_COLUMN_NAMES), texts_vector<char>(resource, ATTR_COLUMN_NAMES)))
        return;
    (void)_ui_attr_modify(resource, ATTR_INIT_COLUMN_WIDTHS, widths, count);
}

} // namespace

// Converts pixel widths to character widths and stores them. Returns -1 if that write fails, and
// the resource copy is then left alone.
int table_store_column_widths(db_handle table, const int32_t* widths, int32_t count)
{
    const int32_t m = table_char_width(table);
    const int32_t spacing = 2 * int_of(table, ATTR_TABLE_HORZ_SPACING);
    index_set characters;
    // Takes off the spacing on both sides and rounds to the nearest character. With m 8 and
    // spacing 4, a width of 84 gives (84 + 4 - 4) / 8 = 10. Columns narrower than their spacing
    // stop at 0.
    for (int32_t i = 0; i < count; ++i)
        characters.push_back(std::max(0, (widths[i] + m / 2 - spacing) / m));
    if (write_index_set(table, ATTR_COLUMN_WIDTHS, characters) != 0)
        return -1;
    // The resource gets the pixel widths, not the characters computed above.
    remember_widths_in_resource(table, widths, count);
    return 0;
}

int32_t table_open_column_menu(db_handle table, int32_t column)
{
    const int32_t* menus = nullptr;
    const int32_t count = ints_of(table, ATTR_COLUMN_CHILD_MENUS, &menus);
    if (menus == nullptr || column < 0 || column >= count)
        return 0;
    const auto menu = static_cast<db_handle>(menus[column]);
    if (menu == DB_HANDLE_ERROR)
        return 0;
    // The menu no longer exists. Its entry is replaced by DB_HANDLE_ERROR, so on_menu_button stops
    // offering it. The list is copied first because the attribute itself is being rewritten.
    if (db_is_key_handle(menu) != 1) {
        index_set kept(menus, menus + count);
        kept[column] = static_cast<int32_t>(DB_HANDLE_ERROR);
        (void)write_index_set(table, ATTR_COLUMN_CHILD_MENUS, kept);
        return 0;
    }
    ui_rect button{};
    (void)table_position_rectangle(table, column_header_position(column), false, &button);
    const int32_t menu_width = int_of(table, ATTR_TABLE_COLUMN_MENU_WIDTH);
    // Narrows the header's rectangle to the button at its right end: x 100 and width 80 with a
    // menu width of 16 become x 164 and width 16.
    button.x += button.width - menu_width;
    button.width = menu_width;
    int32_t screen_x = 0;
    int32_t screen_y = 0;
    (void)_ui_component_screen_position(table, &screen_x, &screen_y);
    button.x += screen_x;
    button.y += screen_y;
    // The menu is placed at the button's lower left corner, in screen coordinates like the button
    // by now.
    ui_point point = {button.x, button.y + button.height};
    // The arguments hold addresses of local variables, so the operation must not keep them after
    // this function returns.
    const ui_attr_slot arguments[] = {reinterpret_cast<intptr_t>(&point), reinterpret_cast<intptr_t>(&button), 0};
    (void)_ui_krn_do_operation(menu, menu::OP_MENU_SET_LOCATION, arguments);
    (void)_ui_krn_class_add_action(menu, UI_ACTION_CLOSE, column_menu_closed, static_cast<intptr_t>(table), column);
    (void)_ui_attr_modify_int(table, ATTR_TABLE_COLUMN_MENU_OPEN, column);
    // The close action and the open column are set up before the menu runs, so its closing finds
    // them in place. A nonzero result is a failure, and the same cleanup is then done by hand.
    if (_ui_krn_process_button3(table, menu) != 0)
        (void)table_column_menu_closed(table, column);
    return 1;
}

// Undoes what table_open_column_menu set up. It runs from the menu's close action or directly
// after a failed opening.
int table_column_menu_closed(db_handle table, int32_t column)
{
    // The Table may have been destroyed while its menu was open.
    if (db_is_key_handle(table) != 1)
        return 0;
    const int32_t* menus = nullptr;
    const int32_t count = ints_of(table, ATTR_COLUMN_CHILD_MENUS, &menus);
    // The list is read again because it may have changed since the opening. The action is removed
    // only from a menu that still exists.
    if (menus != nullptr && column >= 0 && column < count && db_is_key_handle(static_cast<db_handle>(menus[column])) == 1)
        (void)_ui_krn_class_remove_action(static_cast<db_handle>(menus[column]), UI_ACTION_CLOSE, column_menu_closed);
    (void)_ui_attr_modify_int(table, ATTR_TABLE_COLUMN_MENU_OPEN, -1);
    (void)_ui_attr_modify_int(table, ATTR_TABLE_COLUMN_MENU, 0);
    (void)table_update(table, UPDATE_COLUMN_HEADERS);
    return 0;
}

} // namespace table
