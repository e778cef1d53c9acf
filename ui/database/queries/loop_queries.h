// What the UI database and the kernel ask of the UI event loop and API: the
// keep-source-labels switch, popup help, focus and key texts, the wake-up of
// a waiting loop and the action queue. The loop fills
// the table at its start; until then, and for every slot it leaves empty,
// the default answers its contract's failure (0, DB_HANDLE_ERROR, -1,
// null). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/display/plat_wintypes.h"
#include "ui/database/db_handle.h"

using LoopFlagFn = int();
using LoopHelpNotifyFn = int(db_handle component, int32_t event);
using LoopFocusFn = db_handle();
using LoopComponentFn = int(db_handle component);
using LoopNeighbourFn = db_handle(db_handle component);
using LoopKeyFromTextFn = int32_t(const char* text);
using LoopKeyToTextFn = const char*(int32_t key, int flag, int second_flag);
using LoopKeyTestFn = int(int32_t key);

// Popup-help notice that follows a change of HelpText.
inline constexpr int32_t UI_HELP_TEXT_CHANGED = 7;

struct ui_loop_queries {
    size_t size;                          // sizeof the filler's record
    LoopFlagFn* get_keep_source_labels;   // non-zero: keep the untranslated Label
    LoopHelpNotifyFn* help_notify;
    LoopFocusFn* get_focus_component;
    LoopFocusFn* get_focus_device;
    LoopComponentFn* focus_tab_forward;
    LoopNeighbourFn* focus_prev_component;
    LoopNeighbourFn* focus_next_component;
    LoopKeyFromTextFn* key_from_text;     // key code of a key description, 0 unknown
    LoopKeyToTextFn* key_to_text;         // text of a key code, null unknown
    // Slots the kernel calls:
    int (*help_text_init)(); // `_ui_help_text_init`: 0, or -1
    int (*help_text_close)(); // `_ui_help_text_close`: 0, or -1
    int (*wake_event_loop)(); // `_ui_wake_event_loop`: 0 after posting the wake-up
    int (*action_priority)(db_handle component, int32_t action); // `_ui_krn_action_priority`: the priority, 3 for always allowed
    int (*push_action_simple)(db_handle component, int32_t action); // `_ui_krn_push_action_simple`: 0 after queueing
    int (*count_queued_dialog_actions)(db_handle component, int32_t action); // `_ui_krn_count_queued_dialog_actions`
    int (*process_action)(db_handle component, int32_t action); // `_ui_krn_process_action`: 0, or -1
    int (*focus_set)(db_handle component); // `_ui_focus_set`: 0, or -1
    LoopKeyTestFn* key_is_shortcut; // `_ui_key_is_shortcut`: non-zero for a valid shortcut key code
    int (*global_invoke)(int32_t action); // `_ui_krn_global_invoke`: runs the global action's callbacks: 0, or -1
    // `_ui_krn_current_action`: the action being processed (outputs may be null): 0, or -1 with empty outputs
    int (*current_action)(db_handle* device, db_handle* component, void** command, void** palette, void** context,
                          int32_t* type);
    int (*set_action_context_component)(db_handle component); // `_ui_krn_set_action_context_component`: 0, or -1
    db_handle (*get_device_focus)(db_handle device); // `_ui_get_device_focus`: the device's focus component, or DB_HANDLE_ERROR
    void (*focus_cancel_timer)(); // `_ui_focus_cancel_timer`
    int (*focus_tab_backward)(db_handle component); // `_ui_focus_tab_backward`: 0, or -1
    // Slots the platform layer calls:
    int (*actions_waiting)(); // non-zero while actions wait in the action queue
    int32_t (*key_from_native)(const void* message); // `_ui_key_from_native`: the key code of a native message (null: the modifiers held), 0
    int (*process_queued_action)(); // `_ui_krn_process_queued_action`: 1 when an entry was processed, else 0
    // Slots the kernel's screen settings call (the public API; each argument
    // list is of 8-byte slots ended by 0, doubles as their bits, texts as
    // addresses):
    int (*global_do_operation)(int32_t operation, const int64_t* arguments); // `ui_global_do_operation`: 0, or -1
    int (*do_operation)(const char* device, const char* component, int32_t operation, const int64_t* arguments); // `ui_do_operation`: 0, or -1
    int (*manage_device)(const char* device); // `ui_manage_device`: 0, or -1
    int (*refresh_all)(); // `_ui_refresh_all`: 0
    // Slots the kernel's focus and menus call:
    int (*fire_action)(db_handle component, int32_t action); // `_ui_krn_fire_action`: the firing's result, -1 on failure
    void (*idle_timer_stop)(); // `_ui_krn_idle_timer_stop`
    int (*set_idle_delay)(int32_t milliseconds); // `_ui_krn_set_idle_delay`: 0, or -1 for a negative delay
    int32_t (*get_idle_delay)(); // `_ui_krn_get_idle_delay`: ms
    // More slots the platform layer calls:
    int (*global_add_action)(int32_t action, int (*function)(intptr_t data, intptr_t extra), intptr_t data, intptr_t extra); // `_ui_krn_global_add_action`: 0, or -1
    int (*process_event)(const PlatMsg* message, PlatWndProc previous, PlatLresult* out); // `_uint_krn_process_event`: 0 processed, 1 none (the platform then calls previous itself)
    PlatHwnd (*last_pointer_window)(); // `_uint_last_pointer_window`: the window that last had the pointer, or null
    // Slots the superclass's operations call:
    int (*help_get_helptag)(db_handle component, char** text); // `_ui_help_get_helptag`: the help tag (the caller frees it): 0, or -1
    int32_t (*actions_pending)(); // `_ui_krn_actions_pending`: actions waiting in the action queue
    // Writes the action being processed to the trail for the component once (marks its entry written): 0, or -1
    int (*trail_current_action)(db_handle component);
    // Slots the kernel's global attributes call (the popup help's flags):
    int32_t (*help_get_enabled)(); // `_ui_help_get_enabled`: 1 while popup help is on
    void (*help_set_enabled)(int32_t on); // `_ui_help_set_enabled`
    int32_t (*help_get_show_names)(); // `_ui_help_get_show_names`: 1 while help texts are prefixed with the names
    void (*help_set_show_names)(int32_t on); // `_ui_help_set_show_names`
    void (*help_set_keep_source_labels)(int32_t on); // `_ui_help_set_keep_source_labels`
    // `_ui_help_get_current`: the names of the current help component and its device: 0, or -1 with nulls
    int (*help_get_current)(const char** device, const char** component);
    // Slots of the kernel's global operations and attributes (commands,
    // palettes and contexts are the command manager's objects):
    void (*set_context_finder)(void* (*finder)(const char* device)); // `_ui_krn_set_component_context_finder`: the application's context of a device by name (null: none)
    void (*set_current_context_function)(void* (*function)()); // `_ui_krn_set_current_context_function`: the application's context for execution (null: none)
    void (*push_action_context_value)(db_handle device, db_handle component, int32_t action); // `_ui_krn_push_action_context_value`
    void (*pop_action_context)(); // `_ui_krn_pop_action_context`
    int (*command_queued)(void* command, void* context); // `_ui_krn_command_queued`: 1 when the command (with that context, or any for null) waits in the queue
    int (*peek_dialog_action)(db_handle* component, int32_t* action); // `_ui_krn_peek_dialog_action`: 1 with the head's dialog action of a live component, else 0
    int (*peek_cmd_action)(void** command, void** value, void** data); // `_ui_krn_peek_cmd_action`: 1 with the head's command action (its value record and data), else 0
    int32_t (*queued_action_type)(); // `_ui_krn_queued_action_type`: the head's trail flag, -1 for an empty queue
    int32_t (*get_palette_update)(); // the palette-update flag that queued actions set
    void (*set_palette_update)(int32_t on); // sets it
    int32_t (*get_button2_default)(); // 1 while a middle press presses the default button
    void (*set_button2_default)(int32_t on); // sets it
    int32_t (*get_alt_closes_menus)(); // 1 while the Alt key closes the open menus that grab the pointer
    void (*set_alt_closes_menus)(int32_t on); // sets it
    int (*fire_action_event)(db_handle component, int32_t action, void* context, void* command, const void* event); // `_ui_krn_fire_action_event`: 0, or -1
    int32_t (*current_action_written)(); // the trail flag of the action being processed (1 its line written), -1 without one
    // A slot the platform layer's drop target calls:
    int32_t (*native_key_code)(const void* message); // `_uint_key_from_native`: the window-system row's key code of a native message whatever the display kind (null: the modifiers held), 0
};

