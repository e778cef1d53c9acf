/*
 * Exercises the growable array whose handle is the address of the element pointer, so a call that
 * grows the array can move it and update the caller's pointer. The element count, size, growth
 * code and reserve belong to the array itself and are read back through xar calls. A rule that
 * recurs is that the reserve behind the counted elements stays zero, which xar_reserve_dirty
 * checks after growth, shrinking and removal. Calls that break the preconditions come last, each
 * expected to end with its own report.
 */
#include "zarevud/rtlcore/xar.h"

#include <cstdint>
#include <cstring>

#include "tests/zarevud/rtlcore/memory_test_support.h"

namespace {

int32_t growth_of(void* array)
{
    int32_t growth = -1;
    xar_params(&array, nullptr, &growth, nullptr, nullptr);
    return growth;
}

// Gives the numbers 0 to count - 1. Each append passes null as source, and the new element is then
// filled through the returned address, because the array may have moved.
int* make_ints(int32_t count)
{
    int* numbers = static_cast<int*>(xar_alloc(0, sizeof(int), 10));
    for (int i = 0; i < count; ++i)
        *static_cast<int*>(xar_append(&numbers, 1, nullptr)) = i;
    return numbers;
}

} // namespace

TEST(Xar, AllocGrowthCodes)
{
    SKIP_UNLESS_POOL_MANAGER();
    // With no elements a growth of 0 yields null, whereas one element with the same growth is
    // fatal in MisuseIsFatal.
    EXPECT_EQ(xar_alloc(0, 4, 0), nullptr);
    struct Case {
        int32_t growth;
        int32_t stored;
    };
    // Of the codes tried, those up to 137 are stored as given, and 138 and 200 are replaced by
    // 120.
    const Case cases[] = {{1, 1}, {127, 127}, {130, 130}, {137, 137}, {138, 120}, {200, 120}};
    for (const Case& c : cases) {
        void* array = xar_alloc(0, 4, c.growth);
        ASSERT_NE(array, nullptr) << c.growth;
        EXPECT_EQ(growth_of(array), c.stored) << c.growth;
        EXPECT_EQ(xar_count(&array), 0);
        xar_free(&array);
        EXPECT_EQ(array, nullptr);
    }
}

// xar_alloc(0, 4, 10) asks for 12 bytes: a block of 16, capacity 2.
// Appending 3 grows by 10 elements to 12 (code 12), the next growth by 12
// (code 14).
TEST(Xar, GrowthFollowsTheGrowthCode)
{
    SKIP_UNLESS_POOL_MANAGER();
    int* numbers = static_cast<int*>(xar_alloc(0, sizeof(int), 10));
    EXPECT_EQ(xar_reserved_size(&numbers), 2);
    const int three[] = {7, 8, 9};
    int* first = static_cast<int*>(xar_append(&numbers, 3, three));
    EXPECT_EQ(first, numbers);
    EXPECT_EQ(xar_count(&numbers), 3);
    EXPECT_EQ(xar_reserved_size(&numbers), 12);
    EXPECT_EQ(growth_of(numbers), 12);
    EXPECT_EQ(numbers[2], 9);
    // 3 elements and 10 more make 13, one over the capacity of 12, so the array grows by 12 to 24.
    xar_extend(&numbers, 10);
    EXPECT_EQ(xar_reserved_size(&numbers), 24);
    EXPECT_EQ(growth_of(numbers), 14);
    EXPECT_EQ(xar_reserve_dirty(&numbers), 0);
    xar_free(&numbers);

    // Fractional growth: 128 doubles the capacity.
    char* bytes = static_cast<char*>(xar_alloc(64, 1, 128));
    xar_extend(&bytes, 1);
    EXPECT_EQ(xar_reserved_size(&bytes), 128);
    EXPECT_EQ(growth_of(bytes), 128);
    xar_free(&bytes);

    // A growth code that reaches 128 continues as 131.
    void* big = xar_alloc(1, 1, 120);
    xar_extend(&big, 10);
    EXPECT_EQ(growth_of(big), 131);
    xar_free(&big);
}

