// This module implements how a ToolBar measures itself and places its
// items: the content margins and item offsets, the item table, the
// natural size with balanced rows, the minimum size of both layout modes,
// uniform cells, the flow layout with wrapping and spare room, the one
// item a FlyOutButton shows, and the size negotiation with the parent.
// Along is the orientation's axis (x for a horizontal tool bar), across
// the other one; for a vertical tool bar a row is a column.
#include <algorithm>
#include <cstring>

#include "ui/components/buttons/internal/toolbar_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_screen.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

using namespace toolbar;

namespace {

// One entry of the item table.
struct item_entry {
    db_handle child;
    // The four offsets come from toolbar_side_offset, already scaled, with 0 for an unset side;
    // along_extent and across_extent add them around the size.
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    int32_t width; // -1: takes no place
    int32_t height;
    // Set by rows_pass before it asks the child, so a refusal followed by a new pass does not ask
    // again; the flag lives as long as the table, which is one layout.
    bool asked;    // already asked to shrink in this layout
};

// The item table of a tool bar; the entries belong to it.
struct item_table {
    // Copying is deleted because the destructor frees this block; a second table with the same
    // pointer would free it twice.
    item_entry* entries = nullptr;
    int32_t count = 0;
    item_table() = default;
    item_table(const item_table&) = delete;
    item_table& operator=(const item_table&) = delete;
    ~item_table() { freemem(entries); }
};

bool places(const item_entry& e)
{
    return e.width >= 0;
}

int32_t along_size(const item_entry& e, bool down)
{
    return down ? e.height : e.width;
}
int32_t across_size(const item_entry& e, bool down)
{
    return down ? e.width : e.height;
}
int32_t along_extent(const item_entry& e, bool down)
{
    // An item without a place counts 0, so the loops that add up extents can run over the whole
    // table and keep the table's indexes.
    return places(e) ? (down ? e.top + e.height + e.bottom : e.left + e.width + e.right) : 0;
}
int32_t across_extent(const item_entry& e, bool down)
{
    return places(e) ? (down ? e.left + e.width + e.right : e.top + e.height + e.bottom) : 0;
}

// The item's own offset wins over the tool bar's, and a 0 on the item counts as set. With 4 on the
// tool bar, an item at -1 gets the scaled 4 while an item at 0 gets 0. Both unset gives 0.
int32_t toolbar_side_offset(db_handle tool_bar, db_handle item, int32_t side)
{
    int32_t value = int_or(item, side, -1);
    if (value < 0)
        value = int_or(tool_bar, side, -1);
    return value > 0 ? _ui_scale_init(value) : 0;
}

// The tool bar's own sub-components (the chevron and flyout parts) are no
// items; copies of tools made into it (a FlyOutButton's pop-up) are.
bool is_item(db_handle child)
{
    return _ui_krn_is_sub_component(child) != 1 || _ui_krn_get_sub_comp_copy(child) != DB_HANDLE_ERROR;
}

// The entry of one child: offsets and the size it takes (managing it as needed).
item_entry entry_of(db_handle tool_bar, db_handle child, bool refresh)
{
    item_entry e = {child,
                    toolbar_side_offset(tool_bar, child, ATTR_LEFT_OFFSET),
                    toolbar_side_offset(tool_bar, child, ATTR_TOP_OFFSET),
                    toolbar_side_offset(tool_bar, child, ATTR_RIGHT_OFFSET),
                    toolbar_side_offset(tool_bar, child, ATTR_BOTTOM_OFFSET),
                    -1,
                    -1,
                    false};
    // A private child is created and managed like a shown one but keeps width -1, so it stays in
    // the table without taking room in a row.
    if (is_private(child)) {
        if (!is_realized(child))
            (void)_ui_krn_create_instance(child);
        (void)_ui_krn_manage(child);
        return e;
    }
    // A child that takes no place is also unmanaged here, so building the table changes the
    // children and is not a plain read.
    if (!takes_place(child)) {
        if (is_managed(child))
            (void)_ui_krn_unmanage(child);
        return e;
    }
    // Read before the child is managed again below; the comparison at the end needs the sizes from
    // before that call.
    const int32_t width_before = int_or(child, ATTR_WIDTH, -1);
    const int32_t height_before = int_or(child, ATTR_HEIGHT, -1);
    if (is_managed(child) && !refresh) {
        // The layout measures a managed item anew; its current size may be
        // a cell or a shrink of an earlier layout.
        ui_size natural = {0, 0};
        ui_size least = {0, 0};
        // When the child cannot tell its size, control falls through to the managing path and the
        // size is read from its attributes instead.
        if (_ui_krn_get_size(child, &natural, &least) == 0) {
            e.width = std::max(0, natural.width);
            e.height = std::max(0, natural.height);
            return e;
        }
    }
    if (is_managed(child))
        (void)_ui_krn_manage(child);
    else
        (void)_ui_krn_manage_sub_tree(child);
    e.width = std::max(0, int_or(child, ATTR_WIDTH, 0));
    e.height = std::max(0, int_or(child, ATTR_HEIGHT, 0));
    // An item whose size changed loses its resized mark, so flow_layout does not skip it. The tool
    // bar loses its own too, which makes toolbar_relayout act even if the total size came out the
    // same.
    if (refresh && (e.width != width_before || e.height != height_before)) {
        (void)_ui_attr_modify_int(child, ATTR_RESIZED, 0);
        (void)_ui_attr_modify_int(tool_bar, ATTR_RESIZED, 0);
    }
    return e;
}

void build_table(db_handle tool_bar, item_table* table, bool refresh)
{
    // The first walk counts and the second fills. entry_of may create and manage children during
    // the second walk, so that walk is also bounded by the count the block was allocated for.
    int32_t count = 0;
    for (db_handle child = db_first_subkey(tool_bar); child != DB_HANDLE_ERROR; child = db_next_subkey(tool_bar, child))
        count += is_item(child) ? 1 : 0;
    table->entries = count > 0 ? static_cast<item_entry*>(getmem(sizeof(item_entry) * static_cast<size_t>(count)))
                               : nullptr;
    table->count = 0;
    // When the allocation fails the table stays empty, and the callers handle it like a tool bar
    // without items.
    if (table->entries == nullptr)
        return;
    for (db_handle child = db_first_subkey(tool_bar); child != DB_HANDLE_ERROR && table->count < count;
         child = db_next_subkey(tool_bar, child)) {
        if (is_item(child))
            table->entries[table->count++] = entry_of(tool_bar, child, refresh);
    }
}

// The index of the shown item (ItemVisible), -1 without one.
int32_t shown_index(db_handle tool_bar, const item_table& table)
{
    const char* name = text_or_null(tool_bar, ATTR_ITEM_VISIBLE);
    if (name == nullptr || name[0] == 0)
        return -1;
    // An item named by ItemVisible that is absent or takes no place is replaced by the first
    // placed item. The result is therefore -1 only when no name is set or nothing is placed, and a
    // result of 0 or more is an index of a placed entry.
    int32_t first = -1;
    for (int32_t i = 0; i < table.count; ++i) {
        if (!places(table.entries[i]))
            continue;
        if (first < 0)
            first = i;
        const char* child_name = db_key_name(table.entries[i].child);
        if (child_name != nullptr && std::strcmp(child_name, name) == 0)
            return i;
    }
    return first;
}

int32_t placed_count(const item_table& table)
{
    int32_t n = 0;
    for (int32_t i = 0; i < table.count; ++i)
        n += places(table.entries[i]) ? 1 : 0;
    return n;
}

// Such an item is stretched to its row's across size: compute_natural reports it that way and
// flow_layout places it that way.
bool attached_across_both(db_handle item, bool down)
{
    return down ? flag(item, ATTR_ATTACH_LEFT) && flag(item, ATTR_ATTACH_RIGHT)
                : flag(item, ATTR_ATTACH_TOP) && flag(item, ATTR_ATTACH_BOTTOM);
}

// Decor is counted on the left and top sides only. flow_layout builds its origin and available
// size from the same four margins and two decor values, so the two must change together.
ui_size with_frame(db_handle tool_bar, int32_t width, int32_t height)
{
    const margins edges = toolbar_margins_of(tool_bar);
    return {width + int_or(tool_bar, ATTR_LEFT_DECOR, 0) + edges.left + edges.right,
            height + int_or(tool_bar, ATTR_TOP_DECOR, 0) + edges.top + edges.bottom};
}

// Swaps along and across back into width and height; the calculations above it can then use one
// rule for both orientations.
ui_size from_axes(int32_t along, int32_t across, bool down)
{
    return down ? ui_size{across, along} : ui_size{along, across};
}

// ---- Balanced rows -------------------------------------------------------------------------------

// Fills row[] with each item's row for a capacity; the number of rows.
int32_t refill(const int32_t* extents, int32_t n, int64_t capacity, int32_t* row)
{
    // Greedy filling: an item opens a new row when it no longer fits. The first item of a row is
    // taken even if it exceeds the capacity, so a row is never left without an item and the loop
    // moves on.
    int32_t current = 0;
    int64_t total = 0;
    bool empty = true;
    for (int32_t i = 0; i < n; ++i) {
        if (!empty && total + extents[i] > capacity) {
            ++current;
            total = 0;
            empty = true;
        }
        row[i] = current;
        total += extents[i];
        empty = false;
    }
    return n > 0 ? current + 1 : 0;
}

int64_t widest_row(const int32_t* extents, const int32_t* row, int32_t n)
{
    // Totals are 64-bit because the sum of many 32-bit extents may overflow; the callers clamp to
    // INT32_MAX when they go back to ui_size.
    int64_t widest = 0;
    int64_t total = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (i > 0 && row[i] != row[i - 1]) {
            widest = std::max(widest, total);
            total = 0;
        }
        total += extents[i];
    }
    return std::max(widest, total);
}

