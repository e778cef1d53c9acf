// The table of command-manager queries with its defaults.
#include "ui/database/queries/cmd_queries.h"

#include <cstring>

#include "ui/database/queries/ui_query_table.h"

namespace {

// A value that holds nothing of the manager's is copied as it is.
int copy_value_words(const void* value, void* copy)
{
    // The bytes are copied flat, so a pointer inside the value comes out as the same address and
    // both copies then refer to one object. That fits the default value_free, which releases
    // nothing. Both blocks need UI_COMMAND_VALUE_SIZE bytes and must not overlap, as memcpy
    // requires.
    std::memcpy(copy, value, UI_COMMAND_VALUE_SIZE);
    // A flat copy cannot be refused, so the answer is 0 and not the -1 that many other defaults
    // give.
    return 0;
}

// Every slot needs an entry here. One left out would be a null pointer, and the forwarders below
// call their slots without testing them. Designated initializers must also follow the order of the
// struct's members, so a new slot goes at the same place in both. The answers are of several
// sorts: -1 for a refusal, 0 for no or nothing done, null or DB_HANDLE_ERROR where an object is
// asked for, and a few chosen values explained beside their slots.
const ui_cmd_queries s_defaults = {
    .size = sizeof(ui_cmd_queries),
    .move_component_to_palette = ui_query_answer<CmdMovePaletteFn, -1>::call,
    .trail_set_input_file = ui_query_default<-1>{},
    .trail_input_start = ui_query_default<-1>{},
    .trail_set_output_file = ui_query_default<-1>{},
    .trail_set_output_enabled = ui_query_default<-1>{},
    // Without the trails no output trail is written, which is no failure.
    .trail_output_start = ui_query_default<0>{},
    .trail_register_class_action = ui_query_default<-1>{},
    .trail_register_class_action_attr = ui_query_default<-1>{},
    .trl_put_drop = ui_query_default<-1>{},
    .trl_put_drag_over = ui_query_default<-1>{},
    .trl_put_screen_position = ui_query_default<-1>{},
    .trl_put_key_pressed = ui_query_default<-1>{},
    .trl_get_drop = ui_query_default<-1>{},
    .trl_get_drag_over = ui_query_default<-1>{},
    .trl_get_focus = ui_query_default<-1>{},
    .trl_get_key_pressed = ui_query_default<-1>{},
    .trl_get_screen_position = ui_query_default<-1>{},
    .trl_read_action = ui_query_default<-1>{},
    .trail_tutorial_mode = ui_query_default<0>{},
    .trail_write_action = ui_query_default<-1>{},
    .ghost_recording = ui_query_default<0>{},
    .ghost_hook = ui_query_default<-1>{},
    .ghost_action_is_set = ui_query_default<0>{},
    .command_find = ui_query_default<nullptr>{},
    .command_alloc_holder = ui_query_default<nullptr>{},
    .command_find_component = ui_query_default<nullptr>{},
    .command_find_component_item = ui_query_default<nullptr>{},
    .cmd_register_action = ui_query_default<-1>{},
    .cmd_register_item_action = ui_query_default<-1>{},
    .cmd_unregister_action = ui_query_default<-1>{},
    // A command nobody set keeps the manager's initial priority.
    .command_get_priority = ui_query_default<999>{},
    .command_set_priority = ui_query_default<>{},
    .command_set_component_values = ui_query_default<-1>{},
    .modify_comp_from_palette = ui_query_default<-1>{},
    .palette_find = ui_query_default<nullptr>{},
    .palette_find_default = ui_query_default<nullptr>{},
    .palette_add_command = ui_query_default<-1>{},
    .palette_get_context = ui_query_default<nullptr>{},
    .palette_find_command = ui_query_default<-1>{},
    .palette_update_flag = ui_query_default<0>{},
    .command_one_component_update = ui_query_default<-1>{},
    .trail_single_step_active = ui_query_default<0>{},
    // Without the command layer there is no callback list.
    .main_thread_add_callback = ui_query_default<0>{},
    // Without a session nothing was recorded.
    .ghost_replay_file_lookup = ui_query_default<nullptr>{},
    .trail_write_comment = ui_query_default<-1>{},
    .trail_vprintf_comment = ui_query_default<-1>{},
    .ghost_playback = ui_query_default<0>{},
    .main_thread_call_callbacks = ui_query_default<0>{},
    .main_thread_callback_count = ui_query_default<0>{},
    .palette_update_interface = ui_query_default<0>{},
    .trail_poll_coordinator = ui_query_default<0>{},
    // No coordinator holds trail reading back.
    .tc_can_continue = ui_query_default<1>{},
    .trail_reader_ready = ui_query_default<0>{},
    .tc_loop_waits = ui_query_default<>{},
    .trail_read_next_action = ui_query_default<0>{},
    .usage_info_log = ui_query_default<>{},
    .trail_output_enabled = ui_query_default<0>{},
    .trail_cmd_output_enabled = ui_query_default<0>{},
    .trail_write_command = ui_query_default<-1>{},
    .process_command = ui_query_default<0>{},
    .command_get_component_value = ui_query_default<-1>{},
    .command_is_group = ui_query_default<0>{},
    .command_enum_components = ui_query_default<-1>{},
    .cmd_execute = ui_query_default<-1>{},
    .cmd_group_execute = ui_query_default<-1>{},
    .palette_is_valid = ui_query_default<0>{},
    .palette_get_device = ui_query_default<DB_HANDLE_ERROR>{},
    .context_get_device = ui_query_default<DB_HANDLE_ERROR>{},
    .value_copy = copy_value_words,
    .value_free = ui_query_default<>{},
    .get_default_context = ui_query_default<nullptr>{},
    .command_name = ui_query_default<nullptr>{},
    .context_name = ui_query_default<nullptr>{},
    .find_palette = ui_query_default<nullptr>{},
    .get_default_palette = ui_query_default<nullptr>{},
    .set_default_palette = ui_query_default<>{},
    .trail_input_started = ui_query_default<0>{},
    .main_thread_set_wakeup_func = ui_query_default<>{},
    .trail_add_input_fixer = ui_query_default<-1>{},
    .trail_add_output_fixer = ui_query_default<-1>{},
    .trail_add_mapkey_input_fixer = ui_query_default<-1>{},
    .trail_add_mapkey_output_fixer = ui_query_default<-1>{},
    .trail_add_context_input_fixer = ui_query_default<-1>{},
    .trail_add_context_output_fixer = ui_query_default<-1>{},
    .trail_terminate = ui_query_default<>{},
    .tc_set_single_step = ui_query_default<0>{},
    .trail_parse_action_line = ui_query_default<-1>{},
    .trail_input_file_name = ui_query_default<nullptr>{},
    .trail_output_file_name = ui_query_default<nullptr>{},
    .trail_get_comment_char = ui_query_default<0>{},
    .trail_set_comment_char = ui_query_default<>{},
    .trail_get_continuation_char = ui_query_default<0>{},
    .trail_set_continuation_char = ui_query_default<>{},
    .trail_set_cmd_output_default = ui_query_default<>{},
    .trail_line = ui_query_default<0>{},
    .palette_register_device = ui_query_default<-1>{},
    .palette_unregister_device = ui_query_default<-1>{},
    .command_one_component_update_end = ui_query_default<0>{},
    // Without the dialogs nothing stops replay.
    .trail_step_status = ui_query_default<-1>{},
};

// The live table, which every forwarder reads at the moment of its call. It starts as a full copy,
// so a call made before any table is installed gets a default answer. It must stay below
// s_defaults: objects of one source file are initialized from top to bottom.
ui_cmd_queries s_queries = s_defaults;

} // namespace

