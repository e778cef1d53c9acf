// Kernel functions that the start, the class model and the layers above call
// through one table, so that tests can put their own in: slots whose module
// is built default to the kernel's own function; the others answer their
// failure until their module fills them. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"

struct ui_grid_t;

// An action callback: called with its data and the extra data.
using KrnActionCallbackFn = int(intptr_t data, intptr_t extra);

struct ui_krn_seams {
    size_t size; // sizeof the filler's table: later slots keep their defaults
    int32_t (*scale_init)(int32_t size); // `_ui_scale_init`: the scaled size (0: no scale)
    int32_t (*get_display_config)(); // `_ui_get_display_config`: the configuration word, -1
    int32_t (*get_monitors)(ui_rect* rectangles, ui_rect* work_areas, int32_t* scales); // `_ui_get_monitors`: the monitor count
    int32_t (*get_language)(); // `_ui_get_language`: the language id
    int32_t (*get_look_and_feel)(); // `_ui_get_look_and_feel`: 5, 6 or 0
    int (*revert_focus)(db_handle component); // `_ui_krn_revert_focus`: 0, or -1
    int (*in_menu)(db_handle component); // `_ui_krn_in_menu`: 1 inside a menu
    int (*is_focusable)(db_handle component); // `_ui_krn_is_focusable`: 1 when it can take the focus
    int (*traverse_focus)(db_handle component, db_handle origin, int32_t key_code); // `_ui_krn_traverse_focus`: 0 when a component took the focus
    int32_t (*build_child_list)(db_handle component, db_handle** children); // `_ui_krn_build_child_list` without private sub-components: the count (xar_free the list); the kernel's own by default
    int (*resize)(db_handle component, const ui_rect* rectangle); // `_ui_krn_resize`: 0, or -1
    int (*reposition)(db_handle component, const ui_point* position); // `_ui_krn_reposition`: 0, or -1
    int32_t (*get_scale_setting)(); // `_ui_get_scale_setting`: the scale the scaling switch asks for, 256 for none
    // Slots the instance, inquire and modify paths call:
    int (*do_voperation)(db_handle component, int32_t operation, const ui_attr_slot** cursor); // `_ui_krn_do_voperation`: 0, or -1 (consumes the operation's arguments)
    ui_grid_t* (*grid_find_sub_grid)(ui_grid_t* grid, const char* name); // `_ui_grid_find_sub_grid`: the sub-grid, or null
    int (*grid_insert_component)(ui_grid_t** grid, db_handle component, int32_t row, int32_t column, int32_t horizontal_cells, int32_t vertical_cells, int32_t horizontal_resize, int32_t vertical_resize); // `_ui_grid_insert_component` (a null grid is made): 0, or -1
    int (*grid_delete_component)(db_handle component); // deletes the component from its parent's grid: 0, or -1 (0 when in none)
    int (*unmanage_sub_tree)(db_handle component); // `_ui_krn_unmanage_sub_tree`: 0, or -1
    int (*unrealize)(db_handle component); // `_ui_krn_unrealize`: 0, or -1
    int (*init_cascade_menus)(db_handle component); // instantiates the menu panes of the cascade buttons under it: 0, or -1
    db_handle (*find_menu)(db_handle device, const char* name); // `_ui_krn_find_menu`: the menu pane, or DB_HANDLE_ERROR
    db_handle (*last_focus_component)(); // the component `_ui_krn_set_focus` gave the focus last, or DB_HANDLE_ERROR
    // Slots the platform layer calls:
    int (*flush_pending)(); // `_ui_flush_pending`: applies the pending colours, focus, activation and pointer: 0
    int32_t (*get_input_layout)(); // `_ui_get_input_layout`: the recorded keyboard language, -1 when none
    int (*set_input_layout)(int32_t language); // `_ui_set_input_layout`: 0, or -1
    int32_t (*get_menu_show_delay)(); // `_ui_get_menu_show_delay`: ms
    int (*global_modify)(int32_t attribute, intptr_t value); // `_ui_krn_global_modify` of one attribute: 0, or -1
    int (*set_attr_default)(int32_t attribute, intptr_t value); // `_ui_set_attr_default`: 0, or -1
    int (*get_menu_grab)(); // `_ui_get_menu_grab`: 1 when open menus grab the pointer
    int32_t (*get_platform_look)(); // `_ui_get_platform_look`: the graphics kind, -1 unknown
    int32_t (*get_device_list)(db_handle** devices); // `_ui_krn_get_device_list`: the top-level count (_ui_krn_free the list)
    int (*redraw_list_flush)(); // `_ui_redraw_list_flush`: 0
    int (*display_in_container)(db_handle component); // `_ui_krn_display_in_container`: 0, or -1
    int (*user_input_state)(db_handle dialog); // the dialog's user-input state 0, 1 or 2, -1 on failure
    // Slots the settings call:
    int (*refresh_windows)(); // `_ui_refresh_windows`: redraws the top-level windows now: 0
    // Slots the public API calls (lists of {id, value} or {id, address} ended by 0):
    int (*global_vinquire)(const ui_attr_slot* list); // `_ui_krn_global_inquire_attr` and `_ui_krn_global_vinquire`: 0, or -1
    int (*global_vmodify)(const ui_attr_slot* list); // `_ui_krn_global_modify_attr` and `_ui_krn_global_vmodify`: 0, or -1
    int (*press_default_button)(db_handle component); // `_ui_krn_press_default_button`: the press's result, -1 on failure
};

