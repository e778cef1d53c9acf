// Access, owners and attributes of the local file-system kinds. A host path
// has no drive letter and no access list: the security check asks the
// kernel with the effective ids (faccessat), write tests on folders that
// cannot be checked that way create a probe file, owners come from the
// file's status and the account databases, and the read-only attribute is
// the absence of write permission (never granting group or world rights).
// The security check goes through a dispatch pointer so the session
// recorder can record and replay it.
#include "coretools/files/dkafs.h"

#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_mbconv.h"
#include "coretools/files/dka_component.h"
#include "coretools/files/dka_dir.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/files/internal/dka_internal.h"
#include "coretools/files/internal/dkafs_dir.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_winfile.h"
#include "zarevud/baselib/srclog/btksbrecorder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

// Answers access questions, reads and changes owners and write permission, and reports free space
// for objects on the host file system. The stdfs_ functions near the end are the entry points:
// dkafs_register_security_methods enters them in the location registry, and they turn the object
// into a host path before asking the kernel or calling the path-based functions. A write test runs
// from Win32_dka_access_work either to CheckNTFSAccess or to dkafs_write_probe, which keeps its
// verdicts in the directory cache. The changing state held here is the s_check_access pointer,
// which settles on its target at the first check.
constexpr int32_t OWNER_NAME_MAX = 32; // the callers' buffers
constexpr uint32_t PROBE_VERDICT_WRITABLE = 1;
constexpr uint32_t PROBE_VERDICT_NOT_WRITABLE = 0;

using CheckAccessFn = int(const char* name, int mask);

// Returns 1 when access is granted, 0 when it is refused or name is null. Read or write counts as
// asked for only when the mask holds the complete generic set of bits; a mask with just some of
// them falls through to F_OK, a plain test that the name exists.
int check_access_direct(const char* name, int mask)
{
    if (name == nullptr)
        return 0;
    int how = 0;
    if ((static_cast<uint32_t>(mask) & DKAFS_FILE_GENERIC_READ) == DKAFS_FILE_GENERIC_READ)
        how |= R_OK;
    if ((static_cast<uint32_t>(mask) & DKAFS_FILE_GENERIC_WRITE) == DKAFS_FILE_GENERIC_WRITE)
        how |= W_OK;
    if (how == 0)
        how = F_OK;
    // AT_EACCESS makes the kernel judge by the effective ids; without the flag faccessat would use
    // the real ids and could answer differently in a set-user-id process.
    return faccessat(AT_FDCWD, name, how, AT_EACCESS) == 0 ? 1 : 0;
}

int check_access_recorded(const char* name, int mask)
{
    return btk_sb_call("CheckNTFSAccess", check_access_direct, name, mask);
}

int check_access_first(const char* name, int mask);

// Starts at the chooser, which replaces it with the direct or the recorded check, so callers must
// go through the pointer and not call a variant themselves.
CheckAccessFn* s_check_access = check_access_first;

int check_access_first(const char* name, int mask)
{
    // The recorder's mode is read once, at the first check of the process. A mode set later does
    // not change the route, so it has to be settled before any access check runs.
    s_check_access = btk_sb_mode() != 0 ? check_access_recorded : check_access_direct;
    return s_check_access(name, mask);
}

// Composes the object's full name in wide characters and converts it to the host's narrow form.
// The callers pass DKA_LONG_NAME_MAX bytes for out; its content is of use only when the result is
// true.
bool native_name(dka* object, int32_t case_flag, char* out)
{
    char16_t wide[DKA_NAME_MAX];
    if (dka_get_full_name_low(object, wide, case_flag, DKA_C_ALL) != DKA_OK)
        return false;
    return ct_wstostr(out, wide) != nullptr;
}

// Gives the folder part of the object's name. An object without a location is taken to lie in the
// current directory, so that folder's text is delivered instead.
bool location_text(dka* object, char* out)
{
    char16_t wide[DKA_NAME_MAX];
    wide[0] = 0;
    if (dka_get_location_string(object, wide, nullptr) != DKA_OK)
        return false;
    if (wide[0] == 0) {
        dka* cur_dir = dka_get_cur_dir();
        if (cur_dir == nullptr || dka_get_location_string(cur_dir, wide, nullptr) != DKA_OK)
            return false;
    }
    return ct_wstostr(out, wide) != nullptr;
}

