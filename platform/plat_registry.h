// The registry in the shape of the Windows registry calls, kept in text
// files: one file per root key (current user, local machine) in the registry
// export format, in the directory named by KVX_REGISTRY_DIR (default
// $XDG_CONFIG_HOME/kvx/registry, else $HOME/.config/kvx/registry). Machine
// keys may also come from the read-only directory KVX_REGISTRY_MACHINE_DIR
// (default /etc/kvx/registry); the local machine root also answers the
// read-only keys HARDWARE\DESCRIPTION\System\CentralProcessor\<n> from the
// host's processor facts. A missing file is an empty registry.
//
// Every call answers a Windows error number (0 success, 2 not found,
// 5 access denied, 6 bad handle, 87 bad argument, 234 more data, 259 no more
// items, 1018 key deleted) and leaves the last error alone. Writes replace a
// file atomically under an advisory lock after re-reading it, so writers in
// several processes never lose each other's keys; readers see every change
// made before their call. Key and value names keep their case and compare
// without case for ASCII letters. The software keys of the local machine
// have a 32-bit view under SOFTWARE\WOW6432Node, chosen by
// PLAT_KEY_WOW64_32KEY; the user's keys are shared by both views.
//
// Wide calls take UTF-16 names and store string data as given; narrow calls
// take host byte names (UTF-8) and convert the data of string types between
// UTF-8 and the stored UTF-16, with byte counts of the converted form.
// Thread-safe. Handles are closed once with plat_reg_close_key.
#pragma once

#include "platform/plat_winfile.h"

#include <cstdint>

struct PlatRegKey;
using PlatHKey = PlatRegKey*;

// Predefined roots; closing them does nothing.
// The classes root: the current user's "Software\Classes" (file classes and
// extensions are kept per user here).
inline PlatHKey const PLAT_HKEY_CLASSES_ROOT = reinterpret_cast<PlatHKey>(uintptr_t{0x80000000});
inline PlatHKey const PLAT_HKEY_CURRENT_USER = reinterpret_cast<PlatHKey>(uintptr_t{0x80000001});
inline PlatHKey const PLAT_HKEY_LOCAL_MACHINE = reinterpret_cast<PlatHKey>(uintptr_t{0x80000002});

// Access rights.
constexpr uint32_t PLAT_KEY_QUERY_VALUE = 0x0001;
constexpr uint32_t PLAT_KEY_SET_VALUE = 0x0002;
constexpr uint32_t PLAT_KEY_CREATE_SUB_KEY = 0x0004;
constexpr uint32_t PLAT_KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr uint32_t PLAT_KEY_NOTIFY = 0x0010;
constexpr uint32_t PLAT_KEY_CREATE_LINK = 0x0020;
constexpr uint32_t PLAT_KEY_WOW64_64KEY = 0x0100;
constexpr uint32_t PLAT_KEY_WOW64_32KEY = 0x0200;
constexpr uint32_t PLAT_KEY_READ = 0x20019;
constexpr uint32_t PLAT_KEY_WRITE = 0x20006;
constexpr uint32_t PLAT_KEY_ALL_ACCESS = 0xF003F;

// Value types.
constexpr uint32_t PLAT_REG_NONE = 0;
constexpr uint32_t PLAT_REG_SZ = 1;
constexpr uint32_t PLAT_REG_EXPAND_SZ = 2;
constexpr uint32_t PLAT_REG_BINARY = 3;
constexpr uint32_t PLAT_REG_DWORD = 4;
constexpr uint32_t PLAT_REG_MULTI_SZ = 7;
constexpr uint32_t PLAT_REG_QWORD = 11;

// Dispositions of plat_reg_create_key_ex.
constexpr uint32_t PLAT_REG_CREATED_NEW_KEY = 1;
constexpr uint32_t PLAT_REG_OPENED_EXISTING_KEY = 2;

// Error numbers only the registry answers.
constexpr uint32_t PLAT_ERROR_BAD_NETPATH = 53;
constexpr uint32_t PLAT_ERROR_BAD_PATHNAME = 161;
constexpr uint32_t PLAT_ERROR_KEY_DELETED = 1018;

// The directory of the writable files, as the environment names it now.
// Writes true and the path into buffer (capacity bytes) when it fits.
bool plat_registry_directory(char* buffer, size_t capacity);

// RegConnectRegistry: only the local machine (null or empty name); the
// result is the predefined root itself.
int32_t plat_reg_connect_registry_a(const char* machine, PlatHKey key, PlatHKey* result);
int32_t plat_reg_connect_registry_w(const char16_t* machine, PlatHKey key, PlatHKey* result);

// RegOpenKeyEx, RegOpenKey: an existing key (2 when missing); a null or
// empty name opens the key itself. A name starting with '\' gives 161;
// empty components between separators are skipped. Write access to a
// read-only key gives 5. *result is written only on success.
int32_t plat_reg_open_key_ex_a(PlatHKey key, const char* sub_key, uint32_t options, uint32_t access,
                               PlatHKey* result);
int32_t plat_reg_open_key_ex_w(PlatHKey key, const char16_t* sub_key, uint32_t options, uint32_t access,
                               PlatHKey* result);
