// This module implements the TextArea's input dispatcher: presses with
// double and triple clicks (one click state for the process), drag
// selection with auto-scroll, links, the right button, keys, text input,
// focus, pointer enter and exit, the caret timer, the scroll-bar events,
// and when the TextArea fires its actions.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "coretools/services/ct_flags.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/text/internal/textarea_internal.h"
#include "ui/components/text/textarea.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_ftext.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_support.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_help.h"
#include "ui/loop/loop_keyproc.h"
#include "ui/loop/loop_popup.h"
#include "ui/loop/loop_queue.h"
#include "ui/platform/plat_timer.h"
#include "ui/platform/plat_view.h"
#include "ui/style/style.h"

namespace textarea {

namespace {

// The click state: one pointer, so one for the process.
struct click_state {
    // The component, time and place of the last press. The next press counts as a repeat when it
    // hits the same TextArea and _ui_is_double_click accepts the two times and places.
    db_handle component = DB_HANDLE_ERROR;
    uint32_t time = 0;
    int32_t x = 0;
    int32_t y = 0;
    // 1 after a plain press, 2 and 3 for a double and triple click. It is 0 after a press on a
    // link or a fourth press, so the press that follows starts a new series.
    int32_t count = 0;
    // Set together with drag_component. Both are tested, because the state is shared by the
    // TextAreas and a drag may belong to another one.
    bool dragging = false;
    ui_timer* drag_timer = nullptr;
    db_handle drag_component = DB_HANDLE_ERROR;
    // The pointer's last place during a drag outside the text. The timer ticks repeat drag_step
    // with it, since a pointer at rest sends no motion.
    int32_t drag_x = 0;
    int32_t drag_y = 0;
};

click_state& clicks()
{
    static click_state s_state;
    return s_state;
}

bool has_callbacks(db_handle area, int32_t action)
{
    return _ui_krn_action_is_set(area, action) == 1;
}

bool trail_output(db_handle area)
{
    return _ui_trail_output_enabled(area) != 0;
}

bool popup_menu_up(db_handle area)
{
    const db_handle menu = _ui_top_active_menu();
    // The first test matters: with no active menu and no popup menu on the area, both handles
    // would be DB_HANDLE_ERROR and compare equal.
    return menu != DB_HANDLE_ERROR && menu == _ui_krn_get_popup_menu(area);
}

void kill_drag_timer()
{
    click_state& state = clicks();
    if (state.drag_timer != nullptr)
        (void)_ui_timer_kill(state.drag_timer);
    // Cleared so that a second call kills nothing; the callers need not know whether a timer runs.
    state.drag_timer = nullptr;
}

void place_caret(db_handle area, int32_t position, bool extend)
{
    // Extending keeps the anchor: with the anchor at 3, a position of 8 selects 3 to 8. Otherwise
    // anchor and caret both become 8 and the selection is empty.
    textarea_set_selection(area, extend ? int_of(area, ATTR_SEL_ANCHOR_POS) : position, position);
}

// Extends the selection to the position under the point: whether the
// unclamped and clamped look-ups differ (the point lies outside the
// visible lines).
bool drag_step(db_handle area, int32_t x, int32_t y)
{
    // Both look-ups come before the scrolling, so they are made against the same first line and
    // can be compared at the end.
    const point_hit outside = position_from_point(area, x, y, false);
    const point_hit inside = position_from_point(area, x, y, true);
    const int32_t first = int_of(area, ATTR_VERT_SCROLL);
    const int32_t visible = int_of(area, ATTR_VISIBLE_LINES);
    if (outside.line < first)
        (void)textarea_scroll_vert(area, key_code_of(KEY_UP), 1, 0, 1);
    else if (outside.line >= first + std::max(visible, 1))
        (void)textarea_scroll_vert(area, key_code_of(KEY_DOWN), 1, 0, 1);
    // The unclamped position is used so that the selection grows along with the scrolling. The
    // result tells move to start the timer, and timer_event to keep it going.
    place_caret(area, outside.position, true);
    return outside.position != inside.position;
}

// The link token at the position under a point, by its name; false when
// none lies there.
bool link_at(db_handle area, const point_hit& hit, std::string* name)
{
    // A link marker of 0 turns link look-up off for the area.
    const auto marker = static_cast<char16_t>(int_of(area, ATTR_TOKEN_LINK));
    if (marker == 0)
        return false;
    line_store* store = store_of(area);
    if (store == nullptr)
        return false;
    const std::u16string& text = store->at(hit.line).text;
    const auto token_start = static_cast<char16_t>(int_of(area, ATTR_TOKEN_START));
    const auto token_end = static_cast<char16_t>(int_of(area, ATTR_TOKEN_END));
    size_t from = 0;
    size_t to = 0;
    const auto column = static_cast<size_t>(hit.column);
    // The point touches the character after the boundary, or the one before it when
    // left_of_boundary is set. With < and > as token characters in "ab<x>cd", column 2 finds the
    // start and searches ahead to 4, and column 5 from the left finds the end and searches back to
    // 2. Both give "<x>".
    if (!hit.left_of_boundary) {
        if (column >= text.size() || text[column] != token_start)
            return false;
        to = text.find(token_end, column + 1);
        if (to == std::u16string::npos)
            return false;
        from = column;
    } else {
        if (column == 0 || text[column - 1] != token_end)
            return false;
        from = text.rfind(token_start, column - 1);
        if (from == std::u16string::npos)
            return false;
        to = column - 1;
    }
    const std::u16string token = text.substr(from, to - from + 1);
    ui_text_format format{};
    ui_text_decoration decoration{};
    fill_format(area, &format, &decoration, nullptr);
    ui_ftext_item* items = nullptr;
    int32_t count = 0;
    if (_ui_ftext_make_runs(token.c_str(), &format, &items, &count) != 0)
        return false;
    // The token must format to exactly one run of the link kind. A token that yields an icon,
    // plain text or several runs is no link.
    const bool link = count == 1 && items[0].kind == UI_FTEXT_ITEM_LINK && items[0].text != nullptr;
    if (link) {
        std::u16string inner = items[0].text;
        // The name ends before the first marker, if there is one in the run.
        const size_t cut = inner.find(marker);
        if (cut != std::u16string::npos)
            inner.resize(cut);
        name->clear();
        // The name is a narrow string, so a character from 0x80 up becomes '?'. It is copied here,
        // before the runs it comes from are freed.
        for (char16_t c : inner)
            name->push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    (void)_ui_ftext_free_lines(&items, count);
    return link;
}

// Passes on the attribute's id without a value, so callers store the new ATTR_HIGHLIGHT first.
void update_cursor(db_handle area)
{
    (void)call_row_slot(area_platform().attribute_changed, area, ATTR_HIGHLIGHT);
}

int press(db_handle area, int32_t time, int32_t x, int32_t y, int32_t modifiers)
{
    click_state& state = clicks();
    const point_hit hit = position_from_point(area, x, y, true);
    // The count test stops a press from joining a series that was reset, even if it follows
    // quickly at the same place.
    const bool repeated = state.component == area && state.count > 0 &&
                          _ui_is_double_click(state.time, state.x, state.y, static_cast<uint32_t>(time), x, y) == 1;
    std::string link;
    if (repeated) {
        ++state.count;
        EditingKeyFn* keys = editing_key_step();
        // A double click selects the word through the editing keys, from the caret the first press
        // placed. In "foo bar" with the point on the b, the caret is at 4, where Ctrl+Left alone
        // would go back to foo. So Ctrl+Shift+Right goes to 7 first, Ctrl+Left returns to 4, and
        // the last key selects 4 to 7. A triple click selects from Home to End.
        if (state.count == 2 && keys != nullptr) {
            if (!position_from_point(area, x, y, true).left_of_boundary)
                (void)keys(area, key_code_of(KEY_RIGHT, KEY_CTRL_BIT | KEY_SHIFT_BIT));
            (void)keys(area, key_code_of(KEY_LEFT, KEY_CTRL_BIT));
            (void)keys(area, key_code_of(KEY_RIGHT, KEY_CTRL_BIT | KEY_SHIFT_BIT));
        } else if (state.count == 3 && keys != nullptr) {
            (void)keys(area, key_code_of(KEY_HOME));
            (void)keys(area, key_code_of(KEY_END, KEY_SHIFT_BIT));
        } else if (state.count >= 4) {
            // The fourth press leaves the selection as it is, and the zero makes the fifth a plain
            // press again.
            state.count = 0;
        }
        if (state.count == 2 || state.count == 3) {
            // The keys may select a word beside the point. A double click on the first blank of
            // "foo  bar" selects 5 to 8 while the hit is 3, so the caret goes to 3 with nothing
            // selected.
            const int32_t low = std::min(int_of(area, ATTR_CARET_POS), int_of(area, ATTR_SEL_ANCHOR_POS));
            const int32_t high = std::max(int_of(area, ATTR_CARET_POS), int_of(area, ATTR_SEL_ANCHOR_POS));
            if (hit.position < low || hit.position > high)
                place_caret(area, hit.position, false);
            (void)textarea_redraw(area, REDRAW_TEXT | REDRAW_CARET);
        }
    } else if (has_callbacks(area, UI_ACTION_LINK) && link_at(area, hit, &link)) {
        // A press on a link leaves the caret alone and starts no drag. This lets release get past
        // its drag test and fire the Link action.
        state.count = 0;
    } else {
        place_caret(area, hit.position, (modifiers & KEY_SHIFT_BIT) != 0);
        (void)textarea_redraw(area, REDRAW_CARET);
        // A drag begins with a plain press alone; double and triple clicks keep the word or line
        // they selected when the pointer moves.
        state.dragging = true;
        state.drag_component = area;
        state.count = 1;
    }
    state.x = x;
    state.y = y;
    state.time = static_cast<uint32_t>(time);
    state.component = area;
    return 1;
}

void end_drag(db_handle area)
{
    click_state& state = clicks();
    // Read before the fields are cleared, as it decides below whether the finished drag copies its
    // selection.
    const bool was = state.dragging && state.drag_component == area;
    state.dragging = false;
    state.drag_component = DB_HANDLE_ERROR;
    kill_drag_timer();
    if (was && int_of(area, ATTR_AUTO_COPY) != 0 && copy_step() != nullptr)
        (void)copy_step()(area);
}

int release(db_handle area, int32_t event, int32_t x, int32_t y)
{
    click_state& state = clicks();
    // Losing the grab ends a drag in the same way as letting go of the button, but the link step
    // below needs a real release.
    if (state.dragging && state.drag_component == area) {
        end_drag(area);
        return 1;
    }
    if (event == UI_ACTION_DISARM && has_callbacks(area, UI_ACTION_LINK)) {
        std::string name;
        // The link is looked up where the button is let go, not where it was pressed. Its name
        // goes into ATTR_LINK before the action fires, so a callback can read it there.
        if (link_at(area, position_from_point(area, x, y, true), &name)) {
            (void)_ui_attr_modify_str(area, ATTR_LINK, name.c_str());
            fire(area, UI_ACTION_LINK);
        }
    }
    return 1;
}

int move(db_handle area, int32_t x, int32_t y, bool allowed)
{
    click_state& state = clicks();
    if (!allowed) {
        (void)_ui_help_notify(area, HELP_MOTION);
        return 0;
    }
    if (state.dragging && state.drag_component == area) {
        // The timer is killed at each motion of the drag and started again if the point is still
        // outside. There is thus one drag timer at most, and its ticks use the newest place.
        kill_drag_timer();
        if (drag_step(area, x, y)) {
            state.drag_x = x;
            state.drag_y = y;
            state.drag_timer = _ui_timer_start(DRAG_SCROLL_MS, timer_tick, static_cast<intptr_t>(area), TIMER_DRAG);
        }
        // Returning here keeps the link highlight and the motion help out of a drag.
        return 1;
    }
    (void)_ui_help_notify(area, HELP_MOTION);
    if (has_callbacks(area, UI_ACTION_LINK)) {
        std::string name;
        const bool over = link_at(area, position_from_point(area, x, y, true), &name);
        // Works as an edge test: the attribute and the cursor are touched when the pointer enters
        // or leaves a link, not at each motion over it.
        if (over != (int_of(area, ATTR_HIGHLIGHT) != 0)) {
            set_int(area, ATTR_HIGHLIGHT, over ? 1 : 0);
            update_cursor(area);
        }
    }
    return 1;
}

int timer_event(db_handle area, int32_t code)
{
    if (code == TIMER_CARET) {
        area_record* record = area_of(area);
        // A tick that arrives after stop_caret_timer finds the attribute null and changes nothing.
        if (ptr_or_null(area, ATTR_CARET_TIMER) == nullptr || record == nullptr)
            return 0;
        // A repaint draws the whole caret rectangle afresh, so the phase
        // decides whether the caret is drawn: each tick turns it over.
        record->caret_on = !record->caret_on;
        (void)call_row_slot(area_platform().invalidate, area, REDRAW_CARET);
        return 1;
    }
    if (code == TIMER_DRAG) {
        click_state& state = clicks();
        // Covers a tick that comes after the drag has ended or passed to another area.
        if (!state.dragging || state.drag_component != area) {
            state.drag_timer = nullptr;
            return 0;
        }
        // The scrolling goes on while the stored point still lies outside. Once both look-ups
        // agree, the pointer is dropped here, so kill_drag_timer will not touch this timer later.
        if (drag_step(area, state.drag_x, state.drag_y))
            return 1;
        state.drag_timer = nullptr;
        return 0;
    }
    return 0;
}

int right_press(db_handle area, int32_t x, int32_t y)
{
    const point_hit hit = position_from_point(area, x, y, true);
    const int32_t low = std::min(int_of(area, ATTR_CARET_POS), int_of(area, ATTR_SEL_ANCHOR_POS));
    const int32_t high = std::max(int_of(area, ATTR_CARET_POS), int_of(area, ATTR_SEL_ANCHOR_POS));
    // A right click inside the selection keeps it, so that the menu's commands can act on it. Both
    // ends count as inside: with 3 to 8 selected, hits at 3 and 8 keep it and 9 moves the caret.
    if (hit.position < low || hit.position > high)
        place_caret(area, hit.position, false);
    if (_ui_krn_get_popup_menu(area) == DB_HANDLE_ERROR || _ui_dialog_accepts_input(area) == 0) {
        const db_handle menu = popup_menu(area);
        if (menu != DB_HANDLE_ERROR)
            (void)_ui_krn_popup_menu_default(area, menu);
    }
    return 1;
}

int key_event(db_handle area, int32_t code)
{
    if (has_callbacks(area, UI_ACTION_KEY)) {
        // The callback can read the key here. If it stores another code or destroys the area, the
        // key counts as consumed and no editing follows.
        set_int(area, ATTR_KEY_PRESSED, code);
        // When the Key action goes to the trail, the pending Update and Move actions are fired
        // ahead of it, which keeps the trail in order.
        if (_ui_krn_get_trail_output(area, UI_ACTION_KEY) != 0)
            (void)textarea_action_notify(area);
        fire(area, UI_ACTION_KEY);
        if (db_is_key_handle(area) != 1 || int_of(area, ATTR_KEY_PRESSED) != code)
            return 1;
    }
    bool used = false;
    // Skips codes with neither a character nor a key number, such as a modifier pressed alone.
    if ((code & 0xFFFF) != 0 || key_number_of(code) != 0) {
        const bool timer = caret_timer_runs(area);
        stop_caret_timer(area);
        EditingKeyFn* keys = editing_key_step();
        used = keys != nullptr && keys(area, code) != 0;
        // The editing step fires callbacks that may destroy the area, so its attributes must not
        // be read before this test.
        if (db_is_key_handle(area) != 1)
            return 1;
        if (used && int_of(area, ATTR_AUTO_COPY) != 0 && copy_step() != nullptr)
            (void)copy_step()(area);
        // The key may have moved the focus or opened the popup menu, in which case the caret must
        // not start blinking here again. Starting the timer also shows the caret at once.
        if (timer && !popup_menu_up(area) && _ui_get_focus_component() == area) {
            start_caret_timer(area);
            (void)textarea_redraw(area, REDRAW_CARET);
        }
    }
    if (used)
        return 1;
    // A key that editing did not use goes on to the component key input for a read-only area, and
    // to the general key processing for an editable one.
    if (int_of(area, ATTR_EDITABLE) == 0) {
        _ui_component_key_input(area, code);
        return 1;
    }
    (void)_ui_process_key(area, code, 0);
    return 1;
}

int text_input(db_handle area, const char16_t* text)
{
    const bool timer = caret_timer_runs(area);
    stop_caret_timer(area);
    const int inserted = textarea_replace_selection(area, text, 0, TEXTAREA_UNDO_RECORD, 1, 0);
    if (db_is_key_handle(area) != 1)
        return 1;
    if (inserted == 1) {
        if (int_of(area, ATTR_AUTO_COPY) != 0 && copy_step() != nullptr)
            (void)copy_step()(area);
        if (_ui_get_mouse_vanish() != 0 && _ui_krn_trail_is_playing() == 0) {
            (void)_ui_help_notify(area, HELP_RESET);
            (void)call_row_slot(area_platform().attribute_changed, area, ATTR_SHOWN);
        }
    }
    if (timer)
        start_caret_timer(area);
    if (inserted == 1) {
        // The insertion asked for the drawing it needs; the completion
        // and the callbacks ask for theirs.
        (void)complete_value(area);
        // The handle is tested again before each step because the step before it may run
        // callbacks. Completion comes first so that the Input callbacks find the completed text.
        if (db_is_key_handle(area) == 1)
            fire(area, UI_ACTION_INPUT);
        if (db_is_key_handle(area) == 1)
            (void)textarea_redraw(area, REDRAW_CARET);
    }
    return inserted;
}

int focus_in(db_handle area)
{
    // Read before _ui_focus_in, which may make this area the focus component and hide where the
    // focus came from.
    const bool from_elsewhere = _ui_get_focus_component() != area;
    // While the area's own popup menu is up, focus_in and focus_out both leave out the general
    // focus step, so the two stay paired.
    if (!popup_menu_up(area))
        (void)_ui_focus_in(area);
    (void)_ui_help_notify(area, HELP_RESET);
    stop_caret_timer(area);
    if (from_elsewhere && int_of(area, ATTR_AUTO_HIGHLIGHT) != 0) {
        const int32_t gravity = int_of(area, ATTR_GRAVITY);
        const int32_t total = int_of(area, ATTR_VALUE_LENGTH);
        // The first argument is the anchor and the second the caret. Both branches select the
        // whole value, but the caret ends at the end for these two gravities and at the start for
        // the others.
        if (gravity == 7 || gravity == 9)
            textarea_set_selection(area, 0, total);
        else
            textarea_set_selection(area, total, 0);
    }
    if (int_of(area, ATTR_CARET_VISIBLE) != 0 && _ui_dialog_accepts_input(area) == 1) {
        start_caret_timer(area);
        (void)textarea_redraw(area, REDRAW_CARET | REDRAW_TEXT);
    } else {
        (void)textarea_redraw(area, REDRAW_TEXT);
    }
    return _ui_style_part_defined(int_of(area, ATTR_STYLE_ID), frame_part(area), STATE_FOCUSED);
}

int focus_out(db_handle area)
{
    (void)_ui_help_notify(area, HELP_LEAVE);
    stop_caret_timer(area);
    stop_drag(area);
    if (!popup_menu_up(area))
        (void)_ui_focus_out(area);
    (void)textarea_redraw(area, REDRAW_TEXT);
    // The Update action for a changed value fires when the focus leaves. Its callback may destroy
    // the area, hence the test in the return.
    fire(area, UI_ACTION_UPDATE);
    return db_is_key_handle(area) == 1
               ? _ui_style_part_defined(int_of(area, ATTR_STYLE_ID), frame_part(area), STATE_FOCUSED)
               : 0;
}

int crossing(db_handle area, bool enter)
{
    if (enter) {
        set_int(area, ATTR_DISPLAY_FLAGS, 1);
        fire(area, UI_ACTION_ENTER);
        (void)_ui_help_notify(area, HELP_ENTER);
    } else {
        (void)_ui_help_notify(area, HELP_LEAVE);
        // The flag is set before the callbacks run, on entering as on leaving, so they see the new
        // pointer state.
        set_int(area, ATTR_DISPLAY_FLAGS, 0);
        fire(area, UI_ACTION_EXIT);
        // No motion over the area follows an exit, so a highlight left by a link has to be taken
        // off here.
        if (db_is_key_handle(area) == 1 && int_of(area, ATTR_HIGHLIGHT) != 0) {
            set_int(area, ATTR_HIGHLIGHT, 0);
            update_cursor(area);
        }
    }
    if (db_is_key_handle(area) != 1)
        return 0;
    return _ui_style_part_defined(int_of(area, ATTR_STYLE_ID), frame_part(area), STATE_HOT);
}

int32_t input_state(db_handle area)
{
    // textarea_event lets input through for 0 alone. An insensitive area reports 3 whatever its
    // own setting says.
    return sensitive(area) ? int_of(area, ATTR_USER_INPUT) : 3;
}

} // namespace

int32_t click_count()
{
    return clicks().count;
}

EditingKeyFn*& editing_key_step()
{
    // Returned by reference so that the editing module can be plugged in by assignment. It is null
    // until then, which is why callers test it.
    static EditingKeyFn* s_keys = nullptr;
    return s_keys;
}

CopyFn*& copy_step()
{
    static CopyFn* s_copy = nullptr;
    return s_copy;
}

bool caret_timer_runs(db_handle area)
{
    return ptr_or_null(area, ATTR_CARET_TIMER) != nullptr;
}

void start_caret_timer(db_handle area)
{
    // ATTR_CARET_TIMER is the record of whether the timer runs. Starting twice therefore keeps the
    // first timer and leaves none without an owner.
    if (caret_timer_runs(area) || int_of(area, ATTR_CARET_VISIBLE) == 0)
        return;
    const int32_t period = std::max(_ui_get_caret_blink_time(), 1);
    if (area_record* record = area_of(area))
        record->caret_on = true; // shown at once, after a key as at focus
    ui_timer* timer = _ui_timer_start(period, timer_tick, static_cast<intptr_t>(area), TIMER_CARET);
    (void)_ui_attr_modify_ptr(area, ATTR_CARET_TIMER, timer);
}

void stop_caret_timer(db_handle area)
{
    // The attribute is cleared before the kill, so caret_timer_runs already answers no and a late
    // tick is ignored.
    if (auto* timer = static_cast<ui_timer*>(ptr_or_null(area, ATTR_CARET_TIMER))) {
        (void)_ui_attr_modify_ptr(area, ATTR_CARET_TIMER, nullptr);
        (void)_ui_timer_kill(timer);
        // Drawn by inverting its rectangle, the caret goes with a repaint
        // of that rectangle alone.
        (void)call_row_slot(area_platform().invalidate, area, REDRAW_CARET);
    }
}

void stop_drag(db_handle area)
{
    click_state& state = clicks();
    // Unlike end_drag, this copies nothing, and it leaves a drag that belongs to another area
    // alone.
    if (state.drag_component == area) {
        state.dragging = false;
        state.drag_component = DB_HANDLE_ERROR;
        kill_drag_timer();
    }
}

void fire(db_handle area, int32_t action)
{
    if (db_is_key_handle(area) != 1)
        return;
    switch (action) {
    case UI_ACTION_ACTIVATE:
        // A changed value is reported through Update before Activate, so Activate callbacks run
        // after the value has been dealt with.
        fire(area, UI_ACTION_UPDATE);
        if (db_is_key_handle(area) == 1)
            (void)_ui_krn_fire_action(area, UI_ACTION_ACTIVATE);
        return;
    case UI_ACTION_UPDATE:
        if (int_of(area, ATTR_CHANGED) == 0)
            return;
        // Cleared before firing, so that an Update fired again from inside the callback finds
        // nothing to report.
        set_int(area, ATTR_CHANGED, 0);
        if (trail_output(area))
            rebuild_stale_values(area);
        (void)_ui_krn_fire_action_flag(area, UI_ACTION_UPDATE, 1);
        return;
    case UI_ACTION_INPUT:
        set_int(area, ATTR_TEXT_CHANGED, 1);
        // The action also fires without callbacks when the area belongs to a component set or when
        // actions are pushed regardless.
        if (has_callbacks(area, UI_ACTION_INPUT) || _ui_krn_in_component_set(area) == 1 ||
            get_always_push_actions() != 0) {
            if (trail_output(area))
                rebuild_stale_values(area);
            (void)_ui_krn_fire_action(area, UI_ACTION_INPUT);
        }
        // Set after the Input callbacks, so the change stays pending for the next Update even if
        // one of them cleared it.
        if (db_is_key_handle(area) == 1)
            set_int(area, ATTR_CHANGED, 1);
        return;
    case UI_ACTION_MOVE:
        // With these three conditions a move is fired at once. Otherwise, while tracking,
        // ATTR_BANDING notes that the trail is owed a Move, and textarea_action_notify later fires
        // one for the whole run of moves.
        if (trail_output(area) && get_always_push_actions() != 0 && _ui_get_focus_component() == area) {
            (void)_ui_krn_fire_action(area, UI_ACTION_MOVE);
        } else if (int_of(area, ATTR_TRACKING) != 0) {
            if (trail_output(area))
                set_int(area, ATTR_BANDING, 1);
            if (has_callbacks(area, UI_ACTION_MOVE))
                (void)_ui_krn_push_action_simple(area, UI_ACTION_MOVE);
        }
        return;
    case UI_ACTION_LINK:
        (void)_ui_krn_fire_action(area, UI_ACTION_LINK);
        return;
    case UI_ACTION_KEY:
    case UI_ACTION_KEY_DOWN:
    case UI_ACTION_KEY_UP:
        if (has_callbacks(area, action))
            (void)_ui_krn_fire_action_flag(area, action, 1);
        return;
    case UI_ACTION_ENTER:
    case UI_ACTION_EXIT:
        if (has_callbacks(area, action))
            (void)_ui_krn_fire_action(area, action);
        return;
    default:
        // The other actions take the pending change with them, so no separate Update follows.
        set_int(area, ATTR_CHANGED, 0);
        if (trail_output(area))
            rebuild_stale_values(area);
        (void)_ui_krn_fire_action(area, action);
        return;
    }
}

int textarea_action_notify(db_handle area)
{
    fire(area, UI_ACTION_UPDATE);
    // The Update callbacks may have destroyed the area. The banding mark is cleared before the
    // Move fires, so it is written once.
    if (db_is_key_handle(area) == 1 && trail_output(area) && int_of(area, ATTR_BANDING) != 0) {
        set_int(area, ATTR_BANDING, 0);
        (void)_ui_krn_fire_action_flag(area, UI_ACTION_MOVE, 1);
    }
    return 0;
}

int textarea_event(db_handle area, int32_t event, int32_t time, int32_t code, const void* data)
{
    if (db_is_key_handle(area) != 1)
        return 0;
    const bool allowed = input_state(area) == 0;
    // For text input the same pointer holds characters, so it is read as a point just in the cases
    // that carry one.
    const auto* point = static_cast<const ui_point*>(data);
    switch (event) {
    case EVENT_POINTER_ACTIVATION:
        if (!allowed)
            return 0;
        if (_ui_get_focus_component() != area)
            (void)_ui_focus_activate_device(area);
        // One action at most fires here: Focus callbacks take precedence over Arm callbacks.
        if (has_callbacks(area, UI_ACTION_FOCUS))
            fire(area, UI_ACTION_FOCUS);
        else if (has_callbacks(area, UI_ACTION_ARM))
            fire(area, UI_ACTION_ARM);
        return 1;
    case UI_ACTION_ARM:
        (void)_ui_help_notify(area, HELP_PRESS);
        return allowed && point != nullptr ? press(area, time, point->x, point->y, code) : 0;
    case UI_ACTION_DISARM:
    case UI_ACTION_GRAB_REMOVED:
        return allowed ? release(area, event, point != nullptr ? point->x : 0, point != nullptr ? point->y : 0) : 0;
    case UI_ACTION_INPUT:
        return allowed ? text_input(area, static_cast<const char16_t*>(data)) : 0;
    case UI_ACTION_DELAY:
        // Ticks are handled even when input is not allowed, so a timer that is still running can
        // find out for itself whether to end.
        return timer_event(area, code);
    case UI_ACTION_MOVE:
        return point != nullptr ? move(area, point->x, point->y, allowed) : 0;
    case UI_ACTION_R_BUTTON_ARM: {
        // An insensitive area can still offer its popup menu if the attribute asks for it. A
        // sensitive area whose input is blocked cannot.
        const bool may = allowed || (!sensitive(area) && int_of(area, ATTR_POPUP_WHEN_INSEN) != 0);
        return may && point != nullptr ? right_press(area, point->x, point->y) : 0;
    }
    case UI_ACTION_FOCUS_IN:
        return allowed ? focus_in(area) : 0;
    case UI_ACTION_FOCUS_OUT:
        return allowed ? focus_out(area) : 0;
    case UI_ACTION_KEY:
        return allowed ? key_event(area, code) : 0;
    case UI_ACTION_ENTER:
    case UI_ACTION_EXIT:
        return sensitive(area) ? crossing(area, event == UI_ACTION_ENTER) : 0;
    case UI_ACTION_KEY_DOWN:
    case UI_ACTION_KEY_UP:
        if (!allowed)
            return 0;
        set_int(area, ATTR_KEY_PRESSED, code);
        fire(area, event);
        return 1;
    case EVENT_HORZ_BAR:
        return allowed ? scroll_horz(area, 0, 0, code, true) : 0;
    case EVENT_VERT_BAR:
        return allowed ? textarea_scroll_vert(area, 0, 0, code, 1) : 0;
    case EVENT_CARET_SHOWN:
        if (code == 0) {
            stop_caret_timer(area);
            (void)textarea_redraw(area, REDRAW_TEXT);
        } else if (int_of(area, ATTR_CARET_VISIBLE) != 0 && _ui_get_focus_component() == area &&
                   _ui_dialog_accepts_input(area) == 1) {
            start_caret_timer(area);
        }
        return 1;
    case EVENT_READING_ORDER:
        // An unchanged order is left out, which spares the class step for a value already set.
        if (int_of(area, ATTR_READING_ORDER) != code)
            (void)_ui_krn_class_modify(area, ATTR_READING_ORDER, reinterpret_cast<const void*>(static_cast<intptr_t>(code)), 1);
        return 1;
    default:
        return 0;
    }
}

} // namespace textarea