// True for the pseudo-folder that lists the drives, recognised by a device component that is
// exactly the one character '/'. It stands for no host folder, so callers must answer for it
// before composing a path.
bool lists_drives(const dka* object)
{
    const dka_range& device = object->ranges[DKA_LOC2];
    return device.end - device.start == 1 && object->name[device.start] == u'/';
}

// Creates a probe exclusively, without following a link, under the first
// free name; true with its path when one could be made.
bool create_probe(const std::string& folder, std::string* made)
{
    // folder must not be empty, because back() needs a character; dkafs_write_probe refuses an
    // empty name beforehand. The slash is added only when missing, so "/" gives "/write.acc" and
    // "/srv" gives "/srv/write.acc".
    const std::string base = folder + (folder.back() == '/' ? "" : "/") + "write.acc";
    std::vector<std::string> names = {base, base + ".937"};
    // Process id and counter keep concurrent processes apart when the two fixed names are taken.
    // For process 812 the extra names end in ".812_0" to ".812_63", which makes 66 candidates in
    // all.
    for (int i = 0; i < 64; ++i)
        names.push_back(base + "." + std::to_string(getpid()) + "_" + std::to_string(i));
    for (const std::string& name : names) {
        // O_EXCL makes the open fail on a name that already exists, so the file the caller unlinks
        // afterwards is one created here and not somebody's data.
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            *made = name;
            return true;
        }
        // Only a taken name is worth another try. An error such as EACCES or EROFS concerns the
        // folder and would meet the other names as well.
        if (errno != EEXIST)
            return false;
    }
    return false;
}

} // namespace

int32_t CheckNTFSAccess(const char* name, uint32_t mask)
{
    return s_check_access(name, static_cast<int>(mask));
}

// Returns 1 when a file can be created in the folder, else 0. A verdict already in the directory
// cache is returned without touching the disk; otherwise a probe file is made and removed and the
// outcome is stored.
int32_t dkafs_write_probe(const char* folder, int32_t kind)
{
    (void)kind;
    if (folder == nullptr || folder[0] == 0)
        return 0;
    std::string text = folder;
    // Drops trailing separators but keeps a root intact: "/srv/data//" becomes "/srv/data", while
    // "/" stops at the length test and "c:/" at the colon test.
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\') && text[text.size() - 2] != ':')
        text.pop_back();
    // Taken before the probe because the folder's times are put back from it later. A folder
    // without a status yields 0 and leaves no verdict in the cache.
    struct stat before {};
    if (stat(text.c_str(), &before) != 0)
        return 0;
    char16_t location[DKA_NAME_MAX];
    // The cache key ends in one slash, so "/srv" and "/srv/" share a verdict. A key too long for
    // the wide buffer or not convertible merely bypasses the cache; the probe still runs.
    const std::string key = text + (text.back() == '/' ? "" : "/");
    const bool keyed = key.size() < DKA_NAME_MAX && ct_strtows(location, key.c_str()) != nullptr;
    if (keyed) {
        // A negative value means that no verdict is stored; 0 and 1 are final answers.
        const int32_t verdict = dka_dir_cache_get_value(location);
        if (verdict >= 0)
            return verdict;
    }
    std::string probe;
    if (!create_probe(text, &probe)) {
        if (keyed)
            dka_dir_cache_set_value(location, PROBE_VERDICT_NOT_WRITABLE);
        return 0;
    }
    unlink(probe.c_str());
    // Creating and unlinking the probe moves the folder's modification time. The listing cache
    // compares that time in its mode 2, so without putting it back a mere write test would make a
    // kept listing of this folder look stale.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    utimensat(AT_FDCWD, text.c_str(), times, 0);
    if (keyed)
        dka_dir_cache_set_value(location, PROBE_VERDICT_WRITABLE);
    return 1;
}

