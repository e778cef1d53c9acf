// Synchronisation objects of the host in the shape the runtime expects:
// critical sections (re-entrant for the owning thread), slim reader/writer
// locks (not re-entrant), condition variables that sleep on either of them,
// manual- or auto-reset events, mutexes with an owner, and semaphores. The
// first three are caller-owned storage that must be initialised before use;
// events, mutexes and semaphores are handles. All operations are thread-safe
// on an initialised object.
#pragma once

#include <cstddef>
#include <cstdint>

// A time-out in milliseconds; PLAT_INFINITE waits without limit.
constexpr uint32_t PLAT_INFINITE = 0xFFFFFFFF;

// Results of a wait.
constexpr uint32_t PLAT_WAIT_OBJECT_0 = 0;
constexpr uint32_t PLAT_WAIT_ABANDONED_0 = 0x80; // a mutex whose owner ended holding it; the waiter owns it now
constexpr uint32_t PLAT_WAIT_TIMEOUT = 258;
constexpr uint32_t PLAT_WAIT_FAILED = 0xFFFFFFFF;

// Opaque storage sized and aligned for the host's objects; the sizes are
// part of the contract so that records can embed them.
struct PlatCriticalSection {
    alignas(8) unsigned char m_opaque[40];
};
struct PlatSrwLock {
    alignas(8) unsigned char m_opaque[56];
};
struct PlatConditionVariable {
    alignas(8) unsigned char m_opaque[96];
};

// The head of every object a wait takes: events and mutexes. The layer's
// records extend these; callers only pass pointers around.
struct PlatWaitable {
    uint32_t m_kind; // PLAT_WAITABLE_EVENT or PLAT_WAITABLE_MUTEX, set by the layer
};
constexpr uint32_t PLAT_WAITABLE_EVENT = 0x45564E54;
constexpr uint32_t PLAT_WAITABLE_MUTEX = 0x4D555458;
struct PlatEvent : PlatWaitable {};
struct PlatMutex : PlatWaitable {};

// Critical section: a mutex that its owner may enter again; each enter
// needs its leave. Only the owner leaves. Delete only when nobody holds it.
void plat_critical_section_init(PlatCriticalSection* section);
void plat_critical_section_enter(PlatCriticalSection* section);
[[nodiscard]] bool plat_critical_section_try_enter(PlatCriticalSection* section);
void plat_critical_section_leave(PlatCriticalSection* section);
void plat_critical_section_delete(PlatCriticalSection* section);

// Slim reader/writer lock: many readers or one writer; waiting writers
// hold off new readers, so a reader must not take it twice. Needs no
// deletion.
void plat_srwlock_init(PlatSrwLock* lock);
void plat_srwlock_acquire_shared(PlatSrwLock* lock);
void plat_srwlock_acquire_exclusive(PlatSrwLock* lock);
[[nodiscard]] bool plat_srwlock_try_acquire_shared(PlatSrwLock* lock);
[[nodiscard]] bool plat_srwlock_try_acquire_exclusive(PlatSrwLock* lock);
void plat_srwlock_release_shared(PlatSrwLock* lock);
void plat_srwlock_release_exclusive(PlatSrwLock* lock);

// How a condition variable sleep re-takes a reader/writer lock.
enum class PlatSrwMode { Exclusive, Shared };

// Condition variable. A sleep leaves the caller's lock (once), waits for a
// wake or the time-out, and takes the lock again before it returns. Returns
// false with last error PLAT_ERROR_TIMEOUT when the time-out passed. Wakes
// may be spurious: callers re-check their condition. Needs no deletion.
void plat_condition_init(PlatConditionVariable* condition);
[[nodiscard]] bool plat_condition_sleep_cs(PlatConditionVariable* condition, PlatCriticalSection* section,
                                           uint32_t milliseconds);
[[nodiscard]] bool plat_condition_sleep_srw(PlatConditionVariable* condition, PlatSrwLock* lock,
                                            uint32_t milliseconds, PlatSrwMode mode);
void plat_condition_wake_one(PlatConditionVariable* condition);
void plat_condition_wake_all(PlatConditionVariable* condition);

