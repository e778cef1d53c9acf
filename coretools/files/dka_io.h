// Opening, reading and writing through the file object. A dka is opened
// with an fopen-style mode; its stream belongs to the object and moves the
// bytes through the location kind's stream methods, converting text between
// the file's encoding and the process encoding (the first read or write
// settles the file's encoding). A stream is used by one thread at a time.
// Results are the file object's codes (dka.h); reads answer 5 at the end of
// the file when nothing was delivered.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "coretools/files/dka.h"

// Version modes of an open: the version the name carries, the highest
// existing one, the next one (writes only), decided from name and mode.
enum : int32_t {
    DKA_VERSION_AS_NAMED = 0,
    DKA_VERSION_HIGHEST = 1,
    DKA_VERSION_NEXT = 2,
    DKA_VERSION_FROM_NAME = 4,
};

// Mode letters of the local file system beside fopen's, for files whose
// names others may reach: with 'w', the file is made as a new file only (an
// earlier regular file of the user's own under the name is removed first; a
// link, pipe, device or another user's file there refuses the open); with
// 'r', only a regular file opens whose length the object can address (under
// 2 GiB), and a pipe or device under the name is refused without waiting
// on it.
inline constexpr char DKA_MODE_NEW_FILE = 'x';
inline constexpr char DKA_MODE_REGULAR_FILE = 'p';

// ---- Opening and closing ------------------------------------------------------------
// Opens the object's file with the mode ('r', 'w', 'a', '+', 'b'); 'b'
// makes an undecided encoding raw. 0, or 11 (invalid, a directory, null
// mode), 3 (unreachable, already open, instance form, name not composable,
// version mode 2 without 'w'), a version or location failure, or an
// event-4 callback's result.
int32_t dka_fopen(dka* object, int32_t version_mode, const char16_t* mode);
int32_t dka_fopen_str(dka* object, int32_t version_mode, const char* mode);
// A new object of the path, opened; null when it could not be made or opened.
[[nodiscard]] dka* dka_fopen_path(const char* path, const char* mode, int32_t version_mode);
[[nodiscard]] dka* dka_fopen_path_default(const char* path, const char* mode);
[[nodiscard]] dka* dka_fopen_wpath(const char16_t* path, const char* mode, int32_t version_mode);
// dka_close (dka.h) closes what these open.

// ---- Open notifications ("ctdka") -----------------------------------------------------
// The key of the "ctdka" notification application (registered on first use).
[[nodiscard]] int32_t dka_notify_key();
enum : int32_t {
    DKA_EVENT_BEFORE_OPEN = 4,
    DKA_EVENT_AFTER_OPEN = 5,
};
// Event 4: before a file is opened; may set *alternate to an object that
// does the I/O instead, and stops the open with a non-zero result.
using DkaBeforeOpenFn = int32_t(dka* object, const char* mode, dka** alternate, void* data);
// Event 5: after a file was opened (alternate null when there is none).
using DkaAfterOpenFn = void(dka* object, const char* mode, dka* alternate, void* data);
// Adds and removes the callbacks of events 4 and 5; the id or -1.
int32_t dka_add_before_open(DkaBeforeOpenFn* function, void* data);
int32_t dka_add_after_open(DkaAfterOpenFn* function, void* data);
void dka_remove_before_open(DkaBeforeOpenFn* function, void* data);
void dka_remove_after_open(DkaAfterOpenFn* function, void* data);

// The number of open objects on remote or non-local locations.
[[nodiscard]] int32_t dka_remote_open_count();

// ---- Reading -------------------------------------------------------------------------
// The common read: stop '\n' reads a line (at most count - 1 bytes, zero-
// terminated, ending after its '\n'), 0 a block. 0, 5, or a code.
int32_t dka_read_file_low(dka* object, int32_t count, int32_t* got, char* buffer, char stop);
int32_t dka_read_file(dka* object, int32_t count, int32_t* got, char* buffer);
int32_t dka_fgets(dka* object, int32_t count, int32_t* got, char* buffer);
// Whole elements read, 0 on error.
[[nodiscard]] size_t dka_fread(void* buffer, size_t element_size, size_t element_count, dka* object);
// Reads a line of at most 260 bytes and scans it; the read error when it is
// neither 0 nor 5, the read result when an item was scanned, else 1.
int32_t dka_fscanf(dka* object, const char* format, ...);
// A wide line: out (size characters) receives pieces of the line until its
// newline (kept), until fewer than 2 characters of room remain or the end.
// Null at the end with nothing read or on a read error.
char16_t* dka_fgetws(char16_t* out, int32_t size, dka* object);
// Opens, reads the whole file into a new buffer (freemem), closes. Unless
// the stream is raw a zero byte ends the text and counts in the length.
int32_t dka_read_whole_file(dka* object, const char* mode, int32_t version_mode, char** buffer, int32_t* length,
                            int32_t* encoding);
