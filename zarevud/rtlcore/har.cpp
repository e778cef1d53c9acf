// This module implements segmented arrays: an outer array of pointers to
// chunk arrays of one element size, every chunk but the last full, so that
// no block ever passes the chunk limit and long sequences never move whole.
#include <cstring>

#include "zarevud/rtlcore/internal/memmgr_impl.h"
#include "zarevud/rtlcore/internal/xar_impl.h"
#include "zarevud/rtlcore/xar.h"

namespace {

constexpr int64_t GROWTH_BYTES_LIMIT = 196608;

// A snapshot for one operation: chunks points into the outer array, so it goes stale once that
// array moves, and it must be taken again after an append or a shrink.
struct har_view {
    void** chunks; // the outer array's elements
    int32_t chunk_count;
    int32_t elem_size;
    int64_t capacity; // elements per full chunk
};

// The outer array and its chunk 0 checked; false for a NULL outer array.
bool view_of(const void* handle, const char* name, har_view* view)
{
    void* outer = xar_load(handle);
    if (outer == nullptr)
        return false;
    const xar_header* outer_header = xar_checked(outer, name);
    if (outer_header == nullptr)
        return false;
    void** chunks = static_cast<void**>(outer);
    // The empty-value test must come before the header is read, because an array without elements
    // may be a bare value with no block behind it.
    if (outer_header->count < 1 || chunks[0] == nullptr ||
        (!xar_is_empty_value(chunks[0]) && xar_header_of(chunks[0])->mark != XAR_MARK)) {
        memmgr_fail(name, "invalid har");
        return false;
    }
    view->chunks = chunks;
    view->chunk_count = outer_header->count;
    // An empty value carries its element size above the low four bits: 0x80 gives 8.
    view->elem_size = xar_is_empty_value(chunks[0]) ? static_cast<int32_t>(reinterpret_cast<uintptr_t>(chunks[0]) >> 4)
                                                : xar_header_of(chunks[0])->elem_size;
    // The division rounds down, so an element never straddles two chunks.
    view->capacity = XAR_CHUNK_BYTES / view->elem_size;
    return true;
}

int32_t chunk_count_of(void* chunk)
{
    return xar_is_empty_value(chunk) ? 0 : xar_header_of(chunk)->count;
}

int64_t total_of(const har_view& view)
{
    // Relies on every chunk but the last being full: 3 chunks of capacity 100 with 7 elements in
    // the last make 207.
    return (view.chunk_count - 1) * view.capacity + chunk_count_of(view.chunks[view.chunk_count - 1]);
}

char* address_of(const har_view& view, int64_t index)
{
    // Nothing is checked here, so the caller must pass an index inside the array. With capacity
    // 100, index 207 is position 7 of chunk 2.
    return static_cast<char*>(view.chunks[index / view.capacity]) + (index % view.capacity) * view.elem_size;
}

// Copies count elements from src to dst (element indexes), in runs that
// stay inside one chunk on both sides, in the direction that keeps
// overlapping ranges intact.
void move_elements(const har_view& view, int64_t dst, int64_t src, int64_t count)
{
    const int64_t cap = view.capacity;
    // Moving down goes front to back. With capacity 100, moving 100 elements from 120 to 50 takes
    // runs of 50 (the target chunk ends), 30 (the source chunk ends) and 20.
    if (dst < src) {
        while (count > 0) {
            int64_t run = count;
            run = run < cap - src % cap ? run : cap - src % cap;
            run = run < cap - dst % cap ? run : cap - dst % cap;
            std::memmove(address_of(view, dst), address_of(view, src),
                         static_cast<size_t>(run * view.elem_size));
            dst += run;
            src += run;
            count -= run;
        }
    } else {
        while (count > 0) {
            // Moving up goes back to front, each run ending at the last element still to move.
            // With capacity 100, moving 95..104 up by one takes 100..104 first, then 99 alone
            // across the chunk border, then 95..98.
            const int64_t src_last = src + count - 1;
            const int64_t dst_last = dst + count - 1;
            int64_t run = count;
            run = run < src_last % cap + 1 ? run : src_last % cap + 1;
            run = run < dst_last % cap + 1 ? run : dst_last % cap + 1;
            std::memmove(address_of(view, dst_last - run + 1), address_of(view, src_last - run + 1),
                         static_cast<size_t>(run * view.elem_size));
            count -= run;
        }
    }
}

} // namespace

int32_t poolmgr_har_chunk_capacity(int32_t elem_size)
{
    return elem_size > 0 ? XAR_CHUNK_BYTES / elem_size : 0;
}

