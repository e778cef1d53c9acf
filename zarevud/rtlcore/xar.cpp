// This module implements the growable arrays of the pool manager: the
// header checks, growth by growth code, and the operations built on
// extending and shrinking. Blocks come from the pool manager directly.
#include "zarevud/rtlcore/xar.h"

#include <cstring>

#include "zarevud/rtlcore/internal/memmgr_impl.h"
#include "zarevud/rtlcore/internal/xar_impl.h"

namespace {

// Manages arrays whose header lies directly before the first element, in one pool block.
// Operations on an existing array take a handle, the address of the variable holding the array
// pointer, because growing may move the block and must then update that variable. Extending is the
// core: it uses the block's reserve when it can and otherwise reallocates with a step derived from
// the growth code. Append and insert extend first and then fill the new room, while remove closes
// the gap and then shrinks. Pointers to elements must be fetched again after any call that can
// grow the array.
constexpr int64_t TOO_LARGE_BYTES = 4095992;
// 1073741824 elements, well inside the range of the 32-bit count in the header.
constexpr int64_t TOO_LARGE_COUNT = int64_t{1} << 30;

// Makes no range check: index may equal the count, which gives the address just behind the last
// element. The 64-bit index keeps the product from overflowing 32 bits.
char* elem(void* array, const xar_header* header, int64_t index)
{
    return static_cast<char*>(array) + index * header->elem_size;
}

// Capacity in bytes: the block's usable size without the header.
int64_t capacity_bytes(const xar_header* header)
{
    // Both sizes are made signed first, so a block smaller than the header would give a negative
    // capacity instead of a huge one. The result need not be a multiple of the element size.
    return static_cast<int64_t>(poolmgr_getmem_size(header)) - static_cast<int64_t>(sizeof(xar_header));
}

} // namespace

// ---- Shared with the scratch and segmented arrays ------------------------

void* xar_load(const void* handle)
{
    void* array;
    // Copying the bytes lets the handle be the address of a pointer to any element type without
    // breaking the aliasing rules.
    std::memcpy(&array, handle, sizeof array);
    // The plain-heap manager's empty value carries no storage.
    if ((reinterpret_cast<uintptr_t>(array) & 15) == 1)
        return nullptr;
    return array;
}

void xar_store(void* handle, void* array)
{
    std::memcpy(handle, &array, sizeof array);
}

// Reads the header at once, so array must not be null; callers test that first. On a bad header it
// reports under the caller's operation name and returns null, and the caller must then leave the
// array alone.
xar_header* xar_checked(void* array, const char* name)
{
    xar_header* header = xar_header_of(array);
    // The plain-heap manager's arrays never grow by code: any other code
    // is damage there, reported under the header reader's name.
    if (memmgr_plain_active()) {
        if (header->mark != XAR_MARK || header->growth != 0) {
            memmgr_fail("xar_user_data_get", "invalid xar");
            return nullptr;
        }
        return header;
    }
    if (header->mark != XAR_MARK) {
        memmgr_fail(name, "invalid xar");
        return nullptr;
    }
    return header;
}

// Small data is copied into the object itself, larger data into a heap block. If that allocation
// fails, data() is null and nothing is copied, so callers must test it before use.
xar_scratch::xar_scratch(const void* data, size_t size)
{
    if (size <= sizeof m_local) {
        m_copy = m_local;
    } else {
        m_heap = getmem(size);
        m_copy = m_heap;
    }
    if (m_copy != nullptr)
        std::memcpy(m_copy, data, size);
}

xar_scratch::~xar_scratch()
{
    freemem(m_heap);
}

bool xar_ranges_overlap(const void* a, int64_t a_size, const void* b, int64_t b_size)
{
    const auto a0 = reinterpret_cast<uintptr_t>(a);
    const auto b0 = reinterpret_cast<uintptr_t>(b);
    // Both ranges are half-open, so ranges that merely touch do not overlap: 8 bytes at 100 and 8
    // bytes at 108 give 108 < 108, which is false. Integers are compared because ordering pointers
    // into unrelated blocks is not defined.
    return a0 < b0 + static_cast<uint64_t>(b_size) && b0 < a0 + static_cast<uint64_t>(a_size);
}

// ---- Creation and release ---------------------------------------------------

