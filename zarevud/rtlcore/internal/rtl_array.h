// Growth of the runtime core's small arrays ({count; capacity; items}): the
// capacity rises to the next multiple of 8 entries through the private
// allocator and the new room is cleared. Callers hold the lock that guards the
// array; a failed growth leaves the array as it was.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "zarevud/rtlcore/btk_alloc.h"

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
