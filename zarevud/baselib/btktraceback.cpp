// The traceback file: its name, header, exception line and stack lines.
#include "zarevud/baselib/btktraceback.h"

#include "platform/plat_guard.h"
#include "platform/plat_stack.h"
#include "zarevud/rtlcore/btk_libsctx.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Writes one crash report to a text file and works out that file's path. btkTraceback_Write claims
// the process-wide once, opens the path it is given, then passes the open file through the header,
// exception and stack writers in turn. The path is handled apart from the writing:
// btkTraceback_SetProcessName changes the base name and stamp option and marks the cached path
// stale, and btkTraceback_FileName rebuilds it when next asked. These settings live in file-level
// statics without a lock, so they have to be settled before several threads use them.
constexpr size_t PATH_SIZE = 4096;
constexpr size_t NAME_SIZE = 1024;
constexpr size_t FRAMES_PER_THREAD = 200;
constexpr const char* RULE = "-------------------------------------------------\n";
constexpr const char* DEFAULT_TIME_FORMAT = "%a %b %d %H:%M:%S %y";

char s_base_name[NAME_SIZE] = "traceback";
char s_file_name[PATH_SIZE];
// False means s_file_name is stale. build_file_name sets it, and every btkTraceback_SetProcessName
// call clears it.
bool s_file_name_built = false;
int32_t s_time_stamp_option = 0;

struct ExceptionName {
    uint32_t code;
    const char* name;
};

