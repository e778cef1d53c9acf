// This module implements how rows and columns of a Table move: placed as
// the List places moved items, each per-line array and the cell records
// follow their lines, stored positions follow the cells and headers they
// named, and the selections follow their lines by name.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "ui/components/lists/internal/index_set.h"
#include "ui/components/lists/internal/line_move.h"
#include "ui/components/lists/internal/table_internal.h"
#include "ui/components/lists/internal/table_lines.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_attr_registry.h"
#include "zarevud/rtlcore/xar.h"

namespace table {

namespace {

// Resolves the request in order; every entry naming no line is reported.
// 0, or -1.
int resolve_moved(db_handle table, bool columns, int32_t count, const int32_t* indices, const char* const* names,
            std::vector<int32_t>* out)
{
    const int32_t names_attribute = columns ? ATTR_COLUMN_NAMES : ATTR_ROW_NAMES;
    const int32_t lines = columns ? column_count(table) : row_count(table);
    const char* step = columns ? "MoveColumns" : "MoveRows";
    const char* attribute = _ui_krn_attr_name(table, names_attribute);
    int result = 0;
    // The loop runs on after a bad entry, so one request reports all of its unknown lines. Good
    // entries still reach out, but plan drops them once the result is -1.
    for (int32_t j = 0; j < count; ++j) {
        const char* name = names != nullptr ? names[j] : nullptr;
        // Indices win when both arrays are given. Either way the range test below decides, so a
        // negative answer from table_name_index and an index equal to lines are refused alike.
        const int32_t index = indices != nullptr ? indices[j] : table_name_index(table, names_attribute, name);
        if (index >= 0 && index < lines) {
            out->push_back(index);
            continue;
        }
        result = -1;
        if (indices != nullptr)
            uimsg_error(UIMSG_APPLICATION, "Table %s: %s does not contain index %d, modifying Table: %s", step,
                        attribute, index, path(table));
        else if (name == nullptr || name[0] == 0)
            uimsg_error(UIMSG_APPLICATION, "Table %s: %s [%d] is NULL, modifying Table: %s", step, attribute, j,
                        path(table));
        else
            uimsg_error(UIMSG_APPLICATION, "Table %s: %s does not contain \"%s\", modifying Table: %s", step,
                        attribute, name, path(table));
    }
    return result;
}

// The permutation of the request, or none (false) after a report.
bool plan(db_handle table, bool columns, int32_t target, int32_t count, const int32_t* indices,
          const char* const* names, line_permutation* out)
{
    std::vector<int32_t> moved;
    // One bad entry cancels the whole move before anything in the Table has changed. An empty
    // request gives false too, without a message from here.
    if (resolve_moved(table, columns, count, indices, names, &moved) != 0 || moved.empty())
        return false;
    // moved keeps the order of the request, while the sorted copy brings twins side by side: {4,
    // 1, 4} becomes {1, 4, 4} and 4 is reported. plan_line_move takes both lists.
    std::vector<int32_t> sorted = moved;
    std::sort(sorted.begin(), sorted.end());
    if (const auto twin = std::adjacent_find(sorted.begin(), sorted.end()); twin != sorted.end()) {
        uimsg_error(UIMSG_APPLICATION,
                    columns ? "Table MoveColumns: Duplicate column %d found, modifying Table: %s"
                            : "Table MoveRows: Duplicate row %d found, modifying Table: %s",
                    *twin, path(table));
        return false;
    }
    *out = plan_line_move(target, moved, sorted);
    return true;
}

// The names of the selections are what follows the lines: a managed
// Table may have selected by index since they were last written.
void settle_names(db_handle table, bool columns)
{
    if (!is_managed(table))
        return;
    (void)table_sync_selected_names(table);
    (void)(columns ? table_sync_selected_column_names(table) : table_sync_selected_row_names(table));
}

// followed maps a whole cell or header position, while the attributes in lines hold a bare row or
// column index that p maps directly. Values that followed returns unchanged, or that p does not
// cover, are not written again.
template <typename Follow>
void follow_positions(db_handle table, Follow followed, std::initializer_list<int32_t> lines,
                      const line_permutation& p)
{
    for (int32_t attribute : CELL_POSITION_ATTRIBUTES) {
        const int32_t value = int_of(table, attribute);
        if (followed(value) != value)
            (void)_ui_attr_modify_int(table, attribute, followed(value));
    }
    for (int32_t attribute : lines) {
        const int32_t value = int_of(table, attribute);
        if (p.covers(value))
            (void)_ui_attr_modify_int(table, attribute, p(value));
    }
}

} // namespace

int table_reorder_rows(db_handle table, int32_t target, int32_t count, const int32_t* indices,
                       const char* const* names)
{
    // The labels change places, not widths.
    table_kept_scope kept(table);
    line_permutation p;
    // A refused plan returns here with no array, position or selection touched.
    if (!plan(table, false, target, count, indices, names, &p))
        return -1;
    // Must come before the permutations: the names are written while selected indexes and lines
    // still agree. Further down the initial index sets are emptied and the selections synced anew.
    settle_names(table, false);
    permute_texts<char>(table, ATTR_ROW_NAMES, p);
    permute_texts<char16_t>(table, ATTR_ROW_LABELS, p);
    for (int32_t attribute : std::initializer_list<int32_t>{ATTR_ROW_VISIBILITIES, ATTR_ROW_FOREGROUND_COLORS, ATTR_ROW_BACKGROUND_COLORS})
        permute_ints(table, attribute, p);
    // Each entry is one row's cell array, so moving the pointer carries the cells of the row
    // along.
    permute_pointers(table, ATTR_TABLE, p);
    // Cell positions are split by dividing by the column count, so a Table without columns must
    // not get in here.
    if (const int32_t columns = column_count(table); columns > 0) {
        // With 4 columns and row 2 moving to 0, cell 11 is row 2, column 3 and becomes 0 * 4 + 3 =
        // 3. Row headers take the new row; column headers and the empty position stay.
        const auto followed = [&](int32_t value) {
            if (value == NO_POSITION_VALUE || is_column_header(value))
                return value;
            if (is_row_header(value))
                return p.covers(position_index(value)) ? row_header_position(p(position_index(value))) : value;
            // Bits outside the index mask mean the value is no plain cell index; dividing it would
            // give a meaningless row.
            if ((value & ~POSITION_INDEX_MASK) != 0)
                return value;
            const int32_t row = value / columns;
            return p.covers(row) ? cell_position(p(row), value % columns, columns) : value;
        };
        follow_positions(table, followed, {ATTR_SEL_ANCHOR_ROW, ATTR_FOCUS_ROW}, p);
    }
    (void)write_index_set(table, ATTR_INIT_SELECTED_ITEMS, {});
    (void)write_index_set(table, ATTR_INIT_SELECTED_ROWS, {});
    (void)table_sync_selected_items(table);
    (void)table_sync_selected_rows(table);
    kept.succeeded();
    table_relayout(table);
    return 0;
}

int table_reorder_columns(db_handle table, int32_t target, int32_t count, const int32_t* indices,
                          const char* const* names)
{
    line_permutation p;
    if (!plan(table, true, target, count, indices, names, &p))
        return -1;
    settle_names(table, true);
    permute_texts<char>(table, ATTR_COLUMN_NAMES, p);
    permute_texts<char16_t>(table, ATTR_COLUMN_LABELS, p);
    permute_texts<char16_t>(table, ATTR_COLUMN_HELP_TEXT, p);
    // A per-column array has to be listed here to follow; one left out would keep its values at
    // the old places while names and widths move.
    for (int32_t attribute : std::initializer_list<int32_t>{ATTR_COLUMN_VISIBILITIES, ATTR_COLUMN_FOREGROUND_COLORS, ATTR_COLUMN_BACKGROUND_COLORS,
                              ATTR_COLUMN_WIDTHS, ATTR_COLUMN_RESIZINGS, ATTR_COLUMN_RESIZABLES,
                              ATTR_COLUMN_SORT_ARROWS, ATTR_COLUMN_POPUP_MENUS, ATTR_COLUMN_CHILD_MENUS,
                              ATTR_FINE_COLUMN_WIDTHS, ATTR_INIT_COLUMN_WIDTHS})
        permute_ints(table, attribute, p);
    // The cells of a column are spread over the rows, so each row's array is permuted in itself,
    // over its own length.
    for (TableCellRecord* row : table_store_rows(table))
        permute_values(row, xar_count(&row), p);
    // No test for zero is needed before the divisions below: plan succeeded, so at least one index
    // below the column count was found.
    const int32_t columns = column_count(table);
    // With 4 columns and column 3 moving to 1, cell 11 is row 2, column 3 and becomes 2 * 4 + 1 =
    // 9.
    const auto followed = [&](int32_t value) {
        if (value == NO_POSITION_VALUE || is_row_header(value))
            return value;
        if (is_column_header(value))
            return p.covers(position_index(value)) ? column_header_position(p(position_index(value))) : value;
        if ((value & ~POSITION_INDEX_MASK) != 0)
            return value;
        const int32_t column = value % columns;
        return p.covers(column) ? cell_position(value / columns, p(column), columns) : value;
    };
    follow_positions(table, followed, {ATTR_SEL_ANCHOR_COLUMN, ATTR_FOCUS_COLUMN}, p);
    (void)write_index_set(table, ATTR_INIT_SELECTED_ITEMS, {});
    (void)write_index_set(table, ATTR_INIT_SELECTED_COLUMNS, {});
    (void)table_sync_selected_items(table);
    (void)table_sync_selected_columns(table);
    table_relayout(table);
    return 0;
}

} // namespace table
