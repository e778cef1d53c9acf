// Managed memory areas: bump allocators that hand out zeroed pieces of
// large chunks and free nothing one by one; the whole area is freed,
// cleared, or cut back to an earlier mark at once. An unbound area is
// guarded by its own lock; a bound area belongs to its owner thread. The
// creator frees the area with manage_memory_free; a piece is never handed to
// freemem. Misuse (an oversize request without MANAGED_OVERSIZE, a mark
// outside the area) ends the process through the fatal report.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zarevud/rtlcore/memmgr.h"

// An area (opaque).
struct memmgr_area;

// Area creation flags.
enum : int32_t {
    MANAGED_BIND = 1, // bound to the creating thread
    MANAGED_NO_ZERO = 2, // given-back bytes are not wiped for reuse
    MANAGED_OVERSIZE = 4, // a request above the chunk size gets a chunk of its own
    MANAGED_FRONT = 8, // every new chunk becomes current (needed by managed_release_to)
};

// Chunk size used when 0 is given.
inline constexpr size_t MANAGED_DEFAULT_CHUNK = 65435;

// A new area with its first chunk; a NULL clump means the calling thread's
// clump (the default clump for an unbound area in a clump without locks).
// NULL, after the manager's report, when out of memory.
memmgr_area* manage_memory(memmgr_clump* clump, size_t chunk_size, int32_t flags);
// n bytes (rounded up to 8), zero-filled; NULL after the manager's report
// when no chunk can be had, the area unchanged.
void* managed_getmem(memmgr_area* area, size_t n);
// Bytes handed out and not given back.
int64_t managed_bytes_in_use(memmgr_area* area);
// Gives back everything handed out since (and including) the piece that
// started at mark. The area needs MANAGED_FRONT.
void managed_release_to(memmgr_area* area, void* mark);
// Gives back everything; the oldest chunk remains as the only one.
void manage_memory_clear(memmgr_area* area);
// Frees the area with its chunks; NULL is ignored.
void manage_memory_free(memmgr_area* area);
// The area's clump (NULL for NULL and under the plain-heap manager).
memmgr_clump* managed_clump_of(memmgr_area* area);
// Makes the owner of the area's clump the area's owner.
void manage_memory_sync_owner(memmgr_area* area);
// 1 for a valid area.
int32_t manage_memory_valid(memmgr_area* area);
// The plain-heap manager's chunk walk (prints "block %d: %d / %d\n" per
// chunk when print is set); does nothing under the pool manager. Outputs
// that are not NULL get the chunk count, the used and the remaining bytes.
void managed_statistics(memmgr_area* area, int32_t* chunks, int64_t* used, int64_t* remaining, int32_t print);
