// This module implements the recording side of ghost sessions: the option
// words, the hook table's recording functions, the record lines with their
// values, the copies of the files the toolkit read, the deferred Begin
// records and the copy of the trail text.
#include "ui/trails/trl_ghost.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "coretools/files/dka.h"
#include "coretools/files/dka_io.h"
#include "coretools/paths/qor_filenames.h"
#include "coretools/services/ct_strdup.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_image_info.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"
#include "ui/trails/internal/trl_ghost_signatures.h"
#include "ui/trails/trl_codec.h"
#include "ui/trails/trl_output.h"
#include "zarevud/rtlcore/memmgr.h"

namespace uitrl {

namespace {

// This setting only has to exist: _ui_ghost_word_on tests it against null and does not look at its
// value. Without it the option words stay empty and each test for a word answers 0, so nothing is
// recorded.
constexpr ui_hidden_name SESSION_SETTING = ui_hide_name("UI_GHOST_SESSION");
constexpr ui_hidden_name WORDS_SETTING = ui_hide_name("UI_GHOST_OPTIONS");
constexpr ui_hidden_name DIRECTORY_SETTING = ui_hide_name("UI_GHOST_DIRECTORY");
// The option text is cut to this many characters before it is searched, so a word that crosses the
// limit is not found.
constexpr size_t kWordsLimit = 255;

// A Begin is Pending from record_begin until another record has to be written inside its bracket;
// write_pending_begins then turns it to Written. Only a Written Begin gets an End record.
enum class Begin { Pending, Written };

// One open callback bracket. The names are taken when the bracket opens, so the Begin and End
// records carry the same texts even if the component's names can no longer be asked for at the
// end. The handle and the action serve to match the End with its Begin.
struct pending_begin {
    Begin kind;
    std::string device;
    std::string component;
    db_handle handle;
    int32_t action;
};

// One file already copied into the session. Name, type and size together decide whether a later
// file is the same one; copy is the name of the ghost file without its directory.
struct recorded_file {
    std::string name;
    std::string type;
    uint32_t size;
    std::string copy;
};

// The whole state of a ghost session. The options, the recording switch and the directory are each
// decided at first use and then kept, with 0 or -1 meaning undecided, so later changes to the
// environment have no effect until _ui_ghost_reset.
struct ghost_state {
    int words_decided = 0;
    std::string words;
    int recording = -1;
    int directory_decided = 0;
    std::string directory;
    // Kept sorted by name, type, size and copy. Its length also gives the number of the next ghost
    // file.
    std::vector<recorded_file> files;
    // Used as a stack: the innermost open bracket is at the back.
    std::vector<pending_begin> begins;
    // Owned here and closed by _ui_ghost_reset. It stays null when the file could not be made.
    dka* trail_copy = nullptr;
    int trail_copy_tried = 0;
};

ghost_state& ghost()
{
    static ghost_state s;
    return s;
}

std::string narrow(const char16_t* text)
{
    if (text == nullptr)
        return {};
    // The converted text is a separate allocation, so it is copied into the string and released
    // before returning. A failed conversion gives an empty text.
    char* converted = wstostr_dup(text);
    std::string out = converted != nullptr ? converted : "";
    freemem(converted);
    return out;
}

const char* or_empty(const char* text)
{
    return text != nullptr ? text : "";
}

// ---- Record lines --------------------------------------------------------------------------

int put_text(const std::string& text)
{
    return ghost_put_text(text.c_str());
}

// Starts a line such as "~ GhostModify". The raw line writer answers -1 while trail output is
// switched off, which makes the record functions give up before they write a value.
int head(const char16_t* kind)
{
    const std::u16string line = std::u16string(u"~ Ghost") + kind;
    return _ui_trail_write_raw_line(line.c_str());
}

void write_pending_begins();

// The head of a record, the pending Begins written before it (except for
// the Begin and End records themselves).
int open_record(const char16_t* kind, bool flushes = true)
{
    // Begins that are still pending belong in front of this record, because it happened inside
    // their brackets. A Begin or End passes false; for a Begin, flushing here would lead back into
    // the loop that is writing it.
    if (flushes)
        write_pending_begins();
    return head(kind);
}

int close_record()
{
    return _ui_trail_end_line();
}

std::string action_name(int32_t action)
{
    return or_empty(_ui_krn_action_name(action));
}

// Writes the common form of Begin, End and Perform: device, component, action name, action number.
// The results of the values are dropped so that a line once opened also gets its end; success is
// judged by the closing of the line.
int write_action_record(const char16_t* kind, const std::string& device, const std::string& component,
                        int32_t action, bool flushes)
{
    if (open_record(kind, flushes) != 0)
        return -1;
    (void)put_text(device);
    (void)put_text(component);
    (void)put_text(action_name(action));
    (void)ghost_put_int(action);
    return close_record() == 0 ? 0 : -1;
}

void write_pending_begins()
{
    // Goes from the outermost bracket to the innermost, so the Begin lines come out in the order
    // in which the brackets were opened.
    for (pending_begin& entry : ghost().begins) {
        if (entry.kind != Begin::Pending)
            continue;
        // Marked before the write, so that a flush reached from within the write would pass over
        // this entry.
        entry.kind = Begin::Written;
        (void)write_action_record(u"Begin", entry.device, entry.component, entry.action, false);
    }
}

// The actions whose callbacks are bracketed by Begin and End or recorded as Perform. Recording and
// playback both use this test, so an action added here takes effect in both.
bool in_action_set(int32_t action)
{
    switch (action) {
    case UI_ACTION_RESIZE:
    case UI_ACTION_DESTROY_NOTIFY:
    case UI_ACTION_PRE_MANAGE_NOTIFY:
    case UI_ACTION_POST_MANAGE_NOTIFY:
    case UI_ACTION_CHILD_RESIZE:
    case UI_ACTION_INSTANTIATE_NOTIFY:
    case UI_ACTION_COMMAND_INITIALIZE:
        return true;
    default:
        return false;
    }
}

// Gives an empty text when the component has no device or the device has no name, which keeps the
// number of values in a record the same.
std::string device_name_of(db_handle component)
{
    const db_handle device = _ui_krn_get_device(component);
    return or_empty(device != DB_HANDLE_ERROR ? _ui_krn_get_name(device) : nullptr);
}

// ---- Files --------------------------------------------------------------------------------

// Makes a ghost file as a new file: its fixed name may reach a link to a
// file elsewhere or a pipe, which are left alone and reported.
dka* open_ghost_file(const std::string& path, const char* mode)
{
    const std::string guarded = std::string(mode) + DKA_MODE_NEW_FILE;
    dka* file = dka_fopen_path(path.c_str(), guarded.c_str(), DKA_VERSION_AS_NAMED);
    if (file == nullptr)
        uimsg_error(UIMSG_UI_INTERNAL, "Could not create the ghost file '%s'", path.c_str());
    return file;
}

// Copies the bytes of a file into a numbered ghost file and writes a File record that ties the
// original name and type to the copy. Returns 0 both for a new copy and for a file already copied,
// and -1 for empty data or a failed write.
int record_copy(const std::string& name, const std::string& type, const void* data, uint32_t size)
{
    ghost_state& s = ghost();
    if (size == 0 || data == nullptr)
        return -1;
    // A repeated file is known by name, type and size, without comparing the bytes. It gets no
    // second copy and no second File record.
    for (const recorded_file& entry : s.files) {
        if (entry.name == name && entry.type == type && entry.size == size)
            return 0;
    }
    // The number is one more than the files listed so far: with two files listed and the type
    // ".res" the name is "ghost000003.res". A type longer than 15 characters is left off, which
    // keeps the name well within the buffer.
    char copy[64];
    (void)std::snprintf(copy, sizeof copy, "ghost%06d%s", static_cast<int>(s.files.size() + 1),
                        type.size() <= 15 ? type.c_str() : "");
    const std::string path = _ui_ghost_file_path(copy);
    dka* file = open_ghost_file(path, "wb");
    if (file == nullptr)
        return -1;
    const int32_t written = dka_write_file(file, static_cast<int32_t>(size), static_cast<const char*>(data));
    (void)dka_close(file);
    (void)dka_free_qor_file(&file);
    // The file has been closed and its object released before this test, so a failed write leaves
    // nothing open. It is not listed either, so the same file can be tried again.
    if (written != 0)
        return -1;
    const recorded_file entry{name, type, size, copy};
    const auto key = [](const recorded_file& f) { return std::tie(f.name, f.type, f.size, f.copy); };
    // The insertion point keeps the list sorted. The key holds references into the entries
    // compared, so no strings are copied during the search.
    const auto at = std::upper_bound(s.files.begin(), s.files.end(), entry,
                                     [&](const recorded_file& a, const recorded_file& b) { return key(a) < key(b); });
    s.files.insert(at, entry);
    // The File record follows the finished copy, so the trail does not name a copy that was not
    // written in full.
    if (open_record(u"File") != 0)
        return -1;
    (void)put_text(name);
    (void)put_text(type);
    (void)put_text(copy);
    return close_record() == 0 ? 0 : -1;
}

// The first argument of the hook is the address of a ui_ghost_file. A library file brings its
// bytes in memory; another file is read again from its path here.
int record_found_file(intptr_t first, bool library)
{
    const auto* found = reinterpret_cast<const ui_ghost_file*>(first);
    if (found == nullptr)
        return -1;
    std::string type = narrow(found->type);
    if (library) {
        // A library file of type ".res" is listed and copied under ".crc"; other types stay as
        // they are.
        if (type == ".res")
            type = ".crc";
        return record_copy(narrow(found->name), type, found->data, found->size);
    }
    char* bytes = nullptr;
    int32_t length = 0;
    if (found->path == nullptr ||
        dka_read_whole_file_wpath(found->path, "rb", DKA_VERSION_AS_NAMED, &bytes, &length, nullptr) != 0)
        return -1;
    // A negative length becomes 0, which record_copy refuses. The bytes can be released right
    // after the call because record_copy has written them out and keeps only the names and the
    // size.
    const int result = record_copy(narrow(found->name), type, bytes, static_cast<uint32_t>(std::max(0, length)));
    freemem(bytes);
    return result;
}

// ---- Values by attribute ------------------------------------------------------------------

// The value of an attribute as the kernel hands it over (a scalar in the
// pointer, a double by address, texts and arrays by pointer). 0, or -1 for
// a type that is not written.
int put_attribute_value(int32_t attribute, const void* data, int32_t count)
{
    int32_t type = 0;
    if (_ui_krn_attr_type(attribute, &type) != 0 || type == 0)
        return -1;
    // Arrays are tested first, because their type is an element type combined with the array bit
    // and would match no case of the switch below. Only arrays use the count.
    if ((type & UI_TRL_ARRAY) != 0)
        return _ui_trail_write_value_by_type(count, data, type, 0, -1);
    switch (type) {
    case UI_TRL_DOUBLE:
        return data != nullptr ? ghost_put_double(*static_cast<const double*>(data)) : -1;
    case UI_TRL_STRING:
        return put_text(or_empty(static_cast<const char*>(data)));
    case UI_TRL_WSTRING:
        return ghost_put_wide(static_cast<const char16_t*>(data));
    case UI_TRL_INT:
    case UI_TRL_BOOLEAN:
    case UI_TRL_BYTE:
    case UI_TRL_SHORT:
        // A scalar is carried in the pointer itself, so the pointer is turned back into a number
        // and not followed.
        return ghost_put_int(static_cast<int32_t>(reinterpret_cast<intptr_t>(data)));
    default:
        return -1;
    }
}

// Records an attribute change as device, component, attribute name, attribute number and value.
// Sub-components, attributes not valid for the component and types that cannot be written give -1.
int record_modify(db_handle component, int32_t attribute, const void* data, int32_t count)
{
    if (_ui_krn_is_sub_component(component) != 0 || _ui_krn_appl_attr_is_valid(component, attribute) == 0)
        return -1;
    // The type is tested before the record is opened. A refusal after that point would leave a
    // line without its value and would already have written out the pending Begins.
    int32_t type = 0;
    if (_ui_krn_attr_type(attribute, &type) != 0 || type == 0 || !ghost_value_type_recorded(type))
        return -1;
    if (open_record(u"Modify") != 0)
        return -1;
    (void)put_text(device_name_of(component));
    (void)put_text(or_empty(_ui_krn_get_name(component)));
    (void)put_text(or_empty(_ui_krn_attr_name(component, attribute)));
    (void)ghost_put_int(attribute);
    (void)put_attribute_value(attribute, data, count);
    return close_record() == 0 ? 0 : -1;
}

// For the first group of attributes the value is the number itself; for 4045 it is the address of
// a text, with null written as an empty text. Other attributes are not recorded.
int record_global_modify(int32_t attribute, intptr_t value)
{
    switch (attribute) {
    case 4009:
    case 4029:
    case 4030:
    case 4033:
    case 4040:
    case 4056:
        if (open_record(u"GlobalModify") != 0)
            return -1;
        (void)ghost_put_int(attribute);
        (void)ghost_put_int(static_cast<int32_t>(value));
        return close_record() == 0 ? 0 : -1;
    case 4045:
        if (open_record(u"GlobalModify") != 0)
            return -1;
        (void)ghost_put_int(attribute);
        (void)put_text(or_empty(reinterpret_cast<const char*>(value)));
        return close_record() == 0 ? 0 : -1;
    default:
        return -1;
    }
}

// Records an operation with its arguments, laid out by the signature row found for it. An
// operation without a row gives -1 before anything is written. A global operation has no
// component, so the sub-component test and the two names are left out.
int record_execute(db_handle component, int32_t operation, const ui_attr_slot* arguments, bool global)
{
    if (!global && _ui_krn_is_sub_component(component) != 0)
        return -1;
    const ghost_signature* row =
        global ? _ui_ghost_global_signature(operation)
               : _ui_ghost_signature(operation, _ui_krn_get_class_id(component) & KRN_CLASS_ID_MASK);
    if (row == nullptr)
        return -1;
    if (open_record(global ? u"GlobalExecute" : u"Execute") != 0)
        return -1;
    if (!global) {
        (void)put_text(device_name_of(component));
        (void)put_text(or_empty(_ui_krn_get_name(component)));
    }
    (void)put_text(row->name);
    (void)ghost_put_int(operation);
    // The argument writer moves the cursor as it reads, so it gets a local one and the caller's
    // position stays where it was.
    const ui_attr_slot* cursor = arguments;
    (void)_ui_ghost_write_arguments(component, row->types, &cursor);
    return close_record() == 0 ? 0 : -1;
}

// ---- Begin, End and Perform ------------------------------------------------------------------

int record_begin(db_handle component, int32_t action)
{
    if (_ui_krn_is_sub_component(component) != 0 || !in_action_set(action))
        return -1;
    ghost().begins.push_back(
        {Begin::Pending, device_name_of(component), or_empty(_ui_krn_get_name(component)), component, action});
    return 0;
}

int record_end(db_handle component, int32_t action)
{
    std::vector<pending_begin>& begins = ghost().begins;
    // Brackets must close in reverse order of opening. An End that does not match the innermost
    // Begin gives -1 and leaves the stack as it is, which also covers an End whose Begin was
    // refused.
    if (begins.empty() || begins.back().handle != component || begins.back().action != action)
        return -1;
    // Taken as a copy, because pop_back destroys the entry and its texts are still needed for the
    // End record.
    const pending_begin top = begins.back();
    begins.pop_back();
    // A bracket in which nothing was recorded vanishes without a line.
    if (top.kind != Begin::Written)
        return 0;
    // No flush is needed: the pass that wrote this Begin also wrote those opened before it, and
    // those opened after it are already closed.
    return write_action_record(u"End", top.device, top.component, top.action, false);
}

int record_perform(db_handle component, int32_t action)
{
    if (_ui_krn_is_sub_component(component) != 0 || !in_action_set(action))
        return -1;
    return write_action_record(u"Perform", device_name_of(component), or_empty(_ui_krn_get_name(component)), action,
                               true);
}

// ---- Devices ----------------------------------------------------------------------------------

int record_device(const char16_t* kind, const char* device)
{
    if (open_record(kind) != 0)
        return -1;
    (void)put_text(or_empty(device));
    return close_record() == 0 ? 0 : -1;
}

int record_create(const char* device, const char* resource)
{
    if (open_record(u"Create") != 0)
        return -1;
    (void)put_text(or_empty(device));
    (void)put_text(or_empty(resource));
    return close_record() == 0 ? 0 : -1;
}

// ---- The trail copy ----------------------------------------------------------------------------

int copy_trail_text(const char16_t* text)
{
    ghost_state& s = ghost();
    if (_ui_ghost_word_on("trail") == 0 || text == nullptr)
        return -1;
    // One attempt only. If the file cannot be made, later texts return -1 without trying, and
    // reporting the failure, again.
    if (s.trail_copy_tried == 0) {
        s.trail_copy_tried = 1;
        const std::string path = _ui_ghost_file_path("ghost.txt");
        // Bytes as written: a text stream would put a byte-order mark first.
        s.trail_copy = open_ghost_file(path, "w+b");
        // With the comment character '!' the first line of the copy is "!UI Ghost Session".
        if (s.trail_copy != nullptr) {
            (void)dka_set_unbuffered(s.trail_copy);
            char header[64];
            (void)std::snprintf(header, sizeof header, "%cUI %s Session\n",
                                static_cast<char>(_ui_trail_get_comment_char()), "Ghost");
            (void)dka_fputs(s.trail_copy, header);
        }
    }
    if (s.trail_copy == nullptr)
        return -1;
    return dka_fputs(s.trail_copy, narrow(text).c_str()) == 0 ? 0 : -1;
}

} // namespace

// Tests whether the lower-cased option text contains the word anywhere, so the word must be given
// in lower case. With the options "Record,Trail" the text becomes "record,trail", and both "rec"
// and "trail" answer 1.
int _ui_ghost_word_on(const char* word)
{
    ghost_state& s = ghost();
    if (s.words_decided == 0) {
        s.words_decided = 1;
        if (_ui_getenv_hidden(SESSION_SETTING) != nullptr) {
            const char* value = _ui_getenv_hidden(WORDS_SETTING);
            s.words = std::string(or_empty(value)).substr(0, kWordsLimit);
            // The cast to unsigned char is needed because tolower is undefined for negative values
            // other than EOF.
            for (char& c : s.words)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return word != nullptr && !s.words.empty() && s.words.find(word) != std::string::npos ? 1 : 0;
}

int _ui_ghost_recording()
{
    ghost_state& s = ghost();
    if (s.recording < 0) {
        // Playback wins: options that contain both "rec" and "play" do not record. The answer is
        // stored, so the message appears once per session.
        s.recording = _ui_ghost_word_on("rec") != 0 && _ui_ghost_word_on("play") == 0 ? 1 : 0;
        if (s.recording != 0)
            uimsg_info(UIMSG_UI_INTERNAL, "Using ghost session recording");
    }
    return s.recording;
}

std::string _ui_ghost_file_path(const std::string& name)
{
    ghost_state& s = ghost();
    if (s.directory_decided == 0) {
        s.directory_decided = 1;
        const char* directory = _ui_getenv_hidden(DIRECTORY_SETTING);
        // A directory is taken only if it exists at this moment. Otherwise ghost files get their
        // bare name and land in the current directory.
        if (directory != nullptr && directory[0] != 0 && qor_path_is_dir_str(directory) != 0)
            s.directory = directory;
    }
    if (s.directory.empty())
        return name;
    // Adds a separator only where one is missing: "out" and "out/" both give "out/ghost.txt".
    const char last = s.directory.back();
    return s.directory + (last == '/' || last == '\\' ? "" : "/") + name;
}

// The entry point for ghost events. What first and second hold depends on the event: a number, a
// text or the address of a structure or argument list. Returns 0 when the event was recorded or
// noted and -1 when it was not; in playback the result comes from the live Begin and End
// functions.
int _ui_ghost_hook(int32_t event, db_handle component, intptr_t first, intptr_t second, int32_t count)
{
    if (_ui_ghost_recording() == 0) {
        // Playing back, only the callback brackets have live functions.
        if (_ui_ghost_playback() == 0 || !in_action_set(static_cast<int32_t>(first)))
            return -1;
        if (event == GHOST_BEGIN)
            return _ui_ghost_live_begin(component, static_cast<int32_t>(first));
        return event == GHOST_END ? _ui_ghost_live_end(component, static_cast<int32_t>(first)) : -1;
    }
    switch (event) {
    case GHOST_FILE:
    case GHOST_LIBRARY_FILE:
        return record_found_file(first, event == GHOST_LIBRARY_FILE);
    case GHOST_CREATE:
        return record_create(reinterpret_cast<const char*>(first), reinterpret_cast<const char*>(second));
    case GHOST_CREATE_FROM_STRING: {
        const auto* resource = reinterpret_cast<const char*>(first);
        const auto* text = reinterpret_cast<const char*>(second);
        // The text has no file behind it, so it is stored as a ".res" copy under the resource
        // name. Its File record thus stands before the Create record that uses the resource. The
        // device name comes from the component here.
        if (text != nullptr)
            (void)record_copy(or_empty(resource), ".res", text, static_cast<uint32_t>(std::char_traits<char>::length(text)));
        return record_create(_ui_krn_get_name(component), resource);
    }
    case GHOST_DESTROY:
        return record_device(u"Destroy", reinterpret_cast<const char*>(first));
    case GHOST_MANAGE:
        return record_device(u"Manage", reinterpret_cast<const char*>(first));
    case GHOST_UNMANAGE:
        return record_device(u"Unmanage", reinterpret_cast<const char*>(first));
    case GHOST_ACTIVATE:
        // Activating a device that is not yet managed is recorded as two steps, Manage and then
        // Activate.
        if (component != DB_HANDLE_ERROR && _ui_krn_is_managed(component) == 0)
            (void)record_device(u"Manage", reinterpret_cast<const char*>(first));
        return record_device(u"Activate", reinterpret_cast<const char*>(first));
    case GHOST_EXIT:
        return record_device(u"Exit", reinterpret_cast<const char*>(first));
    case GHOST_MODIFY:
        return record_modify(component, static_cast<int32_t>(first), reinterpret_cast<const void*>(second), count);
    case GHOST_EXECUTE: {
        // Here the argument is the address of the caller's cursor, while the global form below
        // passes the argument list directly.
        const auto* cursor = reinterpret_cast<const ui_attr_slot* const*>(second);
        return record_execute(component, static_cast<int32_t>(first), cursor != nullptr ? *cursor : nullptr, false);
    }
    case GHOST_GLOBAL_MODIFY:
        return record_global_modify(static_cast<int32_t>(first), second);
    case GHOST_GLOBAL_EXECUTE:
        return record_execute(DB_HANDLE_ERROR, static_cast<int32_t>(first),
                              reinterpret_cast<const ui_attr_slot*>(second), true);
    case GHOST_BEGIN:
        return record_begin(component, static_cast<int32_t>(first));
    case GHOST_END:
        return record_end(component, static_cast<int32_t>(first));
    case GHOST_PERFORM:
        return record_perform(component, static_cast<int32_t>(first));
    case GHOST_TRAIL:
        return copy_trail_text(reinterpret_cast<const char16_t*>(first));
    default:
        return -1;
    }
}

void _ui_ghost_reset()
{
    ghost_state& s = ghost();
    // The copy must be closed first, because the assignment below overwrites the only pointer to
    // it. After the reset, the options and the directory are read anew at the next use.
    if (s.trail_copy != nullptr) {
        (void)dka_close(s.trail_copy);
        (void)dka_free_qor_file(&s.trail_copy);
    }
    s = ghost_state{};
}

} // namespace uitrl
