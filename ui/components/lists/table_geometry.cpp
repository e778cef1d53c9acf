// This module implements the Table's geometry: the row height, the pixel
// widths of the columns and the sharing of left-over width among them, the
// header strip sizes, the layout of the header strips, the four cell areas
// and the two bars inside the Table's rectangle, the visible area with its
// scroll limits, the natural sizes, and the style set-up that precedes
// them. All sizes are display pixels; an average character is the
// character width of the TableCell font.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "ui/components/buttons/internal/button_internal.h"
#include "ui/components/items/internal/item_text.h"
#include "ui/components/scrolling/internal/scrolling_internal.h"
#include "ui/components/lists/internal/table_internal.h"
#include "ui/components/text/textarea.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_screen.h"

namespace table {

namespace {

// Unscaled pixels: table_column_content_width passes it through _ui_scale before adding it between
// the label and the sort arrow.
constexpr int32_t SORT_ARROW_GAP = 16;

// The extra pixel a child takes for the grid line: none when the Table
// draws no grid or the child is a Table drawing its own.
int32_t grid_pixel(db_handle table, db_handle child)
{
    // The Table's own grid is tested first, so with it off even a child Table without a grid adds
    // nothing. With it on, a child Table is spared the pixel only if its ATTR_SHOW_GRID is exactly
    // 1.
    if (int_of(table, ATTR_SHOW_GRID) == 0)
        return 0;
    return _ui_krn_get_class_id(child) == KRN_CLASS_TABLE && int_or(child, ATTR_SHOW_GRID, 0) == 1 ? 0 : 1;
}

// The child's offset, or the Table's (at least 0) where the child's is
// negative, scaled.
int32_t scaled_offset(db_handle table, db_handle child, int32_t attribute)
{
    // The default of -1 makes a child that lacks the attribute fall back to the Table's value just
    // like one holding a negative offset. An explicit 0 on the child counts as a real offset and
    // is kept.
    int32_t offset = int_or(child, attribute, -1);
    if (offset < 0)
        offset = std::max(0, int_of(table, attribute));
    return _ui_scale(offset);
}

// A size the child asks for, managing it first when it has none yet.
int32_t managed_size(db_handle child, int32_t attribute)
{
    // A negative size means it has not been computed, and managing the child's subtree is what may
    // fill it in. Measuring can therefore change the child's state. A size still negative
    // afterwards counts as 0, so it cannot reduce the sums built on it.
    int32_t size = int_or(child, attribute, -1);
    if (size < 0) {
        (void)_ui_krn_manage_sub_tree(child);
        size = int_or(child, attribute, -1);
    }
    return std::max(size, 0);
}

// The room a cell needs for the child: its own width, the left and right offsets and the grid
// pixel. A child 80 wide with scaled offsets of 3 and 3 in a Table with a grid needs 87.
int32_t child_width_in_cell(db_handle table, db_handle child)
{
    return managed_size(child, ATTR_INIT_WIDTH) + scaled_offset(table, child, ATTR_LEFT_OFFSET) +
           scaled_offset(table, child, ATTR_RIGHT_OFFSET) + grid_pixel(table, child);
}

// The vertical counterpart of child_width_in_cell, from the top and bottom offsets; it feeds the
// row height through table_child_height.
int32_t one_child_height(db_handle table, db_handle child)
{
    return managed_size(child, ATTR_INIT_HEIGHT) + scaled_offset(table, child, ATTR_TOP_OFFSET) +
           scaled_offset(table, child, ATTR_BOTTOM_OFFSET) + grid_pixel(table, child);
}

// A failed style lookup yields 0 by 0 whatever was written to the local size, so callers can use
// the result in a maximum without checking for errors.
ui_size style_size(db_handle table, int32_t part)
{
    ui_size size{0, 0};
    if (_ui_style_get_size(int_of(table, ATTR_STYLE_ID), part, &size) != 0)
        return {0, 0};
    return size;
}

// Folds the result of the attribute write into 0 or -1, the convention of the int-returning
// functions below.
int write_ints(db_handle table, int32_t attribute, const std::vector<int32_t>& values)
{
    return _ui_attr_modify(table, attribute, values.data(), static_cast<int32_t>(values.size())) == -1 ? -1 : 0;
}

// Only the sizes are clamped. Callers may pass a remainder that has gone negative in a small
// Table, and get an empty rectangle at the position they asked for.
ui_rect rect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    return {x, y, std::max(0, width), std::max(0, height)};
}

// Positions 1 to 9 form a grid of three rows: 1 to 3 put the horizontal bar above the cells, 7 to
// 9 below. 4, 5 and 6 have none, nor does a value outside the grid. The switch in table_layout
// must agree with this.
bool position_has_horizontal_bar(int32_t position)
{
    return position == 1 || position == 2 || position == 3 || position == 7 || position == 8 || position == 9;
}

// The left column of the same grid (1, 4, 7) puts the vertical bar left of the cells, the right
// column (3, 6, 9) right of them. Positions 2, 5 and 8 have no vertical bar.
bool position_has_vertical_bar(int32_t position)
{
    return position == 1 || position == 3 || position == 4 || position == 6 || position == 7 || position == 9;
}

} // namespace