TEST(Xar, NullArrays)
{
    SKIP_UNLESS_POOL_MANAGER();
    void* none = nullptr;
    EXPECT_EQ(xar_count(&none), 0);
    EXPECT_EQ(xar_count_or_invalid(&none), 0);
    EXPECT_EQ(xar_last(&none), nullptr);
    EXPECT_EQ(xar_reserved_size(&none), 0);
    // A null array counts as dirty, although its count and reserve are 0.
    EXPECT_EQ(xar_reserve_dirty(&none), 1);
    EXPECT_EQ(xar_reserve_dirty(nullptr), 1);
    EXPECT_EQ(xar_cpy(&none, nullptr), nullptr);
    EXPECT_EQ(xar_shrink(&none, 0), nullptr);
    xar_resize(&none, 0);
    xar_free(&none);
    EXPECT_EQ(none, nullptr);
}

TEST(Xar, ExtendShrinkAndResize)
{
    int* numbers = make_ints(5);
    EXPECT_EQ(xar_extend(&numbers, 0), nullptr);
    EXPECT_EQ(xar_count(&numbers), 5);
    EXPECT_EQ(*static_cast<int*>(xar_last(&numbers)), 4);
    // Shrinking returns the new last element: 0 1 2 3 4 loses two and ends in 2.
    EXPECT_EQ(*static_cast<int*>(xar_shrink(&numbers, 2)), 2);
    EXPECT_EQ(xar_reserve_dirty(&numbers), 0);
    const int32_t reserved = xar_reserved_size(&numbers);
    // Removing the last three leaves no element to return, but the storage stays reserved.
    EXPECT_EQ(xar_shrink(&numbers, 3), nullptr);
    EXPECT_EQ(xar_count(&numbers), 0);
    EXPECT_EQ(xar_reserved_size(&numbers), reserved);
    EXPECT_EQ(xar_reserve_dirty(&numbers), 0);
    xar_resize(&numbers, 4);
    EXPECT_EQ(xar_count(&numbers), 4);
    // This slot held 3 before the shrink; it reads 0 because removed elements are cleared.
    EXPECT_EQ(numbers[3], 0);
    numbers[3] = 1;
    xar_resize(&numbers, 1);
    EXPECT_EQ(xar_count(&numbers), 1);
    EXPECT_EQ(xar_reserve_dirty(&numbers), 0);
    xar_free(&numbers);
}

TEST(Xar, ResizeWithCheck)
{
    void* wide = xar_alloc(0, 16, 1);
    // The largest count of 16-byte elements that is accepted. One more is refused with an error
    // code and leaves the count alone.
    const int32_t limit = XAR_CHUNK_BYTES / 16;
    EXPECT_EQ(xar_resize_w_check(&wide, limit + 1), XAR_E_OVERFLOW);
    EXPECT_EQ(xar_count(&wide), 0);
    EXPECT_EQ(xar_resize_w_check(&wide, limit), 0);
    EXPECT_EQ(xar_count(&wide), limit);
    int32_t chunk = 0;
    xar_params(&wide, nullptr, nullptr, nullptr, &chunk);
    EXPECT_EQ(chunk, 255999);
    xar_free(&wide);
}

TEST(Xar, InsertRemoveAndReplicate)
{
    int* numbers = make_ints(5); // 0 1 2 3 4
    const int pair[] = {20, 21};
    EXPECT_EQ(*static_cast<int*>(xar_insert(&numbers, 1, 2, pair)), 20);
    EXPECT_EQ(*static_cast<int*>(xar_insert(&numbers, 0, 0, pair)), 0);
    // The array holds 7 elements now, so position 7 is its end; null as source gives a zero
    // element.
    xar_insert(&numbers, 7, 1, nullptr); // at the end
    const int after_insert[] = {0, 20, 21, 1, 2, 3, 4, 0};
    ASSERT_EQ(xar_count(&numbers), 8);
    EXPECT_EQ(std::memcmp(numbers, after_insert, sizeof after_insert), 0);

    int removed[2] = {};
    // The two removed elements are copied out, and the result points at the last element left,
    // index 5 of 6.
    int* last = static_cast<int*>(xar_remove(&numbers, 1, 2, removed));
    EXPECT_EQ(last, &numbers[5]);
    EXPECT_EQ(removed[0], 20);
    EXPECT_EQ(removed[1], 21);
    const int after_remove[] = {0, 1, 2, 3, 4, 0};
    ASSERT_EQ(xar_count(&numbers), 6);
    EXPECT_EQ(std::memcmp(numbers, after_remove, sizeof after_remove), 0);
    EXPECT_EQ(xar_reserve_dirty(&numbers), 0);

    // The arguments are the source index and then the position of the copy: element 1 goes to
    // position 6, the end.
    EXPECT_EQ(*static_cast<int*>(xar_replicate(&numbers, 1, 6)), 1); // append a copy
    EXPECT_EQ(*static_cast<int*>(xar_replicate(&numbers, 0, 0)), 0); // in front of itself
    // The array is 0 0 1 2 3 4 0 1 here; element 4, a 3, is inserted at position 1.
    xar_replicate(&numbers, 4, 1);
    const int after_replicate[] = {0, 3, 0, 1, 2, 3, 4, 0, 1};
    ASSERT_EQ(xar_count(&numbers), 9);
    EXPECT_EQ(std::memcmp(numbers, after_replicate, sizeof after_replicate), 0);
    xar_free(&numbers);
}

