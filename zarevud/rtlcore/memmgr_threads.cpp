// This module implements the threads side of the pool manager: the registry
// of clumps, a clump of its own for each thread that asks (registration),
// the release of a thread's clump when the thread ends and its take-over by
// the next thread that registers, and the pending-free queues through which
// a block of a thread clump freed by another thread reaches its owner.
//
// A thread clump has no clump lock: only its owner touches its blocks and
// counters. Another thread's free goes into the clump's queue, in bundles of
// 64 block pointers, and the owner frees the queued blocks when it next
// frees a block or drains. A released clump has no owner that could drain,
// so every free into it goes through the queue lock and frees at once.
#include <cstdlib>

#include "platform/plat_thread.h"
#include "zarevud/rtlcore/btk_libsctx.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/btk_thread_data.h"
#include "zarevud/rtlcore/internal/memmgr_impl.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"

namespace {

constexpr int32_t BUNDLE_BLOCKS = 64;
constexpr int32_t DRAIN_BUNDLES = 4; // memmgr_drain_pending_frees waits for more than this
constexpr int32_t NOT_RELEASED = 0;
constexpr int32_t LIST_END = -1;
// Size classes of a clump: 8-byte steps up to the largest slot of a
// default pool page.
constexpr uint32_t CLASS_SIZES = POOL_DEFAULT_PAGE_SIZE / 8;

struct Bundle {
    void* blocks[BUNDLE_BLOCKS];
    int32_t count; // read by the owner without the lock to see whether to drain
    Bundle* next;
};

struct PendingQueue {
    btk_sync_handle* lock;
    Bundle* head; // the bundle that takes new blocks; read by the owner without the lock
    int32_t draining;
    int32_t bundle_count;
};

memmgr_clump* s_registry[MEMMGR_REGISTRY_SIZE];
int32_t s_registry_used = 1;
int32_t s_released_head = LIST_END;
btk_sync_handle* s_registry_lock = nullptr;

template <typename T> T load_relaxed(const T& value)
{
    return __atomic_load_n(&value, __ATOMIC_RELAXED);
}

template <typename T> void store_relaxed(T& target, T value)
{
    __atomic_store_n(&target, value, __ATOMIC_RELAXED);
}

PendingQueue* queue_of(const memmgr_clump* clump)
{
    return static_cast<PendingQueue*>(clump->pending_frees);
}

// The start-up thread created the owner context, so it is the main thread
// even before the runtime has finished starting.
bool on_main_thread()
{
    const btkLibsCtx* ctx = btk_get_libs_ctx();
    if (ctx == nullptr || ctx->owner == nullptr)
        return true;
    return ctx->owner->main_thread_id == plat_current_thread_id();
}

// The manager's own records in the default clump, allocated inside the
// bracket hook so that a memory tracker tells them from the program's.
void* own_record(size_t size)
{
    memmgr_clump* clump = memmgr_default_clump();
    memmgr_bracket(clump, 1);
    void* record = memmgr_getmem(clump, size);
    memmgr_bracket(clump, 0);
    return record;
}

PendingQueue* new_queue()
{
    auto* queue = static_cast<PendingQueue*>(own_record(sizeof(PendingQueue)));
    if (queue == nullptr)
        return nullptr;
    int32_t error = 0;
    queue->lock = btk_mutex_new(&error);
    if (queue->lock == nullptr) {
        freemem(queue);
        return nullptr;
    }
    return queue;
}

// Frees the blocks of one bundle as their owner.
void free_bundle_blocks(Bundle* bundle)
{
    const int32_t count = bundle->count;
    for (int32_t i = 0; i < count; ++i)
        memmgr_free_as_owner(bundle->blocks[i]);
}

// Frees every queued block. The head bundle's blocks are freed under the
// queue lock (the head stays to take new blocks); the older bundles are
// detached and freed after it is released.
void drain(memmgr_clump* clump, PendingQueue* queue)
{
    btk_mutex_lock(queue->lock);
    store_relaxed(queue->draining, 1);
    store_relaxed(clump->frees_waiting, 0);
    Bundle* detached = nullptr;
    Bundle* head = queue->head;
    if (head != nullptr) {
        free_bundle_blocks(head);
        detached = head->next;
        head->next = nullptr;
        store_relaxed(head->count, 0);
        queue->bundle_count = 1;
    }
    store_relaxed(queue->draining, 0);
    btk_mutex_unlock(queue->lock);
    while (detached != nullptr) {
        Bundle* next = detached->next;
        free_bundle_blocks(detached);
        freemem(detached);
        detached = next;
    }
}

// Frees every queued block with the queue lock held, keeping the head
// bundle: for a clump being released or adopted, whose blocks nobody else
// may free meanwhile.
void free_all_queued(memmgr_clump* clump, PendingQueue* queue)
{
    store_relaxed(clump->frees_waiting, 0);
    Bundle* head = queue->head;
    if (head == nullptr)
        return;
    free_bundle_blocks(head);
    store_relaxed(head->count, 0);
    Bundle* detached = head->next;
    head->next = nullptr;
    queue->bundle_count = 1;
    while (detached != nullptr) {
        Bundle* next = detached->next;
        free_bundle_blocks(detached);
        freemem(detached);
        detached = next;
    }
}

// The calling thread becomes the owner of a clump that it takes over or
// adopts, and of the clump's size-class pools; the queue lock is held.
// False when it owned the clump already.
bool become_owner(memmgr_clump* clump, uint32_t self)
{
    if (load_relaxed(clump->owner) == self)
        return false;
    store_relaxed(clump->owner, self);
    for (uint32_t i = 0; i < clump->class_table_len; ++i) {
        if (clump->class_table[i] != nullptr)
            memmgr_pool_set_owner(static_cast<memmgr_pool*>(clump->class_table[i]), self);
    }
    return true;
}

// The tracker hears of a clump's new owner once the clump is in its new
// state and no lock of the manager is held: the hook may allocate and free.
void tell_thread_change(memmgr_clump* clump, uint32_t self)
{
    memmgr_hook_table* hooks = memmgr_hooks_of(clump);
    if (hooks != nullptr && hooks->thread_change != nullptr)
        hooks->thread_change(clump, hooks, self);
}

// The size classes the default clump has, registered in a new thread
// clump: all of them while the size-class pools are off (they would not
// come on demand), only those above 1024 bytes while they are on.
void register_default_classes(memmgr_clump* clump)
{
    memmgr_clump* fallback = memmgr_default_clump();
    uint64_t classes[(CLASS_SIZES + 63) / 64] = {};
    const bool pools_on = memmgr_pools_on();
    if (fallback->pools_lock != nullptr)
        btk_mutex_lock(fallback->pools_lock);
    for (uint32_t i = 0; i < fallback->class_table_len && i < CLASS_SIZES; ++i) {
        if (fallback->class_table[i] != nullptr && (!pools_on || (i + 1) * 8 > 1024))
            classes[i / 64] |= uint64_t{1} << (i % 64);
    }
    if (fallback->pools_lock != nullptr)
        btk_mutex_unlock(fallback->pools_lock);
    for (uint32_t i = 0; i < CLASS_SIZES; ++i) {
        if (classes[i / 64] & (uint64_t{1} << (i % 64)))
            memmgr_register_clump(clump, static_cast<int32_t>((i + 1) * 8));
    }
}

// Rebuilds the released list with the clump in it, the clump with the most
// bytes in use first; the registry lock is held.
void add_to_released_list(memmgr_clump* clump)
{
    int32_t order[MEMMGR_REGISTRY_SIZE];
    int64_t bytes[MEMMGR_REGISTRY_SIZE];
    int32_t count = 0;
    for (int32_t index = s_released_head; index != LIST_END; index = s_registry[index]->released_link) {
        if (index == clump->registry_index)
            continue;
        order[count++] = index;
    }
    order[count++] = clump->registry_index;
    for (int32_t i = 0; i < count; ++i) {
        int64_t with_overhead = 0;
        int64_t blocks = 0;
        memmgr_clump_totals(s_registry[order[i]], &bytes[i], &with_overhead, &blocks);
    }
    for (int32_t i = 1; i < count; ++i) {
        for (int32_t j = i; j > 0 && bytes[j] > bytes[j - 1]; --j) {
            const int32_t index = order[j];
            order[j] = order[j - 1];
            order[j - 1] = index;
            const int64_t value = bytes[j];
            bytes[j] = bytes[j - 1];
            bytes[j - 1] = value;
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        memmgr_clump* entry = s_registry[order[i]];
        PendingQueue* queue = queue_of(entry);
        // Frees into a released clump look at its link under the queue lock.
        // The releasing owner frees what waits before anyone can take the
        // clump over (that needs the registry lock).
        btk_mutex_lock(queue->lock);
        store_relaxed(entry->released_link, i + 1 < count ? order[i + 1] : LIST_END);
        if (entry == clump)
            free_all_queued(entry, queue);
        btk_mutex_unlock(queue->lock);
    }
    // Changed under the registry lock, read without it as a hint.
    store_relaxed(s_released_head, order[0]);
}

// Release of the calling thread's clump.
void release(memmgr_clump* clump)
{
    if (load_relaxed(clump->released_link) != NOT_RELEASED || load_relaxed(clump->owner) != plat_current_thread_id())
        return;
    btk_mutex_lock(s_registry_lock);
    add_to_released_list(clump);
    btk_mutex_unlock(s_registry_lock);
    if (memmgr_thread_clump() == clump)
        memmgr_set_thread_clump(nullptr);
}

// Thread-exit callback; data is the clump's registry entry. At a module's
// detach it may run on another thread, which leaves the clump alone.
void release_at_exit(void* data)
{
    memmgr_clump* clump = *static_cast<memmgr_clump**>(data);
    if (clump != nullptr)
        release(clump);
}

const void* module_address()
{
    return reinterpret_cast<const void*>(&btk_module_exit_stub);
}

// A new registry entry or the released clump with the most bytes; null
// when the registry is full and nothing is released. taken_over tells
// whether a released clump changed owner.
memmgr_clump* take_registry_entry(uint32_t self, bool* taken_over)
{
    memmgr_clump* clump = nullptr;
    *taken_over = false;
    btk_mutex_lock(s_registry_lock);
    if (s_released_head != LIST_END) {
        clump = s_registry[s_released_head];
        PendingQueue* queue = queue_of(clump);
        btk_mutex_lock(queue->lock);
        store_relaxed(s_released_head, clump->released_link);
        // The new owner first: a thread that frees into the clump without
        // the lock and sees it in use must also see that it is not its own.
        *taken_over = become_owner(clump, self);
        __atomic_store_n(&clump->released_link, NOT_RELEASED, __ATOMIC_RELEASE);
        btk_mutex_unlock(queue->lock);
    } else if (s_registry_used < MEMMGR_REGISTRY_SIZE) {
        clump = memmgr_clump_create(MEMMGR_CLUMP_BOUND, self);
        PendingQueue* queue = clump != nullptr ? new_queue() : nullptr;
        if (queue != nullptr) {
            clump->pending_frees = queue;
            clump->registry_index = s_registry_used;
            __atomic_store_n(&s_registry[s_registry_used], clump, __ATOMIC_RELEASE);
            __atomic_store_n(&s_registry_used, s_registry_used + 1, __ATOMIC_RELEASE);
        } else {
            // The record stays unused: clumps are never destroyed.
            clump = nullptr;
        }
    }
    btk_mutex_unlock(s_registry_lock);
    return clump;
}

// Registration of the calling thread's clump; at_start for the thread that
// starts the manager, whose clump is the main clump for the process's life.
memmgr_clump* register_thread(bool at_start)
{
    const uint32_t self = plat_current_thread_id();
    bool taken_over = false;
    memmgr_clump* clump = take_registry_entry(self, &taken_over);
    if (clump == nullptr)
        return nullptr;
    memmgr_set_thread_clump(clump);
    if (taken_over)
        tell_thread_change(clump, self);
    clump->page_mode = memmgr_default_clump()->page_mode;
    const bool main_clump = memmgr_main_clump() == nullptr && (at_start || on_main_thread());
    if (main_clump)
        memmgr_set_main_clump(clump);
    memmgr_hook_table* tracker = memmgr_hooks_of(memmgr_default_clump());
    if (tracker != nullptr && clump->hook_table == nullptr && tracker->attach != nullptr)
        tracker->attach(clump, clump->registry_index, nullptr);
    if (!main_clump &&
        btk_thread_atexit(module_address(), &release_at_exit, &s_registry[clump->registry_index], 1) == 1)
        std::atexit(btk_module_exit_stub);
    register_default_classes(clump);
    return clump;
}

// A forked child goes on with the forking thread alone, under a new thread
// id: the clump of that thread stays its own (and so do the clump's pools).
// Nothing else runs in the child yet, so no lock is needed.
void own_clump_in_child()
{
    memmgr_clump* clump = memmgr_thread_clump();
    if (clump != nullptr)
        (void)become_owner(clump, plat_current_thread_id());
}

} // namespace

// ---- Shared with the block operations --------------------------------------------------

bool memmgr_threads_start()
{
    int32_t error = 0;
    s_registry_lock = btk_mutex_new(&error);
    (void)plat_thread_at_fork_child(&own_clump_in_child);
    return s_registry_lock != nullptr;
}

void memmgr_registry_set_default(memmgr_clump* clump)
{
    clump->registry_index = 0;
    s_registry[0] = clump;
}

memmgr_clump* memmgr_registry_entry(int32_t index)
{
    if (index < 0 || index >= MEMMGR_REGISTRY_SIZE)
        return nullptr;
    return __atomic_load_n(&s_registry[index], __ATOMIC_ACQUIRE);
}

int32_t memmgr_registry_used()
{
    return __atomic_load_n(&s_registry_used, __ATOMIC_ACQUIRE);
}

void memmgr_register_start_thread()
{
    if (memmgr_thread_clump() == nullptr)
        (void)register_thread(true);
}

bool memmgr_needs_hand_over(const memmgr_clump* clump)
{
    if (clump->lock != nullptr || !(clump->binding_flags & MEMMGR_CLUMP_BOUND) || !memmgr_locking_on())
        return false;
    // The link before the owner: a take-over writes them the other way
    // round, so a clump seen in use shows its new owner.
    return __atomic_load_n(&clump->released_link, __ATOMIC_ACQUIRE) != NOT_RELEASED ||
           load_relaxed(clump->owner) != plat_current_thread_id();
}

void memmgr_hand_over(memmgr_clump* clump, void* block)
{
    PendingQueue* queue = queue_of(clump);
    if (queue == nullptr) {
        memmgr_fail("freemem", "block of another thread's clump without a pending-free queue");
        return;
    }
    btk_mutex_lock(queue->lock);
    if (load_relaxed(clump->released_link) != NOT_RELEASED) {
        // Nobody owns a released clump: the freeing thread adopts it for
        // this free and frees at once, with whatever still waits.
        const uint32_t self = plat_current_thread_id();
        const bool adopted = become_owner(clump, self);
        memmgr_free_as_owner(block);
        free_all_queued(clump, queue);
        btk_mutex_unlock(queue->lock);
        if (adopted)
            tell_thread_change(clump, self);
        return;
    }
    Bundle* bundle = queue->head;
    if (bundle == nullptr || bundle->count == BUNDLE_BLOCKS) {
        auto* fresh = static_cast<Bundle*>(own_record(sizeof(Bundle)));
        if (fresh == nullptr) {
            // Out of memory: the block stays allocated (and counted) rather
            // than being freed on a thread that does not own it.
            btk_mutex_unlock(queue->lock);
            return;
        }
        fresh->next = bundle;
        __atomic_store_n(&queue->head, fresh, __ATOMIC_RELEASE);
        ++queue->bundle_count;
        bundle = fresh;
    }
    bundle->blocks[bundle->count] = block;
    __atomic_store_n(&bundle->count, bundle->count + 1, __ATOMIC_RELEASE);
    store_relaxed(clump->frees_waiting, 1);
    btk_mutex_unlock(queue->lock);
}

void memmgr_drain_if_waiting(memmgr_clump* clump)
{
    PendingQueue* queue = queue_of(clump);
    if (queue == nullptr || load_relaxed(queue->draining) != 0)
        return;
    const Bundle* head = __atomic_load_n(&queue->head, __ATOMIC_ACQUIRE);
    if (head != nullptr && __atomic_load_n(&head->count, __ATOMIC_ACQUIRE) > 0)
        drain(clump, queue);
}

// ---- Operations --------------------------------------------------------------------------

memmgr_clump* poolmgr_current_clump()
{
    memmgr_clump* clump = memmgr_thread_clump();
    if (clump != nullptr)
        return clump;
    if (!memmgr_initialised())
        return memmgr_default_clump();
    if (memmgr_registry_used() < MEMMGR_REGISTRY_SIZE || __atomic_load_n(&s_released_head, __ATOMIC_RELAXED) != LIST_END)
        clump = register_thread(false);
    return clump != nullptr ? clump : memmgr_default_clump();
}

void poolmgr_release_thread_clump()
{
    memmgr_clump* clump = memmgr_thread_clump();
    if (clump == nullptr || clump == memmgr_main_clump() || clump->registry_index < 1 ||
        clump->registry_index >= memmgr_registry_used())
        return;
    release(clump);
    (void)btk_thread_atexit_remove(module_address(), &release_at_exit, nullptr, 1);
}

void poolmgr_drain_pending_frees()
{
    memmgr_clump* clump = memmgr_thread_clump();
    if (clump == nullptr)
        return;
    PendingQueue* queue = queue_of(clump);
    if (queue == nullptr)
        return;
    btk_mutex_lock(queue->lock);
    const bool waiting = queue->draining == 0 && queue->bundle_count > DRAIN_BUNDLES;
    btk_mutex_unlock(queue->lock);
    if (waiting)
        drain(clump, queue);
}

void poolmgr_visit_clumps(memmgr_visit_fn* function, void* user_data, int32_t lock_flag)
{
    if (function == nullptr)
        return;
    const uint32_t self = plat_current_thread_id();
    for (int32_t index = MEMMGR_REGISTRY_SIZE - 1; index >= 0; --index) {
        memmgr_clump* clump = memmgr_registry_entry(index);
        if (clump == nullptr)
            continue;
        if (lock_flag == 0) {
            function(clump, index, user_data);
            continue;
        }
        if (clump->lock == nullptr && (clump->binding_flags & MEMMGR_CLUMP_BOUND) && load_relaxed(clump->owner) != self)
            continue;
        if (clump->lock != nullptr)
            btk_mutex_lock(clump->lock);
        function(clump, index, user_data);
        if (clump->lock != nullptr)
            btk_mutex_unlock(clump->lock);
    }
}

int32_t poolmgr_clump_user_slot(memmgr_clump* clump, void*** out)
{
    if (out == nullptr)
        return 0;
    if (clump == nullptr) {
        *out = nullptr;
        return 0;
    }
    *out = &clump->hook_table;
    memmgr_switch_pools_off();
    return 1;
}
