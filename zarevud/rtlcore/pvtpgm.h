// The runtime's private page pools: a size-class allocator over 2 MB
// segments of address space for small fixed-size objects of the thread
// and object machinery. Requests round up to a power of two: 16 to 2048
// bytes are class blocks, a page (4096 bytes) is a whole page, 65536 is a
// 64 KB chunk; other sizes are refused. Thread-safe: class blocks go
// through per-thread caches and lock-free queues; pages and chunks take
// their pool's locks. The pools are shared by every module of the process.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t BTK_PVTPGM_SEGMENT_SIZE = size_t{2} << 20;
inline constexpr size_t BTK_PVTPGM_CHUNK_SIZE = 65536;

// Start-up: decides the pool count from BTK_PVTPGM_NUM_POOLS and the
// processor-core count, then adopts the published pools (unless
// BTK_PVTPGM_ISOLATE_POOLS begins with "t") or creates and publishes them.
void btk_pvtpgm_init(int32_t processor_cores);
// The pool count the start-up chooses for a variable value (NULL: unset).
[[nodiscard]] int32_t btk_pvtpgm_pool_count_for(const char* setting, int32_t processor_cores);
// The number of pools in use; fewer than 2 means the page pools serve nothing.
[[nodiscard]] int32_t btk_pvtpgm_pool_count();

// A block of at least size bytes, or NULL (size 0, fewer than 2 pools, a
// size above a page other than 65536, or no memory).
[[nodiscard]] void* btk_pvtpgm_alloc(size_t size);
// Frees a block; size is its request size, or 0 when unknown (class blocks
// and whole pages only; a chunk needs 65536). Without `direct` a class block
// goes to the calling thread's cache. True for NULL; false for a block the
// pools refuse.
bool btk_pvtpgm_free(void* block, size_t size, bool direct);
// Frees a list of blocks of one size linked through their first word.
bool btk_pvtpgm_free_list(void* first, size_t size, bool direct);

// Forwarders for the thread layer's 24-byte list nodes.
[[nodiscard]] void* btk_pvtpgm_alloc_fwd(size_t size);
void btk_pvtpgm_free24(void* block);

// The blocks the calling thread's cache of the class of `size` holds (for
// tests and diagnostics).
[[nodiscard]] int32_t btk_pvtpgm_cached_count(size_t size);
