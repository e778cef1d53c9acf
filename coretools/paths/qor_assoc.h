// Small registry helpers, the registration of the product's versioned file
// class with one extension per seen version number (per user, in the
// classes root), and unique temporary names. Registration and
// temporary-name making each run under their own lock.
#pragma once

#include <cstdint>

#include "platform/plat_registry.h"

// 1 when a non-empty string value was read into buffer (size bytes);
// otherwise the buffer is emptied and the result 0.
int32_t registry_read_value(PlatHKey root, const char* subkey, const char* name, int32_t size, char* buffer);
// 1 when a 32-bit number was read (out may be null).
int32_t registry_read_dword(PlatHKey root, const char* subkey, const char* name, uint32_t* out);
// 1 when the key was created or opened and the value set; the string's
// length counts its terminating zero.
int32_t registry_write_string(PlatHKey root, const char* subkey, const char* name, int32_t length, const char* text);
int32_t registry_write_dword(PlatHKey root, const char* subkey, const char* name, uint32_t value);

inline constexpr int32_t QOR_REGISTERED_VERSIONS_MAX = 1000; // never registered from here on
// Registers the extensions up to highest (those of other programs
// skipped); the highest version registered after the call, or 0 when there
// was nothing to do.
int32_t register_file_versions(int32_t highest);
// Forgets the registered count kept in memory (tests: the store changed).
void register_file_versions_reset();

// A new file created exclusively (0600) in directory (null: the temporary
// directory) whose name starts with prefix; its path into out (1040
// bytes). 1, or 0 when no name could be made.
int32_t dkafs_tempnam(const char* directory, const char* prefix, char* out);
// A unique temporary name: the name part after the prefix in lower case,
// letters, digits, '_' and '-' only (a leading '-' becomes '_' without a
// prefix), followed by extension when given. The name is reserved by
// creating it (a file 0600, or with directory set a folder 0700). 1 with
// the name in result (1040 bytes), 0 after 1,024 failed attempts.
int32_t qor_make_temp_name(const char* directory, const char* prefix, const char* extension, char* result);
int32_t qor_make_temp_name_kind(const char* directory, const char* prefix, const char* extension, int32_t folder,
                                char* result);