// The defaults go along with the live table and the caller's. The forwarders read the live table
// without a lock, so an installation must not overlap a call from another thread.
void _uicmd_set_queries(const ui_cmd_queries* table)
{
    ui_query_table_install_sized(s_queries, s_defaults, table);
}

// Sets the live table against s_defaults, which is const and so remains a fixed reference whatever
// has been installed. The position is handed on without a range check here.
int _uicmd_query_slot_is_default(size_t at)
{
    return ui_query_table_slot_is_default(s_queries, s_defaults, at);
}

// Gives a snapshot: a later installation does not show in it. The whole struct is written, its
// size field included, so table must not be null and must have room for all of ui_cmd_queries.
void _uicmd_get_queries(ui_cmd_queries* table)
{
    *table = s_queries;
}

int _uicmd_move_component_to_palette(db_handle component, void* palette)
{
    return s_queries.move_component_to_palette(component, palette);
}

// ---- The kernel's slots ----

int _ui_krn_trail_set_input_file(const char* name)
{
    return s_queries.trail_set_input_file(name);
}

// The default answers -1, as it does for naming the input file, so without trails both steps of
// starting a replay report a refusal.
int _ui_krn_trail_input_start()
{
    return s_queries.trail_input_start();
}

int _ui_krn_trail_set_output_file(const char* name)
{
    return s_queries.trail_set_output_file(name);
}

