// This module implements the functions on plain arrays with a separate
// count (insertion and deletion in the caller's storage), the pointer sort
// and the two swaps.
#include <cstring>

#include "zarevud/rtlcore/internal/memmgr_impl.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Edits arrays in place and sorts pointer arrays by a caller's comparison. Insertion and deletion
// check the call first, so a refused one reaches memmgr_fail before anything changes; then they
// shift the tail and store the new count. No capacity is known here, so the caller must provide
// room for the grown array. The sort partitions long ranges and leaves short ones to insertion
// sort, moving the pointers and not what they point to.
bool address_within(const void* address, const char* start, const char* end)
{
    const auto at = reinterpret_cast<uintptr_t>(address);
    return at >= reinterpret_cast<uintptr_t>(start) && at < reinterpret_cast<uintptr_t>(end);
}

constexpr int32_t INSERTION_SORT_MAX = 9;

// Larger items shift up one slot until the moving one fits; the strict test keeps equal items in
// their order here.
void insertion_sort(void** array, int32_t first, int32_t last, arr_compare_fn* compare, void* user)
{
    for (int32_t k = first + 1; k <= last; ++k) {
        void* moving = array[k];
        int32_t at = k;
        while (at > first && compare(moving, array[at - 1], user) < 0) {
            array[at] = array[at - 1];
            --at;
        }
        array[at] = moving;
    }
}

// Quicksort on the pointers; the cursors stop at the pivot pointer itself,
// which keeps them inside the range.
void sort_range(void** array, int32_t first, int32_t last, arr_compare_fn* compare, void* user)
{
    while (last - first + 1 > INSERTION_SORT_MAX) {
        void* pivot = array[(first + last) / 2];
        int32_t left = first;
        int32_t right = last;
        while (left <= right) {
            while (left < last && array[left] != pivot && compare(array[left], pivot, user) < 0)
                ++left;
            while (right > first && array[right] != pivot && compare(pivot, array[right], user) < 0)
                --right;
            if (left > right)
                break;
            void* swapped = array[left];
            array[left] = array[right];
            array[right] = swapped;
            // Stepping past the swapped pair guarantees progress even when both cursors stopped on
            // items equal to the pivot.
            ++left;
            --right;
        }
        const int32_t left_size = right - first + 1;
        const int32_t right_size = last - left + 1;
        if (left_size < 2 && right_size < 2)
            return;
        if (left_size < 2) {
            first = left;
        } else if (right_size < 2) {
            last = right;
        } else if (left_size < right_size) {
            // Recursing into the smaller side and looping on the larger keeps the stack depth
            // logarithmic, even for badly split input.
            sort_range(array, first, right, compare, user);
            first = left;
        } else {
            sort_range(array, left, last, compare, user);
            last = right;
        }
    }
    insertion_sort(array, first, last, compare, user);
}

} // namespace

void* arr_insert(void* array, int32_t elem_size, int32_t* count, int32_t index, int32_t n, const void* data)
{
    const int32_t held = *count;
    if (held < 0 || index < 0 || index > held || n < 0) {
        memmgr_fail("arr_insert", "wrong call.");
        return nullptr;
    }
    char* base = static_cast<char*>(array);
    char* at = base + static_cast<int64_t>(index) * elem_size;
    if (n == 0)
        return at;
    // This is the end of the grown array, as the shift overwrites the spare slots too: with 5
    // elements of 4 bytes, index 2 and n 3, data may not start in bytes 8 to 31.
    char* end = base + (static_cast<int64_t>(held) + n) * elem_size;
    if (data != nullptr && address_within(data, at, end)) {
        memmgr_fail("arr_insert", "bad data pointer.");
        return nullptr;
    }
    const size_t bytes = static_cast<size_t>(n) * elem_size;
    std::memmove(at + bytes, at, static_cast<size_t>(held - index) * elem_size);
    if (data != nullptr)
        std::memcpy(at, data, bytes);
    else
        std::memset(at, 0, bytes);
    *count = held + n;
    return at;
}

void* arr_delete(void* array, int32_t elem_size, int32_t* count, int32_t index, int32_t n, void* out)
{
    const int32_t held = *count;
    // Comparing n with held - index avoids an overflow in index + n and also refuses an index
    // beyond the count, where the difference is negative.
    if (held < 0 || index < 0 || n < 0 || n > held - index) {
        memmgr_fail("arr_delete", "wrong call.");
        return nullptr;
    }
    char* base = static_cast<char*>(array);
    char* at = base + static_cast<int64_t>(index) * elem_size;
    if (n == 0)
        return at;
    if (out != nullptr && address_within(out, at, base + static_cast<int64_t>(held) * elem_size)) {
        memmgr_fail("arr_delete", " bad data pointer.");
        return nullptr;
    }
    const size_t bytes = static_cast<size_t>(n) * elem_size;
    // The copy must come first, since closing the gap overwrites these elements.
    if (out != nullptr)
        std::memcpy(out, at, bytes);
    // With 6 held, index 1 and n 2, elements 3 to 5 move to 1 to 3, and slots 4 and 5 keep their
    // old bytes.
    std::memmove(at, at + bytes, static_cast<size_t>(held - index - n) * elem_size);
    *count = held - n;
    return at;
}

void arr_sort_with_data(int32_t count, arr_compare_fn* compare, void** array, void* user)
{
    if (count > 1)
        sort_range(array, 0, count - 1, compare, user);
}

void arr_sort(int32_t count, arr_compare_fn* compare, void** array)
{
    arr_sort_with_data(count, compare, array, nullptr);
}

// Both may point to the same int, which then keeps its value.
void swap_int(int* a, int* b)
{
    const int kept = *a;
    *a = *b;
    *b = kept;
}

void swap_ptr(void** a, void** b)
{
    void* kept = *a;
    *a = *b;
    *b = kept;
}
