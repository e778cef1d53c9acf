// Runnable threads and the thread pool record of the asynchronous core.
// A btkThread runs one function on one object on a secondary OS thread that
// a process-wide thread provider hands out; an atomic state word tells
// whether it is idle, running, stopping or finished, and every change goes
// through compare-and-swap, so that concurrent starts, stops and
// configurations fail instead of racing. A btkThread is reference-counted
// (born at 1); a run holds a reference of its own. While threading is on
// and no provider was installed, the provider is the thread library's (its
// threads run on the library's workers). btkThrPool posts entries onto the
// event machinery's queues; it is thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "zarevud/baselib/btksync.h"
#include "zarevud/rtlcore/btk_refcount.h"

class btkMPSCQueueBase;
struct btkMPSCNode;
class btkThread;

// State words of a btkThread.
constexpr int32_t BTK_THREAD_IDLE = 0;
constexpr int32_t BTK_THREAD_RUNNING = 2;
constexpr int32_t BTK_THREAD_FINISHED = 3;
constexpr int32_t BTK_THREAD_BUSY = 6;      // being configured or started
constexpr int32_t BTK_THREAD_STOPPING = 7;
constexpr int32_t BTK_THREAD_FINISHING = 8; // the run function returned

// Bit 0 of the flags must be set in every attributes record given to Start.
constexpr uint8_t BTK_THREAD_ATTR_VALID = 0x1;

struct btkThreadStartAttributes {
    uint8_t flags;       // BTK_THREAD_ATTR_VALID
    uint32_t stack_size; // 0: the default
    int32_t priority;    // a thrThreadPriority of the thread library
};

// The function an OS thread object runs: 1 after a normal finish, 0 after a stop.
using btkThreadEntryFn = int32_t(void* argument);

// An OS thread that a provider made for one btkThread. Its start must take a
// reference to the btkThread for the run (the run gives it back at its end).
class btkOSThread {
public:
    // Starts entry(argument) on its OS thread: E_OK or an error code.
    virtual int32_t Start(const btkThreadStartAttributes* attributes) = 0;
    // Waits for the run to end: E_OK, E_TIMEDOUT; milliseconds < 0 waits
    // without limit; *result (when not null) receives the entry's result.
    virtual int32_t Wait(int32_t milliseconds, int32_t* result, uint32_t flags) = 0;
    // Stops a running run: the stop is cooperative, a run sees the state
    // BTK_THREAD_STOPPING and returns; waits for it. E_OK or an error code.
    virtual int32_t Stop() = 0;
    virtual void Release() = 0;

    btkThreadEntryFn* entry = nullptr;
    void* argument = nullptr;

protected:
    ~btkOSThread() = default;
};

class btkThreadProvider {
public:
    // A new OS thread object for the thread, or null when memory runs out.
    virtual btkOSThread* CreateOSThread(btkThread* thread) = 0;

protected:
    ~btkThreadProvider() = default;
};

// Installs the process's provider (null: none). Returns the previous one.
btkThreadProvider* btk_thread_set_provider(btkThreadProvider* provider);
// The installed provider; without one, the thread library's while threading
// is on; else null.
[[nodiscard]] btkThreadProvider* btk_thread_provider();
// The provider over the thread library's threads.
[[nodiscard]] btkThreadProvider* btk_thread_library_provider();

class btkThrRunnable {
public:
    virtual int32_t Start(const btkThreadStartAttributes* attributes) = 0;
    virtual int32_t Stop() = 0;
    virtual int32_t Join(int32_t milliseconds, int32_t* result, uint32_t flags) = 0;
    virtual int32_t GetState() = 0;

protected:
    ~btkThrRunnable() = default;
};

class btkRunnable {
public:
    virtual void Run() = 0;

protected:
    ~btkRunnable() = default;
};

using btkThreadRunFn = void(void* object);
using btkThreadCleanupFn = void(void* object);
using btkThreadCompletionFn = void(btkThread* thread, int32_t argument);

class btkThread : public btkThrRunnable, public btkRefCountable, public btkRunnable {
public:
    btkThread();
    btkThread(const btkThread&) = delete;
    btkThread& operator=(const btkThread&) = delete;

    static void* operator new(size_t size);
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* block);
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

    // A new thread (count 1, idle, a run function that does nothing), or null.
    [[nodiscard]] static btkThread* Create();

    // Stores the run function, object and clean-up; false unless idle.
    virtual bool Configure(btkThreadRunFn* function, void* object, btkThreadCleanupFn* cleanup);
    // Calls the run function with the run object.
    void Run() override;

    // E_OK; E_INVALID_ARG for attributes without BTK_THREAD_ATTR_VALID;
    // E_INVALID_STATE unless idle; or the provider's or OS thread's error
    // (the thread is idle again).
    int32_t Start(const btkThreadStartAttributes* attributes) override;
    // From another thread: E_INVALID_STATE unless running, else the OS
    // thread's stop (idle again on success). On the thread's own OS thread
    // the run ends there (idle afterwards) and Stop does not return.
    int32_t Stop() override;
    // The OS thread's wait; idle again on success.
    int32_t Join(int32_t milliseconds, int32_t* result, uint32_t flags) override;
    int32_t GetState() override;

    static int32_t Start(btkThread* thread, const btkThreadStartAttributes* attributes);
    static int32_t Stop(btkThread* thread);
    static int32_t Join(btkThread* thread, int32_t milliseconds, int32_t* result, uint32_t flags);
    static int32_t GetState(btkThread* thread);
    // Makes the provider create an OS thread object for the thread: E_OK,
    // E_INVALID_ARG, E_INVALID_STATE (not idle), E_NO_MEMORY (none made).
    static int32_t AttachOSThread(btkThreadProvider* provider, btkThread* thread);

    // The completion callback; cleared by every start, never called here.
    void SetCompletion(btkThreadCompletionFn* callback, int32_t argument);

    // Releases the OS thread object and calls the clean-up with the run
    // object. Only the last Release (or the end of an embedding object).
    ~btkThread() override;

private:
    static int32_t trampoline(void* argument);

    int32_t m_state = BTK_THREAD_IDLE;        // compare-and-swap and exchange only
    btkThreadRunFn* m_function;
    void* m_object = nullptr;
    btkThreadCleanupFn* m_cleanup = nullptr;
    btkOSThread* m_os_thread = nullptr;
    btkThreadCompletionFn* m_completion = nullptr;
    int32_t m_completion_argument = 0;
    int32_t m_os_thread_id = 0;               // the OS thread that runs it, 0 between runs
};

// The asynchronous core's pool record: an OS handle (closed with the pool)
// and the event context's wait, event and bus queues it posts to.
class btkThrPool {
public:
    btkThrPool(btkHandle handle, btkMPSCQueueBase* wait_queue, btkMPSCQueueBase* event_queue,
               btkMPSCQueueBase* bus_queue);
    virtual ~btkThrPool();
    btkThrPool(const btkThrPool&) = delete;
    btkThrPool& operator=(const btkThrPool&) = delete;

    // Each pushes onto its queue and returns the push's result; E_INVALID_STATE
    // when the pool has no such queue.
    virtual int32_t PostWaitable(btkMPSCNode* dispatch_record);
    int32_t PostEvent(btkMPSCNode* entry);
    int32_t PostBusNotification(btkMPSCNode* entry);

private:
    btkHandle m_handle;
    btkMPSCQueueBase* m_wait_queue;
    btkMPSCQueueBase* m_event_queue;
    btkMPSCQueueBase* m_bus_queue;
};