// An element of the array itself is appended from a copy taken before the
// array moves.
TEST(Xar, AppendOfAnOwnElementCopiesItFirst)
{
    SKIP_UNLESS_POOL_MANAGER();
    int* numbers = static_cast<int*>(xar_alloc(1, sizeof(int), 1));
    numbers[0] = 42;
    ASSERT_EQ(xar_reserved_size(&numbers), 2);
    // Fills the second and last reserved slot, so the append of 2 has to grow the array.
    xar_append(&numbers, 1, nullptr);
    testing::internal::CaptureStdout();
    int* added = static_cast<int*>(xar_append(&numbers, 2, &numbers[0]));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "xar_append: don't ask for trouble, use xar_replicate (MEMMGR_INFO)\n");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added[0], 42);
    EXPECT_EQ(added[1], 0);
    EXPECT_EQ(xar_count(&numbers), 4);
    xar_free(&numbers);
}

TEST(Xar, CopyConcatAndCreateOrGrow)
{
    int* numbers = make_ints(3);
    int* copy = nullptr;
    // EXPECT_EQ takes copy by reference, so it is compared after the call has set it.
    EXPECT_EQ(xar_cpy(&numbers, &copy), copy);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, numbers);
    EXPECT_EQ(xar_count(&copy), 3);
    EXPECT_EQ(growth_of(copy), growth_of(numbers));
    EXPECT_EQ(std::memcmp(copy, numbers, 3 * sizeof(int)), 0);

    xar_concat(&copy, numbers);
    // The array is its own source while it grows: 6 elements become 12.
    xar_concat(&copy, copy);
    const int joined[] = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2};
    ASSERT_EQ(xar_count(&copy), 12);
    EXPECT_EQ(std::memcmp(copy, joined, sizeof joined), 0);
    int* fresh = nullptr;
    xar_concat(&fresh, numbers);
    EXPECT_EQ(xar_count(&fresh), 3);

    int* grown = nullptr;
    const int five = 5;
    EXPECT_EQ(*static_cast<int*>(xar_alloc_or_append(&grown, 1, sizeof(int), 4, &five)), 5);
    EXPECT_NE(xar_alloc_or_extend(&grown, 2, sizeof(int), 4), nullptr);
    xar_alloc_or_resize(&grown, 10, sizeof(int), 4);
    EXPECT_EQ(xar_count(&grown), 10);
    testing::internal::CaptureStdout();
    // The request for 8-byte elements on an array of 4-byte ones is reported, yet the resize to 2
    // still happens.
    xar_alloc_or_resize(&grown, 2, 8, 4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "xar_alloc_or_resize: inconsistent size: old (4) != request (8) - SERIOUS ERROR. "
              "(MEMMGR_INFO)\n");
    EXPECT_EQ(xar_count(&grown), 2);
    for (int** array : {&numbers, &copy, &fresh, &grown})
        xar_free(array);
}

TEST(Xar, ReserveDirtyAndInvalidHeaders)
{
    SKIP_UNLESS_POOL_MANAGER();
    char* bytes = static_cast<char*>(xar_alloc(2, 1, 4));
    EXPECT_EQ(xar_reserve_dirty(&bytes), 0);
    bytes[5] = 1; // beyond the count, inside the reserve
    EXPECT_EQ(xar_reserve_dirty(&bytes), 1);
    bytes[5] = 0;
    // The word in front of the elements serves as the header, and an all-zero one is not valid.
    // xar_count_or_invalid answers -1 where xar_count is fatal.
    uint64_t fake[2] = {0, 0};
    void* forged = &fake[1];
    EXPECT_EQ(xar_count_or_invalid(&forged), -1);
    EXPECT_EQ(xar_reserve_dirty(&forged), 1);
    xar_free(&bytes);
}

