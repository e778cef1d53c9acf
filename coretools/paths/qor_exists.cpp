// Existence of files by name: the unversioned fallback, the other letter
// cases on case-sensitive locations, access tests and directory tests.
#include "coretools/paths/qor_filenames.h"

#include "coretools/services/ct_wstr.h"
#include "coretools/files/dka_component.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/files/dkafs.h"
#include "zarevud/baselib/btk_utf.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

namespace {

// Tells whether files and directories exist, starting from dka objects or plain paths. The object
// tests build on each other: dka_exists_any_case runs dka_exists_or_unversioned for the name as
// given and then for other spellings. Both leave the object on the version and spelling that was
// found and put the old ones back on failure. The directory test reads file attributes instead.
void to_case(char16_t* text, bool upper)
{
    for (; *text != 0; ++text)
        *text = upper ? btk_towupper(*text) : btk_towlower(*text);
}

} // namespace

int32_t dka_exists_or_unversioned(dka* object)
{
    if (!dka_is_valid(object))
        return 0;
    if (dka_access(object, 0))
        return 1;
    // Only version 1 may stand for a file stored without a number; version 2 or 0 ends here.
    if (object->version != 1)
        return 0;
    // Stays 0 when the file is found, so that later calls on the object reach that file.
    object->version = 0;
    if (dka_access(object, 0))
        return 1;
    object->version = 1;
    return 0;
}

int32_t dka_exists_any_case(dka* object)
{
    if (dka_exists_or_unversioned(object))
        return 1;
    if (!dka_is_valid(object) || !dka_loc_is_case_sensitive(object))
        return 0;
    char16_t name[DKA_NAME_MAX] = {};
    char16_t extension[DKA_NAME_MAX] = {};
    dka_get_name(object, name);
    dka_get_ext(object, extension);
    // Lower, upper, lower name with upper extension, upper name with lower extension.
    static const bool spellings[4][2] = {{false, false}, {true, true}, {false, true}, {true, false}};
    const bool kept_case = dka_is_keep_case(object) != 0;
    // Set while the spellings are tried. After a hit it stays set together with the found
    // spelling; only a complete miss restores it.
    dka_set_keep_case(object, 1);
    for (const auto& spelling : spellings) {
        char16_t try_name[DKA_NAME_MAX];
        char16_t try_extension[DKA_NAME_MAX];
        ct_wcscpy(try_name, name);
        ct_wcscpy(try_extension, extension);
        // "Part.Prt" is tried as part.prt, PART.PRT, part.PRT and PART.prt; other mixed spellings
        // are not tried.
        to_case(try_name, spelling[0]);
        to_case(try_extension, spelling[1]);
        if (dka_put_name(object, try_name) == DKA_OK && dka_put_ext(object, try_extension) == DKA_OK &&
            dka_exists_or_unversioned(object))
            return 1;
    }
    dka_put_name(object, name);
    dka_put_ext(object, extension);
    dka_set_keep_case(object, kept_case ? 1 : 0);
    return 0;
}

int32_t qor_wpath_stat_ok(const char16_t* path, PlatStat64i32* out)
{
    if (path == nullptr)
        return 0;
    char* narrow = btk_wide_to_utf8_dup(path);
    if (narrow == nullptr)
        return 0;
    PlatStat64i32 status{};
    const int ok = btk_stat(narrow, &status) == 0;
    btk_free(narrow);
    // The caller's structure is written only on success.
    if (ok && out != nullptr)
        *out = status;
    return ok ? 1 : 0;
}

int32_t qor_file_access(const char16_t* path, int32_t mode)
{
    if (path == nullptr)
        return -1;
    // Pure existence needs no file object when the path is found as spelled.
    if (mode == 0 && qor_wpath_stat_ok(path, nullptr))
        return 0;
    dka* object = dka_new_from_wpath(path);
    int32_t result = -1;
    if (object != nullptr && dka_exists_any_case(object))
        result = mode == 0 || dka_access(object, mode) ? 0 : -1;
    dka_free_qor_file(&object);
    return result;
}

int32_t qor_path_is_dir(const char16_t* path)
{
    // The length test must come before the copy into the fixed buffer.
    if (path == nullptr || path[0] == 0 || ct_wcslen(path) >= QOR_PATH_SIZE)
        return 0;
    char16_t text[QOR_PATH_SIZE];
    ct_wcscpy(text, path);
    wcstr_strip_trailing_sep(text, 1);
    const int32_t attributes = dkafs_get_attributes(text);
    // The failure value -1 has all bits set and would look like a directory, so it is ruled out
    // first.
    return attributes != -1 && (attributes & DKAFS_ATTR_DIRECTORY) ? 1 : 0;
}

int32_t qor_path_is_dir_str(const char* path)
{
    if (path == nullptr)
        return 0;
    char16_t* wide = btk_utf8_to_wide_dup(path);
    if (wide == nullptr)
        return 0;
    const int32_t result = qor_path_is_dir(wide);
    btk_free(wide);
    return result;
}
