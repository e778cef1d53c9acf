// Growth of the runtime core's small arrays ({count; capacity; items}): the
// capacity rises to the next multiple of 8 entries through the private
// allocator and the new room is cleared. Callers hold the lock that guards the
// array; a failed growth leaves the array as it was.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_pairs.h"

template <class Array>
[[nodiscard]] bool rtl_array_reserve(Array* array, int32_t wanted)
{
    if (wanted <= array->capacity)
        return true;
    // Entries are records of a few words and counts stay far below this, but
    // the size product must not wrap on a bogus request.
    constexpr int32_t max_entries = INT32_MAX / 64;
    if (wanted > max_entries)
        return false;
    using Item = std::remove_pointer_t<decltype(array->items)>;
    const int32_t capacity = (wanted + 7) & ~7;
    void* grown = btk_pvt_realloc(array->items, static_cast<size_t>(capacity) * sizeof(Item));
    if (grown == nullptr)
        return false;
    const int32_t used = array->count > array->capacity ? array->count : array->capacity;
    if (used < capacity)
        std::memset(static_cast<Item*>(grown) + used, 0, static_cast<size_t>(capacity - used) * sizeof(Item));
    array->items = static_cast<Item*>(grown);
    array->capacity = capacity;
    return true;
}

template <class Array>
void rtl_array_free(Array* array)
{
    btk_pvt_free(array->items);
    array->items = nullptr;
    array->count = 0;
    array->capacity = 0;
}

// Binary search of items sorted by key_of(item): true with the index of the
// match, else false with the index where key belongs.
template <class Item, class KeyOf>
[[nodiscard]] bool rtl_sorted_find(const Item* items, int32_t count, uint64_t key, KeyOf key_of, int32_t* index)
{
    int32_t low = 0;
    int32_t high = count;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        const int order = btk_compare_addresses(key_of(items[middle]), key);
        if (order == 0) {
            *index = middle;
            return true;
        }
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    *index = low;
    return false;
}
