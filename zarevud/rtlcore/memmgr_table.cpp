// This module implements the memory manager's table: every slot starts as
// a lazy entry that starts the runtime and calls the slot again, the start-up
// fills the slots with the chosen implementation, and each public function
// is one jump through its slot.
#include <type_traits>

#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/internal/memmgr_impl.h"
#include "zarevud/rtlcore/internal/rtl_state.h"
#include "zarevud/rtlcore/memmgr_managed.h"
#include "zarevud/rtlcore/memmgr_pools.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// A slot still holding its lazy entry after the start-up means the call
// came from inside the start-up before the fill; it fails instead of
// recursing.
template <auto Slot, typename Fn> struct Lazy;

// Slot is a pointer to a table member, so two slots with the same signature, such as getmem and
// getmem_null, still get separate entry functions, and each can recognise its own address in its
// own slot. Only function pointer types match this specialization; the general template has no
// body, so a table member of another type wrapped in MEMMGR_LAZY does not compile.
template <auto Slot, typename R, typename... A> struct Lazy<Slot, R (*)(A...)> {
    // It has the exact signature of its slot, so it can sit in the table in place of the real
    // function and pass the arguments on unchanged. The first caller gets the real result from the
    // same call and needs no retry.
    static R entry(A... args)
    {
        // Both start-up calls must come before the slot is loaded. A pointer read earlier could
        // still be this entry even though the fill has since replaced it, and the call would then
        // fail for no reason.
        btk_rtl_ensure_started();
        rtl_await_startup();
        // The acquire load pairs with the release stores in btk_memmgr_fill_pool_manager: a thread
        // that sees the new pointer also sees what the filling thread wrote before storing it.
        R (*const fn)(A...) = __atomic_load_n(&(g_memmgr.*Slot), __ATOMIC_ACQUIRE);
        // An unchanged slot would make the call below re-enter this function without end. The
        // comparison stops that after one pass, with the wanted operation not carried out and the
        // caller's output parameters not written.
        if (fn == &entry) {
            // The choice is made at compile time because void slots such as freemem have nothing
            // to return. The others return an empty value: a null pointer for getmem, 0 for
            // getmem_size or xar_count.
            if constexpr (std::is_void_v<R>)
                return;
            else
                return R{};
        }
        // The call uses the pointer that was just compared, not a second read of the slot, so the
        // function that runs is the one known to differ from this entry.
        return fn(args...);
    }
};

} // namespace

// The one name sets the member, the Slot argument and the function type together, so a slot cannot
// be given the entry of another slot. It is undefined again after the table, its only user.
#define MEMMGR_LAZY(slot) .slot = &Lazy<&memmgr_table::slot, decltype(memmgr_table::slot)>::entry

