// This module implements the library's threads and their workers. A start
// takes a parked worker or makes a new OS thread, which waits at a start gate
// until the starter has filled its record (the "created suspended" of the
// library). A worker runs the attached thread's Run and Finish under the
// exception filter, cleans the OS thread's per-thread state up, and then
// parks on the idle list, where a start wakes it with command 1 (run) and a
// shutdown or an idle time-out with command 2 (leave).
#include "zarevud/baselib/threadlibsrc/thrthread.h"

#include <new>
#include <utility>

#include "platform/plat_guard.h"
#include "platform/plat_sysinfo.h"
#include "platform/plat_thread.h"
#include "zarevud/baselib/srclog/btksbrecorder.h"
#include "zarevud/baselib/threadlibsrc/internal/thr_state.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_fatal.h"
#include "zarevud/rtlcore/btk_libsctx.h"
#include "zarevud/rtlcore/btk_thread_data.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

struct thrWorker {
    uint8_t reusable;     // parks after its run
    thrThread* thread;    // the attached thread, null while parked
    int32_t priority;     // a thrThreadPriority
    btkHandle wake;       // auto-reset; set by a start or a stop
    int32_t command;      // 1 run the attached thread, 2 leave, 0 none; under the idle mutex
    int32_t child_count;  // threads started from this worker, numbering their names
    char name[64];
    PlatThread* handle;   // null until created
    uint32_t os_id;
    btkHandle start_gate; // manual-reset; set once the record is complete
};

// The worker machinery's access to a thread's private fields.
struct thrWorkerAccess {
    static thrWorker*& worker(thrThread* t) { return t->m_worker; }
    static btkHandle& finished(thrThread* t) { return t->m_finished; }
    static uint32_t& os_thread_id(thrThread* t) { return t->m_os_thread_id; }
    static void*& os_thread(thrThread* t) { return t->m_os_thread; }
    static int32_t& state(thrThread* t) { return t->m_state; }
    static int32_t& mode(thrThread* t) { return t->m_mode; }
    static uint8_t delete_when_finished(thrThread* t) { return t->m_delete_when_finished; }
};

