// This module implements crash guards as signal guards: a per-thread chain
// of jump buffers, and process-wide handlers for the synchronous fault
// signals that jump to the innermost guard. A fault outside every guard
// gets the action that was there before, so the process ends the way it
// would have without this module (and sanitizers still report).
#include "platform/plat_guard.h"

#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

struct GuardFrame {
    sigjmp_buf jump;
    GuardFrame* outer;
    PlatExceptionInfo exception;
    PlatExceptionFilterFn* filter; // null: takes every exception
    void* filter_data;
};

thread_local GuardFrame* s_innermost = nullptr;

// The calling thread's stack, when plat_guard_prepare_thread recorded it: a
// fault just below its low end (the guard pages) is an overflow.
thread_local char* s_stack_low = nullptr;
// Filters run on the alternate stack and may do real work there (the
// traceback writer reads symbol files), so it is larger than the few pages
// the signal alone needs; an alternate stack a runtime set up smaller (the
// address sanitizer's is) is replaced before a filtered guard runs.
constexpr size_t ALT_STACK_SIZE = 256 * 1024;
constexpr size_t GUARD_REACH = 1024 * 1024;

// Owns the thread's alternate stack; switched off and unmapped at thread end.
struct AltStack {
    void* memory = nullptr;
    ~AltStack()
    {
        if (!memory)
            return;
        stack_t off = {};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(memory, ALT_STACK_SIZE);
    }
};
thread_local AltStack s_alt_stack;

bool is_stack_overflow(const void* address)
{
    if (!s_stack_low)
        return false;
    // Compared as numbers: the faulting address may be null or outside any
    // object, where pointer arithmetic is undefined.
    const auto a = reinterpret_cast<uintptr_t>(address);
    const auto low = reinterpret_cast<uintptr_t>(s_stack_low);
    return a < low + 4096 && a + GUARD_REACH >= low;
}

const int s_fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int FAULT_SIGNAL_COUNT = sizeof s_fault_signals / sizeof s_fault_signals[0];
struct sigaction s_previous_actions[FAULT_SIGNAL_COUNT];
pthread_once_t s_install_once = PTHREAD_ONCE_INIT;

uint32_t exception_code(int signal_number, int signal_code)
{
    switch (signal_number) {
    case SIGSEGV:
        return PLAT_EXCEPTION_ACCESS_VIOLATION;
    case SIGBUS:
        return signal_code == BUS_ADRALN ? PLAT_EXCEPTION_DATATYPE_MISALIGNMENT : PLAT_EXCEPTION_IN_PAGE_ERROR;
    case SIGILL:
        return signal_code == ILL_PRVOPC || signal_code == ILL_PRVREG ? PLAT_EXCEPTION_PRIV_INSTRUCTION
                                                                      : PLAT_EXCEPTION_ILLEGAL_INSTRUCTION;
    default: // SIGFPE
        switch (signal_code) {
        case FPE_INTDIV:
            return PLAT_EXCEPTION_INT_DIVIDE_BY_ZERO;
        case FPE_INTOVF:
            return PLAT_EXCEPTION_INT_OVERFLOW;
        case FPE_FLTDIV:
            return PLAT_EXCEPTION_FLT_DIVIDE_BY_ZERO;
        case FPE_FLTOVF:
            return PLAT_EXCEPTION_FLT_OVERFLOW;
        case FPE_FLTUND:
            return PLAT_EXCEPTION_FLT_UNDERFLOW;
        case FPE_FLTRES:
            return PLAT_EXCEPTION_FLT_INEXACT_RESULT;
        default:
            return PLAT_EXCEPTION_FLT_INVALID_OPERATION;
        }
    }
}

void restore_previous_action(int signal_number)
{
    for (int i = 0; i < FAULT_SIGNAL_COUNT; i++) {
        if (s_fault_signals[i] == signal_number)
            sigaction(signal_number, &s_previous_actions[i], nullptr);
    }
}

// The innermost guard whose filter takes the exception, or null. While a
// filter runs, the guards inside it and its own are left, so that an
// exception in the filter reaches only the guards outside.
GuardFrame* find_taking_guard(const PlatExceptionInfo& exception, void* context)
{
    GuardFrame* const innermost = s_innermost;
    for (GuardFrame* frame = innermost; frame; frame = frame->outer) {
        if (!frame->filter)
            return frame;
        s_innermost = frame->outer;
        PlatExceptionInfo record = exception;
        PlatExceptionPointers pointers{&record, context};
        const int taken = frame->filter(&pointers, frame->filter_data);
        s_innermost = innermost;
        if (taken)
            return frame;
    }
    return nullptr;
}

