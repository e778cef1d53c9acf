// This module walks stacks with the compiler's unwinder over the images'
// unwind tables, names addresses with the dynamic linker's tables, and
// reads memory through the kernel's cross-process copy, which reports a bad
// address instead of faulting. A thread other than the caller is walked by
// signalling it: its handler walks its own stack into a request record that
// lives as long as the process, while the asking thread waits.
#include "platform/plat_stack.h"

#include "platform/plat_lasterror.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

namespace {

constexpr size_t MAX_WALK = 256;
// The unwinder's levels: the walker's own levels come first and are left
// out, so that a full walk of MAX_WALK levels still fits.
constexpr size_t MAX_RAW = MAX_WALK + 32;
constexpr int THREAD_ANSWER_MS = 1000;

struct RawFrame {
    uintptr_t ip;
    uintptr_t cfa;
};

struct RawWalk {
    RawFrame frames[MAX_RAW];
    size_t count;
};

_Unwind_Reason_Code collect(struct _Unwind_Context* unwind, void* data)
{
    auto* walk = static_cast<RawWalk*>(data);
    if (walk->count == MAX_RAW)
        return _URC_END_OF_STACK;
    int before_instruction = 0;
    const uintptr_t ip = _Unwind_GetIPInfo(unwind, &before_instruction);
    if (ip == 0)
        return _URC_END_OF_STACK;
    walk->frames[walk->count++] = RawFrame{ip, _Unwind_GetCFA(unwind)};
    return _URC_NO_REASON;
}

void read_params(uintptr_t cfa, uint64_t (&params)[4])
{
    size_t read = 0;
    if (cfa != 0)
        plat_read_memory(reinterpret_cast<const void*>(cfa), params, sizeof params, &read);
    // A partial read keeps the words it got whole.
    for (size_t i = read / sizeof(uint64_t); i < 4; i++)
        params[i] = 0;
}

void fill_frames(const RawWalk& walk, size_t first, PlatStackFrame* frames, size_t capacity, size_t* count)
{
    size_t kept = 0;
    for (size_t i = first; i < walk.count && kept < capacity; i++, kept++) {
        PlatStackFrame& frame = frames[kept];
        frame.address = reinterpret_cast<const void*>(walk.frames[i].ip);
        frame.return_address = i + 1 < walk.count ? reinterpret_cast<const void*>(walk.frames[i + 1].ip) : nullptr;
        frame.frame_address = walk.frames[i].cfa;
        read_params(walk.frames[i].cfa, frame.params);
    }
    *count = kept;
}

// Walks the calling thread and keeps the levels from the first whose
// address is start (else from the first whose address is fallback, else
// all). Safe in a signal handler once the unwinder has run once.
__attribute__((noinline)) size_t walk_from(uintptr_t start, uintptr_t fallback, PlatStackFrame* frames,
                                           size_t capacity)
{
    RawWalk walk;
    walk.count = 0;
    _Unwind_Backtrace(collect, &walk);
    size_t first = walk.count;
    for (size_t i = 0; i < walk.count && first == walk.count; i++) {
        if (start && walk.frames[i].ip == start)
            first = i;
    }
    for (size_t i = 0; i < walk.count && first == walk.count; i++) {
        if (walk.frames[i].ip == fallback)
            first = i;
    }
    if (first == walk.count)
        first = 0;
    size_t count = 0;
    fill_frames(walk, first, frames, capacity, &count);
    return count;
}

uint32_t current_thread_id()
{
    return static_cast<uint32_t>(syscall(SYS_gettid));
}

// ---- walks of other threads ----

struct ThreadWalkRequest {
    std::atomic<uint32_t> target{0}; // the thread asked; 0 when no walk is wanted
    std::atomic<uint64_t> sequence{0};
    std::atomic<uint64_t> answered{0}; // the sequence number of the last walk done
    std::atomic<uintptr_t> start{0};
    std::atomic<size_t> count{0};
    PlatStackFrame frames[MAX_WALK];
};

ThreadWalkRequest s_request;
pthread_mutex_t s_request_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_once_t s_install_once = PTHREAD_ONCE_INIT;
int s_walk_signal = 0;
// A handler that claimed a walk and did not finish may still write into the
// record, so no walk of another thread is started after that.
bool s_unanswered = false;

void on_walk_signal(int, siginfo_t* info, void* context)
{
    const int saved_errno = errno;
    // Claiming the request lets one handler answer it, however many signals
    // reach the thread.
    uint32_t expected = current_thread_id();
    if (info->si_code == SI_TKILL && info->si_pid == getpid() &&
        s_request.target.compare_exchange_strong(expected, 0)) {
        const uint64_t sequence = s_request.sequence.load();
        const uintptr_t start = s_request.start.load();
        const auto here = reinterpret_cast<uintptr_t>(plat_context_instruction(context));
        s_request.count.store(walk_from(start ? start : here, here, s_request.frames, MAX_WALK));
        s_request.answered.store(sequence);
    }
    errno = saved_errno;
}

void install_walk_handler()
{
    // The first walk sets up the unwinder's caches outside any handler.
    PlatStackFrame frame;
    walk_from(0, 0, &frame, 1);
    s_walk_signal = SIGRTMAX - 3;
    struct sigaction action = {};
    action.sa_sigaction = on_walk_signal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (sigaction(s_walk_signal, &action, nullptr) != 0)
        s_walk_signal = 0;
}

bool wait_for_answer(uint64_t sequence)
{
    const timespec pause{0, 1000000};
    for (int waited = 0; waited < THREAD_ANSWER_MS; waited++) {
        if (s_request.answered.load() == sequence)
            return true;
        nanosleep(&pause, nullptr);
    }
    return s_request.answered.load() == sequence;
}

} // namespace