int _ui_krn_trail_set_output_enabled(int on)
{
    return s_queries.trail_set_output_enabled(on);
}

// An answer of 0 does not prove that a trail is being written. On the defaults, naming the output
// file answers -1 and this call still answers 0, so an application starts normally without trails.
int _ui_krn_trail_output_start(const char* application)
{
    return s_queries.trail_output_start(application);
}

// The attributes are passed on as the caller's own array with its count. Neither is checked or
// copied here, so the two must agree.
int _ui_krn_trail_register_class_action(int32_t class_id, int32_t action, int32_t count, const int32_t* attributes)
{
    return s_queries.trail_register_class_action(class_id, action, count, attributes);
}

int _ui_krn_trail_register_class_action_attr(int32_t class_id, int32_t action, int32_t attribute)
{
    return s_queries.trail_register_class_action_attr(class_id, action, attribute);
}

int _ui_krn_trl_put_drop(db_handle component)
{
    return s_queries.trl_put_drop(component);
}

int _ui_krn_trl_put_drag_over(db_handle component)
{
    return s_queries.trl_put_drag_over(component);
}

int _ui_krn_trl_put_screen_position(db_handle component)
{
    return s_queries.trl_put_screen_position(component);
}

int _ui_krn_trl_put_key_pressed(db_handle component)
{
    return s_queries.trl_put_key_pressed(component);
}

// Unlike the put calls above, the get calls take the action and its recorded text. The text goes
// on as the caller's pointer, neither copied nor tested for null here.
int _ui_krn_trl_get_drop(db_handle component, int32_t action, const char16_t* data)
{
    return s_queries.trl_get_drop(component, action, data);
}

int _ui_krn_trl_get_drag_over(db_handle component, int32_t action, const char16_t* data)
{
    return s_queries.trl_get_drag_over(component, action, data);
}

int _ui_krn_trl_get_focus(db_handle component, int32_t action, const char16_t* data)
{
    return s_queries.trl_get_focus(component, action, data);
}

int _ui_krn_trl_get_key_pressed(db_handle component, int32_t action, const char16_t* data)
{
    return s_queries.trl_get_key_pressed(component, action, data);
}

int _ui_krn_trl_get_screen_position(db_handle component, int32_t action, const char16_t* data)
{
    return s_queries.trl_get_screen_position(component, action, data);
}

int _ui_krn_trl_read_action(db_handle component, int32_t action, const char16_t* data)
{
    return s_queries.trl_read_action(component, action, data);
}

// This is a yes or no question with 0 as its default. Slots that default to -1 need a comparison
// instead, because a plain truth test would take -1 for yes.
int _ui_krn_trail_tutorial_mode()
{
    return s_queries.trail_tutorial_mode();
}

int _ui_krn_trail_write_action(db_handle component, int32_t action)
{
    return s_queries.trail_write_action(component, action);
}

int _ui_krn_ghost_recording()
{
    return s_queries.ghost_recording();
}

// The arguments first and second are integers wide enough to carry a pointer. They are handed on
// uninterpreted, so their meaning is a matter between the caller and the installed slot.
int _ui_krn_ghost_hook(int32_t event, db_handle component, intptr_t first, intptr_t second, int32_t count)
{
    return s_queries.ghost_hook(event, component, first, second, count);
}

int _ui_krn_ghost_action_is_set(db_handle component, int32_t action)
{
    return s_queries.ghost_action_is_set(component, action);
}

// ---- The command manager ----

void* _uicmd_command_find(const char* name)
{
    return s_queries.command_find(name);
}

// On the defaults this answers null just as command_find does, so a caller must test the result
// even though it asked for a holder to be made.
void* _uicmd_command_alloc_holder(const char* name)
{
    return s_queries.command_alloc_holder(name);
}

void* _uicmd_command_find_component(void* command, db_handle component, int32_t action)
{
    return s_queries.command_find_component(command, component, action);
}

