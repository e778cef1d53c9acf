// The traceback file: its name, header, exception line and every thread's
// stack through the stack walker.
#include "zarevud/baselib/srcsys/btktraceback.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/plat_guard.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_stack.h"
#include "platform/plat_sysinfo.h"
#include "platform/plat_thread.h"
#include "platform/plat_time.h"
#include "zarevud/baselib/btkstring.h"
#include "zarevud/baselib/srcsys/btkosfacade.h"
#include "zarevud/baselib/srcsys/btkprocenv.h"
#include "zarevud/baselib/srcsys/btkstackwalker.h"
#include "zarevud/rtlcore/btk_libsctx.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"

namespace {

// Writes one crash report per process: a header, the exception line and the call stack of the
// threads found. btkTraceback_Hook hands the log path and the calling thread's id to
// btkTraceback_Write, which passes a process-wide once gate, opens the file and writes the parts
// in order. btkWinTraceback then lists the thread ids and runs each one through a single stack
// walker and frame buffer. The file name comes from static settings that
// btkTraceback_SetProcessName changes and btkTraceback_FileName turns into a path on demand, so
// the settings have to be in place before the hook runs.
constexpr size_t PATH_SIZE = 4096;
constexpr size_t NAME_SIZE = 1024;
constexpr size_t FRAMES_PER_THREAD = 200;
constexpr uint32_t PAUSE_AFTER_THREAD_MS = 100;
constexpr const char* RULE = "-------------------------------------------------\n";
constexpr const char* THREAD_RULE = "=====================\n";
constexpr const char* FATAL_LINE = "Fatal error occured. Cannot continue with traceback mechanism...\n";

// The base stays plain "traceback" until btkTraceback_SetProcessName gets a non-null name.
char s_base_name[NAME_SIZE] = "traceback";
char s_file_name[PATH_SIZE];
// False means s_file_name is stale. build_file_name sets it, and btkTraceback_SetProcessName
// clears it to force a rebuild.
bool s_file_name_built = false;
int32_t s_time_stamp_option = 0;

struct ExceptionName {
    uint32_t code;
    const char* name;
};

// The codes are distinct, so the search in write_exception, which runs to the end of the table,
// finds at most one name.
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

// Joins directory, separator, base name and optional stamp. With directory "/tmp" and base
// "traceback_abc" the result is "/tmp/traceback_abc.log". If the current directory can't be read,
// the path becomes a bare relative name.
void build_file_name()
{
    char directory[PATH_SIZE];
    if (!btk_getcwd(directory, sizeof directory))
        directory[0] = '\0';
    // The variable is read at every build and its value is stored in the shared option, so it also
    // holds for later builds. Text that doesn't start with a number reads as 0 and turns the stamp
    // off.
    if (const char* option = btk_getenv("KVX_TRACELOG_OPT"))
        s_time_stamp_option = static_cast<int32_t>(std::strtol(option, nullptr, 10));
    // The stamp pattern gives 14 characters, which fit here with their terminator.
    char stamp[17] = "";
    if (s_time_stamp_option == 1) {
        std::tm fields{};
        // A result of 0 from strftime leaves the buffer's content unspecified, so the stamp is
        // emptied and the name is built without it.
        if (!plat_time_breakdown(btk_time(nullptr), false, &fields) ||
            btk_strftime(stamp, sizeof stamp, "%y_%m_%d_%H_%M", &fields) == 0)
            stamp[0] = '\0';
    }
    const size_t length = std::strlen(directory);
    // A root directory "/" already ends in a slash and gets no second one. An empty directory gets
    // none either, since a slash would move the file to the root.
    const char* separator = length > 0 && directory[length - 1] != '/' ? "/" : "";
    btk_snprintf(s_file_name, sizeof s_file_name, "%s%s%s%s%s.log", directory, separator, s_base_name,
                 stamp[0] ? "_" : "", stamp);
    s_file_name_built = true;
}

btkString build_timestamp()
{
    // This walker captures no stack. It exists only to read the executable's timestamp, so it is
    // made with no options.
    btkStackWalker walker(0, plat_process_id(), btkProcessCurrent());
    btkString text;
    btkFormatTime(walker.ExecutableTimestamp(), text, nullptr, false);
    return text;
}

void write_header(FILE* file)
{
    int64_t now = 0;
    btkGetCurrentTime(&now);
    btkString created;
    btkFormatTime(now, created, nullptr, false);
    const btkString built = build_timestamp();
    btk_fprintf(file, "%s", RULE);
    // Text() can be null, and a null must not reach %s, so an empty string stands in.
    btk_fprintf(file, "The trace creation timestamp is: %s\n", created.Text() ? created.Text() : "");
    btk_fprintf(file, "The executable build timestamp is: %s\n", built.Text() ? built.Text() : "");
    btk_fprintf(file,
                "The datecode is: %s\nThe qor machine type is: %s\nThe process ID is: %s\nThe traceback type is : "
                "%s\n",
                "NA", "NA", "NA", "CRASH");
    btk_fprintf(file, "%s", RULE);
}

void write_exception(FILE* file, const PlatExceptionPointers* pointers, uint32_t thread_id)
{
    // The heading and the stacks are still useful without an exception record, so this only writes
    // a note and the caller goes on to the threads.
    if (!pointers || !pointers->record) {
        btk_fprintf(file, "Exception information not proper...\n");
        return;
    }
    const uint32_t code = pointers->record->code;
    const char* name = nullptr;
    for (const ExceptionName& entry : s_exception_names) {
        if (entry.code == code)
            name = entry.name;
    }
    btk_fprintf(file, "Exception ");
    if (name)
        btk_fprintf(file, "%s", name);
    else
        btk_fprintf(file, "%08x (unknown)", code);
    // Code 0xC0000005 in thread 12 gives "Exception EXCEPTION_ACCESS_VIOLATION has occurred in the
    // thread 12."; an unlisted code 0x1234 prints as "00001234 (unknown)".
    btk_fprintf(file, " has occurred in the thread %d.\n", static_cast<int>(thread_id));
}

// Captures and writes one thread's stack under its heading.
void write_thread(FILE* output, btkStackWalker& walker, PrintStackToFILE& sink, btkStackFrame* frames,
                  size_t frame_count, const char* heading, uint32_t id, void* context)
{
    // The heading is used as the format string, so it must hold exactly one %d for the id.
    btk_fprintf(output, heading, static_cast<int>(id));
    btk_fprintf(output, "%s", THREAD_RULE);
    size_t kept = 0;
    // A failed capture costs only this thread's stack: a note takes its place and the caller's
    // loop continues.
    if (!walker.CaptureFrames(frames, frame_count, &kept, id, context))
        btk_fprintf(output, "btkWinTraceback: Couldn't capture the context of the thread ...\n");
    else
        walker.WriteFrames(&sink, frames, kept);
    // The pause follows failed captures too, so 20 threads add at least two seconds to the
    // traceback.
    plat_sleep(PAUSE_AFTER_THREAD_MS);
}

} // namespace

