// This module implements how a Table takes a new attribute value: the
// checks made before it is stored (table_validate), the modify method with
// its reports, the reactions once a value is stored, the reset of the
// per-row and per-column arrays when the names are replaced, and the
// colours and frame of a new style.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/frames/internal/frame_refresh.h"
#include "ui/components/lists/internal/index_set.h"
#include "ui/components/items/internal/item_text.h"
#include "ui/components/lists/internal/table_internal.h"
#include "ui/components/lists/table.h"
#include "ui/database/db_value.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_instances.h"

namespace table {

namespace {

const char* name_of(db_handle table, int32_t attribute)
{
    return _ui_krn_attr_name(table, attribute);
}

// ---- Validation ------------------------------------------------------------------------------------

// An array with one element per row (column), or none where empty_allowed.
int check_count(db_handle table, int32_t attribute, int32_t count, int32_t master, bool empty_allowed)
{
    // master picks the count to compare with: ATTR_ROW_NAMES means the rows, anything else the
    // columns. In a Table of 4 rows, 4 row labels pass, 3 are refused, and 0 pass only where
    // empty_allowed is set.
    const int32_t wanted = master == ATTR_ROW_NAMES ? row_count(table) : column_count(table);
    if (count == wanted || (empty_allowed && count == 0))
        return 0;
    uimsg_error(UIMSG_APPLICATION, "Number of: %s, does not match number of: %s, modifying Table: %s",
                name_of(table, attribute), name_of(table, master), path(table));
    return -1;
}

// Every element that is neither the content width nor 0..512 is reported.
int check_column_widths(db_handle table, int32_t attribute, const void* value, int32_t count)
{
    const auto* widths = static_cast<const int32_t*>(value);
    int result = 0;
    // A null array passes without a look, since the loop ends at once. The length is not judged
    // here; table_validate has already compared it with the number of columns.
    for (int32_t i = 0; widths != nullptr && i < count; ++i) {
        // CONTENT_WIDTH is a marker below 0, so it has to be let through before the range test
        // would refuse it.
        if (widths[i] == CONTENT_WIDTH)
            continue;
        if (widths[i] < 0) {
            uimsg_error(UIMSG_APPLICATION, "%s [%d] must be >= 0, modifying Table: %s", name_of(table, attribute),
                        i, path(table));
            result = -1;
        } else if (widths[i] > WIDTH_LIMIT) {
            uimsg_error(UIMSG_APPLICATION, "%s [%d] must be <= %d, modifying Table: %s", name_of(table, attribute),
                        i, WIDTH_LIMIT, path(table));
            result = -1;
        }
    }
    return result;
}

// The default makes no exception for CONTENT_WIDTH, unlike the elements of the width array: the
// value must lie in 0..WIDTH_LIMIT, both ends included.
int check_default_width(db_handle table, int32_t attribute, int32_t width)
{
    if (width < 0) {
        uimsg_error(UIMSG_APPLICATION, "%s must be >= 0, modifying Table: %s", name_of(table, attribute),
                    path(table));
        return -1;
    }
    if (width > WIDTH_LIMIT) {
        uimsg_error(UIMSG_APPLICATION, "%s must be <= %d, modifying Table: %s", name_of(table, attribute),
                    WIDTH_LIMIT, path(table));
        return -1;
    }
    return 0;
}

// Empty names are names; a missing one is reported, each of them.
int check_names(db_handle table, int32_t attribute, const void* value, int32_t count)
{
    const auto* names = static_cast<const char* const*>(value);
    int result = 0;
    for (int32_t i = 0; i < count; ++i) {
        // A null array with a count above 0 is treated as that many missing names, so each index
        // gets its own message. A count of 0 passes and leaves the Table without rows or columns.
        if (names != nullptr && names[i] != nullptr)
            continue;
        uimsg_error(UIMSG_APPLICATION, "%s [%d] is NULL, modifying Table: %s", name_of(table, attribute), i,
                    path(table));
        result = -1;
    }
    return result;
}

// What a selection of count lines (or cells) may hold under the policy; the
// kind's word opens the message ("Rows are", "Table is").
int check_policy_count(int32_t policy, int32_t count, const char* subject)
{
    // Any policy other than the first two gets the browse name here. The name is used only after a
    // refusal, and only the three policies named can refuse, so a further policy never appears
    // under a wrong name.
    const char* const policy_name = policy == UI_NO_SELECT       ? "UI_NO_SELECT"
                                    : policy == UI_SINGLE_SELECT ? "UI_SINGLE_SELECT"
                                                                 : "UI_BROWSE_SELECT";
    // UI_NO_SELECT takes 0 selections, UI_SINGLE_SELECT 0 or 1, and UI_BROWSE_SELECT exactly 1, so
    // clearing a browse selection is refused just as setting 2 is. Any other policy passes with
    // any count, and the callers then compare it with what the Table holds.
    const bool refused = (policy == UI_NO_SELECT && count > 0) || (policy == UI_SINGLE_SELECT && count > 1) ||
                         (policy == UI_BROWSE_SELECT && count != 1);
    if (!refused)
        return 0;
    uimsg_error(UIMSG_APPLICATION,
                policy == UI_BROWSE_SELECT ? "%s %s but trying to set %d selections"
                                           : "%s %s, but trying to set %d selections",
                subject, policy_name, count);
    return -1;
}

// The tests run from the policy to the number of lines to the single names, and the first failure
// ends them with one message. Nothing has been stored at this point, so a refusal leaves the old
// selection in place.
int check_line_selection(db_handle table, bool rows, const void* value, int32_t count)
{
    const int32_t policy = int_of(table, rows ? ATTR_ROW_SELECTION_POLICY : ATTR_COLUMN_SELECTION_POLICY);
    if (check_policy_count(policy, count, rows ? "Rows are" : "Columns are") != 0)
        return -1;
    const int32_t lines = rows ? row_count(table) : column_count(table);
    // Names are not compared with each other, but more names than lines must contain a repeat or
    // an unknown one. With 3 rows, 4 names are refused here without any lookup.
    if (count > lines) {
        uimsg_error(UIMSG_APPLICATION, "Table has %d %s, but trying to set %d selections", lines,
                    rows ? "rows" : "columns", count);
        return -1;
    }
    const auto* names = static_cast<const char* const*>(value);
    const int32_t master = rows ? ATTR_ROW_NAMES : ATTR_COLUMN_NAMES;
    for (int32_t i = 0; i < count; ++i) {
        // A null array reads as a null name at index 0, so a count of 2 without an array fails in
        // the first turn. With a count of 0 the loop does not run, and clearing the selection
        // passes if the policy allowed it.
        const char* name = names != nullptr ? names[i] : nullptr;
        if (name == nullptr) {
            uimsg_error(UIMSG_APPLICATION, "%s name %d is NULL in Table %s", rows ? "Row" : "Column", i, path(table));
            return -1;
        }
        if (table_name_index(table, master, name) < 0) {
            uimsg_error(UIMSG_APPLICATION, "Did not find %s <%s> in Table %s", rows ? "row" : "column", name,
                        path(table));
            return -1;
        }
    }
    return 0;
}

int check_cell_selection(db_handle table, const void* value, int32_t count)
{
    // The value is a flat list of row name, column name, row name, column name, so an odd count
    // would leave half a pair. Two cells come as 4 strings: elements 0 and 1 name the first cell,
    // 2 and 3 the second.
    if (count % 2 != 0) {
        uimsg_error(UIMSG_APPLICATION, "Must set Table selections in row-column pairs");
        return -1;
    }
    const int32_t pairs = count / 2;
    const int32_t policy = int_of(table, ATTR_SELECTION_POLICY);
    if (check_policy_count(policy, pairs, "Table is") != 0)
        return -1;
    // The product is taken in 64 bits, since 70,000 rows by 70,000 columns make 4,900,000,000
    // cells, more than an int32_t holds. The cast in the message below loses nothing: it is
    // reached only when cells is smaller than pairs, which is itself an int32_t.
    const int64_t cells = int64_t{row_count(table)} * column_count(table);
    if (cells < pairs) {
        uimsg_error(UIMSG_APPLICATION, "Table has %d items, but trying to set %d selections",
                    static_cast<int32_t>(cells), pairs);
        return -1;
    }
    const auto* names = static_cast<const char* const*>(value);
    for (int32_t p = 0; p < pairs; ++p) {
        // p counts pairs, not strings, and the messages give the pair's number: a null at element
        // 5 is the column of pair 2 and is reported as column name 2.
        const char* row = names != nullptr ? names[2 * p] : nullptr;
        const char* column = names != nullptr ? names[2 * p + 1] : nullptr;
        if (row == nullptr) {
            uimsg_error(UIMSG_APPLICATION, "Row name %d is NULL in Table %s", p, path(table));
            return -1;
        }
        if (column == nullptr) {
            uimsg_error(UIMSG_APPLICATION, "Column name %d is NULL in Table %s", p, path(table));
            return -1;
        }
        if (table_name_index(table, ATTR_ROW_NAMES, row) < 0) {
            uimsg_error(UIMSG_APPLICATION, "Did not find row <%s> in Table %s", row, path(table));
            return -1;
        }
        if (table_name_index(table, ATTR_COLUMN_NAMES, column) < 0) {
            uimsg_error(UIMSG_APPLICATION, "Did not find column <%s> in Table %s", column, path(table));
            return -1;
        }
    }
    return 0;
}

// New names take every cell with them: the components shown in cells leave
// sight (keeping their sizes) and the store goes; the reaction to the names
// makes a store of empty cells.
void discard_cells(db_handle table)
{
    // Called while the old names are still stored, so the store is released before the row and
    // column counts change. The new store is made later, by table_ensure_cell_store in
    // table_reset_line_arrays.
    table_free_cell_store(table, true);
}

// ---- Reactions ------------------------------------------------------------------------------------

bool has_cells(db_handle table)
{
    return row_count(table) > 0 && column_count(table) > 0;
}

// T must be the element type the attribute holds, which is why callers spell it out: int32_t for
// flags, widths and colours, a text pointer for labels.
template <typename T>
void fill(db_handle table, int32_t attribute, int32_t count, T value)
{
    // A negative count gives an empty vector; cast directly to size_t it would ask for a huge one.
    // The array lives only until this function returns.
    const std::vector<T> values(static_cast<size_t>(std::max(0, count)), value);
    (void)_ui_attr_modify(table, attribute, values.data(), count);
}

// Clears one attribute and nothing else. A selection is kept both as names and as indices, so
// whoever clears one form has to clear or sync the other as well.
void empty(db_handle table, int32_t attribute)
{
    (void)_ui_attr_modify(table, attribute, nullptr, 0);
}

bool is_empty(db_handle table, int32_t attribute)
{
    // A count of 0 or less is taken as empty, so table_reset_line_arrays fills an attribute with
    // defaults in either case.
    const void* elements = nullptr;
    return array_of(table, attribute, &elements) <= 0;
}

// Widths, row height and positions measured again, then laid out.
void lay_out_again(db_handle table)
{
    (void)table_compute_column_widths(table, true);
    (void)table_row_geometry(table, true);
    (void)table_header_sizes(table);
    (void)table_visible_area(table);
    (void)table_update(table, UPDATE_LAYOUT);
}

// which is the id of the scroll bar among the sub-components. A bar the Table does not have is
// skipped, and one already in the wanted state is not modified again.
void set_bar_sensitivity(db_handle table, int32_t which, bool wanted)
{
    const db_handle bar = _ui_krn_get_sub_component(table, which);
    if (bar != DB_HANDLE_ERROR && sensitive(bar) != wanted)
        (void)_ui_krn_class_modify(bar, ATTR_SENSITIVE, db_int_data(wanted ? 1 : 0), 1);
}

// The cell a browse Table selects by itself: the first sensitive one, rows
// first, else the corner cell.
int32_t default_cell(db_handle table, int32_t* row, int32_t* column)
{
    // The caller must make sure there is at least one cell, as cell_policy_changed does with
    // has_cells. When no sensitive cell is found both outputs are set to 0, so they hold a valid
    // position whatever the search left in them.
    if (table_first_sensitive_cell(table, row, column) < 0) {
        *row = 0;
        *column = 0;
    }
    return cell_position(*row, *column, column_count(table));
}

// Sets the cell selection to what the policy starts with: browse must hold one cell, so the
// default cell is stored, and every other policy starts with none. An earlier selection is dropped
// even if the new policy would allow it. The names are written first and table_sync_selected_items
// then derives the indices from them. names_changed runs this too, since pairs of old names no
// longer fit.
void cell_policy_changed(db_handle table)
{
    (void)_ui_attr_modify_int(table, ATTR_MIXED_VALUE, 0);
    const bool cells = has_cells(table);
    int32_t row = 0;
    int32_t column = 0;
    // The default cell is worked out under every policy, because the focus goes there even when
    // nothing is selected. The -1 of a Table without cells is not passed on: the focus call below
    // also asks for cells.
    const int32_t cell = cells ? default_cell(table, &row, &column) : -1;
    if (cells && int_of(table, ATTR_SELECTION_POLICY) == UI_BROWSE_SELECT) {
        const char* const* rows = nullptr;
        const char* const* columns = nullptr;
        (void)texts_of(table, ATTR_ROW_NAMES, &rows);
        (void)texts_of(table, ATTR_COLUMN_NAMES, &columns);
        // Row name first, then column name, the order check_cell_selection reads. Indexing both
        // arrays relies on cells being true, so that neither is empty.
        const char* pair[] = {rows[row], columns[column]};
        (void)_ui_attr_modify(table, ATTR_SELECTED_NAMES, pair, 2);
    } else {
        empty(table, ATTR_SELECTED_NAMES);
        // A Table without rows goes back to its own help text.
        if (row_count(table) == 0)
            (void)_ui_attr_modify(table, ATTR_HELP_TEXT, wide_text_or_null(table, ATTR_DEFAULT_HELP_TEXT), 1);
    }
    (void)table_sync_selected_items(table);
    if (cells && is_managed(table))
        (void)table_set_focus_cell(table, cell, true, false);
}

void line_policy_changed(db_handle table, bool rows)
{
    const int32_t lines = rows ? row_count(table) : column_count(table);
    const int32_t policy = int_of(table, rows ? ATTR_ROW_SELECTION_POLICY : ATTR_COLUMN_SELECTION_POLICY);
    const int32_t names_attribute = rows ? ATTR_SELECTED_ROW_NAMES : ATTR_SELECTED_COLUMN_NAMES;
    if (lines > 0 && policy == UI_BROWSE_SELECT) {
        // The whole name array is fetched but stored with a count of 1, so only its first name
        // becomes the selection. The test for lines above 0 makes sure there is one.
        const char* const* names = nullptr;
        (void)texts_of(table, rows ? ATTR_ROW_NAMES : ATTR_COLUMN_NAMES, &names);
        (void)_ui_attr_modify(table, names_attribute, names, 1);
    } else {
        empty(table, names_attribute);
    }
    (void)(rows ? table_sync_selected_rows(table) : table_sync_selected_columns(table));
    if (lines > 0 && is_managed(table))
        (void)(rows ? table_focus_row(table, 0, false) : table_set_focus_column(table, 0, false));
}

// _SelectedNames: only the pairs of existing cells stay, in cell order; a
// managed Table anchors and focuses the last one.
void selected_names_changed(db_handle table)
{
    (void)_ui_attr_modify_int(table, ATTR_MIXED_VALUE, 0);
    (void)table_sync_selected_items(table);
    (void)table_sync_selected_names(table);
    // Read only after both syncs. The first derives the indices from the new names, the second
    // writes the names again from those indices, which drops pairs without a cell. In the opposite
    // order the old indices would overwrite the names just set.
    const index_set selected = read_index_set(table, ATTR_SELECTED_ITEMS);
    if (is_managed(table) && !selected.empty()) {
        (void)_ui_attr_modify_int(table, ATTR_SEL_ANCHOR_POS, selected.back());
        empty(table, ATTR_INIT_SELECTED_ITEMS);
        (void)table_set_focus_cell(table, selected.back(), true, false);
    }
    (void)table_update(table, UPDATE_CELLS);
}

// _SelectedRowNames (_SelectedColumnNames) kept to existing lines; a
// managed Table anchors and focuses the last.
void selected_lines_changed(db_handle table, bool rows)
{
    (void)(rows ? table_sync_selected_rows(table) : table_sync_selected_columns(table));
    (void)(rows ? table_sync_selected_row_names(table) : table_sync_selected_column_names(table));
    // As with cells, the names give the indices and the indices give the names again before the
    // set is read, so it holds existing lines only. An empty set leaves anchor and focus where
    // they were.
    const index_set selected = read_index_set(table, rows ? ATTR_SELECTED_ROWS : ATTR_SELECTED_COLUMNS);
    int32_t flags = rows ? UPDATE_ROW_HEADERS : UPDATE_COLUMN_HEADERS;
    if (is_managed(table) && !selected.empty()) {
        (void)_ui_attr_modify_int(table, rows ? ATTR_SEL_ANCHOR_ROW : ATTR_SEL_ANCHOR_COLUMN, selected.back());
        empty(table, rows ? ATTR_INIT_SELECTED_ROWS : ATTR_INIT_SELECTED_COLUMNS);
        // A result other than 0 from the focus call adds the cells to the repaint. Otherwise only
        // the headers of the lines concerned are redrawn.
        if ((rows ? table_focus_row(table, selected.back(), false)
                  : table_set_focus_column(table, selected.back(), false)) != 0)
            flags |= UPDATE_CELLS;
    }
    (void)table_update(table, flags);
}

// The order matters. table_reset_line_arrays first gives the arrays their new length and makes an
// empty cell store, then a managed Table is measured from them, and the selections are set last.
// Set earlier, a browse selection would be emptied again by the reset.
void names_changed(db_handle table, int32_t attribute)
{
    (void)table_reset_line_arrays(table, attribute);
    // These entries belong to the old columns. They are cleared before the widths are computed
    // below, so nothing is carried over to a new column that happens to have the same index.
    if (attribute == ATTR_COLUMN_NAMES)
        empty(table, ATTR_INIT_COLUMN_WIDTHS);
    if (is_managed(table)) {
        (void)table_compute_column_widths(table, true);
        (void)table_row_geometry(table, true);
        (void)table_visible_area(table);
    }
    // New names on either axis replace all cells, so the cell selection is always set anew. The
    // line selection is set anew only for the axis whose names changed; the selected columns
    // outlast a change of rows.
    cell_policy_changed(table);
    line_policy_changed(table, attribute == ATTR_ROW_NAMES);
}

// Labels switch the headers on and off. Storing 3 labels in a Table of 3 rows shows the row
// headers; storing none lets table_reset_line_arrays hide them and put 3 blank labels in the
// array, so that it still has one entry per row.
void header_labels_changed(db_handle table, int32_t attribute)
{
    const bool rows = attribute == ATTR_ROW_LABELS;
    const int32_t shown = rows ? ATTR_TABLE_ROW_HEADERS : ATTR_TABLE_COLUMN_HEADERS;
    if (is_empty(table, attribute))
        (void)table_reset_line_arrays(table, attribute);
    else
        (void)_ui_attr_modify_int(table, shown, 1);
    if (is_managed(table)) {
        (void)table_row_geometry(table, true);
        (void)table_compute_column_widths(table, true);
        (void)table_header_sizes(table);
        (void)table_visible_area(table);
    }
    (void)table_update(table, UPDATE_LAYOUT);
}

void visible_rows_changed(db_handle table)
{
    if (!is_managed(table))
        return;
    // Only the preferred height is taken over; the width and the least sizes are filled in but not
    // used. The height is stored before the visible area is computed and before the resize is
    // notified, since both steps should meet the new size.
    ui_size preferred{0, 0};
    ui_size least{0, 0};
    (void)table_natural_sizes(table, &preferred, &least);
    (void)_ui_attr_modify_int(table, ATTR_HEIGHT, preferred.height);
    (void)table_visible_area(table);
    (void)_ui_krn_child_resized_notify(table);
    (void)table_update(table, UPDATE_LAYOUT);
}

} // namespace

// Returns 0 to let table_modify go on, or -1 after reporting the reason. Counts are compared with
// the Table as it stands, so names have to be set before the labels, widths and colours that go
// with them. An attribute without a case passes unchecked.
int table_validate(db_handle table, int32_t attribute, const void* value, int32_t count)
{
    switch (attribute) {
    case ATTR_ROWS:
    case ATTR_COLUMNS:
    case ATTR_VISIBLE_ROWS:
    case ATTR_ATTACH_LEFT:
    case ATTR_ATTACH_RIGHT:
    case ATTR_ATTACH_TOP:
    case ATTR_ATTACH_BOTTOM:
        // These attributes are free until the Table is managed and after that only if it is
        // resizeable. ATTR_ROWS is listed for direct callers; table_modify has already turned it
        // into ATTR_VISIBLE_ROWS.
        if (!is_managed(table) || int_of(table, ATTR_RESIZEABLE) != 0)
            return 0;
        uimsg_error(UIMSG_APPLICATION, "Cannot modify %s after managing Table: %s", name_of(table, attribute),
                    path(table));
        return -1;
    case ATTR_ROW_LABELS:
    case ATTR_ROW_VISIBILITIES:
    case ATTR_ROW_FOREGROUND_COLORS:
    case ATTR_ROW_BACKGROUND_COLORS:
    case ATTR_LABELS:
        return check_count(table, attribute, count, ATTR_ROW_NAMES, true);
    case ATTR_COLUMN_LABELS:
    case ATTR_COLUMN_VISIBILITIES:
    case ATTR_COLUMN_FOREGROUND_COLORS:
    case ATTR_COLUMN_BACKGROUND_COLORS:
        return check_count(table, attribute, count, ATTR_COLUMN_NAMES, true);
    case ATTR_COLUMN_WIDTHS:
        // The count comes first, so an array of the wrong length yields one message about its
        // length and none about single widths.
        if (check_count(table, attribute, count, ATTR_COLUMN_NAMES, false) != 0)
            return -1;
        return check_column_widths(table, attribute, value, count);
    // These arrays, like the widths, cannot be emptied: a Table of 3 columns takes exactly 3
    // elements. Labels, visibilities and colours do accept an empty array.
    case ATTR_COLUMN_RESIZINGS:
    case ATTR_COLUMN_RESIZABLES:
        return check_count(table, attribute, count, ATTR_COLUMN_NAMES, false);
    case ATTR_DEFAULT_COLUMN_WIDTH:
        return check_default_width(table, attribute, integer_of(value));
    case ATTR_ROW_NAMES:
    case ATTR_COLUMN_NAMES:
        if (check_names(table, attribute, value, count) != 0)
            return -1;
        // Checking names has a side effect: once they pass, the old cells are gone before the new
        // names are stored. Refused names leave the cells alone. Do not call table_validate merely
        // to try out names.
        discard_cells(table);
        return 0;
    case ATTR_VIEWABLE_NAMES:
        uimsg_error(UIMSG_APPLICATION, "Cannot modify attribute <%s>", name_of(table, attribute));
        return -1;
    case ATTR_SELECTED_NAMES:
        return check_cell_selection(table, value, count);
    case ATTR_SELECTED_ROW_NAMES:
    case ATTR_SELECTED_COLUMN_NAMES:
        return check_line_selection(table, attribute == ATTR_SELECTED_ROW_NAMES, value, count);
    default:
        return 0;
    }
}

// Brings the per-line arrays back in step with the names, and which decides how far. A names
// attribute rebuilds all arrays of its axis, a labels attribute fills only the empty ones of its
// axis, and any other value fills the empty ones of both axes. Arrays that are kept are not
// resized, so replaced names must come in as a names attribute.
int table_reset_line_arrays(db_handle table, int32_t which)
{
    table_kept_rows_changed(table);
    const int32_t rows = row_count(table);
    const int32_t columns = column_count(table);
    if (which != ATTR_COLUMN_NAMES && which != ATTR_COLUMN_LABELS) {
        // With new names even an array of the right length is replaced: the third colour belonged
        // to the old third row, not to whichever row is third now.
        const bool full = which == ATTR_ROW_NAMES;
        // Blank labels keep the array at one entry per row while the flag set to 0 hides the
        // headers. Whether headers show is therefore told by the flag, not by the length of the
        // label array.
        if (full || is_empty(table, ATTR_ROW_LABELS)) {
            fill<const char16_t*>(table, ATTR_ROW_LABELS, rows, u"");
            (void)_ui_attr_modify_int(table, ATTR_TABLE_ROW_HEADERS, 0);
        } else {
            (void)_ui_attr_modify_int(table, ATTR_TABLE_ROW_HEADERS, 1);
        }
        if (full || is_empty(table, ATTR_ROW_VISIBILITIES))
            fill<int32_t>(table, ATTR_ROW_VISIBILITIES, rows, 1);
        // -1 is the entry for a line without a colour of its own; modify_color reads it that way
        // for columns.
        for (int32_t colours : std::initializer_list<int32_t>{ATTR_ROW_FOREGROUND_COLORS, ATTR_ROW_BACKGROUND_COLORS})
            if (full || is_empty(table, colours))
                fill<int32_t>(table, colours, rows, -1);
        // Old indices mean nothing among new rows. Anchor and focus return to row 0, and the names
        // and indices of the selection are emptied together so that they cannot disagree. Under
        // browse, line_policy_changed then selects the first row.
        if (full) {
            const int32_t attributes[] = {ATTR_SEL_ANCHOR_ROW, ATTR_FOCUS_ROW};
            const int32_t values[] = {0, 0};
            (void)_ui_attr_modify_ints(table, attributes, values, 2);
            for (int32_t selection : std::initializer_list<int32_t>{ATTR_SELECTED_ROW_NAMES, ATTR_SELECTED_ROWS, ATTR_INIT_SELECTED_ROWS})
                empty(table, selection);
        }
    }
    if (which != ATTR_ROW_NAMES && which != ATTR_ROW_LABELS) {
        const bool full = which == ATTR_COLUMN_NAMES;
        if (full || is_empty(table, ATTR_COLUMN_LABELS)) {
            fill<const char16_t*>(table, ATTR_COLUMN_LABELS, columns, u"");
            (void)_ui_attr_modify_int(table, ATTR_TABLE_COLUMN_HEADERS, 0);
        } else {
            (void)_ui_attr_modify_int(table, ATTR_TABLE_COLUMN_HEADERS, 1);
        }
        if (full || is_empty(table, ATTR_COLUMN_VISIBILITIES))
            fill<int32_t>(table, ATTR_COLUMN_VISIBILITIES, columns, 1);
        for (int32_t colours : std::initializer_list<int32_t>{ATTR_COLUMN_FOREGROUND_COLORS, ATTR_COLUMN_BACKGROUND_COLORS})
            if (full || is_empty(table, colours))
                fill<int32_t>(table, colours, columns, -1);
        // A change of labels must not touch the widths, because the clamp below would turn a
        // stored content width into 0.
        if (which != ATTR_COLUMN_LABELS) {
            // The clamped default is written back, so a value that did not come through
            // check_default_width ends up in range too: -5 becomes 0, and anything above
            // WIDTH_LIMIT becomes WIDTH_LIMIT.
            const int32_t width = std::clamp(int_of(table, ATTR_DEFAULT_COLUMN_WIDTH), 0, WIDTH_LIMIT);
            (void)_ui_attr_modify_int(table, ATTR_DEFAULT_COLUMN_WIDTH, width);
            if (full || is_empty(table, ATTR_COLUMN_WIDTHS)) {
                fill<int32_t>(table, ATTR_COLUMN_WIDTHS, columns, width);
            } else {
                // A stored content width becomes 0 here: resources may
                // count on it.
                index_set widths = read_index_set(table, ATTR_COLUMN_WIDTHS);
                for (int32_t& element : widths)
                    element = std::clamp(element, 0, WIDTH_LIMIT);
                (void)write_index_set(table, ATTR_COLUMN_WIDTHS, widths);
            }
        }
        // The fill values here and for the resizable flags, 0 and 1, are also what
        // table_column_vinquire falls back on for a column without an entry.
        if (full || is_empty(table, ATTR_COLUMN_RESIZINGS))
            fill<int32_t>(table, ATTR_COLUMN_RESIZINGS, columns, 0);
        if (full || is_empty(table, ATTR_COLUMN_RESIZABLES))
            fill<int32_t>(table, ATTR_COLUMN_RESIZABLES, columns, 1);
        if (full) {
            // Help texts, arrows and menus are optional arrays, so they are emptied and not
            // filled. They come back when a column is first given such a value; modify_help_text
            // and its like avoid creating them for an empty one.
            for (int32_t per_column : std::initializer_list<int32_t>{ATTR_COLUMN_HELP_TEXT, ATTR_COLUMN_SORT_ARROWS, ATTR_COLUMN_POPUP_MENUS, ATTR_COLUMN_CHILD_MENUS,
                  ATTR_SELECTED_COLUMN_NAMES, ATTR_SELECTED_COLUMNS, ATTR_INIT_SELECTED_COLUMNS})
                empty(table, per_column);
            const int32_t attributes[] = {ATTR_SEL_ANCHOR_COLUMN, ATTR_FOCUS_COLUMN};
            const int32_t values[] = {0, 0};
            (void)_ui_attr_modify_ints(table, attributes, values, 2);
        }
    }
    // Asked before table_ensure_cell_store makes the store. Asked afterwards, a store just made
    // would look like an old one, and the positions below would keep pointing at cells that are
    // gone.
    const bool had_no_cells = is_empty(table, ATTR_TABLE);
    (void)table_ensure_cell_store(table);
    // Fresh cells have no selection, focus or drag position. A Table whose cells survived, as
    // after a change of labels, keeps all of these. The two arrays are matched by position: only
    // ATTR_LAST_ENTERED_ITEM_ID gets -1, the others 0.
    if (had_no_cells) {
        const int32_t attributes[] = {ATTR_SEL_ANCHOR_POS, ATTR_FOCUS_ITEM, ATTR_DRAG_ITEM_INDEX,
                                      ATTR_DROP_ITEM_INDEX, ATTR_LAST_ENTERED_ITEM_ID};
        const int32_t values[] = {0, 0, 0, 0, -1};
        (void)_ui_attr_modify_ints(table, attributes, values, 5);
        for (int32_t selection : std::initializer_list<int32_t>{ATTR_SELECTED_NAMES, ATTR_SELECTED_ITEMS, ATTR_INIT_SELECTED_ITEMS})
            empty(table, selection);
    }
    (void)table_header_sizes(table);
    return 0;
}

// Runs once the new value is stored and reads it back from the Table, which is why it takes no
// value. table_modify calls it for whole attributes; the column functions call it after changing
// one element. It returns 0 except for ATTR_VISIBLE and ATTR_MAPPED, which pass on the result of
// their own handler.
int table_post_modify(db_handle table, int32_t attribute)
{
    const bool managed = is_managed(table);
    switch (attribute) {
    case ATTR_LABEL:
        // Only a Table without rows repaints for its label; with rows, storing the value is
        // enough.
        if (row_count(table) == 0)
            (void)table_update(table, UPDATE_CELLS);
        break;
    case ATTR_VISIBLE:
    case ATTR_MAPPED:
        return _ui_visible_post_modify(table, attribute);
    case ATTR_SENSITIVE: {
        const bool on = sensitive(table);
        // A bar follows the Table's sensitivity, but it stays insensitive while its end position
        // is 0, even in a sensitive Table.
        set_bar_sensitivity(table, BAR_HORIZONTAL, on && int_of(table, ATTR_RIGHT_POS) > 0);
        set_bar_sensitivity(table, BAR_VERTICAL, on && int_of(table, ATTR_BOTTOM_POS) > 0);
        (void)table_update(table, UPDATE_ALL);
        break;
    }
    case ATTR_AUTO_HIGHLIGHT:
        (void)table_update(table, UPDATE_ALL);
        break;
    case ATTR_ROW_FOREGROUND_COLORS:
    case ATTR_ROW_BACKGROUND_COLORS:
    case ATTR_COLUMN_FOREGROUND_COLORS:
    case ATTR_COLUMN_BACKGROUND_COLORS:
    case ATTR_SELECTION_VISIBLE:
    case ATTR_AUTO_SENSITIVE:
        if (managed)
            (void)table_update(table, UPDATE_CELLS);
        break;
    case ATTR_VISIBLE_ROWS:
        visible_rows_changed(table);
        break;
    case ATTR_REDRAW:
        (void)table_update(table, UPDATE_LAYOUT);
        break;
    // The text just set also becomes the default, which cell_policy_changed puts back when there
    // are no rows.
    case ATTR_HELP_TEXT:
        (void)_ui_attr_modify(table, ATTR_DEFAULT_HELP_TEXT, wide_text_or_null(table, ATTR_HELP_TEXT), 1);
        break;
    case ATTR_SELECTED_NAMES:
        selected_names_changed(table);
        break;
    // The style refresh stores the new frame and menu width first, so the layout update that
    // follows works with them.
    case ATTR_STYLE_AWARE:
    case ATTR_STYLE:
        (void)table_refresh_colors(table, REFRESH_STYLE);
        (void)table_update(table, UPDATE_LAYOUT);
        break;
    case ATTR_ALIGNMENT:
        (void)table_update(table, UPDATE_COLUMN_HEADERS | UPDATE_ROW_HEADERS);
        break;
    case ATTR_MIXED_VALUE:
        // A mixed value and a selection exclude each other. Setting 1 empties the selection here,
        // and setting names clears the flag in selected_names_changed. Any other value leaves the
        // selection as it is.
        if (int_of(table, ATTR_MIXED_VALUE) == 1) {
            empty(table, ATTR_SELECTED_NAMES);
            (void)table_sync_selected_items(table);
        }
        (void)table_update(table, UPDATE_CELLS);
        break;
    case ATTR_SCROLL_BAR_POSITION:
    case ATTR_SCROLL_BARS_WHEN_NEEDED:
        if (managed) {
            (void)table_make_scroll_bars(table, true);
            (void)table_visible_area(table);
            (void)table_update(table, UPDATE_LAYOUT);
        }
        break;
    case ATTR_SYMBOL_IMAGES:
    case ATTR_TOKEN_START:
    case ATTR_TOKEN_END:
    case ATTR_FONT_NAME:
    case ATTR_FONT_STYLE:
    case ATTR_FONT_SIZE:
    case ATTR_FONT_CLASS:
    case ATTR_RICH_TEXT:
        // What the rows are drawn in sets their height: measured afresh.
        (void)_ui_attr_modify_int(table, ATTR_LIST_ITEM_HEIGHT, 0);
        if (managed)
            lay_out_again(table);
        break;
    case ATTR_LOCKED_COLUMNS:
    case ATTR_LOCKED_ROWS:
    case ATTR_ROW_VISIBILITIES:
    case ATTR_COLUMN_VISIBILITIES:
        if (managed)
            lay_out_again(table);
        break;
    case ATTR_ROW_NAMES:
    case ATTR_COLUMN_NAMES:
        names_changed(table, attribute);
        (void)table_update(table, UPDATE_LAYOUT);
        break;
    case ATTR_SELECTION_POLICY:
        cell_policy_changed(table);
        (void)table_update(table, UPDATE_LAYOUT);
        break;
    case ATTR_ROW_SELECTION_POLICY:
    case ATTR_COLUMN_SELECTION_POLICY:
        line_policy_changed(table, attribute == ATTR_ROW_SELECTION_POLICY);
        (void)table_update(table, UPDATE_LAYOUT);
        break;
    case ATTR_ROW_LABELS:
    case ATTR_COLUMN_LABELS:
        header_labels_changed(table, attribute);
        break;
    case ATTR_COLUMN_WIDTHS:
    case ATTR_COLUMN_RESIZINGS:
        // Cleared even for an unmanaged Table, so that widths derived from the earlier values are
        // not used when it is laid out later.
        empty(table, ATTR_INIT_COLUMN_WIDTHS);
        if (managed)
            lay_out_again(table);
        break;
    case ATTR_SHOW_GRID:
        (void)table_update(table, UPDATE_ALL);
        break;
    case ATTR_SELECTED_COLUMN_NAMES:
    case ATTR_SELECTED_ROW_NAMES:
        selected_lines_changed(table, attribute == ATTR_SELECTED_ROW_NAMES);
        break;
    default:
        break;
    }
    return 0;
}

// Serves a change that is already in place: it neither checks nor stores a value, but notifies at
// class level and then runs the same reactions as table_modify. Only the result of the reactions
// is returned.
int table_modify_notify(db_handle table, int32_t attribute)
{
    (void)_ui_genclass_modify_notify(table, attribute, table_platform_notify);
    return table_post_modify(table, attribute);
}

// Goes through four steps: check, store, react, and pass the value on to the sub-components. The
// first step to return -1 ends the call with a report, and steps already done are not undone, so
// after a late failure the new value stays stored.
int table_modify(db_handle table, int32_t attribute, const void* value, int32_t count)
{
    static const char* const caller = "table_modify";
    // Renamed before any step, so that checking, storing and reacting all see one attribute.
    // table_post_modify has no case for ATTR_ROWS, and without this the height would not follow.
    if (attribute == ATTR_ROWS)
        attribute = ATTR_VISIBLE_ROWS;
    if (table_validate(table, attribute, value, count) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed validating attributes for Table: %s", caller, path(table));
        return -1;
    }
    if (table_store(table, attribute, value, count) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed modifying attributes of Table: %s", caller, path(table));
        return -1;
    }
    if (table_post_modify(table, attribute) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed in post modifying of attributes for Table: %s", caller,
                    path(table));
        return -1;
    }
    if (_ui_krn_modify_sub_component(table, attribute, value, count) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed in modifying of attributes for sub-components of Table: %s",
                    caller, path(table));
        return -1;
    }
    return 0;
}

int table_refresh_colors(db_handle table, int32_t flags)
{
    // A refresh of colours only, or a Table whose parts do not exist yet, needs nothing here and
    // counts as success.
    if ((flags & REFRESH_COLORS_ONLY) != 0 || table_parts_of(table) == nullptr)
        return 0;
    // The redraw's result is kept and returned in both cases. The style work below does not change
    // it, whatever its own calls return.
    const int result = comp::call_row_slot(table_platform().redraw, table, 2);
    if ((flags & REFRESH_STYLE) == 0)
        return result;
    const table_decoration dims = table_decoration_dims(table);
    (void)_ui_attr_modify_int(table, ATTR_TABLE_COLUMN_MENU_WIDTH, dims.column_menu_width);
    const int32_t widths[] = {dims.left, dims.top, dims.right, dims.bottom};
    (void)comp::adopt_style_frame(table, ATTR_LIST_INNER_SHADOW, dims.inner_shadow, widths);
    return result;
}

} // namespace table
