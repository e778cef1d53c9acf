// The file selection dialog: its definition, the call that runs it and
// the callbacks that move through folders, filter by type and accept.
#include "ui/dialogs/dlg_file_select.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "coretools/files/dka.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/paths/qor_search.h"
#include "coretools/services/ct_mbconv.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/dialogs/dlg_fsel_lists.h"
#include "ui/dialogs/dlg_message.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/loop/loop_api.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Runs two modal choosers, one for files and one for directories, each built once from a text
// definition and reused by later calls. A call keeps its state in a local structure, hands its
// address to the callbacks, fills the lists and then activates the dialog, which returns when a
// callback exits it. Callbacks move a shared directory object and refresh the lists from it; the
// accepting one resolves the typed name, asks what the flags demand and stores the result. That
// result, still null after a cancel, is what the caller gets, and the process's current directory
// may follow the chosen one.
enum : int32_t {
    FSD_ATTR_BITMAP = 1,
    FSD_ATTR_LABEL = 2,
    FSD_ATTR_VISIBLE = 3,
    FSD_ATTR_SELECTION_POLICY = 10,
    FSD_ATTR_VALUE = 15,
    FSD_ATTR_FOCUS = 29,
    FSD_ATTR_NAMES = 67,
    FSD_ATTR_LABELS = 68,
    FSD_ATTR_SELECTED_NAMES = 72,
    FSD_ATTR_ITEM_IMAGE = 87,
    FSD_ATTR_TOKEN_START = 182,
    FSD_ATTR_TOKEN_END = 183,
    FSD_ATTR_DEFAULT_BUTTON = 234,
    FSD_ATTR_STRING = 250,
    FSD_OP_SET_SELECTION = 2049,
    FSD_GLOBAL_ACTION_DEVICE = 4003,
    FSD_GLOBAL_ACTION_COMPONENT = 4004,
    FSD_GLOBAL_CREATE_TRANSLATION = 6048,
};

// The exit codes aren't read by the calling functions here; they tell acceptance from cancelling
// by whether a result was stored.
enum : int32_t {
    FSD_SINGLE_SELECT = 1,
    FSD_CANCELLED = -1,
    FSD_ACCEPTED = 0,
};

// The texts of the selection dialogs and the messages that translate them.
constexpr const char* kTexts[] = {
    "OK",
    "Cancel",
    "Open File",
    "List Files of &Type:",
    "File &Name:",
    "&Path:",
    "Dri&ves:",
    "&Directories:",
    "&Folders:",
    "%0w\nFile not found.\nPlease verify the correct file name was given",
    "Cannot find the file %0w.\nDo you want to create a new file ?",
    "%0w already exists.\nDo you want to replace it ?",
    "%0w\nDirectory not found.\nPlease verify the correct path was given",
    "Cannot find the directory %0w.\nDo you want to create a new directory ?",
    "%0w is not a directory",
    "Choose Directory",
};
// Paired with kTexts by position: index 2 is "Open File" and 0x114400a. Insert or move entries in
// both tables together.
constexpr uint32_t kTextMessages[] = {
    0x1144006, 0x1144008, 0x114400a, 0x114400b, 0x114400c, 0x1144099, 0x114400d, 0x114400e,
    0x114409a, 0x114400f, 0x1144010, 0x1144011, 0x1144012, 0x1144013, 0x1144014, 0x1144015,
};
// Catches a differing number of entries, but not a differing order.
static_assert(std::size(kTexts) == std::size(kTextMessages));

// These repeat numbers from the table above for texts that the code looks up itself, when it sets
// a title or asks a question.
constexpr int32_t kOpenFileMessage = 0x114400a;
constexpr int32_t kNotFoundMessage = 0x114400f;
constexpr int32_t kCreateMessage = 0x1144010;
constexpr int32_t kReplaceMessage = 0x1144011;
constexpr int32_t kDirNotFoundMessage = 0x1144012;
constexpr int32_t kDirCreateMessage = 0x1144013;
constexpr int32_t kNotADirMessage = 0x1144014;
constexpr int32_t kChooseDirMessage = 0x1144015;

// Already quoted and separated by spaces, because the strings are pasted into the dialog
// definitions. The names and the images below pair up by position, so the third name, cdrom, gets
// the third image.
constexpr const char* kDeviceSymbolNames =
    "\"floppy\" \"fixed\" \"cdrom\" \"remote\" \"memory\" \"removable\" \"floppy525\"";
constexpr const char* kDeviceSymbolImages =
    "\"UI floppy device image\" \"UI fixed device image\" \"UI cdrom device image\" \"UI remote device image\" "
    "\"UI memory device image\" \"UI removable device image\" \"UI floppy 5.25 device image\"";

// The per-call state the accepting callback reaches.
struct FileDialogCall {
    // Where the dialog currently stands. It is allocated and freed by the calling function;
    // callbacks change its content but not the pointer, which they were handed directly.
    dka* directory;
    // Null until a file is accepted, then a getmem block that passes to the caller.
    char* result;
    const char* search_list;
    int32_t flags;
    // Zero unless both the patterns and the descriptions were given, so code that loops up to this
    // count may index both arrays.
    int32_t type_count;
    const char* const* patterns;
    const char16_t* const* descriptions;
    // The pattern list now in force, with patterns joined by commas. Callbacks hold the address of
    // this buffer, so a new filter must be written into it in place.
    char filter[UI_FSEL_PATH_MAX];
};

// Set only after the dialog was created, so a failed creation is tried again at the next call.
bool s_fsd_built = false;

// An empty translation counts as a missing one, so a title or a question doesn't come out blank.
const char16_t* fsd_message_or(int32_t message, const char16_t* built_in)
{
    const char16_t* text = _ui_krn_text_of_message(message);
    return text != nullptr && text[0] != 0 ? text : built_in;
}

// The target must hold UI_FSEL_PATH_MAX characters. Longer text is cut to fit, and null becomes an
// empty string. It also serves as the general bounded copy for names picked from lists.
void fsd_copy_filter(char* filter, const char* text)
{
    (void)std::snprintf(filter, UI_FSEL_PATH_MAX, "%s", text != nullptr ? text : "");
}