// Row heights and character widths both start from this font, so the two measures stay consistent.
int32_t table_cell_font(db_handle table)
{
    return _ui_component_style_font(table, PART_TABLE_CELL);
}

// Never below 1, so a font reporting no width still gives a column asked for in characters some
// width beyond its spacing.
int32_t table_char_width(db_handle table)
{
    return std::max(1, _ui_font_get_char_width(table_cell_font(table)));
}

// With DB_HANDLE_ERROR as child, the answer is the tallest of all children that are not private,
// or 0 if there are none; otherwise that one child is measured. Either way a child without a
// height gets managed on the way. The built list belongs to this function and is freed here.
int32_t table_child_height(db_handle table, db_handle child)
{
    if (child != DB_HANDLE_ERROR)
        return one_child_height(table, child);
    db_handle* children = nullptr;
    const int32_t count = _ui_krn_build_child_list(table, &children);
    int32_t tallest = 0;
    for (int32_t i = 0; i < count; ++i)
        if (!is_private(children[i]))
            tallest = std::max(tallest, one_child_height(table, children[i]));
    _ui_krn_free(children);
    return tallest;
}

// The taller of the font and the largest symbol image gets the vertical spacing on both sides. A
// child is compared with that sum, not added to it, since its height already includes its own
// offsets. Font 14, symbol 16 and spacing 2 give 20; a child needing 29 raises the row to 29.
int32_t table_row_height(db_handle table, bool force)
{
    int32_t height = _ui_font_get_height(table_cell_font(table));
    const char* const* symbols = nullptr;
    const int32_t symbol_count = texts_of(table, ATTR_SYMBOL_IMAGES, &symbols);
    for (int32_t i = 0; i < symbol_count; ++i)
        height = std::max(height, named_image_size(symbols[i]).height);
    height += 2 * int_of(table, ATTR_TABLE_VERT_SPACING);
    // Measuring children may manage them, so an unmanaged Table leaves them out unless the caller
    // forces it.
    if (force || is_managed(table))
        height = std::max(height, table_child_height(table, DB_HANDLE_ERROR));
    return height;
}

// Takes the widest of the header, the cell labels and the managed cell children. It visits every
// row of the column, so the cost grows with the row count.
int32_t table_column_content_width(db_handle table, int32_t column)
{
    const int32_t spacing = int_of(table, ATTR_TABLE_HORZ_SPACING);
    int32_t header = 0;
    if (int_of(table, ATTR_TABLE_COLUMN_HEADERS) != 0) {
        const char16_t* const* labels = nullptr;
        const int32_t label_count = texts_of(table, ATTR_COLUMN_LABELS, &labels);
        const margins m = style_part_margins(table, PART_HEADER_HORZ_BUTTON);
        // A column beyond the label list still counts the header part's margins, and any arrow
        // below. The header uses these margins in place of the horizontal spacing.
        header = (column < label_count ? item_line_size(table, labels[column], PART_HEADER_HORZ_BUTTON).width : 0) +
                 m.left + m.right;
        const int32_t* arrows = nullptr;
        const int32_t arrow_count = ints_of(table, ATTR_COLUMN_SORT_ARROWS, &arrows);
        if (column < arrow_count && arrows[column] != 0) {
            // A value of 1 selects the up arrow and any other nonzero value the down arrow. The
            // gap is added only when the style delivers a glyph with a real size, so a missing
            // image widens nothing.
            const int32_t part = arrows[column] == 1 ? PART_HEADER_HORZ_UP_ARROW : PART_HEADER_HORZ_DOWN_ARROW;
            ui_size glyph{0, 0};
            if (_ui_style_get_image_size(int_of(table, ATTR_STYLE_ID), part, nullptr, 0, &glyph) == 0 &&
                glyph.width > 0 && glyph.height > 0)
                header += _ui_scale(SORT_ARROW_GAP) + glyph.width;
        }
    }
    // An empty column without a header still gets the spacing of both sides.
    int32_t widest = std::max(2 * spacing, header);
    const int32_t rows = row_count(table);
    const table_cell_store cells = table_cells_of(table);
    for (int32_t row = 0; row < rows; ++row) {
        const TableCellRecord* cell = cells.at(row, column);
        if (cell == nullptr)
            continue;
        if (cell->label != nullptr)
            widest = std::max(widest, item_line_size(table, cell->label, PART_TABLE_CELL).width + 2 * spacing);
        // An unmanaged child is passed over here; table_compute_column_widths can still widen the
        // column for it in its pass over the children.
        if (cell->component != DB_HANDLE_ERROR && is_managed(cell->component))
            widest = std::max(widest, child_width_in_cell(table, cell->component));
    }
    return widest;
}

