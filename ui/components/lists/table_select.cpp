// This module implements how the Table's focus cell, scrolling and
// selections move: the focus cell with its row and column scrolled into
// view, scrolling by a key or to a position either way, a row or a column
// shown, one cell redrawn when in view, the cell selection step of a click
// or a key under SelectionPolicy (rectangular Shift ranges), the row
// selection step of a row header under RowSelectionPolicy, the focus row,
// the selection that follows a dragging pointer, and whether cells may be
// selected at all. The callers bring the name arrays up to date.
#include <algorithm>
#include <cstdint>

#include "ui/components/lists/internal/index_set.h"
#include "ui/components/lists/internal/table_internal.h"
#include "ui/database/ui_attr.h"

namespace table {

namespace {

// Gives 0 for a column outside the stored widths and for a negative width, so callers can add the
// result without checking it.
int32_t column_width(db_handle table, int32_t column)
{
    const index_set widths = read_index_set(table, ATTR_FINE_COLUMN_WIDTHS);
    return column >= 0 && column < static_cast<int32_t>(widths.size()) ? std::max(0, widths[column]) : 0;
}

// The width of the shown scrolling columns left of column.
int32_t scrolling_x(db_handle table, int32_t column)
{
    const index_set widths = read_index_set(table, ATTR_FINE_COLUMN_WIDTHS);
    int32_t x = 0;
    // The sum starts after the locked columns because ATTR_HORZ_SCROLL does not move them. With
    // one locked column and widths 50, 80, 60, 70, column 3 lies at 80 + 60 = 140, less the width
    // of each column that is not shown.
    for (int32_t c = table_locked_columns(table); c < column && c < static_cast<int32_t>(widths.size()); ++c)
        if (table_column_shown(table, c))
            x += std::max(0, widths[c]);
    return x;
}

// Locked columns are the leading ones, so comparing the index with their count is enough. A
// negative index is never locked.
bool column_locked(db_handle table, int32_t column)
{
    return column >= 0 && column < table_locked_columns(table);
}

bool row_locked(db_handle table, int32_t row)
{
    return row >= 0 && row < table_locked_rows(table);
}

// Settles who repaints. With redraw the update is done here and the result is 0; without it the
// caller gets changed back, and a nonzero value means the repaint is still owed. This lets several
// steps run with redraw off and end in one update.
int32_t redraw_or(db_handle table, bool redraw, int32_t changed, int32_t flags)
{
    if (!redraw)
        return changed;
    if (changed != 0)
        (void)table_update(table, flags);
    return 0;
}

// The Shift extension of a cell selection: the rectangle between the
// anchor and cell takes the anchor's state in the snapshot taken at the
// first extension since the anchor was set; every other cell keeps its
// snapshot state.
void extend_rectangle(db_handle table, int32_t cell, int32_t columns)
{
    index_set snapshot = read_index_set(table, ATTR_INIT_SELECTED_ITEMS);
    // An empty snapshot stands for "not taken yet". table_select_cell empties it at each step
    // without Shift, so the next extension starts from the selection as it is then.
    if (snapshot.empty()) {
        snapshot = read_index_set(table, ATTR_SELECTED_ITEMS);
        (void)write_index_set(table, ATTR_INIT_SELECTED_ITEMS, snapshot);
    }
    const int32_t anchor = int_of(table, ATTR_SEL_ANCHOR_POS);
    // Positions run row by row, so dividing by columns gives the row and the remainder the column;
    // columns must not be 0, which the caller checks. With 5 columns, anchor 7 (row 1, column 2)
    // and cell 16 (row 3, column 1) span rows 1 to 3 and columns 1 to 2.
    const int32_t top = std::min(anchor / columns, cell / columns);
    const int32_t bottom = std::max(anchor / columns, cell / columns);
    const int32_t left = std::min(anchor % columns, cell % columns);
    const int32_t right = std::max(anchor % columns, cell % columns);
    const bool anchor_selected = index_set_has(snapshot, anchor);
    // The result is rebuilt from the snapshot and not from the current selection, so when the
    // pointer comes back towards the anchor, the cells it leaves regain their earlier state.
    index_set result;
    for (int32_t value : snapshot) {
        const int32_t row = value / columns;
        const int32_t column = value % columns;
        if (row < top || row > bottom || column < left || column > right)
            result.push_back(value);
    }
    // If the anchor was not selected in the snapshot, nothing is added and the whole rectangle
    // ends up deselected.
    if (anchor_selected)
        for (int32_t row = top; row <= bottom; ++row)
            for (int32_t column = left; column <= right; ++column)
                result.push_back(cell_position(row, column, columns));
    // The rectangle was appended behind the kept cells, so ascending order has to be restored
    // before the set is stored.
    std::sort(result.begin(), result.end());
    (void)write_index_set(table, ATTR_SELECTED_ITEMS, result);
}

// A selection of whole rows or whole columns: its policy, anchor, snapshot
// and selected indices.
struct line_selection {
    int32_t policy;
    int32_t anchor;
    int32_t snapshot;
    int32_t selected;
};
constexpr line_selection ROWS = {ATTR_ROW_SELECTION_POLICY, ATTR_SEL_ANCHOR_ROW, ATTR_INIT_SELECTED_ROWS,
                                 ATTR_SELECTED_ROWS};
constexpr line_selection COLUMNS = {ATTR_COLUMN_SELECTION_POLICY, ATTR_SEL_ANCHOR_COLUMN,
                                    ATTR_INIT_SELECTED_COLUMNS, ATTR_SELECTED_COLUMNS};

// The Shift extension of a line selection over its own snapshot: the
// range from the anchor takes the anchor's state in the snapshot.
void extend_lines(db_handle table, const line_selection& lines, int32_t index)
{
    index_set snapshot = read_index_set(table, lines.snapshot);
    if (snapshot.empty()) {
        snapshot = read_index_set(table, lines.selected);
        (void)write_index_set(table, lines.snapshot, snapshot);
    }
    const int32_t anchor = int_of(table, lines.anchor);
    const int32_t low = std::min(anchor, index);
    const int32_t high = std::max(anchor, index);
    // With anchor 2, index 5 and snapshot {2, 9}, 9 is kept, 2 to 5 are added and the sorted
    // result is {2, 3, 4, 5, 9}. Moving back to index 3 then gives {2, 3, 9}, as the snapshot has
    // not changed.
    index_set result;
    for (int32_t value : snapshot)
        if (value < low || value > high)
            result.push_back(value);
    if (index_set_has(snapshot, anchor))
        for (int32_t value = low; value <= high; ++value)
            result.push_back(value);
    std::sort(result.begin(), result.end());
    (void)write_index_set(table, lines.selected, result);
}

// One selection step under policy: the new set into *selected; the result
// (1 changed, else moved) and whether the Shift extension is wanted.
struct policy_step {
    int32_t result;
    // Set when the changed set has to be stored by the caller; apply_policy itself writes no
    // attribute.
    bool write;
    // Set when the caller has to run its own range extension. The set passed in is then left as it
    // was, and write is false.
    bool extend;
};
// Edits selected in place and leaves storing to the caller. When the selection stays as it is,
// moved is passed through as the result, so a focus move or a scroll still leads to a repaint.
policy_step apply_policy(int32_t policy, index_set& selected, int32_t value, int32_t modifiers, int32_t moved)
{
    const bool sole = selected.size() == 1 && selected[0] == value;
    // A modifier turns multiple selection into extended selection for this one step, so Shift
    // extends and Ctrl toggles there too. Without a modifier a press toggles the value.
    if (policy == UI_MULTIPLE_SELECT && (modifiers & MODIFIER_MASK) != 0)
        policy = UI_EXTENDED_SELECT;
    switch (policy) {
    case UI_SINGLE_SELECT:
        // Pressing the one selected value again deselects it, unlike browse selection below, which
        // keeps it.
        selected = sole ? index_set{} : index_set{value};
        return {1, true, false};
    case UI_BROWSE_SELECT:
        if (sole)
            return {moved, false, false};
        selected = {value};
        return {1, true, false};
    case UI_MULTIPLE_SELECT:
        if (sole)
            selected.clear();
        else if (selected.empty())
            selected = {value};
        else
            index_set_toggle(selected, value);
        return {1, true, false};
    case UI_EXTENDED_SELECT:
        // Shift is tested before Ctrl, so pressing both extends the range and does not toggle.
        if ((modifiers & MODIFIER_SHIFT) != 0)
            return {1, false, true};
        if ((modifiers & MODIFIER_CTRL) != 0) {
            index_set_toggle(selected, value);
            return {1, true, false};
        }
        if (sole)
            return {moved, false, false};
        selected = {value};
        return {1, true, false};
    // A policy not listed above leaves the selection alone and reports just the focus step.
    default:
        return {moved, false, false};
    }
}

} // namespace

// The result is 1 when the focus changed or the Table had to scroll and redraw is off, else 0.
// table_select_cell relies on this to tell a real move from a press on the focus cell already in
// view.
int32_t table_set_focus_cell(db_handle table, int32_t position, bool show, bool redraw)
{
    // No position leaves the stored focus cell as it is; it does not clear it.
    if (position == NO_POSITION_VALUE)
        return 0;
    int32_t changed = 0;
    if (int_of(table, ATTR_FOCUS_ITEM) != position) {
        (void)_ui_attr_modify_int(table, ATTR_FOCUS_ITEM, position);
        changed = 1;
    }
    const int32_t columns = column_count(table);
    // Without columns a position has no row or column, and the divisions below would divide by
    // zero.
    if (columns > 0) {
        // Both show steps run with redraw off, so moving in two directions still costs one repaint
        // of the cells at the end.
        if (table_show_row(table, position / columns, show, false) != 0)
            changed = 1;
        if (table_show_column(table, position % columns, show, false) != 0)
            changed = 1;
    }
    return redraw_or(table, redraw, changed, UPDATE_CELLS);
}

// With key number 0 the scroll goes to target; a listed key replaces target with its own. amount
// counts characters and matters just for the arrow keys: 3 at a character width of 7 moves by 21.
int32_t table_scroll_horizontally(db_handle table, int32_t key, int32_t amount, int32_t target, bool from_key)
{
    const int32_t now = int_of(table, ATTR_HORZ_SCROLL);
    const int32_t right = std::max(0, int_of(table, ATTR_RIGHT_POS));
    const int32_t step = amount * table_char_width(table);
    const bool ctrl = (key & MODIFIER_CTRL) != 0;
    switch (key_number(key)) {
    case 0:
        break;
    case KEY_LEFT:
    case KEY_UP:
        target = ctrl ? 0 : now - step;
        break;
    case KEY_RIGHT:
    case KEY_DOWN:
        target = ctrl ? right : now + step;
        break;
    case KEY_HOME:
        target = 0;
        break;
    case KEY_END:
        target = right;
        break;
    case KEY_PAGE_UP:
        // A page is ATTR_LEFT_POS, the same width table_show_column uses for the view.
        target = now - int_of(table, ATTR_LEFT_POS);
        break;
    case KEY_PAGE_DOWN:
        target = now + int_of(table, ATTR_LEFT_POS);
        break;
    default:
        target = now;
        break;
    }
    // Limits overshooting steps and pages to the scroll range. A key pressed at the end of the
    // range then gives target equal to now and costs no update.
    target = std::clamp(target, 0, right);
    if (target == now)
        return 0;
    const int32_t attributes[] = {ATTR_HORZ_SCROLL, ATTR_TABLE_X_OFFSET};
    // The offset is the scroll position negated and shifted by the inner shadow: shadow 2 and
    // target 30 give -28. Both attributes go in one call so that they stay in step.
    const int32_t values[] = {target, int_of(table, ATTR_LIST_INNER_SHADOW) - target};
    (void)_ui_attr_modify_ints(table, attributes, values, 2);
    // The headers and the bar are updated either way. The cells are repainted here just for a key;
    // otherwise the result 1 tells the caller to do it.
    if (!from_key) {
        (void)table_update(table, UPDATE_COLUMN_HEADERS | UPDATE_HORIZONTAL_BAR);
        return 1;
    }
    (void)table_update(table, UPDATE_COLUMN_HEADERS | UPDATE_HORIZONTAL_BAR | UPDATE_CELLS);
    return 0;
}

// Works like table_scroll_horizontally, but counts in rows and does not look at Ctrl. position is
// used with key number 0 alone.
int32_t table_scroll_vertically(db_handle table, int32_t key, int32_t lines, int32_t position, bool redraw)
{
    const int32_t page = int_of(table, ATTR_VISIBLE_LINES);
    // A step is held to one page so that no row is jumped over unseen: 10 lines with 4 visible
    // become 4. The lower bound of 1 keeps the arrow keys working while no line is visible.
    lines = std::min(lines, std::max(page, 1));
    const int32_t now = int_of(table, ATTR_VERT_SCROLL);
    const int32_t bottom = std::max(0, int_of(table, ATTR_BOTTOM_POS));
    int32_t target = now;
    switch (key_number(key)) {
    case 0:
        target = position;
        break;
    case KEY_LEFT:
    case KEY_UP:
        target = now - lines;
        break;
    case KEY_RIGHT:
    case KEY_DOWN:
        target = now + lines;
        break;
    case KEY_PAGE_UP:
        target = now - page;
        break;
    case KEY_PAGE_DOWN:
        target = now + page;
        break;
    case KEY_HOME:
        target = 0;
        break;
    case KEY_END:
        target = bottom;
        break;
    default:
        break;
    }
    target = std::clamp(target, 0, bottom);
    if (target == now)
        return 0;
    const int32_t attributes[] = {ATTR_VERT_SCROLL, ATTR_TABLE_Y_OFFSET};
    // The scroll position counts rows while the offset is a distance, hence the item height:
    // shadow 2, height 20 and target 3 give 2 - 60 = -58.
    const int32_t values[] = {target,
                              int_of(table, ATTR_LIST_INNER_SHADOW) - int_of(table, ATTR_LIST_ITEM_HEIGHT) * target};
    (void)_ui_attr_modify_ints(table, attributes, values, 2);
    if (redraw) {
        (void)table_update(table, UPDATE_ROW_HEADERS | UPDATE_VERTICAL_BAR | UPDATE_CELLS);
        return 0;
    }
    (void)table_update(table, UPDATE_ROW_HEADERS | UPDATE_VERTICAL_BAR);
    return 1;
}

// Scrolls as little as needed. whole asks for the right edge to be in view too; without it, a
// column whose left edge is in view is left where it is. Locked and out of range columns give 0,
// as no scrolling would show them.
int32_t table_show_column(db_handle table, int32_t column, bool whole, bool redraw)
{
    if (column < 0 || column >= column_count(table) || column_locked(table, column))
        return 0;
    const int32_t x = scrolling_x(table, column);
    const int32_t width = column_width(table, column);
    const int32_t now = int_of(table, ATTR_HORZ_SCROLL);
    const int32_t page = int_of(table, ATTR_LEFT_POS);
    int32_t scrolled = 0;
    // With whole, x 200, width 60, now 0 and page 240, the test 261 >= 240 holds and the target is
    // 200 + 60 - 240 = 20. A column as wide as the page or wider is aligned by its left edge. A
    // column already flush right passes the test again, but its target equals now, so nothing
    // scrolls.
    if (x < now)
        scrolled = table_scroll_horizontally(table, 0, 0, x, false);
    else if (x + (whole ? width + 1 : 0) >= now + page)
        scrolled = table_scroll_horizontally(table, 0, 0, width < page ? x + width - page : x, false);
    return redraw_or(table, redraw, scrolled, UPDATE_CELLS);
}

int32_t table_show_row(db_handle table, int32_t row, bool whole_rows, bool redraw)
{
    if (row < 0 || row >= row_count(table) || row_locked(table, row))
        return 0;
    // Brings the row index into the units of ATTR_VERT_SCROLL, which leaves out locked rows and
    // rows that are not visible.
    const int32_t position = table_visible_rows_before(table, row) - table_locked_rows(table);
    const int32_t page = std::max(1, int_of(table, whole_rows ? ATTR_VISIBLE_LINES : ATTR_VISIBLE_ROWS));
    const int32_t now = int_of(table, ATTR_VERT_SCROLL);
    int32_t scrolled = 0;
    // A row above the view becomes its first row, one below its last: position 12 with now 3 and
    // page 5 scrolls to 8, which shows 8 to 12.
    if (position < now)
        scrolled = table_scroll_vertically(table, 0, 1, position, false);
    else if (position >= now + page)
        scrolled = table_scroll_vertically(table, 0, 1, position - page + 1, false);
    return redraw_or(table, redraw, scrolled, UPDATE_CELLS);
}

void table_redraw_cell_if_shown(db_handle table, int32_t row, int32_t column)
{
    if (table_parts_of(table) == nullptr)
        return;
    int32_t first_row = 0;
    int32_t last_row = 0;
    int32_t first_column = 0;
    int32_t last_column = 0;
    table_visible_row_range(table, &first_row, &last_row);
    table_visible_column_range(table, &first_column, &last_column);
    // Locked rows and columns count as in view wherever the Table is scrolled. A cell needs both
    // its row and its column in view, and the update then covers the cells as a whole.
    const bool row_in = row_locked(table, row) || (row >= first_row && row <= last_row);
    const bool column_in = column_locked(table, column) || (column >= first_column && column <= last_column);
    if (row_in && column_in)
        (void)table_update(table, UPDATE_CELLS);
}

int32_t table_select_cell(db_handle table, int32_t cell, int32_t modifiers, bool redraw)
{
    (void)_ui_attr_modify_int(table, ATTR_MIXED_VALUE, 0);
    // The focus moves before the selection step because that step needs to know whether it moved.
    // Redraw stays off so that one update at the end covers everything.
    const int32_t moved = table_set_focus_cell(table, cell, true, false);
    const bool shift = (modifiers & MODIFIER_SHIFT) != 0;
    // A step without Shift starts a new range: its cell becomes the anchor and the old snapshot is
    // dropped. A Shift step leaves both alone, so repeated extensions pivot on the same anchor.
    if (!shift) {
        (void)_ui_attr_modify_int(table, ATTR_SEL_ANCHOR_POS, std::max(cell, 0));
        (void)write_index_set(table, ATTR_INIT_SELECTED_ITEMS, {});
    }
    const int32_t columns = column_count(table);
    index_set selected = read_index_set(table, ATTR_SELECTED_ITEMS);
    int32_t result = moved;
    if (ptr_or_null(table, ATTR_TABLE) == nullptr || columns == 0) {
        (void)write_index_set(table, ATTR_SELECTED_ITEMS, {});
    } else if (cell == NO_POSITION_VALUE) {
        // Selecting no cell clears the selection and reports a change just when there was
        // something to clear.
        result = selected.empty() ? 0 : 1;
        (void)write_index_set(table, ATTR_SELECTED_ITEMS, {});
    } else {
        const policy_step step =
            apply_policy(int_of(table, ATTR_SELECTION_POLICY), selected, cell, modifiers, moved);
        result = step.result;
        if (step.write)
            (void)write_index_set(table, ATTR_SELECTED_ITEMS, selected);
        if (step.extend) {
            // Extending needs the focus to have moved: a Shift+click on the
            // focus cell, fully in view, keeps the selection.
            result = moved;
            if (moved != 0)
                extend_rectangle(table, cell, columns);
        }
    }
    int32_t flags = UPDATE_CELLS;
    // A cell step without Ctrl also ends a column selection. The result is forced to 1 and the
    // column headers join the update, as they have to be repainted even if no cell changed.
    if ((modifiers & MODIFIER_CTRL) == 0 && !read_index_set(table, ATTR_SELECTED_COLUMNS).empty()) {
        (void)write_index_set(table, ATTR_SELECTED_COLUMNS, {});
        (void)write_index_set(table, ATTR_INIT_SELECTED_COLUMNS, {});
        result = 1;
        flags |= UPDATE_COLUMN_HEADERS;
    }
    return redraw_or(table, redraw, result, flags);
}

// The row is stored as given, and table_show_row then ignores one out of range or locked. The
// result follows table_set_focus_cell: 1 when a repaint is left to the caller.
int32_t table_focus_row(db_handle table, int32_t row, bool redraw)
{
    int32_t changed = 0;
    if (int_of(table, ATTR_FOCUS_ROW) != row) {
        (void)_ui_attr_modify_int(table, ATTR_FOCUS_ROW, row);
        changed = 1;
    }
    if (table_show_row(table, row, false, false) != 0)
        changed = 1;
    return redraw_or(table, redraw, changed, UPDATE_CELLS);
}

namespace {

// The selection step of a header press on a row or a column; moved is
// what the focus step gave. The Shift range applies whatever the focus did.
int32_t select_line(db_handle table, const line_selection& lines, int32_t index, int32_t modifiers, int32_t moved,
                    int32_t count)
{
    // Same rule as for cells: without Shift the pressed line becomes the anchor and the snapshot
    // is emptied for the next extension.
    if ((modifiers & MODIFIER_SHIFT) == 0) {
        (void)_ui_attr_modify_int(table, lines.anchor, index);
        (void)write_index_set(table, lines.snapshot, {});
    }
    // With no lines there is nothing to select, so leftover indices are cleared and the policy is
    // not consulted.
    if (count == 0) {
        (void)write_index_set(table, lines.selected, {});
        return moved;
    }
    index_set selected = read_index_set(table, lines.selected);
    const policy_step step = apply_policy(int_of(table, lines.policy), selected, index, modifiers, moved);
    if (step.write)
        (void)write_index_set(table, lines.selected, selected);
    if (step.extend)
        extend_lines(table, lines, index);
    return step.result;
}

} // namespace

int32_t table_select_header_row(db_handle table, int32_t row, int32_t modifiers, bool redraw)
{
    // The focus step goes first since its result is what select_line returns when the policy
    // leaves the selection unchanged.
    const int32_t moved = table_focus_row(table, row, false);
    const int32_t result = select_line(table, ROWS, row, modifiers, moved, row_count(table));
    return redraw_or(table, redraw, result, UPDATE_CELLS | UPDATE_ROW_HEADERS);
}

int32_t table_set_focus_column(db_handle table, int32_t column, bool redraw)
{
    int32_t changed = 0;
    if (int_of(table, ATTR_FOCUS_COLUMN) != column) {
        (void)_ui_attr_modify_int(table, ATTR_FOCUS_COLUMN, column);
        changed = 1;
    }
    if (table_show_column(table, column, false, false) != 0)
        changed = 1;
    return redraw_or(table, redraw, changed, UPDATE_CELLS);
}

// The column counterpart of table_select_header_row, with COLUMNS directing select_line to the
// column attributes.
int32_t table_select_header_column(db_handle table, int32_t column, int32_t modifiers, bool redraw)
{
    const int32_t moved = table_set_focus_column(table, column, false);
    const int32_t result = select_line(table, COLUMNS, column, modifiers, moved, column_count(table));
    return redraw_or(table, redraw, result, UPDATE_CELLS | UPDATE_COLUMN_HEADERS);
}

int32_t table_select_following_pointer(db_handle table, int32_t cell, bool redraw)
{
    // Passing Shift keeps the anchor where the drag began. Extended selection then grows the
    // rectangle from it, while browse selection ignores Shift and moves its one selected cell
    // along. Under other policies just the focus follows.
    const int32_t policy = int_of(table, ATTR_SELECTION_POLICY);
    if (policy == UI_BROWSE_SELECT || policy == UI_EXTENDED_SELECT)
        return table_select_cell(table, cell, MODIFIER_SHIFT, redraw);
    return table_set_focus_cell(table, cell, true, redraw);
}

bool table_cells_selectable(db_handle table, int32_t cell, int32_t modifiers)
{
    const int32_t columns = column_count(table);
    // Has to come before the divisions below, which need a nonzero column count and a cell that is
    // not negative.
    if (ptr_or_null(table, ATTR_TABLE) == nullptr || columns == 0 || cell < 0)
        return false;
    const auto sensitive_cell = [&](int32_t row, int32_t column) {
        const TableCellRecord* record = table_cell_record(table, row, column);
        // A cell without a record counts as not selectable.
        return record != nullptr && (record->flags & CELL_SENSITIVE) != 0;
    };
    const int32_t policy = int_of(table, ATTR_SELECTION_POLICY);
    if ((modifiers & MODIFIER_SHIFT) == 0 || (policy != UI_BROWSE_SELECT && policy != UI_EXTENDED_SELECT))
        return sensitive_cell(cell / columns, cell % columns);
    const int32_t anchor = std::max(0, int_of(table, ATTR_SEL_ANCHOR_POS));
    // One insensitive cell anywhere in the rectangle refuses the whole range. With 5 columns,
    // anchor 7 and cell 16, six cells are checked: rows 1 to 3, columns 1 and 2.
    for (int32_t row = std::min(anchor / columns, cell / columns); row <= std::max(anchor / columns, cell / columns); ++row)
        for (int32_t column = std::min(anchor % columns, cell % columns);
             column <= std::max(anchor % columns, cell % columns); ++column)
            if (!sensitive_cell(row, column))
                return false;
    return true;
}

} // namespace table