void* poolmgr_xar_alloc_clump(memmgr_clump* clump, int32_t count, int32_t elem_size, int32_t growth)
{
    // An empty array without a growth code is represented by null and is no error. Such an array
    // cannot be extended later, since extending needs a header to read the element size from.
    if (count == 0 && growth == 0)
        return nullptr;
    // The element size has to fit the 16-bit header field.
    if (count < 0 || elem_size <= 0 || elem_size > UINT16_MAX || growth <= 0) {
        memmgr_fail("xar_alloc", "invalid request");
        return nullptr;
    }
    // An empty array still gets room for one element, so its first single-element extend needs no
    // reallocation.
    const int64_t room = count == 0 ? 1 : count;
    if (static_cast<int64_t>(count) * elem_size + 8 > 4096000 && count > TOO_LARGE_COUNT) {
        memmgr_fail("xar_alloc", "too large");
        return nullptr;
    }
    const size_t bytes = static_cast<size_t>(room * elem_size) + sizeof(xar_header);
    auto* header = static_cast<xar_header*>(poolmgr_memmgr_getmem(clump, bytes));
    if (header == nullptr) {
        memmgr_short_report("xar_alloc", "out of memory");
        memmgr_error_break();
        return nullptr;
    }
    header->count = count;
    header->mark = XAR_MARK;
    // Codes below 128 are a step in elements and codes from 128 are a shift, as decoded in
    // poolmgr_xar_extend_capped. Codes 128 to 137 are kept, giving shifts of 0 to 9; anything
    // higher is replaced by a step of 120 elements.
    header->growth = static_cast<uint8_t>(growth >= 138 ? 120 : growth);
    header->elem_size = static_cast<uint16_t>(elem_size);
    return header + 1;
}

void* poolmgr_xar_alloc(int32_t count, int32_t elem_size, int32_t growth)
{
    return poolmgr_xar_alloc_clump(nullptr, count, elem_size, growth);
}

void poolmgr_xar_free(void* handle)
{
    void* array = xar_load(handle);
    if (array == nullptr)
        return;
    xar_header* header = xar_checked(array, "xar_free");
    if (header == nullptr)
        return;
    // The block starts at the header, so the header's address is released, not the array's.
    // Clearing the handle makes a second call a no-op; with a damaged header neither step happens.
    poolmgr_freemem(header);
    xar_store(handle, nullptr);
}

void* poolmgr_xar_cpy(const void* src_handle, void* dst_handle)
{
    void* array = src_handle != nullptr ? xar_load(src_handle) : nullptr;
    void* copy = nullptr;
    if (array != nullptr) {
        const xar_header* header = xar_checked(array, "xar_cpy");
        if (header == nullptr)
            return nullptr;
        // The copy goes into the same clump as the source, or falls back to a null clump, as
        // poolmgr_xar_alloc uses, when that one is no longer usable.
        memmgr_clump* clump = poolmgr_getmem_clump_of(header);
        if (clump != nullptr && !memmgr_clump_usable(clump))
            clump = nullptr;
        const int64_t used = static_cast<int64_t>(header->count) * header->elem_size;
        const int64_t room = header->count == 0 ? header->elem_size : used;
        auto* target = static_cast<xar_header*>(
            poolmgr_memmgr_getmem(clump, static_cast<size_t>(room) + sizeof(xar_header)));
        if (target == nullptr)
            return nullptr;
        // Copying the header along carries over count, element size and growth code. The reserve
        // of the source is not copied, and the new block is requested for the used elements alone.
        std::memcpy(target, header, sizeof(xar_header) + static_cast<size_t>(used));
        copy = target + 1;
    }
    // A null source stores null here and returns null. The failure paths above return null too,
    // but leave the destination handle as it was.
    if (dst_handle != nullptr)
        xar_store(dst_handle, copy);
    return copy;
}

// ---- Queries -------------------------------------------------------------------

int32_t poolmgr_xar_count(const void* handle)
{
    void* array = xar_load(handle);
    if (array == nullptr)
        return 0;
    const xar_header* header = xar_checked(array, "xar_count");
    return header != nullptr ? header->count : 0;
}

int32_t poolmgr_xar_count_or_invalid(const void* handle)
{
    void* array = xar_load(handle);
    if (array == nullptr)
        return 0;
    // Reads the mark directly instead of through xar_checked, so a damaged header gives -1 without
    // a report.
    const xar_header* header = xar_header_of(array);
    return header->mark == XAR_MARK ? header->count : -1;
}

