// This module implements the per-descriptor stream operations, their
// template of C runtime functions, the runtime's standard streams and the
// formatted-I/O operations over C streams.
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"

#include "platform/plat_crtfile.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"
#include "zarevud/rtlcore/srcwrappers/btk_scanf.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <cuchar>
#include <mutex>

btk_stream_ops btk_stream_ops_template;

namespace {

// The whole block of records; the table pointer is its third record. It
// lies in the program's zero-filled data and lives for the process, so that
// modules holding the table keep a valid one across library restarts. A
// record nobody has used is all zeros: a page of records costs the process
// nothing until a stream of one of its descriptors is first used.
btk_stream_ops s_records[BTK_FD_STREAM_RECORDS];
std::atomic<btk_stream_ops*> s_table{nullptr};
// Set once the start-up has run: a later start-up clears what the earlier
// runs left in the records.
bool s_records_used = false;
// Serialises the first fill of a record between threads.
constinit std::mutex s_fill_lock;

// The runtime's standard streams.
std::atomic<FILE*> s_stdin{nullptr};
std::atomic<FILE*> s_stdout{nullptr};
std::atomic<FILE*> s_stderr{nullptr};

// Wide stream state of a descriptor: a unit read ahead or given back, and a
// high surrogate waiting for its pair on output.
struct WideState {
    char16_t pending_in;
    char16_t pending_high;
};
WideState s_wide[BTK_FD_STREAM_RECORDS];

// The wide state of the stream behind a record; null for the template,
// which serves streams that have no record.
WideState* wide_state_of(btk_stream_ops* ops)
{
    btk_stream_ops* table = s_table.load(std::memory_order_acquire);
    if (table == nullptr || ops < table + BTK_FD_STREAM_LOWEST || ops > table + BTK_FD_STREAM_HIGHEST)
        return nullptr;
    return &s_wide[ops - (table + BTK_FD_STREAM_LOWEST)];
}

size_t crt_fread(void* buffer, size_t size, size_t count, FILE* stream, btk_stream_ops*)
{
    return std::fread(buffer, size, count, stream);
}

size_t crt_fwrite(const void* buffer, size_t size, size_t count, FILE* stream, btk_stream_ops*)
{
    return std::fwrite(buffer, size, count, stream);
}

int crt_fflush(FILE* stream, btk_stream_ops*)
{
    return std::fflush(stream);
}

int crt_fseek(FILE* stream, long offset, int origin, btk_stream_ops*)
{
    return std::fseek(stream, offset, origin);
}

int crt_fseeki64(FILE* stream, int64_t offset, int origin, btk_stream_ops*)
{
    return plat_fseeki64(stream, offset, origin);
}

long crt_ftell(FILE* stream, btk_stream_ops*)
{
    return std::ftell(stream);
}

int64_t crt_ftelli64(FILE* stream, btk_stream_ops*)
{
    return plat_ftelli64(stream);
}

int crt_fgetpos(FILE* stream, fpos_t* position, btk_stream_ops*)
{
    return std::fgetpos(stream, position);
}

int crt_fsetpos(FILE* stream, const fpos_t* position, btk_stream_ops*)
{
    return std::fsetpos(stream, position);
}

void crt_rewind(FILE* stream, btk_stream_ops*)
{
    std::rewind(stream);
}

char* crt_fgets(char* buffer, int size, FILE* stream, btk_stream_ops*)
{
    return std::fgets(buffer, size, stream);
}

int crt_fputs(const char* text, FILE* stream, btk_stream_ops*)
{
    return std::fputs(text, stream);
}

int crt_fgetc(FILE* stream, btk_stream_ops*)
{
    return std::fgetc(stream);
}

int crt_fputc(int c, FILE* stream, btk_stream_ops*)
{
    return std::fputc(c, stream);
}

int crt_ungetc(int c, FILE* stream, btk_stream_ops*)
{
    return std::ungetc(c, stream);
}

// Reads one multibyte character of the current locale as UTF-16; a
// character beyond U+FFFF gives its high surrogate now and keeps the low one
// for the next read of the same descriptor.
btk_wint crt_fgetwc(FILE* stream, btk_stream_ops* ops)
{
    WideState* state = wide_state_of(ops);
    if (state != nullptr && state->pending_in != 0) {
        const char16_t c = state->pending_in;
        state->pending_in = 0;
        return c;
    }
    mbstate_t conversion{};
    for (;;) {
        const int byte = std::fgetc(stream);
        if (byte == EOF)
            return BTK_WEOF;
        const char b = static_cast<char>(byte);
        char16_t c = 0;
        const size_t n = std::mbrtoc16(&c, &b, 1, &conversion);
        if (n == static_cast<size_t>(-2))
            continue;
        if (n == static_cast<size_t>(-1)) {
            errno = EILSEQ;
            return BTK_WEOF;
        }
        // A character beyond U+FFFF leaves its low surrogate in the state.
        char16_t low = 0;
        if (std::mbrtoc16(&low, "", 1, &conversion) == static_cast<size_t>(-3)) {
            if (state != nullptr)
                state->pending_in = low;
            else
                c = 0xFFFD;  // nowhere to keep the pair's second half
        }
        return c;
    }
}

btk_wint crt_ungetwc(btk_wint c, FILE*, btk_stream_ops* ops)
{
    WideState* state = wide_state_of(ops);
    if (c == BTK_WEOF || state == nullptr || state->pending_in != 0)
        return BTK_WEOF;
    state->pending_in = c;
    return c;
}

btk_wint crt_fputwc(btk_wint c, FILE* stream, btk_stream_ops* ops)
{
    WideState* state = wide_state_of(ops);
    char bytes[MB_LEN_MAX];
    mbstate_t conversion{};
    size_t n;
    if (c >= 0xD800 && c <= 0xDBFF) {
        if (state == nullptr) {
            errno = EILSEQ;
            return BTK_WEOF;
        }
        state->pending_high = c;
        return c;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) {
        if (state == nullptr || state->pending_high == 0) {
            errno = EILSEQ;
            return BTK_WEOF;
        }
        (void)std::c16rtomb(bytes, state->pending_high, &conversion);
        state->pending_high = 0;
    } else if (state != nullptr) {
        state->pending_high = 0;
    }
    n = std::c16rtomb(bytes, c, &conversion);
    if (n == static_cast<size_t>(-1))
        return BTK_WEOF;
    return std::fwrite(bytes, 1, n, stream) == n ? c : BTK_WEOF;
}

char16_t* crt_fgetws(char16_t* buffer, int size, FILE* stream, btk_stream_ops* ops)
{
    if (buffer == nullptr || size <= 0)
        return nullptr;
    int used = 0;
    while (used < size - 1) {
        const btk_wint c = crt_fgetwc(stream, ops);
        if (c == BTK_WEOF)
            break;
        buffer[used++] = c;
        if (c == u'\n')
            break;
    }
    buffer[used] = 0;
    return used > 0 ? buffer : nullptr;
}

int crt_fputws(const char16_t* text, FILE* stream, btk_stream_ops* ops)
{
    for (; *text != 0; ++text) {
        if (crt_fputwc(*text, stream, ops) == BTK_WEOF)
            return -1;
    }
    return 0;
}

btk_stream_ops* record_of(FILE* stream)
{
    return btk_stream_record(stream);
}

FILE* set_if_given(std::atomic<FILE*>* slot, FILE* stream, int* result)
{
    *result = 0;
    if (stream != nullptr) {
        slot->store(stream, std::memory_order_release);
        *result = 1;
    }
    return stream;
}

// Writes what the context has buffered through the stream's record.
void write_buffered(btk_fmt_stream* context, btk_stream_ops* ops)
{
    if (context->start != context->pos) {
        ops->op_fwrite(context->start, 1, static_cast<size_t>(context->pos - context->start), context->stream, ops);
        context->pos = context->start;
    }
}

size_t file_write(btk_fmt_stream* context, const char* bytes, size_t count)
{
    if (count == 0)
        return 0;
    btk_stream_ops* ops = record_of(context->stream);
    size_t room = static_cast<size_t>(context->end - context->pos);
    if (count > room) {
        write_buffered(context, ops);
        room = static_cast<size_t>(context->end - context->start);
    }
    if (count > room) {
        const size_t n = ops->op_fwrite(bytes, 1, count, context->stream, ops);
        return n == static_cast<size_t>(-1) ? 0 : n;
    }
    std::memcpy(context->pos, bytes, count);
    context->pos += count;
    return count;
}

int file_finish(btk_fmt_stream* context)
{
    if (context->stream == nullptr) {
        std::fflush(nullptr);
        return 0;
    }
    btk_stream_ops* ops = record_of(context->stream);
    write_buffered(context, ops);
    ops->op_fflush(context->stream, ops);
    return 0;
}

int file_push_back(int byte, btk_fmt_stream* context)
{
    return std::ungetc(byte, context->stream);
}

int file_refill(btk_fmt_stream* context)
{
    btk_stream_ops* ops = record_of(context->stream);
    char* at = context->pos == context->end ? context->start : context->pos;
    const size_t room = static_cast<size_t>(context->end - at);
    const size_t n = room > 0 ? ops->op_fread(at, 1, room, context->stream, ops) : 0;
    if (n > 0 && n != static_cast<size_t>(-1)) {
        // A short read moves its bytes to the buffer's end, so that exactly
        // the bytes read lie between pos and end.
        char* first = context->end - n;
        if (first != at)
            std::memmove(first, at, n);
        context->pos = first;
        return n > INT_MAX ? INT_MAX : static_cast<int>(n);
    }
    return std::feof(context->stream) || std::ferror(context->stream) ? -1 : 0;
}

}  // namespace

