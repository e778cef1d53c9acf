// Growable arrays. An array is a pointer to its element 0 with an 8-byte
// header in front ({int32 count; 'I'; growth code; uint16 element size});
// operations that may move it take the address of the caller's pointer
// variable (the handle). A NULL pointer is an empty array. Arrays have no
// lock: one thread at a time. Segmented arrays (har) chain chunks of at most
// 4,095,984 bytes; arr_ functions work on plain arrays with a separate count.
// Misuse (invalid header, index out of range) ends the process through the
// fatal report; lack of memory returns NULL and leaves the array unchanged.
#pragma once

#include <cstdint>

#include "zarevud/rtlcore/memmgr.h"

struct xar_header {
    int32_t count;
    uint8_t mark; // XAR_MARK; anything else is an invalid array
    uint8_t growth; // 1..127 elements per growth, 128..137 capacity >> (g-128)
    uint16_t elem_size;
};
static_assert(sizeof(xar_header) == 8);

inline constexpr uint8_t XAR_MARK = 0x49;
inline constexpr int32_t XAR_CHUNK_BYTES = 4095984; // segmented chunk and resize limit
inline constexpr int32_t XAR_E_OVERFLOW = 65; // xar_resize_w_check refusal

// The header of a non-NULL array (no check).
inline xar_header* xar_header_of(void* array)
{
    return static_cast<xar_header*>(array) - 1;
}

// ---- Arrays (handle = address of the caller's array pointer) -----------
void* xar_alloc(int32_t count, int32_t elem_size, int32_t growth);
void* xar_alloc_clump(memmgr_clump* clump, int32_t count, int32_t elem_size, int32_t growth);
void xar_free(void* handle); // sets the pointer to NULL
int32_t xar_count(const void* handle); // 0 for NULL
int32_t xar_count_or_invalid(const void* handle); // -1 for an invalid header, silently
void xar_params(const void* handle, int32_t* elem_size, int32_t* growth, int32_t* count,
                int32_t* chunk_capacity);
int32_t xar_reserved_size(const void* handle); // capacity in elements
void* xar_last(const void* handle); // NULL for NULL or empty
// Appends n zeroed elements; returns the first. n = 0 returns NULL.
void* xar_extend(void* handle, int32_t n);
// Appends n elements copied from data (zeroed for NULL data); returns the
// first; n = 0 returns xar_last. Data inside the array itself is copied
// before the array can move.
void* xar_append(void* handle, int32_t n, const void* data);
// Drops the last n elements (zeroed); returns the new last, NULL when empty.
void* xar_shrink(void* handle, int32_t n);
void xar_resize(void* handle, int32_t n);
// 65 without change when n exceeds 4,095,984 / element size, else resize and 0.
int32_t xar_resize_w_check(void* handle, int32_t n);
// Inserts n elements at index (copied from data, zero for NULL); data must
// not lie inside the array. Returns the first inserted element.
void* xar_insert(void* handle, int32_t index, int32_t n, const void* data);
// Removes n elements at index, copying them to out when given; returns what
// xar_shrink by n returns.
void* xar_remove(void* handle, int32_t index, int32_t n, void* out);
// Inserts a copy of element `from` at `to` (0..count); returns it.
void* xar_replicate(void* handle, int32_t from, int32_t to);
// A new array with the same count, element size, growth code and contents,
// also stored through dst_handle when given; NULL for a NULL source.
void* xar_cpy(const void* src_handle, void* dst_handle);
// 0 when the unused reserve is all zero, else 1 (also for NULL and invalid).
int32_t xar_reserve_dirty(const void* handle);
// Appends the source array's elements; a NULL destination becomes a copy.
void xar_concat(void* dst_handle, const void* src_array);
void* xar_alloc_or_append(void* handle, int32_t n, int32_t elem_size, int32_t growth, const void* data);
void* xar_alloc_or_extend(void* handle, int32_t n, int32_t elem_size, int32_t growth);
void xar_alloc_or_resize(void* handle, int32_t n, int32_t elem_size, int32_t growth);

// ---- Scratch arrays recycled per clump -------------------------------------
// An empty array of the element size, taken from the clump's recycled list
// (keeping its capacity) or new.
void* memmgr_xar_growth_begin(memmgr_clump* clump, int32_t elem_size);
void* xar_growth_begin(int32_t elem_size); // in memmgr_current_clump()
// Optionally copies the array to copy_handle, then gives it up: freed in the
// default clump (returns NULL), else put on its clump's recycled list
// (returns the list entry). The caller's pointer must no longer be used.
void* gxar_begin(void* handle, void* copy_handle);

// ---- Segmented arrays (handle = address of the outer array pointer) -----
void* har_alloc(memmgr_clump* clump, int32_t elem_size, int32_t growth);
int32_t har_chunk_capacity(int32_t elem_size); // 4,095,984 / element size
int64_t har_count(const void* handle);
// Element index, or NULL outside the array; chunk and position (or -1, -1).
void* har_access(const void* handle, int64_t index, int32_t* chunk, int32_t* position);
// Appends n elements (zero for NULL data); returns the first, NULL on failure.
void* har_append(void* handle, int64_t n, const void* data);
// Inserts one element at index (0..count); returns it.
void* har_insert(void* handle, int64_t index, const void* data);
void* har_remove(void* handle, int64_t index, int64_t n, void* out);
void* har_shrink(void* handle, int64_t n); // returns the new last element or NULL
void har_resize(void* handle, int64_t n);

// ---- Plain arrays with a separate count (caller provides the room) ---------
void* arr_insert(void* array, int32_t elem_size, int32_t* count, int32_t index, int32_t n, const void* data);
void* arr_delete(void* array, int32_t elem_size, int32_t* count, int32_t index, int32_t n, void* out);
using arr_compare_fn = int(const void* first, const void* second, void* user);
void arr_sort(int32_t count, arr_compare_fn* compare, void** array);
void arr_sort_with_data(int32_t count, arr_compare_fn* compare, void** array, void* user);
void swap_int(int* a, int* b);
void swap_ptr(void** a, void** b);
