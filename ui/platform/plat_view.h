// Windowless views: the view record with its 27 event handlers, reference
// counting and the view tree; geometry, flags, cursors and coordinates; the
// dispatch of window events to views through the six global view pointers
// (hover, grab, pressed, focus, caret owner, gesture target); painting of a
// view tree off screen, visible regions, invalidation, scrolling and the
// merging of paints during trail playback; and the native windows that
// some views own. A view is born with one reference and freed when the last
// goes; the global pointers and every dispatcher hold references while
// they use a view. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/graphics/gfx_context.h"
#include "ui/platform/plat_wnd.h"

struct ui_view;

inline constexpr int32_t UI_VIEW_HANDLER_COUNT = 27;
// Bytes of the base record; _ui_view_create leaves what lies beyond it as
// the memory manager hands it out.
inline constexpr int32_t UI_VIEW_BASE_SIZE = 384;

// A handler takes the view and its argument (slot 0: the paint context;
// the others: the view event record); dispatchers ignore the answer.
using UiViewHandlerFn = int(ui_view* view, void* argument);

// Slot i runs for event type i + 2.
struct ui_view_handler_table {
    UiViewHandlerFn* slots[UI_VIEW_HANDLER_COUNT];
};

// State bits.
enum : int32_t {
    UI_VIEW_STATE_INSIDE = 1,
    UI_VIEW_STATE_PRESSED = 2,
};

// Crossing details of enter and leave events.
enum : int32_t {
    UI_CROSSING_ANCESTOR = 1,
    UI_CROSSING_VIRTUAL = 2,
    UI_CROSSING_INFERIOR = 4,
    UI_CROSSING_NONLINEAR = 8,
    UI_CROSSING_NONLINEAR_VIRTUAL = 10,
};

struct ui_view {
    const ui_view* defaults;                // null once destroyed
    UiViewHandlerFn* handlers[UI_VIEW_HANDLER_COUNT];
    int32_t refs;
    int32_t windows;                        // native windows in the subtree, its own included (the tree keeps it)
    ui_view* parent;                        // null for a root
    ui_view* prev;                          // towards the front
    ui_view* next;                          // towards the back
    ui_view* first_child;                   // frontmost: painted last, hit first
    ui_view* last_child;
    ui_window* window;                      // the view's own native window, or null
    int32_t x;                              // relative to the parent (a root: to its window)
    int32_t y;
    int32_t width;
    int32_t height;
    ui_rect caret;                          // relative to the view; width or height 0: the whole view
    ui_rect ime_area;                       // used only with positive width and height
    ui_gfx_region shape;                    // view coordinates; owned; null: the rectangle
    int32_t cursor;                         // image handle, DB_HANDLE_ERROR inherits
    int32_t alpha;                          // 0 invisible to 255 opaque drawing
    int32_t hidden;
    int32_t ignore_input;                   // hit testing passes through the subtree
    int32_t opaque;                         // paints its whole rectangle (or shape)
    int32_t clip_window;                    // its native window is shaped to what is visible
    int32_t pass_through;                   // only its children are hit targets
    int32_t chorded;                        // further buttons' presses and releases are delivered
    int32_t text_input;
    int32_t state;                          // UI_VIEW_STATE_* bits
    db_handle component;                    // DB_HANDLE_ERROR none
    uint32_t component_flags;               // the component's own bits
};
static_assert(sizeof(ui_view) == UI_VIEW_BASE_SIZE);

// ---- Creation and lifetime ---------------------------------------------------------------
// The process-wide defaults record, template of every view.
[[nodiscard]] const ui_view* _ui_view_defaults();
// A new view of size bytes (at least the base record) copied from the
// defaults, with the table's non-null handlers (table may be null); null
// when memory fails.
[[nodiscard]] ui_view* _ui_view_create(int32_t size, const ui_view_handler_table* table);
void _ui_view_retain(ui_view* view);
void _ui_view_release(ui_view* view);
// Destroys the view *variable holds (a destroyed one is only released) and
// clears the variable.
void _ui_view_destroy(ui_view** variable);
// 1 while the view has not been destroyed.
[[nodiscard]] int _ui_view_is_live(const ui_view* view);