// Balances the items over at most rows rows: the along size W; row[] gets
// each item's row.
int64_t balance_rows(const int32_t* extents, int32_t n, int32_t rows, int32_t* row, int32_t* trial)
{
    for (int32_t i = 0; i < n; ++i)
        row[i] = 0;
    // Starts with one row holding everything and narrows step by step. Four items of 40 over 2
    // rows: width 160, then capacity 120 gives 3+1, then capacity 80 gives 2+2; the next capacity,
    // 40, needs 4 rows, so the result is 80.
    int64_t width = 0;
    for (int32_t i = 0; i < n; ++i)
        width += extents[i];
    // Each pass narrows the rows; a pass that cannot narrow them ends it.
    for (int32_t pass = 0; pass <= n; ++pass) {
        // The smallest narrowing that pushes the last item out of some row. Starting at the full
        // width covers the case of one row, where the loop below breaks at once.
        int64_t best = width;
        for (int32_t start = 0; start < n;) {
            int32_t end = start;
            while (end < n && row[end] == row[start])
                ++end;
            // The last permitted row has no row after it to take an item, so it and anything
            // behind it offer no narrowing.
            if (row[start] >= rows - 1)
                break;
            // head is the row without its last item; a capacity of exactly head no longer holds
            // that last item, so d is the narrowing this row asks for.
            int64_t head = 0;
            for (int32_t i = start; i < end - 1; ++i)
                head += extents[i];
            int64_t d = width - head;
            // d is 0 when the widest row ends in an item of extent 0, such as one without a place.
            // The last extent before it that is not 0 is used instead: for 40, 30, 0 the width is
            // 70 and d becomes 30, giving rows of 40 and 30.
            if (d == 0) {
                d = 0;
                for (int32_t i = end - 2; i >= start; --i) {
                    if (extents[i] != 0) {
                        d = extents[i];
                        break;
                    }
                }
            }
            best = std::min(best, d);
            start = end;
        }
        // The new split goes into trial first. If it needs too many rows, row[] still holds the
        // last split that fitted, and width still belongs to it.
        const int32_t used = refill(extents, n, width - best, trial);
        if (used > rows || best == 0)
            return width;
        std::memcpy(row, trial, sizeof(int32_t) * static_cast<size_t>(n));
        width = widest_row(extents, row, n);
    }
    return width;
}

struct natural_result {
    ui_size size;       // all items, with margins and decor
    ui_size shown;      // the shown item's size (with its row's across size), without frame
    bool has_shown;
};