// Answers 1 or 0 for one mode: 0 asks for existence, 1 for execution, 2 for writing and 4 for
// reading. Modes are not combined, so a value such as 6 ends in the default branch and is refused.
int32_t Win32_dka_access_work(dka* object, int32_t mode, int32_t name_flag, int32_t kind)
{
    (void)name_flag;
    // The drive list has no host path to test; it exists and can be read, and the other modes are
    // refused.
    if (lists_drives(object))
        return mode == 0 || mode == 4 ? 1 : 0;
    char name[DKA_LONG_NAME_MAX];
    if (!native_name(object, dka_default_case_flag(object), name))
        return 0;
    // Runs ahead of the modes, so a name without attributes is refused in each of them, writing
    // included: mode 2 does not tell whether a new file could be created.
    const uint32_t attributes = plat_get_file_attributes_a(name);
    if (attributes == PLAT_INVALID_FILE_ATTRIBUTES)
        return 0;
    switch (mode) {
    case 0:
        return 1;
    case 1:
        return faccessat(AT_FDCWD, name, X_OK, AT_EACCESS) == 0 ? 1 : 0;
    case 2: {
        const bool folder = (attributes & PLAT_FILE_ATTRIBUTE_DIRECTORY) != 0;
        // The read-only attribute settles the matter for files only; a folder that carries it
        // still goes through the checks below.
        if (!folder && (attributes & PLAT_FILE_ATTRIBUTE_READONLY))
            return 0;
        char folder_text[DKA_LONG_NAME_MAX];
        if (!location_text(object, folder_text))
            return 0;
        // On a fixed drive the permission of the object itself decides. On other drives the folder
        // that holds it is tested instead.
        if (plat_get_drive_type_a(folder_text) == PLAT_DRIVE_FIXED)
            return CheckNTFSAccess(name, DKAFS_FILE_GENERIC_WRITE);
        // On a Samba drive the kernel's answer is not consulted and the probe decides. On other
        // drives a kernel "yes" is accepted at once, and a "no" gets a second opinion from the
        // probe.
        if (dkafs_drive_is_samba(folder_text) || faccessat(AT_FDCWD, folder_text, W_OK, AT_EACCESS) != 0)
            return dkafs_write_probe(folder_text, kind);
        return 1;
    }
    case 4:
        return CheckNTFSAccess(name, DKAFS_FILE_GENERIC_READ);
    default:
        dbg_info_msg("Win32_dka_access_work", "bad mode %d", mode);
        return 0;
    }
}

// Returns 0 on success, 1 on failure. Each output may be null to skip it, and a given buffer must
// hold OWNER_NAME_MAX bytes. The group is written first, so it may already be filled when the
// owner's lookup fails.
int32_t dka_get_owners(const char* name, char* owner, char* group, char* second_owner)
{
    static const char* const function = "dka_get_owners";
    struct stat status {};
    if (name == nullptr || stat(name, &status) != 0) {
        dbg_info_msg(function, "GetFileSecurity failed: %d", static_cast<int>(plat_error_from_errno(errno)));
        return 1;
    }
    std::vector<char> buffer(16384);
    if (group != nullptr) {
        struct group entry {};
        struct group* found = nullptr;
        const int error = getgrgid_r(status.st_gid, &entry, buffer.data(), buffer.size(), &found);
        // A name of 32 or more bytes is refused and not cut, since strcpy also needs room for the
        // zero; 31 is the longest that passes. A lookup that finds no entry may return error 0,
        // which is why ENOENT is reported then.
        if (found == nullptr || std::strlen(found->gr_name) >= OWNER_NAME_MAX) {
            dbg_info_msg(function, "LookupAccountSid for group failed: %d",
                         static_cast<int>(plat_error_from_errno(error != 0 ? error : ENOENT)));
            return 1;
        }
        std::strcpy(group, found->gr_name);
    }
    // A caller that wants only the group is done here, so a user id without an account entry does
    // not make that call fail.
    if (owner == nullptr && second_owner == nullptr)
        return 0;
    struct passwd entry {};
    struct passwd* found = nullptr;
    const int error = getpwuid_r(status.st_uid, &entry, buffer.data(), buffer.size(), &found);
    if (found == nullptr || std::strlen(found->pw_name) >= OWNER_NAME_MAX) {
        dbg_info_msg(function, "LookupAccountSid for owner failed: %d",
                     static_cast<int>(plat_error_from_errno(error != 0 ? error : ENOENT)));
        return 1;
    }
    if (owner != nullptr)
        std::strcpy(owner, found->pw_name);
    // The host keeps a single owner per file, so both outputs receive the same name.
    if (second_owner != nullptr)
        std::strcpy(second_owner, found->pw_name);
    return 0;
}