namespace {

using Access = thrWorkerAccess;

constexpr int32_t MAX_PARKED = 15;
constexpr int32_t FEW_PARKED = 3;
constexpr int32_t IDLE_SECONDS = 60;

void add_running(int32_t n)
{
    thrSectionLock lock(thr_state.counters_lock);
    thr_state.running_threads += n;
}

// Locks the idle-list mutex. A forked child has none of its parent's
// workers: there the list and the count of live workers start afresh.
void lock_idle_list()
{
    thrLibraryState& s = thr_state;
    (void)btkHandle_WaitInfinite(&s.idle_mutex);
    if (const uint32_t process = plat_process_id(); s.workers_process != process) {
        s.idle_list->Clear();
        s.live_workers = 0;
        s.workers_process = process;
    }
}

void unlock_idle_list()
{
    (void)btkMutex_Release(&thr_state.idle_mutex);
}

// Names a worker after its starter: "<parent>_<n>" from a library thread,
// "0_<n>" from any other; a name is cut at 63 characters.
void name_worker(thrWorker* worker)
{
    thrThread* parent = thrCurrentThread();
    thrWorker* parent_worker = parent ? Access::worker(parent) : nullptr;
    if (parent_worker) {
        parent_worker->child_count++;
        btk_snprintf(worker->name, sizeof worker->name, "%s_%d", parent_worker->name, parent_worker->child_count);
        return;
    }
    const int32_t n = btk_atomic_inc32(&thr_state.name_counter);
    btk_snprintf(worker->name, sizeof worker->name, "0_%d", n);
}

void free_worker(thrWorker* worker)
{
    if (worker->handle)
        plat_thread_detach(worker->handle);
    btkHandle_Close(&worker->wake);
    btkHandle_Close(&worker->start_gate);
    delete worker;
}

// ---- exception filter ------------------------------------------------------------------------

struct FilterRun {
    thrThread* thread;
    bool finish;       // Finish instead of Run
    bool cpp_exception; // a C++ exception left the call
};

void call_phase(void* data)
{
    auto* run = static_cast<FilterRun*>(data);
    try {
        if (run->finish)
            run->thread->Finish();
        else
            run->thread->Run();
    } catch (...) {
        run->cpp_exception = true;
    }
}

// Decides at the fault, on the faulting thread: a stack overflow is kept for
// the traceback after the unwinding; any other fault writes the one
// traceback of the process here, where the faulting context still exists.
int exception_filter(PlatExceptionPointers* pointers, void*)
{
    if (pointers->record->code == PLAT_EXCEPTION_STACK_OVERFLOW) {
        thr_state.overflow_record = *pointers->record;
        thr_state.overflow_kept = 1;
        return 1;
    }
    if (__atomic_exchange_n(&thr_state.traceback_written, uint8_t{ 1 }, __ATOMIC_ACQ_REL) == 0) {
        btk_printf("generate traceback and exit\n");
        btk_call_traceback_hook(pointers);
    }
    return 1;
}

// Run or Finish under the filter: true when it ended normally (a C++
// exception counts so once its fatal report has returned).
bool run_filtered(thrThread* thread, bool finish)
{
    FilterRun run{ thread, finish, false };
    PlatExceptionInfo info{};
    const uint32_t code = plat_guard_run_filtered(call_phase, &run, exception_filter, nullptr, &info);
    if (run.cpp_exception) {
        btk_printf("thrExceptionFilter continue from C++ exception\n");
        thr_abort("Unhandled exception in secondary thread", __LINE__);
        return true;
    }
    if (code == 0)
        return true;
    if (code == PLAT_EXCEPTION_STACK_OVERFLOW && thr_state.overflow_kept) {
        // Back on the thread's own stack: the traceback of the overflow.
        PlatExceptionPointers pointers{ &thr_state.overflow_record, nullptr };
        btk_call_traceback_hook(&pointers);
    }
    return false;
}

// One run of the attached thread; the thread is not touched once its
// finished event is set or it is deleted.
void run_attached(thrWorker* worker, thrThread* thread, btkThreadData* data)
{
    plat_fls_set(thr_state.current_thread_tls, thread);
    if (data) {
        // The run's name and the session recorder's directories, which name
        // and hold its logs.
        data->thread_name = worker->name;
        btk_sb_thread_directories(&data->sb_record_directory, &data->sb_replay_directory);
    }
    bool crashed = !run_filtered(thread, false) || !run_filtered(thread, true);
    if (!crashed) {
        thrSectionLock lock(thr_state.thread_state_lock);
        Access::state(thread) = THR_STATE_FINISHED;
    } else {
        {
            thrSectionLock lock(thr_state.thread_state_lock);
            Access::state(thread) = THR_STATE_CRASHED;
        }
        thread->Crash(nullptr);
    }
    thrLocalObject_ThreadEnd();
    thrReleaseThreadMutexes(worker->os_id);
    plat_fls_set(thr_state.current_thread_tls, nullptr);
    if (Access::mode(thread) != THR_MODE_DETACHED) {
        if (Access::delete_when_finished(thread))
            delete thread;
        else
            btkEvent_Set(&Access::finished(thread));
    }
    // The per-thread resources go before the thread is counted out, so that
    // no run touches the runtime once the count says none is running.
    if (data) {
        btk_thread_data_cleanup(data, true);
        data->thread_name = "0";
        data->sb_record_directory = nullptr;
        data->sb_replay_directory = nullptr;
    }
    add_running(-1);
    worker->thread = nullptr;
}

// Parks the worker until a start hands it a thread (true) or it is to leave.
bool park(thrWorker* worker)
{
    thrLibraryState& s = thr_state;
    lock_idle_list();
    if (__atomic_load_n(&s.shutting_down, __ATOMIC_ACQUIRE) != 0 || s.idle_list->Count() >= MAX_PARKED) {
        unlock_idle_list();
        return false;
    }
    s.idle_list->Add(worker);
    worker->command = 0;
    auto wait_time = [&] {
        return s.idle_list->Count() <= FEW_PARKED ? BTK_TIME_UNLIMITED : btkTimeValue{ IDLE_SECONDS, 0 };
    };
    btkTimeValue wait = wait_time();
    for (;;) {
        unlock_idle_list();
        const int32_t rc = btkHandle_WaitTimeValue(&worker->wake, wait);
        lock_idle_list();
        if (rc != 0 && btkHandle_Wait(&worker->wake, 0) != 0) {
            if (s.idle_list->Count() > FEW_PARKED) {
                worker->command = 2;
            } else {
                worker->command = 0;
                wait = BTK_TIME_UNLIMITED;
                continue;
            }
        }
        if (worker->command == 0) {
            wait = wait_time();
            continue;
        }
        break;
    }
    const bool run = worker->command == 1;
    if (!run) {
        for (int32_t i = 0; i < s.idle_list->Count(); i++) {
            if ((*s.idle_list)[i] == worker) {
                s.idle_list->Remove(i);
                break;
            }
        }
    }
    unlock_idle_list();
    return run;
}

// Counts a worker in (1) or out (-1); the last one out while the library
// shuts down lets the shutdown go on (the shutdown counts again).
void count_worker(int32_t n)
{
    thrLibraryState& s = thr_state;
    lock_idle_list();
    s.live_workers += n;
    // One left may be the worker that runs the shutdown itself.
    const bool gone = n < 0 && s.live_workers <= 1 && __atomic_load_n(&s.shutting_down, __ATOMIC_ACQUIRE) != 0;
    unlock_idle_list();
    if (gone)
        btkEvent_Set(&s.all_workers_gone);
}

uint32_t worker_main(void* argument)
{
    auto* worker = static_cast<thrWorker*>(argument);
    (void)btkHandle_WaitInfinite(&worker->start_gate);
    plat_guard_prepare_thread();
    btkThreadData* data = btk_thread_data_create(nullptr);
    for (;;) {
        run_attached(worker, worker->thread, data);
        if (!worker->reusable || __atomic_load_n(&thr_state.shutting_down, __ATOMIC_ACQUIRE) != 0 ||
            !thr_state.idle_list || !park(worker))
            break;
    }
    free_worker(worker);
    // The thread is done with the runtime before it counts out: a shutdown
    // that waits for the workers may end the runtime next.
    btk_thread_data_end();
    count_worker(-1);
    return 0;
}

void do_nothing_hook(thrThread*) {}

// Creates the worker record and its OS thread, waiting at its start gate.
thrWorker* make_worker(thrThread* thread, int mode, size_t stack_size)
{
    auto* worker = new (std::nothrow) thrWorker{};
    if (!worker)
        return nullptr;
    worker->reusable = mode != THR_MODE_DETACHED && stack_size == 0;
    worker->thread = thread;
    worker->command = 1;
    btkEvent_Create(&worker->wake, false, false);
    btkEvent_Create(&worker->start_gate, true, false);
    name_worker(worker);
    count_worker(1);
    if (worker->wake && worker->start_gate)
        worker->handle = plat_thread_create_ex(worker_main, worker, stack_size);
    if (!worker->handle) {
        free_worker(worker);
        count_worker(-1);
        return nullptr;
    }
    worker->os_id = plat_thread_id(worker->handle);
    return worker;
}

} // namespace

