// This module implements the TextArea's layout: its set-up steps, the
// split of its rectangle into content, text area and scroll bars by
// ScrollBarPosition, its sizes and its growth with the text, the scroll
// limits with Gravity, horizontal scrolling, the two ScrollBar
// sub-components, the caret record, and the conversions between points,
// text positions, lines and columns.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/scrolling/internal/scrolling_internal.h"
#include "ui/components/text/internal/textarea_internal.h"
#include "ui/components/text/textarea.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_ftext.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/loop/loop_focus.h"
#include "zarevud/rtlcore/memmgr.h"

namespace textarea {

namespace {

// Both conversions, x_of_column and column_of_x, pass this same value, so a column turned into an
// x and back meets the same tab stops.
constexpr int32_t GEOMETRY_TAB_CHARACTERS = -8;
// Indexed by the bar number in ensure_scroll_bars, so the order here has to follow BAR_HORIZONTAL
// and BAR_VERTICAL.
const char* const s_bar_names[2] = {".TextAreaHorzScroll", ".TextAreaVertScroll"};

// The gap on one side between the content's edge and the text. Width sums take it twice, while
// conversions of a single x take it once.
int32_t spacing_x(db_handle area)
{
    return int_of(area, ATTR_HORZ_SPACING) + int_of(area, ATTR_INNER_SHADOW);
}

int32_t spacing_y(db_handle area)
{
    return int_of(area, ATTR_VERT_SPACING) + int_of(area, ATTR_INNER_SHADOW);
}

// The index of a line's column in its displayed text, measured as the
// text is laid out.
struct line_layout {
    // The pieces an ftext call needs for one line, gathered in one place so that x_of_column and
    // column_of_x measure with the same format, font and direction.
    ui_text_format format;
    ui_text_decoration decoration;
    ui_font font;
    int32_t flags;
    const char16_t* text;

