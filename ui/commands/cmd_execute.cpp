// This module implements command execution: the stages around an action,
// groups, priorities, the hover function and queued command actions.
#include "ui/commands/cmd_execute.h"

#include <cstdarg>

#include "coretools/services/qor_registry.h"
#include "ui/commands/cmd_access.h"
#include "ui/commands/cmd_update.h"
#include "ui/commands/internal/cmd_access_stages.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/loop/loop_dispatch.h"
#include "zarevud/rtlcore/xar.h"

namespace uicmd {

namespace {

// The toolkit's trace, action caller and app-call function, bound by name
// outside this system.
using QorTkLogFn = void(int32_t application, int32_t phase, const char* format, ...);
using UicmdTkActionFn = int32_t(int32_t application, int32_t action, uicmd_command* command, uicmd_value* value,
                                intptr_t user_data);
using UicmdTkAppCallFn = int32_t(int32_t application, int32_t function, uicmd_command* command);

// The phase handed to the trace: 3 just ahead of a call, 4 once it has returned.
constexpr int32_t TK_LOG_BEFORE = 3;
constexpr int32_t TK_LOG_AFTER = 4;
const char* const kExecute = "_uicmd_cmd_execute";

// Both pointers start empty, are filled on first need and stay until execute_bindings_clear. The
// trace is stored here only after the registry says it is bound, so a null means that no trace has
// been found yet.
QorTkLogFn* s_tk_log = nullptr;
UicmdTkActionFn* s_tk_action = nullptr;
// Nothing in this system sets the app-call function.
UicmdTkAppCallFn* const s_tk_app_call = nullptr;

// Nothing checks that the signature asked for is the one registered under the name. The two must
// agree, because calling through the wrong function type is undefined.
template <typename Fn>
Fn* bound(const char* name)
{
    return reinterpret_cast<Fn*>(reinterpret_cast<void (*)()>(qor_call(name)));
}

// Asks whether the name is bound before keeping the pointer. Storing the registry's do-nothing
// function instead would make s_tk_log look found and end the search for the real trace.
void look_up_tk_log_if_bound()
{
    if (s_tk_log == nullptr && qor_is_bound("QorTkLog") != 0)
        s_tk_log = bound<QorTkLogFn>("QorTkLog");
}

const char* value_type_name(int32_t type)
{
    // Indexed by the value's type, so the order must follow the UI_CMD_VAL constants and the
    // string array must stay the last entry. A type below 0 or past it gets the fallback text
    // instead of reading outside the table.
    static const char* const names[] = {"UI_CMD_VAL_NONE",   "UI_CMD_VAL_INT",     "UI_CMD_VAL_BOOL",
                                        "UI_CMD_VAL_DOUBLE", "UI_CMD_VAL_STRING",  "UI_CMD_VAL_WSTRING",
                                        "UI_CMD_VAL_STRING_ARRAY"};
    return type >= 0 && type <= UI_CMD_VAL_STRING_ARRAY ? names[type] : "<ILLEGAL VALUE>";
}

void trail_comment(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    (void)_ui_trail_vprintf_comment(format, arguments);
    va_end(arguments);
}

// A copy of a value that may be absent (then of type 0).
uicmd_value copy_of(const uicmd_value* value)
{
    // The caller owns the returned value and must hand it to uicmd_value_free. A null source still
    // gives an initialised value, so callers can pass its address on and free it without a test.
    uicmd_value copy;
    uicmd_value_init(&copy, UI_CMD_VAL_NONE);
    if (value != nullptr) {
        uicmd_value_init(&copy, value->type);
        uicmd_value_copy(&copy, value);
    }
    return copy;
}

// The command's pre or post list: -1 when a toolkit node could not be
// called, else 0; *stopped when a function answered 0.
int run_command_functions(uicmd_command* command, uicmd_func_node* head, const char* caller, const char* announce,
                          const char* stopped_text, bool* stopped)
{
    // A toolkit node that cannot be called does not end the walk. With functions A, toolkit node T
    // and B, A runs, T is reported, B still runs and the answer is -1. If B then answers 0,
    // *stopped is true as well, so both results can be set at once.
    bool failed = false;
    *stopped = false;
    // The list is a ring closed by its head, which must have been initialised. The next node is
    // read after the function returns, so a function must leave its own node in place.
    for (uicmd_func_node* node = head->next; node != head; node = node->next) {
        uimsg_info(UIMSG_COMMAND, announce, caller, func_node_name(node));
        int32_t answer = 1;
        if (node->tk_app_id != 0) {
            if (s_tk_app_call == nullptr) {
                uimsg_error(UIMSG_COMMAND, "%s - No QorToolkit app call function bound", caller);
                failed = true;
                continue;
            }
            answer = s_tk_app_call(node->tk_app_id, node->tk_func_id, command);
        } else {
            // The list stores functions under one general type. The cast restores the command
            // signature, so nothing with another signature may be appended to a pre or post list.
            answer = reinterpret_cast<UicmdCommandFn*>(node->function)(command);
        }
        if (answer == 0) {
            uimsg_info(UIMSG_COMMAND, stopped_text, caller, func_node_name(node));
            *stopped = true;
            break;
        }
    }
    return failed ? -1 : 0;
}

// Differs from the command's own lists in two ways: an answer of 0 counts as a failure (-1), and a
// node's toolkit ids are not looked at, so each node reached is called directly.
int run_attr_functions(uicmd_func_node* head, uicmd_command* command, const char* caller, const char* stopped_text)
{
    for (uicmd_func_node* node = head->next; node != head; node = node->next) {
        if (reinterpret_cast<UicmdCommandFn*>(node->function)(command) == 0) {
            uimsg_info(UIMSG_COMMAND, stopped_text, caller, func_node_name(node));
            return -1;
        }
    }
    return 0;
}

// Runs one list of every attribute object of the command; each failing
// object is reported. -1 when any failed.
int run_every_object(uicmd_command* command, int (*run)(uicmd_attr_object*, uicmd_command*), const char* caller,
                     const char* failed_text)
{
    // A failure is remembered and the loop goes on, so one object's refusal does not keep the
    // later objects from running their functions.
    int result = 0;
    for (int32_t i = 0; i < command->attr_object_count; ++i) {
        if (run(command->attr_objects[i], command) == -1) {
            uimsg_error(UIMSG_COMMAND, failed_text, caller, _uicmd_command_debug_name(command));
            result = -1;
        }
    }
    return result;
}

// Handed to the component enumeration after an action. It resets both the contents and the type,
// leaving the registration with no last value.
int clear_last_value(uicmd_command*, uicmd_palette_handle, _uiCmdComponent* registration, void*)
{
    uicmd_value_free(&registration->last_value);
    registration->last_value.type = UI_CMD_VAL_NONE;
    return 1;
}

// The sub-commands in the order the group's order function gives, or in
// list order: a new growable array (null when there are none).
uicmd_command** ordered_sub_commands(uicmd_command* group, int32_t* count, const char* message, const char* caller)
{
    // The caller owns the returned array and frees it with xar_free. Null covers both a failed
    // inquiry and a group with nothing to list, and callers treat the two alike.
    uicmd_command** commands = nullptr;
    if (_uicmd_command_group_cmd_inquire(group, &commands, count) != 0)
        return nullptr;
    if (group->order == nullptr)
        return commands;
    uimsg_info(UIMSG_COMMAND, message, group->order_name != nullptr ? group->order_name : caller,
               _uicmd_command_debug_name(group));
    // The order function fills a second array, passed by address so that it can be replaced as it
    // grows. The count is then taken from that array, since the function may leave commands out:
    // given three and keeping two, the caller sees two. The unordered array is freed here.
    auto* ordered = static_cast<uicmd_command**>(xar_alloc(0, sizeof(uicmd_command*), 3));
    group->order(commands, *count, &ordered);
    xar_free(&commands);
    *count = xar_count(&ordered);
    return ordered;
}

// Step 9: the command's brackets around its action, the stored value and
// the update. The action's result, 0 when none ran; *palette_valid false
// when the action took the palette down.
int32_t run_action(uicmd_command* command, uicmd_palette_handle palette, uicmd_context* context,
                   const uicmd_value* value, intptr_t user_data, bool* palette_valid)
{
    int32_t result = 0;
    // The opening brackets, the action and the closing brackets each get their own copy of the
    // value. A bracket that changes its copy therefore does not change what the action receives.
    uicmd_value bracket_value = copy_of(value);
    uicmd_func_node* stop = _uicmd_command_do_bracket(command, &bracket_value, 1, nullptr);
    uicmd_value_free(&bracket_value);
    if (stop == nullptr) {
        uimsg_info(UIMSG_COMMAND, "%s: Invoking action func '%s' for command '%s'", kExecute,
                   command->action_name != nullptr ? command->action_name : "Null", _uicmd_command_debug_name(command));
        const char* action_name = command->action_name != nullptr ? command->action_name : "<NULL>";
        // The action gets this copy by address, and the same copy is stored for the palettes
        // afterwards. An action that alters it thereby decides what is stored.
        uicmd_value action_value = copy_of(value);
        // An id of -1 means the command's own function is the action; any other id sends the call
        // through the toolkit. A command with neither a toolkit id nor a function still has its
        // value stored and its components updated, with result 0.
        if (command->tk_action_id == -1) {
            const bool logged = command->tk_app_id != 0 && s_tk_log != nullptr;
            if (logged)
                s_tk_log(command->tk_app_id, TK_LOG_BEFORE, "CmdMgr action_func '%s' called for cmd '%s'", action_name,
                         _uicmd_command_debug_name(command));
            if (command->action != nullptr)
                result = command->action(command, &action_value, user_data);
            if (logged)
                s_tk_log(command->tk_app_id, TK_LOG_AFTER, "CmdMgr action_func '%s' returned for cmd '%s'",
                         action_name, _uicmd_command_debug_name(command));
        } else {
            // Looked up at the first toolkit action and kept. When it is not bound the command is
            // not treated as refused: the result stays 0 and the storing and updating below still
            // happen.
            if (s_tk_action == nullptr && qor_is_bound("call_tk_action_command_func") != 0)
                s_tk_action = bound<UicmdTkActionFn>("call_tk_action_command_func");
            if (s_tk_action == nullptr) {
                uimsg_info(UIMSG_COMMAND, "%s: call_tk_action_func was not bound", kExecute);
            } else {
                // The fallback is used for this call and not kept in s_tk_log, so a trace bound
                // later can still be found by the next execution.
                QorTkLogFn* log = s_tk_log != nullptr ? s_tk_log : bound<QorTkLogFn>("QorTkLog");
                log(command->tk_app_id, TK_LOG_BEFORE, "CmdMgr action_func '%s' called for cmd '%s'", action_name,
                    _uicmd_command_debug_name(command));
                result = s_tk_action(command->tk_app_id, command->tk_action_id, command, &action_value, user_data);
                log(command->tk_app_id, TK_LOG_AFTER, "CmdMgr action_func '%s' returned for cmd '%s'", action_name,
                    _uicmd_command_debug_name(command));
            }
        }
        *palette_valid = _uicmd_palette_is_valid(palette) != 0;
        (void)_uicmd_command_store_palette_values(command, palette, &action_value);
        if (command->kind != UICMD_KIND_NONE)
            (void)_uicmd_command_enum_components(command, palette, clear_last_value, nullptr);
        (void)_uicmd_command_update(command, palette, context);
        uicmd_value_free(&action_value);
    }
    // Reached whether or not the opening was refused, so brackets that were opened get closed. The
    // stop node tells the closing walk how far the opening came.
    bracket_value = copy_of(value);
    (void)_uicmd_command_do_bracket(command, &bracket_value, 0, stop);
    uicmd_value_free(&bracket_value);
    return result;
}

} // namespace

// To be called when the registry's bindings change: the pointers found earlier are otherwise used
// for as long as the program runs.
void execute_bindings_clear()
{
    s_tk_log = nullptr;
    s_tk_action = nullptr;
}

// ---- Function lists of a command ----

int _uicmd_command_do_pre_func(uicmd_command* command, int32_t* ok)
{
    // The result and *ok answer different questions: -1 says a toolkit node could not be called,
    // *ok 0 says a function ended the walk. The executor tests -1 first and then fails the
    // command; *ok 0 alone skips the action but leaves the command's result at 0.
    bool stopped = false;
    const int result = run_command_functions(command, &command->pre_functions, "_uicmd_command_do_pre_func",
                                             "%s: Invoking Pre function '%s'",
                                             "%s: Pre function processing stopped by call to '%s'", &stopped);
    *ok = stopped ? 0 : 1;
    return result;
}

int _uicmd_command_do_post_func(uicmd_command* command)
{
    // Needed by the shared walker but not passed on: an answer of 0 ends the remaining post
    // functions and is no failure.
    bool stopped = false;
    return run_command_functions(command, &command->post_functions, "_uicmd_command_do_post_func",
                                 "%s: Invoking Post function '%s'",
                                 "%s: Post function processing stopped by call to '%s'", &stopped);
}

uicmd_func_node* _uicmd_command_do_bracket(uicmd_command* command, uicmd_value* value, int32_t opening,
                                           uicmd_func_node* stop)
{
    static const char* const caller = "_uicmd_command_do_bracket";
    // Whatever the registry gives: a function that does nothing when
    // nothing is bound.
    QorTkLogFn* log = s_tk_log != nullptr ? s_tk_log : bound<QorTkLogFn>("QorTkLog");
    uicmd_func_node* head = &command->bracket_functions;
    // A bracket may change the value's contents but not its type. A changed type is reported and
    // the walk continues with the value as the function left it.
    const int32_t entry_type = value->type;
    if (opening != 0) {
        for (uicmd_func_node* node = head->next; node != head; node = node->next) {
            uimsg_info(UIMSG_COMMAND, "%s: (Pre)  Invoking bracket function (%s)", caller, func_node_name(node));
            if (node->tk_app_id != 0)
                log(node->tk_app_id, TK_LOG_BEFORE, "CmdMgr pre bracket_func '%s' called %s for cmd '%s'",
                    func_node_name(node), value_type_name(value->type), _uicmd_command_debug_name(command));
            const int32_t answer =
                reinterpret_cast<UicmdCommandBracketFn*>(node->function)(command, value, 1, node->user_data);
            if (answer == 0)
                uimsg_info(UIMSG_COMMAND, "%s: Brackets terminated by call to function (%s)", caller,
                           func_node_name(node));
            if (node->tk_app_id != 0)
                log(node->tk_app_id, TK_LOG_AFTER, "CmdMgr pre bracket_func '%s' returned %s for cmd '%s'",
                    func_node_name(node), value_type_name(value->type), _uicmd_command_debug_name(command));
            // Tested apart from the message above so that the trace after the call is written for
            // a refusing node too, keeping the before and after lines paired.
            if (answer == 0)
                return node;
            if (value->type != entry_type)
                uimsg_error(UIMSG_COMMAND, "%s: Value change not implemented", caller);
        }
        return nullptr;
    }
    // Closing runs in reverse and includes the refusing node. With brackets A, B and C where B
    // refuses, opening calls A and B, and closing calls B and A; C is not called. Without a stop
    // node closing calls C, B and A.
    for (uicmd_func_node* node = stop != nullptr ? stop : head->previous; node != head; node = node->previous) {
        uimsg_info(UIMSG_COMMAND, "%s: (Post) Invoking bracket function (%s)", caller, func_node_name(node));
        if (node->tk_app_id != 0)
            log(node->tk_app_id, TK_LOG_BEFORE, "CmdMgr post bracket_func '%s' called %s for cmd '%s'",
                func_node_name(node), value_type_name(value->type), _uicmd_command_debug_name(command));
        (void)reinterpret_cast<UicmdCommandBracketFn*>(node->function)(command, value, 0, node->user_data);
        if (node->tk_app_id != 0)
            log(node->tk_app_id, TK_LOG_AFTER, "CmdMgr post bracket_func '%s' returned %s for cmd '%s'",
                func_node_name(node), value_type_name(value->type), _uicmd_command_debug_name(command));
        if (value->type != entry_type)
            uimsg_error(UIMSG_COMMAND, "%s: Value change not implemented", caller);
    }
    return nullptr;
}

// ---- Attribute objects ----

int _uicmd_attr_do_pre_func(uicmd_attr_object* object, uicmd_command* command)
{
    return run_attr_functions(&object->pre_functions, command, "_uicmd_attr_do_pre_func",
                              "%s: Pre function processing stopped by call to \"%s\"");
}

int _uicmd_attr_do_post_func(uicmd_attr_object* object, uicmd_command* command)
{
    return run_attr_functions(&object->post_functions, command, "_uicmd_attr_do_post_func",
                              "%s: Post function processing stopped by call to \"%s\"");
}

int command_attr_do_pre_funcs(uicmd_command* command)
{
    return run_every_object(command, _uicmd_attr_do_pre_func, "command_attr_do_pre_funcs",
                            "%s: error doing pre func for attibute on command '%s'");
}

int command_attr_do_post_funcs(uicmd_command* command)
{
    return run_every_object(command, _uicmd_attr_do_post_func, "command_attr_do_post_funcs",
                            "%s: error doing post func for attibute on command '%s'");
}

// ---- Execution ----

int32_t _uicmd_cmd_execute(uicmd_command* command, uicmd_palette_handle palette, uicmd_context* context,
                           const uicmd_value* value, intptr_t user_data)
{
    // A group runs none of the stages below for itself. Its sub-commands come back through this
    // function one by one, each with its own access check, functions and brackets.
    if (command->group != 0) {
        uicmd_value copy = copy_of(value);
        const int32_t result = _uicmd_cmd_group_execute(command, palette, context, &copy, user_data);
        uicmd_value_free(&copy);
        return result;
    }
    look_up_tk_log_if_bound();
    // Each way out from here on must put this palette back, because an enclosing command may still
    // be running with it.
    const uicmd_palette_handle kept = _uicmd_get_current_palette();
    _uicmd_set_current_palette(palette);
    {
        // The block limits the access stages to the access check: they are closed before any pre
        // function runs.
        access_stages stages(palette, kExecute, UIMSG_UI_INTERNAL);
        bool refused = stages.failed;
        if (!refused &&
            _uicmd_command_is_accessible(command, palette, context, UICMD_ACCESS_EXECUTE, 0, ACCESS_DISALLOW, 0) !=
                ACCESS_AVAILABLE) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: Command '%s' not accessible", kExecute,
                        _uicmd_command_debug_name(command));
            refused = true;
        }
        // close() stands first so that it is called even when the command was already refused;
        // with the operands swapped, a refusal would skip it. A failing close also refuses the
        // command.
        if (stages.close() == -1 || refused) {
            _uicmd_set_current_palette(kept);
            return -1;
        }
    }
    // A failing attribute pre function aborts the command: no palette or
    // command stage runs, but the objects' post functions still do.
    if (command_attr_do_pre_funcs(command) == -1) {
        uimsg_info(UIMSG_UI_INTERNAL, "%s: Attribute pre func did not return success - Command '%s' aborted",
                   "uicmd_cmd_execute", _uicmd_command_debug_name(command));
        // Restored before the objects' post functions, as on the normal way out: these run with
        // the caller's palette current, while their pre functions ran with this one.
        _uicmd_set_current_palette(kept);
        (void)command_attr_do_post_funcs(command);
        return -1;
    }
    int32_t result = 0;
    bool palette_valid = true;
    // A -1 here skips the palette's brackets and post functions as well as the whole command
    // stage. Only the attribute objects' post functions still run.
    if (_uicmd_palette_do_pre_func(palette) == -1) {
        uimsg_info(UIMSG_UI_INTERNAL, "%s: Palette pre func did not return success - Command '%s' aborted",
                   "uicmd_cmd_execute", _uicmd_command_debug_name(command));
        result = -1;
    } else {
        // A refusing palette bracket skips the command but is no error: the result stays 0, the
        // brackets close from the refusing node back and the palette's post functions run.
        uicmd_func_node* refused = _uicmd_palette_do_bracket(palette, 1, nullptr);
        if (refused == nullptr) {
            int32_t ok = 1;
            // Whichever of the three roads is taken, the command's post functions run afterwards,
            // even when the pre functions kept the action from running.
            if (_uicmd_command_do_pre_func(command, &ok) == -1) {
                uimsg_info(UIMSG_UI_INTERNAL, "%s: Command pre func did not return success - Command '%s' aborted",
                           "uicmd_cmd_execute", _uicmd_command_debug_name(command));
                result = -1;
            } else if (ok == 0) {
                uimsg_info(UIMSG_UI_INTERNAL, "%s: Command '%s' aborted by pre func", "uicmd_cmd_execute",
                           _uicmd_command_debug_name(command));
            } else {
                result = run_action(command, palette, context, value, user_data, &palette_valid);
            }
            (void)_uicmd_command_do_post_func(command);
        }
        // The action may have removed the palette, and then there are no lists left to walk
        // through its handle.
        if (palette_valid) {
            (void)_uicmd_palette_do_bracket(palette, 0, refused);
            (void)_uicmd_palette_do_post_func(palette);
        }
    }
    // If the action removed the palette that was also current before, restoring it would leave a
    // dead handle current, so null is set. A different earlier palette is restored as usual.
    _uicmd_set_current_palette(!palette_valid && kept == palette ? nullptr : kept);
    (void)command_attr_do_post_funcs(command);
    return result;
}