void poolmgr_xar_params(const void* handle, int32_t* elem_size, int32_t* growth, int32_t* count,
                        int32_t* chunk_capacity)
{
    void* array = xar_load(handle);
    // Without a valid header the element size, growth and count are given as 0, and the chunk
    // capacity is asked for with size 0.
    const xar_header* header = array != nullptr ? xar_checked(array, "xar_params") : nullptr;
    const int32_t size = header != nullptr ? header->elem_size : 0;
    if (elem_size != nullptr)
        *elem_size = size;
    if (growth != nullptr)
        *growth = header != nullptr ? header->growth : 0;
    if (count != nullptr)
        *count = header != nullptr ? header->count : 0;
    if (chunk_capacity != nullptr)
        *chunk_capacity = poolmgr_har_chunk_capacity(size);
}

int32_t poolmgr_xar_reserved_size(const void* handle)
{
    void* array = xar_load(handle);
    if (array == nullptr)
        return 0;
    const xar_header* header = xar_checked(array, "xar_reserved_size");
    if (header == nullptr)
        return 0;
    // Counts the elements the block can hold in total, used ones included, rounded down: 100 bytes
    // with 12-byte elements give 8.
    return static_cast<int32_t>(capacity_bytes(header) / header->elem_size);
}

void* poolmgr_xar_last(const void* handle)
{
    void* array = xar_load(handle);
    if (array == nullptr)
        return nullptr;
    const xar_header* header = xar_checked(array, "xar_last");
    if (header == nullptr || header->count == 0)
        return nullptr;
    return elem(array, header, header->count - 1);
}

// Returns 0 only when every byte behind the used elements is zero. Anything that cannot be
// checked, such as a null handle, an empty array or a bad mark, counts as dirty, and no report is
// made.
int32_t poolmgr_xar_reserve_dirty(const void* handle)
{
    if (handle == nullptr)
        return 1;
    void* array = xar_load(handle);
    if (array == nullptr)
        return 1;
    const xar_header* header = xar_header_of(array);
    if (header->mark != XAR_MARK)
        return 1;
    const int64_t used = static_cast<int64_t>(header->count) * header->elem_size;
    const int64_t capacity = capacity_bytes(header);
    if (capacity < used)
        return 1;
    const auto* reserve = static_cast<const unsigned char*>(array);
    for (int64_t i = used; i < capacity; ++i) {
        if (reserve[i] != 0)
            return 1;
    }
    return 0;
}

// ---- Growth ----------------------------------------------------------------------

void* poolmgr_xar_extend_capped(void* handle, int32_t n, int64_t max_bytes)
{
    // The order matters: a negative n is reported even for a null array, while n == 0 returns null
    // silently before the array is looked at.
    if (n < 0) {
        memmgr_fail("xar_extend", "invalid request");
        return nullptr;
    }
    if (n == 0)
        return nullptr;
    void* array = xar_load(handle);
    if (array == nullptr) {
        memmgr_fail("xar_extend", "invalid xar");
        return nullptr;
    }
    xar_header* header = xar_checked(array, "xar_extend");
    if (header == nullptr)
        return nullptr;
    const int64_t size = header->elem_size;
    const int64_t old_count = header->count;
    const int64_t new_count = old_count + n;
    const int64_t needed = new_count * size;
    // Elements take at least one byte, so a count above the limit exceeds the byte limit as well.
    // A count that passes therefore fits the 32-bit header field it is cast to below.
    if (needed > TOO_LARGE_BYTES && new_count > TOO_LARGE_COUNT) {
        memmgr_short_report("xar_extend", "too large");
        memmgr_error_break();
        return nullptr;
    }
    const int64_t capacity = capacity_bytes(header);
    // The reserve suffices, so the block stays in place and the growth code does not advance.
    if (needed <= capacity) {
        header->count = static_cast<int32_t>(new_count);
        return elem(array, header, old_count);
    }
    int64_t grown;
    int32_t growth = header->growth;
    // From 128 on, growth is a fraction of the capacity: code 131 shifts by 3, so 800 bytes grow
    // to 900.
    if (growth >= 128) {
        grown = capacity + (capacity >> (growth - 128));
    } else {
        // Below 128 the code is a step in elements that rises by about an eighth each time. With
        // code 16, 4-byte elements and 64 bytes in use, one more element gives 64 + 16 * 4 = 128
        // bytes and code 19. A code that reaches 128, as 113 does (113 + 14 + 1), switches to 131.
        grown = capacity + growth * size;
        growth = growth + growth / 8 + 1;
        if (growth >= 128)
            growth = 131;
    }
    // Rounding down to whole elements cannot fall below needed, which is itself a multiple of
    // size: 100 bytes with 12-byte elements become 96.
    int64_t target = needed < grown ? grown - grown % size : needed;
    // The cap limits the spare room, not the request: if needed alone exceeds max_bytes, exactly
    // needed is allocated. Zero means no cap.
    if (max_bytes > 0 && target > max_bytes)
        target = needed > max_bytes ? needed : max_bytes - max_bytes % size;
    auto* moved =
        static_cast<xar_header*>(poolmgr_relocmem(header, static_cast<size_t>(target) + sizeof(xar_header)));
    if (moved == nullptr) {
        memmgr_short_report("xar_extend", "out of memory");
        memmgr_error_break();
        return nullptr;
    }
    // From here on the header must be reached through moved, as the old address may be gone.
    // Count, growth code and handle change only after the reallocation has succeeded.
    moved->count = static_cast<int32_t>(new_count);
    moved->growth = static_cast<uint8_t>(growth);
    xar_store(handle, moved + 1);
    return elem(moved + 1, moved, old_count);
}

