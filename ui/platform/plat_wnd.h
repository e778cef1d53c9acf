// The toolkit's native windows: the window record with its handlers and
// flags, the portable front-end operations that keep the record's state and
// call one slot of the window back-end row of the display kind (the Windows
// row over platform/display; the other kinds' rows do nothing), the view
// event record that windows hand to the view layer, the window stack, the
// module input state with its translation and dispatch of native messages,
// focus, activation, capture and caret, and the main window procedure.
// Main thread only; a record lives until its last reference is released.
#pragma once

#include <cstdint>

#include "platform/display/plat_wintypes.h"
#include "ui/database/db_handle.h"
#include "ui/graphics/gfx_context.h"

struct ui_window;
struct ui_view_event;

// ---- Handlers ----------------------------------------------------------------------
using UiWindowFn = int(ui_window* window);
using UiWindowStateFn = int(ui_window* window, intptr_t value, ui_window* same);
using UiWindowEventFn = int(ui_view_event* event);

// The 17 handlers in slot order.
struct ui_window_handlers {
    UiWindowFn* move_begin;            // 0
    UiWindowFn* move_end;              // 1
    UiWindowFn* moved;                 // 2
    UiWindowFn* resize_begin;          // 3
    UiWindowFn* resize_end;            // 4
    UiWindowFn* resized;               // 5
    UiWindowStateFn* minimised;        // 6
    UiWindowStateFn* restored;         // 7
    UiWindowStateFn* maximised;        // 8
    UiWindowStateFn* unmaximised;      // 9
    UiWindowFn* context_help;          // 10
    UiWindowFn* close;                 // 11
    UiWindowStateFn* cues_changed;     // 12: (window, new flags, window)
    UiWindowStateFn* activated;        // 13
    UiWindowStateFn* deactivated;      // 14
    UiWindowEventFn* query;            // 15: answers by changing the record
    UiWindowEventFn* event;            // 16: every dispatched event
};

// ---- Flags (bit N: flag N) -------------------------------------------------------------
enum : uint32_t {
    UI_WINDOW_DECORATED = 0x1,
    UI_WINDOW_OWN_FRAME = 0x2,
    UI_WINDOW_DROP_SHADOW = 0x4,
    UI_WINDOW_SAVE_BITS = 0x8,
    UI_WINDOW_SYSTEM_MENU = 0x10,
    UI_WINDOW_TITLE_BAR = 0x20,
    UI_WINDOW_SYSTEM_MENU_BUTTON = 0x40,
    UI_WINDOW_TASK_BAR = 0x80,
    UI_WINDOW_NO_TOOL_WINDOW = 0x100,
    UI_WINDOW_MOVABLE = 0x200,
    UI_WINDOW_RESIZE_H = 0x400,
    UI_WINDOW_RESIZE_V = 0x800,
    UI_WINDOW_MINIMIZE_BUTTON = 0x1000,
    UI_WINDOW_MAXIMIZE_BUTTON = 0x2000,
    UI_WINDOW_HELP_BUTTON = 0x4000,
    UI_WINDOW_CLOSE_BUTTON = 0x8000,
    UI_WINDOW_ACTIVATABLE = 0x10000,
    UI_WINDOW_TEXT_INPUT = 0x20000,
    UI_WINDOW_SHOW_ACCELERATORS = 0x40000,
    UI_WINDOW_SHOW_FOCUS = 0x80000,
    UI_WINDOW_RESTORING = 0x1000000,
    UI_WINDOW_ENABLING = 0x2000000,
    UI_WINDOW_FOCUSING = 0x4000000,
    UI_WINDOW_FULL_SCREEN_CHANGE = 0x8000000,
    UI_WINDOW_CAPTURE_HANDOVER = 0x10000000,
    UI_WINDOW_CHANGEABLE_FLAGS = 0x2FE00,
};

