// This module implements the Table's lookups: row and column names to
// indices (with the application's messages for missing and doubled names),
// cells to their records, the effective locking, and the steps over shown
// rows and columns that every hit test and layout step counts with.
#include <algorithm>
#include <cstring>

#include "ui/components/lists/internal/table_internal.h"
#include "ui/database/ui_msg.h"
#include "zarevud/rtlcore/xar.h"

namespace table {

namespace {

bool entry_shown(db_handle table, int32_t visibility_attribute, int32_t index)
{
    const int32_t* shown = nullptr;
    const int32_t count = ints_of(table, visibility_attribute, &shown);
    // An entry the array does not reach yet counts as shown, as the first
    // setup fills it.
    return index >= count || shown[index] != 0;
}

struct name_messages {
    const char* null_name;
    const char* missing;
    const char* present;
};

int32_t line_index(db_handle table, int32_t names_attribute, const char* name, NameLookup lookup,
                   const name_messages& messages)
{
    if (name == nullptr || name[0] == 0) {
        uimsg_error(UIMSG_APPLICATION, messages.null_name, path(table));
        return -1;
    }
    const int32_t index = table_name_index(table, names_attribute, name);
    if (lookup == NameLookup::MustExist && index < 0)
        uimsg_error(UIMSG_APPLICATION, messages.missing, path(table), name);
    else if (lookup == NameLookup::MustBeNew && index >= 0)
        uimsg_error(UIMSG_APPLICATION, messages.present, path(table), name);
    return index;
}

} // namespace

int32_t table_name_index(db_handle table, int32_t names_attribute, const char* name)
{
    if (name == nullptr || name[0] == 0)
        return -1;
    const char* const* names = nullptr;
    const int32_t count = texts_of(table, names_attribute, &names);
    for (int32_t i = 0; i < count; ++i)
        if (names[i] != nullptr && std::strcmp(names[i], name) == 0)
            return i;
    return -1;
}

int32_t table_row_index(db_handle table, const char* name, NameLookup lookup)
{
    static const name_messages messages = {
        "Table: Row name is NULL for %s",
        "Table: %s does not contain a row named %s",
        "Table: %s already contains a row named %s",
    };
    return line_index(table, ATTR_ROW_NAMES, name, lookup, messages);
}

int32_t table_column_index(db_handle table, const char* name, NameLookup lookup)
{
    static const name_messages messages = {
        "Table: Column name is NULL for %s",
        "Table: %s does not contain a column named %s",
        "Table: %s already contains a column named %s",
    };
    return line_index(table, ATTR_COLUMN_NAMES, name, lookup, messages);
}

TableCellRecord* table_cell_record(db_handle table, int32_t row, int32_t column)
{
    const void* raw = nullptr;
    const int32_t rows = array_of(table, ATTR_TABLE, &raw);
    if (row < 0 || row >= rows || column < 0 || column >= column_count(table))
        return nullptr;
    TableCellRecord* cells = static_cast<TableCellRecord* const*>(raw)[row];
    // A row shorter than the columns (a store not reshaped yet) has no cell there.
    if (column >= xar_count(&cells))
        return nullptr;
    return &cells[column];
}

TableCellRecord* table_find_component_cell(db_handle table, db_handle component, int32_t* row, int32_t* column)
{
    const int32_t rows = row_count(table);
    const int32_t columns = column_count(table);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            TableCellRecord* cell = table_cell_record(table, r, c);
            if (cell != nullptr && cell->component == component) {
                *row = r;
                *column = c;
                return cell;
            }
        }
    return nullptr;
}

int32_t table_locked_columns(db_handle table)
{
    const int32_t locked = int_of(table, ATTR_LOCKED_COLUMNS);
    return locked < column_count(table) ? std::max(locked, 0) : 0;
}

int32_t table_locked_rows(db_handle table)
{
    const int32_t locked = int_of(table, ATTR_LOCKED_ROWS);
    return locked < row_count(table) ? std::max(locked, 0) : 0;
}

int32_t table_position_locked_area(db_handle table, int32_t position)
{
    const int32_t columns = column_count(table);
    if (columns <= 0 || position < 0)
        return 0;
    int32_t area = 0;
    if (position % columns < table_locked_columns(table))
        area |= 2;
    if (position / columns < table_locked_rows(table))
        area |= 1;
    return area;
}

int32_t table_visible_step(db_handle table, int32_t visibility_attribute, int32_t index, int32_t n)
{
    const void* names = nullptr;
    const int32_t count =
        array_of(table, visibility_attribute == ATTR_ROW_VISIBILITIES ? ATTR_ROW_NAMES : ATTR_COLUMN_NAMES, &names);
    const int32_t direction = n < 0 ? -1 : 1;
    int32_t left = n < 0 ? -n : n;
    int32_t reached = index;
    for (int32_t at = index + direction; left > 0 && at >= 0 && at < count; at += direction)
        if (entry_shown(table, visibility_attribute, at)) {
            reached = at;
            --left;
        }
    return reached;
}

int32_t table_visible_row_step(db_handle table, int32_t index, int32_t n)
{
    return table_visible_step(table, ATTR_ROW_VISIBILITIES, index, n);
}

int32_t table_visible_column_step(db_handle table, int32_t index, int32_t n)
{
    return table_visible_step(table, ATTR_COLUMN_VISIBILITIES, index, n);
}

bool table_row_shown(db_handle table, int32_t row)
{
    return entry_shown(table, ATTR_ROW_VISIBILITIES, row);
}

bool table_column_shown(db_handle table, int32_t column)
{
    return entry_shown(table, ATTR_COLUMN_VISIBILITIES, column);
}

int32_t table_visible_rows_before(db_handle table, int32_t row)
{
    const int32_t rows = row_count(table);
    const int32_t end = row < 0 || row > rows ? rows : row;
    int32_t shown = 0;
    for (int32_t r = 0; r < end; ++r)
        if (table_row_shown(table, r))
            ++shown;
    return shown;
}

} // namespace table