// Redraws the file dialog from the directory object: the drive, the files that pass the filter,
// the folders and the path label. Call it after each change of directory or filter, since the
// lists don't follow by themselves.
void fsd_refresh(dka* directory, const char* filter)
{
    (void)ui_set_cursor("UI busy cursor image");
    char drive[UI_FSEL_PATH_MAX];
    char path[UI_FSEL_PATH_MAX];
    // If the directory can't be split into drive and path, the lists keep showing what they held
    // before.
    if (_ui_fsel_normalize_dir(directory, drive, path) != 0)
        return;
    _ui_fsel_show_drive(UI_FILE_SELECT_DIALOG, drive);
    _ui_fsel_fill_files(UI_FILE_SELECT_DIALOG, drive, path, filter);
    _ui_fsel_fill_dirs(UI_FILE_SELECT_DIALOG, drive, path, 1);
    // Twice the usual length, because drive and path may each fill a buffer of their own.
    char shown[2 * UI_FSEL_PATH_MAX];
    (void)std::snprintf(shown, sizeof shown, "%s%s", drive, path);
    char16_t wide[2 * UI_FSEL_PATH_MAX];
    // A path that can't be converted leaves the label empty instead of showing undefined
    // characters.
    if (ct_strtows(wide, shown) == nullptr)
        wide[0] = 0;
    (void)ui_modify(UI_FILE_SELECT_DIALOG, "dir", FSD_ATTR_LABEL, static_cast<const char16_t*>(wide));
}

// The directory dialog's refresh: its drive, the folders of its directory
// and the directory's path in the name field.
void dsd_refresh(dka* directory)
{
    (void)ui_set_cursor("UI busy cursor image");
    char drive[UI_FSEL_PATH_MAX];
    char path[UI_FSEL_PATH_MAX];
    if (_ui_fsel_normalize_dir(directory, drive, path) != 0)
        return;
    _ui_fsel_show_drive(UI_DIR_SELECT_DIALOG, drive);
    _ui_fsel_fill_dirs(UI_DIR_SELECT_DIALOG, drive, path, 1);
    // The path goes into the editable name field, so pressing OK right after a move takes the
    // folder on show.
    char shown[2 * UI_FSEL_PATH_MAX];
    (void)std::snprintf(shown, sizeof shown, "%s%s", drive, path);
    (void)ui_modify(UI_DIR_SELECT_DIALOG, "name", FSD_ATTR_STRING, static_cast<const char*>(shown));
}

// Shows the filter in the name field and selects it, so typing replaces it. Accepting it unchanged
// is harmless when it holds a wildcard, as fsd_accept then just filters again.
void fsd_show_filter_in_name(const char* filter)
{
    (void)ui_modify(UI_FILE_SELECT_DIALOG, "name", FSD_ATTR_STRING, filter);
    (void)ui_do_operation(UI_FILE_SELECT_DIALOG, "name", FSD_OP_SET_SELECTION);
}

// The one selected name of a list of the dialog into out; false unless
// exactly one.
bool fsd_one_selected(const char* device, const char* component, char* out)
{
    int32_t count = 0;
    char** names = nullptr;
    if (ui_inquire(device, component, FSD_ATTR_SELECTED_NAMES, &count, &names) != 0)
        return false;
    // Two selected names count as none, so callers never act on an arbitrary one. When this is
    // false, out is left unwritten.
    const bool one = count == 1 && names != nullptr && names[0] != nullptr;
    // Copied before the list is freed below, because the name belongs to that list.
    if (one)
        fsd_copy_filter(out, names[0]);
    (void)ui_free(FSD_ATTR_SELECTED_NAMES, count, names);
    return one;
}

// "%0w" (or "%ws") of a message replaced by the name, in at most
// UI_FSEL_PATH_MAX - 1 characters.
void fsd_format_message(const char16_t* format, const char16_t* name, char16_t* out)
{
    int32_t used = 0;
    // Drops characters once the buffer is full and keeps one place for the closing zero.
    const auto put = [&](char16_t c) {
        if (used < UI_FSEL_PATH_MAX - 1)
            out[used++] = c;
    };
    for (const char16_t* c = format; *c != 0; ++c) {
        // Both spellings are accepted because the registered texts use %0w and the built-in ones
        // %ws. The tests run left to right, so a lone percent sign at the end of the text stops at
        // the terminator and nothing past it is read.
        if (c[0] == u'%' && ((c[1] == u'0' && c[2] == u'w') || (c[1] == u'w' && c[2] == u's'))) {
            for (const char16_t* n = name; *n != 0; ++n)
                put(*n);
            // Skips two characters, and the loop's own step skips the third. With the name a.txt,
            // "%0w already exists." becomes "a.txt already exists."
            c += 2;
            continue;
        }
        put(*c);
    }
    out[used] = 0;
}

// Asks a question under the dialog's own title, so the box visibly belongs to it, and returns the
// button pressed. The built-in text stands in when the message has no translation.
int fsd_ask(const char* device, int32_t type, int32_t message, const char16_t* built_in, const char16_t* name,
            int32_t buttons, int32_t default_button)
{
    char16_t* title = nullptr;
    (void)ui_inquire(device, device, FSD_ATTR_LABEL, &title);
    char16_t text[UI_FSEL_PATH_MAX];
    fsd_format_message(fsd_message_or(message, built_in), name, text);
    const int answer = ui_message_dialog(type, title, text, 0, buttons, default_button);
    // The title came from ui_inquire, so it is given back, but only after the message box has used
    // it.
    if (title != nullptr)
        (void)ui_free(FSD_ATTR_LABEL, title);
    return answer;
}

// Decides in fsd_accept whether the last part of the typed name is a filter or a file.
bool fsd_has_wildcard(const char* name)
{
    return std::strchr(name, '*') != nullptr || std::strchr(name, '?') != nullptr;
}

// A typed pattern list becomes the filter, its patterns joined by commas.
void fsd_take_patterns(const char* typed, char* filter)
{
    char** patterns = nullptr;
    const int32_t count = _ui_fsel_split_patterns(typed, &patterns);
    int32_t used = 0;
    filter[0] = 0;
    for (int32_t i = 0; i < count; ++i) {
        // The comma is written in front of each pattern but the first. For *.c and *.h the first
        // write adds 3 characters and the second 4, giving *.c,*.h with used at 7.
        const int written = std::snprintf(filter + used, static_cast<size_t>(UI_FSEL_PATH_MAX - used), "%s%s",
                                          i > 0 ? "," : "", patterns[i]);
        // snprintf reports the length it wanted, so a value that reaches the remaining space means
        // the pattern didn't fit, and the joining ends there.
        if (written < 0 || written >= UI_FSEL_PATH_MAX - used)
            break;
        used += written;
    }
    _ui_fsel_free_patterns(patterns, count);
}