// ---- The window record ----------------------------------------------------------------
struct ui_window {
    const ui_window* defaults;  // the defaults record this one was copied from
    ui_window_handlers handlers;
    int32_t references;         // freed when the last one goes
    PlatHwnd native;            // null after destruction or a failed creation
    PlatHinstance instance;
    PlatHwnd drawing;           // the window drawing targets
    PlatHwnd host;              // a foreign window embedding this one, or null
    PlatHwnd hidden_owner;      // the hidden owner of a top-level window, or null
    intptr_t disabled_by_application;
    void* root_view;
    int32_t insets[4];          // left, top, right, bottom frame thickness
    ui_rect rect;               // client area: screen (top-level) or parent client coordinates
    ui_rect normal_rect;        // what maximised or full screen comes back to
    ui_size min_size;
    ui_rect caret_rect;
    ui_rect text_input_area;
    void* region;               // the window shape, null: rectangular
    PlatHcursor cursor;
    int32_t small_icon;         // image handles, DB_HANDLE_ERROR none
    int32_t large_icon;
    int32_t frame_icon;
    int32_t hidden;
    int32_t disabled;
    int32_t input_blocked;
    int32_t child_input_redirected;
    int32_t moving;
    int32_t sizing_zone;        // 1-9 in reading order during a resize loop, else 0
    int32_t minimised;
    int32_t maximised;
    int32_t full_screen;
    int32_t active;
    uint32_t flags;
    db_handle component;
};

// ---- The view event record -----------------------------------------------------------
enum : int32_t {
    UI_EVENT_NONE = 1,
    UI_EVENT_DRAW = 2,
    UI_EVENT_ENTER = 3,
    UI_EVENT_MOTION = 4,
    UI_EVENT_LEAVE = 5,
    UI_EVENT_LEFT_PRESS = 6,
    UI_EVENT_LEFT_DRAG = 7,
    UI_EVENT_LEFT_RELEASE = 8,
    UI_EVENT_MIDDLE_PRESS = 9,
    UI_EVENT_MIDDLE_DRAG = 10,
    UI_EVENT_MIDDLE_RELEASE = 11,
    UI_EVENT_RIGHT_PRESS = 12,
    UI_EVENT_RIGHT_DRAG = 13,
    UI_EVENT_RIGHT_RELEASE = 14,
    UI_EVENT_CANCEL = 15,
    UI_EVENT_WHEEL = 16,
    UI_EVENT_FOCUS_IN = 17,
    UI_EVENT_FOCUS_OUT = 18,
    UI_EVENT_KEY_DOWN = 19,
    UI_EVENT_KEY_UP = 20,
    UI_EVENT_TEXT = 21,
    UI_EVENT_FLICK = 22,
    UI_EVENT_TOUCH = 23,
    UI_EVENT_PRESS_AND_TAP = 24,
    UI_EVENT_TWO_FINGER_TAP = 25,
    UI_EVENT_PAN = 26,
    UI_EVENT_ZOOM = 27,
    UI_EVENT_ROTATE = 28,
};

// Buttons held.
enum : int32_t {
    UI_BUTTON_LEFT = 1,
    UI_BUTTON_MIDDLE = 2,
    UI_BUTTON_RIGHT = 4,
};

// Text kinds of text events.
enum : int32_t {
    UI_TEXT_QUERY_COMPOSITION = 1,
    UI_TEXT_QUERY_CANDIDATES = 2,
    UI_TEXT_QUERY_FONT = 6,
    UI_TEXT_READING_DIRECTION = 7,
    UI_TEXT_LANGUAGE_CHANGED = 8,
    UI_TEXT_COMPOSITION_START = 9,
    UI_TEXT_COMPOSITION_END = 10,
    UI_TEXT_COMPOSED = 11,
    UI_TEXT_TYPED = 12,
    // On-the-spot composition in the view's text: the selection asked for
    // (rect: start, length), a selection made, the composition's changed
    // part and its result put over the range in rect (x start, y length;
    // -1 for the selection there is) with the text of composition; done is
    // set when the view took the text.
    UI_TEXT_QUERY_SELECTION = 13,
    UI_TEXT_SELECT = 14,
    UI_TEXT_COMPOSITION_CHANGED = 16,
    UI_TEXT_COMPOSITION_RESULT = 18,
};

