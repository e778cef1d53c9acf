// The toolkit's search keywords, the table of numbered search paths and the
// keyword lists composed from them.
#include "ui/resources/res_search.h"

#include <cstdio>
#include <cstring>

#include "coretools/files/dka_dir.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_name.h"
#include "coretools/paths/qor_search_paths.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_lang.h"
#include "coretools/services/ct_mbconv.h"
#include "coretools/services/ct_strdup.h"
#include "coretools/services/ct_wstr.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "ui/resources/internal/res_paths.h"
#include "ui/resources/internal/res_text.h"
#include "ui/resources/res_resdll.h"
#include "ui/resources/res_trans.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Turns requests for directories into comma-separated keyword lists, the form the file searches
// take. Set-up defines the system and user keywords and makes path 0 from the system directories;
// requests that came earlier wait in a queue, which create_path then runs. A directory that
// resolves gets a number, keywords built on that number and a place in the new path's lists, and
// path 0 is extended with it too. _ui_search_path puts the fixed keywords in front of a path's own
// list. The state is static to the file, and _ui_search_path_reset takes it back to the start.
constexpr int32_t MAX_DIRECTORIES = 32767;
// The global action whose callbacks hear that a search path was made.
constexpr int32_t SEARCH_PATH_MADE_ACTION = 85;

// One search path: its keyword lists and the library entries of its
// directories, in the order of its directories.
struct path_entry {
    // Serves the image kind as well. It ends in a comma when the last directory is a numbered one.
    res_text resources;
    res_text compiled;
    res_text translations;
    // The numbers _ui_resdll_add_directory gave, one for each kept directory; empty when resource
    // libraries were off as the path was made.
    int32_t* libraries; // xar
};

// A request made before the table existed.
struct queued_request {
    int32_t count;
    char** directories; // owned copies
};

// An entry's index is the path number callers use, and entry 0 is the default path. Appending can
// change this pointer, so no reference into the table may be held across a call to create_path.
path_entry* s_paths = nullptr; // xar
int s_table_exists = 0;
// Counts resolved directories, not paths: a directory asked for twice uses up two numbers.
int32_t s_next_number = 1;
queued_request* s_queue = nullptr; // xar
int s_current_dir_decided = 0;
int s_current_dir_on = 1;
// Consulted only when the switch starts with neither T nor F and the run mode is normal.
int32_t s_current_dir_default = 1;
res_text s_kind_texts[4]; // kinds 0 and 2 share the first

// An empty first character means that the directory has not been found yet.
char16_t s_system_resource_dir[DKA_NAME_MAX];
char16_t s_system_compiled_dir[DKA_NAME_MAX];
char s_res_directory_var[64];

const char* const FIXED_RESOURCES = "UI_USER_RESOURCE,UI_USER_APP_RESOURCE,UI_QORTK_RESOURCE";
const char* const FIXED_TRANSLATIONS = "UI_USER_RESOURCE,UI_USER_APP_RESOURCE,UI_QORTK_TRANSLATION";
const char* const FIXED_USER = "UI_USER_RESOURCE,UI_USER_APP_RESOURCE";

int use_resource_dlls()
{
    return res_switch_on_unless_false(RES_SWITCH_USE_DLLS);
}

// Joins a wide directory and a narrow tail with one separator between them;
// false when the result would not fit a path.
bool join_path(char16_t* out, const char16_t* directory, const char* tail)
{
    char16_t wide_tail[DKA_NAME_MAX];
    if (std::strlen(tail) >= DKA_NAME_MAX || ct_strtows(wide_tail, tail) == nullptr)
        return false;
    // Trailing separators of either kind are dropped before one is added: for "/opt/ui/" and
    // "text/resource" the length goes from 8 to 7 and the result is "/opt/ui/text/resource".
    int length = ct_wcslen(directory);
    while (length > 1 && (directory[length - 1] == u'/' || directory[length - 1] == u'\\'))
        --length;
    const int tail_length = ct_wcslen(wide_tail);
    // The separator and the terminator must fit too: 7 + 1 + 13 characters need room for 22. A
    // false answer leaves out untouched, so a caller that began with an empty buffer still has
    // one.
    if (length + 1 + tail_length >= DKA_NAME_MAX)
        return false;
    std::memcpy(out, directory, static_cast<size_t>(length) * sizeof(char16_t));
    out[length] = u'/';
    std::memcpy(out + length + 1, wide_tail, static_cast<size_t>(tail_length + 1) * sizeof(char16_t));
    return true;
}

