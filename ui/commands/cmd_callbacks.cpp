// This module implements the main-thread callback queue and its wake-up.
#include "ui/commands/cmd_callbacks.h"
#include "ui/commands/internal/cmd_queue.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "coretools/services/ct_diag.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

struct main_thread_callback {
    UiMainThreadFn* function;
    intptr_t key;
    intptr_t data;
    int32_t sequence; // from the process-wide counter, the first entry 1
};

// Entries in the order of queuing (xar).
main_thread_callback* s_queue = nullptr;
int32_t s_sequence = 0;
void* s_lock = nullptr; // thrMutex, made on first use
std::once_flag s_lock_made;
// Atomic because _main_thread_wakeup reads it without taking the queue lock.
std::atomic<UiWakeupFn*> s_wakeup{nullptr};
bool s_running = false;

// Runs hold at most this many entries without an allocation.
constexpr int32_t SNAPSHOT_ROOM = 16;
// Shared by all runs, which works only because cmd_queue_run refuses to be nested.
main_thread_callback s_snapshot_room[SNAPSHOT_ROOM];

thrMutex* queue_lock()
{
    std::call_once(s_lock_made, [] { thrMutexHolderCreate(&s_lock); });
    return static_cast<thrMutex*>(s_lock);
}

// Call with the lock held. The queue pointer stays null until the first entry is appended.
int32_t queued()
{
    return s_queue != nullptr ? xar_count(&s_queue) : 0;
}

} // namespace

int cmd_queue_add(UiMainThreadFn* function, intptr_t key, intptr_t data)
{
    if (function == nullptr)
        return 0;
    thrMutexGuard guard(queue_lock());
    const main_thread_callback entry = {function, key, data, ++s_sequence};
    // The wake-up function runs while the lock is still held, so it must not wait for a thread
    // that needs the queue. Its failure is ignored: the entry is queued and 1 is returned.
    if (xar_alloc_or_append(&s_queue, 1, sizeof entry, 8, &entry) == nullptr)
        return 0;
    (void)_main_thread_wakeup();
    return 1;
}

int cmd_queue_count()
{
    thrMutexGuard guard(queue_lock());
    return queued();
}

namespace {

// Under the lock: where the queue's first entry stands among the snapshot
// entries from next on, or -1 when it is not there (queued during the run).
int32_t next_in_snapshot(const main_thread_callback* snapshot, int32_t next, int32_t count)
{
    if (queued() == 0)
        return -1;
    // Entries removed by a callback are passed over. With snapshot sequences 4, 5, 6, if callback
    // 4 removes 5, the queue starts at 6 and index 2 is returned.
    for (int32_t i = next; i < count; ++i) {
        if (snapshot[i].sequence == s_queue[0].sequence)
            return i;
    }
    return -1;
}

} // namespace

int cmd_queue_run()
{
    if (s_running) {
        (void)dbg_err_crash("_main_thread_call_callbacks", "Illegal event loop started from callback");
        return 0;
    }
    s_running = true;
    main_thread_callback* snapshot = s_snapshot_room;
    int32_t count = 0;
    {
        thrMutexGuard guard(queue_lock());
        count = queued();
        if (count > SNAPSHOT_ROOM)
            snapshot = static_cast<main_thread_callback*>(getmem(sizeof(main_thread_callback) * static_cast<size_t>(count)));
        if (count > 0) {
            // Only the first entry leaves the queue here. The others stay until their turn, so a
            // callback can still cancel them through _main_thread_remove_callback.
            std::memcpy(snapshot, s_queue, sizeof(main_thread_callback) * static_cast<size_t>(count));
            xar_remove(&s_queue, 0, 1, nullptr);
        }
    }
    for (int32_t i = 0; i >= 0 && i < count;) {
        // Called without the lock, so a callback may queue or remove entries. Those it queues are
        // not in the snapshot and wait for the next run.
        snapshot[i].function(snapshot[i].key, snapshot[i].data);
        thrMutexGuard guard(queue_lock());
        i = next_in_snapshot(snapshot, i + 1, count);
        if (i >= 0)
            xar_remove(&s_queue, 0, 1, nullptr);
    }
    if (snapshot != s_snapshot_room)
        freemem(snapshot);
    s_running = false;
    return count > 0 ? 1 : 0;
}

int _main_thread_remove_callback(UiMainThreadFn* function, intptr_t key, intptr_t data)
{
    thrMutexGuard guard(queue_lock());
    for (int32_t i = 0; i < queued(); ++i) {
        const main_thread_callback& entry = s_queue[i];
        // Only the earliest match is removed; duplicates stay queued. An entry already running has
        // left the queue and is not found.
        if (entry.function == function && entry.key == key && entry.data == data) {
            xar_remove(&s_queue, i, 1, nullptr);
            return 1;
        }
    }
    return 0;
}

void _main_thread_set_wakeup_func(UiWakeupFn* function)
{
    // The exchange succeeds only while no function is set, so the first one stays and later calls
    // change nothing.
    UiWakeupFn* none = nullptr;
    (void)s_wakeup.compare_exchange_strong(none, function);
}

int _main_thread_wakeup()
{
    UiWakeupFn* wakeup = s_wakeup.load();
    return wakeup != nullptr && wakeup() == 0 ? 1 : 0;
}
