// Joins of directories, names, extensions and versions into full paths
// (local, drive and administrative-share forms), names with a replaced
// extension, and the current directory's full name.
#include "coretools/paths/qor_filenames.h"

#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_printf.h"
#include "coretools/services/ct_wstr.h"
#include "coretools/files/dka_component.h"
#include "coretools/files/dka_name.h"
#include "coretools/files/dkafs.h"

namespace {

// Joins path parts into a caller's buffer, with QOR_PATH_SIZE as the limit. Text goes through
// append, which keeps a running length and the terminator, so a join that does not fit empties the
// result; only a version suffix that does not fit is simply left out. Calls without host and
// device end in qor_cat_path, the others in the drive or share form of qor_cat_full_path_name. The
// last functions let dka file objects do the work and read the text back from them.
bool given(const char16_t* text)
{
    return text != nullptr && text[0] != 0;
}

int32_t length_of(const char16_t* text)
{
    return text != nullptr ? ct_wcslen(text) : 0;
}

// Appends text at *used within QOR_PATH_SIZE - 1 characters; false when it
// does not fit (nothing appended).
bool append(char16_t* out, int32_t* used, const char16_t* text)
{
    const int32_t length = length_of(text);
    // Reaching exactly QOR_PATH_SIZE is refused too, because one element must stay for the
    // terminator.
    if (*used + length >= QOR_PATH_SIZE)
        return false;
    for (int32_t i = 0; i < length; ++i)
        out[(*used)++] = text[i];
    out[*used] = 0;
    return true;
}

// ".%d" of a non-zero version when the whole stays below 260 characters.
void append_version(char16_t* out, int32_t* used, int32_t version)
{
    if (version == 0)
        return;
    // The longest suffix, ".-2147483648", takes 12 characters and a terminator, so 16 is enough.
    char16_t suffix[16];
    ct_swprintf(suffix, ".%d", version);
    // The answer is ignored on purpose of the contract: the path stays complete without its
    // version and the callers still return 1.
    append(out, used, suffix);
}

// The directory with its separator: a directory without one is taken
// through a file object, whose location text carries it.
bool directory_text(const char16_t* directory, char16_t* out)
{
    out[0] = 0;
    const int32_t length = length_of(directory);
    // No directory is a success with empty text, so the joined path is then just the name.
    if (length == 0)
        return true;
    if (dka_is_separator(directory[length - 1])) {
        if (length >= QOR_PATH_SIZE)
            return false;
        ct_wcscpy(out, directory);
        return true;
    }
    dka* object = dka_new_dir_from_wpath(directory);
    bool done = object != nullptr && dka_get_dir_name(object, out) == DKA_OK && out[0] != 0;
    dka_free_qor_file(&object);
    // Fallback when the object gave no location text: the directory as passed plus '/'. The test
    // leaves room for that separator and the terminator.
    if (!done && length + 1 < QOR_PATH_SIZE) {
        ct_wcscpy(out, directory);
        out[length] = u'/';
        out[length + 1] = 0;
        done = true;
    }
    return done && length_of(out) < QOR_PATH_SIZE;
}

} // namespace

