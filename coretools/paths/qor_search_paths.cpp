// The search-keyword table, directory lists, the product prefix, the system
// directory and the language text-directory keywords.
#include "coretools/paths/qor_search_paths.h"

#include "coretools/services/ct_bucket_hash.h"
#include "coretools/services/ct_case.h"
#include "coretools/services/ct_console.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_flags.h"
#include "coretools/services/ct_lang.h"
#include "coretools/services/ct_mbconv.h"
#include "coretools/services/ct_strdup.h"
#include "coretools/services/ct_version.h"
#include "coretools/services/ct_wstr.h"
#include "coretools/files/dka_dir.h"
#include "coretools/files/dka_name.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dkafs.h"
#include "coretools/paths/internal/qor_search_internal.h"
#include "coretools/services/qor_registry.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"
#include "zarevud/rtlcore/xar.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps the table that maps search keywords to directories, directory lists and other components,
// and fills it for the system and language directories. Setters normalise a directory, store it
// and notify listeners; lookups go through qor_search_component_find, and keyword lists are walked
// with qor_search_next_component. The table, the notification key, the product prefix and the last
// expansion are file statics, the first two created on demand. The system directory has to be
// known before paths below it can be set, so qor_get_system_dir falls back to the environment and
// ends the process if that fails.
constexpr int32_t TABLE_BUCKETS = 256;
constexpr int32_t KEY_LENGTH = QOR_SEARCH_KEYWORD_MAX + 1; // a 64-byte key area
constexpr int32_t LIST_GROWTH = 20;
constexpr int32_t PREFIX_ROOM = 64;

BucketHash* s_table = nullptr;
// Negative until qor_search_notify_key has registered the application.
int32_t s_notify_key = -1;
char s_prefix[PREFIX_ROOM] = "";
// Holds the last result of qor_search_expand_keywords. The next call empties and refills it, so
// callers must not keep the returned array.
const char16_t** s_expansion = nullptr; // xar

BucketHash* table()
{
    // Made on first use. Keys are folded in case, so a keyword finds the same entry in upper and
    // lower case.
    if (s_table == nullptr)
        s_table = bucket_hash_create(sizeof(QorSearchComponent), TABLE_BUCKETS, BUCKET_KEY_WIDE, nullptr, KEY_LENGTH,
                                     0, BUCKET_FOLD_CASE);
    return s_table;
}

bool ends_in_separator(const char16_t* text)
{
    const int n = ct_wcslen(text);
    return n > 0 && (text[n - 1] == u'/' || text[n - 1] == u'\\');
}

bool starts_with(const char16_t* text, const char16_t* prefix)
{
    return ct_wcsncmp(text, prefix, static_cast<size_t>(ct_wcslen(prefix))) == 0;
}

// Copies a path that fits 259 characters; an over-long one leaves it empty.
void copy_path(char16_t* out, const char16_t* text)
{
    wcstr_copy_if_fits(text != nullptr ? text : u"", DKA_NAME_MAX, out);
}

// Directory paths of lists end in a separator, as single components do.
bool with_separator(char16_t* path)
{
    // An empty path is accepted as it is. A path of 259 characters has no room for the slash and
    // is refused unchanged, while one of 258 still fits.
    const int n = ct_wcslen(path);
    if (n > 0 && path[n - 1] != u'/' && path[n - 1] != u'\\') {
        if (n + 1 >= DKA_NAME_MAX)
            return false;
        path[n] = u'/';
        path[n + 1] = 0;
    }
    return true;
}

