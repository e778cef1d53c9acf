// What the UI database and the kernel ask of commands and trails: moving a
// component tree's commands to another palette, the input and output
// trails, the trail coordinator's wake-up function and the attributes
// written with a class's actions. The command manager fills the table
// at its start; until then, and for every slot it leaves empty, the default
// answers its contract's failure (-1), except that starting the output
// trail answers 0 (no trail written). Main thread only.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "ui/database/db_handle.h"
#include <cstdint>

using CmdMovePaletteFn = int(db_handle component, void* palette);

// Bytes of a command value record.
inline constexpr size_t UI_COMMAND_VALUE_SIZE = 24;
using UiMainThreadFn = void(intptr_t key, intptr_t data);
// The main-thread wake-up: 0 when the waiting loop was told.
using UiWakeupFn = int();

// Name fixers of the trail: a trail name into a 272-byte buffer; both names
// of a mapkey into their buffers; a context name into a new replacement
// (the trail frees it). Each answers non-zero (or a replacement) when it
// rewrote.
using UiTrailNameFixerFn = int(const char* name, char* buffer);
using UiMapkeyFixerFn = int(const char* device, char* device_buffer, const char* component, char* component_buffer);
using UiContextFixerFn = char*(const char* context);

struct ui_cmd_queries {
    size_t size;                                 // sizeof the filler's record
    CmdMovePaletteFn* move_component_to_palette; // 0 / -1
    // Slots the kernel calls:
    int (*trail_set_input_file)(const char* name); // `_ui_trail_set_input_file`: 0, or -1
    int (*trail_input_start)(); // `_ui_trail_input_start`: 0, or -1
    int (*trail_set_output_file)(const char* name); // `_ui_trail_set_output_file`: 0, or -1
    int (*trail_set_output_enabled)(int on); // `_ui_trail_set_output_enabled`: the previous setting
    int (*trail_output_start)(const char* application); // `_ui_trail_output_start`: not -1 once started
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
    // Slots the event loop and the public API call. A command value is the
    // manager's 24-byte record {kind, data...}, opaque here:
    int (*trail_vprintf_comment)(const char* format, va_list arguments); // `_ui_trail_vprintf_comment`: its result, -1 without a trail
    int (*ghost_playback)(); // `_ui_ghost_playback`: non-zero while a ghost session is played back
    int (*main_thread_call_callbacks)(); // `_main_thread_call_callbacks`: runs the queued main-thread callbacks: 1 when there were any
    int (*main_thread_callback_count)(); // `_main_thread_callback_count`: the number queued
    int (*palette_update_interface)(); // `_uicmd_palette_update_interface`: non-zero while updates remain
    int (*trail_poll_coordinator)(); // `_ui_trail_poll_coordinator`: lets the coordinator end playback or enter single step
    int (*tc_can_continue)(); // `_tc_can_continue`: non-zero while trail reading may go on
    int (*trail_reader_ready)(); // non-zero when the trail reader has the next line at hand
    void (*tc_loop_waits)(); // tells the trail coordinator that the loop is about to wait
    // `_ui_trail_read_next_action`: 1 with the next action line's component, action, command, context and 24-byte event record; 0 when none
    int (*trail_read_next_action)(db_handle* component, int32_t* action, void** command, void** context, void* event);
    void (*usage_info_log)(int32_t kind, intptr_t argument); // `_ui_usage_info_log` (1 READY, 2 BUSY, 3 ACTION component, 4 COMMAND command)
    int (*trail_output_enabled)(db_handle component); // `_ui_trail_output_enabled`: non-zero when trail output is on for it
    int (*trail_cmd_output_enabled)(db_handle component); // `_ui_trail_cmd_output_enabled`: non-zero when its commands are written as command lines
    int (*trail_write_command)(void* context, void* palette, void* command, const void* value, int32_t action); // `_ui_trail_write_command`: 0, non-zero on failure
    // `_uicmd_process_command`: executes a queued command; its result
    int (*process_command)(void* command, void* palette, void* context, const void* value, intptr_t user_data,
                           void* discard, int32_t c, int32_t stamp, db_handle component, int32_t action, int32_t trail_flag);
    int (*command_get_component_value)(void* command, db_handle component, void* value); // `_uicmd_command_get_component_value`: 0, or -1
    int (*command_is_group)(void* command); // `_uicmd_command_is_group`: non-zero for a group command
    // `_uicmd_command_enum_components`: calls function(component, action, data) for each component registered on the command: 0, or -1
    int (*command_enum_components)(void* command, void* palette, void (*function)(db_handle component, void* data), void* data);
    int (*cmd_execute)(void* command, void* palette, void* context, const void* value, intptr_t user_data); // `_uicmd_cmd_execute`: 0, or -1
    int (*cmd_group_execute)(void* command, void* palette, void* context, const void* value, intptr_t user_data); // `_uicmd_cmd_group_execute`: 0, or -1
    int (*palette_is_valid)(void* palette); // `_uicmd_palette_is_valid`: non-zero for a valid palette
    db_handle (*palette_get_device)(void* palette); // `_uicmd_palette_get_device`: the palette's device, or DB_HANDLE_ERROR
    db_handle (*context_get_device)(void* context); // the device registered with the context, or DB_HANDLE_ERROR
    int (*value_copy)(const void* value, void* copy); // the command-value copy function: 0, or -1
    void (*value_free)(void* value); // `uicmd_value_free`: frees what the value holds
    void* (*get_default_context)(); // `uicmd_get_default_context`: the default palette's context, or null
    const char* (*command_name)(void* command); // the command's name for messages ("<NONE>", "<NULL CMD>")
    const char* (*context_name)(void* context); // the context's name for messages, or null
    void* (*find_palette)(void* context, void* command); // the manager's default palette lookup: the palette, or null
    void* (*get_default_palette)(); // `_uicmd_get_default_palette`: the default command palette, or null
    void (*set_default_palette)(void* palette); // `_uicmd_set_default_palette` (null: none)
    int (*trail_input_started)(); // non-zero once trail input has started (`_ui_trail_input_start`)
    // `_main_thread_set_wakeup_func` (the trail coordinator's convert function): the kernel's start installs
    // the loop's wake; the first one installed stays
    void (*main_thread_set_wakeup_func)(UiWakeupFn* function);
    // Slots of the kernel's global operations (name fixers: the first in a
    // list that answers wins):
    int (*trail_add_input_fixer)(UiTrailNameFixerFn* fixer); // `_ui_trail_add_input_fixer`: names read from the trail: 0, or -1
    int (*trail_add_output_fixer)(UiTrailNameFixerFn* fixer); // `_ui_trail_add_output_fixer`: names written to the trail: 0, or -1
    int (*trail_add_mapkey_input_fixer)(UiMapkeyFixerFn* fixer); // `_ui_trail_add_mapkey_input_fixer`: 0, or -1
    int (*trail_add_mapkey_output_fixer)(UiMapkeyFixerFn* fixer); // `_ui_trail_add_mapkey_output_fixer`: 0, or -1
    int (*trail_add_context_input_fixer)(UiContextFixerFn* fixer); // `_ui_trail_add_context_input_fixer`: 0, or -1
    int (*trail_add_context_output_fixer)(UiContextFixerFn* fixer); // `_ui_trail_add_context_output_fixer`: 0, or -1
    void (*trail_terminate)(); // `_ui_trail_terminate`: ends playback on the application's request
    int (*tc_set_single_step)(int on); // `_tc_set_single_step`: the previous state
    int (*trail_parse_action_line)(const char16_t* line, db_handle* component, int32_t* action, void* value, void** command, void* event); // `_ui_trail_parse_action_line`: the component (or none), action, 24-byte command value, command and 24-byte event record of the line: 0, 1, or -1
    // Slots of the kernel's global attributes:
    const char* (*trail_input_file_name)(); // the input trail file's name, or null
    const char* (*trail_output_file_name)(); // the output trail file's name, or null
    int32_t (*trail_get_comment_char)(); // the character of comment and directive lines
    void (*trail_set_comment_char)(int32_t character); // sets it
    int32_t (*trail_get_continuation_char)(); // the character that ends a cut line
    void (*trail_set_continuation_char)(int32_t character); // sets it
    void (*trail_set_cmd_output_default)(int on); // whether commands are written as command lines by default
    int32_t (*trail_line)(); // the number of the trail line being played: the reader's, or the count of lines the application's reader gave
    // Slots the Dialog calls when it is managed and unmanaged:
    int (*palette_register_device)(void* palette, db_handle device); // `_uicmd_palette_register_device`: 0, or -1
    int (*palette_unregister_device)(void* palette); // `_uicmd_palette_unregister_device`: 0, or -1 when none was registered
    // Closes the palette scope the one-component updates left open.
    int (*command_one_component_update_end)(); // `_uicmd_command_one_component_update_end`: 1, or 0
    // The status function the output trail's start hands the coordinator:
    int (*trail_step_status)(int code); // the single-step dialogs' answer to the code; -1 lets replay go on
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
// 1 when the slot at byte offset at still holds its default (no start
// filled it), else 0.
[[nodiscard]] int _uicmd_query_slot_is_default(size_t at);
// The table in force, so that a filler can change its own slots only.
void _uicmd_get_queries(ui_cmd_queries* table);

int _uicmd_move_component_to_palette(db_handle component, void* palette);

// The kernel's slots.
[[nodiscard]] int _ui_krn_trail_set_input_file(const char* name);
[[nodiscard]] int _ui_krn_trail_input_start();
[[nodiscard]] int _ui_krn_trail_set_output_file(const char* name);
[[nodiscard]] int _ui_krn_trail_set_output_enabled(int on);
[[nodiscard]] int _ui_krn_trail_output_start(const char* application);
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
// The event loop's and public API's slots.
int _ui_trail_vprintf_comment(const char* format, va_list arguments);
[[nodiscard]] int _ui_ghost_playback();
int _main_thread_call_callbacks();
[[nodiscard]] int _main_thread_callback_count();
int _uicmd_palette_update_interface();
int _ui_trail_poll_coordinator();
[[nodiscard]] int _tc_can_continue();
[[nodiscard]] int _ui_trail_reader_ready();
void _tc_loop_waits();
int _ui_trail_read_next_action(db_handle* component, int32_t* action, void** command, void** context, void* event);
void _ui_usage_info_log(int32_t kind, intptr_t argument);
[[nodiscard]] int _ui_trail_output_enabled(db_handle component);
[[nodiscard]] int _ui_trail_cmd_output_enabled(db_handle component);
int _ui_trail_write_command(void* context, void* palette, void* command, const void* value, int32_t action);
int _uicmd_process_command(void* command, void* palette, void* context, const void* value, intptr_t user_data,
                           void* discard, int32_t c, int32_t stamp, db_handle component, int32_t action,
                           int32_t trail_flag);
int _uicmd_command_get_component_value(void* command, db_handle component, void* value);
[[nodiscard]] int _uicmd_command_is_group(void* command);
int _uicmd_command_enum_components(void* command, void* palette, void (*function)(db_handle component, void* data),
                                   void* data);
int _uicmd_cmd_execute(void* command, void* palette, void* context, const void* value, intptr_t user_data);
int _uicmd_cmd_group_execute(void* command, void* palette, void* context, const void* value, intptr_t user_data);
[[nodiscard]] int _uicmd_palette_is_valid(void* palette);
[[nodiscard]] db_handle _uicmd_palette_get_device(void* palette);
[[nodiscard]] db_handle _uicmd_context_get_device(void* context);
int _uicmd_value_copy(const void* value, void* copy);
void uicmd_value_free(void* value);
[[nodiscard]] void* uicmd_get_default_context();
// "<NULL CMD>" for none; the manager's name, "<NONE>" without one.
[[nodiscard]] const char* _uicmd_command_name(void* command);
// "<NULL>" for none or a context without a name.
[[nodiscard]] const char* _uicmd_context_name(void* context);
[[nodiscard]] void* _uicmd_find_palette_default(void* context, void* command);
[[nodiscard]] void* _uicmd_get_default_palette();
void _uicmd_set_default_palette(void* palette);
[[nodiscard]] int _ui_krn_trail_input_started();
void _ui_krn_main_thread_set_wakeup_func(UiWakeupFn* function);

// Usage-log kinds.
enum : int32_t {
    UI_USAGE_READY = 1,
    UI_USAGE_BUSY = 2,
    UI_USAGE_ACTION = 3,
    UI_USAGE_COMMAND = 4,
    UI_USAGE_MOUSEMOVE = 5,
    UI_USAGE_MOUSEDOWN = 6,
    UI_USAGE_MOUSEDRAG = 7,
    UI_USAGE_MOUSEUP = 8,
    UI_USAGE_MOUSEWHEEL = 9,
    UI_USAGE_KEYDOWN = 10,
    UI_USAGE_KEYUP = 11,
    UI_USAGE_DEFAULT = 12,
};
// The global operations' slots.
int _ui_krn_trail_add_input_fixer(UiTrailNameFixerFn* fixer);
int _ui_krn_trail_add_output_fixer(UiTrailNameFixerFn* fixer);
int _ui_krn_trail_add_mapkey_input_fixer(UiMapkeyFixerFn* fixer);
int _ui_krn_trail_add_mapkey_output_fixer(UiMapkeyFixerFn* fixer);
int _ui_krn_trail_add_context_input_fixer(UiContextFixerFn* fixer);
int _ui_krn_trail_add_context_output_fixer(UiContextFixerFn* fixer);
void _ui_krn_trail_terminate();
int _ui_krn_tc_set_single_step(int on);
int _ui_krn_trail_parse_action_line(const char16_t* line, db_handle* component, int32_t* action, void* value, void** command, void* event);
const char* _ui_krn_trail_input_file_name();
const char* _ui_krn_trail_output_file_name();
int32_t _ui_krn_trail_get_comment_char();
void _ui_krn_trail_set_comment_char(int32_t character);
int32_t _ui_krn_trail_get_continuation_char();
void _ui_krn_trail_set_continuation_char(int32_t character);
void _ui_krn_trail_set_cmd_output_default(int on);
int32_t _ui_krn_trail_line();
// The Dialog's slots.
int _uicmd_palette_register_device(void* palette, db_handle device);
int _uicmd_palette_unregister_device(void* palette);
int _uicmd_command_one_component_update_end();
// The single-step status slot.
int _ui_trail_step_status(int code);