const void* plat_context_instruction(void* context)
{
    if (!context)
        return nullptr;
#if defined(__x86_64__)
    return reinterpret_cast<const void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<const void*>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#else
    return nullptr;
#endif
}

__attribute__((noinline)) void plat_capture_registers(PlatRegisters* registers)
{
    if (!registers)
        return;
    registers->instruction = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    // This function's canonical frame address is the caller's stack
    // pointer at the call, which is what a walk records for the caller.
    registers->stack = reinterpret_cast<uintptr_t>(__builtin_dwarf_cfa());
    // The caller's frame pointer is the one this function's frame saved.
    registers->frame = *static_cast<const uintptr_t*>(__builtin_frame_address(0));
}

bool plat_context_registers(void* context, PlatRegisters* registers)
{
    if (!context || !registers)
        return false;
#if defined(__x86_64__)
    const auto& gregs = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
    registers->instruction = static_cast<uintptr_t>(gregs[REG_RIP]);
    registers->stack = static_cast<uintptr_t>(gregs[REG_RSP]);
    registers->frame = static_cast<uintptr_t>(gregs[REG_RBP]);
#elif defined(__aarch64__)
    const auto& machine = static_cast<ucontext_t*>(context)->uc_mcontext;
    registers->instruction = static_cast<uintptr_t>(machine.pc);
    registers->stack = static_cast<uintptr_t>(machine.sp);
    registers->frame = static_cast<uintptr_t>(machine.regs[29]);
#else
    return false;
#endif
    return true;
}

size_t plat_stack_walk_registers(const PlatRegisters* registers, PlatStackFrame* frames, size_t capacity)
{
    if (!registers || !frames || capacity == 0)
        return 0;
    RawWalk walk;
    walk.count = 0;
    _Unwind_Backtrace(collect, &walk);
    // A level's recorded address is its stack pointer at its call. Levels
    // below the registers' stack pointer are this walk's own (or a signal
    // handler's); of the others, the one at the instruction is the faulting
    // level of a fault's context, else the first is the caller that took
    // the registers.
    size_t first = walk.count;
    for (size_t i = 0; i < walk.count && first == walk.count; i++) {
        if (walk.frames[i].cfa >= registers->stack && walk.frames[i].ip == registers->instruction)
            first = i;
    }
    for (size_t i = 0; i < walk.count && first == walk.count; i++) {
        if (walk.frames[i].cfa >= registers->stack)
            first = i;
    }
    if (first == walk.count)
        return 0;
    walk.frames[first].ip = registers->instruction;
    size_t count = 0;
    fill_frames(walk, first, frames, capacity, &count);
    return count;
}

size_t plat_stack_walk(void* context, PlatStackFrame* frames, size_t capacity)
{
    if (!frames || capacity == 0)
        return 0;
    const auto caller = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    return walk_from(reinterpret_cast<uintptr_t>(plat_context_instruction(context)), caller, frames, capacity);
}

