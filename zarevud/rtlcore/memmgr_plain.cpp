// This module implements the plain-heap memory manager's blocks, pools and
// management entries. Every block is exactly an allocation of the private
// allocator: no headers, no clumps, no size classes, no fills, so that a
// memory checker sees each block with its true size and catches stale
// pointers. Pools are entries of a table that only remember the slot size.
#include <cstring>
#include <initializer_list>

#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/internal/memmgr_impl.h"
#include "zarevud/rtlcore/internal/memmgr_plain.h"
#include "zarevud/rtlcore/pvtheap.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

namespace {

// Serves block requests straight from btk_pvt_alloc and installs that service by storing function
// pointers into g_memmgr. Plain, clump and pool requests meet in allocate, which checks the size,
// reports failures and zeroes the block; a pool request first reads its slot size from s_pools.
// Resizing talks to the allocator itself, because it has old contents to carry over. plainmgr_init
// makes s_table_lock, the guard of s_pools, so it comes before the first use of a pool. Entries
// about clumps, statistics and peaks have nothing to act on here and give fixed answers.
constexpr int32_t POOL_TABLE_SIZE = 500;

// The address of an entry is the handle its caller holds, so entries must not be moved or
// compacted while pools exist. An in_use of 0 marks a free entry, which is also how the
// zero-initialized table starts.
struct PoolEntry {
    uint16_t in_use;
    // Nonzero whenever in_use is set, because create_pool refuses 0; pool_slot relies on that.
    uint16_t slot_size;
};

PoolEntry s_pools[POOL_TABLE_SIZE];
btk_sync_handle* s_general_lock = nullptr;
// Held around each look at or change to s_pools, but not while a slot's block is allocated.
btk_sync_handle* s_table_lock = nullptr;
// Set once both locks exist, so a repeated plainmgr_init does not replace locks already in use.
int32_t s_plain_started = 0;
int32_t s_flag = 0;
bool s_active = false;

// Sizes are unsigned 32-bit counts whose top bit is never set; a larger
// size_t is just as far out of range.
bool overmax(size_t size)
{
    // 0x7FFFFFFF itself passes and 0x80000000 is the first size refused. The size_t is compared
    // whole, so 0x100000010 is refused as well instead of being cut to 16.
    return size > 0x7FFFFFFFu;
}

// name is the operation shown in a report. silent holds back only the out-of-memory report: the
// variants that pass true still report an overmax size.
void* allocate(const char* name, size_t size, bool silent, MemmgrFill fill = MemmgrFill::ZEROS)
{
    // A request for 0 bytes gets NULL without a report, so a NULL result alone does not prove a
    // failure.
    if (size == 0)
        return nullptr;
    if (overmax(size)) {
        memmgr_fail(name, "overmax request");
        return nullptr;
    }
    void* block = btk_pvt_alloc(size);
    if (block == nullptr) {
        if (!silent)
            memmgr_fail(name, "out of memory");
        return nullptr;
    }
    // Zeroing is the default, so a new caller gets wiped memory unless it asks for AS_LEFT.
    if (fill == MemmgrFill::ZEROS)
        std::memset(block, 0, size);
    return block;
}

// The entry a pool handle names, when it is one in use; else the process
// ends.
PoolEntry* entry_of(const void* handle, const char* name)
{
    const auto* entry = static_cast<const PoolEntry*>(handle);
    // The tests run in this order so that in_use is read only once the address is known to be an
    // entry. With 4-byte entries a handle 8 bytes into the table names the third entry, while one
    // 6 bytes in leaves a remainder of 2 and is refused. The remainder is taken on integers
    // because the handle may not point at an entry at all. The caller holds s_table_lock.
    if (entry < s_pools || entry >= s_pools + POOL_TABLE_SIZE ||
        (reinterpret_cast<uintptr_t>(entry) - reinterpret_cast<uintptr_t>(s_pools)) % sizeof(PoolEntry) != 0 ||
        !entry->in_use) {
        memmgr_fail(name, "invalid pool");
        return nullptr;
    }
    return const_cast<PoolEntry*>(entry);
}

// Takes the lowest free entry. The address of a deleted entry is handed out again, so a handle
// must not be used after its delete: it may by then name another pool.
void* create_pool(int32_t slot_size, const char* name)
{
    // The entry keeps the slot size in 16 bits: a larger size is refused
    // rather than cut.
    if (slot_size <= 0 || slot_size > UINT16_MAX) {
        // 65535 still fits. 65536 would become 0 in the cast below, which pool_slot takes for a
        // missing entry, and 65537 would become 1.
        memmgr_fail(name, "invalid request");
        return nullptr;
    }
    memmgr_lock(s_table_lock);
    for (PoolEntry& entry : s_pools) {
        if (!entry.in_use) {
            // The test and the claim happen under one hold of the lock, so two threads cannot take
            // the same entry.
            entry.in_use = 1;
            entry.slot_size = static_cast<uint16_t>(slot_size);
            memmgr_unlock(s_table_lock);
            return &entry;
        }
    }
    // Released before the report, so the report does not run with the table locked.
    memmgr_unlock(s_table_lock);
    memmgr_fail(name, "pool table full");
    return nullptr;
}

// A slot is an ordinary block of the pool's slot size, zeroed by allocate; nothing links it back
// to the pool.
void* pool_slot(const void* handle, const char* name)
{
    memmgr_lock(s_table_lock);
    const PoolEntry* entry = entry_of(handle, name);
    // The size is copied while the lock is held, so the allocation below can run without it and a
    // delete in between does no harm to this request. 0 stands for no entry.
    const size_t size = entry != nullptr ? entry->slot_size : 0;
    memmgr_unlock(s_table_lock);
    return size != 0 ? allocate(name, size, false) : nullptr;
}

void check_pool(const void* handle, const char* name)
{
    memmgr_lock(s_table_lock);
    (void)entry_of(handle, name);
    memmgr_unlock(s_table_lock);
}

// Zeroing the entry makes it free for create_pool. Slots already handed out are blocks of their
// own: they stay allocated and still have to be freed one by one.
void delete_pool(const void* handle, const char* name)
{
    memmgr_lock(s_table_lock);
    PoolEntry* entry = entry_of(handle, name);
    if (entry != nullptr)
        *entry = PoolEntry{};
    memmgr_unlock(s_table_lock);
}

// The new mutex is made while the runtime lock is held. The error code is not passed on; callers
// judge by the handle, where NULL means that no lock was made.
btk_sync_handle* new_lock_under_runtime_lock()
{
    btk_sync_handle* runtime = btk_runtime_lock();
    memmgr_lock(runtime);
    int32_t error = 0;
    btk_sync_handle* made = btk_mutex_new(&error);
    memmgr_unlock(runtime);
    return made;
}

} // namespace