// constinit makes the compiler reject any initializer that would have to run at program start. The
// lazy entries are therefore in place before any static constructor runs, and a constructor in
// another source file can already allocate. Designated initializers must follow the declaration
// order of memmgr_table, so a new slot goes at the matching place here. It also needs a store in
// btk_memmgr_fill_pool_manager, or its entry finds itself after the start-up and returns the empty
// value.
constinit memmgr_table g_memmgr = {
    MEMMGR_LAZY(getmem),
    MEMMGR_LAZY(getmem_null),
    MEMMGR_LAZY(memmgr_getmem),
    MEMMGR_LAZY(memmgr_getmem_null),
    MEMMGR_LAZY(memmgr_getmem_nopool),
    MEMMGR_LAZY(memmgr_getmem_default),
    MEMMGR_LAZY(getmem_align16),
    MEMMGR_LAZY(getmem_null_align16),
    MEMMGR_LAZY(getmem_unfilled),
    MEMMGR_LAZY(relocmem),
    MEMMGR_LAZY(freemem),
    MEMMGR_LAZY(getmem_size),
    MEMMGR_LAZY(getmem_clump_of),
    MEMMGR_LAZY(memmgr_default_clump),
    MEMMGR_LAZY(memmgr_clump_create),
    MEMMGR_LAZY(memmgr_clump_is_shared),
    MEMMGR_LAZY(memmgr_current_clump),
    MEMMGR_LAZY(memmgr_set_pool_mode),
    MEMMGR_LAZY(memmgr_out_of_memory),
    MEMMGR_LAZY(memmgr_flag_set),
    MEMMGR_LAZY(memmgr_flag_get),
    MEMMGR_LAZY(memmgr_is_plain),
    MEMMGR_LAZY(memmgr_exit_notify),
    MEMMGR_LAZY(memmgr_interface_version),
    MEMMGR_LAZY(memmgr_init),
    MEMMGR_LAZY(memmgr_init_then),
    MEMMGR_LAZY(xar_alloc),
    MEMMGR_LAZY(xar_alloc_clump),
    MEMMGR_LAZY(xar_free),
    MEMMGR_LAZY(xar_count),
    MEMMGR_LAZY(xar_count_or_invalid),
    MEMMGR_LAZY(xar_params),
    MEMMGR_LAZY(xar_reserved_size),
    MEMMGR_LAZY(xar_last),
    MEMMGR_LAZY(xar_extend),
    MEMMGR_LAZY(xar_append),
    MEMMGR_LAZY(xar_shrink),
    MEMMGR_LAZY(xar_resize),
    MEMMGR_LAZY(xar_resize_w_check),
    MEMMGR_LAZY(xar_insert),
    MEMMGR_LAZY(xar_remove),
    MEMMGR_LAZY(xar_replicate),
    MEMMGR_LAZY(xar_cpy),
    MEMMGR_LAZY(xar_reserve_dirty),
    MEMMGR_LAZY(memmgr_xar_growth_begin),
    MEMMGR_LAZY(xar_growth_begin),
    MEMMGR_LAZY(gxar_begin),
    MEMMGR_LAZY(har_chunk_capacity),
    MEMMGR_LAZY(har_access),
    MEMMGR_LAZY(har_append),
    MEMMGR_LAZY(har_remove),
    MEMMGR_LAZY(har_shrink),
    MEMMGR_LAZY(pool_create),
    MEMMGR_LAZY(pool_getmem),
    MEMMGR_LAZY(pool_freemem),
    MEMMGR_LAZY(pool_clear),
    MEMMGR_LAZY(pool_delete),
    MEMMGR_LAZY(cpool_create),
    MEMMGR_LAZY(cpool_getmem),
    MEMMGR_LAZY(cpool_freemem),
    MEMMGR_LAZY(cpool_freemem_and_null),
    MEMMGR_LAZY(cpool_clear),
    MEMMGR_LAZY(cpool_delete),
    MEMMGR_LAZY(memmgr_register_size_class),
    MEMMGR_LAZY(manage_memory),
    MEMMGR_LAZY(managed_getmem),
    MEMMGR_LAZY(managed_bytes_in_use),
    MEMMGR_LAZY(managed_release_to),
    MEMMGR_LAZY(manage_memory_clear),
    MEMMGR_LAZY(manage_memory_free),
    MEMMGR_LAZY(managed_clump_of),
    MEMMGR_LAZY(manage_memory_sync_owner),
    MEMMGR_LAZY(manage_memory_valid),
    MEMMGR_LAZY(managed_statistics),
    MEMMGR_LAZY(memmgr_release_thread_clump),
    MEMMGR_LAZY(memmgr_drain_pending_frees),
    MEMMGR_LAZY(memmgr_visit_clumps),
    MEMMGR_LAZY(memmgr_clump_user_slot),
    MEMMGR_LAZY(memmgr_statistics),
    MEMMGR_LAZY(memmgr_statistics_detail),
    MEMMGR_LAZY(memmgr_print_summary),
    MEMMGR_LAZY(memmgr_update_peak),
    MEMMGR_LAZY(memmgr_set_peak_callback),
    MEMMGR_LAZY(memmgr_pools_statistics),
};

#undef MEMMGR_LAZY

