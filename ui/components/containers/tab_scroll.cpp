// This module implements the Tab's scrolled strip: a decorated Tab whose
// buttons do not wrap shows them in one row and, when they do not all fit,
// a .TabScroll bar whose value is the first visible button. It keeps the
// bar (made, placed, shown and hidden), its range, and the window of
// visible buttons after a resize, a selection or a move of the bar, and
// shifts the visible buttons' rectangles to the strip's start.
#include <algorithm>

#include "ui/components/containers/internal/layout_internal.h"
#include "ui/components/containers/internal/tab_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_modify.h"
#include "ui/loop/loop_dispatch.h"

using namespace tab;

namespace {

constexpr const char* SCROLL_NAME = ".TabScroll";
// Kept on both sides of the bar: strip_length takes it off twice, and scroll_bar_rect uses it as
// the distance from the outer edge or the decoration.
constexpr int32_t BAR_GAP = 2;
enum : int32_t {
    BAR_ATTR_LENGTH = 125,
    BAR_ATTR_MIN_INTEGER = 116,
    BAR_ATTR_LINE_INTERVALS = 368,
    BAR_ATTR_PAGE_INTERVALS = 248,
    BAR_ATTR_MOUSE_WHEEL = 428,
    BAR_ATTR_KEYBOARD_INPUT = 201,
    BAR_ATTR_ALWAYS_AVAILABLE = 204,
    BAR_ATTR_TRACKING = 128,
    BAR_ATTR_AUTO_SENSITIVE = 536,
};

// A button's length along the strip.
int32_t length_of(const ui_rect& rect, bool across)
{
    return across ? rect.width : rect.height;
}

// Adds the lengths of the half-open range from..to, so an empty window sums to 0 and to may equal
// the button count.
int32_t sum_of(const button_layout& layout, bool across, int32_t from, int32_t to)
{
    int32_t sum = 0;
    for (int32_t i = from; i < to; ++i)
        sum += length_of(layout.rects[i], across);
    return sum;
}

// What the window computations need: a positive outer size, rectangles, a
// selection inside the buttons and the bar.
bool window_computable(db_handle tab, const ui_rect& outer, const button_layout* layout, int32_t selected)
{
    // A negative selection passes, as it means no button is selected; calc_scrolled_btns passes -1
    // to leave the selection out of the test. Null rectangles are accepted for a strip with no
    // buttons.
    return outer.width > 0 && outer.height > 0 && layout != nullptr && (layout->rects != nullptr || layout->count == 0) &&
           selected < layout->count && tab_scroll_bar(tab) != DB_HANDLE_ERROR;
}

// The window's size is not stored on its own. The bar's maximum is kept at n minus the visible
// count, so the count is read back from it: 8 buttons with a maximum of 5 give 3 visible. The
// clamp covers a maximum left over from a different number of buttons.
int32_t visible_count(db_handle bar, int32_t n)
{
    return std::clamp(n - int_or(bar, ATTR_SCROLL_MAX, 0), 0, n);
}

// Sets the range for a window of count buttons from first, shifts them and
// answers the window.
void finish_window(db_handle tab, button_layout* layout, int32_t count, int32_t first, int32_t* end,
                   int32_t* first_out)
{
    (void)set_scroll_range(tab, layout->count - count, &first);
    // The range is set first because update_btn_rects reads the first button from the bar, and
    // set_scroll_range may have clamped it. An empty window is skipped, since update_btn_rects
    // reports an error for a count of 0 once the bar has moved.
    if (count > 0)
        (void)update_btn_rects(tab, layout->rects, count);
    *first_out = first;
    *end = first + count;
}

} // namespace

