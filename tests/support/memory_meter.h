// Test helper: the most bytes the memory manager held at once while a body
// ran, beyond what it held when the body began, read from the manager's
// statistics at every allocation through a tracking hook. Installing the
// hook switches the size-class pools off for the rest of the process, so
// the measurement runs in a forked child (tests/support/child_process.h);
// its result comes back as a line on the child's standard output. The
// plain-heap manager keeps no statistics: nothing is measured there (-1).
#pragma once

#include "tests/support/child_process.h"
#include "zarevud/rtlcore/memmgr.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

struct MeasuredRun {
    bool ran = false; // the child ran the body and reported
    int64_t peak = -1; // bytes beyond the start, -1 when not measured
    int64_t result = -1; // the body's result
    std::string log; // the child's output and errors
};

namespace memory_meter_detail {

inline int64_t& peak()
{
    static int64_t s_peak = 0;
    return s_peak;
}

inline int64_t in_use()
{
    int64_t size = 0;
    (void)memmgr_statistics(nullptr, &size, nullptr, nullptr);
    return size;
}

inline memmgr_hook_table& table()
{
    static memmgr_hook_table s_table = [] {
        memmgr_hook_table t{};
        t.attach = [](memmgr_clump* clump, int32_t, void*) {
            void** cell = nullptr;
            if (memmgr_clump_user_slot(clump, &cell) == 1)
                *cell = &table();
        };
        // Both are called before the block's new size is counted: it is
        // added by hand (a resized block counts with its old size too, as
        // a move holds both).
        t.on_allocate = [](memmgr_clump*, memmgr_hook_table*, void* block, const char*) -> int32_t {
            peak() = std::max(peak(), in_use() + static_cast<int64_t>(getmem_size(block)));
            return 0;
        };
        t.on_reallocate = [](memmgr_clump*, memmgr_hook_table*, void*, void* block, const char*) {
            peak() = std::max(peak(), in_use() + static_cast<int64_t>(getmem_size(block)));
        };
        return t;
    }();
    return s_table;
}

// Hooks the default clump and the calling thread's; false when the manager
// takes no hooks.
inline bool install()
{
    void** cell = nullptr;
    if (memmgr_use_plain_getmem() || memmgr_clump_user_slot(memmgr_default_clump(), &cell) != 1)
        return false;
    *cell = &table();
    if (memmgr_clump_user_slot(memmgr_current_clump(), &cell) == 1)
        *cell = &table();
    return true;
}

} // namespace memory_meter_detail

// Runs prepare() and then body() in a forked child and measures the memory
// body() took; prepare's allocations do not count. body returns a number
// that the parent gets back as the result.
template<typename Prepare, typename Body>
MeasuredRun measure_memory(Prepare prepare, Body body)
{
    const ForkResult child = run_in_child([&]() -> int {
        prepare();
        const bool measured = memory_meter_detail::install();
        const int64_t start = memory_meter_detail::in_use();
        memory_meter_detail::peak() = start;
        const int64_t result = body();
        const int64_t peak = measured ? memory_meter_detail::peak() - start : -1;
        std::printf("\nmeasured %lld %lld\n", static_cast<long long>(peak), static_cast<long long>(result));
        return 0;
    });
    MeasuredRun run;
    run.log = child.out + child.err;
    const size_t at = child.out.rfind("\nmeasured ");
    long long peak = -1, result = -1;
    run.ran = child.exit_code == 0 && at != std::string::npos &&
              std::sscanf(child.out.c_str() + at, "\nmeasured %lld %lld", &peak, &result) == 2;
    run.peak = peak;
    run.result = result;
    return run;
}
