// This module implements the pool manager's accounting: the totals of every
// registered clump, the summary line, and the peak of the bytes the clumps
// hold with their overhead.
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"
#include "zarevud/rtlcore/internal/memmgr_impl.h"

namespace {

int64_t s_peak = 0;
memmgr_peak_fn* s_peak_callback = nullptr;

struct Totals {
    int64_t blocks;
    int64_t size;
    int64_t total;
};

Totals registry_totals()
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
    }
    return totals;
}

void store(int64_t* out, int64_t value)
{
    if (out != nullptr)
        *out = value;
}

} // namespace

int32_t poolmgr_statistics_detail(int64_t* blocks, int64_t* size, int64_t* total, int64_t* peak, int32_t)
{
    // A clump's size-class pages are blocks of the clump; with detail each
    // page would count as its slots in use. No size-class pools exist while
    // clumps take every block from the heaps, so both forms agree.
    const Totals totals = registry_totals();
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
    const int64_t total = registry_totals().total;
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
