// This module implements the plain-heap manager's growable arrays. An array
// keeps the common 8-byte header with growth code 0 and a block of exactly
// its header and elements, so every growth moves it to a fresh block. An
// empty array without storage is the value element size * 16 + 1; it needs
// no block and is never freed. Operations that behave as under the pool
// manager once a real array exists share its code.
#include <cstring>

#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/internal/memmgr_impl.h"
#include "zarevud/rtlcore/internal/memmgr_plain.h"
#include "zarevud/rtlcore/pvtheap.h"
#include "zarevud/rtlcore/internal/xar_impl.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Keeps a growable array in one heap block, a header followed by the elements, and reaches it
// through a handle: the address of the pointer to the first element, read and written bytewise
// since its type varies. Operations load that pointer, tell NULL, the empty value and a real array
// apart, and pass a real one through xar_checked before using its header. An empty value first
// grows through realise and make_array, a real array through grow. Either may store a new address
// in the handle, so element pointers must be fetched again after growth. Insertion builds on
// append and grow, replication on insertion.
void* raw_load(const void* handle)
{
    void* array;
    std::memcpy(&array, handle, sizeof array);
    return array;
}

// Undoes empty_value: for elements of 12 bytes the value is 12 * 16 + 1 = 193, and 193 >> 4 is 12
// again. Only meaningful for an empty value, not for a real address.
int32_t empty_elem_size(const void* array)
{
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(array) >> 4);
}

// The low four bits are always 1. A real array starts 8 bytes into a 16-byte-aligned block, so its
// low four bits are 8 and the two cannot be confused.
void* empty_value(int32_t elem_size)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(elem_size) * 16 + 1);
}

// The 64-bit index keeps the byte offset from overflowing where a 32-bit product would.
char* elem(void* array, const xar_header* header, int64_t index)
{
    return static_cast<char*>(array) + index * header->elem_size;
}

// The array a handle names where a real array or the empty value is
// required: NULL ends the process under the operation's name.
void* required(const void* handle, const char* name)
{
    void* array = handle != nullptr ? raw_load(handle) : nullptr;
    if (array == nullptr)
        memmgr_fail(name, "invalid xar");
    return array;
}

// The header keeps the element size in 16 bits, so 65535 is the largest. Refusing 0 also protects
// the divisions by the element size further down.
bool valid_elem_size(int32_t elem_size)
{
    return elem_size > 0 && elem_size <= UINT16_MAX;
}

// A zero-filled array of count > 0 elements in a block of exactly its size.
void* make_array(int32_t count, int32_t elem_size)
{
    // Dividing the limit avoids a product that could overflow. It keeps the element bytes within
    // XAR_CHUNK_BYTES, with the header not counted.
    if (count > XAR_CHUNK_BYTES / elem_size) {
        memmgr_fail("xar_alloc", "too big array");
        return nullptr;
    }
    // 10 elements of 12 bytes take 120 + 8 = 128 bytes.
    const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(elem_size) + sizeof(xar_header);
    auto* header = static_cast<xar_header*>(btk_pvt_alloc(bytes));
    if (header == nullptr) {
        memmgr_short_report("xar_alloc", "out of memory");
        memmgr_error_break();
        return nullptr;
    }
    std::memset(header, 0, bytes);
    *header = xar_header{.count = count, .mark = XAR_MARK, .growth = 0, .elem_size = static_cast<uint16_t>(elem_size)};
    // Callers hold the address just past the header; the header is found again by stepping back
    // from it.
    return header + 1;
}

// Element capacity of a real array's block.
int64_t capacity_of(const xar_header* header)
{
    // Derived from the block's real size, not from a stored field: a block of 188 bytes with
    // 12-byte elements holds (188 - 8) / 12 = 15.
    return static_cast<int64_t>(btk_pvt_heap_size(header) - sizeof(xar_header)) / header->elem_size;
}