// Installs table (copied up to its size; null slots keep the defaults);
// null puts every default back.
void _ui_loop_set_queries(const ui_loop_queries* table);
// 1 when the slot at byte offset at still holds its default (no start
// filled it), else 0.
[[nodiscard]] int _ui_loop_query_slot_is_default(size_t at);

[[nodiscard]] int _ui_get_keep_source_labels();
int _ui_help_notify(db_handle component, int32_t event);
[[nodiscard]] db_handle _ui_get_focus_component();
[[nodiscard]] db_handle _ui_get_focus_device();
int _ui_focus_tab_forward(db_handle component);
[[nodiscard]] db_handle _ui_focus_prev_component(db_handle component);
[[nodiscard]] db_handle _ui_focus_next_component(db_handle component);
[[nodiscard]] int32_t _ui_key_from_text(const char* text);
[[nodiscard]] const char* _ui_key_to_text(int32_t key, int flag, int second_flag);

// The kernel's slots.
[[nodiscard]] int _ui_krn_help_text_init();
[[nodiscard]] int _ui_krn_help_text_close();
[[nodiscard]] int _ui_krn_wake_event_loop();
[[nodiscard]] int _ui_krn_loop_action_priority(db_handle component, int32_t action);
[[nodiscard]] int _ui_krn_loop_push_action_simple(db_handle component, int32_t action);
[[nodiscard]] int _ui_krn_loop_count_queued_dialog_actions(db_handle component, int32_t action);
[[nodiscard]] int _ui_krn_loop_process_action(db_handle component, int32_t action);
[[nodiscard]] int _ui_krn_loop_focus_set(db_handle component);
[[nodiscard]] int _ui_key_is_shortcut(int32_t key);
int _ui_krn_global_invoke(int32_t action);
[[nodiscard]] int _ui_krn_current_action(db_handle* device, db_handle* component, void** command, void** palette,
                                         void** context, int32_t* type);
