// This module implements runnable threads: the state machine over one atomic
// word, the run trampoline with this layer's exception filter, the
// process's thread provider, and the pool record's posts.
#include "zarevud/asyncore/srcthreads/btkthread.h"

#include "platform/plat_guard.h"
#include "platform/plat_process.h"
#include "platform/plat_thread.h"
#include "zarevud/baselib/threadlibsrc/thrthread.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_fatal.h"
#include "zarevud/rtlcore/btk_thread_data.h"
#include "zarevud/rtlcore/srcmtbase/btk_atomic.h"
#include "zarevud/rtlcore/srcmtbase/btk_mpscq.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"

namespace {

constexpr const char* SOURCE = "zarevud/asyncore/srcthreads/btkthread";

void do_nothing(void*) {}

// Thrown by a Stop on the thread's own OS thread; only the trampoline
// catches it, so that the run ends with its destructors run.
struct StopOwnRun {};

btkThreadProvider* s_provider = nullptr;

// ---- the thread library's provider ---------------------------------------------------

// An OS thread object over the library's threads: each start runs the entry
// on a library thread object of its own that the worker deletes after the
// run. The object lives while its btkThread holds it or a run is going.
class LibraryOSThread final : public btkOSThread {
public:
    // The event is born set, so a wait before the first start returns at once. A constructor has
    // no result, so Start checks m_done for a failed creation.
    explicit LibraryOSThread(btkThread* owner) : m_owner(owner) { btkEvent_Create(&m_done, true, true); }

    int32_t Start(const btkThreadStartAttributes* attributes) override
    {
        if (!m_done)
            return E_NO_MEMORY;
        thrCThread* thread = new (std::nothrow) thrCThread(1);
        if (!thread)
            return E_NO_MEMORY;
        thread->SetFunction(run);
        thread->SetArgument(reinterpret_cast<uintptr_t>(this));
        // The reset must come before the start: a short run may set the event before this method
        // returns, and a later reset would leave every waiter hanging.
        btkEvent_Reset(&m_done);
        // Both references are taken before the worker can run, because the run gives them back
        // itself, the owner's in the trampoline and this object's in run, perhaps before the start
        // returns.
        m_owner->AddRef();
        btk_atomic_inc32(&m_refs);
        const bool started = thrThread::Start(thread, THR_MODE_JOINABLE, attributes ? attributes->stack_size : 0,
                                              attributes ? attributes->priority : 0);
        if (!started) {
            // No run will come to give anything back, so this path does it: the event is set again
            // and both references go. drop comes last because it may delete this object.
            delete thread;
            btkEvent_Set(&m_done);
            m_owner->Release();
            drop();
            return E_TOO_MANY_THREADS;
        }
        return E_OK;
    }

    int32_t Wait(int32_t milliseconds, int32_t* result, uint32_t) override
    {
        const int32_t rc = btkHandle_Wait(&m_done, milliseconds < 0 ? -1 : milliseconds);
        if (rc == E_OK && result)
            *result = m_result;
        return rc;
    }

    // The run has been told through the state word; it ends when it looks.
    int32_t Stop() override { return Wait(-1, nullptr, 0); }

    void Release() override { drop(); }

private:
    ~LibraryOSThread() { btkHandle_Close(&m_done); }

    // The entry releases the btkThread, and if that was the last reference, its destructor gives
    // up the owner's count here. The run's own count keeps the object alive for the lines that
    // follow: 2, then 1, and only the last drop reaches 0.
    static void run(thrThread* thread)
    {
        auto* self = reinterpret_cast<LibraryOSThread*>(thread->Argument());
        self->m_result = self->entry(self->argument);
        btkEvent_Set(&self->m_done);
        self->drop();
    }

    void drop()
    {
        if (btk_atomic_dec32(&m_refs) == 0)
            delete this;
    }