// ---- Tree -----------------------------------------------------------------------------------
enum : int32_t {
    UI_VIEW_INSERT_BEFORE = 0, // just in front of sibling; at the back without one
    UI_VIEW_INSERT_AFTER = 1,  // just behind sibling; at the front without one
};
// 1 when the move within the parent needs a repaint, else 0 (also refusals).
int _ui_view_insert(ui_view* view, ui_view* parent, int32_t mode, ui_view* sibling);
void _ui_view_add_child(ui_view* parent, ui_view* view, int32_t mode, ui_view* sibling);
// 1 when the view had a parent.
int _ui_view_unlink(ui_view* view);
void _ui_view_forget(ui_view* view);
// Moves the view to the front of parent's children (forgotten where it was,
// so the global pointers let it go) and repaints it there: 0, or -1 for a
// missing view or parent or a parent inside the view.
int _ui_view_set_parent(ui_view* view, ui_view* parent);
[[nodiscard]] ui_view* _ui_view_root(ui_view* view);
[[nodiscard]] ui_window* _ui_view_root_window(ui_view* view);
[[nodiscard]] ui_window* _ui_view_window(ui_view* view);
[[nodiscard]] ui_view* _ui_view_common_ancestor(ui_view* a, ui_view* b);
// 1 when candidate is view or one of its ancestors.
[[nodiscard]] int _ui_view_is_ancestor(const ui_view* view, const ui_view* candidate);

// ---- Coordinates and geometry --------------------------------------------------------------
// Null source: the target's root coordinates; null target: the source's.
void _ui_view_translate_coords(ui_view* target, ui_view* source, int32_t* x, int32_t* y);
// after: invalidate once the change is made; before: invalidate the old area.
void _ui_view_set_position(ui_view* view, const ui_point* position, int32_t after, int32_t before);
void _ui_view_set_geometry(ui_view* view, const ui_rect* rect, int32_t after, int32_t before);
void _ui_view_set_size(ui_view* view, const ui_size* size, int32_t after, int32_t before);

// ---- Flags and properties --------------------------------------------------------------------
void _ui_view_set_hidden(ui_view* view, int32_t hidden);
// Clamped to 0..255.
void _ui_view_set_alpha(ui_view* view, int32_t alpha);
void _ui_view_set_opaque(ui_view* view, int32_t opaque);
void _ui_view_set_clip_window(ui_view* view, int32_t on);
void _ui_view_set_ignore_input(ui_view* view, int32_t on);
void _ui_view_set_chorded(ui_view* view, int32_t on);
void _ui_view_set_text_input(ui_view* view, int32_t on);
// Null or empty name: none (inherit).
void _ui_view_set_cursor(ui_view* view, const char* image_name);
[[nodiscard]] int32_t _ui_view_effective_cursor(const ui_view* view);
void _ui_view_apply_cursor(ui_view* view);
// Null rectangles clear; makes the view the caret owner.
void _ui_view_set_caret(ui_view* view, const ui_rect* caret, const ui_rect* ime_area);

// ---- Input dispatch ---------------------------------------------------------------------------
// The six global view pointers.
enum ui_view_pointer_kind : int32_t {
    UI_VIEW_HOVER = 0,
    UI_VIEW_GRAB = 1,
    UI_VIEW_PRESSED = 2,
    UI_VIEW_FOCUS = 3,
    UI_VIEW_CARET_OWNER = 4,
    UI_VIEW_GESTURE_TARGET = 5,
};
// The address of a global pointer, for _ui_view_set_pointer.
[[nodiscard]] ui_view** _ui_view_pointer(ui_view_pointer_kind kind);
// Releases the old view, retains and stores the new one: the new value.
ui_view* _ui_view_set_pointer(ui_view** pointer, ui_view* view);
[[nodiscard]] ui_view* _ui_view_get_hover();
[[nodiscard]] ui_view* _ui_view_get_focus();
[[nodiscard]] ui_view* _ui_view_get_grab();
[[nodiscard]] ui_view* _ui_view_get_pressed();
[[nodiscard]] int32_t _ui_view_get_pressed_button();
[[nodiscard]] int32_t _ui_view_get_button_mask();
// The event entry installed in a window's event handler slot.
int _ui_view_window_event(ui_view_event* event);
void _ui_view_dispatch_event(ui_view* view, ui_view_event* event);
[[nodiscard]] ui_view* _ui_view_event_target(const ui_view_event* event);
// The view under a point in the start view's coordinates, or null.
[[nodiscard]] ui_view* _ui_view_hit_test(ui_view* start, ui_point point);
void _ui_view_call_pointer_handler(ui_view* view, ui_view_event* event);
void _ui_view_call_focus_key_handler(ui_view* view, ui_view_event* event);
void _ui_view_call_gesture_handler(ui_view* view, ui_view_event* event);
void _ui_view_dispatch_pointer(ui_view* view, ui_view_event* event);
void _ui_view_dispatch_focus_key(ui_view* view, ui_view_event* event);
void _ui_view_dispatch_gesture(ui_view* view, ui_view_event* event);
// A wheel event of a pan: for a view that keeps the default wheel slot and
// has a live component, the movement summed per axis becomes arrow-key
// wheel steps of one character each through the kernel's wheel entry;
// otherwise the event goes through the pointer dispatch.
void _ui_view_pan_scroll(ui_view* view, ui_view_event* event);
void _ui_view_set_focus(ui_view* view);
void _ui_view_grab(ui_view* view, int32_t on);
// 0 when the view has no window.
int _ui_view_capture(ui_view* view, int32_t on);
void _ui_view_update_caret(ui_view* view);
void _ui_view_update_text_input(ui_view* view);
// The default pointer handler: the state bits.
int _ui_view_default_input(ui_view* view, void* event);
int32_t _ui_view_update_state(ui_view* view, int32_t type);