    // The line has to be in range already, because it goes straight to the store; both users clamp
    // it first. Without a store the format is filled with null runs.
    line_layout(db_handle area, int32_t line)
    {
        line_store* store = store_of(area);
        fill_format(area, &format, &decoration, store != nullptr ? store->at(line).runs : nullptr);
        font = content_font(area);
        flags = right_to_left(area) ? UI_FTEXT_RTL : 0;
        text = displayed_line(area, line);
    }
};

// The number is the one ensure_scroll_bars gives when it creates the bar. DB_HANDLE_ERROR means
// that the bar has not been created yet.
db_handle bar_of(db_handle area, int32_t which)
{
    return _ui_krn_get_sub_component(area, which);
}

} // namespace

// ---- Set-up ---------------------------------------------------------------------------------------

int textarea_setup(db_handle, db_handle area, const char*)
{
    // The scaled spacing is averaged with its touch padding: a scaled 2 with a padding of 10 would
    // give (2 + 10) / 2 = 6. The results overwrite the attributes they were read from, so running
    // these steps twice would scale the spacing twice.
    const int32_t horizontal = _ui_scale(int_of(area, ATTR_HORZ_SPACING));
    (void)_ui_attr_modify_int(area, ATTR_HORZ_SPACING, (horizontal + _ui_touch_padding(horizontal)) / 2);
    (void)_ui_attr_modify_int(area, ATTR_VERT_SPACING, _ui_scale(int_of(area, ATTR_VERT_SPACING)));
    (void)_ui_style_update_component_style_id(area);
    (void)_ui_font_reset_component(area);
    (void)_ui_text_load_symbol_images(area, _ui_krn_get_res_search_id(area));
    // An existing record is kept. A new one is built in place because getmem hands out raw memory,
    // and a failed allocation ends the set-up before any line is built.
    if (area_of(area) == nullptr) {
        void* memory = getmem(sizeof(area_record));
        if (memory == nullptr)
            return -1;
        auto* record = new (memory) area_record{};
        record->caret = {0, 0, 1, 0};
        (void)_ui_attr_modify_ptr(area, ATTR_DEPENDENT_DATA, record);
    }
    set_int(area, ATTR_TEXTAREA_FORMAT, int_of(area, ATTR_RICH_TEXT));
    const char16_t* rich_value = wide_text_or_null(area, ATTR_RICH_VALUE);
    // The order matters from here on: the totals need the lines, the scroll limits need the totals
    // and the line count, and the caret's x is measured in a built line. The rich value is used if
    // the area is rich and that value is not empty.
    build_lines(area, rich(area) && rich_value != nullptr && rich_value[0] != 0);
    (void)compute_totals(area, true);
    compute_scroll_limits(area);
    update_caret_record(area);
    (void)_ui_krn_set_trail_output(area, UI_ACTION_KEY, 0);
    return 0;
}

int textarea_create_instance(db_handle parent, db_handle area, const char*)
{
    if (const char* cursor = text_or_null(area, ATTR_CURSOR); cursor != nullptr && cursor[0] != 0)
        (void)_ui_image_load_cursor(cursor, _ui_krn_get_res_search_id(area));
    // With the shadow at 0, spacing_x and spacing_y come down to the spacing attributes alone.
    set_int(area, ATTR_INNER_SHADOW, 0);
    // An undecorated area keeps these zeros, so split_rect then takes nothing off for decoration.
    // The order is left, top, right, bottom.
    int32_t margins[4] = {0, 0, 0, 0};
    if (int_of(area, ATTR_DECORATED) != 0)
        (void)_ui_style_query_content_margins(int_of(area, ATTR_STYLE_ID), PART_TEXTAREA, margins);
    set_int(area, ATTR_LEFT_DECOR, margins[0]);
    set_int(area, ATTR_TOP_DECOR, margins[1]);
    set_int(area, ATTR_RIGHT_DECOR, margins[2]);
    set_int(area, ATTR_BOTTOM_DECOR, margins[3]);
    return call_row_slot(area_platform().create, parent, area);
}

// ---- Split and sizes --------------------------------------------------------------------------------

bar_placement placement_of(db_handle area)
{
    // Positions 1 to 9 form a grid of three rows by three columns, read from the top left.
    // Right-to-left text mirrors the columns within a row: 7 becomes 3 - 0 + 6 = 9, 9 becomes 3 -
    // 2 + 6 = 7, and the middle column stays as it is.
    int32_t p = int_of(area, ATTR_SCROLL_BAR_POSITION);
    if (right_to_left(area) && p >= 1 && p <= 9)
        p = 3 - (p - 1) % 3 + 3 * ((p - 1) / 3);
    bar_placement placement{};
    placement.position = p;
    // A number outside the grid means no bars at all; the number itself is still reported.
    if (p < 1 || p > 9)
        return placement;
    // The top and bottom rows have a horizontal bar, and the outer columns have a vertical one.
    // Position 9 gives bars at the bottom and the right, 2 gives a horizontal bar at the top, and
    // 5 gives neither.
    placement.horizontal = p <= 3 || p >= 7;
    placement.top = p <= 3;
    placement.vertical = (p - 1) % 3 != 1;
    placement.left = (p - 1) % 3 == 0;
    return placement;
}

// Returns the number of whole text lines that fit, and also stores it in ATTR_VISIBLE_LINES even
// when out is null. A negative size gives -1 and leaves both the attribute and out untouched.
int32_t split_rect(db_handle area, const ui_rect& outer, split_rects* out)
{
    if (outer.width < 0 || outer.height < 0)
        return -1;
    const bar_placement placement = placement_of(area);
    const int32_t left = int_of(area, ATTR_LEFT_DECOR);
    const int32_t top = int_of(area, ATTR_TOP_DECOR);
    ui_rect content = {outer.x + left, outer.y + top, outer.width - left - int_of(area, ATTR_RIGHT_DECOR),
                       outer.height - top - int_of(area, ATTR_BOTTOM_DECOR)};
    const int32_t bar_height = int_of(area, ATTR_HORZ_SCROLL_HEIGHT);
    const int32_t bar_width = int_of(area, ATTR_VERT_SCROLL_WIDTH);
    bool horizontal = placement.horizontal;
    bool vertical = placement.vertical;
    if (int_of(area, ATTR_SCROLL_BARS_WHEN_NEEDED) != 0) {
        const int32_t max_width = int_of(area, ATTR_MAX_WIDTH);
        const int32_t max_height = int_of(area, ATTR_MAX_HEIGHT);
        // The horizontal bar is first judged against the full width, and its height then counts
        // against the vertical one.
        horizontal = placement.horizontal && content.width - 2 * spacing_x(area) < max_width;
        const int32_t height_left = content.height - (horizontal ? bar_height : 0);
        vertical = placement.vertical && height_left - 2 * spacing_y(area) < max_height;
        // A vertical bar takes width away, which can make the horizontal bar necessary after all.
        // With a content width of 200, spacing 2, bar width 15 and text width 190, 196 is enough
        // at first, but 200 - 15 - 4 = 181 is not. No third check is needed, since the vertical
        // bar is already on.
        if (vertical && placement.horizontal && !horizontal)
            horizontal = content.width - bar_width - 2 * spacing_x(area) < max_width;
    }
    // The thickness is filled in even for a bar that is not shown, so users of the result have to
    // look at the two flags and not at the rectangles.
    ui_rect horizontal_bar = {0, 0, 0, bar_height};
    ui_rect vertical_bar = {0, 0, bar_width, 0};
    if (vertical) {
        content.width -= bar_width;
        if (placement.left) {
            vertical_bar.x = content.x;
            content.x += bar_width;
        } else {
            vertical_bar.x = content.x + content.width;
        }
    }
    if (horizontal) {
        content.height -= bar_height;
        if (placement.top) {
            horizontal_bar.y = content.y;
            content.y += bar_height;
        } else {
            horizontal_bar.y = content.y + content.height;
        }
    }
    // Set after both bars have been cut off, so each bar spans just the remaining content and the
    // corner where they meet belongs to neither.
    horizontal_bar.x = content.x;
    horizontal_bar.width = content.width;
    vertical_bar.y = content.y;
    vertical_bar.height = content.height;
    const int32_t height = line_height(area);
    // Partly visible lines do not count: a content height of 100 with spacing 2 and line height 15
    // gives 96 / 15 = 6. A line height of 0 gives 0 lines instead of a division by zero.
    const int32_t visible = height > 0 ? std::max(0, (content.height - 2 * spacing_y(area)) / height) : 0;
    set_int(area, ATTR_VISIBLE_LINES, visible);
    if (out != nullptr)
        *out = {content, horizontal_bar, vertical_bar, horizontal, vertical};
    return visible;
}

// The size is not clamped, so a content narrower or lower than its two spacings gives a negative
// width or height.
ui_rect text_rect_of(db_handle area, const ui_rect& content)
{
    const int32_t x = spacing_x(area);
    const int32_t y = spacing_y(area);
    return {content.x + x, content.y + y, content.width - 2 * x, content.height - 2 * y};
}

int textarea_get_size(db_handle area, ui_size* natural, ui_size* minimum)
{
    // Stale values are rebuilt before anything is measured. If the first totals call returns true,
    // the lines are measured and the totals are then taken again. The bars come before
    // natural_size because managing them stores the thickness it reads.
    rebuild_stale_values(area);
    if (compute_totals(area, true))
        measure_lines(area, 0, -1);
    (void)compute_totals(area, false);
    compute_scroll_limits(area);
    ensure_scroll_bars(area, true);
    const int32_t width = int_of(area, ATTR_WIDTH);
    const int32_t height = int_of(area, ATTR_HEIGHT);
    // A size that is already set wins, but both sides have to be positive; with just one of them
    // set, both are computed by natural_size.
    if (width > 0 && height > 0) {
        if (natural != nullptr)
            *natural = {width, height};
        if (minimum != nullptr)
            *minimum = {int_of(area, ATTR_MIN_WIDTH), int_of(area, ATTR_MIN_HEIGHT)};
        return 0;
    }
    natural_size(area, natural, minimum);
    return 0;
}

void natural_size(db_handle area, ui_size* natural, ui_size* minimum)
{
    const int32_t cw = char_width(area);
    const int32_t lh = line_height(area);
    const bar_placement placement = placement_of(area);
    // Bars that appear when needed are left out of the size, so showing one later takes room from
    // the text.
    const bool bars_counted = int_of(area, ATTR_SCROLL_BARS_WHEN_NEEDED) == 0;
    const int32_t bar_width = bars_counted && placement.vertical ? int_of(area, ATTR_VERT_SCROLL_WIDTH) : 0;
    const int32_t bar_height = bars_counted && placement.horizontal ? int_of(area, ATTR_HORZ_SCROLL_HEIGHT) : 0;
    const int32_t rows = std::max(int_of(area, ATTR_ROWS), int_of(area, ATTR_MIN_ROWS));
    const int32_t columns = std::max(int_of(area, ATTR_COLUMNS), int_of(area, ATTR_MIN_COLUMNS));
    int32_t text_width = cw * columns;
    int32_t text_height = lh * rows;
    // The measured text replaces rows and columns here. ATTR_MAX_COLUMNS caps the width if it is
    // positive; the height has no such cap.
    if (int_of(area, ATTR_SIZE_BY_CONTENTS) != 0) {
        text_width = int_of(area, ATTR_MAX_WIDTH);
        if (const int32_t most = int_of(area, ATTR_MAX_COLUMNS); most > 0)
            text_width = std::min(text_width, most * cw);
        text_height = int_of(area, ATTR_MAX_HEIGHT);
    }
    const int32_t frame_width = 2 * spacing_x(area) + bar_width + int_of(area, ATTR_RIGHT_DECOR) +
                                int_of(area, ATTR_LEFT_DECOR);
    const int32_t frame_height = 2 * spacing_y(area) + bar_height + int_of(area, ATTR_BOTTOM_DECOR) +
                                 int_of(area, ATTR_TOP_DECOR);
    // The floor for both results. With a character width of 8, spacing 2, a bar of 15 and
    // decoration of 1 on each side, the frame is 4 + 15 + 2 = 21; 5 minimum columns then give 61,
    // and 20 columns give a natural width of 181.
    const ui_size least = {frame_width + cw * int_of(area, ATTR_MIN_COLUMNS),
                           frame_height + lh * int_of(area, ATTR_MIN_ROWS)};
    if (natural != nullptr)
        *natural = {std::max(frame_width + text_width, least.width), std::max(frame_height + text_height, least.height)};
    if (minimum != nullptr)
        *minimum = least;
}

int textarea_resize(db_handle area, const ui_rect*)
{
    // A new text width wraps the lines again.
    const int32_t width = int_of(area, ATTR_LEFT_POS);
    // This replaces ATTR_LEFT_POS, which holds the width of the text area, so the old value has to
    // be read before the call for the comparison below to work.
    compute_scroll_limits(area);
    if (int_of(area, ATTR_LEFT_POS) != width)
        wrap_lines(area, 0, -1);
    // Comes after the wrapping, which can change the line contents that the caret's x is measured
    // from.
    update_caret_record(area);
    return textarea_redraw(area, REDRAW_RELAYOUT | REDRAW_TEXT);
}

// Returns true when a resize was requested, and false when the size is fixed, negative or already
// fits.
bool grow_with_text(db_handle area)
{
    const int32_t width = int_of(area, ATTR_WIDTH);
    const int32_t height = int_of(area, ATTR_HEIGHT);
    if (width < 0 || height < 0)
        return false;
    // Asked at every edit: a fixed size needs no screen size, which is a
    // round trip to the window system.
    if (int_of(area, ATTR_FIXED_WIDTH) != 0 && int_of(area, ATTR_FIXED_HEIGHT) != 0)
        return false;
    int32_t screen_width = 0;
    int32_t screen_height = 0;
    (void)_ui_get_screen_size(&screen_width, &screen_height);
    const bool by_contents = int_of(area, ATTR_SIZE_BY_CONTENTS) != 0;
    ui_size wanted = {width, height};
    if (int_of(area, ATTR_FIXED_WIDTH) == 0) {
        // The difference between the text's width and the text area's width is added to the whole
        // widget, so frame and bars keep their share. With a width of 200, a text area of 180 and
        // a text of 210, the change is 30 and 230 is wanted. Shrinking happens only when the area
        // is sized by its contents.
        const int32_t change = int_of(area, ATTR_MAX_WIDTH) - int_of(area, ATTR_LEFT_POS);
        if (change > 0 || (by_contents && change < 0))
            wanted.width = std::clamp(width + change, int_of(area, ATTR_MIN_WIDTH), std::max(screen_width, 1));
    }
    if (int_of(area, ATTR_FIXED_HEIGHT) == 0) {
        // ATTR_TOP_POS holds the number of visible lines, so it is multiplied by the line height
        // before it is compared with the text's height in pixels.
        const int32_t change = int_of(area, ATTR_MAX_HEIGHT) - int_of(area, ATTR_TOP_POS) * line_height(area);
        if (change > 0 || (by_contents && change < 0))
            wanted.height = std::clamp(height + change, int_of(area, ATTR_MIN_HEIGHT), std::max(screen_height, 1));
    }
    if (wanted.width == width && wanted.height == height)
        return false;
    (void)_ui_krn_child_resize(area, &wanted);
    return true;
}

// ---- Scroll limits and horizontal scrolling ----------------------------------------------------

void compute_scroll_limits(db_handle area)
{
    // The four attributes written below have special meanings here: ATTR_LEFT_POS is the width of
    // the text area, ATTR_TOP_POS the number of visible lines, ATTR_RIGHT_POS the largest
    // horizontal scroll in pixels, and ATTR_BOTTOM_POS the largest first line.
    const int32_t width = int_of(area, ATTR_WIDTH);
    const int32_t height = int_of(area, ATTR_HEIGHT);
    if (width < 0 || height < 0)
        return;
    split_rects split{};
    const int32_t visible = split_rect(area, {0, 0, width, height}, &split);
    if (visible < 0)
        return;
    const ui_rect text = text_rect_of(area, split.content);
    const int32_t gravity = int_of(area, ATTR_GRAVITY);
    const int32_t previous_width = int_of(area, ATTR_LEFT_POS);
    const int32_t right = std::max(0, int_of(area, ATTR_MAX_WIDTH) - text.width);
    set_int(area, ATTR_RIGHT_POS, right);
    int32_t horizontal = int_of(area, ATTR_HORZ_SCROLL);
    // These gravities hold the right edge of the view in place. Going from a width of 200 at
    // scroll 50 to a width of 180 gives 200 - 180 + 50 = 70, and the right edge stays at 250 in
    // both cases.
    if (gravity == 3 || gravity == 9)
        horizontal = previous_width - text.width + horizontal;
    set_int(area, ATTR_HORZ_SCROLL, std::clamp(horizontal, 0, right));
    const line_store* store = store_of(area);
    // Without a store the area counts as one empty line.
    const int32_t lines = store != nullptr ? store->count() : 1;
    const int32_t bottom = std::max(0, lines - visible);
    set_int(area, ATTR_BOTTOM_POS, bottom);
    int32_t vertical = int_of(area, ATTR_VERT_SCROLL);
    if (gravity == 7 || gravity == 9)
        vertical = int_of(area, ATTR_TOP_POS) - visible + vertical;
    set_int(area, ATTR_VERT_SCROLL, std::clamp(vertical, 0, bottom));
    // Stored last, because the gravity sums above need the sizes of the previous layout. Writing
    // them earlier would make each of those sums come out as no change.
    set_int(area, ATTR_LEFT_POS, text.width);
    set_int(area, ATTR_TOP_POS, visible);
    // No text width was stored before, so the caret is brought into view now that there is a width
    // to judge it by.
    if (previous_width == 0)
        (void)textarea_show_caret(area, nullptr, 0);
}

// Returns 1 if the position changed and 0 if it did not, in which case nothing is redrawn.
int scroll_horz(db_handle area, int32_t reason, int32_t count, int32_t value, bool redraw)
{
    const int32_t current = int_of(area, ATTR_HORZ_SCROLL);
    const int32_t right = std::abs(int_of(area, ATTR_RIGHT_POS));
    // When the text is wider than the view, this is the view's width: a text of 500 with a limit
    // of 300 gives a page of 200. When everything fits, the limit is 0 and the clamp below cancels
    // the move anyway.
    const int32_t page = int_of(area, ATTR_MAX_WIDTH) - right;
    const int32_t step = count * char_width(area);
    int32_t next = current;
    switch (key_number_of(reason)) {
    // No key is involved, so value is taken as the new position itself. The arrow keys move by
    // count characters, while the page keys ignore count.
    case 0:
        next = value;
        break;
    case KEY_LEFT:
    case KEY_UP:
        next = current - step;
        break;
    case KEY_RIGHT:
    case KEY_DOWN:
        next = current + step;
        break;
    case KEY_PAGE_UP:
        next = current - page;
        break;
    case KEY_PAGE_DOWN:
        next = current + page;
        break;
    case KEY_HOME:
        next = 0;
        break;
    case KEY_END:
        next = right;
        break;
    default:
        break;
    }
    next = std::clamp(next, 0, right);
    if (next == current)
        return 0;
    set_int(area, ATTR_HORZ_SCROLL, next);
    (void)textarea_redraw(area, REDRAW_HORZ_BAR | (redraw ? REDRAW_TEXT : 0));
    return 1;
}

// ---- Scroll bars --------------------------------------------------------------------------------

void ensure_scroll_bars(db_handle area, bool manage)
{
    // Bars outside the current placement are passed over, not destroyed.
    const bar_placement placement = placement_of(area);
    for (int32_t which : {BAR_HORIZONTAL, BAR_VERTICAL}) {
        const bool vertical = which == BAR_VERTICAL;
        if (!(vertical ? placement.vertical : placement.horizontal))
            continue;
        db_handle bar = bar_of(area, which);
        if (bar != DB_HANDLE_ERROR) {
            // An existing bar is managed again only while its initial thickness is below 1. Its
            // thickness is then copied to the area, where split_rect and natural_size read it.
            if (manage && int_or(bar, vertical ? ATTR_INIT_WIDTH : ATTR_INIT_HEIGHT, 0) < 1) {
                (void)_ui_krn_manage_sub_tree(bar);
                set_int(area, vertical ? ATTR_VERT_SCROLL_WIDTH : ATTR_HORZ_SCROLL_HEIGHT,
                        std::max(0, int_or(bar, vertical ? ATTR_WIDTH : ATTR_HEIGHT, 0)));
            }
            continue;
        }
        const db_handle parent = _ui_krn_get_parent(area);
        const char* cursor = parent != DB_HANDLE_ERROR ? text_or_null(parent, ATTR_CURSOR) : nullptr;
        const char* style = text_or_null(area, ATTR_STYLE);
        // Name and value pairs, closed by the final 0. A null cursor or style is replaced by an
        // empty string. The horizontal line step is one character but at least 1, and the vertical
        // one is a single line.
        const ui_attr_slot attributes[] = {
            ATTR_BUTTON_ASPECT, 0, ATTR_ORIENTATION, vertical ? 1 : 0, ATTR_LENGTH, 1,
            ATTR_MIN_INTEGER, vertical ? 100 : 0, ATTR_MAX_INTEGER, vertical ? 0 : 100, ATTR_INTERVALS, 100,
            ATTR_LINE_INTERVALS, vertical ? 1 : std::max(char_width(area), 1), ATTR_PAGE_INTERVALS, 0,
            ATTR_TRACKING, 1, ATTR_ALLOW_MOUSE_WHEEL, 0, ATTR_KEYBOARD_INPUT, 0, ATTR_ALWAYS_AVAILABLE, 1,
            ATTR_CURSOR, reinterpret_cast<intptr_t>(cursor != nullptr ? cursor : ""),
            // What the bars share with the TextArea.
            ATTR_STYLE, reinterpret_cast<intptr_t>(style != nullptr ? style : ""), ATTR_STYLE_ID,
            int_of(area, ATTR_STYLE_ID), ATTR_STYLE_AWARE, int_of(area, ATTR_STYLE_AWARE), 0};
        // If creation fails, the loop goes on to the other bar and the stored thickness stays as
        // it was. The area itself goes along as the callback's data, so that bar_update gets it.
        bar = _ui_krn_create_sub_component(area, s_bar_names[which], SCROLL_BAR_CLASS, 0xFFFF, which, attributes);
        if (bar == DB_HANDLE_ERROR)
            continue;
        (void)_ui_krn_create_instance(bar);
        (void)_ui_krn_manage_sub_tree(bar);
        (void)_ui_krn_add_action(bar, UI_ACTION_UPDATE, bar_update, static_cast<intptr_t>(area),
                                 vertical ? EVENT_VERT_BAR : EVENT_HORZ_BAR);
        // Read after the bar has been created and managed. A missing or negative size is stored as
        // 0.
        set_int(area, vertical ? ATTR_VERT_SCROLL_WIDTH : ATTR_HORZ_SCROLL_HEIGHT,
                std::max(0, int_or(bar, vertical ? ATTR_WIDTH : ATTR_HEIGHT, 0)));
    }
}

// ---- Caret, columns and positions ---------------------------------------------------------------

void update_caret_record(db_handle area)
{
    // While the caret is hidden the record keeps its last values.
    area_record* record = area_of(area);
    if (record == nullptr || int_of(area, ATTR_CARET_VISIBLE) == 0)
        return;
    record->caret.row = int_of(area, ATTR_CARET_ROW);
    // Measured from the start of the line, without spacing or scrolling. caret_rect adds those, so
    // scrolling alone does not make the record stale.
    record->caret.x = x_of_column(area, record->caret.row, int_of(area, ATTR_CARET_COLUMN));
    record->caret.width = int_of(area, ATTR_TOKENISING) != 0 ? 8 : 1;
    record->caret.height = line_height(area);
}

ui_rect caret_rect(db_handle area)
{
    const area_record* record = area_of(area);
    if (record == nullptr)
        return {0, 0, 0, 0};
    const caret_record& caret = record->caret;
    const int32_t scroll = int_of(area, ATTR_HORZ_SCROLL);
    // A caret at 40 with spacing 4 and scroll 10 lands at 34.
    int32_t x = caret.x + spacing_x(area) - scroll;
    if (right_to_left(area)) {
        // Right-to-left text is mirrored within the text width plus both spacings, and the caret's
        // own width comes off because x is its left edge. With a text width of 200 and a caret 1
        // wide, the same numbers give 208 - 1 - 40 - 4 + 10 = 173.
        const int32_t view_width = int_of(area, ATTR_LEFT_POS) + 2 * spacing_x(area);
        x = view_width - caret.width - caret.x - spacing_x(area) + scroll;
    }
    const int32_t y = int_of(area, ATTR_VERT_SPACING) + (caret.row - int_of(area, ATTR_VERT_SCROLL)) * line_height(area) +
                      int_of(area, ATTR_INNER_SHADOW);
    return {x, y, caret.width, caret.height};
}

int32_t column_count(db_handle area, int32_t line)
{
    const line_store* store = store_of(area);
    // The store has to hold at least one line, because the clamp needs an upper bound that is not
    // below 0. The other functions that clamp a line rely on the same rule.
    return store != nullptr ? store->length(std::clamp(line, 0, store->count() - 1)) : 0;
}

int32_t x_of_column(db_handle area, int32_t line, int32_t column)
{
    line_store* store = store_of(area);
    if (store == nullptr)
        return 0;
    line = std::clamp(line, 0, store->count() - 1);
    // In left-to-right text both ends of the line are answered without a layout, the far end from
    // the stored width. Right-to-left text goes through the layout for every column.
    if (column >= column_count(area, line) && !right_to_left(area))
        return store->at(line).width;
    if (column <= 0 && !right_to_left(area))
        return 0;
    line_layout layout(area, line);
    return _ui_ftext_index_to_x_tabbed(layout.text, &layout.format, layout.flags, 0, nullptr, GEOMETRY_TAB_CHARACTERS,
                                       layout.font, column);
}

int32_t column_of_x(db_handle area, int32_t line, int32_t x)
{
    line_store* store = store_of(area);
    if (store == nullptr)
        return 0;
    line = std::clamp(line, 0, store->count() - 1);
    // Anything at or past the stored width is the end of the line, in both directions of text.
    if (x >= store->at(line).width)
        return column_count(area, line);
    if (x <= 0 && !right_to_left(area))
        return 0;
    line_layout layout(area, line);
    // The call takes the offset by address, so it gets a copy; what it leaves there is not used.
    int32_t offset = x;
    const int32_t column = _ui_ftext_x_to_index_tabbed(layout.text, &layout.format, layout.flags, 0, nullptr,
                                                       GEOMETRY_TAB_CHARACTERS, layout.font, &offset);
    // The index refers to the displayed text, so it is held within the columns the line has in the
    // store.
    return std::clamp(column, 0, column_count(area, line));
}

point_hit position_from_point(db_handle area, int32_t x, int32_t y, bool clamp)
{
    point_hit hit{0, 0, 0, false};
    line_store* store = store_of(area);
    const int32_t height = line_height(area);
    if (store == nullptr || height <= 0)
        return hit;
    const int32_t first = int_of(area, ATTR_VERT_SCROLL);
    const int32_t visible = int_of(area, ATTR_VISIBLE_LINES);
    const int32_t raw = (first * height + y - int_of(area, ATTR_VERT_SPACING));
    // Rounds down for negative values as well. With a height of 15, a raw of -1 gives -((1 + 14) /
    // 15) = -1, where plain division would give 0 and place the point in the first line.
    int32_t line = raw >= 0 ? raw / height : -((-raw + height - 1) / height);
    if (clamp)
        line = std::clamp(line, first, first + std::max(visible, 1) - 1);
    else
        line = std::clamp(line, std::max(first - 1, 0), first + visible);
    const int32_t last = store->count() - 1;
    const bool above = line < 0 || raw < 0;
    const bool below = line > last;
    line = std::clamp(line, 0, last);
    int32_t column = 0;
    // Below the text the hit is the end of the last line; above it, column 0 of the first one.
    if (below) {
        column = store->length(last);
    } else if (!above) {
        const int32_t shadow = int_of(area, ATTR_INNER_SHADOW);
        const int32_t spacing = int_of(area, ATTR_HORZ_SPACING);
        const int32_t scroll = int_of(area, ATTR_HORZ_SCROLL);
        // The reverse of caret_rect: x 34 with spacing 4 and scroll 10 leads back to 40 in the
        // line.
        const int32_t text_x = right_to_left(area) ? int_of(area, ATTR_LEFT_POS) + shadow + spacing - x + scroll
                                                   : x - shadow - spacing + scroll;
        column = column_of_x(area, line, text_x);
        // Tells on which side of the chosen column the point fell, since the nearest column may
        // start to the right of it. Hits above or below the text leave it false.
        hit.left_of_boundary = text_x < x_of_column(area, line, column);
    }
    hit.line = line;
    hit.column = column;
    hit.position = store->offset_of(line) + column;
    return hit;
}

void line_column_of(db_handle area, int32_t position, int32_t* line, int32_t* column)
{
    line_store* store = store_of(area);
    if (store == nullptr) {
        *line = 0;
        *column = 0;
        return;
    }
    *line = store->line_of(position, column);
}

int32_t position_of(db_handle area, int32_t line, int32_t column)
{
    line_store* store = store_of(area);
    if (store == nullptr)
        return 0;
    line = std::clamp(line, 0, store->count() - 1);
    // Clamping the column keeps the position inside its line: offset 20, length 5 and column 9
    // give 25, not a place in a later line.
    return store->offset_of(line) + std::clamp(column, 0, store->length(line));
}

int32_t distance_between(db_handle area, int32_t line1, int32_t column1, int32_t line2, int32_t column2)
{
    // The result is signed, negative when the second place comes first. On a shared line the
    // columns are subtracted as given, without the clamping that position_of applies.
    if (line1 == line2)
        return column2 - column1;
    return position_of(area, line2, column2) - position_of(area, line1, column1);
}

ui_rect range_rect(db_handle area, int32_t start, int32_t end)
{
    const int32_t total = int_of(area, ATTR_VALUE_LENGTH);
    // Both ends are held within the value, but they are not swapped, so start should not be
    // greater than end.
    start = std::clamp(start, 0, total);
    end = std::clamp(end, 0, total);
    int32_t first_line = 0;
    int32_t first_column = 0;
    int32_t last_line = 0;
    int32_t last_column = 0;
    line_column_of(area, start, &first_line, &first_column);
    line_column_of(area, end, &last_line, &last_column);
    // The rectangle covers the first line alone; a range that runs on into later lines is cut at
    // the end of that line.
    if (last_line != first_line)
        last_column = column_count(area, first_line);
    const int32_t x0 = x_of_column(area, first_line, first_column);
    const int32_t width = x_of_column(area, first_line, last_column) - x0;
    const int32_t scroll = int_of(area, ATTR_HORZ_SCROLL);
    int32_t x = x0 + spacing_x(area) - scroll;
    if (right_to_left(area))
        x = int_of(area, ATTR_LEFT_POS) - width - x0 - spacing_x(area) + scroll;
    const int32_t y = int_of(area, ATTR_VERT_SPACING) + (first_line - int_of(area, ATTR_VERT_SCROLL)) * line_height(area) +
                      int_of(area, ATTR_INNER_SHADOW);
    return {x, y, width, line_height(area)};
}

void save_scroll_state(db_handle area, scroll_state* out)
{
    *out = scroll_state{};
    out->caret = int_of(area, ATTR_CARET_POS);
    out->anchor = int_of(area, ATTR_SEL_ANCHOR_POS);
    // Caret and anchor at the same position mean that nothing is selected. With a selection, the
    // remaining fields keep their defaults, so a reader has to check full before using them.
    out->full = out->caret == out->anchor;
    if (!out->full)
        return;
    out->caret_row = int_of(area, ATTR_CARET_ROW);
    out->top_pos = int_of(area, ATTR_TOP_POS);
    out->vert_scroll = int_of(area, ATTR_VERT_SCROLL);
    out->bottom_pos = int_of(area, ATTR_BOTTOM_POS);
    out->max_width = int_of(area, ATTR_MAX_WIDTH);
    out->horz_scroll = int_of(area, ATTR_HORZ_SCROLL);
    out->right_pos = int_of(area, ATTR_RIGHT_POS);
}

int32_t snap_column(db_handle area, int32_t line, int32_t column, bool forward)
{
    line_store* store = store_of(area);
    if (store == nullptr)
        return column;
    line = std::clamp(line, 0, store->count() - 1);
    const std::u16string& text = store->at(line).text;
    // Clamped before the scan, so even a plain line returns a column that lies within its text.
    // Without a store the column comes back unchanged.
    column = std::clamp(column, 0, static_cast<int32_t>(text.size()));
    // Only a text with surrogates, marks or tokens has columns to snap.
    bool plain = store->at(line).runs == nullptr;
    const auto token_start = static_cast<char16_t>(int_of(area, ATTR_TOKEN_START));
    for (char16_t c : text) {
        // The ranges are UTF-16 surrogates, combining diacritical marks, and Hebrew accents and
        // points. One match is enough to need the slower caret step; a line with runs takes it
        // regardless.
        if ((c >= 0xD800 && c <= 0xDFFF) || (c >= 0x0300 && c <= 0x036F) || (c >= 0x0591 && c <= 0x05C7) ||
            c == token_start) {
            plain = false;
            break;
        }
    }
    if (plain)
        return column;
    ui_text_format format{};
    ui_text_decoration decoration{};
    fill_format(area, &format, &decoration, store->at(line).runs);
    // The column goes in and comes back through caret_index; forward chooses the direction of the
    // step.
    format.caret_index = column;
    (void)_ui_ftext_caret_step(text.c_str(), &format, forward ? 1 : 0);
    return std::clamp(format.caret_index, 0, static_cast<int32_t>(text.size()));
}

} // namespace textarea
