// This module implements trail output: the sink with its early texts, the
// output hook that writes the header before the first text, action lines,
// the class-action registry, comments, usage lines, fixers and switches.
#include "ui/trails/trl_output.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "coretools/files/dka_name.h"
#include "coretools/files/dka_versions.h"
#include "coretools/services/ct_flags.h"
#include "coretools/services/ct_strdup.h"
#include "coretools/services/ct_time.h"
#include "coretools/services/qor_registry.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/trails/trl_codec.h"
#include "ui/trails/trl_coord.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

namespace uitrl {

namespace {

constexpr int32_t kAttrTrailTagList = 51;
constexpr int32_t kAttrTrailOutput = 203;
constexpr int32_t kAttrCmdTrailOutput = 441;
// The event number with which _ui_trail_write_text hands each text to the ghost hook.
constexpr int32_t kGhostTrailText = 16;
constexpr size_t kNamePlaces = 260;
// The size of each buffer given to a name or mapkey fixer when an action is written. Fixers are
// not told the size, so a replacement must fit in it with its terminator.
constexpr size_t kFixerBuffer = 272;
// The longest part of a comment's format that is used, not counting the comment character and the
// space put before it.
constexpr size_t kCommentFormat = 498;

constexpr ui_hidden_name COMMANDS_SETTING = ui_hide_name("UI_TRAIL_COMMANDS");
constexpr ui_hidden_name USAGE_SETTING = ui_hide_name("UI_TRAIL_USAGE_INFO");

// The attributes written after an action of one class, in the order in which they appear on the
// line.
struct class_action {
    int32_t class_id;
    int32_t action;
    std::vector<int32_t> attributes;
};

// The state behind trail output. Texts that arrive before _ui_trail_output_start wait in early;
// afterwards they go straight to the output hook. Fields that start at -1 and the usage settings
// are decided at first use and then kept.
struct output_state {
    int output_switch = 1;
    int started = 0;
    std::vector<std::u16string> early;
    std::string file_name;
    std::string application;
    // The value 1 means that no text has passed the output hook yet, so the header may still be
    // due. Each text raises it, so the header is not considered again unless it is set back to 1.
    int header_state = 1;
    int32_t comment_char = u'!';
    int32_t line_end_char = 0;
    int cmd_output = -1;
    int mapkey_recording = 1;
    int mapkey_bound = -1;
    std::vector<UiTrailNameFixerFn*> input_fixers;
    std::vector<UiTrailNameFixerFn*> output_fixers;
    std::vector<UiMapkeyFixerFn*> mapkey_input_fixers;
    std::vector<UiMapkeyFixerFn*> mapkey_output_fixers;
    std::vector<UiContextFixerFn*> context_input_fixers;
    std::vector<UiContextFixerFn*> context_output_fixers;
    int usage_decided = 0;
    // Indexed by the usage kind. Kinds run from 1 to 12, so place 0 is unused.
    bool usage_enabled[13] = {};
    int usage_ready = 0;
};

output_state& output()
{
    static output_state s;
    return s;
}

// Kept sorted by class and then action, without duplicates, which the binary search in find_entry
// relies on. It stands apart from output_state, so _ui_trail_output_reset does not empty it.
std::vector<class_action>& registry()
{
    static std::vector<class_action> entries;
    return entries;
}

// Returns the first entry not below the pair. That is either the entry itself or the place where
// it has to be inserted, so callers use entry_is to tell the two apart.
std::vector<class_action>::iterator find_entry(int32_t class_id, int32_t action)
{
    auto& entries = registry();
    return std::lower_bound(entries.begin(), entries.end(), std::pair{class_id, action},
                            [](const class_action& entry, const std::pair<int32_t, int32_t>& key) {
                                return entry.class_id != key.first ? entry.class_id < key.first
                                                                   : entry.action < key.second;
                            });
}

bool entry_is(std::vector<class_action>::iterator it, int32_t class_id, int32_t action)
{
    return it != registry().end() && it->class_id == class_id && it->action == action;
}

std::u16string wide_of(const char* text)
{
    char16_t* wide = strtows_dup(text != nullptr ? text : "");
    std::u16string out = wide != nullptr ? wide : u"";
    freemem(wide);
    return out;
}

std::u16string quoted(const char* name)
{
    char16_t* text = _ui_parser_write_str(name, 0);
    std::u16string out = text != nullptr ? text : u"";
    freemem(text);
    return out;
}

// Opens the named output trail, or "<application>_trl.<ext>.<next version>".
void open_output_file()
{
    output_state& s = output();
    std::string path = s.file_name;
    // Without a set name the path is built from the application: "demo" gives "demo_trl", then
    // "demo_trl.txt", and with a next version of 3 "demo_trl.txt.3". The stored file name stays
    // "demo_trl". A name set by the caller is opened exactly as given.
    if (path.empty()) {
        path = s.application + "_trl";
        s.file_name = path;
        const std::u16string wide = wide_of(path.c_str());
        DkaNameTail tail{};
        if (dka_parse_filename_tail(wide.c_str(), 0, &tail) == 0 && tail.ext_length <= 0)
            path += ".txt";
        // The version stays 1 if the path gives no file object or no positive next version.
        int32_t version = 1;
        dka* object = dka_new_file_from_path(path.c_str());
        if (object != nullptr) {
            int32_t next = 0;
            if (dka_get_file_version(object, DKA_VERS_NEXT, &next) == 0 && next > 0)
                version = next;
            (void)dka_free_qor_file(&object);
        }
        path += "." + std::to_string(version);
    }
    (void)_tc_open_output(path.c_str());
    s.header_state = 1;
}

// The output hook: the header before the first text, then the text. -1
// when an open output trail did not take the text (one the process
// encoding cannot carry, or a failed write).
int output_hook(const char16_t* text)
{
    output_state& s = output();
    char open_name[kNamePlaces] = {};
    // The output trail is opened only now, at the first text, so a file name set any time before
    // that still counts. If a trail is already open, it is used as it is and gets no header from
    // here.
    if (s.header_state == 1 && _tc_output_file_name(open_name) == 0) {
        open_output_file();
        const std::u16string header = u"UI trail file version " + wide_of(std::to_string(TRAIL_FILE_VERSION).c_str()) +
                                      u"\nApplication name " + quoted(s.application.c_str()) + u"\n";
        (void)_tc_output_comment(header.c_str());
        s.header_state += 2;
    }
    const int written = _tc_output_line(text);
    ++s.header_state;
    // A failed write counts as an error only while a trail is open. With none open the text is
    // dropped quietly and the result is 0.
    if (written != 0 || _tc_output_file_name(open_name) == 0)
        return 0;
    uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to write to trail file %s", "_ui_trail_write_text", open_name);
    return -1;
}

using MapkeyConcatFn = void(const char16_t* text, int flag);

MapkeyConcatFn* mapkey_concat()
{
    output_state& s = output();
    // Asked once and remembered, also when the answer is no: a function bound after the first call
    // is not noticed until the state is reset.
    if (s.mapkey_bound < 0)
        s.mapkey_bound = qor_is_bound("mapkey_wconcat") != 0 ? 1 : 0;
    if (s.mapkey_bound == 0)
        return nullptr;
    return reinterpret_cast<MapkeyConcatFn*>(reinterpret_cast<void (*)()>(qor_call("mapkey_wconcat")));
}

// Drops a conversion that the cut at limit would split, with the rest.
size_t format_cut(const char* format, size_t limit)
{
    // Returns how many characters of the format may be kept. For "ab%5dcd" and a limit of 4 the
    // conversion ends beyond the limit, so 2 is returned and "ab" remains; with a limit of 5 the
    // whole "ab%5d" stays. Half a conversion would make the formatter read a wrong specification,
    // while arguments left over at the end do no harm.
    const size_t length = std::strlen(format);
    if (length <= limit)
        return length;
    size_t at = 0;
    while (at < limit) {
        if (format[at] != '%') {
            ++at;
            continue;
        }
        size_t end = at + 1;
        // A "%%" pair is kept or dropped as a whole, since a single '%' left at the end would
        // start a conversion.
        if (format[end] == '%') {
            if (end >= limit)
                return at;
            at = end + 1;
            continue;
        }
        // Runs over flags, width, precision and length letters to the conversion letter. The test
        // for the terminator must come first, because strchr also finds the terminating zero.
        while (format[end] != 0 && std::strchr("diouxXeEfgGaAcspn", format[end]) == nullptr)
            ++end;
        if (end >= limit)
            return at;
        at = end + 1;
    }
    return limit;
}

const char* const kUsageWords[13] = {"",          "READY",     "BUSY",       "ACTION",  "COMMAND",
                                     "MOUSEMOVE", "MOUSEDOWN", "MOUSEDRAG",  "MOUSEUP", "MOUSEWHEEL",
                                     "KEYDOWN",   "KEYUP",     "DEFAULT"};

// Reads the usage setting once and switches on the kinds its words name. Words are found anywhere
// in the text and regardless of case: "Ready,Key" enables READY, BUSY, KEYDOWN and KEYUP, and
// "mousewheel" matches both "mouse" and "wheel".
void decide_usage()
{
    output_state& s = output();
    s.usage_decided = 1;
    const char* value = _ui_getenv_hidden(USAGE_SETTING);
    if (value == nullptr)
        return;
    // At most 1023 characters of the setting are looked at.
    std::string words(value, std::min<size_t>(std::strlen(value), 1023));
    std::transform(words.begin(), words.end(), words.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const struct {
        const char* word;
        std::vector<int32_t> kinds;
    } table[] = {{"all", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
                 {"ready", {UI_USAGE_READY, UI_USAGE_BUSY}},
                 {"action", {UI_USAGE_ACTION, UI_USAGE_COMMAND, UI_USAGE_DEFAULT}},
                 {"move", {UI_USAGE_MOUSEMOVE, UI_USAGE_MOUSEDRAG}},
                 {"mouse", {UI_USAGE_MOUSEDOWN, UI_USAGE_MOUSEUP}},
                 {"wheel", {UI_USAGE_MOUSEWHEEL}},
                 {"key", {UI_USAGE_KEYDOWN, UI_USAGE_KEYUP}}};
    for (const auto& row : table)
        if (words.find(row.word) != std::string::npos)
            for (int32_t kind : row.kinds)
                s.usage_enabled[kind] = true;
}

// Gives "ok@main" for a component "ok" on a device "main". A component that is its own device, or
// has none, gives just its name.
std::string component_path(db_handle component)
{
    const char* name = _ui_krn_get_name(component);
    const db_handle device = _ui_krn_get_device(component);
    std::string path = name != nullptr ? name : "";
    if (device != DB_HANDLE_ERROR && device != component) {
        const char* device_name = _ui_krn_get_name(device);
        path += std::string("@") + (device_name != nullptr ? device_name : "");
    }
    return path;
}

bool is_false(const char* value)
{
    std::string lowered = value;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered == "false";
}

// Adds a fixer to its list; null is refused with a message. The order of adding is the order in
// which fixers are asked.
template <typename Fn>
int add_fixer(std::vector<Fn*>& list, Fn* fixer, const char* caller, bool dropped_while_recording)
{
    if (fixer == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - NULL function ptr", caller);
        return -1;
    }
    // Reports success without adding, so a caller need not treat a ghost recording as an error.
    // Fixers added before recording began stay in the list.
    if (dropped_while_recording && _ui_krn_ghost_recording() != 0)
        return 0;
    list.push_back(fixer);
    return 0;
}

// The first fixer that returns non-zero wins, and the later ones are not asked. Returns 1 when the
// buffer holds a replacement and 0 when the name stays.
int ask_name_fixers(const std::vector<UiTrailNameFixerFn*>& list, const char* name, char* buffer)
{
    for (UiTrailNameFixerFn* fixer : list)
        if (fixer(name, buffer) != 0)
            return 1;
    return 0;
}

// Passes on the pointer of the first fixer that gives one, without copying it, or null if none
// does.
char* ask_context_fixers(const std::vector<UiContextFixerFn*>& list, const char* context)
{
    for (UiContextFixerFn* fixer : list) {
        char* replacement = fixer(context);
        if (replacement != nullptr)
            return replacement;
    }
    return nullptr;
}

} // namespace

// ---- Writing ---------------------------------------------------------------------------

int _ui_trail_write_text(const char16_t* text)
{
    output_state& s = output();
    if (text == nullptr)
        return 0;
    // Before the start the application name for the header is not known, so the text is copied and
    // kept until _ui_trail_output_start writes or drops it.
    if (s.started == 0) {
        s.early.emplace_back(text);
        return 0;
    }
    // The text goes to the trail first and then to the ghost hook, which can add it to the ghost
    // copy. The hook's result is ignored; the caller learns only how the trail write went.
    const int written = output_hook(text);
    (void)_ui_krn_ghost_hook(kGhostTrailText, DB_HANDLE_ERROR, reinterpret_cast<intptr_t>(text), 0, 0);
    return written;
}

void _ui_trail_mapkey_concat(const char16_t* text, int flag)
{
    // The switch must be exactly 1; any other value keeps text away from the mapkey. When no
    // function is bound, the text is dropped.
    if (output().mapkey_recording != 1)
        return;
    MapkeyConcatFn* concat = mapkey_concat();
    if (concat != nullptr)
        concat(text, flag);
}

int _ui_trail_end_line()
{
    const int32_t line_end = output().line_end_char;
    std::u16string end;
    if (line_end > 0)
        end.push_back(static_cast<char16_t>(line_end));
    // The mapkey gets the end of the line without the newline, which is added only for the trail.
    // With no line end character set, the mapkey gets an empty text.
    _ui_trail_mapkey_concat(end.c_str(), 0);
    end.push_back(u'\n');
    return _ui_trail_put_text(end.c_str());
}

// Writes one action line: "~ " with the action name, the device and component names after the
// fixers, then the data of the action. Returns 0 both for a line written and for an action that is
// not to be written, and -1 only if the device or component has no name.
int _ui_trail_write_action(db_handle component, int32_t action)
{
    output_state& s = output();
    // The default button action is still written when the device or component has switched its own
    // trail output off, but not when the general switch is off.
    if (_ui_trail_output_enabled(component) == 0 && !(action == UI_ACTION_DEFAULT_BUTTON && s.output_switch != 0))
        return 0;
    const db_handle device = _ui_krn_get_device(component);
    const char* device_name = device != DB_HANDLE_ERROR ? _ui_krn_get_name(device) : nullptr;
    if (device_name == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "Failed to get name of device to write to trail file.\n");
        return -1;
    }
    const char* component_name = _ui_krn_get_name(component);
    if (component_name == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "Failed to get name of component to write to trail file.\n");
        return -1;
    }
    // Tested before the pre-write action is invoked, so an action that is not valid for the trail
    // triggers neither the pre-write nor the written notification.
    if (_ui_krn_valid_trail_action(_ui_krn_get_class_id(component), action) == 0)
        return 0;
    (void)_ui_krn_global_invoke(UI_ACTION_TRAIL_PRE_WRITE);
    std::string device_text = device_name;
    std::string component_text = component_name;
    char buffer[kFixerBuffer] = {};
    if (ask_name_fixers(s.output_fixers, device_text.c_str(), buffer) != 0) {
        // When the component bears the device's name, both get the replacement, so the two stay
        // equal on the line. The comparison has to come before the device text is replaced.
        if (component_text == device_text)
            component_text = buffer;
        device_text = buffer;
    }
    if (_ui_mapkey_running() != 0) {
        // Mapkey fixers see the names as the output fixer left them. The first one that returns
        // non-zero ends the search; a buffer it leaves empty keeps the name unchanged.
        for (UiMapkeyFixerFn* fixer : s.mapkey_output_fixers) {
            char device_buffer[kFixerBuffer] = {};
            char component_buffer[kFixerBuffer] = {};
            if (fixer(device_text.c_str(), device_buffer, component_text.c_str(), component_buffer) == 0)
                continue;
            if (device_buffer[0] != 0)
                device_text = device_buffer;
            if (component_buffer[0] != 0)
                component_text = component_buffer;
            break;
        }
    }
    const char* action_name = _ui_krn_action_name(action);
    const std::u16string head = u"~ " + wide_of(action_name) + quoted(device_text.c_str()) +
                                quoted(component_text.c_str());
    // The flag 1 goes with the head of an action, while _ui_trail_end_line passes 0 with the end
    // of the line.
    _ui_trail_mapkey_concat(head.c_str(), 1);
    if (krn_has_attr(component, kAttrTrailTagList) != 0) {
        void* block = nullptr;
        // The tags are handed over before the head is put, and as a copy widened to 64 bits,
        // whatever the width of the stored values.
        const int count = _ui_attr_retrieve(component, kAttrTrailTagList, &block);
        if (count > 0 && block != nullptr) {
            std::vector<int64_t> tags;
            for (int i = 0; i < count; ++i)
                tags.push_back(static_cast<int64_t>(static_cast<intptr_t*>(block)[i]));
            (void)_tc_add_output_tags(tags.data(), static_cast<int32_t>(tags.size()));
        }
    }
    (void)_ui_trail_put_text(head.c_str());
    // The data is looked for in two places. A result of -1 from the kernel's writer means it had
    // nothing for this action, so the registered attributes are tried; if there are none, the line
    // is ended here. In the other cases the line end is left to whoever wrote the data.
    if (_ui_krn_write_trail_data(component, action) == -1 &&
        _ui_trail_write_class_action_attrs(component, action) == 0)
        (void)_ui_trail_end_line();
    (void)_ui_krn_global_invoke(UI_ACTION_TRAIL_WRITTEN);
    return 0;
}

// Writes the attributes registered for the component's class and the action. Returns 0 if there
// are none, which tells the caller to end the line itself, and 1 otherwise, even if an attribute
// failed and stopped the loop.
int _ui_trail_write_class_action_attrs(db_handle component, int32_t action)
{
    const int32_t* attributes = nullptr;
    const int32_t count = _ui_trail_find_class_action(_ui_krn_get_class_id(component), action, &attributes);
    if (count == 0)
        return 0;
    // A copy, because the pointer leads into the registry and a registration made while an
    // attribute is being written could move or change the list.
    const std::vector<int32_t> ids(attributes, attributes + count);
    // The final attribute is marked with 1 as the last on the line.
    for (size_t i = 0; i < ids.size(); ++i)
        if (_ui_trail_write_attr(component, ids[i], 0, i + 1 == ids.size() ? 1 : 0) != 0)
            break;
    return 1;
}

int _ui_trail_printf_comment(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int result = _ui_trail_vprintf_comment(format, arguments);
    va_end(arguments);
    return result;
}

// Formats a comment, with the comment character and a space in front, and sends it to the output
// hook or the early texts. No newline is added, so the format must bring its own. The result is 0
// in each case, also when nothing was written.
int _ui_trail_vprintf_comment(const char* format, va_list arguments)
{
    output_state& s = output();
    if (s.output_switch == 0 || format == nullptr)
        return 0;
    std::string head;
    head.push_back(static_cast<char>(s.comment_char));
    head += " ";
    head.append(format, format_cut(format, kCommentFormat));
    va_list copy;
    // Formatting runs twice, first to measure and then to write. An argument list can be walked
    // only once, so the measuring pass works on a copy.
    va_copy(copy, arguments);
    const int needed = btk_vsnprintf(nullptr, 0, head.c_str(), copy);
    va_end(copy);
    if (needed < 0)
        return 0;
    std::vector<char> text(static_cast<size_t>(needed) + 1);
    (void)btk_vsnprintf(text.data(), text.size(), head.c_str(), arguments);
    const std::u16string wide = wide_of(text.data());
    // A started comment goes to the output hook directly and not through _ui_trail_write_text, so
    // this function does not call the ghost hook for it.
    if (s.started == 0)
        s.early.push_back(wide);
    else
        output_hook(wide.c_str());
    return 0;
}

// Unlike the comment functions, this one reports a switched-off output as -1, so a caller can tell
// that its line was not begun.
int _ui_trail_write_raw_line(const char16_t* text)
{
    if (output().output_switch == 0)
        return -1;
    return _ui_trail_put_text(text) == 0 ? 0 : -1;
}

// Writes a usage comment with the time elapsed if its kind is enabled. The argument is a component
// handle for ACTION and DEFAULT and the address of a command for COMMAND; other kinds ignore it.
// Returns 1 if a comment was passed on and 0 if not.
int _ui_usage_info_log(int32_t kind, intptr_t argument)
{
    output_state& s = output();
    if (s.usage_decided == 0)
        decide_usage();
    if (kind < 1 || kind > 12 || !s.usage_enabled[kind])
        return 0;
    // READY and BUSY are written only when they change the state: a second READY in a row is
    // dropped, and so is a BUSY without a READY before it.
    if (kind == UI_USAGE_READY) {
        if (s.usage_ready != 0)
            return 0;
        s.usage_ready = 1;
    } else if (kind == UI_USAGE_BUSY) {
        if (s.usage_ready == 0)
            return 0;
        s.usage_ready = 0;
    }
    std::string suffix = "\n";
    if (kind == UI_USAGE_ACTION || kind == UI_USAGE_DEFAULT)
        suffix = " (" + component_path(static_cast<db_handle>(argument)) + ")\n";
    else if (kind == UI_USAGE_COMMAND)
        suffix = std::string(" (") + _uicmd_command_name(reinterpret_cast<void*>(argument)) + ")\n";
    // Split into hours, minutes, seconds and milliseconds: 3723045 becomes 01:02:03.045. The hours
    // are not wrapped at 24.
    const int64_t elapsed = ct_elapsed_msec();
    (void)_ui_trail_printf_comment("%s: %s %02d:%02d:%02d.%03d%s", "USAGE_INFO", kUsageWords[kind],
                                   static_cast<int>(elapsed / 3600000), static_cast<int>(elapsed / 60000 % 60),
                                   static_cast<int>(elapsed / 1000 % 60), static_cast<int>(elapsed % 1000),
                                   suffix.c_str());
    return 1;
}

// ---- Switches and settings ---------------------------------------------------------------

int _ui_trail_set_output_enabled(int on)
{
    output_state& s = output();
    const int previous = s.output_switch;
    if (_ui_krn_ghost_recording() != 0)
        s.output_switch = 1;
    else if (_ui_ghost_playback() != 0)
        s.output_switch = 0;
    else
        s.output_switch = on;
    return previous;
}

// Asks the general switch, then the device, then the component. Each can only switch output off,
// by an attribute with the value 0; an attribute that is absent changes nothing. Without a
// component the general switch alone decides.
int _ui_trail_output_enabled(db_handle component)
{
    if (output().output_switch == 0)
        return 0;
    if (component == DB_HANDLE_ERROR || component == 0)
        return 1;
    const db_handle device = _ui_krn_get_device(component);
    if (device != DB_HANDLE_ERROR && krn_has_attr(device, kAttrTrailOutput) != 0 &&
        _ui_attr_retrieve_int(device, kAttrTrailOutput) == 0)
        return 0;
    if (device != component && krn_has_attr(component, kAttrTrailOutput) != 0 &&
        _ui_attr_retrieve_int(component, kAttrTrailOutput) == 0)
        return 0;
    return 1;
}

// Whether commands are written to the trail. The general output switch is not looked at here, so a
// caller that depends on it has to test it as well.
int _ui_trail_cmd_output_enabled(db_handle component)
{
    output_state& s = output();
    if (s.cmd_output < 0) {
        const char* value = _ui_getenv_hidden(COMMANDS_SETTING);
        // Only the word "false", in any case, switches commands off; a missing setting or any
        // other value leaves them on. A call to _ui_trail_set_cmd_output before this point means
        // the setting is not read at all.
        s.cmd_output = value != nullptr && is_false(value) ? 0 : 1;
    }
    if (s.cmd_output == 0)
        return 0;
    if (component != DB_HANDLE_ERROR && component != 0 && krn_has_attr(component, kAttrCmdTrailOutput) != 0 &&
        _ui_attr_retrieve_int(component, kAttrCmdTrailOutput) == 0)
        return 0;
    return get_always_push_actions() == 0 && _ui_krn_ghost_recording() == 0 ? 1 : 0;
}

void _ui_trail_set_cmd_output(int on)
{
    output().cmd_output = on != 0 ? 1 : 0;
}

int32_t _ui_trail_get_comment_char()
{
    return output().comment_char;
}

void _ui_trail_set_comment_char(int32_t character)
{
    output().comment_char = character;
}

int32_t _ui_trail_get_line_end_char()
{
    return output().line_end_char;
}

void _ui_trail_set_line_end_char(int32_t character)
{
    output().line_end_char = character;
}

int _ui_trail_set_mapkey_recording(int on)
{
    const int previous = output().mapkey_recording;
    output().mapkey_recording = on;
    return previous;
}

// Only stores the name; the file is opened when the first text is written. Null or an empty name
// gives -1 and keeps the earlier name.
int _ui_trail_set_output_file(const char* name)
{
    if (name == nullptr || name[0] == 0) {
        uimsg_error(UIMSG_APPLICATION, "NULL filename given for UI_trail_output_file_Attr");
        return -1;
    }
    output().file_name = name;
    return 0;
}

// Returns null while no name is known. The pointer belongs to the state and holds only until the
// name is changed or the state is reset.
const char* _ui_trail_get_output_file()
{
    const output_state& s = output();
    return s.file_name.empty() ? nullptr : s.file_name.c_str();
}

int _ui_trail_output_start(const char* application)
{
    output_state& s = output();
    // Set first, so that a text written from now on goes straight out and does not join the early
    // ones. Passing the switch its own value then lets a ghost session override it before the
    // early texts are dealt with.
    s.started = 1;
    (void)_ui_trail_set_output_enabled(s.output_switch);
    std::vector<std::u16string> early;
    // The early texts are taken out of the state before any is written. If output is off, they are
    // dropped with the local list.
    early.swap(s.early);
    if (s.output_switch != 0) {
        // The name must be stored before the first early text is written, since that text triggers
        // the header and, if no file name was set, the name of the trail. It is cut to 259
        // characters.
        s.application = std::string(application != nullptr ? application : "").substr(0, kNamePlaces - 1);
        for (const std::u16string& text : early)
            output_hook(text.c_str());
    }
    _tc_set_status_func(_ui_trail_step_status);
    return 0;
}

// ---- Fixers -----------------------------------------------------------------------------

int _ui_trail_add_input_fixer(UiTrailNameFixerFn* fixer)
{
    return add_fixer(output().input_fixers, fixer, "_ui_trail_add_input_fixer", false);
}

// This fixer and the context output fixer are the two that are not added during a ghost recording;
// the mapkey output fixer is.
int _ui_trail_add_output_fixer(UiTrailNameFixerFn* fixer)
{
    return add_fixer(output().output_fixers, fixer, "_ui_trail_add_output_fixer", true);
}

int _ui_trail_add_mapkey_input_fixer(UiMapkeyFixerFn* fixer)
{
    return add_fixer(output().mapkey_input_fixers, fixer, "_ui_trail_add_mapkey_input_fixer", false);
}

int _ui_trail_add_mapkey_output_fixer(UiMapkeyFixerFn* fixer)
{
    return add_fixer(output().mapkey_output_fixers, fixer, "_ui_trail_add_mapkey_output_fixer", false);
}

int _ui_trail_add_context_input_fixer(UiContextFixerFn* fixer)
{
    return add_fixer(output().context_input_fixers, fixer, "_ui_trail_add_context_input_fixer", false);
}

int _ui_trail_add_context_output_fixer(UiContextFixerFn* fixer)
{
    return add_fixer(output().context_output_fixers, fixer, "_ui_trail_add_context_output_fixer", true);
}

int _ui_trail_fix_input_name(const char* name, char* buffer)
{
    return ask_name_fixers(output().input_fixers, name, buffer);
}

int _ui_trail_fix_output_name(const char* name, char* buffer)
{
    return ask_name_fixers(output().output_fixers, name, buffer);
}

int _ui_trail_fix_mapkey_input(const char* device, char* device_buffer, const char* component,
                               char* component_buffer)
{
    // Both buffers are emptied before each fixer, so the caller does not see what a fixer wrote
    // before declining. A result of 1 with an empty buffer can thus mean that this name was left
    // alone.
    for (UiMapkeyFixerFn* fixer : output().mapkey_input_fixers) {
        device_buffer[0] = 0;
        component_buffer[0] = 0;
        if (fixer(device, device_buffer, component, component_buffer) != 0)
            return 1;
    }
    return 0;
}

char* _ui_trail_fix_context_input(const char* context)
{
    return ask_context_fixers(output().context_input_fixers, context);
}

char* _ui_trail_fix_context_output(const char* context)
{
    return ask_context_fixers(output().context_output_fixers, context);
}

// ---- The class-action registry --------------------------------------------------------------

int _ui_trail_register_class_action(int32_t class_id, int32_t action, int32_t count, const int32_t* attributes)
{
    static const char* const caller = "_ui_trail_register_class_action";
    if (attributes == nullptr || count < 1 || count > TRAIL_CLASS_ACTION_LIMIT) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: invalid number of attributes", caller);
        return -1;
    }
    std::vector<int32_t> ids(attributes, attributes + count);
    auto it = find_entry(class_id, action);
    if (entry_is(it, class_id, action)) {
        if (it->attributes == ids)
            return 0;
        uimsg_error(UIMSG_UI_INTERNAL, "%s: class and action already registered", caller);
        return -1;
    }
    // The place found above is still valid, since nothing has changed the registry in between, and
    // inserting there keeps it sorted.
    registry().insert(it, class_action{class_id, action, std::move(ids)});
    return 0;
}

