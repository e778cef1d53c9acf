// Sorted arrays, sets, record reordering and array helpers.
#include "coretools/services/ct_sorted.h"

#include "coretools/services/ct_console.h"
#include "coretools/services/ct_diag.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

#include <cstring>

namespace {

// One bisection loop serves the finders over plain, pointer, growable and segmented arrays, and
// the int and 64-bit sets insert or remove at the position it yields, so the arrays must already
// be in ascending order. Records are sorted in two passes: an array of pointers to them is sorted
// first, then the records themselves are moved along the cycles of that permutation. Functions
// that create or resize an array take its handle, the address of the array pointer, because the
// pointer itself can change.
constexpr int32_t INT_SET_GROWTH = 2;
constexpr int32_t STRING_ARRAY_GROWTH = 2;
// In bytes: a record up to this size is parked on the stack while its cycle is moved, a larger one
// in allocated memory.
constexpr int32_t SPARE_ON_STACK = 512;
constexpr int32_t POINTERS_ON_STACK = 12;

// The one bisection loop: element(i) compares the key with element i.
template <typename CompareAt>
int bisect(int32_t n, int32_t* position, CompareAt compare_at)
{
    if (n <= 0) {
        *position = 0;
        return 0;
    }
    int32_t lo = 0;
    int32_t hi = n - 1;
    int32_t mid = 0;
    int r = 0;
    do {
        // With elements 10, 20, 30, 40 and key 25, mid 1 gives a positive result and lo becomes 2,
        // then mid 2 gives a negative one and hi becomes 1. The loop ends with position 2, where
        // 25 belongs. With 5, 7, 7, 7, 9 and key 7 the first probe already matches, so the
        // position is 2 and not the first 7.
        mid = (lo + hi) / 2;
        r = compare_at(mid);
        if (r <= 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    } while (r != 0 && hi >= lo);
    *position = r > 0 ? mid + 1 : mid;
    return r == 0 ? 1 : 0;
}

const char* element_at(const void* array, int32_t elem_size, int32_t index)
{
    // The index is widened before multiplying, since 50000 elements of 50000 bytes already exceed
    // 32 bits.
    return static_cast<const char*>(array) + static_cast<int64_t>(index) * elem_size;
}

// Bisects count elements from index first on, fetching each through har_access because chunks are
// not one contiguous block. The position is relative to first, and count must fit in 32 bits.
int bisect_segmented(CtCompareFn* compare, const void* key, const void* handle, int64_t first, int64_t count,
                     int32_t* position)
{
    return bisect(static_cast<int32_t>(count), position, [&](int32_t i) {
        return compare(key, har_access(handle, first + i, nullptr, nullptr));
    });
}

void print_order_error(const char* text)
{
    console_printf("%s:  %s\n", "ORDER_ARRAY", text);
}

} // namespace

int sorted_array_find_data(int32_t n, CtCompareDataFn* compare, int32_t elem_size, const void* key,
                           const void* array, int32_t* position, void* data)
{
    return bisect(n, position, [&](int32_t i) { return compare(key, element_at(array, elem_size, i), data); });
}

int sorted_array_find(int32_t n, CtCompareFn* compare, int32_t elem_size, const void* key, const void* array,
                      int32_t* position)
{
    return bisect(n, position, [&](int32_t i) { return compare(key, element_at(array, elem_size, i)); });
}

int sorted_ptr_array_find(int32_t n, CtCompareFn* compare, const void* key, void* const* array, int32_t* position)
{
    return bisect(n, position, [&](int32_t i) { return compare(key, array[i]); });
}

int32_t sorted_ptr_array_index(int32_t n, CtCompareFn* compare, void* const* array, const void* key)
{
    int32_t position = 0;
    if (n <= 0 || sorted_ptr_array_find(n, compare, key, array, &position) == 0)
        return -1;
    return position;
}

// Compares the ints directly instead of through a callback. With duplicates it returns whichever
// match is probed first, and n <= 0 skips the loop and gives -1.
int32_t int_array_bsearch(int32_t n, const int32_t* array, int32_t key)
{
    int32_t lo = 0;
    int32_t hi = n - 1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        if (key < array[mid])
            hi = mid - 1;
        else if (key == array[mid])
            return mid;
        else
            lo = mid + 1;
    }
    return -1;
}

int32_t int_xar_index(int32_t key, const int32_t* array)
{
    const int32_t count = xar_count(&array);
    for (int32_t i = 0; i < count; ++i) {
        if (array[i] == key)
            return i;
    }
    return -1;
}

