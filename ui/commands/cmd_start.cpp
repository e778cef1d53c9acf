// This module implements the filling of the commands table: the
// main-thread queue's slots and the command manager's, each manager slot
// turning the table's opaque objects into the manager's records.
#include "ui/commands/cmd_start.h"

#include <cstring>

#include "ui/commands/cmd_access.h"
#include "ui/commands/cmd_attributes.h"
#include "ui/commands/cmd_callbacks.h"
#include "ui/commands/cmd_command.h"
#include "ui/commands/cmd_execute.h"
#include "ui/commands/cmd_palette.h"
#include "ui/commands/cmd_replay.h"
#include "ui/commands/cmd_trail_write.h"
#include "ui/commands/cmd_update.h"
#include "ui/commands/cmd_value.h"
#include "ui/commands/internal/cmd_queue.h"
#include "ui/trails/trl_start.h"

namespace {

using namespace uicmd;

// A manager function taking a command, as a slot taking the table's opaque
// command (its answer converted to the slot's).
template <auto Function, typename Answer, typename... Args>
Answer on_command(void* command, Args... args)
{
    // The function is a template argument, so each use yields a separate plain function that a
    // table slot can point to. The cast also serves slots that return nothing: with void as the
    // answer, the result is dropped.
    return static_cast<Answer>(Function(static_cast<uicmd_command*>(command), args...));
}

// A thin wrapper is needed although the body converts nothing by hand: a command pointer turns
// into void* by itself, but a pointer to a function returning one does not.
void* find_command(const char* name)
{
    return uicmd::_uicmd_command_find(name);
}

void* alloc_holder(const char* name)
{
    return uicmd::_uicmd_command_alloc_holder(name);
}

int add_command(void* palette, void* command)
{
    // Only the command needs a cast, as the manager takes the palette in the opaque form the table
    // uses.
    return uicmd::_uicmd_palette_add_command(palette, static_cast<uicmd_command*>(command));
}

void* palette_context(void* palette)
{
    return uicmd::_uicmd_palette_get_context(palette);
}

int component_value(void* command, db_handle component, void* value)
{
    return uicmd::_uicmd_command_get_component_value(static_cast<uicmd_command*>(command), component,
                                                     static_cast<uicmd_value*>(value));
}

// The table's walk hands each registration's component over and never
// stops.
struct component_walk {
    // Bundles the table's callback with its data, because the manager's enumeration carries a
    // single datum.
    void (*function)(db_handle component, void* data);
    void* data;
};

int hand_component(uicmd_command*, uicmd_palette_handle, _uiCmdComponent* registration, void* datum)
{
    // The datum must be the component_walk set up by enum_components, and its function must not be
    // null, as it is called without a check.
    const auto* walk = static_cast<component_walk*>(datum);
    walk->function(registration->component, walk->data);
    return 1;
}

int enum_components(void* command, void* palette, void (*function)(db_handle component, void* data), void* data)
{
    // The walk lives in this stack frame, so hand_component must not be called with it after the
    // enumeration has returned.
    component_walk walk = {function, data};
    return uicmd::_uicmd_command_enum_components(static_cast<uicmd_command*>(command), palette, hand_component,
                                                 &walk);
}

int copy_value(const void* value, void* copy)
{
    auto* destination = static_cast<uicmd_value*>(copy);
    // The destination is made an empty value before the copy, so the caller may pass raw memory. A
    // value it already owns should be freed beforehand. The slot's answer is 0 in each case.
    uicmd_value_init(destination, UI_CMD_VAL_NONE);
    uicmd::uicmd_value_copy(destination, static_cast<const uicmd_value*>(value));
    return 0;
}

void free_value(void* value)
{
    uicmd::uicmd_value_free(static_cast<uicmd_value*>(value));
}

void* current_context()
{
    return uicmd::uicmd_get_current_context();
}

const char* name_of_context(void* context)
{
    return uicmd::context_name(static_cast<uicmd_context*>(context));
}

db_handle device_of_context(void* context)
{
    return uicmd::_uicmd_context_get_device(static_cast<uicmd_context*>(context));
}

void* find_palette(void* context, void* command)
{
    return uicmd::_dui_find_palette_default(static_cast<uicmd_context*>(context),
                                            static_cast<uicmd_command*>(command));
}

// The palette and the discard argument stay opaque down to the manager; only the command, the
// context and the value regain their types. The order of the arguments is the same on both sides.
int process_command(void* command, void* palette, void* context, const void* value, intptr_t user_data, void* discard,
                    int32_t c, int32_t stamp, db_handle component, int32_t action, int32_t trail_flag)
{
    return uicmd::_uicmd_cmd_process_action(static_cast<uicmd_command*>(command), palette,
                                            static_cast<uicmd_context*>(context), static_cast<const uicmd_value*>(value),
                                            user_data, discard, c, stamp, component, action, trail_flag);
}

// Serves the plain and the group execution slot, which differ only in the manager function named
// as the template argument.
template <auto Execute>
int execute(void* command, void* palette, void* context, const void* value, intptr_t user_data)
{
    return Execute(static_cast<uicmd_command*>(command), palette, static_cast<uicmd_context*>(context),
                   static_cast<const uicmd_value*>(value), user_data);
}

// The unnamed last parameter exists only to fit the slot's signature; what a caller passes there
// is ignored.
int one_component_update(db_handle component, void* command, int32_t action, void*)
{
    return uicmd::_uicmd_command_one_component_update(component, static_cast<uicmd_command*>(command), action);
}

// Here the context comes first and the command third, unlike in process_command. All three are
// void*, so the compiler would not notice a swap.
int write_command(void* context, void* palette, void* command, const void* value, int32_t action)
{
    return uicmd::_ui_trail_write_command(static_cast<uicmd_context*>(context), palette,
                                          static_cast<uicmd_command*>(command), static_cast<const uicmd_value*>(value),
                                          action);
}

int parse_action_line(const char16_t* line, db_handle* component, int32_t* action, void* value, void** command,
                      void* event)
{
    // The event record is only zeroed, so it must hold UI_COMMAND_VALUE_SIZE bytes, and nothing
    // from the line is stored in it. The null context argument means that this slot does not
    // report the context of a command line.
    if (event != nullptr)
        std::memset(event, 0, UI_COMMAND_VALUE_SIZE);
    return uicmd::_ui_trail_parse_action_line(line, component, action, value, command, nullptr);
}

} // namespace

