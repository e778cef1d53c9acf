// This module implements threads and fiber-local storage over pthreads.
// Fibers are not used by the system, so a fiber's storage is its thread's.
#include "platform/plat_thread.h"

#include "platform/plat_lasterror.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

struct PlatThread {
    pthread_t m_thread;
    PlatThreadFn* m_function;
    void* m_argument;
    std::atomic<uint32_t> m_id; // 0 until the thread has published it
    // The creator's handle and the starting thread each hold the record:
    // a detach may come as soon as the id is published, while the new
    // thread still wakes the creator through it.
    std::atomic<int> m_holders;
};

namespace {

// Address-only sentinel for the pseudo handle of the calling thread.
PlatThread s_current_thread_pseudo;

// Cached because the runtime hashes thread ids on hot paths; a forked
// child starts over since its only thread has a new id.
thread_local uint32_t s_thread_id = 0;

constexpr int FORK_CHILD_FUNCTIONS = 8;
std::atomic<void (*)()> s_fork_child_functions[FORK_CHILD_FUNCTIONS];
std::atomic<int> s_fork_child_count{0};

void forget_thread_id_in_child()
{
    s_thread_id = 0;
    const int count = s_fork_child_count.load(std::memory_order_acquire);
    for (int i = 0; i < count && i < FORK_CHILD_FUNCTIONS; ++i) {
        if (void (*function)() = s_fork_child_functions[i].load(std::memory_order_acquire))
            function();
    }
}

const int s_fork_handler_registered = pthread_atfork(nullptr, nullptr, forget_thread_id_in_child);

// Drops one holder of the record; the last one frees it.
void release_record(PlatThread* thread)
{
    if (thread->m_holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        thread->~PlatThread();
        std::free(thread);
    }
}

void* thread_start(void* raw)
{
    PlatThread* thread = static_cast<PlatThread*>(raw);
    PlatThreadFn* const function = thread->m_function;
    void* const argument = thread->m_argument;
    thread->m_id.store(plat_current_thread_id(), std::memory_order_release);
    thread->m_id.notify_all();
    release_record(thread);
    const uint32_t result = function(argument);
    return reinterpret_cast<void*>(static_cast<uintptr_t>(result));
}

} // namespace

uint32_t plat_current_thread_id()
{
    if (s_thread_id == 0)
        s_thread_id = static_cast<uint32_t>(gettid());
    return s_thread_id;
}

bool plat_thread_at_fork_child(void (*function)())
{
    const int index = s_fork_child_count.fetch_add(1, std::memory_order_acq_rel);
    if (index >= FORK_CHILD_FUNCTIONS) {
        s_fork_child_count.store(FORK_CHILD_FUNCTIONS, std::memory_order_release);
        return false;
    }
    s_fork_child_functions[index].store(function, std::memory_order_release);
    return true;
}

PlatThread* plat_current_thread()
{
    return &s_current_thread_pseudo;
}

uint32_t plat_thread_id(PlatThread* thread)
{
    if (!thread) {
        plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
        return 0;
    }
    if (thread == &s_current_thread_pseudo)
        return plat_current_thread_id();
    return thread->m_id.load(std::memory_order_acquire);
}

bool plat_yield()
{
    sched_yield();
    return true;
}

