/*
 * Checks the number of pool heaps that a setting and a core count give, then takes, grows and
 * frees blocks on the live heaps and expects alignment and contents to hold.
 */
#include "zarevud/rtlcore/pvtheap.h"

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

TEST(PoolHeaps, CountFromSettingAndCores)
{
    // Without a setting the count steps up with the cores. A number above the cores is cut to them
    // (64 on 4 gives 4), while zero, negative, oversized and non-numeric settings give 0.
    struct Case {
        const char* setting;
        int32_t cores;
        int32_t want;
    };
    const Case cases[] = {
        {nullptr, 2, 2},       {nullptr, 3, 3},
        {nullptr, 8, 4},       {nullptr, 9, 6},
        {nullptr, 32, 12},     {nullptr, 33, 16},
        {"0", 8, 0},           {"-3", 8, 0},
        {"99999999999", 8, 0}, {"999999999999999999999", 8, 0},
        {"64", 4, 4},          {"2", 8, 2},
        {"abc", 8, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(btk_pool_heap_count_for(c.setting, c.cores), c.want)
            << (c.setting != nullptr ? c.setting : "unset") << " on " << c.cores;
}

TEST(PoolHeaps, BlocksKeepTheirHeap)
{
    EXPECT_GE(btk_pool_heap_index(), 0);
    EXPECT_LT(btk_pool_heap_index(), btk_pool_heap_count() > 0 ? btk_pool_heap_count() : 1);
    auto* block = static_cast<unsigned char*>(btk_pool_heap_alloc(-1, 100));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    for (int i = 0; i < 100; ++i)
        block[i] = static_cast<unsigned char>(i);
    // Growing from 100 to 100000 bytes may move the block, so the pointer is replaced before the
    // first 100 bytes are compared.
    block = static_cast<unsigned char*>(btk_pool_heap_realloc(0, block, 100000));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(block[i], i);
    btk_pool_heap_free(block);
    btk_pool_heap_free(nullptr);
    // Every heap index serves.
    for (int32_t index = 0; index < btk_pool_heap_count(); ++index) {
        void* other = btk_pool_heap_alloc(index, 32);
        ASSERT_NE(other, nullptr) << index;
        btk_pool_heap_free(other);
    }
}