// Event creation flags (combine with |).
constexpr uint32_t PLAT_EVENT_MANUAL_RESET = 0x1; // stays set until reset; else a wait consumes it
constexpr uint32_t PLAT_EVENT_INITIAL_SET = 0x2;

// Events. Create returns null (last error set) when out of memory. A set
// manual-reset event releases every waiter until it is reset; a set
// auto-reset event releases one waiter and clears itself. Wait returns
// PLAT_WAIT_OBJECT_0 or PLAT_WAIT_TIMEOUT (a time-out of 0 only tests).
// Close accepts null.
[[nodiscard]] PlatEvent* plat_event_create(uint32_t flags);
bool plat_event_set(PlatEvent* event);
bool plat_event_reset(PlatEvent* event);
[[nodiscard]] uint32_t plat_event_wait(PlatEvent* event, uint32_t milliseconds);
void plat_event_close(PlatEvent* event);

// Mutexes: owned by one thread at a time; the owner may take one again, and
// each take needs its release. An unnamed one lives in this process; a named
// one is shared with every process that opens the same name ('\' and '/' in
// it are taken as '_'), creating an existing name opens it (last error
// PLAT_ERROR_ALREADY_EXISTS, initially_owned is then ignored), and the
// creator's close removes the name. Create returns null (last error set) when
// it fails. A thread that ends holding a mutex abandons it: the next wait
// takes it and answers PLAT_WAIT_ABANDONED_0. Release fails with
// PLAT_ERROR_NOT_OWNER for a thread that does not own it. Close accepts null.
constexpr uint32_t PLAT_ERROR_NOT_OWNER = 288;
[[nodiscard]] PlatMutex* plat_mutex_create_a(bool initially_owned, const char* name);
[[nodiscard]] PlatMutex* plat_mutex_create_w(bool initially_owned, const char16_t* name);
bool plat_mutex_release(PlatMutex* mutex);
void plat_mutex_close(PlatMutex* mutex);

// Waits on any waitable object, as its kind's wait does: an event is
// signalled, a mutex is taken. PLAT_WAIT_OBJECT_0, PLAT_WAIT_ABANDONED_0,
// PLAT_WAIT_TIMEOUT (a time-out of 0 only tests) or PLAT_WAIT_FAILED (last
// error PLAT_ERROR_INVALID_HANDLE for null).
[[nodiscard]] uint32_t plat_wait(PlatWaitable* object, uint32_t milliseconds);
// Closes an object of either kind; accepts null.
void plat_waitable_close(PlatWaitable* object);
// The object as an event or a mutex; null when it is of the other kind or null.
[[nodiscard]] PlatEvent* plat_waitable_event(PlatWaitable* object);
[[nodiscard]] PlatMutex* plat_waitable_mutex(PlatWaitable* object);

struct PlatSemaphore;

// Semaphores with a count between 0 and a maximum. An unnamed one lives in
// this process; a named one is shared with every process that opens the
// same name ('\' and '/' in it are taken as '_'), and creating an existing
// name opens it (last error PLAT_ERROR_ALREADY_EXISTS, the counts given are
// then ignored); the creator's close removes the name. Create returns null
// (last error set) for counts out of order or when it fails. Release adds
// count (failing with PLAT_ERROR_TOO_MANY_POSTS beyond the maximum) and
// reports the previous count when previous is not null. Wait takes one.
// Close accepts null.
constexpr uint32_t PLAT_ERROR_TOO_MANY_POSTS = 298;
[[nodiscard]] PlatSemaphore* plat_semaphore_create_a(int32_t initial, int32_t maximum, const char* name);
[[nodiscard]] PlatSemaphore* plat_semaphore_create_w(int32_t initial, int32_t maximum, const char16_t* name);
bool plat_semaphore_release(PlatSemaphore* semaphore, int32_t count, int32_t* previous);
[[nodiscard]] uint32_t plat_semaphore_wait(PlatSemaphore* semaphore, uint32_t milliseconds);
void plat_semaphore_close(PlatSemaphore* semaphore);
