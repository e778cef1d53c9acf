// This module implements trail replay: the input start with its handlers,
// the directives, the reading loop, the parse of action and command lines
// with the checks a replayed action passes, and the end of the trail.
#include "ui/commands/cmd_replay.h"

#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "coretools/services/ct_breakpoint.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_flags.h"
#include "coretools/services/ct_strdup.h"
#include "coretools/services/qor_registry.h"
#include "ui/commands/cmd_command.h"
#include "ui/commands/cmd_palette.h"
#include "ui/commands/cmd_trail.h"
#include "ui/commands/cmd_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/kernel/svc_dialogs.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_global.h"
#include "ui/loop/loop_queue.h"
#include "ui/trails/trl_codec.h"
#include "ui/trails/trl_coord.h"
#include "ui/trails/trl_ghost.h"
#include "ui/trails/trl_output.h"
#include "zarevud/rtlcore/memmgr.h"

namespace uicmd {

namespace {

// These two ids go to the kernel's global action calls: the first when the coordinator runs out of
// lines, the second when the trail is over for good.
constexpr int32_t kActionTrailOos = 55;
constexpr int32_t kActionTrailEnd = 56;
constexpr int32_t kAttrSensitive = 5;
constexpr int32_t kAttrModalOverride = 42;
// Highest id, inclusive, tried when parse_action looks a word up by name. An action whose id lies
// above it is reported as an invalid action type, so the bound must grow with the named actions.
constexpr int32_t kLastNamedAction = 95;
constexpr size_t kWordLimit = 64;
// The name fixers get buffers of this size without being told their length, so the size has to
// cover the longest name they write, with its terminator.
constexpr size_t kFixerBuffer = 272;

constexpr ui_hidden_name TUTORIAL_SETTING = ui_hide_name("UI_TRAIL_TUTORIAL");

// One instance carries the input name and the replay's progress between calls. There is no
// locking, in keeping with the main-thread rule of the header.
struct replay_state {
    std::string input_file;
    // 0 until _ui_trail_input_start succeeds, then 2. The end of the trail leaves it at 2, so
    // whether replay is still running is asked of the kernel's playing flag instead.
    int input_state = 0;
    std::u16string saved_line;
    std::u16string source_line; // the line the class readers took last
    int keep_failed_line = 1;
    // Nonzero while the coordinator's status function runs, to stop a nested poll.
    int poll_guard = 0;
    // -1 means not worked out yet; the first _ui_trail_tutorial_mode call turns it into 0 or 1.
    int tutorial = -1;
};

replay_state& replay()
{
    // The state is built on first use and keeps its address for the life of the process. A reset
    // assigns into it, so references held by callers stay valid.
    static replay_state s;
    return s;
}

std::string narrow_of(const char16_t* text)
{
    // The converted text is an allocation of its own, copied and then released with freemem. A
    // failed conversion gives an empty string, so callers can print the result without a check.
    char* narrow = wstostr_dup(text);
    std::string out = narrow != nullptr ? narrow : "";
    freemem(narrow);
    return out;
}

bool is_space(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The next logical line from the coordinator; false at the end.
bool next_line(std::u16string& line)
{
    char16_t* text = nullptr;
    // Only a zero return means the end. A record with a null text counts as an empty line, so
    // callers must test the result and not the line's length.
    if (uitrl::_tc_next_record(&text) == 0)
        return false;
    line = text != nullptr ? text : u"";
    freemem(text);
    return true;
}

// The codec's line source: the lines a class reads its values from.
const char16_t* source_line()
{
    replay_state& s = replay();
    if (!next_line(s.source_line))
        return nullptr;
    // The pointer leads into the shared state and holds only until the next call overwrites the
    // line, so a reader that needs it longer must copy it.
    return s.source_line.c_str();
}

// The last-error filter an application binds; 1 (let the action go ahead)
// when none is bound.
int filter_last_error()
{
    if (qor_is_bound("_dui_filter_last_error") == 0)
        return 1;
    using FilterFn = int();
    // The registry returns a generic function pointer, so the cast fixes the contract: the bound
    // function takes nothing and returns int, with 0 meaning that the action is refused.
    auto* filter = reinterpret_cast<FilterFn*>(reinterpret_cast<void (*)()>(qor_call("_dui_filter_last_error")));
    return filter != nullptr ? filter() : 1;
}

// Stands in for a missing name, so that the "%s" in a report is never given a null pointer.
const char* action_word(int32_t action)
{
    const char* name = _ui_krn_action_name(action);
    return name != nullptr ? name : "<NONE>";
}

// The head of a "~" line: 0 with the action and names, -1 after a report.
int parse_action(const char16_t** cursor, std::string* device, std::string* component, int32_t* action,
                 std::string* context, std::string* command)
{
    const char16_t* at = *cursor;
    if (*at == u'~')
        ++at;
    while (is_space(*at))
        ++at;
    std::string word;
    // Characters are cut to seven bits, as the words compared against are narrow; U+0141, for
    // instance, becomes 0x41, 'A'. The loop stops after 64 characters, and the rest of a longer
    // word stays at the cursor.
    while (*at != 0 && !is_space(*at) && word.size() < kWordLimit)
        word.push_back(static_cast<char>(*at++ & 0x7F));
    *cursor = at;
    char* token = nullptr;
    // The first word decides the layout of the rest: a command word is followed by one string,
    // "name" or "name@context", any other action by two strings, the device and the component.
    // Callers tell the cases apart by whether the command name was filled.
    if (_uicmd_is_command_word(word.c_str()) != 0) {
        if (_uicmd_action_from_word(word.c_str(), action) != 0) {
            uimsg_error(UIMSG_USER, "Invalid trail file command action type '%s'", word.c_str());
            return -1;
        }
        if (_ui_parser_read_str(cursor, &token) == -1)
            return -1;
        std::string name = token != nullptr ? token : "";
        freemem(token);
        // The first '@' splits the string: "Save@part" gives command "Save" and context "part",
        // and "a@b@c" gives "a" and "b@c". Without an '@' the context stays empty, which
        // parse_command_action takes as the current context.
        const size_t mark = name.find('@');
        if (mark != std::string::npos) {
            *context = name.substr(mark + 1);
            name.erase(mark);
            char* replacement = uitrl::_ui_trail_fix_context_input(context->c_str());
            // A null answer keeps the context as written; otherwise the replacement is an
            // allocation that must be freed once copied.
            if (replacement != nullptr) {
                *context = replacement;
                freemem(replacement);
            }
        }
        *command = name;
        return 0;
    }
    // The ids are tried upwards and the first match ends the search, so of two actions with the
    // same name the lower id wins. "None" is passed over even if an id carries that name.
    int32_t found = -1;
    for (int32_t id = 0; id <= kLastNamedAction && found < 0; ++id) {
        const char* name = _ui_krn_action_name(id);
        if (name != nullptr && word == name && word != "None")
            found = id;
    }
    if (found < 0) {
        uimsg_error(UIMSG_USER, "Invalid trail file action type '%s'", word.c_str());
        return -1;
    }
    *action = found;
    // The order of the list is the order of the names on the line. The token is cleared after each
    // release, so the second read does not start with a freed pointer.
    for (std::string* name : {device, component}) {
        if (_ui_parser_read_str(cursor, &token) == -1)
            return -1;
        *name = token != nullptr ? token : "";
        freemem(token);
        token = nullptr;
    }
    char buffer[kFixerBuffer] = {};
    // An action on a device itself names the device twice, so both names must change together. The
    // component is compared first, because after the device is overwritten the two would no longer
    // match.
    if (uitrl::_ui_trail_fix_input_name(device->c_str(), buffer) != 0) {
        if (*component == *device)
            *component = buffer;
        *device = buffer;
    }
    // Within a mapkey either name may be replaced alone. The buffers start zeroed, so a first
    // character of 0 afterwards means that this name is kept.
    if (_ui_mapkey_running() != 0) {
        char device_buffer[kFixerBuffer] = {};
        char component_buffer[kFixerBuffer] = {};
        if (uitrl::_ui_trail_fix_mapkey_input(device->c_str(), device_buffer, component->c_str(), component_buffer) !=
            0) {
            if (device_buffer[0] != 0)
                *device = device_buffer;
            if (component_buffer[0] != 0)
                *component = component_buffer;
        }
    }
    return 0;
}

// Expects the blanks to be skipped already; a leading space would count as data on this line.
bool data_on_next_lines(const char16_t* data)
{
    return *data == 0 || *data == u'\\';
}

// Gives up on an action whose data may run on. When the rest begins with a backslash, one more
// line is taken from the coordinator, so that it is not read as the next action. The result is -1
// in each case, so callers can return it directly.
int drop_continued(const char16_t* data)
{
    std::u16string dropped;
    if (*data == u'\\')
        (void)next_line(dropped);
    return -1;
}

// Resolves and checks the component, then lets its class read the data.
int parse_component_action(const char16_t* cursor, const std::string& device_name, const std::string& component_name,
                           int32_t action, db_handle* out)
{
    static const char* const caller = "_ui_parse_action_component_id";
    while (is_space(*cursor))
        ++cursor;
    const db_handle component = _ui_trail_find_component(device_name.c_str(), component_name.c_str());
    if (component == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_USER, "Invalid trail file device and component, '%s', '%s'", device_name.c_str(),
                    component_name.c_str());
        return drop_continued(cursor);
    }
    // The device is asked of the component found and not looked up by name, since the lookup may
    // have matched only the part of the name before a dot.
    const db_handle device = _ui_krn_get_device(component);
    if (device == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to find instance of device: %s", caller, device_name.c_str());
        return drop_continued(cursor);
    }
    const char* shown_component = _ui_krn_get_name(component);
    // Only dialogs are tested for blocking. A blocked dialog refuses the action, while a
    // restricted one merely causes a message and the action goes on.
    if (_ui_krn_get_class_id(device) == KRN_CLASS_DIALOG) {
        const int32_t input = _ui_dlg_can_get_user_input(device);
        if (input == UI_INPUT_BLOCKED) {
            db_handle top = DB_HANDLE_ERROR;
            (void)_ui_blocking_dialog_top(&top);
            // With no blocking dialog on record the handle stays DB_HANDLE_ERROR, and the report
            // shows "<INVALID>" for its name.
            const char* top_name = top != DB_HANDLE_ERROR ? _ui_krn_get_name(top) : nullptr;
            uimsg_error(UIMSG_USER, "Device: %s, is blocked by device %s. Cannot do action: %s, on component: %s",
                        device_name.c_str(), top_name != nullptr ? top_name : "<INVALID>", action_word(action),
                        shown_component);
            return drop_continued(cursor);
        }
        // The attribute is read only once the device is known to have it. A nonzero value
        // suppresses the message.
        if (input == UI_INPUT_RESTRICTED &&
            !(krn_has_attr(device, kAttrModalOverride) != 0 && _ui_attr_retrieve_int(device, kAttrModalOverride) != 0))
            uimsg_info(UIMSG_USER, "Device: %s, is in callback. Cannot do action: %s, on component: %s",
                       device_name.c_str(), action_word(action), shown_component);
    }
    // An action on the device itself skips this test. For a component inside it, unavailability is
    // reported, but the action is dropped only if a bound filter answers 0; with no filter bound
    // the replay carries on.
    if (component != device && krn_is_available(component, 1) == 0) {
        // This choice affects the wording alone: for these four actions a zero sensitive attribute
        // is given as the cause, and otherwise the report says invisible.
        const bool reads_sensitive = action == UI_ACTION_SELECT || action == UI_ACTION_ACTIVATE ||
                                     action == UI_ACTION_UPDATE || action == UI_ACTION_FOCUS_IN;
        const bool insensitive = reads_sensitive && _ui_attr_retrieve_int(component, kAttrSensitive) == 0;
        uimsg_error(UIMSG_USER, "Component: %s is not available %s. Cannot do action: %s", shown_component,
                    insensitive ? "(insensitive)" : "(invisible)", action_word(action));
        if (filter_last_error() == 0)
            return drop_continued(cursor);
    }
    const int32_t class_id = _ui_krn_get_class_id(component);
    // These four classes receive the cursor on activation even when nothing follows the names, so
    // they see an empty string or the backslash. For other classes and actions, an empty or
    // backslash rest becomes a null data pointer.
    const bool always_data = action == UI_ACTION_ACTIVATE &&
                             (class_id == KRN_CLASS_CHECK_BUTTON || class_id == KRN_CLASS_INPUT_PANEL ||
                              class_id == KRN_CLASS_OPTION_MENU || class_id == KRN_CLASS_TEXT_AREA);
    const char16_t* data = data_on_next_lines(cursor) && !always_data ? nullptr : cursor;
    if (_ui_krn_valid_trail_action(class_id, action) == 0) {
        const char* type = _ui_krn_get_type_name(component);
        uimsg_error(UIMSG_USER, "Invalid action type <%s> in trail file for %s <%s> in device <%s>",
                    action_word(action), type != nullptr ? type : "", shown_component, device_name.c_str());
        return -1;
    }
    *out = component;
    // The class may fetch further lines through source_line. A result of -1 is reported and
    // becomes 0 unless the filter refuses; -2 counts as success but clears the component, so the
    // caller gets no target; other results are passed on unchanged.
    const int result = _ui_krn_read_trail_data(component, action, data);
    if (result == -1) {
        uimsg_error(UIMSG_USER, "Invalid trail file data for, '%s', '%s'", device_name.c_str(), shown_component);
        return filter_last_error() != 0 ? 0 : -1;
    }
    if (result == -2)
        *out = DB_HANDLE_ERROR;
    return result == -2 ? 0 : result;
}

int parse_command_action(const char16_t* cursor, const std::string& context_name, const std::string& command_name,
                         int32_t action, void** context_out, void** command_out, void* value)
{
    uicmd_command* command = _uicmd_command_find(command_name.c_str());
    if (command == nullptr) {
        uimsg_error(UIMSG_USER, "Invalid trail file command action, '%s'", command_name.c_str());
        return -1;
    }
    uicmd_context* context = nullptr;
    if (!context_name.empty()) {
        context = _uicmd_context_find(context_name.c_str());
        if (context == nullptr) {
            uimsg_error(UIMSG_USER, "Invalid trail file command action, '%s@%s'", command_name.c_str(),
                        context_name.c_str());
            return -1;
        }
    } else {
        // A command line without a context runs in whichever context is current at the moment it
        // is parsed, so the same trail line may act on a different context later.
        context = uicmd_get_current_context();
    }
    while (is_space(*cursor))
        ++cursor;
    // An empty rest is passed as null, so the value reader can tell that the line carries no value
    // text.
    const char16_t* data = *cursor != 0 ? cursor : nullptr;
    auto* record = static_cast<uicmd_value*>(value);
    if (_uicmd_trail_read_command_value(&data, command, action, context, record) != 0)
        return -1;
    // This comes after the value has been read, since the record is what gets replayed. Its result
    // is ignored, so a failure here does not fail the line. The two outputs below are set only on
    // success.
    if (_ui_trail_tutorial_mode() != 0)
        (void)_uicmd_command_replay_value(command, context, record);
    *context_out = context;
    *command_out = command;
    return 0;
}

// Compares a prefix, not a whole word, so trailing text after a directive is accepted.
bool starts_with(const char* text, const char* word)
{
    return std::strncmp(text, word, std::strlen(word)) == 0;
}

} // namespace

int _ui_trail_set_input_file(const char* name)
{
    if (name == nullptr || name[0] == 0) {
        uimsg_error(UIMSG_APPLICATION, "NULL filename given for UI_trail_input_file_Attr");
        return -1;
    }
    // Only a started input locks the name. Before that, a later call simply replaces the earlier
    // name.
    if (replay().input_state == 2) {
        uimsg_error(UIMSG_APPLICATION, "Cannot modify UI_trail_input_file_Attr because trail input has started");
        return -1;
    }
    replay().input_file = name;
    return 0;
}

const char* _ui_trail_input_file()
{
    // The pointer belongs to the stored name and stops being valid when the name is set again or
    // the input is reset.
    return replay().input_file.empty() ? nullptr : replay().input_file.c_str();
}

int _ui_trail_input_start()
{
    replay_state& s = replay();
    // The open comes first, so a missing name or a failed open returns before the handlers are
    // installed or the playing flag is raised.
    if (s.input_file.empty() || uitrl::_tc_open_input(s.input_file.c_str()) == 0)
        return -1;
    // The handlers and the line source are in place before the first record is looked at, so
    // reading never begins without them.
    uitrl::_tc_set_directive_func(_ui_trail_directive);
    uitrl::_tc_set_end_func(_ui_trail_input_ended);
    _ui_trail_set_line_source(source_line);
    const auto comment = static_cast<char16_t>(uitrl::_ui_trail_get_comment_char());
    for (;;) {
        // Peeking leaves the record in place, so the first line that is not a comment remains for
        // _ui_trail_read_next_action. Each peeked copy must be freed. An empty trail also leaves
        // the loop here and still counts as started.
        char16_t* peeked = nullptr;
        const int has = uitrl::_tc_peek_record(&peeked);
        const bool comment_line = has != 0 && peeked != nullptr && peeked[0] == comment;
        freemem(peeked);
        if (!comment_line)
            break;
        std::u16string dropped;
        (void)next_line(dropped);
    }
    _ui_krn_set_trail_playing(1);
    s.input_state = 2;
    return 0;
}

// Remains 1 after the trail has ended, until the input is reset.
int _ui_trail_input_started()
{
    return replay().input_state == 2 ? 1 : 0;
}

void _ui_trail_directive(const char* line)
{
    if (line == nullptr || line[0] == 0)
        return;
    // The first character is skipped without a look at what it is. The words below are matched
    // right after it, and a line that matches none of them is ignored.
    const char* text = line + 1;
    if (starts_with(text, "single_step_mode")) {
        (void)uitrl::_tc_set_single_step(1);
    } else if (starts_with(text, "breakpoint")) {
        (void)wqn_breakpoint_stack_dump();
    } else if (starts_with(text, "debug_memory_loop")) {
    } else if (starts_with(text, "checkmem_chain")) {
        memmgr_print_summary();
    } else if (starts_with(text, "run_mode ")) {
        // "run_mode " is nine characters long, so for "run_mode 3" the number is read from the
        // "3". Text that is not a number gives mode 0.
        const int mode = std::atoi(text + 9);
        uimsg_info(UIMSG_APPLICATION, "Changing run mode in trail to %d", mode);
        (void)set_run_mode(mode);
    } else if (starts_with(text, "start_mouse_animation")) {
        (void)set_mouse_animation(1);
    } else if (starts_with(text, "stop_mouse_animation")) {
        (void)set_mouse_animation(0);
    } else if (starts_with(text, "!> trl_debug ")) {
        // The prefix takes 13 characters, counted after the skipped first one, and the word that
        // follows picks the switch.
        const char* word = text + 13;
        if (starts_with(word, "ui_debug_apis_on"))
            (void)_ui_set_debug_apis(1);
        else if (starts_with(word, "ui_debug_apis_off"))
            (void)_ui_set_debug_apis(0);
        else if (starts_with(word, "ui_debug_functions_on"))
            (void)_ui_set_debug_functions(1);
        else if (starts_with(word, "ui_debug_functions_off"))
            (void)_ui_set_debug_functions(0);
    }
}

void _ui_trail_input_ended()
{
    if (_ui_krn_global_action_count(kActionTrailOos) > 0)
        (void)_ui_krn_global_invoke(kActionTrailOos);
    // While the coordinator holds, the trail is not ended here, so the playing flag stays set.
    if (uitrl::_tc_get_hold_on_oos() == 0)
        _ui_trail_end();
}

void _ui_trail_end()
{
    uimsg_info(UIMSG_APPLICATION, "End of trail file");
    // Cleared before the end action is invoked, so that its handlers already find the trail as not
    // playing.
    _ui_krn_set_trail_playing(0);
    // Either a registered end action or a display is enough to go on. With neither, no source of
    // input is left and the process exits with status 0.
    if (_ui_krn_global_action_count(kActionTrailEnd) > 0 || _ui_get_display_kind() != UI_DISPLAY_NONE) {
        (void)_ui_krn_global_invoke(kActionTrailEnd);
        return;
    }
    std::fputs("Unable to continue processing input - Exiting.\n", stderr);
    ct_exit(0);
}

void _ui_trail_terminate()
{
    // The input state alone would not do, as it stays 2 after the end; the playing flag keeps a
    // finished trail from being ended a second time.
    if (replay().input_state != 2 || _ui_krn_trail_is_playing() == 0)
        return;
    uimsg_info(UIMSG_APPLICATION, "Trail file processing terminated by application");
    _ui_trail_end();
}

db_handle _ui_trail_find_component(const char* device, const char* component)
{
    if (device == nullptr || component == nullptr)
        return DB_HANDLE_ERROR;
    // The full name is tried first, so a device whose own name contains a dot is found before any
    // shortening.
    db_handle found = _ui_krn_mgr_find_component(device, component);
    if (found != DB_HANDLE_ERROR)
        return found;
    const char* dot = std::strchr(device, '.');
    if (dot == nullptr)
        return DB_HANDLE_ERROR;
    const std::string base(device, static_cast<size_t>(dot - device));
    if (_ui_krn_global_device_hash_find(base.c_str()) == DB_HANDLE_ERROR)
        return DB_HANDLE_ERROR;
    // For device "main.2" and component "ok" the retry looks for "main" and "ok". If the component
    // is "main.2" as well, the action is on the device itself, so both names are shortened to
    // "main".
    return _ui_krn_mgr_find_component(base.c_str(), std::strcmp(device, component) == 0 ? base.c_str() : component);
}

// The outputs are cleared before anything can fail, so a -1 does not leave a previous action's
// command in them. The value and context may be null; a value that is given must have room for
// UI_COMMAND_VALUE_SIZE bytes.
int _ui_trail_parse_action_line(const char16_t* line, db_handle* component, int32_t* action, void* value,
                                void** command, void** context)
{
    *component = DB_HANDLE_ERROR;
    *action = 0;
    *command = nullptr;
    if (context != nullptr)
        *context = nullptr;
    if (value != nullptr)
        std::memset(value, 0, UI_COMMAND_VALUE_SIZE);
    if (line == nullptr)
        return -1;
    const char16_t* cursor = line;
    std::string device_name;
    std::string component_name;
    std::string context_name;
    std::string command_name;
    if (parse_action(&cursor, &device_name, &component_name, action, &context_name, &command_name) != 0) {
        uimsg_error(UIMSG_USER, "Invalid trail file line");
        return -1;
    }
    if (!command_name.empty()) {
        // parse_command_action writes its context output without a check, so a caller that does
        // not want the context still needs a place for it.
        void* unused = nullptr;
        return parse_command_action(cursor, context_name, command_name, *action, context != nullptr ? context : &unused,
                                    command, value);
    }
    return parse_component_action(cursor, device_name, component_name, *action, component);
}

int _ui_trail_read_next_action(db_handle* component, int32_t* action, void** command, void** context, void* value)
{
    replay_state& s = replay();
    for (;;) {
        std::u16string line;
        if (!next_line(line)) {
            _ui_trail_end();
            return 0;
        }
        // A ghost session carries out its own records and keeps callback
        // blocks aside; command lines are not replayed in it.
        const int ghost = uitrl::_ui_ghost_dispatch_line(line.c_str());
        // 0 means that the line has been dealt with and the next one is read; -2 stops reading for
        // now without ending the trail.
        if (ghost == 0)
            continue;
        if (ghost == -2)
            return 0;
        if (!line.empty() && line[0] == u'~') {
            if (_ui_trail_parse_action_line(line.c_str(), component, action, value, command, context) != 0) {
                // The failed line is kept and the coordinator is told that the trail is out of
                // sequence, except in a ghost playback with "skip" on. In both cases the return of
                // 0 stops reading for now.
                if (s.keep_failed_line != 0 && !(uitrl::_ui_ghost_playback() != 0 && uitrl::_ui_ghost_word_on("skip") != 0)) {
                    s.saved_line = line;
                    (void)uitrl::_tc_out_of_sequence();
                }
                return 0;
            }
            // The line is echoed with its number unless messages are meant for users and there is
            // a display. A newline is added only if the line lacks one, and the flush makes the
            // echo appear before the action is carried out.
            if (!(uimsg_get_audience() == UIMSG_USER && _ui_get_display_kind() != UI_DISPLAY_NONE)) {
                const std::string shown = narrow_of(line.c_str());
                std::printf("%d::  %s%s", uitrl::_tc_get_line_number(), shown.c_str(),
                            !shown.empty() && shown.back() == '\n' ? "" : "\n");
                std::fflush(stdout);
            }
            return 1;
        }
        // Lines without '~' are offered to the trail action's handlers. With no handler, or an
        // answer of 0, the line is reported and skipped. Otherwise reading goes on until a handler
        // has left actions pending.
        int answer = 0;
        if (_ui_krn_global_action_count(UI_ACTION_TRAIL) > 0) {
            s.saved_line = line;
            answer = _ui_krn_global_invoke_action(UI_ACTION_TRAIL);
        }
        if (answer == 0) {
            uimsg_error(UIMSG_USER, "Invalid trail file command prefix, '%c'",
                        line.empty() ? ' ' : static_cast<char>(line[0]));
            continue;
        }
        if (_ui_krn_actions_pending() != 0)
            return 1;
    }
}

int _ui_trail_poll_coordinator()
{
    replay_state& s = replay();
    // A nested call returns 0 at once. The same value from the status function means the end of
    // the trail, but here the trail is not ended.
    if (s.poll_guard != 0)
        return 0;
    s.poll_guard = 1;
    _ui_krn_set_trail_polling(1);
    const int status = uitrl::_tc_call_status_func(0);
    _ui_krn_set_trail_polling(0);
    s.poll_guard = 0;
    // Status 0 ends the trail and 2 turns single step off; other values are only passed back. Both
    // flags are already lowered by now, so the end handlers run outside the poll.
    if (status == 0)
        _ui_trail_end();
    else if (status == 2)
        (void)uitrl::_tc_set_single_step(0);
    return status;
}

int _ui_trail_loop_can_continue()
{
    // The coordinator is asked only when '!' is the comment character; with another one the loop
    // may go on.
    return uitrl::_ui_trail_get_comment_char() == u'!' ? uitrl::_tc_can_continue() : 1;
}

void _ui_trail_loop_poll()
{
    uitrl::_tc_idle();
}

int _ui_trail_tutorial_mode()
{
    replay_state& s = replay();
    if (s.tutorial < 0) {
        // Worked out once and kept: the setting must be present, whatever its value, and there
        // must be a display. The message completes its first word from the result, giving "Using"
        // or "Not using".
        s.tutorial = _ui_getenv_hidden(TUTORIAL_SETTING) != nullptr && _ui_get_display_kind() != UI_DISPLAY_NONE ? 1 : 0;
        uimsg_info(UIMSG_UI_INTERNAL, "%ssing tutorial mode for trail file playback", s.tutorial != 0 ? "U" : "Not u");
        if (s.tutorial != 0)
            (void)set_mouse_animation(1);
    }
    // Mouse animation is looked up on each call, so a start_mouse_animation directive switches the
    // mode on even when the stored answer is 0. Stopping the animation does not switch it off when
    // that answer is 1.
    return s.tutorial != 0 || get_mouse_animation() != 0 ? 1 : 0;
}

int _ui_trail_single_step_active()
{
    if (uitrl::_tc_input_is_open() == 0)
        return 0;
    // Either source is enough: the coordinator's own switch, which a directive can set, or the
    // program's run mode.
    return uitrl::_tc_get_single_step() != 0 || run_mode_is(RUN_MODE_SINGLE_STEP) != 0 ? 1 : 0;
}

int32_t _ui_trail_line_number()
{
    if (_ui_krn_trail_is_playing() == 0)
        return 0;
    return uitrl::_tc_get_line_number();
}

void _ui_trail_input_reset()
{
    // The tutorial answer goes back to -1 too, so the setting is looked up again. The coordinator
    // and the kernel's playing flag are not touched.
    replay() = replay_state{};
}

} // namespace uicmd
