// This module implements the slot pools of the pool manager: pages of
// fixed-size slots threaded on a free list through the slots themselves,
// the page order that keeps pages with free slots in front, the spare page
// and the clump's page cache, and the walk and consistency check of pools.
//
// Lock order: a clump lock may be taken before a pool lock, never while one
// is held. Pages are therefore allocated and freed with the pool lock
// released, and tags are computed outside it.
#include <cstring>

#include "zarevud/rtlcore/internal/memmgr_impl.h"
#include "zarevud/rtlcore/memmgr_pools.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"
#include "platform/plat_thread.h"

namespace {

constexpr uint16_t PAGE_MARK = 0x8531;
constexpr int32_t DEFAULT_PAGE_ALLOC = POOL_DEFAULT_PAGE_SIZE + POOL_PAGE_HEADER; // 65467
// Slot positions are 16-bit counts of 8 bytes from the page start.
constexpr int64_t MAX_PAGE_ALLOC = int64_t{65536} * 8;
constexpr int64_t ALIGNMENT = 4096;
constexpr int32_t PAGE_CACHE_SIZE = 8;

} // namespace

struct memmgr_pool_page {
    memmgr_pool* pool;
    memmgr_pool_page* prev; // in the clump's page cache: the stride of the pool it left
    memmgr_pool_page* next;
    uint16_t first_free; // position of the first free slot, 0 = none
    uint16_t in_use;
    uint16_t mark; // PAGE_MARK
    uint16_t unused;
};
static_assert(sizeof(memmgr_pool_page) == POOL_PAGE_HEADER);

struct memmgr_pool {
    memmgr_pool_page* head;
    memmgr_pool_page* boundary; // the last page with a free slot; later pages are full
    memmgr_pool_page* spare; // one empty page kept for reuse
    memmgr_clump* clump;
    uint32_t owner; // 0 = any thread
    btk_sync_handle* lock; // only for a pool without owner and without POOL_NO_LOCK
    int32_t lock_free;
    int32_t no_zero_fill;
    int32_t page_aligned;
    int32_t page_count; // pages on the list
    int32_t slot_size;
    int32_t stride; // slot size + the 8-byte slot header
    int32_t page_size;
    int32_t page_alloc_size;
};

namespace {

// ---- Locks and hooks ------------------------------------------------------------

// ---- Pages ----------------------------------------------------------------------------
memmgr_slot_header* slot_at(memmgr_pool_page* page, int32_t position)
{
    return reinterpret_cast<memmgr_slot_header*>(reinterpret_cast<char*>(page) + position * 8);
}

void* user_of(memmgr_slot_header* header)
{
    return header + 1;
}

// Where a page's slots begin (in bytes from the page) and how many there are.
void slot_span(const memmgr_pool* pool, const memmgr_pool_page* page, int32_t* first, int32_t* count)
{
    if (!pool->page_aligned) {
        *first = POOL_PAGE_HEADER;
        *count = (pool->page_alloc_size - POOL_PAGE_HEADER) / pool->stride;
        return;
    }
    const auto address = reinterpret_cast<uintptr_t>(page);
    const uintptr_t begin = (address + POOL_PAGE_HEADER + ALIGNMENT - 1) & ~uintptr_t(ALIGNMENT - 1);
    const uintptr_t end = (address + static_cast<uintptr_t>(pool->page_alloc_size)) & ~uintptr_t(ALIGNMENT - 1);
    *first = static_cast<int32_t>(begin - address);
    *count = static_cast<int32_t>((end - begin) / static_cast<uintptr_t>(pool->stride));
}

// Every slot free, linked in address order.
void prepare_page(memmgr_pool* pool, memmgr_pool_page* page)
{
    int32_t first = 0;
    int32_t count = 0;
    slot_span(pool, page, &first, &count);
    page->pool = pool;
    page->prev = nullptr;
    page->next = nullptr;
    page->in_use = 0;
    page->mark = PAGE_MARK;
    page->unused = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t offset = first + i * pool->stride;
        auto* header = reinterpret_cast<memmgr_slot_header*>(reinterpret_cast<char*>(page) + offset);
        header->tag = 0;
        header->state = MEMMGR_SLOT_FREE;
        header->unused = 0;
        header->position = static_cast<uint16_t>(i + 1 < count ? (offset + pool->stride) / 8 : 0);
    }
    page->first_free = static_cast<uint16_t>(count > 0 ? first / 8 : 0);
}

