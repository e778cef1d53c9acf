// Windows services shared across the toolkit: the DPI decision and the
// scale factors of the desktop and user DPI; detection of virtual, remote
// and touch displays; window animation and regions; recognition of the
// toolkit's own windows, their components and devices; direct calls of
// window procedures; pointer capture and wheel settings; the input-method
// composition string, font and position. The DPI values and display flags
// are decided once per process; the toolkit window sets only grow. Main
// thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/display/plat_wintypes.h"
#include "ui/database/db_handle.h"

// ---- DPI ------------------------------------------------------------------------
// Whether the process declares itself DPI aware, decided once.
[[nodiscard]] int32_t _uint_high_dpi_enabled();
// The desktop DPI, measured once (reports the desktop scaling).
[[nodiscard]] int32_t _uint_get_desktop_dpi();
// value x user DPI / 96; the user DPI is decided on the first call.
[[nodiscard]] int32_t _uint_scale_user_dpi(int32_t value);
// The user's "AppliedDPI", 96 when it cannot be read.
[[nodiscard]] int32_t _uint_read_applied_dpi();
// Slot 23 of the settings table: value x scale DPI / 96, the scale DPI
// decided on the first call (which also sets the default of attribute 4070).
[[nodiscard]] int32_t _uint_get_dpi_scale(int32_t value);
// Has the next questions decide the DPI values again (tests that change the
// switch, the desktop or the registry).
void _uint_forget_dpi();

// ---- Display detection -----------------------------------------------------------
// 0x11 for the Windows display, with 0x100 remote, 0x200 virtual, 0x400 touch.
[[nodiscard]] int32_t _uint_detect_display();

// ---- Window services -------------------------------------------------------------
// Shows or hides a window, animated where the window system can (flags
// PLAT_AW_* of AnimateWindow): non-zero when the visibility changed.
int32_t _uint_animate_window(PlatHwnd window, uint32_t time, uint32_t flags);
int32_t _uint_get_window_region(PlatHwnd window, PlatHrgn region);
// Records a toolkit window procedure and class atom (0: none): the index of
// the procedure in its set.
int32_t _uint_register_window_proc(PlatWndProc procedure, uint16_t atom);
[[nodiscard]] int32_t _uint_is_toolkit_atom(uint16_t atom);
[[nodiscard]] int32_t _uint_is_toolkit_window_proc(PlatWndProc procedure);
[[nodiscard]] int32_t _uint_is_toolkit_window(PlatHwnd window);
// The component of the nearest toolkit window from window up, or
// 0x80000001.
[[nodiscard]] db_handle _uint_find_window_component(PlatHwnd window);
// The component a message targets, or 0x80000001.
[[nodiscard]] db_handle _uint_component_of_window(const PlatMsg* message);
// Whether window (or an ancestor of the calling thread) is the toolkit's;
// with device, its component's device or 0x80000001.
int32_t _uint_window_get_device(PlatHwnd window, db_handle* device);
// 0 input allowed, 1 restricted, 2 blocked.
[[nodiscard]] int32_t _uint_dlg_can_get_user_input(db_handle component);
[[nodiscard]] int32_t _uint_has_capture(PlatHwnd window);
// The window that holds the capture afterwards.
PlatHwnd _uint_set_capture(PlatHwnd window);
int32_t _uint_release_capture();
[[nodiscard]] int32_t _uint_get_wheel_scroll_lines();
[[nodiscard]] int32_t _uint_get_wheel_scroll_chars();
// Shows the component through its containers, then its focus traversal
// with no previous focus and the key code.
int _ui_focus_show_and_traverse(db_handle component, int32_t key_code);

// ---- Input method --------------------------------------------------------------------
// Whether compositions show in the window's own text: for the East Asian
// languages other than Japanese, whose input methods insert the character
// they compose.
[[nodiscard]] int _uint_ime_composes_in_window();
int _uint_ime_get_composition(PlatHwnd window, char16_t* buffer, int32_t capacity);
// The composition string or result (part GCS_COMPSTR or GCS_RESULTSTR)
// whole into text: 0, or -1 without one.
int _uint_ime_get_composition_text(PlatHwnd window, uint32_t part, std::u16string* text);
// The composition's caret or changed start (GCS_CURSORPOS, GCS_DELTASTART)
// in characters, or -1.
[[nodiscard]] int32_t _uint_ime_get_composition_value(PlatHwnd window, uint32_t part);
int _uint_ime_set_font(PlatHwnd window, PlatHfont font);
int _uint_ime_set_position(PlatHwnd window, const PlatPoint* point, const PlatRect* area);

// The services the layers below reach through the forwarders of the same
// names in ui/platform/plat_queries.h.
namespace uiplat {

// Sets, keeps or removes the window's region; the window owns a region it
// takes. The window-system result.
int32_t _uint_set_window_region(PlatHwnd window, PlatHrgn region, int32_t redraw);
// Calls the procedure of a window of this module directly: its answer; 0
// for a foreign window.
PlatLresult _uint_call_window_proc(PlatHwnd window, uint32_t message, PlatWparam wparam, PlatLparam lparam);

} // namespace uiplat
