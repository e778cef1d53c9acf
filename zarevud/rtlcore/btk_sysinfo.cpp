// Processor counts, page size and the standard-folder table.
#include "zarevud/rtlcore/btk_sysinfo.h"

#include "platform/plat_crtfile.h"
#include "platform/plat_env.h"
#include "platform/plat_folders.h"
#include "platform/plat_library.h"
#include "platform/plat_sysinfo.h"
#include "platform/plat_system.h"
#include "platform/plat_utf16.h"
#include "platform/plat_winfile.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_dlm.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_libsctx.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/btk_text_table.h"
#include "zarevud/rtlcore/btk_thread_data.h"
#include "zarevud/rtlcore/internal/rtl_lock.h"
#include "zarevud/rtlcore/internal/rtl_state.h"
#include "zarevud/rtlcore/srcmtbase/btk_atomic.h"
#include "zarevud/rtlcore/srcwrappers/btk_string.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The detected counts hold 1 core and 0 logical processors until btk_sysinfo_startup has run;
// btk_num_cpu_threads reads a logical count of 0 as unknown and takes the cores instead.
int32_t s_detected_cores = 1;
int32_t s_detected_logical = 0;
uint32_t s_page_size = 4096;
// -1 marks a count that has not been worked out yet. Once stored, a count is kept, so later
// changes to the environment variables have no effect.
int32_t s_cached_cores = -1;
int32_t s_cached_threads = -1;

// Folders in table order.
enum Folder : int {
    // The enumerators index s_folders and the table under construction in btk_folders_init, so
    // FOLDER_COUNT must stay last to give both arrays their size.
    WINDOWS,
    SYSTEM,
    SYSTEM_X86,
    PROGRAM_FILES,
    PROGRAM_FILES_X86,
    COMMON_PROGRAM_FILES,
    COMMON_PROGRAM_FILES_X86,
    APPDATA,
    LOCAL_APPDATA,
    COMMON_APPDATA,
    STARTUP,
    HOME,
    TEMP,
    FOLDER_COUNT
};

// A pair owns both strings. A null wide text means the folder is absent; a null mbs beside a wide
// text means only that the conversion failed in remake_multibyte.
struct FolderPair {
    char* mbs;
    char16_t* wide;
};

FolderPair s_folders[FOLDER_COUNT];
// Set to 1 with release order after the table is filled, so a reader that acquires 1 also sees the
// strings.
int32_t s_folders_ready = 0;
// 0 means no registration is held, -1 means the attach callback has already run, and another value
// is an identifier that free_table has to unregister.
int32_t s_i18n_callback_id = 0;

// Size in UTF-16 units, terminator included, of the path buffers below.
constexpr uint32_t FOLDER_BUFFER = 261;

// The runtime reference the folder service holds until its module ends.
btkLazyStart s_folders_runtime = {btk_rtl_lazy_start, btk_rtl_lazy_end, E_NOT_INITIALIZED};

// A decimal environment value, or 0 when unset, empty or not a number.
int32_t positive_from_environment(const char* name)
{
    const char* text = plat_env_get(name);
    if (text == nullptr || text[0] == 0)
        return 0;
    // strtol reports overflow through errno but does not clear it on success, so a stale error
    // would reject a good value.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Only the start of the text has to be a number: "8 cores" gives 8, while "abc", "-2" and "0"
    // give 0. The upper bound keeps the cast below from cutting a 64-bit long.
    if (end == text || errno != 0 || value <= 0 || value > INT32_MAX)
        return 0;
    return static_cast<int32_t>(value);
}

void free_pair(FolderPair* pair)
{
    btk_free(pair->mbs);
    btk_free(pair->wide);
    *pair = FolderPair{};
}

void free_pairs(FolderPair* pairs)
{
    for (int i = 0; i < FOLDER_COUNT; i++)
        free_pair(&pairs[i]);
}

