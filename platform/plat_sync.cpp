// This module implements the synchronisation objects over pthreads. The
// condition variable keeps its own mutex and a wake sequence so that one
// implementation serves sleeps on critical sections and reader/writer locks.
#include "platform/plat_sync.h"

#include "platform/internal/plat_sync_internal.h"
#include "platform/plat_lasterror.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <new>
#include <pthread.h>
#include <atomic>
#include <mutex>
#include <set>
#include <utility>
#include <vector>
#include <unistd.h>

namespace {

// Lives inside the caller's PlatConditionVariable bytes. Its mutex guards only the wake sequence
// and the wait on cond; it is separate from the lock the caller sleeps on, which may be of either
// kind.
struct ConditionState {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    uint64_t sequence; // bumped by every wake, under mutex
};

// The pthread objects are built inside the opaque arrays, so a platform whose types are larger
// must fail here instead of overrunning the record. With glibc on x86-64 the condition state fills
// its storage exactly: 40 bytes of mutex, 48 of condition and 8 of sequence make 96.
static_assert(sizeof(pthread_mutex_t) <= sizeof(PlatCriticalSection));
static_assert(alignof(pthread_mutex_t) <= alignof(PlatCriticalSection));
static_assert(sizeof(pthread_rwlock_t) <= sizeof(PlatSrwLock));
static_assert(alignof(pthread_rwlock_t) <= alignof(PlatSrwLock));
static_assert(sizeof(ConditionState) <= sizeof(PlatConditionVariable));
static_assert(alignof(ConditionState) <= alignof(PlatConditionVariable));

// The opaque bytes are the pthread object itself, not a pointer to one, so an initialised section
// must stay at its address and must not be copied. The same holds for the two casts below.
pthread_mutex_t* mutex_of(PlatCriticalSection* section)
{
    return reinterpret_cast<pthread_mutex_t*>(section->m_opaque);
}

pthread_rwlock_t* rwlock_of(PlatSrwLock* lock)
{
    return reinterpret_cast<pthread_rwlock_t*>(lock->m_opaque);
}

ConditionState* state_of(PlatConditionVariable* condition)
{
    return reinterpret_cast<ConditionState*>(condition->m_opaque);
}

// Timed waits on this condition read their deadline on CLOCK_MONOTONIC, so setting the wall clock
// does not stretch or shorten them. A deadline passed to pthread_cond_timedwait here must come
// from that same clock.
void init_monotonic_cond(pthread_cond_t* cond)
{
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(cond, &attributes);
    pthread_condattr_destroy(&attributes);
}

// Waits on cond (mutex held) until predicate() or the deadline; returns
// false on time-out. A time-out of 0 only tests the predicate.
template<typename Predicate>
bool wait_until(pthread_cond_t* cond, pthread_mutex_t* mutex, uint32_t milliseconds, Predicate predicate)
{
    // The infinite value is taken out first, so it is never turned into a deadline.
    if (milliseconds == PLAT_INFINITE) {
        while (!predicate())
            pthread_cond_wait(cond, mutex);
        return true;
    }
    // The deadline is absolute and computed once: wake-ups that find the predicate still false go
    // back to waiting for what is left, not for the full time again.
    timespec deadline = plat_deadline_after(milliseconds);
    while (!predicate()) {
        // The predicate is asked once more after a time-out, because the mutex is retaken before
        // the call returns and a wake or set may have got in by then; that counts as success.
        if (milliseconds == 0 || pthread_cond_timedwait(cond, mutex, &deadline) == ETIMEDOUT)
            return predicate();
    }
    return true;
}

// Sleep body shared by both lock kinds: the sequence is read before the
// caller's lock is left, so a wake issued after that cannot be missed.
template<typename Leave, typename Retake>
bool condition_sleep(PlatConditionVariable* condition, uint32_t milliseconds, Leave leave, Retake retake)
{
    ConditionState* state = state_of(condition);
    pthread_mutex_lock(&state->mutex);
    // Only a change from this value ends the sleep. With the sequence at 5, a sleeper sees 5 and a
    // wake makes it 6, which releases it; a thread that starts sleeping afterwards sees 6 and
    // waits for the next wake, so wakes are not stored up.
    const uint64_t seen = state->sequence;
    leave();
    const bool woken = wait_until(&state->cond, &state->mutex, milliseconds,
                                  [&] { return state->sequence != seen; });
    // The state's mutex is dropped before the caller's lock is retaken. Sleepers take the caller's
    // lock first and this mutex second, and a waker may do the same; blocking on the caller's lock
    // with this mutex held would reverse that order and could deadlock.
    pthread_mutex_unlock(&state->mutex);
    retake();
    if (!woken)
        plat_set_last_error(PLAT_ERROR_TIMEOUT);
    return woken;
}

} // namespace