// The typed name was found along the search list at found: enter its
// folder, show its name and pick the first type that matches it.
void fsd_take_found(FileDialogCall* call, const char16_t* found, const char* drive)
{
    // The search gives a wide name while the directory functions take narrow ones. If it can't be
    // converted the dialog stays as it was.
    char narrow[UI_FSEL_PATH_MAX];
    if (wcstr_to_cstr_buf(found, narrow, sizeof narrow) != CT_CONV_OK)
        return;
    dka* place = nullptr;
    if (dka_alloc_qor_file(&place) != DKA_OK)
        return;
    if (dka_parse_to_qor_file(place, narrow) == DKA_OK) {
        char found_drive[UI_FSEL_PATH_MAX];
        char part[UI_FSEL_PATH_MAX];
        char name[UI_FSEL_PATH_MAX];
        _ui_fsel_drive_part(place, found_drive);
        _ui_fsel_path_part(place, part);
        _ui_fsel_last_name(place, name);
        char folder[UI_FSEL_PATH_MAX];
        std::memcpy(folder, part, sizeof folder);
        // Looks for the kind of separator the path starts with and cuts behind the last one:
        // /home/a/b.txt becomes /home/a/. The separator is kept, so a file directly under the root
        // leaves / and not an empty string.
        char* last = std::strrchr(folder, part[0] == '\\' ? '\\' : '/');
        if (last != nullptr)
            last[1] = 0;
        (void)_ui_fsel_set_dir(call->directory, found_drive[0] != 0 ? found_drive : drive, folder);
        bool typed = false;
        // Stops at the first type with a matching pattern, so the order of the caller's types
        // decides between several that fit.
        for (int32_t t = 0; t < call->type_count && !typed; ++t) {
            char** patterns = nullptr;
            const int32_t count = _ui_fsel_split_patterns(call->patterns[t], &patterns);
            if (_ui_fsel_match_any(name, count, patterns, 0) != 0) {
                const char* const selected[] = {call->patterns[t]};
                (void)ui_modify(UI_FILE_SELECT_DIALOG, "types", FSD_ATTR_SELECTED_NAMES, 1, selected);
                fsd_copy_filter(call->filter, call->patterns[t]);
                typed = true;
            }
            _ui_fsel_free_patterns(patterns, count);
        }
        // With no matching type the filter is opened to everything, so the file found appears in
        // the list.
        if (!typed)
            fsd_copy_filter(call->filter, "*");
        // The refresh comes before the name is put in the field. The dialog isn't closed here: the
        // user sees where the file was found and accepts it with a second OK.
        fsd_refresh(call->directory, call->filter);
        (void)ui_modify(UI_FILE_SELECT_DIALOG, "name", FSD_ATTR_STRING, static_cast<const char*>(name));
    }
    (void)dka_free_qor_file(&place);
}

// The target's full name becomes the result and the dialog's loop ends.
void fsd_take_result(const char* device, dka* target, char** result)
{
    char full[DKA_LONG_NAME_MAX];
    // On failure here or in the allocation below, the dialog stays open and the result stays null.
    if (dka_get_full_name_str_long(target, full) != DKA_OK)
        return;
    // Counts the closing zero, which the copy below takes along.
    const size_t length = std::strlen(full) + 1;
    *result = static_cast<char*>(getmem(length));
    if (*result == nullptr)
        return;
    std::memcpy(*result, full, length);
    (void)ui_exit_device(device, FSD_ACCEPTED);
}

// Whether the questions let the typed file be taken.
bool fsd_may_accept(const FileDialogCall* call, const char16_t* typed, bool exists)
{
    // Tested before the question about creating, so if both flags are set a missing file is
    // refused without asking.
    if ((call->flags & UI_FSEL_MUST_EXIST) != 0 && !exists) {
        (void)fsd_ask(UI_FILE_SELECT_DIALOG, UI_MESSAGE_ERROR, kNotFoundMessage,
                  u"%ws\nFile not found.\nPlease verify the correct file name was given", typed, UI_MESSAGE_OK,
                  UI_MESSAGE_OK);
        return false;
    }
    // Yes is the default button here, while the question about replacing defaults to No, so a
    // hasty Enter doesn't overwrite an existing file.
    if ((call->flags & UI_FSEL_ASK_CREATE) != 0 && !exists)
        return fsd_ask(UI_FILE_SELECT_DIALOG, UI_MESSAGE_WARNING, kCreateMessage, u"Cannot find the file %ws.\nDo you want to create a new file ?",
                   typed, UI_MESSAGE_YES | UI_MESSAGE_NO, UI_MESSAGE_YES) == UI_MESSAGE_YES;
    if ((call->flags & UI_FSEL_ASK_REPLACE) != 0 && exists)
        return fsd_ask(UI_FILE_SELECT_DIALOG, UI_MESSAGE_WARNING, kReplaceMessage, u"%ws already exists.\nDo you want to replace it ?", typed,
                   UI_MESSAGE_YES | UI_MESSAGE_NO, UI_MESSAGE_NO) == UI_MESSAGE_YES;
    // Reached when no flag applies to the file, such as an existing file without
    // UI_FSEL_ASK_REPLACE.
    return true;
}

// The typed name as a path: with a drive part as it is, else taken against
// the dialog's directory (a leading separator against its drive only).
// Makes *target (the caller frees it) with its drive and path parts; false
// when the name makes no path.
bool fsd_resolve_typed(dka* directory, const char* typed, dka** target, char* drive, char* path)
{
    if (dka_alloc_qor_file(target) != DKA_OK)
        return false;
    // A name that fails to parse is treated like one without a drive and gets its chance below,
    // joined to the current directory.
    if (dka_parse_to_qor_file(*target, typed) == DKA_OK)
        _ui_fsel_drive_part(*target, drive);
    else
        drive[0] = 0;
    bool made = true;
    if (drive[0] != 0) {
        _ui_fsel_path_part(*target, path);
    } else if (_ui_fsel_normalize_dir(directory, drive, path) == 0) {
        char joined[UI_FSEL_PATH_MAX];
        const bool absolute = typed[0] == '/' || typed[0] == '\\';
        // In the directory /home/a/, typing b.txt gives /home/a/b.txt, while /etc/hosts stays as
        // typed and takes just the drive. A joined path that would be cut off is refused, as a
        // shortened name could mean another file.
        made = std::snprintf(joined, sizeof joined, "%s%s", absolute ? "" : path, typed) < UI_FSEL_PATH_MAX;
        if (made)
            std::memcpy(path, joined, UI_FSEL_PATH_MAX);
    }
    // The target is freed here on failure, so callers free it only after a true result.
    if (!made || _ui_fsel_set_dir(*target, drive, path) != 0) {
        (void)dka_free_qor_file(target);
        return false;
    }
    return true;
}

// The typed text of the dialog's name field, narrow and wide; false when
// it is empty or cannot be converted.
bool fsd_typed_name(const char* device, char* typed, char16_t* typed_wide)
{
    char16_t* value = nullptr;
    if (ui_inquire(device, "name", FSD_ATTR_VALUE, &value) != 0 || value == nullptr)
        return false;
    // An empty field counts as nothing typed, which makes OK do nothing.
    const bool converted = value[0] != 0 && wcstr_to_cstr_buf(value, typed, UI_FSEL_PATH_MAX) == CT_CONV_OK;
    // The wide text is converted back from the narrow one. If that fails it becomes empty and the
    // call still succeeds, since the path is built from the narrow form.
    if (converted && ct_strtows(typed_wide, typed) == nullptr)
        typed_wide[0] = 0;
    (void)ui_free(FSD_ATTR_VALUE, value);
    return converted;
}