// Every slot that gets a lazy entry above is replaced here, one store at a time. The table as a
// whole does not change in one step: while this runs, getmem may already lead to the pool manager
// when a later slot such as memmgr_statistics is still lazy. Code running inside the start-up can
// rely on a slot only after its store has been made.
void btk_memmgr_fill_pool_manager()
{
    // Release order on this and the following stores publishes the earlier writes of this thread
    // along with the pointer, so state the pool manager needs has to be set up before this
    // function is called.
    __atomic_store_n(&g_memmgr.getmem, &poolmgr_getmem, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.getmem_null, &poolmgr_getmem_null, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_getmem, &poolmgr_memmgr_getmem, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_getmem_null, &poolmgr_memmgr_getmem_null, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_getmem_nopool, &poolmgr_memmgr_getmem_nopool, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_getmem_default, &poolmgr_memmgr_getmem_default, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.getmem_align16, &poolmgr_getmem_align16, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.getmem_null_align16, &poolmgr_getmem_null_align16, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.getmem_unfilled, &poolmgr_getmem_unfilled, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.relocmem, &poolmgr_relocmem, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.freemem, &poolmgr_freemem, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.getmem_size, &poolmgr_getmem_size, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.getmem_clump_of, &poolmgr_getmem_clump_of, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_default_clump, &poolmgr_default_clump, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_clump_create, &poolmgr_clump_create, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_clump_is_shared, &poolmgr_clump_is_shared, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_current_clump, &poolmgr_current_clump, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_set_pool_mode, &poolmgr_set_pool_mode, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_out_of_memory, &poolmgr_out_of_memory, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_flag_set, &poolmgr_flag_set, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_flag_get, &poolmgr_flag_get, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_is_plain, &poolmgr_is_plain, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_exit_notify, &poolmgr_exit_notify, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_interface_version, &poolmgr_interface_version, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_init, &poolmgr_init, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_init_then, &poolmgr_init_then, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_alloc, &poolmgr_xar_alloc, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_alloc_clump, &poolmgr_xar_alloc_clump, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_free, &poolmgr_xar_free, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_count, &poolmgr_xar_count, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_count_or_invalid, &poolmgr_xar_count_or_invalid, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_params, &poolmgr_xar_params, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_reserved_size, &poolmgr_xar_reserved_size, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_last, &poolmgr_xar_last, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_extend, &poolmgr_xar_extend, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_append, &poolmgr_xar_append, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_shrink, &poolmgr_xar_shrink, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_resize, &poolmgr_xar_resize, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_resize_w_check, &poolmgr_xar_resize_w_check, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_insert, &poolmgr_xar_insert, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_remove, &poolmgr_xar_remove, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_replicate, &poolmgr_xar_replicate, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_cpy, &poolmgr_xar_cpy, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_reserve_dirty, &poolmgr_xar_reserve_dirty, __ATOMIC_RELEASE);
    // The slot and function names differ here: the slot that takes a clump gets the function
    // ending in _in, while the next slot, without a clump, gets the plain name.
    __atomic_store_n(&g_memmgr.memmgr_xar_growth_begin, &poolmgr_xar_growth_begin_in, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.xar_growth_begin, &poolmgr_xar_growth_begin, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.gxar_begin, &poolmgr_gxar_begin, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.har_chunk_capacity, &poolmgr_har_chunk_capacity, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.har_access, &poolmgr_har_access, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.har_append, &poolmgr_har_append, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.har_remove, &poolmgr_har_remove, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.har_shrink, &poolmgr_har_shrink, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.pool_create, &poolmgr_pool_create, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.pool_getmem, &poolmgr_pool_getmem, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.pool_freemem, &poolmgr_pool_freemem, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.pool_clear, &poolmgr_pool_clear, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.pool_delete, &poolmgr_pool_delete, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.cpool_create, &poolmgr_cpool_create, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.cpool_getmem, &poolmgr_cpool_getmem, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.cpool_freemem, &poolmgr_cpool_freemem, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.cpool_freemem_and_null, &poolmgr_cpool_freemem_and_null, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.cpool_clear, &poolmgr_cpool_clear, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.cpool_delete, &poolmgr_cpool_delete, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_register_size_class, &poolmgr_register_size_class, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.manage_memory, &poolmgr_manage_memory, __ATOMIC_RELEASE);
    // This and the next three slots point straight at the memmgr_area functions, with no poolmgr
    // function between. Creating and freeing an area do go through poolmgr functions, so a step
    // added to those two does not affect allocation, release or clearing inside an area.
    __atomic_store_n(&g_memmgr.managed_getmem, &memmgr_area_getmem, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.managed_bytes_in_use, &memmgr_area_bytes_in_use, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.managed_release_to, &memmgr_area_release_to, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.manage_memory_clear, &memmgr_area_clear, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.manage_memory_free, &poolmgr_manage_memory_free, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.managed_clump_of, &poolmgr_managed_clump_of, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.manage_memory_sync_owner, &poolmgr_manage_memory_sync_owner, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.manage_memory_valid, &poolmgr_manage_memory_valid, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.managed_statistics, &poolmgr_managed_statistics, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_release_thread_clump, &poolmgr_release_thread_clump, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_drain_pending_frees, &poolmgr_drain_pending_frees, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_visit_clumps, &poolmgr_visit_clumps, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_clump_user_slot, &poolmgr_clump_user_slot, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_statistics, &poolmgr_statistics, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_statistics_detail, &poolmgr_statistics_detail, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_print_summary, &poolmgr_print_summary, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_update_peak, &poolmgr_update_peak, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_set_peak_callback, &poolmgr_set_peak_callback, __ATOMIC_RELEASE);
    __atomic_store_n(&g_memmgr.memmgr_pools_statistics, &poolmgr_pools_statistics, __ATOMIC_RELEASE);
}

