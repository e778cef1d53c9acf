// What the UI database and the kernel ask of the UI platform layer: the
// drag-and-drop state, the native system-dependent level of display kind 2,
// the timers and the views of realised components. The platform layer fills the table at its start; until then, and
// for every slot it leaves empty, the default answers its contract's
// failure (DB_HANDLE_ERROR, -1). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

using PlatDndComponentFn = db_handle();
using PlatDndTypeFn = int32_t();
using PlatDndSetTypeFn = int(int32_t type);
using PlatDndSetDataFn = int(int32_t type, const void* data);
using PlatDndCursorFn = int(const char* image);

// Drag types.
enum : int32_t {
    UI_DND_TEXT = 1,
    UI_DND_IMAGE = 2,
    UI_DND_FILES = 4,
    UI_DND_COMPONENT = 8,
};

using UiTimerFn = int(intptr_t value1, intptr_t value2);

struct ui_plat_queries {
    size_t size;                              // sizeof the filler's record
    PlatDndComponentFn* dnd_get_source;
    PlatDndComponentFn* dnd_get_drag_component;
    PlatDndComponentFn* dnd_get_target;
    PlatDndTypeFn* dnd_get_type;              // the current drag type
    PlatDndSetTypeFn* dnd_set_type;           // the type of the next drag
    PlatDndSetDataFn* dnd_set_data;
    PlatDndCursorFn* dnd_set_drag_cursor;
    PlatDndCursorFn* dnd_set_illegal_cursor;
    // Slots the kernel calls:
    int (*sysdep_open)(int32_t* argc, char** argv, const char* class_name); // `_uint_open`: 0 when the native level opened
    int (*sysdep_close)(); // `_uint_close`: 0, or -1
    int (*timer_init)(); // `_ui_timer_init`: 0, or -1
    int (*timer_close)(); // `_ui_timer_close`: 0, or -1
    void* (*timer_start)(int32_t milliseconds, UiTimerFn* function, intptr_t value1, intptr_t value2); // `_ui_timer_start`: the timer record, or null
    int (*timer_kill)(void* timer); // `_ui_timer_kill`: 0, or -1
    int (*view_get_geometry)(void* view, ui_rect* geometry); // the view's position and size: 0, or -1
    int (*view_is_hidden)(void* view); // 1 hidden, 0 shown, -1
    int (*view_set_geometry)(void* view, const ui_rect* geometry, int32_t redraw); // `_ui_view_set_geometry`: 0, or -1
    int (*view_set_hidden)(void* view, int32_t hidden); // `_ui_view_set_hidden`: 0, or -1
    int (*view_invalidate)(void* view, const ui_rect* area); // `_ui_view_invalidate` (null area: the whole view): 0, or -1
    int (*view_set_focus)(void* view); // `_ui_view_set_focus`: 0, or -1
    int (*view_set_position)(void* view, const ui_point* position, int32_t redraw); // `_ui_view_set_position`: 0, or -1
    // Slots the graphics layer calls:
    // `_uint_app_window_set_handler`: the application window passes the message to the handler (the first one wins): 0, or -1
    int (*app_window_set_handler)(uint32_t message, intptr_t (*handler)(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam));
    int (*view_reparent)(void* view, void* new_parent); // `_ui_view_reparent`: the view moves under the new parent view: 0, or -1
};

// Installs table (copied up to its size; null slots keep the defaults);
// null puts every default back.
void _ui_plat_set_queries(const ui_plat_queries* table);

[[nodiscard]] db_handle _ui_dnd_get_source();
[[nodiscard]] db_handle _ui_dnd_get_drag_component();
[[nodiscard]] db_handle _ui_dnd_get_target();
[[nodiscard]] int32_t _ui_dnd_get_type();
int _ui_dnd_set_type(int32_t type);
int _ui_dnd_set_data(int32_t type, const void* data);
int _ui_dnd_set_drag_cursor(const char* image);
int _ui_dnd_set_illegal_cursor(const char* image);

// The kernel's slots.
[[nodiscard]] int _ui_krn_sysdep_open(int32_t* argc, char** argv, const char* class_name);
[[nodiscard]] int _ui_krn_sysdep_close();
[[nodiscard]] int _ui_krn_timer_init();
[[nodiscard]] int _ui_krn_timer_close();
[[nodiscard]] void* _ui_krn_timer_start(int32_t milliseconds, UiTimerFn* function, intptr_t value1, intptr_t value2);
[[nodiscard]] int _ui_krn_timer_kill(void* timer);
[[nodiscard]] int _ui_krn_view_get_geometry(void* view, ui_rect* geometry);
[[nodiscard]] int _ui_krn_view_is_hidden(void* view);
[[nodiscard]] int _ui_krn_view_set_geometry(void* view, const ui_rect* geometry, int32_t redraw);
[[nodiscard]] int _ui_krn_view_set_hidden(void* view, int32_t hidden);
[[nodiscard]] int _ui_krn_view_invalidate(void* view, const ui_rect* area);
[[nodiscard]] int _ui_krn_view_set_focus(void* view);
[[nodiscard]] int _ui_krn_view_set_position(void* view, const ui_point* position, int32_t redraw);
[[nodiscard]] int _ui_krn_view_reparent(void* view, void* new_parent);
int _uint_app_window_set_handler(uint32_t message,
                                 intptr_t (*handler)(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam));