// What the user typed into a dialog's name field, and the path it names.
struct TypedPath {
    char text[UI_FSEL_PATH_MAX];
    // Used for the questions and for the search list; the path itself comes from the narrow text.
    char16_t wide[UI_FSEL_PATH_MAX];
    dka* target;  // the caller frees it
    // Drive and path are kept apart because _ui_fsel_set_dir takes them separately.
    char drive[UI_FSEL_PATH_MAX];
    char path[UI_FSEL_PATH_MAX];
};

// False when the field is empty or names no path.
bool fsd_typed_path(const char* device, dka* directory, TypedPath* typed)
{
    typed->target = nullptr;
    // The second step runs only when the first has filled the text, so an empty field allocates no
    // target.
    return fsd_typed_name(device, typed->text, typed->wide) &&
           fsd_resolve_typed(directory, typed->text, &typed->target, typed->drive, typed->path);
}

// The Activate callback of "ok", "name" (Enter) and "files" (a double click).
int fsd_accept(intptr_t data, intptr_t)
{
    auto* call = reinterpret_cast<FileDialogCall*>(data);
    TypedPath typed;
    // Nothing usable was typed, so the dialog simply stays open; no target is owned at this point.
    if (!fsd_typed_path(UI_FILE_SELECT_DIALOG, call->directory, &typed))
        return 0;
    dka* target = typed.target;
    char* const drive = typed.drive;
    char* const path = typed.path;
    const char16_t* const typed_wide = typed.wide;
    // Typing a folder means going there, not choosing it, so the lists are refreshed and the
    // dialog stays open.
    if (dka_is_dir(target)) {
        (void)_ui_fsel_set_dir(call->directory, drive, path);
        fsd_refresh(call->directory, call->filter);
        (void)dka_free_qor_file(&target);
        return 0;
    }
    char part[UI_FSEL_PATH_MAX];
    char name[UI_FSEL_PATH_MAX];
    _ui_fsel_path_part(target, part);
    _ui_fsel_last_name(target, name);
    // Separates the folder from the last name: /home/a/b.txt leaves /home/a/ in part and b.txt in
    // name. The dialog's directory moves to that folder before anything else is decided, so it is
    // also right for the wildcard case and for the current directory set at the end.
    char* last = std::strrchr(part, part[0] == '\\' ? '\\' : '/');
    if (last != nullptr)
        last[1] = 0;
    (void)_ui_fsel_set_dir(call->directory, drive, part);

    if (fsd_has_wildcard(name)) {
        fsd_take_patterns(name, call->filter);
        fsd_refresh(call->directory, call->filter);
        fsd_show_filter_in_name(call->filter);
        (void)dka_free_qor_file(&target);
        return 0;
    }
    const bool exists = dka_access(target, 0) != 0;
    char16_t found[UI_FSEL_PATH_MAX];
    // The search list is consulted only when the name doesn't exist where it was typed, so a file
    // in the chosen folder wins over one of the same name elsewhere.
    if (!exists && call->search_list != nullptr &&
        qor_search_find_file(typed_wide, nullptr, call->search_list, found) == 1) {
        fsd_take_found(call, found, drive);
        (void)dka_free_qor_file(&target);
        return 0;
    }
    // When the user answers No, the dialog stays open with the name still in the field.
    if (fsd_may_accept(call, typed_wide, exists))
        fsd_take_result(UI_FILE_SELECT_DIALOG, target, &call->result);
    (void)dka_free_qor_file(&target);
    return 0;
}

// The two values are the directory object and the filter buffer of the running call, registered
// afresh by ui_file_select_dialog each time.
int fsd_dir_activated(intptr_t data, intptr_t extra)
{
    auto* directory = reinterpret_cast<dka*>(data);
    const auto* filter = reinterpret_cast<const char*>(extra);
    char chosen[UI_FSEL_PATH_MAX];
    const bool one = fsd_one_selected(UI_FILE_SELECT_DIALOG, "dirs", chosen);
    (void)ui_modify(UI_FILE_SELECT_DIALOG, "files", FSD_ATTR_SELECTION_POLICY, FSD_SINGLE_SELECT);
    // The list is refreshed only if the directory really changed; the filter in force carries over
    // to the new folder.
    if (one && _ui_fsel_set_dir(directory, "", chosen) == 0)
        fsd_refresh(directory, filter);
    return 0;
}

// Writes the chosen pattern list into the call's own buffer, so the later folder, drive and accept
// callbacks use it as well.
int fsd_type_selected(intptr_t data, intptr_t extra)
{
    auto* directory = reinterpret_cast<dka*>(data);
    auto* filter = reinterpret_cast<char*>(extra);
    char chosen[UI_FSEL_PATH_MAX];
    if (!fsd_one_selected(UI_FILE_SELECT_DIALOG, "types", chosen))
        return 0;
    fsd_copy_filter(filter, chosen);
    char drive[UI_FSEL_PATH_MAX];
    char path[UI_FSEL_PATH_MAX];
    // Only the files are listed again, since the folders don't depend on the type.
    if (_ui_fsel_normalize_dir(directory, drive, path) == 0)
        _ui_fsel_fill_files(UI_FILE_SELECT_DIALOG, drive, path, filter);
    fsd_show_filter_in_name(filter);
    return 0;
}

// The drive menu's Select in either dialog: the directory dialog's
// callback has no filter.
int fsd_drive_selected(intptr_t data, intptr_t extra)
{
    auto* directory = reinterpret_cast<dka*>(data);
    const auto* filter = reinterpret_cast<const char*>(extra);
    const char* device = nullptr;
    (void)ui_global_inquire(FSD_GLOBAL_ACTION_DEVICE, &device);
    char chosen[UI_FSEL_PATH_MAX];
    // The device is asked for at run time because both dialogs register this callback, and each
    // has a component called drives.
    if (device == nullptr || !fsd_one_selected(device, "drives", chosen))
        return 0;
    // A drive letter enters that drive's own current directory.
    const size_t length = std::strlen(chosen);
    const bool letter = length > 0 && chosen[length - 1] == ':';
    (void)_ui_fsel_set_dir(directory, chosen, letter ? ".\\" : "\\");
    // The filter pointer also serves as the mark of the dialog: it is null only when the directory
    // dialog registered the callback.
    if (filter != nullptr)
        fsd_refresh(directory, filter);
    else
        dsd_refresh(directory);
    return 0;
}