// ---- Public forwarders ----------------------------------------------------------

void* getmem(size_t size)
{
    // Before the fill this jump lands in the lazy entry, which starts the runtime and then
    // allocates; afterwards it goes directly to poolmgr_getmem. There is no started check here, so
    // the usual path pays only for the indirect call. The other forwarders work the same way.
    return g_memmgr.getmem(size);
}

void* getmem_null(size_t size)
{
    return g_memmgr.getmem_null(size);
}

void* memmgr_getmem(memmgr_clump* clump, size_t size)
{
    return g_memmgr.memmgr_getmem(clump, size);
}

void* memmgr_getmem_null(memmgr_clump* clump, size_t size)
{
    return g_memmgr.memmgr_getmem_null(clump, size);
}

void* memmgr_getmem_nopool(memmgr_clump* clump, size_t size)
{
    return g_memmgr.memmgr_getmem_nopool(clump, size);
}

void* memmgr_getmem_default(memmgr_clump* clump, size_t size)
{
    return g_memmgr.memmgr_getmem_default(clump, size);
}

void* getmem_align16(size_t size)
{
    return g_memmgr.getmem_align16(size);
}

void* getmem_null_align16(size_t size)
{
    return g_memmgr.getmem_null_align16(size);
}

void* getmem_unfilled(size_t size)
{
    return g_memmgr.getmem_unfilled(size);
}

void* relocmem(void* block, size_t size)
{
    return g_memmgr.relocmem(block, size);
}

void freemem(void* block)
{
    // A void forwarder gives the caller no sign of an early call: from inside the start-up, before
    // this slot is filled, the lazy entry returns and the block is not freed.
    g_memmgr.freemem(block);
}

size_t getmem_size(const void* block)
{
    return g_memmgr.getmem_size(block);
}

memmgr_clump* getmem_clump_of(const void* block)
{
    return g_memmgr.getmem_clump_of(block);
}

memmgr_clump* memmgr_default_clump()
{
    return g_memmgr.memmgr_default_clump();
}

memmgr_clump* memmgr_clump_create(int32_t flags, uint32_t thread_id)
{
    return g_memmgr.memmgr_clump_create(flags, thread_id);
}

