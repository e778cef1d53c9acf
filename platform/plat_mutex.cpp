// This module implements mutexes with an owner over recursive, robust
// pthread mutexes (in process memory, or for a named one in a shared-memory
// object of the host's name space), and the one wait that serves every
// waitable object.
#include "platform/plat_sync.h"

#include "platform/internal/plat_sync_internal.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_sanitizers.h"
#include "platform/plat_thread.h"
#include "platform/plat_utf16.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What every process that opens a named mutex maps.
// The owner and its hold count ride along with the host mutex, so that a
// release by a thread that does not own it is refused here, without handing
// the host an unlock that is no owner's.
struct SharedMutex {
    pthread_mutex_t mutex;
    std::atomic<uint32_t> ready; // 1 once the creator has initialised the mutex
    std::atomic<uint32_t> owner; // the owning thread's id, 0 when free
    uint32_t holds;              // the owner's nested holds; only the owner touches it
};

struct MutexRecord : PlatMutex {
    SharedMutex own;      // the storage of an unnamed one
    SharedMutex* shared;  // the mapping of a named one, else null
    std::string name;     // the host name the creator removes at close; empty otherwise
};

// How long an opener waits for a creator that is still setting the name up.
constexpr int OPEN_ATTEMPTS = 2000;

MutexRecord* record_of(PlatMutex* mutex)
{
    return static_cast<MutexRecord*>(mutex);
}

SharedMutex* shared_of(MutexRecord* record)
{
    return record->shared ? record->shared : &record->own;
}

// Counts a hold of the calling thread, which has just taken the host mutex.
// A new owner (after a release or an abandonment) starts counting afresh.
void count_hold(SharedMutex* shared)
{
    const uint32_t self = plat_current_thread_id();
    if (shared->owner.load(std::memory_order_relaxed) != self) {
        shared->owner.store(self, std::memory_order_relaxed);
        shared->holds = 0;
    }
    ++shared->holds;
}

int init_host_mutex(pthread_mutex_t* mutex, bool process_shared)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    // Robust, so that a thread that ends holding it abandons it instead of
    // keeping every later waiter asleep.
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    if (process_shared)
        pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    int rc = pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    return rc;
}

// Maps the named object behind fd, waiting (bounded) for its creator to size
// and initialise it. Null with errno set on failure.
SharedMutex* map_opened(int fd)
{
    for (int attempt = 0; attempt < OPEN_ATTEMPTS; ++attempt) {
        struct stat info;
        if (fstat(fd, &info) != 0)
            return nullptr;
        if (static_cast<size_t>(info.st_size) >= sizeof(SharedMutex))
            break;
        plat_sleep(1);
    }
    void* view = mmap(nullptr, sizeof(SharedMutex), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED)
        return nullptr;
    auto* shared = static_cast<SharedMutex*>(view);
    for (int attempt = 0; attempt < OPEN_ATTEMPTS; ++attempt) {
        if (shared->ready.load(std::memory_order_acquire) == 1)
            return shared;
        plat_sleep(1);
    }
    munmap(view, sizeof(SharedMutex));
    errno = ETIMEDOUT;
    return nullptr;
}

// Creates (owned when asked) or opens the named mutex into record. Answers
// the last error to report: PLAT_ERROR_SUCCESS for a creator,
// PLAT_ERROR_ALREADY_EXISTS for an opener, anything else on failure.
uint32_t attach_named(MutexRecord* record, const char* name, bool initially_owned)
{
    const std::string host = plat_host_object_name(name);
    int fd = shm_open(host.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    const bool created = fd >= 0;
    if (fd < 0 && errno == EEXIST)
        fd = shm_open(host.c_str(), O_RDWR, 0);
    if (fd < 0)
        return plat_error_from_errno(errno);
    if (!created) {
        record->shared = map_opened(fd);
        const int error = errno;
        close(fd);
        return record->shared ? PLAT_ERROR_ALREADY_EXISTS : plat_error_from_errno(error);
    }
    void* view = MAP_FAILED;
    if (ftruncate(fd, sizeof(SharedMutex)) == 0)
        view = mmap(nullptr, sizeof(SharedMutex), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    const int error = errno;
    close(fd);
    if (view == MAP_FAILED) {
        shm_unlink(host.c_str());
        return plat_error_from_errno(error);
    }
    auto* shared = static_cast<SharedMutex*>(view);
    const int rc = init_host_mutex(&shared->mutex, true);
    if (rc != 0) {
        munmap(view, sizeof(SharedMutex));
        shm_unlink(host.c_str());
        return plat_error_from_errno(rc);
    }
    record->shared = shared;
    record->name = host;
    // The creator's initial ownership comes before any opener can wait.
    if (initially_owned) {
        pthread_mutex_lock(&shared->mutex);
        count_hold(shared);
    }
    shared->ready.store(1, std::memory_order_release);
    return PLAT_ERROR_SUCCESS;
}

// A lock with a time-out, on the monotonic clock. The thread sanitizer's
// runtime has no interceptor for that lock, so it would not know who owns
// the mutex: its build waits on the real-time clock, which it sees, after a
// try that takes a free mutex (abandoned ones included, which only the try's
// interceptor repairs).
int clock_lock(pthread_mutex_t* mutex, uint32_t milliseconds)
{
#if PLAT_SANITIZE_THREAD
    if (const int rc = pthread_mutex_trylock(mutex); rc != EBUSY)
        return rc;
    const timespec deadline = plat_deadline_after(milliseconds, CLOCK_REALTIME);
    return pthread_mutex_timedlock(mutex, &deadline);
#else
    const timespec deadline = plat_deadline_after(milliseconds);
    return pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline);
#endif
}

// Takes the mutex within the time-out.
uint32_t mutex_wait(MutexRecord* record, uint32_t milliseconds)
{
    SharedMutex* shared = shared_of(record);
    pthread_mutex_t* mutex = &shared->mutex;
    int rc;
    if (milliseconds == PLAT_INFINITE) {
        rc = pthread_mutex_lock(mutex);
    } else if (milliseconds == 0) {
        rc = pthread_mutex_trylock(mutex);
    } else {
        rc = clock_lock(mutex, milliseconds);
    }
    switch (rc) {
    case 0:
        count_hold(shared);
        return PLAT_WAIT_OBJECT_0;
    case EBUSY:
    case ETIMEDOUT:
        return PLAT_WAIT_TIMEOUT;
    case EOWNERDEAD:
        // The waiter owns it now; whatever the old owner guarded is the
        // waiter's to check, as the abandoned result tells.
        pthread_mutex_consistent(mutex);
        count_hold(shared);
        return PLAT_WAIT_ABANDONED_0;
    default:
        plat_set_last_error_from_errno(rc);
        return PLAT_WAIT_FAILED;
    }
}

} // namespace

