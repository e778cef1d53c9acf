// Small growable arrays of the runtime core: {function, data} pairs behind the
// module and thread exit callbacks, the module list sorted by module base,
// and plain pointer arrays. Storage comes from the private allocator and grows
// to the next multiple of 8 entries with the new room cleared. Not
// thread-safe: callers hold the lock that guards the array.
#pragma once

#include <cstdint>

using btk_exit_fn = void (*)(void* data);

struct btk_pair {
    btk_exit_fn function;
    void* data;
};

// Pair array (also the callback list of a module or a thread).
struct btk_pair_array {
    int32_t count;
    int32_t capacity;
    btk_pair* items;
};

// Pointer array; the thread lists of the module list are kept sorted in it.
struct btk_ptr_array {
    int32_t count;
    int32_t capacity;
    void** items;
};

// Entry of the module list: one module that registered exit callbacks.
struct btk_module_entry {
    uint64_t base;           // allocation base of the module's image
    btk_pair_array callbacks; // the module's own exit callbacks
    btk_ptr_array threads;   // thread records (btkThreadData) with callbacks for it, by address
};

struct btk_entry_array {
    int32_t count;
    int32_t capacity;
    btk_module_entry* items;
};

// Appends {function, data}: 0, or 112 E_NO_MEMORY when the array cannot grow.
[[nodiscard]] int32_t btk_pairs_push(btk_pair_array* array, btk_exit_fn function, void* data);
// Removes the newest entry of function, passing its data out (data may be
// null): true when one was found.
bool btk_pairs_remove(btk_pair_array* array, btk_exit_fn function, void** data);
// Calls every function with its data, newest first, and leaves the array
// empty. A callback may push onto the same array; what it pushes runs too.
void btk_pairs_run_reverse(btk_pair_array* array);
// Frees the array's storage (count and capacity 0).
void btk_pairs_free(btk_pair_array* array);

// Makes room for n pointers: true when the capacity is at least n afterwards;
// a failed growth leaves the array unchanged.
[[nodiscard]] bool btk_ptr_array_reserve(btk_ptr_array* array, int32_t n);

// Inserts n entries at index, moving later entries up; an index beyond the
// end first extends the array with cleared entries. False when it cannot grow.
[[nodiscard]] bool btk_entries_insert(btk_entry_array* array, int32_t index, const btk_module_entry* entries,
                                      int32_t n);

// -1, 0 or 1 as a is below, equal to or above b: the order of sorted module
// lists.
[[nodiscard]] int btk_compare_addresses(uint64_t a, uint64_t b);
