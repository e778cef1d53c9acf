// The table of resource libraries and the lookups of files in them.
#include "ui/resources/res_resdll.h"

#include <cstdio>
#include <cstring>

#include "coretools/messages/qor_resdll.h"
#include "coretools/paths/qor_search_paths.h"
#include "coretools/services/ct_strdup.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/resources/internal/res_paths.h"
#include "ui/resources/internal/res_text.h"
#include "ui/resources/res_search.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Looks up files by name in data-only libraries, kept as one growing table. An entry starts with
// paths only, and entry_library loads the library when a lookup first reaches it; directly named
// libraries are loaded before they are entered. find_in_libraries walks either the whole table or
// the index list of one search path, and stops at the first hit. Those lists refer to entries by
// index, so an entry must keep its position until _ui_resdll_reset. Each entry owns its texts and
// both libraries.
struct library_entry {
    char* keyword;            // UI_SEARCH_n_RES of its directory, null for a library named directly
    char* directory;          // the directory, or the library's path when named directly
    char* resource_path;      // null once loading failed
    ResourceDll* resources;   // null until loaded
    char* translation_path;   // null once loading failed, and for a library named directly
    ResourceDll* translations;
};

library_entry* s_entries = nullptr; // xar

// The last path element of a directory, without trailing separators.
void last_element(const char* directory, char* out, size_t room)
{
    // For "ui/forms/" the end moves back from 9 to 8 and the start stops at 3, giving "forms". A
    // lone "/" gives an empty name.
    size_t end = std::strlen(directory);
    while (end > 1 && (directory[end - 1] == '/' || directory[end - 1] == '\\'))
        --end;
    size_t start = end;
    while (start > 0 && directory[start - 1] != '/' && directory[start - 1] != '\\')
        --start;
    const size_t length = end - start < room ? end - start : room - 1;
    std::memcpy(out, directory + start, length);
    out[length] = 0;
}

char* format_text(const char* format, const char* a, const char* b, const char* c, const char* d)
{
    // The first call only measures, the second writes into a buffer of exactly that size. All
    // formats take four strings, so callers fill unused places with "".
    const int length = std::snprintf(nullptr, 0, format, a, b, c, d);
    if (length < 0)
        return nullptr;
    char* text = static_cast<char*>(getmem_null(static_cast<size_t>(length) + 1));
    if (text != nullptr)
        std::snprintf(text, static_cast<size_t>(length) + 1, format, a, b, c, d);
    return text;
}

// The narrow system folder of a wide one.
char* narrow_dir(const char16_t* directory)
{
    return wstostr_dup(directory != nullptr ? directory : u"");
}

// Also used for a local entry that was never appended, where some texts may be missing. The final
// reset leaves no pointer behind that could be released twice.
void free_entry(library_entry* entry)
{
    (void)resource_dll_unload(&entry->resources);
    (void)resource_dll_unload(&entry->translations);
    freemem(entry->keyword);
    freemem(entry->directory);
    freemem(entry->resource_path);
    freemem(entry->translation_path);
    *entry = library_entry{};
}

// The library of an entry, loaded on first use; a failed load forgets the
// path so that it is never tried again.
ResourceDll* entry_library(library_entry& entry, bool translations)
{
    // References, so that the loaded library and the dropped path are written back into the entry
    // itself.
    ResourceDll*& library = translations ? entry.translations : entry.resources;
    char*& path = translations ? entry.translation_path : entry.resource_path;
    // A null path means that there is nothing to load: an earlier attempt failed, or the entry has
    // no such library.
    if (library != nullptr || path == nullptr)
        return library;
    library = resource_dll_load(path);
    if (library == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, translations ? "Failed to load translation dll %s" : "Failed to load resource dll %s",
                    path);
        freemem(path);
        path = nullptr;
        return nullptr;
    }
    res_info(translations ? "Loading translations from %s" : "Loading resources from %s",
             library->name != nullptr ? library->name : path);
    // Once the resource library is there, its directory's keyword is offered for removal from the
    // search paths. Translation libraries don't do this, and directly named ones have no keyword.
    if (!translations && entry.keyword != nullptr)
        _ui_search_path_remove(entry.keyword);
    return library;
}

// Hands a file found in a library to a recording ghost session.
void record_for_ghost_session(const char* name, const char* suffix, const void* data, uint32_t size)
{
    char16_t* wide_name = strtows_dup(name);
    char16_t* wide_suffix = strtows_dup(suffix != nullptr ? suffix : "");
    if (wide_name != nullptr && wide_suffix != nullptr) {
        // The record borrows the wide texts, which are freed right after the hook returns, so its
        // pointers to them hold only during the call.
        ui_ghost_file find{wide_name, wide_suffix, nullptr, data, size};
        (void)_ui_krn_ghost_hook(UI_GHOST_LIBRARY_FILE_FOUND, DB_HANDLE_ERROR, reinterpret_cast<intptr_t>(&find), 0, 0);
    }
    freemem(wide_name);
    freemem(wide_suffix);
}