// Both accounts must be named and must resolve before anything is changed, so an unknown group
// leaves the owner as it was. Returns 0, or 1 after a diagnostic message.
int32_t dka_chown(const char16_t* name, const char* owner, const char* group)
{
    static const char* const function = "dka_chown";
    char path[DKA_LONG_NAME_MAX];
    if (name == nullptr || owner == nullptr || group == nullptr || dka_wide_length(name) >= DKA_NAME_MAX ||
        ct_wstostr(path, name) == nullptr) {
        dbg_info_msg(function, "InitializeSecurityDescriptor failed: %d", static_cast<int>(PLAT_ERROR_INVALID_PARAMETER));
        return 1;
    }
    std::vector<char> buffer(16384);
    struct passwd user {};
    struct passwd* user_found = nullptr;
    int error = getpwnam_r(owner, &user, buffer.data(), buffer.size(), &user_found);
    if (user_found == nullptr) {
        dbg_info_msg(function, "LookupAccountName failed: %d",
                     static_cast<int>(plat_error_from_errno(error != 0 ? error : ENOENT)));
        return 1;
    }
    // The number is taken out before the group lookup reuses the buffer, which overwrites the
    // strings the user record points to.
    const uid_t uid = user_found->pw_uid;
    struct group entry {};
    struct group* group_found = nullptr;
    error = getgrnam_r(group, &entry, buffer.data(), buffer.size(), &group_found);
    if (group_found == nullptr) {
        dbg_info_msg(function, "LookupAccountName failed: %d",
                     static_cast<int>(plat_error_from_errno(error != 0 ? error : ENOENT)));
        return 1;
    }
    // Changes a symbolic link itself and not its target, unlike dka_get_owners, whose stat follows
    // the link.
    if (lchown(path, uid, group_found->gr_gid) != 0) {
        dbg_info_msg(function, "SetFileSecurity failed: %d", static_cast<int>(plat_error_from_errno(errno)));
        return 1;
    }
    return 0;
}