struct ui_view_event {
    int32_t type;
    ui_window* window;
    ui_gfx gfx;                 // draw events: the paint context, clipped to the area to paint
    int32_t time;
    int32_t x;
    int32_t y;
    int32_t crossing;
    int32_t buttons;
    int32_t dx;
    int32_t dy;
    int32_t key;
    int32_t count;
    int32_t text_kind;
    union {
        const char16_t* chars;  // typed and composed characters
        int32_t value;          // the reading direction, a font answer of 0x80000001
        ui_rect rect;           // the rectangle queries
        void* font;             // the font query's answer
    } text;
    char16_t chars[4];          // the characters text.chars points to
    const char16_t* composition;  // the text of a composition's change or result
    int32_t done;               // the view took the composition's text
    int32_t phase;
    int32_t direction;
    int32_t argument;
    double angle;
};

// ---- The back-end table -------------------------------------------------------------------
struct ui_window_backend {
    int (*create)(ui_window* window, PlatHwnd parent);                                      // 0
    int (*destroy)(ui_window* window);                                                       // 1
    int (*from_native)(PlatHwnd native, ui_window** window);                                 // 2
    int (*set_geometry)(ui_window* window, int32_t move, int32_t resize, int32_t host_update); // 3
    int (*restack)(ui_window* const* windows, int32_t count, int32_t below, ui_window* reference); // 4
    int (*reparent)(ui_window* window, PlatHwnd parent);                                     // 5
    int (*set_region)(ui_window* window, void* region);                                      // 6
    int (*set_cursor)(ui_window* window);                                                    // 7
    int (*hide_cursor)(ui_window* window, int32_t hide);                                     // 8
    int (*show_many)(ui_window* const* windows, int32_t count, ui_window* activate);         // 9
    int (*show_animated)(ui_window* window, int32_t duration, int32_t direction);            // 10
    int (*update_enabled)(ui_window* window);                                                // 11
    int (*update_input_blocked)(ui_window* window);                                          // 12
    int (*redirect_child_input)(ui_window* window);                                          // 13
    int (*set_icons)(ui_window* window);                                                     // 14
    int (*set_title)(ui_window* window, const char16_t* title);                              // 15
    int (*set_minimized)(ui_window* window, int32_t on);                                     // 16
    int (*set_maximized)(ui_window* window, int32_t on);                                     // 17
    int (*set_full_screen)(ui_window* window);                                               // 18
    int (*set_flags)(ui_window* window, uint32_t flags);                                     // 19
    int (*set_capture)(ui_window* window, int32_t on);                                       // 20
    int (*focus)(ui_window* window, int32_t focus, int32_t foreground);                      // 21
    int (*redraw)(ui_window* window, void* region, int32_t invalidate, int32_t paint_first); // 22
    int (*scroll)(ui_window* window, void* region, int32_t dx, int32_t dy);                  // 23
    int (*system_menu)(ui_window* window, const ui_rect* exclude, int32_t kind);             // 24
    int (*begin_move_size)(ui_window* window, int32_t zone);                                 // 25
    int (*map_point)(ui_window* to, ui_window* from, int32_t* x, int32_t* y);                // 26
    int (*translate_message)(const PlatMsg* message, ui_view_event* event);                  // 27
    int (*at_point)(void* ignored, ui_point point, ui_window** window);                      // 28
    ui_window* (*foreground)();                                                              // 29
    int (*focus_child)(ui_window* window, ui_window* made);                                  // 30
    int (*set_kind)(ui_window* window, int32_t kind);                                        // 31
    int (*set_owner)(ui_window* window, ui_window* owner);                                   // 32
};