// Gives the keyword a single directory as its value. A keyword that is too long or does not
// convert is passed over without a message.
void set_keyword(const char* keyword, const char16_t* value)
{
    char16_t wide[QOR_SEARCH_KEYWORD_MAX + 1];
    if (std::strlen(keyword) > static_cast<size_t>(QOR_SEARCH_KEYWORD_MAX) || ct_strtows(wide, keyword) == nullptr)
        return;
    qor_search_cmplx_component_set(wide, value, QOR_SEARCH_DIR, nullptr);
}

// The keyword names the directory when it exists, else the empty value;
// cacheable directories are registered with the directory cache.
void set_directory_keyword(const char* keyword, const char16_t* directory, bool cacheable)
{
    char16_t existing[DKA_NAME_MAX];
    // A missing directory leaves the buffer empty, so the keyword is set either way and no earlier
    // value stays behind.
    if (_ui_dir_exists(existing, DKA_NAME_MAX, directory) && cacheable)
        dka_dir_cache_add_eligible(existing);
    set_keyword(keyword, existing);
}

bool keyword_exists(const char* keyword)
{
    char16_t wide[QOR_SEARCH_KEYWORD_MAX + 1];
    if (std::strlen(keyword) > static_cast<size_t>(QOR_SEARCH_KEYWORD_MAX) || ct_strtows(wide, keyword) == nullptr)
        return false;
    return qor_search_component_find(wide, 0) != nullptr;
}

// A directory of a request, resolved: the system directories, or an
// existing full path with its number.
struct kept_directory {
    bool system;
    int32_t number;
    char* path; // narrow full path (owned), null for the system directories
};

// The full path of a requested directory when it exists, else null.
char* resolve_directory(const char* directory)
{
    char16_t* wide = strtows_dup(directory);
    if (wide == nullptr)
        return nullptr;
    char16_t candidate[DKA_NAME_MAX];
    bool formed = true;
    // A relative directory is taken from the system directory, not from the current directory of
    // the process.
    if (dka_is_relative_wpath(wide)) {
        const QorSearchComponent* system = qor_get_system_dir();
        char16_t system_dir[DKA_NAME_MAX];
        ct_wcsncpy(system_dir, system->path, DKA_NAME_MAX - 1);
        system_dir[DKA_NAME_MAX - 1] = 0;
        formed = join_path(candidate, system_dir, directory);
    } else if (ct_wcslen(wide) < DKA_NAME_MAX) {
        ct_wcscpy(candidate, wide);
    } else {
        formed = false;
    }
    freemem(wide);
    char16_t full[DKA_NAME_MAX];
    if (!formed || !is_accessible_dir(candidate, full))
        return nullptr;
    int length = ct_wcslen(full);
    // The loop stops at one character so that the root "/" remains a path.
    while (length > 1 && (full[length - 1] == u'/' || full[length - 1] == u'\\'))
        full[--length] = 0;
    return wstostr_dup(full);
}

