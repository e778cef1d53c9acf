// What the UI database and the kernel ask of commands and trails: moving a
// component tree's commands to another palette, the input and output
// trails, the trail coordinator's wake-up function and the attributes
// written with a class's actions. The command manager fills the table
// at its start; until then, and for every slot it leaves empty, the default
// answers its contract's failure (-1). Main thread only.
#pragma once

#include <cstddef>

#include "ui/database/db_handle.h"
#include <cstdint>

using CmdMovePaletteFn = int(db_handle component, void* palette);

using UiConvertFn = int();

struct ui_cmd_queries {
    size_t size;                                 // sizeof the filler's record
    CmdMovePaletteFn* move_component_to_palette; // 0 / -1
    // Slots the kernel calls:
    int (*trail_set_input_file)(const char* name); // `_ui_trail_set_input_file`: 0, or -1
    int (*trail_input_start)(); // `_ui_trail_input_start`: 0, or -1
    int (*trail_set_output_file)(const char* name); // `_ui_trail_set_output_file`: 0, or -1
    int (*trail_set_output_enabled)(int on); // `_ui_trail_set_output_enabled`: the previous setting
    int (*trail_output_start)(const char* application); // `_ui_trail_output_start`: not -1 once started
    void (*tc_set_convert_func)(UiConvertFn* function); // `_tc_set_convert_func`: the first function installed stays
    int (*trail_register_class_action)(int32_t class_id, int32_t action, int32_t count, const int32_t* attributes); // `_ui_trail_register_class_action`: 0, or -1
    int (*trail_register_class_action_attr)(int32_t class_id, int32_t action, int32_t attribute); // `_ui_trail_register_class_action_attr`: 0, or -1
    int (*trl_put_drop)(db_handle component); // `_ui_trl_put_drop`: 0, or -1
    int (*trl_put_drag_over)(db_handle component); // `_ui_trl_put_drag_over`: 0, or -1
    int (*trl_put_screen_position)(db_handle component); // `_ui_trl_put_screen_position`: 0, or -1
    int (*trl_put_key_pressed)(db_handle component); // `_ui_trl_put_key_pressed`: 0, or -1
    int (*trl_get_drop)(db_handle component, int32_t action, const char16_t* data); // `_ui_trl_get_drop`: 0, or -1
    int (*trl_get_drag_over)(db_handle component, int32_t action, const char16_t* data); // `_ui_trl_get_drag_over`: 0, or -1
    int (*trl_get_focus)(db_handle component, int32_t action, const char16_t* data); // `_ui_trl_get_focus`: 0, or -1
    int (*trl_get_key_pressed)(db_handle component, int32_t action, const char16_t* data); // `_ui_trl_get_key_pressed`: 0, or -1
    int (*trl_get_screen_position)(db_handle component, int32_t action, const char16_t* data); // the screen-position reader: 0, or -1
    int (*trl_read_action)(db_handle component, int32_t action, const char16_t* data); // the generic action reader: its result
    int (*trail_tutorial_mode)(); // `_ui_trail_tutorial_mode`: non-zero in tutorial playback
    int (*trail_write_action)(db_handle component, int32_t action); // `_ui_trail_write_action`: 0, or -1
};

// Installs table (copied up to its size; null slots keep the defaults);
// null puts every default back.
void _uicmd_set_queries(const ui_cmd_queries* table);

int _uicmd_move_component_to_palette(db_handle component, void* palette);

// The kernel's slots.
[[nodiscard]] int _ui_krn_trail_set_input_file(const char* name);
[[nodiscard]] int _ui_krn_trail_input_start();
[[nodiscard]] int _ui_krn_trail_set_output_file(const char* name);
[[nodiscard]] int _ui_krn_trail_set_output_enabled(int on);
[[nodiscard]] int _ui_krn_trail_output_start(const char* application);
void _ui_krn_tc_set_convert_func(UiConvertFn* function);
[[nodiscard]] int _ui_krn_trail_register_class_action(int32_t class_id, int32_t action, int32_t count, const int32_t* attributes);
[[nodiscard]] int _ui_krn_trail_register_class_action_attr(int32_t class_id, int32_t action, int32_t attribute);
[[nodiscard]] int _ui_krn_trl_put_drop(db_handle component);
[[nodiscard]] int _ui_krn_trl_put_drag_over(db_handle component);
[[nodiscard]] int _ui_krn_trl_put_screen_position(db_handle component);
[[nodiscard]] int _ui_krn_trl_put_key_pressed(db_handle component);
[[nodiscard]] int _ui_krn_trl_get_drop(db_handle component, int32_t action, const char16_t* data);
[[nodiscard]] int _ui_krn_trl_get_drag_over(db_handle component, int32_t action, const char16_t* data);
[[nodiscard]] int _ui_krn_trl_get_focus(db_handle component, int32_t action, const char16_t* data);
[[nodiscard]] int _ui_krn_trl_get_key_pressed(db_handle component, int32_t action, const char16_t* data);
[[nodiscard]] int _ui_krn_trl_get_screen_position(db_handle component, int32_t action, const char16_t* data);
[[nodiscard]] int _ui_krn_trl_read_action(db_handle component, int32_t action, const char16_t* data);
[[nodiscard]] int _ui_krn_trail_tutorial_mode();
[[nodiscard]] int _ui_krn_trail_write_action(db_handle component, int32_t action);
