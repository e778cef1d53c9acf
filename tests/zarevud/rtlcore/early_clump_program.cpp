// A program that makes a shared clump before the memory manager starts (as
// the runtime's own start-up may), then starts the runtime and has threads
// share the clump: it prints whether the clump has its lock and what the
// clump holds afterwards, for the start-up test of the memory manager.
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/internal/memmgr_impl.h"
#include "zarevud/rtlcore/memmgr.h"

#include <cstdio>
#include <thread>
#include <vector>

int main()
{
    btk_memmgr_fill_pool_manager();
    memmgr_clump* early = memmgr_clump_create(0, 0);
    if (early == nullptr || btk_rtl_init() != E_OK)
        return 1;
    const bool locked = early->lock != nullptr;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([early] {
            for (int i = 0; i < 2000; ++i)
                freemem(memmgr_getmem(early, 48 + static_cast<size_t>(i % 7) * 16));
        });
    for (std::thread& thread : threads)
        thread.join();
    int64_t in_use = 0;
    int64_t with_overhead = 0;
    int64_t blocks = 0;
    memmgr_clump_totals(early, &in_use, &with_overhead, &blocks);
    std::printf("locked=%d blocks=%lld in_use=%lld\n", locked ? 1 : 0, static_cast<long long>(blocks),
                static_cast<long long>(in_use));
    return 0;
}
