// The UTF-8 layer under the narrow Win32 entries of the runtime call table:
// each wrapper has the narrow call's signature and result, converts its text
// arguments from UTF-8 to UTF-16, calls the platform's wide function
// directly (hooks on the wide entries do not run), converts text results
// back to UTF-8 and leaves the thread's last error as the wide call set it.
// A text that cannot be converted fails the call with
// PLAT_ERROR_NO_UNICODE_TRANSLATION (registry calls: as their result); it is
// never passed on as a null name. The wrappers keep no state; nothing they
// return needs freeing. The text layer installs them (btk_utf8_overrides_fill).
#pragma once

#include "platform/plat_process.h"
#include "platform/plat_registry.h"
#include "platform/plat_winfile.h"

#include <cstdint>

int32_t btk_utf8_CopyFileA(const char* source, const char* destination, int32_t fail_if_exists);
int32_t btk_utf8_CopyFileExA(const char* source, const char* destination, PlatCopyProgressFn* progress, void* data,
                             int32_t* cancel, uint32_t flags);
int32_t btk_utf8_CreateDirectoryA(const char* path, PlatSecurityAttributes* security);
int32_t btk_utf8_CreateDirectoryExA(const char* template_path, const char* path, PlatSecurityAttributes* security);
PlatHandle btk_utf8_CreateFileA(const char* path, uint32_t access, uint32_t share, PlatSecurityAttributes* security,
                                uint32_t disposition, uint32_t flags, PlatHandle template_file);
int32_t btk_utf8_DeleteFileA(const char* path);
int32_t btk_utf8_MoveFileA(const char* source, const char* destination);
int32_t btk_utf8_MoveFileExA(const char* source, const char* destination, uint32_t flags);
int32_t btk_utf8_RemoveDirectoryA(const char* path);
int32_t btk_utf8_SetCurrentDirectoryA(const char* path);
int32_t btk_utf8_SetFileAttributesA(const char* path, uint32_t attributes);
int32_t btk_utf8_SetVolumeLabelA(const char* root, const char* name);
uint32_t btk_utf8_GetFileAttributesA(const char* path);

// The start-up record's desktop and title are converted too; the
// environment block passes unchanged.
int32_t btk_utf8_CreateProcessA(const char* application, char* command_line, PlatSecurityAttributes* process_security,
                                PlatSecurityAttributes* thread_security, int32_t inherit_handles, uint32_t flags,
                                void* environment, const char* current_directory, PlatStartupInfoA* startup,
                                PlatProcessInformation* information);

// The size in bytes with the terminator; the text is written only when it
// fits size bytes (never cut), so a second call with the answered size
// succeeds. 0 with the last error on failure.
uint32_t btk_utf8_ExpandEnvironmentStringsA(const char* source, char* buffer, uint32_t size);
// The entry's name (and alternate name) in UTF-8, always terminated: a name
// longer than its field is cut after the last whole character that fits.
PlatHandle btk_utf8_FindFirstFileA(const char* pattern, PlatFindDataA* data);
int32_t btk_utf8_FindNextFileA(PlatHandle search, PlatFindDataA* data);
// *size: the buffer's bytes in, the name's length out; a name that does not
// fit fails with PLAT_ERROR_BUFFER_OVERFLOW and the size it needs.
int32_t btk_utf8_GetComputerNameA(char* buffer, uint32_t* size);
// The UTF-8 length; length + 1 (the size needed) with the buffer untouched
// when it does not fit; 0 on failure.
uint32_t btk_utf8_GetCurrentDirectoryA(uint32_t length, char* buffer);
uint32_t btk_utf8_GetFullPathNameA(const char* name, uint32_t length, char* buffer, char** file_part);
// path longer than 246 bytes: 0 with PLAT_ERROR_BUFFER_OVERFLOW. buffer holds
// PLAT_MAX_PATH bytes.
uint32_t btk_utf8_GetTempFileNameA(const char* path, const char* prefix, uint32_t unique, char* buffer);

// ---- Registry ----
// Sizes the narrow calls report are UTF-8 byte counts; a buffer too small
// gives PLAT_ERROR_MORE_DATA (234), which is then also the last error.

int32_t btk_utf8_RegConnectRegistryA(const char* machine, PlatHKey key, PlatHKey* result);
int32_t btk_utf8_RegCreateKeyExA(PlatHKey key, const char* sub_key, uint32_t reserved, char* key_class,
                                 uint32_t options, uint32_t access, PlatSecurityAttributes* security,
                                 PlatHKey* result, uint32_t* disposition);
int32_t btk_utf8_RegDeleteKeyA(PlatHKey key, const char* sub_key);
int32_t btk_utf8_RegDeleteKeyExA(PlatHKey key, const char* sub_key, uint32_t access, uint32_t reserved);
int32_t btk_utf8_RegDeleteValueA(PlatHKey key, const char* value_name);
int32_t btk_utf8_RegOpenKeyA(PlatHKey key, const char* sub_key, PlatHKey* result);
int32_t btk_utf8_RegOpenKeyExA(PlatHKey key, const char* sub_key, uint32_t options, uint32_t access,
                               PlatHKey* result);
// *name_size (and *class_size): the buffer's bytes in, the text's length
// out (also when it does not fit).
int32_t btk_utf8_RegEnumKeyExA(PlatHKey key, uint32_t index, char* name, uint32_t* name_size, uint32_t* reserved,
                               char* key_class, uint32_t* class_size, PlatFileTime* last_write);
// String data comes back as UTF-8 with its terminators; *data_size is its
// size (for REG_MULTI_SZ every string with its terminator and the final one).
int32_t btk_utf8_RegEnumValueA(PlatHKey key, uint32_t index, char* name, uint32_t* name_size, uint32_t* reserved,
                               uint32_t* type, uint8_t* data, uint32_t* data_size);
int32_t btk_utf8_RegQueryValueExA(PlatHKey key, const char* value_name, uint32_t* reserved, uint32_t* type,
                                  uint8_t* data, uint32_t* data_size);
// A class buffer without a size gives PLAT_ERROR_INVALID_PARAMETER; the
// other lengths are the wide call's, in UTF-16 units.
int32_t btk_utf8_RegQueryInfoKeyA(PlatHKey key, char* key_class, uint32_t* class_size, uint32_t* reserved,
                                  uint32_t* sub_keys, uint32_t* max_sub_key_length, uint32_t* max_class_length,
                                  uint32_t* values, uint32_t* max_value_name_length, uint32_t* max_value_length,
                                  uint32_t* security_descriptor_size, PlatFileTime* last_write);
// String data (size bytes of UTF-8) is stored as UTF-16: REG_SZ and
// REG_EXPAND_SZ up to its first NUL, REG_MULTI_SZ string by string up to an
// empty one or the end of the data, with the final terminator added.
int32_t btk_utf8_RegSetValueExA(PlatHKey key, const char* value_name, uint32_t reserved, uint32_t type,
                                const uint8_t* data, uint32_t size);