    btkThread* m_owner;
    btkHandle m_done = nullptr; // manual-reset: set while no run is going
    int32_t m_result = 0;
    int32_t m_refs = 1;         // the owner's, plus one per run
};

class LibraryProvider final : public btkThreadProvider {
public:
    btkOSThread* CreateOSThread(btkThread* thread) override { return new (std::nothrow) LibraryOSThread(thread); }
};

LibraryProvider s_library_provider;

// ---- the run and its exception filter ------------------------------------------------

struct GuardedRun {
    btkThread* thread;
    bool cpp_exception;
    bool stopped_itself;
};

// Turns every C++ exception into a flag before it can leave the guarded call. A stop of the own
// run has its own handler, since as an ordinary exception it would end in btk_fatal.
void call_run(void* data)
{
    auto* run = static_cast<GuardedRun*>(data);
    try {
        run->thread->Run();
    } catch (const StopOwnRun&) {
        run->stopped_itself = true;
    } catch (...) {
        run->cpp_exception = true;
    }
}

struct KeptOverflow {
    PlatExceptionInfo record;
    bool kept;
};

// Reports an exception through the traceback hook at once, except a stack overflow: then hardly
// any stack is left to run a hook on, so the record is copied and the trampoline calls the hook
// once the failed frames are gone.
int exception_filter(PlatExceptionPointers* pointers, void* data)
{
    auto* kept = static_cast<KeptOverflow*>(data);
    if (pointers->record->code == PLAT_EXCEPTION_STACK_OVERFLOW) {
        kept->record = *pointers->record;
        kept->kept = true;
        return 1;
    }
    kept->kept = false;
    btk_call_traceback_hook(pointers);
    return 1;
}

} // namespace

btkThreadProvider* btk_thread_set_provider(btkThreadProvider* provider)
{
    return static_cast<btkThreadProvider*>(
        btk_atomic_xchg_ptr(reinterpret_cast<void**>(&s_provider), provider));
}

btkThreadProvider* btk_thread_provider()
{
    auto* provider = static_cast<btkThreadProvider*>(btk_load_ptr_acquire(reinterpret_cast<void* const*>(&s_provider)));
    if (provider)
        return provider;
    return thrThreadingEnabled() ? &s_library_provider : nullptr;
}

btkThreadProvider* btk_thread_library_provider()
{
    return &s_library_provider;
}

// ---- btkThread -----------------------------------------------------------------------

void* btkThread::operator new(size_t size)
{
    void* block = btk_pvt_alloc(size);
    if (!block)
        btk_fatal("out of memory", "btkThread::operator new", SOURCE, __LINE__);
    return block;
}

void* btkThread::operator new(size_t size, const std::nothrow_t&) noexcept
{
    return btk_pvt_alloc(size);
}

void btkThread::operator delete(void* block)
{
    btk_pvt_free(block);
}

btkThread::btkThread() : m_function(do_nothing) {}

// The clean-up runs on whichever thread gives back the last reference, which may be the worker
// itself at the end of the trampoline.
btkThread::~btkThread()
{
    if (m_os_thread) {
        m_os_thread->Release();
        m_os_thread = nullptr;
    }
    if (m_cleanup)
        m_cleanup(m_object);
}

btkThread* btkThread::Create()
{
    return new (std::nothrow) btkThread;
}

bool btkThread::Configure(btkThreadRunFn* function, void* object, btkThreadCleanupFn* cleanup)
{
    // Busy works as a lock on the fields: a Start or a second Configure that comes meanwhile fails
    // its own swap from idle. An earlier clean-up is replaced without being called.
    if (btk_atomic_cas32(&m_state, BTK_THREAD_IDLE, BTK_THREAD_BUSY) != BTK_THREAD_IDLE)
        return false;
    m_function = function ? function : do_nothing;
    m_object = object;
    m_cleanup = cleanup;
    btk_atomic_xchg32(&m_state, BTK_THREAD_IDLE);
    return true;
}

void btkThread::Run()
{
    m_function(m_object);
}

