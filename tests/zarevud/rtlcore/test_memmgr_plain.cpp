// The plain-heap manager is chosen when the runtime starts, so these tests
// run only in a process started with KVX_MEMMGR_STYLE=slim (the test
// command's extra pass and the plain-heap test entry do that).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/zarevud/rtlcore/memory_test_support.h"
#include "zarevud/rtlcore/internal/memmgr_impl.h"
#include "zarevud/rtlcore/memmgr_managed.h"
#include "zarevud/rtlcore/memmgr_pools.h"
#include "zarevud/rtlcore/xar.h"

namespace {

bool all_bytes_plain(const void* start, size_t size, unsigned char value)
{
    const auto* bytes = static_cast<const unsigned char*>(start);
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != value)
            return false;
    }
    return true;
}

} // namespace

TEST(PlainHeap, BlocksHaveTheirExactSize)
{
    SKIP_UNLESS_PLAIN_MANAGER();
    EXPECT_EQ(memmgr_is_plain(), 1);
    EXPECT_EQ(memmgr_interface_version(), 2);
    // Null stands for the one heap here: it counts as shared, is the default clump, and is what
    // getmem_clump_of gives for a block.
    EXPECT_EQ(memmgr_clump_is_shared(nullptr), 1);
    EXPECT_EQ(memmgr_default_clump(), nullptr);
    EXPECT_EQ(getmem(0), nullptr);
    for (size_t size : {1u, 13u, 1000u, 70001u}) {
        void* block = getmem(size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(getmem_size(block), size);
        EXPECT_TRUE(all_bytes_plain(block, size, 0));
        EXPECT_EQ(getmem_clump_of(block), nullptr);
        freemem(block);
    }
    for (size_t size : {1u, 13u, 70001u}) {
        void* block = getmem_unfilled(size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(getmem_size(block), size);
        freemem(block);
    }
    auto* aligned = static_cast<char*>(getmem_null_align16(24));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 16, 0u);
    freemem(aligned);

    auto* ten = static_cast<unsigned char*>(relocmem(nullptr, 10));
    std::memset(ten, 0x42, 10);
    // Asking for the present size returns the same block. Going from 10 to 11 keeps the ten old
    // bytes and zeroes the new one; the returned pointer has to be used from then on, as the old
    // block may be gone.
    EXPECT_EQ(relocmem(ten, 10), ten);
    auto* eleven = static_cast<unsigned char*>(relocmem(ten, 11));
    EXPECT_EQ(getmem_size(eleven), 11u);
    EXPECT_TRUE(all_bytes_plain(eleven, 10, 0x42));
    EXPECT_EQ(eleven[10], 0);
    EXPECT_EQ(relocmem(eleven, 0), nullptr);

    // memmgr_flag_set returns the value it replaces. The first check needs the flag still at 0, so
    // no earlier test in the process may have set it.
    EXPECT_EQ(memmgr_flag_set(7), 0);
    EXPECT_EQ(memmgr_flag_set(3), 7);
    EXPECT_EQ(memmgr_flag_get(), 3);
}

TEST(PlainHeap, PoolsAreTableEntries)
{
    SKIP_UNLESS_PLAIN_MANAGER();
    memmgr_pool* pool = pool_create(584, 0, 0);
    ASSERT_NE(pool, nullptr);
    void* slot = pool_getmem(pool);
    EXPECT_EQ(getmem_size(slot), 584u);
    EXPECT_TRUE(all_bytes_plain(slot, 584, 0));
    pool_freemem(slot);
    pool_clear(pool);
    // The same pointer can name another pool after this, as the next creation shows, so a handle
    // must be dropped together with its pool.
    pool_delete(pool);
    // A freed entry is taken again.
    EXPECT_EQ(pool_create(8, 0, 0), pool);
    pool_delete(pool);

    memmgr_cpool* compact = g_memmgr.cpool_create(12, 0, 0);
    void* piece = g_memmgr.cpool_getmem(compact);
    EXPECT_EQ(getmem_size(piece), 12u);
    // The address of piece is passed so that the call can null the caller's pointer.
    g_memmgr.cpool_freemem_and_null(compact, &piece);
    EXPECT_EQ(piece, nullptr);
    g_memmgr.cpool_delete(compact);
}

TEST(PlainHeap, ArraysMoveOnEveryGrowth)
{
    SKIP_UNLESS_PLAIN_MANAGER();
    // An empty array is not a block but a tagged number holding the element size: 12 * 16 + 1 =
    // 193, and further down 4 * 16 + 1 = 65. The xar calls take the variable's address so that
    // they can put a real block in its place on the first append. The growth of 5 is not kept;
    // xar_params reads back 1.
    void* array = xar_alloc(0, 12, 5);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(array), 193u);
    EXPECT_EQ(xar_count(&array), 0);
    EXPECT_EQ(xar_last(&array), nullptr);
    int32_t size = 0;
    int32_t growth = 0;
    xar_params(&array, &size, &growth, nullptr, nullptr);
    EXPECT_EQ(size, 12);
    EXPECT_EQ(growth, 1);
    const char data[36] = "abcdefghijklmnopqrstuvwxyz012345678";
    ASSERT_NE(xar_append(&array, 3, data), nullptr);
    EXPECT_EQ(xar_count(&array), 3);
    // The header sits in the 8 bytes before the elements, and there is no spare room: 8 + 3 * 12 =
    // 44.
    EXPECT_EQ(getmem_size(static_cast<char*>(array) - 8), 44u);
    EXPECT_EQ(std::memcmp(array, data, 36), 0);

    // Kept for the address comparison alone; the block it names must not be read after the
    // extension.
    void* before = array;
    ASSERT_NE(xar_extend(&array, 1), nullptr);
    EXPECT_NE(array, before);
    EXPECT_EQ(xar_reserved_size(&array), 4);
    EXPECT_TRUE(all_bytes_plain(static_cast<char*>(array) + 36, 12, 0));
    EXPECT_EQ(std::memcmp(array, data, 36), 0);

    // Insertion, removal and replication as with the pool manager.
    const char x[12] = "XXXXXXXXXXX";
    // The element goes in at index 1, byte 12. xar_remove then copies it out again, which brings
    // the array back to four elements.
    xar_insert(&array, 1, 1, x);
    EXPECT_EQ(std::memcmp(static_cast<char*>(array) + 12, x, 12), 0);
    char out[12];
    xar_remove(&array, 1, 1, out);
    EXPECT_EQ(std::memcmp(out, x, 12), 0);
    // Element 0 is copied to position 4, one past the last, so the count becomes 5 and the copy
    // starts at byte 4 * 12 = 48.
    xar_replicate(&array, 0, 4);
    EXPECT_EQ(xar_count(&array), 5);
    EXPECT_EQ(std::memcmp(static_cast<char*>(array) + 48, data, 12), 0);

    // Insertion into the empty value appends and returns the array.
    void* empty = xar_growth_begin(4);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(empty), 65u);
    const int32_t numbers[2] = {7, 9};
    void* made = xar_insert(&empty, 0, 2, numbers);
    EXPECT_EQ(made, empty);
    EXPECT_EQ(static_cast<int32_t*>(empty)[1], 9);

    // gxar_begin hands the array over without a copy.
    void* copy = nullptr;
    gxar_begin(&array, &copy);
    EXPECT_EQ(copy, array);
    void* cloned = xar_cpy(&copy, nullptr);
    EXPECT_NE(cloned, copy);
    EXPECT_EQ(std::memcmp(cloned, copy, 60), 0);
    xar_free(&cloned);
    xar_free(&copy);
    xar_free(&empty);
    EXPECT_EQ(copy, nullptr);
}