// Keeps the default button in step with the focus, so Enter on the cancel button cancels and Enter
// elsewhere accepts.
int fsd_focus_in(intptr_t, intptr_t)
{
    const char* device = nullptr;
    const char* component = nullptr;
    (void)ui_global_inquire(FSD_GLOBAL_ACTION_DEVICE, &device, FSD_GLOBAL_ACTION_COMPONENT, &component);
    if (device == nullptr || component == nullptr || std::strcmp(device, UI_FILE_SELECT_DIALOG) != 0)
        return 0;
    const char* wanted = std::strcmp(component, "cancel") == 0 ? "cancel" : "ok";
    char* current = nullptr;
    (void)ui_inquire(device, device, FSD_ATTR_DEFAULT_BUTTON, &current);
    // The attribute is written only when it differs, so moving between two fields doesn't touch
    // the buttons. The inquired name is freed afterwards, as the comparison needs it.
    if (current == nullptr || std::strcmp(current, wanted) != 0)
        (void)ui_modify(device, device, FSD_ATTR_DEFAULT_BUTTON, wanted);
    if (current != nullptr)
        (void)ui_free(FSD_ATTR_DEFAULT_BUTTON, current);
    return 0;
}

// Leaves the call's result untouched, so it is still null and the caller gets null.
int fsd_exit_cancelled(intptr_t, intptr_t)
{
    return ui_exit_device(UI_FILE_SELECT_DIALOG, FSD_CANCELLED);
}

int fsd_file_selected(intptr_t, intptr_t)
{
    _ui_fsel_file_selected(UI_FILE_SELECT_DIALOG);
    return 0;
}

// The selection dialogs' texts are registered once, before either is made.
void fsd_register_texts_once()
{
    // Shared by both dialogs, so whichever is opened first registers the texts for the two of
    // them.
    static bool s_registered = false;
    if (s_registered)
        return;
    (void)ui_global_do_operation(FSD_GLOBAL_CREATE_TRANSLATION, static_cast<const char* const*>(kTexts),
                                 static_cast<const uint32_t*>(kTextMessages), static_cast<int32_t>(std::size(kTexts)));
    s_registered = true;
}

void fsd_build_once()
{
    // Only actions that need no per-call state are set here. Those carrying an address are set
    // again on each call, because the structure they point to lives only as long as the call.
    if (s_fsd_built)
        return;
    // Comes before the creation, so the translations are known when the definition's labels are
    // read.
    fsd_register_texts_once();
    if (ui_create_device_from_string(UI_FILE_SELECT_DIALOG, "ui_file_select_dialog", _ui_file_select_definition()) !=
        0)
        return;
    const char* const d = UI_FILE_SELECT_DIALOG;
    (void)ui_set_action(d, d, UI_ACTION_CLOSE, fsd_exit_cancelled, 0, 0);
    (void)ui_set_action(d, "cancel", UI_ACTION_ACTIVATE, fsd_exit_cancelled, 0, 0);
    (void)ui_set_action(d, "files", UI_ACTION_SELECT, fsd_file_selected, 0, 0);
    // Every component that can take the focus is listed, because a missing one would leave the
    // default button as the previous component set it.
    for (const char* component : {"ok", "cancel", "name", "files", "types", "dirs", "drives"})
        (void)ui_set_action(d, component, UI_ACTION_FOCUS_IN, fsd_focus_in, 0, 0);
    for (const char* component : {"drives", "dirs"})
        (void)ui_modify(d, component, FSD_ATTR_TOKEN_START, static_cast<int32_t>('<'), FSD_ATTR_TOKEN_END,
                        static_cast<int32_t>('>'));
    s_fsd_built = true;
}

// Fills the dialog's "drives"; the drive row is shown only when there is
// a drive. A row that is a Tab shows the page holding the drive menu then,
// else the drive menu would stay on a page nobody sees.
void fsd_fill_drives(const char* device, const char* row, const char* drives_page)
{
    char** names = nullptr;
    char** images = nullptr;
    char16_t** labels = nullptr;
    // The three arrays run in parallel and share one count. They are freed together at the end,
    // after ui_modify has been given them.
    const int32_t count = _ui_fsel_list_drives(&names, &images, &labels);
    (void)ui_modify(device, "drives", FSD_ATTR_NAMES, count, names, FSD_ATTR_ITEM_IMAGE, count, images,
                    FSD_ATTR_LABELS, count, labels);
    (void)ui_modify(device, row, FSD_ATTR_VISIBLE, count > 0 ? 1 : 0);
    if (drives_page != nullptr && count > 0) {
        const char* const page[] = {drives_page};
        (void)ui_modify(device, row, FSD_ATTR_SELECTED_NAMES, 1, page);
    }
    _ui_fsel_free_drives(count, names, images, labels);
}

// Shows the types with the one whose pattern list equals the filter
// selected (else the first), and makes its pattern list the filter.
void fsd_fill_types(const FileDialogCall* call, char* filter)
{
    // The dialog is reused, so types left by an earlier call must be cleared. The filter isn't
    // changed on this path, and the initial type stays in force.
    if (call->type_count <= 0) {
        (void)ui_modify(UI_FILE_SELECT_DIALOG, "types", FSD_ATTR_NAMES, 0, static_cast<const char* const*>(nullptr),
                        FSD_ATTR_LABELS, 0, static_cast<const char16_t* const*>(nullptr));
        return;
    }
    const char* selected = call->patterns[0];
    for (int32_t t = 0; t < call->type_count; ++t) {
        // Compares the whole pattern list, not single patterns. With the types *.c and *.txt, a
        // filter of *.txt selects the second, while an empty or unknown one selects the first.
        if (std::strcmp(call->patterns[t], filter) == 0) {
            selected = call->patterns[t];
            break;
        }
    }
    const char* const chosen[] = {selected};
    (void)ui_modify(UI_FILE_SELECT_DIALOG, "types", FSD_ATTR_NAMES, call->type_count, call->patterns,
                    FSD_ATTR_LABELS, call->type_count, call->descriptions, FSD_ATTR_SELECTED_NAMES, 1, chosen);
    // Makes the filter agree with the type now shown as selected, even if the caller asked for one
    // that isn't in the list.
    fsd_copy_filter(filter, selected);
}

// ---- The directory dialog ------------------------------------------------------------------

// The per-call state of the directory dialog's accepting callback.
struct DirDialogCall {
    // Has the same role and lifetime as in the file dialog: the calling function frees it after
    // the dialog has closed.
    dka* directory;
    // Stays null unless a folder is accepted; the memory then goes to the caller.
    char* result;
    int32_t flags;
};

// Separate from the file dialog's flag, as each dialog is built when it is first needed.
bool s_dsd_built = false;

int dsd_exit_cancelled(intptr_t, intptr_t)
{
    return ui_exit_device(UI_DIR_SELECT_DIALOG, FSD_CANCELLED);
}

