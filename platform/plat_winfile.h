// Files, directories and volumes in the shape of the Windows file calls,
// over the host's POSIX file system. Every call comes in a narrow form,
// whose names are host byte names passed unchanged, and a wide form, whose
// UTF-16 names are converted to UTF-8 for the host. Failures return the
// call's Windows failure value and set the per-thread last error
// (plat_lasterror.h). Paths are host paths: '/' is the separator and there
// are no drive letters. Thread-safe except for the current directory,
// which is the process's.
#pragma once

#include "platform/plat_handle.h"

#include <cstddef>
#include <cstdint>

constexpr size_t PLAT_MAX_PATH = 260;
constexpr char PLAT_PATH_SEPARATOR = '/';

// 100-nanosecond intervals since 1601-01-01 UTC, split in two words.
struct PlatFileTime {
    uint32_t low;
    uint32_t high;
};

struct PlatSecurityAttributes {
    uint32_t length;
    void* descriptor;  // PLAT_OWNER_ONLY_DESCRIPTOR, or null (any other is not read)
    int32_t inherit;   // non-zero: processes started later inherit the handle
};

// The one security descriptor this host reads: a file that CreateFile
// creates with it is its owner's alone (0600, 0400 read-only).
inline void* const PLAT_OWNER_ONLY_DESCRIPTOR = reinterpret_cast<void*>(uintptr_t{1});

// One directory entry as a search reports it.
struct PlatFindDataA {
    uint32_t attributes;
    PlatFileTime creation_time;
    PlatFileTime last_access_time;
    PlatFileTime last_write_time;
    uint32_t size_high;
    uint32_t size_low;
    uint32_t reserved0;
    uint32_t reserved1;
    char name[PLAT_MAX_PATH];
    char alternate_name[14];  // always empty: the host has no short names
};
struct PlatFindDataW {
    uint32_t attributes;
    PlatFileTime creation_time;
    PlatFileTime last_access_time;
    PlatFileTime last_write_time;
    uint32_t size_high;
    uint32_t size_low;
    uint32_t reserved0;
    uint32_t reserved1;
    char16_t name[PLAT_MAX_PATH];
    char16_t alternate_name[14];
};

// File attributes.
constexpr uint32_t PLAT_FILE_ATTRIBUTE_READONLY = 0x1;
constexpr uint32_t PLAT_FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr uint32_t PLAT_FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr uint32_t PLAT_FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t PLAT_FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr uint32_t PLAT_FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr uint32_t PLAT_FILE_ATTRIBUTE_TEMPORARY = 0x100; // a caching hint: no effect on this host
constexpr uint32_t PLAT_FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr uint32_t PLAT_INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// Access rights, sharing, dispositions and flags of create_file.
constexpr uint32_t PLAT_GENERIC_READ = 0x80000000;
constexpr uint32_t PLAT_GENERIC_WRITE = 0x40000000;
constexpr uint32_t PLAT_GENERIC_EXECUTE = 0x20000000;
constexpr uint32_t PLAT_GENERIC_ALL = 0x10000000;
constexpr uint32_t PLAT_FILE_READ_DATA = 0x1;
constexpr uint32_t PLAT_FILE_WRITE_DATA = 0x2;
constexpr uint32_t PLAT_FILE_APPEND_DATA = 0x4;
constexpr uint32_t PLAT_FILE_SHARE_READ = 0x1;
constexpr uint32_t PLAT_FILE_SHARE_WRITE = 0x2;
constexpr uint32_t PLAT_FILE_SHARE_DELETE = 0x4;
constexpr uint32_t PLAT_CREATE_NEW = 1;
constexpr uint32_t PLAT_CREATE_ALWAYS = 2;
constexpr uint32_t PLAT_OPEN_EXISTING = 3;
constexpr uint32_t PLAT_OPEN_ALWAYS = 4;
constexpr uint32_t PLAT_TRUNCATE_EXISTING = 5;
constexpr uint32_t PLAT_FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;  // needed to open a directory
constexpr uint32_t PLAT_FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;

// Moves and copies.
constexpr uint32_t PLAT_MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr uint32_t PLAT_MOVEFILE_COPY_ALLOWED = 0x2;
constexpr uint32_t PLAT_MOVEFILE_DELAY_UNTIL_REBOOT = 0x4;
constexpr uint32_t PLAT_MOVEFILE_WRITE_THROUGH = 0x8;
constexpr uint32_t PLAT_COPY_FILE_FAIL_IF_EXISTS = 0x1;
constexpr uint32_t PLAT_PROGRESS_CONTINUE = 0;
constexpr uint32_t PLAT_PROGRESS_CANCEL = 1;
constexpr uint32_t PLAT_PROGRESS_STOP = 2;
constexpr uint32_t PLAT_PROGRESS_QUIET = 3;
constexpr uint32_t PLAT_CALLBACK_CHUNK_FINISHED = 0;
constexpr uint32_t PLAT_CALLBACK_STREAM_SWITCH = 1;