int table_compute_column_widths(db_handle table, bool children)
{
    // Turns the requested widths into pixels, one result per entry of ATTR_COLUMN_WIDTHS. A width
    // already stored in ATTR_INIT_COLUMN_WIDTHS wins while it is not negative, so a changed
    // request takes effect only once the stored entry is negative or gone.
    const std::vector<int32_t> asked = ints_vector(table, ATTR_COLUMN_WIDTHS);
    const std::vector<int32_t> kept = ints_vector(table, ATTR_INIT_COLUMN_WIDTHS);
    const int32_t cw = table_char_width(table);
    const int32_t spacing = int_of(table, ATTR_TABLE_HORZ_SPACING);
    std::vector<int32_t> widths(asked.size());
    for (size_t i = 0; i < asked.size(); ++i) {
        // The order of the tests matters: a stored width comes first, then the CONTENT_WIDTH
        // marker, which must not be read as a character count. Only then is the request a number
        // of characters: 10 characters of 7 pixels with spacing 4 give 78. Zero or less gives 0,
        // without spacing.
        if (i < kept.size() && kept[i] >= 0)
            widths[i] = kept[i];
        else if (asked[i] == CONTENT_WIDTH)
            widths[i] = table_column_content_width(table, static_cast<int32_t>(i));
        else
            widths[i] = asked[i] <= 0 ? 0 : cw * asked[i] + 2 * spacing;
    }
    // Only a Table with children besides its bars may hold one in a cell.
    if (children && table_has_cell_children(table)) {
        // This pass can only widen. It covers stored widths and columns asked as 0 as well, and
        // measuring a child without a size manages it.
        const int32_t rows = row_count(table);
        const table_cell_store cells = table_cells_of(table);
        for (int32_t row = 0; row < rows; ++row)
            for (size_t column = 0; column < widths.size(); ++column) {
                const TableCellRecord* cell = cells.at(row, static_cast<int32_t>(column));
                if (cell != nullptr && cell->component != DB_HANDLE_ERROR)
                    widths[column] = std::max(widths[column], child_width_in_cell(table, cell->component));
            }
    }
    // The initial widths are the base that later steps start from; the fine widths are those used
    // for layout. Both begin equal, and table_share_extra_width later rewrites only the fine ones.
    if (write_ints(table, ATTR_INIT_COLUMN_WIDTHS, widths) != 0)
        return -1;
    return write_ints(table, ATTR_FINE_COLUMN_WIDTHS, widths);
}

// Computes the width of the row header strip and the height of the column header strip with one
// shared routine and stores both together. table_layout reads the stored values, so this has to
// run before it.
int table_header_sizes(db_handle table)
{
    // A strip's depth across its labels: the widest row label, or the
    // tallest column label, with the part's margins (at least the spacing)
    // and at least the part's own size.
    const auto depth = [table](int32_t shown, int32_t labels_attribute, int32_t part, bool across_width) {
        // A strip that is switched off gets depth 0, which lets the layout subtract it without a
        // special case.
        if (int_of(table, shown) == 0)
            return 0;
        const int32_t spacing = int_of(table, across_width ? ATTR_TABLE_HORZ_SPACING : ATTR_TABLE_VERT_SPACING);
        int32_t extent = 0;
        if (labels_attribute == ATTR_ROW_LABELS) {
            // One label per row: kept between the row operations.
            extent = table_widest_row_label(table);
        } else {
            const char16_t* const* labels = nullptr;
            const int32_t count = texts_of(table, labels_attribute, &labels);
            for (int32_t i = 0; i < count; ++i) {
                const ui_size size = item_line_size(table, labels[i], part);
                extent = std::max(extent, across_width ? size.width : size.height);
            }
        }
        const margins m = style_part_margins(table, part);
        // Each side takes the larger of margin and spacing, not their sum: margins 2 and 6 with
        // spacing 4 add 4 + 6 = 10.
        extent += across_width ? std::max(m.left, spacing) + std::max(m.right, spacing)
                               : std::max(m.top, spacing) + std::max(m.bottom, spacing);
        const ui_size own = style_size(table, part);
        return std::max(extent, across_width ? own.width : own.height);
    };
    const int32_t attributes[] = {ATTR_TABLE_ROW_HEADER_WIDTH, ATTR_TABLE_COLUMN_HEADER_HEIGHT};
    const int32_t values[] = {depth(ATTR_TABLE_ROW_HEADERS, ATTR_ROW_LABELS, PART_HEADER_VERT_BUTTON, true),
                              depth(ATTR_TABLE_COLUMN_HEADERS, ATTR_COLUMN_LABELS, PART_HEADER_HORZ_BUTTON, false)};
    return _ui_attr_modify_ints(table, attributes, values, 2) == -1 ? -1 : 0;
}

