// This module implements the pieces around the storage client: loading the
// storage client library for its factory, the in-use check, the install
// root, the root folder, the recorder of system files and the temporary
// names removed at exit.
#include <cstring>
#include <string>

#include "coretools/files/dka_name.h"
#include "coretools/files/dka_remove.h"
#include "coretools/paths/qor_filenames.h"
#include "coretools/paths/qor_search_paths.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_dll.h"
#include "coretools/services/ct_stacktrace.h"
#include "coretools/services/ct_strdup.h"
#include "coretools/services/ct_wstr.h"
#include "coretools/services/qor_registry.h"
#include "coretools/storage/internal/zst_internal.h"
#include "coretools/storage/zst_startup.h"
#include "coretools/storage/zst_support.h"
#include "zarevud/baselib/srcsys/btkfsentry.h"
#include "zarevud/baselib/srcsys/btkprocenv.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

namespace {

constexpr const char* BIND_NAME = "storageclient_debug_bind_hack";
constexpr const char* LIBRARY_NAME = "storageclient.dll";
constexpr int32_t PDB_CHECK_FRAMES = 65;
// GetRootFolder tells the bound function that the buffer holds this many bytes, while its own
// caller passes no size, so a caller's buffer must be at least this large.
constexpr int32_t ROOT_FOLDER_SIZE = 260;

int32_t s_in_use = 0;
bool s_in_use_asked = false;
int32_t s_install_root_found = 0;

// ---- Loading -------------------------------------------------------------------

// STORAGECLIENT_DLL names code to run: only an absolute path goes to the
// dynamic linker; a relative one would load whatever the current directory
// holds, so it fails like a missing file (saying so) and the search goes on,
// as do the installation's folder settings.
PlatLibrary* load_storage_client()
{
    // Each candidate is tried in turn and the first one that loads wins. The success conventions
    // differ: dll_load answers true, while btkFindInstalledFile answers 0.
    PlatLibrary* library = nullptr;
    btkString configured;
    if (btk_getenv_absolute_path("STORAGECLIENT_DLL", configured) && dll_load(configured.Text(), &library))
        return library;
    if (dll_load(LIBRARY_NAME, &library))
        return library;
    btkString installed;
    if (btkFindInstalledFile(LIBRARY_NAME, installed) == 0 && dll_load(installed.Text(), &library))
        return library;
    return nullptr;
}

// ---- Paths -----------------------------------------------------------------------

std::string forward_slashes(const char* text)
{
    // A null text counts as empty, so callers may pass on the result of a failed conversion.
    std::string result = text ? text : "";
    for (char& c : result) {
        if (c == '\\')
            c = '/';
    }
    return result;
}

bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

// Every run of separators becomes one '/', except that a second leading
// separator stays (a network path keeps its two).
std::string normalise(const char* path)
{
    // Unused
    std::string result;
    for (const char* c = path; *c; c++) {
        if (!is_separator(*c)) {
            result += *c;
            continue;
        }
        // The size test is what spares the network form: when the second leading separator
        // arrives, the result is "/" with size 1, so another '/' is added. For "///srv\\\\x" the
        // third one meets size 2 and is dropped, giving "//srv/x".
        if (!result.empty() && result.back() == '/' && result.size() != 1)
            continue;
        result += '/';
    }
    return result;
}

// An empty prefix matches nothing; otherwise an unset directory would claim every path. The
// comparison is by plain characters, case included, and knows nothing of folder boundaries.
bool starts_with(const std::string& text, const std::string& prefix)
{
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

// The trailing '/' keeps a prefix test on a folder boundary: "D:/sys/" does not match
// "D:/system/a", which "D:/sys" would. An empty directory stays empty rather than turning into the
// root "/".
std::string with_separator(std::string directory)
{
    if (!directory.empty() && directory.back() != '/')
        directory += '/';
    return directory;
}

// Compares the end of the name without regard to case, so "A.PNG" counts. The length test must
// come first, since the pointer arithmetic would otherwise start before the text.
bool has_system_extension(const std::string& name)
{
    static const char* const extensions[] = { ".mnu", ".png", ".cmp", ".fnt" };
    for (const char* extension : extensions) {
        const size_t n = std::strlen(extension);
        if (name.size() >= n && strcasecmp(name.c_str() + name.size() - n, extension) == 0)
            return true;
    }
    return false;
}

// ---- Recorder -----------------------------------------------------------------------

dka* s_base = nullptr;
// Goes up with the first make_prefixes call and is never reset, so the environment and search
// settings are read once.
bool s_prefixes_made = false;

// The start-up's tables, or this module's own before the start-up and after
// its teardown.
template <class T>
T& table(T* global)
{
    // The global pointer is tested on each call, so callers should fetch the table again at each
    // use rather than keep the reference across the start-up or teardown.
    static T own;
    return global ? *global : own;
}

// Slot 0 of the shared text table holds the system directory and slot 1 the platform name. The
// resize makes both slots exist before either is handed out.
std::string& system_directory()
{
    std::vector<std::string>& texts = table(zst_system_texts);
    if (texts.size() < 2)
        texts.resize(2);
    return texts[0];
}

std::string& platform_name()
{
    // Called for its side effect: it grows the table to two entries, without which index 1 would
    // be out of range.
    system_directory();
    return table(zst_system_texts)[1];
}

// Unset and empty settings add nothing. Slashes are turned forward because classify compares
// against a path that has already been through normalise.
void add_prefix(btkStringSet& set, const char* text)
{
    if (text && *text)
        set.Add(btkString(forward_slashes(text).c_str()));
}

void make_prefixes()
{
    if (s_prefixes_made)
        return;
    // Raised before the work, so a source that gives nothing now is not asked again by a later
    // classification.
    s_prefixes_made = true;
    if (const char16_t* system = qor_search_component_get(u"SYSTEM_DIRECTORY")) {
        // The narrow copy belongs to this function and is released once its text has been taken
        // over.
        char* narrow = wstostr_dup(system);
        system_directory() = forward_slashes(narrow);
        freemem(narrow);
    }
    const char* platform = btk_getenv("PLATFORM");
    platform_name() = platform ? platform : "";
    btkStringSet& temporary = table(zst_temp_prefixes);
    add_prefix(temporary, btk_getenv("TMP"));
    add_prefix(temporary, btk_getenv("TEMP"));
    btkStringSet& roots = table(zst_root_prefixes);
    char root[1040];
    // This may create the install root's directory as a side effect, so the first classification
    // of a path can touch the disk.
    if (zst_get_install_root(root, sizeof root))
        add_prefix(roots, root);
    char folder[ROOT_FOLDER_SIZE];
    if (GetRootFolder(folder))
        add_prefix(roots, folder);
    const char* project_path = btk_getenv("P_PROJECT_PATH");
    const char* project = btk_getenv("P_CURR_PROJ");
    // With P_PROJECT_PATH "D:\jobs" and P_CURR_PROJ "demo" the prefix becomes
    // "D:/jobs/demo/text/". Both variables must be set, or no project prefix is added.
    if (project_path && project)
        add_prefix(roots, (std::string(project_path) + "/" + project + "/text/").c_str());
    std::set<std::string>& subdirectories = table(zst_system_prefixes);
    const std::string system = with_separator(system_directory());
    // Without a system directory the entries would shrink to bare relative names such as "bin/",
    // so none are made.
    if (!system_directory().empty()) {
        for (const char* sub : { "bin/", "libs/", "graphic-library/", "text/", "afx/text/", "text/piping_data/fittinglib" })
            subdirectories.insert(system + sub);
        if (!platform_name().empty())
            subdirectories.insert(system + platform_name() + "/");
    }
}

// A linear scan with starts_with, since the question is whether some entry begins the path and not
// whether the path itself is in the set.
bool starts_with_any(const std::string& path, btkStringSet& set)
{
    for (int32_t i = 0; i < set.Count(); i++) {
        if (starts_with(path, set[i].Text()))
            return true;
    }
    return false;
}

// A recorded path serves as a prefix too: once a folder is recorded, paths beginning with its text
// count as covered.
bool under_recorded_prefix(const std::string& path)
{
    const btkXArray<char*>& recorded = table(zst_recorded_paths);
    for (int32_t i = 0; i < recorded.Count(); i++) {
        if (starts_with(path, recorded[i]))
            return true;
    }
    return false;
}

// The base directory's text: the directory the base object names, else the
// current directory.
std::string base_text()
{
    // The buffer starts zeroed, so when there is no directory object the answer is an empty text,
    // which classify rejects by its length test.
    char text[1040] = {};
    dka* directory = s_base ? s_base : dka_get_cur_dir();
    if (directory)
        (void)dka_get_full_name_str_long(directory, text);
    return forward_slashes(text);
}

// Applies its rules from the most specific place to the most general and stops at the first that
// accepts: scheme, system subfolder, root prefix, temporary prefix, bare file name, then a file
// directly in the base directory. A path refused by one rule can still be accepted by a later one.
bool classify(const char* raw)
{
    static const char* const schemes[] = { "dkazip://", "tryout:", "kernel://", "mem://", "vdws://", "bnfs://" };
    for (const char* scheme : schemes) {
        if (std::strncmp(raw, scheme, std::strlen(scheme)) == 0)
            return true;
    }
    make_prefixes();
    const std::string path = normalise(raw);
    const std::string system = with_separator(system_directory());
    if (!system_directory().empty() && starts_with(path, system)) {
        // The fitting library lies inside "text/", so skipping its own entry is not enough: the
        // "text/" entry would accept it as well. Hence the second condition, which lets "text/a"
        // through but not "text/piping_data/fittinglib/a".
        const std::string excluded = system + "text/piping_data/fittinglib";
        for (const std::string& prefix : table(zst_system_prefixes)) {
            if (prefix != excluded && starts_with(path, prefix)
                && !(prefix == system + "text/" && starts_with(path, excluded)))
                return true;
        }
    }
    if (starts_with_any(path, table(zst_root_prefixes)))
        return true;
    // A path already covered by the recorded list no longer counts through the temporary folders,
    // though the rules before and after this one still apply to it.
    if (!under_recorded_prefix(path) && starts_with_any(path, table(zst_temp_prefixes)))
        return true;
    // A name without any folder is judged by its extension alone: "menu.mnu" is accepted,
    // "menu.txt" goes on to the base directory test.
    if (path.find('/') == std::string::npos && has_system_extension(path))
        return true;
    std::string base = base_text();
    if (base.size() < 4 || !starts_with(path, base))
        return false;
    // With base "C:/work" and path "C:/work/a.png" the rest is "/a.png", and dropping the
    // separator leaves "a.png", which is accepted. "C:/work/sub/a.png" leaves "sub/a.png" and is
    // refused, since files in deeper folders do not count.
    std::string rest = path.substr(base.size());
    if (base.back() != '/' && !rest.empty() && rest[0] == '/')
        rest.erase(0, 1);
    if (rest.size() <= 3 || rest.find('/') != std::string::npos)
        return false;
    return has_system_extension(rest);
}

// Two folder names name the same folder, a trailing separator aside.
bool same_folder(const char16_t* a, const char16_t* b)
{
    // Works on local copies, because stripping the separator changes the text in place and the
    // callers' names must stay as they are. Names are cut to DKA_NAME_MAX - 1 units.
    char16_t left[DKA_NAME_MAX];
    char16_t right[DKA_NAME_MAX];
    ct_wcsncpy(left, a, DKA_NAME_MAX - 1);
    ct_wcsncpy(right, b, DKA_NAME_MAX - 1);
    left[DKA_NAME_MAX - 1] = right[DKA_NAME_MAX - 1] = 0;
    (void)wcstr_strip_trailing_sep(left, 1);
    (void)wcstr_strip_trailing_sep(right, 1);
    return ct_wcscmp(left, right) == 0;
}

} // namespace

// ---- Exported entry -------------------------------------------------------------------

extern "C" void* storageclient_debug_bind_hack(void*, const char* entry)
{
    // Nothing here unloads the library again, so the code behind the returned object is not
    // withdrawn by this function.
    PlatLibrary* library = load_storage_client();
    if (!library) {
        dbg_order_debug_msg(BIND_NAME, "could not load storageclient");
        return nullptr;
    }
    void* function = nullptr;
    // A null entry name is caught before the lookup and reported in the same way as a missing
    // function.
    if (!entry || !dll_get_func_ptr_msg(library, u"storageclient", entry, &function)) {
        dbg_order_debug_msg(BIND_NAME, "could not get OrvoFactory Create Function");
        return nullptr;
    }
    return reinterpret_cast<void* (*)(void*)>(function)(nullptr);
}

// ---- In use ---------------------------------------------------------------------------

int32_t zst_storage_in_use()
{
    if (!s_in_use_asked) {
        // The environment is looked at on the first query alone; setting KVX_PDB_CHECK afterwards
        // has no effect. The trace therefore shows who asked first.
        s_in_use_asked = true;
        if (btk_getenv("KVX_PDB_CHECK")) {
            void* frames[PDB_CHECK_FRAMES + 1] = {};
            if (stack_trace_capture(frames, PDB_CHECK_FRAMES + 1))
                stack_trace_print(frames, "KVX_PDB_CHECK>    ", dka_stdout());
        }
    }
    return s_in_use;
}

void zst_set_storage_in_use(int32_t on)
{
    // Any nonzero value is stored as 1, so zst_storage_in_use answers 0 or 1.
    s_in_use = on ? 1 : 0;
}

// ---- Install root and root folder -----------------------------------------------------

int32_t zst_get_install_root(char* buffer, int32_t size)
{
    // The entry caches the chosen root between calls. Once it is filled, a changed KVX_TS_ROOT is
    // not consulted again.
    btkFSEntry& root = table(zst_install_root_entry);
    if (root.Text()[0] == '\0') {
        btkString configured;
        if (btk_getenv_string("KVX_TS_ROOT", configured)) {
            btkFSEntry entry(configured);
            // A configured root is adopted only if its directory exists or can be created;
            // otherwise the root stays empty and the application data folder below gets its turn.
            if (entry.Text()[0] && (entry.IsDirectory() || entry.MakeDirectory(true)))
                root = entry;
        }
        if (root.Text()[0] == '\0' && root.SetToAppData(false)) {
            root.JoinText("KVX").JoinText("Qornex").JoinText("Tessaly");
            if (zst_ts_entry)
                root.JoinEntry(*zst_ts_entry);
            else
                root.JoinText(".ts");
        }
    }
    // Checked on every call, including those with a cached root, so a directory removed in the
    // meantime is made again or the call answers 0.
    if (root.Text()[0] == '\0' || !(root.IsDirectory() || root.MakeDirectory(true)))
        return 0;
    // A null buffer is allowed when just the existence matters. A path that does not fit is cut
    // and the answer is still 1: with size 10, nine characters and the terminator arrive.
    if (buffer && size > 0) {
        const btkString host = btkFSHostName(root.Text());
        std::strncpy(buffer, host.Text(), size_t(size));
        buffer[size - 1] = '\0';
    }
    s_install_root_found = 1;
    return 1;
}

bool GetRootFolder(char* buffer)
{
    // Unbound, the registry answers its variadic stub, which must not be
    // called through this signature.
    if (!qor_is_bound("GetRootFolder"))
        return false;
    auto function = reinterpret_cast<intptr_t (*)(char*, int32_t)>(qor_call("GetRootFolder"));
    return function && function(buffer, ROOT_FOLDER_SIZE) != 0;
}

// ---- Recorder --------------------------------------------------------------------------

void zst_recorder_set_base(dka* base)
{
    (void)dka_free_qor_file(&s_base);
    // The recorder owns this clone and leaves the caller's object alone. With a null base
    // recording stops, but zst_is_system_file goes on working, with the current directory as base.
    s_base = base ? dka_clone(base) : nullptr;
}

int32_t zst_is_system_file(const char* path)
{
    // Works whether or not the recorder is switched on; a null path answers 0.
    return path && classify(path) ? 1 : 0;
}

// Answers whether anything new was recorded, not how many files. Entries that are invalid,
// unnamed, not system files or already covered are passed over without ending the loop.
int32_t zst_record_system_files(int32_t count, dka* const* files)
{
    if (!s_base || !files)
        return 0;
    int32_t recorded = 0;
    for (int32_t i = 0; i < count; i++) {
        if (!dka_is_valid(files[i]))
            continue;
        // A directory is used as it is, anything else through a clone. The caller keeps its
        // objects, so the release below applies only when object is not the caller's own.
        dka* object = dka_is_dir(files[i]) ? files[i] : dka_clone(files[i]);
        char path[1040] = {};
        const bool named = object && dka_get_full_name_str_long(object, path) == 0;
        if (object != files[i])
            (void)dka_free_qor_file(&object);
        if (!named || !classify(path) || under_recorded_prefix(normalise(path)))
            continue;
        // The list holds its own copy of the path. If the array cannot take it, the copy is still
        // owned here and has to be freed.
        char* copy = cstr_dup(path);
        if (copy && table(zst_recorded_paths).Add(copy))
            recorded = 1;
        else
            freemem(copy);
    }
    return recorded;
}

const btkXArray<char*>* zst_recorded_list()
{
    // Never null: with nothing recorded the answer points to an empty table. The array stays the
    // property of the module or the start-up, so callers only read it.
    return &table(zst_recorded_paths);
}

// ---- Temporary names ----------------------------------------------------------------------

TempNames::TempNames()
{
    int32_t error = 0;
    // The class also works without a mutex: each lock and unlock is skipped when m_mutex is null.
    m_mutex = btk_mutex_new(&error);
}

TempNames::~TempNames()
{
    // The order matters: cleanup compares folders with m_directory and takes the mutex, so both
    // must outlive it.
    cleanup();
    for (int32_t i = 0; i < m_queue.Count(); i++)
        (void)dka_free_qor_file(&m_queue[i]);
    (void)dka_free_qor_file(&m_directory);
    btk_mutex_delete(&m_mutex);
}

void TempNames::set_directory(dka* directory)
{
    (void)dka_free_qor_file(&m_directory);
    m_directory = directory ? dka_clone(directory) : nullptr;
}

// On 1 the object belongs to the queue, and cleanup deletes the file and frees the object. On 0
// nothing was stored, so the object remains the caller's.
int32_t TempNames::queue(dka* file)
{
    if (!dka_is_valid(file))
        return 0;
    if (m_mutex)
        (void)btk_mutex_lock(m_mutex);
    m_busy = 1;
    const bool added = m_queue.Add(file);
    if (m_mutex)
        (void)btk_mutex_unlock(m_mutex);
    return added ? 1 : 0;
}

bool TempNames::has_name(const char* name) const
{
    // Finds names of files that cleanup has deleted, not of those still waiting in the queue. The
    // name must be the full name as cleanup stored it.
    return name && m_names.Has(btkString(name));
}

void TempNames::cleanup()
{
    while (m_queue.Count() > 0) {
        // The entry leaves the queue before its file is deleted, so a failed deletion is not tried
        // again and the loop comes to an end.
        dka* file = m_queue[0];
        m_queue.Remove(0);
        const int32_t deleted = dka_delete_file(file, DKA_DELETE_NAMED);
        char name[DKA_LONG_NAME_MAX] = {};
        // The limit bounds the set of names, not the deletions: with 256 names held, further files
        // are still deleted but no longer remembered. The object keeps its name after the
        // deletion, so it can be asked for here.
        if (m_names.Count() < m_limit && dka_get_full_name_str_long(file, name) == 0) {
            dka* duplicate = dka_clone(file);
            char16_t folder[DKA_NAME_MAX] = {};
            char16_t own[DKA_NAME_MAX] = {};
            // Without an owning directory this is false, so the message below appears in that case
            // too. The file has already been deleted by then; the check decides only about
            // remembering its name.
            const bool here = duplicate && m_directory && dka_get_dir_name(duplicate, folder) == 0
                && dka_get_full_name(m_directory, own) == 0 && same_folder(folder, own);
            if (!here)
                dbg_err_crash("TempNames::cleanup", "not from here!");
            else if (deleted == 0) {
                if (m_mutex)
                    (void)btk_mutex_lock(m_mutex);
                m_names.Add(btkString(name));
                if (m_mutex)
                    (void)btk_mutex_unlock(m_mutex);
            }
            (void)dka_free_qor_file(&duplicate);
        }
        (void)dka_free_qor_file(&file);
    }
    if (m_mutex)
        (void)btk_mutex_lock(m_mutex);
    m_busy = 0;
    if (m_mutex)
        (void)btk_mutex_unlock(m_mutex);
}