TEST(Xar, ScratchArraysAreRecycledPerClump)
{
    SKIP_UNLESS_POOL_MANAGER();
    // Arrays of the default clump are freed, not recycled.
    void* scratch = memmgr_xar_growth_begin(memmgr_default_clump(), 4);
    ASSERT_NE(scratch, nullptr);
    EXPECT_EQ(xar_count(&scratch), 0);
    EXPECT_EQ(gxar_begin(&scratch, nullptr), nullptr);

    memmgr_clump* clump = memmgr_clump_create(0, 0);
    int* numbers = static_cast<int*>(memmgr_xar_growth_begin(clump, sizeof(int)));
    EXPECT_EQ(growth_of(numbers), 16);
    for (int i = 0; i < 100; ++i)
        *static_cast<int*>(xar_append(&numbers, 1, nullptr)) = i + 1;
    const int32_t reserved = xar_reserved_size(&numbers);
    int* kept = nullptr;
    // Hands the scratch array back to its clump and gives the caller a separate copy in kept; the
    // entry returned holds the recycled array.
    void** entry = static_cast<void**>(gxar_begin(&numbers, &kept));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(*entry, numbers);
    EXPECT_EQ(xar_count(&kept), 100);
    EXPECT_EQ(kept[99], 100);

    // The same block returns for 8-byte elements. Its storage is kept, so the capacity in elements
    // is at least half of what it was for 4-byte ones.
    void* again = memmgr_xar_growth_begin(clump, 8);
    EXPECT_EQ(again, numbers);
    int32_t size = 0;
    xar_params(&again, &size, nullptr, nullptr, nullptr);
    EXPECT_EQ(size, 8);
    EXPECT_EQ(xar_count(&again), 0);
    EXPECT_GE(xar_reserved_size(&again), reserved * 4 / 8);
    EXPECT_EQ(xar_reserve_dirty(&again), 0);
    xar_free(&again);
    xar_free(&kept);
}

TEST(Xar, MisuseIsFatal)
{
    SKIP_UNLESS_POOL_MANAGER();
    struct Case {
        void (*misuse)();
        const char* report;
    };
    const Case cases[] = {
        {[] {
             int* a = make_ints(2);
             xar_shrink(&a, 3);
         },
         "xar_shrink:  invalid request"},
        {[] {
             int* a = make_ints(2);
             xar_shrink(&a, -1);
         },
         "xar_shrink:  invalid request"},
        {[] {
             int* a = make_ints(2);
             xar_extend(&a, -1);
         },
         "xar_extend:  invalid request"},
        {[] { xar_alloc(-1, 4, 1); }, "xar_alloc:  invalid request"},
        {[] { xar_alloc(1, 0, 1); }, "xar_alloc:  invalid request"},
        {[] { xar_alloc(1, 4, 0); }, "xar_alloc:  invalid request"},
        {[] { xar_alloc(INT32_MAX, 1, 1); }, "xar_alloc:  too large"},
        {[] {
             uint64_t f[2] = {};
             void* a = &f[1];
             xar_count(&a);
         },
         "xar_count:  invalid xar"},
        {[] {
             // &a[2] is the address just behind the two elements. Insert refuses it as a source
             // that may move, where xar_append copies an own element first.
             int* a = make_ints(2);
             xar_insert(&a, 0, 1, &a[2]);
         },
         "xar_insert:  xarray may be relocated"},
        {[] {
             // With 2 elements the positions 0 to 2 are valid, 2 being the end.
             int* a = make_ints(2);
             xar_insert(&a, 3, 1, nullptr);
         },
         "arr_insert:  wrong call."},
        {[] {
             int* a = make_ints(2);
             xar_remove(&a, 1, 2, nullptr);
         },
         "arr_delete:  wrong call."},
        {[] {
             // 2 would be a valid position for a copy, but it is no source index, as the last
             // element is 1.
             int* a = make_ints(2);
             xar_replicate(&a, 2, 0);
         },
         "xar_replicate:  invalid request"},
        {[] {
             int* a = make_ints(2);
             xar_replicate(&a, 0, 3);
         },
         "xar_replicate:  invalid request"},
        {[] {
             void* a = xar_alloc(1, 2, 1);
             xar_concat(&a, xar_alloc(1, 4, 1));
         },
         "xar_concat: different object size numbers 2 - 4 !!!"},
    };
    for (const Case& c : cases)
        EXPECT_REPORTED_DEATH(c.misuse(), c.report);
}
