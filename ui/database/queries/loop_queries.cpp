// The table of event-loop queries with its defaults.
#include "ui/database/queries/loop_queries.h"

#include "ui/database/queries/ui_query_table.h"

namespace {

// No action is being processed: every output empty.
int no_current_action(db_handle* device, db_handle* component, void** command, void** palette, void** context,
                      int32_t* type)
{
    // Each output is optional and tested on its own, so a caller may pass null for what it does
    // not need. The ones it does pass get a defined value, even if the caller ignores the -1.
    if (device != nullptr)
        *device = DB_HANDLE_ERROR;
    if (component != nullptr)
        *component = DB_HANDLE_ERROR;
    // The array holds copies of the three pointers, so writing through out reaches the caller's
    // variables. With only palette passed, the loop skips command and context and sets the
    // caller's palette to null.
    void** outs[] = {command, palette, context};
    for (void** out : outs) {
        if (out != nullptr)
            *out = nullptr;
    }
    // The type is cleared to -1, not 0, matching the -1 that queued_action_type and
    // current_action_written give when there is no action.
    if (type != nullptr)
        *type = -1;
    return -1;
}

// Without the loop there is no help component.
int no_help_component(const char** device, const char** component)
{
    // The names are set to null along with the -1, as the slot's contract promises, so a caller
    // that looks only at the strings still sees that there is no component.
    if (device != nullptr)
        *device = nullptr;
    if (component != nullptr)
        *component = nullptr;
    return -1;
}

// Every slot needs an entry here, in the order of the struct: a missing one would be null, and the
// query functions below call their slot without testing it. ui_query_answer spells out the
// function type, while a ui_query_default object converts to whatever pointer type the slot has;
// its empty form serves the void slots. A new slot's default has to be the answer its callers take
// as "nothing there", for example 0 for a count but -1 for a status.
const ui_loop_queries s_defaults = {
    .size = sizeof(ui_loop_queries),
    .get_keep_source_labels = ui_query_answer<LoopFlagFn, 0>::call,
    .help_notify = ui_query_answer<LoopHelpNotifyFn, -1>::call,
    .get_focus_component = ui_query_answer<LoopFocusFn, DB_HANDLE_ERROR>::call,
    .get_focus_device = ui_query_answer<LoopFocusFn, DB_HANDLE_ERROR>::call,
    .focus_tab_forward = ui_query_answer<LoopComponentFn, -1>::call,
    .focus_prev_component = ui_query_answer<LoopNeighbourFn, DB_HANDLE_ERROR>::call,
    .focus_next_component = ui_query_answer<LoopNeighbourFn, DB_HANDLE_ERROR>::call,
    .key_from_text = ui_query_answer<LoopKeyFromTextFn, 0>::call,
    .key_to_text = ui_query_answer<LoopKeyToTextFn, nullptr>::call,
    .help_text_init = ui_query_default<-1>{},
    .help_text_close = ui_query_default<-1>{},
    .wake_event_loop = ui_query_default<-1>{},
    .action_priority = ui_query_default<-1>{},
    .push_action_simple = ui_query_default<-1>{},
    .count_queued_dialog_actions = ui_query_default<0>{},
    .process_action = ui_query_default<-1>{},
    .focus_set = ui_query_default<-1>{},
    .key_is_shortcut = ui_query_default<0>{},
    .global_invoke = ui_query_default<-1>{},
    .current_action = no_current_action,
    .set_action_context_component = ui_query_default<-1>{},
    .get_device_focus = ui_query_default<DB_HANDLE_ERROR>{},
    .focus_cancel_timer = ui_query_default<>{},
    .focus_tab_backward = ui_query_default<-1>{},
    // Without the loop no action is queued.
    .actions_waiting = ui_query_default<0>{},
    // Without the loop no key is known and nothing is processed.
    .key_from_native = ui_query_default<0>{},
    .process_queued_action = ui_query_default<0>{},
    .global_do_operation = ui_query_default<-1>{},
    .do_operation = ui_query_default<-1>{},
    .manage_device = ui_query_default<-1>{},
    .refresh_all = ui_query_default<0>{},
    .fire_action = ui_query_default<-1>{},
    .idle_timer_stop = ui_query_default<>{},
    .set_idle_delay = ui_query_default<-1>{},
    .get_idle_delay = ui_query_default<0>{},
    .global_add_action = ui_query_default<-1>{},
    .process_event = ui_query_default<1>{},
    .last_pointer_window = ui_query_default<nullptr>{},
    .help_get_helptag = ui_query_default<-1>{},
    .actions_pending = ui_query_default<0>{},
    .trail_current_action = ui_query_default<-1>{},
    .help_get_enabled = ui_query_default<0>{},
    .help_set_enabled = ui_query_default<>{},
    .help_get_show_names = ui_query_default<0>{},
    .help_set_show_names = ui_query_default<>{},
    .help_set_keep_source_labels = ui_query_default<>{},
    .help_get_current = no_help_component,
    .set_context_finder = ui_query_default<>{},
    .set_current_context_function = ui_query_default<>{},
    .push_action_context_value = ui_query_default<>{},
    .pop_action_context = ui_query_default<>{},
    .command_queued = ui_query_default<0>{},
    .peek_dialog_action = ui_query_default<0>{},
    .peek_cmd_action = ui_query_default<0>{},
    .queued_action_type = ui_query_default<-1>{},
    .get_palette_update = ui_query_default<0>{},
    .set_palette_update = ui_query_default<>{},
    .get_button2_default = ui_query_default<0>{},
    .set_button2_default = ui_query_default<>{},
    .get_alt_closes_menus = ui_query_default<0>{},
    .set_alt_closes_menus = ui_query_default<>{},
    .fire_action_event = ui_query_default<-1>{},
    .current_action_written = ui_query_default<-1>{},
    .native_key_code = ui_query_default<0>{},
};

// The live table starts as a copy of the defaults, so the functions below can be called before the
// loop has installed anything. It is a plain object without a lock, which is why installing and
// querying belong to the main thread.
ui_loop_queries s_queries = s_defaults;

} // namespace