// Progress of copy_file_ex: sizes in bytes; returns a PLAT_PROGRESS_* value.
using PlatCopyProgressFn = uint32_t(int64_t total_size, int64_t transferred, int64_t stream_size,
                                    int64_t stream_transferred, uint32_t stream_number, uint32_t reason,
                                    PlatHandle source, PlatHandle destination, void* data);

// Drive types.
constexpr uint32_t PLAT_DRIVE_UNKNOWN = 0;
constexpr uint32_t PLAT_DRIVE_NO_ROOT_DIR = 1;
constexpr uint32_t PLAT_DRIVE_REMOVABLE = 2;
constexpr uint32_t PLAT_DRIVE_FIXED = 3;
constexpr uint32_t PLAT_DRIVE_REMOTE = 4;
constexpr uint32_t PLAT_DRIVE_CDROM = 5;
constexpr uint32_t PLAT_DRIVE_RAMDISK = 6;

// File-system flags of get_volume_information.
constexpr uint32_t PLAT_FILE_CASE_SENSITIVE_SEARCH = 0x1;
constexpr uint32_t PLAT_FILE_CASE_PRESERVED_NAMES = 0x2;
constexpr uint32_t PLAT_FILE_UNICODE_ON_DISK = 0x4;
constexpr uint32_t PLAT_FILE_PERSISTENT_ACLS = 0x8;
constexpr uint32_t PLAT_FILE_READ_ONLY_VOLUME = 0x80000;

// Host time in seconds and nanoseconds since 1970 as a file time, and back.
[[nodiscard]] PlatFileTime plat_file_time_from_unix(int64_t seconds, int64_t nanoseconds);
[[nodiscard]] int64_t plat_file_time_to_unix(PlatFileTime time);

// CopyFile, CopyFileEx: copies contents, permission bits and times; a
// progress routine is called before the first chunk and after each chunk,
// and *cancel (when given) is read before each chunk.
int32_t plat_copy_file_a(const char* source, const char* destination, int32_t fail_if_exists);
int32_t plat_copy_file_w(const char16_t* source, const char16_t* destination, int32_t fail_if_exists);
int32_t plat_copy_file_ex_a(const char* source, const char* destination, PlatCopyProgressFn* progress, void* data,
                            int32_t* cancel, uint32_t flags);
int32_t plat_copy_file_ex_w(const char16_t* source, const char16_t* destination, PlatCopyProgressFn* progress,
                            void* data, int32_t* cancel, uint32_t flags);

// CreateDirectory, CreateDirectoryEx (the new directory takes the template
// directory's permission bits).
int32_t plat_create_directory_a(const char* path, PlatSecurityAttributes* security);
int32_t plat_create_directory_w(const char16_t* path, PlatSecurityAttributes* security);
int32_t plat_create_directory_ex_a(const char* template_path, const char* path, PlatSecurityAttributes* security);
int32_t plat_create_directory_ex_w(const char16_t* template_path, const char16_t* path,
                                   PlatSecurityAttributes* security);

// CreateFile: a descriptor handle, or PLAT_INVALID_HANDLE_VALUE. Sharing
// modes are accepted and not enforced (the host has no mandatory sharing).
// CREATE_ALWAYS and OPEN_ALWAYS on an existing file succeed with last error
// PLAT_ERROR_ALREADY_EXISTS. FILE_FLAG_DELETE_ON_CLOSE removes the name at
// once; the open handle keeps the contents until it is closed.
PlatHandle plat_create_file_a(const char* path, uint32_t access, uint32_t share, PlatSecurityAttributes* security,
                              uint32_t disposition, uint32_t flags, PlatHandle template_file);
PlatHandle plat_create_file_w(const char16_t* path, uint32_t access, uint32_t share, PlatSecurityAttributes* security,
                              uint32_t disposition, uint32_t flags, PlatHandle template_file);

// DeleteFile (a directory fails with PLAT_ERROR_ACCESS_DENIED), RemoveDirectory.
int32_t plat_delete_file_a(const char* path);
int32_t plat_delete_file_w(const char16_t* path);
int32_t plat_remove_directory_a(const char* path);
int32_t plat_remove_directory_w(const char16_t* path);

// FindFirstFile, FindNextFile, FindClose: the entries of one directory whose
// names match the last component of pattern ('*' any run, '?' one
// character, "*.*" every name), "." and ".." included as the host lists
// them. No match: PLAT_INVALID_HANDLE_VALUE with PLAT_ERROR_FILE_NOT_FOUND;
// the end of the list: 0 with PLAT_ERROR_NO_MORE_FILES.
constexpr uint32_t PLAT_ERROR_NO_MORE_FILES = 18;
PlatHandle plat_find_first_file_a(const char* pattern, PlatFindDataA* data);
PlatHandle plat_find_first_file_w(const char16_t* pattern, PlatFindDataW* data);
int32_t plat_find_next_file_a(PlatHandle search, PlatFindDataA* data);
int32_t plat_find_next_file_w(PlatHandle search, PlatFindDataW* data);
int32_t plat_find_close(PlatHandle search);