int32_t _uicmd_cmd_group_execute(uicmd_command* group, uicmd_palette_handle palette, uicmd_context* context,
                                 const uicmd_value* value, intptr_t user_data)
{
    static const char* const caller = "_uicmd_cmd_group_execute";
    if (group->sub_commands == nullptr) {
        uimsg_error(UIMSG_COMMAND, "%s: attempt to enumerate empty list", caller);
        return -1;
    }
    if (uicmd_cmd_is_accessible(group, palette, context, 1, 0) != ACCESS_AVAILABLE) {
        uimsg_info(UIMSG_COMMAND, "%s: Command '%s' not accessible", caller, _uicmd_command_debug_name(group));
        return -1;
    }
    int32_t count = 0;
    uicmd_command** commands = ordered_sub_commands(group, &count, "%s called for order %s group command", caller);
    if (commands == nullptr)
        return 0;
    int32_t result = 0;
    for (int32_t i = 0; i < count; ++i) {
        // A fresh copy for each sub-command, so that a change made by one does not reach the next.
        uicmd_value copy = copy_of(value);
        result = _uicmd_cmd_execute(commands[i], palette, context, &copy, user_data);
        uicmd_value_free(&copy);
        // An action that itself answers -1 looks like a refusal here. For results -1, 0 and 5, a
        // group with the first-only flag stops at the second and returns 0; without the flag all
        // three run and it returns 5. The last result counts: 5 followed by -1 returns -1.
        if (result != -1) {
            trail_comment("Executed sub-command %s.\n", _uicmd_command_debug_name(commands[i]));
            if ((group->flags & UICMD_FLAG_GROUP_FIRST) != 0)
                break;
        }
    }
    xar_free(&commands);
    return result;
}

