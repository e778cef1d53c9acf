// Commands bound to components: command names resolved into the command
// manager's objects when an instance key is made, a dialog's palette put in
// place, components (and their items) registered on commands, commands
// installed in a component's palette, the commands a component holds walked
// and looked up, and components brought up to date from their commands.
// Commands and palettes belong to the command manager. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

inline constexpr int32_t UI_ATTR_ITEM_ACTIVATE_COMMAND_ID = 23;
inline constexpr int32_t UI_ATTR_PALETTE = 265;
inline constexpr int32_t UI_ATTR_PALETTE_ID = 266;
inline constexpr int32_t UI_ATTR_MODAL_OVERRIDE = 42;
inline constexpr int32_t UI_ATTR_ACTION_CMD_UPDATE = 788;

// A function the walk calls with each command the component holds.
using KrnCommandVisitFn = int(db_handle component, void* command, int32_t action, void* data);

// Resolves the component's command names (a Dialog: its palette). 0, or -1
// when a palette or command was neither found nor made (reported).
int krn_fixup_commands(db_handle component);
// Registers the component (the item of the component) on the command for
// the action, once. 0, or -1 after a report.
int krn_register_command(db_handle component, void* command, int32_t action);
int _ui_krn_register_item_command(db_handle component, const char* item, void* command, int32_t action);
// The command manager's result; its -1 reported.
int krn_unregister_command(db_handle component, void* command, int32_t action);
// Puts the command in the component's palette (taking a palette first when
// it has none) and sets the component from it: 0 or -1.
int krn_install_palette_command(db_handle component, void* command, int32_t action);
// Calls function for each command the component holds (the seven rows,
// then each item's Activate command): the last result, 0 when never called.
int _ui_krn_for_each_command(db_handle component, KrnCommandVisitFn* function, void* data);
// The command bound for the action (for Select of a component with item
// commands, the first selected item's Activate command), or null.
[[nodiscard]] void* _ui_krn_command_for_action(db_handle component, int32_t action);
// 1 when the action has a command attribute the component holds and the
// component holds any command.
[[nodiscard]] int _ui_krn_command_is_set(db_handle component, int32_t action);
// The action of the first row holding the command, 0 when none.
[[nodiscard]] int32_t _ui_krn_command_action(db_handle component, void* command);
// The action of a command-id attribute, 0 when it is none.
[[nodiscard]] int32_t krn_command_action_of_attr(int32_t attribute);
// 1 when a command other than _NoOpCommandID's is held.
[[nodiscard]] int _ui_krn_has_command(db_handle component);
// Brings one component (not a private sub-component) up to date from its
// commands: 0, or -1 after a report.
int _ui_krn_update_component_commands(db_handle component);
// The same for a sub-tree in pre-order, stopping at the first failing
// component. 0.
int _ui_krn_update_commands(db_handle component);
// The action's bit of _ActionCmdUpdate (its position in the class's action
// list, modulo 32): 0 or 1; -1 when the class lacks the action. The setter
// 0, or -1.
[[nodiscard]] int _ui_krn_get_action_cmd_update(db_handle component, int32_t action);
int _ui_krn_set_action_cmd_update(db_handle component, int32_t action, int on);
