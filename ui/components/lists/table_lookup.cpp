// This module implements the Table's lookups: row and column names to
// indices (with the application's messages for missing and doubled names),
// cells to their records, the effective locking, and the steps over shown
// rows and columns that every hit test and layout step counts with.
#include <algorithm>
#include <cstring>

#include "ui/components/lists/internal/table_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_instances.h"
#include "zarevud/rtlcore/xar.h"

namespace table {

namespace {

table_shown_entries shown_entries(db_handle table, int32_t visibility_attribute)
{
    table_shown_entries entries;
    entries.count = ints_of(table, visibility_attribute, &entries.flags);
    return entries;
}

// Reads the attribute afresh on each call. Loops over many entries should take the
// table_shown_entries once, as table_visible_step does.
bool entry_shown(db_handle table, int32_t visibility_attribute, int32_t index)
{
    return shown_entries(table, visibility_attribute).shown(index);
}

// The texts are format strings: null_name takes the Table's path alone, the other two take the
// path and then the name.
struct name_messages {
    const char* null_name;
    const char* missing;
    const char* present;
};

// A message does not change the result: under MustBeNew a name already present is reported and its
// index still returned, so a caller must test for 0 or more to notice the clash.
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
    // The comparison is exact, null entries are skipped, and of doubled names the first one wins.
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

// Gives null for any position without a record, so callers may pass indices they have not checked.
TableCellRecord* table_cell_store::at(int32_t row, int32_t column) const
{
    if (row < 0 || row >= row_count || column < 0 || column >= column_count)
        return nullptr;
    // The local copy gives xar_count a pointer whose address it can take, as rows holds const
    // pointers.
    TableCellRecord* cells = rows[row];
    // A row shorter than the columns (a store not reshaped yet) has no cell there.
    if (cells == nullptr || column >= xar_count(&cells))
        return nullptr;
    return &cells[column];
}

table_cell_store table_cells_of(db_handle table)
{
    table_cell_store store;
    const void* raw = nullptr;
    // The row count comes from the cell array and the column count from the Table, so the two can
    // disagree for a while; at() checks each row's real length for that reason.
    store.row_count = array_of(table, ATTR_TABLE, &raw);
    store.rows = static_cast<TableCellRecord* const*>(raw);
    store.column_count = column_count(table);
    return store;
}

// Builds the whole store for one cell. A loop should keep one store and call at(), as
// table_find_component_cell does.
TableCellRecord* table_cell_record(db_handle table, int32_t row, int32_t column)
{
    return table_cells_of(table).at(row, column);
}

bool table_has_cell_children(db_handle table)
{
    const db_handle bars[] = {_ui_krn_get_sub_component(table, BAR_HORIZONTAL),
                              _ui_krn_get_sub_component(table, BAR_VERTICAL)};
    // The Table's own scroll bars and private children do not count. A bar that is absent is
    // DB_HANDLE_ERROR, which no child in this loop equals.
    for (db_handle child = db_first_subkey(table); child != DB_HANDLE_ERROR; child = db_next_subkey(table, child))
        if (child != bars[0] && child != bars[1] && !is_private(child))
            return true;
    return false;
}

TableCellRecord* table_find_component_cell(db_handle table, db_handle component, int32_t* row, int32_t* column)
{
    const table_cell_store cells = table_cells_of(table);
    // This count may exceed the rows in the store; at() then gives null and the position is passed
    // over. The row and column are written only when a cell is found.
    const int32_t rows = row_count(table);
    const int32_t columns = cells.column_count;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            TableCellRecord* cell = cells.at(r, c);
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
    // Locking as many columns as there are, or more, locks none instead of being cut down: of 3
    // columns, 2 stays 2, 3 becomes 0 and -1 becomes 0.
    return locked < column_count(table) ? std::max(locked, 0) : 0;
}

int32_t table_locked_rows(db_handle table)
{
    const int32_t locked = int_of(table, ATTR_LOCKED_ROWS);
    return locked < row_count(table) ? std::max(locked, 0) : 0;
}

// Bit 2 marks a locked column and bit 1 a locked row. With 5 columns and one row and one column
// locked, position 0 gives 3, position 3 gives 1, position 5 gives 2 and position 6 gives 0.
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

// Moves over n shown entries, backwards for a negative n, and stops at the last shown one it can
// reach. With rows 0 to 4 and row 3 hidden, 2 steps from row 2 end at row 4. When no shown entry
// lies that way the index comes back as given, even if it is hidden or outside.
int32_t table_visible_step(db_handle table, int32_t visibility_attribute, int32_t index, int32_t n)
{
    const void* names = nullptr;
    // The length is that of the names array; the visibilities may be shorter.
    const int32_t count =
        array_of(table, visibility_attribute == ATTR_ROW_VISIBILITIES ? ATTR_ROW_NAMES : ATTR_COLUMN_NAMES, &names);
    const table_shown_entries entries = shown_entries(table, visibility_attribute);
    const int32_t direction = n < 0 ? -1 : 1;
    int32_t left = n < 0 ? -n : n;
    int32_t reached = index;
    // Every entry shown: the step is a sum, clamped to the ends.
    const int64_t first = int64_t{index} + direction;
    if (left == 0 || first < 0 || first >= count)
        return index;
    // The shortcut needs a flag for every entry. From 8 by 5 among 10 entries it gives 9, and the
    // sum is made in 64 bits so that a large step cannot overflow.
    if (entries.count >= count && std::find(entries.flags, entries.flags + count, 0) == entries.flags + count)
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t{index} + int64_t{direction} * left, 0, count - 1));
    for (int32_t at = index + direction; left > 0 && at >= 0 && at < count; at += direction)
        if (entries.shown(at)) {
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

table_shown_entries table_shown_rows(db_handle table)
{
    return shown_entries(table, ATTR_ROW_VISIBILITIES);
}

table_shown_entries table_shown_columns(db_handle table)
{
    return shown_entries(table, ATTR_COLUMN_VISIBILITIES);
}

int32_t table_visible_rows_before(db_handle table, int32_t row)
{
    const int32_t rows = row_count(table);
    // A negative row, or one past the end, asks for the shown rows of the whole Table.
    const int32_t end = row < 0 || row > rows ? rows : row;
    const table_shown_entries entries = table_shown_rows(table);
    // Rows past the array's end count as shown.
    const int32_t counted = std::min(end, entries.count);
    // Hidden rows are subtracted from the index: row 4 with only row 1 hidden has 3 shown rows
    // before it. Nothing is scanned when there are no flags to read.
    const int32_t hidden =
        counted > 0 ? static_cast<int32_t>(std::count(entries.flags, entries.flags + counted, 0)) : 0;
    return end - hidden;
}

} // namespace table
