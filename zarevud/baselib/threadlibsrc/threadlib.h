// The thread library's switch, locks and thread-local objects. Threading is a
// process-wide switch that is off until thrEnableThreading turns it on (the
// product never does); with it off every thread is the main thread, mutex
// locks and semaphore waits return at once and the library guard does
// nothing. With it on, thrMutex checks its owner, semaphores wait, and
// thread-local objects hand each thread its own value. Every entry is
// thread-safe; objects are created and deleted by their users
// (thrDeleteObject), never shared across a deletion.
#pragma once

#include <cstdint>

#include "zarevud/baselib/btkcontainer.h"
#include "zarevud/baselib/btksync.h"

struct btk_sync_handle;
struct PlatSemaphore;
class thrCThread;
class thrLocalObject;
class thrMutex;
class thrSemaphore;

// ---- Base object -------------------------------------------------------------------------

// The base of the library's objects. Each class overrides the conversion to
// itself; any other conversion ends the process with "Illegal casting from
// thrBaseObject to <class>".
class thrBaseObject {
public:
    thrBaseObject() = default;
    thrBaseObject(const thrBaseObject&) = delete;
    thrBaseObject& operator=(const thrBaseObject&) = delete;

    virtual operator thrCThread*();
    virtual operator thrLocalObject*();
    virtual operator thrMutex*();
    virtual operator thrSemaphore*();
    virtual ~thrBaseObject() = default;
};

// Deletes any library object; null is ignored.
void thrDeleteObject(thrBaseObject* object);

// ---- Threading switch --------------------------------------------------------------------

// Switches threading on for the process, once: records the caller as the main
// thread, creates the library's locks, idle-worker list and its mutex, the
// current-thread slot, the trap slot and the library guard, then sets the
// flag. Later calls change nothing. False when something could not be made
// (threading then stays off).
bool thrEnableThreading();

[[nodiscard]] bool thrThreadingEnabled();
// True when threading is off or the caller is the thread that switched it on.
[[nodiscard]] bool thrIsMainThread();
// The main thread's id, 1 while threading is off.
[[nodiscard]] uint32_t thrMainThreadId();
// The base library is built thread-safe: always 1.
[[nodiscard]] int32_t thrIsThreadSafe();
// The runtime's processor core count (R_NUM_PROCESSOR_CORES overrides it).
[[nodiscard]] int32_t thrProcessorCoreCount();

// A module's one-time start of the base library through its own dependency
// record: while the record reads E_NOT_INITIALIZED the first caller starts
// the base library, stores the status and registers the matching end with
// the module exit list. Returns the record's status.
int32_t thrBaselibDependency(int32_t* record);

// ---- Mutexes -----------------------------------------------------------------------------

// A mutex with an owner check. While it has never seen threading on, Lock
// and Unlock return at once. Afterwards a second lock by the owner of a
// non-recursive mutex, or an unlock by a thread that does not own it, ends
// the process; a recursive mutex counts its owner's extra locks.
class thrMutex : public thrBaseObject {
public:
    explicit thrMutex(int recursive = 0);
    ~thrMutex() override;

    operator thrMutex*() override { return this; }

    void Lock();
    void Unlock();
    [[nodiscard]] bool IsValid() const;
    [[nodiscard]] uint32_t Owner() const;

private:
    friend void thrReleaseThreadMutexes(uint32_t thread_id);
    void release_owned(bool all_levels);

    btk_sync_handle* m_lock; // runtime mutex; null when it could not be allocated
    int32_t m_recursive;     // 1 recursive, 0 not
    int32_t m_depth;         // extra locks of a recursive mutex's owner
    uint8_t m_valid;         // 1 from the end of construction to the start of destruction
    uint8_t m_threading_seen; // set once a lock or unlock found threading on; never cleared
    uint32_t m_owner;        // owning thread's id, 0 when free; read by others without the lock
};

// A recursive mutex with a class of its own: the module guards.
class MT_LIBRARY_GUARD : public thrMutex {
public:
    MT_LIBRARY_GUARD() : thrMutex(1) {}
};

// New mutexes, or null when memory runs out.
[[nodiscard]] thrMutex* thrCreateMutex();
[[nodiscard]] thrMutex* thrCreateRecursiveMutex();
// The same, stored in the caller's holder word (null on failure), and the
// matching delete, which deletes the held object (if any) and clears the
// word: the create and destroy functions of lazily made locks.
void thrMutexHolderCreate(void** holder);
void thrRecursiveMutexHolderCreate(void** holder);
void thrObjectHolderDelete(void** holder);

void thrMutexLock(thrMutex* mutex);
void thrMutexUnlock(thrMutex* mutex);

// Locks a valid mutex for the scope; unlocks it at the end when it is still
// valid. A null mutex is ignored.
class thrMutexGuard {
public:
    explicit thrMutexGuard(thrMutex* mutex);
    ~thrMutexGuard();
    thrMutexGuard(const thrMutexGuard&) = delete;
    thrMutexGuard& operator=(const thrMutexGuard&) = delete;

private:
    thrMutex* m_mutex;
};

