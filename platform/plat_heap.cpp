// This module implements private heaps over malloc. Each block carries a
// header that links it into its heap's list, so destroying a heap can free
// what it still holds, and names its heap, so a block handed to the wrong
// heap is refused instead of corrupting it.
#include "platform/plat_heap.h"

#include "platform/plat_lasterror.h"

#include <cstdlib>
#include <pthread.h>

namespace {

struct alignas(16) BlockHeader {
    BlockHeader* prev;
    BlockHeader* next;
    PlatHeap* heap;
    size_t size;
};
static_assert(sizeof(BlockHeader) % 16 == 0);

} // namespace

struct PlatHeap {
    pthread_mutex_t m_lock;
    BlockHeader* m_first; // newest block first
};

namespace {

BlockHeader* header_of(const void* block)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(block)) - sizeof(BlockHeader));
}

void* user_block(BlockHeader* header)
{
    return reinterpret_cast<char*>(header) + sizeof(BlockHeader);
}

// Heap lock held by the callers of link and unlink.
void link(PlatHeap* heap, BlockHeader* header)
{
    header->prev = nullptr;
    header->next = heap->m_first;
    if (heap->m_first)
        heap->m_first->prev = header;
    heap->m_first = header;
}

void unlink(PlatHeap* heap, BlockHeader* header)
{
    if (header->prev)
        header->prev->next = header->next;
    else
        heap->m_first = header->next;
    if (header->next)
        header->next->prev = header->prev;
}

bool size_fits(size_t size)
{
    if (size > SIZE_MAX - sizeof(BlockHeader)) {
        plat_set_last_error(PLAT_ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return true;
}

// Only blocks of this heap pass; the header is read before the lock is
// taken, so a foreign pointer must at least be a block of some heap.
bool owned_by(PlatHeap* heap, const void* block)
{
    if (!heap || !block || header_of(block)->heap != heap) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

} // namespace

PlatHeap* plat_heap_create(size_t)
{
    PlatHeap* heap = static_cast<PlatHeap*>(std::malloc(sizeof(PlatHeap)));
    if (!heap) {
        plat_set_last_error(PLAT_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    pthread_mutex_init(&heap->m_lock, nullptr);
    heap->m_first = nullptr;
    return heap;
}

void plat_heap_destroy(PlatHeap* heap)
{
    if (!heap)
        return;
    BlockHeader* header = heap->m_first;
    while (header) {
        BlockHeader* next = header->next;
        std::free(header);
        header = next;
    }
    pthread_mutex_destroy(&heap->m_lock);
    std::free(heap);
}

bool plat_heap_set_low_fragmentation(PlatHeap* heap)
{
    if (!heap) {
        plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

void* plat_heap_alloc(PlatHeap* heap, size_t size)
{
    if (!heap) {
        plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!size_fits(size))
        return nullptr;
    BlockHeader* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    if (!header) {
        plat_set_last_error(PLAT_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    header->heap = heap;
    header->size = size;
    pthread_mutex_lock(&heap->m_lock);
    link(heap, header);
    pthread_mutex_unlock(&heap->m_lock);
    return user_block(header);
}

void* plat_heap_realloc(PlatHeap* heap, void* block, size_t size)
{
    if (!owned_by(heap, block) || !size_fits(size))
        return nullptr;
    BlockHeader* header = header_of(block);
    pthread_mutex_lock(&heap->m_lock);
    unlink(heap, header);
    BlockHeader* moved = static_cast<BlockHeader*>(std::realloc(header, sizeof(BlockHeader) + size));
    if (moved)
        moved->size = size;
    link(heap, moved ? moved : header);
    pthread_mutex_unlock(&heap->m_lock);
    if (!moved) {
        plat_set_last_error(PLAT_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return user_block(moved);
}

bool plat_heap_free(PlatHeap* heap, void* block)
{
    if (!block)
        return true;
    if (!owned_by(heap, block))
        return false;
    BlockHeader* header = header_of(block);
    pthread_mutex_lock(&heap->m_lock);
    unlink(heap, header);
    pthread_mutex_unlock(&heap->m_lock);
    header->heap = nullptr;
    std::free(header);
    return true;
}

size_t plat_heap_size(PlatHeap* heap, const void* block)
{
    if (!owned_by(heap, block))
        return SIZE_MAX;
    return header_of(block)->size;
}