// A first start goes 0, 6, 2: idle, busy while the OS thread object is made, running. A finished
// thread is not idle: until a successful Join has moved it from 3 to 0, another start fails.
int32_t btkThread::Start(const btkThreadStartAttributes* attributes)
{
    if (attributes && !(attributes->flags & BTK_THREAD_ATTR_VALID))
        return E_INVALID_ARG;
    if (btk_atomic_cas32(&m_state, BTK_THREAD_IDLE, BTK_THREAD_BUSY) != BTK_THREAD_IDLE)
        return E_INVALID_STATE;
    m_completion = nullptr;
    m_completion_argument = 0;
    if (!m_os_thread) {
        const int32_t rc = AttachOSThread(btk_thread_provider(), this);
        if (rc != E_OK) {
            btk_atomic_xchg32(&m_state, BTK_THREAD_IDLE);
            return rc;
        }
    }
    m_os_thread->entry = trampoline;
    m_os_thread->argument = this;
    // Running must be set before the OS thread starts: the trampoline counts a run as finished
    // only if it can swap running for finishing, and a fast run could get there first.
    btk_atomic_xchg32(&m_state, BTK_THREAD_RUNNING);
    const int32_t rc = m_os_thread->Start(attributes);
    if (rc != E_OK)
        btk_atomic_xchg32(&m_state, BTK_THREAD_IDLE);
    return rc;
}

// The ids match only on the thread's own worker. There a wait would be for itself, so the
// exception unwinds to call_run instead, and the trampoline sets the state to idle.
int32_t btkThread::Stop()
{
    if (btk_load32_acquire(&m_os_thread_id) == int32_t(plat_current_thread_id()))
        throw StopOwnRun{};
    // Only one stopper can win this swap. It also makes the trampoline's swap from running fail,
    // so the run leaves the state alone and this method sets idle after the wait.
    if (btk_atomic_cas32(&m_state, BTK_THREAD_RUNNING, BTK_THREAD_STOPPING) != BTK_THREAD_RUNNING)
        return E_INVALID_STATE;
    const int32_t rc = m_os_thread->Stop();
    if (rc == E_OK)
        btk_atomic_xchg32(&m_state, BTK_THREAD_IDLE);
    return rc;
}

int32_t btkThread::Join(int32_t milliseconds, int32_t* result, uint32_t flags)
{
    if (!m_os_thread)
        return E_INVALID_STATE;
    const int32_t rc = m_os_thread->Wait(milliseconds, result, flags);
    if (rc == E_OK)
        btk_atomic_xchg32(&m_state, BTK_THREAD_IDLE);
    return rc;
}

int32_t btkThread::GetState()
{
    return btk_load32_acquire(&m_state);
}

int32_t btkThread::Start(btkThread* thread, const btkThreadStartAttributes* attributes)
{
    return thread->Start(attributes);
}

int32_t btkThread::Stop(btkThread* thread)
{
    return thread->Stop();
}

int32_t btkThread::Join(btkThread* thread, int32_t milliseconds, int32_t* result, uint32_t flags)
{
    return thread->Join(milliseconds, result, flags);
}

int32_t btkThread::GetState(btkThread* thread)
{
    return thread->GetState();
}

int32_t btkThread::AttachOSThread(btkThreadProvider* provider, btkThread* thread)
{
    if (!thread)
        return E_INVALID_ARG;
    // Start calls this with the state already busy, so busy is accepted as well as idle, and the
    // end puts back what was found: 0, 6, 0 for a direct call, and 6 throughout for Start.
    const int32_t old = btk_atomic_cas32(&thread->m_state, BTK_THREAD_IDLE, BTK_THREAD_BUSY);
    if (old != BTK_THREAD_IDLE && old != BTK_THREAD_BUSY)
        return E_INVALID_STATE;
    int32_t rc = E_OK;
    btkOSThread* os_thread = provider ? provider->CreateOSThread(thread) : nullptr;
    if (!os_thread) {
        // Without a provider there is nothing to run on.
        rc = provider ? E_NO_MEMORY : E_NOT_INITIALIZED;
    } else {
        if (thread->m_os_thread)
            thread->m_os_thread->Release();
        thread->m_os_thread = os_thread;
    }
    btk_atomic_xchg32(&thread->m_state, old);
    return rc;
}