void* har_alloc(memmgr_clump* clump, int32_t elem_size, int32_t growth)
{
    // Lowers the growth so that one step stays within the byte limit: elements of 1000 bytes with
    // growth 500 get growth 196.
    if (elem_size > 0 && static_cast<int64_t>(elem_size) * growth > GROWTH_BYTES_LIMIT)
        growth = static_cast<int32_t>(GROWTH_BYTES_LIMIT / elem_size);
    void* outer = xar_alloc_clump(clump, 1, sizeof(void*), 2);
    if (outer == nullptr)
        return nullptr;
    // Chunk 0 is made even for an empty array, because the element size is read from it later.
    void* chunk = xar_alloc_clump(clump, 0, elem_size, growth);
    if (chunk == nullptr) {
        xar_free(&outer);
        return nullptr;
    }
    static_cast<void**>(outer)[0] = chunk;
    return outer;
}

int64_t har_count(const void* handle)
{
    har_view view;
    if (!view_of(handle, "har_count", &view))
        return 0;
    return total_of(view);
}

void* poolmgr_har_access(const void* handle, int64_t index, int32_t* chunk, int32_t* position)
{
    if (chunk != nullptr)
        *chunk = -1;
    if (position != nullptr)
        *position = -1;
    har_view view;
    if (!view_of(handle, "har_access", &view) || index < 0)
        return nullptr;
    // An index inside chunk 0 passes without the total being worked out. On a refusal both outputs
    // keep the -1 stored above.
    if (index >= chunk_count_of(view.chunks[0]) && index >= total_of(view))
        return nullptr;
    if (chunk != nullptr)
        *chunk = static_cast<int32_t>(index / view.capacity);
    if (position != nullptr)
        *position = static_cast<int32_t>(index % view.capacity);
    return address_of(view, index);
}

void* poolmgr_har_append(void* handle, int64_t n, const void* data)
{
    if (n < 0) {
        memmgr_fail("har_append", "invalid request");
        return nullptr;
    }
    har_view view;
    if (!view_of(handle, "har_append", &view)) {
        // view_of is silent about a NULL array, so that case is reported here.
        if (xar_load(handle) == nullptr)
            memmgr_fail("har_append", "invalid har");
        return nullptr;
    }
    if (n == 0)
        return nullptr;
    const int32_t size = view.elem_size;
    // Only the last chunk can move while elements are appended: data inside
    // it is copied first.
    void* last_chunk = view.chunks[view.chunk_count - 1];
    const int64_t bytes = n * size;
    const bool inside = data != nullptr && !xar_is_empty_value(last_chunk) &&
                        xar_ranges_overlap(data, bytes, last_chunk,
                                           static_cast<int64_t>(getmem_size(xar_header_of(last_chunk))));
    void* copy = nullptr;
    if (inside) {
        copy = getmem(static_cast<size_t>(bytes));
        if (copy == nullptr)
            return nullptr;
        std::memcpy(copy, data, static_cast<size_t>(bytes));
        data = copy;
    }
    void* first = nullptr;
    int64_t appended = 0;
    while (appended < n) {
        // The outer array is loaded afresh on each pass, since appending a chunk pointer may have
        // moved it.
        void** outer = static_cast<void**>(xar_load(handle));
        const int32_t chunks = xar_header_of(outer)->count;
        void** last = &outer[chunks - 1];
        const int64_t room = view.capacity - chunk_count_of(*last);
        if (room == 0) {
            void* chunk = xar_alloc_clump(nullptr, 0, size, xar_header_of(*last)->growth);
            if (chunk == nullptr)
                break;
            // A chunk that did not get into the outer array has no other owner, so it is freed
            // here.
            if (xar_append(handle, 1, &chunk) == nullptr) {
                xar_free(&chunk);
                break;
            }
            continue;
        }
        // Fills the last chunk before another is added: with capacity 100, 90 elements held and n
        // = 250, the passes take 10, 100, 100 and 40.
        const int64_t take = room < n - appended ? room : n - appended;
        // Plain-heap arrays grow to their exact size, never past the cap.
        char* target = static_cast<char*>(
            memmgr_plain_active() ? xar_extend(last, static_cast<int32_t>(take))
                                  : poolmgr_xar_extend_capped(last, static_cast<int32_t>(take), view.capacity * size));
        if (target == nullptr)
            break;
        if (data != nullptr)
            std::memcpy(target, static_cast<const char*>(data) + appended * size,
                        static_cast<size_t>(take * size));
        // This address stays good: a pass either fills its chunk or finishes the request, so no
        // chunk is extended twice in one call.
        if (first == nullptr)
            first = target;
        appended += take;
    }
    freemem(copy);
    if (appended < n) {
        // Leave the array as it was.
        poolmgr_har_shrink(handle, appended);
        return nullptr;
    }
    return first;
}

