// This module implements the library's mutexes: owner-checked locks over a
// runtime mutex, registered for their whole life so that the locks an ending
// (or trapped) thread still holds can be found and released; the scope guard;
// and the process's library guard and library runtime mutex.
#include <new>

#include "platform/plat_thread.h"
#include "zarevud/baselib/threadlibsrc/internal/thr_state.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"

namespace {

constinit int32_t s_baselib_record = E_NOT_INITIALIZED;

// The registry's lock is made once and kept: deleting it when the registry
// empties would race a constructor on another thread that is about to take it.
constinit btkOnceRecord s_mutex_registry_once = {};
PlatCriticalSection s_mutex_registry_lock;
btkXArray<thrMutex*>* s_mutex_registry = nullptr; // null while no mutex exists

void init_mutex_registry_lock(void*)
{
    plat_critical_section_init(&s_mutex_registry_lock);
}

PlatCriticalSection* mutex_registry_lock()
{
    btkRunOnce(&s_mutex_registry_once, nullptr, init_mutex_registry_lock, nullptr);
    return &s_mutex_registry_lock;
}

template <class T>
T load_relaxed(const T* p)
{
    return __atomic_load_n(p, __ATOMIC_RELAXED);
}

template <class T>
void store_relaxed(T* p, T value)
{
    __atomic_store_n(p, value, __ATOMIC_RELAXED);
}

// Step 2 of every lock operation: true once the mutex has seen threading on.
bool sees_threading(uint8_t* seen)
{
    if (load_relaxed(seen))
        return true;
    if (!thr_threading_on())
        return false;
    store_relaxed(seen, uint8_t{ 1 });
    return true;
}

constexpr const char* TWICE = "Thread can't lock non-recursive mutex twice or unlock non-locked mutex";

} // namespace

thrMutex::thrMutex(int recursive)
    : m_lock(nullptr), m_recursive(recursive ? 1 : 0), m_depth(0), m_valid(0),
      m_threading_seen(thr_threading_on() ? 1 : 0), m_owner(0)
{
    thrBaselibDependency(&s_baselib_record);
    PlatCriticalSection* lock = mutex_registry_lock();
    plat_critical_section_enter(lock);
    if (!s_mutex_registry) {
        s_mutex_registry = new (std::nothrow) btkXArray<thrMutex*>;
        if (s_mutex_registry)
            s_mutex_registry->ConstructReserved(8);
    }
    if (s_mutex_registry)
        s_mutex_registry->Add(this);
    plat_critical_section_leave(lock);
    int32_t error = E_OK;
    m_lock = btk_mutex_new(&error);
    store_relaxed(&m_valid, uint8_t{ 1 });
}

thrMutex::~thrMutex()
{
    store_relaxed(&m_valid, uint8_t{ 0 });
    PlatCriticalSection* lock = mutex_registry_lock();
    plat_critical_section_enter(lock);
    if (s_mutex_registry) {
        for (int32_t i = 0; i < s_mutex_registry->Count(); i++) {
            if ((*s_mutex_registry)[i] == this) {
                s_mutex_registry->Remove(i);
                break;
            }
        }
        if (s_mutex_registry->Count() == 0) {
            delete s_mutex_registry;
            s_mutex_registry = nullptr;
        }
    }
    plat_critical_section_leave(lock);
    btk_mutex_delete(&m_lock);
}

bool thrMutex::IsValid() const
{
    return load_relaxed(&m_valid) != 0;
}

uint32_t thrMutex::Owner() const
{
    return load_relaxed(&m_owner);
}

void thrMutex::Lock()
{
    if (!load_relaxed(&m_valid) || !sees_threading(&m_threading_seen))
        return;
    const uint32_t me = plat_current_thread_id();
    if (load_relaxed(&m_owner) == me) {
        if (m_recursive) {
            m_depth++;
            return;
        }
        thr_abort(TWICE, __LINE__);
        return;
    }
    if (m_lock)
        btk_mutex_lock(m_lock);
    store_relaxed(&m_owner, me);
}

void thrMutex::Unlock()
{
    if (!load_relaxed(&m_valid) || !sees_threading(&m_threading_seen))
        return;
    release_owned(false);
}

// Unlock's steps 3 to 5; all_levels first drops a recursive owner's extra locks.
void thrMutex::release_owned(bool all_levels)
{
    if (load_relaxed(&m_owner) != plat_current_thread_id()) {
        thr_abort(TWICE, __LINE__);
        return;
    }
    if (all_levels)
        m_depth = 0;
    if (m_recursive && m_depth > 0) {
        m_depth--;
        return;
    }
    store_relaxed(&m_owner, uint32_t{ 0 });
    if (m_lock)
        btk_mutex_unlock(m_lock);
}

