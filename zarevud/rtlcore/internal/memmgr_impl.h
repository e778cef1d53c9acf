// Declarations shared by the memory manager's files: the clump record, the
// block header layout, the manager's table and the pool manager's functions
// that fill it, and the short reports of the manager and the arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/plat_sanitizers.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/memmgr_pools.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"

#if PLAT_SANITIZE_ADDRESS
#include <sanitizer/asan_interface.h>
#endif

struct memmgr_pool;
struct memmgr_cpool;
struct memmgr_area;

// ---- Block layout ----------------------------------------------------------
// The byte four places before the user pointer tells a pool slot (0x73)
// from a heap block, whose 32-bit size field lies there: the usable size
// rounded up to 8, with MEMMGR_SIZE_CLUMP set when a clump pointer leads the
// 16-byte header. Blocks of the main clump have an 8-byte header.
inline constexpr uint8_t MEMMGR_SLOT_MARK = MEMMGR_SLOT_IN_USE;
inline constexpr uint32_t MEMMGR_SIZE_CLUMP = 2;
inline constexpr uint32_t MEMMGR_FREED_SIZE = 0xFFFFFFFF; // a header after the free fill

// What a new block holds: zeros (unless its clump has no zero-fill), or
// the bytes as they lie, for a caller that writes them all first.
enum class MemmgrFill { ZEROS, AS_LEFT };

// The record is cache-line aligned, and the counters that the owner writes
// on every allocation and free have a line to themselves: other threads
// read the owner, the lock and the released-list link when they free into
// the clump, and must not take the owner's line away meanwhile.
struct alignas(64) memmgr_clump {
    uint32_t owner; // 0 = not bound to a thread
    btk_sync_handle* lock; // null for bound and lock-free clumps
    int32_t lock_pending; // non-zero while the clump has no locks
    int32_t binding_flags; // creation flags & (BOUND | NO_LOCK)
    void* pending_frees; // thread clumps: blocks freed by other threads
    int32_t frees_waiting; // set when a block is queued, cleared when the queue drains (written by other threads)
    btk_sync_handle* pools_lock; // guards class_table, page_cache, registration
    int32_t pools_lock_pending;
    void** class_table; // entry i: the slot pool for sizes 8*i+1 .. 8*(i+1)
    void* page_cache[8]; // free pool pages of the default page size
    int32_t page_cache_count;
    int32_t registering; // a size class is being created
    int32_t page_mode; // 1: pools use the default page size
    void* recycled; // xar of spare arrays given back by gxar_begin
    void* hook_table; // a memory tracker's callbacks, or null
    uint32_t class_table_len;
    int32_t no_zero_fill;
    // Counters of the heap blocks. The default clump's live partly in the
    // threads' caches (memmgr_clump_totals adds them up). Changed without a
    // lock: by the owner alone in a bound or lock-free clump, by atomic
    // additions in a shared one.
    alignas(64) int64_t bytes_in_use; // usable sizes
    int64_t bytes_with_overhead; // usable sizes plus headers
    int64_t block_count;
    alignas(64) int32_t registry_index; // -1 until registered
    int32_t released_link; // 0 in use; else next released index, -1 at the end
    int32_t heap_index; // the pool heap of the creating thread
    memmgr_clump* waiting_locks_next; // a shared clump made before locking started: the next such clump
};

inline constexpr int32_t MEMMGR_REGISTRY_SIZE = 64;

// Totals of a clump's heap blocks, including what the threads' caches hold
// for the default clump.
void memmgr_clump_totals(memmgr_clump* clump, int64_t* bytes_in_use, int64_t* bytes_with_overhead,
                         int64_t* block_count);
// 1 when the calling thread may use the clump in place: it is not released
// and has a lock, or is unbound, or is bound to the caller (every clump
// while locking is off).
bool memmgr_clump_usable(memmgr_clump* clump);

// Calls the clump's bracket hook (entering 1 before, 0 after an allocation
// the manager makes for its own records in the clump), under the clump's
// lock; nothing when the clump has no such hook.
void memmgr_bracket(memmgr_clump* clump, int32_t entering);

// The clump's tracking hook table, or null.
inline memmgr_hook_table* memmgr_hooks_of(const memmgr_clump* clump)
{
    return static_cast<memmgr_hook_table*>(clump->hook_table);
}

