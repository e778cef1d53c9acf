// Allocation entry points of the runtime core. Two allocator tables serve the
// whole stack: the private allocator (the runtime's own records, over the
// private heap) and the memory-manager allocator behind the global operator
// new and delete. Until the library has started every entry of both tables is
// a lazy entry that starts it first. All entries are thread-safe; a block is
// freed through the same allocator that made it.
#pragma once

#include <cstddef>
#include <cstdint>

using btk_alloc_fn = void* (*)(size_t size);
using btk_realloc_fn = void* (*)(void* block, size_t size);
using btk_free_fn = void (*)(void* block);

// {allocate, reallocate, free}; allocate and reallocate return null when out
// of memory (a failed reallocate leaves the block valid), free accepts null.
struct btk_alloc_table {
    btk_alloc_fn allocate;
    btk_realloc_fn reallocate;
    btk_free_fn free;
};

// Private allocator: after the start-up the private heap, a size of 0 taken
// as 1, a null block to reallocate allocates.
extern btk_alloc_table btk_pvt_alloc_table;
// Memory-manager allocator behind operator new and delete: after the start-up
// btk_malloc, btk_realloc and the manager's free.
extern btk_alloc_table btk_mem_alloc_table;

// The private allocator's three entries (the runtime core's own records).
[[nodiscard]] void* btk_pvt_alloc(size_t size);
[[nodiscard]] void* btk_pvt_realloc(void* block, size_t size);
void btk_pvt_free(void* block);

// C-style entries over the memory manager. The size is an unsigned 32-bit
// count, 0 taken as 1; a larger size is refused with null. The caller frees
// with btk_free, which accepts null.
[[nodiscard]] void* btk_malloc(size_t size);
// As btk_malloc, but the bytes are left as they lie (getmem_unfilled): only
// for a caller that writes every byte before anything reads one.
[[nodiscard]] void* btk_malloc_unfilled(size_t size);
[[nodiscard]] void* btk_realloc(void* block, size_t size);
void btk_free(void* block);

// The memory-manager table's reallocate.
[[nodiscard]] void* btk_mem_realloc(void* block, size_t size);

// The memory-manager allocator table, for containers that take an allocator
// record.
[[nodiscard]] btk_alloc_table* btk_mem_allocator();