// Defines UI_SEARCH_n_RES, _TRANS and (with libraries) _STYLE for a new
// directory and appends them to the default path's lists.
void define_numbered_keywords(int32_t number, const char* directory)
{
    char keyword[40];
    std::snprintf(keyword, sizeof keyword, "UI_SEARCH_%d_RES", number);
    if (keyword_exists(keyword))
        return;
    char16_t* wide = strtows_dup(directory);
    if (wide == nullptr)
        return;
    char16_t resource_dir[DKA_NAME_MAX] = {};
    char16_t candidate[DKA_NAME_MAX];
    // The directory need not have this subfolder: the keyword is then set to the empty value, and
    // the directory still keeps its place in the lists.
    if (join_path(candidate, wide, "text/resource"))
        _ui_dir_exists(resource_dir, DKA_NAME_MAX, candidate);
    set_keyword(keyword, resource_dir);

    char trans_keyword[40];
    std::snprintf(trans_keyword, sizeof trans_keyword, "UI_SEARCH_%d_TRANS", number);
    char16_t translation_dir[DKA_NAME_MAX] = {};
    const char* language = res_language_name(res_current_language());
    // This path is composed but not tested for existence. Without a resource folder or a language
    // name the value stays empty.
    if (resource_dir[0] != 0 && language != nullptr && join_path(candidate, resource_dir, language))
        ct_wcscpy(translation_dir, candidate);
    set_keyword(trans_keyword, translation_dir);

    char style_keyword[40];
    std::snprintf(style_keyword, sizeof style_keyword, "UI_SEARCH_%d_STYLE", number);
    if (use_resource_dlls()) {
        char16_t compiled_dir[DKA_NAME_MAX] = {};
        if (join_path(candidate, wide, "text/compiled_resource"))
            _ui_dir_exists(compiled_dir, DKA_NAME_MAX, candidate);
        set_keyword(style_keyword, compiled_dir);
    }
    freemem(wide);

    if (xar_count(&s_paths) == 0)
        return;
    // The comma goes in front because the set-up's list ends without one: UI_SYSTEM_RESOURCE
    // becomes UI_SYSTEM_RESOURCE,UI_SEARCH_1_RES. When the comma cannot be appended, the keyword
    // is not tried.
    path_entry& default_path = s_paths[0];
    (void)(res_text_append(&default_path.resources, ",") || res_text_append(&default_path.resources, keyword));
    (void)(res_text_append(&default_path.translations, ",") ||
           res_text_append(&default_path.translations, trans_keyword));
    if (use_resource_dlls())
        (void)(res_text_append(&default_path.compiled, ",") ||
               res_text_append(&default_path.compiled, style_keyword));
}

// Releases what the entry owns but not the entry itself, so it serves table entries and a local
// one that never reached the table.
void free_entry(path_entry* entry)
{
    res_text_free(&entry->resources);
    res_text_free(&entry->compiled);
    res_text_free(&entry->translations);
    xar_free(&entry->libraries);
}

// The lists of a new path from its kept directories, in order.
int compose_entry(path_entry* entry, const kept_directory* kept, int32_t count)
{
    int status = 0;
    for (int32_t i = 0; i < count && status == 0; ++i) {
        // System keywords take a comma only when something follows, while numbered ones always
        // carry theirs. Number 3 and then the system directories give
        // UI_SEARCH_3_RES,UI_SYSTEM_RESOURCE; the other way round the list is
        // UI_SYSTEM_RESOURCE,UI_SEARCH_3_RES, with the comma at its end.
        const bool last = i + 1 == count;
        if (kept[i].system) {
            status = res_text_append(&entry->resources, last ? "UI_SYSTEM_RESOURCE" : "UI_SYSTEM_RESOURCE,");
            if (status == 0)
                status = res_text_append(&entry->translations,
                                         last ? "UI_SYSTEM_TRANSLATION" : "UI_SYSTEM_TRANSLATION,");
            if (status == 0 && use_resource_dlls())
                status = res_text_append(&entry->compiled,
                                         last ? "UI_SYSTEM_COMPILED_RESOURCE" : "UI_SYSTEM_COMPILED_RESOURCE,");
            continue;
        }
        char keyword[48];
        std::snprintf(keyword, sizeof keyword, "UI_SEARCH_%d_RES,", kept[i].number);
        status = res_text_append(&entry->resources, keyword);
        std::snprintf(keyword, sizeof keyword, "UI_SEARCH_%d_TRANS,", kept[i].number);
        if (status == 0)
            status = res_text_append(&entry->translations, keyword);
        std::snprintf(keyword, sizeof keyword, "UI_SEARCH_%d_STYLE,", kept[i].number);
        if (status == 0 && use_resource_dlls())
            status = res_text_append(&entry->compiled, keyword);
    }
    if (status == 0 && use_resource_dlls()) {
        // Libraries are registered in a second pass, so a failed text append registers none. Their
        // order follows the kept directories.
        for (int32_t i = 0; i < count && status == 0; ++i) {
            char keyword[48];
            if (kept[i].system)
                std::snprintf(keyword, sizeof keyword, "%s_RES", "");
            else
                std::snprintf(keyword, sizeof keyword, "UI_SEARCH_%d_RES", kept[i].number);
            const int32_t library = _ui_resdll_add_directory(keyword, kept[i].system ? "" : kept[i].path);
            if (library < 0 || xar_alloc_or_append(&entry->libraries, 1, sizeof(int32_t), 4, &library) == nullptr)
                status = -1;
        }
    }
    return status;
}