const btk_fmt_ops btk_fmt_file_ops = {
    .write = file_write,
    .finish = file_finish,
    .push_back = file_push_back,
    .refill = file_refill,
};

btk_stream_ops* btk_fd_stream_table()
{
    return s_table.load(std::memory_order_acquire);
}

btk_stream_ops* btk_stream_record(FILE* stream)
{
    btk_stream_ops* table = s_table.load(std::memory_order_acquire);
    const int descriptor = plat_fileno(stream);
    if (table == nullptr || descriptor < BTK_FD_STREAM_LOWEST || descriptor > BTK_FD_STREAM_HIGHEST)
        return &btk_stream_ops_template;
    btk_stream_ops* record = table + descriptor;
    // The first operation is written last: a record that has it is whole.
    if (std::atomic_ref<BtkStreamReadFn*>(record->op_fread).load(std::memory_order_acquire) != nullptr)
        return record;
    std::lock_guard<std::mutex> hold(s_fill_lock);
    std::atomic_ref<BtkStreamReadFn*> first(record->op_fread);
    if (first.load(std::memory_order_relaxed) == nullptr) {
        // Readers that do not take the lock look at the first operation
        // only: it is not written here before the rest is.
        const btk_stream_ops& from = btk_stream_ops_template;
        constexpr size_t skip = sizeof from.op_fread;
        std::memcpy(reinterpret_cast<char*>(record) + skip, reinterpret_cast<const char*>(&from) + skip,
                    sizeof from - skip);
        first.store(from.op_fread, std::memory_order_release);
    }
    return record;
}