// ---- Blocks -----------------------------------------------------------------------------

void* plainmgr_getmem(size_t size)
{
    return allocate("getmem", size, false);
}

void* plainmgr_getmem_null(size_t size)
{
    return allocate("getmem_null", size, true);
}

// The clump is ignored, so NULL is as good as any other value. Only the name in a report differs
// from plainmgr_getmem.
void* plainmgr_memmgr_getmem(memmgr_clump*, size_t size)
{
    return allocate("memmgr_getmem", size, false);
}

void* plainmgr_memmgr_getmem_null(memmgr_clump*, size_t size)
{
    return allocate("memmgr_getmem_null", size, true);
}

void* plainmgr_memmgr_getmem_nopool(memmgr_clump*, size_t size)
{
    return plainmgr_getmem(size);
}

void* plainmgr_memmgr_getmem_default(memmgr_clump*, size_t size)
{
    return plainmgr_memmgr_getmem(nullptr, size);
}

void* plainmgr_getmem_align16(size_t size)
{
    return plainmgr_getmem(size);
}

void* plainmgr_getmem_null_align16(size_t size)
{
    // The private allocator's blocks are 16-byte aligned.
    return allocate("getmem_null_align16", size, true);
}

// The content is whatever btk_pvt_alloc left there, so the caller must write a byte before reading
// it.
void* plainmgr_getmem_unfilled(size_t size)
{
    return allocate("getmem_unfilled", size, false, MemmgrFill::AS_LEFT);
}