// Writes the byte over n bytes and returns the block, as memset does. From
// 8 to 128 bytes, the sizes most blocks have, a few overlapping stores do it
// in line: cheaper than a call to memset.
inline void* memmgr_fill_bytes(void* block, unsigned char byte, size_t n)
{
    auto* bytes = static_cast<unsigned char*>(block);
    if (n - 16 <= 128 - 16) {
        const uint64_t word = 0x0101010101010101u * byte;
        const uint64_t line[2] = {word, word};
        std::memcpy(bytes, line, 16);
        std::memcpy(bytes + n - 16, line, 16);
        if (n > 32) {
            std::memcpy(bytes + 16, line, 16);
            std::memcpy(bytes + n - 32, line, 16);
            if (n > 64) {
                std::memcpy(bytes + 32, line, 16);
                std::memcpy(bytes + 48, line, 16);
                std::memcpy(bytes + n - 64, line, 16);
                std::memcpy(bytes + n - 48, line, 16);
            }
        }
        return block;
    }
    if (n == 8) {
        std::memset(bytes, byte, 8);
        return block;
    }
    // The C library's memset, not an expansion in line that the compiler
    // would choose from the bound the caller's tests give the length: the
    // library's is faster at the lengths that come here.
    asm("" : "+r"(n));
    return std::memset(bytes, byte, n);
}

// An array of objects with destructors that new[] made keeps its count at
// the start of its block, a word AddressSanitizer marks as untouchable
// until the array's delete[] has read it. The mark outlives the array when
// the manager keeps the block to hand out again: its free-list link or fill
// written there, or the next owner's data, would read as an overflow. A
// block the manager takes back loses every such mark (nothing without the
// sanitizer).
inline void memmgr_unmark_taken_back(void* block, size_t size)
{
#if PLAT_SANITIZE_ADDRESS
    ASAN_UNPOISON_MEMORY_REGION(block, size);
#else
    (void)block;
    (void)size;
#endif
}

// Blocks below this size (header included) are filled whole when freed.
inline constexpr size_t MEMMGR_WHOLE_FILL_LIMIT = 4000;

// A freed block is filled with 0xFF to show use after free: whole below
// 4,000 bytes, else its first and last 1,000 bytes.
inline void memmgr_fill_freed_bytes(void* block, size_t size)
{
    constexpr size_t edge_bytes = 1000;
    auto* bytes = static_cast<unsigned char*>(block);
    if (size < MEMMGR_WHOLE_FILL_LIMIT) {
        memmgr_fill_bytes(bytes, 0xFF, size);
    } else {
        std::memset(bytes, 0xFF, edge_bytes);
        std::memset(bytes + size - edge_bytes, 0xFF, edge_bytes);
    }
}

// A manager made without serialisation has no lock.
inline void memmgr_lock(btk_sync_handle* handle)
{
    if (handle != nullptr)
        btk_mutex_lock(handle);
}

inline void memmgr_unlock(btk_sync_handle* handle)
{
    if (handle != nullptr)
        btk_mutex_unlock(handle);
}

// ---- Tracking hooks ------------------------------------------------------------
// Every block's int32 tag lies 8 bytes before its user pointer (heap
// blocks and pool slots alike).
inline int32_t* memmgr_tag_of(void* block)
{
    return reinterpret_cast<int32_t*>(static_cast<char*>(block) - 8);
}
// The tag of a new block of the clump: 0 unless the default clump has a
// hook table; a clump without a table then gets one through the default
// table's attach hook first (none even then ends the process). The
// on-allocate hook runs under the clump lock.
int32_t memmgr_tracking_tag(memmgr_clump* clump, void* block);
// The on-free hook for a non-zero tag, under the clump lock.
void memmgr_tracking_free(memmgr_clump* clump, int32_t tag);
// The on-reallocate hook for a block that moved or changed size, under the
// clump lock, when the clump has a table.
void memmgr_tracking_realloc(memmgr_clump* clump, void* block);

