// The allocator tables, their lazy entries, the C-style allocation entries and
// the program's global operator new and delete.
#include "zarevud/rtlcore/btk_alloc.h"

#include <cstdlib>
#include <new>

#include "platform/plat_heap.h"
#include "zarevud/rtlcore/btk_fatal.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/internal/rtl_state.h"

namespace {

// Lazy entries: the value of every table slot until the start-up fills it.
// Each starts the library (taking a runtime reference that an exit-time
// release balances) and calls the slot again. A slot that is still lazy
// afterwards means the call came from inside the start-up before the slot
// was filled; it fails instead of recursing.
template <class Fn>
Fn filled_slot(Fn* slot, Fn lazy)
{
    btk_rtl_ensure_started();
    rtl_await_startup();
    const Fn fn = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
    return fn == lazy ? nullptr : fn;
}

void* lazy_pvt_allocate(size_t size);
void* lazy_pvt_reallocate(void* block, size_t size);
void lazy_pvt_free(void* block);
void* lazy_mem_allocate(size_t size);
void* lazy_mem_reallocate(void* block, size_t size);
void lazy_mem_free(void* block);

void* lazy_pvt_allocate(size_t size)
{
    const btk_alloc_fn fn = filled_slot(&btk_pvt_alloc_table.allocate, &lazy_pvt_allocate);
    return fn != nullptr ? fn(size) : nullptr;
}

void* lazy_pvt_reallocate(void* block, size_t size)
{
    const btk_realloc_fn fn = filled_slot(&btk_pvt_alloc_table.reallocate, &lazy_pvt_reallocate);
    return fn != nullptr ? fn(block, size) : nullptr;
}

void lazy_pvt_free(void* block)
{
    const btk_free_fn fn = filled_slot(&btk_pvt_alloc_table.free, &lazy_pvt_free);
    if (fn != nullptr)
        fn(block);
}

void* lazy_mem_allocate(size_t size)
{
    const btk_alloc_fn fn = filled_slot(&btk_mem_alloc_table.allocate, &lazy_mem_allocate);
    return fn != nullptr ? fn(size) : nullptr;
}

void* lazy_mem_reallocate(void* block, size_t size)
{
    const btk_realloc_fn fn = filled_slot(&btk_mem_alloc_table.reallocate, &lazy_mem_reallocate);
    return fn != nullptr ? fn(block, size) : nullptr;
}

void lazy_mem_free(void* block)
{
    const btk_free_fn fn = filled_slot(&btk_mem_alloc_table.free, &lazy_mem_free);
    if (fn != nullptr)
        fn(block);
}

PlatHeap* s_private_heap = nullptr;

void* private_heap_allocate(size_t size)
{
    return plat_heap_alloc(s_private_heap, size == 0 ? 1 : size);
}

void* private_heap_reallocate(void* block, size_t size)
{
    if (block == nullptr)
        return plat_heap_alloc(s_private_heap, size == 0 ? 1 : size);
    return plat_heap_realloc(s_private_heap, block, size == 0 ? 1 : size);
}

void private_heap_free(void* block)
{
    if (block != nullptr)
        plat_heap_free(s_private_heap, block);
}

// The memory manager's size rule: an unsigned 32-bit count, 0 taken as 1.
// A request that does not fit 32 bits is refused rather than cut short.
bool manager_size(size_t size, size_t* out)
{
    if (size > UINT32_MAX)
        return false;
    *out = size == 0 ? 1 : size;
    return true;
}

} // namespace

btk_alloc_table btk_pvt_alloc_table = {
    .allocate = lazy_pvt_allocate,
    .reallocate = lazy_pvt_reallocate,
    .free = lazy_pvt_free,
};

btk_alloc_table btk_mem_alloc_table = {
    .allocate = lazy_mem_allocate,
    .reallocate = lazy_mem_reallocate,
    .free = lazy_mem_free,
};

void rtl_alloc_use_private_heap(PlatHeap* heap)
{
    s_private_heap = heap;
    __atomic_store_n(&btk_pvt_alloc_table.allocate, &private_heap_allocate, __ATOMIC_RELEASE);
    __atomic_store_n(&btk_pvt_alloc_table.reallocate, &private_heap_reallocate, __ATOMIC_RELEASE);
    __atomic_store_n(&btk_pvt_alloc_table.free, &private_heap_free, __ATOMIC_RELEASE);
}

void rtl_alloc_use_memory_manager()
{
    __atomic_store_n(&btk_mem_alloc_table.allocate, &btk_malloc, __ATOMIC_RELEASE);
    __atomic_store_n(&btk_mem_alloc_table.reallocate, &btk_realloc, __ATOMIC_RELEASE);
    __atomic_store_n(&btk_mem_alloc_table.free, &freemem, __ATOMIC_RELEASE);
}

PlatHeap* rtl_private_heap()
{
    return s_private_heap;
}

void* btk_pvt_alloc(size_t size)
{
    return btk_pvt_alloc_table.allocate(size);
}

void* btk_pvt_realloc(void* block, size_t size)
{
    return btk_pvt_alloc_table.reallocate(block, size);
}

void btk_pvt_free(void* block)
{
    btk_pvt_alloc_table.free(block);
}

void* btk_malloc(size_t size)
{
    size_t n = 0;
    return manager_size(size, &n) ? getmem(n) : nullptr;
}

void* btk_malloc_unfilled(size_t size)
{
    size_t n = 0;
    return manager_size(size, &n) ? getmem_unfilled(n) : nullptr;
}

