// This module implements scratch arrays: empty arrays handed out per clump
// and given back to the clump's recycled list, so that a thread building
// temporary arrays again and again keeps their capacity.
#include <cstring>

#include "zarevud/rtlcore/internal/memmgr_impl.h"
#include "zarevud/rtlcore/internal/xar_impl.h"
#include "zarevud/rtlcore/xar.h"

void* poolmgr_xar_growth_begin_in(memmgr_clump* clump, int32_t elem_size)
{
    if (clump == nullptr) {
        memmgr_fail("memmgr_xar_growth_begin", "invalid request");
        return nullptr;
    }
    if (elem_size <= 0 || elem_size > UINT16_MAX) {
        memmgr_fail("xar_alloc", "invalid request");
        return nullptr;
    }
    // The default clump is skipped because poolmgr_gxar_begin frees its arrays instead of listing
    // them. Elsewhere the array given back last is handed out first.
    if (clump != poolmgr_default_clump() && poolmgr_xar_count(&clump->recycled) > 0) {
        void* array;
        std::memcpy(&array, poolmgr_xar_last(&clump->recycled), sizeof array);
        poolmgr_xar_shrink(&clump->recycled, 1);
        xar_header* header = xar_header_of(array);
        // Clears the previous user's elements while the header still holds the old count and size:
        // 3 elements of 8 bytes clear 24 bytes. Resetting the header first would make this length
        // zero and leave old data in the reserve.
        std::memset(array, 0, static_cast<size_t>(header->count) * header->elem_size);
        header->count = 0;
        // Only the element size is replaced; the growth code stays as the previous user had it.
        header->elem_size = static_cast<uint16_t>(elem_size);
        return array;
    }
    return poolmgr_xar_alloc_clump(clump, 0, elem_size, 16);
}

void* poolmgr_xar_growth_begin(int32_t elem_size)
{
    return poolmgr_xar_growth_begin_in(poolmgr_current_clump(), elem_size);
}

void* poolmgr_gxar_begin(void* handle, void* copy_handle)
{
    // The copy must come first, since the array is freed or listed for reuse below.
    if (copy_handle != nullptr)
        poolmgr_xar_cpy(handle, copy_handle);
    void* array = xar_load(handle);
    if (array == nullptr)
        return nullptr;
    xar_header* header = xar_checked(array, "gxar_begin");
    if (header == nullptr)
        return nullptr;
    memmgr_clump* clump = poolmgr_getmem_clump_of(header);
    if (clump == nullptr || clump == poolmgr_default_clump()) {
        poolmgr_freemem(header);
        return nullptr;
    }
    // The list is created on first use and holds element-0 pointers, not header pointers.
    if (clump->recycled == nullptr)
        clump->recycled = poolmgr_xar_alloc_clump(clump, 0, sizeof(void*), 1);
    void* entry = clump->recycled != nullptr ? poolmgr_xar_append(&clump->recycled, 1, &array) : nullptr;
    // Without a list entry nothing would own the array, so it is freed and NULL returned.
    if (entry == nullptr)
        poolmgr_freemem(header);
    return entry;
}