// ---- Slot pools, as the block operations see them ----------------------------
// A slot's state byte lies where a heap block's size field has its low
// byte; both slot states are odd, so no size field ever reads as a slot.
inline bool memmgr_is_slot(const void* block)
{
    const uint8_t state = static_cast<const uint8_t*>(block)[-4];
    return state == MEMMGR_SLOT_IN_USE || state == MEMMGR_SLOT_FREE;
}
// The pool of a slot in use (a damaged or freed slot ends the process).
memmgr_pool* memmgr_slot_pool(const void* slot, const char* name);
int32_t memmgr_pool_slot_size(const memmgr_pool* pool);
memmgr_clump* memmgr_pool_clump(const memmgr_pool* pool);
// 1 when the calling thread may use the pool in place: it has a lock, or
// no owner, or the caller owns it.
bool memmgr_pool_usable(const memmgr_pool* pool);
// A slot of the pool, silently NULL when no page can be had (the size
// classes' form of pool_getmem).
void* pool_getmem_static(memmgr_pool* pool);
// A pool in the given clump (the size classes' pools).
memmgr_pool* memmgr_pool_create_in(memmgr_clump* clump, int32_t slot_size, int32_t page_size, int32_t flags);
// The clump's size-class pool for a rounded size, or null.
memmgr_pool* memmgr_class_pool(const memmgr_clump* clump, size_t size);
// A slot of the clump's size class for a rounded size (registering the
// class first while the size-class pools flag is on and the size is at most
// 1024), or null: the caller then makes a heap block.
void* memmgr_class_getmem(memmgr_clump* clump, size_t size, bool pools_on);
// 1 once the manager's locks exist.
bool memmgr_locking_on();
// The clump an allocation of the calling thread uses (no thread clump is
// registered for it).
memmgr_clump* memmgr_allocation_clump();
// The clump at a registry index, or null.
memmgr_clump* memmgr_registry_entry(int32_t index);
// ---- Registry and thread clumps ----------------------------------------------
// Creates the registry lock at the manager's start; false when it cannot.
bool memmgr_threads_start();
// Enters the default clump as registry entry 0.
void memmgr_registry_set_default(memmgr_clump* clump);
// Registry entries used so far (1 to 64).
int32_t memmgr_registry_used();
// Registers the clump of the thread that starts the manager: the main clump.
void memmgr_register_start_thread();
// The calling thread's clump (null: none) and its change. Only the
// registration (the caller's own new or taken-over clump) and the release
// (null) set it, so the free takes a block of this clump for the caller's
// own without asking its owner or state.
memmgr_clump* memmgr_thread_clump();
void memmgr_set_thread_clump(memmgr_clump* clump);
// The main clump, whose blocks have 8-byte headers (null until registered).
memmgr_clump* memmgr_main_clump();
void memmgr_set_main_clump(memmgr_clump* clump);
bool memmgr_initialised();
// Turns the size-class pools flag off (a tracker's hook cell was handed out).
void memmgr_switch_pools_off();
// True when a block of this clump freed by the calling thread must go
// through the clump's pending-free queue: a lock-less bound clump owned by
// another thread, or released.
bool memmgr_needs_hand_over(const memmgr_clump* clump);
// Hands a block over to its clump's pending-free queue (a released clump
// is adopted and the block freed at once).
void memmgr_hand_over(memmgr_clump* clump, void* block);
// Drains the clump's pending-free queue when blocks wait and no drain runs.
void memmgr_drain_if_waiting(memmgr_clump* clump);
// Frees a block of the calling thread's own clump, never through a queue.
void memmgr_free_as_owner(void* block);
// The size-class pools flag.
bool memmgr_pools_on();
// Creates the size-class pool of one class in one clump.
void memmgr_register_clump(memmgr_clump* clump, int32_t size);
// Frees a slot of the calling thread's own clump, never through a queue.
void memmgr_pool_free_as_owner(void* slot);
// A pool's new owner thread (a released clump taken over or adopted).
void memmgr_pool_set_owner(memmgr_pool* pool, uint32_t owner);
// Under the pool lock: the slots in use over the pages of its list, the
// number of those pages and the bytes each page block has.
void memmgr_pool_usage(memmgr_pool* pool, int64_t* slots_in_use, int64_t* pages, int64_t* page_alloc_size);