// ---- thrThread ---------------------------------------------------------------------------------

thrThread::thrThread(uint8_t delete_when_finished)
    : m_delete_when_finished(delete_when_finished), m_crash(thrDefaultCrashCallback), m_pre_exit(do_nothing_hook)
{
    btkEvent_Create(&m_finished, true, true);
}

thrThread::~thrThread()
{
    btkHandle_Close(&m_finished);
    for (int32_t i = 0; i < m_exit_callbacks.Count(); i++)
        delete m_exit_callbacks[i];
}

void thrThread::Run()
{
    if (m_run)
        m_run(this);
}

void thrThread::Finish()
{
    m_pre_exit(this);
    for (int32_t i = m_exit_callbacks.Count() - 1; i >= 0; i--) {
        thrOnExitFuncReg* callback = m_exit_callbacks[i];
        callback->function(callback->argument);
        delete callback;
        m_exit_callbacks.Remove(i);
    }
    m_exit_callbacks.Clear();
}

void thrThread::Crash(const char* message)
{
    m_crash(this, message);
}

thrRunFn* thrThread::SetRunFunction(thrRunFn* function)
{
    return std::exchange(m_run, function);
}

thrCrashFn* thrThread::SetCrashCallback(thrCrashFn* callback)
{
    return std::exchange(m_crash, callback);
}