void run_queue();

// Returns the new path's index, or -1 when the path could not be built or stored. A folder that
// does not exist is reported and left out. When no directory is kept, no entry is made and the
// answer is 0, the index of the default path.
int32_t create_path(int32_t count, const char* const* directories)
{
    kept_directory* kept = static_cast<kept_directory*>(getmem_null(sizeof(kept_directory) * (count > 0 ? count : 1)));
    if (kept == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to allocate memory for search path", "_ui_create_search_path");
        return -1;
    }
    int32_t kept_count = 0;
    for (int32_t i = 0; i < count; ++i) {
        const char* directory = directories != nullptr && directories[i] != nullptr ? directories[i] : "";
        // With libraries in use, a name not known as a library's directory is first offered as a
        // library name. If it is accepted there, it does not become a directory of this path.
        if (directory[0] != 0 && use_resource_dlls() && _ui_resdll_index_of_dir(directory) < 0 &&
            _ui_resdll_add_named(directory))
            continue;
        // A null or empty string stands for the system directories, which have fixed keywords and
        // use up no number.
        if (directory[0] == 0) {
            kept[kept_count++] = kept_directory{true, 0, nullptr};
            continue;
        }
        char* full = resolve_directory(directory);
        if (full == nullptr) {
            uimsg_error(UIMSG_APPLICATION, "%s: Ignoring non-existent folder \"%s\"", "ui_create_search_path",
                        directory);
            continue;
        }
        // The number is taken only after the folder has resolved, so ignored folders leave no
        // gaps: one missing folder and two real ones, on a fresh table, give 1 and 2.
        const int32_t number = s_next_number++;
        define_numbered_keywords(number, full);
        kept[kept_count++] = kept_directory{false, number, full};
    }

    int32_t result = 0;
    if (kept_count > 0) {
        path_entry entry{};
        // After a successful append the table owns the entry's texts and library array, so the
        // local entry is freed only on failure.
        if (compose_entry(&entry, kept, kept_count) != 0 ||
            xar_alloc_or_append(&s_paths, 1, sizeof(path_entry), 4, &entry) == nullptr) {
            free_entry(&entry);
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to allocate memory for search path",
                        "_ui_create_search_path");
            result = -1;
        } else {
            // Read before the queue runs, since queued requests append further entries.
            result = xar_count(&s_paths) - 1;
        }
    }
    for (int32_t i = 0; i < kept_count; ++i)
        freemem(kept[i].path);
    freemem(kept);

    _ui_resdll_offer_loaded_keywords();
    // This calls create_path again for each waiting request; the inner calls find the queue
    // already empty, which ends the recursion. With two requests waiting, the action is invoked
    // for both of them before it is invoked for the path made here.
    run_queue();
    (void)_ui_krn_global_invoke(SEARCH_PATH_MADE_ACTION);
    return result;
}

// Frees the copied strings and their array. The request itself may be a local or part of a queue,
// so it is left to the caller.
void free_request(queued_request* request)
{
    for (int32_t i = 0; i < request->count; ++i)
        freemem(request->directories[i]);
    freemem(request->directories);
}

