// Drive and working-directory helpers of the standard file system kind.
// On this host only names that begin with exactly one '/' are host paths;
// drive names keep their grammar but name nothing the system has, so the
// helpers answer for them as for a missing drive.
#pragma once

#include <cstdint>

#include "coretools/dka.h"

// Windows-style answers kept by the file object's callers.
enum : int32_t {
    DKAFS_DRIVE_NO_ROOT = 1, // no such drive
    DKAFS_DRIVE_FIXED = 3,
    DKAFS_ATTR_READONLY = 0x1,
    DKAFS_ATTR_HIDDEN = 0x2,
    DKAFS_ATTR_DIRECTORY = 0x10,
    DKAFS_ATTR_NORMAL = 0x80,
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