// Measures the items without moving them. As a side effect it stores the size of the whole bar in
// the tool bar's attributes, which flow_layout later reads when a single item is shown.
natural_result compute_natural(db_handle tool_bar, const item_table& table)
{
    const bool down = vertical(tool_bar);
    natural_result result = {with_frame(tool_bar, 0, 0), {0, 0}, false};
    const int32_t n = table.count;
    const int32_t shown = shown_index(tool_bar, table);
    const int32_t placed = placed_count(table);
    // Without a placed item the result is the bare frame, and the stored whole-bar size keeps its
    // previous value.
    if (placed == 0)
        return result;
    int64_t along = 0;
    int64_t across = 0;
    int64_t shown_row_across = 0;
    if (flag(tool_bar, ATTR_COLLAPSABLE)) {
        // One block holds three arrays of n values: the extents, the accepted rows and the trial
        // rows. It is freed once, through extents.
        auto* extents = static_cast<int32_t*>(getmem(sizeof(int32_t) * 3 * static_cast<size_t>(n)));
        if (extents == nullptr)
            return result;
        int32_t* row = extents + n;
        int32_t* trial = row + n;
        for (int32_t i = 0; i < n; ++i)
            extents[i] = along_extent(table.entries[i], down);
        // A row of a vertical tool bar is a column, so the wanted number comes from the columns
        // attribute there. An unset -1 becomes 1, and a number above the placed items is cut to
        // their count.
        const int32_t wanted = int_or(tool_bar, down ? ATTR_COLUMNS : ATTR_ROWS, -1);
        const int32_t rows = std::clamp(wanted, 1, placed);
        along = balance_rows(extents, n, rows, row, trial);
        // Each group of entries with the same row number is one row; its tallest item gives the
        // row's across size, and the rows add up to the bar's.
        for (int32_t start = 0; start < n;) {
            int32_t end = start;
            int64_t tallest = 0;
            while (end < n && row[end] == row[start]) {
                tallest = std::max<int64_t>(tallest, across_extent(table.entries[end], down));
                ++end;
            }
            if (shown >= start && shown < end)
                shown_row_across = tallest;
            across += tallest;
            start = end;
        }
        freemem(extents);
    } else {
        for (int32_t i = 0; i < n; ++i) {
            along += along_extent(table.entries[i], down);
            across = std::max<int64_t>(across, across_extent(table.entries[i], down));
        }
        // The chevron's cascade is managed here because toolbar_get_size goes on to
        // compute_minimum, which reads the cascade's minimum size.
        const db_handle cascade = _ui_krn_get_sub_component(tool_bar, SUB_CASCADE);
        if (cascade != DB_HANDLE_ERROR && !is_managed(cascade))
            (void)_ui_krn_manage_sub_tree(cascade);
        shown_row_across = across;
    }
    const ui_size all = from_axes(static_cast<int32_t>(std::min<int64_t>(along, INT32_MAX)),
                                  static_cast<int32_t>(std::min<int64_t>(across, INT32_MAX)), down);
    // The size of all items, even when one item is shown. flow_layout needs this one to lay out
    // the whole bar and then slide the shown item into view.
    result.size = with_frame(tool_bar, all.width, all.height);
    (void)_ui_attr_modify_int(tool_bar, ATTR_TOOLBAR_WIDTH, result.size.width);
    (void)_ui_attr_modify_int(tool_bar, ATTR_TOOLBAR_HEIGHT, result.size.height);
    if (shown >= 0) {
        const item_entry& e = table.entries[shown];
        int32_t item_along = along_extent(e, down);
        int32_t item_across = across_extent(e, down);
        // Attached on both sides, the item takes its row's full across size instead of its own, as
        // in the placement.
        if (attached_across_both(e.child, down))
            item_across = static_cast<int32_t>(shown_row_across);
        result.shown = from_axes(item_along, item_across, down);
        result.has_shown = true;
    }
    return result;
}

ui_size compute_minimum(db_handle tool_bar, const item_table& table)
{
    const bool down = vertical(tool_bar);
    // With wrapping, each item may end up on a row of its own, so the largest minimum among the
    // items is enough. Without wrapping a Collapsable tool bar answers its current size, which
    // means it cannot shrink below what it has.
    if (flag(tool_bar, ATTR_COLLAPSABLE)) {
        if (!flag(tool_bar, ATTR_WRAP))
            return {int_or(tool_bar, ATTR_WIDTH, -1), int_or(tool_bar, ATTR_HEIGHT, -1)};
        int32_t width = 0;
        int32_t height = 0;
        // Width and height are raised independently, so the result may join the width of one item
        // with the height of another.
        const auto take = [&](const item_entry& e) {
            width = std::max(width, std::max(0, int_or(e.child, ATTR_MIN_WIDTH, 0)) + e.left + e.right);
            height = std::max(height, std::max(0, int_or(e.child, ATTR_MIN_HEIGHT, 0)) + e.top + e.bottom);
        };
        const char* name = text_or_null(tool_bar, ATTR_ITEM_VISIBLE);
        // With ItemVisible set, the hidden neighbours do not count and the minimum is that of the
        // shown item alone.
        if (name != nullptr && name[0] != 0) {
            const int32_t shown = shown_index(tool_bar, table);
            if (shown >= 0)
                take(table.entries[shown]);
        } else {
            for (int32_t i = 0; i < table.count; ++i) {
                if (places(table.entries[i]))
                    take(table.entries[i]);
            }
        }
        return with_frame(tool_bar, width, height);
    }
    // Single line mode: the first placed items up to this number stay visible, and the rest can go
    // behind the chevron. The across size still covers every placed item.
    const int32_t visible_items = int_or(tool_bar, ATTR_MIN_VISIBLE_ITEMS, 0);
    int64_t along = 0;
    int32_t across = 0;
    int32_t counted = 0;
    int32_t placed = 0;
    for (int32_t i = 0; i < table.count; ++i) {
        const item_entry& e = table.entries[i];
        if (!places(e))
            continue;
        ++placed;
        across = std::max(across, across_size(e, down));
        if (counted < visible_items) {
            along += along_size(e, down);
            ++counted;
        }
    }
    const db_handle cascade = _ui_krn_get_sub_component(tool_bar, SUB_CASCADE);
    // The chevron needs room only if some item can be left over. Three items of 20, 30 and 25 with
    // 2 visible and a chevron of 12 give 20 + 30 + 12 = 62 along.
    if (placed > visible_items && cascade != DB_HANDLE_ERROR) {
        along += std::max(0, int_or(cascade, down ? ATTR_MIN_HEIGHT : ATTR_MIN_WIDTH, 0));
        across = std::max(across, int_or(cascade, down ? ATTR_MIN_WIDTH : ATTR_MIN_HEIGHT, 0));
    }
    const ui_size inner = from_axes(static_cast<int32_t>(std::min<int64_t>(along, INT32_MAX)), across, down);
    return with_frame(tool_bar, inner.width, inner.height);
}

// ---- Uniform cells and the rows pass ------------------------------------------------------------

