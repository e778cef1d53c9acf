// The runtime's heaps apart from the memory manager's blocks: the size of a
// private-heap block, and the pool heaps, a small array of system heaps of
// which each thread uses the one its thread id hashes to. The memory
// manager takes its blocks from the pool heaps. Thread-safe; the heaps are
// shared by every module of the process (published as "PVTHEAP_POOL").
#pragma once

#include <cstddef>
#include <cstdint>

// The private heap's size of a block of the private allocator.
[[nodiscard]] size_t btk_pvt_heap_size(const void* block);

// The thread hash of the runtime's pools: (thread id / 4) * 0x9E3779B1 in
// unsigned 32-bit arithmetic, computed once per thread.
[[nodiscard]] uint32_t btk_thread_hash();

// 0 without pool heaps, else the calling thread's hash modulo the count.
[[nodiscard]] int32_t btk_pool_heap_index();
// A block of size bytes (16-byte aligned) from pool heap `index` (negative:
// the caller's); the C runtime's heap when there are no pool heaps. NULL
// when out of memory.
[[nodiscard]] void* btk_pool_heap_alloc(int32_t index, size_t size);
// Frees a pool-heap block into the heap it came from; NULL is ignored.
void btk_pool_heap_free(void* block);
// Resizes a (non-NULL) pool-heap block within its heap; NULL on failure,
// the old block then stays valid.
[[nodiscard]] void* btk_pool_heap_realloc(int32_t index, void* block, size_t size);
// The number of pool heaps in use.
[[nodiscard]] int32_t btk_pool_heap_count();

// Start-up: decides the pool-heap count from BTK_PVTHEAP_POOL_SIZE and the
// processor-core count, and adopts the published heaps or creates and
// publishes them. Blocks allocated before keep working.
void btk_pool_heaps_start(int32_t processor_cores);
// The count the start-up chooses for a variable value (NULL when unset).
[[nodiscard]] int32_t btk_pool_heap_count_for(const char* setting, int32_t processor_cores);