// Stores the row height and the full size of the scrolling cells, leaving out locked and hidden
// columns and rows. The layout compares this size with the room available to decide whether bars
// are needed.
int table_row_geometry(db_handle table, bool force)
{
    // Zero marks a height that is not worked out yet. Any other value is kept, so the attribute
    // must be reset to 0 for a new font or child to count. This comes first because the total
    // height below multiplies by it.
    if (int_of(table, ATTR_LIST_ITEM_HEIGHT) == 0)
        (void)_ui_attr_modify_int(table, ATTR_LIST_ITEM_HEIGHT, table_row_height(table, force));
    // The sum uses the initial widths, not the fine ones. Otherwise extra width already shared out
    // would count as content and the next sharing would find less left over.
    const std::vector<int32_t> widths = ints_vector(table, ATTR_INIT_COLUMN_WIDTHS);
    int64_t width = 0;
    for (size_t column = static_cast<size_t>(table_locked_columns(table)); column < widths.size(); ++column)
        if (table_column_shown(table, static_cast<int32_t>(column)))
            width += widths[column];
    // Multiplied in 64 bits and clamped below, so many tall rows end at INT32_MAX instead of
    // wrapping. More locked rows than visible ones give 0, not a negative height.
    const int64_t height = int64_t{int_of(table, ATTR_LIST_ITEM_HEIGHT)} *
                           (table_visible_rows_before(table, -1) - table_locked_rows(table));
    const int32_t attributes[] = {ATTR_MAX_WIDTH, ATTR_MAX_HEIGHT};
    const int32_t values[] = {static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX)),
                              static_cast<int32_t>(std::clamp<int64_t>(height, 0, INT32_MAX))};
    return _ui_attr_modify_ints(table, attributes, values, 2) == -1 ? -1 : 0;
}

// The odd pixels of the shares go one each to the first columns that take
// a share, and only as many as the shares left over: the columns together
// never take more than the left-over width.
int table_share_extra_width(db_handle table)
{
    // Starting again from the initial widths makes repeated calls give the same result instead of
    // growing the columns each time.
    std::vector<int32_t> widths = ints_vector(table, ATTR_INIT_COLUMN_WIDTHS);
    const std::vector<int32_t> weights = ints_vector(table, ATTR_COLUMN_RESIZINGS);
    // ATTR_LEFT_POS holds the width of the scrolling page and must be up to date, as
    // table_visible_area ensures. If the columns already fill or exceed the page, nothing is
    // shared and the fine widths go back to the initial ones.
    const int64_t extra = int64_t{int_of(table, ATTR_LEFT_POS)} - int_of(table, ATTR_MAX_WIDTH);
    int64_t total = 0;
    for (int32_t weight : weights)
        total += weight;
    if (extra > 0 && total > 0) {
        const size_t count = std::min(widths.size(), weights.size());
        std::vector<int64_t> shares(count, 0);
        int64_t handed = 0;
        for (size_t i = 0; i < count; ++i) {
            // The division rounds down. 10 extra pixels over weights 1, 1, 1 give shares of 3
            // each, handed is 9 and the odd pixel makes the first column grow by 4.
            shares[i] = extra * weights[i] / total;
            if (shares[i] > 0)
                handed += shares[i];
        }
        int64_t odd = extra - handed;
        for (size_t i = 0; i < count; ++i) {
            // A weight too small to earn a whole pixel gets no odd pixel either: 3 extra pixels
            // over weights 1 and 9 give shares 0 and 2, and the odd pixel goes to the second
            // column.
            if (shares[i] <= 0)
                continue;
            int64_t grown = widths[i] + shares[i];
            if (odd > 0) {
                ++grown;
                --odd;
            }
            widths[i] = static_cast<int32_t>(std::min<int64_t>(grown, INT32_MAX));
        }
    }
    return write_ints(table, ATTR_FINE_COLUMN_WIDTHS, widths);
}