int dsd_dir_activated(intptr_t data, intptr_t)
{
    auto* directory = reinterpret_cast<dka*>(data);
    char chosen[UI_FSEL_PATH_MAX];
    // The folder is entered only if exactly one is selected, and the refresh then also writes its
    // path into the name field.
    if (fsd_one_selected(UI_DIR_SELECT_DIALOG, "dirs", chosen) && _ui_fsel_set_dir(directory, "", chosen) == 0)
        dsd_refresh(directory);
    return 0;
}

// The Activate callback of "ok" and "name" (Enter): an existing folder is
// taken; a file is refused; a missing folder is refused under
// UI_FSEL_MUST_EXIST, taken on "yes" under UI_FSEL_ASK_CREATE (the caller
// makes it), else taken.
int dsd_accept(intptr_t data, intptr_t)
{
    auto* call = reinterpret_cast<DirDialogCall*>(data);
    TypedPath typed;
    // As in the file dialog, an empty or unusable name leaves the dialog open.
    if (!fsd_typed_path(UI_DIR_SELECT_DIALOG, call->directory, &typed))
        return 0;
    dka* target = typed.target;
    char* const drive = typed.drive;
    char* const path = typed.path;
    const char16_t* const typed_wide = typed.wide;
    const bool exists = dka_access(target, 0) != 0;
    bool take = true;
    // Checked first, because an existing file can't become a folder whatever the flags say.
    if (exists && !dka_is_dir(target)) {
        (void)fsd_ask(UI_DIR_SELECT_DIALOG, UI_MESSAGE_ERROR, kNotADirMessage, u"%ws is not a directory",
                      typed_wide, UI_MESSAGE_OK, UI_MESSAGE_OK);
        take = false;
    } else if (!exists && (call->flags & UI_FSEL_MUST_EXIST) != 0) {
        (void)fsd_ask(UI_DIR_SELECT_DIALOG, UI_MESSAGE_ERROR, kDirNotFoundMessage,
                      u"%ws\nDirectory not found.\nPlease verify the correct path was given", typed_wide,
                      UI_MESSAGE_OK, UI_MESSAGE_OK);
        take = false;
    } else if (!exists && (call->flags & UI_FSEL_ASK_CREATE) != 0) {
        // Yes only accepts the name; no folder is made here.
        take = fsd_ask(UI_DIR_SELECT_DIALOG, UI_MESSAGE_WARNING, kDirCreateMessage,
                       u"Cannot find the directory %ws.\nDo you want to create a new directory ?", typed_wide,
                       UI_MESSAGE_YES | UI_MESSAGE_NO, UI_MESSAGE_YES) == UI_MESSAGE_YES;
    }
    if (take) {
        // The dialog's directory becomes the folder itself, not its parent.
        const size_t length = std::strlen(path);
        // Turns /tmp/new into /tmp/new/: the length is 8, so the separator goes to place 8 and the
        // zero to place 9. The length test keeps room for both, and a path that already ends in a
        // separator is left alone.
        if (length > 0 && length + 1 < UI_FSEL_PATH_MAX && path[length - 1] != '/' && path[length - 1] != '\\') {
            path[length] = path[0] == '\\' ? '\\' : '/';
            path[length + 1] = 0;
        }
        (void)_ui_fsel_set_dir(call->directory, drive, path);
        // The result is taken from target, which was made before the separator was added, so the
        // change above affects just the dialog's directory.
        fsd_take_result(UI_DIR_SELECT_DIALOG, target, &call->result);
    }
    (void)dka_free_qor_file(&target);
    return 0;
}

// No focus callback is set here, so the default button remains the one named in the definition.
void dsd_build_once()
{
    if (s_dsd_built)
        return;
    fsd_register_texts_once();
    if (ui_create_device_from_string(UI_DIR_SELECT_DIALOG, "ui_dir_select_dialog", _ui_dir_select_definition()) != 0)
        return;
    const char* const d = UI_DIR_SELECT_DIALOG;
    (void)ui_set_action(d, d, UI_ACTION_CLOSE, dsd_exit_cancelled, 0, 0);
    (void)ui_set_action(d, "cancel", UI_ACTION_ACTIVATE, dsd_exit_cancelled, 0, 0);
    for (const char* component : {"drives", "dirs"})
        (void)ui_modify(d, component, FSD_ATTR_TOKEN_START, static_cast<int32_t>('<'), FSD_ATTR_TOKEN_END,
                        static_cast<int32_t>('>'));
    // Set last, so a failed creation above is tried again at the next call.
    s_dsd_built = true;
}

} // namespace

// The text is put together once and kept for the life of the program, so the returned pointer
// stays valid. The component names in it must match the strings the callbacks use, or their
// inquiries and changes find nothing. The drive row starts invisible, and fsd_fill_drives shows it
// when there are drives.
const char* _ui_file_select_definition()
{
    static const std::string s_text = std::string() +
        "(Dialog ui_file_select_dialog\n"
        " (Components (Label name_label) (Label dir_label) (InputPanel name) (Label dir) (List files) (List dirs)\n"
        "  (Label type_label) (OptionMenu types) (SubLayout drives_layout) (PushButton ok) (PushButton cancel))\n"
        " (Resources (.HorzOffset 3) (.VertOffset 3) (.AcceleratorCode 65536) (.Label \"Open File\")\n"
        "  (.Bitmap \"UI file select image\") (.DefaultButton \"ok\") (.RememberPosition False) (.Focus \"name\")\n"
        "  (.DialogStyle 3) (.SystemMenuButton False) (.CloseButton True) (.LowerButton False)\n"
        "  (name_label.AttachLeft True) (name_label.Label \"File &Name:\") (name_label.Focus \"name\")\n"
        "  (name.Columns 1) (name.MaxLen 1024) (name.AutoHighlight True) (name.InputType 0)\n"
        "  (files.Columns 12) (files.VisibleRows 7) (files.SelectionPolicy 1)\n"
        "  (type_label.AttachLeft True) (type_label.Label \"List Files of &Type:\") (type_label.Focus \"types\")\n"
        "  (types.Columns 1) (types.AttachTop True) (types.AttachBottom True)\n"
        "  (types.SymbolNames " + kDeviceSymbolNames + ") (types.SymbolImages " + kDeviceSymbolImages + ")\n"
        "  (dir_label.AttachLeft True) (dir_label.Label \"&Folders:\") (dir_label.Focus \"dirs\")\n"
        "  (dir.AttachLeft True) (dir.AttachRight True) (dir.Alignment 0)\n"
        "  (dirs.SelectionPolicy 2) (dirs.Columns 12) (dirs.VisibleRows 7)\n"
        "  (dirs.SymbolNames \"open\" \"closed\" \"current\")\n"
        "  (dirs.SymbolImages \"UI dir open image\" \"UI dir closed image\" \"UI dir current image\")\n"
        "  (ok.Label \"OK\") (cancel.Label \"Cancel\")\n"
        "  (.Layout (Grid (Rows 1) (Cols 1 0)\n"
        "   (Grid (Rows 0 0 1 0) (Cols 1 1) name_label dir_label name dir files dirs\n"
        "    (Grid (Rows 0 0) (Cols 1) type_label types) drives_layout)\n"
        "   (Grid (Rows 0 0 1) (Cols 0) ok cancel)))))\n"
        "(Layout drives_layout (Components (Label drives_label) (OptionMenu drives))\n"
        " (Resources (.AttachLeft True) (.AttachRight True) (.AttachTop True) (.AttachBottom True)\n"
        "  (.HorzOffset 0) (.VertOffset 0) (.Visible False)\n"
        "  (drives_label.AttachLeft True) (drives_label.HorzOffset 3) (drives_label.VertOffset 3)\n"
        "  (drives_label.Label \"Dri&ves:\") (drives_label.Focus \"drives\")\n"
        "  (drives.HorzOffset 3) (drives.VertOffset 3) (drives.Columns 1)\n"
        "  (drives.SymbolNames " + kDeviceSymbolNames + ") (drives.SymbolImages " + kDeviceSymbolImages + ")\n"
        "  (.Layout (Grid (Rows 1 1) (Cols 1) drives_label drives))))\n";
    return s_text.c_str();
}