namespace {

int stdfs_access(dka* object, int mode, int)
{
    return Win32_dka_access_work(object, mode, 1, DKA_LOC_STD_FS);
}

int stdfs_get_owners(dka* object, void* owner, void* group, void* second)
{
    char name[DKA_LONG_NAME_MAX];
    if (!native_name(object, dka_default_case_flag(object), name))
        return DKA_INVALID;
    return dka_get_owners(name, static_cast<char*>(owner), static_cast<char*>(group), static_cast<char*>(second));
}

int stdfs_chown(dka* object, void* owner, void* group)
{
    char16_t name[DKA_NAME_MAX];
    if (dka_get_full_name_low(object, name, dka_default_case_flag(object), DKA_C_ALL) != DKA_OK)
        return DKA_INVALID;
    return dka_chown(name, static_cast<const char*>(owner), static_cast<const char*>(group));
}

// Only the write bits of mode count; its read and execute bits are ignored. A file with 0664
// becomes 0444 for a mode without write bits, and a later mode of 0666 gives 0644, because only
// the owner's right is added.
int stdfs_chmod(dka* object, int mode)
{
    char name[DKA_LONG_NAME_MAX];
    if (!native_name(object, dka_default_case_flag(object), name))
        return DKA_INVALID;
    struct stat status {};
    if (stat(name, &status) != 0)
        return DKA_FAILED;
    // The mask drops the file type but keeps the set-id and sticky bits, so chmod hands them back
    // unchanged.
    mode_t bits = status.st_mode & 07777;
    if (mode & 0222)
        bits |= S_IWUSR;
    else
        bits &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    if (chmod(name, bits) != 0)
        return DKA_FAILED;
    dka_dir_cache_invalidate_path(name);
    return DKA_OK;
}

int stdfs_make_hidden(dka* object)
{
    if (dka_is_reachable(object) != 1)
        return DKA_IN_USE;
    char name[DKA_LONG_NAME_MAX];
    if (!native_name(object, dka_default_case_flag(object), name))
        return DKA_BAD_ARGUMENT;
    const uint32_t attributes = plat_get_file_attributes_a(name);
    if (attributes == PLAT_INVALID_FILE_ATTRIBUTES) {
        dbg_info_msg("dka_make_file_hidden", "Could not find attributes, %d", static_cast<int>(plat_get_last_error()));
        return DKA_FAILED;
    }
    if (attributes & PLAT_FILE_ATTRIBUTE_HIDDEN)
        return DKA_OK;
    // Only a leading '.' hides a name here: the attribute cannot be added
    // without renaming the file, which the caller did not ask for.
    if (plat_set_file_attributes_a(name, attributes | PLAT_FILE_ATTRIBUTE_HIDDEN) == 0)
        return DKA_FAILED;
    // A successful set call is not taken as proof; the attributes are read again to see whether
    // the name now counts as hidden.
    return (plat_get_file_attributes_a(name) & PLAT_FILE_ATTRIBUTE_HIDDEN) ? DKA_OK : DKA_FAILED;
}

// Both outputs point to 64-bit integers and may be null. The block count is what unprivileged
// users may still take, in units of the delivered size: 1000 blocks of 4096 make 4096000 bytes.
int stdfs_avail_blocks(dka* object, void* blocks_arg, void* size_arg)
{
    if (dka_is_reachable(object) != 1)
        return DKA_IN_USE;
    char folder[DKA_LONG_NAME_MAX];
    if (!location_text(object, folder))
        return DKA_FAILED;
    struct statvfs status {};
    if (statvfs(folder, &status) != 0)
        return DKA_FAILED;
    if (blocks_arg != nullptr)
        *static_cast<int64_t*>(blocks_arg) = static_cast<int64_t>(status.f_bavail);
    if (size_arg != nullptr)
        *static_cast<int64_t*>(size_arg) = static_cast<int64_t>(status.f_frsize);
    return DKA_OK;
}

int stdfs_is_remote_mounted(dka* object)
{
    char folder[DKA_LONG_NAME_MAX];
    if (!location_text(object, folder))
        return 0;
    const DkafsDriveEntry* entry = dkafs_path_drive_entry(folder);
    if (entry == nullptr)
        return 0;
    // Whatever is neither a fixed drive nor a RAM disk counts as remote. The answer is also stored
    // in the object, but only when a drive entry was found; the early returns leave its flag
    // untouched.
    const int remote =
        entry->info.drive_type != PLAT_DRIVE_FIXED && entry->info.drive_type != PLAT_DRIVE_RAMDISK ? 1 : 0;
    dka_set_remote_mounted(object, remote);
    return remote;
}

} // namespace

void dkafs_register_security_methods(int32_t kind)
{
    dka_loc_method_register(kind, DkaAccess, PLM_CALL_FII, dka_as_method(stdfs_access));
    dka_loc_method_register(kind, DkaGetOwners, PLM_CALL_FPPP, dka_as_method(stdfs_get_owners));
    dka_loc_method_register(kind, DkaChown, PLM_CALL_FPP, dka_as_method(stdfs_chown));
    dka_loc_method_register(kind, DkaChmod, PLM_CALL_FI, dka_as_method(stdfs_chmod));
    dka_loc_method_register(kind, DkaMakeHidden, PLM_CALL_F, dka_as_method(stdfs_make_hidden));
    dka_loc_method_register(kind, DkaGetAvailBlocks, PLM_CALL_FPP, dka_as_method(stdfs_avail_blocks));
    dka_loc_method_register(kind, DkaIsRemoteMounted, PLM_CALL_F, dka_as_method(stdfs_is_remote_mounted));
}