void uniform_cells(db_handle tool_bar, item_table& table, int32_t available_width, int32_t available_height)
{
    // Rewrites the table's sizes to equal cells. It has to run before each rows_pass, because a
    // refused shrink leaves a new size in the entry that may change the largest extent.
    const bool fixed_width = flag(tool_bar, ATTR_FIXED_WIDTH);
    const bool fixed_height = flag(tool_bar, ATTR_FIXED_HEIGHT);
    if (!fixed_width && !fixed_height)
        return;
    const bool down = vertical(tool_bar);
    // Along and across the orientation: the horizontal rule with the roles swapped.
    int32_t cell_along = 0;
    int32_t cell_across = 0;
    for (int32_t i = 0; i < table.count; ++i) {
        const item_entry& e = table.entries[i];
        if (!places(e))
            continue;
        cell_along = std::max(cell_along, along_extent(e, down));
        cell_across = std::max(cell_across, across_extent(e, down));
    }
    const int32_t avail_along = down ? available_height : available_width;
    const int32_t avail_across = down ? available_width : available_height;
    // The tool bar's own maximum along its axis serves as the upper limit of one cell; -1 means no
    // limit.
    const int32_t max_along = int_or(tool_bar, down ? int32_t{ATTR_MAX_HEIGHT} : int32_t{ATTR_MAX_WIDTH}, -1);
    const int32_t placed = placed_count(table);
    // Example: 300 by 60 available, cells 20 high, limit 80, 12 items. That is 3 rows and 300 / 80
    // = 3 columns, room for 9, so the columns rise to 12 / 3 = 4 and each cell is 300 / 4 = 75
    // wide.
    const int32_t rows = cell_across > 0 ? std::max(1, avail_across / cell_across) : 1;
    int32_t columns = max_along > 0 ? std::max(1, avail_along / max_along) : 1;
    // The product is taken in 64 bits against overflow. The division rounds up, so the last row
    // may be partly filled but no item is left without a cell.
    if (int64_t{rows} * columns < placed)
        columns = (placed + rows - 1) / rows;
    int32_t cell = avail_along / std::max(columns, 1);
    if (max_along > 0)
        cell = std::min(cell, max_along);
    const int32_t cell_width = down ? cell_across : cell;
    const int32_t cell_height = down ? cell : cell_across;
    for (int32_t i = 0; i < table.count; ++i) {
        item_entry& e = table.entries[i];
        if (!places(e))
            continue;
        // A cell includes the item's offsets, so they come off again; offsets larger than the cell
        // leave a size of 0, not a negative one that would read as unplaced.
        if (fixed_width)
            e.width = std::max(0, cell_width - e.left - e.right);
        if (fixed_height)
            e.height = std::max(0, cell_height - e.top - e.bottom);
    }
}

struct row_info {
    // Owns one block for both arrays; of points into its second half and must not be freed.
    int32_t* across = nullptr; // each row's across size
    int32_t* of = nullptr;     // each item's row
    int32_t count = 0;
    int64_t widest = 0;
    ~row_info() { freemem(across); }
};

// The rows pass: row breaks, shrink requests and row sizes. False when a
// shrink was refused and the pass has to start over.
bool rows_pass(db_handle tool_bar, item_table& table, int32_t available_along, row_info* rows)
{
    const bool down = vertical(tool_bar);
    const bool wrap = flag(tool_bar, ATTR_WRAP);
    int64_t along = 0;
    int32_t current = 0;
    int32_t tallest = 0;
    bool any = false;
    // Reset on entry, since flow_layout may run the pass again with the same row_info after a
    // refusal.
    rows->widest = 0;
    for (int32_t i = 0; i < table.count; ++i) {
        item_entry& e = table.entries[i];
        // Written before the check below, so entries without a place also have a valid row number.
        rows->of[i] = current;
        if (!places(e))
            continue;
        int32_t extent = along_extent(e, down);
        // Without wrapping the items stay on one row however long it gets, and none is asked to
        // shrink.
        if (wrap && along + extent > available_along) {
            // A break is made only if the row already has some length; an oversized item at the
            // start of a row stays there instead of leaving an empty row behind.
            if (along != 0) {
                rows->across[current] = tallest;
                rows->widest = std::max(rows->widest, along);
                ++current;
                along = 0;
                tallest = 0;
                // The number stored at the top of the loop was that of the row just closed.
                rows->of[i] = current;
            }
            // Even a row of its own is too short for this item, so it is asked for the available
            // length less its offsets, but not for less than its minimum.
            if (extent > available_along && !e.asked) {
                e.asked = true;
                const int32_t near = down ? e.top : e.left;
                const int32_t far = down ? e.bottom : e.right;
                const int32_t minimum = int_or(e.child, down ? ATTR_MIN_HEIGHT : ATTR_MIN_WIDTH, 0);
                const int32_t wanted = std::max(minimum, available_along - near - far);
                ui_size request = down ? ui_size{e.width, wanted} : ui_size{wanted, e.height};
                const int allowed = _ui_krn_allow_resize(e.child, &request);
                // The size in request is taken over whether or not the child agreed, so after a
                // refusal the next pass counts with the size the child insists on.
                e.width = std::max(0, request.width);
                e.height = std::max(0, request.height);
                if (allowed == 0)
                    return false;
                extent = along_extent(e, down);
            }
        }
        along += extent;
        tallest = std::max(tallest, across_extent(e, down));
        any = true;
    }
    // The loop closes a row only when the next one begins, so the last row is closed here.
    if (any) {
        rows->across[current] = tallest;
        rows->widest = std::max(rows->widest, along);
        rows->count = current + 1;
    } else {
        rows->count = 0;
    }
    return true;
}

} // namespace

