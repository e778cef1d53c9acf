// Standard streams and per-descriptor stream operations. The toolkit reads
// and writes C streams through a record of stream operations kept per file
// descriptor, so that a module can give one descriptor (a standard stream,
// say) its own read, write, flush or seek without touching the others. The
// call table's start-up fills the template and the runtime's standard-stream
// pointers and opens the table; a descriptor's record is filled from the
// template when its stream is first looked up. The table is read without a
// lock, and a module replaces a record's operations only while the process
// sets up. The C runtime locks each stream inside its own functions.
#pragma once

#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/srcwrappers/btk_fmt_stream.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Every operation takes the arguments of the C runtime function of its name
// and then the record it was taken from; the C runtime's functions ignore
// it, a replacement may use it to find its descriptor's record. Wide
// operations work on 16-bit units over the current locale's multibyte text.
struct btk_stream_ops;
using BtkStreamReadFn = size_t(void* buffer, size_t size, size_t count, FILE* stream, btk_stream_ops* ops);
using BtkStreamWriteFn = size_t(const void* buffer, size_t size, size_t count, FILE* stream, btk_stream_ops* ops);
using BtkStreamFlushFn = int(FILE* stream, btk_stream_ops* ops);
using BtkStreamSeekFn = int(FILE* stream, long offset, int origin, btk_stream_ops* ops);
using BtkStreamSeek64Fn = int(FILE* stream, int64_t offset, int origin, btk_stream_ops* ops);
using BtkStreamTellFn = long(FILE* stream, btk_stream_ops* ops);
using BtkStreamTell64Fn = int64_t(FILE* stream, btk_stream_ops* ops);
using BtkStreamGetPosFn = int(FILE* stream, fpos_t* position, btk_stream_ops* ops);
using BtkStreamSetPosFn = int(FILE* stream, const fpos_t* position, btk_stream_ops* ops);
using BtkStreamRewindFn = void(FILE* stream, btk_stream_ops* ops);
using BtkStreamGetsFn = char*(char* buffer, int size, FILE* stream, btk_stream_ops* ops);
using BtkStreamGetwsFn = char16_t*(char16_t* buffer, int size, FILE* stream, btk_stream_ops* ops);
using BtkStreamPutsFn = int(const char* text, FILE* stream, btk_stream_ops* ops);
using BtkStreamPutwsFn = int(const char16_t* text, FILE* stream, btk_stream_ops* ops);
using BtkStreamGetcFn = int(FILE* stream, btk_stream_ops* ops);
using BtkStreamGetwcFn = btk_wint(FILE* stream, btk_stream_ops* ops);
using BtkStreamPutcFn = int(int c, FILE* stream, btk_stream_ops* ops);
using BtkStreamPutwcFn = btk_wint(btk_wint c, FILE* stream, btk_stream_ops* ops);
using BtkStreamUngetcFn = int(int c, FILE* stream, btk_stream_ops* ops);
using BtkStreamUngetwcFn = btk_wint(btk_wint c, FILE* stream, btk_stream_ops* ops);

// The stream-operation record: 21 pointer-sized words in this order.
struct btk_stream_ops {
    BtkStreamReadFn* op_fread;         // 0
    BtkStreamWriteFn* op_fwrite;       // 1
    BtkStreamFlushFn* op_fflush;       // 2
    BtkStreamSeekFn* op_fseek;         // 3
    BtkStreamSeek64Fn* op_fseeki64;    // 4
    BtkStreamTellFn* op_ftell;         // 5
    BtkStreamTell64Fn* op_ftelli64;    // 6
    BtkStreamGetPosFn* op_fgetpos;     // 7
    BtkStreamSetPosFn* op_fsetpos;     // 8
    BtkStreamRewindFn* op_rewind;      // 9
    BtkStreamGetsFn* op_fgets;         // 10
    BtkStreamGetwsFn* op_fgetws;       // 11
    BtkStreamPutsFn* op_fputs;         // 12
    BtkStreamPutwsFn* op_fputws;       // 13
    BtkStreamGetcFn* op_fgetc;         // 14
    BtkStreamGetwcFn* op_fgetwc;       // 15
    BtkStreamPutcFn* op_fputc;         // 16
    BtkStreamPutwcFn* op_fputwc;       // 17
    BtkStreamUngetcFn* op_ungetc;      // 18
    BtkStreamUngetwcFn* op_ungetwc;    // 19
    uintptr_t data;                    // 20: the owner's word; the start-up leaves it 0
};
static_assert(sizeof(btk_stream_ops) == 21 * sizeof(void*));

