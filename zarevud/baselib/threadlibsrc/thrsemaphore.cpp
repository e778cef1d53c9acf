// This module implements the library's counting semaphores over the
// platform's semaphores: waits and posts act only while threading is on.
#include <climits>
#include <new>

#include "platform/plat_sync.h"
#include "zarevud/baselib/srclog/btksbrecorder.h"
#include "zarevud/baselib/threadlibsrc/internal/thr_state.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"

// While the session recorder runs, a wait's result is recorded as the step
// "SemDecrement" (in replay the recorded result stands for the wait) and a
// post is a synchronisation point.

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
    auto wait_on = [](thrSemaphore* semaphore, btkTimeValue timeout) {
        uint32_t milliseconds = PLAT_INFINITE;
        if (!timeout.IsUnlimited()) {
            const int32_t ms = btkTimeValue::ToMilliseconds(timeout);
            milliseconds = ms < 0 ? 0 : uint32_t(ms);
        }
        btk_atomic_inc32(&semaphore->m_waiters);
        const uint32_t result = plat_semaphore_wait(semaphore->m_semaphore, milliseconds);
        btk_atomic_dec32(&semaphore->m_waiters);
        return result != PLAT_WAIT_TIMEOUT;
    };
    btkSbController* controller = btk_sb_controller();
    if (controller == nullptr)
        return wait_on(semaphore, timeout);
    btk_sb_thread_guard(1);
    const bool result = (btk_sb_mode() & BTK_SB_REPLAY) != 0 ? controller->ReplayWait("SemDecrement") != 0
                                                               : wait_on(semaphore, timeout);
    if ((btk_sb_mode() & BTK_SB_RECORD) != 0)
        controller->RecordWait("SemDecrement", result ? 1 : 0);
    else
        (void)controller->AdvanceSequence();
    btk_sb_thread_guard(0);
    return result;
}

void SemIncrement(thrSemaphore* semaphore)
{
    if (!thr_threading_on())
        return;
    if (btkSbController* controller = btk_sb_controller())
        soft_sync(controller, "SemIncrement");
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
