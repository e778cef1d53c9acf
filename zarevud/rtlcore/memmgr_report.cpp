// This module implements the memory manager's messages, its fatal stop and
// the process-wide mode flags that decide whether a consistency check ends
// the process.
#include <cstdarg>
#include <cstdlib>

#include "zarevud/rtlcore/btk_fatal.h"
#include "zarevud/rtlcore/internal/memmgr_impl.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

namespace {

int32_t s_run_mode = 0;
int32_t s_regression = 0;

} // namespace

void memmgr_message(const char* name, const char* format, ...)
{
    if (name != nullptr)
        btk_printf("%s: ", name);
    va_list args;
    va_start(args, format);
    btk_vprintf(format, args);
    va_end(args);
    btk_printf(" (MEMMGR_INFO)\n");
}

void memmgr_error_break()
{
    // A place for a debugger's breakpoint; the failure is the caller's result.
    __asm__ volatile("" ::: "memory");
}

void memmgr_fatal(const char* name, const char* text)
{
    btk_fatal(text, name, "zarevud/rtlcore/memmgr", __LINE__);
}

void memmgr_short_report(const char* name, const char* text)
{
    btk_printf("%s:  %s\n", name, text);
}

void memmgr_short_report_text(const char* text)
{
    btk_printf("%s", text);
}

void memmgr_fail(const char* name, const char* text)
{
    memmgr_short_report(name, text);
    memmgr_fatal(name, text);
}

[[noreturn]] void memmgr_exit_without_locks()
{
    btk_printf("Unable to initialize memory manager locks.  Exiting.\n");
    std::exit(1);
}

void debug_memory_not_released(uint32_t size, const void* address, const char* text)
{
    if (size > 0)
        memmgr_message("debug_memory_not_released", "%u bytes at %lx won't get released. %s", size,
                       static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)), text);
}

bool memmgr_run_mode_on()
{
    return s_run_mode != 0;
}

void memmgr_set_run_mode(int32_t on)
{
    s_run_mode = on != 0;
}

void memmgr_set_regression(int32_t on)
{
    s_regression = on != 0;
}

int32_t memmgr_get_run_mode()
{
    return s_run_mode;
}

int32_t memmgr_use_plain_getmem()
{
    return 0;
}

// Pool-manager answers of the table's flag entries.
int32_t poolmgr_flag_set(int32_t value)
{
    (void)value;
    return 0;
}

int32_t poolmgr_flag_get()
{
    return 0;
}

int32_t poolmgr_is_plain()
{
    return 0;
}

int32_t poolmgr_exit_notify()
{
    return 0;
}

int32_t poolmgr_interface_version()
{
    return 2;
}