// The filler must set size to the sizeof of its own record, since that bounds what is read from
// it. With 8-byte pointers, a record of size 24 supplies get_keep_source_labels at offset 8 and
// help_notify at 16, and the later slots keep their defaults.
void _ui_loop_set_queries(const ui_loop_queries* table)
{
    ui_query_table_install_sized(s_queries, s_defaults, table);
}

// The argument is a byte offset such as offsetof(ui_loop_queries, help_notify), not a slot number.
// This is the way to tell a missing loop from a real answer where both give the same value, such
// as 0 for actions_waiting.
int _ui_loop_query_slot_is_default(size_t at)
{
    return ui_query_table_slot_is_default(s_queries, s_defaults, at);
}

int _ui_get_keep_source_labels()
{
    return s_queries.get_keep_source_labels();
}

int _ui_help_notify(db_handle component, int32_t event)
{
    return s_queries.help_notify(component, event);
}

db_handle _ui_get_focus_component()
{
    return s_queries.get_focus_component();
}

// This slot has the same function type as get_focus_component, so the compiler would not notice if
// the two were swapped here or in a filler's table.
db_handle _ui_get_focus_device()
{
    return s_queries.get_focus_device();
}

int _ui_focus_tab_forward(db_handle component)
{
    return s_queries.focus_tab_forward(component);
}

// DB_HANDLE_ERROR stands for no neighbour, so a walk that steps until it sees that value ends at
// once when the loop is absent.
db_handle _ui_focus_prev_component(db_handle component)
{
    return s_queries.focus_prev_component(component);
}

db_handle _ui_focus_next_component(db_handle component)
{
    return s_queries.focus_next_component(component);
}

// Since 0 reports an unknown description, it cannot serve as a key code.
int32_t _ui_key_from_text(const char* text)
{
    return s_queries.key_from_text(text);
}

// The result can be null, for an unknown key or without the loop, so test it before using it as a
// string.
const char* _ui_key_to_text(int32_t key, int flag, int second_flag)
{
    return s_queries.key_to_text(key, flag, second_flag);
}

// ---- The kernel's slots ----

