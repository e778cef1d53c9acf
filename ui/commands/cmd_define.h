// Defining commands, palettes and contexts. The product defines none: its
// commands are the placeholders components name, so every lookup of a
// palette or context finds nothing there. Tests define them here to reach
// the manager's other roads: commands with value kinds, value functions,
// toolkit ids, flags, groups and per-palette values; palettes with flags
// and contexts; contexts with super-contexts and devices; function lists of
// either; and the taking down of a palette (whose handle then finds
// nothing) or of everything. Records made here belong to the manager's
// tables. Main thread only.
#pragma once

#include <cstdint>

#include "ui/commands/cmd_command.h"
#include "ui/commands/cmd_palette.h"

namespace uicmd {

// A command that is no placeholder, with its node under "CMD_ATTR_DB":
// null when the name is bad or taken (reported).
[[nodiscard]] uicmd_command* uicmd_define_command(const char* name);
// The command's value kind, and its default value (a copy, of the kind's
// type).
void uicmd_define_kind(uicmd_command* command, int32_t kind);
void uicmd_define_default_value(uicmd_command* command, const uicmd_value* value);
// Makes the command keep its values per palette (an empty array).
void uicmd_define_palette_values(uicmd_command* command);
// The command's value function and its name.
void uicmd_define_value_function(uicmd_command* command, UicmdValueFn* function, const char* name);
// The toolkit's ids: the application id and the value function's id (-1:
// none).
void uicmd_define_toolkit_value(uicmd_command* command, int32_t application, int32_t function);
// Adds flag bits.
void uicmd_define_command_flags(uicmd_command* command, int32_t flags);
// Makes the group a group command and appends the sub-command.
void uicmd_define_group_member(uicmd_command* group, uicmd_command* member);

// A palette of that name with its flags, inactive, without device or
// context: its handle, or null when the name is bad, taken or memory ran
// out.
[[nodiscard]] uicmd_palette_handle uicmd_define_palette(const char* name, int32_t flags);
// Takes the palette out: later lookups of its handle find nothing, and a
// palette made next may reuse its entry with a new generation. 0, or -1.
int uicmd_define_remove_palette(uicmd_palette_handle palette);
// A context of that name: null when the name is empty or taken.
[[nodiscard]] uicmd_context* uicmd_define_context(const char* name);
// Puts the palette in the context (its context from then on): 0, or -1.
int uicmd_define_context_palette(uicmd_context* context, uicmd_palette_handle palette);
// Appends a super-context: 0, or -1.
int uicmd_define_super_context(uicmd_context* context, uicmd_context* super_context);
void uicmd_define_context_device(uicmd_context* context, db_handle device);

// Appends a function to a list of a command or palette (its name copied,
// the ids and user datum as the runners hand them on): 0, or -1.
int uicmd_define_function(uicmd_func_node* list, const char* name, uicmd_func function, int64_t user_data);

// Access: a new access function appended to a list of a command, palette
// or attribute object (its record owned by the access table; cached
// nonzero: it keeps answers per context); a new attribute object appended
// to the command's. Null when memory ran out.
uicmd_access_func* uicmd_define_access_function(uicmd_list_node** list, const char* name, int32_t (*function)(int32_t),
                                                int32_t cached);
uicmd_attr_object* uicmd_define_attr_object(uicmd_command* command);
// A palette's active flag as it is, without the update mark.
void uicmd_define_palette_active(uicmd_palette_handle palette, int32_t active);

// Frees every command, palette, context, access function and attribute
// object, forgets the current palette
// forgets the current palette and takes the attribute store's key out of
// the database.
void uicmd_define_reset();

} // namespace uicmd