// The wide copy of text and its multibyte form in the current code page.
bool make_pair(const char16_t* text, FolderPair* pair)
{
    // The pair gets its own copy even when text belongs to another pair, as in the x86 fall-back,
    // so each pair can be freed by itself.
    pair->wide = btk_wcsdup(text);
    if (pair->wide == nullptr)
        return false;
    char* mbs = nullptr;
    if (btk_wide_to_mbs_alloc(&mbs, nullptr, pair->wide, plat_u16_length(pair->wide)) != E_OK || mbs == nullptr) {
        btk_free(mbs);
        // Emptying the pair on failure matters because the caller then frees the whole table, and
        // this wide text must not be freed twice.
        free_pair(pair);
        return false;
    }
    pair->mbs = mbs;
    return true;
}

// A variable of 1 to 259 characters into buffer (261 units): its length, 0
// for none.
uint32_t read_variable(const char16_t* name, char16_t* buffer, uint32_t capacity)
{
    const uint32_t length = plat_get_environment_variable_w(name, buffer, capacity);
    // 260 characters would fit into the buffer with their terminator but are still refused, as is
    // a larger length returned for a value that does not fit.
    return length >= 1 && length <= 259 ? length : 0;
}

void find_home(char16_t* home)
{
    home[0] = 0;
    const uint32_t drive = read_variable(u"HOMEDRIVE", home, FOLDER_BUFFER);
    if (drive != 0) {
        char16_t path[FOLDER_BUFFER];
        const uint32_t rest = read_variable(u"HOMEPATH", path, FOLDER_BUFFER);
        // The sum may be at most 260, which leaves one unit for the terminator. A drive "C:" of 2
        // and a path "\Users" of 6 give 8 characters; the copy of 7 units starts over the drive's
        // terminator and brings its own.
        if (rest != 0 && drive + rest < FOLDER_BUFFER) {
            std::memcpy(home + drive, path, (rest + 1) * sizeof(char16_t));
            return;
        }
    }
    // This read reuses the buffer, which may still hold a drive without a usable path; clearing it
    // on failure keeps a bare "C:" from passing as the home folder.
    if (read_variable(u"HOME", home, FOLDER_BUFFER) == 0)
        home[0] = 0;
}

// TMP, then TEMP, then the host's own temporary directory (TMPDIR or /tmp),
// where a Windows system would take the current directory.
void find_temp(char16_t* temp)
{
    if (read_variable(u"TMP", temp, FOLDER_BUFFER) != 0 || read_variable(u"TEMP", temp, FOLDER_BUFFER) != 0)
        return;
    // A result that reaches the buffer size is treated as not fitting. The empty text then leaves
    // the TEMP pair empty, and folder_pair answers with the start-up directory.
    if (plat_utf8_to_u16_buf(plat_temp_directory(), temp, FOLDER_BUFFER) >= FOLDER_BUFFER)
        temp[0] = 0;
}

using FolderPathFn = int32_t(void* window, int32_t folder, PlatHandle token, uint32_t flags, char16_t* path);

// The ten shell folders in query order, with the folder an x86 query falls
// back to.
struct ShellQuery {
    int32_t csidl;
    Folder folder;
    int fallback; // a Folder, or -1
};

// A row named as a fall-back must come before the row that uses it, because its pair is read
// during the same pass: PROGRAM_FILES before PROGRAM_FILES_X86, and likewise for the common
// folders.
constexpr ShellQuery s_queries[] = {
    {PLAT_CSIDL_WINDOWS, WINDOWS, -1},
    {PLAT_CSIDL_SYSTEM, SYSTEM, -1},
    {PLAT_CSIDL_SYSTEMX86, SYSTEM_X86, -1},
    {PLAT_CSIDL_APPDATA, APPDATA, -1},
    {PLAT_CSIDL_LOCAL_APPDATA, LOCAL_APPDATA, -1},
    {PLAT_CSIDL_COMMON_APPDATA, COMMON_APPDATA, -1},
    {PLAT_CSIDL_PROGRAM_FILES, PROGRAM_FILES, -1},
    {PLAT_CSIDL_PROGRAM_FILESX86, PROGRAM_FILES_X86, PROGRAM_FILES},
    {PLAT_CSIDL_PROGRAM_FILES_COMMON, COMMON_PROGRAM_FILES, -1},
    {PLAT_CSIDL_PROGRAM_FILES_COMMONX86, COMMON_PROGRAM_FILES_X86, COMMON_PROGRAM_FILES},
};