void thrReleaseThreadMutexes(uint32_t thread_id)
{
    btkXArray<thrMutex*> owned;
    owned.ConstructReserved(8);
    PlatCriticalSection* lock = mutex_registry_lock();
    plat_critical_section_enter(lock);
    for (int32_t i = 0; s_mutex_registry && i < s_mutex_registry->Count(); i++) {
        thrMutex* mutex = (*s_mutex_registry)[i];
        if (mutex->Owner() == thread_id)
            owned.Add(mutex);
    }
    plat_critical_section_leave(lock);
    // Outside the registry lock: it is never held while a mutex's lock is taken.
    for (int32_t i = 0; i < owned.Count(); i++) {
        thrMutex* mutex = owned[i];
        if (mutex->IsValid() && sees_threading(&mutex->m_threading_seen))
            mutex->release_owned(true);
    }
}

// ---- creation and holders -----------------------------------------------------

thrMutex* thrCreateMutex()
{
    return new (std::nothrow) thrMutex(0);
}

thrMutex* thrCreateRecursiveMutex()
{
    return new (std::nothrow) thrMutex(1);
}

void thrMutexHolderCreate(void** holder)
{
    *holder = static_cast<thrBaseObject*>(thrCreateMutex());
}

void thrRecursiveMutexHolderCreate(void** holder)
{
    *holder = static_cast<thrBaseObject*>(thrCreateRecursiveMutex());
}

void thrObjectHolderDelete(void** holder)
{
    thrDeleteObject(static_cast<thrBaseObject*>(*holder));
    *holder = nullptr;
}

void thrMutexLock(thrMutex* mutex)
{
    mutex->Lock();
}

void thrMutexUnlock(thrMutex* mutex)
{
    mutex->Unlock();
}

thrMutexGuard::thrMutexGuard(thrMutex* mutex) : m_mutex(mutex)
{
    if (m_mutex && m_mutex->IsValid())
        m_mutex->Lock();
}

thrMutexGuard::~thrMutexGuard()
{
    if (m_mutex && m_mutex->IsValid())
        m_mutex->Unlock();
}

// ---- library guard ------------------------------------------------------------

void thrRetireAtExit(thrMutex* mutex)
{
    if (mutex == nullptr)
        return;
    if (!thr_threading_on()) {
        delete mutex;
        return;
    }
    // Threads may still run: one may hold the mutex or have read its slot
    // and be about to take it. Its storage stays for the rest of the
    // process, reachable from here.
    static thrMutex* s_retired[8] = {};
    static int s_retired_count = 0;
    const int at = __atomic_fetch_add(&s_retired_count, 1, __ATOMIC_RELAXED);
    if (at < int(sizeof s_retired / sizeof s_retired[0]))
        __atomic_store_n(&s_retired[at], mutex, __ATOMIC_RELAXED);
}

void thrLibraryGuard_Make()
{
    if (!thr_state.library_guard)
        thr_state.library_guard = new (std::nothrow) thrMutex(0);
}

void thrLibraryGuard_Delete()
{
    thrMutex* guard = __atomic_exchange_n(&thr_state.library_guard, nullptr, __ATOMIC_ACQ_REL);
    thrRetireAtExit(guard);
}

thrMutex* thrLibraryGuard()
{
    return __atomic_load_n(&thr_state.library_guard, __ATOMIC_ACQUIRE);
}

void thrLibraryRuntimeMutex_Make()
{
    if (!thr_state.runtime_mutex) {
        int32_t error = 0;
        thr_state.runtime_mutex = btk_mutex_new(&error);
    }
}

void thrLibraryRuntimeMutex_Delete()
{
    btk_mutex_delete(&thr_state.runtime_mutex);
}

btk_sync_handle* thrLibraryRuntimeMutex()
{
    return thr_state.runtime_mutex;
}

// While threading is off there is nothing to lock; before the guard is made
// and after it is deleted the process has one thread.
void thrLibraryLock()
{
    thrMutex* guard = thrLibraryGuard();
    if (guard && thr_threading_on())
        guard->Lock();
}

void thrLibraryUnlock()
{
    thrMutex* guard = thrLibraryGuard();
    if (guard && thr_threading_on())
        guard->Unlock();
}