// The row of a display kind: the Windows row for 2, the row that does
// nothing for the others.
[[nodiscard]] const ui_window_backend* _ui_window_backend(int32_t display_kind);
// Replaces the row of a display kind 1-3 (null puts the product's back):
// tests watch or steer the front end through it.
void _ui_window_set_backend(int32_t display_kind, const ui_window_backend* row);
// The Windows row.
[[nodiscard]] const ui_window_backend* _uint_window_backend();

// ---- Records ----------------------------------------------------------------------------
// The process-wide defaults record (its cursor is made on the first creation).
[[nodiscard]] ui_window* _ui_window_defaults();
// Allocates size bytes (at least the record), copies the defaults and the
// non-null handlers, stores the flags and creates the native window under
// parent; top-level and hosted windows go on top of the stack. Null when
// memory fails; a failed native creation leaves the record without one.
[[nodiscard]] ui_window* _ui_window_create(int32_t size, const ui_window_handlers* handlers, uint32_t flags,
                                           PlatHwnd parent);
// Detaches the owner (default handlers), forgets and destroys the native
// window, releases the creator's reference and clears *window.
void _ui_window_destroy(ui_window** window);
void _ui_window_retain(ui_window* window);
void _ui_window_release(ui_window* window);
// 1 with *window set when the native window is the toolkit's, else 0.
int _ui_window_from_native(PlatHwnd native, ui_window** window);

// ---- State operations (each calls its back-end slot) -------------------------------------
void _ui_window_set_rect(ui_window* window, const ui_rect* rect);
void _ui_window_set_size(ui_window* window, int32_t width, int32_t height);
void _ui_window_set_min_size(ui_window* window, int32_t width, int32_t height);
void _ui_window_reparent(ui_window* window, PlatHwnd parent);
void _ui_window_set_region(ui_window* window, void* region);
// DB_HANDLE_ERROR: the defaults' arrow.
void _ui_window_set_cursor(ui_window* window, int32_t image);
void _ui_window_set_cursor_hidden(ui_window* window, int32_t hide);
void _ui_window_update_enabled(ui_window* window, int32_t disable);
void _ui_window_set_input_blocked(ui_window* window, int32_t blocked);
void _ui_window_set_child_input(ui_window* window, int32_t on);
void _ui_window_set_icons(ui_window* window, int32_t small_image, int32_t large_image, int32_t frame_image);
void _ui_window_set_title(ui_window* window, const char16_t* title);
void _ui_window_set_minimized(ui_window* window, int32_t on);
void _ui_window_set_maximized(ui_window* window, int32_t on);
void _ui_window_set_full_screen(ui_window* window, int32_t on);
// Only the changeable bits (UI_WINDOW_CHANGEABLE_FLAGS) are taken from flags.
void _ui_window_set_flags(ui_window* window, uint32_t flags);
// What a top-level window is to the window system, before it is shown: an
// ordinary window (framed, may be placed by a window manager) or one the
// toolkit places exactly and nobody frames. A top-level window made without
// UI_WINDOW_MOVABLE starts as a pop-up of the generic kind for its flags.
enum : int32_t {
    UI_WINDOW_KIND_ORDINARY = 0,
    UI_WINDOW_KIND_DROPDOWN_MENU = 1, // opened from a bar or a button
    UI_WINDOW_KIND_POPUP_MENU = 2,    // opened at a point
    UI_WINDOW_KIND_TOOLTIP = 3,
    UI_WINDOW_KIND_COMBO = 4,         // the list of a choice box
    UI_WINDOW_KIND_DRAG_IMAGE = 5,
};
void _ui_window_set_kind(ui_window* window, int32_t kind);
// The window a top-level window belongs to while it is shown (a dialog's
// box over the dialog), which keeps it above itself; null: none.
void _ui_window_set_owner(ui_window* window, ui_window* owner);
void _ui_window_invalidate(ui_window* window, void* region);
// Whether the window's area waiting to be painted covers the rectangle
// (client coordinates): an invalidation of it would change nothing.
[[nodiscard]] bool _ui_window_update_covers(const ui_window* window, const ui_rect* rect);
void _ui_window_validate(ui_window* window, void* region, int32_t paint_pending_first);
void _ui_window_scroll(ui_window* window, void* region, int32_t dx, int32_t dy);
// Kind: the event kind that opened it (19 keyboard, 12 right press).
void _ui_window_show_system_menu(ui_window* window, const ui_rect* exclude, int32_t kind);
void _ui_window_begin_move_size(ui_window* window, int32_t zone);
// Null is the screen.
void _ui_window_translate_coords(ui_window* to, ui_window* from, int32_t* x, int32_t* y);
// The toolkit window under a screen point, or null.
[[nodiscard]] ui_window* _ui_window_from_point(void* ignored, ui_point point);