// Runs the waiting requests in the order they came. Their results are dropped, as the callers
// already got a number from queue_request.
void run_queue()
{
    // Taken out first: the requests it runs must not run it again.
    queued_request* queue = s_queue;
    s_queue = nullptr;
    const int32_t count = xar_count(&queue);
    for (int32_t i = 0; i < count; ++i) {
        (void)create_path(queue[i].count, queue[i].directories);
        free_request(&queue[i]);
    }
    xar_free(&queue);
}

// Copies the strings, since the caller's need not last until the set-up, and answers with the
// place in the queue counted from 1. The set-up's path takes index 0, so the first request's
// answer of 1 is its later index; this holds further on only if each request yields a path.
int32_t queue_request(int32_t count, const char* const* directories)
{
    queued_request request{count, static_cast<char**>(getmem_null(sizeof(char*) * (count > 0 ? count : 1)))};
    if (request.directories == nullptr)
        return -1;
    for (int32_t i = 0; i < count; ++i) {
        request.directories[i] = cstr_dup(directories != nullptr && directories[i] != nullptr ? directories[i] : "");
        if (request.directories[i] == nullptr) {
            // Limits the clean-up to the copies that were made: if the third fails, i is 2 and two
            // strings are freed.
            request.count = i;
            free_request(&request);
            return -1;
        }
    }
    if (xar_alloc_or_append(&s_queue, 1, sizeof(queued_request), 4, &request) == nullptr) {
        free_request(&request);
        return -1;
    }
    return xar_count(&s_queue);
}

// Looks the folder up once and keeps it. After a failure the buffer is empty again, so the next
// call repeats the lookup.
const char16_t* system_subdir(char16_t* buffer, const char* name)
{
    if (buffer[0] == 0 && qor_system_dir_file(name, buffer) != 0)
        buffer[0] = 0;
    return buffer;
}

// Settles once, until the reset, whether lists begin with CURRENT_DIR. The first letter of the
// switch value decides; with neither F nor T, the default flag counts in normal run mode and other
// modes search the current directory. The kind affects only the message, while the decision holds
// for every kind.
void decide_current_dir(int32_t kind)
{
    if (s_current_dir_decided)
        return;
    const char* value = res_switch_value(RES_SWITCH_CURRENT_DIR);
    if (value != nullptr && (value[0] == 'F' || value[0] == 'f'))
        s_current_dir_on = 0;
    else if (value != nullptr && (value[0] == 'T' || value[0] == 't'))
        s_current_dir_on = 1;
    else
        s_current_dir_on = is_normal_run_mode() ? (s_current_dir_default != 0) : 1;
    s_current_dir_decided = 1;
    uimsg_info(UIMSG_UI_INTERNAL,
               s_current_dir_on ? "Searching current directory for %s files" : "NOT searching current directory for %s files",
               kind == UI_SEARCH_TRANSLATIONS ? "Translation" : "Resource/Image");
}

} // namespace

// ---- Directories -------------------------------------------------------------------

int _ui_dir_exists(char16_t* buffer, int32_t size, const char16_t* path)
{
    if (buffer == nullptr || size <= 0)
        return 0;
    // Emptied before the path is checked, so a null or empty path also leaves a terminated string.
    buffer[0] = 0;
    if (path == nullptr || path[0] == 0)
        return 0;
    ct_wcsncpy(buffer, path, static_cast<size_t>(size - 1));
    buffer[size - 1] = 0;
    if (!is_accessible_dir(buffer, nullptr))
        buffer[0] = 0;
    return buffer[0] != 0 ? 1 : 0;
}

const char16_t* _ui_system_resource_dir()
{
    return system_subdir(s_system_resource_dir, "text/resource");
}

const char16_t* _ui_system_compiled_resource_dir()
{
    return system_subdir(s_system_compiled_dir, "text/compiled_resource");
}

