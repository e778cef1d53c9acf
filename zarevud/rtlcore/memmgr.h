// The memory manager: every module allocates, resizes and frees through
// getmem / relocmem / freemem. Blocks are zero-filled when handed out and
// filled with 0xFF when freed; whoever allocates frees through the manager,
// never through the C runtime. All operations are thread-safe. Each public
// function is a single jump through the manager's table, which the runtime
// start-up fills with the chosen implementation. A clump made before the
// manager starts gets its lock when it starts. After fork() the manager's
// locks stay as they were (none is reset for the child): a child forked
// while other threads may be inside the manager calls only what is safe
// between fork and exec, not the manager, until it execs or exits; a child
// forked while no other thread allocates may use it.
#pragma once

#include <cstddef>
#include <cstdint>

// A heap of blocks with its own statistics and lock (opaque).
struct memmgr_clump;

// Clump creation flags.
enum : int32_t {
    MEMMGR_CLUMP_BOUND = 1, // bound to one thread (the given one, or the caller)
    MEMMGR_CLUMP_NO_ZERO = 2, // new blocks are not zero-filled
    MEMMGR_CLUMP_NO_LOCK = 4, // the caller serialises every use itself
};

// Largest usable size a block can have: the header's size field is 32 bits.
inline constexpr size_t MEMMGR_MAX_BLOCK_SIZE = 0xFFFFFFF0u;

// ---- Allocation: zero-filled blocks, NULL for size 0 --------------------
// The reporting forms set the out-of-memory flag and print
// " Serious error - out of virtual memory.\n" on failure; the _null forms
// fail silently. A size above MEMMGR_MAX_BLOCK_SIZE is a failure.
void* getmem(size_t size);
void* getmem_null(size_t size);
void* memmgr_getmem(memmgr_clump* clump, size_t size); // NULL clump: as getmem
void* memmgr_getmem_null(memmgr_clump* clump, size_t size);
void* memmgr_getmem_nopool(memmgr_clump* clump, size_t size); // never a size-class slot
void* memmgr_getmem_default(memmgr_clump* clump, size_t size);
void* getmem_align16(size_t size); // 16-byte aligned, default clump
void* getmem_null_align16(size_t size);
// As getmem, but the bytes are left as they lie (a freed block's fill, or
// whatever its last user wrote): only for a caller that writes every byte
// before anything reads one. A block of a size-class pool still comes
// zero-filled.
void* getmem_unfilled(size_t size);

// Resizes (possibly moving) a block; growth is zero-filled. Size 0 frees
// and returns NULL; a NULL block allocates. On failure the old block stays
// valid and NULL is returned after the report.
void* relocmem(void* block, size_t size);

// Frees any block of the manager; NULL is ignored.
void freemem(void* block);
// Frees the block the pointer variable at `address_of_pointer` holds and
// sets the variable to NULL; a NULL address does nothing.
void freemem_and_null(void* address_of_pointer);

// Usable size of a block (the request rounded up to 8); 0 for NULL.
size_t getmem_size(const void* block);
// The clump a block belongs to.
memmgr_clump* getmem_clump_of(const void* block);

// ---- Clumps -------------------------------------------------------------
memmgr_clump* memmgr_default_clump();
// A new unregistered clump; `thread_id` 0 binds to the caller (flag bit 0).
memmgr_clump* memmgr_clump_create(int32_t flags, uint32_t thread_id);
// 1 when the clump is neither bound nor lock-free, else 0.
int32_t memmgr_clump_is_shared(memmgr_clump* clump);
// The calling thread's clump: after the manager has started, a thread
// without one registers a clump of its own (bound to it, without locks);
// the default clump when all 64 registry entries are in use.
memmgr_clump* memmgr_current_clump();
// Releases the calling thread's clump now (not the default or main clump);
// the next thread to register takes over the released clump with the most
// bytes in use. Otherwise a thread's clump is released when it ends.
void memmgr_release_thread_clump();
// Frees the blocks other threads freed into the calling thread's clump,
// once more than 4 bundles of 64 wait.
void memmgr_drain_pending_frees();
using memmgr_visit_fn = void(memmgr_clump* clump, int32_t registry_index, void* user_data);
// Calls function for every registered clump, index 63 down to 0. With
// lock_flag, skips lock-less clumps bound to another thread and holds each
// clump's lock around the call.
void memmgr_visit_clumps(memmgr_visit_fn* function, void* user_data, int32_t lock_flag);
// Stores the address of the clump's tracking-hook cell in *out and returns
// 1, switching the size-class pools off; 0 (and *out NULL) for a NULL
// clump, 0 for a NULL out.
int32_t memmgr_clump_user_slot(memmgr_clump* clump, void*** out);