// Grows a real array by n > 0 elements (zeroed); the first new element.
void* grow(void* handle, void* array, int32_t n)
{
    xar_header* header = xar_checked(array, "xar_extend");
    if (header == nullptr)
        return nullptr;
    // Added in 64 bits, so a sum beyond INT32_MAX is seen by the test below instead of wrapping.
    const int64_t old_count = header->count;
    const int64_t new_count = old_count + n;
    if (new_count > INT32_MAX) {
        memmgr_short_report("xar_extend", "too large");
        memmgr_error_break();
        return nullptr;
    }
    // When the block already has room, only the count changes and the array keeps its address.
    if (new_count <= capacity_of(header)) {
        header->count = static_cast<int32_t>(new_count);
        return elem(array, header, old_count);
    }
    const int64_t size = header->elem_size;
    // The old block and the handle are untouched until this succeeds, so a failure leaves the
    // array as it was.
    auto* moved = static_cast<xar_header*>(btk_pvt_alloc(static_cast<size_t>(new_count * size) + sizeof(xar_header)));
    if (moved == nullptr) {
        memmgr_short_report("xar_append", "out of memory");
        memmgr_error_break();
        return nullptr;
    }
    // The header is copied along, which carries over the mark and element size. Growing 10
    // elements of 12 bytes by 5 allocates 188 bytes, copies 8 + 120, zeroes the last 60 and
    // returns the address 120 bytes past the new start.
    std::memcpy(moved, header, sizeof(xar_header) + static_cast<size_t>(old_count * size));
    std::memset(reinterpret_cast<char*>(moved + 1) + old_count * size, 0, static_cast<size_t>(n * size));
    btk_pvt_free(header);
    moved->count = static_cast<int32_t>(new_count);
    moved->growth = 0;
    xar_store(handle, moved + 1);
    return elem(moved + 1, moved, old_count);
}

// Makes the empty value of a handle a real array of n > 0 elements.
void* realise(void* handle, void* empty, int32_t n)
{
    void* array = make_array(n, empty_elem_size(empty));
    if (array != nullptr)
        xar_store(handle, array);
    return array;
}

} // namespace

// ---- Creation and release ----------------------------------------------------------------

void* plainmgr_xar_alloc(int32_t count, int32_t elem_size, int32_t)
{
    if (count < 0 || !valid_elem_size(elem_size)) {
        memmgr_fail("xar_alloc", "invalid request");
        return nullptr;
    }
    // The empty value keeps the element size for the first growth. The growth argument is ignored.
    return count == 0 ? empty_value(elem_size) : make_array(count, elem_size);
}

void* plainmgr_xar_alloc_clump(memmgr_clump*, int32_t count, int32_t elem_size, int32_t growth)
{
    return plainmgr_xar_alloc(count, elem_size, growth);
}

void plainmgr_xar_free(void* handle)
{
    void* array = handle != nullptr ? raw_load(handle) : nullptr;
    if (array == nullptr)
        return;
    // The empty value owns no block, so it is only replaced by NULL. After a free the handle holds
    // NULL, which makes a second call do nothing.
    if (!xar_is_empty_value(array)) {
        xar_header* header = xar_checked(array, "xar_free");
        if (header == nullptr)
            return;
        btk_pvt_free(header);
    }
    xar_store(handle, nullptr);
}

// NULL and the empty value are copied as they are, since neither has a block. What dst_handle held
// before is not freed here. When a copy fails, dst_handle is not written.
void* plainmgr_xar_cpy(const void* src_handle, void* dst_handle)
{
    void* array = src_handle != nullptr ? raw_load(src_handle) : nullptr;
    void* copy = array;
    if (array != nullptr && !xar_is_empty_value(array)) {
        const xar_header* header = xar_checked(array, "xar_cpy");
        if (header == nullptr)
            return nullptr;
        // Sized by the count, so room beyond the last element is not carried into the copy.
        const size_t bytes = sizeof(xar_header) + static_cast<size_t>(header->count) * header->elem_size;
        auto* target = static_cast<xar_header*>(btk_pvt_alloc(bytes));
        if (target == nullptr) {
            memmgr_short_report("xar_cpy", "out of memory");
            memmgr_error_break();
            return nullptr;
        }
        std::memcpy(target, header, bytes);
        copy = target + 1;
    }
    if (dst_handle != nullptr)
        xar_store(dst_handle, copy);
    return copy;
}

// ---- Queries -----------------------------------------------------------------------------

int32_t plainmgr_xar_count(const void* handle)
{
    // The handle itself must not be NULL; an array pointer of NULL counts as 0 elements.
    void* array = raw_load(handle);
    if (array == nullptr || xar_is_empty_value(array))
        return 0;
    const xar_header* header = xar_checked(array, "xar_count");
    return header != nullptr ? header->count : 0;
}

void plainmgr_xar_params(const void* handle, int32_t* elem_size, int32_t* growth, int32_t* count,
                         int32_t* chunk_capacity)
{
    void* array = required(handle, "xar_params");
    if (array == nullptr)
        return;
    int32_t size = 0;
    int32_t elements = 0;
    if (xar_is_empty_value(array)) {
        size = empty_elem_size(array);
    } else {
        const xar_header* header = xar_checked(array, "xar_params");
        if (header == nullptr)
            return;
        size = header->elem_size;
        elements = header->count;
    }
    if (elem_size != nullptr)
        *elem_size = size;
    // Reads 1 for every array, although the header stores growth code 0.
    if (growth != nullptr)
        *growth = 1;
    if (count != nullptr)
        *count = elements;
    if (chunk_capacity != nullptr)
        *chunk_capacity = poolmgr_har_chunk_capacity(size);
}

