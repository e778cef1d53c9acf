// Test helper: a clump's byte and block counts as one value.
#pragma once

#include <cstdint>

#include "zarevud/rtlcore/internal/memmgr_impl.h"

struct MemmgrTotals {
    int64_t in_use;
    int64_t with_overhead;
    int64_t blocks;
};

inline MemmgrTotals totals_of(memmgr_clump* clump)
{
    MemmgrTotals totals{};
    memmgr_clump_totals(clump, &totals.in_use, &totals.with_overhead, &totals.blocks);
    return totals;
}
