// Virtual memory: regions of address space reserved at 64 KB boundaries,
// whose pages are committed (read-write, zero-filled when first committed)
// and decommitted individually, and released as a whole. A query reports
// the region an address belongs to. Thread-safe. Failures return
// false/null and set the last error.
#pragma once

#include <cstddef>
#include <cstdint>

// Page states a query reports.
constexpr uint32_t PLAT_MEM_COMMIT = 0x1000;
constexpr uint32_t PLAT_MEM_RESERVE = 0x2000;
constexpr uint32_t PLAT_MEM_FREE = 0x10000;

struct PlatVmemInfo {
    void* base;            // the page that holds the queried address
    void* allocation_base; // start of the reserved region; null for free memory
    size_t region_size;    // bytes from base on that share the page's state
    uint32_t state;        // PLAT_MEM_COMMIT, PLAT_MEM_RESERVE or PLAT_MEM_FREE
};

// Reserves size bytes (rounded up to pages) at a 64 KB boundary, no page
// committed; null when size is 0 or the space cannot be had.
[[nodiscard]] void* plat_vmem_reserve(size_t size);
// Reserves and commits at once.
[[nodiscard]] void* plat_vmem_alloc(size_t size);
// Commits the pages that [address, address + size) touches; all must lie
// inside one reserved region. Committing a committed page keeps its data.
bool plat_vmem_commit(void* address, size_t size);
// Returns the pages to the reserved state; their data is lost.
bool plat_vmem_decommit(void* address, size_t size);
// Releases a whole region; base must be what reserve or alloc returned.
bool plat_vmem_release(void* base);
// Fills info for address; false only for a null info. Memory that this
// module did not reserve (heaps, images, stacks) reads as one free page.
bool plat_vmem_query(const void* address, PlatVmemInfo* info);