// Places all parts for a given size, which need not be the Table's current one:
// table_natural_sizes calls it with trial sizes. The attributes it writes depend on the Table
// alone and not on that size. A negative size returns -1 before anything is written, leaving out
// untouched.
int table_layout(db_handle table, ui_size size, table_rects* out)
{
    if (size.width < 0 || size.height < 0)
        return -1;
    const int32_t width = size.width;
    const int32_t height = size.height;

    // A hidden locked column shows nothing, so it takes no room in the band.
    const std::vector<int32_t> fine = ints_vector(table, ATTR_FINE_COLUMN_WIDTHS);
    const int32_t locked_columns = table_locked_columns(table);
    int32_t locked_width = 0;
    // At least one column must remain to scroll; if the locked count reaches the number of
    // columns, the locked band gets no width.
    if (locked_columns > 0 && locked_columns < static_cast<int32_t>(fine.size()))
        for (int32_t column = 0; column < locked_columns; ++column)
            if (table_column_shown(table, column))
                locked_width += fine[column];
    const int32_t locked_rows = table_locked_rows(table);
    const int32_t locked_height = locked_rows > 0 ? locked_rows * int_of(table, ATTR_LIST_ITEM_HEIGHT) : 0;
    const int32_t attributes[] = {ATTR_LOCKED_COLUMN_WIDTH, ATTR_LOCKED_ROW_HEIGHT};
    const int32_t values[] = {locked_width, locked_height};
    (void)_ui_attr_modify_ints(table, attributes, values, 2);

    const int32_t left = int_of(table, ATTR_LEFT_DECOR);
    const int32_t top = int_of(table, ATTR_TOP_DECOR);
    const int32_t right = int_of(table, ATTR_RIGHT_DECOR);
    const int32_t bottom = int_of(table, ATTR_BOTTOM_DECOR);
    const int32_t header_width = int_of(table, ATTR_TABLE_ROW_HEADER_WIDTH);
    const int32_t header_height = int_of(table, ATTR_TABLE_COLUMN_HEADER_HEIGHT);

    table_rects r{};
    // In both header arrays index 1 is the strip over the locked part and index 0 the strip that
    // scrolls.
    ui_rect& locked_headers = r.column_header[1];
    ui_rect& headers = r.column_header[0];
    ui_rect& locked_row_headers = r.row_header[1];
    ui_rect& row_headers = r.row_header[0];
    // The locked band is cut off at the right decoration, and the scrolling strip takes what
    // remains. With width 300, decorations of 2, a row header of 30 and 80 locked pixels, the
    // locked strip starts at 32 and the scrolling one at 112 with width 186.
    locked_headers = rect(left + header_width, top, std::min(locked_width, width - left - header_width - right),
                          header_height);
    headers = rect(locked_headers.x + locked_headers.width, top, 0, header_height);
    headers.width = std::max(0, width - headers.x - right);
    locked_row_headers = rect(left, top + header_height, header_width,
                              std::min(locked_height, height - top - header_height - bottom));
    row_headers = rect(left, locked_row_headers.y + locked_row_headers.height, header_width, 0);
    row_headers.height = std::max(0, height - row_headers.y - bottom);

    ui_rect* area = r.cell_area;
    // Area 3 is locked both ways, area 2 holds locked columns with scrolling rows, area 1 locked
    // rows with scrolling columns, and area 0 scrolls both ways. Their edges come from the header
    // strips, so cells and headers line up at this stage.
    area[3] = {locked_headers.x, locked_row_headers.y, locked_headers.width, locked_row_headers.height};
    area[2] = {locked_headers.x, row_headers.y, locked_headers.width, row_headers.height};
    area[1] = {headers.x, locked_row_headers.y, headers.width, locked_row_headers.height};
    area[0] = {headers.x, row_headers.y, headers.width, row_headers.height};
    r.horizontal_bar = {locked_headers.x, locked_row_headers.y, 0, 0};
    r.vertical_bar = r.horizontal_bar;

    const int32_t position = int_of(table, ATTR_SCROLL_BAR_POSITION);
    const int32_t shadow = int_of(table, ATTR_LIST_INNER_SHADOW);
    const int32_t max_width = int_of(table, ATTR_MAX_WIDTH);
    const int32_t max_height = int_of(table, ATTR_MAX_HEIGHT);
    int32_t bar_height = 0;
    int32_t bar_width = 0;
    // The horizontal bar takes its height from the two areas with scrolling rows; locked rows keep
    // theirs. The vertical bar likewise takes its width only from the areas with scrolling
    // columns.
    const auto take_horizontal = [&] {
        bar_height = int_of(table, ATTR_HORZ_SCROLL_HEIGHT);
        area[0].height = std::max(0, area[0].height - bar_height);
        area[2].height = std::max(0, area[2].height - bar_height);
    };
    const auto take_vertical = [&] {
        bar_width = int_of(table, ATTR_VERT_SCROLL_WIDTH);
        area[0].width = std::max(0, area[0].width - bar_width);
        area[1].width = std::max(0, area[1].width - bar_width);
    };
    const bool horizontal = position_has_horizontal_bar(position);
    const bool vertical = position_has_vertical_bar(position);
    if (int_of(table, ATTR_SCROLL_BARS_WHEN_NEEDED) == 0) {
        if (horizontal)
            take_horizontal();
        if (vertical)
            take_vertical();
    } else {
        bool took_horizontal = false;
        // The horizontal bar goes first, so the height it takes is already gone when the vertical
        // bar is tested. The inner shadow on both sides does not count as room for cells.
        if (horizontal && area[0].width - 2 * shadow < max_width) {
            take_horizontal();
            took_horizontal = true;
        }
        // Example for the recheck below: an area of 200 by 100, content of 195 by 150 and bars of
        // 16. The width fits at first, the height does not, and the vertical bar leaves 184, so
        // the horizontal bar is needed after all.
        if (vertical && area[0].height - 2 * shadow < max_height)
            take_vertical();
        // The vertical bar's width may have made the columns too wide after all.
        if (horizontal && !took_horizontal && area[0].width - 2 * shadow < max_width)
            take_horizontal();
    }

    const auto move_areas = [&](int32_t dx, int32_t dy) {
        for (int32_t i = 0; i < 4; ++i) {
            area[i].x += dx;
            area[i].y += dy;
        }
    };
    // Taken after the bars have claimed their room, these spans cover locked and scrolling areas
    // together, so a bar runs along both.
    const int32_t right_of_areas = area[0].width + area[2].width;
    const int32_t below_areas = area[1].height + area[0].height;
    // A bar above or left of the cells stays at the corner and pushes the areas away by its
    // thickness; a bar below or right moves past the areas. A bar that was not taken has thickness
    // 0, so its shift has no effect.
    switch (position) {
    case 1:
        move_areas(bar_width, bar_height);
        break;
    case 2:
        move_areas(0, bar_height);
        break;
    case 3:
        move_areas(0, bar_height);
        r.vertical_bar.x += right_of_areas;
        break;
    case 4:
        move_areas(bar_width, 0);
        break;
    case 6:
        r.vertical_bar.x += right_of_areas;
        break;
    case 7:
        move_areas(bar_width, 0);
        r.horizontal_bar.y += below_areas;
        break;
    case 8:
        r.horizontal_bar.y += below_areas;
        break;
    case 9:
        r.vertical_bar.x += right_of_areas;
        r.horizontal_bar.y += below_areas;
        break;
    default:
        break;
    }
    // Set after the areas have moved, so each bar starts level with the cells even when the other
    // bar pushed them. A thickness of 0 tells callers that the bar is not shown.
    r.horizontal_bar.x = area[3].x;
    r.horizontal_bar.width = right_of_areas;
    r.horizontal_bar.height = bar_height;
    r.vertical_bar.y = area[3].y;
    r.vertical_bar.height = below_areas;
    r.vertical_bar.width = bar_width;
    *out = r;
    return 0;
}