// Resizes by moving: any change of size, a shrink included, gives a new address, and the old one
// must not be used after success. An equal size returns the same block. New bytes at the end are
// zeroed.
void* plainmgr_relocmem(void* block, size_t size)
{
    if (overmax(size)) {
        memmgr_fail("relocmem", "bad request");
        return nullptr;
    }
    // With no block this is a plain request, so NULL with size 0 gives NULL.
    if (block == nullptr)
        return plainmgr_getmem(size);
    const size_t old_size = btk_pvt_heap_size(block);
    if (size == old_size)
        return block;
    if (size == 0) {
        // Size 0 acts as a free; the NULL returned here is the normal result, not a failure.
        btk_pvt_free(block);
        return nullptr;
    }
    // The new block is taken before the old one is touched, so when memory runs out the old block
    // keeps its contents and still belongs to the caller.
    auto* moved = static_cast<char*>(btk_pvt_alloc(size));
    if (moved == nullptr) {
        memmgr_fail("kvx_pure_realloc", "our of memory");
        return nullptr;
    }
    // Copies the smaller of the two sizes. From 40 to 100 bytes it copies 40 and zeroes the 60
    // after them; from 100 to 40 it copies 40 and the memset is skipped.
    std::memcpy(moved, block, old_size < size ? old_size : size);
    if (size > old_size)
        std::memset(moved + old_size, 0, size - old_size);
    btk_pvt_free(block);
    return moved;
}

void plainmgr_freemem(void* block)
{
    btk_pvt_free(block);
}

size_t plainmgr_getmem_size(const void* block)
{
    // NULL is answered here, so the allocator is asked only about a real address.
    return block != nullptr ? btk_pvt_heap_size(block) : 0;
}

memmgr_clump* plainmgr_getmem_clump_of(const void*)
{
    return nullptr;
}

// ---- Pools ------------------------------------------------------------------------------

memmgr_pool* plainmgr_pool_create(int32_t slot_size, int32_t, int32_t)
{
    // Pools and cpools share one table, and an entry does not record which kind it is; only the
    // pointer type tells them apart. The two unnamed arguments have no effect.
    return static_cast<memmgr_pool*>(create_pool(slot_size, "pool_create"));
}

void* plainmgr_pool_getmem(memmgr_pool* pool)
{
    return pool_slot(pool, "pool_getmem");
}

void plainmgr_pool_clear(memmgr_pool* pool)
{
    // Clearing only checks the handle. The table does not know which slots are out, so they stay
    // allocated until each is freed.
    check_pool(pool, "pool_clear");
}

void plainmgr_pool_delete(memmgr_pool* pool)
{
    delete_pool(pool, "pool_delete");
}

memmgr_cpool* plainmgr_cpool_create(int32_t slot_size, int32_t, int32_t)
{
    return static_cast<memmgr_cpool*>(create_pool(slot_size, "cpool_create"));
}

void* plainmgr_cpool_getmem(memmgr_cpool* pool)
{
    return pool_slot(pool, "cpool_getmem");
}

// The slot goes straight back to the allocator; the pool argument is neither checked nor needed.
void plainmgr_cpool_freemem(memmgr_cpool*, void* slot)
{
    btk_pvt_free(slot);
}

void plainmgr_cpool_freemem_and_null(memmgr_cpool*, void* address_of_slot)
{
    if (address_of_slot == nullptr)
        return;
    void* slot;
    // The argument is the address of a pointer of some type unknown here. Copying its bytes reads
    // and writes that pointer without treating it as a void* object, which the aliasing rules
    // would not allow.
    std::memcpy(&slot, address_of_slot, sizeof slot);
    btk_pvt_free(slot);
    slot = nullptr;
    std::memcpy(address_of_slot, &slot, sizeof slot);
}

void plainmgr_cpool_clear(memmgr_cpool* pool)
{
    check_pool(pool, "cpool_clear");
}

void plainmgr_cpool_delete(memmgr_cpool* pool)
{
    delete_pool(pool, "cpool_delete");
}

void plainmgr_register_size_class(int32_t)
{
}

// ---- Management -------------------------------------------------------------------------

int32_t plainmgr_init()
{
    // Makes a second call harmless.
    if (s_plain_started)
        return 0;
    s_general_lock = new_lock_under_runtime_lock();
    if (s_general_lock == nullptr) {
        btk_printf("Unable to initialize memory manager locks.  Exiting.\n");
        // Each path returns 0, so the result does not tell success from failure; after a failure
        // s_plain_started is still 0.
        memmgr_fatal("memmgr_init", "Unable to initialize memory manager locks.");
        return 0;
    }
    s_table_lock = new_lock_under_runtime_lock();
    if (s_table_lock == nullptr) {
        btk_printf("Error initializing clump lock. Exiting...\n");
        memmgr_fatal("memmgr_init", "Error initializing clump lock.");
        return 0;
    }
    s_plain_started = 1;
    return 0;
}