const void* find_in_libraries(const char* name, const char* suffix, int32_t search_id, int32_t record, uint32_t* size,
                              bool translations)
{
    if (xar_count(&s_entries) == 0 || !res_search_paths_exist() || !res_switch_on_unless_false(RES_SWITCH_DLL_LOOKUP) ||
        name == nullptr)
        return nullptr;
    const char* slash = std::strrchr(name, '/');
    // Only the part after the last '/' counts. With suffix ".res", "a.b/icons" becomes
    // "a.b/icons.res", while "icons.png" stays as it is.
    const bool has_extension = std::strchr(slash != nullptr ? slash + 1 : name, '.') != nullptr;
    char* resource_name = format_text("%s%s%s%s", name, has_extension || suffix == nullptr ? "" : suffix, "", "");
    if (resource_name == nullptr)
        return nullptr;

    int32_t path_count = 0;
    const int32_t* path_libraries = nullptr;
    const bool every = search_id == -1 || search_id == 0;
    // For a specific search path, its own list sets which libraries are asked and in what order;
    // otherwise table order applies.
    if (!every)
        path_libraries = res_search_path_libraries(search_id, &path_count);
    const int32_t count = every ? xar_count(&s_entries) : path_count;
    const void* data = nullptr;
    uint32_t found_size = 0;
    // Stopping at the first hit also means that libraries further along are not loaded for this
    // lookup.
    for (int32_t i = 0; i < count && data == nullptr; ++i) {
        const int32_t index = every ? i : path_libraries[i];
        // The list comes from outside this table, so an index that does not fit is skipped instead
        // of ending the search.
        if (index < 0 || index >= xar_count(&s_entries))
            continue;
        ResourceDll* library = entry_library(s_entries[index], translations);
        if (library != nullptr)
            data = resource_dll_get_data(library, resource_name, resource_id(RESOURCE_TYPE_RCDATA), &found_size);
    }
    // When nothing is found, *size keeps the caller's value, so the returned pointer has to be
    // tested first.
    if (data != nullptr) {
        if (record) {
            res_info("Found file %s in resource dll", resource_name);
            record_for_ghost_session(name, suffix, data, found_size);
        }
        if (size != nullptr)
            *size = found_size;
    }
    freemem(resource_name);
    return data;
}

} // namespace

const void* _ui_resdll_find_file(const char* name, const char* suffix, int32_t search_id, int32_t record,
                                 uint32_t* size)
{
    return find_in_libraries(name, suffix, search_id, record, size, false);
}

const void* _ui_transdll_find_file(const char* name, const char* suffix, int32_t search_id, int32_t record,
                                   uint32_t* size)
{
    return find_in_libraries(name, suffix, search_id, record, size, true);
}

void _ui_resdll_unload_all()
{
    // The paths stay in the entries, because entry_library needs them to load a library again.
    for (int32_t i = xar_count(&s_entries) - 1; i >= 0; --i) {
        (void)resource_dll_unload(&s_entries[i].resources);
        (void)resource_dll_unload(&s_entries[i].translations);
    }
}

int32_t _ui_resdll_index_of_dir(const char* directory)
{
    if (directory == nullptr)
        return -1;
    for (int32_t i = xar_count(&s_entries) - 1; i >= 0; --i) {
        // The texts are compared byte for byte, so "ui" and "ui/" count as two directories.
        if (s_entries[i].directory != nullptr && std::strcmp(s_entries[i].directory, directory) == 0)
            return i;
    }
    return -1;
}

char* _ui_resdll_dir_library(const char* directory, const char* language)
{
    if (directory == nullptr)
        return nullptr;
    char name[DKA_NAME_MAX];
    last_element(directory, name, sizeof name);
    char* system = nullptr;
    // A directory that does not begin with '/' is placed below the system directory.
    if (directory[0] != '/' && (system = narrow_dir(qor_get_system_dir()->path)) == nullptr)
        return nullptr;
    char* prefix = format_text("%s%s%s%s", system != nullptr ? system : "", system != nullptr ? "/" : "", directory,
                               "/text/compiled_resource/");
    freemem(system);
    if (prefix == nullptr)
        return nullptr;
    // With system directory "/opt/app", "ui/forms" gives
    // "/opt/app/ui/forms/text/compiled_resource/forms_resources.dll", and for language "german"
    // the file name is "forms_german_resources.dll".
    char* path = language == nullptr ? format_text("%s%s%s%s", prefix, name, "_resources.dll", "")
                                     : format_text("%s%s_%s%s", prefix, name, language, "_resources.dll");
    freemem(prefix);
    return path;
}

