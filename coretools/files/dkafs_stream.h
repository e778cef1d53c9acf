// The local file system's stream record and its operations over the host
// runtime: a file open either as a buffered stream or on a descriptor. The
// location methods of the local kind call these on the record in the
// object's stream slot. Results are the file object's codes: 0 done, 1 the
// host call failed, 2 copy reached the end, 5 end of data, 9 missing record,
// 18 no descriptor left.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

enum : int32_t {
    DKAFS_O_WRITE_ONLY = 0x1,
    DKAFS_O_READ_WRITE = 0x2,
    DKAFS_O_CREATE = 0x100,
    DKAFS_O_TRUNCATE = 0x200,
};

struct DkafsStream {
    int32_t descriptor; // -1 when the file is a buffered stream
    FILE* stream; // null when the file is open on a descriptor
};

// The host form of a wide name (UTF-8, '\\' taken as '/'); false for null.
bool dkafs_host_name(const char16_t* name, std::string* out);

// Opens name with the mode, 'b'-less modes made explicit text ("r" ->
// "rt", ...). *out receives a new record (free with dkafs_close_low).
int32_t dkafs_fopen_path(const char16_t* name, const char* mode, DkafsStream** out);
// Opens name on a descriptor with the runtime's open flags (DKAFS_O_*,
// the runtime core's values) and permission mode.
int32_t dkafs_open_path(const char16_t* name, int32_t flags, int32_t permission, DkafsStream** out);
// Closes and frees the record, nulling *record; 1 when the close failed.
int32_t dkafs_close_low(DkafsStream** record);
// Up to count bytes; 5 when nothing was read.
int32_t dkafs_read_low(DkafsStream* record, char* buffer, int32_t count, int32_t* got);
// 1 when nothing or not everything was written.
int32_t dkafs_write_low(DkafsStream* record, const char* bytes, int32_t count);
// A line of at most size - 1 bytes ending after its newline, zero-terminated;
// on a descriptor the bytes read beyond the newline are sought back.
int32_t dkafs_fgets_low(DkafsStream* record, char* buffer, int32_t* count, int32_t size);
// 1 when the position fails or does not fit 32 bits.
int32_t dkafs_get_position_low(DkafsStream* record, int32_t* position);
// Far targets on a stream seek by the distance from the current position.
int32_t dkafs_set_position_low(DkafsStream* record, int32_t target);
// Copies source to destination up to the two-byte cookie or a zero byte;
// 0 found, 2 at the end of the source (*at_end 1), 1 on a write error.
int32_t dkafs_copy_thru_cookie_low(DkafsStream* source, DkafsStream* destination, const char* cookie,
                                   int32_t* at_end);

// ---- record positioning and buffering ---------------------------------------

int32_t dkafs_rewind_low(DkafsStream* record); // 1 on failure
int32_t dkafs_unwind_low(DkafsStream* record); // to the end; 1 on failure
int32_t dkafs_flush_low(DkafsStream* record); // descriptor: 0
// Seeks the stream to offset, then reads one block of size bytes. 0, else 1.
int32_t dkafs_fseek_low(DkafsStream* record, int32_t offset, char* buffer, int32_t size);
// The next byte, -1 at the end or without a stream.
int32_t dkafs_fgetc_low(DkafsStream* record);
int32_t dkafs_ungetc_low(DkafsStream* record, int32_t byte);
// Cuts the file name to length; the stream is reopened "rb+" at position 0.
// 0, 1 when the cut failed, 3 when the file could not be reopened.
int32_t dkafs_truncate_low(DkafsStream* record, const char16_t* name, int32_t length);

// ---- files by name ------------------------------------------------------------

// 0; 7 when the status cannot be read or the size needs more than 31 bits.
int32_t dkafs_file_size(const char16_t* name, int32_t* size);
// Access, modification and status-change times (UTC). 0, 1 without status.
int32_t dkafs_file_times(const char16_t* name, struct tm* access, struct tm* modification, struct tm* change);
// Access and modification time from a broken-down UTC time (now for null or
// an unconvertible time). 1 on failure.
int32_t dkafs_set_file_mtime(const char16_t* name, const struct tm* time);
// The host's type and permission bits. 0, 7 when the status cannot be read.
int32_t dkafs_file_mode(const char16_t* name, int32_t* mode);
int32_t dkafs_delete_file(const char16_t* name); // 4 bad name, 1 failure
int32_t dkafs_make_dir(const char16_t* name);
int32_t dkafs_remove_dir(const char16_t* name); // an empty name: 0, nothing done
// Moves a file or folder; replace lets it take the place of an existing file.
int32_t dkafs_move(const char16_t* from, const char16_t* to, int32_t replace);

// ---- the kind's methods -------------------------------------------------------

// Registers the stream and file methods into the open registration of the
// local kind.
void dkafs_register_stream_methods();
// Told the name of a file or folder whose folder changed (created, written,
// deleted, moved), so that a directory cache can drop the folder's listing.
using DkaFolderChangedFn = void(const char16_t* name);
// Installs the directory cache's receiver (null: none); until one is
// installed there is no cached listing to drop.
void dkafs_set_folder_changed(DkaFolderChangedFn* function);
void dkafs_folder_changed(const char16_t* name);