// Adds one token of a list; usable is set when its directory is usable.
int32_t add_token(const char16_t* token, QorSearchDirList* list, int32_t keep_invalid, bool* usable)
{
    *usable = false;
    dka* object = nullptr;
    if (dka_alloc_qor_file(&object) != DKA_OK)
        return 0;
    // Text that cannot be parsed or made into a full path is dropped, even when keep_invalid is
    // set.
    if (dka_w_parse_to_qor_file_private(object, nullptr, token, DKA_FOLDER_DECIDE) != DKA_OK ||
        dka_make_full(object) != DKA_OK) {
        dka_free_qor_file(&object);
        return 0;
    }
    char16_t path[DKA_NAME_MAX];
    // Usable means an accessible directory whose full name still fits once a separator is added.
    // The full name, not the token, is what the list stores.
    if (dka_is_dir(object) && dka_access(object, 0) > 0 && dka_get_full_name(object, path) == DKA_OK &&
        with_separator(path)) {
        *usable = true;
    } else if (keep_invalid) {
        // An unusable directory is kept as the text given and its object is released;
        // search_keywords passes over entries without an object.
        dka_free_qor_file(&object);
        copy_path(path, token);
        if (run_mode_is(QOR_DEBUG_SEARCH_RUN_MODE))
            dbg_info_msg("add_path_to_array_low", "storing invalid directory %ws", token);
    } else {
        dka_free_qor_file(&object);
        return 0;
    }
    // The same path is not stored twice. If the earlier entry has no object it takes over the new
    // one; otherwise the new object is released. Paths are compared exactly, including case.
    for (int32_t i = 0; i < list->count; ++i) {
        if (ct_wcscmp(list->paths[i], path) != 0)
            continue;
        if (list->objects[i] == nullptr)
            list->objects[i] = object;
        else
            dka_free_qor_file(&object);
        return 0;
    }
    // The two arrays are extended together, because index i in paths and in objects describes the
    // same directory. The list holds the object from here on.
    xar_append(&list->paths, 1, path);
    xar_append(&list->objects, 1, &object);
    ++list->count;
    // The token that takes the last place is stored and reported as full in the same call, which
    // ends the caller's loop.
    return list->count >= QOR_SEARCH_LIST_CAPACITY ? QOR_SEARCH_LIST_FULL : 0;
}

} // namespace

// ---- The component table ------------------------------------------------------------

int32_t qor_search_notify_key()
{
    // The application is registered once and the key reused by later notifications.
    if (s_notify_key < 0)
        s_notify_key = qor_notification_add_application("change_searchpath");
    return s_notify_key;
}

QorSearchComponent* qor_search_component_find(const char16_t* keyword, int32_t create)
{
    if (keyword == nullptr)
        return nullptr;
    // Without create an unknown keyword gives null and the table stays as it is.
    return static_cast<QorSearchComponent*>(
        bucket_hash_lookup(table(), keyword, BUCKET_KEY_WIDE, 0, create ? BUCKET_FIND_OR_ADD : BUCKET_FIND));
}

void qor_search_component_refresh(QorSearchComponent* component)
{
    // The current directory can change after the keyword was set, so its path is read afresh
    // whenever the component is looked up for use. Other kinds keep their stored path.
    if (component != nullptr && component->kind == QOR_SEARCH_CURRENT)
        qor_current_dir_full_name(component->path);
}

void qor_search_component_set(const char16_t* keyword, const char16_t* directory)
{
    qor_search_cmplx_component_set(keyword, directory, QOR_SEARCH_DIR, nullptr);
}