bool query_shell_folders(FolderPathFn* folder_path, FolderPair* pairs)
{
    for (const ShellQuery& query : s_queries) {
        char16_t path[FOLDER_BUFFER];
        const int32_t result = folder_path(nullptr, query.csidl, nullptr, PLAT_SHGFP_TYPE_CURRENT, path);
        // The path is read only when the query succeeded. A failed x86 query copies the wide text
        // of its fall-back folder; a failed query without a fall-back ends the pass, and the
        // caller frees the pairs made so far.
        const bool made = result == PLAT_S_OK ? make_pair(path, &pairs[query.folder])
                          : query.fallback >= 0 ? make_pair(pairs[query.fallback].wide, &pairs[query.folder])
                                                : false;
        if (!made)
            return false;
    }
    return true;
}

// A folder that may be missing: an empty text leaves the pair empty.
bool make_optional_pair(const char16_t* text, FolderPair* pair)
{
    // An absent folder counts as success; false means only that a present text could not be copied
    // or converted.
    return text == nullptr || text[0] == 0 || make_pair(text, pair);
}

// Runs when the module "i18n" attaches and rebuilds each narrow text from its wide one, since the
// text layer's converters may encode it differently. The wide texts stay as they are.
void remake_multibyte(const char*, void*, void*, void*)
{
    for (FolderPair& pair : s_folders) {
        if (pair.wide == nullptr)
            continue;
        btk_free(pair.mbs);
        // Cleared before the conversion, so that a failure leaves null, which folder_mbs turns
        // into an empty string, and not a freed pointer.
        pair.mbs = nullptr;
        char* mbs = nullptr;
        if (btk_wide_to_mbs_alloc(&mbs, nullptr, pair.wide, plat_u16_length(pair.wide)) == E_OK)
            pair.mbs = mbs;
        else
            btk_free(mbs);
    }
    // Tells btk_folders_init and free_table that the callback has run and no identifier is left to
    // unregister.
    s_i18n_callback_id = -1;
}

// Exit callback of the folder table. It drops a pending attach callback before freeing the pairs,
// so that remake_multibyte is not called for them later; with the ready flag back at 0, a later
// btk_folders_init builds a new table.
void free_table(void*)
{
    if (s_i18n_callback_id != 0 && s_i18n_callback_id != -1)
        (void)btk_dlm_unregister_callback(s_i18n_callback_id);
    s_i18n_callback_id = 0;
    free_pairs(s_folders);
    btk_store32_release(&s_folders_ready, 0);
}

const char16_t* startup_directory()
{
    btkLibsCtx* ctx = btk_get_libs_ctx();
    // Only the owner's context records the directory, so a module that shares another's context
    // must look there and not in its own.
    return ctx != nullptr && ctx->owner != nullptr ? ctx->owner->startup_directory : nullptr;
}

// The folder's pair, with the fall-backs of the home and temporary folders;
// null when the folders cannot be found.
const FolderPair* folder_pair(Folder folder)
{
    if (btk_folders_init() != E_OK)
        return nullptr;
    // The wide text decides whether a folder is present, as the narrow one can be missing after a
    // failed conversion. APPDATA is a required query, so this fall-back has a pair once the table
    // exists.
    if (folder == HOME && s_folders[HOME].wide == nullptr)
        folder = APPDATA;
    // STARTUP is itself optional, so the pair returned here may still be empty.
    if (folder == TEMP && s_folders[TEMP].wide == nullptr)
        folder = STARTUP;
    return &s_folders[folder];
}

const char* folder_mbs(Folder folder)
{
    const FolderPair* pair = folder_pair(folder);
    // A failed initialisation, an absent folder and a failed conversion all end as an empty
    // string, so callers get no null. The text belongs to the table and is not the caller's to
    // free.
    return pair != nullptr && pair->mbs != nullptr ? pair->mbs : "";
}