int32_t _uicmd_command_get_priority(uicmd_command* command, uicmd_palette_handle palette, uicmd_context* context,
                                    int32_t evaluate)
{
    // Without evaluate this just reads the field. With it, a group's own priority field may be
    // overwritten, so the new value is also what later plain reads return.
    if (evaluate == 0 || command->group == 0 || command->sub_commands == nullptr)
        return command->priority;
    int32_t count = 0;
    uicmd_command** commands = ordered_sub_commands(command, &count, "function '%s' called to order group command '%s'",
                                                    "_uicmd_command_get_priority");
    if (commands == nullptr)
        return command->priority;
    for (int32_t i = 0; i < count; ++i) {
        // The first available sub-command settles the matter even when its priority is unset. With
        // X unavailable at 10, Y available but unset and Z available at 30, the group keeps its
        // own priority and Z is not asked. A sub-command that is itself a group gives its stored
        // field, not a fresh evaluation.
        if (_uicmd_command_is_accessible(commands[i], palette, context, UICMD_ACCESS_QUERY, 1, ACCESS_DISALLOW, 1) ==
            ACCESS_AVAILABLE) {
            if (commands[i]->priority != UICMD_UNSET_PRIORITY)
                command->priority = commands[i]->priority;
            break;
        }
    }
    xar_free(&commands);
    return command->priority;
}

