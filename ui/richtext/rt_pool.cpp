// Arrays and strings bumped from the engine's managed-memory areas.
#include <climits>
#include <cstring>

#include "ui/richtext/internal/rt_engine.h"
#include "zarevud/rtlcore/memmgr_managed.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// The count sits in an 8-byte header so that element 0 stays aligned.
constexpr size_t POOL_HEADER = 8;

} // namespace

int32_t rt_pool_count(const void* array)
{
    int32_t count = 0;
    if (array != nullptr)
        std::memcpy(&count, static_cast<const char*>(array) - POOL_HEADER, sizeof count);
    return count;
}

int32_t rt_pool_append(memmgr_area* pool, void** array, size_t size, int32_t growth, const void* item)
{
    int32_t count = rt_pool_count(*array);
    // The capacity is the growth step doubled as often as needed, so that it
    // follows from the count and a wide element costs linear time: the
    // block is full at 0 and at every step times a power of two.
    const int32_t steps = count / growth;
    if (count % growth == 0 && (steps & (steps - 1)) == 0) {
        if (count > INT32_MAX / 2)
            return -1;
        const size_t capacity = static_cast<size_t>(count == 0 ? growth : count * 2);
        // The old block stays in the area until the area goes.
        auto* block = static_cast<char*>(managed_getmem(pool, POOL_HEADER + size * capacity));
        if (block == nullptr)
            return -1;
        if (count > 0)
            std::memcpy(block + POOL_HEADER, *array, size * static_cast<size_t>(count));
        *array = block + POOL_HEADER;
    }
    std::memcpy(static_cast<char*>(*array) + size * static_cast<size_t>(count), item, size);
    ++count;
    std::memcpy(static_cast<char*>(*array) - POOL_HEADER, &count, sizeof count);
    return count;
}

char* rt_pool_strdup(memmgr_area* pool, const char* text, size_t length)
{
    auto* copy = static_cast<char*>(managed_getmem(pool, length + 1));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

void* rt_xar_append(void* handle, int32_t n, int32_t elem_size, int32_t growth, const void* data)
{
    void* array = nullptr;
    std::memcpy(&array, handle, sizeof array);
    if (array != nullptr && n > 0) {
        const int32_t count = xar_count(handle);
        const int64_t wanted = static_cast<int64_t>(count) + n;
        // Room for half as much again, reserved once the array is full: the
        // block stays when the count goes back down.
        const int64_t target = wanted + wanted / 2;
        if (wanted > xar_reserved_size(handle) && wanted >= 64 && target <= INT32_MAX) {
            xar_resize(handle, static_cast<int32_t>(target));
            (void)xar_shrink(handle, static_cast<int32_t>(target - count));
        }
    }
    return xar_alloc_or_append(handle, n, elem_size, growth, data);
}