// ---- Short reports ---------------------------------------------------------
// "%s:  %s\n" on standard output.
void memmgr_short_report(const char* name, const char* text);
// The short report, then the fatal stop.
void memmgr_fail(const char* name, const char* text);
// The out-of-memory report of a reporting allocation: sets the flag, prints
// " Serious error - out of virtual memory.\n", calls memmgr_error_break.
void memmgr_report_out_of_memory();
// Prints text as it is on standard output.
void memmgr_short_report_text(const char* text);
// "Unable to initialize memory manager locks.  Exiting.\n", exit status 1.
[[noreturn]] void memmgr_exit_without_locks();
// The run-mode flag that turns consistency checks into fatal stops.
bool memmgr_run_mode_on();

// ---- The manager's table ---------------------------------------------------
// One slot per operation of the current implementation. Every slot starts
// out as a lazy entry that starts the runtime and calls the slot again.
struct memmgr_table {
    void* (*getmem)(size_t);
    void* (*getmem_null)(size_t);
    void* (*memmgr_getmem)(memmgr_clump*, size_t);
    void* (*memmgr_getmem_null)(memmgr_clump*, size_t);
    void* (*memmgr_getmem_nopool)(memmgr_clump*, size_t);
    void* (*memmgr_getmem_default)(memmgr_clump*, size_t);
    void* (*getmem_align16)(size_t);
    void* (*getmem_null_align16)(size_t);
    void* (*getmem_unfilled)(size_t);
    void* (*relocmem)(void*, size_t);
    void (*freemem)(void*);
    size_t (*getmem_size)(const void*);
    memmgr_clump* (*getmem_clump_of)(const void*);
    memmgr_clump* (*memmgr_default_clump)();
    memmgr_clump* (*memmgr_clump_create)(int32_t, uint32_t);
    int32_t (*memmgr_clump_is_shared)(memmgr_clump*);
    memmgr_clump* (*memmgr_current_clump)();
    int32_t (*memmgr_set_pool_mode)(int32_t, int32_t);
    int32_t (*memmgr_out_of_memory)();
    int32_t (*memmgr_flag_set)(int32_t);
    int32_t (*memmgr_flag_get)();
    int32_t (*memmgr_is_plain)();
    int32_t (*memmgr_exit_notify)();
    int32_t (*memmgr_interface_version)();
    int32_t (*memmgr_init)();
    int32_t (*memmgr_init_then)(memmgr_init_fn*);
    // Arrays.
    void* (*xar_alloc)(int32_t, int32_t, int32_t);
    void* (*xar_alloc_clump)(memmgr_clump*, int32_t, int32_t, int32_t);
    void (*xar_free)(void*);
    int32_t (*xar_count)(const void*);
    int32_t (*xar_count_or_invalid)(const void*);
    void (*xar_params)(const void*, int32_t*, int32_t*, int32_t*, int32_t*);
    int32_t (*xar_reserved_size)(const void*);
    void* (*xar_last)(const void*);
    void* (*xar_extend)(void*, int32_t);
    void* (*xar_append)(void*, int32_t, const void*);
    void* (*xar_shrink)(void*, int32_t);
    void (*xar_resize)(void*, int32_t);
    int32_t (*xar_resize_w_check)(void*, int32_t);
    void* (*xar_insert)(void*, int32_t, int32_t, const void*);
    void* (*xar_remove)(void*, int32_t, int32_t, void*);
    void* (*xar_replicate)(void*, int32_t, int32_t);
    void* (*xar_cpy)(const void*, void*);
    int32_t (*xar_reserve_dirty)(const void*);
    void* (*memmgr_xar_growth_begin)(memmgr_clump*, int32_t);
    void* (*xar_growth_begin)(int32_t);
    void* (*gxar_begin)(void*, void*);
    // Segmented arrays.
    int32_t (*har_chunk_capacity)(int32_t);
    void* (*har_access)(const void*, int64_t, int32_t*, int32_t*);
    void* (*har_append)(void*, int64_t, const void*);
    void* (*har_remove)(void*, int64_t, int64_t, void*);
    void* (*har_shrink)(void*, int64_t);
    // Slot pools and compact pools.
    memmgr_pool* (*pool_create)(int32_t, int32_t, int32_t);
    void* (*pool_getmem)(memmgr_pool*);
    void (*pool_freemem)(void*);
    void (*pool_clear)(memmgr_pool*);
    void (*pool_delete)(memmgr_pool*);
    memmgr_cpool* (*cpool_create)(int32_t, int32_t, int32_t);
    void* (*cpool_getmem)(memmgr_cpool*);
    void (*cpool_freemem)(memmgr_cpool*, void*);
    void (*cpool_freemem_and_null)(memmgr_cpool*, void*);
    void (*cpool_clear)(memmgr_cpool*);
    void (*cpool_delete)(memmgr_cpool*);
    void (*memmgr_register_size_class)(int32_t);
    // Managed areas.
    memmgr_area* (*manage_memory)(memmgr_clump*, size_t, int32_t);
    void* (*managed_getmem)(memmgr_area*, size_t);
    int64_t (*managed_bytes_in_use)(memmgr_area*);
    void (*managed_release_to)(memmgr_area*, void*);
    void (*manage_memory_clear)(memmgr_area*);
    void (*manage_memory_free)(memmgr_area*);
    memmgr_clump* (*managed_clump_of)(memmgr_area*);
    void (*manage_memory_sync_owner)(memmgr_area*);
    int32_t (*manage_memory_valid)(memmgr_area*);
    void (*managed_statistics)(memmgr_area*, int32_t*, int64_t*, int64_t*, int32_t);
    // Threads and statistics.
    void (*memmgr_release_thread_clump)();
    void (*memmgr_drain_pending_frees)();
    void (*memmgr_visit_clumps)(memmgr_visit_fn*, void*, int32_t);
    int32_t (*memmgr_clump_user_slot)(memmgr_clump*, void***);
    int32_t (*memmgr_statistics)(int64_t*, int64_t*, int64_t*, int64_t*);
    int32_t (*memmgr_statistics_detail)(int64_t*, int64_t*, int64_t*, int64_t*, int32_t);
    void (*memmgr_print_summary)();
    void (*memmgr_update_peak)();
    void (*memmgr_set_peak_callback)(memmgr_peak_fn*);
    int32_t (*memmgr_pools_statistics)();
};

