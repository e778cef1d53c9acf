// This module implements the table layout of rich text: columns with row
// and column spans, the natural minimum and maximum widths of cells, the
// spreading of spanning cells, percentage and pixel columns, fitting to the
// room, row heights, and the positions of rows and cells. Cell content is
// laid out by the flow layout.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "ui/richtext/internal/rt_engine.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Working record of one column while _ui_html_measure_table runs. The sign of asked_width sorts
// the columns into three groups that are treated differently throughout: pixel columns above 0,
// percentage columns below 0 and free columns at 0.
struct Column {
    int32_t min;
    int32_t max;
    int32_t asked_width; // the width the markup asks for: pixels, a negative percentage, 0 none
};

// Padding and border of two opposite sides together, used for width and height alike; half of it
// is the inset of one side.
int32_t inset_of(const rt_box* cell)
{
    return 2 * (cell->padding + cell->cell_border);
}

rt_box* child_at(const rt_box* box, int32_t i)
{
    return box->children[i];
}

// Cells take their columns: left to right within a row, then moved right
// past the cells above whose row span reaches down. The column count.
int32_t assign_columns(rt_box* table)
{
    // The first pass numbers each row as if no cell reached down from above. It also overwrites
    // the columns of an earlier layout, so the shifts below do not add up when a table is measured
    // again.
    const int32_t rows = _ui_html_child_count(table);
    for (int32_t r = 0; r < rows; ++r) {
        rt_box* row = child_at(table, r);
        int32_t column = 0;
        for (int32_t c = 0; c < _ui_html_child_count(row); ++c) {
            rt_box* cell = child_at(row, c);
            cell->column = column;
            column += cell->column_span;
        }
    }
    int32_t count = 0;
    // Rows go top to bottom because a cell must have its final column before it pushes others.
    // With A spanning two rows and B in row 0, and C alone in row 1, C starts at column 0 and A
    // moves it to 1.
    for (int32_t r = 0; r < rows; ++r) {
        rt_box* row = child_at(table, r);
        int32_t slots = 0;
        for (int32_t c = 0; c < _ui_html_child_count(row); ++c) {
            rt_box* cell = child_at(row, c);
            slots += cell->column_span;
            for (int32_t below = r + 1; below < rows && below < r + cell->row_span; ++below) {
                rt_box* next = child_at(table, below);
                bool moving = false;
                for (int32_t k = 0; k < _ui_html_child_count(next); ++k) {
                    rt_box* other = child_at(next, k);
                    // Once one cell of the lower row is at or right of the spanning cell, all
                    // cells after it move too, which keeps the row in order.
                    moving = moving || other->column >= cell->column;
                    if (moving)
                        other->column += cell->column_span;
                }
            }
        }
        // Cells reaching down from earlier rows use up slots here as well. In the example above,
        // row 1 counts C and A, giving 2 columns.
        for (int32_t above = 0; above < r; ++above) {
            rt_box* upper = child_at(table, above);
            for (int32_t c = 0; c < _ui_html_child_count(upper); ++c) {
                if (above + child_at(upper, c)->row_span > r)
                    slots += child_at(upper, c)->column_span;
            }
        }
        count = std::max(count, slots);
    }
    return count;
}

// The columns a cell covers within the count: [first, end).
void cell_columns(const rt_box* cell, int32_t count, int32_t* first, int32_t* end)
{
    *first = std::min(cell->column, count);
    *end = std::min(cell->column + cell->column_span, count);
}

// Width of the covered columns with the gaps between them: columns of 30 and 50 with spacing 2
// give 82. A cell that begins past the last column gets 0.
int32_t span_width(const rt_box* table, const rt_box* cell, int32_t spacing)
{
    int32_t first = 0;
    int32_t end = 0;
    cell_columns(cell, table->column_count, &first, &end);
    if (first >= end)
        return 0;
    int32_t width = (end - first - 1) * spacing;
    for (int32_t c = first; c < end; ++c)
        width += table->column_widths[c];
    return width;
}