// Builds the name at first use from the product prefix, changing only a to z: "abc" gives
// ABC_RES_DIRECTORY.
const char* _ui_res_directory_var()
{
    if (s_res_directory_var[0] == 0) {
        const char* prefix = qor_get_product_prefix();
        size_t at = 0;
        // sizeof counts the 14 characters and the terminator. Copying therefore stops after 49
        // characters of prefix, and 49 + 15 fills the 64 bytes exactly.
        for (; prefix[at] != 0 && at + sizeof "_RES_DIRECTORY" < sizeof s_res_directory_var; ++at) {
            const char c = prefix[at];
            s_res_directory_var[at] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
        std::strcpy(s_res_directory_var + at, "_RES_DIRECTORY");
    }
    return s_res_directory_var;
}

// ---- Set-up --------------------------------------------------------------------------

void _ui_search_path_init()
{
    set_directory_keyword("UI_SYSTEM_RESOURCE", _ui_system_resource_dir(), true);
    if (use_resource_dlls())
        set_directory_keyword("UI_SYSTEM_COMPILED_RESOURCE", _ui_system_compiled_resource_dir(), true);
    // Set to empty values here; _ui_search_path_set_qortk_translation later derives the second
    // from the first.
    set_keyword("UI_QORTK_RESOURCE", u"");
    set_keyword("UI_QORTK_TRANSLATION", u"");

    char custom[32];
    char16_t translation_dir[DKA_NAME_MAX] = {};
    // A custom text directory takes precedence over the language. Either name is joined to the
    // system resource directory, and set_directory_keyword empties the value if the result does
    // not exist.
    if (lang_custom_text_dir(custom)) {
        if (join_path(translation_dir, _ui_system_resource_dir(), custom))
            uimsg_info(UIMSG_UI_INTERNAL, "Searching CUSTOM_LOCALE_TEXT_DIR %ws for translations", translation_dir);
    } else {
        const int32_t language = _ui_trans_id_display_mode() ? LANG_GERMAN : res_current_language();
        const char* name = res_language_name(language);
        if (name != nullptr && !join_path(translation_dir, _ui_system_resource_dir(), name))
            translation_dir[0] = 0;
    }
    set_directory_keyword("UI_SYSTEM_TRANSLATION", translation_dir, true);

    if (const char* app_dir = _ui_getenv(_ui_res_directory_var()); app_dir != nullptr) {
        char16_t* wide = strtows_dup(app_dir);
        set_directory_keyword("UI_USER_APP_RESOURCE", wide != nullptr ? wide : u"", false);
        freemem(wide);
    }
    if (const char* user_dir = _ui_getenv("UI_USER_DIR"); user_dir != nullptr) {
        char16_t* wide = strtows_dup(user_dir);
        char16_t existing[DKA_NAME_MAX];
        _ui_dir_exists(existing, DKA_NAME_MAX, wide != nullptr ? wide : u"");
        // This keyword is a list, not a single directory, which is why find_file in
        // res_search_open.cpp adds the full search for it.
        qor_search_cmplx_component_set(u"UI_USER_RESOURCE", u"", QOR_SEARCH_LIST, qor_search_dir_list_new());
        (void)qor_search_add_dirs_to_keyword("UI_USER_RESOURCE", existing, 0);
        freemem(wide);
    }
    qor_search_cmplx_component_set(u"CURRENT_DIR", u"", QOR_SEARCH_CURRENT, nullptr);

    // Set before the first path is made, so that a request coming from a callback of the action is
    // run at once and not queued.
    s_table_exists = 1;
    const char* system_only[] = {""};
    // The default path has to be entry 0, because define_numbered_keywords extends s_paths[0]. A
    // later index is reported just like -1.
    if (create_path(1, system_only) != 0)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to create default search path", "_ui_search_path_init");
}

int32_t _ui_create_search_path(int32_t count, const char* const* directories)
{
    if (count < 0 || count > MAX_DIRECTORIES) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Invalid number of directories", "_ui_create_search_path");
        return -1;
    }
    // Before the set-up the answer is a place in the queue, afterwards a path index. A count of 0
    // is accepted and then gives 0 without a new entry.
    if (!s_table_exists)
        return queue_request(count, directories);
    return create_path(count, directories);
}

