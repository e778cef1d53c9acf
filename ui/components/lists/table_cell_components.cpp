// This module implements how a realised Table keeps the components of its
// cells on their cells: each is fitted into its cell by its offsets and
// attachments, moved with the scrolling rows and columns (the locked ones
// stay), clipped to the cell area it belongs to, and moved out of sight
// when its row or column is hidden or scrolled away. Adjacent cells of one
// row holding the same component show it once across them.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "ui/components/lists/internal/table_internal.h"
#include "ui/database/db_handle.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/kernel/krn_input.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_screen.h"
#include "ui/database/db_key.h"
#include "ui/style/style.h"

namespace table {

namespace {

struct span {
    int32_t start;
    int32_t size;
};

// One side's fit: attached at both ends the room is taken, at one end the
// initial size is kept against it, at neither it is centred; a component
// attached nowhere that the room cannot hold is stretched to the room.
span fit(int32_t start, int32_t room, int32_t initial, bool low, bool high)
{
    if (!low && !high && room < initial)
        low = high = true;
    if (low && high)
        return {start, room};
    if (low)
        return {start, initial};
    if (high)
        return {start + room - initial, initial};
    return {start + (room - initial) / 2, initial};
}

int32_t offset_of(db_handle component, int32_t attribute, int32_t fallback)
{
    const int32_t own = int_or(component, attribute, -1);
    return _ui_scale(own >= 0 ? own : fallback);
}

bool shows_own_grid(db_handle component)
{
    return _ui_krn_get_class_id(component) == KRN_CLASS_TABLE && int_or(component, ATTR_SHOW_GRID, 0) == 1;
}

// The Table's own offsets, the defaults of its cells' components.
cell_offsets table_offsets(db_handle table)
{
    return {std::max(0, int_of(table, ATTR_LEFT_OFFSET)), std::max(0, int_of(table, ATTR_TOP_OFFSET)),
            std::max(0, int_of(table, ATTR_RIGHT_OFFSET)), std::max(0, int_of(table, ATTR_BOTTOM_OFFSET))};
}

int32_t width_at(const std::vector<int32_t>& widths, int32_t column)
{
    return column >= 0 && column < static_cast<int32_t>(widths.size()) ? widths[static_cast<size_t>(column)] : 0;
}

} // namespace

ui_rect table_fit_in_cell(db_handle component, const ui_rect& cell, const cell_offsets& defaults, bool grid)
{
    const int32_t left = offset_of(component, ATTR_LEFT_OFFSET, defaults.left);
    const int32_t top = offset_of(component, ATTR_TOP_OFFSET, defaults.top);
    const int32_t right = offset_of(component, ATTR_RIGHT_OFFSET, defaults.right);
    const int32_t bottom = offset_of(component, ATTR_BOTTOM_OFFSET, defaults.bottom);
    const int32_t line = grid && !shows_own_grid(component) ? 1 : 0;
    const ui_rect inner = {cell.x + left, cell.y + top, cell.width - line - right - left,
                           cell.height - line - bottom - top};
    const span across = fit(inner.x, inner.width, std::max(0, int_or(component, ATTR_INIT_WIDTH, 0)),
                            int_or(component, ATTR_ATTACH_LEFT, 0) != 0, int_or(component, ATTR_ATTACH_RIGHT, 0) != 0);
    const span down = fit(inner.y, inner.height, std::max(0, int_or(component, ATTR_INIT_HEIGHT, 0)),
                          int_or(component, ATTR_ATTACH_TOP, 0) != 0, int_or(component, ATTR_ATTACH_BOTTOM, 0) != 0);
    return {across.start, down.start, across.size, down.size};
}

int32_t table_scroll_into_area(db_handle table, ui_rect* rect)
{
    int32_t zone = 0;
    const int32_t locked_width = int_of(table, ATTR_LOCKED_COLUMN_WIDTH);
    const int32_t locked_height = int_of(table, ATTR_LOCKED_ROW_HEIGHT);
    if (rect->x >= locked_width)
        rect->x += int_of(table, ATTR_TABLE_X_OFFSET) - locked_width;
    else
        zone |= EDGE_LOCKED_COLUMNS;
    if (rect->y < locked_height)
        zone |= EDGE_LOCKED_ROWS;
    else
        rect->y += int_of(table, ATTR_TABLE_Y_OFFSET) - locked_height;
    return zone;
}

void table_hide_cell_component(db_handle component, bool resize)
{
    const db_handle parent = _ui_krn_get_parent(component);
    if (parent != DB_HANDLE_ERROR && db_subkey_count(parent) > HIDDEN_CHILDREN_KEPT && is_realized(component))
        (void)_ui_krn_unrealize(component);
    if (!is_realized(component)) {
        const int32_t attributes[] = {ATTR_X, ATTR_Y};
        const int32_t values[] = {NO_POSITION, NO_POSITION};
        (void)_ui_attr_modify_ints(component, attributes, values, 2);
        return;
    }
    if (resize) {
        const ui_rect away = {NO_POSITION, NO_POSITION, int_of(component, ATTR_WIDTH), int_of(component, ATTR_HEIGHT)};
        (void)_ui_krn_resize(component, &away);
        return;
    }
    const ui_point away = {NO_POSITION, NO_POSITION};
    (void)_ui_krn_reposition(component, &away);
}

void table_place_component_in_rect(db_handle table, db_handle component, const ui_rect& cell,
                                   const cell_offsets& defaults, bool grid, bool resize)
{
    ui_rect placed = table_fit_in_cell(component, cell, defaults, grid);
    const int32_t zone = table_scroll_into_area(table, &placed);
    if (placed.width <= 0 || placed.height <= 0 || placed.x >= int_of(table, ATTR_WIDTH) ||
        placed.y >= int_of(table, ATTR_HEIGHT) || placed.x + placed.width <= 0 || placed.y + placed.height <= 0) {
        table_hide_cell_component(component, resize);
        return;
    }
    // A cell narrower or lower than the component's minimum is reported;
    // the component still takes the cell, clipped as every cell's is.
    (void)_ui_child_can_be_resized(table, nullptr, component, &placed);
    // A component out of sight may have lost its platform parts: resizing
    // gives them back.
    if (resize || int_of(component, ATTR_X) == NO_POSITION || !is_realized(component) ||
        int_of(component, ATTR_WIDTH) != placed.width || int_of(component, ATTR_HEIGHT) != placed.height) {
        (void)_ui_krn_resize(component, &placed);
        // Without a background of its own the Table shows through around
        // and under the component, where its old look stays until redrawn.
        if (!table_is_color(int_or(table, ATTR_BACKGROUND, -1)) ||
            _ui_style_part_defined(int_of(table, ATTR_STYLE_ID), PART_TABLE_BODY, 0) == 1)
            (void)_ui_component_redraw(component, nullptr, 0);
    } else if (int_of(component, ATTR_X) != placed.x || int_of(component, ATTR_Y) != placed.y) {
        const ui_point to = {placed.x, placed.y};
        (void)_ui_krn_reposition(component, &to);
    }
    // A display without windows has no platform step to place the child.
    if (table_platform().place_child != nullptr)
        (void)table_platform().place_child(table, component, zone);
}

void table_place_cell_component(db_handle table, int32_t row, int32_t column, bool resize)
{
    const TableCellRecord* cell = table_cell_record(table, row, column);
    if (table_parts_of(table) == nullptr || cell == nullptr || cell->component == DB_HANDLE_ERROR)
        return;
    if (!table_row_shown(table, row) || !table_column_shown(table, column)) {
        table_hide_cell_component(cell->component, resize);
        return;
    }
    const std::vector<int32_t> widths = ints_vector(table, ATTR_FINE_COLUMN_WIDTHS);
    int32_t x = 0;
    for (int32_t c = 0; c < column; ++c)
        if (table_column_shown(table, c))
            x += width_at(widths, c);
    const int32_t height = int_of(table, ATTR_LIST_ITEM_HEIGHT);
    const ui_rect rect = {x, height * table_visible_rows_before(table, row), width_at(widths, column), height};
    table_place_component_in_rect(table, cell->component, rect, table_offsets(table), flag(table, ATTR_SHOW_GRID),
                                  resize);
}

int table_child_resized(db_handle table, db_handle child)
{
    if (child == DB_HANDLE_ERROR || row_count(table) <= 0 || column_count(table) <= 0 || !is_managed(table))
        return 0;
    // The cells in view, locked lines first.
    std::vector<int32_t> rows;
    std::vector<int32_t> columns;
    int32_t first = 0;
    int32_t last = -1;
    for (int32_t row = 0; row < table_locked_rows(table); ++row)
        rows.push_back(row);
    table_visible_row_range(table, &first, &last);
    for (int32_t row = first; row <= last; ++row)
        rows.push_back(row);
    for (int32_t column = 0; column < table_locked_columns(table); ++column)
        columns.push_back(column);
    table_visible_column_range(table, &first, &last);
    for (int32_t column = first; column <= last; ++column)
        columns.push_back(column);
    for (int32_t row : rows)
        for (int32_t column : columns) {
            const TableCellRecord* cell = table_cell_record(table, row, column);
            if (cell != nullptr && cell->component == child) {
                table_place_cell_component(table, row, column, true);
                return 0;
            }
        }
    table_hide_cell_component(child);
    return 0;
}

void table_place_cell_components(db_handle table, bool resize)
{
    // A Table without a child besides its bars has nothing to place, however
    // many cells it has.
    if (table_parts_of(table) == nullptr || !table_has_cell_children(table))
        return;
    const int32_t rows = row_count(table);
    const table_cell_store cells = table_cells_of(table);
    const int32_t columns = cells.column_count;
    const table_shown_entries rows_shown = table_shown_rows(table);
    const table_shown_entries columns_shown = table_shown_columns(table);
    const int32_t height = int_of(table, ATTR_LIST_ITEM_HEIGHT);
    const std::vector<int32_t> widths = ints_vector(table, ATTR_FINE_COLUMN_WIDTHS);
    const cell_offsets defaults = table_offsets(table);
    const bool grid = flag(table, ATTR_SHOW_GRID);
    int32_t y = 0;
    for (int32_t row = 0; row < rows; ++row) {
        const bool row_shown = rows_shown.shown(row);
        int32_t x = 0;
        for (int32_t column = 0; column < columns;) {
            const TableCellRecord* cell = cells.at(row, column);
            const db_handle component = cell != nullptr ? cell->component : DB_HANDLE_ERROR;
            if (!columns_shown.shown(column)) {
                if (component != DB_HANDLE_ERROR)
                    table_hide_cell_component(component, resize);
                ++column;
                continue;
            }
            // The shown columns that follow with the same component.
            int32_t width = width_at(widths, column);
            int32_t next = column + 1;
            while (component != DB_HANDLE_ERROR && next < columns && columns_shown.shown(next)) {
                const TableCellRecord* following = cells.at(row, next);
                if (following == nullptr || following->component != component)
                    break;
                width += width_at(widths, next);
                ++next;
            }
            if (component != DB_HANDLE_ERROR) {
                if (row_shown)
                    table_place_component_in_rect(table, component, {x, y, width, height}, defaults, grid, resize);
                else
                    table_hide_cell_component(component, resize);
            }
            x += width;
            column = next;
        }
        if (row_shown)
            y += height;
    }
}

} // namespace table