int _ui_krn_loop_set_action_context_component(db_handle component);
[[nodiscard]] db_handle _ui_krn_loop_get_device_focus(db_handle device);
void _ui_krn_loop_focus_cancel_timer();
int _ui_krn_loop_focus_tab_backward(db_handle component);

// The platform layer's slots.
[[nodiscard]] int _ui_actions_waiting();
[[nodiscard]] int32_t _ui_key_from_native(const void* message);
int _ui_krn_process_queued_action();

// The kernel's screen settings' slots.
int _ui_krn_ui_global_do_operation(int32_t operation, const int64_t* arguments);
int _ui_krn_ui_do_operation(const char* device, const char* component, int32_t operation, const int64_t* arguments);
int _ui_krn_ui_manage_device(const char* device);
int _ui_krn_refresh_all();
int _ui_krn_loop_fire_action(db_handle component, int32_t action);
void _ui_krn_loop_idle_timer_stop();
int _ui_krn_loop_set_idle_delay(int32_t milliseconds);
[[nodiscard]] int32_t _ui_krn_loop_get_idle_delay();

// More platform slots.
int _ui_krn_loop_global_add_action(int32_t action, int (*function)(intptr_t data, intptr_t extra), intptr_t data,
                                   intptr_t extra);
// Without the loop the message is not processed: 1.
int _ui_krn_loop_process_event(const PlatMsg* message, PlatWndProc previous, PlatLresult* out);
[[nodiscard]] PlatHwnd _ui_krn_loop_last_pointer_window();
int _ui_krn_loop_help_get_helptag(db_handle component, char** text);
[[nodiscard]] int32_t _ui_krn_loop_actions_pending();
int _ui_krn_loop_trail_current_action(db_handle component);
// The kernel's global attributes' slots.
[[nodiscard]] int32_t _ui_krn_loop_help_get_enabled();
void _ui_krn_loop_help_set_enabled(int32_t on);
[[nodiscard]] int32_t _ui_krn_loop_help_get_show_names();
void _ui_krn_loop_help_set_show_names(int32_t on);
void _ui_krn_loop_help_set_keep_source_labels(int32_t on);
int _ui_krn_loop_help_get_current(const char** device, const char** component);
// The global operations' and attributes' slots.
void _ui_krn_loop_set_context_finder(void* (*finder)(const char* device));
void _ui_krn_loop_set_current_context_function(void* (*function)());
void _ui_krn_loop_push_action_context_value(db_handle device, db_handle component, int32_t action);
void _ui_krn_loop_pop_action_context();
[[nodiscard]] int _ui_krn_loop_command_queued(void* command, void* context);
int _ui_krn_loop_peek_dialog_action(db_handle* component, int32_t* action);
int _ui_krn_loop_peek_cmd_action(void** command, void** value, void** data);
[[nodiscard]] int32_t _ui_krn_loop_queued_action_type();
int32_t _ui_krn_loop_get_palette_update();
void _ui_krn_loop_set_palette_update(int32_t on);
int32_t _ui_krn_loop_get_button2_default();
void _ui_krn_loop_set_button2_default(int32_t on);
int32_t _ui_krn_loop_get_alt_closes_menus();
void _ui_krn_loop_set_alt_closes_menus(int32_t on);
int _ui_krn_loop_fire_action_event(db_handle component, int32_t action, void* context, void* command, const void* event);
int32_t _ui_krn_loop_current_action_written();
// The drop target's slot.
[[nodiscard]] int32_t _ui_krn_loop_native_key_code(const void* message);
