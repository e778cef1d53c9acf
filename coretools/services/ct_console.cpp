// Console output and process utilities.
#include "coretools/services/ct_console.h"

#include "coretools/files/dka_dir.h"
#include "platform/plat_debug.h"
#include "platform/plat_sysinfo.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>

namespace {

constexpr size_t DEBUGGER_BUFFER_SIZE = 4096;
constexpr size_t MEMSET_PIECE = 0xffff;
// Must match the create bit in the flags that btk_open takes.
constexpr int OPEN_CREATE = 0x100;

// One buffer serves each debugger print, so its text lasts only until the next one; longer output
// is cut to its size.
char s_debugger_buffer[DEBUGGER_BUFFER_SIZE];

int print_to_debugger(const char* format, va_list args)
{
    const int count = btk_vsnprintf(s_debugger_buffer, sizeof s_debugger_buffer, format, args);
    plat_debug_output(s_debugger_buffer);
    return count;
}

int print_to_stream(FILE* stream, const char* format, va_list args)
{
    const int count = btk_vfprintf(stream, format, args);
    // Flushed after each print so that the text is out even if the process ends abruptly
    // afterwards.
    btk_fflush(stream);
    return count;
}

// Writing opens change what the directory cache knows of the path.
void notify_path_changed(const char* path)
{
    dka_dir_cache_invalidate_path(path);
}

} // namespace

int console_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int count =
        plat_debugger_present() ? print_to_debugger(format, args) : print_to_stream(btk_get_stdout(), format, args);
    va_end(args);
    return count;
}

int console_fprintf(FILE* stream, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Only stderr is diverted to the debugger; output to other streams, such as a report file,
    // still reaches them while one is attached.
    const int count = stream == btk_get_stderr() && plat_debugger_present() ? print_to_debugger(format, args)
                                                                            : print_to_stream(stream, format, args);
    va_end(args);
    return count;
}

void ct_print_named_message(const char* name, const char* text)
{
    console_printf("%s:  %s\n", name, text);
}

int ct_bzero(void* block, size_t length)
{
    std::memset(block, 0, length);
    return 0;
}

void ct_memset(void* block, size_t length, int byte)
{
    auto* cursor = static_cast<unsigned char*>(block);
    while (length > 0) {
        // Fills in pieces of at most 65535 bytes: a length of 100000 takes one of 65535 and one of
        // 34465.
        const size_t piece = length < MEMSET_PIECE ? length : MEMSET_PIECE;
        std::memset(cursor, byte, piece);
        cursor += piece;
        length -= piece;
    }
}

int ct_getpid()
{
    return static_cast<int>(plat_process_id());
}

int ct_get_computer_name(char* buffer, size_t length)
{
    // The system call takes a 32-bit size, so a longer length is refused before the cast could cut
    // it.
    if (!buffer || length == 0 || length > UINT32_MAX)
        return 0;
    uint32_t size = static_cast<uint32_t>(length);
    return btk_GetComputerNameA(buffer, &size) ? 1 : 0;
}

int ct_putenv(const char* assignment)
{
    return btk_putenv(assignment);
}

char* ct_strncpy0(char* buffer, const char* source, size_t n)
{
    if (n > 0) {
        std::strncpy(buffer, source, n);
        // strncpy writes no terminator when the source fills the buffer, so the last byte is
        // forced to NUL: n = 4 turns "abcdef" into "abc". Shorter sources are padded with NULs up
        // to n.
        buffer[n - 1] = '\0';
    }
    return buffer;
}

char16_t* ct_wcsncpy0(char16_t* buffer, const char16_t* source, size_t n)
{
    if (n == 0)
        return buffer;
    size_t i = 0;
    for (; i < n && source[i]; i++)
        buffer[i] = source[i];
    // Pads the rest as strncpy does, so the whole buffer has defined contents.
    for (; i < n; i++)
        buffer[i] = u'\0';
    buffer[n - 1] = u'\0';
    return buffer;
}

int wcstr_copy_if_fits(const char16_t* source, size_t n, char16_t* buffer)
{
    size_t length = 0;
    while (source[length] && length < n)
        length++;
    // The terminator needs room too: with n = 4, "abc" is copied and 0 returned, while "abcd"
    // leaves an empty buffer and returns 1. Nothing is ever copied in part.
    if (n == 0 || length >= n) {
        if (n > 0)
            buffer[0] = u'\0';
        return 1;
    }
    std::memcpy(buffer, source, (length + 1) * sizeof *source);
    return 0;
}

FILE* console_redirect_open(const char* path, const char* mode)
{
    // Counts the notices in progress, so that an open of "std.out" made from within one does not
    // start another without end.
    static int s_nesting = 0;
    FILE* stream = btk_fopen(path, mode);
    // Modes beginning with r, "r+" included, do not create the file and give no notice.
    if (mode[0] != 'r' && mode[0] != 'R') {
        // The cache's own notice may open "std.out" again; that nested open
        // is not reported.
        if (s_nesting == 0 || std::strcmp(path, "std.out") != 0) {
            s_nesting++;
            notify_path_changed(path);
            s_nesting--;
        }
    }
    return stream;
}

int ct_open(const char* path, int flags, int permission)
{
    int descriptor;
    if (flags & OPEN_CREATE) {
        descriptor = btk_open(path, flags, permission);
        // Given after the open, whether or not it succeeded, so the cache does not keep what it
        // knew before the file was created.
        notify_path_changed(path);
    } else {
        descriptor = btk_open(path, flags);
    }
    return descriptor;
}
