// This module implements global memory blocks over malloc. Each block
// carries a header with a mark, so a handle that is not a live block is
// refused rather than followed.
#include "platform/plat_global.h"

#include "platform/plat_lasterror.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t LIVE_BLOCK = 0x474D454Du; // "GMEM"
constexpr uint32_t NOT_LOCKED = 158;

// The alignment rounds the header's size up to a multiple of 16, so the bytes that follow it keep
// the 16-byte alignment of the allocation.
struct alignas(16) GlobalHeader {
    uint32_t mark;
    uint32_t flags;
    size_t size;
    std::atomic<int32_t> locks;
};

void* payload(GlobalHeader* header)
{
    return reinterpret_cast<char*>(header) + sizeof(GlobalHeader);
}

// The check shared by the calls that take a handle. It sets the last error itself, so callers only
// return their own failure value.
GlobalHeader* live_header(PlatHglobal block)
{
    auto* header = reinterpret_cast<GlobalHeader*>(block);
    if (header == nullptr || header->mark != LIVE_BLOCK) {
        plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return header;
}

} // namespace

PlatHglobal plat_global_alloc(uint32_t flags, size_t bytes)
{
    // Header and bytes share one allocation, so a single free releases both, and a block of 0
    // bytes still has a handle of its own.
    void* memory = std::malloc(sizeof(GlobalHeader) + bytes);
    if (memory == nullptr) {
        plat_set_last_error(PLAT_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* header = new (memory) GlobalHeader{LIVE_BLOCK, flags, bytes, {0}};
    if (flags & PLAT_GMEM_ZEROINIT)
        std::memset(payload(header), 0, bytes);
    return reinterpret_cast<PlatHglobal>(header);
}

void* plat_global_lock(PlatHglobal block)
{
    GlobalHeader* header = live_header(block);
    if (header == nullptr)
        return nullptr;
    header->locks.fetch_add(1);
    return payload(header);
}

int32_t plat_global_unlock(PlatHglobal block)
{
    GlobalHeader* header = live_header(block);
    if (header == nullptr)
        return 0;
    int32_t locks = header->locks.load();
    // A failed exchange reloads locks, and the loop stops at 0. A plain decrement would let two
    // threads that both saw 1 take the count to -1.
    while (locks > 0 && !header->locks.compare_exchange_weak(locks, locks - 1)) {
    }
    if (locks <= 0) {
        plat_set_last_error(NOT_LOCKED);
        return 0;
    }
    // Releasing the last lock also returns 0, so the last error is cleared to tell it from a block
    // that was not locked.
    plat_set_last_error(PLAT_ERROR_SUCCESS);
    // locks still holds the count before this call: 2 gives 1, as one lock remains, and 1 gives 0.
    return locks - 1 > 0 ? 1 : 0;
}

size_t plat_global_size(PlatHglobal block)
{
    GlobalHeader* header = live_header(block);
    return header != nullptr ? header->size : 0;
}

// The lock count is not consulted: a locked block is freed too, and pointers got from
// plat_global_lock end with it.
PlatHglobal plat_global_free(PlatHglobal block)
{
    if (block == nullptr)
        return nullptr;
    GlobalHeader* header = live_header(block);
    if (header == nullptr)
        return block;
    header->mark = 0;
    header->~GlobalHeader();
    std::free(header);
    return nullptr;
}

PlatHglobal plat_global_from_bytes(const void* bytes, size_t size)
{
    PlatHglobal block = plat_global_alloc(PLAT_GMEM_MOVEABLE, size);
    // With size 0 nothing is copied, so bytes may then be null. The payload is reached without a
    // lock, so the new block starts with a count of 0.
    if (block != nullptr && size > 0)
        std::memcpy(payload(reinterpret_cast<GlobalHeader*>(block)), bytes, size);
    return block;
}
