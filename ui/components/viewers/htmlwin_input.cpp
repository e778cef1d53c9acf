// This module implements how the HTMLWindow reacts to the user: the box
// under the pointer with its link, help and cursor, selecting by
// characters or words with the press, drag and the timer that scrolls
// while the pointer is outside, following links, the keys (scrolling,
// copying, walking from link to link), the focus arriving by traversal,
// items scrolled into view, and the wheel.
#include <algorithm>
#include <string>

#include "ui/components/viewers/internal/htmlwin_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_help.h"
#include "ui/platform/plat_timer.h"
#include "ui/richtext/rt_html.h"
#include "ui/style/style.h"

namespace htmlwin {

namespace {

// Milliseconds passed to the timer that repeats scroll_step while a drag rests outside the
// content.
constexpr int32_t DRAG_SCROLL_MS = 50;
// The largest 32-bit value, used by select_all as a text position beyond the end of whatever the
// box holds.
constexpr int32_t PAST_THE_END = 0x7FFFFFFF;
// Share of the visible height kept between a link reached by keyboard and the top or bottom edge:
// 99 for a height of 300.
constexpr int32_t MARGIN_PERCENT = 33;

// Selection step modes, and the engine's direction hints in words mode.
enum : int32_t {
    // The values are single bits and are combined in one flags word. STEP_NEW_ANCHOR and
    // STEP_WORDS come from the caller; selection_step adds one of the three hints when words are
    // extended from an existing anchor.
    STEP_NEW_ANCHOR = 1,
    STEP_WORDS = 2,
    HINT_FORWARD = 4,
    HINT_AWAY = 8,
    HINT_BACKWARD = 16,
};

// The last press that started a selection: one pointer, so one record for
// every HTMLWindow.
struct press_record {
    // Zero means there is no earlier press to pair with, which is also how a completed double
    // click is recorded.
    int32_t time = 0;
    int32_t x = 0;
    int32_t y = 0;
};

press_record& last_press()
{
    static press_record record;
    return record;
}

int32_t key_number(int32_t key)
{
    // The key number sits in bits 16 to 23; modifiers and the low 16 bits are dropped. 0x00250000
    // gives 0x25.
    return (key >> 16) & 0xFF;
}

int32_t key_code_of(int32_t number)
{
    // The reverse of key_number for numbers up to 255, with no modifiers set. scroll expects its
    // direction in this form.
    return number << 16;
}

int32_t shadow_of(db_handle window)
{
    return int_of(window, ATTR_LIST_INNER_SHADOW);
}

// Any index is accepted: a negative one, such as a focus item of -1, or one past the list gives
// null.
rt_box* box_at(db_handle window, int32_t item)
{
    rt_box* const* boxes = nullptr;
    const int32_t count = display_list(window, &boxes);
    return item >= 0 && item < count ? boxes[item] : nullptr;
}

const char* link_of(const rt_box* box)
{
    const char* link = nullptr;
    _ui_html_box_link(box, &link, nullptr);
    // An empty link counts as no link, so callers need to test only for null.
    return link != nullptr && link[0] != 0 ? link : nullptr;
}

void redraw(db_handle window)
{
    (void)refresh(window, REFRESH_REDRAW);
}

void help_notify(db_handle window, int32_t event)
{
    (void)uiloop::_ui_help_notify(window, event);
}

// ---- The box under the pointer ------------------------------------------------------------------

// Follows the box under the point: _Link, HelpText and the cursor image
// become the box's. The box, or null.
rt_box* hover(db_handle window, const ui_point& point)
{
    // The document is parsed here if this is the first need for it. Without one, the link, help
    // and cursor attributes stay untouched.
    rt_box* document = document_of(window);
    if (document == nullptr)
        return nullptr;
    const int32_t shadow = shadow_of(window);
    // Turns the window point into document coordinates by adding the scroll offset and taking off
    // the inner shadow. A point at 50 with an offset of 120 and a shadow of 2 lies at 168 in the
    // document.
    const int32_t x = point.x + int_of(window, ATTR_HTML_H_SCROLL_POS) - shadow;
    const int32_t y = point.y + int_of(window, ATTR_HTML_V_SCROLL_POS) - shadow;
    auto* before = static_cast<rt_box*>(ptr_or_null(window, ATTR_HTML_OBJECT));
    rt_box* box = nullptr;
    ui_rect rect{};
    // The pointer mostly stays in the box it was in, so that box is searched first and the whole
    // document only when this finds nothing. The right and bottom edges count as outside.
    if (before != nullptr && _ui_html_box_rect(before, &rect) == 0 && x >= rect.x && x < rect.x + rect.width &&
        y >= rect.y && y < rect.y + rect.height)
        box = _ui_html_box_at_point(before, x, y);
    if (box == nullptr)
        box = _ui_html_hit_test(document, x, y);
    (void)_ui_attr_modify_ptr(window, ATTR_HTML_OBJECT, box);
    const char* link = link_of(box);
    // Link and help text are rewritten, and the change announced, only when the box differs from
    // the last one. The cursor below is set on each call.
    if (box != before) {
        (void)_ui_attr_modify_str(window, ATTR_LINK, link != nullptr ? link : "");
        const char16_t* title = nullptr;
        _ui_html_box_link(box, nullptr, &title);
        // A box without a title falls back to DefaultHelpText, so the help of the previous box
        // does not linger.
        if (title == nullptr || title[0] == 0)
            title = wide_text_or_null(window, ATTR_DEFAULT_HELP_TEXT);
        (void)_ui_attr_modify_str(window, ATTR_HELP_TEXT, title != nullptr ? title : u"");
        help_notify(window, UI_HELP_ITEM_CHANGED);
    }
    const char* cursor = link != nullptr ? LINK_CURSOR : (_ui_html_box_text(box) != nullptr ? TEXT_CURSOR : "");
    (void)_ui_attr_modify_str(window, ATTR_HTML_CURSOR, cursor);
    return box;
}

// ---- Selecting -----------------------------------------------------------------------------------

// Moves the selection's end to the point (content coordinates): 1 when the
// selection changed, else 0.
int selection_step(db_handle window, int32_t x, int32_t y, int32_t mode, bool redraw_after)
{
    // The step runs in three parts: find a box near the point, let the engine move the selection
    // there, then compare the result with the state noted at the start to decide whether anything
    // changed.
    rt_box* document = document_of(window);
    if (document == nullptr)
        return 0;
    (void)drop_stale_indexes(window);
    // Read after stale indexes were dropped, so both values fit the display list as it is now.
    const int32_t old_caret = int_of(window, ATTR_HTML_CARET_POS);
    const int32_t old_anchor = int_of(window, ATTR_HTML_SEL_ANCHOR_POS);
    int32_t old_from = -1;
    int32_t old_to = -1;
    (void)_ui_html_get_selection(box_at(window, old_caret), &old_from, &old_to);
    // Held inside the document: its right and bottom edges lie outside
    // every box.
    const int32_t shadow = shadow_of(window);
    // With a document 400 wide, no scroll offset and no shadow, a drag to 450 is held at 399 and
    // still reaches a box. The inner max keeps the upper bound at 0 for an empty extent, since
    // clamp needs its bounds in order.
    const int32_t px = std::clamp(x + int_of(window, ATTR_HTML_H_SCROLL_POS) - shadow, 0,
                                  std::max(int_of(window, ATTR_HTML_MAX_WIDTH) - 1, 0));
    const int32_t py = std::clamp(y + int_of(window, ATTR_HTML_V_SCROLL_POS) - shadow, 0,
                                  std::max(int_of(window, ATTR_HTML_MAX_HEIGHT) - 1, 0));
    rt_box* found = _ui_html_select_box_at(document, px, py);
    if (found == nullptr)
        return 0;
    int32_t flags = mode;
    // Extending by words depends on which side of the anchor the pointer is. With the anchor in
    // box 4, box 7 gives HINT_FORWARD, box 4 itself HINT_AWAY and box 2 HINT_BACKWARD. A new
    // anchor has no side yet and gets no hint.
    if ((mode & STEP_WORDS) != 0 && (mode & STEP_NEW_ANCHOR) == 0) {
        const int32_t index = _ui_html_box_index(found);
        flags |= old_anchor < index ? HINT_FORWARD : (old_anchor == index ? HINT_AWAY : HINT_BACKWARD);
    }
    rt_box* caret_box = _ui_html_select_at(found, px, py, flags);
    // The caret is taken from the box the engine returns, which need not be the one found under
    // the point.
    const int32_t caret = _ui_html_box_index(caret_box);
    if (caret < 0)
        return 0;
    set_int(window, ATTR_HTML_CARET_POS, caret);
    // Without STEP_NEW_ANCHOR the anchor stays where it was and the selection stretches from it to
    // the new caret.
    if ((mode & STEP_NEW_ANCHOR) != 0)
        set_int(window, ATTR_HTML_SEL_ANCHOR_POS, caret);
    int32_t from = -1;
    int32_t to = -1;
    (void)_ui_html_get_selection(caret_box, &from, &to);
    // The indexes alone would miss a change within one box, so the selected range inside the caret
    // box is compared as well.
    if (caret == old_caret && int_of(window, ATTR_HTML_SEL_ANCHOR_POS) == old_anchor && from == old_from &&
        to == old_to)
        return 0;
    // scroll_step passes false, because it redraws once for scrolling and selection together.
    if (redraw_after)
        redraw(window);
    return 1;
}

// Takes the timer out of the attribute before killing it, so the window does not go on holding a
// dead timer. With none running it does nothing.
void kill_scroll_timer(db_handle window)
{
    auto* timer = static_cast<ui_timer*>(ptr_or_null(window, ATTR_HTML_SCROLL_TIMER));
    if (timer == nullptr)
        return;
    (void)_ui_attr_modify_ptr(window, ATTR_HTML_SCROLL_TIMER, nullptr);
    (void)_ui_timer_kill(timer);
}

int scroll_step(db_handle window, const ui_point& point);

int scroll_timer_tick(intptr_t data, intptr_t packed)
{
    const auto window = static_cast<db_handle>(data);
    // The window may have been destroyed since the timer was started, so the handle is checked
    // before it is used.
    if (db_is_key_handle(window) != 1)
        return 0;
    // The casts to int16_t restore the sign lost in packing: -5 travels as 0xFFFB and comes back
    // as -5. This has to match the packing in motion.
    const ui_point point = {static_cast<int16_t>(packed & 0xFFFF), static_cast<int16_t>((packed >> 16) & 0xFFFF)};
    return scroll_step(window, point);
}

// One step of scrolling towards a point outside the content while
// selecting: 1 while it scrolls; the timer ends at the first step that
// scrolls nothing.
int scroll_step(db_handle window, const ui_point& point)
{
    const int32_t width = int_of(window, ATTR_HTML_WIDTH);
    const int32_t height = int_of(window, ATTR_HTML_HEIGHT);
    int32_t which = BAR_VERTICAL;
    int32_t direction = 0;
    int32_t distance = 0;
    // One axis is scrolled per step, with the left edge tested first. A point beyond a corner
    // scrolls sideways, except that above the top wins over past the right edge.
    if (point.x < 0) {
        which = BAR_HORIZONTAL;
        direction = KEY_LEFT;
        distance = -point.x;
    } else if (point.y < 0) {
        direction = KEY_UP;
        distance = -point.y;
    } else if (point.x - width - 1 > 0) {
        // Scrolling starts two units past the width: with a width of 200, x at 201 gives a
        // distance of 0 and no direction, and x at 202 gives 1. The bottom edge works alike.
        which = BAR_HORIZONTAL;
        direction = KEY_RIGHT;
        distance = point.x - width - 1;
    } else if (point.y - height - 1 > 0) {
        direction = KEY_DOWN;
        distance = point.y - height - 1;
    }
    // Speed grows with the distance from the edge, one more line for each 32 units: a distance of
    // 10 scrolls 1 line, 70 scrolls 3.
    const int scrolled =
        direction != 0 ? scroll(window, which, key_code_of(direction), distance / 32 + 1, 0, false) : 0;
    // Runs after the scroll, because selection_step adds the scroll position to the point and must
    // see the new one to reach the text just uncovered.
    const int moved = selection_step(window, point.x, point.y,
                                     int_of(window, ATTR_HTML_SELECTING_WORDS) != 0 ? STEP_WORDS : 0, false);
    if (scrolled != 0 || moved != 0)
        redraw(window);
    // Only the attribute is cleared. On a tick the 0 returned below ends the timer itself; when
    // motion calls, it has already killed the earlier timer.
    if (scrolled == 0)
        (void)_ui_attr_modify_ptr(window, ATTR_HTML_SCROLL_TIMER, nullptr);
    return scrolled;
}

int motion(db_handle window, const ui_point& point)
{
    // Without a selection in progress a move only updates the hover state and help, and the answer
    // is 0.
    if (int_of(window, ATTR_HTML_SELECTING) == 0) {
        (void)hover(window, point);
        help_notify(window, UI_HELP_MOTION);
        return 0;
    }
    // A running timer carries the point of an earlier move, so each move ends it and, if still
    // needed, starts another with the current point.
    kill_scroll_timer(window);
    if (point.x >= 0 && point.x < int_of(window, ATTR_HTML_WIDTH) && point.y >= 0 &&
        point.y < int_of(window, ATTR_HTML_HEIGHT))
        return selection_step(window, point.x, point.y,
                              int_of(window, ATTR_HTML_SELECTING_WORDS) != 0 ? STEP_WORDS : 0, true);
    // The first step is taken at once. The timer is started only if that step scrolled, so none
    // runs when the range is already at its end.
    if (scroll_step(window, point) == 0)
        return 0;
    // The point has to fit into one integer argument, so each coordinate is cut to its low 16
    // bits, y above x.
    const intptr_t packed = (static_cast<intptr_t>(point.y & 0xFFFF) << 16) | (point.x & 0xFFFF);
    ui_timer* timer = _ui_timer_start(DRAG_SCROLL_MS, scroll_timer_tick, static_cast<intptr_t>(window), packed);
    (void)_ui_attr_modify_ptr(window, ATTR_HTML_SCROLL_TIMER, timer);
    return 1;
}

int press(db_handle window, int32_t time, int32_t modifiers, const ui_point& point)
{
    const rt_box* box = hover(window, point);
    // hover sends a help notice, after which the window may no longer exist.
    if (db_is_key_handle(window) != 1)
        return 0;
    if (link_of(box) != nullptr) {
        // A press on a link moves the focus item there and starts no selection; the link itself is
        // followed on release.
        set_int(window, ATTR_FOCUS_ITEM, _ui_html_box_index(box));
        if (focus_item_visible(window, nullptr))
            redraw(window);
    } else {
        set_int(window, ATTR_FOCUS_ITEM, -1);
        // Where selection is not shown, a press off the links only clears the focus item.
        if (flag(window, ATTR_SELECTION_VISIBLE)) {
            set_int(window, ATTR_HTML_SELECTING, 1);
            press_record& last = last_press();
            const bool double_click =
                last.time != 0 && _ui_is_double_click(static_cast<uint32_t>(last.time), last.x, last.y,
                                                      static_cast<uint32_t>(time), point.x, point.y) == 1;
            // A double click is recorded with time 0, so a third quick press starts a new pair.
            // Presses at 1000, 1200 and 1300, close enough in time and place, count as single,
            // double and single.
            last = {double_click ? 0 : time, point.x, point.y};
            // Decides how the drag that follows extends, by words or by characters. A press time
            // of 0 also chooses words here, while the step below goes by the double click alone.
            set_int(window, ATTR_HTML_SELECTING_WORDS, double_click || time == 0 ? 1 : 0);
            // Shift keeps the old anchor, so the press extends the existing selection. Shift with
            // a double click leaves STEP_WORDS alone, and selection_step then adds a direction
            // hint.
            const int32_t mode =
                ((modifiers & MODIFIER_SHIFT) != 0 ? 0 : STEP_NEW_ANCHOR) | (double_click ? STEP_WORDS : 0);
            (void)selection_step(window, point.x, point.y, mode, true);
        }
    }
    help_notify(window, UI_HELP_PRESS);
    return 1;
}

// Enters or leaves the keyboard focus; the frame and the focus rectangle
// follow it.
int focus_change(db_handle window, bool in)
{
    if (in)
        (void)_ui_focus_in(window);
    else
        (void)_ui_focus_out(window);
    // The focus change may have ended the window, so nothing more is read from it without this
    // check.
    if (db_is_key_handle(window) != 1)
        return 0;
    const int32_t part = frame_part(window);
    // The frame is redrawn only if the style defines a focused look for this part; otherwise the
    // focus makes no difference to it.
    if (part >= 0 &&
        _ui_style_part_defined(int_or(window, ATTR_STYLE_ID, 0), part, _ui_focused_draw_state(window, part, 3)) != 0)
        redraw_frame(window);
    help_notify(window, UI_HELP_END);
    if (focus_item_visible(window, nullptr))
        redraw(window);
    return 1;
}

int crossing(db_handle window, bool enter, const ui_point* point)
{
    const int32_t part = frame_part(window);
    // Highlight is switched only where the style has a hot state to show.
    if (part >= 0 && _ui_style_part_defined(int_or(window, ATTR_STYLE_ID, 0), part, STATE_HOT) != 0)
        (void)_ui_krn_class_modify(window, ATTR_HIGHLIGHT, db_int_data(enter ? 1 : 0), 1);
    // A null point marks the window's own crossing. The bars' crossings arrive with a point and so
    // light the frame without a help notice.
    if (point == nullptr)
        help_notify(window, enter ? UI_HELP_ENTER : UI_HELP_LEAVE);
    return 0;
}

// ---- Links -----------------------------------------------------------------------------------------

// Moves the focus item to the next or previous link: 1 when it moved.
int traverse_links(db_handle window, bool forward, bool redraw_after)
{
    rt_box* const* boxes = nullptr;
    // document_of comes first because it may parse the text and fill the display list; only then
    // are the stale indexes dropped and the boxes fetched.
    const int32_t count = document_of(window) != nullptr ? drop_stale_indexes(window) : 0;
    (void)display_list(window, &boxes);
    if (count == 0)
        return 0;
    const int32_t focus = int_or(window, ATTR_FOCUS_ITEM, -1);
    // Walks the list from an index in steps of 1 or -1 and answers the first box with a link. A
    // start outside the list ends the loop at once and gives -1.
    auto first_link = [&](int32_t from, int32_t step) {
        for (int32_t i = from; i >= 0 && i < count; i += step)
            if (link_of(boxes[i]) != nullptr)
                return i;
        return -1;
    };
    int32_t found = -1;
    if (forward) {
        found = first_link(focus + 1, 1);
        if (found < 0) {
            // Past the last link the walk wraps only if no other component can take the focus.
            // Otherwise 0 goes back, and tab_key hands the key to the focus traversal. With links
            // at 2 and 5 and the focus on 5, the next component gets its turn.
            const db_handle next = uiloop::_ui_focus_next_component(window);
            if (next == DB_HANDLE_ERROR || next == window)
                found = first_link(0, 1);
        }
    } else {
        found = focus > 0 ? first_link(focus - 1, -1) : -1;
        if (found < 0) {
            const db_handle previous = uiloop::_ui_focus_prev_component(window);
            const bool elsewhere = previous != DB_HANDLE_ERROR && previous != window;
            // With no focus item yet, going backwards enters at the last link even if another
            // component could take the focus. From an existing item it wraps only when there is
            // nowhere else to go.
            if (focus < 0 || !elsewhere)
                found = first_link(count - 1, -1);
        }
    }
    // Wrapping round to the only link lands on the same item, which counts as not moved.
    if (found < 0 || found == focus)
        return 0;
    // Resets the stored anchor and caret, so they no longer name the boxes of an earlier
    // selection.
    set_int(window, ATTR_HTML_SEL_ANCHOR_POS, 0);
    set_int(window, ATTR_HTML_CARET_POS, 0);
    set_int(window, ATTR_FOCUS_ITEM, found);
    if (redraw_after) {
        (void)scroll_into_view(window, found, MARGIN_PERCENT, false);
        redraw(window);
    }
    return 1;
}

// ---- Keys --------------------------------------------------------------------------------------------

int tab_key(db_handle window, int32_t key)
{
    const int32_t modifiers = key & MODIFIER_MASK;
    // Shift is tested before Alt, so a backward Tab is handled even with Alt down, while a forward
    // Tab with Alt is left unhandled.
    if ((modifiers & MODIFIER_SHIFT) != 0) {
        (void)_ui_device_show_focus_cues(window, 1);
        // Ctrl skips the links and goes straight to the focus traversal. Without it, the traversal
        // gets the key only when no link was left in that direction.
        if ((modifiers & MODIFIER_CTRL) != 0 || traverse_links(window, false, true) == 0)
            (void)_ui_focus_process_key(window, key);
        return 1;
    }
    if ((modifiers & MODIFIER_ALT) != 0)
        return 0;
    (void)_ui_device_show_focus_cues(window, 1);
    if ((modifiers & MODIFIER_CTRL) != 0 || traverse_links(window, true, true) == 0)
        (void)_ui_focus_process_key(window, key);
    return 1;
}

int enter_key(db_handle window, int32_t key)
{
    // A key with modifiers that is an accelerator is left to that accelerator; a plain Enter or
    // Space goes to the link.
    if ((key & MODIFIER_MASK) != 0 && _ui_krn_has_accelerator(window, key) == 1)
        return 0;
    (void)drop_stale_indexes(window);
    // Follows the focus item and not the box under the pointer, so the link is looked up from the
    // display list.
    const char* link = link_of(box_at(window, int_or(window, ATTR_FOCUS_ITEM, -1)));
    if (link == nullptr)
        return 0;
    (void)_ui_attr_modify_str(window, ATTR_LINK, link);
    // follow_link reads _Link, which is why the focus item's link was just stored there.
    return follow_link(window, true);
}

int handle_key(db_handle window, int32_t key)
{
    int32_t number = key_number(key);
    int32_t modifiers = key & MODIFIER_MASK;
    // The copy key and Ctrl+C are turned into Ctrl+Insert, so one case below serves all three.
    if (number == KEY_COPY || (number == KEY_LETTER_C && modifiers == MODIFIER_CTRL)) {
        number = KEY_INSERT;
        modifiers = MODIFIER_CTRL;
    }
    int handled = 0;
    switch (number) {
    case KEY_INSERT:
        if (modifiers != MODIFIER_CTRL)
            return 0;
        (void)copy_selection(window);
        handled = 1;
        break;
    case KEY_LEFT:
    case KEY_RIGHT:
        (void)scroll(window, BAR_HORIZONTAL, key_code_of(number), 1, 0, true);
        // The key counts as handled even when the scroll found the range at its end, so it does
        // not pass on to something else.
        handled = 1;
        break;
    case KEY_UP:
    case KEY_DOWN:
    case KEY_PAGE_UP:
    case KEY_PAGE_DOWN:
    case KEY_HOME:
    case KEY_END:
        (void)scroll(window, BAR_VERTICAL, key_code_of(number), 1, 0, true);
        handled = 1;
        break;
    case KEY_TAB:
        handled = tab_key(window, key);
        break;
    case KEY_ENTER:
    case KEY_SPACE:
        handled = enter_key(window, key);
        break;
    default:
        return 0;
    }
    // Following a link fires an action that may destroy the window, so the handle is checked again
    // before the focus cues are shown.
    if (handled != 0 && db_is_key_handle(window) == 1)
        (void)_ui_device_show_focus_cues(window, 1);
    return handled;
}

} // namespace

// ---- The event function ---------------------------------------------------------------------------

int follow_link(db_handle window, bool fire)
{
    const char* link = text_or_null(window, ATTR_LINK);
    if (link == nullptr || link[0] == 0)
        return 0;
    // A copy, because the scrolling and searching below should not depend on the attribute's text
    // staying in place.
    const std::string target(link);
    // The part after the first '#' names a place in the document: "page.htm#top" looks for "top".
    // If no item has that name, the view stays and the action is still fired.
    if (const size_t hash = target.find('#'); hash != std::string::npos) {
        const int32_t item = find_item(window, target.substr(hash + 1).c_str());
        if (item >= 0)
            (void)scroll_to_top(window, item);
    }
    if (fire)
        (void)_ui_krn_fire_action(window, UI_ACTION_ACTIVATE);
    // Any link that is not empty answers 1, whether or not the view moved or an action was fired.
    return 1;
}


// Ends the drag fully: the flag stops motion from selecting, and killing the timer stops steps
// that would go on without any move.
void stop_selecting(db_handle window)
{
    set_int(window, ATTR_HTML_SELECTING, 0);
    kill_scroll_timer(window);
}

// Routes each event by its code. The point is optional: events that need one answer 0 without it,
// a crossing reads its absence as a sign, and a release then keeps the link of the last hover.
int process_event(db_handle window, int32_t code, int32_t time, int32_t key, const ui_point* point)
{
    switch (code) {
    case EVENT_ENTER:
    case EVENT_LEAVE:
        return crossing(window, code == EVENT_ENTER, point);
    case EVENT_MOTION:
        return point != nullptr ? motion(window, *point) : 0;
    case EVENT_SCROLL_STEP:
        return point != nullptr ? scroll_step(window, *point) : 0;
    case EVENT_PRESS:
        // For a press the key argument carries the modifiers, which press tests for Shift.
        return point != nullptr ? press(window, time, key, *point) : 0;
    case EVENT_RELEASE:
        stop_selecting(window);
        // The link under the pointer where the button comes up is the one
        // followed, wherever the press began.
        if (point != nullptr)
            (void)hover(window, *point);
        return follow_link(window, true);
    case EVENT_STOP_SELECTING:
        stop_selecting(window);
        return 0;
    case EVENT_FOCUS_IN:
    case EVENT_FOCUS_OUT:
        return focus_change(window, code == EVENT_FOCUS_IN);
    case EVENT_KEY:
        // A key with neither a character nor a number, perhaps only modifiers, is not handled.
        if ((key & 0xFFFF) == 0 && key_number(key) == 0)
            return 0;
        return handle_key(window, key);
    case EVENT_HORZ_BAR:
    case EVENT_VERT_BAR:
        // For the bar events point->x is not a place but the scroll position to go to; the zero
        // direction code makes scroll take it as absolute.
        return point != nullptr
                   ? scroll(window, code == EVENT_VERT_BAR ? BAR_VERTICAL : BAR_HORIZONTAL, 0, 1, point->x, true)
                   : 0;
    default:
        return 0;
    }
}

void select_all(db_handle window)
{
    rt_box* const* boxes = nullptr;
    const int32_t count = document_of(window) != nullptr ? display_list(window, &boxes) : 0;
    // Boxes that cannot be selected are skipped from both ends, so anchor and caret land on
    // selectable ones.
    int32_t last = count - 1;
    while (last >= 0 && _ui_html_box_selectable(boxes[last]) == 0)
        --last;
    int32_t first = 0;
    while (first < count && _ui_html_box_selectable(boxes[first]) == 0)
        ++first;
    // Reached when the list is empty or holds nothing selectable; the selection then stays as it
    // was.
    if (last < 0 || first >= count)
        return;
    // The anchor at the far end of the last box, the caret at the start of
    // the first: the whole text, taken backwards.
    _ui_html_set_selection(boxes[last], PAST_THE_END, PAST_THE_END);
    _ui_html_set_selection(boxes[first], 0, 0);
    set_int(window, ATTR_HTML_SEL_ANCHOR_POS, last);
    set_int(window, ATTR_HTML_CARET_POS, first);
    redraw(window);
}

int scroll_into_view(db_handle window, int32_t item, int32_t percent, bool redraw_after)
{
    ui_rect rect{};
    // An item whose rectangle cannot be had leaves the view where it is.
    if (_ui_html_box_rect(box_at(window, item), &rect) != 0)
        return 0;
    const int32_t width = int_of(window, ATTR_HTML_WIDTH);
    const int32_t height = int_of(window, ATTR_HTML_HEIGHT);
    const int32_t margin = percent * height / 100;
    const int32_t top = int_of(window, ATTR_HTML_V_SCROLL_POS);
    const int32_t left = int_of(window, ATTR_HTML_H_SCROLL_POS);
    int moved = 0;
    // The margin keeps some context around the item. With a height of 300 and 33 percent it is 99:
    // from the top of the document an item at 500 lies below 201, so the view scrolls to 299 and
    // the item shows at 201. scroll holds the target inside the range.
    if (rect.y < top + margin)
        moved |= scroll(window, BAR_VERTICAL, 0, 1, rect.y - margin, false);
    else if (rect.y > top + height - margin)
        moved |= scroll(window, BAR_VERTICAL, 0, 1, rect.y + margin - height, false);
    // Sideways there is no margin, and only the item's left edge decides.
    if (rect.x < left)
        moved |= scroll(window, BAR_HORIZONTAL, 0, 1, rect.x, false);
    else if (rect.x > left + width)
        moved |= scroll(window, BAR_HORIZONTAL, 0, 1, rect.x - width, false);
    if (moved != 0 && redraw_after)
        redraw(window);
    // The pointer goes to the middle of the item's first 32 units in each direction: 16 in for a
    // box 100 wide, 5 in for one 10 wide.
    if (int_of(window, ATTR_HTML_REPLAY) != 0) {
        // A tutorial replay shows the pointer on the item.
        // The item's place in the component: the content's origin counts.
        const ui_attr_slot arguments[] = {
            int_of(window, ATTR_HTML_X) + rect.x + std::min(rect.width, 32) / 2 -
                int_of(window, ATTR_HTML_H_SCROLL_POS),
            int_of(window, ATTR_HTML_Y) + rect.y + std::min(rect.height, 32) / 2 -
                int_of(window, ATTR_HTML_V_SCROLL_POS),
            1, 0};
        (void)_ui_krn_do_operation(window, OP_MOVE_CURSOR, arguments);
    }
    return moved;
}

int scroll_to_top(db_handle window, int32_t item)
{
    // Kept so that a failed scroll can be undone, since the position is first pushed out of its
    // range below.
    const int32_t before = int_of(window, ATTR_HTML_V_SCROLL_POS);
    // From past the end the item's top is always above: it comes to the
    // top, or as near as the range lets it.
    set_int(window, ATTR_HTML_V_SCROLL_POS, int_of(window, ATTR_HTML_MAX_HEIGHT) + 1);
    // With an extent of 1000 and a range of 700 the position starts at 1001; an item at 400 brings
    // it to 400, one at 900 to the limit of 700. If nothing moved, or only the horizontal axis
    // did, the position is still past the range and the old one returns.
    if (scroll_into_view(window, item, 0, false) == 0 ||
        int_of(window, ATTR_HTML_V_SCROLL_POS) > int_of(window, ATTR_HTML_V_SCROLL_MAX))
        set_int(window, ATTR_HTML_V_SCROLL_POS, before);
    const bool moved = int_of(window, ATTR_HTML_V_SCROLL_POS) != before;
    redraw(window);
    return moved ? 1 : 0;
}

bool focus_item_visible(db_handle window, ui_rect* out)
{
    const int32_t focus = int_or(window, ATTR_FOCUS_ITEM, -1);
    // drop_stale_indexes answers the number of boxes and also resets a focus item that no longer
    // fits.
    if (focus < 0 || focus >= drop_stale_indexes(window))
        return false;
    const rt_box* box = box_at(window, focus);
    ui_rect rect{};
    if (link_of(box) == nullptr || _ui_html_box_rect(box, &rect) != 0)
        return false;
    const int32_t shadow = shadow_of(window);
    // Moves the rectangle from document coordinates to those of the window's content, the opposite
    // of the step in hover.
    rect.x += shadow - int_of(window, ATTR_HTML_H_SCROLL_POS);
    rect.y += shadow - int_of(window, ATTR_HTML_V_SCROLL_POS);
    const bool overlaps = rect.x < int_of(window, ATTR_HTML_WIDTH) && rect.x + rect.width > 0 &&
                          rect.y < int_of(window, ATTR_HTML_HEIGHT) && rect.y + rect.height > 0;
    // Even an item in view is not marked when focus cues are hidden or the window is part of a
    // popup.
    if (!overlaps || _ui_hide_focus_cues(window) != 0 || _ui_krn_in_popup(window) != 0)
        return false;
    // Written only on true; a caller that needs just the answer passes null.
    if (out != nullptr)
        *out = rect;
    return true;
}

// Answers -1 if the window cannot take the focus or setting it fails. The key that brought the
// focus decides which link is entered first.
int traverse_focus(db_handle window, db_handle, int32_t key)
{
    if (_ui_krn_is_focusable(window) != 1)
        return -1;
    const int result = _ui_focus_set(window);
    if (result == -1)
        return result;
    const int32_t number = key_number(key);
    const bool shift = (key & MODIFIER_SHIFT) != 0;
    const bool backward = (number == KEY_TAB && shift) || number == KEY_LEFT || number == KEY_UP;
    const bool forward = (number == KEY_TAB && !shift) || number == KEY_RIGHT || number == KEY_DOWN;
    if (backward || forward) {
        // Starting from -1 makes traverse_links enter at the first link going forward and at the
        // last going backward, whatever item was focused before.
        set_int(window, ATTR_FOCUS_ITEM, -1);
        (void)traverse_links(window, forward, true);
    }
    return result;
}

int mousewheel(db_handle window, int32_t, int32_t, int32_t key, int32_t count)
{
    help_notify(window, UI_HELP_PRESS);
    const int32_t number = key_number(key);
    const bool across = number == KEY_LEFT || number == KEY_RIGHT;
    const int32_t code = key_code_of(number);
    // A sideways wheel never moves the vertical axis, even when there is nothing to scroll across.
    if (across)
        return int_of(window, ATTR_HTML_H_SCROLL_MAX) != 0 ? scroll(window, BAR_HORIZONTAL, code, count, 0, true) : 0;
    if (int_of(window, ATTR_HTML_V_SCROLL_MAX) != 0)
        return scroll(window, BAR_VERTICAL, code, count, 0, true);
    // A document that fits in height but not in width is scrolled sideways by the ordinary wheel.
    if (int_of(window, ATTR_HTML_H_SCROLL_MAX) != 0)
        return scroll(window, BAR_HORIZONTAL, code, count, 0, true);
    return 0;
}

} // namespace htmlwin
