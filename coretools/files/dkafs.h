// Drive and working-directory helpers of the standard file system kind.
// On this host only names that begin with exactly one '/' are host paths;
// drive names keep their grammar but name nothing the system has, so the
// helpers answer for them as for a missing drive.
#pragma once

#include <cstdint>

#include "coretools/files/dka.h"

// Windows-style answers kept by the file object's callers.
enum : int32_t {
    DKAFS_DRIVE_NO_ROOT = 1, // no such drive
    DKAFS_DRIVE_FIXED = 3,
    DKAFS_ATTR_READONLY = 0x1,
    DKAFS_ATTR_HIDDEN = 0x2,
    DKAFS_ATTR_DIRECTORY = 0x10,
    DKAFS_ATTR_NORMAL = 0x80,
};

// Access masks of the security check.
enum : uint32_t {
    DKAFS_FILE_GENERIC_READ = 0x120089,
    DKAFS_FILE_GENERIC_WRITE = 0x120116,
};

// 1 to 26 for 'A' to 'Z' and 'a' to 'z', -1 otherwise.
[[nodiscard]] int32_t dkafs_drive_number(char16_t letter);
// Puts the drive of the object (the current directory when null) in front
// of a path that begins with exactly one separator; 1 when it rewrote the
// path (260 characters of room), 0 when unchanged.
int32_t dkafs_root_on_drive(char16_t* path, const dka* object);
// 1 for a file-system object with a drive (not "/") and a path that is
// empty or does not begin with '/'.
[[nodiscard]] int32_t dkafs_is_drive_relative(const dka* object);
// The working directory into a 260-character buffer: its length, 0 on failure.
int32_t dkafs_get_cwd(char16_t* out);
// Changes the working directory; non-zero on success.
int32_t dkafs_set_cwd(const char16_t* path);
// DKAFS_DRIVE_FIXED for the host root, DKAFS_DRIVE_NO_ROOT for anything else.
[[nodiscard]] int32_t dkafs_drive_type(const char16_t* root);
// DKAFS_ATTR_* of a host path; -1 when missing or not a host path.
[[nodiscard]] int32_t dkafs_get_attributes(const char16_t* path);

// ---- Drives and shares ---------------------------------------------------------------
// The drive-information record; its 828-byte layout is what the session
// recorder stores and replays.
struct DkaDriveInfo {
    char label[260];
    char server[260]; // of a network drive, without leading separators
    char share[260];
    char file_system[32]; // the host's type name ("ext4", "nfs", ...)
    char letter; // as given (a mount's first character, '/')
    char padding[3];
    int32_t drive_type; // PLAT_DRIVE_*
    int32_t media_type; // of a removable drive, else 0
    int32_t media_class;
};
static_assert(sizeof(DkaDriveInfo) == 828);

// A drive-table entry: the record, the cache eligibility by validation
// mode (words 1 and 2; word 0 unused) and what it was looked up by.
struct DkafsDriveEntry {
    DkaDriveInfo info;
    int32_t eligible[3];
    char key[DKA_LONG_NAME_MAX]; // "C:\\" for a letter, else the mount point
    uint64_t device; // the mounted file system's device number; 0 for a letter
};

// 0 and the record; 4 when the letter names no drive (always, on this host).
int32_t get_win32_drive_info(char letter, DkaDriveInfo* record, int32_t flag);
// The same for the mount holding a host path.
int32_t dkafs_mount_drive_info(const char* path, DkaDriveInfo* record, int32_t flag);
// The entry of a letter, added on first use; null when there is no such drive.
[[nodiscard]] const DkafsDriveEntry* dkafs_drive_entry(char16_t letter);
// The entry standing for a narrow path's drive: the mount holding a host
// path, the letter of any other text; null when none.
[[nodiscard]] const DkafsDriveEntry* dkafs_path_drive_entry(const char* path);
[[nodiscard]] int32_t dkafs_drive_eligible(const DkafsDriveEntry* entry, int32_t mode);
[[nodiscard]] int32_t dkafs_drive_is_remote(const char* path);
[[nodiscard]] int32_t dkafs_drive_is_samba(const char* path);
// The "NoDrives" policy bits of the current user.
[[nodiscard]] uint32_t dkafs_hidden_drives();
// Appends the record of every drive shown to an xar of DkaDriveInfo (may be
// null); the number of drives.
int32_t win32_list_drives(DkaDriveInfo** records);
// 1 when a network enumeration of the folder text can be opened.
[[nodiscard]] int32_t dkafs_can_enumerate(const char* folder);

// Size (low 32 bits) and modification time (seconds since 1970) of an
// entry read from a folder opened with a details request. 0; 2 without
// details; 11 invalid objects.
int32_t dkafs_dir_entry_details(const dka* folder, const dka* entry, int64_t* time, uint32_t* size);

// ---- Access and owners -----------------------------------------------------------------
// 1 when the calling thread may access the file with the mask (the kernel's
// check with the effective ids); recorded and replayed by the session
// recorder under "CheckNTFSAccess".
int32_t CheckNTFSAccess(const char* name, uint32_t mask);
// The DkaAccess answer of the file-system kinds: mode 0 exists, 1 execute,
// 2 write, 4 read; 1 accessible, 0 not ("bad mode %d" for others).
int32_t Win32_dka_access_work(dka* object, int32_t mode, int32_t name_flag, int32_t kind);
// Whether a file can be created in the folder: a probe file is created
// exclusively (not following links) and removed, the folder's times kept;
// the verdict is remembered in the folder's directory-cache entry.
int32_t dkafs_write_probe(const char* folder, int32_t kind);
// Owner and group account names of a file (buffers of 32 bytes, any may be
// null). 0, or 1 after a report.
int32_t dka_get_owners(const char* name, char* owner, char* group, char* second_owner);
// Gives the file (not a link's target) to the owner and group accounts. 0, or 1 after a report.
int32_t dka_chown(const char16_t* name, const char* owner, const char* group);