int32_t _ui_search_path_count()
{
    return xar_count(&s_paths);
}

// Has no effect once decide_current_dir has settled the matter, which the first valid call of
// _ui_search_path does; the reset puts the flag back to 1.
int32_t _ui_search_path_set_current_dir_default(int32_t flag)
{
    const int32_t previous = s_current_dir_default;
    s_current_dir_default = flag;
    return previous;
}

// Works from the values at the time of the call, so a later change of language or of
// UI_QORTK_RESOURCE shows only after another call. A negative language leaves the keyword as it
// was, and language 0 empties it.
int _ui_search_path_set_qortk_translation()
{
    const int32_t language = res_current_language();
    if (language < 0)
        return -1;
    const char16_t* qortk = qor_search_component_get(u"UI_QORTK_RESOURCE");
    const char* name = res_language_name(language);
    char16_t value[DKA_NAME_MAX] = {};
    if (language != 0 && qortk != nullptr && qortk[0] != 0 && name != nullptr && !join_path(value, qortk, name))
        value[0] = 0;
    set_keyword("UI_QORTK_TRANSLATION", value);
    return 0;
}

// Takes the keyword out of the resource list of each path, the default one included. Translation
// and compiled lists and the keyword's own definition stay. A null or empty keyword means
// UI_SYSTEM_RESOURCE.
void _ui_search_path_remove(const char* keyword)
{
    if (res_switch_on_unless_false(RES_SWITCH_KEEP_KEYWORDS))
        return;
    if (keyword == nullptr || keyword[0] == 0)
        keyword = "UI_SYSTEM_RESOURCE";
    const size_t keyword_length = std::strlen(keyword);
    const int32_t count = xar_count(&s_paths);
    for (int32_t index = 0; index < count; ++index) {
        res_text& list = s_paths[index].resources;
        res_text rebuilt{};
        const char* at = res_text_get(&list);
        bool removed = false;
        bool failed = false;
        while (*at != 0 && !failed) {
            const char* comma = std::strchr(at, ',');
            const size_t length = comma != nullptr ? static_cast<size_t>(comma - at) : std::strlen(at);
            // Both length and text must match, so UI_SEARCH_1_RES with 15 characters does not
            // remove UI_SEARCH_10_RES with 16.
            if (length == keyword_length && std::strncmp(at, keyword, length) == 0) {
                removed = true;
            } else {
                failed = res_text_append(&rebuilt, at, static_cast<int32_t>(length)) != 0 ||
                         (comma != nullptr && res_text_append(&rebuilt, ",") != 0);
            }
            at = comma != nullptr ? comma + 1 : at + length;
        }
        // A list without the keyword, or one whose copy failed part way, stays as it was.
        if (!removed || failed) {
            res_text_free(&rebuilt);
            continue;
        }
        // A list that ended in the keyword keeps no separator after the new last one.
        if (list.length > 0 && list.data[list.length - 1] != ',' && rebuilt.length > 0 &&
            rebuilt.data[rebuilt.length - 1] == ',')
            rebuilt.data[--rebuilt.length] = 0;
        res_text_free(&list);
        // The assignment hands rebuilt's buffer to the table, so rebuilt is not freed here.
        list = rebuilt;
        uimsg_info(UIMSG_APPLICATION, "Removing %s from search path %d", keyword, index);
    }
}

// Afterwards requests are queued again until the next _ui_search_path_init, and directory numbers
// restart at 1. Lists and library arrays handed out earlier must no longer be used.
void _ui_search_path_reset()
{
    const int32_t count = xar_count(&s_paths);
    for (int32_t i = 0; i < count; ++i)
        free_entry(&s_paths[i]);
    xar_free(&s_paths);
    const int32_t queued = xar_count(&s_queue);
    for (int32_t i = 0; i < queued; ++i)
        free_request(&s_queue[i]);
    xar_free(&s_queue);
    for (res_text& text : s_kind_texts)
        res_text_free(&text);
    s_table_exists = 0;
    s_next_number = 1;
    s_current_dir_decided = 0;
    s_current_dir_on = 1;
    s_current_dir_default = 1;
    s_system_resource_dir[0] = 0;
    s_system_compiled_dir[0] = 0;
    s_res_directory_var[0] = 0;
    res_switches_reset();
    _ui_resdll_reset();
}

