// The global operations on trails, resource files, translation, the
// action context and the application's command-context functions: their
// argument checks, then the trail layer, the resources or the event loop
// through their tables.
#include <cstdint>

#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_global_args.h"
#include "ui/kernel/krn_device.h"

namespace {

// Bytes of a command value and of an event record.
constexpr int RECORD_SIZE = 24;

// A device name counts as blank when it is null or empty; push_action_device drops such names
// before it reaches the device hash.
bool blank_device_name(const char* text)
{
    return text == nullptr || text[0] == '\0';
}

// The fixer type is deduced from the add function passed in, so the argument is read as exactly
// the pointer type that function takes.
template <typename Fn>
int add_fixer(krn_global_args& in, int (*add)(Fn* fixer))
{
    return add(in.pointer<Fn>());
}

// Parses one action line into local variables and fires the result. The firing's own status is
// dropped, so once the event has been handed on the operation reports 0.
int fire_trail_action(krn_global_args& in)
{
    const auto* line = in.pointer<const char16_t>();
    // These starting values mean "absent"; the test after the parse relies on them to tell whether
    // the line named a component or a command.
    db_handle component = DB_HANDLE_ERROR;
    int32_t action = 0;
    void* command = nullptr;
    // Both records start zeroed, so bytes that the parser does not fill reach the firing as zeros.
    alignas(8) unsigned char value[RECORD_SIZE] = {};
    alignas(8) unsigned char event[RECORD_SIZE] = {};
    const int parsed = _ui_krn_trail_parse_action_line(line, &component, &action, value, &command, event);
    // A line that parses but names neither a component nor a command ends here with status 0 and
    // fires nothing.
    if (parsed != 0 || (component == DB_HANDLE_ERROR && command == nullptr))
        return parsed;
    // A command line without a component carries its command value where
    // the firing reads it, in the event record.
    (void)_ui_krn_loop_fire_action_event(component, action, nullptr, command,
                                         component == DB_HANDLE_ERROR ? value : event);
    return 0;
}

// Both arguments are read before either is checked, and the dialog name is refused first when both
// are null.
int resource_exist(krn_global_args& in)
{
    static const char* const name = "UI_global_resource_exist_Op";
    const char* dialog = in.text();
    auto* status = in.pointer<int32_t>();
    if (dialog == nullptr)
        return krn_global_refuse("%s: NULL dialog name specified", name);
    if (status == nullptr)
        return krn_global_refuse("%s: No status pointer specified", name);
    return _ui_krn_res_resource_exist(dialog, status);
}

// A nonzero status from the resource layer is not passed on: the caller gets the result of the
// refusal instead.
int destroy_resource(krn_global_args& in)
{
    static const char* const name = "UI_global_destroy_dialog_resource_Op";
    const char* resource = in.text();
    if (resource == nullptr)
        return krn_global_refuse("%s: No dialog resource name specified", name);
    if (_ui_krn_res_destroy_dialog_resource(resource) != 0)
        return krn_global_refuse("%s: Could not delete specified resource", name);
    return 0;
}

// Only the status pointer is checked here, and a null one gives -1 with no message; path and
// resource go on as they came.
int compiled_current(krn_global_args& in)
{
    const char* path = in.text();
    const char* resource = in.text();
    auto* status = in.pointer<int32_t>();
    return status == nullptr ? -1 : _ui_krn_res_read_compiled_resource(path, resource, status);
}

// Arguments are read in sequence: file count, files, string count, keys, strings, output. They go
// into locals because C++ leaves the evaluation order of call arguments open; only the last read
// can stand inside the call itself.
int translate_strings(krn_global_args& in)
{
    const int32_t file_count = in.integer();
    const auto* files = in.pointer<const char* const>();
    const int32_t string_count = in.integer();
    const auto* keys = in.pointer<const char* const>();
    const auto* strings = in.pointer<const char* const>();
    return _ui_krn_res_translate_strings(file_count, files, string_count, keys, strings, in.pointer<char16_t**>());
}

// The count is only tested for being positive; the release works from the array alone.
int free_translated(krn_global_args& in)
{
    static const char* const name = "UI_free_translated_strings_Op";
    const int32_t count = in.integer();
    auto* strings = in.pointer<char16_t*>();
    if (count <= 0)
        return krn_global_refuse("%s: Invalid number of input strings given", name);
    if (strings == nullptr)
        return krn_global_refuse("%s: No output strings given", name);
    // The address is that of the local copy, so a change the release makes to the pointer does not
    // reach the caller's variable.
    _ui_krn_res_free_translated_strings(&strings);
    return 0;
}

// A blank or unknown device name gives -1 without a message, and the context stack is left as it
// was.
int push_action_device(krn_global_args& in)
{
    const char* name = in.text();
    if (blank_device_name(name))
        return -1;
    const db_handle device = _ui_krn_global_device_hash_find(name);
    if (device == DB_HANDLE_ERROR)
        return -1;
    _ui_krn_loop_push_action_context_value(device, DB_HANDLE_ERROR, 0);
    return 0;
}

// The data pointer comes first among the arguments but second in the query. Data may be null; the
// state receives exactly 1 or 0, whatever nonzero value the query gives.
int command_queued(krn_global_args& in)
{
    static const char* const name = "UI_command_action_queue_Op";
    void* data = in.pointer<void>();
    void* command = in.pointer<void>();
    auto* state = in.pointer<int32_t>();
    if (command == nullptr)
        return krn_global_refuse("%s: No command ID given", name);
    if (state == nullptr)
        return krn_global_refuse("%s: No state pointer given", name);
    *state = _ui_krn_loop_command_queued(command, data) != 0 ? 1 : 0;
    return 0;
}

// The default branch stands for 6063, so a number routed here by krn_global_service_operation
// without its own case would be run as a trail action.
int trail_operation(int32_t operation, krn_global_args& in)
{
    switch (operation) {
    case 6002:
        return add_fixer(in, _ui_krn_trail_add_input_fixer);
    case 6003:
        return add_fixer(in, _ui_krn_trail_add_output_fixer);
    case 6058:
        return add_fixer(in, _ui_krn_trail_add_mapkey_input_fixer);
    case 6059:
        return add_fixer(in, _ui_krn_trail_add_mapkey_output_fixer);
    case 6097:
        return add_fixer(in, _ui_krn_trail_add_context_input_fixer);
    case 6098:
        return add_fixer(in, _ui_krn_trail_add_context_output_fixer);
    case 6016:
        // The terminate call yields no status, so the operation reports 0.
        _ui_krn_trail_terminate();
        return 0;
    case 6037:
        return _ui_krn_tc_set_single_step(in.integer());
    default: // 6063
        return fire_trail_action(in);
    }
}

// As in trail_operation, the default branch stands for one number, 6081; a newly routed number
// needs its own case or its arguments would be read as a string array to free.
int resource_operation(int32_t operation, krn_global_args& in)
{
    switch (operation) {
    case 6049:
        return resource_exist(in);
    case 6054:
        return destroy_resource(in);
    case 6064:
        return _ui_krn_res_check_res_file(in.text());
    case 6065:
        return compiled_current(in);
    case 6066: {
        // Resource and buffer are read into locals first, which fixes their order ahead of the
        // read inside the call.
        const char* resource = in.text();
        auto* buffer = in.pointer<void*>();
        return _ui_krn_res_write_compiled_resource(resource, buffer, in.pointer<int32_t>());
    }
    case 6048: {
        const auto* strings = in.pointer<const char* const>();
        const auto* handles = in.pointer<const uint32_t>();
        return _ui_krn_res_create_translation(strings, handles, in.integer());
    }
    case 6080:
        return translate_strings(in);
    default: // 6081
        return free_translated(in);
    }
}

} // namespace

// True means only that the number belongs to this group; whether the operation worked is told by
// *result. For other numbers it gives false, with *result unwritten and no argument read.
bool krn_global_service_operation(int32_t operation, krn_global_args& in, int* result)
{
    switch (operation) {
    case 6002:
    case 6003:
    case 6016:
    case 6037:
    case 6058:
    case 6059:
    case 6063:
    case 6097:
    case 6098:
        *result = trail_operation(operation, in);
        return true;
    case 6048:
    case 6049:
    case 6054:
    case 6064:
    case 6065:
    case 6066:
    case 6080:
    case 6081:
        *result = resource_operation(operation, in);
        return true;
    case 6047:
        // The template argument is a function type, so the value read is a function pointer; it is
        // handed on without a null check.
        _ui_krn_loop_set_context_finder(in.pointer<void*(const char*)>());
        *result = 0;
        return true;
    case 6051:
        _ui_krn_loop_set_current_context_function(in.pointer<void*()>());
        *result = 0;
        return true;
    case 6087:
        *result = push_action_device(in);
        return true;
    case 6088:
        _ui_krn_loop_pop_action_context();
        *result = 0;
        return true;
    case 6090:
        *result = command_queued(in);
        return true;
    default:
        return false;
    }
}