// Spreads d over the spanned columns in proportion to weight (of the
// columns without a pixel width), d / n when the weights give nothing;
// the rounding rest goes to the last column.
void spread(Column* columns, int32_t first, int32_t end, int64_t d, int64_t total, bool use_weights,
            int32_t Column::*field, int32_t (*weight)(const Column&))
{
    // With use_weights the total must not be zero, as it divides the shares; the callers ensure
    // this by testing it in the same argument.
    const int32_t n = end - first;
    if (n <= 0 || d <= 0)
        return;
    int64_t given = 0;
    for (int32_t c = first; c < end; ++c) {
        // Pixel columns get no share in this loop.
        if (columns[c].asked_width > 0)
            continue;
        const int64_t share = use_weights ? weight(columns[c]) * d / total : d / n;
        columns[c].*field += static_cast<int32_t>(share);
        given += share;
    }
    // The rest makes the field grow by exactly d over the span. Ten spread over three equally
    // weighted free columns gives 3, 3 and 4.
    columns[end - 1].*field += static_cast<int32_t>(d - given);
}

// The weight for raising minimums, so that columns with more slack between min and max take more
// of the increase. It also sets the shares when columns are fitted to the room.
int32_t free_room_of(const Column& column)
{
    return column.max - column.min;
}

int32_t max_of(const Column& column)
{
    return column.max;
}

} // namespace

// Works in two modes. A natural room only finds min_width and max_width; any other room lays the
// content out at the given width and records the heights that the row needs.
void _ui_html_measure_cell(rt_box* cell, const rt_room& room, int32_t)
{
    const int32_t inset = inset_of(cell);
    if (room.width == RT_NATURAL) {
        // Negative widths mark a cell not yet measured, so the natural widths are computed once
        // and reused by later layouts.
        if (cell->min_width >= 0 && cell->max_width >= 0)
            return;
        _ui_html_measure_flow(cell, rt_room{0, 0, RT_NATURAL, 0}, 0, 0);
        cell->max_width = inset + cell->width;
        // A room of width 0 makes the flow as narrow as it can get, which gives the minimum. A
        // cell that may not wrap cannot shrink, so its minimum equals its maximum.
        if (cell->wrap != 0) {
            _ui_html_measure_flow(cell, rt_room{0, 0, 0, 0}, 0, 0);
            cell->min_width = inset + cell->width;
        } else {
            cell->min_width = cell->max_width;
        }
        cell->width = cell->max_width;
        return;
    }
    // A cell without wrapping is laid out at its natural width even when its columns are narrower.
    // The lower limit of 1 in the next line covers cells whose inset uses up the whole width.
    const int32_t width = cell->wrap != 0 ? room.width - inset : cell->max_width - inset;
    _ui_html_measure_flow(cell, rt_room{room.x + inset / 2, room.y, std::max(1, width), room.height}, 0, 0);
    // The bare content height is saved before the height asked for and the inset are added,
    // because _ui_html_place_cell needs it to align the content vertically.
    cell->content_height = cell->height;
    cell->height = std::max(cell->content_height, cell->image_height);
    cell->width += inset;
    cell->height += inset;
}

// In natural mode only the cells are measured and the row's own size is left alone. In the other
// mode the parent table must already hold its column count and widths, since span_width reads
// them.
void _ui_html_measure_row(rt_box* row, const rt_room& room, int32_t, int32_t)
{
    const int32_t cells = _ui_html_child_count(row);
    if (room.width == RT_NATURAL) {
        for (int32_t c = 0; c < cells; ++c)
            _ui_html_measure_cell(child_at(row, c), room, 0);
        return;
    }
    const rt_box* table = row->parent;
    row->width = std::max(0, cells - 1) * row->spacing;
    row->height = 0;
    for (int32_t c = 0; c < cells; ++c) {
        rt_box* cell = child_at(row, c);
        _ui_html_measure_cell(cell, rt_room{room.x, room.y, span_width(table, cell, table->spacing), room.height}, 0);
        row->width += cell->width;
        row->height = std::max(row->height, cell->height);
    }
}