// ---- Window stack ---------------------------------------------------------------------
struct ui_window_node {
    ui_window* window;          // one reference held
    ui_window_node* below;
    ui_window_node* above;
};
[[nodiscard]] ui_window* _ui_window_stack_top(int32_t include_hidden, int32_t include_disabled);
[[nodiscard]] ui_window* _ui_window_stack_below(ui_window* window, int32_t include_hidden, int32_t include_disabled);
[[nodiscard]] ui_window* _ui_window_stack_above(ui_window* window, int32_t include_hidden, int32_t include_disabled);
[[nodiscard]] ui_window* _ui_window_at_screen_point(ui_point point, int32_t include_hidden, int32_t include_disabled);
[[nodiscard]] ui_window_node* _ui_window_stack_node(ui_window* window);
// Below node (null: on top); the window is retained when it was not stacked.
void _ui_window_stack_insert(ui_window* window, ui_window_node* node);
void _ui_window_stack_unlink(ui_window_node* node);
void _ui_window_stack_remove(ui_window* window);
void _ui_window_restack(ui_window* const* windows, int32_t count, int32_t below, ui_window* reference);
void _ui_window_set_hidden_many(ui_window* const* windows, int32_t count, int32_t hide, int32_t raise);
void _ui_window_set_hidden_animated(ui_window* window, int32_t hide, int32_t duration, int32_t direction);

// ---- Translation and dispatch ---------------------------------------------------------
// The record starts as kind 1 without a window; a message fills it.
void _ui_window_translate_message(const PlatMsg* message, ui_view_event* event);
void _ui_window_dispatch_event(ui_view_event* event);
// Kinds 3-16: delivered again, to the window under its point, once the
// handler in progress returns.
void _ui_window_redispatch_event(const ui_view_event* event);
[[nodiscard]] ui_window* _ui_window_event_target(const ui_view_event* event);
[[nodiscard]] int _ui_window_event_allowed(ui_view_event* event);
using UiWindowFilterFn = int(ui_view_event* event, intptr_t data);
void _ui_window_push_filter(UiWindowFilterFn* filter, intptr_t data);
// Null filter: empties the stack.
void _ui_window_pop_filter(UiWindowFilterFn* filter, intptr_t data);
[[nodiscard]] int32_t _ui_window_get_message_time();
void _ui_window_forget(ui_window* window);
// The pointer window and the last pointer (tests and the view layer).
[[nodiscard]] ui_window* _ui_window_get_pointer();
[[nodiscard]] int32_t _ui_window_get_pressed_button();

// ---- Focus, activation, capture and caret -------------------------------------------------
[[nodiscard]] ui_window* _ui_window_get_focus();
[[nodiscard]] ui_window* _ui_window_get_capture();
[[nodiscard]] ui_window* _ui_window_get_key_grab();
[[nodiscard]] ui_window* _ui_window_get_caret();
void _ui_window_activate(ui_window* window);
void _ui_window_activate_foreground(ui_window* window);
void _ui_window_set_caret(ui_window* window, const ui_rect* caret, const ui_rect* text_input_area);
// !on when it changes nothing.
int _ui_window_set_capture(ui_window* window, int32_t on);
void _ui_window_set_key_grab(ui_window* window, int32_t on);
// 0, or -1 for a hidden or disabled window.
int _ui_window_set_fallback_focus(ui_window* window);
[[nodiscard]] ui_window* _ui_window_get_fallback_focus();
void _ui_window_set_active(ui_window* window, int32_t active);
void _ui_window_note_minimized(ui_window* window, int32_t minimised);
void _ui_window_note_maximized(ui_window* window, int32_t maximised);
[[nodiscard]] ui_window* _ui_window_get_foreground();
// A record standing for the native focus window inside window (overwritten
// by the next call), or null.
[[nodiscard]] ui_window* _ui_window_has_focus(ui_window* window);