extern memmgr_table g_memmgr;

// True once the start-up put the plain-heap manager in the table.
bool memmgr_plain_active();

// ---- Pool manager ------------------------------------------------------------
void* poolmgr_getmem(size_t size);
void* poolmgr_getmem_null(size_t size);
void* poolmgr_memmgr_getmem(memmgr_clump* clump, size_t size);
void* poolmgr_memmgr_getmem_null(memmgr_clump* clump, size_t size);
void* poolmgr_memmgr_getmem_nopool(memmgr_clump* clump, size_t size);
void* poolmgr_memmgr_getmem_default(memmgr_clump* clump, size_t size);
void* poolmgr_getmem_align16(size_t size);
void* poolmgr_getmem_null_align16(size_t size);
void* poolmgr_getmem_unfilled(size_t size);
void* poolmgr_relocmem(void* block, size_t size);
void poolmgr_freemem(void* block);
size_t poolmgr_getmem_size(const void* block);
memmgr_clump* poolmgr_getmem_clump_of(const void* block);
memmgr_clump* poolmgr_default_clump();
memmgr_clump* poolmgr_clump_create(int32_t flags, uint32_t thread_id);
int32_t poolmgr_clump_is_shared(memmgr_clump* clump);
memmgr_clump* poolmgr_current_clump();
int32_t poolmgr_set_pool_mode(int32_t pools_on, int32_t page_mode);
int32_t poolmgr_out_of_memory();
int32_t poolmgr_flag_set(int32_t value);
int32_t poolmgr_flag_get();
int32_t poolmgr_is_plain();
int32_t poolmgr_exit_notify();
int32_t poolmgr_interface_version();
int32_t poolmgr_init();
int32_t poolmgr_init_then(memmgr_init_fn* then);

void* poolmgr_xar_alloc(int32_t count, int32_t elem_size, int32_t growth);
void* poolmgr_xar_alloc_clump(memmgr_clump* clump, int32_t count, int32_t elem_size, int32_t growth);
void poolmgr_xar_free(void* handle);
int32_t poolmgr_xar_count(const void* handle);
int32_t poolmgr_xar_count_or_invalid(const void* handle);
void poolmgr_xar_params(const void* handle, int32_t* elem_size, int32_t* growth, int32_t* count,
                        int32_t* chunk_capacity);
