// This module implements popup help: the state machine with its delays,
// the Help action, building, measuring and placing the popup text, the
// status-line text, the driver rows, and the help tag.
#include "ui/loop/loop_help.h"

#include <cstring>
#include <initializer_list>

#include "coretools/services/ct_strdup.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/gfx_ftext.h"
#include "ui/graphics/gfx_label.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/internal/loop_help_driver.h"
#include "ui/loop/internal/loop_support.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_global.h"
#include "ui/platform/plat_cursors.h"
#include "ui/platform/plat_timer.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

namespace {

// Pointer events and the delay timers go through _ui_help_notify to handlers that share s_help.
// Entering a component reads its help type and delays and starts the delay timer. When that runs
// out, the Help action runs first, so its callbacks can still change the text; then build_and_show
// measures and places the text and calls the driver row. Leaving a shown popup opens a reset
// period in which the next component's popup comes almost at once. s_popup mirrors part of the
// state for outside readers and must change with it.
enum : int32_t {
    ATTR_HELP_TIMER_UNUSED = 26,
    ATTR_HELP_TAG = 89,
    ATTR_SHADOW = 146,
    ATTR_HELP_X = 153,
    ATTR_HELP_Y = 154,
    ATTR_NAKED_WINDOW = 161,
    ATTR_ACTIVATE_COMMAND = 262,
    ATTR_SELECT_COMMAND = 273,
    ATTR_DISARM_COMMAND = 306,
    ATTR_UPDATE_COMMAND = 421,
    ATTR_EXT_ACTIVATE_COMMAND = 114,
    ATTR_STYLE_ID = 520,
    ATTR_HELP_TEXT_ALIGNMENT = 545,
    ATTR_HELP_TEXT_COLUMNS = 546,
    ATTR_SUB_COMP_COPY = 781,
    ATTR_WIDTH = 70,
    ATTR_HEIGHT = 71,
};

// Invoked after status_component has been set or cleared, so its callbacks can ask
// _ui_help_get_current which component is meant.
constexpr int32_t HELP_GLOBAL_ACTION = 45;
constexpr int32_t POPUP_HELP_PART = 194;
constexpr int32_t POPUP_HELP_FONT = 2;
constexpr int32_t QUICK_DELAY = 50;
constexpr int32_t UNSET_POSITION = -32768;
constexpr int32_t CURSOR_EXTENT_FALLBACK = 21;
constexpr int32_t BELOW_MARGIN = 16;
constexpr int32_t OP_GET_COMP_SCREEN_POS = 2005;
constexpr uint32_t RICH_TEXT_FLAGS = 0x20100;
constexpr uint32_t PLAIN_TEXT_FLAGS = 0x20020;

// The state of the machine.
struct help_state {
    int32_t enabled = 1;
    int32_t show_names = 0;
    int32_t keep_source_labels = 0;
    const char16_t* tooltip = nullptr;    // the override text, not owned
    db_handle current = DB_HANDLE_ERROR;  // the current component
    int32_t type = 3;                     // its help type, timer and reset
    int32_t timer = 1000;
    int32_t reset = 500;
    bool suppressed = false;
    // Already true while the 50 ms show timer is pending, and also when there was no text to show;
    // while true, motion does not start the delay again.
    bool popup_shown = false;
    bool status_shown = false;
    bool quick = false;
    bool string_id_shown = false;
    bool in_help_action = false;
    // Serves two periods: the wait before a popup and, while quick is set, the reset period after
    // one.
    ui_timer* delay = nullptr;
    ui_timer* show = nullptr;
    ui_timer* string_id = nullptr;
    db_handle status_component = DB_HANDLE_ERROR; // the current status-line component
};

help_state s_help;
// The text is a separate copy, freed when the next popup is built or on reset, independent of the
// content the driver draws.
ui_help_popup s_popup = {0, DB_HANDLE_ERROR, nullptr, {0, 0}, {0, 0, 0, 0}, UI_HELP_SHOW_BELOW, 0};
UiStatusHelpFn* s_status_hook = nullptr;

// ---- Driver rows ---------------------------------------------------------------------------------

int row_zero()
{
    return 0;
}
int row_refuse()
{
    return -1;
}
int show_zero(db_handle, uint32_t, int32_t, uint32_t, const ui_rect*, int32_t)
{
    return 0;
}
int show_refuse(db_handle, uint32_t, int32_t, uint32_t, const ui_rect*, int32_t)
{
    return -1;
}
int hide_zero(int32_t)
{
    return 0;
}
int hide_refuse(int32_t)
{
    return -1;
}

const ui_help_driver kNoGraphicsRow = {row_zero, row_zero, show_zero, hide_zero};
// Show answers -1, so after a direct build the popup is not counted as shown and later motion
// starts the delay again.
const ui_help_driver kRefusingRow = {row_refuse, row_refuse, show_refuse, hide_refuse};
const ui_help_driver kWindowsRow = {_uint_help_open, _uint_help_close, _uint_help_show, _uint_help_hide};

const ui_help_driver& driver()
{
    return *_ui_help_driver(_ui_get_sysdep_row());
}

// ---- Timers ---------------------------------------------------------------------------------------

void kill(ui_timer** timer)
{
    // The pointer is cleared with the timer, so a second kill does nothing and null means that no
    // timer is pending.
    if (*timer != nullptr)
        (void)_ui_timer_kill(*timer);
    *timer = nullptr;
}

// Uses the component current at the firing, not the one the timer was started for. After a leave
// that is DB_HANDLE_ERROR, which skips the component checks of notify and lets the reset period
// end.
int delay_fired(intptr_t, intptr_t)
{
    (void)uiloop::_ui_help_notify(s_help.current, UI_HELP_DELAY_FIRED);
    return 0;
}

int string_id_fired(intptr_t, intptr_t)
{
    (void)uiloop::_ui_help_notify(s_help.current, UI_HELP_STRING_ID_FIRED);
    return 0;
}

int build_and_show(db_handle component, int immediate);

// Second half of a quick show. show_popup has already reported success, so a failed build goes
// back as an event that clears the shown flags.
int show_fired(intptr_t component, intptr_t)
{
    s_help.show = nullptr;
    const auto target = static_cast<db_handle>(component);
    if (build_and_show(target, 1) != 0)
        (void)uiloop::_ui_help_notify(target, UI_HELP_SHOW_FAILED);
    return 0;
}

void restart_delay(int32_t milliseconds)
{
    kill(&s_help.delay);
    s_help.delay = _ui_timer_start(milliseconds, delay_fired, 0, 0);
}

// ---- Sources and texts ---------------------------------------------------------------------------

db_handle sub_comp_copy(db_handle component)
{
    const auto copy = static_cast<db_handle>(
        _ui_loop_int_attr(component, ATTR_SUB_COMP_COPY, static_cast<int32_t>(DB_HANDLE_ERROR)));
    return _ui_loop_live(copy) ? copy : DB_HANDLE_ERROR;
}

// Finds the component whose attributes and Help action govern the help. A live copy wins.
// Otherwise, if the component or an ancestor has HelpText, the answer is the nearest component,
// counted from the given one, that is not a sub-component.
db_handle help_source(db_handle component)
{
    const db_handle copy = sub_comp_copy(component);
    if (_ui_loop_live(copy))
        return copy;
    for (db_handle at = component; _ui_loop_live(at); at = db_parent_key(at)) {
        if (_ui_krn_has_attr(at, UI_ATTR_HELP_TEXT) == 0)
            continue;
        // With HelpText on a panel and a sub-component inside a field of that panel, the
        // sub-component gives the field, not the panel.
        for (db_handle owner = component; _ui_loop_live(owner); owner = db_parent_key(owner)) {
            if (_ui_krn_is_sub_component(owner) == 0)
                return owner;
        }
        break;
    }
    return component;
}

// The help text (a new string the caller frees, null for none).
char16_t* help_text(db_handle component)
{
    (void)_ui_krn_inquire_notify(component, UI_ATTR_HELP_TEXT);
    const char16_t* text = s_help.tooltip;
    if (text == nullptr && _ui_krn_has_attr(component, UI_ATTR_HELP_TEXT) != 0)
        text = static_cast<const char16_t*>(_ui_attr_retrieve_ptr(component, UI_ATTR_HELP_TEXT));
    // An empty override also hides the component's own text: it is not null, so the attribute was
    // not read.
    if (text == nullptr || text[0] == u'\0')
        return nullptr;
    return wcstr_dup(text);
}

// The text with the "<device><component>" prefix when names are shown.
char16_t* shown_text(db_handle component)
{
    char16_t* text = help_text(component);
    if (s_help.show_names == 0)
        return text;
    // The text may be null here: with names shown, a component without help text still gets a
    // popup holding only the prefix.
    char prefix[512];
    char device_name[256] = {};
    btk_snprintf(prefix, sizeof prefix, "<%s><%s>", _ui_krn_get_device_name(component, device_name),
                 _ui_loop_name_of(component));
    size_t prefix_length = std::strlen(prefix);
    size_t text_length = 0;
    while (text != nullptr && text[text_length] != u'\0')
        ++text_length;
    auto* joined = static_cast<char16_t*>(getmem((prefix_length + text_length + 1) * sizeof(char16_t)));
    if (joined != nullptr) {
        // The cast through unsigned char keeps bytes above 127 from becoming large sign-extended
        // values.
        for (size_t i = 0; i < prefix_length; ++i)
            joined[i] = static_cast<unsigned char>(prefix[i]);
        for (size_t i = 0; i < text_length; ++i)
            joined[prefix_length + i] = text[i];
        joined[prefix_length + text_length] = u'\0';
    }
    freemem(text);
    return joined;
}

bool in_popup_menu(db_handle component)
{
    db_handle menu = DB_HANDLE_ERROR;
    return _ui_krn_in_menu(component, &menu) == 1 && _ui_krn_in_popup(component) != 0;
}

// Runs the Help callbacks before a popup is built, so that text they set is the text shown.
void run_help_action()
{
    if (s_help.in_help_action || !_ui_loop_live(s_help.current))
        return;
    const db_handle source = help_source(s_help.current);
    if (_ui_krn_action_is_set(source, UI_ACTION_HELP) != 1)
        return;
    // While this is set, an item change caused by a callback does not rebuild the popup, and a
    // nested call returns at once; otherwise item_changed and the callbacks could call each other
    // endlessly.
    s_help.in_help_action = true;
    (void)_ui_krn_process_action(source, UI_ACTION_HELP);
    s_help.in_help_action = false;
}

void hide_popup()
{
    (void)driver().hide(0);
    s_help.popup_shown = false;
    s_popup.shown = 0;
}

// ---- Status line ------------------------------------------------------------------------------------

void status_show(db_handle component)
{
    const db_handle source = help_source(component);
    s_help.status_component = _ui_krn_is_sub_component(source) != 0 ? _ui_krn_get_owner(component) : source;
    (void)_ui_krn_global_invoke_action(HELP_GLOBAL_ACTION);
    // Read after the global action, so a text changed by its callbacks is the one that reaches the
    // hook.
    char16_t* text = shown_text(component);
    if (text != nullptr) {
        char device_name[256] = {};
        _ui_show_status_help(text, _ui_krn_get_device_name(component, device_name));
    }
    freemem(text);
}

void status_clear(db_handle component)
{
    // Cleared before the global action, so its callbacks get -1 from _ui_help_get_current.
    s_help.status_component = DB_HANDLE_ERROR;
    (void)_ui_krn_global_invoke_action(HELP_GLOBAL_ACTION);
    if (_ui_loop_live(component)) {
        char device_name[256] = {};
        _ui_show_status_help(u"", _ui_krn_get_device_name(component, device_name));
    }
}

// Types 0 and from 4 up give only the popup, 1 only the status line, 2 both; 3 and negative values
// give neither.
bool gives_popup(int32_t type)
{
    return type == 0 || type == 2 || type >= 4;
}

bool gives_status(int32_t type)
{
    return type == 1 || type == 2;
}

// ---- Building and placing -------------------------------------------------------------------------

bool screen_position(db_handle component, int32_t* x, int32_t* y)
{
    int32_t px = 0;
    int32_t py = 0;
    const ui_attr_slot out[] = {static_cast<int64_t>(reinterpret_cast<intptr_t>(&px)),
                                static_cast<int64_t>(reinterpret_cast<intptr_t>(&py)), 0};
    if (_ui_krn_class_do_operation(component, OP_GET_COMP_SCREEN_POS, const_cast<ui_attr_slot*>(out)) != 0)
        return false;
    *x = px;
    *y = py;
    return true;
}

// Step 8: the top-left and the placement of a popup of the size.
void place(db_handle component, db_handle source, const ui_size& size, ui_point* at, int32_t* placement)
{
    ui_point reference{0, 0};
    int32_t reference_height = 0;
    const int32_t help_x = _ui_loop_int_attr(source, ATTR_HELP_X, UNSET_POSITION);
    const int32_t help_y = _ui_loop_int_attr(source, ATTR_HELP_Y, UNSET_POSITION);
    int32_t cx = 0;
    int32_t cy = 0;
    // Both offsets must be given and the component's position known. With the component at 300,
    // 200 and offsets 10, 30 the popup starts at 310, 230.
    if (help_x != UNSET_POSITION && help_y != UNSET_POSITION && screen_position(component, &cx, &cy)) {
        *at = {cx + help_x, cy + help_y};
        reference = *at;
        reference_height = at->y;
    } else {
        (void)_ui_krn_cursor_get_pos(&reference);
        const int32_t kind = _ui_krn_get_class_id(source);
        int32_t sx = 0;
        int32_t sy = 0;
        // Centred under the box: at x 100 with width 200, a popup 80 wide starts at 100 + 60 =
        // 160. reference_height is the box's top edge, so a popup moved above clears the whole
        // box.
        if ((kind == KRN_CLASS_INPUT_PANEL || kind == KRN_CLASS_SPIN_BOX) && screen_position(source, &sx, &sy)) {
            *at = {sx + (_ui_loop_int_attr(source, ATTR_WIDTH, 0) - size.width) / 2,
                   sy + _ui_loop_int_attr(source, ATTR_HEIGHT, 0) + 1};
            reference_height = sy;
        } else {
            // Below the pointer's shape; a shape that cannot be measured
            // (no graphics, no readable mask) leaves a fixed gap.
            int32_t below = 0;
            _ui_cursor_get_extents(nullptr, nullptr, nullptr, &below);
            *at = {reference.x, reference.y + (below > 0 ? below : CURSOR_EXTENT_FALLBACK)};
            reference_height = reference.y;
        }
    }
    ui_rect monitor{};
    ui_rect work{};
    (void)_ui_monitor_of_point(reference.x, reference.y, &monitor, &work, nullptr, nullptr);
    // An empty work area leaves the position alone. The left clamp comes last, so a popup wider
    // than the work area keeps its left edge visible.
    if (work.width > 0) {
        if (at->x > work.x + work.width - size.width)
            at->x = work.x + work.width - size.width;
        if (at->x < work.x)
            at->x = work.x;
    }
    *placement = UI_HELP_SHOW_BELOW;
    // With a work area from 0 to 1040, a popup 30 high at y 1020 needs 1020 + 30 + 16 = 1066 and
    // does not fit. For a pointer at y 1000 it moves to 1000 - 30 - 1 = 969.
    if (work.height > 0 && at->y + size.height + BELOW_MARGIN > work.y + work.height) {
        at->y = reference_height - size.height - 1;
        if (at->y < work.y)
            at->y = work.y;
        if (at->y > work.y + work.height - size.height)
            at->y = work.y + work.height - size.height;
        *placement = UI_HELP_SHOW_ABOVE;
    }
}

// Matches only this exact upper-case prefix. A shorter text fails at its terminator, so nothing is
// read past its end.
bool is_html(const char16_t* text)
{
    const char16_t tag[] = u"<HTML>";
    for (size_t i = 0; tag[i] != u'\0'; ++i) {
        if (text[i] != tag[i])
            return false;
    }
    return true;
}

// Returns 0 also for a dead component or no text, and the caller then counts the popup as shown.
// Nonzero means that wrapping, measuring or the driver failed, or that the size was empty.
int build_and_show(db_handle component, int immediate)
{
    if (!_ui_loop_live(component))
        return 0;
    char16_t* text = shown_text(component);
    if (text == nullptr)
        return 0;
    const db_handle source = help_source(component);
    ui_help_content& content = _ui_help_content();
    _ui_help_content_free();
    content.format = ui_text_format{};
    content.format.style = static_cast<uint32_t>(_ui_loop_int_attr(source, ATTR_STYLE_ID, 0));
    content.format.style_part = POPUP_HELP_PART;
    content.format.part_state = _ui_use_overlay_plane() != 0 ? 7u : 0u;
    content.format.caret_index = -1;
    if (_ui_krn_has_attr(source, UI_ATTR_SYMBOL_NAMES) != 0)
        (void)_ui_text_get_symbols(source, &content.format);
    content.font = _ui_krn_logical_font(POPUP_HELP_FONT);
    content.flags = _ui_loop_int_attr(source, UI_ATTR_RICH_TEXT, 0) == 2 ? RICH_TEXT_FLAGS : PLAIN_TEXT_FLAGS;
    const int32_t columns = _ui_loop_int_attr(source, ATTR_HELP_TEXT_COLUMNS, 0);
    // Zero means no limit. With 40 columns and a character width of 6 pixels the limit is 240.
    const int32_t limit = columns >= 1 ? columns * _ui_font_get_char_width(content.font) : 0;
    ui_size size{0, 0};
    int measured = -1;
    content.html = is_html(text);
    if (content.html) {
        // Goes in as the width on offer and comes back as the measured size.
        size.width = limit > 0 ? limit : 65535;
        measured = _ui_ftext_engine_measure(text, &content.format, static_cast<int32_t>(content.flags), content.font,
                                            &size);
        if (limit > 0 && size.width > limit)
            size.width = limit;
        content.text = text;
    } else {
        content.text = limit > 0 ? _ui_ftext_wrap(text, &content.format, static_cast<int32_t>(content.flags),
                                                  content.font, limit)
                                 : text;
        // Without a limit both pointers are the same string, which content.text now owns. If
        // wrapping gives null, measured stays -1 and the build fails below.
        if (content.text != text)
            freemem(text);
        if (content.text != nullptr)
            measured = _ui_ftext_measure(content.text, &content.format, static_cast<int32_t>(content.flags),
                                         content.font, &size);
    }
    freemem(s_popup.text);
    s_popup.text = content.text != nullptr ? wcstr_dup(content.text) : nullptr;
    s_popup.size = size;
    s_popup.wrap_width = limit;
    if (measured != 0 || size.width < 1 || size.height < 1)
        return -1;
    // Left, top, right, bottom.
    int32_t margins[4] = {};
    (void)_ui_style_query_content_margins(static_cast<int32_t>(content.format.style), POPUP_HELP_PART, margins);
    // A text of 80 by 13 with margins 3, 1, 3, 1 gives a window of 80 + 3 + 3 + 2 = 88 by 13 + 1 +
    // 1 + 1 = 16, with the text starting at 4, 1.
    const ui_size outer{size.width + margins[0] + margins[2] + 2, size.height + margins[1] + margins[3] + 1};
    content.offset = {1 + margins[0], margins[1]};
    content.alignment = _ui_loop_int_attr(source, ATTR_HELP_TEXT_ALIGNMENT, 0);
    ui_point at{0, 0};
    int32_t placement = UI_HELP_SHOW_BELOW;
    place(component, source, outer, &at, &placement);
    const ui_rect rect{at.x, at.y, outer.width, outer.height};
    s_popup.rect = rect;
    s_popup.placement = placement;
    // A popup from the show timer appears at once; otherwise the placement is the kind, from which
    // the driver picks its animation.
    return driver().show(source, content.format.style, POPUP_HELP_PART, content.format.part_state, &rect,
                         immediate != 0 ? UI_HELP_SHOW_NOW : placement);
}

// Dropping the earlier timer keeps at most one show pending. A quick show returns 0 before
// anything is built.
int show_popup(db_handle component, bool quick)
{
    kill(&s_help.show);
    if (!quick)
        return build_and_show(component, 0);
    s_help.show = _ui_timer_start(QUICK_DELAY, show_fired, static_cast<intptr_t>(component), 0);
    return 0;
}

void set_shown(bool shown)
{
    s_help.popup_shown = shown;
    s_popup.shown = shown ? 1 : 0;
}

// ---- Kinds ----------------------------------------------------------------------------------------

void enter_or_move(db_handle component, int32_t kind)
{
    // An enter event takes up even the current component again; motion does so only when the
    // component differs or the current one is gone. Other motion goes straight to the delay
    // restart at the end.
    if (_ui_loop_live(component) && (kind == UI_HELP_ENTER || !_ui_loop_live(s_help.current) || component != s_help.current)) {
        s_help.current = component;
        s_popup.current = component;
        s_help.suppressed = false;
        s_help.type = _ui_krn_help_type(component);
        s_help.timer = _ui_krn_help_timer(component);
        s_help.reset = _ui_krn_help_reset(component);
        // While a trail plays, popups are held back but the status line stays: type 0 becomes 3
        // and type 2 becomes 1.
        if (_ui_krn_trail_is_playing() != 0) {
            if (s_help.type == 0)
                s_help.type = 3;
            else if (s_help.type == 2)
                s_help.type = 1;
        }
        // This timer runs for twice the help delay, so a delay of 1000 ms gives 2000. The old one
        // is killed first so that it cannot fire early for the new component.
        if (kind == UI_HELP_ENTER && _ui_res_id_display_mode() != 0) {
            kill(&s_help.string_id);
            s_help.string_id = _ui_timer_start(s_help.timer * 2, string_id_fired, 0, 0);
            s_help.string_id_shown = false;
        }
        if (!gives_popup(s_help.type) || in_popup_menu(component)) {
            s_help.suppressed = true;
        } else {
            // No leave event came between the two components, so the popup is still up; this
            // counts as quick too.
            if (s_help.popup_shown) {
                hide_popup();
                s_help.quick = true;
            }
            if (s_help.quick) {
                kill(&s_help.delay);
                run_help_action();
                set_shown(show_popup(s_help.current, true) == 0);
                s_help.quick = false;
            }
        }
        if (gives_status(s_help.type)) {
            status_show(s_help.current);
            s_help.status_shown = true;
        }
    }
    // Each motion restarts the wait, so the popup comes only after the pointer has rested for the
    // full delay.
    if (_ui_loop_live(s_help.current) && !s_help.popup_shown && !s_help.suppressed)
        restart_delay(s_help.timer);
}

// If a popup was up, the delay timer starts again with the reset time, and until it runs out quick
// gives the next component its help early. The current component is cleared last because
// status_clear needs it for the device name.
void leave()
{
    if (!_ui_loop_live(s_help.current) && s_help.current == DB_HANDLE_ERROR)
        return;
    kill(&s_help.delay);
    kill(&s_help.string_id);
    if (s_help.status_shown) {
        status_clear(s_help.current);
        s_help.status_shown = false;
    }
    if (s_help.popup_shown) {
        hide_popup();
        s_help.quick = true;
        restart_delay(s_help.reset);
    }
    s_help.suppressed = true;
    s_help.current = DB_HANDLE_ERROR;
    s_popup.current = DB_HANDLE_ERROR;
}

// A press takes popup and status text away but does not suppress the help: the next motion starts
// the delay again, unless keep holds popup_shown true.
void press()
{
    if (s_help.current == DB_HANDLE_ERROR)
        return;
    // For such a naked window the shown flags stay true although the popup is hidden, so motion
    // starts no new delay.
    const bool keep = _ui_loop_live(s_help.current) && _ui_krn_get_class_id(s_help.current) == KRN_CLASS_NAKED_WINDOW &&
                      _ui_attr_retrieve_ptr(s_help.current, ATTR_NAKED_WINDOW) != nullptr;
    kill(&s_help.delay);
    if (s_help.status_shown)
        status_clear(s_help.current);
    s_help.status_shown = keep;
    if (s_help.popup_shown)
        hide_popup();
    set_shown(keep);
    s_help.quick = false;
}

// Unlike leave, this keeps the component current and begins no reset period. Help stays suppressed
// until a component is taken up anew, so motion over the same one brings nothing.
void end(db_handle component)
{
    if (component != s_help.current)
        return;
    kill(&s_help.string_id);
    kill(&s_help.delay);
    if (s_help.status_shown) {
        status_clear(s_help.current);
        s_help.status_shown = false;
    }
    if (s_help.popup_shown)
        hide_popup();
    s_help.suppressed = true;
}

void delay_ran_out()
{
    if (s_help.delay == nullptr)
        return;
    s_help.delay = nullptr;
    // The reset period ended without a new popup, so the next one waits for its full delay again.
    if (s_help.quick) {
        s_help.quick = false;
        return;
    }
    if (!s_help.popup_shown && _ui_loop_live(s_help.current)) {
        run_help_action();
        set_shown(show_popup(s_help.current, false) == 0);
    }
}

// A shown popup is rebuilt through the short show timer, so of several quick changes only the last
// is built. The status line follows at once.
void item_changed(db_handle component)
{
    if (component != s_help.current)
        return;
    if (!s_help.in_help_action && s_help.popup_shown) {
        hide_popup();
        run_help_action();
        set_shown(show_popup(s_help.current, true) == 0);
    }
    if (gives_status(s_help.type))
        status_show(s_help.current);
}

// Shows the string id at most once after each enter event, and only for a text that opens with a
// square bracket.
void string_id_ran_out()
{
    s_help.string_id = nullptr;
    if (s_help.string_id_shown || !_ui_loop_live(s_help.current))
        return;
    char16_t* text = help_text(s_help.current);
    if (text != nullptr && text[0] == u'[') {
        (void)_ui_res_show_string_id(text);
        s_help.string_id_shown = true;
    }
    freemem(text);
}

} // namespace

