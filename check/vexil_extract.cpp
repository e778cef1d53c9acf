// Embedded resources copied out to the private temporary directory.
#include "check/vexil_extract.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "check/vexil_probe.h"
#include "check/vexil_verdict.h"
#include "coretools/services/ct_console.h"
#include "coretools/services/ct_lang.h"
#include "platform/plat_crtfile.h"
#include "platform/plat_fileio.h"
#include "platform/plat_handle.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_resource.h"
#include "platform/plat_signal.h"
#include "platform/plat_winfile.h"

namespace {

// The languages whose resources the table may carry, by index.
const char* const TRANSLATED_LANGUAGES[] = {"japanese",   "french",     "german",        "russian", "italian",
                                            "spanish",    "korean",     "chinese_tw",    "chinese_cn",
                                            "portuguese_br"};

// An empty directory means that none could be had. The flag made records that the attempt took
// place, not that it succeeded.
struct TempFiles {
    std::string directory;
    std::string theme_file;
    bool made = false;
};

TempFiles& temp_files()
{
    // Built on the first call. vexil_temp_directory makes that call before it registers
    // remove_temp_files, and exit undoes things in reverse order, so the strings are still alive
    // when the exit handler reads them.
    static TempFiles files;
    return files;
}

// At exit: the theme file, then the directory (silently).
void remove_temp_files()
{
    // The theme file has to go first, because only an empty directory can be removed.
    const TempFiles& files = temp_files();
    if (!files.theme_file.empty())
        (void)plat_delete_file_a(files.theme_file.c_str());
    if (!files.directory.empty())
        (void)plat_remove_directory_a(files.directory.c_str());
}

// The signals that end the program from outside (Ctrl+C, a kill, a closed
// terminal) run no exit handler: their handler removes the directory, with
// whatever of its files lie there at that moment, and then lets the signal
// end the program as it would have. The paths are formed beforehand, so
// that the handler only deletes.
constexpr const char* const PRIVATE_FILES[] = {"orvo4.sdf",      "Vexil.cmp",    "Vexil_msg.ndx", "VexilDlg.res",
                                               "VexilDlg.txt",   "VexilAbout.res", "VexilAbout.txt"};
constexpr int32_t STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t SIGNAL_PATH_MAX = 4096;
// One row for each private file and a last one for the directory: seven names give rows 0 to 6,
// and row 7 is the directory. The storage is static because a signal handler must not allocate. A
// file extracted under a name missing from the list would keep the directory from being removed.
char s_signal_paths[std::size(PRIVATE_FILES) + 1][SIGNAL_PATH_MAX];
PlatSignalAction s_stop_actions[std::size(STOP_SIGNALS)];

void remove_on_signal(int signal_number)
{
    // Files that do not exist at the moment simply fail to delete, and the result is ignored.
    for (size_t i = 0; i < std::size(PRIVATE_FILES); ++i)
        (void)plat_delete_file_a(s_signal_paths[i]);
    (void)plat_remove_directory_a(s_signal_paths[std::size(PRIVATE_FILES)]);
    // The earlier action is put back before the signal is raised again; otherwise the signal would
    // come straight back to this handler.
    for (size_t i = 0; i < std::size(STOP_SIGNALS); ++i) {
        if (STOP_SIGNALS[i] == signal_number)
            (void)plat_signal_restore(signal_number, &s_stop_actions[i]);
    }
    (void)plat_signal_raise(signal_number);
}

// Signals left to their default action get the handler; one that the
// program's starter ignores (nohup) stays ignored.
void remove_on_stop_signals(const std::string& directory)
{
    for (size_t i = 0; i < std::size(PRIVATE_FILES); ++i) {
        const int written = std::snprintf(s_signal_paths[i], SIGNAL_PATH_MAX, "%s/%s", directory.c_str(),
                                          PRIVATE_FILES[i]);
        // snprintf returns the length it needed, so 4096 or more means a path that was cut off.
        // Returning here leaves every signal without the handler, which therefore never works on a
        // partial path.
        if (written < 0 || static_cast<size_t>(written) >= SIGNAL_PATH_MAX)
            return;
    }
    // Needs no length check: the same directory with a file name behind it has already fitted.
    std::snprintf(s_signal_paths[std::size(PRIVATE_FILES)], SIGNAL_PATH_MAX, "%s", directory.c_str());
    for (size_t i = 0; i < std::size(STOP_SIGNALS); ++i) {
        if (plat_signal_install(STOP_SIGNALS[i], remove_on_signal, &s_stop_actions[i]) != 0)
            continue;
        // The earlier action is known only after the installation, so the handler goes in first
        // and is taken out again when that action was not the default. The saved action also
        // serves remove_on_signal.
        if (plat_signal_action_handler(&s_stop_actions[i]) != PLAT_SIG_DFL)
            (void)plat_signal_restore(STOP_SIGNALS[i], &s_stop_actions[i]);
    }
}

} // namespace