// Installs table (copied; null slots and slots beyond its size keep the
// defaults); null puts every default back.
void _ui_krn_set_seams(const ui_krn_seams* table);

// One wrapper per slot; without a filled slot each answers its failure.
[[nodiscard]] int32_t _ui_krn_seam_scale_init(int32_t size);
[[nodiscard]] int32_t _ui_krn_seam_get_display_config();
[[nodiscard]] int32_t _ui_krn_seam_get_monitors(ui_rect* rectangles, ui_rect* work_areas, int32_t* scales);
[[nodiscard]] int32_t _ui_krn_seam_get_language();
[[nodiscard]] int32_t _ui_krn_seam_get_look_and_feel();
[[nodiscard]] int _ui_krn_seam_revert_focus(db_handle component);
[[nodiscard]] int _ui_krn_seam_in_menu(db_handle component);
[[nodiscard]] int _ui_krn_seam_is_focusable(db_handle component);
[[nodiscard]] int _ui_krn_seam_traverse_focus(db_handle component, db_handle origin, int32_t key_code);
[[nodiscard]] int32_t _ui_krn_seam_build_child_list(db_handle component, db_handle** children);
[[nodiscard]] int _ui_krn_seam_resize(db_handle component, const ui_rect* rectangle);
[[nodiscard]] int _ui_krn_seam_reposition(db_handle component, const ui_point* position);
[[nodiscard]] int32_t _ui_krn_seam_get_scale_setting();
[[nodiscard]] int _ui_krn_seam_do_voperation(db_handle component, int32_t operation, const ui_attr_slot** cursor);
[[nodiscard]] ui_grid_t* _ui_krn_seam_grid_find_sub_grid(ui_grid_t* grid, const char* name);
[[nodiscard]] int _ui_krn_seam_grid_insert_component(ui_grid_t** grid, db_handle component, int32_t row, int32_t column,
                                                     int32_t horizontal_cells, int32_t vertical_cells,
                                                     int32_t horizontal_resize, int32_t vertical_resize);
[[nodiscard]] int _ui_krn_seam_grid_delete_component(db_handle component);
[[nodiscard]] int _ui_krn_seam_unmanage_sub_tree(db_handle component);
[[nodiscard]] int _ui_krn_seam_unrealize(db_handle component);
[[nodiscard]] int _ui_krn_seam_init_cascade_menus(db_handle component);
[[nodiscard]] db_handle _ui_krn_seam_find_menu(db_handle device, const char* name);
[[nodiscard]] db_handle _ui_krn_seam_last_focus_component();
int _ui_krn_seam_flush_pending();
[[nodiscard]] int32_t _ui_krn_seam_get_input_layout();
int _ui_krn_seam_set_input_layout(int32_t language);
[[nodiscard]] int32_t _ui_krn_seam_get_menu_show_delay();
int _ui_krn_seam_global_modify(int32_t attribute, intptr_t value);
int _ui_krn_seam_set_attr_default(int32_t attribute, intptr_t value);
[[nodiscard]] int _ui_krn_seam_get_menu_grab();
[[nodiscard]] int32_t _ui_krn_seam_get_platform_look();
[[nodiscard]] int32_t _ui_krn_seam_get_device_list(db_handle** devices);
int _ui_krn_seam_redraw_list_flush();
int _ui_krn_seam_display_in_container(db_handle component);
[[nodiscard]] int _ui_krn_seam_user_input_state(db_handle dialog);
int _ui_krn_seam_refresh_windows();
int _ui_krn_global_vinquire(const ui_attr_slot* list);
int _ui_krn_global_vmodify(const ui_attr_slot* list);
int _ui_krn_press_default_button(db_handle component);