namespace tab {

// Looks the bar up by name at each call, so no handle is held that could outlive the bar.
// DB_HANDLE_ERROR means the tab has no bar, which the other functions take as an unscrolled strip.
db_handle tab_scroll_bar(db_handle tab)
{
    return db_subkey_by_name(tab, SCROLL_NAME);
}

void destroy_scroll_bar(db_handle tab)
{
    const db_handle bar = tab_scroll_bar(tab);
    if (bar != DB_HANDLE_ERROR)
        (void)_ui_krn_delete_component_by_handle(tab, bar);
}

// Brings the bar in line with the tab and may be called repeatedly: it removes the bar when the
// tab is undecorated or has at most one button, leaves an existing bar's attributes alone, and
// otherwise makes one. The manage argument matters only for an existing bar; a new one is managed
// regardless.
void create_scroll_bar(db_handle tab, bool manage)
{
    const int32_t n = item_count(tab);
    if (int_or(tab, ATTR_DECORATED, 0) == 0 || n <= 1) {
        destroy_scroll_bar(tab);
        return;
    }
    const db_handle existing = tab_scroll_bar(tab);
    if (existing != DB_HANDLE_ERROR) {
        // An initial width of 0 or less is taken as a bar that has not been managed yet, so a bar
        // that already has its size is not managed again.
        if (manage && int_or(existing, ATTR_INIT_WIDTH, 0) <= 0)
            (void)_ui_krn_manage_sub_tree(existing);
        return;
    }
    const int32_t orientation = horizontal(side_of(tab)) ? 0 : 1;
    // In this order: the Length is set twice, as the bar takes it.
    const ui_attr_slot attributes[] = {ATTR_ORIENTATION,
                                       orientation,
                                       BAR_ATTR_LENGTH,
                                       1,
                                       BAR_ATTR_MIN_INTEGER,
                                       0,
                                       ATTR_SCROLL_MAX,
                                       n - 1,
                                       ATTR_SCROLL_INTERVALS,
                                       n - 1,
                                       BAR_ATTR_LINE_INTERVALS,
                                       1,
                                       BAR_ATTR_PAGE_INTERVALS,
                                       0,
                                       BAR_ATTR_MOUSE_WHEEL,
                                       0,
                                       BAR_ATTR_KEYBOARD_INPUT,
                                       0,
                                       BAR_ATTR_ALWAYS_AVAILABLE,
                                       1,
                                       BAR_ATTR_LENGTH,
                                       2,
                                       ATTR_SCROLL_INTEGER,
                                       0,
                                       BAR_ATTR_TRACKING,
                                       1,
                                       BAR_ATTR_AUTO_SENSITIVE,
                                       1,
                                       0};
    // The maximum of n - 1 makes visible_count answer 1 until a window computation sets the real
    // range. As n is at least 2 here, the intervals are never 0.
    const db_handle bar = _ui_krn_create_sub_component(tab, SCROLL_NAME, SCROLL_BAR_CLASS, 0xFFFF, 0, attributes);
    if (bar == DB_HANDLE_ERROR)
        return;
    (void)_ui_krn_create_instance(bar);
    (void)_ui_krn_manage_sub_tree(bar);
    // The tab's handle travels as the callback's data and the action number as its extra argument,
    // which tab_scroll_callback switches on.
    const auto data = static_cast<intptr_t>(tab);
    for (const int32_t action : {UI_ACTION_UPDATE, UI_ACTION_ARM, UI_ACTION_DISARM})
        (void)_ui_krn_add_action(bar, action, tab_scroll_callback, data, action);
}

// Index of the first visible button as the bar holds it. A negative value, or no bar, counts as 0;
// there is no upper limit here, so the window computations cap it at the button count themselves.
int32_t scroll_position(db_handle tab)
{
    const db_handle bar = tab_scroll_bar(tab);
    return bar != DB_HANDLE_ERROR ? std::max(0, int_or(bar, ATTR_SCROLL_INTEGER, 0)) : 0;
}

// Answers where the bar belongs inside outer, at the far end of the strip, using the size the bar
// has now. With an outer size of 200 by 100, a bar of 30 by 16 and the buttons on the right, it
// lands at x = 200 - 30 - 2 = 168 and y = 100 - 16 - 2 = 82. Without a bar the rectangle is empty.
ui_rect scroll_bar_rect(db_handle tab, const ui_rect& outer)
{
    const db_handle bar = tab_scroll_bar(tab);
    if (bar == DB_HANDLE_ERROR)
        return {0, 0, 0, 0};
    const int32_t width = int_or(bar, ATTR_WIDTH, 0);
    const int32_t height = int_or(bar, ATTR_HEIGHT, 0);
    const margins d = decoration(tab);
    ui_rect rect = {0, 0, width, height};
    switch (side_of(tab)) {
    case SIDE_LEFT:
        // The bar's own width from the left edge, as the strip has always
        // placed it.
        rect.x = width + BAR_GAP;
        rect.y = outer.height - height - BAR_GAP;
        break;
    case SIDE_RIGHT:
        rect.x = outer.width - width - BAR_GAP;
        rect.y = outer.height - height - BAR_GAP;
        break;
    case SIDE_BOTTOM:
        rect.x = outer.width - d.right - width - BAR_GAP;
        rect.y = outer.height - height - d.bottom - BAR_GAP;
        break;
    default:
        rect.x = outer.width - d.right - width - BAR_GAP;
        rect.y = d.top + BAR_GAP;
        break;
    }
    return rect;
}

void place_scroll_bar(db_handle tab, const ui_rect& outer)
{
    const db_handle bar = tab_scroll_bar(tab);
    if (bar == DB_HANDLE_ERROR)
        return;
    const ui_rect rect = scroll_bar_rect(tab, outer);
    // A bar without a size cannot be placed, so it is hidden instead.
    if (rect.width <= 0 || rect.height <= 0) {
        if (flag(bar, ATTR_VISIBLE))
            show_page(tab, bar, false);
        return;
    }
    // A hidden bar is left where it is. For a visible one the resized flag is raised before the
    // bar moves, so that the next drawing goes through calc_scroll_window.
    if (!flag(bar, ATTR_VISIBLE))
        return;
    (void)_ui_attr_modify_int(tab, ATTR_TAB_RESIZED, 1);
    (void)_ui_krn_resize(bar, &rect);
}

void show_scroll_bar(db_handle tab, bool visible)
{
    const db_handle bar = tab_scroll_bar(tab);
    // Returning when the state already matches keeps the resize below from being sent at each
    // window computation.
    if (bar == DB_HANDLE_ERROR || flag(bar, ATTR_VISIBLE) == visible)
        return;
    show_page(tab, bar, visible);
    if (visible) {
        // place_scroll_bar skips a hidden bar, so a bar that has just appeared may hold an old
        // position; the tab's current size is sent through its child resize again.
        const ui_size size = {int_or(tab, ATTR_WIDTH, 0), int_or(tab, ATTR_HEIGHT, 0)};
        (void)_ui_krn_child_resize(tab, &size);
    }
}

// Room for buttons along the strip, without the decoration's margins. An outer width of 300,
// margins of 2 and 2 and a bar 40 wide give 296 without the bar and 296 - 40 - 4 = 252 with it.
// The bar is deducted even while hidden, and a small tab can give a negative result.
int32_t strip_length(db_handle tab, const ui_rect& outer, bool with_bar)
{
    const bool across = horizontal(side_of(tab));
    const margins d = decoration(tab);
    int32_t length = across ? outer.width - d.right - d.left : outer.height - d.bottom - d.top;
    const db_handle bar = tab_scroll_bar(tab);
    if (with_bar && bar != DB_HANDLE_ERROR)
        length -= int_or(bar, across ? ATTR_WIDTH : ATTR_HEIGHT, 0) + 2 * BAR_GAP;
    return length;
}

// Sets the bar's maximum and value together and writes the value used back to first. A negative
// first asks to keep the bar's present value; either way the result is held within 0..maximum, so
// 7 with a maximum of 5 becomes 5. Without a bar, or with a negative maximum, first becomes 0 and
// the answer is -1.
int set_scroll_range(db_handle tab, int32_t maximum, int32_t* first)
{
    const db_handle bar = tab_scroll_bar(tab);
    if (bar == DB_HANDLE_ERROR || maximum < 0) {
        *first = 0;
        return -1;
    }
    const int32_t integer = int_or(bar, ATTR_SCROLL_INTEGER, 0);
    *first = std::max(0, std::min(*first >= 0 ? *first : integer, maximum));
    // Maximum and value go in one modification, between switching redraw off and on, so the bar is
    // not drawn with a value from the old range. The value is recorded on the tab afterwards, and
    // calc_scrolled_btns compares against it to tell which way the bar moved.
    if (maximum != int_or(bar, ATTR_SCROLL_MAX, 0)) {
        // The intervals follow the range. No range has no intervals, which
        // the bar's own reaction to its new maximum sets: a count of 0
        // given here would be refused as no count at all.
        const ui_attr_slot change[] = {ATTR_REDRAW,           0,       ATTR_SCROLL_MAX,     maximum,
                                       ATTR_SCROLL_INTERVALS, maximum, ATTR_SCROLL_INTEGER, *first,
                                       ATTR_REDRAW,           1,       0};
        const ui_attr_slot no_range[] = {ATTR_REDRAW, 0, ATTR_SCROLL_MAX, 0, ATTR_SCROLL_INTEGER, 0,
                                         ATTR_REDRAW, 1, 0};
        (void)_ui_krn_vmodify(bar, maximum > 0 ? change : no_range);
    } else if (integer != *first) {
        (void)_ui_krn_class_modify(bar, ATTR_SCROLL_INTEGER, db_int_data(*first), 1);
    }
    (void)_ui_attr_modify_int(tab, ATTR_PREV_SCROLL_VAL, *first);
    return 0;
}

// Moves the visible buttons back by the total length of those before them, so the first visible
// one starts where button 0 did: with lengths 40, 50 and 60 and first = 2, button 2 moves by 90.
// The rectangles change in place, so a second call on the same layout would shift them again. The
// array must hold at least first + count entries.
int update_btn_rects(db_handle tab, ui_rect* rects, int32_t count)
{
    const db_handle bar = tab_scroll_bar(tab);
    const int32_t first = bar != DB_HANDLE_ERROR ? int_or(bar, ATTR_SCROLL_INTEGER, 0) : 0;
    // Nothing is hidden before the window, so there is nothing to shift; the arguments are not
    // checked in this case.
    if (first == 0)
        return 0;
    if (rects == nullptr || count <= 0 || first < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Bad button rectangles data for scrolled Tab", "tab_update_btn_rects");
        return -1;
    }
    const bool across = horizontal(side_of(tab));
    int32_t shift = 0;
    for (int32_t i = 0; i < first; ++i)
        shift += length_of(rects[i], across);
    for (int32_t i = first; i < first + count; ++i) {
        if (across)
            rects[i].x -= shift;
        else
            rects[i].y -= shift;
    }
    return 0;
}

// Refits the window after a size change, starting from the bar's current value and count. It grows
// or shrinks that window rather than building a new one, so the first visible button stays put
// where possible. The layout must carry unshifted rectangles, as finish_window shifts them.
int calc_scroll_resized_btns(db_handle tab, const ui_rect& outer, button_layout* layout, int32_t* end, int32_t* first)
{
    const int32_t selected = layout != nullptr ? layout->selected : 0;
    if (end == nullptr || first == nullptr || !window_computable(tab, outer, layout, selected)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to update buttons for scrolled Tab %s",
                    "tab_calc_scroll_resized_btns", path(tab));
        return -1;
    }
    const bool across = horizontal(side_of(tab));
    const int32_t n = layout->count;
    const db_handle bar = tab_scroll_bar(tab);
    if (strip_length(tab, outer, false) >= sum_of(*layout, across, 0, n)) {
        // Everything fits: no bar, and no scrolled value left to shift the
        // buttons or the hit test by.
        show_scroll_bar(tab, false);
        int32_t none = 0;
        (void)set_scroll_range(tab, 0, &none);
        *first = 0;
        *end = n;
        return 0;
    }
    // Shown before the room is measured, because strip_length reads the bar's current size and
    // showing it sends a resize.
    show_scroll_bar(tab, true);
    const int32_t room = strip_length(tab, outer, true);
    int32_t from = std::min(scroll_position(tab), n);
    int32_t to = std::min(n, from + visible_count(bar, n));
    int32_t sum = sum_of(*layout, across, from, to);
    // A window fits when its buttons take at most the room, as everywhere
    // else in the strip: one that fits exactly loses no button.
    if (sum <= room) {
        while (to < n && sum + length_of(layout->rects[to], across) <= room)
            sum += length_of(layout->rects[to++], across);
        // Buttons are added in front only once the last one is visible, so a widened strip leaves
        // no gap at its end. With six buttons of 50, a window of 2..4 and room for 250, it first
        // grows to 2..6 (200) and then to 1..6 (250).
        if (to == n) {
            while (from > 0 && sum + length_of(layout->rects[from - 1], across) <= room)
                sum += length_of(layout->rects[--from], across);
        }
    } else {
        // Not past the selected button (any button when none is).
        const int32_t keep = selected >= 0 ? selected : to;
        while (from < to && from < keep && sum > room)
            sum -= length_of(layout->rects[from++], across);
        // The selected button is now first and the window is still too long, so buttons go from
        // the end instead. With buttons of 50, room for 120, a window of 2..6 and button 3
        // selected, button 2 goes first (150 left), then button 5 (100 left), giving 3..5. A
        // selected button left alone is kept even if it is longer than the room.
        if (sum > room && from == selected && to - from > 1) {
            while (to > from && sum > room)
                sum -= length_of(layout->rects[--to], across);
        }
    }
    finish_window(tab, layout, to - from, from, end, first);
    return 0;
}

