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
using UiMainThreadFn = void(intptr_t key, intptr_t data);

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
    int (*ghost_recording)(); // `_ui_ghost_recording`: non-zero while a ghost session is recorded
    // `_ui_ghost_hook` (event, component, two values, count): the session's result, -1 without one
    int (*ghost_hook)(int32_t event, db_handle component, intptr_t first, intptr_t second, int32_t count);
    // The ghost session's answer and the command manager (commands and
    // palettes are the manager's objects, opaque to the kernel):
    int (*ghost_action_is_set)(db_handle component, int32_t action); // 1 when the ghost session says the action has callbacks
    void* (*command_find)(const char* name); // `_uicmd_command_find`: the command, or null
    void* (*command_alloc_holder)(const char* name); // `_uicmd_command_alloc_holder`: a new holder, or null
    void* (*command_find_component)(void* command, db_handle component, int32_t action); // `_uicmd_command_find_component`: the registration, or null
    void* (*command_find_component_item)(void* command, db_handle component, const char* item, int32_t action); // `_uicmd_command_find_component_item`
    int (*cmd_register_action)(void* command, db_handle component, int32_t action); // `_uicmd_cmd_register_action`: 0, or -1
    int (*cmd_register_item_action)(void* command, db_handle component, const char* item, int32_t action); // `_uicmd_cmd_register_item_action`: 0, or -1
    int (*cmd_unregister_action)(void* command, db_handle component, int32_t action); // `_uicmd_cmd_unregister_action`: 0, or -1
    int32_t (*command_get_priority)(void* command); // `_uicmd_command_get_priority`: 999 until set
    void (*command_set_priority)(void* command, int32_t priority); // the command's priority setter
    int (*command_set_component_values)(void* command, db_handle component); // `_uicmd_command_set_component_values`: 0, or -1
    int (*modify_comp_from_palette)(void* command, void* palette, db_handle component); // `_uicmd_modify_comp_from_palette`: 0, or -1
    void* (*palette_find)(const char* name); // `_uicmd_palette_find`: the palette, or null
    void* (*palette_find_default)(); // `_uicmd_palette_find_default`: "__DEFAULT__", or null
    int (*palette_add_command)(void* palette, void* command); // `_uicmd_palette_add_command`: 0, or -1
    void* (*palette_get_context)(void* palette); // `_uicmd_palette_get_context`: the context, or null
    int (*palette_find_command)(void* palette, int flag); // `_uicmd_palette_find_command`: sets the update flag: 0, or -1
    int (*palette_update_flag)(void* palette); // the palette's update flag, 0 off
    int (*command_one_component_update)(db_handle component, void* command, int32_t action, void* data); // `_uicmd_command_one_component_update`: 0, or -1
    // Slots the platform layer calls:
    int (*trail_single_step_active)(); // `_ui_trail_single_step_active`: non-zero in single-step playback
    // `_main_thread_add_callback`: queues function(key, data) for the event loop to run once: 1, 0 without a list
    int (*main_thread_add_callback)(UiMainThreadFn* function, intptr_t key, intptr_t data);
    // Slots the resources call:
    // `_ui_ghost_replay_file_lookup` (name, type): while a session plays back, the copy recorded for the file, else null
    const char16_t* (*ghost_replay_file_lookup)(const char16_t* name, const char16_t* type);
    // Slots the platform layer's windows call:
    int (*trail_write_comment)(const char* text); // `_ui_trail_printf_comment` of one line: 0, or -1 without an output trail
};

// Events the kernel hands the ghost session.
enum : int32_t {
    UI_GHOST_OPERATION = 10,     // component, operation id, address of the argument cursor
    UI_GHOST_PRE_CALLBACK = 13,  // component, action
    UI_GHOST_POST_CALLBACK = 14, // component, action
};

// Ghost-hook events of the files the resources find: a file found along a
// search path (then opened) and a file found in a resource library. The
// first value is the address of a ui_ghost_file.
enum : int32_t {
    UI_GHOST_FILE_FOUND = 0,
    UI_GHOST_LIBRARY_FILE_FOUND = 1,
};

// A found file as a ghost session records it: the requested name and type,
// and either the full path of the opened file or the library's bytes.
struct ui_ghost_file {
    const char16_t* name;
    const char16_t* type;
    const char16_t* path; // null for a file of a library
    const void* data;     // null for a file on a path
    uint32_t size;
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
[[nodiscard]] int _ui_krn_ghost_recording();
int _ui_krn_ghost_hook(int32_t event, db_handle component, intptr_t first, intptr_t second, int32_t count);
[[nodiscard]] int _ui_krn_ghost_action_is_set(db_handle component, int32_t action);
[[nodiscard]] void* _uicmd_command_find(const char* name);
[[nodiscard]] void* _uicmd_command_alloc_holder(const char* name);
[[nodiscard]] void* _uicmd_command_find_component(void* command, db_handle component, int32_t action);
[[nodiscard]] void* _uicmd_command_find_component_item(void* command, db_handle component, const char* item,
                                                       int32_t action);
[[nodiscard]] int _uicmd_cmd_register_action(void* command, db_handle component, int32_t action);
[[nodiscard]] int _uicmd_cmd_register_item_action(void* command, db_handle component, const char* item,
                                                  int32_t action);
[[nodiscard]] int _uicmd_cmd_unregister_action(void* command, db_handle component, int32_t action);
[[nodiscard]] int32_t _uicmd_command_get_priority(void* command);
void _uicmd_command_set_priority(void* command, int32_t priority);
[[nodiscard]] int _uicmd_command_set_component_values(void* command, db_handle component);
[[nodiscard]] int _uicmd_modify_comp_from_palette(void* command, void* palette, db_handle component);
[[nodiscard]] void* _uicmd_palette_find(const char* name);
[[nodiscard]] void* _uicmd_palette_find_default();
[[nodiscard]] int _uicmd_palette_add_command(void* palette, void* command);
[[nodiscard]] void* _uicmd_palette_get_context(void* palette);
int _uicmd_palette_find_command(void* palette, int flag);
[[nodiscard]] int _uicmd_palette_update_flag(void* palette);
int _uicmd_command_one_component_update(db_handle component, void* command, int32_t action, void* data);

// The platform layer's slots.
[[nodiscard]] int _ui_trail_single_step_active();
int _main_thread_add_callback(UiMainThreadFn* function, intptr_t key, intptr_t data);

// The resources' slot.
[[nodiscard]] const char16_t* _ui_ghost_replay_file_lookup(const char16_t* name, const char16_t* type);

// The platform layer's windows' slot.
int _ui_trail_write_comment(const char* text);
