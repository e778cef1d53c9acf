/*
 * Allocates, resizes and frees blocks in private heaps, where a block belongs to the heap that
 * made it and lives until it is freed or that heap is destroyed. The second test offers a block to
 * the wrong heap and asks for impossible sizes, and checks that a refusal leaves the block as it
 * was.
 */
#include "platform/plat_heap.h"

#include "platform/plat_lasterror.h"

#include <cstring>
#include <gtest/gtest.h>

TEST(PlatHeap, BlocksLiveUntilFreedOrTheHeapIsDestroyed)
{
    PlatHeap* heap = plat_heap_create(131072);
    ASSERT_NE(heap, nullptr);
    EXPECT_TRUE(plat_heap_set_low_fragmentation(heap));

    // A request for zero bytes still gives a real block, which has to be freed like the others.
    char* empty = static_cast<char*>(plat_heap_alloc(heap, 0));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(plat_heap_size(heap, empty), 0u);

    char* block = static_cast<char*>(plat_heap_alloc(heap, 10));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    std::memcpy(block, "0123456789", 10);
    // Growing may move the block, so the old pointer is replaced at once; the ten bytes must come
    // along.
    block = static_cast<char*>(plat_heap_realloc(heap, block, 100000));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, "0123456789", 10), 0);
    EXPECT_EQ(plat_heap_size(heap, block), 100000u);

    EXPECT_TRUE(plat_heap_free(heap, empty));
    EXPECT_TRUE(plat_heap_free(heap, nullptr));
    // Blocks still held go with the heap (the leak checker sees none).
    for (int i = 0; i < 100; i++)
        ASSERT_NE(plat_heap_alloc(heap, static_cast<size_t>(i) * 7), nullptr);
    plat_heap_destroy(heap);
    plat_heap_destroy(nullptr);
}

TEST(PlatHeap, ForeignBlocksAndHugeSizesAreRefused)
{
    PlatHeap* first = plat_heap_create(0);
    PlatHeap* second = plat_heap_create(0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    void* block = plat_heap_alloc(first, 32);
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(plat_heap_free(second, block));
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_PARAMETER);
    // Failure is SIZE_MAX because 0 is the true size of an empty block.
    EXPECT_EQ(plat_heap_size(second, block), SIZE_MAX);
    EXPECT_EQ(plat_heap_realloc(second, block, 64), nullptr);

    // Adding even 16 bytes of bookkeeping to this size would wrap round to 7, so the request must
    // be refused before such a sum is trusted.
    EXPECT_EQ(plat_heap_alloc(first, SIZE_MAX - 8), nullptr);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_NOT_ENOUGH_MEMORY);
    // The result is not stored in block, which stays valid after the failure and is freed below.
    EXPECT_EQ(plat_heap_realloc(first, block, SIZE_MAX), nullptr);
    EXPECT_EQ(plat_heap_size(first, block), 32u); // the old block survives
    EXPECT_EQ(plat_heap_alloc(nullptr, 1), nullptr);
    EXPECT_TRUE(plat_heap_free(first, block));
    plat_heap_destroy(first);
    plat_heap_destroy(second);
}