// Computes the window after the bar's value changed, by comparing that value with the one recorded
// by set_scroll_range. When they are equal, the count is kept and nothing is measured again.
int calc_scrolled_btns(db_handle tab, const ui_rect& outer, button_layout* layout, int32_t* end, int32_t* first)
{
    if (end == nullptr || first == nullptr || !window_computable(tab, outer, layout, -1)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to update buttons after scroll for Tab %s", "tab_calc_scrolled_btns",
                    path(tab));
        return -1;
    }
    const bool across = horizontal(side_of(tab));
    const int32_t n = layout->count;
    const db_handle bar = tab_scroll_bar(tab);
    const int32_t room = strip_length(tab, outer, true);
    int32_t from = std::min(scroll_position(tab), n);
    const int32_t before = int_or(tab, ATTR_PREV_SCROLL_VAL, 0);
    int32_t count = visible_count(bar, n);
    // Filling from the end keeps the last button whole when lengths differ. With room for 150, a
    // value moved from 2 to 3 and a count of 3, the window should end with button 5; if that one
    // is 100 long and the others 50, only buttons 4 and 5 fit and the first becomes 4, which
    // finish_window writes back to the bar.
    if (from > before) {
        // Forward: as many buttons as fit ending where the window ended,
        // then more behind them while they fit.
        int32_t to = std::min(n, from + count);
        int32_t sum = 0;
        int32_t i = to - 1;
        while (i >= 0 && sum + length_of(layout->rects[i], across) <= room)
            sum += length_of(layout->rects[i--], across);
        from = i + 1;
        while (to < n && sum + length_of(layout->rects[to], across) <= room)
            sum += length_of(layout->rects[to++], across);
        count = to - from;
    } else if (from < before) {
        // Backward, the button the bar points at stays first and the window takes as many after it
        // as fit.
        int32_t to = from;
        int32_t sum = 0;
        while (to < n && sum + length_of(layout->rects[to], across) <= room)
            sum += length_of(layout->rects[to++], across);
        count = to - from;
    }
    // Recording the new value makes a repeated call see no movement. Raising the resized flag
    // afterwards ends the exception made by tab_scroll_callback, so a later drawing uses
    // calc_scroll_window again.
    finish_window(tab, layout, count, from, end, first);
    (void)_ui_attr_modify_int(tab, ATTR_TAB_RESIZED, 1);
    return 0;
}