namespace toolbar {

// The margins are 0 for an undecorated tool bar, and also when the style has none to give (a
// result other than 0).
margins toolbar_margins_of(db_handle tool_bar)
{
    margins edges = {0, 0, 0, 0};
    if (!flag(tool_bar, ATTR_DECORATED))
        return edges;
    ui_style_margins style = {0, 0, 0, 0};
    if (_ui_style_get_content_margins(int_or(tool_bar, ATTR_STYLE_ID, 0), vertical(tool_bar) ? PART_VERT : PART_HORZ,
                                      &style) == 0)
        edges = {style.left, style.top, style.right, style.bottom};
    return edges;
}

// Builds its own table without a refresh, so managed items are asked for their size and keep their
// resized marks.
ui_size minimum_size(db_handle tool_bar)
{
    item_table table;
    build_table(tool_bar, &table, false);
    return compute_minimum(tool_bar, table);
}

// Returns the size the items need, frame included. With place false no item is positioned, though
// items may still be managed and asked to shrink. An invisible or empty tool bar and a failed
// allocation give 0 by 0.
ui_size flow_layout(db_handle tool_bar, ui_size proposal, bool place)
{
    if (!flag(tool_bar, ATTR_VISIBLE))
        return {0, 0};
    item_table table;
    build_table(tool_bar, &table, false);
    if (table.count == 0)
        return {0, 0};
    const bool down = vertical(tool_bar);
    const int32_t shown = shown_index(tool_bar, table);
    // When one item is shown, the whole bar is laid out at the natural size stored by
    // compute_natural, as if nothing were hidden; the proposal comes in later, for the shown item
    // alone.
    const ui_size size =
        shown >= 0 ? ui_size{int_or(tool_bar, ATTR_TOOLBAR_WIDTH, 0), int_or(tool_bar, ATTR_TOOLBAR_HEIGHT, 0)}
                   : proposal;
    const margins edges = toolbar_margins_of(tool_bar);
    const int32_t origin_x = edges.left + int_or(tool_bar, ATTR_LEFT_DECOR, 0);
    const int32_t origin_y = edges.top + int_or(tool_bar, ATTR_TOP_DECOR, 0);
    const int32_t available_width = size.width - origin_x - edges.right;
    const int32_t available_height = size.height - origin_y - edges.bottom;
    const int32_t available_along = down ? available_height : available_width;
    const int32_t available_across = down ? available_width : available_height;

    row_info rows;
    // One block for both arrays of row_info, a slot per entry; there cannot be more rows than
    // items.
    rows.across = static_cast<int32_t*>(getmem(sizeof(int32_t) * 2 * static_cast<size_t>(table.count)));
    if (rows.across == nullptr)
        return {0, 0};
    rows.of = rows.across + table.count;
    // A refused shrink changes that item's size and the pass starts over;
    // each item is asked once, so the passes end.
    for (int32_t attempt = 0; attempt <= table.count; ++attempt) {
        uniform_cells(tool_bar, table, available_width, available_height);
        if (rows_pass(tool_bar, table, available_along, &rows))
            break;
    }
    int64_t total_across = 0;
    for (int32_t r = 0; r < rows.count; ++r)
        total_across += rows.across[r];
    // The row sizes the placement uses, with the spare room shared out.
    auto* row_size = static_cast<int32_t*>(getmem(sizeof(int32_t) * static_cast<size_t>(std::max(rows.count, 1))));
    if (row_size == nullptr)
        return {0, 0};
    // A copy, because rows.across stays the basis of the needed size; the spare room must not make
    // the tool bar ask for more than its items take.
    for (int32_t r = 0; r < rows.count; ++r)
        row_size[r] = rows.across[r];
    // Spare room is shared only while the resize mark is set, as for a tool bar inside a tool bar,
    // and not with fixed cells, whose size is already decided.
    if (place && flag(tool_bar, ATTR_IN_CHILD_RESIZE) && !flag(tool_bar, ATTR_FIXED_WIDTH) &&
        !flag(tool_bar, ATTR_FIXED_HEIGHT) && rows.count > 0) {
        const int64_t spare = available_across - total_across;
        if (spare > 0) {
            // The last row takes the remainder so that the sum fits exactly: 10 spare over 3 rows
            // gives 3, 3 and 4.
            const auto share = static_cast<int32_t>(spare / rows.count);
            for (int32_t r = 0; r + 1 < rows.count; ++r)
                row_size[r] += share;
            row_size[rows.count - 1] += static_cast<int32_t>(spare - int64_t{share} * (rows.count - 1));
        }
    }
    // Placement: along the row, then across it by the attachments.
    auto* rects = static_cast<ui_rect*>(getmem(sizeof(ui_rect) * static_cast<size_t>(table.count)));
    if (rects == nullptr) {
        freemem(row_size);
        return {0, 0};
    }
    auto* row_offset = static_cast<int64_t*>(getmem(sizeof(int64_t) * static_cast<size_t>(std::max(rows.count, 1))));
    if (row_offset == nullptr) {
        freemem(rects);
        freemem(row_size);
        return {0, 0};
    }
    for (int32_t r = 0, total = 0; r < rows.count; total += row_size[r], ++r)
        row_offset[r] = total;
    int64_t along = 0;
    int32_t current = -1;
    for (int32_t i = 0; i < table.count; ++i) {
        const item_entry& e = table.entries[i];
        // A width of -1 marks an entry without a place; the loop that resizes the children skips
        // it.
        rects[i] = {0, 0, -1, -1};
        if (!places(e))
            continue;
        // The first placed item of a row starts again at 0 along.
        if (rows.of[i] != current) {
            current = rows.of[i];
            along = 0;
        }
        const int64_t row_start = row_offset[current];
        const int32_t near = down ? e.left : e.top;
        const int32_t far = down ? e.right : e.bottom;
        const int32_t span = row_size[current];
        int32_t item_across = across_size(e, down);
        const bool first = flag(e.child, down ? ATTR_ATTACH_LEFT : ATTR_ATTACH_TOP);
        const bool second = flag(e.child, down ? ATTR_ATTACH_RIGHT : ATTR_ATTACH_BOTTOM);
        // Attached to the near side or to both, the item starts at the row's edge; to the far side
        // alone, it ends there; to neither, it is centred. In a row of 40, an item of 20 with
        // offsets 2 and 4 is centred at (40 - 4 - 2 - 20) / 2 + 2 = 9, or set at 16 by the far
        // side.
        int64_t position = row_start;
        if (first && second)
            item_across = std::max(0, span - near - far);
        else if (second)
            position = row_start + span - far - near - item_across;
        else if (!first)
            position = row_start + (span - far - near - item_across) / 2;
        position += near;
        const int64_t along_position = along + (down ? e.top : e.left);
        const int32_t item_along = along_size(e, down);
        rects[i] = down ? ui_rect{static_cast<int32_t>(position), static_cast<int32_t>(along_position), item_across,
                                  item_along}
                        : ui_rect{static_cast<int32_t>(along_position), static_cast<int32_t>(position), item_along,
                                  item_across};
        along += along_extent(e, down);
    }
    ui_size needed = down ? ui_size{static_cast<int32_t>(std::min<int64_t>(total_across, INT32_MAX)),
                                    static_cast<int32_t>(std::min<int64_t>(rows.widest, INT32_MAX))}
                          : ui_size{static_cast<int32_t>(std::min<int64_t>(rows.widest, INT32_MAX)),
                                    static_cast<int32_t>(std::min<int64_t>(total_across, INT32_MAX))};
    if (shown >= 0) {
        // Copied before the item is stretched to the proposal, so the needed size below is the
        // item's own and does not simply echo what was proposed.
        const ui_rect at = rects[shown];
        if (place) {
            // The shown item fills the tool bar's content.
            rects[shown].width = std::max(0, proposal.width - origin_x - edges.right);
            rects[shown].height = std::max(0, proposal.height - origin_y - edges.bottom);
        }
        // Moves the whole layout so that the shown item lies at the content's origin; the others
        // keep their places relative to it. With items at 0, 30 and 60 and the second shown, they
        // go to -30, 0 and 30.
        for (int32_t i = 0; i < table.count; ++i) {
            rects[i].x -= at.x;
            rects[i].y -= at.y;
        }
        needed = {at.width + table.entries[shown].left + table.entries[shown].right,
                  at.height + table.entries[shown].top + table.entries[shown].bottom};
    }
    if (place) {
        for (int32_t i = 0; i < table.count; ++i) {
            if (rects[i].width < 0)
                continue;
            const db_handle child = table.entries[i].child;
            const ui_rect rect = {rects[i].x + origin_x, rects[i].y + origin_y, rects[i].width, rects[i].height};
            const bool same = int_or(child, ATTR_X, UNPLACED) == rect.x && int_or(child, ATTR_Y, UNPLACED) == rect.y &&
                              int_or(child, ATTR_WIDTH, -1) == rect.width &&
                              int_or(child, ATTR_HEIGHT, -1) == rect.height;
            // An unchanged item still marked as resized needs no new layout. Without the mark it
            // is resized even at the same geometry, which is how a changed child gets through.
            if (same && flag(child, ATTR_RESIZED)) {
                (void)_ui_attr_modify_int(child, ATTR_X, rect.x);
                (void)_ui_attr_modify_int(child, ATTR_Y, rect.y);
                (void)_ui_attr_modify_int(child, ATTR_WIDTH, rect.width);
                (void)_ui_attr_modify_int(child, ATTR_HEIGHT, rect.height);
                continue;
            }
            (void)_ui_attr_modify_int(child, ATTR_RESIZED, 0);
            (void)_ui_krn_resize(child, &rect);
        }
    }
    (void)available_across;
    freemem(row_offset);
    freemem(rects);
    freemem(row_size);
    return with_frame(tool_bar, needed.width, needed.height);
}

} // namespace toolbar

