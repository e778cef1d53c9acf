// The socket layer's poller: one thread object per process that, while
// asynchronous work is pending, wakes every 10 milliseconds and hands a poll
// to the main thread through a hook; after the work is done it ticks as
// often again as its keep-alive count allows, then ends. The counts change
// only atomically; the hooks are installed by the module that owns the
// asynchronous work (nothing does by default).
#pragma once

#include <cstdint>

#include "zarevud/baselib/threadlibsrc/thrthread.h"

using btkAsyncMainFn = int32_t (*)();
// Hands function (with argument) to the main thread.
using btkAsyncPostFn = void (*)(btkAsyncMainFn function, void* argument);
// The poll that runs on the main thread.
using btkAsyncPollFn = int32_t (*)();

extern btkAsyncPostFn btkAsyncPostHook;
extern btkAsyncPollFn btkAsyncPollHook;

// On the main thread: the poll hook's result (0 without one); elsewhere 0
// without polling.
int32_t btkAsyncPollOnMainThread();

class AsyncPollerThread : public thrThread {
public:
    AsyncPollerThread() = default;
    // Ticks every 10 ms while work is pending, then keep-alive more times.
    void Run() override;

    int32_t keep_alive = 0; // atomic only
    int32_t pending = 0;    // work waiting for a main-thread poll; atomic only
};

// The process's poller (made idle on first use).
[[nodiscard]] AsyncPollerThread& btk_async_poller();

class MT_LIBRARY_GUARD;
// The poller's module guard: made by the start-up of global objects and
// deleted at exit (null before and after, while the process has one thread).
extern MT_LIBRARY_GUARD* btk_poller_guard;