int _ui_krn_help_text_init()
{
    return s_queries.help_text_init();
}

int _ui_krn_help_text_close()
{
    return s_queries.help_text_close();
}

int _ui_krn_wake_event_loop()
{
    return s_queries.wake_event_loop();
}

// The -1 given without the loop is not a priority; check for it before comparing the result with
// levels such as 3.
int _ui_krn_loop_action_priority(db_handle component, int32_t action)
{
    return s_queries.action_priority(component, action);
}

int _ui_krn_loop_push_action_simple(db_handle component, int32_t action)
{
    return s_queries.push_action_simple(component, action);
}

int _ui_krn_loop_count_queued_dialog_actions(db_handle component, int32_t action)
{
    return s_queries.count_queued_dialog_actions(component, action);
}

int _ui_krn_loop_process_action(db_handle component, int32_t action)
{
    return s_queries.process_action(component, action);
}

int _ui_krn_loop_focus_set(db_handle component)
{
    return s_queries.focus_set(component);
}

int _ui_key_is_shortcut(int32_t key)
{
    return s_queries.key_is_shortcut(key);
}

int _ui_krn_global_invoke(int32_t action)
{
    return s_queries.global_invoke(action);
}

int _ui_krn_current_action(db_handle* device, db_handle* component, void** command, void** palette, void** context,
                           int32_t* type)
{
    return s_queries.current_action(device, component, command, palette, context, type);
}

int _ui_krn_loop_set_action_context_component(db_handle component)
{
    return s_queries.set_action_context_component(component);
}

db_handle _ui_krn_loop_get_device_focus(db_handle device)
{
    return s_queries.get_device_focus(device);
}

void _ui_krn_loop_focus_cancel_timer()
{
    s_queries.focus_cancel_timer();
}

int _ui_krn_loop_focus_tab_backward(db_handle component)
{
    return s_queries.focus_tab_backward(component);
}

int _ui_actions_waiting()
{
    return s_queries.actions_waiting();
}

// A null message is a valid request here: it asks for the modifiers held now.
int32_t _ui_key_from_native(const void* message)
{
    return s_queries.key_from_native(message);
}

// One call handles at most one entry. A caller that repeats it while it returns 1 drains the
// queue, and stops at the first call when no loop is installed.
int _ui_krn_process_queued_action()
{
    return s_queries.process_queued_action();
}

// The list is passed on unread, so the caller must end it with a 0 slot and store doubles as their
// bits: 1.5 goes in as 0x3FF8000000000000, not as the integer 1.
int _ui_krn_ui_global_do_operation(int32_t operation, const int64_t* arguments)
{
    return s_queries.global_do_operation(operation, arguments);
}

int _ui_krn_ui_do_operation(const char* device, const char* component, int32_t operation, const int64_t* arguments)
{
    return s_queries.do_operation(device, component, operation, arguments);
}

int _ui_krn_ui_manage_device(const char* device)
{
    return s_queries.manage_device(device);
}

int _ui_krn_refresh_all()
{
    return s_queries.refresh_all();
}

int _ui_krn_loop_fire_action(db_handle component, int32_t action)
{
    return s_queries.fire_action(component, action);
}

void _ui_krn_loop_idle_timer_stop()
{
    s_queries.idle_timer_stop();
}

// A -1 means either a negative delay or no loop. In the second case nothing is stored, and
// _ui_krn_loop_get_idle_delay goes on answering 0.
int _ui_krn_loop_set_idle_delay(int32_t milliseconds)
{
    return s_queries.set_idle_delay(milliseconds);
}

int32_t _ui_krn_loop_get_idle_delay()
{
    return s_queries.get_idle_delay();
}

int _ui_krn_loop_global_add_action(int32_t action, int (*function)(intptr_t data, intptr_t extra), intptr_t data,
                                   intptr_t extra)
{
    return s_queries.global_add_action(action, function, data, extra);
}

// The default of 1 matters: it makes the platform call previous itself, so messages still reach
// their window procedure before the loop starts. A default of 0 would claim them as processed and
// they would be lost.
int _ui_krn_loop_process_event(const PlatMsg* message, PlatWndProc previous, PlatLresult* out)
{
    return s_queries.process_event(message, previous, out);
}