// Stores a keyword with its kind and extra data. Only the extra pointer is kept, so what it points
// to must live as long as the entry refers to it.
void qor_search_cmplx_component_set(const char16_t* keyword, const char16_t* directory, int32_t kind, void* extra)
{
    static const char* const name = "qor_search_cmplx_component_set";
    if (directory == nullptr)
        directory = u"";
    // Such a path is only reported; it is stored like any other.
    if (!wcstr_is_blank(directory) && starts_with(directory, u"dkainame://"))
        dbg_order_debug_msg(name, "passing dkainame Path to search in");
    if (keyword != nullptr && ct_wcsicmp(keyword, u"USR_OBJECT_DIR") == 0 && starts_with(directory, u"insession:"))
        dbg_err_crash(name, "insession obj_dir");
    QorSearchComponent* component = qor_search_component_find(keyword, 1);
    if (component != nullptr) {
        component->kind = kind;
        component->extra = extra;
        char16_t full[DKA_NAME_MAX];
        // Text that is empty or already ends in a separator is stored as given. Otherwise an
        // accessible directory is replaced by its full name, so a relative path no longer depends
        // on the working directory; one that cannot be reached stays as given.
        if (directory[0] == 0 || ends_in_separator(directory) || !is_accessible_dir(directory, full))
            copy_path(component->path, directory);
        else
            copy_path(component->path, full);
    }
    if (run_mode_is(QOR_DEBUG_SEARCH_RUN_MODE)) {
        console_printf("qor_search_cmplx_component_set:\n");
        console_printf(component != nullptr ? "  %ws set to %ws\n" : "  %ws NOT set to %ws\n",
                       keyword != nullptr ? keyword : u"", directory);
    }
    // Listeners are told even when no component could be stored.
    qor_notifications_call_all(qor_search_notify_key(), 0);
}

// Returns a pointer into the table entry, so a later change of the keyword changes the text behind
// it. An unknown keyword and one with an empty path both give null.
const char16_t* qor_search_component_get(const char16_t* keyword)
{
    QorSearchComponent* component = qor_search_component_find(keyword, 0);
    if (component == nullptr)
        return nullptr;
    qor_search_component_refresh(component);
    return component->path[0] != 0 ? component->path : nullptr;
}

// ---- Directory lists --------------------------------------------------------------------

QorSearchDirList* qor_search_dir_list_new()
{
    QorSearchDirList* list = static_cast<QorSearchDirList*>(getmem(sizeof(QorSearchDirList)));
    // A count of -1 marks a list whose arrays do not exist yet. add_path_to_array_low creates
    // them, and loops running up to count do nothing until then.
    if (list != nullptr)
        list->count = -1;
    return list;
}

int32_t add_path_to_array_low(const char16_t* text, QorSearchDirList* list, int32_t split, int32_t keep_invalid)
{
    if (list == nullptr)
        return QOR_SEARCH_NO_LIST;
    // This comes before the check for empty text, so a call without text turns a new list into a
    // valid empty one.
    if (list->count == -1) {
        list->paths = static_cast<char16_t(*)[DKA_NAME_MAX]>(xar_alloc(0, DKA_NAME_MAX * 2, LIST_GROWTH));
        list->objects = static_cast<dka**>(xar_alloc(0, sizeof(dka*), LIST_GROWTH));
        list->count = 0;
    }
    if (text == nullptr || text[0] == 0)
        return 0;
    if (list->count >= QOR_SEARCH_LIST_CAPACITY)
        return QOR_SEARCH_LIST_FULL;
    int32_t processed = 0;
    int32_t usable = 0;
    int32_t result = 0;
    const char16_t* cursor = text;
    while (cursor != nullptr && result == 0) {
        char16_t token[DKA_NAME_MAX];
        // Without split the whole text is one directory, separators included. Clearing the cursor
        // ends the loop after this single token.
        if (!split) {
            if (wcstr_copy_if_fits(text, DKA_NAME_MAX, token) != 0)
                break;
            cursor = nullptr;
        } else if (wcstr_next_token_quoted(&cursor, u"; ,", DKA_NAME_MAX, token) != CT_TOKEN_TAKEN) {
            break; // a token of more than 259 characters or an unclosed quote
        }
        // Two separators in a row give an empty token, which is neither stored nor counted.
        if (token[0] == 0)
            continue;
        ++processed;
        bool token_usable = false;
        result = add_token(token, list, keep_invalid, &token_usable);
        if (token_usable)
            ++usable;
    }
    if (result != 0)
        return result;
    // Only with keep_invalid does the caller learn that nothing was usable: two bad directories
    // give QOR_SEARCH_NONE_USABLE, one bad and one good give 0.
    return keep_invalid && processed > 0 && usable == 0 ? QOR_SEARCH_NONE_USABLE : 0;
}

