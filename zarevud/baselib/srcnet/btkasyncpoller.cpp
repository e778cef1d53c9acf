// This module implements the poller's tick loop over a waitable timer of
// the platform layer.
#include "zarevud/baselib/srcnet/btkasyncpoller.h"

#include "platform/plat_sync.h"
#include "platform/plat_waitset.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/rtlcore/srcmtbase/btk_atomic.h"

btkAsyncPostFn btkAsyncPostHook = nullptr;
btkAsyncPollFn btkAsyncPollHook = nullptr;
MT_LIBRARY_GUARD* btk_poller_guard = nullptr;

namespace {

constexpr int64_t TICK = -100000; // 10 ms, relative

} // namespace

int32_t btkAsyncPollOnMainThread()
{
    if (!thrIsMainThread())
        return 0;
    btkAsyncPollFn poll = btkAsyncPollHook;
    return poll != nullptr ? poll() : 0;
}

void AsyncPollerThread::Run()
{
    const int64_t timer = plat_waitable_timer_create(false);
    if (timer < 0)
        return;
    for (;;) {
        if (!plat_waitable_timer_set(timer, TICK, 0) ||
            plat_wait_handles(&timer, 1, PLAT_INFINITE, -1) != PLAT_WAIT_OBJECT_0)
            break;
        // Without a post hook there is nobody to hand the poll to.
        btkAsyncPostFn post = btkAsyncPostHook;
        if (btk_load32_fenced(&pending) > 0 && post != nullptr)
            post(btkAsyncPollOnMainThread, nullptr);
        if (btk_load32_fenced(&pending) > 0)
            continue;
        if (btk_atomic_dec32(&keep_alive) > 0)
            continue;
        break;
    }
    plat_wait_handle_close(timer);
}

AsyncPollerThread& btk_async_poller()
{
    static AsyncPollerThread s_poller;
    return s_poller;
}
