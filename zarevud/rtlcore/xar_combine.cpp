// This module implements the array functions built on the manager's table
// entries, so that they work under either implementation: concatenation
// and the create-or-grow forms.
#include <cstring>

#include "zarevud/rtlcore/internal/memmgr_impl.h"
#include "zarevud/rtlcore/internal/xar_impl.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// The element-size check of the create-or-grow forms; fatal only in run
// mode, otherwise the array is used as it is.
void check_elem_size(void* array, int32_t elem_size, const char* name)
{
    const int32_t stored = xar_header_of(array)->elem_size;
    if (stored == elem_size)
        return;
    memmgr_message(name, "inconsistent size: old (%d) != request (%d) - SERIOUS ERROR.", stored, elem_size);
    if (memmgr_run_mode_on())
        memmgr_fatal(name, "inconsistent size");
}

} // namespace

void xar_concat(void* dst_handle, const void* src_array)
{
    // The plain-heap manager's empty value has no elements to append.
    if (src_array == nullptr || xar_load(&src_array) == nullptr)
        return;
    void* dst = xar_load(dst_handle);
    if (dst == nullptr) {
        xar_cpy(&src_array, dst_handle);
        return;
    }
    const int32_t n = xar_count(&src_array);
    if (xar_count_or_invalid(dst_handle) < 0) {
        xar_count(dst_handle); // reports the invalid header
        return;
    }
    const int32_t dst_size = xar_header_of(dst)->elem_size;
    const int32_t src_size = xar_header_of(const_cast<void*>(src_array))->elem_size;
    if (dst_size != src_size) {
        memmgr_message("xar_concat", "different object size numbers %d - %d !!!", dst_size, src_size);
        memmgr_fatal("xar_concat", "different object size numbers");
        return;
    }
    if (n == 0)
        return;
    if (src_array == dst) {
        // Appending an array to itself: the elements are copied before the
        // array can move.
        void* first = xar_extend(dst_handle, n);
        if (first != nullptr)
            std::memcpy(first, xar_load(dst_handle), static_cast<size_t>(n) * dst_size);
        return;
    }
    xar_append(dst_handle, n, src_array);
}

void* xar_alloc_or_append(void* handle, int32_t n, int32_t elem_size, int32_t growth, const void* data)
{
    void* array = xar_load(handle);
    if (array == nullptr) {
        array = xar_alloc(0, elem_size, growth);
        if (array == nullptr)
            return nullptr;
        xar_store(handle, array);
    } else {
        check_elem_size(array, elem_size, "xar_alloc_or_append");
    }
    return xar_append(handle, n, data);
}

void* xar_alloc_or_extend(void* handle, int32_t n, int32_t elem_size, int32_t growth)
{
    void* array = xar_load(handle);
    if (array == nullptr) {
        array = xar_alloc(n, elem_size, growth);
        xar_store(handle, array);
        return array;
    }
    check_elem_size(array, elem_size, "xar_alloc_or_extend");
    return xar_extend(handle, n);
}

void xar_alloc_or_resize(void* handle, int32_t n, int32_t elem_size, int32_t growth)
{
    void* array = xar_load(handle);
    if (array == nullptr) {
        xar_store(handle, xar_alloc(n, elem_size, growth));
        return;
    }
    check_elem_size(array, elem_size, "xar_alloc_or_resize");
    xar_resize(handle, n);
}
