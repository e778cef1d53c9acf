// This module implements the library's counting semaphores over the
// platform's semaphores: waits and posts act only while threading is on.
#include <climits>
#include <new>

#include "platform/plat_sync.h"
#include "zarevud/baselib/threadlibsrc/internal/thr_state.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"

// FIXME: the session recorder's synchronisation points ("SemDecrement",
// "SemIncrement") join these waits and posts once the recorder exists.

thrSemaphore::thrSemaphore()
    : m_semaphore(plat_semaphore_create_a(0, 65535, nullptr)), m_mutex(0), m_waiters(0)
{
}

thrSemaphore::~thrSemaphore()
{
    plat_semaphore_close(m_semaphore);
}

thrSemaphore* thrCreateSemaphore()
{
    return new (std::nothrow) thrSemaphore;
}

bool SemDecrement(thrSemaphore* semaphore, btkTimeValue timeout)
{
    if (!thr_threading_on())
        return false;
    uint32_t milliseconds = PLAT_INFINITE;
    if (!timeout.IsUnlimited()) {
        const int32_t ms = btkTimeValue::ToMilliseconds(timeout);
        milliseconds = ms < 0 ? 0 : uint32_t(ms);
    }
    btk_atomic_inc32(&semaphore->m_waiters);
    const uint32_t result = plat_semaphore_wait(semaphore->m_semaphore, milliseconds);
    btk_atomic_dec32(&semaphore->m_waiters);
    return result != PLAT_WAIT_TIMEOUT;
}

void SemIncrement(thrSemaphore* semaphore)
{
    if (!thr_threading_on())
        return;
    plat_semaphore_release(semaphore->m_semaphore, 1, nullptr);
}

void thrSemaphore::WaitForever(thrSemaphore* semaphore)
{
    if (thr_threading_on())
        SemDecrement(semaphore, BTK_TIME_UNLIMITED);
}

void thrSemaphore::Post(thrSemaphore* semaphore)
{
    SemIncrement(semaphore);
}