void link_front(memmgr_pool* pool, memmgr_pool_page* page)
{
    page->prev = nullptr;
    page->next = pool->head;
    if (pool->head != nullptr)
        pool->head->prev = page;
    pool->head = page;
}

void unlink_page(memmgr_pool* pool, memmgr_pool_page* page)
{
    if (page->prev != nullptr)
        page->prev->next = page->next;
    else
        pool->head = page->next;
    if (page->next != nullptr)
        page->next->prev = page->prev;
    if (pool->boundary == page)
        pool->boundary = page->prev;
    page->prev = nullptr;
    page->next = nullptr;
}

void insert_after(memmgr_pool* pool, memmgr_pool_page* page, memmgr_pool_page* after)
{
    if (after == nullptr) {
        link_front(pool, page);
        return;
    }
    page->prev = after;
    page->next = after->next;
    if (after->next != nullptr)
        after->next->prev = page;
    after->next = page;
}

bool default_sized(const memmgr_pool* pool)
{
    return pool->page_alloc_size == DEFAULT_PAGE_ALLOC;
}

// A page for the pool from the clump's page cache or the clump itself, or
// null. Runs without the pool lock.
memmgr_pool_page* obtain_page(memmgr_pool* pool)
{
    memmgr_clump* clump = pool->clump;
    if (default_sized(pool)) {
        memmgr_pool_page* cached = nullptr;
        bool same_stride = false;
        memmgr_lock(clump->pools_lock);
        const int32_t count = clump->page_cache_count;
        if (count > 0) {
            int32_t pick = count - 1;
            for (int32_t i = count - 1; i >= 0; --i) {
                auto* page = static_cast<memmgr_pool_page*>(clump->page_cache[i]);
                if (reinterpret_cast<uintptr_t>(page->prev) == static_cast<uintptr_t>(pool->stride)) {
                    pick = i;
                    same_stride = true;
                    break;
                }
            }
            cached = static_cast<memmgr_pool_page*>(clump->page_cache[pick]);
            clump->page_cache[pick] = clump->page_cache[count - 1];
            clump->page_cache[count - 1] = nullptr;
            clump->page_cache_count = count - 1;
        }
        memmgr_unlock(clump->pools_lock);
        if (cached != nullptr) {
            if (same_stride) {
                // Its free list is still whole: every slot went back to it.
                cached->pool = pool;
                cached->prev = nullptr;
                cached->next = nullptr;
            } else {
                prepare_page(pool, cached);
            }
            return cached;
        }
    }
    memmgr_bracket(clump, 1);
    auto* page = static_cast<memmgr_pool_page*>(poolmgr_memmgr_getmem_null(clump, static_cast<size_t>(pool->page_alloc_size)));
    memmgr_bracket(clump, 0);
    if (page != nullptr)
        prepare_page(pool, page);
    return page;
}

// Gives an emptied page back: default-size pages to the clump's page cache
// while it has room, every other page to the clump. Runs without the pool
// lock.
void dispose_page(memmgr_clump* clump, memmgr_pool_page* page, int32_t stride, bool to_cache)
{
    if (page == nullptr)
        return;
    if (to_cache) {
        memmgr_lock(clump->pools_lock);
        if (clump->page_cache_count < PAGE_CACHE_SIZE) {
            page->prev = reinterpret_cast<memmgr_pool_page*>(static_cast<uintptr_t>(stride));
            page->next = nullptr;
            clump->page_cache[clump->page_cache_count++] = page;
            memmgr_unlock(clump->pools_lock);
            return;
        }
        memmgr_unlock(clump->pools_lock);
    }
    poolmgr_freemem(page);
}

void fill_freed(memmgr_pool* pool, void* slot)
{
    if (pool->no_zero_fill)
        return;
    memmgr_fill_freed_bytes(slot, static_cast<size_t>(pool->slot_size));
}

void fatal_message(const char* name, const char* text)
{
    memmgr_message(name, "%s", text);
    memmgr_fatal(name, text);
}