int32_t plat_reg_open_key_a(PlatHKey key, const char* sub_key, PlatHKey* result);
int32_t plat_reg_open_key_w(PlatHKey key, const char16_t* sub_key, PlatHKey* result);

// RegCreateKeyEx: opens the key, creating it and every missing level; the
// class, options and security are accepted and not kept. *disposition
// (when given) tells whether the last level was created.
int32_t plat_reg_create_key_ex_a(PlatHKey key, const char* sub_key, uint32_t reserved, char* key_class,
                                 uint32_t options, uint32_t access, PlatSecurityAttributes* security,
                                 PlatHKey* result, uint32_t* disposition);
int32_t plat_reg_create_key_ex_w(PlatHKey key, const char16_t* sub_key, uint32_t reserved, char16_t* key_class,
                                 uint32_t options, uint32_t access, PlatSecurityAttributes* security,
                                 PlatHKey* result, uint32_t* disposition);

// RegCloseKey.
int32_t plat_reg_close_key(PlatHKey key);

// RegDeleteKey, RegDeleteKeyEx (access chooses the view): removes a key that
// has no sub-keys (5 when it has some, or when it is read-only or a root);
// an empty name deletes the key itself, a null one gives 87.
int32_t plat_reg_delete_key_a(PlatHKey key, const char* sub_key);
int32_t plat_reg_delete_key_w(PlatHKey key, const char16_t* sub_key);
int32_t plat_reg_delete_key_ex_a(PlatHKey key, const char* sub_key, uint32_t access, uint32_t reserved);
int32_t plat_reg_delete_key_ex_w(PlatHKey key, const char16_t* sub_key, uint32_t access, uint32_t reserved);

// RegDeleteValue: null or empty names the default value.
int32_t plat_reg_delete_value_a(PlatHKey key, const char* value_name);
int32_t plat_reg_delete_value_w(PlatHKey key, const char16_t* value_name);

// RegEnumKeyEx: the index-th sub-key in name order (259 past the last);
// *name_size is the buffer's size in units and becomes the name's length;
// a name that does not fit with its terminator gives 234. Keys keep no
// class: a class buffer receives "" and *class_size 0.
int32_t plat_reg_enum_key_ex_a(PlatHKey key, uint32_t index, char* name, uint32_t* name_size, uint32_t* reserved,
                               char* key_class, uint32_t* class_size, PlatFileTime* last_write);
int32_t plat_reg_enum_key_ex_w(PlatHKey key, uint32_t index, char16_t* name, uint32_t* name_size,
                               uint32_t* reserved, char16_t* key_class, uint32_t* class_size,
                               PlatFileTime* last_write);

// RegEnumValue: the index-th value in the order they were made; name as
// for plat_reg_enum_key_ex, data as for plat_reg_query_value_ex.
int32_t plat_reg_enum_value_a(PlatHKey key, uint32_t index, char* name, uint32_t* name_size, uint32_t* reserved,
                              uint32_t* type, uint8_t* data, uint32_t* data_size);
int32_t plat_reg_enum_value_w(PlatHKey key, uint32_t index, char16_t* name, uint32_t* name_size,
                              uint32_t* reserved, uint32_t* type, uint8_t* data, uint32_t* data_size);

// RegQueryInfoKey: counts and the longest names (in units, without the
// terminator) and data (in bytes); every out-argument may be null.
int32_t plat_reg_query_info_key_a(PlatHKey key, char* key_class, uint32_t* class_size, uint32_t* reserved,
                                  uint32_t* sub_keys, uint32_t* max_sub_key_length, uint32_t* max_class_length,
                                  uint32_t* values, uint32_t* max_value_name_length, uint32_t* max_value_length,
                                  uint32_t* security_descriptor_size, PlatFileTime* last_write);
int32_t plat_reg_query_info_key_w(PlatHKey key, char16_t* key_class, uint32_t* class_size, uint32_t* reserved,
                                  uint32_t* sub_keys, uint32_t* max_sub_key_length, uint32_t* max_class_length,
                                  uint32_t* values, uint32_t* max_value_name_length, uint32_t* max_value_length,
                                  uint32_t* security_descriptor_size, PlatFileTime* last_write);

// RegQueryValueEx: null or empty names the default value (2 when missing).
// Without data only the size is answered; data too small for the value
// gives 234 with *data_size set to the size needed; data without a size
// gives 87.
int32_t plat_reg_query_value_ex_a(PlatHKey key, const char* value_name, uint32_t* reserved, uint32_t* type,
                                  uint8_t* data, uint32_t* data_size);
int32_t plat_reg_query_value_ex_w(PlatHKey key, const char16_t* value_name, uint32_t* reserved, uint32_t* type,
                                  uint8_t* data, uint32_t* data_size);

// RegSetValueEx: stores size bytes of data as the value (replacing one of
// the same name); null data with a non-zero size gives 998.
int32_t plat_reg_set_value_ex_a(PlatHKey key, const char* value_name, uint32_t reserved, uint32_t type,
                                const uint8_t* data, uint32_t size);
int32_t plat_reg_set_value_ex_w(PlatHKey key, const char16_t* value_name, uint32_t reserved, uint32_t type,
                                const uint8_t* data, uint32_t size);
