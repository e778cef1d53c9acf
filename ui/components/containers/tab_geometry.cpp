// This module implements the Tab's button geometry: measuring the buttons,
// converting between the outer size and the page area, the page sizes and
// the Tab's natural size, the choice of how many buttons go into each row,
// the buttons' rectangles and style parts, the hit test, and the margins a
// style change brings.
#include <algorithm>
#include <array>
#include <vector>

#include "ui/components/containers/internal/layout_internal.h"
#include "ui/components/containers/internal/tab_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_label.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

using namespace tab;

namespace {

// These are also the top side's own page and body parts, 96 + 5 and 96 + 6; the other sides fall
// back to them when the style does not define theirs.
enum : int32_t { PART_TAB_PAGE = 101, PART_TAB_BODY = 102 };
enum : int32_t { ALIGN_CENTRE = 551 };

// Returns a copy, so later changes to the attribute do not touch it. A missing, empty or null
// array gives an empty vector, which callers take as no buttons.
std::vector<int32_t> int_array(db_handle tab, int32_t attribute)
{
    const int32_t* values = nullptr;
    const int count = holds(tab, attribute) ? _ui_attr_retrieve(tab, attribute, &values) : 0;
    return count > 0 && values != nullptr ? std::vector<int32_t>(values, values + count) : std::vector<int32_t>{};
}

} // namespace

namespace tab {

// Fills the label used to measure button index and returns its rich text flags. A button without a
// page still gets its text and margins, with flags 0.
int32_t button_label(db_handle tab, int32_t index, ui_label_content* label)
{
    *label = ui_label_content{};
    // The plain button part supplies the margins for each button, whichever of the four button
    // parts place_buttons gives it later.
    const int32_t part = base_part(side_of(tab)) + 1;
    ui_style_margins m{};
    (void)_ui_style_get_content_margins(tab_style_of(tab), part, &m);
    label->left_margin = m.left;
    label->top_margin = m.top;
    label->right_margin = m.right;
    label->bottom_margin = m.bottom;
    label->font = int_or(tab, ATTR_FONT, DB_HANDLE_ERROR);
    label->format.style = static_cast<uint32_t>(tab_style_of(tab));
    label->format.style_part = part;
    label->alignment = ALIGN_CENTRE;
    label->text_color = -1;
    label->image_foreground = -1;
    label->image_background = -1;
    const char16_t* const* labels = nullptr;
    // The retrieved count must exceed index, so a button beyond the array keeps a null text.
    if (_ui_attr_retrieve(tab, ATTR_LABELS, &labels) > index && labels != nullptr)
        label->text = labels[index];
    const db_handle page = page_of(tab, index);
    const name_list images = names_of(tab, ATTR_ITEM_IMAGE);
    // The Tab's own image list wins as long as it reaches this index; only buttons past its end
    // take the bitmap of their page.
    label->image = images.count > index ? images.items[index] : text_or_null(page, ATTR_BITMAP);
    if (label->image != nullptr && label->image[0] == 0)
        label->image = nullptr;
    if (page != DB_HANDLE_ERROR)
        layout::label_symbols(page, label);
    return page != DB_HANDLE_ERROR ? layout::layout_rich_text_flags(page) : 0;
}

} // namespace tab