// ---- Statistics -----------------------------------------------------------
// Totals over the registered clumps: blocks, usable bytes, bytes with the
// headers, and the recorded peak; NULL outputs are skipped. Returns 0. With
// detail, a size-class page counts as its slots in use. memmgr_statistics
// gives the detail exactly when size and total are both asked for.
int32_t memmgr_statistics(int64_t* blocks, int64_t* size, int64_t* total, int64_t* peak);
int32_t memmgr_statistics_detail(int64_t* blocks, int64_t* size, int64_t* total, int64_t* peak, int32_t detail);
// Prints "<blocks> blocks;  Size: <size>; Overhead: <total - size>; Peak
// system size: <peak>.\n" with btk_printf.
void memmgr_print_summary();
// Records the clumps' bytes with overhead when they pass the peak, and then
// calls the peak callback with the new peak as its second argument.
void memmgr_update_peak();
using memmgr_peak_fn = void(void* unused, int64_t peak);
void memmgr_set_peak_callback(memmgr_peak_fn* callback);
// The consistency check of the size-class pools of every registered clump
// the calling thread may use; prints and ends the process on a defect.
// Returns 0.
int32_t memmgr_pools_statistics();

// ---- Modes and flags ----------------------------------------------------
// Sets the size-class pools flag and page-size mode; returns the old flag.
int32_t memmgr_set_pool_mode(int32_t pools_on, int32_t page_mode);
int32_t memmgr_use_plain_getmem(); // 0: modules may keep private pools
void memmgr_set_run_mode(int32_t on);
void memmgr_set_regression(int32_t on);
int32_t memmgr_get_run_mode();
int32_t memmgr_out_of_memory(); // 1 once any reported allocation failed
int32_t memmgr_flag_set(int32_t value);
int32_t memmgr_flag_get();
int32_t memmgr_is_plain();
int32_t memmgr_exit_notify();
int32_t memmgr_interface_version();

// ---- Start ---------------------------------------------------------------
using memmgr_init_fn = void(int32_t, int32_t);
int32_t memmgr_init(); // once; returns 0
int32_t memmgr_init_then(memmgr_init_fn* then); // memmgr_init, then then(1, 1)

// ---- Messages and the fatal stop ------------------------------------------
// "%s: " name, the formatted text, " (MEMMGR_INFO)\n" on standard output.
void memmgr_message(const char* name, const char* format, ...) __attribute__((format(printf, 2, 3)));
void memmgr_error_break(); // a place for a debugger; does nothing
// Ends the process through the fatal report with `text` under `name`;
// returns only when an abort hook took the report over.
void memmgr_fatal(const char* name, const char* text);
// Prints "%u bytes at %lx won't get released. %s" for a size above 0.
void debug_memory_not_released(uint32_t size, const void* address, const char* text);

// ---- Tracking hooks ---------------------------------------------------------
// A memory tracker's eight callbacks, installed in a clump through its hook
// cell. The manager calls them with the clump's lock held, in this slot
// order, and relies only on their arguments and on the tag that on_allocate
// returns (stored in the block's header; 0 means untracked).
struct memmgr_hook_table {
    void (*attach)(memmgr_clump* clump, int32_t registry_index, void* unused);
    int32_t (*on_allocate)(memmgr_clump* clump, memmgr_hook_table* table, void* block, const char* text);
    void (*on_reallocate)(memmgr_clump* clump, memmgr_hook_table* table, void* header, void* block,
                          const char* text);
    void (*on_free)(memmgr_clump* clump, memmgr_hook_table* table, int32_t tag);
    void (*statistics)(memmgr_clump* clump, memmgr_hook_table* table, int32_t unused);
    // 1 before and 0 after each allocation the manager makes for its own
    // records in the clump.
    void (*bracket)(memmgr_clump* clump, memmgr_hook_table* table, int32_t entering);
    void (*reserved)();
    void (*thread_change)(memmgr_clump* clump, memmgr_hook_table* table, uint32_t thread_id);
};

// ---- Start-up seam -------------------------------------------------------
// Fills the manager's table with the pool manager; the runtime start-up
// calls it before anything allocates.
void btk_memmgr_fill_pool_manager();
// Fills it with the plain-heap manager instead (KVX_MEMMGR_STYLE "slim" or
// "purify").
void btk_memmgr_fill_plain_manager();