void plat_critical_section_init(PlatCriticalSection* section)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // The recursive type counts entries by the owning thread: after two enters, the first leave
    // still keeps other threads out.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(mutex_of(section), &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void plat_critical_section_enter(PlatCriticalSection* section)
{
    pthread_mutex_lock(mutex_of(section));
}

// Succeeds for the thread that already owns the section too, adding one more level that needs its
// own leave.
bool plat_critical_section_try_enter(PlatCriticalSection* section)
{
    return pthread_mutex_trylock(mutex_of(section)) == 0;
}

void plat_critical_section_leave(PlatCriticalSection* section)
{
    pthread_mutex_unlock(mutex_of(section));
}

void plat_critical_section_delete(PlatCriticalSection* section)
{
    pthread_mutex_destroy(mutex_of(section));
}

void plat_srwlock_init(PlatSrwLock* lock)
{
    // Writer preference keeps a stream of readers from starving a writer,
    // as the slim locks this stands for do.
    pthread_rwlockattr_t attributes;
    pthread_rwlockattr_init(&attributes);
    // The non-recursive kind is the one that works: glibc accepts PTHREAD_RWLOCK_PREFER_WRITER_NP
    // but still lets readers go ahead of waiting writers.
    pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    pthread_rwlock_init(rwlock_of(lock), &attributes);
    pthread_rwlockattr_destroy(&attributes);
}

void plat_srwlock_acquire_shared(PlatSrwLock* lock)
{
    pthread_rwlock_rdlock(rwlock_of(lock));
}

void plat_srwlock_acquire_exclusive(PlatSrwLock* lock)
{
    pthread_rwlock_wrlock(rwlock_of(lock));
}

bool plat_srwlock_try_acquire_shared(PlatSrwLock* lock)
{
    return pthread_rwlock_tryrdlock(rwlock_of(lock)) == 0;
}

bool plat_srwlock_try_acquire_exclusive(PlatSrwLock* lock)
{
    return pthread_rwlock_trywrlock(rwlock_of(lock)) == 0;
}

// pthread has one unlock for both modes and the lock itself knows how it is held, so this and the
// exclusive release make the same call.
void plat_srwlock_release_shared(PlatSrwLock* lock)
{
    pthread_rwlock_unlock(rwlock_of(lock));
}

void plat_srwlock_release_exclusive(PlatSrwLock* lock)
{
    pthread_rwlock_unlock(rwlock_of(lock));
}

void plat_condition_init(PlatConditionVariable* condition)
{
    ConditionState* state = state_of(condition);
    pthread_mutex_init(&state->mutex, nullptr);
    init_monotonic_cond(&state->cond);
    // The starting value carries no meaning, since sleepers only compare for inequality.
    state->sequence = 0;
}

// Leaves the section a single level. A caller that entered it twice still owns it while asleep, so
// a waker that needs the section could not get in.
bool plat_condition_sleep_cs(PlatConditionVariable* condition, PlatCriticalSection* section, uint32_t milliseconds)
{
    return condition_sleep(
        condition, milliseconds, [&] { plat_critical_section_leave(section); },
        [&] { plat_critical_section_enter(section); });
}