namespace {

// size and minimum are already stored in the tool bar when this is returned; the two flags tell
// the caller what the parent still has to hear.
struct recalc_result {
    ui_size size;
    ui_size minimum;
    bool changed;
    bool minimum_changed;
};

// Settles the tool bar's size from what was proposed and what the items need, stores it with the
// new minimum and tells the caller whether to notify the parent. A needed size of -1 means that it
// is not known yet and is measured here from the current size.
recalc_result recalc_size(db_handle tool_bar, ui_size proposal, ui_size needed)
{
    recalc_result result = {{0, 0}, {0, 0}, false, false};
    if (needed.width == -1 || needed.height == -1) {
        proposal = {int_or(tool_bar, ATTR_WIDTH, 0), int_or(tool_bar, ATTR_HEIGHT, 0)};
        needed = flow_layout(tool_bar, proposal, false);
        result.changed = needed.width != proposal.width || needed.height != proposal.height;
    }
    // A tool bar that was never positioned or has lost its resized mark counts as changed even if
    // its size is right, so that the parent lays it out.
    const bool placed = int_or(tool_bar, ATTR_X, UNPLACED) != UNPLACED && int_or(tool_bar, ATTR_Y, UNPLACED) != UNPLACED;
    const bool resized = flag(tool_bar, ATTR_RESIZED);
    result.changed = result.changed || !placed || !resized;
    const ui_size minimum = minimum_size(tool_bar);
    const bool wrap = flag(tool_bar, ATTR_WRAP);
    const bool resizeable = flag(tool_bar, ATTR_RESIZEABLE);
    const bool down = vertical(tool_bar);
    ui_size size = proposal;
    // A resizeable tool bar follows the need both ways. Otherwise only the across size follows:
    // the height of a horizontal tool bar, the width of a vertical one.
    if ((resizeable || !down) && proposal.height != needed.height) {
        size.height = needed.height;
        result.changed = true;
    }
    if ((resizeable || down) && proposal.width != needed.width) {
        size.width = needed.width;
        result.changed = true;
    }
    if (wrap) {
        size.width = std::max(size.width, minimum.width);
        size.height = std::max(size.height, minimum.height);
    }
    (void)_ui_attr_modify_int(tool_bar, ATTR_WIDTH, size.width);
    (void)_ui_attr_modify_int(tool_bar, ATTR_HEIGHT, size.height);
    (void)_ui_attr_modify_int(tool_bar, ATTR_INIT_WIDTH, size.width);
    (void)_ui_attr_modify_int(tool_bar, ATTR_INIT_HEIGHT, size.height);
    // The along size was accepted as it is, so a change in the across size alone is no reason to
    // notify the parent. A horizontal tool bar offered 200 by 30 that needs 200 by 44 stores 44,
    // and the caller passes that size on itself.
    const bool kept_matched = down ? proposal.height == needed.height : proposal.width == needed.width;
    if (!resizeable && kept_matched && placed && resized)
        result.changed = false;
    const ui_size before = {int_or(tool_bar, ATTR_MIN_WIDTH, -1), int_or(tool_bar, ATTR_MIN_HEIGHT, -1)};
    // Computed a second time because without wrapping the minimum is the current width and height,
    // which were stored just above. The old minimum has to be read before it is overwritten.
    result.minimum = minimum_size(tool_bar);
    (void)_ui_krn_set_min_size(tool_bar, result.minimum.width, result.minimum.height);
    result.minimum_changed = before.width != result.minimum.width || before.height != result.minimum.height;
    result.size = size;
    return result;
}

struct simple_result {
    bool size_changed;
    bool minimum_changed;
};

// The single line counterpart of recalc_size. It starts from toolbar_get_size, which refreshes the
// items, and leaves the notifying to toolbar_relayout.
simple_result simple_recalc_size(db_handle tool_bar)
{
    simple_result result = {false, false};
    ui_size natural = {0, 0};
    ui_size minimum = {0, 0};
    if (toolbar_get_size(tool_bar, &natural, &minimum) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to recalc toolbar size", "toolbar_simple_recalc_size");
        return result;
    }
    const ui_size current = {int_or(tool_bar, ATTR_WIDTH, -1), int_or(tool_bar, ATTR_HEIGHT, -1)};
    const ui_size stored = {int_or(tool_bar, ATTR_MIN_WIDTH, -1), int_or(tool_bar, ATTR_MIN_HEIGHT, -1)};
    // The size already matches, so at most the minimum is updated and the parent is not asked for
    // a new layout.
    if (current.width == natural.width && current.height == natural.height) {
        if (stored.width != minimum.width || stored.height != minimum.height) {
            (void)_ui_krn_set_min_size(tool_bar, minimum.width, minimum.height);
            result.minimum_changed = true;
        }
        return result;
    }
    const db_handle cascade = _ui_krn_get_sub_component(tool_bar, SUB_CASCADE);
    const bool chevron_shown = cascade != DB_HANDLE_ERROR && flag(cascade, ATTR_VISIBLE);
    const bool fits = current.width >= minimum.width && current.height >= minimum.height;
    // A fixed tool bar that is at least its minimum, or one already showing its chevron, does not
    // ask the parent for room. The natural size is kept as the initial size, and both flags stay
    // false.
    if ((!flag(tool_bar, ATTR_RESIZEABLE) && fits) || chevron_shown) {
        (void)_ui_attr_modify_int(tool_bar, ATTR_INIT_WIDTH, natural.width);
        (void)_ui_attr_modify_int(tool_bar, ATTR_INIT_HEIGHT, natural.height);
        (void)_ui_krn_child_resize(tool_bar, &natural);
        return result;
    }
    (void)_ui_krn_set_initial_size(tool_bar, natural.width, natural.height);
    (void)_ui_attr_modify_int(tool_bar, ATTR_WIDTH, natural.width);
    (void)_ui_attr_modify_int(tool_bar, ATTR_HEIGHT, natural.height);
    (void)_ui_krn_set_min_size(tool_bar, minimum.width, minimum.height);
    // The size attributes already hold the natural size at this point; the flag makes
    // toolbar_relayout tell the parent.
    result.size_changed = true;
    return result;
}

bool parent_is_toolbar(db_handle tool_bar)
{
    const db_handle parent = _ui_krn_get_db_parent(tool_bar);
    return parent != DB_HANDLE_ERROR && _ui_krn_get_class_id(parent) == KRN_CLASS_TOOL_BAR;
}

} // namespace

