// Keyboard and pointer input in the shape of the Windows calls: focus,
// activation and capture, the key state the queue keeps as input messages
// are read, the caret, virtual keys and scan codes, keyboard layouts (XKB
// groups), pointer tracking and the input-method context. X key and button
// events become WM_(SYS)KEYDOWN / WM_CHAR / WM_MOUSE* messages with the
// Windows bit layouts; text comes through XIM, which composes dead keys.
// Every call acts on the calling thread's state.
#pragma once

#include "platform/display/plat_wintypes.h"

#include <cstdint>

// Virtual keys the layer names.
constexpr uint32_t PLAT_VK_LBUTTON = 0x01;
constexpr uint32_t PLAT_VK_RBUTTON = 0x02;
constexpr uint32_t PLAT_VK_MBUTTON = 0x04;
constexpr uint32_t PLAT_VK_BACK = 0x08;
constexpr uint32_t PLAT_VK_TAB = 0x09;
constexpr uint32_t PLAT_VK_RETURN = 0x0D;
constexpr uint32_t PLAT_VK_SHIFT = 0x10;
constexpr uint32_t PLAT_VK_CONTROL = 0x11;
constexpr uint32_t PLAT_VK_MENU = 0x12;
constexpr uint32_t PLAT_VK_CAPITAL = 0x14;
constexpr uint32_t PLAT_VK_ESCAPE = 0x1B;
constexpr uint32_t PLAT_VK_SPACE = 0x20;
constexpr uint32_t PLAT_VK_LEFT = 0x25;
constexpr uint32_t PLAT_VK_UP = 0x26;
constexpr uint32_t PLAT_VK_RIGHT = 0x27;
constexpr uint32_t PLAT_VK_DOWN = 0x28;
constexpr uint32_t PLAT_VK_F1 = 0x70;
constexpr uint32_t PLAT_VK_F10 = 0x79;
constexpr uint32_t PLAT_VK_LSHIFT = 0xA0;
constexpr uint32_t PLAT_VK_RSHIFT = 0xA1;
constexpr uint32_t PLAT_VK_LCONTROL = 0xA2;
constexpr uint32_t PLAT_VK_RCONTROL = 0xA3;
constexpr uint32_t PLAT_VK_LMENU = 0xA4;
constexpr uint32_t PLAT_VK_RMENU = 0xA5;

// MapVirtualKey kinds.
constexpr uint32_t PLAT_MAPVK_VK_TO_VSC = 0;
constexpr uint32_t PLAT_MAPVK_VSC_TO_VK = 1;
constexpr uint32_t PLAT_MAPVK_VK_TO_CHAR = 2;
constexpr uint32_t PLAT_MAPVK_VSC_TO_VK_EX = 3;

// Mouse-key bits in the wParam of pointer messages.
constexpr uint32_t PLAT_MK_LBUTTON = 0x0001;
constexpr uint32_t PLAT_MK_RBUTTON = 0x0002;
constexpr uint32_t PLAT_MK_SHIFT = 0x0004;
constexpr uint32_t PLAT_MK_CONTROL = 0x0008;
constexpr uint32_t PLAT_MK_MBUTTON = 0x0010;
constexpr uint32_t PLAT_MK_XBUTTON1 = 0x0020;
constexpr uint32_t PLAT_MK_XBUTTON2 = 0x0040;

constexpr int32_t PLAT_WHEEL_DELTA = 120;

// TrackMouseEvent.
constexpr uint32_t PLAT_TME_HOVER = 0x00000001;
constexpr uint32_t PLAT_TME_LEAVE = 0x00000002;
constexpr uint32_t PLAT_TME_NONCLIENT = 0x00000010;
constexpr uint32_t PLAT_TME_QUERY = 0x40000000;
constexpr uint32_t PLAT_TME_CANCEL = 0x80000000;
constexpr uint32_t PLAT_HOVER_DEFAULT = 0xFFFFFFFF;

struct PlatTrackMouseEvent {
    uint32_t size;
    uint32_t flags;
    PlatHwnd track;
    uint32_t hover_time;
};

// GetGUIThreadInfo flags.
constexpr uint32_t PLAT_GUI_CARETBLINKING = 0x00000001;
constexpr uint32_t PLAT_GUI_INMOVESIZE = 0x00000002;

struct PlatGuiThreadInfo {
    uint32_t size;
    uint32_t flags;
    PlatHwnd active;
    PlatHwnd focus;
    PlatHwnd capture;
    PlatHwnd menu_owner;
    PlatHwnd move_size;
    PlatHwnd caret;
    PlatRect caret_rect;
};

// Focus and activation. SetFocus activates the focus window's top-level
// first (WM_ACTIVATE, whose default sets focus to it), then moves focus
// with WM_KILLFOCUS / WM_SETFOCUS; it answers the previous focus window.
PlatHwnd plat_set_focus(PlatHwnd hwnd);
[[nodiscard]] PlatHwnd plat_get_focus();
PlatHwnd plat_set_active_window(PlatHwnd hwnd);
[[nodiscard]] PlatHwnd plat_get_active_window();
int32_t plat_set_foreground_window(PlatHwnd hwnd);
[[nodiscard]] PlatHwnd plat_get_foreground_window();

// Capture: every pointer message goes to the capturing window (an X pointer
// grab on the display) until ReleaseCapture; the window losing it gets
// WM_CAPTURECHANGED.
PlatHwnd plat_set_capture(PlatHwnd hwnd);
int32_t plat_release_capture();
[[nodiscard]] PlatHwnd plat_get_capture();
int32_t plat_get_gui_thread_info(uint32_t thread_id, PlatGuiThreadInfo* info);