int32_t memmgr_clump_is_shared(memmgr_clump* clump)
{
    return g_memmgr.memmgr_clump_is_shared(clump);
}

memmgr_clump* memmgr_current_clump()
{
    return g_memmgr.memmgr_current_clump();
}

int32_t memmgr_set_pool_mode(int32_t pools_on, int32_t page_mode)
{
    // When this is the first call into the table, the lazy entry completes the start-up before
    // poolmgr_set_pool_mode sees the arguments. The mode therefore takes effect on a runtime that
    // is already started, not on the start-up itself.
    return g_memmgr.memmgr_set_pool_mode(pools_on, page_mode);
}

int32_t memmgr_out_of_memory()
{
    return g_memmgr.memmgr_out_of_memory();
}

int32_t memmgr_flag_set(int32_t value)
{
    return g_memmgr.memmgr_flag_set(value);
}

int32_t memmgr_flag_get()
{
    return g_memmgr.memmgr_flag_get();
}

int32_t memmgr_is_plain()
{
    return g_memmgr.memmgr_is_plain();
}

int32_t memmgr_exit_notify()
{
    return g_memmgr.memmgr_exit_notify();
}

int32_t memmgr_interface_version()
{
    return g_memmgr.memmgr_interface_version();
}

int32_t memmgr_init()
{
    // Initialization is a slot like the others, so a first call here runs the runtime start-up and
    // then poolmgr_init. From inside the start-up before the fill it returns 0 without reaching
    // poolmgr_init.
    return g_memmgr.memmgr_init();
}

int32_t memmgr_init_then(memmgr_init_fn* then)
{
    // The function pointer is only handed on. If the lazy entry gives up because the slot is not
    // filled yet, it returns 0 and then is never passed to the pool manager.
    return g_memmgr.memmgr_init_then(then);
}

void* xar_alloc(int32_t count, int32_t elem_size, int32_t growth)
{
    return g_memmgr.xar_alloc(count, elem_size, growth);
}

void* xar_alloc_clump(memmgr_clump* clump, int32_t count, int32_t elem_size, int32_t growth)
{
    return g_memmgr.xar_alloc_clump(clump, count, elem_size, growth);
}

void xar_free(void* handle)
{
    g_memmgr.xar_free(handle);
}

int32_t xar_count(const void* handle)
{
    return g_memmgr.xar_count(handle);
}

int32_t xar_count_or_invalid(const void* handle)
{
    return g_memmgr.xar_count_or_invalid(handle);
}

void xar_params(const void* handle, int32_t* elem_size, int32_t* growth, int32_t* count,
                int32_t* chunk_capacity)
{
    // The results come back only through the pointers, so a call that the lazy entry gives up on
    // leaves all four variables as they were. Code that can run during the start-up should set
    // them beforehand.
    g_memmgr.xar_params(handle, elem_size, growth, count, chunk_capacity);
}

int32_t xar_reserved_size(const void* handle)
{
    return g_memmgr.xar_reserved_size(handle);
}

void* xar_last(const void* handle)
{
    return g_memmgr.xar_last(handle);
}

void* xar_extend(void* handle, int32_t n)
{
    return g_memmgr.xar_extend(handle, n);
}

void* xar_append(void* handle, int32_t n, const void* data)
{
    return g_memmgr.xar_append(handle, n, data);
}

void* xar_shrink(void* handle, int32_t n)
{
    return g_memmgr.xar_shrink(handle, n);
}

void xar_resize(void* handle, int32_t n)
{
    g_memmgr.xar_resize(handle, n);
}

int32_t xar_resize_w_check(void* handle, int32_t n)
{
    return g_memmgr.xar_resize_w_check(handle, n);
}

void* xar_insert(void* handle, int32_t index, int32_t n, const void* data)
{
    return g_memmgr.xar_insert(handle, index, n, data);
}