// The steps build on each other: natural cell widths, column numbers, column minimums and
// maximums, percentages, fitting to the room, widening, and only then row heights, because the
// height of wrapped content depends on the final widths.
void _ui_html_measure_table(rt_box* table, const rt_room& room, int32_t position, int32_t fixed)
{
    const int32_t rows = _ui_html_child_count(table);
    for (int32_t r = 0; r < rows; ++r)
        _ui_html_measure_row(child_at(table, r), rt_room{0, 0, RT_NATURAL, 0}, 0, fixed);
    const int32_t count = assign_columns(table);
    const int32_t spacing = table->spacing;
    // A table can be measured repeatedly, so the arrays of the previous layout are released first.
    // The pointers are cleared because an allocation below may fail.
    freemem(table->column_widths);
    freemem(table->row_heights);
    table->column_widths = nullptr;
    table->row_heights = nullptr;
    table->column_count = count;
    table->row_count = rows;
    // At least one element is requested, so a table without columns or rows does not ask for zero
    // bytes.
    auto* columns = static_cast<Column*>(getmem(sizeof(Column) * static_cast<size_t>(std::max(count, 1))));
    table->column_widths = static_cast<int32_t*>(getmem(sizeof(int32_t) * static_cast<size_t>(std::max(count, 1))));
    table->row_heights = static_cast<int32_t*>(getmem(sizeof(int32_t) * static_cast<size_t>(std::max(rows, 1))));
    if (columns == nullptr || table->column_widths == nullptr || table->row_heights == nullptr) {
        freemem(columns);
        table->width = table->height = 0;
        return;
    }
    // Single-column cells.
    for (int32_t r = 0; r < rows; ++r) {
        const rt_box* row = child_at(table, r);
        for (int32_t c = 0; c < _ui_html_child_count(row); ++c) {
            const rt_box* cell = child_at(row, c);
            // Spanning cells wait until these widths are known, and a cell past the counted
            // columns has no entry to update.
            if (cell->column_span != 1 || cell->column >= count)
                continue;
            Column& column = columns[cell->column];
            column.min = std::max(column.min, cell->min_width);
            column.max = std::max(column.max, cell->max_width);
            // The first cell in row order that asks for a width decides for its column; later
            // requests in the same column are ignored.
            if (column.asked_width == 0)
                column.asked_width = cell->image_width;
        }
    }
    // Spanning cells, in row order.
    for (int32_t r = 0; r < rows; ++r) {
        // Each spanning cell sees the columns as already widened by the spanning cells before it.
        const rt_box* row = child_at(table, r);
        for (int32_t c = 0; c < _ui_html_child_count(row); ++c) {
            const rt_box* cell = child_at(row, c);
            int32_t first = 0;
            int32_t end = 0;
            cell_columns(cell, count, &first, &end);
            if (cell->column_span < 2 || first >= end)
                continue;
            const int32_t n = end - first;
            // The gaps inside the span count as room the cell already has, so only what is missing
            // beyond them is spread.
            int64_t sum_min = static_cast<int64_t>(n - 1) * spacing;
            int64_t sum_max = sum_min;
            int64_t free_total = 0;
            int64_t max_total = 0;
            for (int32_t k = first; k < end; ++k) {
                sum_min += columns[k].min;
                sum_max += columns[k].max;
                if (columns[k].asked_width <= 0)
                    free_total += columns[k].max - columns[k].min;
                max_total += columns[k].max - (columns[k].asked_width > 0 ? std::max(columns[k].asked_width, columns[k].min) : 0);
            }
            // For example, minimums 20 and 20, maximums 30 and 50 and spacing 4 give 44. A cell
            // with minimum 100 lacks 56, shared by the free room 10 and 30 as 14 and 42. The
            // minimums become 34 and 62, which with the gap make 100.
            if (cell->min_width > sum_min)
                spread(columns, first, end, cell->min_width - sum_min, free_total, sum_min > 0 && free_total > 0,
                       &Column::min, free_room_of);
            if (cell->max_width > sum_max)
                spread(columns, first, end, cell->max_width - sum_max, max_total, sum_max > 0 && max_total > 0,
                       &Column::max, max_of);
        }
    }
    // Pixel and percentage columns.
    int64_t sum_min = 0;
    int64_t sum_max = 0;
    int64_t sum_pixels = 0;
    int64_t sum_percent_max = 0;
    int32_t percent = 0;
    bool any_pixels = false;
    for (int32_t k = 0; k < count; ++k) {
        Column& column = columns[k];
        // Taken before the pixel branch below replaces column.max, so sum_max holds the natural
        // maximum of pixel columns while sum_pixels holds their asked widths.
        sum_max += column.max;
        if (column.asked_width < 0) {
            // Percentages are granted from left to right until 100 is used up. Requests of 60, 50
            // and 10 become 60 and 40, and the third column turns into a free one.
            if (percent >= 100) {
                column.asked_width = 0;
            } else {
                const int32_t p = std::min({-column.asked_width, 100, 100 - percent});
                column.asked_width = -p;
                percent += p;
                sum_percent_max += column.max;
            }
        } else if (column.asked_width > 0) {
            // A pixel width below the content's minimum is raised to it. Setting max to the same
            // value makes it the preferred width of the column.
            column.asked_width = std::max(column.asked_width, column.min);
            column.max = column.asked_width;
            sum_pixels += column.asked_width;
            any_pixels = true;
        }
        sum_min += column.min;
    }
    // Percentages as widths; a scaled percentage may be fractional (49.5).
    if (sum_percent_max >= 1 && percent >= 1) {
        double total = percent;
        double scale = 1;
        // When percentages take all 100 but other columns have content too, they are scaled to 99.
        // That leaves 1 percent for the others and keeps 100 - total, a divisor below, from being
        // zero. Two columns of 50 become 49.5 each.
        if (percent == 100 && sum_percent_max < sum_max) {
            scale = 0.99;
            total = 99;
        }
        auto* values = static_cast<double*>(getmem(sizeof(double) * static_cast<size_t>(count)));
        // Without this array the percentages are not converted and the columns keep the maximums
        // they have.
        if (values != nullptr) {
            const bool conversion = total < 100 && sum_percent_max < sum_max;
            int32_t reference = -1;
            double best = -1;
            for (int32_t k = 0; k < count; ++k) {
                if (columns[k].asked_width >= 0)
                    continue;
                const double p = -columns[k].asked_width * scale;
                values[k] = p;
                if (!conversion)
                    continue;
                // The other columns make up the remaining percentage, which fixes the size of the
                // whole. If they need 150 and this column asks for 25 percent, it gets 150 * 25 /
                // 75 = 50, a quarter of 200.
                values[k] = static_cast<double>(sum_max - sum_percent_max) * p / (100 - total);
                // Keeps zero out of the divisions below; they take the absolute value, so -1
                // counts as 1.
                if (values[k] == 0)
                    values[k] = -1;
                // The reference: the largest MAX per unit among the columns
                // whose width falls below their MAX.
                const double unit = columns[k].max / std::abs(values[k]);
                if (values[k] < columns[k].max && unit > best) {
                    best = unit;
                    reference = k;
                }
            }
            // The converted widths are scaled up until the reference column reaches its max, which
            // keeps the percentages in proportion. With 25 percent, a max of 100 and a free column
            // of 150, the converted width is 50, so the factor is 2.
            if (reference >= 0) {
                const double reference_max = columns[reference].max;
                const double reference_value = std::abs(values[reference]);
                // h is the present width of the free columns and g the width they need after the
                // scaling. In that example h is 150 and g is 150 * 100 / 50 = 300, so the free
                // column grows to 300 and the 100 beside it is again a quarter.
                const double h = static_cast<double>(std::max<int64_t>(1, sum_max - sum_pixels - sum_percent_max));
                const double g = static_cast<double>(-sum_pixels) +
                                 static_cast<double>(sum_max - sum_percent_max) * reference_max / reference_value;
                for (int32_t k = 0; k < count; ++k) {
                    if (columns[k].asked_width < 0)
                        columns[k].max = static_cast<int32_t>(reference_max * std::abs(values[k]) / reference_value);
                    else if (columns[k].asked_width == 0)
                        columns[k].max = static_cast<int32_t>(columns[k].max * g / h);
                }
            } else {
                for (int32_t k = 0; k < count; ++k) {
                    if (columns[k].asked_width < 0)
                        columns[k].max = static_cast<int32_t>(std::abs(values[k]));
                }
            }
            freemem(values);
        }
    }
    // The preferred widths, fitted to the room.
    int64_t preferred = 0;
    // These widths stand when the room is natural or zero, or when the target is no smaller than
    // their sum and nothing asks for widening.
    for (int32_t k = 0; k < count; ++k) {
        table->column_widths[k] = columns[k].max;
        preferred += columns[k].max;
    }
    const int32_t border = table->border;
    const bool real_room = room.width != RT_NATURAL && room.width != 0;
    int64_t target = 0;
    if (real_room) {
        // The room that remains to the right of position. Percentages from 1 to 99 take their part
        // of it, so 50 percent of 400 is 200; a request of 100 percent or more, or none, takes all
        // of it.
        const int64_t w = static_cast<int64_t>(room.width) + room.x - position;
        const int32_t requested = table->image_width;
        if (requested < 0 && requested > -100)
            target = w * -requested / 100;
        else if (requested > 0)
            target = requested;
        else
            target = w;
        // Turns the outer width into the width left for columns by removing both borders and the
        // gaps around and between columns. An outer width of 200 with 3 columns, spacing 2 and
        // border 1 leaves 190.
        target -= 2 * border + static_cast<int64_t>(count + 1) * spacing;
        // Columns are not squeezed below their minimums; the table grows past the room instead.
        target = std::max(target, sum_min);
        if (target < preferred) {
            if (sum_min == target) {
                for (int32_t k = 0; k < count; ++k)
                    table->column_widths[k] = columns[k].min;
            } else if (!any_pixels) {
                // Each column gets its minimum and a part of its free room. Minimums 20 and 40,
                // maximums 60 and 120 and a target of 100 leave e = 40 over a range of 120, so the
                // widths are 33 and 66, and the last column takes the missing 1.
                const int64_t e = std::max<int64_t>(0, target - sum_min);
                const int64_t range = std::max<int64_t>(1, sum_max - sum_min);
                int64_t used = 0;
                for (int32_t k = 0; k < count; ++k) {
                    table->column_widths[k] = columns[k].min + static_cast<int32_t>(free_room_of(columns[k]) * e / range);
                    used += table->column_widths[k];
                }
                if (count > 0)
                    table->column_widths[count - 1] += static_cast<int32_t>(std::max<int64_t>(0, target - used));
            } else {
                // Pixel columns keep their width here and the rest share what is left. If the
                // pixel widths and the other minimums already exceed the target, f is 0 and the
                // others stay at their minimums.
                int64_t sum_free_min = 0;
                for (int32_t k = 0; k < count; ++k) {
                    if (columns[k].asked_width <= 0)
                        sum_free_min += columns[k].min;
                }
                const int64_t f = std::max<int64_t>(0, target - sum_free_min - sum_pixels);
                const int64_t range = std::max<int64_t>(1, sum_max - sum_free_min - sum_pixels);
                for (int32_t k = 0; k < count; ++k)
                    table->column_widths[k] = columns[k].asked_width > 0
                                                  ? columns[k].asked_width
                                                  : columns[k].min + static_cast<int32_t>(free_room_of(columns[k]) * f / range);
            }
        }
    }
    // Widening to a requested width.
    const bool widen = table->image_width > 0 || (table->image_width < 0 && fixed != 0);
    // A pixel width always allows widening, a percentage only when fixed is set. Without a real
    // room there is no target to widen to.
    if (real_room && widen) {
        int64_t sum = 0;
        int64_t free_sum = 0;
        int32_t free_columns = 0;
        int32_t last_free = -1;
        for (int32_t k = 0; k < count; ++k) {
            sum += table->column_widths[k];
            // Only free columns take extra width; pixel and percentage columns keep theirs unless
            // every column is at zero.
            if (columns[k].asked_width == 0) {
                free_sum += table->column_widths[k];
                ++free_columns;
                last_free = k;
            }
        }
        const int64_t x = target - sum;
        if (x > 0 && count > 0) {
            // Growth follows the present widths: 30 more over free columns of 20 and 40 adds 10
            // and 20. The last free column takes the rounding rest.
            if (free_columns > 0 && free_sum > 0) {
                int64_t given = 0;
                for (int32_t k = 0; k < count; ++k) {
                    if (columns[k].asked_width != 0)
                        continue;
                    const int64_t share = x * table->column_widths[k] / free_sum;
                    table->column_widths[k] += static_cast<int32_t>(share);
                    given += share;
                }
                table->column_widths[last_free] += static_cast<int32_t>(x - given);
            } else if (free_columns > 0) {
                // Free columns that are all at zero width give no proportions, so the last one
                // takes everything.
                table->column_widths[last_free] += static_cast<int32_t>(x);
            } else if (sum == 0) {
                // No column is free and all are empty, so the width is divided evenly and the last
                // column takes the remainder.
                for (int32_t k = 0; k < count; ++k)
                    table->column_widths[k] = static_cast<int32_t>(x / count);
                table->column_widths[count - 1] += static_cast<int32_t>(x % count);
            }
        }
    }
    freemem(columns);
    // Rows with the column widths, and their heights.
    for (int32_t r = 0; r < rows; ++r) {
        rt_box* row = child_at(table, r);
        // A width of 0 is not the natural mode, so the row now takes each cell's width from the
        // column widths just stored in the table.
        _ui_html_measure_row(row, rt_room{0, 0, 0, 0}, 0, fixed);
        table->row_heights[r] = 0;
        for (int32_t c = 0; c < _ui_html_child_count(row); ++c) {
            const rt_box* cell = child_at(row, c);
            // Cells that span rows are left for the next loop, which must know the heights of all
            // the rows they cover.
            if (cell->row_span == 1)
                table->row_heights[r] = std::max(table->row_heights[r], cell->height);
        }
    }
    for (int32_t r = 0; r < rows; ++r) {
        const rt_box* row = child_at(table, r);
        for (int32_t c = 0; c < _ui_html_child_count(row); ++c) {
            const rt_box* cell = child_at(row, c);
            if (cell->row_span < 2)
                continue;
            // A row span reaching past the table ends at its last row.
            const int32_t end = std::min(rows, r + cell->row_span);
            int64_t h = static_cast<int64_t>(end - r - 1) * spacing;
            for (int32_t k = r; k < end; ++k)
                h += table->row_heights[k];
            const int64_t d = cell->height - h;
            if (d <= 0)
                continue;
            int64_t given = 0;
            for (int32_t k = r; k < end; ++k) {
                // For example, rows of 20 and 28 with spacing 2 give 50. A cell of height 70 lacks
                // 20, shared as 8 and 11, and the last row takes the remaining 1, so 28 + 40 + 2 =
                // 70. Rows without any height share evenly.
                const int64_t share = h > 0 ? table->row_heights[k] * d / h : d / (end - r);
                table->row_heights[k] += static_cast<int32_t>(share);
                given += share;
            }
            table->row_heights[end - 1] += static_cast<int32_t>(d - given);
        }
    }
    int64_t width = static_cast<int64_t>(count + 1) * spacing + 2 * border;
    for (int32_t k = 0; k < count; ++k)
        width += table->column_widths[k];
    int64_t height = static_cast<int64_t>(rows + 1) * spacing + 2 * border;
    for (int32_t r = 0; r < rows; ++r)
        height += table->row_heights[r];
    // The totals are summed in 64 bits and capped at half the int32 range, which leaves headroom
    // when a position is added.
    table->width = static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX / 2));
    table->height = static_cast<int32_t>(std::min<int64_t>(height, INT32_MAX / 2));
    table->descent = 0;
    for (int32_t r = 0; r < rows; ++r) {
        rt_box* row = child_at(table, r);
        row->width = table->width - 2 * (spacing + border);
        row->height = table->row_heights[r];
        for (int32_t c = 0; c < _ui_html_child_count(row); ++c) {
            rt_box* cell = child_at(row, c);
            // From here on the cell's size is its whole slot, not its content. Only content_height
            // still tells how tall the content is.
            cell->width = span_width(table, cell, spacing);
            const int32_t end = std::min(rows, r + cell->row_span);
            int32_t cell_height = (end - r - 1) * spacing;
            for (int32_t k = r; k < end; ++k)
                cell_height += table->row_heights[k];
            cell->height = cell_height;
            // A cell spanning rows can make row->height larger than row_heights[r], so the two are
            // not interchangeable.
            row->height = std::max(row->height, cell->height);
        }
    }
}

