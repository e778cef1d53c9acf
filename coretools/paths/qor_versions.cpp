// File versions on host paths: the versions of a name are the files
// "name.N" beside it, the unversioned file counting as version 1.
#include "coretools/paths/qor_filenames.h"

#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_printf.h"
#include "coretools/services/ct_wstr.h"
#include "coretools/files/dka_name.h"
#include "coretools/files/dka_types.h"
#include "coretools/files/dkafs_stream.h"
#include "zarevud/baselib/btk_utf.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/memmgr.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The host form of a wide path, empty for null.
std::string host_path(const char16_t* path)
{
    std::string text;
    dkafs_host_name(path, &text);
    return text;
}

// Existence as qor_file_access sees it (other spellings on case-sensitive
// locations count too).
bool exists_by_access(const std::string& path)
{
    char16_t* wide = btk_utf8_to_wide_dup(path.c_str());
    const bool found = wide != nullptr && qor_file_access(wide, 0) == 0;
    btk_free(wide);
    return found;
}

// The sorted versions on disk of the unversioned host path; 0 stands for
// the unversioned file.
std::vector<int32_t> versions_on_disk(const std::string& path)
{
    std::vector<int32_t> versions;
    size_t slash = path.rfind('/');
    // The folder keeps its trailing slash, so "/part" opens "/" and not an empty name. A path
    // without a slash is looked up in the current folder.
    std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty())
        return versions;
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr)
        return versions;
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, base.c_str()) == 0) {
            versions.push_back(0);
            continue;
        }
        size_t length = base.size();
        // The order of these tests matters: a full prefix match puts name[length] inside the
        // string or on its terminator, and only a '.' there makes name[length + 1] readable.
        if (std::strncmp(name, base.c_str(), length) != 0 || name[length] != '.' || name[length + 1] == 0)
            continue;
        const char* digits = name + length + 1;
        // At most five digits keep atoi far from overflow, and the digit test drops names such as
        // "part.12a" or "part.-1".
        if (std::strlen(digits) > 5 || std::strspn(digits, "0123456789") != std::strlen(digits))
            continue;
        versions.push_back(std::atoi(digits));
    }
    ::closedir(dir);
    std::sort(versions.begin(), versions.end());
    return versions;
}

// Takes the last of the sorted versions: {0, 3} gives 3, while {0} gives 1 or 0 depending on
// unversioned_as_one. With that argument 0, a result of 0 means either no file or just the
// unversioned one.
int32_t highest(const std::string& path, int32_t unversioned_as_one)
{
    std::vector<int32_t> versions = versions_on_disk(path);
    if (versions.empty())
        return 0;
    int32_t top = versions.back();
    return top == 0 ? (unversioned_as_one ? 1 : 0) : top;
}

// Appends ".version" to result when the whole stays within 259 characters.
bool append_version(char16_t* result, int32_t version)
{
    char text[16];
    int count = std::snprintf(text, sizeof text, ".%d", version);
    int32_t length = ct_wcslen(result);
    // count leaves out the terminator, so equality already fails: 256 characters plus ".12" make
    // 259 and fit, 257 do not. A failure leaves result unchanged.
    if (length + count >= QOR_PATH_SIZE)
        return false;
    for (int i = 0; i <= count; ++i)
        result[length + i] = static_cast<char16_t>(text[i]);
    return true;
}

} // namespace

// Returns the count and hands the caller an ascending list without duplicates, allocated with
// getmem and to be released with freemem. When there are no versions, *out is null.
int32_t qor_get_all_versions(const char16_t* name, int16_t** out)
{
    if (out == nullptr)
        return 0;
    *out = nullptr;
    std::vector<int32_t> versions = versions_on_disk(host_path(name));
    if (versions.empty())
        return 0;
    for (int32_t& version : versions)
        version = version == 0 ? 1 : version;
    // The list holds 16-bit versions: a suffix beyond them names no version.
    std::erase_if(versions, [](int32_t version) { return version > INT16_MAX; });
    if (versions.empty())
        return 0;
    std::sort(versions.begin(), versions.end());
    // With both "part" and "part.1" on disk, {0, 1, 3} has become {1, 1, 3} and ends as {1, 3}.
    versions.erase(std::unique(versions.begin(), versions.end()), versions.end());
    auto* array = static_cast<int16_t*>(getmem(versions.size() * sizeof(int16_t)));
    for (size_t i = 0; i < versions.size(); ++i)
        array[i] = static_cast<int16_t>(versions[i]);
    *out = array;
    return static_cast<int32_t>(versions.size());
}

int32_t qor_get_highest_version_flags(const char16_t* name, int32_t unversioned_as_one)
{
    return highest(host_path(name), unversioned_as_one);
}

int32_t qor_get_highest_version(const char16_t* name)
{
    return qor_get_highest_version_flags(name, 1);
}