void btk_stdstreams_startup()
{
    btk_stream_ops_template = btk_stream_ops{
        .op_fread = crt_fread,
        .op_fwrite = crt_fwrite,
        .op_fflush = crt_fflush,
        .op_fseek = crt_fseek,
        .op_fseeki64 = crt_fseeki64,
        .op_ftell = crt_ftell,
        .op_ftelli64 = crt_ftelli64,
        .op_fgetpos = crt_fgetpos,
        .op_fsetpos = crt_fsetpos,
        .op_rewind = crt_rewind,
        .op_fgets = crt_fgets,
        .op_fgetws = crt_fgetws,
        .op_fputs = crt_fputs,
        .op_fputws = crt_fputws,
        .op_fgetc = crt_fgetc,
        .op_fgetwc = crt_fgetwc,
        .op_fputc = crt_fputc,
        .op_fputwc = crt_fputwc,
        .op_ungetc = crt_ungetc,
        .op_ungetwc = crt_ungetwc,
        .data = 0,
    };
    // Every record starts again as the template: an empty record is filled
    // from it at its first look-up.
    if (s_records_used) {
        std::lock_guard<std::mutex> hold(s_fill_lock);
        std::memset(static_cast<void*>(s_records), 0, sizeof s_records);
        std::memset(s_wide, 0, sizeof s_wide);
    }
    s_records_used = true;
    s_table.store(s_records - BTK_FD_STREAM_LOWEST, std::memory_order_release);
}