void _ui_html_place_cell(rt_box* cell)
{
    const int32_t inset = cell->padding + cell->cell_border;
    const int32_t area_y = cell->y + inset;
    const int32_t area_height = cell->height - 2 * inset;
    // valign 0 and 4 put the content at the bottom, 1 and 2 in the middle, anything else at the
    // top. With height 100, an inset of 5 and content of 30, the area is 90 and the offsets are
    // 60, 30 and 0.
    int32_t offset = 0;
    if (cell->valign == 0 || cell->valign == 4)
        offset = area_height - cell->content_height;
    else if (cell->valign == 1 || cell->valign == 2)
        offset = (area_height - cell->content_height) / 2;
    // The flow is placed from the cell's own x and y, which therefore point at the content for the
    // duration of the call. Only position and size are restored afterwards; other changes made by
    // the call remain.
    const rt_box saved = *cell;
    cell->x = cell->x + inset;
    // Content taller than its area starts at the top edge of the area, not above it.
    cell->y = area_y + std::max(0, offset);
    _ui_html_place_flow(cell, rt_rect_bounds{cell->x, saved.x + saved.width - inset});
    cell->x = saved.x;
    cell->y = saved.y;
    cell->width = saved.width;
    cell->height = saved.height;
}

// Relies on the column widths, row heights and cell sizes left by _ui_html_measure_table, and on
// the table's own x and y being set.
void _ui_html_place_table(rt_box* table)
{
    const int32_t rows = _ui_html_child_count(table);
    const int32_t spacing = table->spacing;
    int32_t y = table->y + table->border + spacing;
    for (int32_t r = 0; r < rows && r < table->row_count; ++r) {
        rt_box* row = child_at(table, r);
        row->x = table->x + table->border + spacing;
        row->y = y;
        int32_t x = row->x;
        int32_t next_free = 0;
        for (int32_t c = 0; c < _ui_html_child_count(row); ++c) {
            rt_box* cell = child_at(row, c);
            if (cell->column >= table->column_count) {
                // Past the columns (malformed spans): neither width nor place.
                cell->width = 0;
                continue;
            }
            // Steps over columns that cells from earlier rows occupy. A cell in column 1 below
            // such a cell moves right by the width of column 0 and one gap.
            for (; next_free < cell->column && next_free < table->column_count; ++next_free)
                x += spacing + table->column_widths[next_free];
            cell->x = x;
            cell->y = y;
            // The cell's width already includes the gaps inside its span, so only the gap after it
            // is added.
            x += cell->width + spacing;
            next_free = cell->column + cell->column_span;
        }
        // Advances by row_heights, not row->height, as the latter may include cells that reach
        // into the rows below.
        y += spacing + table->row_heights[r];
        for (int32_t c = 0; c < _ui_html_child_count(row); ++c) {
            if (child_at(row, c)->column < table->column_count)
                _ui_html_place_cell(child_at(row, c));
        }
    }
    _ui_html_index_reach(table);
}
