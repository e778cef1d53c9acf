// This module implements how rows and columns leave a Table: the request
// is checked whole before anything changes, the cells of the deleted lines
// give up their texts (and their components leave sight), every per-line
// array loses the lines' entries run by run from the last, the stored
// positions start afresh, and the selections keep what remains.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <unordered_set>
#include <vector>

#include "ui/components/lists/internal/index_set.h"
#include "ui/components/lists/internal/table_internal.h"
#include "ui/components/lists/internal/table_lines.h"
#include "ui/database/db_handle.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "zarevud/rtlcore/xar.h"

namespace table {

namespace {

// One run of consecutive deleted lines.
struct run {
    int32_t first;
    int32_t count;
};

// The deleted lines, ascending without repeats: 0, or -1 after a report of
// every entry that names no line.
int resolve(db_handle table, bool columns, int32_t count, const int32_t* indices, const char* const* names,
            std::vector<int32_t>* out)
{
    // The limit is read once, while the Table still has all its lines: with 5 rows, index 4 passes
    // and index 5 is reported.
    const int32_t lines = columns ? column_count(table) : row_count(table);
    int result = 0;
    // A bad entry does not end the loop, so one call reports all the indices that are out of
    // range. Indices win over names when both arrays are given.
    for (int32_t k = 0; k < count; ++k) {
        int32_t index = -1;
        if (indices != nullptr) {
            index = indices[k];
            if (index < 0 || index >= lines) {
                uimsg_error(UIMSG_APPLICATION,
                            columns ? "Table: %s does not contain column index %d"
                                    : "Table: %s does not contain row index %d",
                            path(table), index);
                result = -1;
                continue;
            }
        } else {
            // Without either array the lookup gets a null name; a negative answer from it fails
            // the request just as an unknown name does.
            const char* name = names != nullptr ? names[k] : nullptr;
            index = columns ? table_column_index(table, name, NameLookup::MustExist)
                            : table_row_index(table, name, NameLookup::MustExist);
            if (index < 0) {
                result = -1;
                continue;
            }
        }
        out->push_back(index);
    }
    // The order and the lack of repeats are needed later: delete_column_cells searches this list
    // by halves, runs_of joins neighbours, and the list's size is compared with the number of
    // lines. A request for 4, 1, 4 becomes 1, 4.
    std::sort(out->begin(), out->end());
    out->erase(std::unique(out->begin(), out->end()), out->end());
    // After a failure the list still holds the entries that did resolve, so a caller must look at
    // the result before it uses them.
    return result;
}

// The runs, the last first.
std::vector<run> runs_of(const std::vector<int32_t>& lines)
{
    std::vector<run> runs;
    for (int32_t line : lines) {
        if (!runs.empty() && runs.back().first + runs.back().count == line)
            ++runs.back().count;
        else
            runs.push_back({line, 1});
    }
    std::reverse(runs.begin(), runs.end());
    return runs;
}

// Takes the deleted lines out of one per-line array. The array may be absent or shorter than the
// number of lines, so a run is cut to the entries that exist: with 4 entries, the run {3, 2}
// removes one entry at 3.
void remove_runs(db_handle table, int32_t attribute, const std::vector<run>& runs)
{
    // The count from before the first removal serves for all runs, because an earlier run ends
    // before the later ones begin and so lies wholly inside what is left.
    const int32_t count = _ui_attr_count(table, attribute);
    if (count <= 0)
        return;
    for (const run& r : runs)
        if (r.first < count)
            (void)_ui_attr_remove_array(table, attribute, std::min(r.count, count - r.first), r.first);
}


// The names of the lines, copied before they go.
std::unordered_set<std::string> names_of_lines(db_handle table, int32_t names_attribute,
                                               const std::vector<int32_t>& lines)
{
    // The set owns copies of the names, since remove_runs later takes these entries out of the
    // attribute. Lines past the end of the names array, or with a null name, add nothing.
    const std::vector<const char*> names = texts_vector<char>(table, names_attribute);
    std::unordered_set<std::string> out;
    for (int32_t line : lines)
        if (line < static_cast<int32_t>(names.size()) && names[static_cast<size_t>(line)] != nullptr)
            out.insert(names[static_cast<size_t>(line)]);
    return out;
}

// The names of a selection less those of the deleted lines; pairs of the
// cell selection go when their row (first) or column (second) went.
void drop_selected_names(db_handle table, int32_t attribute, const std::unordered_set<std::string>& gone,
                         int32_t stride, int32_t which)
{
    const std::vector<const char*> names = texts_vector<char>(table, attribute);
    // Copies: the write frees the array the names are read from.
    std::vector<std::string> kept;
    // A stride of 1 walks plain names, a stride of 2 walks row and column pairs. With stride 2 and
    // which 1, the list r1, c1, r2, c2 loses its first pair when c1 is gone and keeps r2, c2. An
    // incomplete group at the end is not copied.
    for (size_t i = 0; i + static_cast<size_t>(stride) <= names.size(); i += static_cast<size_t>(stride)) {
        const char* key = names[i + static_cast<size_t>(which)];
        if (key != nullptr && gone.count(key) != 0)
            continue;
        // The whole group is copied, not just the name that was tested, so rows and columns keep
        // alternating in the list.
        for (int32_t j = 0; j < stride; ++j) {
            const char* name = names[i + static_cast<size_t>(j)];
            kept.emplace_back(name != nullptr ? name : "");
        }
    }
    // Equal sizes mean that nothing was dropped, and the attribute is left unwritten.
    if (kept.size() == names.size())
        return;
    // The pointers are gathered once kept is full, because a growing vector moves its strings and
    // would leave earlier pointers dangling.
    std::vector<const char*> pointers;
    for (const std::string& name : kept)
        pointers.push_back(name.c_str());
    (void)_ui_attr_modify(table, attribute, pointers.data(), static_cast<int32_t>(pointers.size()));
}

// Brings both forms of the selections in step before the names are used:
// an unmanaged Table may have been given names only, a managed one may
// have selected by index since the names were last written.
void settle_selection(db_handle table, bool columns)
{
    // This has to run while the names and indices still describe the old lines; after the removal
    // an index would lead to a different name.
    if (is_managed(table)) {
        (void)table_sync_selected_names(table);
        (void)(columns ? table_sync_selected_column_names(table) : table_sync_selected_row_names(table));
    } else {
        (void)table_sync_selected_items(table);
        (void)(columns ? table_sync_selected_columns(table) : table_sync_selected_rows(table));
    }
}

void reset_positions(db_handle table, bool columns)
{
    // The attributes pair up with the values below by position, and the count of 8 in the call
    // must match both arrays. The anchor and focus entries are those of the kind of line being
    // deleted; the cell, drag and drop positions are reset for both kinds.
    const int32_t attributes[] = {ATTR_LAST_ENTERED_ITEM_ID,
                                  ATTR_SEL_ANCHOR_POS,
                                  ATTR_FOCUS_ITEM,
                                  ATTR_DRAG_ITEM_INDEX,
                                  ATTR_DROP_ITEM_INDEX,
                                  columns ? int32_t{ATTR_SEL_ANCHOR_COLUMN} : int32_t{ATTR_SEL_ANCHOR_ROW},
                                  columns ? int32_t{ATTR_FOCUS_COLUMN} : int32_t{ATTR_FOCUS_ROW},
                                  ATTR_LAST_ENTERED_ITEM_ID};
    const int32_t values[] = {0, 0, 0, 0, 0, 0, 0, -1};
    (void)_ui_attr_modify_ints(table, attributes, values, 8);
    (void)_ui_attr_modify(table, ATTR_HELP_TEXT, u"", 1);
}

// The cell selection after the names lost the deleted lines: under browse
// selection a Table left without any selects its first sensitive cell.
void settle_cell_selection(db_handle table, bool browse_default)
{
    // The counts are read after the lines went, so a Table left without rows or columns gets no
    // default cell. The default is chosen by index and the names follow from it; otherwise the
    // remaining names lead and the indices follow, since the indices still count the old lines.
    if (browse_default && _ui_attr_count(table, ATTR_SELECTED_NAMES) <= 0 && row_count(table) > 0 &&
        column_count(table) > 0 && int_of(table, ATTR_SELECTION_POLICY) == UI_BROWSE_SELECT) {
        (void)write_index_set(table, ATTR_SELECTED_ITEMS, {table_first_sensitive_cell(table, nullptr, nullptr)});
        (void)table_sync_selected_names(table);
        return;
    }
    (void)table_sync_selected_items(table);
}


// Closes up each row's cells in place and writes the store back. The list of gone columns must be
// sorted, and old_columns must be the count from before the delete.
void delete_column_cells(db_handle table, const std::vector<int32_t>& gone, int32_t old_columns)
{
    const bool hide = is_managed(table);
    // With no column left the store goes as a whole, and the column headers are switched off along
    // with their height.
    if (static_cast<int32_t>(gone.size()) >= old_columns) {
        table_free_cell_store(table, hide);
        const int32_t attributes[] = {ATTR_TABLE_COLUMN_HEADERS, ATTR_TABLE_COLUMN_HEADER_HEIGHT};
        const int32_t values[] = {0, 0};
        (void)_ui_attr_modify_ints(table, attributes, values, 2);
        return;
    }
    std::vector<TableCellRecord*> store = table_store_rows(table);
    for (TableCellRecord*& row : store) {
        // Each row is measured by itself, so a row with fewer cells than the Table has columns is
        // handled too.
        const int32_t cells = xar_count(&row);
        int32_t kept = 0;
        for (int32_t column = 0; column < cells; ++column) {
            if (std::binary_search(gone.begin(), gone.end(), column)) {
                table_free_cell_texts(row[column], hide);
                continue;
            }
            // The record moves together with its texts. For cells a, b, c, d with column 1 gone
            // the row reads a, c, d, d and is cut by one; the tail must not have its texts freed
            // again, because they now belong to the moved record.
            row[kept++] = row[column];
        }
        if (kept < cells)
            (void)xar_shrink(&row, cells - kept);
    }
    // xar_shrink gets the address of the row pointer and so can change it; the write hands the
    // current pointers back to the attribute.
    if (!store.empty())
        (void)_ui_attr_modify(table, ATTR_TABLE, store.data(), static_cast<int32_t>(store.size()));
}

// The deleted rows' cells go; true when the whole store went.
bool delete_row_cells(db_handle table, const std::vector<int32_t>& gone)
{
    const bool hide = is_managed(table);
    std::vector<TableCellRecord*> store = table_store_rows(table);
    if (store.empty())
        return false;
    if (gone.size() >= store.size()) {
        table_free_cell_store(table, hide);
        const int32_t attributes[] = {ATTR_TABLE_ROW_HEADERS, ATTR_TABLE_ROW_HEADER_WIDTH};
        const int32_t values[] = {0, 0};
        (void)_ui_attr_modify_ints(table, attributes, values, 2);
        // Tells table_delete_rows that it has no rows left to take out of ATTR_TABLE.
        return true;
    }
    // This frees the cells but leaves the entries in ATTR_TABLE, which the caller removes by runs
    // afterwards. Nothing may read the store in between.
    for (int32_t row : gone)
        if (row < static_cast<int32_t>(store.size()))
            table_free_cell_row(store[static_cast<size_t>(row)], hide);
    return false;
}

} // namespace

// Returns -1 with the Table unchanged when any entry fails to resolve, and 0 at once for an empty
// request. From the first change on, the steps depend on their order.
int table_delete_columns(db_handle table, int32_t count, const int32_t* indices, const char* const* names)
{
    std::vector<int32_t> gone;
    if (resolve(table, true, count, indices, names, &gone) != 0)
        return -1;
    if (gone.empty())
        return 0;
    settle_selection(table, true);
    const int32_t old_columns = column_count(table);
    // Both this and the column count need the old arrays, so they come before the first removal.
    const std::unordered_set<std::string> gone_names = names_of_lines(table, ATTR_COLUMN_NAMES, gone);
    delete_column_cells(table, gone, old_columns);
    const std::vector<run> runs = runs_of(gone);
    // Each attribute here holds one entry per column. One left off the list would keep the deleted
    // entries, and its later values would then belong to the wrong columns.
    for (int32_t attribute :
         std::initializer_list<int32_t>{ATTR_COLUMN_NAMES, ATTR_COLUMN_LABELS, ATTR_COLUMN_HELP_TEXT, ATTR_COLUMN_VISIBILITIES,
          ATTR_COLUMN_FOREGROUND_COLORS, ATTR_COLUMN_BACKGROUND_COLORS, ATTR_COLUMN_WIDTHS, ATTR_INIT_COLUMN_WIDTHS,
          ATTR_COLUMN_RESIZINGS, ATTR_COLUMN_RESIZABLES, ATTR_COLUMN_SORT_ARROWS, ATTR_COLUMN_POPUP_MENUS,
          ATTR_COLUMN_CHILD_MENUS})
        remove_runs(table, attribute, runs);
    reset_positions(table, true);
    // Names survive the renumbering and indices do not, so the names are cut first and the indices
    // are found again from them: a selected column at 3 ends up at 2 once column 1 is gone.
    drop_selected_names(table, ATTR_SELECTED_COLUMN_NAMES, gone_names, 1, 0);
    (void)table_sync_selected_columns(table);
    // Cell selections are row and column pairs, so the column name is the second of each two.
    drop_selected_names(table, ATTR_SELECTED_NAMES, gone_names, 2, 1);
    settle_cell_selection(table, true);
    (void)write_index_set(table, ATTR_INIT_SELECTED_ITEMS, {});
    (void)write_index_set(table, ATTR_INIT_SELECTED_COLUMNS, {});
    if (_ui_attr_count(table, ATTR_INIT_COLUMN_WIDTHS) > 0)
        (void)table_compute_column_widths(table, false);
    // The layout comes last, when the arrays, the selections and the widths agree on the new
    // columns.
    table_relayout(table);
    return 0;
}

int table_delete_rows(db_handle table, int32_t count, const int32_t* indices, const char* const* names)
{
    // Opened before the request is resolved, so the scope spans the early returns as well; those
    // leave it without the call to succeeded.
    table_kept_scope kept(table);
    std::vector<int32_t> gone;
    if (resolve(table, false, count, indices, names, &gone) != 0)
        return -1;
    if (gone.empty())
        return 0;
    settle_selection(table, false);
    // Gets the row indices in their old numbering, so it must come before any row leaves the store
    // or the arrays.
    table_kept_rows_removing(table, gone);
    const std::unordered_set<std::string> gone_names = names_of_lines(table, ATTR_ROW_NAMES, gone);
    const bool store_gone = delete_row_cells(table, gone);
    const std::vector<run> runs = runs_of(gone);
    for (int32_t attribute : std::initializer_list<int32_t>{ATTR_ROW_NAMES, ATTR_ROW_LABELS, ATTR_ROW_VISIBILITIES, ATTR_ROW_FOREGROUND_COLORS,
                              ATTR_ROW_BACKGROUND_COLORS})
        remove_runs(table, attribute, runs);
    if (!store_gone)
        remove_runs(table, ATTR_TABLE, runs);
    reset_positions(table, false);
    drop_selected_names(table, ATTR_SELECTED_ROW_NAMES, gone_names, 1, 0);
    (void)table_sync_selected_rows(table);
    drop_selected_names(table, ATTR_SELECTED_NAMES, gone_names, 2, 0);
    // Unlike the column case, the default browse selection is held back here while
    // ATTR_MIXED_VALUE is set.
    settle_cell_selection(table, int_of(table, ATTR_MIXED_VALUE) == 0);
    (void)write_index_set(table, ATTR_INIT_SELECTED_ITEMS, {});
    (void)write_index_set(table, ATTR_INIT_SELECTED_ROWS, {});
    kept.succeeded();
    table_relayout(table);
    return 0;
}

} // namespace table