// ---- The Windows level ---------------------------------------------------------------------
// The window procedure of every toolkit window.
PlatLresult _uint_main_window_proc(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam);
// The record of a native window from its record property, or null.
[[nodiscard]] ui_window* _uint_window_record(PlatHwnd hwnd);
// The record property's atom (0 before the classes are registered).
[[nodiscard]] uint16_t _uint_window_prop_atom();
// The class atom for a window: registers the classes on the first call.
[[nodiscard]] uint16_t _uint_window_class_atom(PlatHinstance instance, int32_t top_level, uint32_t flags);
// 1 for a window of a toolkit class of its kind (child or top-level).
[[nodiscard]] int _uint_is_toolkit_class(PlatHwnd hwnd);
// A window of this thread and instance with a toolkit class or the main
// procedure.
[[nodiscard]] int _uint_is_own_window(PlatHwnd hwnd);
[[nodiscard]] int _uint_window_is_dialog_frame(uint32_t flags);
// Re-creates a top-level window the system destroys under its record.
void _uint_window_recreate(ui_window* window, PlatHwnd owner);
// Releases a capture held by the window or inside it and cancels there.
void _uint_window_cancel_capture(ui_window* window);
void _uint_window_take_capture(ui_window* window);
void _uint_window_update_ime(ui_window* window, int32_t position_only);
// On-the-spot composition into the window's text, for an input method that
// hands its composition over: the composition starts at the selection the
// view answers (which it replaces), each change puts the changed part over
// the old one and moves the caret, a result replaces what remains of the
// composition (or the selection, once it ended). The composition messages'
// parts are the GCS_ bits; 1 when the view took the result, which is then
// not typed again.
void _uint_window_composition_start(ui_window* window);
int _uint_window_composition_changed(ui_window* window, PlatHwnd hwnd, PlatLparam parts);
void _uint_window_composition_end(ui_window* window);
// The composition stands in the text as the one character the window was
// sent to insert selected.
void _uint_window_composition_inserted(ui_window* window);
void _uint_window_config_gestures(ui_window* window);
// The owner switch (on unless its value begins with F or f), read once;
// tests set it.
[[nodiscard]] int _uint_owner_switch();
void _uint_set_owner_switch(int on);

// ---- Procedures, foreign children and lookups ------------------------------------------------
[[nodiscard]] uint16_t _uint_hook_prop_name();
[[nodiscard]] PlatWndProc _uint_get_window_proc(PlatHwnd hwnd);
void _uint_set_window_proc(PlatHwnd hwnd, PlatWndProc procedure);
// The hook switch: the procedure of subclassed windows while the
// subclassing hook is installed, null while it is not.
void _uint_set_subclass_procedure(PlatWndProc procedure);
[[nodiscard]] int _uint_hook_installed();
PlatLresult _uint_subclass_hook_proc(int32_t code, PlatWparam wparam, PlatLparam lparam);
int32_t _uint_subclass_child(PlatHwnd child, PlatLparam record);
int32_t _uint_unsubclass_child(PlatHwnd child, PlatLparam record);
PlatLresult _uint_child_window_proc(PlatHwnd child, uint32_t message, PlatWparam wparam, PlatLparam lparam);
[[nodiscard]] PlatHwnd _uint_top_window_at_point(PlatPoint point, int32_t filter);
[[nodiscard]] PlatHwnd _uint_top_level_ancestor(PlatHwnd hwnd);
[[nodiscard]] PlatHwnd _uint_window_top_level(const ui_window* window);