int32_t qor_search_add_dirs_to_keyword(const char* keyword, const char16_t* text, int32_t split)
{
    char16_t wide[KEY_LENGTH * 4];
    // A keyword that is missing, too long or unknown gives 4, and one of another kind gives
    // QOR_SEARCH_NO_LIST.
    if (keyword == nullptr || std::strlen(keyword) >= KEY_LENGTH || ct_strtows(wide, keyword) == nullptr)
        return 4;
    QorSearchComponent* component = qor_search_component_find(wide, 0);
    if (component == nullptr)
        return 4;
    if (component->kind != QOR_SEARCH_LIST)
        return QOR_SEARCH_NO_LIST;
    // A list keyword without a list is accepted, and the directories are ignored.
    if (component->extra == nullptr)
        return 0;
    return add_path_to_array_low(text, static_cast<QorSearchDirList*>(component->extra), split, 0);
}

// ---- Keyword lists ----------------------------------------------------------------------

int32_t qor_search_next_keyword(const char16_t** cursor, char16_t* out)
{
    // Leading commas are skipped, so empty names are not returned: A,,B gives A, then B, then 0.
    // On 0 the out buffer is left unchanged.
    const char16_t* at = *cursor;
    while (*at == u',')
        ++at;
    if (*at == 0) {
        *cursor = at;
        return 0;
    }
    // A name cut here is still longer than any keyword and finds nothing.
    int32_t length = 0;
    // The cursor moves on to the next comma even after the buffer is full; otherwise the rest of a
    // long name would be taken for another keyword. The buffer must have QOR_SEARCH_KEYWORD_ROOM
    // places.
    for (; *at != 0 && *at != u','; ++at)
        if (length < QOR_SEARCH_KEYWORD_ROOM - 1)
            out[length++] = *at;
    out[length] = 0;
    *cursor = at;
    return 1;
}

QorSearchComponent* qor_search_next_component(const char16_t** cursor, char16_t* keyword)
{
    // Unknown keywords are passed over silently, so null means the end of the list. After a
    // return, keyword holds the name that belongs to the component.
    while (qor_search_next_keyword(cursor, keyword)) {
        QorSearchComponent* component = qor_search_component_find(keyword, 0);
        if (component == nullptr)
            continue;
        qor_search_component_refresh(component);
        return component;
    }
    return nullptr;
}

const char16_t* const* qor_search_expand_keywords(const char* keywords)
{
    // Drops the entries of the previous call but keeps the array for reuse.
    if (s_expansion != nullptr)
        xar_resize(&s_expansion, 0);
    char16_t* wide = keywords != nullptr ? strtows_dup(keywords) : nullptr;
    if (wide == nullptr)
        return nullptr;
    const char16_t* cursor = wide;
    char16_t keyword[QOR_SEARCH_KEYWORD_ROOM];
    while (QorSearchComponent* component = qor_search_next_component(&cursor, keyword)) {
        if (component->kind == QOR_SEARCH_LIST) {
            const QorSearchDirList* list = static_cast<const QorSearchDirList*>(component->extra);
            // A list contributes each of its paths, including those kept as invalid.
            for (int32_t i = 0; list != nullptr && i < list->count; ++i) {
                const char16_t* path = list->paths[i];
                xar_alloc_or_append(&s_expansion, 1, sizeof(const char16_t*), 8, &path);
            }
        } else if (component->path[0] != 0) {
            // Any other kind contributes its own path. An alias is not followed here, unlike in
            // search_keywords.
            const char16_t* path = component->path;
            xar_alloc_or_append(&s_expansion, 1, sizeof(const char16_t*), 8, &path);
        }
    }
    // The collected pointers lead into the table and the lists, not into this copy, so it can go.
    freemem(wide);
    if (xar_count(&s_expansion) == 0)
        return nullptr;
    // The array ends with a null pointer, by which callers recognise its end. When no path was
    // collected the function returns null and not an empty array.
    const char16_t* end = nullptr;
    xar_append(&s_expansion, 1, &end);
    return s_expansion;
}

