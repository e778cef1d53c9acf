// This module implements how a TextArea asks for redraws (collected while
// _TextAreaRedraw is non-zero), scrolls vertically, keeps its caret in
// view, answers the wheel, keeps its two ScrollBars in step with its
// scroll state and hears their Update, and the callback of its timers.
#include <algorithm>
#include <cstdlib>

#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/scrolling/internal/scrolling_internal.h"
#include "ui/components/text/internal/textarea_internal.h"
#include "ui/components/text/textarea.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_trace.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_help.h"

namespace textarea {

namespace {

// The result can be DB_HANDLE_ERROR, so callers test it before using the bar.
db_handle scroll_bar(db_handle area, int32_t which)
{
    return _ui_krn_get_sub_component(area, which);
}

bool is_focus(db_handle area)
{
    return _ui_get_focus_component() == area;
}

// Divides the area's rectangle between the text and the two bars, stores the visible row count and
// moves the platform's view and the bars to match. An area without a size is left alone, and so is
// everything when split_rect returns a negative count.
void relayout(db_handle area, int32_t flags)
{
    const ui_rect outer = {int_of(area, ATTR_X), int_of(area, ATTR_Y), int_of(area, ATTR_WIDTH),
                           int_of(area, ATTR_HEIGHT)};
    if (outer.width <= 0 || outer.height <= 0)
        return;
    split_rects split{};
    const int32_t visible = split_rect(area, {0, 0, outer.width, outer.height}, &split);
    if (visible >= 0) {
        set_int(area, ATTR_ROWS, visible);
        (void)call_row_slot(area_platform().set_geometry, area, &outer, &split.content);
        const ui_rect bars[2] = {split.horizontal, split.vertical};
        const bool taken[2] = {split.horizontal_taken, split.vertical_taken};
        for (int32_t which : {BAR_HORIZONTAL, BAR_VERTICAL}) {
            const db_handle bar = scroll_bar(area, which);
            if (bar == DB_HANDLE_ERROR)
                continue;
            // A bar that takes no space keeps its corner but gets width and height 0, so it
            // occupies nothing.
            const ui_rect rect = taken[which] ? bars[which] : ui_rect{bars[which].x, bars[which].y, 0, 0};
            // The bar is resized when its rectangle really changes. A missing attribute reads as
            // -1, so a bar with no stored size differs even from an empty rectangle.
            if (int_or(bar, ATTR_X, -1) != rect.x || int_or(bar, ATTR_Y, -1) != rect.y ||
                int_or(bar, ATTR_WIDTH, -1) != rect.width || int_or(bar, ATTR_HEIGHT, -1) != rect.height)
                (void)_ui_krn_resize(bar, &rect);
        }
    }
    // Painting at once needs the REDRAW_RELAYOUT_NOW flag, an existing view and permission to
    // draw, and it is skipped while a trail plays or when the redraw list call returns nonzero.
    if ((flags & REDRAW_RELAYOUT_NOW) != 0 && text_view(area) != nullptr && int_of(area, ATTR_CAN_DRAW) != 0 &&
        _ui_krn_trail_is_playing() == 0 && _ui_redraw_list_enable(_ui_krn_get_device(area)) == 0) {
        (void)_ui_view_redraw(text_view(area), 0);
        (void)_ui_krn_redraw_overlapping(area, nullptr);
    }
}

// The width of the text the view shows: the text area's once laid out.
int32_t shown_width(db_handle area)
{
    // ATTR_RIGHT_POS holds the largest horizontal scroll as a negative number. Before layout the
    // width is derived from it: a widest line of 500 and a value of -200 mean that 300 are shown.
    const int32_t laid_out = int_of(area, ATTR_LEFT_POS);
    return laid_out > 0 ? laid_out : int_of(area, ATTR_MAX_WIDTH) - std::abs(int_of(area, ATTR_RIGHT_POS));
}

} // namespace

// Copies the area's scroll state to one bar. A missing or invisible bar is skipped. When the area
// is insensitive or has nothing to scroll, the bar is made insensitive and its values stay as they
// were.
void update_bar_values(db_handle area, int32_t which)
{
    const db_handle bar = scroll_bar(area, which);
    if (bar == DB_HANDLE_ERROR || !flag(bar, ATTR_VISIBLE))
        return;
    const bool horizontal = which == BAR_HORIZONTAL;
    const int32_t extent = std::abs(int_of(area, horizontal ? ATTR_RIGHT_POS : ATTR_BOTTOM_POS));
    if (!sensitive(area) || extent == 0) {
        if (flag(bar, ATTR_SENSITIVE))
            (void)_ui_krn_class_modify(bar, ATTR_SENSITIVE, db_int_data(0), 1);
        return;
    }
    if (!flag(bar, ATTR_SENSITIVE))
        (void)_ui_krn_class_modify(bar, ATTR_SENSITIVE, db_int_data(1), 1);
    if (horizontal) {
        const int32_t max_width = int_of(area, ATTR_MAX_WIDTH);
        // The page is the part in view: a widest line of 500 with a scroll extent of 200 gives a
        // range of 500 and a page of 300. Both are kept at 1 or more.
        const int32_t page = std::max(max_width - extent, 1);
        const int32_t range = std::max(max_width, 1);
        const int32_t scroll = int_of(area, ATTR_HORZ_SCROLL);
        if (right_to_left(area)) {
            // In a right-to-left area the bar runs the other way. With range 500 and page 300, the
            // minimum attribute becomes 200 and the maximum -300. The bar's redraw is off while
            // the two change, so it is not drawn with just one of them updated.
            if (int_or(bar, ATTR_MIN_INTEGER, 0) != range - page) {
                (void)_ui_krn_class_modify(bar, ATTR_REDRAW, db_int_data(0), 1);
                (void)_ui_krn_class_modify(bar, ATTR_MAX_INTEGER, db_int_data(-page), 1);
                (void)_ui_krn_class_modify(bar, ATTR_MIN_INTEGER, db_int_data(range - page), 1);
                (void)_ui_krn_class_modify(bar, ATTR_REDRAW, db_int_data(1), 1);
            }
            (void)scrolling::set_bar_values(bar, ATTR_MIN_INTEGER, range - page, page, scroll);
        } else {
            (void)scrolling::set_bar_values(bar, ATTR_MAX_INTEGER, range, page, scroll);
        }
        return;
    }
    const line_store* store = store_of(area);
    const int32_t lines = std::max(store != nullptr ? store->count() : 1, 1);
    // With 100 lines and a scroll extent of 80, the page is 20 lines. The position goes through
    // vertical_value, and bar_update reads it back with vertical_position.
    const int32_t page = std::max(lines - extent, 1);
    (void)scrolling::set_bar_values(bar, ATTR_MIN_INTEGER, lines, page,
                                    scrolling::vertical_value(int_of(area, ATTR_VERT_SCROLL), page));
}

// Decides between holding a request, dropping it and carrying it out. The held test comes first,
// so requests are gathered even while the area could not draw them.
int redraw(db_handle area, int32_t flags)
{
    if ((flags & REDRAW_LINE) != 0 && int_of(area, ATTR_TEXTAREA_REDRAW) != 0)
        flags = (flags & ~REDRAW_LINE) | REDRAW_TEXT; // held requests keep no line
    // While the attribute is nonzero, flags are merged into it and nothing is drawn. Whoever set
    // it has to take the collected bits out and ask again, as replace_selection does.
    if (const int32_t held = int_of(area, ATTR_TEXTAREA_REDRAW); held != 0) {
        set_int(area, ATTR_TEXTAREA_REDRAW, held | flags);
        return 0;
    }
    if (int_of(area, ATTR_REDRAW) == 0 || !is_realized(area))
        return 0;
    if ((flags & (REDRAW_RELAYOUT | REDRAW_RELAYOUT_NOW)) != 0) {
        if (int_of(area, ATTR_WIDTH) <= 0 || int_of(area, ATTR_HEIGHT) <= 0)
            return 0;
        relayout(area, flags);
        // After a new layout the other requests are dropped, and just the two bars are brought up
        // to date.
        flags = REDRAW_HORZ_BAR | REDRAW_VERT_BAR;
    }
    // The caret is left out of the request when the area lacks the focus, and during trail
    // playback outside tutorial mode.
    if ((flags & REDRAW_CARET) != 0 &&
        (!is_focus(area) || (_ui_krn_trail_is_playing() != 0 && _ui_krn_trail_tutorial_mode() == 0)))
        flags &= ~REDRAW_CARET;
    int result = 0;
    // Drawing depends on ATTR_CAN_DRAW, but the bar values below are updated either way. The
    // result stays 0 when nothing was invalidated.
    if (int_of(area, ATTR_CAN_DRAW) != 0)
        result = call_row_slot(area_platform().invalidate, area, flags);
    if ((flags & REDRAW_HORZ_BAR) != 0)
        update_bar_values(area, BAR_HORIZONTAL);
    if ((flags & REDRAW_VERT_BAR) != 0)
        update_bar_values(area, BAR_VERTICAL);
    return result;
}

// Scrolls by the key in reason, or straight to value when the key number is 0. Returns 1 if the
// position changed and 0 if it did not, for instance at either end or for a key not listed.
int scroll_vert(db_handle area, int32_t reason, int32_t count, int32_t value, int32_t redraw_text)
{
    const int32_t current = int_of(area, ATTR_VERT_SCROLL);
    const int32_t visible = int_of(area, ATTR_VISIBLE_LINES);
    const int32_t bottom = std::abs(int_of(area, ATTR_BOTTOM_POS));
    // A count of several lines that exceeds the view falls back to one line, so no text is jumped
    // over. With 3 visible lines a count of 5 moves 1, while with 10 visible a count of 3 moves 3.
    const int32_t step = count > 1 && count > visible ? 1 : count;
    int32_t next = current;
    switch (key_number_of(reason)) {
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
        next = current - visible;
        break;
    case KEY_PAGE_DOWN:
        next = current + visible;
        break;
    case KEY_HOME:
        next = 0;
        break;
    case KEY_END:
        next = bottom;
        break;
    default:
        break;
    }
    // The position stays between 0 and the largest scroll, so the cases above may overshoot
    // freely.
    next = std::clamp(next, 0, bottom);
    if (next == current)
        return 0;
    set_int(area, ATTR_VERT_SCROLL, next);
    (void)textarea_redraw(area, redraw_text != 0 ? REDRAW_TEXT | REDRAW_VERT_BAR : REDRAW_VERT_BAR);
    return 1;
}

// Scrolls as little as needed to get the caret into view, first by lines and then sideways. saved,
// when given, is the scroll state from before an edit. The result is nonzero if one of the scroll
// calls reported a move. Text redraws are not requested here, as the scroll calls are told not to.
int show_caret(db_handle area, const scroll_state* saved, int32_t margin)
{
    const area_record* record = area_of(area);
    if (record == nullptr)
        return 0;
    int scrolled = 0;
    // Vertical.
    const int32_t caret_line = int_of(area, ATTR_CARET_ROW);
    const int32_t first = int_of(area, ATTR_VERT_SCROLL);
    const int32_t visible = int_of(area, ATTR_VISIBLE_LINES);
    if (caret_line < first + margin)
        scrolled |= textarea_scroll_vert(area, 0, 0, caret_line - margin, 0);
    else if (caret_line > first + visible - margin - 1)
        scrolled |= textarea_scroll_vert(area, 0, 0, caret_line - visible + margin + 1, 0);
    // Horizontal.
    const int32_t x = x_of_column(area, caret_line, int_of(area, ATTR_CARET_COLUMN));
    const int32_t scroll = int_of(area, ATTR_HORZ_SCROLL);
    const int32_t right = std::abs(int_of(area, ATTR_RIGHT_POS));
    // The side margin is four character widths, but at most half the view, so that in a narrow
    // area the left and right margins do not overlap.
    const int32_t margin_x = std::min(4 * char_width(area), int_of(area, ATTR_LEFT_POS) / 2);
    const int32_t x0 = std::max(x - margin_x, 0);
    // The scroll that puts the caret the margin from the right edge. Only
    // a caret that comes within the margin of that edge scrolls: text
    // narrower than the view stays put whatever the widest line's width,
    // and typing at the end keeps the margin instead of creeping to the
    // edge.
    const int32_t view = shown_width(area);
    // With the caret at 480, a margin of 20 and a view of 300, the wanted scroll is 200.
    const int32_t wanted = x + margin_x - view;
    // Before the edit the view stood at its far right, and recomputing the limits may have pulled
    // it back. The three cases are a caret left of the old view, inside it and beyond it.
    if (saved != nullptr && saved->full && saved->horz_scroll > 0 && saved->horz_scroll == std::abs(saved->right_pos)) {
        const int32_t saved_right = std::abs(saved->right_pos);
        if (x <= saved->horz_scroll) {
            // The limit is written before the scroll call and is at least x0, so the target lies
            // within it.
            set_int(area, ATTR_RIGHT_POS, -std::min(saved_right, std::max(right, x0)));
            scrolled |= scroll_horz(area, 0, 0, x0, false);
        } else if (x + margin_x <= saved->horz_scroll + view) {
            // The caret still fits into the old view, so scroll and limit are put back together
            // and the text does not jump sideways.
            set_int(area, ATTR_HORZ_SCROLL, saved->horz_scroll);
            set_int(area, ATTR_RIGHT_POS, -saved_right);
        } else {
            set_int(area, ATTR_RIGHT_POS, -std::max(saved_right, std::max(right, wanted)));
            scrolled |= scroll_horz(area, 0, 0, wanted, false);
        }
    } else if (x <= scroll) {
        if (int_of(area, ATTR_RIGHT_POS) < 0) {
            compute_scroll_limits(area);
            const int32_t least = right + x0 - scroll;
            if (int_of(area, ATTR_RIGHT_POS) < least)
                set_int(area, ATTR_RIGHT_POS, -least);
        }
        scrolled |= scroll_horz(area, 0, 0, x0, false);
    } else if (x + margin_x > scroll + view) {
        // The caret may need more scroll than the widest line allows, because of the margin behind
        // it. The limit is raised first: a wanted scroll of 200 against a limit of 150 stores
        // -200.
        if (wanted > std::abs(int_of(area, ATTR_RIGHT_POS)))
            set_int(area, ATTR_RIGHT_POS, -wanted);
        scrolled |= scroll_horz(area, 0, 0, wanted, false);
    }
    if (is_focus(area)) {
        ui_rect rect = caret_rect(area);
        // The decoration offsets move the rectangle from the text's coordinates to the area's.
        // Half the margin goes to each side of the caret, so the containers are asked to show some
        // text around it too.
        rect.x += int_of(area, ATTR_LEFT_DECOR) - margin_x / 2;
        rect.y += int_of(area, ATTR_TOP_DECOR);
        rect.width += margin_x;
        (void)_ui_krn_display_in_container(area, &rect);
    }
    return scrolled;
}

// The wheel scrolls lines when there are lines to scroll and the key is not left or right;
// otherwise it scrolls sideways if there is width to scroll. Vertical scrolling returns 0 or 1,
// both at least 0, so the wheel counts as handled even at the end of the text. With nothing to
// scroll the result is 0.
int textarea_mousewheel(db_handle area, int32_t, int32_t, int32_t key_code, int32_t count)
{
    (void)_ui_help_notify(area, HELP_WHEEL);
    const int32_t number = key_number_of(key_code);
    if (int_of(area, ATTR_BOTTOM_POS) != 0 && number != KEY_LEFT && number != KEY_RIGHT)
        return textarea_scroll_vert(area, key_code, count, 0, 1) >= 0 ? 1 : 0;
    if (int_of(area, ATTR_RIGHT_POS) != 0)
        return scroll_horz(area, key_code, count, 0, true) >= 0 ? 1 : 0;
    return 0;
}

// data carries the area's handle and event says which bar moved. The bar's new value is passed to
// textarea_event as the scroll position. If the bar cannot be found, the area's current scroll is
// sent instead, so the position does not change.
int bar_update(intptr_t data, intptr_t event)
{
    const auto area = static_cast<db_handle>(data);
    if (event == EVENT_HORZ_BAR) {
        const db_handle bar = scroll_bar(area, BAR_HORIZONTAL);
        const int32_t value = bar != DB_HANDLE_ERROR ? int_or(bar, ATTR_INTEGER, 0) : int_of(area, ATTR_HORZ_SCROLL);
        return textarea_event(area, EVENT_HORZ_BAR, 0, value, nullptr);
    }
    if (event == EVENT_VERT_BAR) {
        const db_handle bar = scroll_bar(area, BAR_VERTICAL);
        // The vertical bar's value is not a line number as it stands, so vertical_position
        // converts it, matching vertical_value in update_bar_values.
        const int32_t value =
            bar != DB_HANDLE_ERROR ? scrolling::vertical_position(bar) : int_of(area, ATTR_VERT_SCROLL);
        return textarea_event(area, EVENT_VERT_BAR, 0, value, nullptr);
    }
    return 0;
}

// The area arrives as a plain integer, so it is checked to be a valid handle before use, and a
// tick for anything else ends with 0. The timer's code is passed on as the value of a
// UI_ACTION_DELAY event.
int timer_tick(intptr_t data, intptr_t code)
{
    const auto area = static_cast<db_handle>(data);
    if (db_is_key_handle(area) != 1)
        return 0;
    return textarea_event(area, UI_ACTION_DELAY, 0, static_cast<int32_t>(code), nullptr);
}

} // namespace textarea

int textarea_redraw(db_handle area, int32_t flags)
{
    return textarea::redraw(area, flags);
}

int textarea_scroll_vert(db_handle area, int32_t reason, int32_t count, int32_t value, int32_t redraw_text)
{
    return textarea::scroll_vert(area, reason, count, value, redraw_text);
}

int textarea_show_caret(db_handle area, const textarea::scroll_state* saved, int32_t margin)
{
    return textarea::show_caret(area, saved, margin);
}
