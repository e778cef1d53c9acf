// Declarations shared by the plain-heap manager's files: its operations,
// which the start-up puts in the manager's table when KVX_MEMMGR_STYLE asks
// for it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zarevud/rtlcore/internal/memmgr_impl.h"

// Forms one interface of four families: raw blocks, fixed-slot pools, growable arrays and managed
// areas. Blocks and array handles travel as void*, while pools, clumps and areas have their own
// pointer types, so the compiler can catch a mixed-up pool but not a block passed where an array
// handle belongs. Since the start-up stores these functions in a table, each signature has to stay
// in step with its table slot, unnamed parameters included.
void* plainmgr_getmem(size_t size);
void* plainmgr_getmem_null(size_t size);
void* plainmgr_memmgr_getmem(memmgr_clump*, size_t size);
void* plainmgr_memmgr_getmem_null(memmgr_clump*, size_t size);
void* plainmgr_memmgr_getmem_nopool(memmgr_clump*, size_t size);
void* plainmgr_memmgr_getmem_default(memmgr_clump*, size_t size);
void* plainmgr_getmem_align16(size_t size);
void* plainmgr_getmem_null_align16(size_t size);
void* plainmgr_getmem_unfilled(size_t size);
void* plainmgr_relocmem(void* block, size_t size);
void plainmgr_freemem(void* block);
size_t plainmgr_getmem_size(const void* block);
memmgr_clump* plainmgr_getmem_clump_of(const void*);
// The slot size is fixed here, which is why plainmgr_pool_getmem takes no size. This kind has no
// call to release a single slot, unlike the cpool family; slots go back together through clear or
// delete.
memmgr_pool* plainmgr_pool_create(int32_t slot_size, int32_t, int32_t);
void* plainmgr_pool_getmem(memmgr_pool* pool);
void plainmgr_pool_clear(memmgr_pool* pool);
void plainmgr_pool_delete(memmgr_pool* pool);
memmgr_cpool* plainmgr_cpool_create(int32_t slot_size, int32_t, int32_t);
void* plainmgr_cpool_getmem(memmgr_cpool* pool);
void plainmgr_cpool_freemem(memmgr_cpool*, void* slot);
// Takes the address of the caller's pointer, not the slot itself. Both convert to void* silently,
// so the compiler accepts either one.
void plainmgr_cpool_freemem_and_null(memmgr_cpool*, void* address_of_slot);
void plainmgr_cpool_clear(memmgr_cpool* pool);
void plainmgr_cpool_delete(memmgr_cpool* pool);
void plainmgr_register_size_class(int32_t);
int32_t plainmgr_init();
int32_t plainmgr_init_then(memmgr_init_fn* then);
int32_t plainmgr_flag_set(int32_t value);
int32_t plainmgr_flag_get();
int32_t plainmgr_one();
int32_t plainmgr_zero();
int32_t plainmgr_interface_version();
int32_t plainmgr_clump_is_shared(memmgr_clump*);
memmgr_clump* plainmgr_no_clump();
memmgr_clump* plainmgr_clump_create(int32_t, uint32_t);
int32_t plainmgr_set_pool_mode(int32_t, int32_t);
void* plainmgr_xar_alloc(int32_t count, int32_t elem_size, int32_t);
void* plainmgr_xar_alloc_clump(memmgr_clump*, int32_t count, int32_t elem_size, int32_t growth);
void plainmgr_xar_free(void* handle);
void* plainmgr_xar_cpy(const void* src_handle, void* dst_handle);
int32_t plainmgr_xar_count(const void* handle);
// Results come back through four pointers of the same type, so swapped arguments compile without a
// warning.
void plainmgr_xar_params(const void* handle, int32_t* elem_size, int32_t* growth, int32_t* count,
                         int32_t* chunk_capacity);
int32_t plainmgr_xar_reserved_size(const void* handle);
int32_t plainmgr_xar_reserve_dirty(const void* handle);
void* plainmgr_xar_extend(void* handle, int32_t n);
// No length comes with data; its extent can only follow from n and the array's element size.
void* plainmgr_xar_append(void* handle, int32_t n, const void* data);
void* plainmgr_xar_shrink(void* handle, int32_t n);
void plainmgr_xar_resize(void* handle, int32_t n);
// Returns a result the caller can test, which plainmgr_xar_resize cannot give because it returns
// void.
int32_t plainmgr_xar_resize_w_check(void* handle, int32_t n);
void* plainmgr_xar_insert(void* handle, int32_t index, int32_t n, const void* data);
void* plainmgr_xar_remove(void* handle, int32_t index, int32_t n, void* out);
void* plainmgr_xar_replicate(void* handle, int32_t from, int32_t to);
void* plainmgr_xar_growth_begin(int32_t elem_size);
void* plainmgr_xar_growth_begin_in(memmgr_clump*, int32_t elem_size);
void* plainmgr_gxar_begin(void* handle, void* copy_handle);
memmgr_area* plainmgr_manage_memory(memmgr_clump*, size_t chunk_size, int32_t flags);
void plainmgr_manage_memory_free(memmgr_area* area);
int32_t plainmgr_manage_memory_valid(memmgr_area* area);
memmgr_clump* plainmgr_managed_clump_of(memmgr_area*);
void plainmgr_manage_memory_sync_owner(memmgr_area*);
// The two totals are 64-bit, so they can pass 2147483647, while the chunk count stays 32-bit.
void plainmgr_managed_statistics(memmgr_area* area, int32_t* chunks, int64_t* used, int64_t* remaining,
                                 int32_t print);