void btkTraceback_SetProcessName(const char* name, int32_t option)
{
    // Option 1 can only switch the stamp on here; no value passed to this function switches it
    // off.
    if (option == 1)
        s_time_stamp_option = 1;
    if (name)
        btk_snprintf(s_base_name, sizeof s_base_name, "traceback_%s", name);
    s_file_name_built = false;
}

const char* btkTraceback_FileName()
{
    if (!s_file_name_built)
        build_file_name();
    return s_file_name;
}

int32_t btkWinTraceback(PlatExceptionPointers* pointers, uint32_t thread_id, FILE* output, PlatHandle process,
                        size_t frames_per_thread)
{
    // The first call, without a buffer, only asks for the number of threads so that the id array
    // can be sized.
    const size_t listed = plat_process_threads(nullptr, 0);
    if (listed == 0) {
        btk_fprintf(output, "btkWinTraceback: Couldn't get the snapshot of the current process. Error: %i\n",
                    static_cast<int>(plat_get_last_error()));
        btk_fprintf(output, "%s", FATAL_LINE);
        return 0;
    }
    // Threads that start while the list is read are not in it.
    auto* ids = new uint32_t[listed];
    // The array is reused for each thread, so a stack has to be written before the next capture
    // overwrites it.
    auto* frames = new btkStackFrame[frames_per_thread > 0 ? frames_per_thread : 1];
    if (!ids || !frames) {
        delete[] ids;
        delete[] frames;
        btk_fprintf(output, "btkWinTraceback: Couldn't retrieve information about the first thread. Error: %i\n",
                    static_cast<int>(PLAT_ERROR_NOT_ENOUGH_MEMORY));
        btk_fprintf(output, "%s", FATAL_LINE);
        return 0;
    }
    // The number of threads can change between the two calls. The smaller count keeps the loop
    // inside the array and off entries that were not filled: with 8 listed and 10 reported now, 8
    // are visited.
    const size_t count = std::min(listed, plat_process_threads(ids, listed));
    PrintStackToFILE sink(output);
    btkStackWalker walker(BTK_WALK_ALL_OPTIONS, plat_process_id(), process);
    void* exception_context = pointers ? pointers->context : nullptr;
    bool excepting_written = false;
    bool first = true;
    for (size_t i = 0; i < count; i++) {
        const uint32_t id = ids[i];
        // A thread may have ended since the list was taken; its id is passed over.
        if (!plat_thread_exists(id))
            continue;
        // Moves the excepting thread to the front. With ids 10, 20, 30 and thread 30 excepting,
        // the output order is 30, 10, 20: the first pass writes 30 and then 10, and the last pass
        // skips 30 as already written. Without pointers the list order is kept.
        if (pointers && !excepting_written && id != thread_id) {
            if (!plat_thread_exists(thread_id))
                continue;
            write_thread(output, walker, sink, frames, frames_per_thread, "\nThread %d\n", thread_id,
                         exception_context);
            excepting_written = true;
        }
        if (id == thread_id && excepting_written)
            continue;
        // The exception's context describes the excepting thread alone, so other threads get null.
        void* context = id == thread_id ? exception_context : nullptr;
        if (id == thread_id)
            excepting_written = true;
        // The first thread written from the list itself is headed as the main thread. One moved to
        // the front doesn't use up that heading, so in the example above 10 still gets it.
        write_thread(output, walker, sink, frames, frames_per_thread, first ? "\nMain Thread %d\n" : "\nThread %d\n",
                     id, context);
        first = false;
    }
    delete[] ids;
    delete[] frames;
    return 1;
}

int32_t btkTraceback_Write(PlatExceptionPointers* pointers, const char* file_name, uint32_t thread_id)
{
    // Once this returns true, btk_process_once_end has to be reached on every path, because later
    // requests wait for the running one.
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
    // Stays 0 when no file could be opened. That attempt still uses up the process's one
    // traceback.
    int32_t result = 0;
    // Without a file there is nowhere to write: the traceback is dropped.
    if (FILE* file = file_name ? btk_fopen(file_name, "w") : nullptr) {
        write_header(file);
        write_exception(file, pointers, thread_id);
        result = btkWinTraceback(pointers, thread_id, file, btkProcessCurrent(), FRAMES_PER_THREAD);
        btk_fclose(file);
    }
    btk_process_once_end();
    return result;
}

void btkTraceback_Hook(void* exception_pointers)
{
    // The path is built here if nothing asked for it earlier, so it then reflects the current
    // directory at the time of the crash.
    btkTraceback_Write(static_cast<PlatExceptionPointers*>(exception_pointers), btkTraceback_FileName(),
                       plat_current_thread_id());
}
