// Command execution: the access stage inside the palette's access stages,
// the pre functions, brackets and post functions of the command's
// attribute objects, its palette and itself around the action, the value
// stored and the components updated after it; group commands, a group's
// priority, the hover function, and the processing of a queued command
// action. Execution nests: an action may execute further commands, each
// saving and restoring the current palette. Main thread only.
#pragma once

#include <cstdint>

#include "ui/commands/cmd_command.h"
#include "ui/commands/cmd_palette.h"
#include "ui/commands/cmd_value.h"

namespace uicmd {

// A command's pre or post function (0 stops the walk) and bracket function
// (0 at opening refuses).
using UicmdCommandFn = int32_t(uicmd_command* command);
using UicmdCommandBracketFn = int32_t(uicmd_command* command, uicmd_value* value, int32_t opening, int64_t user_data);

inline constexpr int32_t UICMD_ACTION_HOVER = 136;

// The action's result, 0 when no action ran, -1 on refusal.
int32_t _uicmd_cmd_execute(uicmd_command* command, uicmd_palette_handle palette, uicmd_context* context,
                           const uicmd_value* value, intptr_t user_data);
// The last sub-command's result (0 when none ran), -1 on refusal.
int32_t _uicmd_cmd_group_execute(uicmd_command* group, uicmd_palette_handle palette, uicmd_context* context,
                                 const uicmd_value* value, intptr_t user_data);
// The priority field; with evaluate, a group first takes its first
// available sub-command's priority when that is set.
int32_t _uicmd_command_get_priority(uicmd_command* command, uicmd_palette_handle palette, uicmd_context* context,
                                    int32_t evaluate);

// The command's pre functions (*ok 0 when one stopped the walk) and post
// functions: -1 when a toolkit function could not be called, else 0.
int _uicmd_command_do_pre_func(uicmd_command* command, int32_t* ok);
int _uicmd_command_do_post_func(uicmd_command* command);
// Opening (1): the first refusing node, null when all ran. Closing (0):
// from the stop node (the last without one) back to the first; null.
uicmd_func_node* _uicmd_command_do_bracket(uicmd_command* command, uicmd_value* value, int32_t opening,
                                           uicmd_func_node* stop);
// The attribute objects' pre and post functions: -1 when an object's walk
// was stopped, else 0.
int command_attr_do_pre_funcs(uicmd_command* command);
int command_attr_do_post_funcs(uicmd_command* command);
int _uicmd_attr_do_pre_func(uicmd_attr_object* object, uicmd_command* command);
int _uicmd_attr_do_post_func(uicmd_attr_object* object, uicmd_command* command);
// Calls the hover function inside an action context. 0.
int _uicmd_command_do_hover(uicmd_command* command, uicmd_palette_handle palette);
// A queued command action: the hover for action 136, else the kernel's
// command processing with a copy of the value.
int _uicmd_cmd_process_action(uicmd_command* command, uicmd_palette_handle palette, uicmd_context* context,
                              const uicmd_value* value, intptr_t user_data, void* discard, int32_t c, int32_t stamp,
                              db_handle component, int32_t action, int32_t trail_flag);

// Forgets the bound toolkit functions, so that the next execution looks
// them up again.
void execute_bindings_clear();

} // namespace uicmd