thrHookFn* thrThread::SetPreExitHook(thrHookFn* hook)
{
    return std::exchange(m_pre_exit, hook ? hook : do_nothing_hook);
}

bool thrThread::AddExitCallback(thrThread* thread, thrExitFn* function, void* argument)
{
    auto* callback = new thrOnExitFuncReg{ argument, function };
    thread->m_exit_callbacks.Add(callback);
    return true;
}

int32_t thrThread::State() const
{
    if (!thr_threading_on())
        return m_state;
    thrSectionLock lock(thr_state.thread_state_lock);
    return m_state;
}

const char* thrThread::Name() const
{
    return m_worker ? m_worker->name : "";
}

int thrThread::GetWinPriority(int priority)
{
    switch (priority) {
    case THR_PRIORITY_NORMAL:
    case THR_PRIORITY_DEFAULT:
        return 0;
    case THR_PRIORITY_LOWEST:
        return -2;
    case THR_PRIORITY_BELOW_NORMAL:
        return -1;
    case THR_PRIORITY_ABOVE_NORMAL:
        return 1;
    case THR_PRIORITY_HIGHEST:
        return 2;
    default:
        btk_fatal("Unrecognized thrThreadPriority", "thrThread::GetWinPriority", THR_SOURCE, __LINE__);
        return 0;
    }
}

// The start's last step, taken before the worker is let go: once it runs, a
// thread that deletes itself when finished may be gone.
void thrThread::mark_started(thrThread* thread)
{
    thrSectionLock lock(thr_state.thread_state_lock);
    if (thread->m_state == THR_STATE_STARTING)
        thread->m_state = THR_STATE_STARTED;
}

bool thrThread::Start(thrThread* thread, int mode, size_t stack_size, int priority)
{
    if (!thr_threading_on()) {
        thr_abort("Threading must be enabled before using threads", __LINE__);
        return false;
    }
    thrLibraryState& s = thr_state;
    add_running(1);
    thread->m_mode = mode;
    if (priority == THR_PRIORITY_DEFAULT)
        priority = THR_PRIORITY_NORMAL;
    {
        thrSectionLock lock(s.thread_state_lock);
        thread->m_state = THR_STATE_STARTING;
    }
    if (mode == THR_MODE_DETACHED)
        btkEvent_Set(&thread->m_finished);
    else
        btkEvent_Reset(&thread->m_finished);

    thrWorker* worker = nullptr;
    lock_idle_list();
    if (stack_size == 0 && mode != THR_MODE_DETACHED && s.idle_list->Count() > 0) {
        worker = (*s.idle_list)[0];
        s.idle_list->Remove(0);
        thread->m_os_thread = worker->handle;
        thread->m_os_thread_id = worker->os_id;
        name_worker(worker);
        worker->thread = thread;
        if (priority != worker->priority) {
            worker->priority = priority;
            plat_thread_set_priority(worker->os_id, GetWinPriority(priority));
        }
        thread->m_worker = worker;
        worker->command = 1;
        mark_started(thread);
        btkEvent_Set(&worker->wake);
        unlock_idle_list();
    } else {
        unlock_idle_list();
        worker = make_worker(thread, mode, stack_size);
        if (!worker) {
            add_running(-1);
            return false;
        }
        thread->m_os_thread = worker->handle;
        thread->m_os_thread_id = worker->os_id;
        thread->m_worker = worker;
        if (priority != THR_PRIORITY_NORMAL) {
            worker->priority = priority;
            plat_thread_set_priority(worker->os_id, GetWinPriority(priority));
        }
        mark_started(thread);
        btkEvent_Set(&worker->start_gate);
    }
    return true;
}

bool thrThread::StartDefault(thrThread* thread, int mode)
{
    return Start(thread, mode, 0, THR_PRIORITY_NORMAL);
}

bool thrThread::StartWithPriority(thrThread* thread, int mode, int priority)
{
    return Start(thread, mode, 0, priority);
}

void thrThread::Join(thrThread* thread)
{
    if (!thr_threading_on())
        return;
    if (thread->m_os_thread && thread->m_os_thread_id == plat_current_thread_id())
        return;
    (void)btkHandle_WaitInfinite(&thread->m_finished);
}

void thrThread::JoinEntry(thrThread* thread)
{
    Join(thread);
}

// ---- thrCThread --------------------------------------------------------------------------------