// The callback gets the element before the value, yet its sign must still describe the value
// against the element: negative when the value sorts first. A caller has to add start to the
// position to get an index into the whole array.
int xar_sorted_find_w_start(const void* handle, CtXarCompareFn* compare, void* data, const void* value,
                            int32_t start, int32_t* position)
{
    const void* array = *static_cast<const void* const*>(handle);
    int32_t elem_size = 0;
    int32_t count = 0;
    if (array != nullptr)
        xar_params(handle, &elem_size, nullptr, &count, nullptr);
    if (start != 0 && (start < 0 || start >= count)) {
        dbg_err_crash("xar_sorted_find_w_start", "invalid start index!");
        if (start < 0)
            start = 0;
    }
    // A start at or past the end leaves nothing to search, so the result is 0 with position 0.
    const int32_t remaining = start < count ? count - start : 0;
    return bisect(remaining, position, [&](int32_t i) {
        return compare(data, element_at(array, elem_size, start + i), value);
    });
}

int xar_sorted_find(const void* handle, CtXarCompareFn* compare, void* data, const void* value, int32_t* position)
{
    return xar_sorted_find_w_start(handle, compare, data, value, 0, position);
}

// Finds the chunk by comparing the key with each chunk's first element in turn, then bisects
// inside that chunk only. The chunk and index outputs may be null, total may not.
int har_sorted_find(CtCompareFn* compare, const void* key, const void* handle, int32_t elem_size, int64_t* total,
                    int32_t* chunk, int32_t* index_in_chunk)
{
    const int64_t count = har_count(handle);
    const int64_t capacity = har_chunk_capacity(elem_size);
    const int64_t chunks = count == 0 ? 0 : (count + capacity - 1) / capacity;
    // Every chunk but the last counts as full: with capacity 4 and 10 elements the sizes are 4, 4
    // and 2.
    auto chunk_size = [&](int64_t k) { return k + 1 < chunks ? capacity : count - k * capacity; };
    auto report = [&](int found, int64_t k, int32_t inside) {
        *total = k * capacity + inside;
        if (chunk != nullptr)
            *chunk = static_cast<int32_t>(k);
        if (index_in_chunk != nullptr)
            *index_in_chunk = inside;
        return found;
    };
    if (chunks <= 1) {
        int32_t inside = 0;
        const int found = bisect_segmented(compare, key, handle, 0, count, &inside);
        return report(found, 0, inside);
    }
    // A key at or before the very first element is settled here, so the scan below can start at
    // chunk 1 and there is always a chunk before the one it stops at.
    const int first = compare(key, har_access(handle, 0, nullptr, nullptr));
    if (first <= 0)
        return report(first == 0 ? 1 : 0, 0, 0);
    int64_t k = 1;
    for (; k < chunks; ++k) {
        if (chunk_size(k) <= 0)
            continue;
        const int r = compare(key, har_access(handle, k * capacity, nullptr, nullptr));
        if (r == 0)
            return report(1, k, 0);
        if (r < 0)
            break;
    }
    // The key sorts after the first element of this chunk and before that of the next, if there is
    // one. When it sorts after the whole chunk, inside equals the chunk's size, and the total
    // index is then the first of the next chunk.
    const int64_t before = k - 1;
    int32_t inside = 0;
    const int found = bisect_segmented(compare, key, handle, before * capacity, chunk_size(before), &inside);
    return report(found, before, inside);
}

int int_compare(const void* a, const void* b)
{
    const int32_t x = *static_cast<const int32_t*>(a);
    const int32_t y = *static_cast<const int32_t*>(b);
    // Comparing instead of subtracting keeps the sign right for values far apart, whose difference
    // would overflow.
    return x < y ? -1 : (x > y ? 1 : 0);
}