// The library guard: one non-recursive mutex of the process, under the rules
// of thrMutex (nothing happens while threading is off).
void thrLibraryLock();
void thrLibraryUnlock();
// The end of a process-wide mutex at exit, its slot already emptied: deleted
// while threading is off; with threading on a thread still running may hold
// it or be about to take it, and its storage is kept.
void thrRetireAtExit(thrMutex* mutex);
// The library guard's life: the start-up of global objects makes it and
// deletes it at exit; switching threading on makes it when the start-up did
// not. Make keeps a guard that exists; the getter answers null when none does.
void thrLibraryGuard_Make();
void thrLibraryGuard_Delete();
[[nodiscard]] thrMutex* thrLibraryGuard();
// The library's runtime mutex: made by the start-up of global objects beside
// the library guard and deleted at exit; null before and after, and when it
// cannot be made. Make keeps a mutex that exists.
void thrLibraryRuntimeMutex_Make();
void thrLibraryRuntimeMutex_Delete();
[[nodiscard]] btk_sync_handle* thrLibraryRuntimeMutex();

// Makes a process-wide object once and publishes it in *slot: make runs
// under the module's guard (null: none) after a second look at the slot, and
// its result is published with a compare-and-swap, so that a creator the
// guard does not hold back (threading off, or a thread the library did not
// start) drops its copy and answers the one published first. A null result of
// make is answered as it is.
template <class T, class Make>
T* thrGuardedCreate(T** slot, thrMutex* guard, Make make)
{
    if (T* made = __atomic_load_n(slot, __ATOMIC_ACQUIRE))
        return made;
    thrMutexGuard hold(guard);
    if (T* made = __atomic_load_n(slot, __ATOMIC_ACQUIRE))
        return made;
    T* fresh = make();
    T* published = nullptr;
    if (fresh && !__atomic_compare_exchange_n(slot, &published, fresh, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        delete fresh;
        return published;
    }
    return fresh;
}

// Unlocks, at every level, each registered mutex that the thread owns (the
// caller's own id: a lock is left by its owner).
void thrReleaseThreadMutexes(uint32_t thread_id);

// ---- Semaphores --------------------------------------------------------------------------

// A counting semaphore, count 0 at creation, at most 65535.
class thrSemaphore : public thrBaseObject {
public:
    thrSemaphore();
    ~thrSemaphore() override;

    operator thrSemaphore*() override { return this; }

    // SemDecrement without a time-out; returns at once while threading is off.
    static void WaitForever(thrSemaphore* semaphore);
    // SemIncrement.
    static void Post(thrSemaphore* semaphore);

private:
    friend bool SemDecrement(thrSemaphore* semaphore, btkTimeValue timeout);
    friend void SemIncrement(thrSemaphore* semaphore);

    PlatSemaphore* m_semaphore; // null when it could not be made
    thrMutex m_mutex;
    int32_t m_waiters; // atomic increments and decrements only
};

[[nodiscard]] thrSemaphore* thrCreateSemaphore();
// Takes one from the count, waiting up to the time-out (INT32_MAX seconds:
// without limit). False when the time-out ran out, and at once while
// threading is off.
bool SemDecrement(thrSemaphore* semaphore, btkTimeValue timeout);
// Adds one to the count; nothing while threading is off.
void SemIncrement(thrSemaphore* semaphore);

// ---- Thread-local objects ----------------------------------------------------------------

struct thrLocalRecord;

// A per-thread pointer, null on every thread until that thread sets it.
// Objects share one OS slot (a per-thread array indexed by the object's
// slot number); an object made with own_index takes an OS slot of its own.
class thrLocalObject : public thrBaseObject {
public:
    explicit thrLocalObject(int own_index = 0);
    ~thrLocalObject() override;

    operator thrLocalObject*() override { return this; }

    [[nodiscard]] void* GetValue() const;
    void SetValue(void* value);
    [[nodiscard]] int32_t Slot() const { return m_slot; }

private:
    friend void thrLocalObject_ThreadEnd();

    thrLocalRecord* m_record; // the process's shared record
    thrLocalRecord* m_slots;  // the same record in slot mode, null with an own index
    int32_t m_slot;           // the slot number in slot mode
    uint32_t* m_own_index;    // the own OS slot's cell, null in slot mode
};

// A new slot-mode object, or null.
[[nodiscard]] thrLocalObject* thrCreateLocalObject();
// An OS thread-local index into the caller's holder; returns it
// (0xFFFFFFFF when none is left).
uint32_t thrTlsAlloc(uint32_t* holder);
// Frees the calling thread's value arrays (not the values): run as a library
// thread ends.
void thrLocalObject_ThreadEnd();

// ---- Statics under initialisation ---------------------------------------------------------

using thrMTSafeStaticsCallback = void(const char* name, int32_t count);

// Names of statics being initialised, with a count each, sorted by name.
// Destruction warns about every entry still present and hands each to the
// callback, when one is set.
class thrMTSafeStaticsSet : public btkNonOwnerStringMap<int32_t> {
public:
    thrMTSafeStaticsSet();
    ~thrMTSafeStaticsSet() override;

    [[nodiscard]] bool Contains(const char* name) const;

    thrMTSafeStaticsCallback* EntryCallback = nullptr;
};