const ui_help_driver* _ui_help_driver(int32_t row)
{
    switch (row) {
    case UI_SYSDEP_ROW_NONE:
        return &kNoGraphicsRow;
    case UI_SYSDEP_ROW_NATIVE:
        return &kWindowsRow;
    default:
        return &kRefusingRow;
    }
}

int uiloop::_ui_help_notify(db_handle component, int32_t event)
{
    // DB_HANDLE_ERROR and dead handles skip these checks, so leave and timer events can still tidy
    // up after a component that is gone.
    if (component != DB_HANDLE_ERROR && _ui_loop_live(component)) {
        // From here on the handlers work on the live copy, if there is one; without it the owner
        // must be live. A live shadow component ends the event here.
        const db_handle copy = sub_comp_copy(component);
        const db_handle checked = _ui_loop_live(copy) ? copy : _ui_krn_get_owner(component);
        if (_ui_loop_live(copy))
            component = copy;
        const auto shadow = static_cast<db_handle>(_ui_loop_int_attr(
            _ui_loop_live(copy) ? copy : component, ATTR_SHADOW, static_cast<int32_t>(DB_HANDLE_ERROR)));
        if (!_ui_loop_live(checked) || _ui_loop_live(shadow))
            return 0;
    }
    if (s_help.enabled == 0)
        return 0;
    switch (event) {
    case UI_HELP_ENTER:
    case UI_HELP_MOTION:
        enter_or_move(component, event);
        break;
    case UI_HELP_LEAVE:
        leave();
        break;
    case UI_HELP_PRESS:
        press();
        break;
    case UI_HELP_END:
        end(component);
        break;
    case UI_HELP_DELAY_FIRED:
        delay_ran_out();
        break;
    case UI_HELP_ITEM_CHANGED:
        item_changed(component);
        break;
    case UI_HELP_STRING_ID_FIRED:
        string_id_ran_out();
        break;
    case UI_HELP_SHOW_FAILED:
        set_shown(false);
        break;
    default:
        break;
    }
    return 0;
}