// Chooses between refitting the window and moving it to the selection. Only a changed outer size
// brings a hidden selection into view, so a selected button the user scrolled away stays out of
// view while the size is unchanged.
int calc_scroll_window(db_handle tab, const ui_rect& outer, button_layout* layout, int32_t* end, int32_t* first)
{
    if (end == nullptr || first == nullptr || layout == nullptr ||
        !window_computable(tab, outer, layout, layout->selected))
        return -1;
    const int32_t n = layout->count;
    const int32_t count = visible_count(tab_scroll_bar(tab), n);
    const int32_t from = scroll_position(tab);
    const bool resized =
        outer.width != int_or(tab, ATTR_PREV_OUTER_WIDTH, 0) || outer.height != int_or(tab, ATTR_PREV_OUTER_HEIGHT, 0);
    if (resized) {
        (void)_ui_attr_modify_int(tab, ATTR_PREV_OUTER_WIDTH, outer.width);
        (void)_ui_attr_modify_int(tab, ATTR_PREV_OUTER_HEIGHT, outer.height);
    }
    const int32_t selected = layout->selected;
    // The plain refit is enough when the size is the same, nothing is selected, or the selected
    // button is already inside the window.
    if (!resized || selected < 0 || (selected >= from && selected < from + count))
        return calc_scroll_resized_btns(tab, outer, layout, end, first);
    // Bring the selected button into view: first when it lies before the
    // window, last when after.
    int32_t moved = selected < from ? selected : selected - std::max(1, count) + 1;
    (void)set_scroll_range(tab, n - count, &moved);
    return calc_scrolled_btns(tab, outer, layout, end, first);
}