[[noreturn]] void jump_to_guard(GuardFrame* frame, const PlatExceptionInfo& exception)
{
    frame->exception = exception;
    siglongjmp(frame->jump, 1);
}

void on_fault(int signal_number, siginfo_t* signal_info, void* context)
{
    // A runtime that wraps signal handlers (the thread sanitizer's does) may
    // run this one with every signal blocked; a fault inside a filter would
    // then end the process instead of reaching the guards outside.
    sigset_t faults;
    sigemptyset(&faults);
    for (const int fault_signal : s_fault_signals)
        sigaddset(&faults, fault_signal);
    pthread_sigmask(SIG_UNBLOCK, &faults, nullptr);
    const uint32_t code = signal_number == SIGSEGV && is_stack_overflow(signal_info->si_addr)
                              ? PLAT_EXCEPTION_STACK_OVERFLOW
                              : exception_code(signal_number, signal_info->si_code);
    const PlatExceptionInfo exception{code, PLAT_EXCEPTION_FLAG_NONCONTINUABLE, signal_info->si_addr};
    GuardFrame* frame = find_taking_guard(exception, context);
    if (!frame) {
        // Returning re-runs the faulting instruction under the old action.
        restore_previous_action(signal_number);
        return;
    }
    jump_to_guard(frame, exception);
}

void install_handlers()
{
    struct sigaction action = {};
    action.sa_sigaction = on_fault;
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < FAULT_SIGNAL_COUNT; i++)
        sigaction(s_fault_signals[i], &action, &s_previous_actions[i]);
}

// Gives the calling thread this module's alternate stack unless it has one
// already or one at least as large is in place; false when it could not.
bool ensure_alt_stack()
{
    if (s_alt_stack.memory)
        return true;
    stack_t current = {};
    if (sigaltstack(nullptr, &current) != 0)
        return false;
    if (current.ss_flags & SS_ONSTACK)
        return true; // running on it: it cannot be swapped now
    if (!(current.ss_flags & SS_DISABLE) && current.ss_size >= ALT_STACK_SIZE)
        return true;
    void* memory = mmap(nullptr, ALT_STACK_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return false;
    stack_t stack = {};
    stack.ss_sp = memory;
    stack.ss_size = ALT_STACK_SIZE;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, ALT_STACK_SIZE);
        return false;
    }
    s_alt_stack.memory = memory;
    return true;
}

} // namespace

uint32_t plat_guard_run(PlatGuardedFn* function, void* data, PlatExceptionInfo* info)
{
    return plat_guard_run_filtered(function, data, nullptr, nullptr, info);
}

uint32_t plat_guard_run_filtered(PlatGuardedFn* function, void* data, PlatExceptionFilterFn* filter,
                                 void* filter_data, PlatExceptionInfo* info)
{
    pthread_once(&s_install_once, install_handlers);
    if (filter)
        ensure_alt_stack();
    GuardFrame frame;
    frame.outer = s_innermost;
    frame.exception = PlatExceptionInfo{0, 0, nullptr};
    frame.filter = filter;
    frame.filter_data = filter_data;
    // The mask is saved so that the jump out of a handler unblocks the
    // signal again.
    if (sigsetjmp(frame.jump, 1) == 0) {
        s_innermost = &frame;
        function(data);
    }
    s_innermost = frame.outer;
    if (info)
        *info = frame.exception;
    return frame.exception.code;
}

bool plat_guard_prepare_thread()
{
    if (!ensure_alt_stack())
        return false;
    if (s_stack_low)
        return true;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void* low = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attributes, &low, &size) == 0)
            s_stack_low = static_cast<char*>(low);
        pthread_attr_destroy(&attributes);
    }
    return true;
}

void plat_offer_exception(uint32_t code, uint32_t flags)
{
    const PlatExceptionInfo exception{code, flags, nullptr};
    if (GuardFrame* frame = find_taking_guard(exception, nullptr))
        jump_to_guard(frame, exception);
}

void plat_raise_exception(uint32_t code, uint32_t flags)
{
    plat_offer_exception(code, flags);
    std::abort();
}