// Each language owns a block of three ids starting at 104: "german" has index 2, so its ids are
// 110 + kind. The blocks stay apart only while kind is 0 to 2. The order of TRANSLATED_LANGUAGES
// is thus part of the numbering, and a name put in the middle shifts all later ids.
int vexil_language_resource_id_of(const char* language, int kind)
{
    for (int index = 0; language != nullptr && index < static_cast<int>(std::size(TRANSLATED_LANGUAGES)); ++index) {
        if (std::strcmp(language, TRANSLATED_LANGUAGES[index]) == 0)
            return 104 + 3 * index + kind;
    }
    // A null or unlisted language gets the English messages. For other kinds the -1 makes
    // vexil_create_dialog_from_resource skip the translation.
    return kind == VEXIL_KIND_MESSAGES ? VEXIL_ID_ENGLISH_MESSAGES : -1;
}

int vexil_language_resource_id(int kind)
{
    return vexil_language_resource_id_of(lang_locale_entry(lang_get_language())->name, kind);
}

const std::string& vexil_temp_directory()
{
    TempFiles& files = temp_files();
    if (!files.made) {
        // Set before the attempt, so a failure is not retried and later calls return the same
        // empty text.
        files.made = true;
        char path[4096];
        if (plat_make_private_temp_directory("gpucheck-", path, sizeof path)) {
            files.directory = path;
            std::atexit(remove_temp_files);
            remove_on_stop_signals(files.directory);
        }
    }
    return files.directory;
}

void vexil_keep_theme_file(const std::string& path)
{
    temp_files().theme_file = path;
}

// On success the caller owns the buffer in *out and releases it with vexil_free_buffer. On failure
// the result is 0 and *out is null. Each stage runs only if the one before gave something, and
// step keeps the name of the last one tried for the error message.
uint32_t vexil_load_resource(int id, int type, unsigned char** out)
{
    *out = nullptr;
    const char* step = "GetModuleHandle";
    PlatModuleRecord* module = plat_get_module_handle_w(nullptr);
    PlatHrsrc found = nullptr;
    const void* loaded = nullptr;
    const void* bytes = nullptr;
    if (module != nullptr) {
        step = "FindResource";
        found = plat_find_resource_w(module, plat_make_int_resource(static_cast<uint16_t>(id)),
                                     plat_make_int_resource(static_cast<uint16_t>(type)));
    }
    if (found != nullptr) {
        step = "LoadResource";
        loaded = plat_load_resource(module, found);
    }
    if (loaded != nullptr) {
        step = "LockResource";
        bytes = plat_lock_resource(loaded);
    }
    if (bytes == nullptr) {
        if (vexil_verbose)
            console_printf("cant load resource %d, %s error = %d\n", id, step, static_cast<int>(plat_get_last_error()));
        return 0;
    }
    const uint32_t size = plat_sizeof_resource(module, found);
    if (size == 0)
        return 0;
    *out = new unsigned char[size]();
    std::memcpy(*out, bytes, size);
    return size;
}

uint32_t vexil_write_temp_file(const std::string& path, const unsigned char* bytes, uint32_t count)
{
    // The descriptor restricts the file to its owner, and PLAT_CREATE_NEW refuses a path that
    // already exists, so no file is overwritten.
    PlatSecurityAttributes owner_only = {sizeof owner_only, PLAT_OWNER_ONLY_DESCRIPTOR, 0};
    PlatHandle file = plat_create_file_a(path.c_str(), PLAT_GENERIC_WRITE, PLAT_FILE_SHARE_READ, &owner_only,
                                         PLAT_CREATE_NEW, PLAT_FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == PLAT_INVALID_HANDLE_VALUE) {
        if (vexil_verbose)
            console_printf("cant create %s, error = %d\n", path.c_str(), static_cast<int>(plat_get_last_error()));
        return 0;
    }
    uint32_t written = 0;
    // A failed write counts as 0 bytes. A short one returns its real count, which the caller
    // compares with the full size.
    if (plat_write_file(file, bytes, count, &written) == 0)
        written = 0;
    (void)plat_close_handle(file);
    return written;
}

void vexil_delete_file(const std::string& path)
{
    if (path.empty())
        return;
    if (plat_delete_file_a(path.c_str()) == 0 && vexil_verbose)
        console_printf("can't delete %s, error = %d   \n", path.c_str(), static_cast<int>(plat_get_last_error()));
}

// Without a private directory nothing is written: *out is the bare name, and the result tells
// whether such a file exists relative to the current directory.
bool vexil_extract_resource(int id, int type, const char* name, std::string* out)
{
    const std::string& directory = vexil_temp_directory();
    *out = directory.empty() ? std::string(name) : directory + "/" + name;
    bool extracted = false;
    if (!directory.empty()) {
        unsigned char* bytes = nullptr;
        uint32_t size = vexil_load_resource(id, type, &bytes);
        // A language without messages of its own falls back to the English ones. The failed first
        // load left bytes null, so no buffer is lost, and the id test avoids loading the English
        // resource twice.
        if (size == 0 && type == VEXIL_TYPE_MESSAGES && id != VEXIL_ID_ENGLISH_MESSAGES)
            size = vexil_load_resource(VEXIL_ID_ENGLISH_MESSAGES, VEXIL_TYPE_MESSAGES, &bytes);
        if (size > 0)
            extracted = vexil_write_temp_file(*out, bytes, size) == size;
        vexil_free_buffer(&bytes);
    }
    // A file already present under that path also counts as success, even if nothing was extracted
    // by this call.
    return extracted || plat_get_file_attributes_a(out->c_str()) != PLAT_INVALID_FILE_ATTRIBUTES;
}
