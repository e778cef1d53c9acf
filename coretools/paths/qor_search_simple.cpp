// The simple lookups along a keyword list: the first existing file of a
// name, and opening a file in the first directory where it opens.
#include "coretools/paths/qor_search_paths.h"

#include "coretools/services/ct_case.h"
#include "coretools/services/ct_console.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_mbconv.h"
#include "coretools/services/ct_strdup.h"
#include "coretools/services/ct_wstr.h"
#include "coretools/files/dka_component.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/paths/internal/qor_search_internal.h"
#include "coretools/paths/qor_search.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

#include <cstring>

namespace {


// Outlives the search that made it: the next qor_perform_search_no_ver that gets past its name
// checks frees it and stores a new copy. No pointer into it may be kept from one search to the
// next.
char16_t* s_keyword_buffer = nullptr; // the list of the running search, for traces

// There is no bounds check: the caller guarantees that the range lies inside text and that length
// is below the room of out. A length of 0 gives an empty string, which is how a missing name part
// shows up later.
void copy_range(char16_t* out, const char16_t* text, int32_t start, int32_t length)
{
    std::memcpy(out, text + start, sizeof(char16_t) * static_cast<size_t>(length));
    out[length] = 0;
}

// Joins a and b into out (260); false when the result would not fit.
bool concatenate(char16_t* out, const char16_t* a, const char16_t* b)
{
    // Neither length counts the terminator, so a sum of 259 still fits the 260 characters and a
    // sum of 260 is refused.
    if (ct_wcslen(a) + ct_wcslen(b) >= DKA_NAME_MAX)
        return false;
    ct_wcscpy(out, a);
    ct_wcscat(out, b);
    return true;
}

} // namespace

int32_t qor_perform_search_no_ver(const char16_t* name, const char16_t* extension, const char* keywords,
                                  int32_t lower_case, char16_t* result, int32_t mark)
{
    static const char* const function = "qor_perform_search_no_ver";
    // The extension must come with its dot: ".txt" passes, "txt" is refused, and null leaves the
    // choice to the name. The length test also protects the fixed buffers below, since each part
    // copied from the name is no longer than the name itself.
    if (name == nullptr || name[0] == 0 || (extension != nullptr && extension[0] != u'.') || keywords == nullptr ||
        keywords[0] == 0 || result == nullptr || ct_wcslen(name) >= DKA_NAME_MAX) {
        dbg_info_msg(function, "invalid input arguments\n");
        return 0;
    }
    DkaNameTail tail{};
    if (dka_parse_filename_tail(name, 0, &tail) != DKA_OK)
        return 0;
    char16_t directory[DKA_NAME_MAX];
    char16_t base[DKA_NAME_MAX];
    char16_t own_ext[DKA_NAME_MAX];
    char16_t version_text[DKA_NAME_MAX];
    copy_range(directory, name, 0, tail.path_length);
    copy_range(base, name, tail.name_start, tail.name_length);
    copy_range(own_ext, name, tail.ext_start, tail.ext_length);
    copy_range(version_text, name, tail.iter_start, tail.iter_length);

    if (directory[0] != 0 && qor_search_is_qualified(directory)) {
        // This branch comes before the mismatch test, so a qualified name that already has an
        // extension is returned unchanged even when the caller asked for a different one.
        if (own_ext[0] == 0 && extension != nullptr) {
            if (!concatenate(result, name, extension))
                return 0;
        } else {
            ct_wcscpy(result, name);
        }
        return 1;
    }
    const char16_t* ext = own_ext;
    // own_ext is held without its dot, hence extension + 1. After a mismatch a normal run goes on
    // with the name's own extension; in other run modes the search ends here.
    if (own_ext[0] != 0 && extension != nullptr && ct_wcsicmp(own_ext, extension + 1) != 0) {
        dbg_info_msg(function, "extension mismatch.\n");
        if (!is_normal_run_mode())
            return 0;
    } else if (own_ext[0] == 0 && extension != nullptr) {
        ext = extension + 1;
    }

    freemem(s_keyword_buffer);
    s_keyword_buffer = strtows_dup(keywords);
    if (s_keyword_buffer == nullptr)
        return 0;
    char16_t file_name[DKA_NAME_MAX];
    // Lowering covers the base and the extension but not the relative directory: "Sub/File.TXT" is
    // looked for as "Sub/file.txt".
    if (lower_case) {
        ct_wcsn_tolower(base, file_name, DKA_NAME_MAX);
        if (run_mode_is(QOR_DEBUG_SEARCH_RUN_MODE) && ct_wcscmp(file_name, base) != 0)
            dbg_info_msg(function, "if %d lowercasing %ws", lower_case, base);
    } else {
        ct_wcscpy(file_name, base);
    }
    if (ext[0] != 0) {
        char16_t lowered[DKA_NAME_MAX];
        if (lower_case)
            ct_wcsn_tolower(ext, lowered, DKA_NAME_MAX);
        else
            ct_wcscpy(lowered, ext);
        if (ct_wcslen(file_name) + 1 + ct_wcslen(lowered) >= DKA_NAME_MAX)
            return 0;
        ct_wcscat(file_name, u".");
        ct_wcscat(file_name, lowered);
    }
    if (run_mode_is(QOR_DEBUG_SEARCH_RUN_MODE)) {
        console_printf("qor_perform_search_no_ver:  searching for %ws%ws\n", directory, file_name);
        console_printf("    in %s\n\n", keywords);
    }

    // From here on the function leaves only through the calls after the loop, which give back work
    // and searched. Inside the loop use continue, not return.
    QorSearchedDir* searched = init_or_clear_path_match_info(nullptr);
    dka* work = nullptr;
    int32_t found = 0;
    const char16_t* cursor = s_keyword_buffer;
    char16_t keyword[QOR_SEARCH_KEYWORD_ROOM];
    QorSearchComponent* component = nullptr;
    while (!found && (component = qor_search_next_component(&cursor, keyword)) != nullptr) {
        if (component->path[0] == 0 || add_check_path_match(component->path, component->kind, 1, &searched))
            continue;
        if (run_mode_is(QOR_DEBUG_SEARCH_RUN_MODE)) {
            console_printf("\tsearching %s\n", str_ret(keyword));
            console_printf("\t\tkey %ws)\n\n", component->path);
        }
        // The keyword's directory, the name's own relative directory below it.
        char16_t in_directory[DKA_NAME_MAX];
        char16_t relative[DKA_NAME_MAX];
        // Joining with an empty string serves as a length-checked copy. A path that does not fit
        // skips this keyword and the search goes on with the next.
        if (!concatenate(in_directory, component->path, u"") || !concatenate(relative, directory, file_name))
            continue;
        dka* folder = dka_new_dir_from_wpath(in_directory);
        if (folder == nullptr)
            continue;
        if (dka_recycle_qor_file(&work) == DKA_OK && dka_resolve_wtext_in_dir(folder, relative, work) == DKA_OK) {
            if (ext[0] == 0)
                work->obj_type = DKA_TYPE_OUTSIDE;
            // The textual version wins; the number is used only without it and when above 0.
            if (version_text[0] != 0)
                dka_put_version_str(work, version_text);
            else if (tail.version > 0)
                dka_put_version(work, static_cast<int16_t>(tail.version));
            dka_set_search_mark(work, mark);
            // A file counts as found only when its full name could be written too; otherwise the
            // next directory is tried.
            if (dka_access(work, 0) > 0 && dka_get_full_name(work, result) == DKA_OK)
                found = 1;
        }
        dka_free_qor_file(&folder);
    }
    dka_free_qor_file(&work);
    init_or_clear_path_match_info(searched);
    return found;
}

