// This module implements the TextArea's platform level: its frame view
// and text view, their event handlers (each hands a numbered event to the
// dispatcher), the row of ten platform operations by display kind, the
// input method's text-input requests, and the reaction to attribute
// changes.
#include <algorithm>

#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/frames/internal/framed_views.h"
#include "ui/components/text/internal/textarea_internal.h"
#include "ui/components/text/textarea.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_focus.h"
#include "ui/platform/plat_view.h"
#include "ui/platform/plat_wnd.h"

namespace textarea {

namespace {

db_handle area_of_view(const ui_view* view)
{
    return view->component;
}

// The translation changes x and y in place, so it works on a copy and the event keeps the
// coordinates it came with. A null target view goes with it, and the result is what the pointer
// events pass to textarea_event.
ui_point text_point(ui_view* view, const ui_view_event* event)
{
    ui_point point = {event->x, event->y};
    _ui_view_translate_coords(view, nullptr, &point.x, &point.y);
    return point;
}

// Masks the key number out of event->key, leaving shift, ctrl, alt and the bit 0x08000000.
// text_key_up builds a narrower mask without that last bit, because it compares the result with
// alt alone.
int32_t modifiers_of(const ui_view_event* event)
{
    return event->key & (KEY_SHIFT_BIT | KEY_CTRL_BIT | KEY_ALT_BIT | 0x08000000);
}

void apply_cursor(db_handle area)
{
    ui_view* view = text_view(area);
    if (view == nullptr)
        return;
    // A nonzero ATTR_HIGHLIGHT wins over ATTR_CURSOR, whose text may be null. Since sensitivity
    // goes into the choice as well, a change of any of these three attributes has to come back
    // through here.
    const char* cursor = int_of(area, ATTR_HIGHLIGHT) != 0 ? "UI link cursor image" : text_or_null(area, ATTR_CURSOR);
    show_cursor(view, cursor, sensitive(area));
}

// ---- Handlers ---------------------------------------------------------------------------------

int frame_crossing(ui_view* view, void* argument)
{
    const auto* event = static_cast<const ui_view_event*>(argument);
    const db_handle area = area_of_view(view);
    // One handler serves both crossings, and the event type picks the action: anything but an
    // enter counts as an exit.
    const int32_t code = event->type == UI_EVENT_ENTER ? UI_ACTION_ENTER : UI_ACTION_EXIT;
    // A nonzero answer from the dispatcher means the crossing changed something, and only then is
    // the frame repainted.
    if (textarea_event(area, code, event->time, 0, nullptr) != 0)
        _ui_view_invalidate(view, nullptr);
    return 0;
}

// Bound to plain motion and to left drag alike, so the dispatcher gets the same UI_ACTION_MOVE for
// both and has to know from its own state whether a drag is under way.
int text_motion(ui_view* view, void* argument)
{

    const auto* event = static_cast<const ui_view_event*>(argument);
    const ui_point point = text_point(view, event);
    (void)textarea_event(area_of_view(view), UI_ACTION_MOVE, event->time, modifiers_of(event), &point);
    return 0;
}

// The order matters: activation first, then focus, then the grab, and the ARM event last. An area
// that is not sensitive skips the focus step but still grabs and arms.
int text_left_press(ui_view* view, void* argument)
{
    const auto* event = static_cast<const ui_view_event*>(argument);
    const db_handle area = area_of_view(view);
    (void)textarea_event(area, EVENT_POINTER_ACTIVATION, event->time, 0, nullptr);
    // The activation event may have ended the area, so its handle is checked again before any
    // attribute is read or the view is used.
    if (db_is_key_handle(area) != 1)
        return 0;
    if (sensitive(area) && _ui_view_get_focus() != view) {
        (void)_ui_focus_take(area);
        // With ATTR_AUTO_HIGHLIGHT set, the press that brings the focus does nothing more: no grab
        // is taken and no ARM is sent. The release that follows then finds no grab and is dropped
        // by text_left_release.
        if (int_of(area, ATTR_AUTO_HIGHLIGHT) != 0)
            return 0;
    }
    // The grab keeps the drag and the release coming to this view when the pointer leaves it. It
    // also marks the press as armed, which text_left_release and text_focus test.
    _ui_view_grab(view, 1);
    const ui_point point = text_point(view, event);
    (void)textarea_event(area, UI_ACTION_ARM, event->time, modifiers_of(event), &point);
    return 0;
}

int text_left_release(ui_view* view, void* argument)
{
    // Without the grab there was no armed press, or the grab was given up meanwhile, for example
    // on focus loss. Sending DISARM then would answer an ARM that never came or has already been
    // ended.
    if (_ui_view_get_grab() != view)
        return 0;
    const auto* event = static_cast<const ui_view_event*>(argument);
    // Given up before DISARM goes out, so whatever that event sets off already finds the pointer
    // free.
    _ui_view_grab(view, 0);
    const ui_point point = text_point(view, event);
    (void)textarea_event(area_of_view(view), UI_ACTION_DISARM, event->time, modifiers_of(event), &point);
    return 0;
}

// Unlike the left press, this takes no grab, sets the focus straight on the view, and sends its
// ARM event even when the press has just brought the focus.
int text_right_press(ui_view* view, void* argument)
{
    const auto* event = static_cast<const ui_view_event*>(argument);
    const db_handle area = area_of_view(view);
    (void)textarea_event(area, EVENT_POINTER_ACTIVATION, event->time, 0, nullptr);
    // As in the left press, the activation event may have ended the area.
    if (db_is_key_handle(area) != 1)
        return 0;
    if (sensitive(area) && _ui_view_get_focus() != view)
        _ui_view_set_focus(view);
    const ui_point point = text_point(view, event);
    (void)textarea_event(area, UI_ACTION_R_BUTTON_ARM, event->time, modifiers_of(event), &point);
    return 0;
}

int text_cancel(ui_view* view, void* argument)
{
    // Sends the same action as text_focus does when it drops the grab, so the dispatcher ends a
    // drag in one way for both causes.
    const auto* event = static_cast<const ui_view_event*>(argument);
    (void)textarea_event(area_of_view(view), UI_ACTION_GRAB_REMOVED, event->time, 0, nullptr);
    return 0;
}

int text_focus(ui_view* view, void* argument)
{
    const auto* event = static_cast<const ui_view_event*>(argument);
    const db_handle area = area_of_view(view);
    int changed = 0;
    if (event->type == UI_EVENT_FOCUS_IN) {
        changed = textarea_event(area, UI_ACTION_FOCUS_IN, event->time, 0, nullptr);
    } else {
        // Losing the focus in the middle of a drag ends the drag first: the grab goes, then
        // GRAB_REMOVED, then FOCUS_OUT. A later button release finds no grab and sends no DISARM.
        if (_ui_view_get_grab() == view) {
            _ui_view_grab(view, 0);
            (void)textarea_event(area, UI_ACTION_GRAB_REMOVED, event->time, 0, nullptr);
        }
        changed = textarea_event(area, UI_ACTION_FOCUS_OUT, event->time, 0, nullptr);
    }
    // Repaints the frame view only if the dispatcher reported a change and the area outlived the
    // events.
    if (changed != 0 && db_is_key_handle(area) == 1)
        if (ui_view* frame = frame_view(area))
            _ui_view_invalidate(frame, nullptr);
    return 0;
}

int text_key_down(ui_view* view, void* argument)
{
    auto* event = static_cast<ui_view_event*>(argument);
    const db_handle area = area_of_view(view);
    // The count tells a first press from auto-repeat. A count of 1 sends KEY_DOWN and then KEY; a
    // count of 2 or more sends KEY alone, so a held key goes on typing or moving the caret without
    // further KEY_DOWN events.
    if (event->count <= 1)
        (void)textarea_event(area, UI_ACTION_KEY_DOWN, event->time, event->key, nullptr);
    // KEY_DOWN may have ended the area, so KEY is sent only if the handle still holds.
    if (db_is_key_handle(area) == 1)
        (void)textarea_event(area, UI_ACTION_KEY, event->time, event->key, nullptr);
    // The key-down inserted its character already: a used key lets the
    // window drop the character message that follows it.
    if (db_is_key_handle(area) == 1 && int_of(area, ATTR_EDITABLE) != 0)
        event->key = 0;
    return 0;
}

int text_key_up(ui_view* view, void* argument)
{
    const auto* event = static_cast<const ui_view_event*>(argument);
    const db_handle area = area_of_view(view);
    const int32_t modifiers = event->key & (KEY_SHIFT_BIT | KEY_CTRL_BIT | KEY_ALT_BIT);
    // Alt on its own carries no key number, so this is true when the key number is 0 and alt is
    // the only one of the three modifiers set. That case is reported as a KEY before the usual
    // KEY_UP; with shift or ctrl held too, only KEY_UP is sent.
    if (key_number_of(event->key) == 0 && modifiers == KEY_ALT_BIT)
        (void)textarea_event(area, UI_ACTION_KEY, event->time, event->key, nullptr);
    if (db_is_key_handle(area) == 1)
        (void)textarea_event(area, UI_ACTION_KEY_UP, event->time, event->key, nullptr);
    return 0;
}

// Turns the text event's kind into the request number that text_input_request switches on. The
// event is not const because some requests answer through it: 13 writes the selection into
// text.rect, while 16 and 18 set done. The numbers here must stay in step with the cases there.
int text_text(ui_view* view, void* argument)
{
    auto* event = static_cast<ui_view_event*>(argument);
    const db_handle area = area_of_view(view);
    switch (event->text_kind) {
    case UI_TEXT_TYPED:
        return text_input_request(area, 12, event);
    case UI_TEXT_COMPOSED:
        return text_input_request(area, 11, event);
    case UI_TEXT_QUERY_FONT:
        return text_input_request(area, 6, event);
    case UI_TEXT_READING_DIRECTION:
        return text_input_request(area, 7, event);
    case UI_TEXT_LANGUAGE_CHANGED:
        return text_input_request(area, 8, event);
    case UI_TEXT_COMPOSITION_START:
        return text_input_request(area, 9, event);
    case UI_TEXT_COMPOSITION_END:
        return text_input_request(area, 10, event);
    case UI_TEXT_QUERY_SELECTION:
        return text_input_request(area, 13, event);
    case UI_TEXT_SELECT:
        return text_input_request(area, 14, event);
    case UI_TEXT_COMPOSITION_CHANGED:
        return text_input_request(area, 16, event);
    case UI_TEXT_COMPOSITION_RESULT:
        return text_input_request(area, 18, event);
    default:
        return 0;
    }
}

// The table is a function static, built on the first call and kept until the program ends, so the
// address native_create hands to create_framed_views stays valid.
const ui_view_handler_table& frame_handlers()
{
    static const ui_view_handler_table table = view_handlers({
        {UI_EVENT_DRAW, draw_frame_view},
        {UI_EVENT_ENTER, frame_crossing},
        {UI_EVENT_LEAVE, frame_crossing},
    });
    return table;
}

// Motion and left drag share a handler, as do focus in and focus out; those handlers look at the
// event type where the difference matters. This table too lives as long as the program.
const ui_view_handler_table& text_handlers()
{
    static const ui_view_handler_table table = view_handlers({
        {UI_EVENT_DRAW, draw_text_view},
        {UI_EVENT_MOTION, text_motion},
        {UI_EVENT_LEFT_DRAG, text_motion},
        {UI_EVENT_LEFT_PRESS, text_left_press},
        {UI_EVENT_LEFT_RELEASE, text_left_release},
        {UI_EVENT_RIGHT_PRESS, text_right_press},
        {UI_EVENT_CANCEL, text_cancel},
        {UI_EVENT_FOCUS_IN, text_focus},
        {UI_EVENT_FOCUS_OUT, text_focus},
        {UI_EVENT_KEY_DOWN, text_key_down},
        {UI_EVENT_KEY_UP, text_key_up},
        {UI_EVENT_TEXT, text_text},
    });
    return table;
}

// ---- The native row ----------------------------------------------------------------------------

int native_attribute_changed(db_handle area, int32_t attribute);

// Returns -1 if the two views cannot be made and 0 otherwise.
int native_create(db_handle parent, db_handle area)
{
    if (create_framed_views(parent, area, &frame_handlers(), &text_handlers()) != 0)
        return -1;
    // Attribute changes made before the views existed were dropped by native_attribute_changed, so
    // these three are applied now from their current values.
    for (int32_t attribute : {int32_t{ATTR_MOUSE_INPUT}, int32_t{ATTR_EDITABLE}, int32_t{ATTR_CURSOR}})
        (void)native_attribute_changed(area, attribute);
    return 0;
}

int native_attribute_changed(db_handle area, int32_t attribute)
{
    framed_parts* parts = framed_parts_of(area);
    // No parts means the views are not there yet or are gone. The attribute keeps its value, and
    // there is nothing to update on the screen.
    if (parts == nullptr)
        return 0;
    ui_view* frame = parts->views[0];
    ui_view* text = parts->views[1];
    switch (attribute) {
    case ATTR_VISIBLE:
        apply_visible(area, frame);
        return 0;
    // Sensitivity shows in three places, the frame, the text and the cursor image, so all three
    // are refreshed.
    case ATTR_SENSITIVE:
        _ui_view_invalidate(frame, nullptr);
        (void)textarea_redraw(area, REDRAW_TEXT);
        apply_cursor(area);
        return 0;
    case ATTR_CURSOR:
    case ATTR_HIGHLIGHT:
        apply_cursor(area);
        return 0;
    case ATTR_VALUE:
    case ATTR_RICH_VALUE:
        // A new text of the same size moves no view, so nothing else
        // would show it.
        (void)textarea_redraw(area, REDRAW_TEXT);
        return 0;
    case ATTR_EDITABLE:
        // The view takes text input only while the area is editable. native_create runs this once
        // too, so a read-only area starts with it off.
        _ui_view_set_text_input(text, int_of(area, ATTR_EDITABLE) != 0 ? 1 : 0);
        return 0;
    case ATTR_MOUSE_INPUT:
        apply_mouse_input(area, frame);
        return 0;
    case ATTR_SHOWN: {
        const db_handle menu = _ui_top_active_menu();
        // Hides the cursor of the root window only if no menu is active or the active one is this
        // area's own popup menu; under another menu the cursor stays as it is. native_unmanage
        // sets it back.
        if (menu == DB_HANDLE_ERROR || menu == _ui_krn_get_popup_menu(area))
            if (ui_window* window = _ui_view_root_window(text))
                (void)_ui_window_set_cursor_hidden(window, 1);
        return 0;
    }
    default:
        return 0;
    }
}

int native_unmanage(db_handle area)
{
    ui_view* text = text_view(area);
    if (text == nullptr)
        return 0;
    // A grab held by this view is given up here only while a menu grab is in force; otherwise it
    // is left alone.
    if (_ui_get_menu_grab() != 0 && _ui_view_get_grab() == text)
        _ui_view_grab(text, 0);
    // Undoes the hiding done for ATTR_SHOWN. It belongs to the root window, so it would outlast
    // this area if it were left on.
    if (ui_window* window = _ui_view_root_window(text))
        (void)_ui_window_set_cursor_hidden(window, 0);
    return 0;
}

int native_refresh_colors(db_handle area, int32_t)
{
    if (ui_view* frame = frame_view(area))
        _ui_view_invalidate(frame, nullptr);
    return 0;
}

int native_set_focus(db_handle area)
{
    if (ui_view* text = text_view(area))
        _ui_view_set_focus(text);
    return 0;
}

// Answers 0 to refuse an event and 1 to allow it. A null event is allowed, and so is any type not
// listed.
int native_allow_event(db_handle area, void* argument)
{
    const auto* event = static_cast<const ui_view_event*>(argument);
    if (event == nullptr)
        return 1;
    switch (event->type) {
    case UI_EVENT_MIDDLE_PRESS:
    case UI_EVENT_MIDDLE_RELEASE:
        return 0;
    case UI_EVENT_KEY_DOWN:
    case UI_EVENT_KEY_UP:
    case UI_EVENT_TEXT:
        // An editable area answers 0 for keys and text, a read-only one 1.
        return int_of(area, ATTR_EDITABLE) != 0 ? 0 : 1;
    default:
        return 1;
    }
}

int native_invalidate(db_handle area, int32_t flags)
{
    ui_view* text = text_view(area);
    if (text == nullptr)
        return 0;
    // A repaint of the whole text view takes in the changed line and the caret's place, so the
    // narrower flags are not looked at once one of these is set.
    if ((flags & (REDRAW_TEXT | REDRAW_TEXT_ONLY)) != 0) {
        _ui_view_invalidate(text, nullptr);
        return 0;
    }
    if ((flags & REDRAW_LINE) != 0) {
        const area_record* record = area_of(area);
        const int32_t row = record != nullptr ? record->changed_line - int_of(area, ATTR_VERT_SCROLL) : -1;
        const int32_t height = line_height(area);
        // A row that is unknown or out of view, or a line height that is not positive, gives no
        // usable rectangle, so the whole view is repainted. At least one visible line is assumed
        // even if the attribute says 0.
        if (row < 0 || row >= std::max(int_of(area, ATTR_VISIBLE_LINES), 1) || height <= 0) {
            _ui_view_invalidate(text, nullptr);
            return 0;
        }
        const int32_t top = int_of(area, ATTR_INNER_SHADOW) + int_of(area, ATTR_VERT_SPACING);
        // The strip runs across the full view width. With a shadow of 2, a spacing of 1 and a
        // height of 16, row 2 starts at 3 + 2 * 16 = 35.
        const ui_rect line = {0, top + row * height, text->width, height};
        _ui_view_invalidate(text, &line);
    }
    if ((flags & REDRAW_CARET) != 0) {
        ui_rect caret = caret_rect(area);
        _ui_view_set_caret(text, &caret, &caret);
        _ui_view_invalidate(text, &caret);
    }
    return 0;
}

int native_dock_notify(db_handle)
{
    return 0;
}

// Rows 0 to 3 do nothing.
int idle_create(db_handle, db_handle)
{
    return 0;
}
int idle_attribute(db_handle, int32_t)
{
    return 0;
}
int idle_area(db_handle)
{
    return 0;
}
int idle_geometry(db_handle, const ui_rect*, const ui_rect*)
{
    return 0;
}
int idle_flags(db_handle, int32_t)
{
    return 0;
}
// The one idle operation that answers 1: a row that does nothing must not refuse events.
int idle_allow(db_handle, void*)
{
    return 1;
}

// The slots are filled by position, so their order has to match area_platform_row. Several share
// an idle function because their signatures agree, and a swap between those would still compile.
constexpr area_platform_row s_idle_area_row = {idle_create, idle_attribute, idle_area,  idle_area, idle_geometry,
                                               idle_flags,  idle_area,      idle_allow, idle_flags, idle_area};
// Indexed by display kind; only row 4 has working operations, and its slots follow the same order
// as the idle row.
constexpr area_platform_row s_area_rows[] = {
    s_idle_area_row,
    s_idle_area_row,
    s_idle_area_row,
    s_idle_area_row,
    {native_create, native_attribute_changed, native_unmanage, destroy_framed_views, set_framed_geometry,
     native_refresh_colors, native_set_focus, native_allow_event, native_invalidate, native_dock_notify},
};

} // namespace

const area_platform_row& area_platform()
{
    return row_for(s_area_rows, _ui_get_sysdep_row());
}

ui_view* frame_view(db_handle area)
{
    return framed_outer_view(area);
}

ui_view* text_view(db_handle area)
{
    return framed_content_view(area);
}

// An area that is not realized has no view to focus, so the row is not asked and the answer is 0.
int textarea_set_focus(db_handle area)
{
    return is_realized(area) ? call_row_slot(area_platform().set_focus, area) : 0;
}

int textarea_allow_event(db_handle area, void* event)
{
    return call_row_slot(area_platform().allow_event, area, event);
}

// Answers a request by number. Most answers are the return value; some go into the event, and
// text.rect then often holds a text range, with x as the start and y as the length. Several
// requests accept a null event, and an unknown number gives 0.
int text_input_request(db_handle area, int32_t code, ui_view_event* event)
{
    switch (code) {
    case 3:
        return line_height(area);
    case 4:
        return int_of(area, ATTR_FOREGROUND);
    case 5:
        return int_of(area, ATTR_BACKGROUND);
    case 6:
        return int_of(area, ATTR_FONT);
    case 7:
        // The reading direction travels in text.value; without an event it counts as 0.
        return textarea_event(area, EVENT_READING_ORDER, 0, event != nullptr ? event->text.value : 0, nullptr);
    case 8:
        (void)textarea_event(area, EVENT_CARET_SHOWN, 0, 0, nullptr);
        return textarea_event(area, EVENT_CARET_SHOWN, 0, 1, nullptr);
    case 9:
        return textarea_event(area, EVENT_CARET_SHOWN, 0, 0, nullptr);
    case 10:
        return textarea_event(area, EVENT_CARET_SHOWN, 0, 1, nullptr);
    case 11: {
        if (event == nullptr || event->text.chars == nullptr)
            return 0;
        const int32_t redraw = int_of(area, ATTR_REDRAW);
        // Redrawing is held off so that the inserted character and its selection appear in one
        // repaint, not in two steps.
        set_int(area, ATTR_REDRAW, 0);
        (void)textarea_event(area, UI_ACTION_INPUT, 0, 0, event->text.chars);
        // The input event may have ended the area. Then there is no attribute to put back and no
        // text to select.
        if (db_is_key_handle(area) != 1)
            return 0;
        set_int(area, ATTR_REDRAW, redraw);
        // The last composed character shows selected: the caret one back,
        // then extended over it.
        const int32_t caret = int_of(area, ATTR_CARET_POS);
        // With the caret at 5 this selects 4 to 5. At 0 the start is held at 0 and the selection
        // is empty.
        textarea_set_selection(area, std::max(caret - 1, 0), caret);
        (void)textarea_redraw(area, REDRAW_TEXT | REDRAW_CARET);
        return 1;
    }
    case 12:
        return event != nullptr && event->text.chars != nullptr
                   ? textarea_event(area, UI_ACTION_INPUT, 0, 0, event->text.chars)
                   : 0;
    case 13: {
        // Caret and anchor may stand in either order, so they are sorted first. Caret 3 and anchor
        // 8 come back as start 3 and length 5.
        const int32_t low = std::min(int_of(area, ATTR_CARET_POS), int_of(area, ATTR_SEL_ANCHOR_POS));
        const int32_t high = std::max(int_of(area, ATTR_CARET_POS), int_of(area, ATTR_SEL_ANCHOR_POS));
        if (event != nullptr)
            event->text.rect = {low, high - low, 0, 0};
        return 1;
    }
    case 14:
        // The reverse of request 13: start 3 and length 5 select 3 to 8. A negative start or
        // length leaves the selection as it is, yet the answer is still 1.
        if (event != nullptr && event->text.rect.x >= 0 && event->text.rect.y >= 0)
            textarea_set_selection(area, event->text.rect.x, event->text.rect.x + event->text.rect.y);
        return 1;
    // Drops the selection by moving the anchor to the caret, and answers with that position.
    case 15: {
        const int32_t caret = int_of(area, ATTR_CARET_POS);
        textarea_set_selection(area, caret, caret);
        return caret;
    }
    case 16:
    case 18: {
        if (event == nullptr)
            return 0;
        const int32_t redraw = int_of(area, ATTR_REDRAW);
        set_int(area, ATTR_REDRAW, 0);
        const ui_rect range = event->text.rect;
        // Selects the text the composition is to replace. A negative start or length means no
        // range was given, and the input goes to the current selection.
        if (range.x >= 0 && range.y >= 0)
            textarea_set_selection(area, range.x, range.x + range.y);
        // Put back before the input event, unlike request 11, so only the change of selection is
        // held off from the screen.
        set_int(area, ATTR_REDRAW, redraw);
        // No text takes the range away: a composition that shrank.
        const char16_t* chars = event->composition != nullptr ? event->composition : event->chars;
        if (chars[0] == 0 && (range.x < 0 || range.y <= 0))
            return 0;
        const int inserted = textarea_event(area, UI_ACTION_INPUT, 0, 0, chars);
        // The event is marked done only if the dispatcher took the input; otherwise the caller can
        // still handle it.
        if (inserted > 0)
            event->done = 1;
        return inserted;
    }
    case 19:
        // The failure value is -1 because 0 is a valid text position.
        if (event == nullptr)
            return -1;
        return position_from_point(area, event->x, event->y, true).position;
    case 20:
        if (event == nullptr)
            return 0;
        // The rectangle is read as start and length and then overwritten with the area that this
        // range covers.
        event->text.rect = range_rect(area, event->text.rect.x, event->text.rect.x + event->text.rect.y);
        return 1;
    default:
        return 0;
    }
}

} // namespace textarea
