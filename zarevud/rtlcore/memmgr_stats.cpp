// This module implements the pool manager's accounting: the totals of every
// registered clump, the summary line, and the peak of the bytes the clumps
// hold with their overhead.
#include "zarevud/rtlcore/internal/memmgr_impl.h"
#include "zarevud/rtlcore/memmgr_pools.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

namespace {

int64_t s_peak = 0;
memmgr_peak_fn* s_peak_callback = nullptr;

struct Totals {
    int64_t blocks;
    int64_t size;
    int64_t total;
};

void add_pool_pages(memmgr_pool* pool, Totals* totals)
{
    int64_t in_use = 0;
    int64_t pages = 0;
    int64_t page_bytes = 0;
    memmgr_pool_usage(pool, &in_use, &pages, &page_bytes);
    totals->size += in_use * memmgr_pool_slot_size(pool) - pages * page_bytes;
    totals->blocks += in_use - pages;
}

// With detail, each page of the clump's size-class pools (a block of the
// clump) counts as its slots in use. The pools are copied out of the class
// table a few at a time under the pools lock (the table moves when it
// grows) and looked at under their own locks only, since a pool takes the
// pools lock while it holds its own.
void add_pool_detail(memmgr_clump* clump, Totals* totals)
{
    constexpr uint32_t BATCH = 64;
    for (uint32_t first = 0;; first += BATCH) {
        memmgr_pool* pools[BATCH];
        uint32_t count = 0;
        if (clump->pools_lock != nullptr)
            btk_mutex_lock(clump->pools_lock);
        const uint32_t length = clump->class_table_len;
        for (uint32_t i = first; i < length && count < BATCH; ++i)
            pools[count++] = static_cast<memmgr_pool*>(clump->class_table[i]);
        if (clump->pools_lock != nullptr)
            btk_mutex_unlock(clump->pools_lock);
        for (uint32_t i = 0; i < count; ++i) {
            if (pools[i] != nullptr)
                add_pool_pages(pools[i], totals);
        }
        if (first + BATCH >= length)
            return;
    }
}

Totals registry_totals(bool detail)
{
    Totals totals{};
    for (int32_t index = MEMMGR_REGISTRY_SIZE - 1; index >= 0; --index) {
        memmgr_clump* clump = memmgr_registry_entry(index);
        if (clump == nullptr)
            continue;
        int64_t in_use = 0;
        int64_t with_overhead = 0;
        int64_t blocks = 0;
        memmgr_clump_totals(clump, &in_use, &with_overhead, &blocks);
        totals.blocks += blocks;
        totals.size += in_use;
        totals.total += with_overhead;
        if (detail && memmgr_clump_usable(clump))
            add_pool_detail(clump, &totals);
    }
    return totals;
}

void store(int64_t* out, int64_t value)
{
    if (out != nullptr)
        *out = value;
}

} // namespace

int32_t poolmgr_statistics_detail(int64_t* blocks, int64_t* size, int64_t* total, int64_t* peak, int32_t detail)
{
    const Totals totals = registry_totals(detail != 0);
    store(blocks, totals.blocks);
    store(size, totals.size);
    store(total, totals.total);
    store(peak, __atomic_load_n(&s_peak, __ATOMIC_RELAXED));
    return 0;
}

int32_t poolmgr_statistics(int64_t* blocks, int64_t* size, int64_t* total, int64_t* peak)
{
    return poolmgr_statistics_detail(blocks, size, total, peak, size != nullptr && total != nullptr ? 1 : 0);
}

void poolmgr_print_summary()
{
    int64_t blocks = 0;
    int64_t size = 0;
    int64_t total = 0;
    int64_t peak = 0;
    (void)poolmgr_statistics_detail(&blocks, &size, &total, &peak, 1);
    // The counts are 64-bit: printed whole, never cut to an int.
    btk_printf("%lld blocks;  Size: %lld; Overhead: %lld; Peak system size: %lld.\n", static_cast<long long>(blocks),
               static_cast<long long>(size), static_cast<long long>(total - size), static_cast<long long>(peak));
}

void poolmgr_update_peak()
{
    const int64_t total = registry_totals(false).total;
    int64_t seen = __atomic_load_n(&s_peak, __ATOMIC_RELAXED);
    while (total > seen) {
        if (__atomic_compare_exchange_n(&s_peak, &seen, total, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
            memmgr_peak_fn* callback = __atomic_load_n(&s_peak_callback, __ATOMIC_ACQUIRE);
            if (callback != nullptr)
                callback(nullptr, total);
            return;
        }
    }
}

void poolmgr_set_peak_callback(memmgr_peak_fn* callback)
{
    __atomic_store_n(&s_peak_callback, callback, __ATOMIC_RELEASE);
}

int32_t poolmgr_pools_statistics()
{
    for (int32_t index = MEMMGR_REGISTRY_SIZE - 1; index >= 0; --index) {
        memmgr_clump* clump = memmgr_registry_entry(index);
        if (clump == nullptr || !memmgr_clump_usable(clump))
            continue;
        if (clump->lock != nullptr)
            btk_mutex_lock(clump->lock);
        (void)pool_statistics(clump, index, 0);
        if (clump->lock != nullptr)
            btk_mutex_unlock(clump->lock);
    }
    return 0;
}