int32_t qor_perform_search(const char16_t* name, const char16_t* extension, const char* keywords,
                           int32_t lower_case, char16_t* result)
{
    return qor_perform_search_no_ver(name, extension, keywords, lower_case, result, 0);
}

int32_t dka_search_fopen(dka* object, const char* keywords, const char* mode, int32_t version)
{
    if (!dka_is_valid(object) || mode == nullptr)
        return 1;
    const char16_t* own[] = {nullptr, nullptr};
    // own is just an empty list to start from; it is not read when the object has its own
    // directory.
    const char16_t* const* directories = own;
    const bool has_directory = dka_has_location(object, nullptr) != 0;
    if (!has_directory) {
        // The array is shared by the whole process, so nothing inside the loop below may expand
        // keywords again.
        directories = qor_search_expand_keywords(keywords);
        if (directories == nullptr)
            return 2;
    }
    dka* work = nullptr;
    if (dka_alloc_qor_file(&work) != DKA_OK)
        return 1;
    if (version > 0)
        dka_put_version(object, static_cast<int16_t>(version));
    // Writing, or version 0, takes the highest version; reading with version 3 opens version 3. A
    // negative version also opens as named, with whatever version the object already carries.
    const int32_t version_mode = mode[0] == 'w' || version == 0 ? DKA_VERSION_HIGHEST : DKA_VERSION_AS_NAMED;
    bool opened = false;
    if (has_directory) {
        opened = dka_fopen_str(object, version_mode, mode) == DKA_OK;
    } else {
        for (int32_t i = 0; directories[i] != nullptr && !opened; ++i) {
            // Each try overwrites the object's location. After success it names the directory
            // where the file opened, after failure the last one tried.
            if (dka_w_parse_to_qor_file_private(work, nullptr, directories[i], DKA_FOLDER_DIR) != DKA_OK ||
                dka_copy_location(work, object) != DKA_OK)
                continue;
            opened = dka_fopen_str(object, version_mode, mode) == DKA_OK;
        }
    }
    dka_free_qor_file(&work);
    if (!opened)
        return 1;
    if (run_mode_is(QOR_DEBUG_SEARCH_RUN_MODE)) {
        char16_t full[DKA_NAME_MAX];
        if (dka_get_full_name(object, full) != DKA_OK)
            full[0] = 0;
        console_printf(mode[0] == 'w' ? "dka_search_fopen 1 : opening %ws\n" : "dka_search_fopen 2 : opening %ws\n",
                       full);
    }
    return 0;
}