thrCThread::thrCThread(uint8_t delete_when_finished)
    : thrThread(delete_when_finished), m_c_crash(thrDefaultCrashCallback), m_post_exit(do_nothing_hook) {}

void thrCThread::Run()
{
    if (m_function)
        m_function(this);
}

void thrCThread::Finish()
{
    thrThread::Finish();
    m_post_exit(this);
}

void thrCThread::Crash(const char* message)
{
    m_c_crash(this, message);
}

thrRunFn* thrCThread::SetFunction(thrRunFn* function)
{
    return std::exchange(m_function, function);
}

thrCrashFn* thrCThread::SetCCrashCallback(thrCrashFn* callback)
{
    return std::exchange(m_c_crash, callback);
}

thrHookFn* thrCThread::SetPostExitHook(thrHookFn* hook)
{
    return std::exchange(m_post_exit, hook ? hook : do_nothing_hook);
}

thrCThread* thrCreateCThread()
{
    return new (std::nothrow) thrCThread;
}

// ---- current thread, counters, shutdown ----------------------------------------------------------

thrThread* thrCurrentThread()
{
    if (!thr_threading_on())
        return nullptr;
    return static_cast<thrThread*>(plat_fls_get(thr_state.current_thread_tls));
}

int32_t thrRegisterThreadExitCallback(thrExitFn* function, void* argument)
{
    thrThread* thread = thrCurrentThread();
    if (!thread)
        return 0;
    thrThread::AddExitCallback(thread, function, argument);
    return 1;
}

void thrAddThreadCount(int32_t n)
{
    if (!thr_threading_on())
        return;
    thrSectionLock lock(thr_state.counters_lock);
    thr_state.work_counter += n;
}

void thrSubThreadCount(int32_t n)
{
    thrAddThreadCount(-n);
}

int32_t thrThreadCount()
{
    if (!thr_threading_on())
        return 0;
    thrSectionLock lock(thr_state.counters_lock);
    return thr_state.work_counter;
}

int32_t thrRunningThreadCount()
{
    if (!thr_threading_on())
        return 0;
    thrSectionLock lock(thr_state.counters_lock);
    return thr_state.running_threads;
}

int32_t thrParkedWorkerCount()
{
    if (!thr_threading_on())
        return 0;
    lock_idle_list();
    const int32_t count = thr_state.idle_list->Count();
    unlock_idle_list();
    return count;
}

bool thrShutdownWorkers(btkTimeValue timeout)
{
    if (!thr_threading_on())
        return true;
    thrLibraryState& s = thr_state;
    __atomic_store_n(&s.shutting_down, uint8_t{ 1 }, __ATOMIC_RELEASE);
    lock_idle_list();
    for (int32_t i = 0; i < s.idle_list->Count(); i++) {
        thrWorker* worker = (*s.idle_list)[i];
        worker->command = 2;
        btkEvent_Set(&worker->wake);
    }
    int32_t live = s.live_workers;
    unlock_idle_list();
    // A library thread that shuts down (an exit on it) waits for the others.
    // The event may still be set by the end of an earlier round: the count
    // decides.
    const int32_t self = thrCurrentThread() != nullptr ? 1 : 0;
    while (live > self) {
        if (btkHandle_WaitTimeValue(&s.all_workers_gone, timeout) != 0)
            return false;
        lock_idle_list();
        live = s.live_workers;
        unlock_idle_list();
    }
    return true;
}

// ---- crash hook ------------------------------------------------------------------------------------

thrUnhandledHookFn* thrGetUnhandledHook()
{
    if (btk_load32_acquire(&thr_state.unhandled_looked_up) == 0) {
        void* hook = btk_shared_object_get("THR_UNHANDLED");
        btk_store_ptr_release(&thr_state.unhandled_hook, hook);
        btk_store32_release(&thr_state.unhandled_looked_up, 1);
    }
    return reinterpret_cast<thrUnhandledHookFn*>(btk_load_ptr_acquire(&thr_state.unhandled_hook));
}

void thrDefaultCrashCallback(thrThread*, const char* message)
{
    if (thrUnhandledHookFn* hook = thrGetUnhandledHook()) {
        hook(message);
        return;
    }
    btk_crash(message ? message : "Crash in secondary thread");
}