// Adds one attribute to the end of a list, making the list if it does not exist yet. An attribute
// already in the list gives 0 and keeps its place; a full list gives -1.
int _ui_trail_register_class_action_attr(int32_t class_id, int32_t action, int32_t attribute)
{
    auto it = find_entry(class_id, action);
    if (!entry_is(it, class_id, action))
        return _ui_trail_register_class_action(class_id, action, 1, &attribute);
    if (std::find(it->attributes.begin(), it->attributes.end(), attribute) != it->attributes.end())
        return 0;
    if (static_cast<int32_t>(it->attributes.size()) >= TRAIL_CLASS_ACTION_LIMIT) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: invalid number of attributes", "_ui_trail_register_class_action_attr");
        return -1;
    }
    it->attributes.push_back(attribute);
    return 0;
}

// Returns the number of attributes and, if asked, where they are. The pointer leads into the
// registry, so it must not be kept across a later registration. An unknown pair gives 0 and null.
int32_t _ui_trail_find_class_action(int32_t class_id, int32_t action, const int32_t** attributes)
{
    auto it = find_entry(class_id, action);
    if (!entry_is(it, class_id, action)) {
        if (attributes != nullptr)
            *attributes = nullptr;
        return 0;
    }
    if (attributes != nullptr)
        *attributes = it->attributes.data();
    return static_cast<int32_t>(it->attributes.size());
}

void _ui_trail_output_reset()
{
    // Sets every switch, name and decided setting back to its start and forgets the fixers and any
    // early texts. The registered class actions stay, and an open output trail is not closed here.
    output() = output_state{};
}

} // namespace uitrl
