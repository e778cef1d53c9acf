// Firing and processing toolkit actions: what happens to an action raised on
// a component (a command, a focus change, queued, processed at once or
// ignored), the processing of an action with its callbacks in order inside
// an action context, commands with the application's pre- and post-command
// functions, the action context stack that callbacks and global attribute
// queries read, and Enter and the middle button pressing a dialog's default
// button. Main thread only; callbacks may call any public function.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

// ---- Firing -----------------------------------------------------------------------------------
int _ui_krn_fire_action(db_handle component, int32_t action);
// mode 1 processes the action at once; any other mode queues it.
int _ui_krn_fire_action_flag(db_handle component, int32_t action, int32_t mode);
// Fires with a copy of the 24-byte event record (trail actions, replayed commands).
int _ui_krn_fire_action_event(db_handle component, int32_t action, void* context, void* command, const void* event);
// 0, or -1.
int _ui_krn_callback_regardless(db_handle component, int32_t action, void* context, void* command,
                                const void* event, int32_t mode);

// ---- Processing -------------------------------------------------------------------------------
// The result of the pre- and post-action steps (1 when there are none).
int _ui_krn_process_act_prepost(db_handle component, int32_t action, int32_t stamp, int32_t command_hooks,
                                int32_t application, int32_t written);
int _ui_krn_process_action(db_handle component, int32_t action);
int _ui_krn_process_action_value(db_handle component, int32_t action, int32_t value);
// 1 when handled or refused, 0 when the pre-command function vetoed it.
int _ui_krn_process_command(void* command, void* palette, void* context, const void* value, intptr_t user_data,
                            void* discard, int32_t c, int32_t stamp, db_handle component, int32_t trail_flag);

// ---- The action context stack -------------------------------------------------------------------
void _ui_krn_push_action_context_full(db_handle device, db_handle component, void* command, void* palette,
                                      void* context, int32_t action, int32_t written);
void _ui_krn_push_action_context(db_handle device, db_handle component, void* command, void* palette, void* context);
void _ui_krn_push_action_context_value(db_handle device, db_handle component, int32_t action);
void _ui_krn_pop_action_context();
// 0 with the top entry (outputs may be null), -1 with empty outputs.
int _ui_krn_current_action_entry(db_handle* device, db_handle* component, void** command, void** palette,
                                 void** context, int32_t* action);
// -1 when empty or the top has no device or component; the names stay
// valid until the entry is popped.
int _ui_krn_current_action_names(const char** device, const char** component);
[[nodiscard]] int32_t _ui_krn_current_action_type();
[[nodiscard]] db_handle _ui_krn_current_action_component();
int _ui_krn_set_action_context_component(db_handle device);
[[nodiscard]] int32_t _ui_krn_action_context_depth();
int _ui_krn_trail_current_action_now(db_handle component);
[[nodiscard]] void* _ui_krn_current_context();

// ---- Other entries ------------------------------------------------------------------------------
void _ui_krn_notify_focus_of_action(db_handle component);
[[nodiscard]] void* _ui_krn_component_context(db_handle component);
[[nodiscard]] void* _ui_krn_find_palette(void* context, void* command);
// Enter on a component: 0, -1, or the default button's press.
int _ui_krn_process_CR(db_handle component);
// The middle button released on a component.
int _ui_krn_process_button2(db_handle component);