// Reads the current table into a local copy, replaces the slots this module owns and stores the
// copy back in one call. A slot not assigned here keeps what the read delivered, so the read has
// to come first.
void _ui_commands_start()
{
    // The slots another filler installed stay.
    ui_cmd_queries table{};
    _uicmd_get_queries(&table);
    // Set after the read, so the stored size describes the table as compiled here and not what the
    // read left in the field.
    table.size = sizeof table;
    // The main-thread queue's slots take its functions directly, as no command records pass
    // through them.
    table.main_thread_add_callback = cmd_queue_add;
    table.main_thread_call_callbacks = cmd_queue_run;
    table.main_thread_callback_count = cmd_queue_count;
    table.main_thread_set_wakeup_func = _main_thread_set_wakeup_func;
    table.move_component_to_palette = uicmd::_uicmd_component_palette_changed;
    table.command_find = find_command;
    table.command_alloc_holder = alloc_holder;
    // The first type after the function is the slot's answer, and the rest are its parameters
    // after the command. This one becomes a function taking void*, db_handle and int32_t and
    // returning void*. A mismatch with the slot's type fails to compile.
    table.command_find_component = on_command<uicmd::_uicmd_command_find_component, void*, db_handle, int32_t>;
    table.command_find_component_item =
        on_command<uicmd::_uicmd_command_find_component_item, void*, db_handle, const char*, int32_t>;
    table.cmd_register_action = on_command<uicmd::_uicmd_cmd_register_action, int, db_handle, int32_t>;
    table.cmd_register_item_action =
        on_command<uicmd::_uicmd_cmd_register_item_action, int, db_handle, const char*, int32_t>;
    table.cmd_unregister_action = on_command<uicmd::_uicmd_cmd_unregister_action, int, db_handle, int32_t>;
    table.command_get_priority = on_command<uicmd_cmd_get_priority, int32_t>;
    table.command_set_priority = on_command<uicmd::_uicmd_command_set_priority, void, int32_t>;
    table.command_set_component_values = on_command<uicmd::_uicmd_command_set_component_values, int, db_handle>;
    table.modify_comp_from_palette = on_command<uicmd::_uicmd_modify_comp_from_palette, int, void*, db_handle>;
    // Slots that deal only in names, palettes and devices can take the manager's functions as they
    // are; those that pass a command or context need one of the adapters above.
    table.palette_find = uicmd::_uicmd_palette_find;
    table.palette_find_default = uicmd::_uicmd_palette_find_default;
    table.palette_add_command = add_command;
    table.palette_get_context = palette_context;
    table.palette_find_command = uicmd::_uicmd_palette_set_active;
    table.palette_update_flag = uicmd::_uicmd_palette_is_active;
    table.command_get_component_value = component_value;
    table.command_is_group = on_command<uicmd::_uicmd_command_is_group, int>;
    table.command_enum_components = enum_components;
    table.palette_is_valid = uicmd::_uicmd_palette_is_valid;
    table.palette_get_device = uicmd::_uicmd_palette_get_device;
    table.context_get_device = device_of_context;
    table.value_copy = copy_value;
    table.value_free = free_value;
    table.get_default_context = current_context;
    table.command_name = on_command<uicmd::_uicmd_command_name, const char*>;
    table.context_name = name_of_context;
    table.get_default_palette = uicmd::_uicmd_get_current_palette;
    table.set_default_palette = uicmd::_uicmd_set_current_palette;
    table.find_palette = find_palette;
    table.process_command = process_command;
    // The two execution slots share one adapter template, so a change to it reaches both.
    table.cmd_execute = execute<uicmd::_uicmd_cmd_execute>;
    table.cmd_group_execute = execute<uicmd::_uicmd_cmd_group_execute>;
    table.command_one_component_update = one_component_update;
    table.command_one_component_update_end = uicmd::_uicmd_command_one_component_update_end;
    table.palette_update_interface = uicmd::_uicmd_palette_update_interface;
    table.palette_register_device = uicmd::_uicmd_palette_register_device;
    table.palette_unregister_device = uicmd::_uicmd_palette_unregister_device;
    table.trail_write_command = write_command;
    table.trail_set_input_file = uicmd::_ui_trail_set_input_file;
    table.trail_input_start = uicmd::_ui_trail_input_start;
    table.trail_input_started = uicmd::_ui_trail_input_started;
    table.trail_input_file_name = uicmd::_ui_trail_input_file;
    table.trail_read_next_action = uicmd::_ui_trail_read_next_action;
    // This slot needs an adapter because its last argument is an event record, where the replay
    // function expects the place for a context. The slot that reads the next action takes its
    // function directly.
    table.trail_parse_action_line = parse_action_line;
    table.trail_poll_coordinator = uicmd::_ui_trail_poll_coordinator;
    table.trail_reader_ready = uicmd::_ui_trail_loop_can_continue;
    table.trail_tutorial_mode = uicmd::_ui_trail_tutorial_mode;
    table.trail_terminate = uicmd::_ui_trail_terminate;
    table.trail_line = uicmd::_ui_trail_line_number;
    table.trail_single_step_active = uicmd::_ui_trail_single_step_active;
    // The trails module fills its slots last, so for a slot set in both places its choice stands.
    // It must run before the table is stored, or its slots would be left out.
    _ui_trails_fill_queries(&table);
    _uicmd_set_queries(&table);
}
