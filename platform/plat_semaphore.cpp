// This module implements counted semaphores over the host's POSIX semaphores,
// in process memory or, when named, shared through the host's name space.
#include "platform/plat_sync.h"

#include "platform/internal/plat_sync_internal.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_utf16.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <semaphore.h>
#include <string>

struct PlatSemaphore {
    sem_t own;              // the semaphore of an unnamed one
    sem_t* shared;          // the opened semaphore of a named one, else null
    // A POSIX semaphore stores no maximum, so the ceiling is kept here and plat_semaphore_release
    // enforces it. A handle that opens an existing name keeps the maximum passed to its own create
    // call.
    int32_t maximum;
    std::string name;       // the host name a creator removes at close; empty otherwise
};

namespace {

sem_t* semaphore_of(PlatSemaphore* semaphore)
{
    return semaphore->shared ? semaphore->shared : &semaphore->own;
}

}  // namespace

PlatSemaphore* plat_semaphore_create_a(int32_t initial, int32_t maximum, const char* name)
{
    // With a maximum of 5, an initial count of 0 to 5 passes, while 6 or -1 is refused. This also
    // keeps the casts to unsigned below from wrapping a negative count.
    if (maximum <= 0 || initial < 0 || initial > maximum) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* semaphore = new (std::nothrow) PlatSemaphore();
    if (!semaphore) {
        plat_set_last_error(PLAT_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    semaphore->shared = nullptr;
    semaphore->maximum = maximum;
    if (!name || !*name) {
        if (sem_init(&semaphore->own, 0, static_cast<unsigned>(initial)) != 0) {
            plat_set_last_error_from_errno(errno);
            delete semaphore;
            return nullptr;
        }
        plat_set_last_error(PLAT_ERROR_SUCCESS);
        return semaphore;
    }
    const std::string host = plat_host_object_name(name);
    // O_EXCL makes the call fail when the name exists. Without it an existing semaphore would be
    // opened silently and the caller could not be told so.
    semaphore->shared = sem_open(host.c_str(), O_CREAT | O_EXCL, 0600, static_cast<unsigned>(initial));
    if (semaphore->shared != SEM_FAILED) {
        semaphore->name = host;
        plat_set_last_error(PLAT_ERROR_SUCCESS);
        return semaphore;
    }
    // The existing semaphore keeps its current count, and initial goes unused. After any other
    // error shared is still SEM_FAILED, so the next check reports that first errno.
    if (errno == EEXIST)
        semaphore->shared = sem_open(host.c_str(), 0);
    if (semaphore->shared == SEM_FAILED) {
        plat_set_last_error_from_errno(errno);
        delete semaphore;
        return nullptr;
    }
    // This handle is valid despite the error code. Its name stays empty, so closing it leaves the
    // host name in place.
    plat_set_last_error(PLAT_ERROR_ALREADY_EXISTS);
    return semaphore;
}

PlatSemaphore* plat_semaphore_create_w(int32_t initial, int32_t maximum, const char16_t* name)
{
    if (!name)
        return plat_semaphore_create_a(initial, maximum, nullptr);
    PlatU8Path narrow(name);
    if (!narrow.ok()) {
        plat_set_last_error(PLAT_ERROR_INVALID_NAME);
        return nullptr;
    }
    return plat_semaphore_create_a(initial, maximum, narrow.get());
}

bool plat_semaphore_release(PlatSemaphore* semaphore, int32_t count, int32_t* previous)
{
    if (!semaphore || count <= 0) {
        plat_set_last_error(semaphore ? PLAT_ERROR_INVALID_PARAMETER : PLAT_ERROR_INVALID_HANDLE);
        return false;
    }
    sem_t* host = semaphore_of(semaphore);
    int value = 0;
    sem_getvalue(host, &value);
    // POSIX lets sem_getvalue report waiters as a negative number. With a maximum of 5, a value of
    // -2 would otherwise make room for 7.
    if (value < 0)
        value = 0;
    // Subtracting avoids the overflow that value + count could cause. At a maximum of 5 and a
    // value of 3, a count of 2 passes and 3 is refused before anything is posted.
    if (count > semaphore->maximum - value) {
        plat_set_last_error(PLAT_ERROR_TOO_MANY_POSTS);
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (sem_post(host) != 0) {
            plat_set_last_error_from_errno(errno);
            return false;
        }
    }
    if (previous)
        *previous = value;
    return true;
}

uint32_t plat_semaphore_wait(PlatSemaphore* semaphore, uint32_t milliseconds)
{
    if (!semaphore) {
        plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
        return PLAT_WAIT_FAILED;
    }
    sem_t* host = semaphore_of(semaphore);
    int rc;
    if (milliseconds == PLAT_INFINITE) {
        do {
            rc = sem_wait(host);
        } while (rc != 0 && errno == EINTR);
    } else if (milliseconds == 0) {
        rc = sem_trywait(host);
        if (rc != 0 && errno == EAGAIN)
            return PLAT_WAIT_TIMEOUT;
    } else {
        // On the monotonic clock, so that a change of the wall clock neither
        // cuts nor stretches the wait.
        const timespec deadline = plat_deadline_after(milliseconds);
        // The deadline is absolute and computed once, so a retry after a signal waits only for the
        // time that remains.
        do {
            rc = sem_clockwait(host, CLOCK_MONOTONIC, &deadline);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0 && errno == ETIMEDOUT)
            return PLAT_WAIT_TIMEOUT;
    }
    // Timeouts have already returned, so a nonzero rc here is a real failure.
    if (rc != 0) {
        plat_set_last_error_from_errno(errno);
        return PLAT_WAIT_FAILED;
    }
    return PLAT_WAIT_OBJECT_0;
}

void plat_semaphore_close(PlatSemaphore* semaphore)
{
    if (!semaphore)
        return;
    if (semaphore->shared) {
        sem_close(semaphore->shared);
        // Unlinking removes only the name; handles that are still open keep working until they are
        // closed.
        if (!semaphore->name.empty())
            sem_unlink(semaphore->name.c_str());
    } else {
        sem_destroy(&semaphore->own);
    }
    delete semaphore;
}