// ---- Taking a slot ----------------------------------------------------------------
void* take_slot(memmgr_pool* pool, bool silent)
{
    const char* name = silent ? "pool_getmem_static" : "pool_getmem";
    memmgr_lock(pool->lock);
    memmgr_pool_page* page = nullptr;
    for (;;) {
        page = pool->head;
        if (page != nullptr && page->first_free != 0)
            break;
        if (page != nullptr && page->next != nullptr && page->next->first_free != 0) {
            memmgr_unlock(pool->lock);
            fatal_message(name, "should never have empty slots after full pages");
            return nullptr;
        }
        memmgr_pool_page* added = pool->spare;
        pool->spare = nullptr;
        if (added == nullptr) {
            memmgr_unlock(pool->lock);
            added = obtain_page(pool);
            if (added == nullptr) {
                if (silent)
                    return nullptr;
                fatal_message("pool_getmem", "memmgr_getmem_internal() failed");
                return nullptr;
            }
            memmgr_lock(pool->lock);
            if (pool->head != nullptr && pool->head->first_free != 0) {
                // Another thread freed a slot meanwhile: keep the page spare.
                memmgr_pool_page* extra = nullptr;
                if (pool->spare == nullptr)
                    pool->spare = added;
                else
                    extra = added;
                if (extra != nullptr) {
                    memmgr_unlock(pool->lock);
                    dispose_page(pool->clump, extra, pool->stride, default_sized(pool));
                    memmgr_lock(pool->lock);
                }
                continue;
            }
        }
        link_front(pool, added);
        pool->boundary = added;
        ++pool->page_count;
    }

    const int32_t position = page->first_free;
    memmgr_slot_header* header = slot_at(page, position);
    page->first_free = header->position;
    header->position = static_cast<uint16_t>(position);
    header->state = MEMMGR_SLOT_IN_USE;
    header->tag = 0;
    ++page->in_use;
    if (page->first_free == 0) {
        if (page == pool->boundary) {
            pool->boundary = page->prev;
        } else {
            unlink_page(pool, page);
            insert_after(pool, page, pool->boundary);
        }
    }
    void* slot = user_of(header);
    if (!pool->no_zero_fill)
        std::memset(slot, 0, static_cast<size_t>(pool->slot_size));
    memmgr_unlock(pool->lock);
    header->tag = memmgr_tracking_tag(pool->clump, slot);
    return slot;
}

// Calls the on-free hook for the tag of every slot in use.
void release_tags(memmgr_pool* pool)
{
    memmgr_clump* clump = pool->clump;
    memmgr_hook_table* hooks = memmgr_hooks_of(clump);
    if (hooks == nullptr || hooks->on_free == nullptr)
        return;
    memmgr_lock(clump->lock);
    memmgr_lock(pool->lock);
    for (memmgr_pool_page* page = pool->head; page != nullptr; page = page->next) {
        int32_t first = 0;
        int32_t count = 0;
        slot_span(pool, page, &first, &count);
        for (int32_t i = 0; i < count; ++i) {
            memmgr_slot_header* header = slot_at(page, (first + i * pool->stride) / 8);
            if (header->state == MEMMGR_SLOT_IN_USE && header->tag != 0)
                hooks->on_free(clump, hooks, header->tag);
        }
    }
    memmgr_unlock(pool->lock);
    memmgr_unlock(clump->lock);
}

memmgr_clump* clump_for_new_pool()
{
    return poolmgr_default_clump();
}

} // namespace

// ---- Creating and deleting -----------------------------------------------------------