// Key state as of the last input message read (bit 0x8000 down, bit 1
// toggled); the async form asks the display.
[[nodiscard]] int16_t plat_get_key_state(int32_t vk);
[[nodiscard]] int16_t plat_get_async_key_state(int32_t vk);
int32_t plat_get_keyboard_state(uint8_t* state);

// Scan codes are the Windows set-1 codes; 0xE0-prefixed keys carry 0xE000.
[[nodiscard]] uint32_t plat_map_virtual_key_w(uint32_t code, uint32_t map_type);

// Keyboard layouts: one per XKB group, as 0xLLLLLLLL language ids.
[[nodiscard]] uintptr_t plat_get_keyboard_layout(uint32_t thread_id);
int32_t plat_get_keyboard_layout_list(int32_t count, uintptr_t* layouts);
uintptr_t plat_activate_keyboard_layout(uintptr_t layout, uint32_t flags);

// The caret of the calling thread.
int32_t plat_create_caret(PlatHwnd hwnd, PlatHbitmap bitmap, int32_t width, int32_t height);
int32_t plat_destroy_caret();
int32_t plat_set_caret_pos(int32_t x, int32_t y);
int32_t plat_get_caret_pos(PlatPoint* point);
int32_t plat_show_caret(PlatHwnd hwnd);
int32_t plat_hide_caret(PlatHwnd hwnd);
[[nodiscard]] uint32_t plat_get_caret_blink_time();
[[nodiscard]] uint32_t plat_get_double_click_time();

// Pointer.
int32_t plat_track_mouse_event(PlatTrackMouseEvent* track);
int32_t plat_get_cursor_pos(PlatPoint* point);
int32_t plat_set_cursor_pos(int32_t x, int32_t y);
// MessageBeep: the display's bell (XkbBell); 1 without a display too.
int32_t plat_message_beep(uint32_t type);

// Input-method contexts: one per top-level window, over the thread's XIM;
// the composition window last set is the thread's, as with the default
// context. A context composes on the spot when the thread asked for it
// (plat_imm_set_style) and the input method offers it:
// its composition then comes to the focus window as WM_IME_STARTCOMPOSITION,
// WM_IME_COMPOSITION (wParam the first character; lParam the GCS_ parts
// that changed, with CS_INSERTCHAR | CS_NOMOVECARET for a composition of one
// character ending at the caret) and WM_IME_ENDCOMPOSITION, and text
// committed during it as WM_IME_COMPOSITION with GCS_RESULTSTR, typed as
// WM_CHAR by the default processing. ImmGetCompositionStringW answers the
// composition string, its caret, its change's start and the result
// (IMM_ERROR_NODATA for other parts, or from a context that does not
// compose on the spot; NOT SERVED: attributes and clauses). Otherwise the
// composition window position (client coordinates of the focus window)
// moves the spot of an input method that composes over the spot, and a
// caret move does the same.
constexpr uint32_t PLAT_GCS_COMPSTR = 0x0008;
constexpr uint32_t PLAT_GCS_CURSORPOS = 0x0080;
constexpr uint32_t PLAT_GCS_DELTASTART = 0x0100;
constexpr uint32_t PLAT_GCS_RESULTSTR = 0x0800;
constexpr uint32_t PLAT_CS_INSERTCHAR = 0x2000;
constexpr uint32_t PLAT_CS_NOMOVECARET = 0x4000;
constexpr int32_t PLAT_IMM_ERROR_NODATA = -1;
using PlatHimc = void*;
// Where the compositions of the input contexts the calling thread makes
// from now on show: drawn by the input method at the composition window's
// position (the default), or handed to the window (on the spot).
enum class PlatImeStyle { AT_SPOT, IN_WINDOW };
void plat_imm_set_style(PlatImeStyle style);
struct PlatCompositionForm {
    uint32_t style;
    PlatPoint current_pos;
    PlatRect area;
};
[[nodiscard]] PlatHimc plat_imm_get_context(PlatHwnd hwnd);
int32_t plat_imm_release_context(PlatHwnd hwnd, PlatHimc context);
PlatHimc plat_imm_associate_context(PlatHwnd hwnd, PlatHimc context);
int32_t plat_imm_associate_context_ex(PlatHwnd hwnd, PlatHimc context, uint32_t flags);
int32_t plat_imm_get_composition_string_w(PlatHimc context, uint32_t index, void* buffer, uint32_t size);
int32_t plat_imm_set_composition_window(PlatHimc context, const PlatCompositionForm* form);
int32_t plat_imm_get_composition_window(PlatHimc context, PlatCompositionForm* form);
int32_t plat_imm_set_composition_font_w(PlatHimc context, const void* logfont);

// AttachThreadInput: 0, last error 5: each thread keeps its own input state
// (one X connection per thread).
int32_t plat_attach_thread_input(uint32_t attach, uint32_t attach_to, int32_t join);
// Gestures (plat_touch.cpp): XInput 2's pinch and swipe arrive as
// WM_GESTURE (wParam the gesture id, lParam the handle GetGestureInfo reads
// and CloseGestureInfoHandle frees; 0 with last error 6 for a handle that
// is not, or no longer, known), after WM_GESTURENOTIFY sent to the window.
// SetGestureConfig accepts any configuration of a live window. Pen flicks
// are NOT SERVED.
constexpr uint32_t PLAT_WM_GESTURE = 0x0119;
constexpr uint32_t PLAT_WM_GESTURENOTIFY = 0x011A;
using PlatHgestureinfo = void*;
int32_t plat_set_gesture_config(PlatHwnd hwnd, uint32_t reserved, uint32_t count, void* configs, uint32_t size);
int32_t plat_get_gesture_info(PlatHgestureinfo info, void* gesture);
int32_t plat_close_gesture_info_handle(PlatHgestureinfo info);
