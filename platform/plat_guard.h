// Crash guards: run a function so that a synchronous fault inside it
// (invalid access, bus error, arithmetic fault, illegal instruction) or a
// raised exception returns to the guard with a Windows exception code
// instead of ending the process. Guards nest per thread; the innermost
// catches. A fault skips the destructors of the frames it leaves, so
// guarded code keeps no resources that need them. Thread-safe.
#pragma once

#include <cstdint>

// Windows exception codes the guards report.
constexpr uint32_t PLAT_EXCEPTION_DATATYPE_MISALIGNMENT = 0x80000002;
constexpr uint32_t PLAT_EXCEPTION_ACCESS_VIOLATION = 0xC0000005;
constexpr uint32_t PLAT_EXCEPTION_IN_PAGE_ERROR = 0xC0000006;
constexpr uint32_t PLAT_EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001D;
constexpr uint32_t PLAT_EXCEPTION_NONCONTINUABLE = 0xC0000025;
constexpr uint32_t PLAT_EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008E;
constexpr uint32_t PLAT_EXCEPTION_FLT_INEXACT_RESULT = 0xC000008F;
constexpr uint32_t PLAT_EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090;
constexpr uint32_t PLAT_EXCEPTION_FLT_OVERFLOW = 0xC0000091;
constexpr uint32_t PLAT_EXCEPTION_FLT_UNDERFLOW = 0xC0000093;
constexpr uint32_t PLAT_EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094;
constexpr uint32_t PLAT_EXCEPTION_INT_OVERFLOW = 0xC0000095;
constexpr uint32_t PLAT_EXCEPTION_PRIV_INSTRUCTION = 0xC0000096;
constexpr uint32_t PLAT_EXCEPTION_STACK_OVERFLOW = 0xC00000FD;

// Exception flag: the exception cannot be continued.
constexpr uint32_t PLAT_EXCEPTION_FLAG_NONCONTINUABLE = 0x1;

struct PlatExceptionInfo {
    uint32_t code;  // one of the codes above, or the code given to plat_raise_exception
    uint32_t flags; // PLAT_EXCEPTION_FLAG_* (faults are non-continuable)
    void* address;  // the faulting data address of an access fault, else the instruction's; null when raised
};

using PlatGuardedFn = void(void* data);

// What a filter sees of an exception: its details and the machine context
// of the faulting thread at the fault (the host's signal context; null for
// a raised exception).
struct PlatExceptionPointers {
    PlatExceptionInfo* record;
    void* context;
};
// A guard's filter, run at the point of the exception on the faulting
// thread's own stack, before anything is unwound: non-zero lets its guard
// take the exception, 0 passes it on to the next guard out. An exception
// inside a filter goes to the guards outside the filter's own.
using PlatExceptionFilterFn = int(PlatExceptionPointers* pointers, void* filter_data);

// Runs function(data) under a guard. Returns 0 when it returned normally,
// else the exception code, with the details stored through info (may be
// null).
[[nodiscard]] uint32_t plat_guard_run(PlatGuardedFn* function, void* data, PlatExceptionInfo* info);
// The same with a filter that decides, at the exception, whether this guard
// takes it (a filter that passes it on leaves this guard running nothing).
[[nodiscard]] uint32_t plat_guard_run_filtered(PlatGuardedFn* function, void* data, PlatExceptionFilterFn* filter,
                                               void* filter_data, PlatExceptionInfo* info);

// Prepares the calling thread for stack overflows: gives it an alternate
// signal stack (kept until the thread ends), so that a fault on its exhausted
// stack still reaches the guards, and records its stack's bounds, so that
// such a fault is reported as PLAT_EXCEPTION_STACK_OVERFLOW. False when the
// stack cannot be had; calling it again does nothing.
bool plat_guard_prepare_thread();

// Raises a software exception. Inside a guard the innermost guard returns
// code; outside any guard the process ends abnormally (SIGABRT).
[[noreturn]] void plat_raise_exception(uint32_t code, uint32_t flags);
// The same, except that it returns when no guard takes the exception, so
// that the caller can end the process its own way.
void plat_offer_exception(uint32_t code, uint32_t flags);
