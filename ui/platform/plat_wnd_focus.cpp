// Focus, activation, capture, keyboard grab and caret: the requests of
// components and views that change the module input state, and the Windows
// row's focus, capture, foreground and focus-child slots.
#include <cstring>

#include "platform/display/plat_cursor.h"
#include "platform/display/plat_font.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "platform/plat_thread.h"
#include "ui/graphics/gfx_font.h"
#include "ui/platform/internal/plat_wnd_state.h"
#include "ui/platform/plat_app.h"
#include "ui/platform/plat_winsvc.h"

namespace {

constexpr int32_t CHILDID_SELF = 0;
// A font query starts out with this value; finding it unchanged after dispatch means no handler
// named a font.
constexpr int32_t NO_FONT = static_cast<int32_t>(DB_HANDLE_ERROR);

// An empty or negative extent counts as no rectangle at all, so a cleared ui_rect{} switches the
// caret steps off.
bool has_area(const ui_rect& rect)
{
    return rect.width > 0 && rect.height > 0;
}

bool same_caret_rect(const ui_rect& a, const ui_rect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// One slot shared by all callers of _ui_window_has_focus: the next successful call overwrites what
// an earlier pointer refers to.
ui_window s_focus_child;

// A text-input query of the window: the event's answer.
ui_view_event text_query(ui_window* window, int32_t kind)
{
    ui_view_event event{};
    event.type = UI_EVENT_TEXT;
    event.window = window;
    event.text_kind = kind;
    return event;
}

} // namespace

// ---- Front end ------------------------------------------------------------------------------

ui_window* _ui_window_get_focus()
{
    return _ui_window_input().focus;
}

ui_window* _ui_window_get_capture()
{
    return _ui_window_input().capture;
}

ui_window* _ui_window_get_key_grab()
{
    return _ui_window_input().key_grab;
}

ui_window* _ui_window_get_caret()
{
    return _ui_window_input().caret;
}

void _ui_window_activate(ui_window* window)
{
    // A window that already has the focus returns here with its caret rectangles untouched.
    if (window == nullptr || window->hidden || window->disabled || window == _ui_window_input().focus)
        return;
    // With both rectangles empty, the row's focus slot stops before its caret part, so activation
    // alone places no caret.
    window->caret_rect = ui_rect{};
    window->text_input_area = ui_rect{};
    (void)_ui_window_row().focus(window, 1, 0);
}

void _ui_window_activate_foreground(ui_window* window)
{
    // The test is against the foreground window, not the focus, so a focused window that is not in
    // the foreground still goes through.
    if (window == nullptr || window->hidden || window->disabled || window == _ui_window_get_foreground())
        return;
    window->caret_rect = ui_rect{};
    window->text_input_area = ui_rect{};
    (void)_ui_window_row().focus(window, 1, 1);
}

void _ui_window_set_caret(ui_window* window, const ui_rect* caret, const ui_rect* text_input_area)
{
    if (window == nullptr || caret == nullptr || text_input_area == nullptr)
        return;
    // An unchanged caret on the same window costs no native call and no IME queries.
    if (window == _ui_window_input().caret && same_caret_rect(window->caret_rect, *caret) &&
        same_caret_rect(window->text_input_area, *text_input_area))
        return;
    // The record is filled in before the slot runs because the row reads the rectangles from it.
    // With focus and foreground both 0 the row moves no focus and only places the caret and the
    // IME.
    _ui_window_input().caret = window;
    window->caret_rect = *caret;
    window->text_input_area = *text_input_area;
    (void)_ui_window_row().focus(window, 0, 0);
}

// The result reads differently by direction: taking gives 1 on a change and 0 when refused or
// already held, while releasing gives 0 on a change and 1 when the window was not the holder.
int _ui_window_set_capture(ui_window* window, int32_t on)
{
    if (window == nullptr)
        return on ? 0 : 1;
    ui_window_input_state& state = _ui_window_input();
    if ((on && (state.capture == window || window->hidden)) || (!on && state.capture != window))
        return on ? 0 : 1;
    // State changes before the native call, since Windows tells the old holder about the loss
    // during that call and code run from there must see the new holder.
    state.pointer = on ? window : nullptr;
    state.capture = on ? window : nullptr;
    (void)_ui_window_row().set_capture(window, on);
    return on ? 1 : 0;
}

void _ui_window_set_key_grab(ui_window* window, int32_t on)
{
    if (window == nullptr)
        return;
    ui_window_input_state& state = _ui_window_input();
    // Taking the grab replaces another window's grab without telling it, but only the holder can
    // give it up. No native call is involved.
    if (on && !window->hidden && state.key_grab != window)
        state.key_grab = window;
    else if (!on && state.key_grab == window)
        state.key_grab = nullptr;
}

int _ui_window_set_fallback_focus(ui_window* window)
{
    // Null passes this test and clears the fallback; a hidden or disabled window is refused and
    // the old fallback stays.
    if (window != nullptr && (window->hidden || window->disabled))
        return -1;
    ui_window_input_state& state = _ui_window_input();
    // Retain comes before release: if the same window is set again and this is its last reference,
    // the other order would destroy it.
    _ui_window_retain(window);
    _ui_window_release(state.fallback_focus);
    state.fallback_focus = window;
    return 0;
}

ui_window* _ui_window_get_fallback_focus()
{
    return _ui_window_input().fallback_focus;
}

void _ui_window_set_active(ui_window* window, int32_t active)
{
    // Both sides are reduced to true or false, so 1 and 2 count as the same state and the handler
    // runs only on a real change.
    if (window == nullptr || (window->active != 0) == (active != 0))
        return;
    // The field is written before the handler runs, so a nested call with the same value returns
    // at once instead of looping.
    window->active = active ? 1 : 0;
    if (active)
        (void)window->handlers.activated(window, 1, window);
    else
        (void)window->handlers.deactivated(window, 0, window);
}

void _ui_window_note_minimized(ui_window* window, int32_t minimised)
{
    // Like _ui_window_set_active, this reports a change once. The minimised and maximised flags
    // are kept apart, and neither function touches the other's flag.
    if (window == nullptr || (window->minimised != 0) == (minimised != 0))
        return;
    window->minimised = minimised ? 1 : 0;
    if (minimised)
        (void)window->handlers.minimised(window, 1, window);
    else
        (void)window->handlers.restored(window, 0, window);
}

void _ui_window_note_maximized(ui_window* window, int32_t maximised)
{
    if (window == nullptr || (window->maximised != 0) == (maximised != 0))
        return;
    window->maximised = maximised ? 1 : 0;
    if (maximised)
        (void)window->handlers.maximised(window, 1, window);
    else
        (void)window->handlers.unmaximised(window, 0, window);
}

ui_window* _ui_window_has_focus(ui_window* window)
{
    if (window == nullptr || window->hidden || window->disabled)
        return nullptr;
    // Starting from the defaults gives every field the row does not fill a defined value. The row
    // writes native only when it finds the focus, so native is also the sign of success.
    ui_window made = *_ui_window_defaults();
    made.hidden = 0;
    (void)_ui_window_row().focus_child(window, &made);
    if (made.native == nullptr)
        return nullptr;
    s_focus_child = made;
    return &s_focus_child;
}

// ---- The Windows row ---------------------------------------------------------------------------

int _uint_window_focus(ui_window* window, int32_t focus, int32_t foreground)
{
    // The focus is sampled before anything changes, because the later steps need to know whether
    // this call moved it.
    const PlatHwnd hwnd = window->native;
    const bool child = _uint_is_child(hwnd);
    const bool had_focus = plat_get_focus() == hwnd;
    bool hosted_activation = false;
    if (focus && !had_focus) {
        // Focus and activation messages are delivered inside these calls, so the flag spans them
        // and lets code run from those messages see that the change was requested here.
        window->flags |= UI_WINDOW_FOCUSING;
        (void)plat_set_focus(hwnd);
        // Only a top-level window can be the active one; a child relies on the hosted step below.
        if (!child && plat_get_active_window() != hwnd)
            (void)plat_set_active_window(hwnd);
        window->flags &= ~UI_WINDOW_FOCUSING;
        hosted_activation = child;
    }
    // This applies only while none of the toolkit's windows is in the foreground. A child that has
    // just received the focus is left out, as hosted_activation is already set for it.
    if (focus && (!child || had_focus) && foreground && _uint_window_foreground() == nullptr) {
        if (!child)
            (void)plat_set_foreground_window(hwnd);
        else
            hosted_activation = true;
    }
    // The host must still be the actual parent; after a reparent the recorded host says nothing
    // about where the window sits.
    if (hosted_activation && window->host != nullptr && plat_get_parent(hwnd) == window->host) {
        const PlatHwnd top = _uint_top_level_ancestor(window->host);
        const uint32_t theirs = plat_get_window_thread_process_id(top, nullptr);
        const uint32_t ours = plat_current_thread_id();
        // Activation state belongs to a thread's input queue. When the host's top-level window
        // runs on another thread, the queues are joined just for the call and then separated
        // again.
        if (theirs != ours) {
            (void)plat_attach_thread_input(ours, theirs, 1);
            (void)plat_set_active_window(hwnd);
            (void)plat_attach_thread_input(ours, theirs, 0);
        }
    }
    const ui_rect& caret = window->caret_rect;
    // Plain activation ends here, as it cleared the caret rectangle beforehand.
    if (!has_area(caret))
        return 0;
    PlatGuiThreadInfo info{};
    info.size = sizeof info;
    // A thread queue has one caret, so it is created only if this window does not own it yet. Its
    // size of 0 by 0 draws nothing and serves just to publish a position.
    if (!plat_get_gui_thread_info(plat_get_window_thread_process_id(hwnd, nullptr), &info) || info.caret != hwnd) {
        plat_notify_win_event(UI_EVENT_OBJECT_FOCUS, hwnd, UI_OBJID_CARET, CHILDID_SELF);
        (void)plat_create_caret(hwnd, nullptr, 0, 0);
    }
    // The wider text input area wins over the caret when it has an extent. An area at 10,20 sized
    // 2 by 16 puts the native caret at 11,28.
    const ui_rect& area = has_area(window->text_input_area) ? window->text_input_area : caret;
    const PlatPoint centre{area.x + area.width / 2, area.y + area.height / 2};
    PlatPoint now{};
    if (!plat_get_caret_pos(&now) || now.x != centre.x || now.y != centre.y)
        (void)plat_set_caret_pos(centre.x, centre.y);
    // Only the position is refreshed here; the font query is skipped.
    _uint_window_update_ime(window, 1);
    return 0;
}

void _uint_window_update_ime(ui_window* window, int32_t position_only)
{
    // Each query carries a default answer into the dispatch, so a view that does not respond
    // leaves a usable rectangle behind.
    ui_view_event composition = text_query(window, UI_TEXT_QUERY_COMPOSITION);
    composition.text.rect = window->caret_rect;
    _ui_window_dispatch_event(&composition);
    const ui_rect area = composition.text.rect;
    ui_view_event candidates = text_query(window, UI_TEXT_QUERY_CANDIDATES);
    candidates.text.rect = has_area(window->text_input_area) ? window->text_input_area : window->caret_rect;
    _ui_window_dispatch_event(&candidates);
    const PlatPoint position{candidates.text.rect.x, candidates.text.rect.y};
    // Width and height become right and bottom edges: 10,20 sized 2 by 16 gives 10,20,12,36.
    const PlatRect composition_area{area.x, area.y, area.x + area.width, area.y + area.height};
    (void)_uint_ime_set_position(window->native, &position, &composition_area);
    if (position_only)
        return;
    ui_view_event font = text_query(window, UI_TEXT_QUERY_FONT);
    font.text.value = NO_FONT;
    _ui_window_dispatch_event(&font);
    void* native_font = nullptr;
    // No answer falls back to the toolkit's logical font 0. An answer holding a null font leaves
    // the IME font as it was.
    if (font.text.value == NO_FONT)
        native_font = _ui_krn_font_entry_handle(_ui_krn_logical_font(0));
    else
        native_font = font.text.font;
    if (native_font != nullptr)
        (void)_uint_ime_set_font(window->native, static_cast<PlatHfont>(native_font));
}

bool _uint_in_move_size(PlatHwnd hwnd)
{
    PlatGuiThreadInfo info{};
    // Windows rejects the query unless the size field is set first; a failed query counts as not
    // moving.
    info.size = sizeof info;
    return plat_get_gui_thread_info(plat_get_window_thread_process_id(hwnd, nullptr), &info) &&
           (info.flags & PLAT_GUI_INMOVESIZE) && info.move_size == hwnd;
}

int _uint_window_set_capture(ui_window* window, int32_t on)
{
    const PlatHwnd hwnd = window->native;
    if (on) {
        // During a system move or size of this window the capture goes to the application window
        // instead, without the cursor change and press event of _uint_window_take_capture.
        if (_uint_in_move_size(hwnd))
            (void)plat_set_capture(uiplat::_uint_get_app_window());
        else if (plat_get_capture() != hwnd)
            _uint_window_take_capture(window);
        return 0;
    }
    // Another window's capture is left alone.
    if (plat_get_capture() == hwnd)
        (void)plat_release_capture();
    return 0;
}

void _uint_window_take_capture(ui_window* window)
{
    const PlatHwnd holder = plat_get_capture();
    // A holder counts as ours only with a record attached; a toolkit window without one is treated
    // as foreign.
    const bool ours = holder != nullptr && _uint_is_own_window(holder) && _uint_window_record(holder) != nullptr;
    int32_t press = 0;
    // A foreign holder received the button press itself, so the toolkit missed it. The high bit of
    // the key state means held down, and left is preferred over right, then middle.
    if (holder != nullptr && !ours) {
        if (plat_get_key_state(static_cast<int32_t>(PLAT_VK_LBUTTON)) & 0x8000)
            press = UI_EVENT_LEFT_PRESS;
        else if (plat_get_key_state(static_cast<int32_t>(PLAT_VK_RBUTTON)) & 0x8000)
            press = UI_EVENT_RIGHT_PRESS;
        else if (plat_get_key_state(static_cast<int32_t>(PLAT_VK_MBUTTON)) & 0x8000)
            press = UI_EVENT_MIDDLE_PRESS;
    }
    (void)plat_set_capture(window->native);
    (void)plat_set_cursor(window->cursor);
    // The event goes out after the capture has moved, so its handlers already find this window as
    // the holder.
    if (press != 0) {
        // No window: only the pressed button follows the hardware.
        ui_view_event event{};
        event.type = press;
        _ui_window_dispatch_event(&event);
    }
}

void _uint_window_cancel_capture(ui_window* window)
{
    // The holder is read before the release, which would otherwise lose the handle that
    // WM_CANCELMODE must reach. It may be the window or a descendant; other holders are left
    // alone.
    const PlatHwnd holder = plat_get_capture();
    if (holder == nullptr || (holder != window->native && !plat_is_child(window->native, holder)))
        return;
    (void)plat_release_capture();
    (void)plat_send_message_w(holder, PLAT_WM_CANCELMODE, 0, 0);
}

ui_window* _uint_window_foreground()
{
    const PlatHwnd foreground = plat_get_foreground_window();
    if (foreground != nullptr && _uint_is_own_window(foreground)) {
        if (ui_window* record = _uint_window_record(foreground))
            return record;
    }
    // The foreground window may be a foreign one that hosts a toolkit window. The stack is
    // searched from the top, so the uppermost hosted window wins.
    for (ui_window* window = _ui_window_stack_top(0, 1); window != nullptr;
         window = _ui_window_stack_below(window, 0, 1)) {
        if (window->host != nullptr && foreground != nullptr && _uint_top_level_ancestor(window->host) == foreground)
            return window;
    }
    return nullptr;
}

int _uint_window_focus_child(ui_window* window, ui_window* made)
{
    // The walk climbs from the focused window, so it matches when the focus is on the window
    // itself or on something nested in it.
    for (PlatHwnd at = plat_get_focus(); at != nullptr; at = plat_get_parent(at)) {
        if (_uint_is_own_window(at) && _uint_window_record(at) == window) {
            // The focused window is reported, not the ancestor where the walk matched. Without a
            // match, made stays untouched and the result is still 0.
            made->native = plat_get_focus();
            made->drawing = made->native;
            made->instance = window->instance;
            break;
        }
        // For a non-child, the parent call can return its owner, and the walk must not cross into
        // an owner's tree.
        if (!_uint_is_child(at))
            break;
    }
    return 0;
}

void _uint_window_config_gestures(ui_window* window)
{
    // GESTURECONFIG entries: id, wanted, blocked.
    struct Config {
        // Windows reads the array as raw entries of sizeof(Config), so the order and width of
        // these three fields must stay as they are.
        uint32_t id;
        uint32_t want;
        uint32_t block;
    };
    constexpr uint32_t GC_ALLGESTURES = 1;
    constexpr uint32_t GC_PAN_ALL_BLOCKED = 0x2 | 0x4 | 0x8 | 0x10;
    // The count of 5 passed below must match this array. Only entry 4 blocks anything, with the
    // bits 0x1E.
    const Config configs[5] = {
        {3, GC_ALLGESTURES, 0},
        {4, GC_ALLGESTURES, GC_PAN_ALL_BLOCKED},
        {5, GC_ALLGESTURES, 0},
        {6, GC_ALLGESTURES, 0},
        {7, GC_ALLGESTURES, 0},
    };
    (void)plat_set_gesture_config(window->native, 0, 5, const_cast<Config*>(configs), sizeof(Config));
}
