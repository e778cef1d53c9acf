// The thread library's process-wide state, shared by its modules. The
// threading flag is written once, after everything the switch-on makes; the
// rest that the switch-on makes is read only after the flag was seen set.
#pragma once

#include <cstdint>

#include "platform/plat_guard.h"
#include "platform/plat_sync.h"
#include "zarevud/baselib/btkcontainer.h"
#include "zarevud/baselib/btksync.h"
#include "zarevud/rtlcore/srcmtbase/btk_atomic.h"

class thrLocalObject;
class thrMutex;
struct btk_sync_handle;
struct thrWorker;

inline constexpr const char* THR_SOURCE = "zarevud/baselib/threadlibsrc/threadlib";
inline constexpr uint32_t THR_NO_TLS = 0xFFFFFFFF;

struct thrLibraryState {
    uint8_t threading_enabled; // written once, with release
    uint8_t shutting_down;     // ending workers are not parked
    int32_t running_threads;   // under counters_lock
    int32_t work_counter;      // under counters_lock
    uint32_t main_thread_id;
    PlatCriticalSection* counters_lock;
    PlatCriticalSection* thread_state_lock;
    uint32_t current_thread_tls; // holds each library thread's thrThread
    btkXArray<thrWorker*>* idle_list; // parked workers, at most 15
    btkHandle idle_mutex;             // OS mutex over the idle list and parked workers' commands
    int32_t name_counter;             // names of threads started by non-library threads
    void* unhandled_hook;             // "THR_UNHANDLED", looked up once
    int32_t unhandled_looked_up;
    PlatExceptionInfo overflow_record; // the last stack overflow in a library thread
    uint8_t overflow_kept;
    uint8_t traceback_written;
    btkHandle all_workers_gone; // auto-reset; set when the last worker has ended while shutting down
    int32_t live_workers;       // under idle_mutex: workers made and not yet ended
    uint32_t workers_process;   // under idle_mutex: the process that the idle list and live_workers describe
    thrLocalObject* trap_object; // per-thread trap records
    thrMutex* library_guard;
    btk_sync_handle* runtime_mutex; // the library's runtime mutex, made by the start-up of global objects
};

extern thrLibraryState thr_state;

inline bool thr_threading_on()
{
    return __atomic_load_n(&thr_state.threading_enabled, __ATOMIC_ACQUIRE) != 0;
}

// Holds a critical section for a scope.
class thrSectionLock {
public:
    explicit thrSectionLock(PlatCriticalSection* section) : m_section(section)
    {
        plat_critical_section_enter(m_section);
    }
    ~thrSectionLock() { plat_critical_section_leave(m_section); }
    thrSectionLock(const thrSectionLock&) = delete;
    thrSectionLock& operator=(const thrSectionLock&) = delete;

private:
    PlatCriticalSection* m_section;
};

// The fatal report of the library under the function name thrAbortMsg.
void thr_abort(const char* message, int32_t line);