// GetCurrentDirectory: the length without terminator, or the size needed
// with the terminator when length is too small (buffer untouched); 0 on failure.
uint32_t plat_get_current_directory_a(uint32_t length, char* buffer);
uint32_t plat_get_current_directory_w(uint32_t length, char16_t* buffer);
int32_t plat_set_current_directory_a(const char* path);
int32_t plat_set_current_directory_w(const char16_t* path);

// GetFileAttributes, SetFileAttributes. READONLY stands for the absence of
// write permission, HIDDEN for a name starting with '.', REPARSE_POINT for a
// symbolic link; a plain file without those is NORMAL. Setting changes only
// READONLY (write permission); the other attributes are accepted and kept.
uint32_t plat_get_file_attributes_a(const char* path);
uint32_t plat_get_file_attributes_w(const char16_t* path);
int32_t plat_set_file_attributes_a(const char* path, uint32_t attributes);
int32_t plat_set_file_attributes_w(const char16_t* path, uint32_t attributes);

// MoveFile (across file systems too, never over an existing name),
// MoveFileEx. An existing destination without REPLACE_EXISTING fails with
// PLAT_ERROR_ALREADY_EXISTS; DELAY_UNTIL_REBOOT fails with PLAT_ERROR_NOT_SUPPORTED.
int32_t plat_move_file_a(const char* source, const char* destination);
int32_t plat_move_file_w(const char16_t* source, const char16_t* destination);
int32_t plat_move_file_ex_a(const char* source, const char* destination, uint32_t flags);
int32_t plat_move_file_ex_w(const char16_t* source, const char16_t* destination, uint32_t flags);

// GetFullPathName: the absolute form of name, "." and ".." resolved by text
// (the name need not exist). Returns the length without terminator, or the
// size needed with it when length is too small; *file_part (when given)
// points at the last component inside buffer, null when the path ends in a
// separator. 0 on failure.
uint32_t plat_get_full_path_name_a(const char* name, uint32_t length, char* buffer, char** file_part);
uint32_t plat_get_full_path_name_w(const char16_t* name, uint32_t length, char16_t* buffer, char16_t** file_part);

// GetTempFileName: "<path>/<up to 3 prefix characters><hex number>.TMP" into
// a buffer of PLAT_MAX_PATH units. With unique 0 the name is created empty
// with exclusive creation, starting at a random number and trying at most
// 65535 numbers; otherwise the name is only formed. Returns the number
// used, 0 on failure.
uint32_t plat_get_temp_file_name_a(const char* path, const char* prefix, uint32_t unique, char* buffer);
uint32_t plat_get_temp_file_name_w(const char16_t* path, const char16_t* prefix, uint32_t unique, char16_t* buffer);

// GetFileTime of a descriptor handle; any out-parameter may be null. The
// creation time is the host's birth time where it keeps one, else its
// status-change time.
int32_t plat_get_file_time(PlatHandle file, PlatFileTime* creation, PlatFileTime* last_access, PlatFileTime* last_write);

// Volumes and drives. The host has no drive letters: get_logical_drives
// answers 0 with PLAT_ERROR_NOT_SUPPORTED, and setting a volume label is not
// supported. get_drive_type tells the kind of file system a directory
// (null: the current one) lies on; get_volume_information describes it (the
// volume name is empty, the serial is the file system's id).
uint32_t plat_get_logical_drives();
uint32_t plat_get_drive_type_a(const char* root);
uint32_t plat_get_drive_type_w(const char16_t* root);
int32_t plat_set_volume_label_a(const char* root, const char* name);
int32_t plat_set_volume_label_w(const char16_t* root, const char16_t* name);
int32_t plat_get_volume_information_w(const char16_t* root, char16_t* volume_name, uint32_t volume_name_size,
                                      uint32_t* serial, uint32_t* max_component_length, uint32_t* flags,
                                      char16_t* file_system_name, uint32_t file_system_name_size);

// GetVolumePathName with what the host's mount table says of the volume:
// the mount point holding path (after links are resolved), the mounted
// source ("server:/export", "//server/share", a device) and the file-system
// type name ("ext4", "nfs", "cifs"), each into its buffer (null skips it).
// 1, or 0 with the last error set when path cannot be resolved.
int32_t plat_get_volume_mount_a(const char* path, char* mount_point, size_t mount_point_size, char* source,
                                size_t source_size, char* type, size_t type_size);

// Windows error numbers of this area that the shared list lacks.
constexpr uint32_t PLAT_ERROR_REQUEST_ABORTED = 1235;