TEST(PlainHeap, SegmentedArraysWorkThroughTheEntries)
{
    SKIP_UNLESS_PLAIN_MANAGER();
    void* outer = har_alloc(nullptr, 16, 8);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(har_count(&outer), 0);
    std::vector<int64_t> values(2000);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<int64_t>(i);
    // Every second value goes in, so element n holds 2n: element 999 is 1998, and once ten are
    // removed from the front, element 0 is 20. That leaves 990 elements for har_shrink to drop.
    for (size_t i = 0; i < values.size(); i += 2)
        ASSERT_NE(har_append(&outer, 1, &values[i]), nullptr);
    EXPECT_EQ(har_count(&outer), 1000);
    EXPECT_EQ(*static_cast<int64_t*>(har_access(&outer, 999, nullptr, nullptr)), 1998);
    har_remove(&outer, 0, 10, nullptr);
    EXPECT_EQ(*static_cast<int64_t*>(har_access(&outer, 0, nullptr, nullptr)), 20);
    har_shrink(&outer, 990);
    EXPECT_EQ(har_count(&outer), 0);
    // The emptied array still has its outer block and first chunk. The chunk is freed first
    // because its pointer is stored in the outer block.
    void** chunks = static_cast<void**>(outer);
    xar_free(&chunks[0]);
    xar_free(&outer);
}

