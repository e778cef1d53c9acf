// Removing files and directories named by file objects, and two plain path
// removals for the exit path (no file objects, no allocation).
#pragma once

#include <cstdint>

#include "coretools/files/dka.h"

// Modes of dka_delete_file.
enum : int32_t {
    DKA_DELETE_NAMED = 0, // the version the name carries
    DKA_DELETE_HIGHEST = 1,
    DKA_DELETE_ALL_VERSIONS = 3,
};

// 0; 11 invalid or a directory, 8 open or unreachable, 9 another mode, 7
// the versions cannot be listed, or the location's failure (all versions:
// the first one).
int32_t dka_delete_file(dka* object, int32_t mode);
// 0; 11 not a directory, 8 open, the working directory or a root, 7 not
// writable (force could not make it so) or, recursive, an entry that is
// not writable without force; else the location's result. A tree's links
// are removed as links.
int32_t dka_delete_dir(dka* directory, int32_t recursive, int32_t force);
// Removes an empty directory; non-zero on success ("dir %ws is not empty" reported).
int32_t SysRemoveDirAsyncSafe(const char16_t* path);
// Removes a file (a read-only one too: only its folder's mode matters); 1 on success.
int32_t SysRemoveFileAsyncSafe(const char16_t* path);