// The unnamed length parameter is ignored and the text is measured here, which is why callers can
// pass -1. For example "/a/", "b", "c" and version 3 give "/a/b.c.3"; version 0 gives "/a/b.c".
int32_t qor_cat_path(const char16_t* directory, int32_t, const char16_t* name, const char16_t* extension,
                     int32_t version, char16_t* result)
{
    if (result == nullptr)
        return 0;
    // The 1 stands for the dot and is counted even without an extension. Passing this test also
    // guarantees that the name fits kept_name below.
    if (length_of(directory) + length_of(name) + length_of(extension) + 1 >= QOR_PATH_SIZE) {
        result[0] = 0;
        return 0;
    }
    char16_t kept_name[QOR_PATH_SIZE] = {};
    if (name != nullptr)
        ct_wcscpy(kept_name, name); // the name may be in the result buffer
    char16_t location[QOR_PATH_SIZE];
    if (!directory_text(directory, location)) {
        result[0] = 0;
        return 0;
    }
    int32_t used = 0;
    // Directory and name have been copied by now, so either may share the result buffer. The
    // extension is read only after this line and must be stored elsewhere.
    result[0] = 0;
    // Lengths are checked again while appending, since location can be longer than the directory
    // that was measured above.
    bool fits = append(result, &used, location) && append(result, &used, kept_name);
    if (fits && given(extension))
        fits = append(result, &used, u".") && append(result, &used, extension);
    if (!fits) {
        result[0] = 0;
        return 0;
    }
    append_version(result, &used, version);
    return 1;
}

int32_t qor_cat_path_noext(const char16_t* directory, int32_t directory_length, const char16_t* name,
                           int32_t version, char16_t* result)
{
    return qor_cat_path(directory, directory_length, name, nullptr, version, result);
}

// Builds "drive:folder\name", or the share form when a host is given: "srv", "c", "/tmp", "x" and
// version 2 give "\\srv\c$/tmp\x.2". The device is passed without its colon.
int32_t qor_cat_full_path_name(const char16_t* host, const char16_t* device, const char16_t* directory,
                               const char16_t* name, int32_t version, char16_t* result)
{
    if (result == nullptr)
        return 0;
    if (!given(host) && !given(device))
        return qor_cat_path_noext(directory, -1, name, version, result);
    dbg_order_debug_msg("qor_cat_full_path_name", "called with non-NULL device or host");
    // Cleared before directory and name are read, so in this form no input may share the result
    // buffer.
    result[0] = 0;
    // Bounds each of the plain copies below, as no single part can then be longer than the sum.
    if (length_of(host) + length_of(device) + length_of(directory) + length_of(name) >= QOR_PATH_SIZE)
        return 0;
    char16_t drive[QOR_PATH_SIZE] = {};
    char16_t folder[QOR_PATH_SIZE * 2] = {};
    if (given(device))
        ct_wcscpy(drive, device);
    if (given(directory))
        ct_wcscpy(folder, directory);
    // Reached only with a host and no device, since one of the two is given here.
    if (!given(drive)) {
        // The current directory's drive, in lower case.
        dka* current = dka_cur_dir_object();
        if (current != nullptr && dka_get_device(current, drive) == DKA_OK && drive[0] != 0)
            drive[0] = static_cast<char16_t>(drive[0] >= u'A' && drive[0] <= u'Z' ? drive[0] + 32 : drive[0]);
    }
    if (!given(folder)) {
        char16_t cwd[QOR_PATH_SIZE];
        if (dkafs_get_cwd(cwd) > 0) {
            // The drive is printed separately, so it is cut off here: "c:/work" becomes "/work".
            const char16_t* rest = cwd[0] != 0 && cwd[1] == u':' ? cwd + 2 : cwd;
            ct_wcscpy(folder, rest);
        }
    } else if (!dka_is_separator(folder[0])) {
        // Made absolute against the current directory.
        char16_t cwd[QOR_PATH_SIZE];
        if (dkafs_get_cwd(cwd) > 0) {
            char16_t absolute[QOR_PATH_SIZE * 2];
            int32_t used = 0;
            absolute[0] = 0;
            append(absolute, &used, cwd);
            if (used > 0 && !dka_is_separator(absolute[used - 1]) && used + 1 < QOR_PATH_SIZE) {
                absolute[used++] = u'/';
                absolute[used] = 0;
            }
            // A failure can return at once, because result was emptied at the start.
            if (!append(absolute, &used, folder))
                return 0;
            const char16_t* rest = absolute[0] != 0 && absolute[1] == u':' ? absolute + 2 : absolute;
            // The folder now lies below the current directory, so that directory's drive replaces
            // a device passed in. With "d:/work" current, "sub" becomes drive "d" and folder
            // "/work/sub".
            if (absolute[0] != 0 && absolute[1] == u':') {
                drive[0] = absolute[0];
                drive[1] = 0;
            }
            ct_wcscpy(folder, rest);
        }
    }
    const int32_t folder_length = length_of(folder);
    const bool ends_with_separator = folder_length > 0 && dka_is_separator(folder[folder_length - 1]);
    const char16_t* plain_name = name != nullptr ? name : u"";
    // Larger than a valid result, because the current directory may have been added to the parts
    // measured above. The real limit is applied by append afterwards.
    char16_t text[QOR_PATH_SIZE * 4];
    if (given(host))
        ct_swprintf(text, ends_with_separator ? "\\\\%ws\\%ws$%ws%ws" : "\\\\%ws\\%ws$%ws\\%ws", host, drive, folder,
                    plain_name);
    else
        ct_swprintf(text, ends_with_separator ? "%ws:%ws%ws" : "%ws:%ws\\%ws", drive, folder, plain_name);
    int32_t used = 0;
    if (!append(result, &used, text)) {
        result[0] = 0;
        return 0;
    }
    append_version(result, &used, version);
    return 1;
}