// The callback runs on each call, also when the manager had been started before.
int32_t plainmgr_init_then(memmgr_init_fn* then)
{
    plainmgr_init();
    if (then != nullptr)
        then(1, 1);
    return 0;
}

// Returns the old value so that a caller can put it back later.
int32_t plainmgr_flag_set(int32_t value)
{
    const int32_t previous = s_flag;
    s_flag = value;
    return previous;
}

int32_t plainmgr_flag_get()
{
    return s_flag;
}

int32_t plainmgr_one()
{
    return 1;
}

// Stands behind several table entries (memmgr_out_of_memory, memmgr_exit_notify and
// memmgr_pools_statistics), so a different answer for one of them needs a function of its own.
int32_t plainmgr_zero()
{
    return 0;
}

int32_t plainmgr_interface_version()
{
    return 2;
}

int32_t plainmgr_clump_is_shared(memmgr_clump*)
{
    return 1;
}

// Used for both the default and the current clump. The NULL it gives can be passed to the clump
// variants above, which ignore it.
memmgr_clump* plainmgr_no_clump()
{
    return nullptr;
}

memmgr_clump* plainmgr_clump_create(int32_t, uint32_t)
{
    return nullptr;
}

int32_t plainmgr_set_pool_mode(int32_t, int32_t)
{
    return 0;
}

// No clumps, no statistics: the outputs read 0 and the result is -1.
int32_t plainmgr_statistics_detail(int64_t* blocks, int64_t* size, int64_t* total, int64_t* peak, int32_t)
{
    // Each output is optional; one that is NULL is skipped and the others are still set.
    for (int64_t* out : {blocks, size, total, peak}) {
        if (out != nullptr)
            *out = 0;
    }
    return -1;
}

int32_t plainmgr_statistics(int64_t* blocks, int64_t* size, int64_t* total, int64_t* peak)
{
    return plainmgr_statistics_detail(blocks, size, total, peak, 0);
}

// Fills the entries for releasing a thread's clump, draining pending frees, printing the summary
// and updating the peak, none of which has any state here.
void plainmgr_nothing() {}

// With no clumps to visit, the callback is never called.
void plainmgr_visit_clumps(memmgr_visit_fn*, void*, int32_t) {}

// There is no clump to hold a slot, so the output is set to NULL and must not be followed.
int32_t plainmgr_clump_user_slot(memmgr_clump*, void*** out)
{
    if (out != nullptr)
        *out = nullptr;
    return 0;
}

void plainmgr_set_peak_callback(memmgr_peak_fn*) {}

// ---- Start-up seam ------------------------------------------------------------------------

bool memmgr_plain_active()
{
    return s_active;
}