TEST(PlainHeap, ManagedAreasWipeWithFF)
{
    SKIP_UNLESS_PLAIN_MANAGER();
    memmgr_area* area = manage_memory(nullptr, 64, MANAGED_FRONT);
    EXPECT_EQ(manage_memory_valid(area), 1);
    EXPECT_EQ(managed_clump_of(area), nullptr);
    auto* first = static_cast<char*>(managed_getmem(area, 1));
    auto* second = static_cast<char*>(managed_getmem(area, 1));
    EXPECT_EQ(second - first, 8);
    // Fills the whole 8 bytes that the 1-byte request was rounded to, so the wipe has to cover the
    // padding too.
    std::memset(second, 0x11, 8);
    managed_release_to(area, second);
    EXPECT_TRUE(all_bytes_plain(second, 8, 0xFF));
    EXPECT_EQ(managed_getmem(area, 8), second);
    EXPECT_TRUE(all_bytes_plain(second, 8, 0));
    // 60 is rounded to 64, which does not fit in the 48 bytes left of the first chunk. The second
    // chunk is filled completely, hence 16 + 64 used and 48 + 0 remaining.
    managed_getmem(area, 60);
    int32_t chunks = 0;
    int64_t used = 0;
    int64_t remaining = 0;
    managed_statistics(area, &chunks, &used, &remaining, 0);
    EXPECT_EQ(chunks, 2);
    EXPECT_EQ(used, 16 + 64);
    EXPECT_EQ(remaining, 48 + 0);
    EXPECT_EQ(managed_bytes_in_use(area), 80);
    manage_memory_clear(area);
    EXPECT_EQ(managed_bytes_in_use(area), 0);
    manage_memory_free(area);

    uint64_t not_an_area[16] = {};
    EXPECT_EQ(manage_memory_valid(reinterpret_cast<memmgr_area*>(not_an_area)), 0);
}

