// This module implements the pool heaps and the private heap's block size.
// Every pool-heap block carries a 16-byte header whose second word names
// the heap it came from (null for the C runtime's heap), so a block is
// freed into its own heap whichever thread frees it, and blocks made before
// the pool heaps existed stay valid after.
#include "zarevud/rtlcore/pvtheap.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/plat_env.h"
#include "platform/plat_heap.h"
#include "platform/plat_thread.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_libsctx.h"
#include "zarevud/rtlcore/internal/rtl_state.h"

namespace {

// Serves blocks from a small set of system heaps, or from the C runtime's heap while the set is
// empty. Start-up fills the set by adopting a published array or by building and publishing one.
// Allocation picks a heap by index or by the thread's hash and notes it in the header before the
// returned block, so free and resize need the block alone. The array and count are plain statics
// with no lock, so start-up has to finish before other threads allocate.
struct PoolHeapHeader {
    void* unused;
    PlatHeap* heap; // null: the C runtime's heap
};
// Blocks start right after the header, so 16 bytes keep the 16-byte alignment of the address the
// heap returned.
static_assert(sizeof(PoolHeapHeader) == 16);

constexpr size_t POOL_HEAP_INITIAL_SIZE = 131072;

// The published array: a 64-bit count, then the heap handles.
int64_t* s_pool_heaps = nullptr;
int32_t s_pool_count = 0;

thread_local uint32_t t_thread_hash = 0;
thread_local bool t_thread_hash_known = false;

PoolHeapHeader* header_of(void* block)
{
    return static_cast<PoolHeapHeader*>(block) - 1;
}

PlatHeap* heap_at(int32_t index)
{
    return reinterpret_cast<PlatHeap*>(s_pool_heaps[1 + index]);
}

} // namespace

size_t btk_pvt_heap_size(const void* block)
{
    return plat_heap_size(rtl_private_heap(), block);
}

uint32_t btk_thread_hash()
{
    if (!t_thread_hash_known) {
        // Thread id 8 gives 2 * 0x9E3779B1, which wraps to 0x3C6EF362; with 4 heaps that selects
        // index 2.
        t_thread_hash = (plat_current_thread_id() / 4) * 0x9E3779B1u;
        t_thread_hash_known = true;
    }
    return t_thread_hash;
}

int32_t btk_pool_heap_count()
{
    return s_pool_count;
}

int32_t btk_pool_heap_index()
{
    // Without this test the modulo below would divide by zero.
    if (s_pool_count == 0)
        return 0;
    return static_cast<int32_t>(btk_thread_hash() % static_cast<uint32_t>(s_pool_count));
}

void* btk_pool_heap_alloc(int32_t index, size_t size)
{
    // Near SIZE_MAX the added header would wrap the sum to a tiny size.
    if (size > SIZE_MAX - sizeof(PoolHeapHeader))
        return nullptr;
    PlatHeap* heap = nullptr;
    void* raw;
    if (s_pool_count == 0) {
        raw = std::malloc(size + sizeof(PoolHeapHeader));
    } else {
        if (index < 0 || index >= s_pool_count)
            index = btk_pool_heap_index();
        heap = heap_at(index);
        // A slot is null when its heap could not be created. The allocation fails here, because a
        // null in the header would mean the C runtime's heap.
        if (heap == nullptr)
            return nullptr;
        raw = plat_heap_alloc(heap, size + sizeof(PoolHeapHeader));
    }
    if (raw == nullptr)
        return nullptr;
    auto* header = static_cast<PoolHeapHeader*>(raw);
    header->heap = heap;
    return header + 1;
}

void btk_pool_heap_free(void* block)
{
    if (block == nullptr)
        return;
    PoolHeapHeader* header = header_of(block);
    if (header->heap == nullptr)
        std::free(header);
    else
        plat_heap_free(header->heap, header);
}

void* btk_pool_heap_realloc(int32_t, void* block, size_t size)
{
    if (size > SIZE_MAX - sizeof(PoolHeapHeader))
        return nullptr;
    // The index is ignored: the block stays in the heap its header names, and the resize carries
    // that header along with the contents.
    PoolHeapHeader* header = header_of(block);
    PlatHeap* heap = header->heap;
    void* raw = heap == nullptr ? std::realloc(header, size + sizeof(PoolHeapHeader))
                                : plat_heap_realloc(heap, header, size + sizeof(PoolHeapHeader));
    if (raw == nullptr)
        return nullptr;
    return static_cast<PoolHeapHeader*>(raw) + 1;
}

int32_t btk_pool_heap_count_for(const char* setting, int32_t processor_cores)
{
    if (setting == nullptr) {
        if (processor_cores <= 2)
            return 2;
        if (processor_cores <= 4)
            return 3;
        if (processor_cores <= 8)
            return 4;
        if (processor_cores <= 16)
            return 6;
        if (processor_cores <= 32)
            return 12;
        return 16;
    }
    errno = 0;
    // Parsing stops at the first non-digit, so "6x" counts as 6 and text without digits as 0,
    // which means no pool heaps.
    const long value = std::strtol(setting, nullptr, 10);
    // The setting is a 32-bit count: a value beyond that overflows.
    if (errno != 0 || value < 0 || value > INT32_MAX)
        return 0;
    // The core count is the cap: a setting of 12 on 8 cores gives 8.
    return value < processor_cores ? static_cast<int32_t>(value) : processor_cores;
}

void btk_pool_heaps_start(int32_t processor_cores)
{
    auto* published = static_cast<int64_t*>(btk_shared_object_get("PVTHEAP_POOL"));
    if (published != nullptr) {
        s_pool_heaps = published;
        s_pool_count = static_cast<int32_t>(published[0]);
        return;
    }
    const int32_t count = btk_pool_heap_count_for(plat_env_get("BTK_PVTHEAP_POOL_SIZE"), processor_cores);
    auto* heaps = static_cast<int64_t*>(btk_pvt_alloc(sizeof(int64_t) * (static_cast<size_t>(count) + 1)));
    // The count stays as it was, 0 at a first start, so allocations keep using the C runtime's
    // heap.
    if (heaps == nullptr)
        return;
    heaps[0] = count;
    for (int32_t i = 0; i < count; ++i) {
        PlatHeap* heap = plat_heap_create(POOL_HEAP_INITIAL_SIZE);
        if (heap != nullptr)
            plat_heap_set_low_fragmentation(heap);
        heaps[1 + i] = reinterpret_cast<int64_t>(heap);
    }
    btk_shared_object_publish("PVTHEAP_POOL", heaps);
    s_pool_heaps = heaps;
    s_pool_count = count;
}