namespace toolbar {

// Answers the natural and the minimum size; either pointer may be null. In the flyout position the
// tool bar is represented by its flyout cascade, so the cascade's sizes are given, or 0 by 0
// without one.
int toolbar_get_size(db_handle tool_bar, ui_size* natural, ui_size* minimum)
{
    if (in_flyout_position(tool_bar)) {
        enter_flyout(tool_bar);
        const db_handle cascade = _ui_krn_get_sub_component(tool_bar, SUB_FLYOUT_CASCADE);
        const ui_size size = cascade != DB_HANDLE_ERROR
                                 ? ui_size{int_or(cascade, ATTR_WIDTH, 0), int_or(cascade, ATTR_HEIGHT, 0)}
                                 : ui_size{0, 0};
        const ui_size least = cascade != DB_HANDLE_ERROR
                                  ? ui_size{int_or(cascade, ATTR_MIN_WIDTH, 0), int_or(cascade, ATTR_MIN_HEIGHT, 0)}
                                  : ui_size{0, 0};
        if (natural != nullptr)
            *natural = size;
        if (minimum != nullptr)
            *minimum = least;
        return 0;
    }
    leave_flyout(tool_bar);
    (void)menu_sensitivity(tool_bar);
    item_table table;
    // Refreshing manages the items anew and clears the resized marks of those that changed, which
    // toolbar_relayout relies on later.
    build_table(tool_bar, &table, true);
    const natural_result result = compute_natural(tool_bar, table);
    ui_size size = result.size;
    if (result.has_shown) {
        const ui_size item = with_frame(tool_bar, result.shown.width, result.shown.height);
        const bool down = vertical(tool_bar);
        const bool both = attached_across_both(table.entries[shown_index(tool_bar, table)].child, down);
        // Along the axis the item's own length counts; across it, the tool bar keeps the height or
        // width of all its items, which the stretched item fills.
        if (!flag(tool_bar, ATTR_COLLAPSABLE) && both) {
            size = down ? ui_size{result.size.width, item.height} : ui_size{item.width, result.size.height};
        } else {
            size = item;
        }
    }
    const ui_size least = compute_minimum(tool_bar, table);
    // The natural size must not be below the minimum. For a Collapsable tool bar without wrapping
    // the minimum is the current size, so the natural size does not fall below that either.
    size.width = std::max(size.width, least.width);
    size.height = std::max(size.height, least.height);
    if (natural != nullptr)
        *natural = size;
    if (minimum != nullptr)
        *minimum = least;
    return 0;
}

int toolbar_resize(db_handle tool_bar, const ui_rect* geometry)
{
    (void)_ui_attr_modify_int(tool_bar, ATTR_RESIZE_HORZ, 0);
    if (toolbar_realize(tool_bar) == -1)
        return -1;
    move_views(tool_bar);
    db_handle menu = DB_HANDLE_ERROR;
    const db_handle parent = _ui_krn_get_db_parent(tool_bar);
    // In a menu under a FlyOutButton the cascade stands in for the tool bar, so the geometry goes
    // to it and the items are not laid out.
    if (krn_in_menu(tool_bar, &menu) == 1 && parent != DB_HANDLE_ERROR &&
        _ui_krn_get_class_id(parent) == KRN_CLASS_FLY_OUT_BUTTON) {
        const db_handle cascade = _ui_krn_get_sub_component(tool_bar, SUB_FLYOUT_CASCADE);
        return cascade != DB_HANDLE_ERROR ? _ui_krn_resize(cascade, geometry) : 0;
    }
    int result = 0;
    if (flag(tool_bar, ATTR_COLLAPSABLE)) {
        const ui_size size = {geometry->width, geometry->height};
        // Inside another tool bar the given size is final: the mark makes flow_layout share out
        // spare room, and the needed size is ignored instead of being negotiated.
        if (parent_is_toolbar(tool_bar)) {
            (void)_ui_attr_modify_int(tool_bar, ATTR_IN_CHILD_RESIZE, 1);
            (void)flow_layout(tool_bar, size, true);
            (void)_ui_attr_modify_int(tool_bar, ATTR_IN_CHILD_RESIZE, 0);
        } else {
            const ui_size needed = flow_layout(tool_bar, size, true);
            // The mark is set during the negotiation below, whose calls may lead back here; a
            // nested call then places its items and does not negotiate again.
            if ((needed.width != size.width || needed.height != size.height) &&
                !flag(tool_bar, ATTR_IN_CHILD_RESIZE)) {
                const int32_t x = int_or(tool_bar, ATTR_X, UNPLACED);
                const int32_t y = int_or(tool_bar, ATTR_Y, UNPLACED);
                (void)_ui_attr_modify_int(tool_bar, ATTR_IN_CHILD_RESIZE, 1);
                const recalc_result recalc = recalc_size(tool_bar, size, needed);
                if (recalc.changed) {
                    (void)_ui_attr_modify_int(tool_bar, ATTR_RESIZE_HORZ, 1);
                    result = _ui_krn_child_resized_notify(tool_bar);
                    // Each toolbar_resize clears this mark when it starts. If it is still set, the
                    // notification did not resize this tool bar, and the position from before is
                    // put back.
                    if (flag(tool_bar, ATTR_RESIZE_HORZ)) {
                        (void)_ui_attr_modify_int(tool_bar, ATTR_X, x);
                        (void)_ui_attr_modify_int(tool_bar, ATTR_Y, y);
                    }
                } else {
                    if (recalc.minimum_changed)
                        (void)_ui_krn_child_min_resized(tool_bar);
                    // Nothing for the parent to rearrange: the tool bar is resized directly to the
                    // settled size, after any change of the minimum was reported.
                    result = _ui_krn_child_resize(tool_bar, &recalc.size);
                }
                (void)_ui_attr_modify_int(tool_bar, ATTR_IN_CHILD_RESIZE, 0);
            }
        }
    } else {
        result = place_single_line(tool_bar);
    }
    // The size negotiation may have changed the size the views were given.
    if (int_or(tool_bar, ATTR_WIDTH, 0) != geometry->width || int_or(tool_bar, ATTR_HEIGHT, 0) != geometry->height)
        move_views(tool_bar);
    const int32_t style = int_or(tool_bar, ATTR_STYLE_ID, 0);
    const int32_t part = style_part(tool_bar);
    if (_ui_style_part_defined(style, part, 0) != 0 && _ui_style_part_is_solid(style, part, 0) == 0)
        redraw_main(tool_bar);
    return result == -1 ? -1 : 0;
}

// Returns 1 to accept and 0 to refuse, with request changed to the size the tool bar settled on. A
// single line tool bar accepts any size, since items that do not fit are not wrapped.
int toolbar_allow_resize(db_handle tool_bar, ui_size* request)
{
    if (!flag(tool_bar, ATTR_COLLAPSABLE))
        return 1;
    const ui_size needed = flow_layout(tool_bar, *request, false);
    if (needed.width == request->width && needed.height == request->height)
        return 1;
    const recalc_result recalc = recalc_size(tool_bar, *request, needed);
    // recalc_size has stored the settled size in the attributes. The request may differ from what
    // was asked even when the answer is 1, for instance when only the height of a horizontal tool
    // bar was adjusted.
    request->width = int_or(tool_bar, ATTR_WIDTH, request->width);
    request->height = int_or(tool_bar, ATTR_HEIGHT, request->height);
    return recalc.changed ? 0 : 1;
}

int toolbar_relayout(db_handle tool_bar)
{
    // No layout is possible now, so the tool bar only loses its resized mark. The next relayout
    // that gets past this check sees the missing mark and acts even if the sizes match.
    if (!flag(tool_bar, ATTR_REDRAW) || flag(tool_bar, ATTR_IN_CHILD_RESIZE) || !is_managed(tool_bar)) {
        (void)_ui_attr_modify_int(tool_bar, ATTR_RESIZED, 0);
        return 0;
    }
    const db_handle parent = _ui_krn_get_db_parent(tool_bar);
    if (!is_realized(tool_bar) && parent != DB_HANDLE_ERROR && is_realized(parent))
        (void)_ui_krn_manage_sub_tree(tool_bar);
    int result = 0;
    if (flag(tool_bar, ATTR_COLLAPSABLE)) {
        (void)_ui_attr_modify_int(tool_bar, ATTR_IN_CHILD_RESIZE, 1);
        // Position and mark are taken before recalc_size runs, so the decision below rests on the
        // state the tool bar had when the relayout was requested.
        const int32_t x = int_or(tool_bar, ATTR_X, UNPLACED);
        const int32_t y = int_or(tool_bar, ATTR_Y, UNPLACED);
        const bool resized = flag(tool_bar, ATTR_RESIZED);
        // The -1 sizes make recalc_size measure the items at the tool bar's current size.
        const recalc_result recalc = recalc_size(tool_bar, {-1, -1}, {-1, -1});
        if (x == UNPLACED || y == UNPLACED || !resized || recalc.changed) {
            (void)_ui_attr_modify_int(tool_bar, ATTR_RESIZE_HORZ, 1);
            result = _ui_krn_child_resized_notify(tool_bar);
        } else {
            if (recalc.minimum_changed)
                (void)_ui_krn_child_min_resized(tool_bar);
            result = _ui_krn_child_resize(tool_bar, &recalc.size);
        }
        (void)_ui_attr_modify_int(tool_bar, ATTR_IN_CHILD_RESIZE, 0);
        return result;
    }
    const simple_result recalc = simple_recalc_size(tool_bar);
    // The parent lays the tool bar out again after this notification, so the steps below are left
    // out.
    if (recalc.size_changed)
        return _ui_krn_child_resized_notify(tool_bar);
    if (recalc.minimum_changed)
        (void)_ui_krn_child_min_resized(tool_bar);
    // The size stayed, but an item changed or an earlier relayout was put off; resizing to the
    // same size places the items again.
    if (!flag(tool_bar, ATTR_RESIZED)) {
        const ui_size size = {int_or(tool_bar, ATTR_WIDTH, 0), int_or(tool_bar, ATTR_HEIGHT, 0)};
        result = _ui_krn_child_resize(tool_bar, &size);
    }
    return result;
}

int toolbar_child_resized(db_handle tool_bar, db_handle child)
{
    // Without its mark the child is resized by the next flow_layout even if its rectangle comes
    // out the same.
    if (child != DB_HANDLE_ERROR && takes_place(child))
        (void)_ui_attr_modify_int(child, ATTR_RESIZED, 0);
    return toolbar_relayout(tool_bar);
}

int toolbar_child_min_resized(db_handle tool_bar, db_handle)
{
    // The same conditions as in toolbar_relayout, but nothing is marked for later; a changed
    // minimum alone does not call for new placement.
    if (!flag(tool_bar, ATTR_REDRAW) || flag(tool_bar, ATTR_IN_CHILD_RESIZE) || !is_managed(tool_bar))
        return 0;
    (void)_ui_attr_modify_int(tool_bar, ATTR_IN_CHILD_RESIZE, 1);
    // The stored minimum is read before it is replaced, since the decision below compares against
    // the old one. The resize mark is already set, so a relayout triggered from here returns
    // early.
    const ui_size before = {int_or(tool_bar, ATTR_MIN_WIDTH, -1), int_or(tool_bar, ATTR_MIN_HEIGHT, -1)};
    const ui_size minimum = minimum_size(tool_bar);
    (void)_ui_krn_set_min_size(tool_bar, minimum.width, minimum.height);
    const ui_size current = {int_or(tool_bar, ATTR_WIDTH, 0), int_or(tool_bar, ATTR_HEIGHT, 0)};
    int result = 0;
    // A tool bar smaller than its previous minimum gets an initial size of at least the new one
    // and the parent lays it out. Otherwise the parent hears of the minimum only if it really
    // changed.
    if (current.width < before.width || current.height < before.height) {
        (void)_ui_krn_set_initial_size(tool_bar, std::max(current.width, minimum.width),
                                       std::max(current.height, minimum.height));
        result = _ui_krn_child_resized_notify(tool_bar);
    } else if (minimum.width != before.width || minimum.height != before.height) {
        result = _ui_krn_child_min_resized(tool_bar);
    }
    (void)_ui_attr_modify_int(tool_bar, ATTR_IN_CHILD_RESIZE, 0);
    return result;
}

} // namespace toolbar
