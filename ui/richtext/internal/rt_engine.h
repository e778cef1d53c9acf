// The rich text engine's own records and the operations its modules share.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct memmgr_area;

// ---- Pool arrays ------------------------------------------------------------------
// Arrays bumped from a managed area: an int32 count in an 8-byte header in
// front of element 0, the capacity the growth step times a power of two.
// The new count, or -1 without memory (the array unchanged).
int32_t rt_pool_append(memmgr_area* pool, void** array, size_t size, int32_t growth, const void* item);
[[nodiscard]] int32_t rt_pool_count(const void* array);
[[nodiscard]] char* rt_pool_strdup(memmgr_area* pool, const char* text, size_t length);