bool plat_condition_sleep_srw(PlatConditionVariable* condition, PlatSrwLock* lock, uint32_t milliseconds,
                              PlatSrwMode mode)
{
    // The mode must say how the caller holds the lock now, as it picks both the release and the
    // way the lock is taken again.
    const bool shared = mode == PlatSrwMode::Shared;
    return condition_sleep(
        condition, milliseconds,
        [&] { shared ? plat_srwlock_release_shared(lock) : plat_srwlock_release_exclusive(lock); },
        [&] { shared ? plat_srwlock_acquire_shared(lock) : plat_srwlock_acquire_exclusive(lock); });
}

// The signal wakes at least one sleeper, but the changed sequence satisfies every thread already
// asleep, so another that happens to wake also returns. With nobody asleep the wake has no lasting
// effect.
void plat_condition_wake_one(PlatConditionVariable* condition)
{
    ConditionState* state = state_of(condition);
    pthread_mutex_lock(&state->mutex);
    state->sequence++;
    pthread_cond_signal(&state->cond);
    pthread_mutex_unlock(&state->mutex);
}

void plat_condition_wake_all(PlatConditionVariable* condition)
{
    ConditionState* state = state_of(condition);
    pthread_mutex_lock(&state->mutex);
    state->sequence++;
    pthread_cond_broadcast(&state->cond);
    pthread_mutex_unlock(&state->mutex);
}

namespace {

// The caller's PlatEvent pointer points at the base of this record. m_mutex guards m_signalled;
// m_manual_reset is fixed at creation and read without need of change.
struct EventRecord : PlatEvent {
    pthread_mutex_t m_mutex;
    pthread_cond_t m_cond;
    bool m_manual_reset;
    bool m_signalled;
};

// Watchers live beside the records, so that events stay as small as they
// were; sets look at them only while some wait watches.
std::mutex s_watch_mutex;
// Pairs of event and descriptor, guarded by s_watch_mutex. A pair may appear more than once, and
// each unwatch removes a single entry.
std::vector<std::pair<PlatEvent*, int>> s_watches;
// Lets a set skip the mutex when nothing is watched. It is raised after an entry is added and
// lowered after one is erased.
std::atomic<int> s_watch_count{0};

// Compares the event by address only and never reads through it. The writes happen under
// s_watch_mutex, so once an unwatch has returned, no further write goes to the descriptor on
// behalf of that entry.
void tell_watchers(PlatEvent* event)
{
    if (s_watch_count.load(std::memory_order_seq_cst) == 0)
        return;
    std::lock_guard<std::mutex> lock(s_watch_mutex);
    for (const auto& watch : s_watches) {
        if (watch.first == event) {
            // An eventfd takes an eight-byte integer and adds it to its counter, hence the 64-bit
            // type. A failed write is ignored.
            const uint64_t one = 1;
            [[maybe_unused]] ssize_t written = write(watch.second, &one, sizeof one);
        }
    }
}

// The events that exist, so that a handle can be told from a descriptor.
// Made on first use and kept to the end: events are made and closed by
// objects built before and destroyed after this file's statics.
struct LiveEvents {
    std::mutex mutex;
    std::set<const PlatEvent*> events;
};
LiveEvents& live_events()
{
    static LiveEvents* s_live = new LiveEvents;
    return *s_live;
}

// Null stays null.
EventRecord* record_of(PlatEvent* event)
{
    return static_cast<EventRecord*>(event);
}

} // namespace