// The item stands between the component and the action; the call is otherwise that of the search
// by component alone. The registering pair below has the same two shapes.
void* _uicmd_command_find_component_item(void* command, db_handle component, const char* item, int32_t action)
{
    return s_queries.command_find_component_item(command, component, item, action);
}

int _uicmd_cmd_register_action(void* command, db_handle component, int32_t action)
{
    return s_queries.cmd_register_action(command, component, action);
}

int _uicmd_cmd_register_item_action(void* command, db_handle component, const char* item, int32_t action)
{
    return s_queries.cmd_register_item_action(command, component, item, action);
}

int _uicmd_cmd_unregister_action(void* command, db_handle component, int32_t action)
{
    return s_queries.cmd_unregister_action(command, component, action);
}

// On the defaults the answer is 999 for whatever command is passed, null included.
int32_t _uicmd_command_get_priority(void* command)
{
    return s_queries.command_get_priority(command);
}

// Returns nothing, so a caller cannot tell whether the priority was kept. On the defaults it is
// not: after setting 5, command_get_priority still answers 999.
void _uicmd_command_set_priority(void* command, int32_t priority)
{
    s_queries.command_set_priority(command, priority);
}

int _uicmd_command_set_component_values(void* command, db_handle component)
{
    return s_queries.command_set_component_values(command, component);
}

// Command and palette are both untyped pointers, so the compiler accepts them swapped. The command
// comes first here, while palette_add_command takes the palette first.
int _uicmd_modify_comp_from_palette(void* command, void* palette, db_handle component)
{
    return s_queries.modify_comp_from_palette(command, palette, component);
}

void* _uicmd_palette_find(const char* name)
{
    return s_queries.palette_find(name);
}

// Takes no arguments, unlike _uicmd_find_palette_default, which asks by context and command. The
// two names are easily confused, and they go to different slots.
void* _uicmd_palette_find_default()
{
    return s_queries.palette_find_default();
}

int _uicmd_palette_add_command(void* palette, void* command)
{
    return s_queries.palette_add_command(palette, command);
}

void* _uicmd_palette_get_context(void* palette)
{
    return s_queries.palette_get_context(palette);
}

int _uicmd_palette_find_command(void* palette, int flag)
{
    return s_queries.palette_find_command(palette, flag);
}

int _uicmd_palette_update_flag(void* palette)
{
    return s_queries.palette_update_flag(palette);
}

// The component comes before the command here, the reverse of the search and registration calls
// above.
int _uicmd_command_one_component_update(db_handle component, void* command, int32_t action, void* data)
{
    return s_queries.command_one_component_update(component, command, action, data);
}

int _ui_trail_single_step_active()
{
    return s_queries.trail_single_step_active();
}

// The default answers 0 and keeps nothing, so the function is not called later and whatever data
// refers to remains the caller's concern. The count and the call of the callbacks answer 0 to
// match.
int _main_thread_add_callback(UiMainThreadFn* function, intptr_t key, intptr_t data)
{
    return s_queries.main_thread_add_callback(function, key, data);
}

const char16_t* _ui_ghost_replay_file_lookup(const char16_t* name, const char16_t* type)
{
    return s_queries.ghost_replay_file_lookup(name, type);
}

// The text is handed on as it is, with no formatting here. A comment with arguments goes through
// _ui_trail_vprintf_comment.
int _ui_trail_write_comment(const char* text)
{
    return s_queries.trail_write_comment(text);
}

// ---- The event loop's and public API's slots ----

int _ui_trail_vprintf_comment(const char* format, va_list arguments)
{
    // A slot that reads the arguments leaves the caller's va_list indeterminate. The caller must
    // make a va_copy beforehand if it needs them again, and ends its own list itself.
    return s_queries.trail_vprintf_comment(format, arguments);
}

int _ui_ghost_playback()
{
    return s_queries.ghost_playback();
}

int _main_thread_call_callbacks()
{
    return s_queries.main_thread_call_callbacks();
}

int _main_thread_callback_count()
{
    return s_queries.main_thread_callback_count();
}

int _uicmd_palette_update_interface()
{
    return s_queries.palette_update_interface();
}

int _ui_trail_poll_coordinator()
{
    return s_queries.trail_poll_coordinator();
}