void* xar_remove(void* handle, int32_t index, int32_t n, void* out)
{
    return g_memmgr.xar_remove(handle, index, n, out);
}

void* xar_replicate(void* handle, int32_t from, int32_t to)
{
    return g_memmgr.xar_replicate(handle, from, to);
}

void* xar_cpy(const void* src_handle, void* dst_handle)
{
    return g_memmgr.xar_cpy(src_handle, dst_handle);
}

int32_t xar_reserve_dirty(const void* handle)
{
    return g_memmgr.xar_reserve_dirty(handle);
}

void* memmgr_xar_growth_begin(memmgr_clump* clump, int32_t elem_size)
{
    return g_memmgr.memmgr_xar_growth_begin(clump, elem_size);
}

void* xar_growth_begin(int32_t elem_size)
{
    return g_memmgr.xar_growth_begin(elem_size);
}

void* gxar_begin(void* handle, void* copy_handle)
{
    return g_memmgr.gxar_begin(handle, copy_handle);
}

int32_t har_chunk_capacity(int32_t elem_size)
{
    return g_memmgr.har_chunk_capacity(elem_size);
}

void* har_access(const void* handle, int64_t index, int32_t* chunk, int32_t* position)
{
    // The index is 64-bit here and in the other har functions that take one, while the xar
    // functions use 32-bit counts and indexes. Narrowing it on the way to the slot would cut large
    // positions.
    return g_memmgr.har_access(handle, index, chunk, position);
}

void* har_append(void* handle, int64_t n, const void* data)
{
    return g_memmgr.har_append(handle, n, data);
}

void* har_remove(void* handle, int64_t index, int64_t n, void* out)
{
    return g_memmgr.har_remove(handle, index, n, out);
}

void* har_shrink(void* handle, int64_t n)
{
    return g_memmgr.har_shrink(handle, n);
}

memmgr_pool* pool_create(int32_t slot_size, int32_t page_size, int32_t flags)
{
    return g_memmgr.pool_create(slot_size, page_size, flags);
}

void* pool_getmem(memmgr_pool* pool)
{
    return g_memmgr.pool_getmem(pool);
}

void pool_freemem(void* slot)
{
    // Only the slot address is passed, so the implementation has to find the owning pool from the
    // address itself.
    g_memmgr.pool_freemem(slot);
}

void pool_clear(memmgr_pool* pool)
{
    g_memmgr.pool_clear(pool);
}

void pool_delete(memmgr_pool* pool)
{
    g_memmgr.pool_delete(pool);
}

memmgr_area* manage_memory(memmgr_clump* clump, size_t chunk_size, int32_t flags)
{
    return g_memmgr.manage_memory(clump, chunk_size, flags);
}

void* managed_getmem(memmgr_area* area, size_t n)
{
    return g_memmgr.managed_getmem(area, n);
}

int64_t managed_bytes_in_use(memmgr_area* area)
{
    return g_memmgr.managed_bytes_in_use(area);
}

void managed_release_to(memmgr_area* area, void* mark)
{
    g_memmgr.managed_release_to(area, mark);
}

void manage_memory_clear(memmgr_area* area)
{
    g_memmgr.manage_memory_clear(area);
}

void manage_memory_free(memmgr_area* area)
{
    g_memmgr.manage_memory_free(area);
}

memmgr_clump* managed_clump_of(memmgr_area* area)
{
    return g_memmgr.managed_clump_of(area);
}

void manage_memory_sync_owner(memmgr_area* area)
{
    g_memmgr.manage_memory_sync_owner(area);
}

int32_t manage_memory_valid(memmgr_area* area)
{
    return g_memmgr.manage_memory_valid(area);
}

void managed_statistics(memmgr_area* area, int32_t* chunks, int64_t* used, int64_t* remaining, int32_t print)
{
    g_memmgr.managed_statistics(area, chunks, used, remaining, print);
}

