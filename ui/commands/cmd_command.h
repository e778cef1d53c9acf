// Commands: the command record and the process-wide command table (256
// buckets by the name hash the palette table shares), placeholders made
// when a component names a command nobody defined, the registrations of
// components (and of their items) for actions with the listen functions
// told about each, and the walk over a command's registrations. The table
// owns its commands, a command its name, lists, values and registrations.
// Nothing is ever removed from the table but by the definition interface
// (cmd_define.h). Main thread only.
//
// The commands table of the layers below (ui/database/queries) reaches
// these through wrappers that carry the same names outside this namespace.
#pragma once

#include <cstdint>

#include "ui/commands/cmd_lists.h"
#include "ui/commands/cmd_value.h"
#include "ui/database/db_handle.h"

namespace uicmd {

struct uicmd_command;
// Records of the execution and access steps, held by reference only here.
struct uicmd_attr_object;
struct uicmd_access_func;

// Command flags.
enum : int32_t {
    UICMD_FLAG_PLACEHOLDER = 0x02,   // made by _uicmd_command_alloc_holder
    UICMD_FLAG_GROUP_FIRST = 0x04,   // a group stops after the first sub-command that succeeds
    UICMD_FLAG_GROUP_SHARED = 0x08,  // a group shows its available sub-command's attributes
    UICMD_FLAG_PUSH_ALWAYS = 0x10,   // the value is pushed also when not available
    UICMD_FLAG_HOVER = 0x20,
    UICMD_FLAG_MIXED_TOGGLE = 0x80,  // toggle values other than 0 and 1 are a mixed state
};

inline constexpr int32_t UICMD_UNSET_PRIORITY = 999;
inline constexpr int32_t UICMD_TABLE_BUCKETS = 256;
// Registration flags.
inline constexpr int32_t UICMD_COMPONENT_QUEUE_HEAD = 0x01;

// One registration of a component (or of one of its items) for an action.
struct _uiCmdComponent {
    db_handle component;
    int32_t action;
    char* item;                // owned; none for the whole component
    _uiCmdComponent* forward;  // queue links, both empty when not queued
    _uiCmdComponent* backward;
    uicmd_command* command;    // the owner while queued
    int32_t flags;
    uicmd_value last_value;    // the value last pushed to the component; type 0 for none
    uicmd_palette_handle palette; // the component's _PaletteID once looked up
};

using UicmdActionFn = int32_t(uicmd_command* command, uicmd_value* value, intptr_t user_data);
using UicmdHoverFn = int32_t(uicmd_command* command, intptr_t reserved, int32_t hover);
using UicmdOrderFn = void(uicmd_command* const* commands, int32_t count, uicmd_command*** ordered);
using UicmdSharedChangeFn = void(uicmd_command* group, uicmd_command* source, const char* device,
                                 const char* component, int64_t user_data);
// A listen function: told (registered 1) or untold (0) of a registration.
using UicmdListenFn = void(uicmd_command* command, const char* device, const char* component, const char* item,
                           int32_t registered, int64_t user_data);
// A visitor of registrations: 0 stops the walk.
using UicmdComponentVisitFn = int(uicmd_command* command, uicmd_palette_handle palette,
                                  _uiCmdComponent* registration, void* datum);

struct uicmd_command {
    char* name;
    uicmd_command* previous; // list of all commands, the newest first
    uicmd_command* next;
    uicmd_command* hash_next;
    _uiCmdComponent queue;   // head of the registrations, in registration order
    int32_t com_count;
    uicmd_attr_object** attr_objects; // growable; the objects belong to the access table
    int32_t attr_object_count;
    int32_t flags;
    UicmdActionFn* action;
    int32_t tk_action_id;    // -1: the action function above
    char* action_name;
    uicmd_func_node bracket_functions;
    uicmd_func_node pre_functions;
    uicmd_func_node post_functions;
    uicmd_list_node* access_functions; // of uicmd_access_func
    UicmdHoverFn* hover;
    uicmd_func_node listen_functions;
    uicmd_func_node update_functions;
    UicmdValueFn* value_function;
    int32_t tk_value_id;     // -1: the value function above
    char* value_function_name;
    int32_t kind;
    db_handle attributes;    // the node under "CMD_ATTR_DB"
    int32_t priority;
    int32_t tk_app_id;       // 0: none
    uicmd_value_and_pal* palette_values; // growable; null unless the command keeps them
    uicmd_value default_value;
    uicmd_list_node* sub_commands;
    int32_t group;
    UicmdOrderFn* order;
    char* order_name;
    uicmd_command* shared_source;
    int32_t* shared_attributes; // growable
    UicmdSharedChangeFn* shared_changed;
    int64_t shared_user_data;
};

// ---- The table ------------------------------------------------------------------
// The name hash: for each byte, taken as a signed char, the 32-bit hash
// times 33 exclusive-or the byte. Its bucket is the hash taken as unsigned
// modulo the bucket count.
[[nodiscard]] int32_t _uicmd_name_hash(const char* name);
// The command of that name, or null; a null or empty name is reported.
[[nodiscard]] uicmd_command* _uicmd_command_find(const char* name);
// A new command (priority 999, no functions, attribute key
// DB_HANDLE_ERROR) entered in the table, or null after a report.
[[nodiscard]] uicmd_command* allocate_command(const char* name);
// A new placeholder with its node under "CMD_ATTR_DB", or null after a
// report (a bad name, a name taken).
[[nodiscard]] uicmd_command* _uicmd_command_alloc_holder(const char* name);
// The newest command (then ->next), null when there is none.
[[nodiscard]] uicmd_command* command_list_first();
// The number of commands ever made.
[[nodiscard]] int32_t command_made_count();

// ---- A command ------------------------------------------------------------------
// The name, null for no command.
[[nodiscard]] const char* _uicmd_command_name(const uicmd_command* command);
// The name for messages: "<NULL CMD>" for no command, "<NONE>" for a
// command without a name.
[[nodiscard]] const char* _uicmd_command_debug_name(const uicmd_command* command);
// The group flag, the value kind (0 for no command).
[[nodiscard]] int32_t _uicmd_command_is_group(const uicmd_command* command);
[[nodiscard]] int32_t _uicmd_command_kind(const uicmd_command* command);
[[nodiscard]] int32_t uicmd_cmd_get_priority(const uicmd_command* command);
// Set the priority: 0, and 1.
int _uicmd_command_set_priority(uicmd_command* command, int32_t priority);
int uicmd_cmd_set_priority(uicmd_command* command, int32_t priority);
// 1 when the hover flag is set; the setter gives 0.
[[nodiscard]] int _uicmd_command_get_hover(const uicmd_command* command);
int _uicmd_command_set_hover(uicmd_command* command, int on);
// A new growable array of the group's sub-commands in list order and their
// count: 0, or -1 after a report (no group, not a group, no outputs).
int _uicmd_command_group_cmd_inquire(uicmd_command* group, uicmd_command*** commands, int32_t* count);

// ---- Registrations ------------------------------------------------------------------
// Register the component (its item) for the action once: an equal
// registration is kept; a new one runs the listen functions. 0, or -1
// after a report.
int _uicmd_cmd_register_action(uicmd_command* command, db_handle component, int32_t action);
int _uicmd_cmd_register_item_action(uicmd_command* command, db_handle component, const char* item, int32_t action);
// Remove every registration of the component (its item) for the action,
// the component's item registrations included; -1 when an unlink or free
// failed, else 0.
int _uicmd_cmd_unregister_action(uicmd_command* command, db_handle component, int32_t action);
int _uicmd_cmd_unregister_item_action(uicmd_command* command, db_handle component, const char* item,
                                      int32_t action);
// The first registration of the component for the action (any item), or
// of its item (a registration without an item never matches); null when
// none.
[[nodiscard]] _uiCmdComponent* _uicmd_command_find_component(uicmd_command* command, db_handle component,
                                                             int32_t action);
[[nodiscard]] _uiCmdComponent* _uicmd_command_find_component_item(uicmd_command* command, db_handle component,
                                                                  const char* item, int32_t action);
// Hands each registration, in order, to the function (with a palette: only
// those of the palette's context, or without a context those of that
// palette or of none): 0 when the walk ran to its end, -1 when a call gave
// 0.
int _uicmd_command_enum_components(uicmd_command* command, uicmd_palette_handle palette,
                                   UicmdComponentVisitFn* function, void* datum);
// The palette a registration belongs to: the kept one, else the
// component's _PaletteID (kept from then on), null when it has none.
[[nodiscard]] uicmd_palette_handle registration_palette(_uiCmdComponent* registration);
// Gives every registration of the component on the commands it names the
// new palette; a given inactive palette is set active and at once inactive
// again. The kernel's walk result.
int _uicmd_component_palette_changed(db_handle component, uicmd_palette_handle palette);
// Calls the listen functions with (command, device name, component name,
// item, registered, user datum); nothing for no component or one without
// a device.
void _uicmd_command_do_component_listen_funcs(uicmd_command* command, db_handle component, const char* item,
                                              int32_t registered);

// ---- Registration records ------------------------------------------------------------
// A new record with a copy of the item, or null after a report.
[[nodiscard]] _uiCmdComponent* _uicmd_component_alloc(db_handle component, const char* item, int32_t action);
// Frees a record (its item and last value): 0; a queue head is refused.
int _uicmd_component_free(_uiCmdComponent* registration);
// Appends the record to the command's queue and counts it.
void _uicmd_component_link(uicmd_command* command, _uiCmdComponent* registration);
// Takes the record out of its queue: 0; a queue head is refused.
int _uicmd_component_unlink(_uiCmdComponent* registration);

} // namespace uicmd