const char16_t* folder_wide(Folder folder)
{
    const FolderPair* pair = folder_pair(folder);
    return pair != nullptr && pair->wide != nullptr ? pair->wide : u"";
}

} // namespace

void btk_count_processor_cores(int32_t* cores, int32_t* logical)
{
    PlatProcessorCounts counts{};
    // A count of cores that is not positive is treated like a failed query; cores and logical
    // processors then both take the plain processor count.
    if (plat_processor_counts(&counts) && counts.cores > 0) {
        *cores = counts.cores;
        *logical = counts.logical;
        return;
    }
    *cores = *logical = plat_processor_count();
}

// Must run before the first call of btk_num_processor_cores or btk_num_cpu_threads, because those
// cache what they find; btk_rtl_startup calls it before it sizes the pool heaps.
void btk_sysinfo_startup()
{
    btk_count_processor_cores(&s_detected_cores, &s_detected_logical);
    s_page_size = plat_page_size();
}

int32_t btk_num_processor_cores()
{
    const int32_t cached = btk_load32_acquire(&s_cached_cores);
    if (cached >= 0)
        return cached;
    // The environment value wins over detection and is not checked against the processors present.
    int32_t cores = positive_from_environment("R_NUM_PROCESSOR_CORES");
    if (cores <= 0)
        cores = s_detected_cores;
    btk_store32_release(&s_cached_cores, cores);
    return cores;
}

int32_t btk_num_cpu_threads()
{
    const int32_t cached = btk_load32_acquire(&s_cached_threads);
    if (cached >= 0)
        return cached;
    int32_t threads = positive_from_environment("R_NUM_CPU_THREADS");
    if (threads <= 0)
        threads = s_detected_logical != 0 ? s_detected_logical : s_detected_cores;
    const int32_t cores = btk_num_processor_cores();
    // The thread count is raised to the core count when it is lower: with R_NUM_PROCESSOR_CORES at
    // 8 and R_NUM_CPU_THREADS at 4 the result is 8.
    if (static_cast<uint32_t>(threads) < static_cast<uint32_t>(cores))
        threads = cores;
    btk_store32_release(&s_cached_threads, threads);
    return threads;
}

uint32_t btk_page_size()
{
    return s_page_size;
}

int64_t btk_rtl_module_path(char16_t* buffer, size_t capacity)
{
    if (buffer == nullptr && capacity != 0)
        return -1;
    if (buffer == nullptr || capacity == 0)
        return 1;
    buffer[0] = 0;
    return 0;
}

// Builds the table in a local array without holding the runtime lock, then installs it under the
// lock. Once the ready flag is set, a call costs one atomic read. A failure leaves the flag at 0,
// so the next call tries again.
int32_t btk_folders_init()
{
    if (btk_load32_acquire(&s_folders_ready) != 0)
        return E_OK;
    PlatLibrary* shell = plat_library_load("shell32.dll");
    if (shell == nullptr)
        return E_MODULE_NOT_FOUND;
    auto* folder_path = reinterpret_cast<FolderPathFn*>(plat_library_symbol(shell, "SHGetFolderPathW"));
    if (folder_path == nullptr) {
        plat_library_free(shell);
        return E_MODULE_NOT_FOUND;
    }
    (void)btk_lazy_start_run(&s_folders_runtime);

    FolderPair found[FOLDER_COUNT] = {};
    char16_t home[FOLDER_BUFFER];
    char16_t temp[FOLDER_BUFFER];
    find_home(home);
    find_temp(temp);
    // The chain stops at the first failure. Pairs not reached are still empty from the
    // initialiser, so free_pairs can take the whole array.
    const bool made = query_shell_folders(folder_path, found) && make_optional_pair(home, &found[HOME]) &&
                      make_optional_pair(temp, &found[TEMP]) &&
                      make_optional_pair(startup_directory(), &found[STARTUP]);
    // Released only after the last query, because folder_path points into this library.
    plat_library_free(shell);
    if (!made) {
        free_pairs(found);
        return E_NO_MEMORY;
    }

    RtlLockHolder lock(rtl_runtime_lock());
    // Another thread may have installed its table while this one was querying; the later thread
    // drops its own copy and uses the installed one.
    if (btk_load32_acquire(&s_folders_ready) != 0) {
        free_pairs(found);
        return E_OK;
    }
    // The byte copy hands the strings over to s_folders, so found must not be freed from here on.
    // It has to come before the attach registration, whose callback may run at once and walks
    // s_folders.
    std::memcpy(s_folders, found, sizeof s_folders);
    btk_store32_release(&s_folders_ready, 1);
    // A result of 1 marks the module's first exit callback, and only then does the stub that runs
    // the callbacks need registering with atexit.
    if (btk_module_atexit(reinterpret_cast<const void*>(&btk_folders_init), free_table, nullptr) == 1)
        std::atexit(btk_module_exit_stub);
    // The callback runs inside the registration when the text layer is
    // already there, and then leaves its identifier at -1.
    s_i18n_callback_id = 0;
    const int32_t id = btk_dlm_on_attach("i18n", remake_multibyte, nullptr, nullptr, nullptr);
    if (s_i18n_callback_id == 0)
        s_i18n_callback_id = id;
    return E_OK;
}