int _ui_help_open()
{
    return driver().open();
}

int _ui_help_close()
{
    _ui_help_content_free();
    return driver().close();
}

int32_t _ui_help_get_enabled()
{
    return s_help.enabled;
}

void _ui_help_set_enabled(int32_t on)
{
    s_help.enabled = on != 0 ? 1 : 0;
}

int32_t _ui_help_get_show_names()
{
    return s_help.show_names;
}

void _ui_help_set_show_names(int32_t on)
{
    s_help.show_names = on != 0 ? 1 : 0;
}

int32_t _ui_help_get_keep_source_labels()
{
    return s_help.keep_source_labels;
}

void _ui_help_set_keep_source_labels(int32_t on)
{
    s_help.keep_source_labels = on != 0 ? 1 : 0;
}

int _ui_help_get_current(const char** device, const char** component)
{
    const db_handle current = s_help.status_component;
    if (!_ui_loop_live(current)) {
        *device = nullptr;
        *component = nullptr;
        return -1;
    }
    *device = _ui_loop_name_of(_ui_krn_get_device(current));
    *component = _ui_loop_name_of(current);
    return 0;
}

const char16_t* _ui_help_set_tooltip_text(const char16_t* text)
{
    const char16_t* previous = s_help.tooltip;
    // Takes effect when the next text is built; a popup already shown does not change. The string
    // must stay alive while set, and the result lets the caller put the previous one back.
    s_help.tooltip = text;
    return previous;
}

