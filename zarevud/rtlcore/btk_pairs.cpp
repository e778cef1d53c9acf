// Pair arrays, pointer arrays and the module-list entry array.
#include "zarevud/rtlcore/btk_pairs.h"

#include <cstring>

#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/internal/rtl_array.h"

// Keeps exit callbacks as a stack and module entries as an indexed array. Callbacks are pushed at
// the end and searched or run from the end, so the newest goes first, and the places they leave
// are cleared. Growth goes through rtl_array_reserve, and a failed growth leaves count as it was.
int32_t btk_pairs_push(btk_pair_array* array, btk_exit_fn function, void* data)
{
    if (array->count == INT32_MAX || !rtl_array_reserve(array, array->count + 1))
        return E_NO_MEMORY;
    array->items[array->count++] = btk_pair{function, data};
    return E_OK;
}

bool btk_pairs_remove(btk_pair_array* array, btk_exit_fn function, void** data)
{
    // With one function pushed with data A and then B, B is removed.
    for (int32_t i = array->count - 1; i >= 0; --i) {
        if (array->items[i].function != function)
            continue;
        if (data != nullptr)
            *data = array->items[i].data;
        std::memmove(&array->items[i], &array->items[i + 1],
                     static_cast<size_t>(array->count - i - 1) * sizeof(btk_pair));
        --array->count;
        array->items[array->count] = btk_pair{};
        return true;
    }
    return false;
}

void btk_pairs_run_reverse(btk_pair_array* array)
{
    // Taking each entry off before its call keeps the array consistent when
    // the callback itself pushes or removes.
    while (array->count > 0) {
        // If the callbacks are A, B and B pushes C, C runs next and A last.
        const btk_pair pair = array->items[--array->count];
        array->items[array->count] = btk_pair{};
        pair.function(pair.data);
    }
}

void btk_pairs_free(btk_pair_array* array)
{
    rtl_array_free(array);
}

bool btk_ptr_array_reserve(btk_ptr_array* array, int32_t n)
{
    return rtl_array_reserve(array, n);
}

bool btk_entries_insert(btk_entry_array* array, int32_t index, const btk_module_entry* entries, int32_t n)
{
    if (index < 0 || n < 0)
        return false;
    // With count 2, index 5 and n 1, start is 5: room for 6 is reserved, places 2 to 4 are zeroed
    // and count ends at 6.
    const int32_t start = index > array->count ? index : array->count;
    if (n > INT32_MAX - start || !rtl_array_reserve(array, start + n))
        return false;
    if (index > array->count) {
        std::memset(&array->items[array->count], 0,
                    static_cast<size_t>(index - array->count) * sizeof(btk_module_entry));
        array->count = index;
    }
    std::memmove(&array->items[index + n], &array->items[index],
                 static_cast<size_t>(array->count - index) * sizeof(btk_module_entry));
    // Copies the array pointers inside the entries, which from now on belong to this array.
    std::memcpy(&array->items[index], entries, static_cast<size_t>(n) * sizeof(btk_module_entry));
    array->count += n;
    return true;
}

int btk_compare_addresses(uint64_t a, uint64_t b)
{
    // A subtraction would not fit int for addresses far apart.
    return a < b ? -1 : (a > b ? 1 : 0);
}
