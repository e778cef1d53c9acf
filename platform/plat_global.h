// Global memory blocks in the shape the clipboard and dropped-file calls
// pass data in: a handle to a block that is locked to reach its bytes.
// Blocks never move here, so a lock only counts; the handle stays the same
// for the block's life. Any thread may use any block.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlatGlobalRecord;
using PlatHglobal = PlatGlobalRecord*;

// Allocation flags; the movable and shared flags are accepted and change
// nothing.
constexpr uint32_t PLAT_GMEM_FIXED = 0x0000;
constexpr uint32_t PLAT_GMEM_MOVEABLE = 0x0002;
constexpr uint32_t PLAT_GMEM_ZEROINIT = 0x0040;
constexpr uint32_t PLAT_GMEM_DDESHARE = 0x2000;
constexpr uint32_t PLAT_GHND = PLAT_GMEM_MOVEABLE | PLAT_GMEM_ZEROINIT;

// GlobalAlloc: a block of bytes bytes (0 allowed), zeroed with
// GMEM_ZEROINIT; null (last error 8) when out of memory.
[[nodiscard]] PlatHglobal plat_global_alloc(uint32_t flags, size_t bytes);
// GlobalLock: the block's bytes, counted as one more lock; null (last error
// 6) for a handle that is not a live block.
[[nodiscard]] void* plat_global_lock(PlatHglobal block);
// GlobalUnlock: one lock less; 1 while locks remain, else 0 (last error 0,
// or 158 when the block was not locked).
int32_t plat_global_unlock(PlatHglobal block);
// GlobalSize: the bytes asked for; 0 for a handle that is not a live block.
[[nodiscard]] size_t plat_global_size(PlatHglobal block);
// GlobalFree: null when freed (null accepted), else the handle (last error
// 6).
PlatHglobal plat_global_free(PlatHglobal block);
// A new block holding a copy of bytes (GMEM_MOVEABLE), or null.
[[nodiscard]] PlatHglobal plat_global_from_bytes(const void* bytes, size_t size);
