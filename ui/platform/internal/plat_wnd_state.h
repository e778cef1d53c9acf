// The window layer's module state, shared by its files: the stack ends, the
// input state of translation and dispatch, and the remembered values of the
// main window procedure. Main thread only.
#pragma once

#include <cstdint>

#include "platform/display/plat_screen.h"
#include "ui/platform/plat_wnd.h"

// Messages and codes the window files share that the display layer has no
// name for (the pointer crossings' and the Ctrl bit are the loop's).
inline constexpr uint32_t UI_WM_GESTURE = 0x0119;
inline constexpr uint32_t UI_WM_GESTURENOTIFY = 0x011A;
inline constexpr uint32_t UI_WM_TABLET_FLICK = 0x02CB;
inline constexpr uint32_t UI_WM_APPCOMMAND = 0x0319;
inline constexpr uint32_t UI_MSG_COMPOSED_CHAR = 0x7402;
inline constexpr uint32_t UI_EVENT_OBJECT_FOCUS = 0x8005;
inline constexpr int32_t UI_OBJID_CARET = -8;

struct ui_window_filter {
    UiWindowFilterFn* function;
    intptr_t data;
};

struct ui_window_input_state {
    int32_t pressed_button;      // 0 none, else the button whose press started the drag
    ui_window* pointer;
    ui_window* capture;
    ui_window* focus;
    ui_window* key_grab;
    ui_window* caret;
    ui_point last_pointer;       // screen; -32768 at start
    int32_t last_buttons;
    int32_t last_key;
    ui_window* last_under;       // topmost stacked window under the last pointer
    ui_view_event current;
    ui_view_event deferred;      // kind 1 when empty
    ui_window_filter* filters;   // xar stack, top last
    ui_window* fallback_focus;   // holds a reference
    ui_window* refocus;          // lost the focus by being disabled; forgotten with it
};

struct ui_window_module {
    ui_window_node* top;
    ui_window_node* bottom;
    ui_window_input_state input;
    uint32_t shift_scan_code;    // of a Ctrl+Shift press, for the reading direction
    int32_t gesture_kind;        // 1 when no gesture runs
    PlatHwnd capture_after_loop; // gets the capture back when a move or size loop ends
};

ui_window_module& _ui_window_module();
// The module's input state.
inline ui_window_input_state& _ui_window_input()
{
    return _ui_window_module().input;
}
// A class atom in the place of a class name.
inline const char16_t* _ui_window_atom_name(uint16_t atom)
{
    return reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(atom));
}
// The monitor nearest to the window.
PlatMonitorInfo _ui_window_monitor_of(PlatHwnd hwnd);

// The row of the current display kind.
const ui_window_backend& _ui_window_row();

// Stores the record property of a native window (0 on failure).
int32_t _uint_window_set_record(PlatHwnd hwnd, ui_window* window);

// ---- The Windows row's slots ----------------------------------------------------------
int _uint_window_create(ui_window* window, PlatHwnd parent);
int _uint_window_destroy(ui_window* window);
int _uint_window_from_native(PlatHwnd native, ui_window** window);
int _uint_window_set_geometry(ui_window* window, int32_t move, int32_t resize, int32_t host_update);
int _uint_window_restack(ui_window* const* windows, int32_t count, int32_t below, ui_window* reference);
int _uint_window_reparent(ui_window* window, PlatHwnd parent);
int _uint_window_set_region(ui_window* window, void* region);
int _uint_window_set_cursor(ui_window* window);
int _uint_window_hide_cursor(ui_window* window, int32_t hide);
int _uint_window_show_many(ui_window* const* windows, int32_t count, ui_window* activate);
int _uint_window_show_animated(ui_window* window, int32_t duration, int32_t direction);
int _uint_window_update_enabled(ui_window* window);
int _uint_window_update_input_blocked(ui_window* window);
int _uint_window_redirect_child_input(ui_window* window);
int _uint_window_set_icons(ui_window* window);
int _uint_window_set_title(ui_window* window, const char16_t* title);
int _uint_window_set_minimized(ui_window* window, int32_t on);
int _uint_window_set_maximized(ui_window* window, int32_t on);
int _uint_window_set_full_screen(ui_window* window);
int _uint_window_set_flags(ui_window* window, uint32_t flags);
int _uint_window_set_kind(ui_window* window, int32_t kind);
int _uint_window_set_owner(ui_window* window, ui_window* owner);
int _uint_window_set_capture(ui_window* window, int32_t on);
int _uint_window_focus(ui_window* window, int32_t focus, int32_t foreground);
int _uint_window_redraw(ui_window* window, void* region, int32_t invalidate, int32_t paint_first);
int _uint_window_scroll(ui_window* window, void* region, int32_t dx, int32_t dy);
int _uint_window_system_menu(ui_window* window, const ui_rect* exclude, int32_t kind);
int _uint_window_begin_move_size(ui_window* window, int32_t zone);
int _uint_window_map_point(ui_window* to, ui_window* from, int32_t* x, int32_t* y);
int _uint_window_translate_message(const PlatMsg* message, ui_view_event* event);
int _uint_window_at_point(void* ignored, ui_point point, ui_window** window);
ui_window* _uint_window_foreground();
int _uint_window_focus_child(ui_window* window, ui_window* made);

// The window's top-level native window (its host's for a hosted one) when
// it exists and is not topmost, else null.
[[nodiscard]] PlatHwnd _uint_plain_top_level(const ui_window* window);
// Whether the window's thread runs the system move or size loop for it.
[[nodiscard]] bool _uint_in_move_size(PlatHwnd hwnd);

// ---- Small helpers of the Windows row ----------------------------------------------------
[[nodiscard]] bool _uint_is_child(PlatHwnd hwnd);
[[nodiscard]] uint32_t _uint_style(PlatHwnd hwnd);
[[nodiscard]] uint32_t _uint_ex_style(PlatHwnd hwnd);
// The outermost toolkit window of this thread with a record from hwnd up,
// walking while windows are children (the first top-level included).
[[nodiscard]] ui_window* _uint_outer_window(PlatHwnd hwnd);