size_t plat_stack_capture(void* context, void** frames, size_t capacity)
{
    if (!frames || capacity == 0)
        return 0;
    const auto caller = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    PlatStackFrame walked[MAX_WALK];
    const size_t count = walk_from(reinterpret_cast<uintptr_t>(plat_context_instruction(context)), caller, walked,
                                   std::min(capacity, MAX_WALK));
    for (size_t i = 0; i < count; i++)
        frames[i] = const_cast<void*>(walked[i].address);
    return count;
}

bool plat_stack_walk_thread(uint32_t thread_id, void* context, PlatStackFrame* frames, size_t capacity,
                            size_t* count)
{
    if (!frames || !count) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return false;
    }
    pthread_once(&s_install_once, install_walk_handler);
    if (s_walk_signal == 0) {
        plat_set_last_error(PLAT_ERROR_NOT_SUPPORTED);
        return false;
    }
    pthread_mutex_lock(&s_request_lock);
    bool answered = false;
    if (s_unanswered) {
        plat_set_last_error(PLAT_ERROR_BUSY);
    } else {
        s_request.start.store(reinterpret_cast<uintptr_t>(plat_context_instruction(context)));
        const uint64_t sequence = s_request.sequence.fetch_add(1) + 1;
        s_request.target.store(thread_id);
        if (syscall(SYS_tgkill, getpid(), static_cast<pid_t>(thread_id), s_walk_signal) != 0) {
            plat_set_last_error_from_errno(errno);
            s_request.target.store(0);
        } else {
            answered = wait_for_answer(sequence);
            uint32_t expected = thread_id;
            // A thread that has the signal blocked answers nothing; one
            // whose handler has claimed the walk is given the time again.
            if (!answered && !s_request.target.compare_exchange_strong(expected, 0)) {
                answered = wait_for_answer(sequence);
                s_unanswered = !answered;
            }
            if (!answered)
                plat_set_last_error(PLAT_ERROR_WAIT_TIMEOUT);
        }
    }
    if (answered) {
        const size_t kept = std::min(capacity, s_request.count.load());
        std::memcpy(frames, s_request.frames, kept * sizeof(PlatStackFrame));
        *count = kept;
    }
    pthread_mutex_unlock(&s_request_lock);
    return answered;
}

size_t plat_process_threads(uint32_t* ids, size_t capacity)
{
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) {
        plat_set_last_error_from_errno(errno);
        return 0;
    }
    const uint32_t main_thread = static_cast<uint32_t>(getpid());
    size_t total = 0;
    bool have_main = false;
    while (const dirent* entry = readdir(tasks)) {
        char* end = nullptr;
        const unsigned long id = std::strtoul(entry->d_name, &end, 10);
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9' || *end != '\0')
            continue;
        if (static_cast<uint32_t>(id) == main_thread)
            have_main = true;
        else if (ids && total < capacity)
            ids[total] = static_cast<uint32_t>(id);
        if (static_cast<uint32_t>(id) != main_thread)
            total++;
    }
    closedir(tasks);
    if (ids) {
        const size_t kept = std::min(total, capacity);
        std::sort(ids, ids + kept);
        if (have_main && capacity > 0) {
            // The main thread goes in front; the last id falls off a full list.
            std::memmove(ids + 1, ids, std::min(kept, capacity - 1) * sizeof(uint32_t));
            ids[0] = main_thread;
        }
    }
    return total + (have_main ? 1 : 0);
}

bool plat_thread_exists(uint32_t thread_id)
{
    return thread_id != 0 && syscall(SYS_tgkill, getpid(), static_cast<pid_t>(thread_id), 0) == 0;
}

bool plat_stack_symbol(const void* address, PlatStackSymbol* symbol)
{
    Dl_info info{};
    if (!symbol || dladdr(address, &info) == 0)
        return false;
    symbol->module_path = info.dli_fname;
    symbol->module_base = info.dli_fbase;
    symbol->function_name = info.dli_sname;
    symbol->function_base = info.dli_saddr;
    return true;
}

bool plat_read_memory(const void* address, void* buffer, size_t size, size_t* read)
{
    if (read)
        *read = 0;
    if (!buffer && size > 0) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return false;
    }
    iovec local{buffer, size};
    iovec remote{const_cast<void*>(address), size};
    const ssize_t copied = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (copied < 0) {
        plat_set_last_error(errno == EFAULT ? PLAT_ERROR_NOACCESS : plat_error_from_errno(errno));
        return false;
    }
    if (read)
        *read = static_cast<size_t>(copied);
    if (static_cast<size_t>(copied) < size) {
        plat_set_last_error(PLAT_ERROR_PARTIAL_COPY);
        return false;
    }
    return true;
}