namespace {

// ---- The split search ----------------------------------------------------------------------------

// The search state: the split being visited, the row the next step moves
// a button out of, the bound and the spread of the best split so far.
struct split_search {
    // Borrowed from the caller of choose_rows, which must keep the array alive during the search.
    const int32_t* lengths;
    int32_t n;
    int32_t rows;
    int32_t bound;
    // Longest row less shortest row; it breaks ties between splits whose longest rows are equal.
    int32_t spread;
    std::vector<int32_t> split;
    std::vector<int32_t> best;
    int32_t from;
    std::vector<int32_t> sums; // sums[i]: the lengths of buttons 0 to i - 1
    std::vector<char> reach;   // scratch rows of the packing check
    std::vector<char> next;
    // Per row: the first rows last found able to lead to a new best, as
    // (end of the rows, longest, shortest, bound, spread), so that an
    // unchanged prefix is not checked again.
    std::vector<std::array<int32_t, 5>> hopeful;
};

// Measures the split: a row that passes the bound after more than one
// button keeps the buttons before the one that passed and hands the rest
// to the next row; the split becomes the best when its longest row is
// below the bound, or equal with a smaller spread.
void measure_split(split_search& s)
{
    int32_t longest = INT32_MIN;
    int32_t shortest = INT32_MAX;
    int32_t start = 0;
    for (int32_t row = 0; row < s.rows; ++row) {
        int32_t sum = 0;
        for (int32_t b = 0; b < s.split[row]; ++b) {
            const int32_t next = sum + s.lengths[start + b];
            // The last row has no next row to hand buttons to, and a first button stays even when
            // it alone passes the bound, so no row becomes empty. With lengths 50, 40, 30, 20 and
            // a bound of 100, the split {3, 1} reaches 120 at the third button and turns into {2,
            // 2}.
            if (next > s.bound && row != s.rows - 1 && b >= 1) {
                s.split[row + 1] += s.split[row] - b;
                s.split[row] = b;
                break;
            }
            sum = next;
        }
        start += s.split[row];
        longest = std::max(longest, sum);
        shortest = std::min(shortest, sum);
    }
    // Both comparisons are strict, so of two equal splits the one found first stays. In the
    // example the rows sum to 90 and 50, which lowers the bound from 100 to 90 and sets the spread
    // to 40.
    if (longest < s.bound || (longest == s.bound && longest - shortest < s.spread)) {
        s.best = s.split;
        s.bound = longest;
        s.spread = longest - shortest;
    }
}

// The next split in decreasing order: false when the search is over.
bool next_split(split_search& s)
{
    const int32_t last = s.rows - 1;
    // The cheap step: one button moves from row from to the row after it, and the next step
    // continues from there.
    if (s.from < last && s.split[s.from] > 1) {
        --s.split[s.from];
        ++s.split[s.from + 1];
        ++s.from;
        return true;
    }
    // Otherwise the walk goes back to the nearest row before the last that can still give up a
    // button. That button joins those of the last row in the row after it, and the later rows get
    // one each: {3, 1, 2} becomes {2, 3, 1}, still six buttons.
    int32_t i = last - 1;
    while (i >= 0 && s.split[i] == 1)
        --i;
    // With one button in every row but the last there is no smaller split, so the search ends.
    if (i < 0)
        return false;
    --s.split[i];
    s.split[i + 1] = s.split[last] + 1;
    for (int32_t j = i + 2; j <= last; ++j)
        s.split[j] = 1;
    // The rows the walk passed were single buttons: the last one is too now.
    s.from = i + 1;
    return true;
}

// Whether the buttons from start on can be split into exactly rows rows,
// each holding at least one button and summing to between lowest and
// highest.
bool rest_packs(split_search& s, int32_t start, int32_t rows, int32_t lowest, int32_t highest)
{
    const int32_t m = s.n - start;
    if (m < rows)
        return false;
    if (lowest <= 0) {
        // Without a lower limit greedy rows tell: rows can be split further.
        int32_t needed = 1;
        // Each row is filled until the next button would pass highest. Lengths 40, 30, 20 with
        // highest 89 need two rows, since 90 is too much, so one row fails and two or three
        // succeed. The check on m above ensures there are enough buttons to split rows further.
        for (int32_t i = start, sum = 0; i < s.n; ++i) {
            if (s.lengths[i] > highest)
                return false;
            if (sum + s.lengths[i] > highest) {
                ++needed;
                sum = 0;
            }
            sum += s.lengths[i];
        }
        return needed <= rows;
    }
    std::vector<char>& reach = s.reach;
    std::vector<char>& next = s.next;
    // After k rounds reach[i] tells whether the first i of the remaining buttons can form exactly
    // k valid rows. Each round extends the marked ends by one more row into next, and the two
    // arrays then swap.
    std::fill(reach.begin(), reach.begin() + m + 1, 0);
    reach[0] = 1;
    for (int32_t k = 0; k < rows; ++k) {
        std::fill(next.begin(), next.begin() + m + 1, 0);
        bool any = false;
        for (int32_t i = 0; i < m; ++i) {
            if (reach[i] == 0)
                continue;
            for (int32_t e = i + 1; e <= m; ++e) {
                const int32_t sum = s.sums[start + e] - s.sums[start + i];
                // The sums grow with e as long as lengths are not negative, so no later end can
                // fit either.
                if (sum > highest)
                    break;
                if (sum >= lowest) {
                    next[e] = 1;
                    any = true;
                }
            }
        }
        if (!any)
            return false;
        reach.swap(next);
    }
    // The rows must use up all m remaining buttons; a shorter reachable end does not count.
    return reach[m] != 0;
}

// Whether no split that keeps the first rows of the current one can
// become the best: every completion has a longer row than the bound, or
// one as long with no smaller spread.
bool hopeless(split_search& s, int32_t start, int32_t rows_left, int32_t longest, int32_t shortest)
{
    if (longest > s.bound)
        return true;
    // A strictly shorter longest row would win whatever its spread, so the rest is first tried
    // with a limit one below the bound and no lower limit.
    if (longest < s.bound && rest_packs(s, start, rows_left, 0, s.bound - 1))
        return false;
    // To win with an equal longest row, the spread has to shrink, so no row may be below this
    // value. With a bound of 90 and a spread of 40 that is 51, and a kept row of 50 already rules
    // the split out.
    const int32_t lowest = s.bound - s.spread + 1;
    return shortest < lowest || !rest_packs(s, start, rows_left, lowest, s.bound);
}

// While the search moves only rows after the first `from` ones, it stays
// among the splits sharing them; when none of those can become the best,
// it would only visit them unchanged and leave at the split that keeps
// one button in every row between them and the last. Jump there.
void skip_hopeless(split_search& s)
{
    int32_t start = 0;
    int32_t longest = INT32_MIN;
    int32_t shortest = INT32_MAX;
    // Prefixes are checked from the shortest one up, so the jump skips the largest possible group
    // of splits.
    for (int32_t j = 0; j < s.from && j < s.rows - 1; ++j) {
        const int32_t sum = s.sums[start + s.split[j]] - s.sums[start];
        start += s.split[j];
        longest = std::max(longest, sum);
        shortest = std::min(shortest, sum);
        const std::array<int32_t, 5> key = {start, longest, shortest, s.bound, s.spread};
        // The key includes the bound and the spread, so a new best makes each prefix be checked
        // again.
        if (s.hopeful[j] == key)
            continue;
        if (!hopeless(s, start, s.rows - 1 - j, longest, shortest)) {
            s.hopeful[j] = key;
            continue;
        }
        // The rows between j and the last get one button each and the last takes the others: with
        // 9 buttons in 4 rows and 2 in the first, the split becomes {2, 1, 1, 5}. next_split then
        // finds nothing to move after row j and lowers that row or an earlier one.
        int32_t rest = s.n - start;
        for (int32_t k = j + 1; k < s.rows - 1; ++k) {
            s.split[k] = 1;
            --rest;
        }
        s.split[s.rows - 1] = rest;
        return;
    }
}

} // namespace