void btkThread::SetCompletion(btkThreadCompletionFn* callback, int32_t argument)
{
    m_completion = callback;
    m_completion_argument = argument;
}

int32_t btkThread::trampoline(void* argument)
{
    auto* thread = static_cast<btkThread*>(argument);
    btk_store32_release(&thread->m_os_thread_id, int32_t(plat_current_thread_id()));
    btkThreadData* data = btk_thread_data();
    if (data)
        data->current_runnable = thread->m_object;

    GuardedRun run{ thread, false, false };
    KeptOverflow kept{ {}, false };
    const uint32_t code = plat_guard_run_filtered(call_run, &run, exception_filter, &kept, nullptr);
    if (run.cpp_exception)
        btk_fatal("Non-handled C++ exception in a secondary thread", "thrExceptionFilter", SOURCE, __LINE__);

    bool finished = false;
    if (code != 0) {
        if (kept.kept) {
            PlatExceptionPointers pointers{ &kept.record, nullptr };
            btk_call_traceback_hook(&pointers);
        }
        const int32_t old = btk_atomic_cas32(&thread->m_state, BTK_THREAD_RUNNING, BTK_THREAD_FINISHING);
        // If a Stop is under way, the state is left at stopping and the failed run ends like a
        // stopped one, with result 0; the stopper is waiting and sets idle.
        if (old != BTK_THREAD_STOPPING && old != BTK_THREAD_FINISHED) {
            // A run that fails while nobody stops it ends the process.
            btk_atomic_xchg32(&thread->m_state, BTK_THREAD_STOPPING);
            btk_fflush(nullptr);
            plat_exit_now(3);
        }
    } else if (run.stopped_itself) {
        btk_atomic_xchg32(&thread->m_state, BTK_THREAD_IDLE);
    } else if (btk_atomic_cas32(&thread->m_state, BTK_THREAD_RUNNING, BTK_THREAD_FINISHING) == BTK_THREAD_RUNNING) {
        // Finishing covers the clean-up of the per-thread data, and finished is announced only
        // after it. When a Stop has won the swap instead, this branch is skipped and the result is
        // 0.
        if (data)
            btk_thread_data_cleanup(data, true);
        btk_atomic_xchg32(&thread->m_state, BTK_THREAD_FINISHED);
        finished = true;
    }
    if (data)
        data->current_runnable = nullptr;
    // Cleared before the release, because that may delete the thread; nothing after it may use the
    // pointer, so the result comes from a local.
    btk_store32_release(&thread->m_os_thread_id, 0);
    thread->Release();
    return finished ? 1 : 0;
}

// ---- btkThrPool ----------------------------------------------------------------------

btkThrPool::btkThrPool(btkHandle handle, btkMPSCQueueBase* wait_queue, btkMPSCQueueBase* event_queue,
                       btkMPSCQueueBase* bus_queue)
    : m_handle(handle), m_wait_queue(wait_queue), m_event_queue(event_queue), m_bus_queue(bus_queue)
{
}

btkThrPool::~btkThrPool()
{
    // Only the handle belongs to the pool; the queues are borrowed and must outlive its posts.
    btkHandle_Close(&m_handle);
}

int32_t btkThrPool::PostWaitable(btkMPSCNode* dispatch_record)
{
    return m_wait_queue ? m_wait_queue->Push(dispatch_record) : E_INVALID_STATE;
}

int32_t btkThrPool::PostEvent(btkMPSCNode* entry)
{
    return m_event_queue ? m_event_queue->Push(entry) : E_INVALID_STATE;
}

int32_t btkThrPool::PostBusNotification(btkMPSCNode* entry)
{
    return m_bus_queue ? m_bus_queue->Push(entry) : E_INVALID_STATE;
}
