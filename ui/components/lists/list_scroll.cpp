// This module implements the List's scroll state against its views and
// bars: the update step's guards and bar flags, the two bars kept in step
// with the scroll positions (the vertical one on the inverted scale),
// scrolling an entry into view and scrolling by key, lines or position,
// and the help text of the entry under the pointer.
// Positions count rows, item columns for a wrapping vertical List, and
// pixels vertically once group headings are shown.
#include <algorithm>
#include <string_view>

#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/lists/internal/list_internal.h"
#include "ui/components/scrolling/internal/scrolling_internal.h"
#include "ui/database/db_handle.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/loop/loop_help.h"
#include "ui/platform/plat_view.h"
#include "ui/style/style.h"
#include "platform/display/plat_window.h"

namespace list {

namespace {

// Tells whether the platform side of the List exists. A failed read and a null address both count
// as no, and list_update and list_resize stop on that answer.
bool has_platform_parts(db_handle list)
{
    // The double makes the buffer large enough for a value of that size as well as for an address.
    union {
        void* address;
        double real;
    } parts{};
    return db_read_value(list, ATTR_CLASS_PARTS, &parts) != 0 && parts.address != nullptr;
}

// The bar when it exists and shows.
db_handle shown_bar(db_handle list, int32_t which)
{
    // The 1 is the fallback, so a bar without a visibility value counts as shown.
    const db_handle bar = _ui_krn_get_sub_component(list, which);
    if (bar == DB_HANDLE_ERROR || int_or(bar, ATTR_VISIBLE, 1) == 0)
        return DB_HANDLE_ERROR;
    return bar;
}

// A sensitive List with a range gets a sensitive bar, anything else an
// insensitive one: true when the bar should take the values.
bool bar_sensitivity(db_handle list, db_handle bar, int32_t range)
{
    // Callers stop when this is false, so a bar with nothing to scroll is made insensitive and
    // keeps its old values. The attribute is written only when it changes.
    const bool wanted = sensitive(list) && range > 0;
    if (sensitive(bar) != wanted)
        (void)_ui_attr_modify_int(bar, ATTR_SENSITIVE, wanted ? 1 : 0);
    return wanted;
}

// Rounds up for counts that are not negative: 23 items in rows of 10 give 32 / 10 = 3, while 20
// items give 29 / 10 = 2. The denominator must be positive, which callers ensure with a lower
// bound of 1.
int32_t divided_up(int32_t numerator, int32_t denominator)
{
    return (numerator + denominator - 1) / denominator;
}

// Clears the partial-line flag, leaving the number of lines that fit completely. For a wrapping
// vertical List these lines are columns.
int32_t whole_lines(db_handle list)
{
    return int_of(list, ATTR_VISIBLE_LINES) & ~PARTIAL_LINE;
}

// Lays the List out for size: the rectangles of its parts, the cell grid,
// the group button, the views and the bars, then the minimum size. The
// platform level's answer.
int lay_out(db_handle list, ui_size size)
{
    list_rects rects{};
    // When no rectangles can be worked out, the views, the bars and the minimum size all stay as
    // they were.
    if (list_layout_rects(list, size, &rects) != 0)
        return 0;
    const ui_rect items = list_content_rect(list, rects.body);
    (void)list_fit_cells(list, items);
    (void)list_group_button_rect(list, items);
    // The position comes from the List's attributes but the size from the argument. A header
    // without height is passed as null rather than as an empty rectangle.
    const ui_rect base = {int_of(list, ATTR_X), int_of(list, ATTR_Y), size.width, size.height};
    const int result = comp::call_row_slot(list_platform().geometry, list, &base, &rects.body,
                                           rects.header.height > 0 ? &rects.header : nullptr);
    (void)list_place_scroll_bars(list, rects.horizontal_bar, rects.vertical_bar);
    (void)list_min_size(list);
    // The platform's answer is kept until now because the bars and the minimum size are handled
    // whatever it was.
    return result;
}

} // namespace

// Takes a set of UPDATE flags and is the common way from a changed scroll position to the views
// and bars.
int list_update(db_handle list, int32_t flags)
{
    // With redraw off, without platform parts or with a negative size nothing is touched. The
    // scroll functions can therefore store a new position first and call this without testing
    // anything themselves.
    if (flags == 0 || int_of(list, ATTR_REDRAW) == 0 || !has_platform_parts(list) || int_of(list, ATTR_WIDTH) < 0 ||
        int_of(list, ATTR_HEIGHT) < 0)
        return 0;
    // All bits are set in -1, so without this replacement the layout test below would succeed as
    // well. A full update repaints and syncs, but does not ask for a new layout.
    if (flags == -1)
        flags = UPDATE_ITEMS | UPDATE_HORIZONTAL_BAR | UPDATE_VERTICAL_BAR | UPDATE_HEADER | UPDATE_ITEMS_TOO;
    if ((flags & UPDATE_LAYOUT) != 0) {
        lay_out(list, {int_of(list, ATTR_WIDTH), int_of(list, ATTR_HEIGHT)});
        // A new layout can change the page and the range, so both bars must take new values even
        // if the caller did not ask for it.
        flags |= UPDATE_HORIZONTAL_BAR | UPDATE_VERTICAL_BAR;
    }
    // Without a header there is nothing to repaint, so the platform is not asked for it.
    if (int_of(list, ATTR_LIST_HEADER_HEIGHT) <= 0)
        flags &= ~UPDATE_HEADER;
    const int result = comp::call_row_slot(list_platform().invalidate, list, flags);
    if ((flags & UPDATE_HORIZONTAL_BAR) != 0)
        list_sync_horizontal_bar(list);
    if ((flags & UPDATE_VERTICAL_BAR) != 0)
        list_sync_vertical_bar(list);
    return result;
}

int list_place_scroll_bars(db_handle list, const ui_rect& horizontal, const ui_rect& vertical)
{
    // The loop uses the bar constants as indexes, so this order must match them: BAR_HORIZONTAL is
    // 0 and BAR_VERTICAL is 1.
    const ui_rect rects[2] = {horizontal, vertical};
    for (int32_t which : {BAR_HORIZONTAL, BAR_VERTICAL}) {
        const db_handle bar = _ui_krn_get_sub_component(list, which);
        if (bar == DB_HANDLE_ERROR)
            continue;
        const ui_rect& rect = rects[which];
        // An empty rectangle is how the layout says that a bar is not needed. Such a bar is hidden
        // and keeps its last size.
        const int32_t shown = rect.width >= 1 && rect.height >= 1 ? 1 : 0;
        // Through the bar's own modify, so that a hidden bar's view goes.
        if (int_or(bar, ATTR_VISIBLE, 1) != shown)
            (void)_ui_krn_class_modify(bar, ATTR_VISIBLE, db_int_data(shown), 1);
        if (shown != 0)
            (void)_ui_krn_resize(bar, &rect);
    }
    return 0;
}

// The rectangle argument is unused; the size is read from the List's own width and height, which
// must be stored before the call. The scroll ranges are computed before the layout and the bars
// are synced after it.
int list_resize(db_handle list, const ui_rect*)
{
    // A List that is not realized gets its platform parts here, on its first resize. A create
    // answer of 0 means success, and the sensitivity is then passed on to the new parts.
    if (!has_platform_parts(list) && !is_realized(list)) {
        const db_handle parent = _ui_krn_get_parent(list);
        if (comp::call_row_slot(list_platform().create, parent, list) == 0)
            (void)list_platform_modify_notify(list, ATTR_SENSITIVE);
    }
    // Still without parts after the attempt above, there is nothing to lay out.
    if (!has_platform_parts(list))
        return 0;
    if (int_of(list, ATTR_REDRAW) == 0)
        (void)list_compute_cell_size(list);
    (void)list_compute_scroll_ranges(list);
    const int result = lay_out(list, {int_of(list, ATTR_WIDTH), int_of(list, ATTR_HEIGHT)});
    const int32_t* children = nullptr;
    // The items are repainted only when the List has children. list_update drops the whole request
    // while redraw is off.
    const int32_t flags =
        UPDATE_HORIZONTAL_BAR | UPDATE_VERTICAL_BAR | (ints_of(list, ATTR_LIST_CHILDREN, &children) > 0 ? UPDATE_ITEMS : 0);
    (void)list_update(list, flags);
    return result;
}

// Stores where the expand button lies in a heading placed at the top left of the items, as x, y,
// width and height. The left button wins if the style defines both.
int list_group_button_rect(db_handle list, const ui_rect& items)
{
    const int32_t style = int_of(list, ATTR_STYLE_ID);
    ui_size image{0, 0};
    const bool left = _ui_style_part_defined(style, PART_GROUP_HEADER_COLLAPSED_LEFT_BUTTON, 0) != 0;
    const int32_t part = left ? PART_GROUP_HEADER_COLLAPSED_LEFT_BUTTON : PART_GROUP_HEADER_COLLAPSED_RIGHT_BUTTON;
    // Clearing the attribute keeps an old rectangle from staying behind once headings are off or
    // the style has no usable image.
    if (!headings_shown(list) || _ui_style_get_image_size(style, part, nullptr, 0, &image) != 0 || image.width <= 0) {
        (void)_ui_attr_modify(list, ATTR_LIST_GROUP_BUTTON_RECT, nullptr, 0);
        return 0;
    }
    // The heading is as wide as the widest of view and cell, so with cells wider than the view a
    // right button sits at the end of the cell.
    const ui_rect heading = {items.x, items.y, std::max(items.width, int_of(list, ATTR_LIST_CELL_WIDTH)),
                             int_of(list, ATTR_LIST_GROUP_HEIGHT)};
    ui_rect content = heading;
    (void)_ui_style_get_content_rect(style, PART_GROUP_HEADER_COLLAPSED, &heading, &content);
    // With content from x 0, 200 wide and 20 high, a 16 by 16 image on the right goes to x 184 and
    // 2 below the content's top.
    const int32_t x = left ? content.x : content.x + content.width - image.width;
    const int32_t button[4] = {x, content.y + (content.height - image.height) / 2, image.width, image.height};
    (void)_ui_attr_modify(list, ATTR_LIST_GROUP_BUTTON_RECT, button, 4);
    return 0;
}

// Grows the List, and sets its minimum, so that the preferred size still fits once the bars take
// their room. It runs at the end of every completed layout, so it must settle: a second pass with
// the same numbers changes nothing.
int list_min_size(db_handle list)
{
    int32_t horizontal = 0;
    int32_t vertical = 0;
    _ui_scrollbars_from_position(list, &horizontal, &vertical);
    // Applies only to a realized List that shows its bars when needed and whose scroll bar
    // position allows at least one of them.
    if (!is_realized(list) || int_of(list, ATTR_SCROLL_BARS_WHEN_NEEDED) != 1 || (horizontal == 0 && vertical == 0))
        return 0;
    ui_size bare{0, 0};
    if (list_compute_preferred_size(list, &bare, nullptr, false, false, false) != 0)
        return 0;
    const int32_t width = int_of(list, ATTR_WIDTH);
    const int32_t height = int_of(list, ATTR_HEIGHT);
    // The bars are those of the size the list keeps, not of the bare
    // preferred size: laid out wider than it asks, a list may need no
    // horizontal bar, and its visible rows, refitted to its height, would
    // otherwise ask for that bar's room again at every layout.
    constexpr int32_t LARGEST_SIZE = 32767;
    // Stays at the bare size if the trial layout fails. Otherwise, for a List of 300 by 100 with a
    // bare size of 200 by 150, the trial uses 300 by 150; a vertical bar 16 wide and no horizontal
    // one give 216 by 150.
    ui_size wanted = bare;
    list_rects rects{};
    if (list_layout_rects(list, {std::max(width, bare.width), std::max(height, bare.height)}, &rects) == 0)
        wanted = {std::min(bare.width + rects.vertical_bar.width, LARGEST_SIZE),
                  std::min(bare.height + rects.horizontal_bar.height, LARGEST_SIZE)};
    bool grown = false;
    // Each side can grow but not shrink: in the example above the width stays 300 and the height
    // becomes 150.
    if (width < wanted.width || height < wanted.height) {
        (void)_ui_attr_modify_int(list, ATTR_WIDTH, std::max(width, wanted.width));
        (void)_ui_attr_modify_int(list, ATTR_HEIGHT, std::max(height, wanted.height));
        grown = true;
    }
    bool minimum_changed = false;
    // Compared first, so that a layout which leaves the minimum unchanged does not notify anyone.
    if (int_of(list, ATTR_MIN_WIDTH) != wanted.width || int_of(list, ATTR_MIN_HEIGHT) != wanted.height) {
        (void)_ui_krn_set_min_size(list, wanted.width, wanted.height);
        minimum_changed = true;
    }
    // One notice is enough: a grown List reports its resize to the parent, and a changed minimum
    // is reported separately only when the size stayed the same.
    if (grown)
        (void)_ui_krn_child_resized(_ui_krn_get_parent(list), list);
    else if (minimum_changed)
        (void)_ui_krn_child_min_resized(list);
    return 0;
}

void list_sync_horizontal_bar(db_handle list)
{
    const db_handle bar = shown_bar(list, BAR_HORIZONTAL);
    const int32_t range = int_of(list, ATTR_LIST_H_SCROLL_MAX);
    if (bar == DB_HANDLE_ERROR || !bar_sensitivity(list, bar, range))
        return;
    // Counts columns for a wrapping vertical List and pixels otherwise. With 45 items in 10 rows
    // there are 5 columns.
    const int32_t total =
        is_column_flow(list)
            ? std::max(1, divided_up(item_count(list), std::max(1, int_of(list, ATTR_VISIBLE_ROWS))))
            : std::max({1, int_of(list, ATTR_LIST_GROUP_WIDTH), int_of(list, ATTR_LIST_CELL_WIDTH)});
    // The page is what remains of the total after the range, so that positions run from 0 to the
    // range: 5 columns with a range of 2 give a page of 3.
    const int32_t page = std::max(1, total - range);
    // A bar whose page already fills it, and would still fill it, is left alone.
    if (int_of(bar, ATTR_MAX_INTEGER) == int_of(bar, ATTR_PAGE_INTERVALS) && total == page)
        return;
    (void)scrolling::set_bar_values(bar, ATTR_MAX_INTEGER, total, page, int_of(list, ATTR_LIST_H_SCROLL_POS));
}

void list_sync_vertical_bar(db_handle list)
{
    const db_handle bar = shown_bar(list, BAR_VERTICAL);
    const int32_t range = int_of(list, ATTR_LIST_V_SCROLL_MAX);
    if (bar == DB_HANDLE_ERROR || !bar_sensitivity(list, bar, range))
        return;
    const int32_t position = int_of(list, ATTR_LIST_V_SCROLL_POS);
    int32_t total = 0;
    int32_t page = 0;
    int32_t line = 1;
    // Without headings the unit is a row. A List that fills its rows first needs the count rounded
    // up: 23 items in 4 columns make 6 rows.
    if (!headings_shown(list)) {
        const int32_t lines = is_vertical(list)
                                  ? item_count(list)
                                  : divided_up(item_count(list), std::max(1, int_of(list, ATTR_LIST_CELL_COLUMNS)));
        total = std::max(1, lines);
        page = std::max(1, lines - range);
    } else {
        // With headings everything is in pixels, so the total is the view's height plus the range.
        // The line becomes one cell height, which lets an arrow of the bar move by an item rather
        // than by a pixel.
        page = int_of(list, ATTR_LIST_V_SCROLL_SIZE);
        total = page + range;
        line = int_of(list, ATTR_LIST_CELL_HEIGHT);
    }
    // On the inverted scale the total is kept in the minimum attribute, where the horizontal bar
    // uses the maximum.
    if (int_of(bar, ATTR_MIN_INTEGER) == int_of(bar, ATTR_PAGE_INTERVALS) && total == page)
        return;
    if (int_of(bar, ATTR_LINE_INTERVALS) != line && int_of(bar, ATTR_MIN_INTEGER) != total)
        (void)_ui_attr_modify_int(bar, ATTR_LINE_INTERVALS, line);
    // The value is the position of the view's bottom on the inverted scale.
    (void)scrolling::set_bar_values(bar, ATTR_MIN_INTEGER, total, page, scrolling::vertical_value(position, page));
}

// The key code sits in bits 16 to 23 of key, and code 0 means an absolute position. The result is
// 1 only when the position changed and redraw was false, which leaves the items for the caller to
// repaint. It is 0 when nothing moved or the repaint was already requested.
int32_t list_scroll_vertically(db_handle list, int32_t key, int32_t lines, int32_t position, bool redraw)
{
    const int32_t current = int_of(list, ATTR_LIST_V_SCROLL_POS);
    const int32_t page = int_of(list, ATTR_LIST_V_SCROLL_SIZE);
    const int32_t largest = int_of(list, ATTR_LIST_V_SCROLL_MAX);
    const int32_t unit = headings_shown(list) ? int_of(list, ATTR_LIST_CELL_HEIGHT) : 1;
    // Several lines that together exceed the page shrink to one, so that no entry is jumped over.
    // With headings, cells 20 high and a page of 50, 3 lines would be 60 and become 20, while 2
    // lines stay 40.
    const int32_t step = lines > 1 && lines * unit > page ? unit : lines * unit;
    int32_t wanted = current;
    switch ((key >> 16) & 0xFF) {
    case 0:
        wanted = position;
        break;
    case KEY_LEFT:
    case KEY_UP:
        wanted = current - step;
        break;
    case KEY_RIGHT:
    case KEY_DOWN:
        wanted = current + step;
        break;
    case KEY_PAGE_UP:
        wanted = current - page;
        break;
    case KEY_PAGE_DOWN:
        wanted = current + page;
        break;
    case KEY_HOME:
        wanted = 0;
        break;
    case KEY_END:
        wanted = largest;
        break;
    default:
        break;
    }
    // The cases above may overshoot either end and rely on this. The inner maximum keeps the
    // bounds in order, as std::clamp requires. A position left beyond a range that has shrunk is
    // also pulled back here, even for an unknown key.
    wanted = std::clamp(wanted, 0, std::max(0, largest));
    if (wanted == current)
        return 0;
    (void)_ui_attr_modify_int(list, ATTR_LIST_V_SCROLL_POS, wanted);
    if (redraw) {
        (void)list_update(list, UPDATE_VERTICAL_BAR | UPDATE_ITEMS);
        return 0;
    }
    (void)list_update(list, UPDATE_VERTICAL_BAR);
    return 1;
}

// Takes a position in the List's horizontal unit, a column or a pixel, and answers like
// list_scroll_vertically: 1 means that the caller still has to repaint the items.
int32_t list_scroll_horizontally_to(db_handle list, int32_t position, bool redraw)
{
    const int32_t wanted = std::clamp(position, 0, std::max(0, int_of(list, ATTR_LIST_H_SCROLL_MAX)));
    if (wanted == int_of(list, ATTR_LIST_H_SCROLL_POS))
        return 0;
    (void)_ui_attr_modify_int(list, ATTR_LIST_H_SCROLL_POS, wanted);
    if (redraw) {
        (void)list_update(list, UPDATE_HORIZONTAL_BAR | UPDATE_ITEMS);
        return 0;
    }
    (void)list_update(list, UPDATE_HORIZONTAL_BAR);
    return 1;
}

// The horizontal counterpart of list_scroll_vertically, with the same key layout and the same
// result. It also refreshes the header, whose columns must move along with the items.
int32_t list_hscroll_by_key(db_handle list, int32_t key, int32_t steps, int32_t position, bool redraw)
{
    const int32_t current = int_of(list, ATTR_LIST_H_SCROLL_POS);
    const int32_t largest = std::max(0, int_of(list, ATTR_LIST_H_SCROLL_MAX));
    const bool columns = is_column_flow(list);
    // Ctrl turns an arrow key into a jump to the first or last position.
    const bool ctrl = (key & MODIFIER_CTRL) != 0;
    // A wrapping List moves by one column however many steps are asked for; otherwise a step is
    // one character width.
    const int32_t step = columns ? 1 : steps * list_char_width(list);
    // In pixels the cell width less the range is the visible width: a cell 500 wide with a range
    // of 200 gives a page of 300.
    const int32_t page = columns ? whole_lines(list) : int_of(list, ATTR_LIST_CELL_WIDTH) - largest;
    int32_t wanted = current;
    switch ((key >> 16) & 0xFF) {
    case 0:
        wanted = position;
        break;
    case KEY_LEFT:
    case KEY_UP:
        wanted = ctrl ? 0 : current - step;
        break;
    case KEY_RIGHT:
    case KEY_DOWN:
        wanted = ctrl ? largest : current + step;
        break;
    case KEY_PAGE_UP:
        wanted = current - page;
        break;
    case KEY_PAGE_DOWN:
        wanted = current + page;
        break;
    case KEY_HOME:
        wanted = 0;
        break;
    case KEY_END:
        wanted = largest;
        break;
    default:
        break;
    }
    wanted = std::clamp(wanted, 0, largest);
    if (wanted == current)
        return 0;
    (void)_ui_attr_modify_int(list, ATTR_LIST_H_SCROLL_POS, wanted);
    if (redraw) {
        (void)list_update(list, UPDATE_ITEMS | UPDATE_HORIZONTAL_BAR | UPDATE_HEADER);
        return 0;
    }
    (void)list_update(list, UPDATE_HORIZONTAL_BAR | UPDATE_HEADER);
    return 1;
}

// Returns 0 when neither direction has a range, so that the wheel counts as unused. It returns 1
// otherwise, even if the List was already at its end and did not move.
int list_mousewheel(db_handle list, int32_t screen_x, int32_t screen_y, int32_t direction, int32_t lines)
{
    (void)uiloop::_ui_help_notify(list, HELP_WHEEL);
    // The direction is coded like a key, so it can be handed on to the scroll functions unchanged.
    // A vertical turn scrolls sideways when there is only a horizontal range.
    const int32_t number = (direction >> 16) & 0xFF;
    const bool vertical = number == KEY_UP || number == KEY_DOWN;
    if (vertical && int_of(list, ATTR_LIST_V_SCROLL_MAX) > 0)
        (void)list_scroll_vertically(list, direction, lines, 0, true);
    else if (int_of(list, ATTR_LIST_H_SCROLL_MAX) > 0)
        (void)list_hscroll_by_key(list, direction, lines, 0, true);
    else
        return 0;
    // The entry under the pointer changed with the scroll.
    const list_parts* parts = list_views(list);
    if (parts == nullptr || db_is_key_handle(list) != 1)
        return 1;
    ui_window* window = _ui_view_root_window(parts->body);
    if (window == nullptr || window->native == nullptr)
        return 1;
    // The point goes from screen to window to body coordinates, because the body is where entries
    // are hit.
    PlatPoint point = {screen_x, screen_y};
    (void)plat_screen_to_client(window->native, &point);
    ui_point inside = {point.x, point.y};
    _ui_view_translate_coords(parts->body, nullptr, &inside.x, &inside.y);
    // The motion event makes the List treat the still pointer as moved, so the entry now under it
    // is noticed. Outside the body no entry can be under the pointer.
    if (inside.x >= 0 && inside.y >= 0 && inside.x < parts->body->width && inside.y < parts->body->height)
        (void)list_dispatch_event(list, EVENT_MOTION, 0, 0, &inside);
    return 1;
}

// Receives the events of both bars and passes them to the List's event dispatcher. The data
// argument carries the List's handle, and an event for a handle that is no longer valid is
// ignored.
int list_scroll_bar_callback(intptr_t data, intptr_t event)
{
    const auto list = static_cast<db_handle>(data);
    if (db_is_key_handle(list) != 1)
        return 0;
    intptr_t value = 0;
    switch (event) {
    case UI_ACTION_ENTER:
    case UI_ACTION_EXIT:
        value = 1;
        break;
    case EVENT_HORIZONTAL_BAR: {
        const db_handle bar = _ui_krn_get_sub_component(list, BAR_HORIZONTAL);
        // Without a bar the List's own position is sent, which asks for no movement.
        value = bar != DB_HANDLE_ERROR ? int_of(bar, ATTR_INTEGER) : int_of(list, ATTR_LIST_H_SCROLL_POS);
        break;
    }
    case EVENT_VERTICAL_BAR: {
        const db_handle bar = _ui_krn_get_sub_component(list, BAR_VERTICAL);
        // The bar's value is on the inverted scale, so it is converted to a position here instead
        // of being read directly as for the horizontal bar.
        value = bar != DB_HANDLE_ERROR ? scrolling::vertical_position(bar) : int_of(list, ATTR_LIST_V_SCROLL_POS);
        break;
    }
    case UI_ACTION_ARM:
    case UI_ACTION_DISARM:
        // These two fire the List's own action and do not reach the dispatcher; without a
        // registered action the answer is 0.
        if (_ui_krn_action_is_set(list, static_cast<int32_t>(event)) == 1)
            return list_fire_action(list, static_cast<int32_t>(event));
        return 0;
    default:
        break;
    }
    // The value travels in the pointer argument itself and must not be dereferenced, unlike the
    // point sent with a motion event.
    return list_dispatch_event(list, static_cast<int32_t>(event), 0, 0, reinterpret_cast<const void*>(value));
}

// Scrolls no further than needed to bring the entry to the nearest edge of the view. With whole
// false, an entry that shows in part is good enough. The result is that of the scroll function, so
// 1 means that the caller must still repaint.
int32_t list_show_entry(db_handle list, int32_t entry, bool whole, bool redraw)
{
    if (entry == NO_ENTRY)
        return 0;
    if (headings_shown(list)) {
        ui_rect rect{};
        if (list_entry_rect(list, entry, false, false, &rect) != 0)
            return 0;
        const int32_t top = rect.y;
        const int32_t bottom = rect.y + rect.height;
        const int32_t position = int_of(list, ATTR_LIST_V_SCROLL_POS);
        const int32_t page = int_of(list, ATTR_LIST_V_SCROLL_SIZE);
        // The rectangle is compared with the scroll position in pixels. For position 100, page 200
        // and an entry from 290 to 310, whole asks for 310 - 200 = 110; without whole the entry
        // counts as visible and nothing moves.
        if (bottom <= position || (whole && top < position))
            return list_scroll_vertically(list, 0, 0, top, redraw);
        if (top >= position + page || (whole && bottom > position + page))
            return list_scroll_vertically(list, 0, 0, bottom - page, redraw);
        return 0;
    }
    // Without headings a group has no line of its own that could be shown.
    if (is_group_reference(entry))
        return 0;
    if (is_column_flow(list)) {
        const int32_t column = entry / std::max(1, int_of(list, ATTR_LIST_CELL_ROWS));
        const int32_t position = int_of(list, ATTR_LIST_H_SCROLL_POS);
        const int32_t shown = int_of(list, ATTR_LIST_CELL_COLUMNS);
        const int32_t whole_columns = whole_lines(list);
        if (column < position)
            return list_scroll_horizontally_to(list, column, redraw);
        // The column becomes the last whole one: from position 2 with 3 whole columns, column 6
        // gives 6 + 1 - 3 = 4, which shows 4, 5 and 6.
        if (column >= position + shown || (whole && column >= position + whole_columns))
            return list_scroll_horizontally_to(list, column + 1 - whole_columns, redraw);
        return 0;
    }
    // In a vertical List each entry is a row. In the other case several entries share one, and the
    // counts of whole and partly shown rows come from different attributes.
    int32_t row = entry;
    int32_t whole_rows = whole_lines(list);
    int32_t partly = int_of(list, ATTR_VISIBLE_ROWS);
    if (!is_vertical(list)) {
        row = entry / std::max(1, int_of(list, ATTR_LIST_CELL_COLUMNS));
        whole_rows = int_of(list, ATTR_VISIBLE_ROWS);
        partly = int_of(list, ATTR_LIST_CELL_ROWS);
    }
    const int32_t position = int_of(list, ATTR_LIST_V_SCROLL_POS);
    if (row < position)
        return list_scroll_vertically(list, 0, 0, row, redraw);
    // With position 5, 4 whole rows and 5 counting the partial one, row 9 shows in part. It stays
    // there unless whole is set, and then the position becomes 9 + 1 - 4 = 6.
    if (row >= position + partly || (whole && row >= position + whole_rows))
        return list_scroll_vertically(list, 0, 0, row + 1 - whole_rows, redraw);
    return 0;
}

// Sets the List's help text to that of the entry or group, falling back to the default text. It
// returns 1 when the text was changed, or when it is unchanged but the item has its own place in
// the help texts.
int32_t list_help_from_entry(db_handle list, int32_t entry)
{
    const char16_t* fallback = wide_text_or_null(list, ATTR_DEFAULT_HELP_TEXT);
    const char16_t* text = fallback;
    bool own = false;
    // Group references are tested first, so that they are not used as an index into the item
    // texts.
    if (is_group_reference(entry)) {
        const char16_t* help = nullptr;
        list_group_info(list, group_of_reference(entry), {.help_text = &help});
        if (help != nullptr && help[0] != 0)
            text = help;
    } else if (entry >= 0) {
        const char16_t* const* helps = nullptr;
        // The array may be shorter than the items; an entry beyond it keeps the default text. An
        // empty text inside it also shows the default, yet still counts as the item's own.
        if (entry < texts_of(list, ATTR_ITEM_HELP_TEXT, &helps)) {
            own = true;
            // The database keeps a null entry as an empty text.
            if (helps[entry] != nullptr && helps[entry][0] != 0)
                text = helps[entry];
        }
    }
    const char16_t* current = wide_text_or_null(list, ATTR_HELP_TEXT);
    // Null and empty texts compare as equal, and an unchanged text is not written again.
    if (std::u16string_view(current != nullptr ? current : u"") == std::u16string_view(text != nullptr ? text : u""))
        return own ? 1 : 0;
    (void)_ui_attr_modify_str(list, ATTR_HELP_TEXT, text != nullptr ? text : u"");
    return 1;
}

} // namespace list