int32_t poolmgr_xar_reserved_size(const void* handle);
void* poolmgr_xar_last(const void* handle);
void* poolmgr_xar_extend(void* handle, int32_t n);
void* poolmgr_xar_append(void* handle, int32_t n, const void* data);
void* poolmgr_xar_shrink(void* handle, int32_t n);
void poolmgr_xar_resize(void* handle, int32_t n);
int32_t poolmgr_xar_resize_w_check(void* handle, int32_t n);
void* poolmgr_xar_insert(void* handle, int32_t index, int32_t n, const void* data);
void* poolmgr_xar_remove(void* handle, int32_t index, int32_t n, void* out);
void* poolmgr_xar_replicate(void* handle, int32_t from, int32_t to);
void* poolmgr_xar_cpy(const void* src_handle, void* dst_handle);
int32_t poolmgr_xar_reserve_dirty(const void* handle);
void* poolmgr_xar_growth_begin_in(memmgr_clump* clump, int32_t elem_size);
void* poolmgr_xar_growth_begin(int32_t elem_size);
void* poolmgr_gxar_begin(void* handle, void* copy_handle);

int32_t poolmgr_har_chunk_capacity(int32_t elem_size);
void* poolmgr_har_access(const void* handle, int64_t index, int32_t* chunk, int32_t* position);
void* poolmgr_har_append(void* handle, int64_t n, const void* data);
void* poolmgr_har_remove(void* handle, int64_t index, int64_t n, void* out);
void* poolmgr_har_shrink(void* handle, int64_t n);

memmgr_pool* poolmgr_pool_create(int32_t slot_size, int32_t page_size, int32_t flags);
void* poolmgr_pool_getmem(memmgr_pool* pool);
void poolmgr_pool_freemem(void* slot);
void poolmgr_pool_clear(memmgr_pool* pool);
void poolmgr_pool_delete(memmgr_pool* pool);
memmgr_cpool* poolmgr_cpool_create(int32_t slot_size, int32_t page_size, int32_t flags);
void* poolmgr_cpool_getmem(memmgr_cpool* pool);
void poolmgr_cpool_freemem(memmgr_cpool* pool, void* slot);
void poolmgr_cpool_freemem_and_null(memmgr_cpool* pool, void* address_of_slot);
void poolmgr_cpool_clear(memmgr_cpool* pool);
void poolmgr_cpool_delete(memmgr_cpool* pool);
void poolmgr_register_size_class(int32_t size);
memmgr_area* poolmgr_manage_memory(memmgr_clump* clump, size_t chunk_size, int32_t flags);
void poolmgr_manage_memory_free(memmgr_area* area);
memmgr_clump* poolmgr_managed_clump_of(memmgr_area* area);
void poolmgr_manage_memory_sync_owner(memmgr_area* area);
int32_t poolmgr_manage_memory_valid(memmgr_area* area);
void poolmgr_managed_statistics(memmgr_area* area, int32_t* chunks, int64_t* used, int64_t* remaining,
                                int32_t print);

// ---- Managed areas of both managers (the area record knows its kind) -----------
void* memmgr_area_getmem(memmgr_area* area, size_t n);
int64_t memmgr_area_bytes_in_use(memmgr_area* area);
void memmgr_area_release_to(memmgr_area* area, void* mark);
void memmgr_area_clear(memmgr_area* area);
void poolmgr_release_thread_clump();
void poolmgr_drain_pending_frees();
void poolmgr_visit_clumps(memmgr_visit_fn* function, void* user_data, int32_t lock_flag);
int32_t poolmgr_clump_user_slot(memmgr_clump* clump, void*** out);
int32_t poolmgr_statistics(int64_t* blocks, int64_t* size, int64_t* total, int64_t* peak);
int32_t poolmgr_statistics_detail(int64_t* blocks, int64_t* size, int64_t* total, int64_t* peak, int32_t detail);
void poolmgr_print_summary();
void poolmgr_update_peak();
void poolmgr_set_peak_callback(memmgr_peak_fn* callback);
int32_t poolmgr_pools_statistics();

// Extends a chunk of a segmented array without letting its block pass
// max_bytes of elements (the growth stops at the chunk limit).
void* poolmgr_xar_extend_capped(void* handle, int32_t n, int64_t max_bytes);