PlatEvent* plat_event_create(uint32_t flags)
{
    void* block = std::malloc(sizeof(EventRecord));
    if (!block) {
        plat_set_last_error(PLAT_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The pthread objects and flags start with indeterminate values, so all of them are set up
    // before the event is entered in the live set, where other threads can find it.
    EventRecord* event = new (block) EventRecord;
    event->m_kind = PLAT_WAITABLE_EVENT;
    pthread_mutex_init(&event->m_mutex, nullptr);
    init_monotonic_cond(&event->m_cond);
    event->m_manual_reset = (flags & PLAT_EVENT_MANUAL_RESET) != 0;
    event->m_signalled = (flags & PLAT_EVENT_INITIAL_SET) != 0;
    LiveEvents& live = live_events();
    std::lock_guard<std::mutex> lock(live.mutex);
    live.events.insert(event);
    return event;
}

// The number is only looked up as an address, never dereferenced, so any value may be passed in.
// The lock covers just the lookup: the caller must keep the event from being closed while using
// the result.
PlatEvent* plat_event_of_handle(int64_t handle)
{
    auto* event = reinterpret_cast<PlatEvent*>(static_cast<intptr_t>(handle));
    LiveEvents& live = live_events();
    std::lock_guard<std::mutex> lock(live.mutex);
    return live.events.count(event) != 0 ? event : nullptr;
}

bool plat_event_set(PlatEvent* object)
{
    EventRecord* event = record_of(object);
    if (!event) {
        plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
        return false;
    }
    pthread_mutex_lock(&event->m_mutex);
    // This is a flag, not a count: two sets of an auto-reset event before anyone waits release one
    // waiter, not two.
    event->m_signalled = true;
    if (event->m_manual_reset)
        pthread_cond_broadcast(&event->m_cond);
    else
        pthread_cond_signal(&event->m_cond);
    pthread_mutex_unlock(&event->m_mutex);
    // Called after the event's mutex is released, so that mutex and s_watch_mutex are never held
    // together here.
    tell_watchers(object);
    return true;
}

bool plat_event_watch(PlatEvent* object, int event_fd)
{
    if (!object)
        return false;
    {
        std::lock_guard<std::mutex> lock(s_watch_mutex);
        s_watches.emplace_back(object, event_fd);
    }
    // Counted before the caller tests the event: a set after that test
    // finds the watcher (the event's mutex orders the two).
    s_watch_count.fetch_add(1, std::memory_order_seq_cst);
    return true;
}

void plat_event_unwatch(PlatEvent* object, int event_fd)
{
    std::lock_guard<std::mutex> lock(s_watch_mutex);
    for (auto it = s_watches.begin(); it != s_watches.end(); ++it) {
        if (it->first == object && it->second == event_fd) {
            s_watches.erase(it);
            s_watch_count.fetch_sub(1, std::memory_order_seq_cst);
            return;
        }
    }
}

// Only looks at the flag; unlike a wait with time-out 0, it does not consume an auto-reset event.
bool plat_event_is_set(PlatEvent* object)
{
    EventRecord* event = record_of(object);
    if (!event)
        return false;
    pthread_mutex_lock(&event->m_mutex);
    const bool set = event->m_signalled;
    pthread_mutex_unlock(&event->m_mutex);
    return set;
}

bool plat_event_reset(PlatEvent* object)
{
    EventRecord* event = record_of(object);
    if (!event) {
        plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
        return false;
    }
    pthread_mutex_lock(&event->m_mutex);
    // Waiters recheck the flag under the mutex, so one that has not yet done so after a set goes
    // back to waiting.
    event->m_signalled = false;
    pthread_mutex_unlock(&event->m_mutex);
    return true;
}

uint32_t plat_event_wait(PlatEvent* object, uint32_t milliseconds)
{
    EventRecord* event = record_of(object);
    if (!event) {
        plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
        return PLAT_WAIT_FAILED;
    }
    pthread_mutex_lock(&event->m_mutex);
    const bool signalled = wait_until(&event->m_cond, &event->m_mutex, milliseconds,
                                      [&] { return event->m_signalled; });
    // Cleared under the same hold of the mutex that saw the flag set, so two waiters cannot both
    // consume one set.
    if (signalled && !event->m_manual_reset)
        event->m_signalled = false;
    pthread_mutex_unlock(&event->m_mutex);
    return signalled ? PLAT_WAIT_OBJECT_0 : PLAT_WAIT_TIMEOUT;
}

// No thread may still be waiting on the event. Its watches should be removed first, since they
// match by address and a later event may be given the same one.
void plat_event_close(PlatEvent* object)
{
    EventRecord* event = record_of(object);
    if (!event)
        return;
    {
        LiveEvents& live = live_events();
        std::lock_guard<std::mutex> lock(live.mutex);
        // Taken out of the live set before anything is destroyed, so a handle lookup cannot return
        // a half-closed event.
        live.events.erase(event);
    }
    pthread_cond_destroy(&event->m_cond);
    pthread_mutex_destroy(&event->m_mutex);
    std::free(event);
}
