// Removing files and directories named by file objects, with the file
// object's safety rules: open objects, the working directory and roots are
// never removed; a file goes in one version or in all; a tree is emptied
// only when every entry is writable or may be made so (force). The walk of
// a tree is the host's own: entries are classified without following
// links, a link is removed as a link (never entered, never chmodded), and
// every step works relative to the open folder, so the walk never leaves
// the tree whatever the tree's links point at.
#include "coretools/files/dka_remove.h"

#include "coretools/services/ct_diag.h"
#include "coretools/files/dka_component.h"
#include "coretools/files/dka_dir.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/files/dka_versions.h"
#include "coretools/files/internal/dka_internal.h"
#include "zarevud/rtlcore/xar.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int32_t FORCE_MODE = 511; // 0777: writable, in the read-only sense
constexpr int32_t WRITE_ACCESS = 2;

bool writable(const struct stat& status)
{
    return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

bool is_dot(const char* name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Calls body(dirfd, name, status) for each entry of the open folder; stops
// at the first false. The folder descriptor stays open.
template <typename Body>
bool for_each_entry(int folder, Body body)
{
    const int listing_fd = dup(folder);
    if (listing_fd < 0)
        return false;
    DIR* listing = fdopendir(listing_fd);
    if (listing == nullptr) {
        close(listing_fd);
        return false;
    }
    // The duplicate shares the folder's read position with earlier walks.
    rewinddir(listing);
    bool ok = true;
    while (struct dirent* entry = readdir(listing)) {
        if (is_dot(entry->d_name))
            continue;
        struct stat status {};
        if (fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone meanwhile
        if (!body(entry->d_name, status)) {
            ok = false;
            break;
        }
    }
    closedir(listing);
    return ok;
}

int open_subfolder(int folder, const char* name)
{
    return openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Whether the caller may change the entry's mode: its owner, or root.
bool may_change_mode(const struct stat& status)
{
    const uid_t user = geteuid();
    return user == 0 || user == status.st_uid;
}

// Gives the open folder its owner's write right when it lacks every write
// right. Through the descriptor only: by name, a link swapped in for the
// folder since it was looked at would carry the change outside the tree.
bool make_writable(int folder, bool probe_only)
{
    struct stat status {};
    if (fstat(folder, &status) != 0)
        return false;
    if (writable(status))
        return true;
    const mode_t original = status.st_mode & 07777;
    if (fchmod(folder, original | S_IWUSR) != 0)
        return false;
    if (probe_only)
        (void)fchmod(folder, original);
    return true;
}

// Whether every entry below the folder is writable or (force) can be made
// so. A file's own mode never matters to its removal here (the folder's
// does), so files are only judged, never changed.
bool check_tree(int folder, bool force)
{
    return for_each_entry(folder, [&](const char* name, const struct stat& status) {
        if (S_ISLNK(status.st_mode))
            return true; // removed as a link whatever it points at
        if (!writable(status) && (!force || !may_change_mode(status)))
            return false;
        if (!S_ISDIR(status.st_mode))
            return true;
        const int sub = open_subfolder(folder, name);
        if (sub < 0)
            return false;
        const bool ok = make_writable(sub, true) && check_tree(sub, force);
        close(sub);
        return ok;
    });
}

// Removes everything below the folder; false when the last step failed.
bool remove_contents(int folder)
{
    bool last = true;
    for_each_entry(folder, [&](const char* name, const struct stat& status) {
        if (S_ISDIR(status.st_mode)) {
            const int sub = open_subfolder(folder, name);
            last = sub >= 0 && make_writable(sub, false) && remove_contents(sub);
            if (sub >= 0)
                close(sub);
            last = last && unlinkat(folder, name, AT_REMOVEDIR) == 0;
        } else {
            last = unlinkat(folder, name, 0) == 0;
        }
        return true; // the removal pass goes on through all entries
    });
    return last;
}

bool host_folder(dka* directory, char* out)
{
    char16_t wide[DKA_NAME_MAX];
    wide[0] = 0;
    return dka_get_location_string(directory, wide, nullptr) == DKA_OK && wide[0] == u'/' &&
           dka_wstrtos(wide, out, DKA_LONG_NAME_MAX) == DKA_OK;
}

void drop_with_parent(dka* directory)
{
    dka_dir_cache_invalidate(directory, 1);
}

int32_t delete_version(dka* object, int32_t version)
{
    const int16_t kept = object->version;
    const uint32_t case_kept = object->flags & DKA_F_KEEP_CASE;
    object->version = static_cast<int16_t>(version);
    const int32_t result = dkaloc_call_F(object, DkaDeleteFile);
    object->version = kept;
    object->flags |= case_kept;
    return result;
}

// Bytes of a wide path for the host, without allocating (exit paths);
// false for a null or empty path or one that does not fit.
bool utf8_of(const char16_t* wide, char* out, size_t size)
{
    if (wide == nullptr || wide[0] == 0)
        return false;
    size_t at = 0;
    for (const char16_t* c = wide; *c != 0; ++c) {
        uint32_t code = *c;
        if (code >= 0xD800 && code <= 0xDBFF && c[1] >= 0xDC00 && c[1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (c[1] - 0xDC00);
            ++c;
        }
        char bytes[4];
        size_t n = 0;
        if (code < 0x80) {
            bytes[n++] = static_cast<char>(code);
        } else if (code < 0x800) {
            bytes[n++] = static_cast<char>(0xC0 | (code >> 6));
            bytes[n++] = static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            bytes[n++] = static_cast<char>(0xE0 | (code >> 12));
            bytes[n++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            bytes[n++] = static_cast<char>(0x80 | (code & 0x3F));
        } else {
            bytes[n++] = static_cast<char>(0xF0 | (code >> 18));
            bytes[n++] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            bytes[n++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            bytes[n++] = static_cast<char>(0x80 | (code & 0x3F));
        }
        if (at + n >= size)
            return false;
        std::memcpy(out + at, bytes, n);
        at += n;
    }
    out[at] = 0;
    for (size_t i = 0; i < at; ++i)
        if (out[i] == '\\')
            out[i] = '/';
    return true;
}

} // namespace

int32_t dka_delete_file(dka* object, int32_t mode)
{
    if (!dka_valid(object) || dka_is_dir(object))
        return DKA_INVALID;
    if (dka_is_open(object) || dka_is_reachable(object) != 1)
        return DKA_IN_USE;
    int32_t result = DKA_OK;
    if (mode == DKA_DELETE_NAMED) {
        result = dkaloc_call_F(object, DkaDeleteFile);
    } else if (mode == DKA_DELETE_HIGHEST) {
        int32_t version = 0;
        result = dka_get_file_version(object, 1, &version);
        if (result == DKA_OK)
            result = delete_version(object, version);
    } else if (mode == DKA_DELETE_ALL_VERSIONS) {
        int32_t* versions = nullptr;
        const int32_t count = dka_get_versions(object, &versions);
        if (count < 0)
            return DKA_NOT_PERMITTED;
        for (int32_t i = 0; i < count && result == DKA_OK; ++i)
            result = delete_version(object, versions[i]);
        xar_free(&versions);
    } else {
        return DKA_BAD_ARGUMENT;
    }
    if (result == DKA_NO_METHOD)
        result = DKA_FAILED;
    if (result == DKA_OK && object->loc_type != DKA_LOC_STD_FS)
        dka_dir_cache_invalidate(object, 0);
    return result;
}

int32_t dka_delete_dir(dka* directory, int32_t recursive, int32_t force)
{
    static const char* const low = "dka_delete_dir_low";
    if (run_mode_is(DKA_TRACE_RUN_MODE))
        dbg_info_msg("dka_delete_dir", "Remove this directory.");
    if (!dka_valid(directory) || !dka_is_dir(directory))
        return DKA_INVALID;
    if (dka_is_open(directory))
        return DKA_IN_USE;
    dka* cur_dir = dka_get_cur_dir_object_made();
    if (cur_dir != nullptr && dka_same_location(directory, cur_dir)) {
        dbg_err_crash(low, "refusing to delete the working directory");
        return DKA_IN_USE;
    }
    if (directory->loc_type == DKA_LOC_STD_FS) {
        const int32_t path_length = dka_get_component_length(directory, DKA_LOC3);
        if (path_length == 0 || (dka_is_full_path(directory) && path_length < 2)) {
            dbg_err_crash(low, "refusing to delete root dir");
            return DKA_IN_USE;
        }
    }
    if (force && (dka_chmod(directory, FORCE_MODE) != DKA_OK || !dka_access(directory, WRITE_ACCESS)))
        return DKA_NOT_PERMITTED;
    if (!recursive) {
        int32_t result = dkaloc_call_F(directory, DkaRemoveDir);
        if (result == DKA_NO_METHOD)
            result = DKA_FAILED;
        if (result == DKA_OK)
            drop_with_parent(directory);
        return result;
    }
    char path[DKA_LONG_NAME_MAX];
    if (!host_folder(directory, path))
        return DKA_NOT_PERMITTED;
    const int folder = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return DKA_NOT_PERMITTED;
    if (!check_tree(folder, force != 0)) {
        close(folder);
        return DKA_NOT_PERMITTED;
    }
    const bool emptied = remove_contents(folder);
    close(folder);
    if (!emptied)
        return DKA_FAILED;
    int32_t result = dkaloc_call_F(directory, DkaRemoveDir);
    if (result == DKA_NO_METHOD)
        result = DKA_FAILED;
    if (result == DKA_OK)
        drop_with_parent(directory);
    return result;
}

int32_t SysRemoveDirAsyncSafe(const char16_t* path)
{
    char host[DKA_LONG_NAME_MAX * 2];
    if (!utf8_of(path, host, sizeof host))
        return 0;
    if (rmdir(host) == 0)
        return 1;
    if (errno == ENOTEMPTY || errno == EEXIST)
        dbg_err_crash("SysRemoveDirAsyncSafe", "dir %ws is not empty", path);
    return 0;
}

int32_t SysRemoveFileAsyncSafe(const char16_t* path)
{
    char host[DKA_LONG_NAME_MAX * 2];
    if (!utf8_of(path, host, sizeof host))
        return 0;
    // A file's own mode never stops its removal here: only its folder's
    // does, so there is nothing to change and retry.
    return unlink(host) == 0 ? 1 : 0;
}