// ---- Directories ------------------------------------------------------------------------

int32_t qor_search_is_qualified(const char16_t* path)
{
    // A leading separator or a drive letter with a colon is enough, so c:parts is qualified too.
    // For an empty path the letter test fails before the second character is read.
    if (path[0] == u'/' || path[0] == u'\\')
        return 1;
    const char16_t c = path[0];
    return ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) && path[1] == u':';
}

int32_t qor_current_dir_full_name(char16_t* out)
{
    char16_t working[DKA_NAME_MAX];
    // Emptied first, and again if the full name fails, so the caller does not see a half-written
    // path.
    out[0] = 0;
    if (dkafs_get_cwd(working) == 0)
        return 0;
    dka* object = dka_new_dir_from_wpath(working);
    const int32_t result = object != nullptr && dka_get_full_name(object, out) == DKA_OK;
    dka_free_qor_file(&object);
    if (!result)
        out[0] = 0;
    return result;
}

int32_t is_accessible_dir(const char16_t* path, char16_t* result)
{
    char16_t full[DKA_NAME_MAX];
    // No path or a blank one means the current directory and counts as accessible; result may be
    // empty if its name could not be read.
    if (path == nullptr || wcstr_is_blank(path)) {
        qor_current_dir_full_name(full);
        if (result != nullptr)
            ct_wcscpy(result, full);
        return 1;
    }
    dka* object = dka_new_dir_from_wpath(path);
    if (object == nullptr)
        return 0;
    int32_t accessible = 0;
    // A path that is understood as something other than a directory is refused before the file
    // system is asked.
    if (dka_get_obj_type(object) != DKA_TYPE_DIR) {
        accessible = 0;
    } else if (qor_search_is_qualified(path)) {
        // Both views have to agree: the object must be accessible, and the path must exist with
        // the directory attribute.
        accessible = dka_access(object, 0) > 0 && dkafs_get_attributes(path) >= 0 &&
                     (dkafs_get_attributes(path) & DKAFS_ATTR_DIRECTORY) != 0;
        if (accessible && dka_get_full_name(object, full) == DKA_OK) {
            if (result != nullptr)
                ct_wcscpy(result, full);
        } else {
            accessible = 0;
        }
    } else {
        // The layer changes directory by host paths only: the relative text
        // is joined to the current directory.
        char16_t saved[DKA_NAME_MAX];
        char16_t target[DKA_NAME_MAX];
        const int32_t length = dkafs_get_cwd(saved);
        // The 1 is for the slash between the two parts. If the joined path does not fit, target
        // stays empty and the directory counts as not accessible.
        if (length > 0 && length + 1 + ct_wcslen(path) < DKA_NAME_MAX) {
            ct_wcscpy(target, saved);
            ct_wcscat(target, u"/");
            ct_wcscat(target, path);
        } else {
            target[0] = 0;
        }
        // Changing into the directory is the test itself, and the full name is then read back as
        // the current directory.
        if (target[0] != 0 && dkafs_set_cwd(target)) {
            accessible = qor_current_dir_full_name(full);
            if (accessible && result != nullptr)
                ct_wcscpy(result, full);
            // Restores the working directory, also when the full name could not be read. Without
            // it, later relative paths would start from the tested directory.
            dkafs_set_cwd(saved);
        }
    }
    dka_free_qor_file(&object);
    return accessible;
}

// ---- Product prefix and system directory ----------------------------------------------

int32_t qor_set_product_prefix(const char* prefix)
{
    // A prefix longer than 63 characters is cut. It must be stored first, because the name of the
    // variable read next is built from it.
    ct_strncpy0(s_prefix, prefix != nullptr ? prefix : "", sizeof s_prefix);
    char* variable = qor_directory_var_name();
    const char* value = variable != nullptr ? std::getenv(variable) : nullptr;
    // When the variable is not set, the SYSTEM_DIRECTORY keyword keeps its present value.
    if (value != nullptr) {
        char16_t* wide = strtows_dup(value);
        if (wide != nullptr)
            qor_search_component_set(u"SYSTEM_DIRECTORY", wide);
        freemem(wide);
    }
    freemem(variable);
    return 1;
}