// Tries the component's commands, then the help tag of the component or an ancestor below the
// device, then the device's resource name. The result can be 0 with a null tag, so callers must
// test the tag.
int _ui_help_get_helptag(db_handle component, char** tag)
{
    *tag = nullptr;
    const db_handle device = _ui_krn_get_device(component);
    if (!_ui_loop_live(device))
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to get device of component\n", "_ui_help_get_helptag");
    // The first command found in this order wins; an activate command named save gives save@CMD
    // even when an update command is set too.
    for (int32_t attribute : {ATTR_ACTIVATE_COMMAND, ATTR_SELECT_COMMAND, ATTR_UPDATE_COMMAND,
                              ATTR_EXT_ACTIVATE_COMMAND, ATTR_DISARM_COMMAND}) {
        void* command = _ui_krn_has_attr(component, attribute) != 0 ? _ui_attr_retrieve_ptr(component, attribute)
                                                                      : nullptr;
        if (command == nullptr)
            continue;
        char text[512];
        btk_snprintf(text, sizeof text, "%s@CMD", _uicmd_command_name(command));
        *tag = cstr_dup(text);
        return 0;
    }
    db_handle at = component;
    for (; _ui_loop_live(at) && at != device; at = _ui_krn_get_parent(at)) {
        if (_ui_krn_has_attr(at, ATTR_HELP_TAG) == 0)
            continue;
        const auto* found = static_cast<const char*>(_ui_attr_retrieve_ptr(at, ATTR_HELP_TAG));
        if (found != nullptr && found[0] != '\0') {
            *tag = cstr_dup(found);
            return 0;
        }
    }
    // The resource name is used only when the walk reached the device; if the chain ended
    // elsewhere, the tag stays null.
    if (at != device || !_ui_loop_live(device))
        return 0;
    const db_handle resource = _ui_krn_get_resource_device(_ui_krn_get_resource(device));
    if (!_ui_loop_live(resource)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to get resource name of device", "_ui_help_get_helptag");
        return -1;
    }
    char text[512];
    btk_snprintf(text, sizeof text, "%s@DLG", db_key_name(resource));
    *tag = cstr_dup(text);
    return 0;
}

void _ui_set_status_help_hook(UiStatusHelpFn* hook)
{
    s_status_hook = hook;
}

void _ui_show_status_help(const char16_t* text, const char* device)
{
    if (s_status_hook != nullptr)
        s_status_hook(text, device);
}

const ui_help_popup* _ui_help_popup_state()
{
    return &s_popup;
}

// Also not null during the reset period, so a running timer does not prove that a popup is due.
void* _ui_help_delay_timer()
{
    return s_help.delay;
}

void* _ui_help_show_timer()
{
    return s_help.show;
}

// The timers must be killed before the state is overwritten, or their pointers would be lost while
// they still run. Help is enabled again afterwards, and the tooltip override and status hook are
// gone.
void _ui_help_reset()
{
    kill(&s_help.delay);
    kill(&s_help.show);
    kill(&s_help.string_id);
    s_help = help_state{};
    freemem(s_popup.text);
    s_popup = ui_help_popup{0, DB_HANDLE_ERROR, nullptr, {0, 0}, {0, 0, 0, 0}, UI_HELP_SHOW_BELOW, 0};
    s_status_hook = nullptr;
}