// The entries belong together: getmem_size, relocmem and freemem pass an address directly to the
// private allocator, so they fit only blocks that came from it. Switching after another manager
// has handed out blocks would mix the two.
void btk_memmgr_fill_plain_manager()
{
    s_active = true;
    // Each release store publishes one pointer by itself. A thread reading during the switch could
    // see some entries new and others old, as the table is not replaced as a whole.
    __atomic_store_n(&g_memmgr.getmem, &plainmgr_getmem, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.getmem_null, &plainmgr_getmem_null, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_getmem, &plainmgr_memmgr_getmem, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_getmem_null, &plainmgr_memmgr_getmem_null, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_getmem_nopool, &plainmgr_memmgr_getmem_nopool, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_getmem_default, &plainmgr_memmgr_getmem_default, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.getmem_align16, &plainmgr_getmem_align16, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.getmem_null_align16, &plainmgr_getmem_null_align16, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.getmem_unfilled, &plainmgr_getmem_unfilled, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.relocmem, &plainmgr_relocmem, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.freemem, &plainmgr_freemem, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.getmem_size, &plainmgr_getmem_size, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.getmem_clump_of, &plainmgr_getmem_clump_of, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_default_clump, &plainmgr_no_clump, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_clump_create, &plainmgr_clump_create, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_clump_is_shared, &plainmgr_clump_is_shared, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_current_clump, &plainmgr_no_clump, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_set_pool_mode, &plainmgr_set_pool_mode, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_out_of_memory, &plainmgr_zero, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_flag_set, &plainmgr_flag_set, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_flag_get, &plainmgr_flag_get, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_is_plain, &plainmgr_one, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_exit_notify, &plainmgr_zero, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_interface_version, &plainmgr_interface_version, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_init, &plainmgr_init, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_init_then, &plainmgr_init_then, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_alloc, &plainmgr_xar_alloc, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_alloc_clump, &plainmgr_xar_alloc_clump, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_free, &plainmgr_xar_free, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_count, &plainmgr_xar_count, __ATOMIC_RELEASE);
    // Shares plainmgr_xar_count, so here it returns the same values as xar_count.
    __atomic_store_n(&g_memmgr.xar_count_or_invalid, &plainmgr_xar_count, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_params, &plainmgr_xar_params, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_reserved_size, &plainmgr_xar_reserved_size, __ATOMIC_RELEASE);
    // Pool manager code, used unchanged.
    __atomic_store_n(&g_memmgr.xar_last, &poolmgr_xar_last, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_extend, &plainmgr_xar_extend, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_append, &plainmgr_xar_append, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_shrink, &plainmgr_xar_shrink, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_resize, &plainmgr_xar_resize, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_resize_w_check, &plainmgr_xar_resize_w_check, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_insert, &plainmgr_xar_insert, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_remove, &plainmgr_xar_remove, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_replicate, &plainmgr_xar_replicate, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_cpy, &plainmgr_xar_cpy, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_reserve_dirty, &plainmgr_xar_reserve_dirty, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_xar_growth_begin, &plainmgr_xar_growth_begin_in, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_growth_begin, &plainmgr_xar_growth_begin, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.gxar_begin, &plainmgr_gxar_begin, __ATOMIC_RELEASE);
    // The har entries also use the pool manager's functions.
    __atomic_store_n(&g_memmgr.har_chunk_capacity, &poolmgr_har_chunk_capacity, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.har_access, &poolmgr_har_access, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.har_append, &poolmgr_har_append, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.har_remove, &poolmgr_har_remove, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.har_shrink, &poolmgr_har_shrink, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.pool_create, &plainmgr_pool_create, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.pool_getmem, &plainmgr_pool_getmem, __ATOMIC_RELEASE);
    // A pool slot is an ordinary block, so the general free serves here.
    __atomic_store_n(&g_memmgr.pool_freemem, &plainmgr_freemem, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.pool_clear, &plainmgr_pool_clear, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.pool_delete, &plainmgr_pool_delete, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.cpool_create, &plainmgr_cpool_create, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.cpool_getmem, &plainmgr_cpool_getmem, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.cpool_freemem, &plainmgr_cpool_freemem, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.cpool_freemem_and_null, &plainmgr_cpool_freemem_and_null, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.cpool_clear, &plainmgr_cpool_clear, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.cpool_delete, &plainmgr_cpool_delete, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_register_size_class, &plainmgr_register_size_class, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.manage_memory, &plainmgr_manage_memory, __ATOMIC_RELEASE);
    // Work inside an area goes to the shared memmgr_area functions; creating, freeing and querying
    // the area have plain versions below.
    __atomic_store_n(&g_memmgr.managed_getmem, &memmgr_area_getmem, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.managed_bytes_in_use, &memmgr_area_bytes_in_use, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.managed_release_to, &memmgr_area_release_to, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.manage_memory_clear, &memmgr_area_clear, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.manage_memory_free, &plainmgr_manage_memory_free, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.managed_clump_of, &plainmgr_managed_clump_of, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.manage_memory_sync_owner, &plainmgr_manage_memory_sync_owner, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.manage_memory_valid, &plainmgr_manage_memory_valid, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.managed_statistics, &plainmgr_managed_statistics, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_release_thread_clump, &plainmgr_nothing, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_drain_pending_frees, &plainmgr_nothing, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_visit_clumps, &plainmgr_visit_clumps, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_clump_user_slot, &plainmgr_clump_user_slot, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_statistics, &plainmgr_statistics, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_statistics_detail, &plainmgr_statistics_detail, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_print_summary, &plainmgr_nothing, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_update_peak, &plainmgr_nothing, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_set_peak_callback, &plainmgr_set_peak_callback, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_pools_statistics, &plainmgr_zero, __ATOMIC_RELEASE);
}