// Rows count a partly visible last row, lines only whole ones: a page of 105 with rows of 20 gives
// 6 rows and 5 lines. It reads ATTR_TOP_POS, so the page height must be stored first.
int table_fit_visible_rows(db_handle table)
{
    const int32_t height = row_height_divisor(table);
    const int32_t page = std::max(0, int_of(table, ATTR_TOP_POS));
    const int32_t attributes[] = {ATTR_VISIBLE_ROWS, ATTR_VISIBLE_LINES};
    const int32_t values[] = {(page + height - 1) / height, page / height};
    return _ui_attr_modify_ints(table, attributes, values, 2) == -1 ? -1 : 0;
}

// Lays out the Table at its current size, then derives page size, scroll limits and cell offsets
// from the result. The order is fixed: the page size must be stored before the rows are fitted and
// the extra width is shared, and the limits below need the fitted row count. A failed layout
// returns 0 and leaves the scroll attributes as they were.
int table_visible_area(db_handle table)
{
    const ui_size size = {int_of(table, ATTR_WIDTH), int_of(table, ATTR_HEIGHT)};
    table_rects rects{};
    if (table_layout(table, size, &rects) != 0)
        return 0;
    const int32_t shadow = int_of(table, ATTR_LIST_INNER_SHADOW);
    const int32_t page_width = rects.cell_area[0].width - 2 * shadow;
    const int32_t page_height = rects.cell_area[0].height - 2 * shadow;
    (void)_ui_attr_modify_int(table, ATTR_LEFT_POS, page_width);
    (void)_ui_attr_modify_int(table, ATTR_TOP_POS, page_height);
    (void)table_fit_visible_rows(table);
    (void)table_share_extra_width(table);

    int32_t right_limit = 0;
    int32_t horizontal = 0;
    if (rects.horizontal_bar.height > 0) {
        // The limit is stored as computed and may be negative when the content is narrower than
        // the page; only the scroll position is held at 0 or above. Without a bar both go to 0, so
        // an old scroll position cannot keep cells out of reach.
        right_limit = int_of(table, ATTR_MAX_WIDTH) - page_width;
        horizontal = std::clamp(int_of(table, ATTR_HORZ_SCROLL), 0, std::max(0, right_limit));
    }
    int32_t bottom_limit = 0;
    int32_t vertical = 0;
    const int32_t row_height = row_height_divisor(table);
    if (rects.vertical_bar.width > 0) {
        // Only whole rows count as in view, so the last row can be scrolled fully into sight. With
        // 30 visible rows, 2 of them locked, and 5 whole rows on the page, the limit is 30 - 2 - 5
        // = 23.
        const int32_t in_view = int_of(table, ATTR_VISIBLE_ROWS) - (page_height % row_height != 0 ? 1 : 0);
        bottom_limit = table_visible_rows_before(table, -1) - table_locked_rows(table) - in_view;
        vertical = std::clamp(int_of(table, ATTR_VERT_SCROLL), 0, std::max(0, bottom_limit));
    }
    const int32_t attributes[] = {ATTR_RIGHT_POS,  ATTR_HORZ_SCROLL,    ATTR_BOTTOM_POS,
                                  ATTR_VERT_SCROLL, ATTR_TABLE_X_OFFSET, ATTR_TABLE_Y_OFFSET};
    // The horizontal scroll is in pixels but the vertical one in rows, hence the multiplication: 3
    // rows of 20 with shadow 2 give a y offset of -58.
    const int32_t values[] = {right_limit, horizontal,         bottom_limit,
                              vertical,    shadow - horizontal, shadow - int_of(table, ATTR_LIST_ITEM_HEIGHT) * vertical};
    return _ui_attr_modify_ints(table, attributes, values, 6) == -1 ? -1 : 0;
}

