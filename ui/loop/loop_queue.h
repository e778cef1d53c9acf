// The UI's two kinds of action-queue entries, dialog actions and commands:
// their records, the rules that queue an action at the end, at the front,
// run it at once or not at all, their processing and freeing, queries over
// the queue, action priorities, and the deferred trail entries written (or
// dropped) later instead of processed. The queue itself is the core
// services'; the records are the UI's from push to processing or freeing.
// Main thread only.
#pragma once

#include <cstdint>

#include "coretools/services/ct_action_queue.h"
#include "ui/database/db_handle.h"
#include "ui/database/ids/krn_ids.h"

// A dialog action record.
struct ui_dialog_action_record {
    db_handle component;
    int32_t action;
    int32_t stamp;       // the application's stamp at push time (0 without one)
    int32_t record;      // 1: to be written to the output trail
    int32_t deferred;    // 1: deferred trail entries existed at push time
    int32_t application; // 1: pushed with ui_push_action
};

// A command action record.
struct ui_cmd_action_record {
    void* command;
    void* palette;
    void* context;                  // null: the palette's context
    alignas(8) unsigned char value[24]; // the command's value (the manager's copy)
    intptr_t user_data;
    void (*discard)(void* command, intptr_t user_data); // when freed unprocessed; may be null
    db_handle component;            // DB_HANDLE_ERROR without one
    int32_t action;
    int32_t stamp;
    int32_t trail_flag;
    int32_t deferred;
};

using UiCommandDiscardFn = void(void* command, intptr_t user_data);

inline constexpr int32_t UI_ACTION_COMMAND_FIRST = 136;
inline constexpr int32_t UI_OP_TAKE_FOCUS_ON_ACTION = 2137;
inline constexpr int32_t UI_ATTR_SELECTED_NAMES = 72;
inline constexpr int32_t UI_ATTR_CHANGED = 69;
inline constexpr int32_t UI_ATTR_CHILD_MENU_ID = 432;

// ---- Types ----------------------------------------------------------------------------------
// The type numbers, registered on first use: -1 when the registry is full.
[[nodiscard]] int32_t _ui_krn_dialog_action_type();
[[nodiscard]] int32_t _ui_krn_cmd_action_type();

// ---- Queueing ---------------------------------------------------------------------------------
// 0 always (a failed callback test is reported).
int _ui_krn_push_action(db_handle component, int32_t action, int32_t record, int32_t application);
int _ui_krn_push_action_simple(db_handle component, int32_t action);
int _ui_krn_push_action_front(db_handle component, int32_t action, int32_t record);
// Copies the 24-byte value. 0, or -1 when the queue cannot take it.
int _ui_krn_push_command(void* command, void* palette, void* context, const void* value, intptr_t user_data,
                         UiCommandDiscardFn* discard, db_handle component, int32_t action, int32_t trail_flag);
// value: the selected names of a Select (count and texts), else null.
int _ui_krn_queue_or_fire_action(db_handle component, int32_t action, int32_t count, const char* const* names);
int _ui_krn_queue_or_fire_close(db_handle component);
[[nodiscard]] int _ui_krn_should_defer_action(db_handle component, int32_t action);

// ---- Processing -------------------------------------------------------------------------------
// 1 when an entry was processed, 0 when the queue is empty or a process
// function answered 0.
int _ui_krn_process_queued_entry();
int _ui_krn_process_dialog_action_record(int32_t type, void* record);
int _ui_krn_process_cmd_action_record(int32_t type, void* record);
void _ui_krn_free_dialog_action_record(int32_t type, void* record);
void _ui_krn_free_cmd_action_record(int32_t type, void* record);
// The pre-processing of a dialog action: 0 to go on, -1 to drop it.
int process_dialog_action(db_handle component, int32_t action, int32_t skip_focus_test, int32_t flush_deferred);

// ---- Queries ----------------------------------------------------------------------------------
[[nodiscard]] int32_t _ui_krn_actions_pending();
// The head's trail flag; -1 when empty or of another type.
[[nodiscard]] int32_t _ui_krn_queued_action_type();
int _ui_krn_peek_dialog_action(db_handle* component, int32_t* action);
// The head's command action: its command, value record and user data.
int _ui_krn_peek_cmd_action(void** command, void** value, void** data);
[[nodiscard]] int _ui_krn_head_is_cmd_action();
[[nodiscard]] int _ui_krn_head_is_ui_action();
// DB_HANDLE_ERROR and 0 match any component and action.
[[nodiscard]] int32_t _ui_krn_count_queued_dialog_actions(db_handle component, int32_t action);
[[nodiscard]] int _ui_krn_command_queued(void* command, void* context);
void _ui_krn_purge_device_actions(db_handle device);
int _ui_krn_take_queue(aq_action** saved);
int _ui_krn_restore_queue(aq_action** saved);

// ---- Priority and the keyboard macro -----------------------------------------------------------
// 0 for an action the user makes inside a blocking context, 3 otherwise.
[[nodiscard]] int _ui_krn_action_priority(db_handle component, int32_t action);
void _ui_krn_clear_macro_for_action(db_handle component, int32_t action);

// ---- Deferred trail entries ---------------------------------------------------------------------
int _ui_krn_add_deferred_action(db_handle component, int32_t action, int32_t count, const char* const* names);
[[nodiscard]] int _ui_krn_is_deferred_action(db_handle component, int32_t action);
[[nodiscard]] int _ui_krn_no_deferred_actions();
void _ui_krn_flush_deferred_actions(int32_t write);