// The result is a number of elements, not bytes, and is never taken from the count.
int32_t plainmgr_xar_reserved_size(const void* handle)
{
    void* array = raw_load(handle);
    if (array == nullptr || xar_is_empty_value(array))
        return 0;
    const xar_header* header = xar_checked(array, "xar_reserved_size");
    return header != nullptr ? static_cast<int32_t>(capacity_of(header)) : 0;
}

// Reserves nothing and only answers: 1 for a NULL handle or array, 0 for an empty value or a real
// array.
int32_t plainmgr_xar_reserve_dirty(const void* handle)
{
    return handle == nullptr || raw_load(handle) == nullptr ? 1 : 0;
}

// ---- Growth and shrinking ----------------------------------------------------------------

void* plainmgr_xar_extend(void* handle, int32_t n)
{
    void* array = required(handle, "xar_extend");
    if (array == nullptr)
        return nullptr;
    if (n < 0) {
        memmgr_fail("xar_extend", "invalid request");
        return nullptr;
    }
    // Nothing is added and NULL is returned, so a caller that may pass 0 cannot read NULL as a
    // failure.
    if (n == 0)
        return nullptr;
    if (xar_is_empty_value(array))
        return realise(handle, array, n);
    return grow(handle, array, n);
}

void* plainmgr_xar_append(void* handle, int32_t n, const void* data)
{
    // Adding nothing asks for the last element instead, and does so before the handle is checked
    // here.
    if (n == 0)
        return poolmgr_xar_last(handle);
    void* array = required(handle, "xar_append");
    if (array == nullptr)
        return nullptr;
    if (n < 0) {
        memmgr_fail("xar_append", "invalid request");
        return nullptr;
    }
    // Without data the new elements are simply those that extend provides.
    if (data == nullptr)
        return plainmgr_xar_extend(handle, n);
    if (xar_is_empty_value(array)) {
        void* first = realise(handle, array, n);
        if (first != nullptr)
            std::memcpy(first, data, static_cast<size_t>(n) * static_cast<size_t>(empty_elem_size(array)));
        return first;
    }
    const xar_header* header = xar_checked(array, "xar_append");
    if (header == nullptr)
        return nullptr;
    // Every growth moves the block: data of the array itself is copied first.
    const int64_t bytes = int64_t{n} * header->elem_size;
    // For 10 elements of 4 bytes, data pointing at element 3 lies in the 40 bytes in use. Growth
    // could free that block before the copy, so the bytes go to scratch storage first.
    if (xar_ranges_overlap(data, bytes, array, int64_t{header->count} * header->elem_size)) {
        xar_scratch copy(data, static_cast<size_t>(bytes));
        // Leaves before the array has changed.
        if (copy.data() == nullptr)
            return nullptr;
        void* first = plainmgr_xar_extend(handle, n);
        if (first != nullptr)
            std::memcpy(first, copy.data(), static_cast<size_t>(bytes));
        return first;
    }
    void* first = plainmgr_xar_extend(handle, n);
    if (first != nullptr)
        std::memcpy(first, data, static_cast<size_t>(bytes));
    return first;
}

void* plainmgr_xar_shrink(void* handle, int32_t n)
{
    void* array = required(handle, "xar_shrink");
    if (array == nullptr)
        return nullptr;
    // Only a shrink by 0 fits an array without elements, and it gives NULL without a report.
    if (xar_is_empty_value(array)) {
        if (n != 0)
            memmgr_fail("xar_shrink", "invalid request");
        return nullptr;
    }
    return poolmgr_xar_shrink(handle, n);
}

void plainmgr_xar_resize(void* handle, int32_t n)
{
    void* array = required(handle, "xar_resize");
    if (array == nullptr)
        return;
    if (n < 0) {
        memmgr_fail("xar_resize", "invalid request");
        return;
    }
    // Neither n nor the count is negative here, so the differences below cannot overflow. An equal
    // count changes nothing.
    const int32_t count = plainmgr_xar_count(handle);
    if (n > count)
        plainmgr_xar_extend(handle, n - count);
    else if (n < count)
        plainmgr_xar_shrink(handle, count - n);
}

int32_t plainmgr_xar_resize_w_check(void* handle, int32_t n)
{
    void* array = required(handle, "xar_resize_w_check");
    if (array == nullptr)
        return XAR_E_OVERFLOW;
    int32_t size = 0;
    if (xar_is_empty_value(array)) {
        size = empty_elem_size(array);
    } else {
        const xar_header* header = xar_checked(array, "xar_resize_w_check");
        if (header == nullptr)
            return XAR_E_OVERFLOW;
        size = header->elem_size;
    }
    // The same limit as in make_array, so a count too large for an empty value gives a result code
    // here instead of the fatal report there.
    if (n > XAR_CHUNK_BYTES / size)
        return XAR_E_OVERFLOW;
    plainmgr_xar_resize(handle, n);
    return 0;
}