TEST(PlainHeap, MisuseIsFatal)
{
    SKIP_UNLESS_PLAIN_MANAGER();
    // A misuse is a lambda without captures, so it converts to a plain function pointer and has to
    // build its own state. The reports are written as patterns, with literal dots escaped.
    struct Case {
        void (*misuse)();
        const char* report;
    };
    const Case cases[] = {
        {[] { getmem(size_t{1} << 31); }, "getmem:  overmax request"},
        {[] { getmem_null(0x80000000u); }, "getmem_null:  overmax request"},
        {[] { relocmem(getmem(8), 0xFFFFFFFFu); }, "relocmem:  bad request"},
        {[] {
             // No pool is deleted, so the table has to run out by the 501st creation.
             for (int i = 0; i < 501; ++i)
                 pool_create(16, 0, 0);
         },
         "pool_create:  pool table full"},
        {[] { pool_create(0, 0, 0); }, "pool_create:  invalid request"},
        {[] { pool_create(65536, 0, 0); }, "pool_create:  invalid request"},
        {[] {
             memmgr_pool* pool = pool_create(16, 0, 0);
             pool_delete(pool);
             pool_getmem(pool);
         },
         "pool_getmem:  invalid pool"},
        {[] { xar_alloc(1, 0, 1); }, "xar_alloc:  invalid request"},
        {[] { xar_alloc(4095985, 1, 1); }, "xar_alloc:  too big array"},
        {[] {
             void* a = xar_alloc(0, 4, 1);
             xar_insert(&a, 1, 1, nullptr);
         },
         "xar_insert:  zero insert non-zero"},
        {[] {
             void* a = xar_alloc(0, 4, 1);
             xar_remove(&a, 0, 1, nullptr);
         },
         "xar_remove:  fake addr"},
        {[] {
             void* a = xar_alloc(0, 4, 1);
             xar_replicate(&a, 0, 0);
         },
         "xar_replicate:  fake addr"},
        {[] {
             // A null pointer is not an empty array; that would be the tagged value from
             // xar_alloc.
             void* a = nullptr;
             xar_shrink(&a, 0);
         },
         "xar_shrink:  invalid xar"},
        {[] {
             // The data lies in the array itself. An insertion can move the block, which would
             // leave the source pointer dangling.
             void* a = xar_alloc(2, 4, 1);
             xar_insert(&a, 0, 1, a);
         },
         "xar_insert:  xarray may be relocated\\."},
        {[] {
             // Data at the position past the last element is not one of the
             // elements: the placement's own check is the one that refuses
             // this slot of the array's room.
             void* a = xar_alloc(2, 4, 1);
             // Of two 4-byte elements one is left, so byte 4 is the first one past the remaining
             // element.
             xar_remove(&a, 1, 1, nullptr);
             xar_insert(&a, 0, 1, static_cast<char*>(a) + 4);
         },
         "arr_insert:  bad data pointer\\."},
        {[] {
             // Count 1, mark "I", growth code 5: a pool-manager header.
             uint64_t fake[2] = {0x0004054900000001u, 0};
             void* a = &fake[1];
             xar_count(&a);
         },
         "xar_user_data_get:  invalid xar"},
    };
    for (const Case& c : cases)
        EXPECT_REPORTED_DEATH(c.misuse(), c.report);
}

// Without clumps there are no statistics: the outputs read 0 and the
// result is -1; the threads side does nothing.
TEST(PlainHeap, NoClumpStatistics)
{
    SKIP_UNLESS_PLAIN_MANAGER();
    void* block = getmem(100);
    // Started at 7 so that the zeros must have been written by the call. The live block above
    // shows that they do not come from an empty heap.
    int64_t blocks = 7, size = 7, total = 7, peak = 7;
    EXPECT_EQ(memmgr_statistics(&blocks, &size, &total, &peak), -1);
    EXPECT_EQ(blocks + size + total + peak, 0);
    EXPECT_EQ(memmgr_statistics_detail(nullptr, nullptr, nullptr, nullptr, 1), -1);
    // Points at a real variable first, so the null afterwards is the call's doing.
    void** cell = &block;
    EXPECT_EQ(memmgr_clump_user_slot(memmgr_current_clump(), &cell), 0);
    EXPECT_EQ(cell, nullptr);
    // Covers the four calls that follow, which must leave standard output empty.
    testing::internal::CaptureStdout();
    memmgr_print_summary();
    memmgr_update_peak();
    memmgr_release_thread_clump();
    memmgr_drain_pending_frees();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(memmgr_pools_statistics(), 0);
    freemem(block);
}
