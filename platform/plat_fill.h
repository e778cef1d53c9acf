// Fills of memory with one byte value at the lengths most heap blocks have,
// with the widest stores the processor offers (chosen once, at the first
// fill). Thread-safe; the caller owns the memory.
#pragma once

#include <cstddef>

// The lengths plat_fill_medium serves; others belong to memset.
inline constexpr size_t PLAT_FILL_MEDIUM_MIN = 129;
inline constexpr size_t PLAT_FILL_MEDIUM_MAX = 2048;

// Writes byte over n bytes from block, n from PLAT_FILL_MEDIUM_MIN to
// PLAT_FILL_MEDIUM_MAX, and returns block, as memset does.
void* plat_fill_medium(void* block, int byte, size_t n);
