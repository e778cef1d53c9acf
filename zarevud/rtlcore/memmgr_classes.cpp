// This module implements the pool manager's size classes: per clump, a
// table of slot pools, entry i serving the rounded sizes 8*i+1 to 8*(i+1),
// created on demand while the size-class pools flag is on or by
// memmgr_register_size_class.
#include <cstring>

#include "zarevud/rtlcore/internal/memmgr_impl.h"
#include "zarevud/rtlcore/pvtheap.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"
#include "platform/plat_thread.h"

namespace {

constexpr size_t CLASS_LIMIT = 1024; // sizes the on-demand classes serve
constexpr int32_t SLOTS_PER_PAGE = 128;
constexpr int32_t LARGEST_CLASS_PAGE = 65487;

// A check that ends the process only in run mode.
bool report_check(const char* name, const char* text)
{
    if (!memmgr_run_mode_on())
        return false;
    memmgr_fatal(name, text);
    return true;
}

// Makes the class table at least length entries long; false when out of
// memory (reported). Under the pools lock.
bool grow_table(memmgr_clump* clump, uint32_t length)
{
    if (clump->class_table_len >= length)
        return true;
    auto** table = static_cast<void**>(btk_pool_heap_alloc(clump->heap_index, length * sizeof(void*)));
    if (table == nullptr) {
        memmgr_report_out_of_memory();
        return false;
    }
    std::memset(table, 0, length * sizeof(void*));
    if (clump->class_table != nullptr) {
        std::memcpy(table, clump->class_table, clump->class_table_len * sizeof(void*));
        btk_pool_heap_free(clump->class_table);
    }
    clump->class_table = table;
    // Read without the lock as a hint that the clump has classes at all.
    __atomic_store_n(&clump->class_table_len, length, __ATOMIC_RELAXED);
    return true;
}

int32_t class_page_size(const memmgr_clump* clump, int32_t slot_size)
{
    if (clump->page_mode == 1)
        return 0;
    const int64_t size = int64_t{slot_size} * SLOTS_PER_PAGE;
    if (size <= LARGEST_CLASS_PAGE)
        return static_cast<int32_t>(size);
    return (LARGEST_CLASS_PAGE + 1) / slot_size * slot_size;
}

// Creates the size-class pool of one class in one clump.
void register_clump(memmgr_clump* clump, int32_t size)
{
    // A class whose slot cannot fit a default page has no pool.
    if (size <= 0 || size > POOL_DEFAULT_PAGE_SIZE - 8)
        return;
    const uint32_t caller = plat_current_thread_id();
    if (clump->owner != 0 && clump->owner != caller && memmgr_locking_on()) {
        memmgr_message("memmgr_register_clump", "thread mismatch %d != %d", static_cast<int32_t>(clump->owner),
                       static_cast<int32_t>(caller));
        report_check("memmgr_register_clump", "thread mismatch");
        return;
    }
    const uint32_t size_class = static_cast<uint32_t>(size - 1) / 8;
    memmgr_lock(clump->pools_lock);
    if (!grow_table(clump, size_class + 1)) {
        memmgr_unlock(clump->pools_lock);
        return;
    }
    if (clump->class_table[size_class] == nullptr) {
        if (clump->registering) {
            memmgr_unlock(clump->pools_lock);
            memmgr_message("memmgr_register_clump", "auto registration when pools busy");
            report_check("memmgr_register_clump", "auto registration when pools busy");
            return;
        }
        __atomic_store_n(&clump->registering, 1, __ATOMIC_RELAXED);
        const auto slot_size = static_cast<int32_t>((size_class + 1) * 8);
        int32_t flags = 0;
        if (clump->binding_flags & MEMMGR_CLUMP_BOUND)
            flags |= POOL_BIND;
        if (clump->lock_pending)
            flags |= POOL_NO_LOCK;
        if (clump->no_zero_fill)
            flags |= POOL_NO_ZERO;
        clump->class_table[size_class] =
            memmgr_pool_create_in(clump, slot_size, class_page_size(clump, slot_size), flags);
        __atomic_store_n(&clump->registering, 0, __ATOMIC_RELAXED);
    }
    memmgr_unlock(clump->pools_lock);
}

} // namespace

// The table moves when it grows (the old one is freed), so it is read
// under the pools lock like every other use of it.
memmgr_pool* memmgr_class_pool(const memmgr_clump* clump, size_t size)
{
    const size_t size_class = (size - 1) / 8;
    memmgr_pool* pool = nullptr;
    memmgr_lock(clump->pools_lock);
    if (clump->class_table != nullptr && size_class < clump->class_table_len)
        pool = static_cast<memmgr_pool*>(clump->class_table[size_class]);
    memmgr_unlock(clump->pools_lock);
    return pool;
}

void* memmgr_class_getmem(memmgr_clump* clump, size_t size, bool pools_on)
{
    memmgr_pool* pool = memmgr_class_pool(clump, size);
    // A clump registering a class (on this thread: a nested allocation of
    // the new pool; on another: wait for nothing) makes a heap block.
    if (pool == nullptr && pools_on && size <= CLASS_LIMIT && !__atomic_load_n(&clump->registering, __ATOMIC_RELAXED)) {
        register_clump(clump, static_cast<int32_t>(size));
        pool = memmgr_class_pool(clump, size);
        if (pool == nullptr) {
            report_check("getmem", "size class missing after registration");
            return nullptr;
        }
    }
    if (pool == nullptr)
        return nullptr;
    return pool_getmem_static(pool);
}

void poolmgr_register_size_class(int32_t size)
{
    register_clump(poolmgr_default_clump(), size);
    for (int32_t index = MEMMGR_REGISTRY_SIZE - 1; index >= 1; --index) {
        memmgr_clump* clump = memmgr_registry_entry(index);
        if (clump != nullptr && memmgr_clump_usable(clump))
            register_clump(clump, size);
    }
}

void memmgr_register_clump(memmgr_clump* clump, int32_t size)
{
    register_clump(clump, size);
}