// ---- Global event filters -------------------------------------------------------------------
// A filter sees a view event before the view it is for, pointer positions
// in the coordinates of the event's window: 1 passes the event on, 0
// consumes it.
using UiViewEventFilterFn = int(ui_view_event* event, intptr_t data);
// Installs a global filter over every event the window entry delivers to
// views (paints aside); the last installed is the active one. 0, or -1 for
// a null filter or when memory fails.
int _ui_view_add_event_filter(UiViewEventFilterFn* filter, intptr_t data);
// Removes the latest entry equal to (filter, data); nothing when absent.
// The entry below becomes active.
void _ui_view_remove_event_filter(UiViewEventFilterFn* filter, intptr_t data);

// ---- Painting and invalidation ------------------------------------------------------------------
// all 1: every view from the root paints; 0: what is painted before view
// is reached passes through.
void _ui_view_paint(ui_view* view, ui_gfx* gfx, int32_t all);
// A new region (the caller deletes it) in the coordinates of *window_view,
// or null when nothing is visible.
[[nodiscard]] ui_gfx_region _ui_view_visible_region(ui_view* view, ui_gfx_region region, int32_t without_children,
                                                    int32_t with_occlusion, ui_view** window_view);
void _ui_view_invalidate_region(ui_view* view, ui_gfx_region region, int32_t invalidate, int32_t flush);
void _ui_view_invalidate_rect(ui_view* view, const ui_rect* rect, int32_t invalidate, int32_t flush);
void _ui_view_invalidate(ui_view* view, const ui_rect* rect);
void _ui_view_validate(ui_view* view, const ui_rect* rect, int32_t flush);
void _ui_view_validate_region(ui_view* view, ui_gfx_region region, int32_t flush);
// 0, or non-zero with the context's native handle and window cleared.
int _ui_view_open_gfx(ui_view* view, ui_gfx_region region, int32_t clip_siblings, ui_gfx* gfx);
void _ui_view_paint_region_now(ui_view* view, ui_gfx_region region, int32_t all);
void _ui_view_paint_rect_now(ui_view* view, const ui_rect* rect, int32_t all);
void _ui_view_scroll(ui_view* view, const ui_rect* rect, int32_t dx, int32_t dy);
// 1 when the deferral kept the paint event.
int _ui_view_defer_paint(ui_view_event* event);
void _ui_view_flush_paint();
// Frees the buffer paints keep between them (at close; the next paint
// makes a new one).
void _ui_view_release_paint_buffer();
// The millisecond clock the deferral's interval runs on (null: the
// window system's tick; tests set their own).
using UiViewClockFn = uint32_t();
void _ui_view_set_paint_clock(UiViewClockFn* clock);
// Puts the deferral back to its first use (tests).
void _ui_view_reset_paint_deferral();

// ---- Native windows of views ------------------------------------------------------------------
void _ui_view_add_window(ui_view* view);
void _ui_view_set_window(ui_view* view, ui_window* window);
void _ui_view_drop_window(ui_view* view);
void _ui_view_place_window(ui_view* view);
using UiViewWalkFn = void(ui_view* view, void* argument, void* data);
void _ui_view_walk_windows(ui_view* start, UiViewWalkFn* function, void* argument, void* data);
void _ui_view_restack_windows(ui_view* view);
void _ui_view_reparent_windows(ui_view* view, ui_window* parent_window, ui_view* sibling);
void _ui_view_update_windows(ui_view* view, const ui_rect* old_rect);
void _ui_view_update_window_shape(ui_view* windowed, ui_view* changed, const ui_rect* old_rect);

// ---- Subclassed windows and lookups for the native display level ----------------------------------------------------------
// The procedure of toolkit windows subclassed while an outer loop drives
// the toolkit: the message goes through the loop's processing with the
// window's own procedure, then the queued actions run.
PlatLresult _uint_window_proc(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam);
// Whether queued actions run after each subclassed message (on at start).
void _uint_set_subclass_actions(int32_t on);
// Whether the native message is for a toolkit window; *component the
// receiving view's (or the window's) component.
int _ui_event_target_component(const PlatMsg* message, db_handle* component);
// Whether the native window is the toolkit's; *component its root view's,
// DB_HANDLE_ERROR without one.
int _ui_native_window_component(PlatHwnd window, db_handle* component);
// With the native row a view, otherwise a native window.
int _ui_open_view_gfx(void* view_or_window, int32_t clip_siblings, ui_gfx* gfx);