// The only slot whose default is 1. A 0 would say that reading is held back. On the defaults the
// reader is still not ready and no action is read, so the 1 starts nothing by itself.
int _tc_can_continue()
{
    return s_queries.tc_can_continue();
}

int _ui_trail_reader_ready()
{
    return s_queries.trail_reader_ready();
}

void _tc_loop_waits()
{
    s_queries.tc_loop_waits();
}

// Nothing is written to the output arguments here. On the defaults the answer is 0 with no action
// delivered, so a caller must look at the result before it uses them.
int _ui_trail_read_next_action(db_handle* component, int32_t* action, void** command, void** context, void* event)
{
    return s_queries.trail_read_next_action(component, action, command, context, event);
}

void _ui_usage_info_log(int32_t kind, intptr_t argument)
{
    s_queries.usage_info_log(kind, argument);
}

int _ui_trail_output_enabled(db_handle component)
{
    return s_queries.trail_output_enabled(component);
}

int _ui_trail_cmd_output_enabled(db_handle component)
{
    return s_queries.trail_cmd_output_enabled(component);
}

// The order is context, palette, command, while the execute calls take command, palette, context.
// All three are untyped pointers, so a mix-up compiles without a message.
int _ui_trail_write_command(void* context, void* palette, void* command, const void* value, int32_t action)
{
    return s_queries.trail_write_command(context, palette, command, value, action);
}

// The default answers 0 where cmd_execute and cmd_group_execute answer -1, so a 0 from here does
// not show that a command ran.
int _uicmd_process_command(void* command, void* palette, void* context, const void* value, intptr_t user_data,
                           void* discard, int32_t c, int32_t stamp, db_handle component, int32_t action,
                           int32_t trail_flag)
{
    return s_queries.process_command(command, palette, context, value, user_data, discard, c, stamp, component,
                                     action, trail_flag);
}

// The value is the caller's storage and is not cleared here. After the default's -1 it holds
// whatever it held before.
int _uicmd_command_get_component_value(void* command, db_handle component, void* value)
{
    return s_queries.command_get_component_value(command, component, value);
}

int _uicmd_command_is_group(void* command)
{
    return s_queries.command_is_group(command);
}

// The data pointer is handed on beside the function for its second parameter. On the defaults the
// function is not called at all and the answer is -1, which differs from an enumeration that found
// no components.
int _uicmd_command_enum_components(void* command, void* palette, void (*function)(db_handle component, void* data),
                                   void* data)
{
    return s_queries.command_enum_components(command, palette, function, data);
}

int _uicmd_cmd_execute(void* command, void* palette, void* context, const void* value, intptr_t user_data)
{
    return s_queries.cmd_execute(command, palette, context, value, user_data);
}

int _uicmd_cmd_group_execute(void* command, void* palette, void* context, const void* value, intptr_t user_data)
{
    return s_queries.cmd_group_execute(command, palette, context, value, user_data);
}

// On the defaults no palette is valid, not even a pointer that is not null.
int _uicmd_palette_is_valid(void* palette)
{
    return s_queries.palette_is_valid(palette);
}

// Failure is DB_HANDLE_ERROR, which is not zero: as a computed handle it has bit 31 set. Compare
// with that constant, since a truth test would accept it.
db_handle _uicmd_palette_get_device(void* palette)
{
    return s_queries.palette_get_device(palette);
}

db_handle _uicmd_context_get_device(void* context)
{
    return s_queries.context_get_device(context);
}

int _uicmd_value_copy(const void* value, void* copy)
{
    return s_queries.value_copy(value, copy);
}

// Belongs with value_copy. A table whose copy allocates must supply its own value_free too,
// because the default releases nothing.
void uicmd_value_free(void* value)
{
    s_queries.value_free(value);
}

void* uicmd_get_default_context()
{
    return s_queries.get_default_context();
}

const char* _uicmd_command_name(void* command)
{
    // A null command is answered here and does not reach the slot. The two texts keep the cases
    // apart: no command was given, or the slot had no name for it. On the defaults every command
    // that is not null gives the second.
    if (command == nullptr)
        return "<NULL CMD>";
    const char* name = s_queries.command_name(command);
    return name != nullptr ? name : "<NONE>";
}