// The drive menu sits on the second page of a tab whose first page is blank, which is why
// fsd_fill_drives is told the page to select. As above, the text is built once, and its component
// names are used by the callbacks.
const char* _ui_dir_select_definition()
{
    static const std::string s_text = std::string() +
        "(Dialog ui_dir_select_dialog\n"
        " (Components (Label name_label) (InputPanel name) (Label dirs_label) (List dirs) (Tab drives_tab\n"
        "  dir_empty_layout dir_drives_layout) (PushButton ok) (PushButton cancel))\n"
        " (Resources (.Label \"Choose Directory\") (.Bitmap \"UI file select image\") (.DialogStyle 3)\n"
        "  (.Focus \"name\") (.HorzOffset 3) (.VertOffset 3) (.DefaultButton \"ok\") (.AcceleratorCode 65536)\n"
        "  (.RememberPosition False) (.SystemMenuButton False) (.LowerButton False) (.CloseButton True)\n"
        "  (name_label.AttachLeft True) (name_label.Label \"&Path:\") (name_label.Focus \"name\")\n"
        "  (name.Columns 1) (name.MaxLen 1024) (name.AutoHighlight True) (name.InputType 0)\n"
        "  (dirs_label.AttachLeft True) (dirs_label.Label \"&Directories:\") (dirs_label.Focus \"dirs\")\n"
        "  (dirs.SelectionPolicy 2) (dirs.Columns 12) (dirs.VisibleRows 7)\n"
        "  (dirs.SymbolNames \"open\" \"closed\" \"current\")\n"
        "  (dirs.SymbolImages \"UI dir open image\" \"UI dir closed image\" \"UI dir current image\")\n"
        "  (drives_tab.Collapsable True) (ok.Label \"OK\") (cancel.Label \"Cancel\")\n"
        "  (cancel.AcceleratorCode 65536)\n"
        "  (.Layout (Grid (Rows 1) (Cols 1 0)\n"
        "   (Grid (Rows 0 0 0 1 0) (Cols 1) name_label name dirs_label dirs drives_tab)\n"
        "   (Grid (Rows 0 0 1) (Cols 0) ok cancel)))))\n"
        "(Layout dir_empty_layout (Components (Label blank))\n"
        " (Resources (blank.Label \" \") (blank.Visible False) (.Layout (Grid (Rows 1) (Cols 1) blank))))\n"
        "(Layout dir_drives_layout (Components (Label drives_label) (OptionMenu drives))\n"
        " (Resources (drives_label.AttachLeft True) (drives_label.HorzOffset 3) (drives_label.VertOffset 3)\n"
        "  (drives_label.Label \"Dri&ves:\") (drives_label.Focus \"drives\")\n"
        "  (drives.HorzOffset 3) (drives.VertOffset 3) (drives.Columns 1)\n"
        "  (drives.SymbolNames " + kDeviceSymbolNames + ") (drives.SymbolImages " + kDeviceSymbolImages + ")\n"
        "  (.Layout (Grid (Rows 1 1) (Cols 1) drives_label drives))))\n";
    return s_text.c_str();
}