memmgr_pool* memmgr_pool_create_in(memmgr_clump* clump, int32_t slot_size, int32_t page_size, int32_t flags)
{
    const bool aligned = (flags & POOL_PAGE_ALIGNED) != 0 && memmgr_run_mode_on();
    const int64_t rounded = (int64_t{slot_size} + 7) & ~int64_t{7};
    const int64_t stride = rounded + 8;
    int64_t size = page_size == 0 ? POOL_DEFAULT_PAGE_SIZE : page_size;
    if (aligned)
        size += ALIGNMENT;
    const int64_t alloc = size + POOL_PAGE_HEADER;
    // Slot positions and counts are 16-bit fields of the page: a size that
    // does not fit them is refused rather than cut.
    const int64_t span = aligned ? (size - ALIGNMENT) / ALIGNMENT * ALIGNMENT : alloc - POOL_PAGE_HEADER;
    if (slot_size < 0 || page_size < 0 || alloc > MAX_PAGE_ALLOC || span / stride < 1) {
        memmgr_fail("pool_create", "invalid request");
        return nullptr;
    }
    memmgr_bracket(clump, 1);
    auto* pool = static_cast<memmgr_pool*>(poolmgr_memmgr_getmem(clump, sizeof(memmgr_pool)));
    memmgr_bracket(clump, 0);
    if (pool == nullptr)
        return nullptr;
    std::memset(pool, 0, sizeof *pool);
    pool->clump = clump;
    pool->owner = clump->owner;
    if (pool->owner == 0 && (flags & POOL_BIND))
        pool->owner = plat_current_thread_id();
    pool->lock_free = flags & POOL_NO_LOCK;
    pool->no_zero_fill = (flags & POOL_NO_ZERO) != 0;
    pool->page_aligned = aligned;
    pool->slot_size = static_cast<int32_t>(rounded);
    pool->stride = static_cast<int32_t>(stride);
    pool->page_size = static_cast<int32_t>(size);
    pool->page_alloc_size = static_cast<int32_t>(alloc);
    if (pool->owner == 0 && !pool->lock_free) {
        int32_t error = 0;
        pool->lock = btk_mutex_new(&error);
        if (pool->lock == nullptr) {
            memmgr_report_out_of_memory();
            poolmgr_freemem(pool);
            return nullptr;
        }
    }
    if (page_size != 0 || aligned) {
        memmgr_pool_page* page = obtain_page(pool);
        if (page == nullptr) {
            memmgr_report_out_of_memory();
            btk_mutex_delete(&pool->lock);
            poolmgr_freemem(pool);
            return nullptr;
        }
        link_front(pool, page);
        pool->boundary = page;
        pool->page_count = 1;
    }
    return pool;
}

memmgr_pool* poolmgr_pool_create(int32_t slot_size, int32_t page_size, int32_t flags)
{
    return memmgr_pool_create_in(clump_for_new_pool(), slot_size, page_size, flags);
}

void poolmgr_pool_clear(memmgr_pool* pool)
{
    if (pool == nullptr)
        return;
    release_tags(pool);
    memmgr_lock(pool->lock);
    memmgr_pool_page* rest = nullptr;
    memmgr_pool_page* spare = pool->spare;
    pool->spare = nullptr;
    memmgr_pool_page* head = pool->head;
    if (head != nullptr) {
        rest = head->next;
        std::memset(head, 0, static_cast<size_t>(pool->page_alloc_size));
        prepare_page(pool, head);
        pool->page_count = 1;
    }
    pool->boundary = head;
    memmgr_unlock(pool->lock);
    while (rest != nullptr) {
        memmgr_pool_page* next = rest->next;
        poolmgr_freemem(rest);
        rest = next;
    }
    poolmgr_freemem(spare);
}

void poolmgr_pool_delete(memmgr_pool* pool)
{
    if (pool == nullptr)
        return;
    release_tags(pool);
    poolmgr_freemem(pool->spare);
    for (memmgr_pool_page* page = pool->head; page != nullptr;) {
        memmgr_pool_page* next = page->next;
        poolmgr_freemem(page);
        page = next;
    }
    btk_mutex_delete(&pool->lock);
    poolmgr_freemem(pool);
}

// ---- Taking and returning slots ---------------------------------------------------------

void* poolmgr_pool_getmem(memmgr_pool* pool)
{
    return take_slot(pool, false);
}

void* pool_getmem_static(memmgr_pool* pool)
{
    return take_slot(pool, true);
}

memmgr_pool* memmgr_slot_pool(const void* slot, const char* name)
{
    const auto* header = static_cast<const memmgr_slot_header*>(slot) - 1;
    if (header->state != MEMMGR_SLOT_IN_USE) {
        memmgr_fail(name, header->state == MEMMGR_SLOT_FREE ? "slot freed twice" : "damaged slot");
        return nullptr;
    }
    const auto* page = reinterpret_cast<const memmgr_pool_page*>(reinterpret_cast<const char*>(header) - header->position * 8);
    if (header->position == 0 || page->mark != PAGE_MARK) {
        memmgr_fail(name, "damaged pool page");
        return nullptr;
    }
    return page->pool;
}

