// Declarations shared by the window layer's own files: classes, the tree,
// the frame metrics, painting state and the X side of windows.
#pragma once

#include "platform/display/internal/plat_display_internal.h"
#include "platform/display/plat_window.h"

#include <string>
#include <vector>

// Flags the placement adds to a WM_WINDOWPOSCHANGED position when the
// client area kept its place or its size (the default procedure then sends
// no WM_MOVE or WM_SIZE).
constexpr uint32_t PLAT_SWP_NOCLIENTSIZE = 0x0800;
constexpr uint32_t PLAT_SWP_NOCLIENTMOVE = 0x1000;

struct PlatWindowClass {
    uint16_t atom;
    PlatWndClassW info;      // class_name and menu_name point into the strings below
    std::u16string name;
    std::u16string menu_name;
    std::vector<uint8_t> extra;
    int windows = 0;         // live windows of the class, under the handles lock
};

// The class of a name (counting one more window of it), or null.
PlatWindowClass* plat_window_class_find(const char16_t* class_name);
void plat_window_class_release(PlatWindowClass* window_class);
void plat_window_drop_properties(PlatWindow* window);
// Top-level windows of every thread, front-most first; the caller holds the
// handles lock.
std::vector<PlatHwnd> plat_window_top_levels_locked();

// The frame widths the styles give (left, top, right, bottom added outside
// the client area).
PlatRect plat_window_frame(uint32_t style, uint32_t ex_style, bool menu);

// Screen position of the window's top-left corner.
PlatPoint plat_window_screen_origin(PlatWindow* window);
// Whether the window and all its ancestors are visible.
bool plat_window_really_visible(PlatWindow* window);

// Painting: adds rect (client coordinates; null for the whole client area)
// to the update region; erase asks for WM_ERASEBKGND.
void plat_window_invalidate(PlatWindow* window, const PlatRect* rect, bool erase);
void plat_window_validate_all(PlatWindow* window);
// Releases the region at destruction.
void plat_window_paint_fini(PlatWindow* window);

// Activation and focus bookkeeping that placement and destruction need.
void plat_window_activate(PlatWindow* window, uint32_t how);
void plat_input_window_gone(PlatWindow* window);

// X side of windows; all do nothing for a window without an X window.
void plat_x_create_window(PlatWindow* window);
void plat_x_destroy_window(PlatWindow* window);
void plat_x_configure(PlatWindow* window);
// WM_NORMAL_HINTS: the gravity, and for a window without a sizing border its
// one size.
void plat_x_update_size_hints(PlatWindow* window);
void plat_x_restack(PlatWindow* window);
void plat_x_map(PlatWindow* window, bool mapped);
void plat_x_set_title(PlatWindow* window);
void plat_x_set_shape(PlatWindow* window);
void plat_x_set_opacity(PlatWindow* window);
void plat_x_update_hints(PlatWindow* window);
void plat_x_reparent(PlatWindow* window);

// Runs the hooks of the kind that the calling thread has: the first one's
// answer (0 without hooks).
PlatLresult plat_window_call_hooks(int32_t id, int32_t code, PlatWparam wparam, PlatLparam lparam);

// The primary monitor's rectangle (1280x1024 at 0,0 without a display).
PlatRect plat_screen_primary_rect();
// The desktop window's record (a window of no thread).
PlatWindow* plat_window_desktop();
// Frees windows destroyed while procedures of the thread ran, once none runs.
void plat_window_collect(PlatThreadQueue* queue);
// The desktop window's handle when it was made, else null.
PlatHwnd plat_window_desktop_handle_or_null();
// Moves a top-level window in the stacking order (topmost ones stay first).
void plat_window_restack_top_level(PlatWindow* window, PlatHwnd insert_after);

// WM_GETMINMAXINFO: the layer's defaults, then what the procedure makes of them.
void plat_window_min_max_info(PlatWindow* window, PlatMinMaxInfo* info);
// What the layer's modal loops (moving, sizing, menus) do with a message
// they do not handle themselves: input belongs to the loop and goes, the
// rest is translated and dispatched.
void plat_modal_loop_dispatch(const PlatMsg& msg);
// The system move or size loop of WM_SYSCOMMAND SC_MOVE / SC_SIZE (command
// with its low bits: the WMSZ edge, or 2 for a drag by the caption; lparam
// the pointer's screen position where a press started it, or 0).
void plat_window_move_size_loop(PlatWindow* window, uint32_t command, PlatLparam lparam);

// The classic frame: the hit-test code of a point in window coordinates,
// painting (WM_NCPAINT's default), a press on the frame (WM_NCLBUTTONDOWN's
// default), and the hit test that turns pointer input over the frame into
// non-client messages as the message leaves the queue.
int32_t plat_window_nc_hit_test(PlatWindow* window, int32_t x, int32_t y);
void plat_window_paint_frame(PlatWindow* window);
void plat_window_nc_button_down(PlatWindow* window, int32_t hit, PlatLparam lparam);
// WM_GETTITLEBARINFOEX's default: the frame's title bar and buttons.
void plat_window_title_bar_info(PlatWindow* window, PlatTitleBarInfoEx* info);
void plat_input_hit_test(PlatThreadQueue* queue, PlatMsg* msg);
// Whether the styles give the window a frame to paint.
bool plat_window_has_frame(const PlatWindow* window);

// An icon's picture: its size and rows of 0xAARRGGBB (straight alpha),
// false for a stale handle or a system icon (the theme's, without pixels).
bool plat_cursor_picture(PlatHicon icon, int32_t* width, int32_t* height, std::vector<uint32_t>* argb);
// The window's icons as _NET_WM_ICON (removed when neither has a picture).
void plat_x_set_icon(PlatWindow* window);