char* ui_file_select_dialog(const char16_t* title, int32_t count, const char* const* patterns,
                            const char16_t* const* descriptions, const char* initial_type, const char* initial_path,
                            const char* search_list, int32_t flags)
{
    // The callbacks get the address of this local, so it must outlive the dialog's loop. It does,
    // because ui_activate_device returns before this function goes on to clean up.
    FileDialogCall call{};
    call.search_list = search_list;
    call.flags = flags;
    // A missing array or a count of zero or less turns the type menu off as a whole, so later code
    // needs no null checks on the arrays.
    call.type_count = patterns != nullptr && descriptions != nullptr && count > 0 ? count : 0;
    call.patterns = patterns;
    call.descriptions = descriptions;
    if (dka_alloc_qor_file(&call.directory) != DKA_OK)
        return nullptr;
    dka* current = dka_get_cur_dir();
    // Starts from a copy of the current directory, so moving about in the dialog doesn't change
    // the process's own. If there is none to copy, the root is used.
    if (current == nullptr || dka_copy(current, call.directory) != DKA_OK)
        (void)_ui_fsel_set_dir(call.directory, "", "/");
    char drive[UI_FSEL_PATH_MAX];
    char path[UI_FSEL_PATH_MAX];
    (void)_ui_fsel_normalize_dir(call.directory, drive, path);

    dka* initial = nullptr;
    const bool has_initial = initial_path != nullptr && initial_path[0] != 0 && dka_alloc_qor_file(&initial) == DKA_OK;
    if (has_initial && dka_parse_to_qor_file(initial, initial_path) == DKA_OK) {
        char initial_drive[UI_FSEL_PATH_MAX];
        _ui_fsel_drive_part(initial, initial_drive);
        char joined[UI_FSEL_PATH_MAX];
        // An initial path with a drive is used as it is. Otherwise it is joined to the directory
        // split off above: from /home/a/, docs/x.txt becomes /home/a/docs/x.txt, and a path with a
        // leading separator keeps only the drive.
        if (initial_drive[0] != 0) {
            _ui_fsel_path_part(initial, joined);
            (void)_ui_fsel_set_dir(call.directory, initial_drive, joined);
        } else {
            const bool absolute = initial_path[0] == '/' || initial_path[0] == '\\';
            // A joined path too long for the buffer is ignored, and the dialog opens in the
            // current directory.
            if (std::snprintf(joined, sizeof joined, "%s%s", absolute ? "" : path, initial_path) < UI_FSEL_PATH_MAX)
                (void)_ui_fsel_set_dir(call.directory, drive, joined);
        }
    }

    // Must come before the actions below, which need the dialog and its components to exist.
    fsd_build_once();
    const char* const d = UI_FILE_SELECT_DIALOG;
    (void)ui_set_action(d, "ok", UI_ACTION_ACTIVATE, fsd_accept, reinterpret_cast<intptr_t>(&call), 0);
    (void)ui_set_action(d, "name", UI_ACTION_ACTIVATE, fsd_accept, reinterpret_cast<intptr_t>(&call), 0);
    (void)ui_set_action(d, "files", UI_ACTION_ACTIVATE, fsd_accept, reinterpret_cast<intptr_t>(&call), 0);
    // These callbacks get the directory object and the filter buffer directly instead of the whole
    // structure, which lets fsd_drive_selected serve the directory dialog too.
    const auto directory = reinterpret_cast<intptr_t>(call.directory);
    const auto filter = reinterpret_cast<intptr_t>(call.filter);
    (void)ui_set_action(d, "dirs", UI_ACTION_ACTIVATE, fsd_dir_activated, directory, filter);
    (void)ui_set_action(d, "types", UI_ACTION_SELECT, fsd_type_selected, directory, filter);
    (void)ui_set_action(d, "drives", UI_ACTION_SELECT, fsd_drive_selected, directory, filter);

    // The title is set on each call because the reused dialog still carries the one from the call
    // before.
    const char16_t* shown_title =
        title != nullptr && title[0] != 0 ? title : fsd_message_or(kOpenFileMessage, u"Open File");
    (void)ui_modify(d, d, FSD_ATTR_LABEL, shown_title);
    (void)ui_modify(d, "dir", FSD_ATTR_LABEL, static_cast<const char16_t*>(u"cwd"));
    (void)ui_manage_device(d);

    // The order matters: fsd_fill_types may replace the requested filter with the first type, and
    // the refresh after it lists files by the final filter.
    fsd_copy_filter(call.filter, initial_type);
    fsd_fill_drives(d, "drives_layout", nullptr);
    fsd_fill_types(&call, call.filter);
    fsd_refresh(call.directory, call.filter);
    // Without types there is no pattern worth showing, so the name field isn't given one here.
    if (call.type_count > 0)
        fsd_show_filter_in_name(call.filter);

    if (has_initial && initial != nullptr) {
        char name[UI_FSEL_PATH_MAX];
        _ui_fsel_last_name(initial, name);
        // The initial file name replaces the filter in the name field, unless the file must exist
        // and doesn't; then the user isn't offered a name that would be refused.
        if ((flags & UI_FSEL_MUST_EXIST) == 0 || dka_access(initial, 0) != 0)
            (void)ui_modify(d, "name", FSD_ATTR_STRING, static_cast<const char*>(name));
    }
    (void)dka_free_qor_file(&initial);

    (void)ui_modify(d, d, FSD_ATTR_FOCUS, "name");
    (void)ui_do_operation(d, "name", FSD_OP_SET_SELECTION);
    (void)ui_activate_device(d);
    (void)ui_unmanage_device(d);

    // The current directory follows only an accepted choice, only without UI_FSEL_KEEP_CUR_DIR,
    // and only for a place of the standard file system type. A cancelled dialog leaves it alone
    // wherever the user had moved.
    if (call.result != nullptr && (flags & UI_FSEL_KEEP_CUR_DIR) == 0 &&
        dka_is_loc_type(call.directory, DKA_LOC_STD_FS))
        (void)dka_set_cur_dir(call.directory);
    (void)dka_free_qor_file(&call.directory);
    // Null after a cancel or a failed start; otherwise the full name, which now belongs to the
    // caller.
    return call.result;
}

char* ui_dir_select_dialog(const char16_t* title, const char* initial_path, int32_t flags)
{
    DirDialogCall call{};
    call.flags = flags;
    if (dka_alloc_qor_file(&call.directory) != DKA_OK)
        return nullptr;
    dka* current = dka_get_cur_dir();
    if (current == nullptr || dka_copy(current, call.directory) != DKA_OK)
        (void)_ui_fsel_set_dir(call.directory, "", "/");
    if (initial_path != nullptr && initial_path[0] != 0) {
        dka* initial = nullptr;
        char drive[UI_FSEL_PATH_MAX];
        char path[UI_FSEL_PATH_MAX];
        // The initial path follows the same rules as typed text, so it may be relative to the
        // current directory. If it makes no path, the dialog opens in the current directory and
        // there is no target to free.
        if (fsd_resolve_typed(call.directory, initial_path, &initial, drive, path)) {
            (void)_ui_fsel_set_dir(call.directory, drive, path);
            (void)dka_free_qor_file(&initial);
        }
    }

    dsd_build_once();
    const char* const d = UI_DIR_SELECT_DIALOG;
    // The directory pointer stays the same during the call, so the callbacks can be given it once
    // while its content changes.
    const auto directory = reinterpret_cast<intptr_t>(call.directory);
    (void)ui_set_action(d, "ok", UI_ACTION_ACTIVATE, dsd_accept, reinterpret_cast<intptr_t>(&call), 0);
    (void)ui_set_action(d, "name", UI_ACTION_ACTIVATE, dsd_accept, reinterpret_cast<intptr_t>(&call), 0);
    (void)ui_set_action(d, "dirs", UI_ACTION_ACTIVATE, dsd_dir_activated, directory, 0);
    // No filter: the drive menu refreshes this dialog.
    (void)ui_set_action(d, "drives", UI_ACTION_SELECT, fsd_drive_selected, directory, 0);

    const char16_t* shown_title =
        title != nullptr && title[0] != 0 ? title : fsd_message_or(kChooseDirMessage, u"Choose Directory");
    (void)ui_modify(d, d, FSD_ATTR_LABEL, shown_title);
    (void)ui_manage_device(d);
    // Also selects the tab page with the drive menu when there are drives; with none, the tab
    // itself is hidden.
    fsd_fill_drives(d, "drives_tab", "dir_drives_layout");
    // Fills the name field with the starting folder. The selection set below then covers that
    // text, so the user can accept it or type over it.
    dsd_refresh(call.directory);
    (void)ui_modify(d, d, FSD_ATTR_FOCUS, "name");
    (void)ui_do_operation(d, "name", FSD_OP_SET_SELECTION);
    (void)ui_activate_device(d);
    (void)ui_unmanage_device(d);

    // Unlike the file dialog, this also tests that the directory exists: a new name may have been
    // accepted that the caller has yet to make, and it can't become the current directory before
    // that.
    if (call.result != nullptr && (flags & UI_FSEL_KEEP_CUR_DIR) == 0 && dka_is_dir(call.directory) &&
        dka_is_loc_type(call.directory, DKA_LOC_STD_FS))
        (void)dka_set_cur_dir(call.directory);
    (void)dka_free_qor_file(&call.directory);
    return call.result;
}