// Sizes come from row and character counts plus the frame of decorations, headers, shadow and
// bars, not from the column widths. 40 columns of 7 pixels with a frame of 50 give a width of 330.
int table_natural_sizes(db_handle table, ui_size* preferred, ui_size* minimum)
{
    const int32_t rows = std::max(int_of(table, ATTR_VISIBLE_ROWS), int_of(table, ATTR_MIN_ROWS));
    const int32_t columns = std::max(int_of(table, ATTR_COLUMNS), int_of(table, ATTR_MIN_COLUMNS));
    const int32_t row_height = int_of(table, ATTR_LIST_ITEM_HEIGHT);
    const int32_t cw = table_char_width(table);
    const int32_t shadow = int_of(table, ATTR_LIST_INNER_SHADOW);
    const bool when_needed = int_of(table, ATTR_SCROLL_BARS_WHEN_NEEDED) != 0;
    int32_t bar_height = 0;
    int32_t bar_width = 0;
    // Bars that are always shown belong to the frame from the start. Bars shown when needed depend
    // on the size itself and are added further down.
    if (!when_needed) {
        int32_t horizontal = 0;
        int32_t vertical = 0;
        _ui_scrollbars_from_position(table, &horizontal, &vertical);
        bar_height = horizontal != 0 ? int_of(table, ATTR_HORZ_SCROLL_HEIGHT) : 0;
        bar_width = vertical != 0 ? int_of(table, ATTR_VERT_SCROLL_WIDTH) : 0;
    }
    const int32_t frame_width = 2 * shadow + bar_width + int_of(table, ATTR_RIGHT_DECOR) +
                                int_of(table, ATTR_LEFT_DECOR) + int_of(table, ATTR_TABLE_ROW_HEADER_WIDTH);
    const int32_t frame_height = 2 * shadow + bar_height + int_of(table, ATTR_BOTTOM_DECOR) +
                                 int_of(table, ATTR_TOP_DECOR) + int_of(table, ATTR_TABLE_COLUMN_HEADER_HEIGHT);
    ui_size wanted = {cw * columns + frame_width, row_height * rows + frame_height};
    ui_size least = {cw * int_of(table, ATTR_MIN_COLUMNS) + frame_width,
                     row_height * int_of(table, ATTR_MIN_ROWS) + frame_height};
    // Each size is laid out on trial, and a bar that shows up adds its thickness, so the cells
    // keep the room they were counted with.
    if (when_needed)
        for (ui_size* size : {&wanted, &least}) {
            table_rects rects{};
            if (table_layout(table, *size, &rects) == 0) {
                size->width += rects.vertical_bar.width;
                size->height += rects.horizontal_bar.height;
            }
        }
    // The trial may add a bar to the minimum that the larger preferred size does not need, which
    // could leave the minimum ahead; this keeps preferred at or above it.
    wanted.width = std::max(wanted.width, least.width);
    wanted.height = std::max(wanted.height, least.height);
    *preferred = wanted;
    *minimum = least;
    return 0;
}