const ExceptionName s_exception_names[] = {
    {0x80000001, "EXCEPTION_GUARD_PAGE"},
    {0x80000002, "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {0x80000003, "EXCEPTION_BREAKPOINT"},
    {0x80000004, "EXCEPTION_SINGLE_STEP"},
    {0xC0000005, "EXCEPTION_ACCESS_VIOLATION"},
    {0xC0000006, "EXCEPTION_IN_PAGE_ERROR"},
    {0xC0000008, "EXCEPTION_INVALID_HANDLE"},
    {0xC000001D, "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {0xC0000025, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {0xC0000026, "EXCEPTION_INVALID_DISPOSITION"},
    {0xC000008C, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008D, "EXCEPTION_FLT_DENORMAL_OPERAND"},
    {0xC000008E, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {0xC000008F, "EXCEPTION_FLT_INEXACT_RESULT"},
    {0xC0000090, "EXCEPTION_FLT_INVALID_OPERATION"},
    {0xC0000091, "EXCEPTION_FLT_OVERFLOW"},
    {0xC0000092, "EXCEPTION_FLT_STACK_CHECK"},
    {0xC0000093, "EXCEPTION_FLT_UNDERFLOW"},
    {0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {0xC0000095, "EXCEPTION_INT_OVERFLOW"},
    {0xC0000096, "EXCEPTION_PRIV_INSTRUCTION"},
    {0xC00000FD, "EXCEPTION_STACK_OVERFLOW"},
};

// Local time in the default format; empty when it cannot be formatted.
void format_time(int64_t seconds, char* buffer, size_t size)
{
    buffer[0] = '\0';
    const std::time_t value = static_cast<std::time_t>(seconds);
    // localtime returns storage shared across the process, so the result is formatted at once and
    // not kept.
    const std::tm* broken = std::localtime(&value);
    if (!broken)
        return;
    const size_t length = btk_strftime(buffer, size, DEFAULT_TIME_FORMAT, broken);
    if (length == 0 || length >= size)
        buffer[0] = '\0';
}

void build_file_name()
{
    char directory[PATH_SIZE];
    // Without a current directory the path becomes a bare relative file name.
    if (!btk_getcwd(directory, sizeof directory))
        directory[0] = '\0';
    const char* option = btk_getenv("KVX_TRACELOG_OPT");
    // The variable replaces whatever option was set before, in both directions: "1" turns the
    // stamp on, while "0" or text that is not a number gives 0 and turns it off.
    if (option)
        s_time_stamp_option = static_cast<int32_t>(std::strtol(option, nullptr, 10));
    // The pattern yields 14 characters, such as 24_03_09_14_05, plus the terminator. An empty
    // stamp also drops the underscore before it.
    char stamp[17] = "";
    if (s_time_stamp_option == 1) {
        const std::time_t now = static_cast<std::time_t>(btk_time(nullptr));
        const std::tm* broken = std::localtime(&now);
        if (!broken || btk_strftime(stamp, sizeof stamp, "%y_%m_%d_%H_%M", broken) == 0)
            stamp[0] = '\0';
    }
    const size_t length = std::strlen(directory);
    // Adds a slash only where one is missing: "/tmp" gets one, while the root "/" and an empty
    // directory do not.
    const char* separator = length > 0 && directory[length - 1] != '/' ? "/" : "";
    btk_snprintf(s_file_name, sizeof s_file_name, "%s%s%s%s%s.log", directory, separator, s_base_name,
                 stamp[0] ? "_" : "", stamp);
    s_file_name_built = true;
}

void write_header(FILE* file)
{
    char now[1024];
    format_time(btk_time(nullptr), now, sizeof now);
    // The host keeps no link time in its executables.
    char built[1024];
    // Zero is formatted as a time like any other, so this line shows the epoch in local time, in
    // UTC "Thu Jan 01 00:00:00 70".
    format_time(0, built, sizeof built);
    btk_fprintf(file, "%s", RULE);
    btk_fprintf(file, "The trace creation timestamp is: %s\n", now);
    btk_fprintf(file, "The executable build timestamp is: %s\n", built);
    btk_fprintf(file,
                "The datecode is: %s\nThe qor machine type is: %s\nThe process ID is: %s\nThe traceback type is : "
                "%s\n",
                "NA", "NA", "NA", "CRASH");
    btk_fprintf(file, "%s", RULE);
}

void write_exception(FILE* file, const PlatExceptionPointers* pointers, uint32_t thread_id)
{
    // With no record there is no code to name. The caller still goes on to write the stack after
    // this line.
    if (!pointers || !pointers->record) {
        btk_fprintf(file, "Exception information not proper...\n");
        return;
    }
    const uint32_t code = pointers->record->code;
    const char* name = nullptr;
    // The codes in the table are distinct, so running on after a match cannot change the name.
    // 0xC0000005 prints as EXCEPTION_ACCESS_VIOLATION; a code outside the table, such as
    // 0xE0000001, prints as "e0000001 (unknown)".
    for (const ExceptionName& entry : s_exception_names) {
        if (entry.code == code)
            name = entry.name;
    }
    btk_fprintf(file, "Exception ");
    if (name)
        btk_fprintf(file, "%s", name);
    else
        btk_fprintf(file, "%08x (unknown)", code);
    btk_fprintf(file, " has occurred in the thread %d.\n", static_cast<int>(thread_id));
}

// One line per frame: address, function, source and line (the host's
// symbol tables carry no lines), module and its base, and four parameters
// that a walk over return addresses cannot recover.
int32_t write_stack(FILE* file, const PlatExceptionPointers* pointers, uint32_t thread_id)
{
    void* frames[FRAMES_PER_THREAD];
    // A null context is passed on when there are no exception pointers. The array bounds the walk
    // to 200 frames.
    const size_t count = plat_stack_capture(pointers ? pointers->context : nullptr, frames, FRAMES_PER_THREAD);
    btk_fprintf(file, "\nMain Thread %d\n", static_cast<int>(thread_id));
    btk_fprintf(file, "=====================\n");
    if (count == 0) {
        btk_fprintf(file, "btkWinTraceback: Couldn't capture the context of the thread ...\n");
        return 0;
    }
    for (size_t i = 0; i < count; i++) {
        PlatStackSymbol symbol{};
        // An address without a symbol gets an error line and the walk goes on, so one unknown
        // frame does not cost the rest, and the result is still 1.
        if (!plat_stack_symbol(frames[i], &symbol)) {
            btk_fprintf(file, "ERROR: %s, GetLastError: %d (Address: %p)\n", "Module information could not be found",
                        0, frames[i]);
            continue;
        }
        const char* module = symbol.module_path && *symbol.module_path ? symbol.module_path : "NULL";
        // Keeps the part after the last slash: "/usr/lib/libc.so.6" is listed as "libc.so.6".
        if (const char* slash = std::strrchr(module, '/'))
            module = slash + 1;
        btk_fprintf(file, "0x%p\t%s (%s:%d) (%s:0x%p) ( 0x%x, 0x%x, 0x%x, 0x%x ) \n", frames[i],
                    symbol.function_name ? symbol.function_name : "NULL", "NULL", 0, module, symbol.module_base, 0u,
                    0u, 0u, 0u);
    }
    // FIXME: the stacks of the process's other threads are not walked yet;
    // the host's walker reaches only the calling thread.
    return 1;
}

} // namespace

void btkTraceback_SetProcessName(const char* name, int32_t option)
{
    if (option == 1)
        s_time_stamp_option = 1;
    // A null name keeps the current base name, so a caller can change the option alone.
    if (name)
        btk_snprintf(s_base_name, sizeof s_base_name, "traceback_%s", name);
    s_file_name_built = false;
}

const char* btkTraceback_FileName()
{
    if (!s_file_name_built)
        build_file_name();
    // The pointer refers to the static buffer, whose contents change at the next rebuild; copy the
    // text to keep it longer.
    return s_file_name;
}

int32_t btkTraceback_Write(PlatExceptionPointers* pointers, const char* path, uint32_t thread_id, const char*,
                           const char*, const char*, const char*)
{
    // Losing the claim means a note on standard output and 0, without touching the file, so a
    // second crashing thread cannot overwrite the first report.
    if (!btk_process_once_begin(false)) {
        if (pointers && pointers->record)
            btk_printf("Traceback generation for thread %d with exception code %d was skipped. Traceback was "
                       "already created by another thread\n",
                       static_cast<int>(thread_id), static_cast<int>(pointers->record->code));
        else
            btk_printf("Traceback generation for thread %d was skipped. Traceback was already created by another "
                       "thread\n",
                       static_cast<int>(thread_id));
        return 0;
    }
    int32_t result = 0;
    // Without a file there is nowhere to write: the traceback is dropped.
    if (FILE* file = btk_fopen(path, "w")) {
        write_header(file);
        write_exception(file, pointers, thread_id);
        result = write_stack(file, pointers, thread_id);
        btk_fclose(file);
    }
    // Reached whether or not the file opened, so each successful begin is matched by an end. When
    // the open failed, result is still 0.
    btk_process_once_end();
    return result;
}
