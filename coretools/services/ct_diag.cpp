// This module implements the run mode and the diagnostic reports. Only the
// informational notes print in the product; the other reports are behind
// switches that stay off unless a test or a developer turns them on.
#include "coretools/services/ct_diag.h"

#include "coretools/services/ct_console.h"
#include "coretools/services/ct_printf.h"
#include "platform/plat_sync.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"

#include <cstdarg>
#include <cstring>

namespace {

// Texts are compared and remembered up to this many characters.
constexpr size_t REPEAT_LENGTH = 260;
constexpr size_t TEXT_BUFFER = 260;

int32_t s_run_mode = RUN_MODE_NORMAL;
int32_t s_err_crash_enabled = 0;
int32_t s_err_crash_suppressed = 0;
int32_t s_fatal_output = 0;
// Works independently of s_fatal_output: with this on and the output off, a fatal error aborts
// without printing.
int32_t s_fatal_abort = 0;
dbg_fatal_decision_fn* s_fatal_decision = nullptr;
// print_framed tests the first byte, so an empty text means that no file is set.
char s_fatal_file[1024];

// The last text a report printed, so that a repeat stays quiet.
struct RepeatMemory {
    char text[REPEAT_LENGTH]; // at most 259 characters
};
// The two kinds of note have separate memories, so an order-debug note between two equal
// informational ones does not make the second print again.
RepeatMemory s_last_info;
RepeatMemory s_last_order_debug;

bool is_regression_mode(int32_t mode)
{
    return mode == 9029 || mode == 9129 || mode == 9229 || mode == 9329;
}

// Formats through the core printf into buffer (size bytes) or, when the
// text does not fit, into a block of its own that the caller frees; the
// text either way.
char* format_text(char* buffer, size_t size, const char* format, va_list args)
{
    // The text is formatted before its length is known, so the choice between buffer and a block
    // of its own comes afterwards.
    const char* text = ct_vsprintf(nullptr, format, args);
    if (!text)
        text = "";
    const size_t length = std::strlen(text);
    // With a size of 260, a text of 259 characters still fits buffer with its terminator; one of
    // 260 characters gets a block of 261 bytes.
    char* out = length < size ? buffer : static_cast<char*>(getmem(length + 1));
    // When getmem fails the text is dropped and buffer comes back empty, so the callers need no
    // test for null.
    if (!out) {
        buffer[0] = '\0';
        return buffer;
    }
    std::memcpy(out, text, length + 1);
    return out;
}

// Strips trailing line ends because print_note adds its own. Texts that differ just in their line
// ends therefore count as repeats: "a\r\n" and "a" are the same note.
void cut_line_ends(char* text)
{
    size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        text[--length] = '\0';
}

// The informational and developer notes share their form.
void print_note(RepeatMemory& memory, const char* name, const char* label, const char* format, va_list args)
{
    // Without a format the note is name and label alone. It neither consults nor updates the
    // repeat memory, and without a name as well nothing prints.
    if (!format) {
        if (name)
            ct_printf("%s:  (%s)\n", name, label);
        return;
    }
    char buffer[TEXT_BUFFER];
    char* text = format_text(buffer, sizeof buffer, format, args);
    cut_line_ends(text);
    // The name is not part of the comparison, so the same text under another name stays quiet. The
    // memory starts empty, so an empty first text prints nothing either.
    if (std::strncmp(text, memory.text, REPEAT_LENGTH) != 0) {
        if (name)
            ct_printf("%s:  %s (%s)\n", name, text, label);
        else
            ct_printf("%s\n", text);
        // strncpy writes no terminator when the text has 259 or more characters, hence the last
        // byte set by hand.
        std::strncpy(memory.text, text, REPEAT_LENGTH - 1);
        memory.text[REPEAT_LENGTH - 1] = '\0';
    }
    if (text != buffer)
        freemem(text);
}

// The framed printer's lock: recursive, made on first use.
PlatCriticalSection* printer_lock()
{
    // The initialiser of a local static runs once even when several threads arrive together, so no
    // thread can enter the section before it is initialised.
    static PlatCriticalSection* lock = [] {
        static PlatCriticalSection section;
        plat_critical_section_init(&section);
        return &section;
    }();
    return lock;
}

// Per thread, because the recursive lock holds off other threads but lets its owner in again; this
// flag stops that second entry.
thread_local bool s_in_framed_printer = false;

// Writes one framed report; re-entry from inside the printer is dropped.
void print_framed(const char* header, const char* name, const char* format, va_list args)
{
    PlatCriticalSection* lock = printer_lock();
    plat_critical_section_enter(lock);
    if (!s_in_framed_printer) {
        s_in_framed_printer = true;
        // The file is opened and closed within one report, so the text is written out before
        // dbg_fatal_error_msg goes on to abort. A file that cannot be opened falls back to
        // standard error.
        FILE* file = s_fatal_file[0] ? btk_fopen(s_fatal_file, "a") : nullptr;
        FILE* stream = file ? file : btk_get_stderr();
        char buffer[TEXT_BUFFER];
        char* text = format_text(buffer, sizeof buffer, format, args);
        console_fprintf(stream, header, name);
        console_fprintf(stream, "%s\n", text);
        if (text != buffer)
            freemem(text);
        if (file)
            btk_fclose(file);
        s_in_framed_printer = false;
    }
    plat_critical_section_leave(lock);
}

} // namespace