int32_t dka_read_whole_file_path(const char* path, const char* mode, int32_t version_mode, char** buffer,
                                 int32_t* length, int32_t* encoding);
int32_t dka_read_whole_file_wpath(const char16_t* path, const char* mode, int32_t version_mode, char** buffer,
                                  int32_t* length, int32_t* encoding);
// Reads a regular file whole as dka_read_whole_file does, for readers that
// take names from outside: anything but a regular file is refused without
// waiting on it (as a file that cannot be opened), and a file longer than
// limit bytes gives DKA_NO_MEMORY before anything is read.
int32_t dka_read_regular_file_path(const char* path, const char* mode, int32_t limit, char** buffer, int32_t* length,
                                   int32_t* encoding);
int32_t dka_read_regular_file_wpath(const char16_t* path, const char* mode, int32_t limit, char** buffer,
                                    int32_t* length, int32_t* encoding);

// ---- Writing ---------------------------------------------------------------------------
int32_t dka_write_file(dka* object, int32_t count, const char* bytes);
int32_t dka_fputs(dka* object, const char* text);
// Formats with the core formatted printing and writes; 1 when formatting failed.
int32_t dka_fprintf(dka* object, const char* format, ...);
int32_t dka_vfprintf(dka* object, const char* format, va_list args);

// ---- Positions and buffering -------------------------------------------------------------
// The file offset of the next undelivered text (held output not counted).
int32_t dka_get_file_position(dka* object, int32_t* position);
// Position 0 of a file with a byte-order mark is the position after it.
int32_t dka_set_file_position(dka* object, int32_t position);
int32_t dka_rewind_file(dka* object);
int32_t dka_unwind_file(dka* object);
int32_t dka_flush_file(dka* object);
int32_t dka_set_unbuffered(dka* object);
int32_t dka_setbuf(dka* object, char* buffer);

// ---- Encodings of the stream --------------------------------------------------------------
// Stores the requested encoding; once settled only -3 (raw) is taken, any
// other gives 8.
int32_t dka_put_encode(dka* object, int32_t encoding);
// Whether the stream converts (settled: a converter exists; otherwise the
// requested encoding is not raw).
[[nodiscard]] int32_t dka_stream_converts(dka* object);
// Resets the conversion for a position (-1: the current one). 0, 10, 11.
int32_t dka_reset_conversion(dka* object, int32_t position);

// ---- Enciphered copies --------------------------------------------------------------------
// The cipher the copies use: a 32-byte key is set up, then leading parts of
// chunks that are whole multiples of the key length are enciphered or
// deciphered in place. The container-file layer installs it.
struct DkaCipher {
    int32_t size; // sizeof(DkaCipher); the table grows only by appending
    int32_t (*set_key)(void* context, const unsigned char* key, int32_t length); // 0 on success
    void (*encipher)(void* context, unsigned char* bytes, int32_t length);
    void (*decipher)(void* context, unsigned char* bytes, int32_t length);
    void* context;
};
// Installs the process-wide cipher (null: none; the table is copied).
void dka_set_cipher(const DkaCipher* cipher);
// The process-wide key of enciphered write-backs (at most 32 bytes kept).
void dka_set_process_key(const unsigned char* key, int32_t length);
// Copies source to target in 16,384-byte chunks, enciphering (direction 0)
// or deciphering each chunk's largest leading part that is a whole
// multiple of the key length (cut to 32 bytes), until a read fails or ends.
// 0; 1 without cipher or key, when the key is refused or a write fails;
// 11 when either is not open; 21 when either has no open file.
int32_t dka_and_copy(dka* source, dka* target, const unsigned char* key, int32_t key_length, int32_t direction);
// The record of an enciphered substitute: on closing the substitute (as an
// alternate of first), a flags bit 2 and a writing mode make its content go
// back enciphered, after the signature 1D 9F A5 A6, into target (or first).
struct DkaEncipheredRecord {
    dka* first;
    dka* target;
    int32_t flags;
    char mode[8];
};
// Attaches a copy of the record to the substitute. 0 or 11.
int32_t dka_attach_enciphered_record(dka* substitute, const DkaEncipheredRecord* record);
