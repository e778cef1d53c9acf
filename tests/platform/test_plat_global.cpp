// Global memory blocks: zeroed allocation, lock counting, size and free.
#include <gtest/gtest.h>

#include "platform/plat_global.h"
#include "platform/plat_lasterror.h"

#include <string>

// Locks are counted. After two locks the first unlock returns 1, as one is still held; the second
// returns 0 with a success code, as the count reaches zero; the third also returns 0, and only the
// last error, 158, tells it apart.
TEST(GlobalBlocks, LockSizeUnlockAndFree)
{
    PlatHglobal block = plat_global_alloc(PLAT_GHND, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(plat_global_size(block), 16u);
    auto* bytes = static_cast<uint8_t*>(plat_global_lock(block));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(bytes, bytes + 16), std::string(16, '\0'));
    EXPECT_EQ(plat_global_lock(block), bytes);
    EXPECT_EQ(plat_global_unlock(block), 1);
    EXPECT_EQ(plat_global_unlock(block), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_SUCCESS);
    EXPECT_EQ(plat_global_unlock(block), 0);
    EXPECT_EQ(plat_get_last_error(), 158u);
    EXPECT_EQ(plat_global_free(block), nullptr);
    // Null is the success answer of a free, and freeing null gives it too.
    EXPECT_EQ(plat_global_free(nullptr), nullptr);
}

TEST(GlobalBlocks, AHandleThatIsNoBlockIsRefused)
{
    PlatHglobal copy = plat_global_from_bytes("abc", 3);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(plat_global_lock(copy)), 3), "abc");
    // A readable address that is neither null nor a block, so a null test alone would not refuse
    // it.
    int32_t not_a_block = 0;
    auto* bogus = reinterpret_cast<PlatHglobal>(&not_a_block);
    EXPECT_EQ(plat_global_lock(bogus), nullptr);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_HANDLE);
    EXPECT_EQ(plat_global_size(bogus), 0u);
    // A refused free hands the same handle back.
    EXPECT_EQ(plat_global_free(bogus), bogus);
    EXPECT_EQ(plat_global_free(copy), nullptr);
}