PlatMutex* plat_mutex_create_a(bool initially_owned, const char* name)
{
    auto* record = new (std::nothrow) MutexRecord();
    if (!record) {
        plat_set_last_error(PLAT_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    record->m_kind = PLAT_WAITABLE_MUTEX;
    record->shared = nullptr;
    uint32_t error = PLAT_ERROR_SUCCESS;
    if (!name || !*name) {
        const int rc = init_host_mutex(&record->own.mutex, false);
        if (rc != 0)
            error = plat_error_from_errno(rc);
        else if (initially_owned) {
            pthread_mutex_lock(&record->own.mutex);
            count_hold(&record->own);
        }
    } else {
        error = attach_named(record, name, initially_owned);
    }
    if (error != PLAT_ERROR_SUCCESS && error != PLAT_ERROR_ALREADY_EXISTS) {
        delete record;
        plat_set_last_error(error);
        return nullptr;
    }
    plat_set_last_error(error);
    return record;
}

PlatMutex* plat_mutex_create_w(bool initially_owned, const char16_t* name)
{
    if (!name)
        return plat_mutex_create_a(initially_owned, nullptr);
    PlatU8Path narrow(name);
    if (!narrow.ok()) {
        plat_set_last_error(PLAT_ERROR_INVALID_NAME);
        return nullptr;
    }
    return plat_mutex_create_a(initially_owned, narrow.get());
}

bool plat_mutex_release(PlatMutex* mutex)
{
    if (!mutex) {
        plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
        return false;
    }
    SharedMutex* shared = shared_of(record_of(mutex));
    if (shared->owner.load(std::memory_order_relaxed) != plat_current_thread_id()) {
        plat_set_last_error(PLAT_ERROR_NOT_OWNER);
        return false;
    }
    if (--shared->holds == 0)
        shared->owner.store(0, std::memory_order_relaxed);
    const int rc = pthread_mutex_unlock(&shared->mutex);
    if (rc != 0) {
        plat_set_last_error(rc == EPERM ? PLAT_ERROR_NOT_OWNER : plat_error_from_errno(rc));
        return false;
    }
    return true;
}

void plat_mutex_close(PlatMutex* mutex)
{
    MutexRecord* record = record_of(mutex);
    if (!record)
        return;
    if (record->shared) {
        munmap(record->shared, sizeof(SharedMutex));
        if (!record->name.empty())
            shm_unlink(record->name.c_str());
    } else {
        pthread_mutex_destroy(&record->own.mutex);
    }
    delete record;
}

uint32_t plat_wait(PlatWaitable* object, uint32_t milliseconds)
{
    if (PlatEvent* event = plat_waitable_event(object))
        return plat_event_wait(event, milliseconds);
    if (PlatMutex* mutex = plat_waitable_mutex(object))
        return mutex_wait(record_of(mutex), milliseconds);
    plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
    return PLAT_WAIT_FAILED;
}

void plat_waitable_close(PlatWaitable* object)
{
    if (PlatEvent* event = plat_waitable_event(object))
        plat_event_close(event);
    else if (PlatMutex* mutex = plat_waitable_mutex(object))
        plat_mutex_close(mutex);
}

PlatEvent* plat_waitable_event(PlatWaitable* object)
{
    return object && object->m_kind == PLAT_WAITABLE_EVENT ? static_cast<PlatEvent*>(object) : nullptr;
}

PlatMutex* plat_waitable_mutex(PlatWaitable* object)
{
    return object && object->m_kind == PLAT_WAITABLE_MUTEX ? static_cast<PlatMutex*>(object) : nullptr;
}