const char* qor_get_product_prefix()
{
    // An empty prefix, whether never set or set to nothing, is replaced by the default for good.
    if (s_prefix[0] == 0)
        std::strcpy(s_prefix, "QOR");
    return s_prefix;
}

char* qor_directory_var_name()
{
    const char* prefix = qor_get_product_prefix();
    const size_t length = std::strlen(prefix);
    // The size of the literal includes its terminator: for QOR that is 3 + 11 = 14 bytes for
    // QOR_DIRECTORY. The caller releases the name with freemem.
    char* name = static_cast<char*>(getmem(length + sizeof "_DIRECTORY"));
    if (name == nullptr)
        return nullptr;
    cstr_toupper_8bit(prefix, name);
    std::strcat(name, "_DIRECTORY");
    return name;
}

QorSearchComponent* qor_get_system_dir()
{
    QorSearchComponent* component = qor_search_component_find(u"SYSTEM_DIRECTORY", 0);
    // On first use the default prefix is set, which reads QOR_DIRECTORY and thereby creates the
    // keyword. The second lookup shows whether that worked.
    if (component == nullptr) {
        qor_set_product_prefix("QOR");
        component = qor_search_component_find(u"SYSTEM_DIRECTORY", 0);
    }
    // Nothing below the system directory can be found without it, so the process ends here with
    // status 4. The message is flushed before that.
    if (component == nullptr) {
        std::fputs("system directory not found, (check configuration)\n", btk_get_stderr());
        std::fflush(btk_get_stderr());
        ct_exit(4);
    }
    return component;
}

// Builds the full name of a directory below the system directory; returns 0 on success and 4 on
// failure, with result emptied at the start.
int32_t qor_system_dir_file(const char* name, char16_t* result)
{
    const QorSearchComponent* system = qor_get_system_dir();
    char16_t joined[DKA_NAME_MAX * 2];
    char16_t wide_name[DKA_NAME_MAX * 2];
    result[0] = 0;
    if (name == nullptr)
        name = "";
    // The length limit on name also protects the join: a stored path and a name of at most 259
    // characters each fit the doubled buffer with separator and terminator.
    if (std::strlen(name) >= DKA_NAME_MAX || ct_strtows(wide_name, name) == nullptr)
        return 4;
    ct_wcscpy(joined, system->path);
    // No separator is put between the parts, which is why the callers here pass names with a
    // leading slash, such as /text/usascii.
    ct_wcscat(joined, wide_name);
    const int n = ct_wcslen(joined);
    // The closing separator marks the text as a directory for the parser. Texts shorter than two
    // characters are left alone.
    if (n >= 2 && !ends_in_separator(joined)) {
        joined[n] = u'\\';
        joined[n + 1] = 0;
    }
    // Refused rather than cut: a shortened path names another directory.
    if (ct_wcslen(joined) >= DKA_NAME_MAX)
        return 4;
    // With neither a system path nor a name, the current directory is the answer.
    if (joined[0] == 0)
        return qor_current_dir_full_name(result) ? 0 : 4;
    dka* object = dka_new_dir_from_wpath(joined);
    int32_t status = 4;
    if (object != nullptr && dka_make_full(object) == DKA_OK && dka_get_full_name(object, result) == DKA_OK)
        status = 0;
    dka_free_qor_file(&object);
    return status;
}

// ---- Language text directories ---------------------------------------------------------

