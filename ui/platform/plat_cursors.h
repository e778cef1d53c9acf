// Pointer cursors: the pointer shape set by the name of a cursor image, the
// pointer's position, the extent of the current shape around its hot spot,
// and the drawn cursor that stands in for the real pointer while a trail
// file plays back in tutorial mode (a small layered topmost window showing
// a cursor image, following the replayed positions; the real pointer is
// left alone). Every portable operation goes through a driver of eight
// operations per display kind. The stored cursor name is the module's
// copy. Main thread only, no locks.
#pragma once

#include <cstdint>

#include "platform/display/plat_wintypes.h"
#include "ui/kernel/krn_class.h"

// The image the drawn cursor shows when no cursor was set.
inline constexpr const char* UI_ARROW_CURSOR_IMAGE = "UI arrow cursor image";
// A simulated coordinate that holds no position.
inline constexpr int32_t UI_CURSOR_NO_POSITION = -32768;

struct ui_cursor_driver {
    int (*set)(void* cursor);                                                 // 0: none restores the default
    int (*grab)(void* window, int32_t release);                               // 1
    int (*set_pos)(int32_t x, int32_t y);                                     // 2
    int (*get_pos)(ui_point* out);                                            // 3
    int (*extent)(int32_t* left, int32_t* up, int32_t* right, int32_t* down); // 4
    int (*drawn_show)(const char* image);                                     // 5: none hides
    int (*drawn_move)(const char* image, int32_t x, int32_t y);               // 6
    int (*drawn_supported)();                                                 // 7: 0 or 1
};

// The row of a display kind; kinds without one get the refusing row.
[[nodiscard]] const ui_cursor_driver* _ui_cursor_driver(int32_t display_kind);

// ---- Portable operations ----------------------------------------------------------
// Sets the pointer shape to the cursor image of the name (null or empty:
// the default shape), loaded with the load flags: the driver's result.
int _ui_cursor_set(const char* name, int32_t flags);
// The stored cursor name (the module's copy), or null.
[[nodiscard]] const char* _ui_cursor_get_name();
// The pointer on the screen (the simulated one during tutorial playback):
// 0, or -1 for a null output or a refusing driver.
int _ui_cursor_get_pos(ui_point* out);
int _ui_cursor_set_pos(int32_t x, int32_t y);
// The visible shape's extent from the hot spot in each direction; outputs
// may be null and keep their values when the driver cannot tell.
void _ui_cursor_get_extents(int32_t* left, int32_t* up, int32_t* right, int32_t* down);
// Decided once: the driver's answer, off when the drawn-cursor switch
// begins with F or f.
[[nodiscard]] int _ui_drawn_cursor_supported();
// 1 during tutorial playback of a trail file when supported; the reset then
// runs when the trail file ends.
[[nodiscard]] int _ui_drawn_cursor_active();
// Forgets the simulated position and hides the drawn cursor.
int _ui_drawn_cursor_reset(intptr_t data, intptr_t extra);

// ---- The Windows row ----------------------------------------------------------------
int _uint_cursor_set(void* cursor);
int _uint_cursor_grab(void* window, int32_t release);
int _uint_cursor_get_pos(ui_point* out);
int _uint_cursor_get_extent(int32_t* left, int32_t* up, int32_t* right, int32_t* down);
int _uint_drawn_cursor_show(const char* image);
int _uint_drawn_cursor_move(const char* image, int32_t x, int32_t y);
// Shows the image (none hides the window) with its hot spot kept on the
// same screen point; creates the window at x, y when it is missing.
void _uint_drawn_cursor_update(const char* image, int32_t x, int32_t y);
PlatLresult _uint_drawn_cursor_wnd_proc(PlatHwnd window, uint32_t message, PlatWparam wparam, PlatLparam lparam);
// The drawn cursor's window, or null (tests).
[[nodiscard]] PlatHwnd _uint_drawn_cursor_window();