PlatHwnd _ui_krn_loop_last_pointer_window()
{
    return s_queries.last_pointer_window();
}

// The text belongs to the caller, who frees it, but only after a return of 0.
int _ui_krn_loop_help_get_helptag(db_handle component, char** text)
{
    return s_queries.help_get_helptag(component, text);
}

int32_t _ui_krn_loop_actions_pending()
{
    return s_queries.actions_pending();
}

int _ui_krn_loop_trail_current_action(db_handle component)
{
    return s_queries.trail_current_action(component);
}

int32_t _ui_krn_loop_help_get_enabled()
{
    return s_queries.help_get_enabled();
}

// Without the loop the value is dropped, so a later _ui_krn_loop_help_get_enabled still answers 0
// after setting 1. The other flag setters below behave the same way.
void _ui_krn_loop_help_set_enabled(int32_t on)
{
    s_queries.help_set_enabled(on);
}

int32_t _ui_krn_loop_help_get_show_names()
{
    return s_queries.help_get_show_names();
}

void _ui_krn_loop_help_set_show_names(int32_t on)
{
    s_queries.help_set_show_names(on);
}

void _ui_krn_loop_help_set_keep_source_labels(int32_t on)
{
    s_queries.help_set_keep_source_labels(on);
}

int _ui_krn_loop_help_get_current(const char** device, const char** component)
{
    return s_queries.help_get_current(device, component);
}

void _ui_krn_loop_set_context_finder(void* (*finder)(const char* device))
{
    s_queries.set_context_finder(finder);
}

void _ui_krn_loop_set_current_context_function(void* (*function)())
{
    s_queries.set_current_context_function(function);
}

void _ui_krn_loop_push_action_context_value(db_handle device, db_handle component, int32_t action)
{
    s_queries.push_action_context_value(device, component, action);
}

void _ui_krn_loop_pop_action_context()
{
    s_queries.pop_action_context();
}

// A null context matches the command with any context, so it cannot be used to look for an entry
// that has none.
int _ui_krn_loop_command_queued(void* command, void* context)
{
    return s_queries.command_queued(command, context);
}

// Looks at the head of the queue only, and the outputs mean something only after a 1. A head that
// is a command action gives 0 here and is read with _ui_krn_loop_peek_cmd_action.
int _ui_krn_loop_peek_dialog_action(db_handle* component, int32_t* action)
{
    return s_queries.peek_dialog_action(component, action);
}

int _ui_krn_loop_peek_cmd_action(void** command, void** value, void** data)
{
    return s_queries.peek_cmd_action(command, value, data);
}

int32_t _ui_krn_loop_queued_action_type()
{
    return s_queries.queued_action_type();
}

int32_t _ui_krn_loop_get_palette_update()
{
    return s_queries.get_palette_update();
}

void _ui_krn_loop_set_palette_update(int32_t on)
{
    s_queries.set_palette_update(on);
}

int32_t _ui_krn_loop_get_button2_default()
{
    return s_queries.get_button2_default();
}

void _ui_krn_loop_set_button2_default(int32_t on)
{
    s_queries.set_button2_default(on);
}

int32_t _ui_krn_loop_get_alt_closes_menus()
{
    return s_queries.get_alt_closes_menus();
}

void _ui_krn_loop_set_alt_closes_menus(int32_t on)
{
    s_queries.set_alt_closes_menus(on);
}

int _ui_krn_loop_fire_action_event(db_handle component, int32_t action, void* context, void* command, const void* event)
{
    return s_queries.fire_action_event(component, action, context, command, event);
}

// There are three answers, so compare with 1: a plain truth test would also take the -1 for no
// current action as written.
int32_t _ui_krn_loop_current_action_written()
{
    return s_queries.current_action_written();
}

// Differs from _ui_key_from_native in giving the window-system code whatever the display kind, so
// the two results should not be mixed.
int32_t _ui_krn_loop_native_key_code(const void* message)
{
    return s_queries.native_key_code(message);
}