void plat_sleep(uint32_t milliseconds)
{
    timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

PlatThread* plat_thread_create(PlatThreadFn* function, void* argument)
{
    return plat_thread_create_ex(function, argument, 0);
}

// The C library's minimum stack of a thread of these attributes: its static
// thread-local storage, a page and PTHREAD_STACK_MIN. Absent from other C
// libraries.
extern "C" size_t __pthread_get_minstack(const pthread_attr_t* attributes) __attribute__((weak));

PlatThread* plat_thread_create_ex(PlatThreadFn* function, void* argument, size_t stack_size)
{
    if (!function) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* block = std::malloc(sizeof(PlatThread));
    if (!block) {
        plat_set_last_error(PLAT_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    PlatThread* thread = new (block) PlatThread;
    thread->m_function = function;
    thread->m_argument = argument;
    thread->m_id.store(0, std::memory_order_relaxed);
    thread->m_holders.store(2, std::memory_order_relaxed);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stack_size != 0) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t minimum = static_cast<size_t>(PTHREAD_STACK_MIN);
        size_t size = stack_size < minimum ? minimum : stack_size;
        size = (size + page - 1) / page * page;
        // The C library carves the thread's static thread-local storage out
        // of the stack it is given; the stack is made that much larger, so
        // that the thread has the size asked for.
        if (__pthread_get_minstack != nullptr) {
            const size_t reserved = __pthread_get_minstack(&attributes);
            if (reserved > minimum)
                size += (reserved - minimum + page - 1) / page * page;
        }
        pthread_attr_setstacksize(&attributes, size);
    }
    const int rc = pthread_create(&thread->m_thread, &attributes, thread_start, thread);
    pthread_attr_destroy(&attributes);
    if (rc != 0) {
        thread->~PlatThread();
        std::free(block);
        plat_set_last_error(rc == EAGAIN ? PLAT_ERROR_NOT_ENOUGH_MEMORY : plat_error_from_errno(rc));
        return nullptr;
    }
    thread->m_id.wait(0, std::memory_order_acquire);
    return thread;
}

bool plat_thread_join(PlatThread* thread, uint32_t* exit_code)
{
    if (!thread || thread == &s_current_thread_pseudo) {
        plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
        return false;
    }
    void* result = nullptr;
    const int rc = pthread_join(thread->m_thread, &result);
    if (rc != 0) {
        plat_set_last_error_from_errno(rc);
        return false;
    }
    if (exit_code)
        *exit_code = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(result));
    release_record(thread);
    return true;
}

bool plat_thread_detach(PlatThread* thread)
{
    if (!thread || thread == &s_current_thread_pseudo) {
        plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
        return false;
    }
    const int rc = pthread_detach(thread->m_thread);
    release_record(thread);
    if (rc != 0) {
        plat_set_last_error_from_errno(rc);
        return false;
    }
    return true;
}

namespace {

// Nice values of the five Windows priorities, lowest first.
constexpr int s_nice_of_priority[5] = {10, 5, 0, -5, -10};

} // namespace

bool plat_thread_set_priority(uint32_t thread_id, int32_t priority)
{
    if (priority < -2 || priority > 2) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return false;
    }
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(thread_id), s_nice_of_priority[priority + 2]) != 0) {
        plat_set_last_error_from_errno(errno);
        return false;
    }
    return true;
}

int32_t plat_thread_priority(uint32_t thread_id)
{
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(thread_id));
    if (nice == -1 && errno != 0)
        return 0;
    if (nice >= 10)
        return -2;
    if (nice >= 5)
        return -1;
    if (nice > -5)
        return 0;
    return nice > -10 ? 1 : 2;
}

uint32_t plat_fls_alloc(PlatFlsDestructor* destructor)
{
    pthread_key_t key;
    const int rc = pthread_key_create(&key, destructor);
    if (rc != 0) {
        plat_set_last_error(rc == EAGAIN ? PLAT_ERROR_NO_MORE_ITEMS : plat_error_from_errno(rc));
        return PLAT_FLS_OUT_OF_INDEXES;
    }
    static_assert(sizeof(pthread_key_t) <= sizeof(uint32_t));
    return static_cast<uint32_t>(key);
}

void* plat_fls_get(uint32_t index)
{
    return pthread_getspecific(static_cast<pthread_key_t>(index));
}

bool plat_fls_set(uint32_t index, void* value)
{
    if (index >= PTHREAD_KEYS_MAX) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return false;
    }
    const int rc = pthread_setspecific(static_cast<pthread_key_t>(index), value);
    if (rc != 0) {
        plat_set_last_error_from_errno(rc);
        return false;
    }
    return true;
}

bool plat_fls_free(uint32_t index)
{
    if (index >= PTHREAD_KEYS_MAX || pthread_key_delete(static_cast<pthread_key_t>(index)) != 0) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}
