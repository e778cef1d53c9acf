// This module implements the filling of the commands table: the
// main-thread queue's slots and the command manager's, each manager slot
// turning the table's opaque objects into the manager's records.
#include "ui/commands/cmd_start.h"

#include "ui/commands/cmd_attributes.h"
#include "ui/commands/cmd_callbacks.h"
#include "ui/commands/cmd_command.h"
#include "ui/commands/cmd_palette.h"
#include "ui/commands/cmd_value.h"
#include "ui/commands/internal/cmd_queue.h"

namespace {

using namespace uicmd;

uicmd_command* command_of(void* command)
{
    return static_cast<uicmd_command*>(command);
}

uicmd_value* value_of(void* value)
{
    return static_cast<uicmd_value*>(value);
}

void* find_command(const char* name)
{
    return uicmd::_uicmd_command_find(name);
}

void* alloc_holder(const char* name)
{
    return uicmd::_uicmd_command_alloc_holder(name);
}

void* find_registration(void* command, db_handle component, int32_t action)
{
    return uicmd::_uicmd_command_find_component(command_of(command), component, action);
}

void* find_item_registration(void* command, db_handle component, const char* item, int32_t action)
{
    return uicmd::_uicmd_command_find_component_item(command_of(command), component, item, action);
}

int register_action(void* command, db_handle component, int32_t action)
{
    return uicmd::_uicmd_cmd_register_action(command_of(command), component, action);
}

int register_item_action(void* command, db_handle component, const char* item, int32_t action)
{
    return uicmd::_uicmd_cmd_register_item_action(command_of(command), component, item, action);
}

int unregister_action(void* command, db_handle component, int32_t action)
{
    return uicmd::_uicmd_cmd_unregister_action(command_of(command), component, action);
}

int32_t get_priority(void* command)
{
    return uicmd_cmd_get_priority(command_of(command));
}

void set_priority(void* command, int32_t priority)
{
    (void)uicmd::_uicmd_command_set_priority(command_of(command), priority);
}

int set_component_values(void* command, db_handle component)
{
    return uicmd::_uicmd_command_set_component_values(command_of(command), component);
}

int modify_from_palette(void* command, void* palette, db_handle component)
{
    return uicmd::_uicmd_modify_comp_from_palette(command_of(command), palette, component);
}

int add_command(void* palette, void* command)
{
    return uicmd::_uicmd_palette_add_command(palette, command_of(command));
}

void* palette_context(void* palette)
{
    return uicmd::_uicmd_palette_get_context(palette);
}

int component_value(void* command, db_handle component, void* value)
{
    return uicmd::_uicmd_command_get_component_value(command_of(command), component, value_of(value));
}

int is_group(void* command)
{
    return uicmd::_uicmd_command_is_group(command_of(command));
}

// The table's walk hands each registration's component over and never
// stops.
struct component_walk {
    void (*function)(db_handle component, void* data);
    void* data;
};

int hand_component(uicmd_command*, uicmd_palette_handle, _uiCmdComponent* registration, void* datum)
{
    const auto* walk = static_cast<component_walk*>(datum);
    walk->function(registration->component, walk->data);
    return 1;
}

int enum_components(void* command, void* palette, void (*function)(db_handle component, void* data), void* data)
{
    component_walk walk = {function, data};
    return uicmd::_uicmd_command_enum_components(command_of(command), palette, hand_component, &walk);
}

int copy_value(const void* value, void* copy)
{
    uicmd_value_init(value_of(copy), UI_CMD_VAL_NONE);
    uicmd::uicmd_value_copy(value_of(copy), static_cast<const uicmd_value*>(value));
    return 0;
}

void free_value(void* value)
{
    uicmd::uicmd_value_free(value_of(value));
}

void* current_context()
{
    return uicmd::uicmd_get_current_context();
}

const char* command_name(void* command)
{
    return uicmd::_uicmd_command_name(command_of(command));
}

const char* name_of_context(void* context)
{
    return uicmd::context_name(static_cast<uicmd_context*>(context));
}

db_handle device_of_context(void* context)
{
    return uicmd::_uicmd_context_get_device(static_cast<uicmd_context*>(context));
}

} // namespace

void _ui_commands_start()
{
    // The slots another filler installed stay.
    ui_cmd_queries table{};
    _uicmd_get_queries(&table);
    table.size = sizeof table;
    table.main_thread_add_callback = cmd_queue_add;
    table.main_thread_call_callbacks = cmd_queue_run;
    table.main_thread_callback_count = cmd_queue_count;
    table.main_thread_set_wakeup_func = _main_thread_set_wakeup_func;
    table.move_component_to_palette = uicmd::_uicmd_component_palette_changed;
    table.command_find = find_command;
    table.command_alloc_holder = alloc_holder;
    table.command_find_component = find_registration;
    table.command_find_component_item = find_item_registration;
    table.cmd_register_action = register_action;
    table.cmd_register_item_action = register_item_action;
    table.cmd_unregister_action = unregister_action;
    table.command_get_priority = get_priority;
    table.command_set_priority = set_priority;
    table.command_set_component_values = set_component_values;
    table.modify_comp_from_palette = modify_from_palette;
    table.palette_find = uicmd::_uicmd_palette_find;
    table.palette_find_default = uicmd::_uicmd_palette_find_default;
    table.palette_add_command = add_command;
    table.palette_get_context = palette_context;
    table.palette_find_command = uicmd::_uicmd_palette_set_active;
    table.palette_update_flag = uicmd::_uicmd_palette_is_active;
    table.command_get_component_value = component_value;
    table.command_is_group = is_group;
    table.command_enum_components = enum_components;
    table.palette_is_valid = uicmd::_uicmd_palette_is_valid;
    table.palette_get_device = uicmd::_uicmd_palette_get_device;
    table.context_get_device = device_of_context;
    table.value_copy = copy_value;
    table.value_free = free_value;
    table.get_default_context = current_context;
    table.command_name = command_name;
    table.context_name = name_of_context;
    table.get_default_palette = uicmd::_uicmd_get_current_palette;
    table.set_default_palette = uicmd::_uicmd_set_current_palette;
    table.palette_register_device = uicmd::_uicmd_palette_register_device;
    table.palette_unregister_device = uicmd::_uicmd_palette_unregister_device;
    _uicmd_set_queries(&table);
}
