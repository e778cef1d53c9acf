// Sorted arrays: bisection with the exact tie-breaks and insertion positions
// the toolkit relies on, sorted sets of ints and unsigned 64-bit values in
// growable arrays, in-place reordering of records and record sorting, a
// Shell sort for ints, and small array helpers. Nothing here locks: an
// array belongs to one thread at a time. Compare functions are three-way,
// negative when the key sorts before the element.
#pragma once

#include <cstddef>
#include <cstdint>

using CtCompareFn = int(const void* key, const void* element);
using CtCompareDataFn = int(const void* key, const void* element, void* data);
// The order of xar_sorted_find: (caller data, element, value).
using CtXarCompareFn = int(void* data, const void* element, const void* value);
// Records sorted by sort_records_data: (record, record, data).
using CtRecordCompareFn = int(const void* first, const void* second, void* data);
// Frees the pointer held at the address it is given.
using CtFreeFn = void(void* address_of_pointer);

// ---- Bisection ----------------------------------------------------------
// 1 when found, else 0; *position is the match met by the bisection (not
// necessarily the first of equal elements) or the insertion position.
int sorted_array_find_data(int32_t n, CtCompareDataFn* compare, int32_t elem_size, const void* key,
                           const void* array, int32_t* position, void* data);
int sorted_array_find(int32_t n, CtCompareFn* compare, int32_t elem_size, const void* key, const void* array,
                      int32_t* position);
// On an array of pointers; compare gets (key, element pointer).
int sorted_ptr_array_find(int32_t n, CtCompareFn* compare, const void* key, void* const* array, int32_t* position);
// Index of a match, -1 when none or n <= 0.
[[nodiscard]] int32_t sorted_ptr_array_index(int32_t n, CtCompareFn* compare, void* const* array, const void* key);
[[nodiscard]] int32_t int_array_bsearch(int32_t n, const int32_t* array, int32_t key);
// Index of the first equal element of a growable int array by linear search, -1.
[[nodiscard]] int32_t int_xar_index(int32_t key, const int32_t* array);

// Growable arrays (handle = address of the array pointer). A non-zero start
// outside the elements is reported and the search goes on from what remains;
// the position counts from the start.
int xar_sorted_find_w_start(const void* handle, CtXarCompareFn* compare, void* data, const void* value,
                            int32_t start, int32_t* position);
int xar_sorted_find(const void* handle, CtXarCompareFn* compare, void* data, const void* value, int32_t* position);
// Segmented arrays: the total index, the chunk and the index in the chunk.
int har_sorted_find(CtCompareFn* compare, const void* key, const void* handle, int32_t elem_size, int64_t* total,
                    int32_t* chunk, int32_t* index_in_chunk);

// ---- Sets ---------------------------------------------------------------
// Int arrays: element size 4, growth step 2, created when null. Results:
// 1 when the value was present.
int xar_int_sorted_insert(int32_t** handle, int32_t value, int only_if_absent, int32_t* position);
int xar_int_set_add(int32_t** handle, int32_t value);
int xar_int_set_remove(int32_t** handle, int32_t value);
[[nodiscard]] int xar_int_set_contains(const int32_t* array, int32_t value);
// Unsigned 64-bit values, a plain array (which must exist) or a segmented
// one. The index of the value, -1 when absent and not added; *found tells
// whether it was there.
int64_t xar_u64_sorted_insert(void* handle, uint64_t value, int add, int segmented, int* found);
int64_t xar_u64_set_add(uint64_t** handle, uint64_t value);
int int_compare(const void* a, const void* b);
int u64_compare(const void* a, const void* b);

// ---- Reordering and sorting ---------------------------------------------
// Moves the records so that they stand in the order the pointers list them;
// afterwards pointer i points at record i. Prints "invalid input" or
// "invalid data" under "ORDER_ARRAY" for bad arguments.
void ORDER_ARRAY(int32_t count, void* base, void** pointers, int32_t size);
// A quicksort (not stable) of the records by compare, then ORDER_ARRAY.
void sort_records_data(int32_t count, CtRecordCompareFn* compare, void* base, int32_t size, void* data);
void sort_records(int32_t count, CtRecordCompareFn* compare, void* base, int32_t size);
// Shell sort, ascending.
void int_array_sort(int32_t* array, int32_t n);

// ---- Array helpers ------------------------------------------------------
// Resizes (or creates) the destination to the source's count and copies the
// elements; returns the destination's data.
void* xar_copy(const void* source_handle, int32_t elem_size, int32_t growth, void* destination_handle);
// As xar_copy into a destination set to null first; returns the new array.
void* xar_copy_new(const void* source_handle, int32_t elem_size, int32_t growth, void* destination_handle);
// Calls free_fn with the address of a copy of each non-null element, then
// empties the array (xar_free_with also frees it).
void xar_clear_with(void* handle, CtFreeFn* free_fn);
void xar_free_with(void* handle, CtFreeFn* free_fn);
// freemem_and_null on every element; xar_free_ptrs also frees the array.
void xar_free_elements(void* handle);
void xar_free_ptrs(void* handle);
// Replaces the strings of the array (element size 8, growth 2) with copies
// of the count strings of list. Returns 0.
int cstr_xar_assign(const char* const* list, int32_t count, char*** handle);
void* ct_memcpy(void* destination, const void* source, size_t length);
// Orders null pointers: (null, null) 0, (null, p) -1, (p, null) 1; two
// set pointers are reported and give 0.
int check_pointers(const void* a, const void* b);