int u64_compare(const void* a, const void* b)
{
    const uint64_t x = *static_cast<const uint64_t*>(a);
    const uint64_t y = *static_cast<const uint64_t*>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// The result tells whether the value was there before the call. With only_if_absent 0 a duplicate
// goes in at the match found, which keeps the order.
int xar_int_sorted_insert(int32_t** handle, int32_t value, int only_if_absent, int32_t* position)
{
    if (*handle == nullptr)
        *handle = static_cast<int32_t*>(xar_alloc(0, sizeof(int32_t), INT_SET_GROWTH));
    int32_t at = 0;
    const int present = sorted_array_find(xar_count(handle), int_compare, sizeof(int32_t), &value, *handle, &at);
    if (!(present && only_if_absent))
        xar_insert(handle, at, 1, &value);
    if (position != nullptr)
        *position = at;
    return present;
}

int xar_int_set_add(int32_t** handle, int32_t value)
{
    return xar_int_sorted_insert(handle, value, 1, nullptr);
}

// Takes out one occurrence; a null array counts as not holding the value.
int xar_int_set_remove(int32_t** handle, int32_t value)
{
    int32_t at = 0;
    if (*handle == nullptr ||
        sorted_array_find(xar_count(handle), int_compare, sizeof(int32_t), &value, *handle, &at) == 0)
        return 0;
    xar_remove(handle, at, 1, nullptr);
    return 1;
}

int xar_int_set_contains(const int32_t* array, int32_t value)
{
    int32_t at = 0;
    return sorted_array_find(xar_count(&array), int_compare, sizeof(int32_t), &value, array, &at);
}

int64_t xar_u64_sorted_insert(void* handle, uint64_t value, int add, int segmented, int* found)
{
    int64_t index = 0;
    int present = 0;
    if (segmented) {
        present = har_sorted_find(u64_compare, &value, handle, sizeof(uint64_t), &index, nullptr, nullptr);
        if (!present && add)
            har_insert(handle, index, &value);
    } else {
        int32_t at = 0;
        auto* const* array = static_cast<uint64_t* const*>(handle);
        present = sorted_array_find(xar_count(handle), u64_compare, sizeof(uint64_t), &value, *array, &at);
        index = at;
        if (!present && add)
            xar_insert(handle, at, 1, &value);
    }
    if (found != nullptr)
        *found = present;
    // After an insertion the index is where the value now stands, so adding gives an index whether
    // or not it was new.
    return present || add ? index : -1;
}

int64_t xar_u64_set_add(uint64_t** handle, uint64_t value)
{
    return xar_u64_sorted_insert(handle, value, 1, 0, nullptr);
}

// Follows each cycle of the permutation, so one spare record is enough. For records A, B, C and
// pointers to slots 2, 0, 1: A goes to the spare, C moves to slot 0, B to slot 2, and A from the
// spare to slot 1, giving C, A, B.
void ORDER_ARRAY(int32_t count, void* base, void** pointers, int32_t size)
{
    if (count < 0 || size < 1) {
        print_order_error("invalid input");
        return;
    }
    char* records = static_cast<char*>(base);
    const char* end = records + static_cast<int64_t>(count) * size;
    char stack_spare[SPARE_ON_STACK];
    char* spare = size <= SPARE_ON_STACK ? stack_spare : static_cast<char*>(getmem(static_cast<size_t>(size)));
    auto slot = [&](int64_t i) { return records + i * size; };

    for (int32_t i = 0; i < count; ++i) {
        // Skips records already in place, including those moved by an earlier cycle, whose
        // pointers were reset on the way.
        if (pointers[i] == slot(i))
            continue;
        std::memcpy(spare, slot(i), static_cast<size_t>(size));
        int64_t c = i;
        char* p = static_cast<char*>(pointers[c]);
        int64_t a = 0;
        int64_t steps = 0;
        for (;;) {
            // Two pointers at one record make a path that never closes.
            if (p < records || p >= end || (p - records) % size != 0 || ++steps > count) {
                print_order_error("invalid data");
                if (spare != stack_spare)
                    freemem(spare);
                return;
            }
            a = (p - records) / size;
            // c is the slot being filled and a the slot its record comes from, which becomes the
            // next to fill. The pointer is reset only after p was read from it.
            pointers[c] = slot(c);
            if (p == slot(i))
                break;
            std::memcpy(slot(c), p, static_cast<size_t>(size));
            p = static_cast<char*>(pointers[a]);
            c = a;
        }
        // The cycle closed on slot i, whose record waits in the spare.
        std::memcpy(slot(c), spare, static_cast<size_t>(size));
    }
    if (spare != stack_spare)
        freemem(spare);
}

// Up to 12 pointers stay on the stack. The records do not move during the sort, so compare may
// rely on their addresses until ORDER_ARRAY runs.
void sort_records_data(int32_t count, CtRecordCompareFn* compare, void* base, int32_t size, void* data)
{
    if (count <= 0)
        return;
    void* stack_pointers[POINTERS_ON_STACK];
    void** pointers = count <= POINTERS_ON_STACK ? stack_pointers
                                                 : static_cast<void**>(getmem(sizeof(void*) * static_cast<size_t>(count)));
    for (int32_t i = 0; i < count; ++i)
        pointers[i] = static_cast<char*>(base) + static_cast<int64_t>(i) * size;
    arr_sort_with_data(count, compare, pointers, data);
    ORDER_ARRAY(count, base, pointers, size);
    if (pointers != stack_pointers)
        freemem(pointers);
}

void sort_records(int32_t count, CtRecordCompareFn* compare, void* base, int32_t size)
{
    sort_records_data(count, compare, base, size, nullptr);
}

void int_array_sort(int32_t* array, int32_t n)
{
    for (int32_t gap = n / 2; gap > 0; gap /= 2) {
        for (int32_t i = gap; i < n; ++i) {
            // Elements a gap apart before i are already in order, so the walk back stops at the
            // first pair that is. For n = 10 the gaps are 5, 2 and 1; the last pass is a plain
            // insertion sort.
            for (int32_t j = i - gap; j >= 0 && array[j + gap] < array[j]; j -= gap) {
                const int32_t kept = array[j];
                array[j] = array[j + gap];
                array[j + gap] = kept;
            }
        }
    }
}

// The copy is bytewise: elements that are pointers end up shared by both arrays.
void* xar_copy(const void* source_handle, int32_t elem_size, int32_t growth, void* destination_handle)
{
    const int32_t count = xar_count(source_handle);
    xar_alloc_or_resize(destination_handle, count, elem_size, growth);
    // Read only after the resize, which may have replaced the array.
    void* destination = *static_cast<void**>(destination_handle);
    const void* source = *static_cast<const void* const*>(source_handle);
    if (count > 0 && destination != nullptr)
        std::memcpy(destination, source, static_cast<size_t>(count) * elem_size);
    return destination;
}

// The pointer held before is overwritten without being freed, so the handle may be uninitialized.
void* xar_copy_new(const void* source_handle, int32_t elem_size, int32_t growth, void* destination_handle)
{
    *static_cast<void**>(destination_handle) = nullptr;
    return xar_copy(source_handle, elem_size, growth, destination_handle);
}

// The array pointer and count are read once, so free_fn must not resize this array.
void xar_clear_with(void* handle, CtFreeFn* free_fn)
{
    auto** elements = *static_cast<void***>(handle);
    const int32_t count = xar_count(handle);
    for (int32_t i = 0; i < count; ++i) {
        void* copy = elements[i];
        if (copy != nullptr)
            free_fn(&copy);
    }
    if (count > 0)
        xar_resize(handle, 0);
}

void xar_free_with(void* handle, CtFreeFn* free_fn)
{
    xar_clear_with(handle, free_fn);
    xar_free(handle);
}

// The count stays as it was; only what the elements point at is released.
void xar_free_elements(void* handle)
{
    auto** elements = *static_cast<void***>(handle);
    const int32_t count = xar_count(handle);
    for (int32_t i = 0; i < count; ++i)
        freemem_and_null(&elements[i]);
}

void xar_free_ptrs(void* handle)
{
    if (*static_cast<void**>(handle) == nullptr)
        return;
    xar_free_elements(handle);
    xar_free(handle);
}

// The old strings are freed before list is read, so list must not refer to strings of this array,
// and none of its entries may be null.
int cstr_xar_assign(const char* const* list, int32_t count, char*** handle)
{
    xar_free_elements(handle);
    xar_alloc_or_resize(handle, count, sizeof(char*), STRING_ARRAY_GROWTH);
    for (int32_t i = 0; i < count; ++i) {
        const size_t length = std::strlen(list[i]);
        auto* copy = static_cast<char*>(getmem(length + 1));
        std::memcpy(copy, list[i], length + 1);
        (*handle)[i] = copy;
    }
    return 0;
}

void* ct_memcpy(void* destination, const void* source, size_t length)
{
    // memcpy requires valid pointers even for zero bytes, so an empty copy with null pointers must
    // not reach it.
    if (length > 0)
        std::memcpy(destination, source, length);
    return destination;
}

// Settles an order only when at least one pointer is null; callers compare the contents themselves
// when both are set.
int check_pointers(const void* a, const void* b)
{
    if (a == nullptr)
        return b == nullptr ? 0 : -1;
    if (b == nullptr)
        return 1;
    dbg_err_crash("check_pointers", "neither pointers are null");
    return 0;
}
