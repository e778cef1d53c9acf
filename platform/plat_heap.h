// Private heaps: separate pools of blocks that can be destroyed as a whole,
// which frees every block still in them. Each heap is serialised by its own
// lock, so any thread may use any heap. Blocks are 16-byte aligned.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlatHeap;

// A new heap; initial_size is a hint. Null (last error set) when it cannot
// be made.
[[nodiscard]] PlatHeap* plat_heap_create(size_t initial_size);
// Frees every block of the heap and the heap; accepts null.
void plat_heap_destroy(PlatHeap* heap);
// Asks for the low-fragmentation policy; the host's allocator already keeps
// small blocks in size classes, so this only reports success.
bool plat_heap_set_low_fragmentation(PlatHeap* heap);

// A block of size bytes (0 allowed); null (last error set) when out of
// memory.
[[nodiscard]] void* plat_heap_alloc(PlatHeap* heap, size_t size);
// Resizes a block of this heap, keeping its contents; null on failure, the
// old block then stays valid.
[[nodiscard]] void* plat_heap_realloc(PlatHeap* heap, void* block, size_t size);
// Frees a block of this heap; false for a block that is not the heap's.
// Null is accepted.
bool plat_heap_free(PlatHeap* heap, void* block);
// The size asked for the block; SIZE_MAX for a block that is not the heap's.
[[nodiscard]] size_t plat_heap_size(PlatHeap* heap, const void* block);