namespace tab {

// Writes rows counts to split, which add up to n. It needs 1 <= rows <= n, since every row starts
// with at least one button; layout_button_rows caps its row count for this reason.
void choose_rows(const int32_t* lengths, int32_t n, int32_t rows, int32_t available, int32_t* split)
{
    // Bound and spread both start at available, so a split with a longer row than that does not
    // become the best. The -1 in the hopeful keys cannot match, because a prefix ends at 1 or
    // later.
    split_search s{lengths, n, rows, available, available, std::vector<int32_t>(static_cast<size_t>(rows), 1), {}, 0,
                   std::vector<int32_t>(static_cast<size_t>(n + 1), 0), std::vector<char>(static_cast<size_t>(n + 1)),
                   std::vector<char>(static_cast<size_t>(n + 1)),
                   std::vector<std::array<int32_t, 5>>(static_cast<size_t>(rows), {-1, 0, 0, 0, 0})};
    for (int32_t i = 0; i < n; ++i)
        s.sums[i + 1] = s.sums[i] + lengths[i];
    // The search starts at the largest first row, which next_split then works down from: 7 buttons
    // in 3 rows give {5, 1, 1}.
    s.split[0] = n - rows + 1;
    // Stored before any measuring, so there is a valid answer even when no split fits into
    // available.
    s.best = s.split;
    do {
        measure_split(s);
        skip_hopeless(s);
    } while (next_split(s));
    std::copy(s.best.begin(), s.best.end(), split);
}

// Works on plain numbers only and reads no attributes. rects and parts must have room for all
// buttons counted in split, and each row must hold at least one button, since its count is used as
// a divisor.
void place_buttons(const strip_metrics& metrics, const int32_t* widths, const int32_t* minimums, const int32_t* split,
                   int32_t rows, int32_t selected, ui_rect* rects, int32_t* parts)
{
    const int32_t side = metrics.side;
    const bool across = horizontal(side);
    const margins& m = metrics.strip;
    const ui_point offset = metrics.offset;
    const int32_t thickness = metrics.thickness;
    const int32_t base = base_part(side);
    const bool truncate = metrics.truncate;
    const int32_t width = metrics.width;
    const int32_t height = metrics.height;
    // The row holding the selection lies next to the page.
    int32_t selected_row = 0;
    for (int32_t j = 0, total = 0; j < rows && selected >= 0; ++j) {
        total += split[j];
        if (total > selected) {
            selected_row = j;
            break;
        }
    }
    // The length a row may fill: the side of the Tab along the strip, less both margins and the
    // style's offset.
    const int32_t available = across ? width - offset.x - m.right - m.left : height - m.bottom - offset.y - m.top;
    const int32_t far_end = across ? width - m.right : height - m.bottom;
    for (int32_t j = 0, first = 0; j < rows; first += split[j], ++j) {
        const int32_t count = split[j];
        std::vector<int32_t> lengths(widths + first, widths + first + count);
        int32_t sum = 0;
        for (int32_t w : lengths)
            sum += w;
        // Spreads spare over the row, giving the odd pixels to the first buttons. Spare may be
        // negative, and the remainder then carries its sign: 7 over three buttons adds 3, 2, 2,
        // and -7 adds -3, -2, -2.
        const auto share = [&](int32_t spare) {
            const int32_t each = spare / count;
            const int32_t remainder = spare % count;
            for (int32_t b = 0; b < count; ++b)
                lengths[b] += each + (b < (remainder < 0 ? -remainder : remainder) ? (remainder < 0 ? -1 : 1) : 0);
        };
        if (across && sum > available) {
            if (truncate) {
                // Shortened: the selected button first gets its natural width,
                // then the others share what is left.
                std::vector<bool> fixed(static_cast<size_t>(count), false);
                int32_t spare = available;
                for (int32_t b = 0; b < count; ++b) {
                    lengths[b] = minimums[first + b];
                    spare -= lengths[b];
                }
                // When even the minimum lengths do not fit, the buttons keep them and run past the
                // end of the row.
                if (spare >= 0) {
                    int32_t open = count;
                    const int32_t in_row = selected - first;
                    if (in_row >= 0 && in_row < count) {
                        const int32_t want = widths[first + in_row] - minimums[first + in_row];
                        if (spare >= want) {
                            lengths[in_row] = widths[first + in_row];
                            spare -= want;
                        } else {
                            lengths[in_row] += spare;
                            spare = 0;
                        }
                        fixed[in_row] = true;
                        --open;
                    }
                    // Each pass divides the spare evenly over the open buttons. One whose share
                    // reaches its natural width is fixed there and returns the surplus, so the
                    // division starts again. Widths 100, 60, 120 with minimums of 20 in 200 leave
                    // 140 to share; the second is fixed at 60, and the remaining 100 gives the
                    // others 50 each: 70, 60, 70.
                    for (bool again = true; again && open > 0;) {
                        again = false;
                        const int32_t each = spare / open;
                        int32_t remainder = spare % open;
                        for (int32_t b = 0; b < count; ++b) {
                            if (fixed[b])
                                continue;
                            const int32_t extra = each + (remainder > 0 ? 1 : 0);
                            if (remainder > 0)
                                --remainder;
                            if (minimums[first + b] + extra >= widths[first + b]) {
                                lengths[b] = widths[first + b];
                                spare -= widths[first + b] - minimums[first + b];
                                fixed[b] = true;
                                --open;
                                again = true;
                                break;
                            }
                        }
                    }
                    // No open button reaches its natural width any more, so this even division is
                    // final and uses up the spare exactly.
                    if (open > 0) {
                        const int32_t each = spare / open;
                        int32_t remainder = spare % open;
                        for (int32_t b = 0; b < count; ++b) {
                            if (fixed[b])
                                continue;
                            lengths[b] = minimums[first + b] + each + (remainder > 0 ? 1 : 0);
                            if (remainder > 0)
                                --remainder;
                        }
                    }
                }
            }
        } else if (rows > 1) {
            share(available - sum);
        }
        const int32_t line = ((selected_row - 1 - j) % rows + rows) % rows;
        int32_t across_at = 0;
        // Several rows start right at the outer edge, while a single one is set in by the strip
        // margin. convert_size adds that margin under the same condition, so the two must change
        // together.
        if (rows > 1)
            across_at = line * thickness;
        else
            across_at = side == SIDE_BOTTOM ? m.bottom : side == SIDE_LEFT ? m.left : side == SIDE_RIGHT ? m.right : m.top;
        if (side == SIDE_BOTTOM)
            across_at = height - across_at - thickness;
        else if (side == SIDE_RIGHT)
            across_at = width - across_at - thickness;
        int32_t along = across ? offset.x + m.left : m.top + offset.y;
        for (int32_t b = 0; b < count; ++b) {
            ui_rect& rect = rects[first + b];
            rect = across ? ui_rect{along, across_at, lengths[b], thickness}
                          : ui_rect{across_at, along, thickness, lengths[b]};
            // The part follows the place in the row: base + 2 for the first button, base + 4 when
            // that one fills the row, base + 3 for a last one that reaches the far end, and base +
            // 1 for the rest. For the top side these are 98, 100, 99 and 97.
            int32_t part = base + 1;
            if (b == 0)
                part = lengths[b] >= available ? base + 4 : base + 2;
            else if (b == count - 1 && along + lengths[b] >= far_end)
                part = base + 3;
            parts[first + b] = part;
            along += lengths[b];
        }
    }
}


// The pointers are cleared because button_rects already frees on failure and its callers then free
// the same layout again.
void free_layout(button_layout* layout)
{
    freemem(layout->rects);
    freemem(layout->parts);
    layout->rects = nullptr;
    layout->parts = nullptr;
}

int32_t side_of(db_handle tab)
{
    return int_or(tab, ATTR_LABEL_ALIGNMENT, SIDE_TOP);
}

// Any value other than left or right counts as horizontal, in step with base_part, which treats
// unknown values as the top.
bool horizontal(int32_t side)
{
    return side != SIDE_LEFT && side != SIDE_RIGHT;
}

// Each side owns a run of seven parts: the strip itself, four button parts, the page at + 5 and
// the body at + 6.
int32_t base_part(int32_t side)
{
    switch (side) {
    case SIDE_BOTTOM:
        return 103;
    case SIDE_LEFT:
        return 110;
    case SIDE_RIGHT:
        return 117;
    default:
        return 96;
    }
}

int32_t tab_style_of(db_handle tab)
{
    return int_or(tab, ATTR_STYLE_ID, 0);
}

int32_t page_part(db_handle tab)
{
    const int32_t part = base_part(side_of(tab)) + 5;
    return _ui_style_part_defined(tab_style_of(tab), part, STATE_NORMAL) != 0 ? part : PART_TAB_PAGE;
}

int32_t body_part(db_handle tab)
{
    const int32_t part = base_part(side_of(tab)) + 6;
    return _ui_style_part_defined(tab_style_of(tab), part, STATE_NORMAL) != 0 ? part : PART_TAB_BODY;
}

margins strip_margins(db_handle tab)
{
    ui_style_margins m{};
    (void)_ui_style_get_content_margins(tab_style_of(tab), base_part(side_of(tab)), &m);
    return {m.left, m.top, m.right, m.bottom};
}

ui_point strip_offset(db_handle tab)
{
    ui_point offset{0, 0};
    (void)_ui_style_get_content_offset(tab_style_of(tab), base_part(side_of(tab)), STATE_NORMAL, &offset);
    return offset;
}

// Read fresh from the current style, while decoration returns what was stored earlier;
// tab_refresh_colors compares the two to find a change. Without decoration the margins are zero.
margins page_margins(db_handle tab)
{
    if (int_or(tab, ATTR_DECORATED, 0) == 0)
        return {0, 0, 0, 0};
    ui_style_margins m{};
    (void)_ui_style_get_content_margins(tab_style_of(tab), page_part(tab), &m);
    return {m.left, m.top, m.right, m.bottom};
}

margins decoration(db_handle tab)
{
    return {int_or(tab, ATTR_LEFT_DECOR, 0), int_or(tab, ATTR_TOP_DECOR, 0), int_or(tab, ATTR_RIGHT_DECOR, 0),
            int_or(tab, ATTR_BOTTOM_DECOR, 0)};
}

void store_decoration(db_handle tab, const margins& dimensions)
{
    (void)_ui_attr_modify_int(tab, ATTR_LEFT_DECOR, dimensions.left);
    (void)_ui_attr_modify_int(tab, ATTR_TOP_DECOR, dimensions.top);
    (void)_ui_attr_modify_int(tab, ATTR_RIGHT_DECOR, dimensions.right);
    (void)_ui_attr_modify_int(tab, ATTR_BOTTOM_DECOR, dimensions.bottom);
}

// Stores the natural and minimum length of each button and one thickness for all, taken from the
// thickest. The other size functions read these attributes, so they see old values until this has
// run. An undecorated Tab leaves them untouched.
void measure_buttons(db_handle tab)
{
    if (int_or(tab, ATTR_DECORATED, 0) == 0)
        return;
    const bool across = horizontal(side_of(tab));
    const int32_t n = std::max(0, _ui_attr_count(tab, ATTR_LABELS));
    std::vector<int32_t> widths(static_cast<size_t>(n), 0);
    std::vector<int32_t> minimums(static_cast<size_t>(n), 0);
    // Labels are shortened only in a horizontal strip without a scroll bar. natural_size and
    // button_rects test the same condition and have to agree with it.
    const bool truncate = flag(tab, ATTR_TRUNCATE_LABEL) && across && tab_scroll_bar(tab) == DB_HANDLE_ERROR;
    int32_t thickness = 0;
    for (int32_t i = 0; i < n; ++i) {
        ui_label_content label{};
        const int32_t flags = button_label(tab, i, &label);
        // The size service measures the text and image before it adds
        // them up: the natural size alone would add parts never measured.
        (void)_ui_label_get_size(&label, flags);
        widths[i] = across ? label.natural_width : label.natural_height;
        thickness = std::max(thickness, across ? label.natural_height : label.natural_width);
        minimums[i] = widths[i];
        if (truncate) {
            // Without its text the label measures only what must stay visible, and that becomes
            // the least width a shortened button may have.
            label.text = nullptr;
            (void)_ui_label_get_size(&label, flags);
            minimums[i] = label.natural_width;
        }
    }
    (void)_ui_attr_modify(tab, ATTR_BUTTON_WIDTHS, widths.data(), n);
    (void)_ui_attr_modify(tab, ATTR_BUTTON_MIN_WIDTHS, minimums.data(), n);
    (void)_ui_attr_modify_int(tab, ATTR_BUTTON_HEIGHT, thickness);
}

// Mode 0 derives the outer size from the page size, mode 1 the page from the outer size. In mode 1
// a rows value of 0 or more is taken as given, while a negative one has the rows counted here.
// Returns the row count, or 0 when there is no strip and both sizes are equal.
int32_t convert_size(db_handle tab, int32_t mode, int32_t rows, ui_rect* outer, ui_rect* page)
{
    const std::vector<int32_t> minimums = int_array(tab, ATTR_BUTTON_MIN_WIDTHS);
    if (int_or(tab, ATTR_DECORATED, 0) == 0 || minimums.empty()) {
        if (mode == 0) {
            outer->width = page->width;
            outer->height = page->height;
        } else {
            *page = {0, 0, outer->width, outer->height};
        }
        return 0;
    }
    const int32_t side = side_of(tab);
    const bool across = horizontal(side);
    const margins m = strip_margins(tab);
    const ui_point offset = strip_offset(tab);
    const margins d = decoration(tab);
    const int32_t thickness = int_or(tab, ATTR_BUTTON_HEIGHT, 0);
    const db_handle bar = tab_scroll_bar(tab);
    // Lengths along the strip and across it, in the strip's own terms.
    int32_t& outer_along = across ? outer->width : outer->height;
    // These are references, so writing them changes the caller's rectangles, and one set of
    // formulas serves all four sides.
    int32_t& outer_across = across ? outer->height : outer->width;
    int32_t& page_along = across ? page->width : page->height;
    int32_t& page_across = across ? page->height : page->width;
    const int32_t near_decor = across ? d.left : d.top;
    const int32_t far_decor = across ? d.right : d.bottom;
    if (mode == 1)
        page_along = outer_along - far_decor - near_decor;
    if (mode == 0 || rows < 0) {
        const int32_t gap = across ? m.right + offset.x + m.left : m.bottom + offset.y + m.top;
        const int32_t extra =
            bar != DB_HANDLE_ERROR ? int_or(bar, across ? ATTR_WIDTH : ATTR_HEIGHT, 0) + 6 : 0;
        // Buttons before the scroll position are left out of both the size and the row count.
        const int32_t first = scroll_position(tab);
        const int32_t n = static_cast<int32_t>(minimums.size());
        if (mode == 0) {
            // The Tab must be long enough for its longest single button plus the scroll bar's
            // room, so a narrow page is widened to match.
            int32_t longest = page_along + far_decor + near_decor;
            for (int32_t i = first; i < n; ++i)
                longest = std::max(longest, gap + minimums[i] + extra);
            outer_along = longest;
            page_along = outer_along - far_decor - near_decor;
        }
        rows = 1;
        // Rows are filled button by button. With a gap of 10, minimums 60, 50, 40 and an outer
        // length of 120, two buttons reach exactly 120 and the third starts row 2. A strip with a
        // scroll bar stays at one row.
        if (bar == DB_HANDLE_ERROR) {
            int32_t running = gap;
            for (int32_t i = first; i < n; ++i) {
                running += minimums[i];
                if (running > outer_along) {
                    running = gap + minimums[i];
                    ++rows;
                }
            }
        }
    }
    int32_t strip = rows >= 2 ? rows * thickness : thickness;
    int32_t strip_inset = 0;
    int32_t far_inset = 0;
    // Page decoration and the strip's inner margin overlap instead of adding up, so only the
    // smaller one counts. At the top with one row, thickness 24, margins 2 and 3 and decoration 5,
    // the strip takes 26, the inset 3 and the far side 5: a page of 200 gives an outer height of
    // 234 and starts at y 29.
    switch (side) {
    case SIDE_BOTTOM:
        strip += rows >= 2 ? 0 : m.bottom;
        strip_inset = std::min(d.bottom, m.top);
        far_inset = d.top;
        break;
    case SIDE_LEFT:
        strip += rows >= 2 ? 0 : m.left;
        strip_inset = std::min(d.left, m.right);
        far_inset = d.right;
        break;
    case SIDE_RIGHT:
        strip += rows >= 2 ? 0 : m.right;
        strip_inset = std::min(d.right, m.left);
        far_inset = d.left;
        break;
    default:
        strip += rows >= 2 ? 0 : m.top;
        strip_inset = std::min(d.top, m.bottom);
        far_inset = d.bottom;
        break;
    }
    if (mode == 0)
        outer_across = strip + page_across + strip_inset + far_inset;
    if (across) {
        page->x = d.left;
        page->y = side == SIDE_BOTTOM ? far_inset : strip_inset + strip;
    } else {
        page->y = d.top;
        page->x = side == SIDE_LEFT ? strip_inset + strip : far_inset;
    }
    // Inverts the mode 0 sum above, so a size converted there and back stays the same; in mode 0
    // it leaves the page value unchanged.
    page_across = outer_across - strip - strip_inset - far_inset;
    return rows;
}

// The sizes are the largest over all pages, so switching pages does not resize the Tab. A
// collapsible Tab follows the shown page instead, separately in each direction that is not fixed.
// Without a shown page both sizes are zero.
void page_sizes(db_handle tab, ui_size* natural, ui_size* minimum)
{
    *natural = {0, 0};
    *minimum = {0, 0};
    const db_handle shown = current_page(tab);
    if (shown == DB_HANDLE_ERROR)
        return;
    const int32_t n = item_count(tab);
    for (int32_t i = 0; i < n; ++i) {
        const db_handle page = page_of(tab, i);
        if (page == DB_HANDLE_ERROR)
            continue;
        natural->width = std::max(natural->width, int_or(page, ATTR_WIDTH, 0));
        natural->height = std::max(natural->height, int_or(page, ATTR_HEIGHT, 0));
        minimum->width = std::max(minimum->width, int_or(page, ATTR_MIN_WIDTH, 0));
        minimum->height = std::max(minimum->height, int_or(page, ATTR_MIN_HEIGHT, 0));
    }
    if (!flag(tab, ATTR_COLLAPSABLE))
        return;
    if (!flag(tab, ATTR_FIXED_WIDTH)) {
        natural->width = std::max(0, int_or(shown, ATTR_WIDTH, 0));
        minimum->width = std::max(0, int_or(shown, ATTR_MIN_WIDTH, 0));
    }
    if (!flag(tab, ATTR_FIXED_HEIGHT)) {
        natural->height = std::max(0, int_or(shown, ATTR_HEIGHT, 0));
        minimum->height = std::max(0, int_or(shown, ATTR_MIN_HEIGHT, 0));
    }
}

void natural_size(db_handle tab, ui_size* natural, ui_size* minimum)
{
    // Has to come first: the length arrays read below and inside convert_size are written here.
    measure_buttons(tab);
    ui_size page{0, 0};
    ui_size smallest{0, 0};
    page_sizes(tab, &page, &smallest);
    const std::vector<int32_t> widths = int_array(tab, ATTR_BUTTON_WIDTHS);
    const bool decorated = int_or(tab, ATTR_DECORATED, 0) != 0 && !widths.empty();
    if (decorated) {
        const bool across = horizontal(side_of(tab));
        const margins m = strip_margins(tab);
        const ui_point offset = strip_offset(tab);
        const margins d = decoration(tab);
        // The buttons' total length replaces the page's own size along the strip, though not below
        // the minimum. Decoration is subtracted because convert_size adds it again.
        if (flag(tab, ATTR_SIZE_BY_CONTENTS)) {
            int32_t all = 0;
            for (int32_t w : widths)
                all += w;
            if (across)
                page.width = std::max(smallest.width, m.right + offset.x + m.left + all - d.left - d.right);
            else
                page.height = std::max(smallest.height, m.bottom + offset.y + m.top + all - d.top - d.bottom);
        }
        if (flag(tab, ATTR_TRUNCATE_LABEL) && across && tab_scroll_bar(tab) == DB_HANDLE_ERROR) {
            int32_t all = 0;
            for (int32_t w : int_array(tab, ATTR_BUTTON_MIN_WIDTHS))
                all += w;
            smallest.width = std::max(smallest.width, m.right + offset.x + m.left + all - d.left - d.right);
        }
    }
    ui_rect outer{0, 0, 0, 0};
    ui_rect inner{0, 0, page.width, page.height};
    (void)convert_size(tab, 0, -1, &outer, &inner);
    *natural = {outer.width, outer.height};
    // convert_size changed both rectangles, so they are filled anew before the minimum is
    // converted.
    inner = {0, 0, smallest.width, smallest.height};
    outer = {0, 0, 0, 0};
    (void)convert_size(tab, 0, -1, &outer, &inner);
    *minimum = {outer.width, outer.height};
}

int tab_get_size(db_handle tab, ui_size* natural, ui_size* minimum)
{
    // The size is worked out only on the first call; ATTR_MANAGED is set below, and later calls
    // return the stored values.
    if (flag(tab, ATTR_MANAGED)) {
        *natural = {int_or(tab, ATTR_WIDTH, 0), int_or(tab, ATTR_HEIGHT, 0)};
        *minimum = {int_or(tab, ATTR_MIN_WIDTH, 0), int_or(tab, ATTR_MIN_HEIGHT, 0)};
    } else {
        // Created before measuring, because the scroll bar adds to the length, keeps the strip at
        // one row and turns label shortening off.
        if (!flag(tab, ATTR_WRAP))
            create_scroll_bar(tab, true);
        natural_size(tab, natural, minimum);
    }
    (void)_ui_attr_modify_int(tab, ATTR_MANAGED, 1);
    return 0;
}

void layout_button_rows(db_handle tab, const ui_rect& outer_rect)
{
    ui_rect outer = outer_rect;
    ui_rect page{0, 0, 0, 0};
    // Passing 1 fixes the row count for a scrolled strip; -1 lets convert_size count the rows that
    // the outer size needs.
    const int32_t rows = convert_size(tab, 1, tab_scroll_bar(tab) != DB_HANDLE_ERROR ? 1 : -1, &outer, &page);
    (void)_ui_attr_modify_int(tab, ATTR_VISIBLE_LINES, rows);
    const std::vector<int32_t> minimums = int_array(tab, ATTR_BUTTON_MIN_WIDTHS);
    const int32_t n = static_cast<int32_t>(minimums.size());
    if (rows <= 0 || n == 0) {
        (void)_ui_attr_modify(tab, ATTR_BUTTON_LAYOUT, nullptr, 0);
        return;
    }
    // The count can exceed the number of buttons: a single button longer than the strip makes
    // convert_size count two rows. choose_rows needs at least one button per row.
    const int32_t r = std::min(rows, n);
    const margins m = strip_margins(tab);
    const ui_point offset = strip_offset(tab);
    const int32_t available = horizontal(side_of(tab)) ? outer.width - m.right - offset.x - m.left
                                                       : outer.height - m.bottom - offset.y - m.top;
    std::vector<int32_t> split(static_cast<size_t>(r), 0);
    // The split is chosen on minimum lengths, and place_buttons later stretches the rows to their
    // final widths.
    choose_rows(minimums.data(), n, r, available, split.data());
    (void)_ui_attr_modify(tab, ATTR_BUTTON_LAYOUT, split.data(), r);
}

// Builds the geometry anew from the stored attributes at each call. On success the caller owns the
// two arrays and must call free_layout. A count of 0 is also a success, with the outer and page
// rectangles still filled in.
int button_rects(db_handle tab, button_layout* out)
{
    *out = button_layout{};
    const std::vector<int32_t> split = int_array(tab, ATTR_BUTTON_LAYOUT);
    const std::vector<int32_t> widths = int_array(tab, ATTR_BUTTON_WIDTHS);
    const std::vector<int32_t> minimums = int_array(tab, ATTR_BUTTON_MIN_WIDTHS);
    int32_t n = 0;
    for (int32_t c : split)
        n += c;
    // Rows laid out for other buttons than those measured now: none placed
    // until the next layout.
    if (n != static_cast<int32_t>(widths.size()) || n != static_cast<int32_t>(minimums.size()))
        n = 0;
    const int32_t rows = static_cast<int32_t>(split.size());
    const int32_t width = int_or(tab, ATTR_WIDTH, 0);
    const int32_t height = int_or(tab, ATTR_HEIGHT, 0);
    out->outer = {0, 0, width, height};
    (void)convert_size(tab, 1, rows, &out->outer, &out->page);
    out->selected = selected_index(tab, ATTR_NAMES);
    out->count = n;
    if (n == 0)
        return 0;
    out->rects = static_cast<ui_rect*>(getmem(sizeof(ui_rect) * static_cast<size_t>(n)));
    out->parts = static_cast<int32_t*>(getmem(sizeof(int32_t) * static_cast<size_t>(n)));
    // One of the two arrays may have been allocated, so both go through free_layout before the
    // failure is returned.
    if (out->rects == nullptr || out->parts == nullptr) {
        free_layout(out);
        out->count = 0;
        return -1;
    }
    const strip_metrics metrics = {side_of(tab),
                                   width,
                                   height,
                                   strip_margins(tab),
                                   strip_offset(tab),
                                   int_or(tab, ATTR_BUTTON_HEIGHT, 0),
                                   flag(tab, ATTR_TRUNCATE_LABEL) && horizontal(side_of(tab)) &&
                                       tab_scroll_bar(tab) == DB_HANDLE_ERROR};
    place_buttons(metrics, widths.data(), minimums.data(), split.data(), rows, out->selected, out->rects, out->parts);
    return 0;
}

// Gives an empty rectangle at (0, 0) when the layout fails or index is out of range. It lays out
// the whole strip for one button, so a caller that needs several should use button_rects.
ui_rect button_rect(db_handle tab, int32_t index)
{
    button_layout layout{};
    ui_rect rect{0, 0, 0, 0};
    if (button_rects(tab, &layout) == 0 && index >= 0 && index < layout.count)
        rect = layout.rects[index];
    free_layout(&layout);
    return rect;
}

int32_t button_at(db_handle tab, int32_t x, int32_t y)
{
    button_layout layout{};
    int32_t found = -1;
    if (button_rects(tab, &layout) == 0) {
        // Only the visible buttons of a scrolled strip count, where they show.
        const button_window window = visible_buttons(tab, &layout, false);
        // Goes from the last button to the first, so where two overlap the later one is found.
        for (int32_t i = window.end - 1; i >= window.first && found < 0; --i) {
            const ui_rect& r = layout.rects[i];
            // The far edges are exclusive: a button at x 10 with width 50 covers 10 to 59, so
            // neighbours do not share a pixel.
            if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)
                found = i;
        }
    }
    free_layout(&layout);
    return found;
}

int tab_refresh_colors(db_handle tab)
{
    if (!is_realized(tab))
        return 0;
    if (tab_platform().colours != nullptr)
        (void)tab_platform().colours(tab);
    const margins now = page_margins(tab);
    const margins was = decoration(tab);
    if (now.left == was.left && now.top == was.top && now.right == was.right && now.bottom == was.bottom)
        return 0;
    // The Tab grows by the change in margins, so the page area keeps its size: with left and right
    // both going from 4 to 6, a width of 300 becomes 304.
    store_decoration(tab, now);
    (void)_ui_attr_modify_int(tab, ATTR_WIDTH,
                              int_or(tab, ATTR_WIDTH, 0) + now.left + now.right - was.left - was.right);
    (void)_ui_attr_modify_int(tab, ATTR_HEIGHT,
                              int_or(tab, ATTR_HEIGHT, 0) + now.top + now.bottom - was.top - was.bottom);
    return tab_child_resized(tab, DB_HANDLE_ERROR);
}

} // namespace tab