void* har_insert(void* handle, int64_t index, const void* data)
{
    const int64_t count = har_count(handle);
    if (xar_load(handle) == nullptr || index < 0 || index > count) {
        memmgr_fail("har_insert", "Wrong index");
        return nullptr;
    }
    har_view view;
    if (!view_of(handle, "har_insert", &view))
        return nullptr;
    // The element is copied before the append, because data may point into this array and the
    // append may move it.
    void* copy = getmem(static_cast<size_t>(view.elem_size));
    if (copy == nullptr)
        return nullptr;
    if (data != nullptr)
        std::memcpy(copy, data, static_cast<size_t>(view.elem_size));
    if (har_append(handle, 1, copy) == nullptr) {
        freemem(copy);
        return nullptr;
    }
    // The append may have moved the last chunk or the outer array, so the old view can't be used.
    view_of(handle, "har_insert", &view);
    if (index < count) {
        // The appended copy only made room at the end. With count 5 and index 2, elements 2..4
        // move to 3..5, over that copy, and the element is then written at 2.
        move_elements(view, index + 1, index, count - index);
        std::memcpy(address_of(view, index), copy, static_cast<size_t>(view.elem_size));
    }
    freemem(copy);
    return address_of(view, index);
}

void* poolmgr_har_remove(void* handle, int64_t index, int64_t n, void* out)
{
    har_view view;
    if (!view_of(handle, "har_remove", &view)) {
        if (xar_load(handle) == nullptr)
            memmgr_fail("har_remove", "invalid har");
        return nullptr;
    }
    const int64_t total = total_of(view);
    // Comparing n with total - index avoids an overflow in index + n, and an index past the end
    // makes the difference negative, which refuses even n = 0.
    if (index < 0 || n < 0 || n > total - index) {
        memmgr_fail(view.chunk_count == 1 ? "arr_delete" : "har_remove", "wrong call.");
        return nullptr;
    }
    if (view.chunk_count == 1)
        return xar_remove(&view.chunks[0], static_cast<int32_t>(index), static_cast<int32_t>(n), out);
    // Closes the gap, then drops the surplus at the end: with 10 elements, removing 3 at index 2
    // moves 5..9 to 2..6 and cuts the last 3.
    move_elements(view, index, index + n, total - index - n);
    return poolmgr_har_shrink(handle, n);
}

void* poolmgr_har_shrink(void* handle, int64_t n)
{
    har_view view;
    if (!view_of(handle, "har_shrink", &view)) {
        // Shrinking a NULL array by 0 is accepted without a report.
        if (n != 0)
            memmgr_fail("har_shrink", "invalid request");
        return nullptr;
    }
    const int64_t total = total_of(view);
    if (n < 0 || n > total) {
        memmgr_fail("har_shrink", "invalid request");
        return nullptr;
    }
    while (n > 0) {
        void** outer = static_cast<void**>(xar_load(handle));
        const int32_t chunks = xar_header_of(outer)->count;
        void** last = &outer[chunks - 1];
        const int32_t held = chunk_count_of(*last);
        // Chunk 0 is kept even when it ends up empty. With capacity 100 and 207 elements,
        // shrinking by 10 frees the last chunk with its 7 and takes 3 from the one before, leaving
        // 197.
        if (held > n || chunks == 1) {
            xar_shrink(last, static_cast<int32_t>(n));
            n = 0;
        } else {
            // The chunk goes before its slot in the outer array, which holds the pointer needed to
            // free it.
            xar_free(last);
            xar_shrink(handle, 1);
            n -= held;
        }
    }
    view_of(handle, "har_shrink", &view);
    const int64_t left = total_of(view);
    return left != 0 ? address_of(view, left - 1) : nullptr;
}

void har_resize(void* handle, int64_t n)
{
    if (n < 0) {
        memmgr_fail("har_resize", "invalid request");
        return;
    }
    // A NULL array counts as 0 elements, so resizing it to 0 does nothing.
    const int64_t count = har_count(handle);
    if (n > count)
        har_append(handle, n - count, nullptr);
    else if (n < count)
        har_shrink(handle, count - n);
}
