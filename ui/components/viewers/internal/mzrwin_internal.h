// What the MZRWindow's files share: its attribute ids, the embedded
// library's functions as bound by name (once per process), the platform
// row of its two views (a frame with the border, an inner view the library
// window covers) and the inner area's background. The parts record is the
// free-position hosts' (drawarea::host_parts): the frame first, the inner
// view second and as nursery. Main thread only.
#pragma once

#include <cstdint>

#include "ui/components/viewers/internal/drawarea_internal.h"
#include "ui/database/db_handle.h"

#include "ui/platform/plat_view.h"

struct ui_gfx;

namespace mzrwin {

enum : int32_t {
    ATTR_HELP_TYPE = 28,
    ATTR_QORE_WINDOW = 166,
    ATTR_NAKED_WIDTH = 162,
    ATTR_NAKED_HEIGHT = 163,
    ATTR_NAKED_MIN_WIDTH = 326,
    ATTR_NAKED_MIN_HEIGHT = 327,
    ATTR_OVERLAY_PLANE = 205,
    ATTR_MZR_CALLBACKS = 494,
    ATTR_MZR_WINDOW = 495,
    ATTR_ALLOW_KEY_CHORDING = 497,
    ATTR_ALLOW_CHORDING = 534,
    ATTR_ALLOW_TOUCH_DRAG = 561,
    ATTR_ALLOW_GESTURES = 562,
    // The window's own.
    ATTR_KEY_INSERTED = 600,
    ATTR_GRABBED = 601,
    ATTR_CHILD_WINDOWS = 602,
    ATTR_TOP_COLOR = 616,
    ATTR_BOTTOM_COLOR = 617,
    ATTR_LAST_KEY = 618,
    ATTR_LAST_MODIFIERS = 619,
    ATTR_MZR_WIDTH = 620,
    ATTR_MZR_HEIGHT = 621,
    ATTR_TOUCH_HIGHLIGHT = 622,
    ATTR_MZR_DISPLAY = 680,
    ATTR_MZR_PARENT = 681,
    ATTR_MZR_FOCUS = 682,
    ATTR_KEYS_PRESSED = 696,
    ATTR_IME_POSITION = 697,
};

// The background colours a window starts with (0x00RRGGBB in the low bits).
inline constexpr int32_t DEFAULT_TOP_COLOR = 0x20fbfbfc;
inline constexpr int32_t DEFAULT_BOTTOM_COLOR = 0x20eef0f1;

// ---- The library (mzrwin_model.cpp) --------------------------------------------------------------
// The redraw notification the library calls with its window and the component.
using MzrRedrawCb = int(void* library_window, intptr_t window);
using MzrCreateFn = int(void** library_window, void* instance, void* parent, int32_t x, int32_t y, int32_t width,
                        int32_t height, intptr_t class_argument, intptr_t window, int32_t* double_buffered,
                        double scale);
using MzrDestroyFn = int(void* library_window);
using MzrResizeFn = int(void* library_window, int32_t x, int32_t y, int32_t width, int32_t height);
using MzrSetRedrawCbFn = int(MzrRedrawCb* callback);
using MzrGetBGColorsFn = int(void* library_window, int32_t* top, int32_t* bottom);
// The pixels are 32-bit as the image store keeps them (red, green, blue and
// alpha bytes); the buffer comes from the runtime core's getmem and the
// window frees it.
using MzrGetBGImageFn = int(void* library_window, const int32_t* size, const int32_t* rectangle,
                            const int32_t* same_rectangle, uint32_t** pixels);
using MzrWindowFn = int(void* library_window);
using MzrMouseCbFn = int(void* library_window, const void* event);
using MzrBlockedCbFn = int(void* library_window, int32_t blocked);
// The library's highlight of a touched point: asked with (0, 1, button
// code) as a touch presses, it answers a highlight; the release hands that
// highlight back as the first value (the others 0).
using MzrTouchHighlightFn = int(int32_t first, int32_t second, int32_t button);

struct library {
    bool in_use;
    MzrCreateFn* create;
    MzrDestroyFn* destroy;
    MzrResizeFn* resize;
    MzrGetBGColorsFn* get_bg_colors;
    MzrGetBGImageFn* get_bg_image;
    MzrWindowFn* record_mouse_motion;
    MzrMouseCbFn* mouse_cb;
    MzrBlockedCbFn* blocked_cb;
    MzrTouchHighlightFn* touch_highlight;
};
// The library, bound at the first window that needs it.
[[nodiscard]] const library& bound_library();
// The window's library window, null when it has none.
[[nodiscard]] void* library_window(db_handle window);

// ---- The views (mzrwin_view.cpp) ------------------------------------------------------------------
[[nodiscard]] ui_view* frame_view(db_handle window);
[[nodiscard]] ui_view* inner_view(db_handle window);

using PlatRealizeFn = int(db_handle window, int32_t library_in_use);
using PlatAttrFn = int(db_handle window, int32_t attribute);
using PlatInstFn = int(db_handle window);
using PlatGeometryFn = int(db_handle window, const ui_rect* outer, const ui_rect* content);
using PlatNurseryFn = ui_view*(db_handle window, const char* name);
using PlatDropNurseryFn = int(db_handle window, ui_view* view);
using PlatPlaceFn = int(db_handle window, ui_view* view, ui_view* sibling, const ui_rect* rectangle);
struct platform_row {
    PlatRealizeFn* realize;          // 0
    PlatAttrFn* attribute_changed;   // 1
    PlatInstFn* unrealize;           // 2
    PlatGeometryFn* set_geometry;    // 3
    PlatInstFn* refresh;             // 4
    PlatInstFn* set_focus;           // 5
    PlatNurseryFn* create_nursery;   // 6
    PlatDropNurseryFn* drop_nursery; // 7
    PlatPlaceFn* place_view;         // 8
    PlatAttrFn* hook_children;       // 9: on 1, off 0
};
[[nodiscard]] const platform_row& platform();

// Paints the background of the rectangle of the inner area (in library
// window coordinates) into gfx at the rectangle's place plus offset: the
// library's image of it when the window is double-buffered and the
// library gives one, else the vertical gradient of the library's (or the
// stored) colours.
void paint_background(db_handle window, ui_gfx* gfx, const ui_rect& rectangle, const ui_point& offset);
// The library's colours (0x00RRGGBB), or the defaults: true when the
// library gave them.
bool background_colors(db_handle window, int32_t* top, int32_t* bottom);

// ---- Pointer input (mzrwin_input.cpp) ----------------------------------------------------------------
// The inner view's handler table: the draw handler given and the pointer's.
[[nodiscard]] ui_view_handler_table inner_handlers_with(UiViewHandlerFn* draw);
// A key on the frame view (or one inserted): with the inner view holding
// the grab, Esc ends the grab and other keys count only with
// _AllowKeyChording; a key the window does not take goes to the generic
// key input.
void frame_key(db_handle window, int32_t key_code);
// The grab is gone: a button still held is released where it was pressed
// (popup help told of the motion too unless report_motion is off).
void grab_removed(db_handle window, bool report_motion = true);
// A press, release or motion (Move, Enter, Exit) at a point of the inner
// area, with the event's time, key code (modifiers) and the action.
void pointer_press(db_handle window, int32_t action, int32_t time, int32_t key_code, int32_t x, int32_t y);
void pointer_release(db_handle window, int32_t action, int32_t time, int32_t key_code, int32_t x, int32_t y);
void pointer_move(db_handle window, int32_t action, int32_t time, int32_t key_code, int32_t x, int32_t y);
// After Key's callbacks: the key leaves _MZRKeysPressed (the next held
// key becomes _KeyPressed) and, when no callback took it, goes on to Tab
// traversal or the generic key input.
void after_key_callbacks(db_handle window);
// _CursorPos's bits of the buttons held.
enum : int32_t { HELD_LEFT = 1, HELD_MIDDLE = 2, HELD_RIGHT = 4 };
// The release of a button's press action (0 for another action).
[[nodiscard]] int32_t disarm_of(int32_t arm);

// ---- The library's native windows (mzrwin_native.cpp) -------------------------------------------
// The two switches of the environment: native input (its value begins with
// T or Y in either case) and the wheel's direction (set to anything).
[[nodiscard]] bool native_input_switch_on();
[[nodiscard]] bool wheel_direction_switch_on();
// The native row's entry 9: with on, every native window the library made
// under the inner view's window gets the window's own procedure (the
// component in its user data, the procedure it had in its id slot); with
// off, each gets its procedure back. 0.
int hook_library_windows(db_handle window, int32_t on);
// True when the pointer over the inner area is the library's windows' to
// report: native input is on and one of those windows runs the window's
// procedure. X windows a library makes on its own connection run none, and
// the pointer input they leave to the inner area stays the inner view's.
[[nodiscard]] bool library_windows_report_pointer(db_handle window);

// ---- Gestures and touch (mzrwin_gesture.cpp) -----------------------------------------------------------
// The inner view's gesture and touch events as emulated button drags and
// clicks for the library.
int gesture_event(ui_view* view, void* argument);
// The gesture under way is over (the grab went).
void end_gesture();
// Forgets the process-wide record of the last press (tests).
void forget_last_press();

// ---- Event records (mzrwin_events.cpp) ---------------------------------------------------------------
// The action-queue type of the records, registered at the first use; -1
// when the queue's registry is full.
[[nodiscard]] int32_t action_type();
// Binds get_mzr_action_type and get_mzr_action_data, each unless something
// is bound under its name already.
void offer_queries();
// Queues the action as a record for the library, from _CursorPos (ten
// values) and _KeyPressed: 0, or -1 when the window's library takes no
// records, the action is not one it takes, or the queue refused.
int queue_event(db_handle window, int32_t action);
// Stores the ten values of _CursorPos for a position in the inner area,
// the key code, the state flags (0x100 keeps the previous position and
// key) and the event's time (0: now), and the key code in _KeyPressed:
// true when the position lies in the library window.
bool build_cursor_pos(db_handle window, int32_t x, int32_t y, int32_t key_code, int32_t state, int32_t time);
// Every action of the window's input goes through here: not delivered
// (-2) while a trail plays or a mapkey runs, or unforced while the dialog
// takes no input (unless AlwaysAllowEvents); with MZRCallbacks a record
// for the library (0, or -1), else the action fired (0).
int fire(db_handle window, int32_t action, bool force);
// The library's key code of a toolkit key code (0: none).
[[nodiscard]] int32_t library_key(int32_t key_code);
// The trail data of the pointer actions (nine values of _CursorPos); 1 for
// another action, which the caller hands on. Reading queues the record:
// -2 when queued, 0 when not, -1 after "Invalid data for MZRWindow action".
int write_trail_data(db_handle window, int32_t action);
int read_trail_data(db_handle window, int32_t action, const char16_t* data);

} // namespace mzrwin
