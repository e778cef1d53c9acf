// This module implements what lies where in a Table: the rows and columns
// in view, the row, column, cell and edge under a point of the cell areas,
// and the rectangles of cells and headers, from the geometry the layout
// keeps in the Table's attributes. Hidden rows and columns take no space.
// Nothing here changes the Table.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "ui/components/lists/internal/table_internal.h"
#include "ui/kernel/krn_screen.h"

namespace table {

namespace {

// Scaled by _ui_scale and compared with <, so at a scale that leaves it at 5 the grip reaches 4
// pixels to either side of an edge.
constexpr int32_t EDGE_GRIP = 5;

// Returns a copy, so callers can keep using the widths while they make other calls on the Table.
std::vector<int32_t> fine_widths(db_handle table)
{
    const int32_t* values = nullptr;
    const int32_t count = ints_of(table, ATTR_FINE_COLUMN_WIDTHS, &values);
    return std::vector<int32_t>(values, values + count);
}

int32_t width_of(const std::vector<int32_t>& widths, int32_t column)
{
    // The width list can be shorter than the column count. A column without an entry counts as 0
    // wide instead of being read out of range.
    return column >= 0 && column < static_cast<int32_t>(widths.size()) ? widths[column] : 0;
}

// The widths of the shown columns from first up to (not including) end.
int32_t shown_width(db_handle table, const std::vector<int32_t>& widths, int32_t first, int32_t end)
{
    int32_t sum = 0;
    // A negative first starts at 0, and an end at or before first gives 0.
    for (int32_t column = std::max(first, 0); column < end; ++column)
        if (table_column_shown(table, column))
            sum += width_of(widths, column);
    return sum;
}

// The shown rows from first up to (not including) end.
int32_t shown_rows(db_handle table, int32_t first, int32_t end)
{
    int32_t count = 0;
    for (int32_t row = std::max(first, 0); row < end; ++row)
        if (table_row_shown(table, row))
            ++count;
    return count;
}

} // namespace

// Finds the rows shown in the scrolling band by counting shown rows, not indexes, from the end of
// the locked ones. With no rows at all, first is 0 and last is -1, which callers must read as an
// empty range.
void table_visible_row_range(db_handle table, int32_t* first, int32_t* last)
{
    const int32_t rows = row_count(table);
    const table_shown_entries entries = table_shown_rows(table);
    const int32_t* const counted_end = entries.flags + std::max(std::min(rows, entries.count), 0);
    // If no flag hides a row, positions can be computed instead of walking row by row, which
    // matters for long Tables.
    const bool all_shown = std::find(entries.flags, counted_end, 0) == counted_end;
    // From row, the row past n shown rows (the end at most), then past any
    // hidden rows that follow.
    const auto past = [&](int32_t row, int32_t n) {
        if (all_shown) {
            row += std::clamp(n, 0, std::max(rows - row, 0));
        } else {
            // With hidden rows the count goes down only on shown ones. From row 1 with n 2 and row
            // 2 hidden, rows 1 and 3 are counted and the result is 4.
            for (int32_t left = n; row < rows && left > 0; ++row)
                if (entries.shown(row))
                    --left;
            // Skipping what is hidden here makes the result either a shown row or the row count.
            while (row < rows && !entries.shown(row))
                ++row;
        }
        return row;
    };
    // The vertical scroll is a number of shown rows, unlike the horizontal scroll, which is in
    // pixels.
    int32_t row = past(table_locked_rows(table), int_of(table, ATTR_VERT_SCROLL));
    *first = std::clamp(row, 0, std::max(rows - 1, 0));
    // The band's height is rounded up to whole rows, so a row cut off at the bottom counts as
    // visible. A height of 95 with rows of 20 gives (95 + 19) / 20 = 5.
    const int32_t height = row_height_divisor(table);
    row = past(*first, (std::max(0, int_of(table, ATTR_TOP_POS)) + height - 1) / height);
    *last = std::min(row - 1, rows - 1);
}

void table_visible_column_range(db_handle table, int32_t* first, int32_t* last)
{
    const std::vector<int32_t> widths = fine_widths(table);
    const int32_t columns = column_count(table);
    // x is the left edge of the current column within the scrolling band, negative while that
    // column starts left of the view.
    int32_t x = -int_of(table, ATTR_HORZ_SCROLL);
    int32_t column = table_locked_columns(table);
    for (; column < columns; ++column) {
        if (!table_column_shown(table, column))
            continue;
        // The first visible column is the one whose right end passes 0. With widths of 100 and a
        // scroll of 120, the first column ends at -20 and the second at 80, so the second is
        // chosen.
        if (x + width_of(widths, column) > 0)
            break;
        x += width_of(widths, column);
    }
    *first = column;
    const int32_t page = int_of(table, ATTR_LEFT_POS);
    // A column cut off by the right end still counts. If the columns run out before the page is
    // full, last is the final column, even if that one is hidden.
    for (; column < columns && x < page; ++column)
        if (table_column_shown(table, column))
            x += width_of(widths, column);
    *last = column - 1;
}

// Works out which shown row lies at y by division, then turns that ordinal into a row index. y
// includes the locked rows' height for rows of the scrolling band.
int32_t table_row_at_y(db_handle table, ui_point point, bool exact)
{
    const int32_t rows = row_count(table);
    const int32_t height = row_height_divisor(table);
    const int32_t locked_height = int_of(table, ATTR_LOCKED_ROW_HEIGHT);
    int32_t first = 0;
    int32_t page = 0;
    int32_t ordinal = 0;
    // The locked rows do not scroll, so above this line the ordinal comes from y alone.
    if (locked_height > 0 && point.y < locked_height) {
        page = table_locked_rows(table);
        ordinal = point.y / height;
    } else {
        const int32_t scroll = int_of(table, ATTR_VERT_SCROLL);
        first = table_locked_rows(table) + scroll;
        page = int_of(table, ATTR_VISIBLE_ROWS);
        // With height 20, one locked row, scroll 3 and y 50 this gives (60 + 50) / 20 = 5. As
        // first is 4, that is the second row of the scrolling band.
        ordinal = (scroll * height + point.y) / height;
    }
    if (exact) {
        if (ordinal < first || ordinal > std::min(first + page - 1, rows - 1))
            return -1;
    } else {
        // One row beyond either end of the band: the row to scroll to next.
        ordinal = std::clamp(ordinal, std::max(first - 1, 0), std::max(std::min(first + page, rows - 1), 0));
    }
    // The ordinal counts shown rows only. Stepping ordinal + 1 of them from before row 0 passes
    // over the hidden ones.
    return table_visible_row_step(table, -1, ordinal + 1);
}

// Finds the column at x. left_edge receives that column's left end when x falls inside one, and 0
// in the other cases.
int32_t table_column_at_x(db_handle table, ui_point point, int32_t* left_edge, bool exact)
{
    if (left_edge != nullptr)
        *left_edge = 0;
    const std::vector<int32_t> widths = fine_widths(table);
    const int32_t columns = column_count(table);
    const int32_t locked_width = int_of(table, ATTR_LOCKED_COLUMN_WIDTH);
    const int32_t x = point.x;
    int32_t first = 0;
    int32_t last = 0;
    int32_t band_left = 0; // where the band's first column starts, in cell-area coordinates
    // The view's right end: it stays where it is however far the band scrolls.
    const int32_t right_end = locked_width + int_of(table, ATTR_LEFT_POS);
    if (locked_width > 0 && x < locked_width) {
        last = table_locked_columns(table) - 1;
    } else {
        table_visible_column_range(table, &first, &last);
        // The first visible column may start left of the band. With a scroll of 120 and one 100
        // wide column scrolled out, start is -20.
        const int32_t start =
            -int_of(table, ATTR_HORZ_SCROLL) + shown_width(table, widths, table_locked_columns(table), first);
        band_left = locked_width + start;
    }
    const int32_t m = table_char_width(table);
    int32_t column = -1;
    // Further left than one character width, the point picks the column before the first visible
    // one, which lets a drag held there move on. If the step stays on first, there is none.
    if (x < -m) {
        column = table_visible_column_step(table, first, -1);
        if (column == first)
            column = -1;
    } else if (x < 0) {
        column = first;
    } else if (x >= right_end + m) {
        column = table_visible_column_step(table, last, 1);
        if (column == last)
            column = columns;
    } else if (x >= right_end) {
        column = last;
    } else {
        // Inside the view, offset is the distance from the current column's left end and shrinks
        // by each shown width until it falls within a column.
        int32_t offset = x - band_left;
        for (int32_t c = first; c < columns; ++c) {
            if (!table_column_shown(table, c))
                continue;
            if (offset < width_of(widths, c)) {
                column = c;
                if (left_edge != nullptr)
                    *left_edge = x - offset;
                break;
            }
            offset -= width_of(widths, c);
        }
        // The point lies to the right of all columns. The value is one past the last and is dealt
        // with by the checks below.
        if (column < 0)
            column = columns;
    }
    if (exact)
        return column >= first && column <= last && column < columns && x >= 0 ? column : -1;
    const int32_t before = std::max(table_visible_column_step(table, first, -1), 0);
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires, for instance when there are no columns.
    return std::clamp(column, before, std::max(std::min(last, columns - 1), before));
}

// Stores row and column even when one of them is -1, so a caller can use the half that was hit.
// The result is a cell position only if both are found.
int32_t table_cell_at_point(db_handle table, ui_point point, bool exact, int32_t* row, int32_t* column)
{
    const int32_t r = table_row_at_y(table, point, exact);
    const int32_t c = table_column_at_x(table, point, nullptr, exact);
    if (row != nullptr)
        *row = r;
    if (column != nullptr)
        *column = c;
    if (r < 0 || c < 0)
        return -1;
    return cell_position(r, c, column_count(table));
}

int32_t table_column_edge_at_x(db_handle table, int32_t flags, int32_t x, int32_t* resizable)
{
    // Brings x to a scale on which all shown columns, locked ones included, stand side by side
    // from 0 without scrolling.
    if ((flags & EDGE_LOCKED_COLUMNS) == 0)
        x += int_of(table, ATTR_LOCKED_COLUMN_WIDTH) + int_of(table, ATTR_HORZ_SCROLL);
    x -= int_of(table, ATTR_LIST_INNER_SHADOW);
    const std::vector<int32_t> widths = fine_widths(table);
    const int32_t columns = column_count(table);
    int32_t nearest = -1;
    int32_t distance = 0;
    for (int32_t column = 0; column < columns; ++column) {
        if (!table_column_shown(table, column))
            continue;
        // x now is the signed distance from this column's right edge, negative when the point lies
        // left of it.
        x -= width_of(widths, column);
        const int32_t from_edge = std::abs(x);
        // On a tie the later column wins, so a column of width 0, which shares its neighbour's
        // edge, can still be grabbed and widened.
        if (nearest < 0 || from_edge <= distance) {
            nearest = column;
            // Later edges lie further right still. With widths 100, 50 and 80 and x 147, the
            // distances are 47, 3 and 83, so the second column is kept and the search ends.
            distance = from_edge;
        } else if (x < -distance) {
            break;
        }
    }
    if (resizable != nullptr) {
        // An edge is resizable only if the column has a nonzero entry in the list and the point is
        // within the grip. The nearest column is returned regardless.
        const int32_t* allowed = nullptr;
        const int32_t count = ints_of(table, ATTR_COLUMN_RESIZABLES, &allowed);
        *resizable = nearest >= 0 && nearest < count && allowed[nearest] != 0 && distance < _ui_scale(EDGE_GRIP)
                         ? 1
                         : 0;
    }
    return nearest;
}

int32_t table_row_edge_at_y(db_handle table, int32_t flags, int32_t y, int32_t* resizable)
{
    if ((flags & EDGE_LOCKED_ROWS) == 0)
        y += int_of(table, ATTR_LOCKED_ROW_HEIGHT);
    y -= int_of(table, ATTR_LIST_INNER_SHADOW);
    const int32_t height = row_height_divisor(table);
    int32_t edge = int_of(table, ATTR_VERT_SCROLL) + y / height;
    const int32_t remainder = y % height;
    // In the upper half of a row the edge above is nearer. With height 20 and no scroll, y 45
    // gives row 1, whose lower edge is at 40, and y 55 gives row 2.
    if (edge > 0 && remainder < height - remainder)
        --edge;
    if (resizable != nullptr)
        *resizable = 0;
    return table_visible_row_step(table, 0, edge);
}

// Gives the rectangle of a cell or header from a fresh table_layout, in the Table's coordinates
// or, if relative, with its band's region moved to 0, 0. It is not clipped, so a scrolled-out
// position lies outside its region.
int table_position_rectangle(db_handle table, int32_t position, bool relative, ui_rect* out)
{
    table_rects rects{};
    (void)table_layout(table, {std::max(0, int_of(table, ATTR_WIDTH)), std::max(0, int_of(table, ATTR_HEIGHT))},
                       &rects);
    const auto place = [relative](const ui_rect& region) {
        return relative ? ui_rect{0, 0, region.width, region.height} : region;
    };
    const int32_t columns = column_count(table);
    // Without columns there is no cell to locate, and the division by columns further down would
    // fail. The whole cell area stands in.
    if (columns <= 0) {
        *out = place(rects.cell_area[0]);
        return 0;
    }
    const int32_t height = int_of(table, ATTR_LIST_ITEM_HEIGHT);
    const std::vector<int32_t> widths = fine_widths(table);
    const int32_t locked_rows = table_locked_rows(table);
    const int32_t locked_columns = table_locked_columns(table);
    // The x of a column in its band's region.
    const auto column_x = [&](int32_t column, const ui_rect& region) {
        const bool locked = column < locked_columns;
        const int32_t start = locked ? 0 : locked_columns;
        const int32_t scroll = locked ? 0 : int_of(table, ATTR_HORZ_SCROLL);
        return region.x + shown_width(table, widths, start, column) - scroll;
    };
    // The y of a row in its band's region.
    const auto row_y = [&](int32_t row, const ui_rect& region) {
        const bool locked = row < locked_rows;
        const int32_t start = locked ? 0 : locked_rows;
        const int32_t scroll = locked ? 0 : int_of(table, ATTR_VERT_SCROLL);
        // The scroll counts rows, so it is subtracted before multiplying. With one locked row,
        // scroll 3, height 20 and region.y 40, row 6 is at 40 + (5 - 3) * 20 = 80.
        return region.y + (shown_rows(table, start, row) - scroll) * height;
    };
    if (is_row_header(position)) {
        const int32_t row = position_index(position);
        // Of the two header regions, 1 belongs to the locked band and 0 to the scrolling one;
        // column headers follow the same order.
        const ui_rect region = place(rects.row_header[row < locked_rows ? 1 : 0]);
        *out = {region.x, row_y(row, region), region.width, height};
        return 0;
    }
    if (is_column_header(position)) {
        const int32_t column = position_index(position);
        const ui_rect region = place(rects.column_header[column < locked_columns ? 1 : 0]);
        *out = {column_x(column, region), region.y, width_of(widths, column), region.height};
        return 0;
    }
    // Cells are numbered row by row: with 5 columns, position 13 is row 2, column 3.
    const int32_t row = position / columns;
    const int32_t column = position % columns;
    // Each axis takes its origin from the band it belongs to, so a cell in a locked column but a
    // scrolling row gets its x from region 2 and its y from region 0.
    const ui_rect column_region = place(rects.cell_area[column < locked_columns ? 2 : 0]);
    const ui_rect row_region = place(rects.cell_area[row < locked_rows ? 1 : 0]);
    *out = {column_x(column, column_region), row_y(row, row_region), width_of(widths, column), height};
    return 0;
}

int32_t table_row_top(db_handle table, int32_t row)
{
    if (row < 0 || row >= row_count(table))
        return 0;
    int32_t n = table_visible_rows_before(table, row);
    // Only rows after the locked ones move with the scroll, so a row scrolled out above gets a
    // smaller top than its band.
    if (n >= table_locked_rows(table))
        n -= int_of(table, ATTR_VERT_SCROLL);
    return n * int_of(table, ATTR_LIST_ITEM_HEIGHT) + int_of(table, ATTR_TOP_DECOR) +
           int_of(table, ATTR_LIST_INNER_SHADOW);
}

// Gives the right edge in the coordinates that header resizing compares with the untranslated
// pointer. A column past the width list gives 0.
int32_t table_column_right_edge(db_handle table, int32_t column)
{
    const std::vector<int32_t> widths = fine_widths(table);
    if (column >= static_cast<int32_t>(widths.size()))
        return 0;
    const int32_t locked_columns = table_locked_columns(table);
    int32_t x = locked_columns > 0 && column >= 0 && column < locked_columns ? 0 : -int_of(table, ATTR_HORZ_SCROLL);
    x += int_of(table, ATTR_LIST_INNER_SHADOW) + int_of(table, ATTR_TABLE_ROW_HEADER_WIDTH) +
         int_of(table, ATTR_LEFT_DECOR);
    // A negative column stands for the start of the first one, which column_press needs as the
    // left limit of column 0.
    if (column < 0)
        return x;
    // The sum starts at 0, so locked columns are included. With an inner shadow of 2, a row header
    // of 40, no left decor, widths 100 and 60 and a scroll of 30, column 1 ends at 12 + 160 = 172.
    return x + shown_width(table, widths, 0, column + 1);
}

} // namespace table