namespace {
void release_slot(memmgr_pool* pool, void* slot);
} // namespace

void poolmgr_pool_freemem(void* slot)
{
    if (slot == nullptr)
        return;
    memmgr_pool* pool = memmgr_slot_pool(slot, "pool_freemem");
    if (pool == nullptr)
        return;
    memmgr_unmark_taken_back(slot, static_cast<size_t>(pool->slot_size));
    // A slot of another thread's clump goes to that clump's pending-free
    // queue; its owner frees it.
    if (memmgr_needs_hand_over(pool->clump)) {
        memmgr_hand_over(pool->clump, slot);
        return;
    }
    release_slot(pool, slot);
}

void memmgr_pool_free_as_owner(void* slot)
{
    memmgr_pool* pool = memmgr_slot_pool(slot, "pool_freemem");
    if (pool != nullptr)
        release_slot(pool, slot);
}

namespace {

void release_slot(memmgr_pool* pool, void* slot)
{
    auto* header = static_cast<memmgr_slot_header*>(slot) - 1;
    const int32_t position = header->position;
    auto* page = reinterpret_cast<memmgr_pool_page*>(reinterpret_cast<char*>(header) - position * 8);
    memmgr_tracking_free(pool->clump, header->tag);

    memmgr_lock(pool->lock);
    fill_freed(pool, slot);
    if (page->first_free == 0 && page->in_use > 1) {
        unlink_page(pool, page);
        insert_after(pool, page, pool->boundary);
        pool->boundary = page;
    }
    header->state = MEMMGR_SLOT_FREE;
    header->position = page->first_free;
    page->first_free = static_cast<uint16_t>(position);
    --page->in_use;

    memmgr_pool_page* dispose = nullptr;
    bool to_cache = false;
    if (page->in_use == 0) {
        --pool->page_count;
        if (pool->head == page && page->next == nullptr) {
            if (!default_sized(pool)) {
                // A pool's only page of its own size stays with it.
                dispose = pool->spare;
                pool->spare = nullptr;
                pool->page_count = 1;
            } else {
                unlink_page(pool, page);
                pool->boundary = nullptr;
                dispose = page;
                to_cache = true;
            }
        } else {
            unlink_page(pool, page);
            if (default_sized(pool)) {
                dispose = page;
                to_cache = true;
            } else if (pool->spare == nullptr) {
                pool->spare = page;
            } else {
                dispose = page;
            }
        }
    }
    memmgr_clump* clump = pool->clump;
    const int32_t stride = pool->stride;
    memmgr_unlock(pool->lock);
    dispose_page(clump, dispose, stride, to_cache);
}

} // namespace

// ---- Queries -------------------------------------------------------------------------

int32_t memmgr_pool_slot_size(const memmgr_pool* pool)
{
    return pool->slot_size;
}

memmgr_clump* memmgr_pool_clump(const memmgr_pool* pool)
{
    return pool->clump;
}

bool memmgr_pool_usable(const memmgr_pool* pool)
{
    return pool->lock != nullptr || pool->owner == 0 || pool->owner == plat_current_thread_id();
}

// ---- Walking and checking -----------------------------------------------------------

void memmgr_pool_visit_slots(memmgr_pool* pool, int32_t visit_used, int32_t visit_free,
                             memmgr_pool_page_fn* page_fn, memmgr_pool_slot_fn* slot_fn, void* user_data)
{
    memmgr_lock(pool->lock);
    for (memmgr_pool_page* page = pool->head; page != nullptr; page = page->next) {
        if (page_fn != nullptr)
            page_fn(pool, page, user_data);
        if (slot_fn == nullptr)
            continue;
        int32_t first = 0;
        int32_t count = 0;
        slot_span(pool, page, &first, &count);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t position = (first + i * pool->stride) / 8;
            memmgr_slot_header* header = slot_at(page, position);
            if (header->state == MEMMGR_SLOT_IN_USE) {
                if (visit_used)
                    slot_fn(pool, header, position, user_data);
            } else if (header->state == MEMMGR_SLOT_FREE) {
                if (visit_free)
                    slot_fn(pool, header, position, user_data);
            } else {
                memmgr_unlock(pool->lock);
                memmgr_message("memmgr_pool_visit_slots", "invalid password found in slot %d", position);
                memmgr_fatal("memmgr_pool_visit_slots", "invalid password found in slot");
                return;
            }
        }
    }
    memmgr_unlock(pool->lock);
}

