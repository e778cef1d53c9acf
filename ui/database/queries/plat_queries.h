// What the UI database and the kernel ask of the UI platform layer: the
// drag-and-drop state, the native system-dependent level of display kind 2,
// the timers and the views of realised components. The platform layer fills the table at its start; until then, and
// for every slot it leaves empty, the default answers its contract's
// failure (DB_HANDLE_ERROR, -1). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/database/ui_geometry.h"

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

// Drag data handed to the store (type 4) and handed out (type 4 and 8).
struct ui_dnd_files {
    int32_t count;
    const char* const* names;
    int32_t make_absolute; // non-zero: each name resolved against the current directory
};
struct ui_dnd_file_list {
    int32_t count;
    char** names; // count new names in a new array
};
struct ui_dnd_component_name {
    const char* device;
    const char* component;
};
struct ui_dnd_component_names {
    char* device;    // new; empty without a dragged component
    char* component; // new; empty without a dragged component
};

using UiTimerFn = int(intptr_t value1, intptr_t value2);
using UiWindowProcFn = intptr_t(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// An animation's step: the eased value and the data; 1 goes on, 0 stops.
using UiAnimStepFn = int(int32_t value, void* data);

struct ui_gfx;
// The view-transition hooks of a system-dependent row: 0 begin and 1 end
// answer -1 to leave the work to the graphics layer; 2 tells of a cancel;
// 3 shows a frame of a view (or window) now or as a marked redraw; 4 draws
// outside a transition (1 when it drew); 5 keeps (flag set) or releases a view.
struct ui_view_transition_hooks {
    int (*begin)(ui_gfx* gfx, const ui_rect* rect, const ui_rect* excluded, int32_t duration, ui_gfx** before,
                 ui_gfx** after);
    int (*end)(ui_gfx** before, ui_gfx** after);
    void (*cancel)(void* view_or_window);
    int (*show_frame)(void* view, const ui_rect* rect, int32_t now);
    int (*draw)(ui_gfx* gfx);
    int (*keep_view)(void* view, int32_t keep);
};

// The system settings table: one row of 26 operations per display kind,
// through which the kernel's settings ask the window system. Slots 6 and 22
// to 25 may be empty; callers test them and use their own default.
struct ui_system_settings_table {
    int (*beep)(int32_t kind);                                  // 0
    int (*screen_size)(int32_t* width, int32_t* height);        // 1: 0
    int (*beep_kind)(int32_t kind);                             // 2: 0 error, 1 warning, 2 information, 3 question
    int (*refresh_windows)();                                   // 3
    int (*drag_rect)(ui_rect* rectangle);                       // 4: around the press point
    int (*activate_keyboard_layout)(int32_t language);          // 5
    int (*play_sound)(int32_t kind);                            // 6: 1 popup, 2 command; may be empty
    int32_t (*double_click_time)();                             // 7: ms
    int32_t (*caret_blink_time)();                              // 8: ms
    int32_t (*menu_show_delay)();                               // 9: ms
    int32_t (*menu_drop_alignment)();                           // 10: 1 right-aligned
    int32_t (*overlay_plane)();                                 // 11
    int32_t (*drag_full_windows)();                             // 12
    int32_t (*look_and_feel)();                                 // 13: 5, 6 or 0
    int32_t (*display_config)();                                // 14: the configuration word
    int32_t (*platform_look)();                                 // 15: the graphics kind
    int32_t (*snap_to_default_button)();                        // 16
    int32_t (*mouse_vanish)();                                  // 17
    int (*menu_metrics)(int32_t* bar_height, int32_t* check_width, int32_t* check_height); // 18
    int32_t (*scrollbar_width)();                               // 19
    int32_t (*keyboard_language)();                             // 20: the toolkit language id
    int32_t (*monitors)(ui_rect* work_area, ui_rect* monitors, ui_rect* work_areas); // 21: the count
    int32_t (*platform_query)(int32_t query);                   // 22: may be empty
    int32_t (*dpi_scale)(int32_t value);                        // 23: may be empty
    int (*effect)(int32_t kind, int32_t* slide, int32_t* fade); // 24: may be empty
    int32_t (*drop_shadow)();                                   // 25: may be empty
};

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
    void* (*get_compatible_dc)(void* native); // `_uint_get_compatible_dc`: a memory drawing handle compatible with native, or null
    int (*release_compatible_dc)(void* memory); // `_uint_release_compatible_dc`: back to the cache (or deleted): 0, or -1
    uint16_t (*kept_unique_atom)(uint16_t* slot, const char16_t* name); // `_uint_kept_unique_atom`: the unique global atom for the name kept in *slot (made anew once the close cleared the slot), 0 on failure
    void* (*get_app_window)(); // `_uint_get_app_window`: the hidden application window, or null
    void* (*get_instance)(); // `_uint_get_instance`: the module instance the platform keeps, or null
    int32_t (*get_os_version)(); // `_uint_get_os_version`: 0xMMmm, 0 unknown
    UiWindowProcFn* call_window_proc; // `_uint_call_window_proc`: the procedure's answer, 0 for a foreign window
    int (*set_window_region)(void* window, void* region, int32_t redraw); // `_uint_set_window_region`: 0, or -1
    int (*view_retain)(void* view); // `_ui_view_retain`: 0, or -1
    int (*view_release)(void* view); // `_ui_view_release`: 0, or -1
    int (*view_redraw_now)(void* view, void* region, int32_t flag); // `_ui_view_redraw_now`: 0, or -1
    void* (*view_get_window)(void* view); // the view's native window, or null
    void* (*view_get_parent)(void* view); // the view's parent view, or null
    // `_ui_anim_start`: the animation, or null (fewer than 2 steps, no free slot)
    void* (*anim_start)(int32_t easing, int32_t from, int32_t to, int32_t duration, int32_t fps, UiAnimStepFn* step, void* data);
    int (*anim_stop)(void* animation); // `_ui_anim_stop`: 0, or -1
    const ui_view_transition_hooks* (*view_transition_hooks)(int32_t row); // the row's hooks, null: every hook declines
    // Slots the kernel's settings call:
    const ui_system_settings_table* (*system_settings)(int32_t display_kind); // the kind's row, null when none
    int (*timer_get_time)(int32_t* seconds, int32_t* microseconds); // `_ui_timer_get_time`: 0, or -1 (the kernel then reads the time of day)
    int (*set_native_instance)(void* instance); // `_uint_set_native_instance`: 0 when the platform now keeps it, else -1
    // Slots the kernel's screen positions call:
    int (*cursor_get_pos)(ui_point* position); // `_ui_cursor_get_pos`: the pointer on the screen: 0, or -1
    void* (*window_from_point)(const ui_point* position); // `_ui_window_from_point`: the toolkit window under a screen point, or null
    int (*window_translate_coords)(void* target, void* source, int32_t* x, int32_t* y); // `_ui_window_translate_coords` (null: the screen): 0, or -1
    int (*view_translate_coords)(void* target, void* source, int32_t* x, int32_t* y); // `_ui_view_translate_coords` (null target: the outermost ancestor): 0, or -1
    void* (*view_hit_test)(void* root, const ui_point* position); // `_ui_view_hit_test`: the innermost view taking input there, or null
    void* (*window_root_view)(void* window); // the root view of a toolkit window, or null
    db_handle (*view_owner)(void* view); // the view's owner component, or DB_HANDLE_ERROR
    // Slots the kernel's redraw, bevels and pending work call:
    int (*open_view_gfx)(void* view, int32_t clip, ui_gfx* gfx); // `_ui_open_view_gfx`: 0, or -1
    int (*view_get_opaque)(void* view); // the view's opaque flag: 1, 0, -1 without a view
    int (*view_set_opaque)(void* view, int32_t opaque); // `_ui_view_set_opaque`: 0, or -1
    int (*view_defer_paint)(void* event); // `_ui_view_defer_paint` (null: flush what waits): 1 when it kept the paint, else 0
    int (*cursor_set)(const char* name, int32_t flags); // `_ui_cursor_set` (null: the default cursor): the driver's result
    // Slots the superclass's operations call:
    int (*cursor_set_pos)(int32_t x, int32_t y); // `_ui_cursor_set_pos`: moves the pointer (the drawn cursor in playback): 0, or -1
    int (*dnd_get_pointer_pos)(ui_point* position); // `_ui_dnd_get_pointer_pos`: the drag's pointer position: 0, or -1
    int (*dnd_get_target_pos)(ui_point* position); // `_ui_dnd_get_target_pos`: the drop position within the target: 0, or -1
    int32_t (*dnd_get_drop_zone)(); // `_ui_dnd_get_drop_zone`: 1, 3, 7 or 9, the quadrant under the pointer
    int32_t (*dnd_get_modifiers)(); // `_ui_dnd_get_modifiers`: the modifier keys held during the drag
    int (*dnd_show_drag_menu)(db_handle component); // `_ui_dnd_show_drag_menu`: 0, or -1
    // Slots of the kernel's global operations:
    int (*dnd_get_data)(void* out); // `_ui_dnd_get_data`: the data of the current type into out (shapes by type, below): 0, or -1
};

