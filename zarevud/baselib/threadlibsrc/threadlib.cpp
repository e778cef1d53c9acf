// This module implements the thread library's process-wide switch: the
// state record, the switch-on that builds what threaded operation needs, the
// queries every layer asks (main thread, core count), the base object's
// checked conversions and the library's fatal report.
#include "zarevud/baselib/threadlibsrc/threadlib.h"

#include <cstdlib>
#include <new>

#include "platform/plat_sysinfo.h"
#include "platform/plat_thread.h"
#include "zarevud/baselib/srcsys/btkbaselib.h"
#include "zarevud/baselib/threadlibsrc/internal/thr_state.h"
#include "zarevud/baselib/threadlibsrc/thrthread.h"
#include "zarevud/rtlcore/btk_dlm.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_fatal.h"
#include "zarevud/rtlcore/btk_sysinfo.h"
#include "zarevud/rtlcore/btk_thread_data.h"

thrLibraryState thr_state = {};

void thr_abort(const char* message, int32_t line)
{
    btk_fatal(message, "thrAbortMsg", THR_SOURCE, line);
}

// ---- base object ------------------------------------------------------------

thrBaseObject::operator thrCThread*()
{
    btk_fatal("Illegal casting from thrBaseObject to thrCThread", "thrBaseObject::operator class thrCThread *",
              THR_SOURCE, __LINE__);
    return nullptr;
}

thrBaseObject::operator thrLocalObject*()
{
    btk_fatal("Illegal casting from thrBaseObject to thrLocalObject",
              "thrBaseObject::operator class thrLocalObject *", THR_SOURCE, __LINE__);
    return nullptr;
}

thrBaseObject::operator thrMutex*()
{
    btk_fatal("Illegal casting from thrBaseObject to thrMutex", "thrBaseObject::operator class thrMutex *",
              THR_SOURCE, __LINE__);
    return nullptr;
}

thrBaseObject::operator thrSemaphore*()
{
    btk_fatal("Illegal casting from thrBaseObject to thrSemaphore", "thrBaseObject::operator class thrSemaphore *",
              THR_SOURCE, __LINE__);
    return nullptr;
}

void thrDeleteObject(thrBaseObject* object)
{
    delete object;
}

// ---- switch -----------------------------------------------------------------

namespace {

constinit btkOnceRecord s_enable_once = {};
// How long the exit waits for workers still running their threads.
constexpr int32_t EXIT_WAIT_SECONDS = 5;

PlatCriticalSection* new_section()
{
    auto* section = new (std::nothrow) PlatCriticalSection;
    if (section)
        plat_critical_section_init(section);
    return section;
}

// At exit the workers end before the runtime does: a worker that finished
// its thread may still be releasing its per-thread data, and parked ones hold
// theirs until they leave.
void stop_workers_at_exit()
{
    (void)thrShutdownWorkers(btkTimeValue{ EXIT_WAIT_SECONDS, 0 });
}

void enable_threading(void*)
{
    thrLibraryState& s = thr_state;
    s.main_thread_id = plat_current_thread_id();
    s.counters_lock = new_section();
    s.thread_state_lock = new_section();
    s.idle_list = new (std::nothrow) btkXArray<thrWorker*>;
    s.idle_mutex = plat_mutex_create_a(false, nullptr);
    s.current_thread_tls = plat_fls_alloc(nullptr);
    if (!s.all_workers_gone)
        btkEvent_Create(&s.all_workers_gone, false, false);
    // The trap slot and the library guard are library objects: made before
    // the flag, they start locking once they see it. The start-up of global
    // objects has made the guard already where it ran.
    s.trap_object = new (std::nothrow) thrLocalObject;
    thrLibraryGuard_Make();
    if (!s.counters_lock || !s.thread_state_lock || !s.idle_list || !s.idle_mutex ||
        s.current_thread_tls == PLAT_FLS_OUT_OF_INDEXES || !s.all_workers_gone || !s.trap_object ||
        !s.library_guard)
        return;
    s.workers_process = plat_process_id();
    std::atexit(stop_workers_at_exit);
    __atomic_store_n(&s.threading_enabled, uint8_t{ 1 }, __ATOMIC_RELEASE);
}

void end_baselib(void*)
{
    btkBaselib_Term();
}

} // namespace

bool thrEnableThreading()
{
    btkRunOnce(&s_enable_once, nullptr, enable_threading, nullptr);
    return thr_threading_on();
}

bool thrThreadingEnabled()
{
    return thr_threading_on();
}

bool thrIsMainThread()
{
    return !thr_threading_on() || plat_current_thread_id() == thr_state.main_thread_id;
}

uint32_t thrMainThreadId()
{
    return thr_threading_on() ? thr_state.main_thread_id : 1;
}

int32_t thrIsThreadSafe()
{
    return 1;
}

int32_t thrProcessorCoreCount()
{
    return btk_num_processor_cores();
}

int32_t thrBaselibDependency(int32_t* record)
{
    if (btk_load32_acquire(record) != E_NOT_INITIALIZED)
        return btk_load32_acquire(record);
    if (btk_atomic_cas32(record, E_NOT_INITIALIZED, E_IN_PROGRESS) != E_NOT_INITIALIZED)
        return btk_load32_acquire(record);
    btk_store32_release(record, btkBaselib_Acquire());
    if (btk_module_atexit(reinterpret_cast<const void*>(&btk_module_exit_stub), end_baselib, nullptr) == 1)
        std::atexit(btk_module_exit_stub);
    return btk_load32_acquire(record);
}