int32_t get_run_mode()
{
    return s_run_mode;
}

int32_t run_mode_is(int32_t code)
{
    return s_run_mode == code ? 1 : 0;
}

int32_t is_normal_run_mode()
{
    return s_run_mode == RUN_MODE_NORMAL ? 1 : 0;
}

int32_t is_regression_run_mode()
{
    return is_regression_mode(s_run_mode) ? 1 : 0;
}

int32_t can_change_run_mode(int32_t mode)
{
    // Restricted is just the step from a regression mode to a single-step mode: 9029 to 1111 needs
    // the permission, while 9029 to 0 and 0 to 1111 pass.
    if (!is_regression_mode(s_run_mode) || (mode != RUN_MODE_SINGLE_STEP && mode != RUN_MODE_SINGLE_STEP_2))
        return 1;
    const char* allow = btk_getenv("ALLOW_SINGLE_STEP");
    if (allow && btk_strcasecmp(allow, "YES") == 0)
        return 1;
    dbg_err_crash("can_change_run_mode", "Cannot change to single step mode in regression run mode\n"
                                         "unless environment variable ALLOW_SINGLE_STEP is set to YES\n");
    return 0;
}

int32_t set_run_mode(int32_t mode)
{
    // Returned whether or not the change went through; a caller that must know the outcome has to
    // ask get_run_mode.
    const int32_t previous = s_run_mode;
    if (can_change_run_mode(mode)) {
        s_run_mode = mode;
        // The memory manager gets two yes/no values: mode 1111 gives 1 and 0, mode 9129 gives 1
        // and 1, mode 0 gives 0 and 0.
        memmgr_set_run_mode(mode != RUN_MODE_NORMAL ? 1 : 0);
        memmgr_set_regression(is_regression_mode(mode) ? 1 : 0);
    }
    return previous;
}

int32_t dbg_err_crash(const char* name, const char* format, ...)
{
    if (!s_err_crash_enabled || s_err_crash_suppressed)
        return 0;
    va_list args;
    va_start(args, format);
    print_framed("\n*** E-LEVEL ERROR in %s : ***\n\t", name ? name : "", format ? format : "", args);
    va_end(args);
    return 0;
}

int32_t dbg_err_crash_is_enabled()
{
    return s_err_crash_enabled;
}

int32_t dbg_err_crash_is_suppressed()
{
    return s_err_crash_suppressed;
}

int32_t dbg_order_debug_msg(const char* name, const char* format, ...)
{
    // Looks at the enable switch but not at the suppress switch, so suppressing the error reports
    // leaves these notes on.
    if (!s_err_crash_enabled)
        return 0;
    va_list args;
    va_start(args, format);
    print_note(s_last_order_debug, name, "ORDER_DEBUG", format, args);
    va_end(args);
    return 0;
}

int32_t dbg_info_msg(const char* name, const char* format, ...)
{
    if (s_run_mode == RUN_MODE_NORMAL)
        return 0;
    va_list args;
    va_start(args, format);
    print_note(s_last_info, name, "INFO MESSAGE", format, args);
    va_end(args);
    // Tells that notes are on in this run mode, not that this one was printed: a quiet repeat
    // returns 1 as well.
    return 1;
}

void dbg_fatal_error_msg(const char* name, const char* format, ...)
{
    if (s_fatal_output) {
        va_list args;
        va_start(args, format);
        print_framed("\n*** FATAL ERROR in %s : ***\n\t", name ? name : "", format ? format : "", args);
        va_end(args);
    }
    // Without a hook the abort switch alone decides. The hook gets name as the caller passed it,
    // without the replacement of null made for printing above.
    if (s_fatal_abort && (!s_fatal_decision || s_fatal_decision(name) != 0))
        dbg_fatal_abort();
}

void dbg_err_crash_enable(int32_t on)
{
    s_err_crash_enabled = on;
}

void dbg_err_crash_suppress(int32_t on)
{
    s_err_crash_suppressed = on;
}

void dbg_fatal_set_output(int32_t on)
{
    s_fatal_output = on;
}

void dbg_fatal_set_abort(int32_t on)
{
    s_fatal_abort = on;
}

void dbg_fatal_set_decision_hook(dbg_fatal_decision_fn* hook)
{
    s_fatal_decision = hook;
}

void dbg_fatal_set_message_file(const char* path)
{
    s_fatal_file[0] = '\0';
    if (path) {
        // The path is copied, so the caller's text need not outlive the call; anything beyond 1023
        // characters is cut.
        std::strncpy(s_fatal_file, path, sizeof s_fatal_file - 1);
        s_fatal_file[sizeof s_fatal_file - 1] = '\0';
    }
}