// Cuts a version suffix off name and chooses by it: a positive one asks for that very version, a
// negative one counts back from the highest, none or 0 takes the highest. Flag 1 takes the highest
// whatever the suffix; flag 2 keeps a lone unversioned file from counting there. On failure the
// return is -1 and result is empty.
int32_t qor_resolve_file_version(const char16_t* name, char16_t* result, int32_t flags)
{
    if (result == nullptr)
        return -1;
    // result is cleared before name is read, so the two must not share a buffer.
    result[0] = 0;
    if (name == nullptr || ct_wcslen(name) >= QOR_PATH_SIZE)
        return -1;
    ct_wcscpy(result, name);
    int32_t length = ct_wcslen(result);
    int32_t start = 0;
    // start ends up just past the last separator, so a dot in a folder name is not taken for a
    // suffix or an extension.
    for (int32_t i = 0; i < length; ++i) {
        if (dka_is_separator(result[i]))
            start = i + 1;
    }
    // A last '.' of the name followed by a digit or '-' starts the suffix.
    int32_t version = 0;
    int32_t dot = -1;
    for (int32_t i = length - 1; i >= start; --i) {
        if (result[i] == u'.') {
            dot = i;
            break;
        }
    }
    if (dot >= 0 && ((result[dot + 1] >= u'0' && result[dot + 1] <= u'9') || result[dot + 1] == u'-')) {
        std::string digits = host_path(result + dot + 1);
        version = std::atoi(digits.c_str());
        result[dot] = 0;
    }
    std::string plain = host_path(result);
    if (!(flags & 1) && version > 0) {
        bool found = exists_by_access(plain + "." + std::to_string(version)) ||
                     (version == 1 && exists_by_access(plain));
        if (!found) {
            result[0] = 0;
            return -1;
        }
        // The return value needs no test: the suffix cut off above was at least as long as the one
        // put back. "part.007" comes back as "part.7".
        append_version(result, version);
        return version;
    }
    if (!(flags & 1) && version < 0) {
        int16_t* versions = nullptr;
        int32_t count = qor_get_all_versions(result, &versions);
        // The list is ascending, so for {1, 2, 5} a suffix of -1 gives index 1, version 2, and -3
        // gives index -1, which fails. An empty list also gives a negative index, so the null
        // array is not read.
        int32_t index = count - 1 + version;
        int32_t chosen = index >= 0 ? versions[index] : -1;
        freemem(versions);
        if (chosen < 0 || !append_version(result, chosen)) {
            result[0] = 0;
            return -1;
        }
        return chosen;
    }
    // The highest version; names of a case-insensitive type are kept lower case.
    const char16_t* extension = nullptr;
    for (int32_t i = ct_wcslen(result) - 1; i >= start; --i) {
        if (result[i] == u'.') {
            extension = result + i + 1;
            break;
        }
    }
    int32_t type = extension != nullptr ? obj_type_of_wext(extension) : -1;
    if (type != -2 && !obj_type_keeps_case(type)) {
        // Lowering comes before the folder scan, which compares names byte for byte. It begins at
        // start, so folder names keep their case, and it changes only A to Z.
        for (int32_t i = start; result[i] != 0; ++i) {
            if (result[i] >= u'A' && result[i] <= u'Z')
                result[i] = static_cast<char16_t>(result[i] - u'A' + u'a');
        }
    }
    int32_t top = highest(host_path(result), (flags & 2) ? 0 : 1);
    if (top <= 0 || !append_version(result, top)) {
        result[0] = 0;
        return -1;
    }
    return top;
}

int32_t qor_get_highest_version_low(const char16_t* name, dka* object, int32_t, int32_t unversioned_as_one)
{
    if (run_mode_is(9998))
        ct_printf("qor_get_highest_version_low(%ws)\n", name != nullptr ? name : u"");
    char16_t full[QOR_PATH_SIZE];
    // The object's full name replaces name. full is declared outside this block because name
    // points into it until the final call.
    if (object != nullptr) {
        if (dka_get_full_name(object, full) != DKA_OK)
            return 0;
        name = full;
    }
    if (name == nullptr)
        return 0;
    // FIXME: ask the object's location (dka_get_file_version) once the
    // directory listings exist; the local folder is scanned on the host.
    return qor_get_highest_version_flags(name, unversioned_as_one);
}

// Gives name the suffix one above the highest on disk: "part.prt.3" with versions up to 5 becomes
// "part.prt.6", and a name without files gets ".1". A lone unversioned file counts as 1, so ".2"
// follows it. The work is done on a copy, so name is unchanged when the new name is too long.
int32_t qor_next_version_name(char16_t* name)
{
    if (name == nullptr)
        return 0;
    int32_t length = ct_wcslen(name);
    int32_t digits = length;
    while (digits > 0 && name[digits - 1] >= u'0' && name[digits - 1] <= u'9')
        --digits;
    const bool suffixed = digits < length && digits > 0 && name[digits - 1] == u'.';
    char16_t text[QOR_PATH_SIZE];
    ct_wcscpy(text, name);
    if (suffixed)
        text[digits - 1] = 0;
    if (!append_version(text, qor_get_highest_version_flags(text, 1) + 1))
        return 0;
    ct_wcscpy(name, text);
    return 1;
}