// ---- Keyword lists ---------------------------------------------------------------------

const char* _ui_search_path(int32_t index, int32_t kind)
{
    if (kind < UI_SEARCH_RESOURCES || kind > UI_SEARCH_USER)
        return nullptr;
    // An index of -1 is valid and asks for the fixed keywords alone. Other bad values are reported
    // and then treated the same way, so the caller still gets a list.
    if (index < -1 || index >= xar_count(&s_paths)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - index %d is out of range", "_ui_search_path", index);
        index = -1;
    }
    decide_current_dir(kind);
    if (kind == UI_SEARCH_COMPILED && !use_resource_dlls())
        return nullptr;
    // The returned string lives in its slot and is rewritten by the next call for that slot.
    // Resources and images share one, so a caller needing both must copy the first.
    const int slot = kind == UI_SEARCH_IMAGES ? 0 : kind == UI_SEARCH_COMPILED ? 2 : kind == UI_SEARCH_USER ? 3 : kind;
    res_text& text = s_kind_texts[slot];
    res_text_clear(&text);
    int status = s_current_dir_on ? res_text_append(&text, "CURRENT_DIR,") : 0;
    const char* fixed = kind == UI_SEARCH_TRANSLATIONS ? FIXED_TRANSLATIONS
                        : kind == UI_SEARCH_USER       ? FIXED_USER
                                                       : FIXED_RESOURCES;
    if (status == 0)
        status = res_text_append(&text, fixed);
    if (status == 0 && kind != UI_SEARCH_USER) {
        status = res_text_append(&text, ",");
        // With the current directory on, path 0 fresh from the set-up gives
        // CURRENT_DIR,UI_USER_RESOURCE,UI_USER_APP_RESOURCE,UI_QORTK_RESOURCE,UI_SYSTEM_RESOURCE.
        // For -1 the text ends at the comma after UI_QORTK_RESOURCE.
        if (status == 0 && index != -1) {
            const path_entry& entry = s_paths[index];
            const res_text& list = kind == UI_SEARCH_TRANSLATIONS ? entry.translations
                                   : kind == UI_SEARCH_COMPILED   ? entry.compiled
                                                                  : entry.resources;
            status = res_text_append(&text, res_text_get(&list));
        }
    }
    return status == 0 ? res_text_get(&text) : nullptr;
}

const char* _ui_resource_search_path(int32_t index)
{
    return _ui_search_path(index, UI_SEARCH_RESOURCES);
}

const char* _ui_translation_search_path(int32_t index)
{
    return _ui_search_path(index, UI_SEARCH_TRANSLATIONS);
}

const char* _ui_image_search_path(int32_t index)
{
    return _ui_search_path(index, UI_SEARCH_IMAGES);
}

const char* _ui_compiled_resource_search_path(int32_t index)
{
    return _ui_search_path(index, UI_SEARCH_COMPILED);
}

const char* _ui_user_search_path()
{
    return _ui_search_path(-1, UI_SEARCH_USER);
}

// Gives the path's own list without the fixed keywords, so -1 yields null here. The text belongs
// to the table and changes when keywords are added or removed.
const char* _ui_search_path_resource_list(int32_t index)
{
    if (index < 0 || index >= xar_count(&s_paths))
        return nullptr;
    return res_text_get(&s_paths[index].resources);
}

// The array remains the table's. A bad index gives null and a count of 0.
const int32_t* res_search_path_libraries(int32_t index, int32_t* count)
{
    *count = 0;
    if (index < 0 || index >= xar_count(&s_paths))
        return nullptr;
    *count = xar_count(&s_paths[index].libraries);
    return s_paths[index].libraries;
}

int res_search_paths_exist()
{
    return s_table_exists;
}