// Descriptors -2 (a standard stream without a console) to 2047 have a
// record; a stream whose descriptor lies outside has none and is served by
// the template's operations.
constexpr int BTK_FD_STREAM_LOWEST = -2;
constexpr int BTK_FD_STREAM_HIGHEST = 2047;
constexpr int BTK_FD_STREAM_RECORDS = BTK_FD_STREAM_HIGHEST - BTK_FD_STREAM_LOWEST + 1;

// The template every record starts as: the C runtime's functions.
extern btk_stream_ops btk_stream_ops_template;

// The per-descriptor table, pointing at the record of descriptor 0 (the
// records of -2 and -1 lie below it); null before the first start-up. It
// lives for the process. A record no stream has been looked up for yet is
// all zeros (no operations): a module that writes a record writes it whole.
[[nodiscard]] btk_stream_ops* btk_fd_stream_table();

// The record that serves stream: its descriptor's, filled from the template
// at its first look-up, or the template when the descriptor has none (or
// there is no table).
[[nodiscard]] btk_stream_ops* btk_stream_record(FILE* stream);

// The start-up's part, run by btk_calls_startup: fills the template and
// opens the table; a later run empties every record again, so that each
// starts anew from the template.
void btk_stdstreams_startup();
// Takes the C runtime's standard streams as the runtime's (the last step of
// the start-up).
void btk_stdstreams_take_runtime_streams();

// The functions the start-up stores in the standard-stream slots: the
// getters return the runtime's pointer; a setter ignores null (result 0),
// otherwise stores the stream and returns 1.
FILE* btk_stdin_default();
FILE* btk_stdout_default();
FILE* btk_stderr_default();
int btk_set_stdin_default(FILE* stream);
int btk_set_stdout_default(FILE* stream);
int btk_set_stderr_default(FILE* stream);

// Public entries through the standard-stream slots.
FILE* btk_get_stdin();
FILE* btk_get_stdout();
FILE* btk_get_stderr();
int btk_set_stdin(FILE* stream);
int btk_set_stdout(FILE* stream);
int btk_set_stderr(FILE* stream);

// Stream functions through the stream's record.
size_t btk_fread(void* buffer, size_t size, size_t count, FILE* stream);
size_t btk_fwrite(const void* data, size_t size, size_t count, FILE* stream);
int btk_fputc(int c, FILE* stream);
int btk_fputs(const char* text, FILE* stream);
// A null stream flushes every stream of the C runtime without the table.
int btk_fflush(FILE* stream);
int btk_fseek(FILE* stream, int64_t offset, int origin);
[[nodiscard]] int64_t btk_ftell(FILE* stream);

// Formats through the printf engine, each piece written at once, the stream
// flushed once at the end; the count written.
int btk_fprintf(FILE* stream, const char* format, ...);
// Scans through the scanf engine; the count of assignments, or -1.
int btk_fscanf(FILE* stream, const char* format, ...);

// These go to the C runtime directly, without the table.
[[nodiscard]] int btk_feof(FILE* stream);
[[nodiscard]] int btk_ferror(FILE* stream);
char* btk_fullpath(char* buffer, const char* path, size_t size);

// The formatted-I/O operations over C streams (write, finish, push back,
// refill) for the printf and scanf engines; a context with null buffer
// pointers is unbuffered. A refill leaves the bytes it read at the end of
// the context's buffer, between pos and end.
extern const btk_fmt_ops btk_fmt_file_ops;

// The write of the fixed-buffer table: copies what fits between pos and end
// and drops the rest; the count copied.
size_t btk_fmt_buffer_write(btk_fmt_stream* context, const char* bytes, size_t count);