namespace {

struct CheckState {
    int32_t pages;
};

void check_page(memmgr_pool* pool, void* raw_page, void* user_data)
{
    auto* page = static_cast<memmgr_pool_page*>(raw_page);
    static_cast<CheckState*>(user_data)->pages += 1;
    const int32_t last_position = (pool->page_alloc_size - pool->stride + 1) / 8;
    // A free list longer than the page's slots has a cycle; the walk stops
    // there rather than loop.
    int32_t first = 0;
    int32_t count = 0;
    slot_span(pool, page, &first, &count);
    int32_t position = page->first_free;
    for (int32_t steps = 0; position != 0 && steps <= count; ++steps) {
        if (position > last_position) {
            memmgr_message("memmgr_pool_visit_slots", "invalid slot id %d found in free slot", position);
            memmgr_fatal("memmgr_pool_visit_slots", "invalid slot id found in free slot");
            return;
        }
        memmgr_slot_header* header = slot_at(page, position);
        if (header->state != MEMMGR_SLOT_FREE) {
            memmgr_message("pool statistics", "slot id %d is on free list with bad password", position);
            memmgr_fatal("pool statistics", "slot is on free list with bad password");
            return;
        }
        position = header->position;
    }
}

void check_used_slot(memmgr_pool*, memmgr_slot_header* header, int32_t position, void*)
{
    if (header->position == position)
        return;
    memmgr_message("pool slot_statistics", "invalid slot id %d found in used slot %d", header->position, position);
    memmgr_fatal("pool slot_statistics", "invalid slot id found in used slot");
}

} // namespace

int32_t pool_statistics(memmgr_clump* clump, int32_t registry_index, int32_t unused)
{
    (void)registry_index;
    (void)unused;
    if (clump == nullptr)
        return 0;
    memmgr_hook_table* hooks = memmgr_hooks_of(clump);
    if (hooks != nullptr && hooks->statistics != nullptr)
        hooks->statistics(clump, hooks, 0);
    for (uint32_t i = 0; i < clump->class_table_len; ++i) {
        auto* pool = static_cast<memmgr_pool*>(clump->class_table[i]);
        if (pool == nullptr)
            continue;
        CheckState state{0};
        memmgr_pool_visit_slots(pool, 1, 0, &check_page, &check_used_slot, &state);
        if (state.pages != pool->page_count && memmgr_run_mode_on()) {
            memmgr_message("pool_statistics", "page count mismatch, pool %d vs linked %d", pool->page_count,
                           state.pages);
            memmgr_fatal("pool_statistics", "page count mismatch");
        }
    }
    return 0;
}

// ---- Threads and statistics ------------------------------------------------------------

void memmgr_pool_set_owner(memmgr_pool* pool, uint32_t owner)
{
    memmgr_lock(pool->lock);
    __atomic_store_n(&pool->owner, owner, __ATOMIC_RELAXED);
    memmgr_unlock(pool->lock);
}

void memmgr_pool_usage(memmgr_pool* pool, int64_t* slots_in_use, int64_t* pages, int64_t* page_alloc_size)
{
    int64_t in_use = 0;
    int64_t count = 0;
    memmgr_lock(pool->lock);
    for (const memmgr_pool_page* page = pool->head; page != nullptr; page = page->next) {
        in_use += page->in_use;
        ++count;
    }
    *page_alloc_size = pool->page_alloc_size;
    memmgr_unlock(pool->lock);
    *slots_in_use = in_use;
    *pages = count;
}

void memmgr_bracket(memmgr_clump* clump, int32_t entering)
{
    memmgr_hook_table* hooks = memmgr_hooks_of(clump);
    if (hooks == nullptr || hooks->bracket == nullptr)
        return;
    memmgr_lock(clump->lock);
    hooks->bracket(clump, hooks, entering);
    memmgr_unlock(clump->lock);
}