void btk_stdstreams_take_runtime_streams()
{
    s_stdin.store(stdin, std::memory_order_release);
    s_stdout.store(stdout, std::memory_order_release);
    s_stderr.store(stderr, std::memory_order_release);
}

FILE* btk_stdin_default()
{
    return s_stdin.load(std::memory_order_acquire);
}

FILE* btk_stdout_default()
{
    return s_stdout.load(std::memory_order_acquire);
}

FILE* btk_stderr_default()
{
    return s_stderr.load(std::memory_order_acquire);
}

int btk_set_stdin_default(FILE* stream)
{
    int result;
    set_if_given(&s_stdin, stream, &result);
    return result;
}

int btk_set_stdout_default(FILE* stream)
{
    int result;
    set_if_given(&s_stdout, stream, &result);
    return result;
}

int btk_set_stderr_default(FILE* stream)
{
    int result;
    set_if_given(&s_stderr, stream, &result);
    return result;
}

size_t btk_fread(void* buffer, size_t size, size_t count, FILE* stream)
{
    btk_stream_ops* ops = record_of(stream);
    return ops->op_fread(buffer, size, count, stream, ops);
}

size_t btk_fwrite(const void* data, size_t size, size_t count, FILE* stream)
{
    btk_stream_ops* ops = record_of(stream);
    return ops->op_fwrite(data, size, count, stream, ops);
}

int btk_fputc(int c, FILE* stream)
{
    btk_stream_ops* ops = record_of(stream);
    return ops->op_fputc(c, stream, ops);
}

int btk_fputs(const char* text, FILE* stream)
{
    btk_stream_ops* ops = record_of(stream);
    return ops->op_fputs(text, stream, ops);
}

int btk_fflush(FILE* stream)
{
    if (stream == nullptr)
        return std::fflush(nullptr);
    btk_stream_ops* ops = record_of(stream);
    return ops->op_fflush(stream, ops);
}

int btk_fseek(FILE* stream, int64_t offset, int origin)
{
    btk_stream_ops* ops = record_of(stream);
    return ops->op_fseeki64(stream, offset, origin, ops);
}

int64_t btk_ftell(FILE* stream)
{
    btk_stream_ops* ops = record_of(stream);
    return ops->op_ftelli64(stream, ops);
}

int btk_fprintf(FILE* stream, const char* format, ...)
{
    btk_fmt_stream context = {stream, nullptr, nullptr, nullptr};
    va_list args;
    va_start(args, format);
    const int n = btk_printf_stream_low(&context, &btk_fmt_file_ops, format, args);
    va_end(args);
    return n;
}

int btk_fscanf(FILE* stream, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = btk_vfscanf(stream, format, args);
    va_end(args);
    return n;
}

int btk_feof(FILE* stream)
{
    return std::feof(stream);
}

int btk_ferror(FILE* stream)
{
    return std::ferror(stream);
}

char* btk_fullpath(char* buffer, const char* path, size_t size)
{
    return plat_fullpath(buffer, path, size);
}

size_t btk_fmt_buffer_write(btk_fmt_stream* context, const char* bytes, size_t count)
{
    const size_t room = static_cast<size_t>(context->end - context->pos);
    const size_t n = count < room ? count : room;
    if (n > 0) {
        std::memcpy(context->pos, bytes, n);
        context->pos += n;
    }
    return n;
}