char* _ui_resdll_system_library(const char* language)
{
    char* compiled = narrow_dir(_ui_system_compiled_resource_dir());
    if (compiled == nullptr)
        return nullptr;
    char prefix[64];
    const char* product = qor_get_product_prefix();
    size_t at = 0;
    // Lowers ASCII letters only, independent of the locale, and cuts the prefix at 63 characters
    // to leave room for the terminator.
    for (; product[at] != 0 && at + 1 < sizeof prefix; ++at)
        prefix[at] = product[at] >= 'A' && product[at] <= 'Z' ? static_cast<char>(product[at] - 'A' + 'a') : product[at];
    prefix[at] = 0;
    // A prefix "abc" gives "abc_default_resources.dll", or "abc_default_german_resources.dll" for
    // "german". The folder is joined without a separator, so it has to end with one.
    char* path = language == nullptr ? format_text("%s%s_default_%s%s", compiled, prefix, "resources.dll", "")
                                     : format_text("%s%s_default_%s_%s", compiled, prefix, language, "resources.dll");
    freemem(compiled);
    return path;
}

int32_t _ui_resdll_count()
{
    return xar_count(&s_entries);
}

int _ui_resdll_is_loaded(int32_t index)
{
    return index >= 0 && index < xar_count(&s_entries) && s_entries[index].resources != nullptr ? 1 : 0;
}

int _ui_resdll_add_named(const char* directory)
{
    if (directory == nullptr || directory[0] == 0 || _ui_resdll_index_of_dir(directory) >= 0)
        return 0;
    // Loading comes before the entry is built, so a name that is no loadable library leaves the
    // table unchanged.
    ResourceDll* library = resource_dll_load(directory);
    if (library == nullptr)
        return 0;
    library_entry entry{};
    entry.directory = cstr_dup(directory);
    entry.resource_path = cstr_dup(library->name != nullptr ? library->name : directory);
    entry.resources = library;
    if (entry.directory == nullptr || entry.resource_path == nullptr ||
        xar_alloc_or_append(&s_entries, 1, sizeof(library_entry), 4, &entry) == nullptr) {
        // The local entry already owns the library and the copied texts, so this one call gives
        // everything back.
        free_entry(&entry);
        return 0;
    }
    res_info("Loading resources from %s", s_entries[xar_count(&s_entries) - 1].resource_path);
    return 1;
}

int32_t _ui_resdll_add_directory(const char* keyword, const char* directory)
{
    if (directory == nullptr)
        directory = "";
    // An existing entry is reused as it is: the keyword passed now is ignored and the earlier one
    // stays.
    const int32_t existing = _ui_resdll_index_of_dir(directory);
    if (existing >= 0)
        return existing;
    const char* language = res_language_name(res_current_language());
    library_entry entry{};
    entry.keyword = cstr_dup(keyword != nullptr ? keyword : "");
    entry.directory = cstr_dup(directory);
    entry.resource_path = directory[0] == 0 ? _ui_resdll_system_library(nullptr) : _ui_resdll_dir_library(directory, nullptr);
    // The language is taken once, when the entry is made; a later change does not alter the stored
    // path. Without a language the path stays null and translation lookups pass over the entry.
    if (language != nullptr)
        entry.translation_path =
            directory[0] == 0 ? _ui_resdll_system_library(language) : _ui_resdll_dir_library(directory, language);
    // A missing library path is no failure here: the entry is still appended, and lookups get
    // nothing from it.
    if (entry.keyword == nullptr || entry.directory == nullptr ||
        xar_alloc_or_append(&s_entries, 1, sizeof(library_entry), 4, &entry) == nullptr) {
        free_entry(&entry);
        return -1;
    }
    return xar_count(&s_entries) - 1;
}

void _ui_resdll_offer_loaded_keywords()
{
    const int32_t count = xar_count(&s_entries);
    for (int32_t i = 0; i < count; ++i) {
        // entry_library offers a keyword only at the moment of loading, so this repeats the offer
        // for libraries that are already loaded.
        if (s_entries[i].resources != nullptr && s_entries[i].keyword != nullptr)
            _ui_search_path_remove(s_entries[i].keyword);
    }
}

void _ui_resdll_reset()
{
    // The entries are released before the array that holds them. Indexes handed out earlier mean
    // nothing after this.
    for (int32_t i = xar_count(&s_entries) - 1; i >= 0; --i)
        free_entry(&s_entries[i]);
    xar_free(&s_entries);
}
