// File versions of file objects: the highest and the next version of a
// name (asked of the location, else found by scanning its folder), a
// name's version resolved before use, and every version of a name. The
// unnumbered file counts as version 0, the oldest.
#pragma once

#include <cstdint>

#include "coretools/files/dka.h"

// Query modes (5 is taken as 2).
enum : int32_t {
    DKA_VERS_AS_NAMED = 0,
    DKA_VERS_HIGHEST = 1,
    DKA_VERS_NEXT = 2,
};

// Called for each file entry of a scan with its exact and case-ignoring
// versions (-1 when the entry is not a version of the name).
using DkaVersionScanFn = void(int32_t exact, int32_t nocase, const char16_t* entry, void* data);

// Mode 0 the stored version; 1 and 2 asked of the location, else scanned.
// 0; 2 nothing found; 9 another mode; 11 invalid.
int32_t dka_get_file_version(dka* object, int32_t mode, int32_t* version);
// Scans the folder for name (with extension). 0; 2 nothing found (mode 1);
// 7 no folder or it cannot be listed. A foreign model object takes the
// name as written on disk when only a case-ignoring entry matched.
int32_t dka_get_file_vers_low(dka* folder, const char16_t* name, int32_t mode, int32_t* version, int32_t type,
                              int32_t use_location, dka* model);
// Stores the version of the mode in the object. 0, 2, 9.
int32_t dka_set_version_from_location(dka* object, int32_t mode, int32_t* version);
// The highest version stored (returned; -1 when none); the next version stored (0, 2, 9).
int32_t dka_set_highest_version(dka* object);
int32_t dka_set_next_version(dka* object);
// The location's string version as the iteration. 0, 2, 9, 11 no string
// versions here, 12 an iteration is there already, or the location's error.
int32_t dka_set_version_if_missing(dka* object);
// Makes the version concrete: 0 the highest, -k the (k+1)-th from the top,
// N checked to exist (1 may fall back to the unnumbered file). 0, 2, 9.
int32_t dka_resolve_version(dka* object);
// Every version of the object's name in its folder into a new xar of
// int32 (xar_free); the count, or -1.
int32_t dka_get_versions(dka* object, int32_t** versions);
// Reads the open folder's file entries and calls back for each. 0 or a code.
int32_t dka_scan_versions(dka* folder, const char16_t* name, DkaVersionScanFn* callback, void* data);