// Answers the half-open range of buttons to use, and on the way updates the bar and shifts the
// layout's rectangles, even when not drawing; it therefore needs a freshly computed layout.
// Without a bar, with no buttons, or when the computation fails, the range covers all buttons.
button_window visible_buttons(db_handle tab, button_layout* layout, bool drawing)
{
    button_window window = {0, layout->count};
    if (tab_scroll_bar(tab) == DB_HANDLE_ERROR || layout->count == 0)
        return window;
    int32_t first = 0;
    int32_t end = layout->count;
    // The resized flag picks the path: raised, a drawing refits to the size and selection; cleared
    // by a move of the bar, it follows the bar's value.
    const int result = drawing && flag(tab, ATTR_TAB_RESIZED)
                           ? calc_scroll_window(tab, layout->outer, layout, &end, &first)
                           : calc_scrolled_btns(tab, layout->outer, layout, &end, &first);
    if (result == 0)
        window = {std::clamp(first, 0, layout->count), std::clamp(end, 0, layout->count)};
    return window;
}

int tab_scroll_callback(intptr_t data, intptr_t extra)
{
    const auto tab = static_cast<db_handle>(data);
    // The handle was stored when the bar was made, so it is checked to still name a key before
    // use.
    if (db_is_key_handle(tab) == 0)
        return 0;
    switch (extra) {
    // Clearing the flag before the redraw makes the drawing follow the bar's new value instead of
    // refitting around the selection.
    case UI_ACTION_UPDATE:
        (void)_ui_attr_modify_int(tab, ATTR_TAB_RESIZED, 0);
        redraw(tab);
        return 0;
    // Arming and disarming the bar is passed on as the tab's own action, provided the tab has that
    // action set.
    case UI_ACTION_ARM:
    case UI_ACTION_DISARM:
        if (_ui_krn_action_is_set(tab, static_cast<int32_t>(extra)) == 1)
            (void)_ui_krn_fire_action(tab, static_cast<int32_t>(extra));
        return 0;
    default:
        return 0;
    }
}

} // namespace tab