const char* _uicmd_context_name(void* context)
{
    // Both cases end in one text here: a null context skips the slot, and a slot without a name
    // answers null. The result is therefore never null and can go straight into a message.
    const char* name = context != nullptr ? s_queries.context_name(context) : nullptr;
    return name != nullptr ? name : "<NULL>";
}

void* _uicmd_find_palette_default(void* context, void* command)
{
    return s_queries.find_palette(context, command);
}

void* _uicmd_get_default_palette()
{
    return s_queries.get_default_palette();
}

// On the defaults the palette is not remembered, so _uicmd_get_default_palette still answers null
// afterwards.
void _uicmd_set_default_palette(void* palette)
{
    s_queries.set_default_palette(palette);
}

int _ui_krn_trail_input_started()
{
    return s_queries.trail_input_started();
}

// With the default slot the function is not kept, and the void result gives the caller no sign of
// it.
void _ui_krn_main_thread_set_wakeup_func(UiWakeupFn* function)
{
    s_queries.main_thread_set_wakeup_func(function);
}

// Input and output name fixers have the same type, so only the choice of slot tells them apart.
// The mapkey and context pairs below are alike in this. An answer of -1 means that the fixer was
// not taken.
int _ui_krn_trail_add_input_fixer(UiTrailNameFixerFn* fixer)
{
    return s_queries.trail_add_input_fixer(fixer);
}

int _ui_krn_trail_add_output_fixer(UiTrailNameFixerFn* fixer)
{
    return s_queries.trail_add_output_fixer(fixer);
}

int _ui_krn_trail_add_mapkey_input_fixer(UiMapkeyFixerFn* fixer)
{
    return s_queries.trail_add_mapkey_input_fixer(fixer);
}

int _ui_krn_trail_add_mapkey_output_fixer(UiMapkeyFixerFn* fixer)
{
    return s_queries.trail_add_mapkey_output_fixer(fixer);
}

int _ui_krn_trail_add_context_input_fixer(UiContextFixerFn* fixer)
{
    return s_queries.trail_add_context_input_fixer(fixer);
}

int _ui_krn_trail_add_context_output_fixer(UiContextFixerFn* fixer)
{
    return s_queries.trail_add_context_output_fixer(fixer);
}

void _ui_krn_trail_terminate()
{
    s_queries.trail_terminate();
}

// On the defaults the request answers 0 and changes nothing: after passing 1,
// _ui_trail_single_step_active still answers 0.
int _ui_krn_tc_set_single_step(int on)
{
    return s_queries.tc_set_single_step(on);
}

// As with reading the next action, the output arguments are not set here, so after the default's
// -1 they hold what the caller put there.
int _ui_krn_trail_parse_action_line(const char16_t* line, db_handle* component, int32_t* action, void* value, void** command, void* event)
{
    return s_queries.trail_parse_action_line(line, component, action, value, command, event);
}

// Null is the default answer, so a caller must test it before using it as a string.
const char* _ui_krn_trail_input_file_name()
{
    return s_queries.trail_input_file_name();
}

const char* _ui_krn_trail_output_file_name()
{
    return s_queries.trail_output_file_name();
}

int32_t _ui_krn_trail_get_comment_char()
{
    return s_queries.trail_get_comment_char();
}

// The default drops the character, and the matching get then still answers 0. The continuation
// character behaves the same way.
void _ui_krn_trail_set_comment_char(int32_t character)
{
    s_queries.trail_set_comment_char(character);
}

int32_t _ui_krn_trail_get_continuation_char()
{
    return s_queries.trail_get_continuation_char();
}

void _ui_krn_trail_set_continuation_char(int32_t character)
{
    s_queries.trail_set_continuation_char(character);
}

void _ui_krn_trail_set_cmd_output_default(int on)
{
    s_queries.trail_set_cmd_output_default(on);
}

int32_t _ui_krn_trail_line()
{
    return s_queries.trail_line();
}

int _uicmd_palette_register_device(void* palette, db_handle device)
{
    return s_queries.palette_register_device(palette, device);
}

int _uicmd_palette_unregister_device(void* palette)
{
    return s_queries.palette_unregister_device(palette);
}

int _uicmd_command_one_component_update_end()
{
    return s_queries.command_one_component_update_end();
}

// Here the default's -1 says that nothing stops replay, whatever the code, and is not an error to
// report.
int _ui_trail_step_status(int code)
{
    return s_queries.trail_step_status(code);
}