int32_t qor_cat_full_path_name_ext(const char16_t* host, const char16_t* device, const char16_t* directory,
                                   const char16_t* name, const char16_t* extension, int32_t version,
                                   char16_t* result)
{
    if (result == nullptr)
        return 0;
    if (!given(host) && !given(device))
        return qor_cat_path(directory, -1, name, extension, version, result);
    // Name and extension are joined first because qor_cat_full_path_name takes no extension.
    char16_t full_name[QOR_PATH_SIZE];
    int32_t used = 0;
    full_name[0] = 0;
    bool fits = append(full_name, &used, name);
    if (fits && given(extension))
        fits = append(full_name, &used, u".") && append(full_name, &used, extension);
    if (!fits) {
        result[0] = 0;
        return 0;
    }
    return qor_cat_full_path_name(host, device, directory, full_name, version, result);
}

int32_t qor_file_name_with_ext(const char16_t* path, const char16_t* extension, char16_t* result)
{
    if (path == nullptr || extension == nullptr || result == nullptr)
        return 92;
    // Emptied first so that the last line can tell by the text whether both object steps worked.
    // The path must therefore not be in this buffer.
    result[0] = 0;
    dka* object = dka_new_file_from_wpath(path);
    if (object == nullptr)
        return DKA_INVALID;
    if (dka_put_ext(object, extension) == DKA_OK)
        dka_get_file_name(object, DKA_C_NAME | DKA_C_EXT, result);
    dka_free_qor_file(&object);
    return result[0] != 0 ? 0 : 100;
}

// The caller owns the returned object and frees it with dka_free_qor_file.
dka* qor_new_file_with_ext(const char16_t* path, const char16_t* extension, int32_t keep_directories)
{
    if (path == nullptr)
        return nullptr;
    dka* object = dka_new_from_wpath(path);
    if (object == nullptr)
        return nullptr;
    dka_put_version(object, 0);
    // With keep_directories set a directory keeps its name untouched. A null extension is put as
    // an empty one.
    if (!(keep_directories && dka_is_dir(object)) && dka_put_ext(object, extension != nullptr ? extension : u"") != DKA_OK)
        dka_free_qor_file(&object);
    return object;
}

int32_t qor_get_cwd_full_name(char16_t* result)
{
    if (result == nullptr)
        return 0;
    result[0] = 0;
    dka* current = dka_cur_dir_object();
    if (current != nullptr && dka_get_full_name(current, result) == DKA_OK && result[0] != 0)
        return 1;
    // Second source, used when the object for the current directory yields no name.
    return dkafs_get_cwd(result) > 0 ? 1 : 0;
}