// Installs table (copied up to its size; null slots keep the defaults);
// null puts every default back.
void _ui_plat_set_queries(const ui_plat_queries* table);
// 1 when the slot at byte offset at still holds its default (no start
// filled it), else 0.
[[nodiscard]] int _ui_plat_query_slot_is_default(size_t at);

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
[[nodiscard]] void* _uint_get_compatible_dc(void* native);
int _uint_release_compatible_dc(void* memory);
[[nodiscard]] uint16_t _uint_kept_unique_atom(uint16_t* slot, const char16_t* name);
[[nodiscard]] void* _uint_get_app_window();
[[nodiscard]] void* _uint_get_instance();
[[nodiscard]] int32_t _uint_get_os_version();
intptr_t _uint_call_window_proc(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
int _uint_set_window_region(void* window, void* region, int32_t redraw);
int _ui_view_retain(void* view);
int _ui_view_release(void* view);
int _ui_view_redraw_now(void* view, void* region, int32_t flag);
[[nodiscard]] void* _ui_view_get_window(void* view);
[[nodiscard]] void* _ui_view_get_parent(void* view);
[[nodiscard]] void* _ui_anim_start(int32_t easing, int32_t from, int32_t to, int32_t duration, int32_t fps,
                                   UiAnimStepFn* step, void* data);
int _ui_anim_stop(void* animation);
// The hooks of a system-dependent row; rows without a table decline every hook.
[[nodiscard]] const ui_view_transition_hooks* _ui_view_transition_hooks(int32_t row);
// The system settings row of a display kind (ui_system_settings_table).
[[nodiscard]] const ui_system_settings_table* _ui_system_settings(int32_t display_kind);
[[nodiscard]] int _ui_krn_timer_get_time(int32_t* seconds, int32_t* microseconds);
int _ui_krn_set_native_instance(void* instance);
int _ui_krn_cursor_get_pos(ui_point* position);
[[nodiscard]] void* _ui_krn_window_from_point(const ui_point* position);
int _ui_krn_window_translate_coords(void* target, void* source, int32_t* x, int32_t* y);
int _ui_krn_view_translate_coords(void* target, void* source, int32_t* x, int32_t* y);
[[nodiscard]] void* _ui_krn_view_hit_test(void* root, const ui_point* position);
[[nodiscard]] void* _ui_krn_window_root_view(void* window);
[[nodiscard]] db_handle _ui_krn_view_owner(void* view);
int _ui_krn_open_view_gfx(void* view, int32_t clip, ui_gfx* gfx);
[[nodiscard]] int _ui_krn_view_get_opaque(void* view);
int _ui_krn_view_set_opaque(void* view, int32_t opaque);
int _ui_krn_view_defer_paint(void* event);
int _ui_krn_cursor_set(const char* name, int32_t flags);
int _ui_krn_cursor_set_pos(int32_t x, int32_t y);
int _ui_krn_dnd_get_pointer_pos(ui_point* position);
int _ui_krn_dnd_get_target_pos(ui_point* position);
[[nodiscard]] int32_t _ui_krn_dnd_get_drop_zone();
[[nodiscard]] int32_t _ui_krn_dnd_get_modifiers();
int _ui_krn_dnd_show_drag_menu(db_handle component);
// Copies the data of the current drag type into out: 1 char16_t**, 2
// ui_image_info* (pixels new), 4 ui_dnd_file_list*, 8 ui_dnd_component_names*.
int _ui_krn_dnd_get_data(void* out);