void* poolmgr_xar_extend(void* handle, int32_t n)
{
    return poolmgr_xar_extend_capped(handle, n, 0);
}

void* poolmgr_xar_append(void* handle, int32_t n, const void* data)
{
    if (n == 0)
        return poolmgr_xar_last(handle);
    void* array = xar_load(handle);
    // Without data the new elements are added but not filled. A null array or a negative n is
    // passed on as well, so that extending makes the report.
    if (data == nullptr || array == nullptr || n < 0)
        return poolmgr_xar_extend(handle, n);
    xar_header* header = xar_checked(array, "xar_append");
    if (header == nullptr)
        return nullptr;
    const int64_t bytes = static_cast<int64_t>(n) * header->elem_size;
    // Looks at the first byte of data against the used elements. It leads to a message alone, and
    // the append still goes ahead.
    if (xar_ranges_overlap(data, 1, array, static_cast<int64_t>(header->count) * header->elem_size))
        memmgr_message("xar_append", "don't ask for trouble, use xar_replicate");
    // Data inside the block would move with it: append from a copy.
    if (xar_ranges_overlap(data, bytes, array, capacity_bytes(header))) {
        // The copy has to be taken before the extend, because data may point into the block that
        // is about to move.
        xar_scratch copy(data, static_cast<size_t>(bytes));
        if (copy.data() == nullptr)
            return nullptr;
        void* first = poolmgr_xar_extend(handle, n);
        if (first != nullptr)
            std::memcpy(first, copy.data(), static_cast<size_t>(bytes));
        return first;
    }
    void* first = poolmgr_xar_extend(handle, n);
    if (first != nullptr)
        std::memcpy(first, data, static_cast<size_t>(bytes));
    return first;
}

void* poolmgr_xar_shrink(void* handle, int32_t n)
{
    void* array = xar_load(handle);
    if (array == nullptr) {
        if (n != 0)
            memmgr_fail("xar_shrink", "invalid request");
        return nullptr;
    }
    xar_header* header = xar_checked(array, "xar_shrink");
    if (header == nullptr)
        return nullptr;
    if (n == 0)
        return poolmgr_xar_last(handle);
    if (n < 0 || n > header->count) {
        memmgr_fail("xar_shrink", "invalid request");
        return nullptr;
    }
    // The count is lowered first, so that elem at the new count is the first dropped element. With
    // 5 elements and n = 2, elements 3 and 4 are zeroed and element 2 is returned. The block keeps
    // its size, and zeroing adds no leftovers to the reserve that poolmgr_xar_reserve_dirty
    // inspects.
    header->count -= n;
    std::memset(elem(array, header, header->count), 0, static_cast<size_t>(n) * header->elem_size);
    // Null here means the array is now empty, not that the call failed.
    return header->count != 0 ? elem(array, header, header->count - 1) : nullptr;
}