// Each accessor builds the table on first use through folder_pair; the plain form returns the
// multibyte text and the _w form the UTF-16 text of the same pair.
const char* btk_windows_folder() { return folder_mbs(WINDOWS); }
const char16_t* btk_windows_folder_w() { return folder_wide(WINDOWS); }
const char* btk_system_folder() { return folder_mbs(SYSTEM); }
const char16_t* btk_system_folder_w() { return folder_wide(SYSTEM); }
const char* btk_system_x86_folder() { return folder_mbs(SYSTEM_X86); }
const char16_t* btk_system_x86_folder_w() { return folder_wide(SYSTEM_X86); }
const char* btk_program_files_folder() { return folder_mbs(PROGRAM_FILES); }
const char16_t* btk_program_files_folder_w() { return folder_wide(PROGRAM_FILES); }
const char* btk_program_files_x86_folder() { return folder_mbs(PROGRAM_FILES_X86); }
const char16_t* btk_program_files_x86_folder_w() { return folder_wide(PROGRAM_FILES_X86); }
const char* btk_common_program_files_folder() { return folder_mbs(COMMON_PROGRAM_FILES); }
const char16_t* btk_common_program_files_folder_w() { return folder_wide(COMMON_PROGRAM_FILES); }
const char* btk_common_program_files_x86_folder() { return folder_mbs(COMMON_PROGRAM_FILES_X86); }
const char16_t* btk_common_program_files_x86_folder_w() { return folder_wide(COMMON_PROGRAM_FILES_X86); }
const char* btk_appdata_folder() { return folder_mbs(APPDATA); }
const char16_t* btk_appdata_folder_w() { return folder_wide(APPDATA); }
const char* btk_local_appdata_folder() { return folder_mbs(LOCAL_APPDATA); }
const char16_t* btk_local_appdata_folder_w() { return folder_wide(LOCAL_APPDATA); }
const char* btk_common_appdata_folder() { return folder_mbs(COMMON_APPDATA); }
const char16_t* btk_common_appdata_folder_w() { return folder_wide(COMMON_APPDATA); }
// Empty when the library context kept no directory, for instance because the path was longer than
// 260 characters.
const char* btk_startup_folder() { return folder_mbs(STARTUP); }
const char16_t* btk_startup_folder_w() { return folder_wide(STARTUP); }
// Without a usable HOMEDRIVE and HOMEPATH pair or HOME variable, this is the application data
// folder.
const char* btk_home_folder() { return folder_mbs(HOME); }
const char16_t* btk_home_folder_w() { return folder_wide(HOME); }
const char* btk_temp_folder() { return folder_mbs(TEMP); }
const char16_t* btk_temp_folder_w() { return folder_wide(TEMP); }