void* btk_realloc(void* block, size_t size)
{
    size_t n = 0;
    return manager_size(size, &n) ? relocmem(block, n) : nullptr;
}

void btk_free(void* block)
{
    freemem(block);
}

void* btk_mem_realloc(void* block, size_t size)
{
    return btk_mem_alloc_table.reallocate(block, size);
}

btk_alloc_table* btk_mem_allocator()
{
    return &btk_mem_alloc_table;
}

// The global operator new and delete. The throwing forms must not return
// null and the system throws nothing, so running out of memory there ends
// the process through the fatal report.
namespace {

// A block for new: C++ promises alignment for every ordinary type (16
// bytes here, and compilers rely on it), while the memory manager's
// ordinary blocks are 8-byte aligned; its 16-byte form serves new instead.
// An allocator installed in the table in its place answers as it does.
void* allocate_with(btk_alloc_fn fn, size_t size)
{
    size_t n = 0;
    if (fn == &btk_malloc)
        return manager_size(size, &n) ? getmem_null_align16(n) : nullptr;
    return fn(size);
}

// A new before the library has started starts it first. The start's calls
// stay out of allocate_for_new, so that no later new saves registers for
// them.
__attribute__((noinline)) void* allocate_for_new_at_start(size_t size)
{
    btk_rtl_ensure_started();
    rtl_await_startup();
    return allocate_with(__atomic_load_n(&btk_mem_alloc_table.allocate, __ATOMIC_ACQUIRE), size);
}

void* allocate_for_new(size_t size)
{
    const btk_alloc_fn fn = __atomic_load_n(&btk_mem_alloc_table.allocate, __ATOMIC_ACQUIRE);
    if (__builtin_expect(fn == &lazy_mem_allocate, 0))
        return allocate_for_new_at_start(size);
    return allocate_with(fn, size);
}

void* allocate_or_fatal(size_t size, const char* function)
{
    void* block = allocate_for_new(size);
    if (block == nullptr) {
        btk_fatal("out of memory", function, "zarevud/rtlcore/btk_alloc", __LINE__);
        std::abort();
    }
    return block;
}

// Over-aligned blocks: the blocks for new are 16-byte aligned, so a larger
// alignment takes room for the shift and keeps the real block just below the
// address handed out.
void* allocate_aligned(size_t size, std::align_val_t alignment)
{
    const size_t align = static_cast<size_t>(alignment);
    if (align <= __STDCPP_DEFAULT_NEW_ALIGNMENT__)
        return allocate_for_new(size);
    if (size > SIZE_MAX - align - sizeof(void*))
        return nullptr;
    void* raw = allocate_for_new(size + align + sizeof(void*));
    if (raw == nullptr)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw) + sizeof(void*);
    void** aligned = reinterpret_cast<void**>((start + align - 1) & ~(align - 1));
    aligned[-1] = raw;
    return aligned;
}

void free_aligned(void* block, std::align_val_t alignment)
{
    if (block == nullptr)
        return;
    if (static_cast<size_t>(alignment) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__)
        btk_mem_alloc_table.free(block);
    else
        btk_mem_alloc_table.free(static_cast<void**>(block)[-1]);
}

void* allocate_aligned_or_fatal(size_t size, std::align_val_t alignment, const char* function)
{
    void* block = allocate_aligned(size, alignment);
    if (block == nullptr) {
        btk_fatal("out of memory", function, "zarevud/rtlcore/btk_alloc", __LINE__);
        std::abort();
    }
    return block;
}

} // namespace

void* operator new(size_t size)
{
    return allocate_or_fatal(size, "operator new");
}

void* operator new[](size_t size)
{
    return allocate_or_fatal(size, "operator new[]");
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return allocate_for_new(size);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return allocate_for_new(size);
}

void* operator new(size_t size, std::align_val_t alignment)
{
    return allocate_aligned_or_fatal(size, alignment, "operator new");
}

void* operator new[](size_t size, std::align_val_t alignment)
{
    return allocate_aligned_or_fatal(size, alignment, "operator new[]");
}

void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocate_aligned(size, alignment);
}

void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocate_aligned(size, alignment);
}

void operator delete(void* block) noexcept
{
    if (block != nullptr)
        btk_mem_alloc_table.free(block);
}

void operator delete[](void* block) noexcept
{
    if (block != nullptr)
        btk_mem_alloc_table.free(block);
}

void operator delete(void* block, size_t) noexcept
{
    if (block != nullptr)
        btk_mem_alloc_table.free(block);
}

void operator delete[](void* block, size_t) noexcept
{
    if (block != nullptr)
        btk_mem_alloc_table.free(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    if (block != nullptr)
        btk_mem_alloc_table.free(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    if (block != nullptr)
        btk_mem_alloc_table.free(block);
}

void operator delete(void* block, std::align_val_t alignment) noexcept
{
    free_aligned(block, alignment);
}

void operator delete[](void* block, std::align_val_t alignment) noexcept
{
    free_aligned(block, alignment);
}

void operator delete(void* block, size_t, std::align_val_t alignment) noexcept
{
    free_aligned(block, alignment);
}

void operator delete[](void* block, size_t, std::align_val_t alignment) noexcept
{
    free_aligned(block, alignment);
}

void operator delete(void* block, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    free_aligned(block, alignment);
}

void operator delete[](void* block, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    free_aligned(block, alignment);
}