// ---- Insertion and removal ---------------------------------------------------------------

void* plainmgr_xar_insert(void* handle, int32_t index, int32_t n, const void* data)
{
    void* array = required(handle, "xar_insert");
    if (array == nullptr)
        return nullptr;
    if (xar_is_empty_value(array)) {
        // An array without elements has no position but 0.
        if (index != 0) {
            memmgr_fail("xar_insert", "zero insert non-zero");
            return nullptr;
        }
        // For n of 0 a NULL from append is no failure, hence the second test. The inserted
        // elements begin at index 0, so the array's own address is the result.
        if (plainmgr_xar_append(handle, n, data) == nullptr && n != 0)
            return nullptr;
        return raw_load(handle);
    }
    const xar_header* header = xar_checked(array, "xar_insert");
    if (header == nullptr)
        return nullptr;
    // Both values are taken out of the header now, because grow may free the block it sits in.
    int32_t count = header->count;
    const int32_t size = header->elem_size;
    const auto start = reinterpret_cast<uintptr_t>(array);
    const auto at = reinterpret_cast<uintptr_t>(data);
    // Unlike append, insert refuses data that starts inside the array. With the start at 0x1008
    // and 10 elements of 12 bytes, addresses from 0x1008 up to 0x107F are refused and 0x1080
    // passes.
    if (data != nullptr && at >= start && at < start + static_cast<uint64_t>(count) * size) {
        memmgr_fail("xar_insert", "xarray may be relocated.");
        return nullptr;
    }
    // An index equal to the count is allowed and inserts at the end.
    if (index < 0 || index > count || n < 0) {
        memmgr_fail("arr_insert", "wrong call.");
        return nullptr;
    }
    if (n == 0)
        return static_cast<char*>(array) + int64_t{index} * size;
    if (grow(handle, array, n) == nullptr)
        return nullptr;
    // The array is loaded again because grow may have moved it. The local count still has the
    // value from before the growth, while the header already holds the new one.
    return arr_insert(raw_load(handle), size, &count, index, n, data);
}

void* plainmgr_xar_remove(void* handle, int32_t index, int32_t n, void* out)
{
    void* array = required(handle, "xar_remove");
    if (array == nullptr)
        return nullptr;
    if (xar_is_empty_value(array)) {
        // Only an empty removal at index 0 is accepted where there are no elements.
        if (index != 0 || n != 0)
            memmgr_fail("xar_remove", "fake addr");
        return nullptr;
    }
    return poolmgr_xar_remove(handle, index, n, out);
}

void* plainmgr_xar_replicate(void* handle, int32_t from, int32_t to)
{
    void* array = required(handle, "xar_replicate");
    if (array == nullptr)
        return nullptr;
    if (xar_is_empty_value(array)) {
        memmgr_fail("xar_replicate", "fake addr");
        return nullptr;
    }
    const xar_header* header = xar_checked(array, "xar_replicate");
    if (header == nullptr)
        return nullptr;
    // from must name an existing element, while to may equal the count, which puts the copy at the
    // end.
    if (from < 0 || from >= header->count || to < 0 || to > header->count) {
        memmgr_fail("xar_replicate", "invalid request");
        return nullptr;
    }
    // The element is copied out because insert refuses data from inside the array. Replicating
    // index 2 to 0 turns a, b, c into c, a, b, c.
    xar_scratch copy(elem(array, header, from), header->elem_size);
    if (copy.data() == nullptr)
        return nullptr;
    return plainmgr_xar_insert(handle, to, 1, copy.data());
}

// ---- Scratch arrays ----------------------------------------------------------------------

void* plainmgr_xar_growth_begin(int32_t elem_size)
{
    if (!valid_elem_size(elem_size)) {
        memmgr_fail("xar_alloc", "invalid request");
        return nullptr;
    }
    return empty_value(elem_size);
}

void* plainmgr_xar_growth_begin_in(memmgr_clump*, int32_t elem_size)
{
    return plainmgr_xar_growth_begin(elem_size);
}

void* plainmgr_gxar_begin(void* handle, void* copy_handle)
{
    if (handle == nullptr)
        return nullptr;
    if (copy_handle != nullptr) {
        // Hands over the pointer without copying elements. The first handle is not cleared here,
        // so both name the same array afterwards and only one of them may free it.
        xar_store(copy_handle, raw_load(handle));
        return nullptr;
    }
    // With no second handle the array is freed and the handle reset. NULL is the result on each
    // path.
    plainmgr_xar_free(handle);
    return nullptr;
}