// It has no table slot of its own and is built on the freemem slot, so it follows whatever
// implementation is installed there, including the lazy entry on a first call.
void freemem_and_null(void* address_of_pointer)
{
    // This tests the address of the caller's variable, not the pointer stored in it. A null stored
    // pointer passes the test and is handed to freemem as null, which is what a second call on the
    // same variable does.
    if (address_of_pointer == nullptr)
        return;
    void* block;
    // The caller's variable may be a pointer of any object type. Copying its bytes avoids
    // accessing it as a void*, which the aliasing rules do not allow for a variable of another
    // pointer type.
    __builtin_memcpy(&block, address_of_pointer, sizeof block);
    g_memmgr.freemem(block);
    block = nullptr;
    // The variable is cleared only after freemem has returned, so until then it still holds the
    // old address. Other copies of the pointer are not touched.
    __builtin_memcpy(address_of_pointer, &block, sizeof block);
}

void memmgr_release_thread_clump()
{
    // Even a clean-up call starts the runtime if nothing has done so before, because its slot
    // begins lazy too.
    g_memmgr.memmgr_release_thread_clump();
}

void memmgr_drain_pending_frees()
{
    g_memmgr.memmgr_drain_pending_frees();
}

void memmgr_visit_clumps(memmgr_visit_fn* function, void* user_data, int32_t lock_flag)
{
    // The function and user_data are passed through as given. If the lazy entry gives up during
    // the start-up, the function is not called for any clump.
    g_memmgr.memmgr_visit_clumps(function, user_data, lock_flag);
}

int32_t memmgr_clump_user_slot(memmgr_clump* clump, void*** out)
{
    return g_memmgr.memmgr_clump_user_slot(clump, out);
}

int32_t memmgr_statistics(int64_t* blocks, int64_t* size, int64_t* total, int64_t* peak)
{
    // In the pool manager, detail is chosen by the outputs: it is on only when both size and total
    // are non-null. Asking for blocks alone therefore counts a pool page as one block, while
    // asking for size and total as well counts its slots in use. Null outputs are skipped.
    return g_memmgr.memmgr_statistics(blocks, size, total, peak);
}

int32_t memmgr_statistics_detail(int64_t* blocks, int64_t* size, int64_t* total, int64_t* peak, int32_t detail)
{
    // With detail, each usable clump's pool pages are swapped for their slots in use. A pool with
    // 10 slots of 64 bytes in use on one 4096-byte page changes size by 640 - 4096 = -3456 and
    // blocks by 10 - 1 = +9. The total is the same either way. The peak is the last recorded
    // value; this call does not update it.
    return g_memmgr.memmgr_statistics_detail(blocks, size, total, peak, detail);
}

void memmgr_print_summary()
{
    // The summary is taken with detail, and its overhead is total minus size, so unused room in
    // pool pages counts as overhead. If total is 5000 and the only block is a page with 640 bytes
    // in use, it prints size 640 and overhead 4360.
    g_memmgr.memmgr_print_summary();
}

void memmgr_update_peak()
{
    // The peak is sampled only when this is called, so a rise and fall between two calls goes
    // unrecorded. The pool manager raises it with a compare-and-exchange loop: with a total of 500
    // against a seen peak of 300, if another thread stores 600 first, the exchange fails, seen
    // becomes 600 and the loop ends without a callback. An equal total does not count as a new
    // peak.
    g_memmgr.memmgr_update_peak();
}

void memmgr_set_peak_callback(memmgr_peak_fn* callback)
{
    // There is one callback at a time: a new one replaces the old, and null turns it off. It runs
    // on the thread whose memmgr_update_peak call raised the peak, with null and the new total as
    // arguments. That thread may have loaded the old pointer just before the change, so the old
    // function must stay callable for a while after this returns.
    g_memmgr.memmgr_set_peak_callback(callback);
}

int32_t memmgr_pools_statistics()
{
    // The pool manager walks the registry from the highest index down, skips empty entries and
    // unusable clumps, and holds each clump's lock, if it has one, while reporting on it. The
    // result is 0 whatever the single reports return.
    return g_memmgr.memmgr_pools_statistics();
}