// ---- Hover and queued actions ----

int _uicmd_command_do_hover(uicmd_command* command, uicmd_palette_handle palette)
{
    if (command->hover == nullptr)
        return 0;
    // The handle may find no palette; the hover function then runs with a null context.
    const uicmd_palette* record = _uicmd_lookup_palatte(palette);
    // Must be matched by the pop below, so no return may be added between the two.
    _ui_krn_push_action_context(DB_HANDLE_ERROR, DB_HANDLE_ERROR, command, palette,
                                record != nullptr ? record->context : nullptr);
    (void)command->hover(command, 0, _uicmd_command_get_hover(command));
    _ui_krn_pop_action_context();
    return 0;
}

int _uicmd_cmd_process_action(uicmd_command* command, uicmd_palette_handle palette, uicmd_context* context,
                              const uicmd_value* value, intptr_t user_data, void* discard, int32_t c, int32_t stamp,
                              db_handle component, int32_t action, int32_t trail_flag)
{
    if (action == UICMD_ACTION_HOVER)
        return _uicmd_command_do_hover(command, palette);
    // The copy lives until the kernel call returns and is freed here. Hover is handled before this
    // point and does not use the queued value.
    uicmd_value copy = copy_of(value);
    const int result =
        _ui_krn_process_command(command, palette, context, &copy, user_data, discard, c, stamp, component, trail_flag);
    uicmd_value_free(&copy);
    return result;
}

} // namespace uicmd
