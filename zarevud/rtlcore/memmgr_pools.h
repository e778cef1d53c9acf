// Slot pools: fixed-size slots carved from large pages of a clump, for
// modules that allocate many objects of one size and for the manager's own
// size classes. A slot is an ordinary block of the manager: freemem,
// relocmem, getmem_size and getmem_clump_of recognise it by its slot header.
// A pool with a lock may be used from any thread; a bound or lock-free pool
// belongs to one thread. Damage (a slot freed twice, a broken page) ends the
// process through the fatal report.
#pragma once

#include <cstdint>

#include "zarevud/rtlcore/memmgr.h"

// A pool of slots (opaque; under the plain-heap manager an entry of its
// pool table).
struct memmgr_pool;

// Pool creation flags.
enum : int32_t {
    POOL_BIND = 1, // bound to the creating thread (for an unbound clump)
    POOL_NO_ZERO = 2, // slots are neither zeroed nor 0xFF-filled
    POOL_NO_LOCK = 4, // the caller serialises every use itself
    POOL_PAGE_ALIGNED = 8, // slots start on 4096-byte boundaries (run mode only)
};

// Page size used when 0 is given; a page block is this plus its header.
inline constexpr int32_t POOL_DEFAULT_PAGE_SIZE = 65435;
inline constexpr int32_t POOL_PAGE_HEADER = 32;

// ---- Pools ---------------------------------------------------------------
// A pool of slots of slot_size bytes (rounded up to 8) in the default clump.
// page_size 0 takes the default, and the first page comes with the first
// pool_getmem; any other page size (or a page-aligned pool) gets its first
// page at once. A size whose slot positions or counts do not fit their
// 16-bit page fields is refused through the fatal stop.
memmgr_pool* pool_create(int32_t slot_size, int32_t page_size, int32_t flags);
// A slot (zero-filled unless POOL_NO_ZERO); when no page can be had the
// process ends.
void* pool_getmem(memmgr_pool* pool);
// Returns a slot to its pool; NULL is ignored.
void pool_freemem(void* slot);
// Empties the pool down to one empty page.
void pool_clear(memmgr_pool* pool);
// Frees every page, the lock and the pool.
void pool_delete(memmgr_pool* pool);

// The consistency check of one clump's size-class pools; prints and ends
// the process on the first defect, prints nothing when they are sound.
// Returns 0.
int32_t pool_statistics(memmgr_clump* clump, int32_t registry_index, int32_t unused);

// One slot header as the pool walk shows it.
struct memmgr_slot_header {
    int32_t tag;
    uint8_t state; // MEMMGR_SLOT_IN_USE or MEMMGR_SLOT_FREE
    uint8_t unused;
    uint16_t position; // in use: its own position; free: the next free one
};
inline constexpr uint8_t MEMMGR_SLOT_IN_USE = 0x73;
inline constexpr uint8_t MEMMGR_SLOT_FREE = 0x95;

using memmgr_pool_page_fn = void(memmgr_pool* pool, void* page, void* user_data);
using memmgr_pool_slot_fn = void(memmgr_pool* pool, memmgr_slot_header* slot, int32_t position,
                                 void* user_data);
// Under the pool lock, for each page in list order: page_fn (when given),
// then slot_fn for each slot in use (visit_used) and each free slot
// (visit_free). A slot in neither state ends the process.
void memmgr_pool_visit_slots(memmgr_pool* pool, int32_t visit_used, int32_t visit_free,
                             memmgr_pool_page_fn* page_fn, memmgr_pool_slot_fn* slot_fn, void* user_data);