void poolmgr_xar_resize(void* handle, int32_t n)
{
    void* array = xar_load(handle);
    if (array == nullptr) {
        // Resizing a null array to 0 is accepted; any other size needs a header and is reported.
        if (n != 0)
            memmgr_fail("xar_resize", "invalid xar");
        return;
    }
    const xar_header* header = xar_checked(array, "xar_resize");
    if (header == nullptr)
        return;
    if (n < 0) {
        memmgr_fail("xar_resize", "invalid request");
        return;
    }
    if (n < header->count)
        poolmgr_xar_shrink(handle, header->count - n);
    else if (n > header->count)
        poolmgr_xar_extend(handle, n - header->count);
}

int32_t poolmgr_xar_resize_w_check(void* handle, int32_t n)
{
    void* array = xar_load(handle);
    if (array != nullptr) {
        const xar_header* header = xar_checked(array, "xar_resize_w_check");
        if (header == nullptr)
            return XAR_E_OVERFLOW;
        // Dividing instead of multiplying avoids overflow for a large n. A null array has no
        // element size to check against, so it goes straight to the resize.
        if (n > XAR_CHUNK_BYTES / header->elem_size)
            return XAR_E_OVERFLOW;
    }
    poolmgr_xar_resize(handle, n);
    return 0;
}

// ---- Insertion and removal ---------------------------------------------------------

void* poolmgr_xar_insert(void* handle, int32_t index, int32_t n, const void* data)
{
    void* array = xar_load(handle);
    int32_t count = 0;
    int32_t size = 0;
    if (array != nullptr) {
        const xar_header* header = xar_checked(array, "xar_insert");
        if (header == nullptr)
            return nullptr;
        count = header->count;
        size = header->elem_size;
        const auto start = reinterpret_cast<uintptr_t>(array);
        const auto at = reinterpret_cast<uintptr_t>(data);
        // Data inside the array is refused because the extend below may move the block. The end
        // address counts as inside too.
        if (data != nullptr && at >= start && at <= start + static_cast<uint64_t>(count) * size) {
            memmgr_fail("xar_insert", "xarray may be relocated");
            return nullptr;
        }
    }
    // An index equal to the count is allowed and inserts at the end.
    if (index < 0 || index > count || n < 0) {
        memmgr_fail("arr_insert", "wrong call.");
        return nullptr;
    }
    if (n == 0)
        return array != nullptr ? static_cast<char*>(array) + static_cast<int64_t>(index) * size : nullptr;
    if (poolmgr_xar_extend(handle, n) == nullptr)
        return nullptr;
    // The extend may have stored a new address in the handle, so the old pointer must not be used.
    array = xar_load(handle);
    // The local count still holds the number of elements before the extend, while the header
    // already has the new one. Passing the local variable keeps the header's count from being
    // changed twice.
    return arr_insert(array, xar_header_of(array)->elem_size, &count, index, n, data);
}

void* poolmgr_xar_remove(void* handle, int32_t index, int32_t n, void* out)
{
    void* array = xar_load(handle);
    int32_t count = 0;
    int32_t size = 0;
    if (array != nullptr) {
        const xar_header* header = xar_checked(array, "xar_remove");
        if (header == nullptr)
            return nullptr;
        count = header->count;
        size = header->elem_size;
    }
    // Works on a local copy of the count; the header's count is lowered by the shrink that
    // follows, which also zeroes the n vacated elements at the end. The result is then the last
    // remaining element, or null if none is left.
    if (arr_delete(array, size, &count, index, n, out) == nullptr && n != 0)
        return nullptr;
    return poolmgr_xar_shrink(handle, n);
}

void* poolmgr_xar_replicate(void* handle, int32_t from, int32_t to)
{
    void* array = xar_load(handle);
    if (array == nullptr) {
        memmgr_fail("xar_replicate", "invalid request");
        return nullptr;
    }
    const xar_header* header = xar_checked(array, "xar_replicate");
    if (header == nullptr)
        return nullptr;
    // The source must be an existing element, while the target may equal the count: with 3
    // elements, from 0 to 3 adds a copy of the first at the end.
    if (from < 0 || from >= header->count || to < 0 || to > header->count) {
        memmgr_fail("xar_replicate", "invalid request");
        return nullptr;
    }
    // Insertion refuses data that lies inside the array, so the element goes through a scratch
    // copy that lives until the insert returns.
    xar_scratch copy(elem(array, header, from), header->elem_size);
    if (copy.data() == nullptr)
        return nullptr;
    return poolmgr_xar_insert(handle, to, 1, copy.data());
}
