/*
 * Tests the page pool allocator, from single requests up to threads that free each other's blocks.
 * The tests share the pools of the process and the cache of the main thread, so block addresses
 * and cached counts depend on what ran before in the same size class. The last test initialises
 * the pools again under changed environment settings and leaves one pool that serves nothing, so a
 * test that allocates has to run before it.
 */
#include "zarevud/rtlcore/pvtpgm.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/plat_env.h"
#include "zarevud/rtlcore/btk_libsctx.h"

namespace {

uintptr_t address(const void* block)
{
    return reinterpret_cast<uintptr_t>(block);
}

} // namespace

TEST(PagePools, PoolCountFromSettingAndCores)
{
    // The cores cap the setting even below the usual two pools: 8 on 1 core gives 1, 16 on 4 gives
    // 4. A setting of 1 is raised to 2, and text that is no usable number falls back to 2.
    struct Case {
        const char* setting;
        int32_t cores;
        int32_t want;
    };
    const Case cases[] = {{nullptr, 8, 2}, {"1", 8, 2},  {"abc", 8, 2},        {"4", 8, 4},
                          {"8", 1, 1},     {"16", 4, 4}, {"99999999999", 8, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(btk_pvtpgm_pool_count_for(c.setting, c.cores), c.want)
            << (c.setting != nullptr ? c.setting : "unset") << " on " << c.cores;
    EXPECT_GE(btk_pvtpgm_pool_count(), 2);
}

TEST(PagePools, RequestSizes)
{
    // Zero is refused, and so are these two sizes between a whole page and a 64 KB chunk.
    EXPECT_EQ(btk_pvtpgm_alloc(0), nullptr);
    EXPECT_EQ(btk_pvtpgm_alloc(4097), nullptr);
    EXPECT_EQ(btk_pvtpgm_alloc(40000), nullptr);

    // Fresh class pages hand out their blocks in address order.
    void* tiny = btk_pvtpgm_alloc(1);
    void* next = btk_pvtpgm_alloc(1);
    ASSERT_NE(tiny, nullptr);
    EXPECT_EQ(address(tiny) % 16, 0u);
    EXPECT_EQ(address(next), address(tiny) + 16);

    void* page = btk_pvtpgm_alloc(2049);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(address(page) % 4096, 0u);
    std::memset(page, 0x3C, 2049);

    auto* chunk = static_cast<unsigned char*>(btk_pvtpgm_alloc(65536));
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(address(chunk) % 65536, 0u);
    std::memset(chunk, 0x7E, 65536);

    EXPECT_TRUE(btk_pvtpgm_free(tiny, 1, true));
    EXPECT_TRUE(btk_pvtpgm_free(next, 0, false));
    EXPECT_TRUE(btk_pvtpgm_free(page, 2049, false));
    EXPECT_TRUE(btk_pvtpgm_free(chunk, 65536, false));
}

TEST(PagePools, RefusedFrees)
{
    // Freeing null counts as success, unlike the foreign pointer below.
    EXPECT_TRUE(btk_pvtpgm_free(nullptr, 16, false));
    void* block = btk_pvtpgm_alloc(32);
    EXPECT_FALSE(btk_pvtpgm_free(static_cast<char*>(block) + 8, 32, false)); // not on a 32-byte boundary
    EXPECT_FALSE(btk_pvtpgm_free(block, 40000, false));
    int outside = 0;
    EXPECT_FALSE(btk_pvtpgm_free(&outside, 0, true));
    void* page = btk_pvtpgm_alloc(4096);
    EXPECT_FALSE(btk_pvtpgm_free(static_cast<char*>(page) + 512, 0, true)); // inside a whole page
    // The refusal above must leave the page allocated, since this free of its true start still
    // succeeds. The one after it finds the page already gone.
    EXPECT_TRUE(btk_pvtpgm_free(page, 0, true));
    EXPECT_FALSE(btk_pvtpgm_free(page, 0, true)); // freed twice
    EXPECT_TRUE(btk_pvtpgm_free(block, 32, true));
}

// 300 frees: at 257 the 128 oldest leave as a batch, 129 stay, then 43
// more come. The batch is what the thread gets back once the cache is empty.
TEST(PagePools, ThreadCacheKeepsAtMost256)
{
    std::vector<void*> blocks;
    for (int i = 0; i < 300; ++i)
        blocks.push_back(btk_pvtpgm_alloc(64));
    for (void* block : blocks)
        EXPECT_TRUE(btk_pvtpgm_free(block, 64, false));
    EXPECT_EQ(btk_pvtpgm_cached_count(64), 172);
    const std::set<void*> freed(blocks.begin(), blocks.end());
    for (int i = 0; i < 300; ++i) {
        // The 172 cached blocks and the batch of 128 make up the 300 exactly, so each block
        // returned must be one freed above and the cache ends empty.
        void* again = btk_pvtpgm_alloc(64);
        EXPECT_EQ(freed.count(again), 1u) << i;
    }
    EXPECT_EQ(btk_pvtpgm_cached_count(64), 0);
}

TEST(PagePools, PagesAndChunksAreReused)
{
    std::vector<void*> pages;
    for (int i = 0; i < 600; ++i) { // more than one segment
        pages.push_back(btk_pvtpgm_alloc(4096));
        ASSERT_NE(pages.back(), nullptr);
        static_cast<char*>(pages.back())[4095] = 1;
    }
    for (void* page : pages)
        EXPECT_TRUE(btk_pvtpgm_free(page, 4096, false));
    std::vector<void*> chunks;
    for (int i = 0; i < 40; ++i) { // more than one chunk segment
        chunks.push_back(btk_pvtpgm_alloc(65536));
        ASSERT_NE(chunks.back(), nullptr);
        static_cast<char*>(chunks.back())[65535] = 1;
    }
    for (void* chunk : chunks)
        EXPECT_TRUE(btk_pvtpgm_free(chunk, 65536, false));
    void* again = btk_pvtpgm_alloc(65536);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(static_cast<char*>(again)[0], 0); // decommitted and committed afresh
    EXPECT_TRUE(btk_pvtpgm_free(again, 65536, false));
}

// Threads make blocks of every class and hand half of them to the next
// thread, which frees them; every live block keeps its own bytes.
TEST(PagePools, BlocksMoveBetweenThreads)
{
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 50;
    constexpr int BLOCKS = 400;
    struct Made {
        unsigned char* block;
        size_t size;
    };
    std::vector<Made> handed[THREADS];
    // Counts arrivals over the whole run and is not reset: with 4 threads, round 0 waits for 4 and
    // then 8, round 1 for 12 and then 16.
    std::atomic<int> arrived{0};
    std::atomic<bool> damaged{false};
    // Spins until the target is reached. The atomic counter also orders the plain vectors in
    // handed: what a thread stored before arriving is visible to those that waited for it.
    auto wait_for = [&](int target) {
        while (arrived.load() < target) {
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < ROUNDS; ++round) {
                std::vector<Made> kept;
                // Only thread t changes this list, and the second wait of the previous round
                // ensures that its reader has finished.
                handed[t].clear();
                for (int i = 0; i < BLOCKS; ++i) {
                    const size_t size = size_t{1} << (4 + (i + round + t) % 9); // 16 .. 4096
                    auto* block = static_cast<unsigned char*>(btk_pvtpgm_alloc(size));
                    if (block == nullptr) {
                        // The loop goes on instead of returning, because a thread that left early
                        // would never arrive and the others would spin forever.
                        damaged = true;
                        continue;
                    }
                    // The fill is the thread number plus one, so it is never zero and tells which
                    // thread made the block.
                    std::memset(block, t + 1, size);
                    (i % 2 == 0 ? kept : handed[t]).push_back({block, size});
                }
                arrived.fetch_add(1);
                wait_for((2 * round + 1) * THREADS);
                // Thread t frees what the next thread set aside; thread 3 takes the list of thread
                // 0.
                for (const Made& made : handed[(t + 1) % THREADS]) {
                    for (size_t b = 0; b < made.size; ++b) {
                        if (made.block[b] != (t + 1) % THREADS + 1) {
                            damaged = true;
                            break;
                        }
                    }
                    btk_pvtpgm_free(made.block, made.size, round % 2 == 0);
                }
                for (const Made& made : kept) {
                    if (made.block[made.size - 1] != t + 1)
                        damaged = true;
                    btk_pvtpgm_free(made.block, made.size, false);
                }
                arrived.fetch_add(1);
                wait_for((2 * round + 2) * THREADS);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(damaged.load());
}

TEST(PagePools, IsolatedPoolsAreNotPublished)
{
    auto* published = static_cast<int64_t*>(btk_shared_object_get("PVTPGM_PGPOOLS"));
    ASSERT_NE(published, nullptr);
    EXPECT_EQ(published[0], 0);
    const int64_t shared_count = published[1];
    // A module that does not isolate adopts the published pools.
    plat_env_set("BTK_PVTPGM_NUM_POOLS", "3");
    // The 3 set above has no effect, since adopting takes the count from the published pools.
    btk_pvtpgm_init(8);
    EXPECT_EQ(btk_pvtpgm_pool_count(), shared_count);
    // One that isolates makes its own, here a single pool, which serves
    // nothing.
    plat_env_set("BTK_PVTPGM_ISOLATE_POOLS", "true");
    // The setting asks for 8, but init is given 1 core, which caps the count at 1.
    plat_env_set("BTK_PVTPGM_NUM_POOLS", "8");
    btk_pvtpgm_init(1);
    EXPECT_EQ(btk_pvtpgm_pool_count(), 1);
    EXPECT_EQ(btk_shared_object_get("PVTPGM_PGPOOLS"), published);
    EXPECT_EQ(btk_pvtpgm_alloc(16), nullptr);
    int outside = 0;
    EXPECT_FALSE(btk_pvtpgm_free(&outside, 16, true));
    EXPECT_TRUE(btk_pvtpgm_free(nullptr, 16, true));
}
