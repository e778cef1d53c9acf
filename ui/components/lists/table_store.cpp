// This module implements the Table's cell store: one growable array of
// TableCellRecords per row, their addresses kept in the _Table pointer
// array, each record owning copies of its label, help text and link; and
// the Labels write that fills the cell labels row by row.
#include <cstring>
#include <vector>

#include "ui/components/lists/internal/table_internal.h"
#include "ui/database/db_handle.h"
#include "ui/database/ui_attr.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/xar.h"

namespace table {

namespace {

constexpr char16_t TAB = u'\t';

// Counts units before the terminator, so text must not be null; the setters below test for that
// first.
template <typename Unit>
size_t length_of(const Unit* text)
{
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}

// A btk_malloc copy of length units and a terminator; null without memory.
template <typename Unit>
Unit* copy_of(const Unit* text, size_t length)
{
    auto* copy = static_cast<Unit*>(btk_malloc((length + 1) * sizeof(Unit)));
    if (copy == nullptr)
        return nullptr;
    // Copies by length and adds its own terminator, so text may be a stretch inside a longer
    // string, as the fields in set_line_labels are.
    std::memcpy(copy, text, length * sizeof(Unit));
    copy[length] = 0;
    return copy;
}

// Null or empty text leaves the field null. The new copy is made before the old text is freed, so
// running out of memory returns -1 with the old text still in place.
template <typename Unit>
int replace_text(Unit** field, const Unit* text, size_t length)
{
    Unit* copy = nullptr;
    if (text != nullptr && length > 0) {
        copy = copy_of(text, length);
        if (copy == nullptr)
            return -1;
    }
    btk_free(*field);
    *field = copy;
    return 0;
}


// The rows of the store as it stands (null and 0 without one).
int32_t store_rows(db_handle table, TableCellRecord* const** rows)
{
    const void* raw = nullptr;
    const int32_t count = array_of(table, ATTR_TABLE, &raw);
    *rows = static_cast<TableCellRecord* const*>(raw);
    return count;
}

// Each row is checked, as every row is an array with its own length. Asking for 0 rows is true
// just when there is no store.
bool store_has_shape(db_handle table, int32_t rows, int32_t columns)
{
    TableCellRecord* const* store = nullptr;
    const int32_t count = store_rows(table, &store);
    if (count != rows)
        return false;
    for (int32_t row = 0; row < count; ++row)
        if (xar_count(&store[row]) != columns)
            return false;
    return true;
}

} // namespace

TableCellRecord table_new_cell(db_handle table)
{
    // Zeroing first leaves the label, help text and link null, which replace_text and
    // table_free_cell_texts take to mean no text.
    TableCellRecord cell{};
    cell.component = DB_HANDLE_ERROR;
    cell.popup_menu = DB_HANDLE_ERROR;
    cell.foreground = -1;
    cell.background = -1;
    cell.flags = CELL_SENSITIVE | CELL_ATTACH_LEFT | CELL_VALID_DRAG_SITE | CELL_INHERIT_POPUP_MENU;
    // The Table's setting is read when the cell is made; the flag then belongs to the cell.
    if (int_of(table, ATTR_TRUNCATE_LABEL) != 0)
        cell.flags |= CELL_TRUNCATE_LABEL;
    return cell;
}

TableCellRecord* table_new_cell_row(db_handle table, int32_t columns)
{
    auto* cells = static_cast<TableCellRecord*>(xar_alloc(0, sizeof(TableCellRecord), 8));
    // The address of cells is passed because resizing may move the array. The count is checked as
    // well, so a row is handed out just with its full length.
    if (cells == nullptr || xar_resize_w_check(&cells, columns) != 0 || xar_count(&cells) != columns) {
        xar_free(&cells);
        return nullptr;
    }
    // One cell is built and copied to every column. This works because its text pointers are null;
    // with real texts the cells would share one allocation and free it repeatedly.
    const TableCellRecord cell = table_new_cell(table);
    for (int32_t column = 0; column < columns; ++column)
        cells[column] = cell;
    return cells;
}

void table_free_cell_texts(TableCellRecord& cell, bool hide)
{
    // The handle is tested for being set and still valid before is_managed asks about it.
    if (hide && cell.component != DB_HANDLE_ERROR && db_is_key_handle(cell.component) == 1 &&
        is_managed(cell.component))
        table_hide_cell_component(cell.component);
    btk_free(cell.label);
    btk_free(cell.help_text);
    btk_free(cell.link);
    // The pointers are cleared because the record may live on, and a later replace_text would
    // otherwise free the same text again.
    cell.label = nullptr;
    cell.help_text = nullptr;
    cell.link = nullptr;
}

void table_free_cell_row(TableCellRecord* row, bool hide)
{
    // The texts go first, since their addresses are held in the array that is freed last.
    for (int32_t column = 0; column < xar_count(&row); ++column)
        table_free_cell_texts(row[column], hide);
    xar_free(&row);
}

void table_free_cell_store(db_handle table, bool hide)
{
    TableCellRecord* const* store = nullptr;
    const int32_t count = store_rows(table, &store);
    if (count == 0)
        return;
    // The addresses are copied out first: emptying _Table frees its array.
    std::vector<TableCellRecord*> rows(store, store + count);
    (void)_ui_attr_modify(table, ATTR_TABLE, nullptr, 0);
    for (TableCellRecord* row : rows)
        table_free_cell_row(row, hide);
}

int table_ensure_cell_store(db_handle table)
{
    const int32_t rows = row_count(table);
    const int32_t columns = column_count(table);
    const bool wanted = rows > 0 && columns > 0;
    // A store that already fits is kept with its cell contents. When the size differs, the whole
    // store is dropped and built anew with default cells, so texts do not survive a change of
    // shape.
    if (wanted ? store_has_shape(table, rows, columns) : store_has_shape(table, 0, 0))
        return 0;
    table_free_cell_store(table);
    if (!wanted)
        return 0;
    std::vector<TableCellRecord*> made;
    made.reserve(static_cast<size_t>(rows));
    for (int32_t row = 0; row < rows; ++row) {
        TableCellRecord* cells = table_new_cell_row(table, columns);
        if (cells == nullptr) {
            // No half-built store is left behind: the rows made so far are freed. The old store is
            // already gone by now, so the Table is left without one.
            for (TableCellRecord* done : made)
                table_free_cell_row(done, false);
            return -1;
        }
        made.push_back(cells);
    }
    // Until this succeeds the rows belong to made; afterwards _Table holds their addresses and
    // table_free_cell_store releases them.
    if (_ui_attr_modify(table, ATTR_TABLE, made.data(), rows) == -1) {
        for (TableCellRecord* done : made)
            table_free_cell_row(done, false);
        return -1;
    }
    return 0;
}

int table_set_cell_text(char16_t** field, const char16_t* text)
{
    return replace_text(field, text, text != nullptr ? length_of(text) : 0);
}

int table_set_cell_link(char** field, const char* link)
{
    return replace_text(field, link, link != nullptr ? std::strlen(link) : 0);
}

namespace {

// One line's labels from text, split at separator: field j labels the
// line's j-th cell (a column of a row, a row of a column); cells past the
// fields, or with empty ones, keep none. 0, or -1 without memory.
int set_line_labels(db_handle table, int32_t line, bool row_line, const char16_t* text, char16_t separator)
{
    const table_cell_store store = table_cells_of(table);
    // A row line has one field per column, a column line one per row.
    const int32_t cells = row_line ? store.column_count : row_count(table);
    int result = 0;
    const char16_t* field = text;
    for (int32_t j = 0; j < cells; ++j) {
        const char16_t* end = field;
        // Stops at the separator or at the end of the text. A null field gives a null end, and the
        // cell's label is cleared.
        while (end != nullptr && *end != 0 && *end != separator)
            ++end;
        TableCellRecord* cell = row_line ? store.at(line, j) : store.at(j, line);
        if (cell != nullptr &&
            replace_text(&cell->label, field, field != nullptr ? static_cast<size_t>(end - field) : 0) != 0)
            result = -1;
        // Once the text runs out, field turns null and the remaining cells lose their labels. With
        // four columns, "a", tab, tab, "c" gives "a", none, "c", none; fields beyond the last cell
        // are ignored.
        field = end != nullptr && *end == separator ? end + 1 : nullptr;
    }
    return result;
}

} // namespace

int table_set_row_labels(db_handle table, int32_t count, const char16_t* const* rows)
{
    const int32_t row_total = row_count(table);
    int result = 0;
    // Rows past the Table's end are skipped, and rows from count on keep their labels. A null rows
    // array clears the labels of the rows covered.
    for (int32_t row = 0; row < count && row < row_total; ++row)
        if (set_line_labels(table, row, true, rows != nullptr ? rows[row] : nullptr, TAB) != 0)
            result = -1;
    return result;
}

int table_set_row_cell_labels(db_handle table, int32_t first, int32_t count, const char16_t* const* texts,
                              bool redraw)
{
    // A range that does not fit entirely is ignored as a whole, not clipped as in
    // table_set_row_labels.
    if (_ui_attr_count(table, ATTR_TABLE) <= 0 || first < 0 || count < 1 || first + count > row_count(table) ||
        texts == nullptr)
        return 0;
    for (int32_t k = 0; k < count; ++k)
        (void)set_line_labels(table, first + k, true, texts[k], TAB);
    if (redraw && table_parts_of(table) != nullptr) {
        int32_t shown_first = 0;
        int32_t shown_last = 0;
        table_visible_row_range(table, &shown_first, &shown_last);
        if (first <= shown_last && first + count - 1 >= shown_first)
            (void)table_update(table, UPDATE_CELLS);
    }
    return 0;
}

int table_set_column_cell_labels(db_handle table, int32_t first, int32_t count, const char16_t* const* texts,
                                 bool redraw)
{
    if (_ui_attr_count(table, ATTR_TABLE) <= 0 || first < 0 || count < 1 || first + count > column_count(table) ||
        texts == nullptr)
        return 0;
    // A column's text is split at line breaks, one line per row, so a tab stays part of the label.
    for (int32_t k = 0; k < count; ++k)
        (void)set_line_labels(table, first + k, false, texts[k], u'\n');
    if (redraw && table_parts_of(table) != nullptr) {
        int32_t shown_first = 0;
        int32_t shown_last = 0;
        table_visible_column_range(table, &shown_first, &shown_last);
        if (first <= shown_last && first + count - 1 >= shown_first)
            (void)table_update(table, UPDATE_CELLS);
    }
    return 0;
}

} // namespace table