namespace {

void set_system_keyword(const char16_t* keyword, const char* relative, bool cacheable)
{
    char16_t path[DKA_NAME_MAX];
    // If the path cannot be built the keyword keeps its earlier value.
    if (qor_system_dir_file(relative, path) != 0)
        return;
    qor_search_component_set(keyword, path);
    // The path is offered to the directory cache only after it has been set, and only for the
    // keywords whose callers ask for it.
    if (cacheable)
        dka_dir_cache_add_eligible(path);
}

// Formats a path; false when it does not fit (the keyword is then left alone).
template <typename... Args>
bool format_path(char* out, size_t room, const char* format, Args... args)
{
    // snprintf returns the length the full text would need, so a value equal to room already means
    // that the last character was lost.
    const int n = std::snprintf(out, room, format, args...);
    return n >= 0 && static_cast<size_t>(n) < room;
}

// Stores a path as it stands, without placing it below the system directory; used for the project
// directories. A path that is too long or cannot be converted leaves the keyword alone.
void set_plain_keyword(const char16_t* keyword, const char* path)
{
    char16_t wide[DKA_NAME_MAX * 4];
    if (std::strlen(path) < DKA_NAME_MAX && ct_strtows(wide, path) != nullptr)
        qor_search_component_set(keyword, wide);
}

} // namespace

// Sets the text and font keywords for a language, and the usascii ones that do not depend on it.
// Each path is built separately, so one that does not fit leaves only its own keyword unchanged.
void qor_search_set_lang_text_dirs(const lang_locale_t* language, int32_t flag)
{
    char machine[PREFIX_ROOM] = "";
    const char* machine_name = machine_type_name(get_machine_type());
    // An unknown or over-long machine name leaves machine empty, and both machine keywords are
    // then skipped.
    if (machine_name != nullptr && std::strlen(machine_name) < sizeof machine)
        cstr_tolower_8bit(machine_name, machine);
    char base[DKA_LONG_NAME_MAX] = "";
    const char* project_path = std::getenv("P_PROJECT_PATH");
    const char* current_project = std::getenv("P_CURR_PROJ");
    // The project directories need both variables: /projects and demo give /projects/demo/text.
    // Otherwise base stays empty and the project keywords are not touched.
    if (project_path != nullptr && current_project != nullptr)
        if (!format_path(base, sizeof base, "%s/%s/text", project_path, current_project))
            base[0] = 0;
    char text[DKA_LONG_NAME_MAX];
    // Remains in force when no language is given or flag is 0, so the font keyword is set in that
    // case too.
    char font_dir[DKA_LONG_NAME_MAX] = "/text/fonts/usascii";
    const char* name = language != nullptr ? language->name : "";
    if (name[0] != 0 && flag) {
        if (machine[0] != 0) {
            if (format_path(text, sizeof text, "/%s/text/%s", machine, name))
                set_system_keyword(u"MACHINE_LANG_TEXT_DIR", text, false);
        }
        // The machine's language directory above is set regardless of this switch; the system and
        // project ones only when translations are in use.
        if (get_use_translations()) {
            if (format_path(text, sizeof text, "/text/%s", name))
                set_system_keyword(u"QOR_LANG_TEXT_DIR", text, true);
            if (base[0] != 0) {
                if (format_path(text, sizeof text, "%s/%s", base, name))
                    set_plain_keyword(u"PROJ_LANG_TEXT_DIR", text);
            }
        }
        // A font path that does not fit is emptied, so a cut path is not set and the keyword keeps
        // its value.
        if (!format_path(font_dir, sizeof font_dir, "/text/fonts/%s", name))
            font_dir[0] = 0;
    }
    if (font_dir[0] != 0)
        set_system_keyword(u"SYS_LANG_FONT_DIR", font_dir, true);
    // Set for every language, next to the language's own directory and not in place of it.
    set_system_keyword(u"QOR_TEXT_DIR", "/text/usascii", true);
    if (base[0] != 0) {
        if (format_path(text, sizeof text, "%s/usascii", base))
            set_plain_keyword(u"PROJ_TEXT_DIR", text);
    }
    if (machine[0] != 0) {
        if (format_path(text, sizeof text, "/%s/text/usascii", machine))
            set_system_keyword(u"MACHINE_TEXT_DIR", text, false);
    }
}