// Clears position and size of the children that are not private, loads the cursor images and
// stores the decoration sizes. It must run before the layout and the natural sizes, which read
// those decoration attributes.
int table_style_setup(db_handle, db_handle table, const char*)
{
    db_handle* children = nullptr;
    const int32_t count = _ui_krn_build_child_list(table, &children);
    for (int32_t i = 0; i < count; ++i) {
        if (is_private(children[i]))
            continue;
        const int32_t attributes[] = {ATTR_X, ATTR_Y, ATTR_WIDTH, ATTR_HEIGHT};
        // Unset values make the Table place and size these children afresh instead of keeping what
        // was set on them.
        const int32_t values[] = {NO_POSITION, NO_POSITION, -1, -1};
        (void)_ui_attr_modify_ints(children[i], attributes, values, 4);
    }
    _ui_krn_free(children);

    static const int32_t cursors[] = {ATTR_CURSOR, ATTR_DRAG_CURSOR, ATTR_ILLEGAL_DRAG_CURSOR};
    (void)btn::load_images(table, cursors, count_of(cursors), nullptr, 0);

    const table_decoration dims = table_decoration_dims(table);
    const int32_t attributes[] = {ATTR_LIST_INNER_SHADOW, ATTR_LEFT_DECOR,   ATTR_TOP_DECOR,
                                  ATTR_RIGHT_DECOR,       ATTR_BOTTOM_DECOR, ATTR_TABLE_COLUMN_MENU_WIDTH};
    const int32_t values[] = {dims.inner_shadow, dims.left,   dims.top,
                              dims.right,        dims.bottom, dims.column_menu_width};
    return _ui_attr_modify_ints(table, attributes, values, 6) == -1 ? -1 : 0;
}

// An undecorated Table has a frame of zeros, but the column menu width is still taken from the
// style. The inner shadow is 0 in either case.
table_decoration table_decoration_dims(db_handle table)
{
    margins frame{0, 0, 0, 0};
    if (int_of(table, ATTR_DECORATED) != 0)
        frame = style_part_margins(table, PART_TABLE);
    return {0, frame.left, frame.top, frame.right, frame.bottom,
            style_size(table, PART_HEADER_HORZ_SPLIT_VERT_BUTTON).width};
}

// Searches row by row, left to right within a row, and skips cells without a record. Either output
// pointer may be null. If no cell is sensitive, the result and both outputs are 0, so an output of
// row 0 and column 0 alone does not prove a match.
int32_t table_first_sensitive_cell(db_handle table, int32_t* row, int32_t* column)
{
    const int32_t rows = row_count(table);
    const int32_t columns = column_count(table);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            const TableCellRecord* cell = table_cell_record(table, r, c);
            if (cell != nullptr && (cell->flags & CELL_SENSITIVE) != 0) {
                if (row != nullptr)
                    *row = r;
                if (column != nullptr)
                    *column = c;
                return cell_position(r, c, columns);
            }
        }
    if (row != nullptr)
        *row = 0;
    if (column != nullptr)
        *column = 0;
    return 0;
}

// Whole rows are highlighted only when automatic highlighting is on and the policy is browse or
// extended selection; any other policy gives false.
bool table_highlights_rows(db_handle table)
{
    const int32_t policy = int_of(table, ATTR_SELECTION_POLICY);
    return (policy == UI_BROWSE_SELECT || policy == UI_EXTENDED_SELECT) && flag(table, ATTR_AUTO_HIGHLIGHT);
}

} // namespace table
