#include "zarevud/rtlcore/memmgr.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/plat_sanitizers.h"
#include "tests/zarevud/rtlcore/memmgr_totals.h"
#include "tests/zarevud/rtlcore/memory_test_support.h"
#include "zarevud/rtlcore/internal/memmgr_impl.h"
#include "zarevud/rtlcore/xar.h"

namespace {

bool all_bytes(const void* start, size_t size, unsigned char value)
{
    const auto* bytes = static_cast<const unsigned char*>(start);
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != value)
            return false;
    }
    return true;
}

} // namespace

TEST(Memmgr, SizesRoundUpToEight)
{
    SKIP_UNLESS_POOL_MANAGER();
    EXPECT_EQ(getmem(0), nullptr);
    EXPECT_EQ(getmem_null(0), nullptr);
    EXPECT_EQ(memmgr_getmem(nullptr, 0), nullptr);
    EXPECT_EQ(getmem_align16(0), nullptr);
    struct Case {
        size_t request;
        size_t usable;
    };
    const Case cases[] = {{1, 8},       {8, 8},         {9, 16},        {1024, 1024},
                          {1025, 1032}, {65536, 65536}, {65537, 65544}, {200000, 200000}};
    for (const Case& c : cases) {
        void* block = getmem(c.request);
        ASSERT_NE(block, nullptr) << c.request;
        EXPECT_EQ(getmem_size(block), c.usable) << c.request;
        EXPECT_TRUE(all_bytes(block, c.usable, 0)) << c.request;
        std::memset(block, 0xA5, c.usable);
        freemem(block);
    }
    EXPECT_EQ(getmem_size(nullptr), 0u);
}

TEST(Memmgr, ReusedBlocksAreZeroFilledAgain)
{
    SKIP_UNLESS_POOL_MANAGER();
    for (size_t size : {24u, 3000u, 40000u}) {
        void* first = getmem(size);
        std::memset(first, 0xCD, size);
        freemem(first);
        void* second = getmem(size);
        EXPECT_TRUE(all_bytes(second, size, 0)) << size;
        freemem(second);
    }
}

// A block handed out unfilled is like any other to the counters and to a
// tracker: the same usable size and clump, the same counts in and out, a
// tag from the tracker and its free told. Only its bytes are left as its
// memory held them.
TEST(Memmgr, UnfilledBlocksAreCountedAndTrackedAsOthers)
{
    SKIP_UNLESS_POOL_MANAGER();
    // Only the block under test gets a tag: the others made meanwhile (the
    // test framework's) are not told when freed.
    static bool s_tagging = false;
    static int32_t s_freed_tag = 0;
    static int32_t s_frees = 0;
    static memmgr_hook_table s_table{};
    s_table.on_allocate = [](memmgr_clump*, memmgr_hook_table*, void*, const char*) -> int32_t {
        return s_tagging ? 41 : 0;
    };
    s_table.on_free = [](memmgr_clump*, memmgr_hook_table*, int32_t tag) {
        s_freed_tag = tag;
        ++s_frees;
    };
    memmgr_clump* own = memmgr_current_clump();
    void** default_cell = nullptr;
    void** own_cell = nullptr;
    ASSERT_EQ(memmgr_clump_user_slot(memmgr_default_clump(), &default_cell), 1);
    ASSERT_EQ(memmgr_clump_user_slot(own, &own_cell), 1);
    *default_cell = &s_table;
    *own_cell = &s_table;
    using Allocate = void*(size_t);
    for (size_t size : {1u, 24u, 3001u, 65536u, 200000u}) {
        for (Allocate* allocate : {&getmem, &getmem_unfilled}) {
            const bool unfilled = allocate == &getmem_unfilled;
            const size_t usable = (size + 7) & ~size_t{7};
            const MemmgrTotals before = totals_of(own);
            s_tagging = true;
            void* block = allocate(size);
            s_tagging = false;
            ASSERT_NE(block, nullptr) << size << (unfilled ? " unfilled" : "");
            EXPECT_EQ(getmem_size(block), usable) << size;
            EXPECT_EQ(getmem_clump_of(block), own) << size;
            EXPECT_EQ(*memmgr_tag_of(block), 41) << size << (unfilled ? " unfilled" : "");
            const MemmgrTotals held = totals_of(own);
            EXPECT_EQ(held.in_use - before.in_use, static_cast<int64_t>(usable)) << size;
            EXPECT_EQ(held.with_overhead - before.with_overhead, static_cast<int64_t>(usable + 8)) << size;
            EXPECT_EQ(held.blocks - before.blocks, 1) << size;
            s_frees = 0;
            s_freed_tag = 0;
            freemem(block);
            EXPECT_EQ(s_frees, 1) << size << (unfilled ? " unfilled" : "");
            EXPECT_EQ(s_freed_tag, 41) << size;
            const MemmgrTotals after = totals_of(own);
            EXPECT_EQ(after.in_use, before.in_use) << size;
            EXPECT_EQ(after.with_overhead, before.with_overhead) << size;
            EXPECT_EQ(after.blocks, before.blocks) << size;
        }
    }
    *default_cell = nullptr;
    *own_cell = nullptr;

    // The freed block comes back from the thread's cache with what the free
    // fill left of its last user's bytes.
    auto* first = static_cast<unsigned char*>(getmem(10000));
    std::memset(first, 0x5C, 10000);
    freemem(first);
    auto* second = static_cast<unsigned char*>(getmem_unfilled(10000));
    ASSERT_EQ(second, first);
    EXPECT_TRUE(all_bytes(second + 1000, 8000, 0x5C));
    freemem(second);
}

TEST(Memmgr, Align16BlocksAreAlignedAndRoundedToSixteen)
{
    SKIP_UNLESS_POOL_MANAGER();
    void* block = getmem_align16(20);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    EXPECT_EQ(getmem_size(block), 32u);
    EXPECT_EQ(getmem_clump_of(block), memmgr_default_clump());
    freemem(block);
}

TEST(Memmgr, RelocmemKeepsContentsAndZeroFillsGrowth)
{
    SKIP_UNLESS_POOL_MANAGER();
    EXPECT_EQ(relocmem(nullptr, 0), nullptr);
    // Sizes across the class steps, the cache limit and back.
    const size_t steps[] = {10, 11, 16, 17, 900, 1500, 60000, 70000, 300000, 64, 8};
    auto* block = static_cast<unsigned char*>(relocmem(nullptr, steps[0]));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(all_bytes(block, 16, 0));
    size_t held = getmem_size(block);
    for (size_t i = 0; i < held; ++i)
        block[i] = static_cast<unsigned char>(i * 7 + 1);
    for (size_t size : steps) {
        auto* moved = static_cast<unsigned char*>(relocmem(block, size));
        ASSERT_NE(moved, nullptr) << size;
        const size_t usable = getmem_size(moved);
        EXPECT_EQ(usable, (size + 7) & ~size_t{7});
        if (usable == held) {
            EXPECT_EQ(moved, block) << size;
        }
        const size_t kept = usable < held ? usable : held;
        for (size_t i = 0; i < kept; ++i)
            ASSERT_EQ(moved[i], static_cast<unsigned char>(i * 7 + 1)) << size << " at " << i;
        EXPECT_TRUE(all_bytes(moved + kept, usable - kept, 0)) << size;
        for (size_t i = kept; i < usable; ++i)
            moved[i] = static_cast<unsigned char>(i * 7 + 1);
        block = moved;
        held = usable;
    }
    EXPECT_EQ(relocmem(block, 0), nullptr);
}

TEST(Memmgr, FreememAndNull)
{
    SKIP_UNLESS_POOL_MANAGER();
    freemem(nullptr);
    freemem_and_null(nullptr);
    int* numbers = static_cast<int*>(getmem(4 * sizeof(int)));
    freemem_and_null(&numbers);
    EXPECT_EQ(numbers, nullptr);
    freemem_and_null(&numbers);
    EXPECT_EQ(numbers, nullptr);
}

// The free fill: a small block whole with its header, a large one only its
// first 1000 bytes from the header and its last 1000 bytes. A freed block
// stays with the manager (in the thread's cache), so it can be looked at;
// the word 16 bytes into its allocation links the cache. Blocks of the
// default clump have a 16-byte header, blocks of the main clump (the
// main thread's) an 8-byte one.
TEST(Memmgr, FreedBlocksAreFilledWithFF)
{
    SKIP_UNLESS_POOL_MANAGER();
    memmgr_clump* fallback = memmgr_default_clump();
    auto* small = static_cast<unsigned char*>(memmgr_getmem(fallback, 100));
    std::memset(small, 0x11, 104);
    freemem(small);
    EXPECT_TRUE(all_bytes(small - 16, 16, 0xFF));
    EXPECT_TRUE(all_bytes(small + 8, 96, 0xFF));

    auto* large = static_cast<unsigned char*>(memmgr_getmem(fallback, 10000));
    std::memset(large, 0x22, 10000);
    freemem(large);
    EXPECT_TRUE(all_bytes(large - 16, 16, 0xFF));
    EXPECT_TRUE(all_bytes(large + 8, 1000 - 24, 0xFF));
    EXPECT_TRUE(all_bytes(large + 984, 10000 - 2000, 0x22));
    EXPECT_TRUE(all_bytes(large + 9000, 1000, 0xFF));

    auto* main_block = static_cast<unsigned char*>(getmem(100));
    ASSERT_EQ(getmem_clump_of(main_block), memmgr_current_clump());
    std::memset(main_block, 0x33, 104);
    freemem(main_block);
    EXPECT_TRUE(all_bytes(main_block - 8, 8, 0xFF));
    EXPECT_TRUE(all_bytes(main_block + 16, 88, 0xFF));
}

TEST(Memmgr, ClumpsAndCounters)
{
    SKIP_UNLESS_POOL_MANAGER();
    memmgr_clump* fallback = memmgr_default_clump();
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(memmgr_clump_is_shared(fallback), 1);
    EXPECT_EQ(memmgr_clump_is_shared(nullptr), 0);
    // The main thread's clump is the main clump: bound, without locks.
    memmgr_clump* main_clump = memmgr_current_clump();
    EXPECT_NE(main_clump, fallback);
    EXPECT_EQ(memmgr_clump_is_shared(main_clump), 0);
    void* own = getmem(24);
    EXPECT_EQ(getmem_clump_of(own), main_clump);
    EXPECT_EQ(totals_of(main_clump).with_overhead - totals_of(main_clump).in_use, 8 * totals_of(main_clump).blocks);
    freemem(own);

    memmgr_clump* bound = memmgr_clump_create(MEMMGR_CLUMP_BOUND, 0);
    EXPECT_EQ(memmgr_clump_is_shared(bound), 0);
    memmgr_clump* shared = memmgr_clump_create(0, 0);
    EXPECT_EQ(memmgr_clump_is_shared(shared), 1);

    void* block = memmgr_getmem(shared, 100);
    EXPECT_EQ(getmem_clump_of(block), shared);
    MemmgrTotals totals = totals_of(shared);
    EXPECT_EQ(totals.in_use, 104);
    EXPECT_EQ(totals.with_overhead, 120);
    EXPECT_EQ(totals.blocks, 1);
    block = relocmem(block, 300);
    EXPECT_EQ(getmem_clump_of(block), shared);
    EXPECT_EQ(totals_of(shared).in_use, 304);
    freemem(block);
    totals = totals_of(shared);
    EXPECT_EQ(totals.in_use, 0);
    EXPECT_EQ(totals.with_overhead, 0);
    EXPECT_EQ(totals.blocks, 0);

    void* bare = memmgr_getmem(memmgr_clump_create(MEMMGR_CLUMP_NO_ZERO, 0), 64);
    ASSERT_NE(bare, nullptr);
    freemem(bare);
}

TEST(Memmgr, ModesAndFlags)
{
    SKIP_UNLESS_POOL_MANAGER();
    EXPECT_EQ(memmgr_interface_version(), 2);
    EXPECT_EQ(memmgr_is_plain(), 0);
    EXPECT_EQ(memmgr_flag_set(5), 0);
    EXPECT_EQ(memmgr_flag_get(), 0);
    EXPECT_EQ(memmgr_exit_notify(), 0);
    EXPECT_EQ(memmgr_use_plain_getmem(), 0);
    EXPECT_EQ(memmgr_set_pool_mode(1, 0), 0);
    EXPECT_EQ(memmgr_set_pool_mode(0, 1), 1);
    EXPECT_EQ(memmgr_init(), 0);
    int calls = 0;
    static int* s_calls;
    s_calls = &calls;
    EXPECT_EQ(memmgr_init_then([](int32_t a, int32_t b) { *s_calls += a + b; }), 0);
    EXPECT_EQ(calls, 2);
    memmgr_set_run_mode(1);
    EXPECT_EQ(memmgr_get_run_mode(), 1);
    memmgr_set_run_mode(0);
    EXPECT_EQ(memmgr_get_run_mode(), 0);
}

TEST(Memmgr, Messages)
{
    SKIP_UNLESS_POOL_MANAGER();
    testing::internal::CaptureStdout();
    memmgr_message("pool_getmem", "slot %d", 7);
    memmgr_message(nullptr, "plain");
    debug_memory_not_released(0, nullptr, "nothing");
    debug_memory_not_released(12, reinterpret_cast<void*>(0xabc0), "kept");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "pool_getmem: slot 7 (MEMMGR_INFO)\n"
              "plain (MEMMGR_INFO)\n"
              "debug_memory_not_released: 12 bytes at abc0 won't get released. kept (MEMMGR_INFO)\n");
}

// A size the 32-bit size field cannot hold is refused through the
// out-of-memory path, never cut down to a small block.
TEST(Memmgr, OversizedRequestsAreRefused)
{
    SKIP_UNLESS_POOL_MANAGER();
    const size_t oversized = (size_t{4} << 30) + 16;
    void* keep = getmem(32);
    std::memset(keep, 0x5A, 32);
    EXPECT_EQ(getmem_null(oversized), nullptr);
    EXPECT_EQ(memmgr_out_of_memory(), 0);

    testing::internal::CaptureStdout();
    EXPECT_EQ(getmem(oversized), nullptr);
    EXPECT_EQ(getmem_align16(oversized), nullptr);
    EXPECT_EQ(relocmem(keep, oversized), nullptr);
    EXPECT_EQ(xar_alloc(1 << 20, 65535, 1), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " Serious error - out of virtual memory.\n"
                                                      " Serious error - out of virtual memory.\n"
                                                      " Serious error - out of virtual memory.\n"
                                                      " Serious error - out of virtual memory.\n"
                                                      "xar_alloc:  out of memory\n");
    EXPECT_EQ(memmgr_out_of_memory(), 1);
    EXPECT_EQ(getmem_size(keep), 32u);
    EXPECT_TRUE(all_bytes(keep, 32, 0x5A));
    freemem(keep);
}

// A heap that fails: the address space is limited in a child process.
TEST(Memmgr, FailingHeapReportsAndReturnsNull)
{
    SKIP_UNLESS_POOL_MANAGER();
#if PLAT_SANITIZE_ADDRESS || PLAT_SANITIZE_THREAD
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit leaves";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            send_stdout_to_stderr();
            rlimit limit;
            limit.rlim_cur = limit.rlim_max = size_t{1} << 30;
            setrlimit(RLIMIT_AS, &limit);
            const size_t huge = size_t{3} << 30;
            const bool silent = getmem_null(huge) == nullptr && memmgr_out_of_memory() == 0;
            const bool reported = getmem(huge) == nullptr && memmgr_out_of_memory() == 1;
            std::exit(silent && reported ? 0 : 1);
        },
        testing::ExitedWithCode(0), "^ Serious error - out of virtual memory.\n$");
#endif
}

TEST(Memmgr, DoubleFreeIsFatal)
{
    SKIP_UNLESS_POOL_MANAGER();
    EXPECT_REPORTED_DEATH(
        {
            void* block = getmem(40);
            freemem(block);
            freemem(block);
        },
        "freemem:  block freed twice");
}

// Blocks move between threads: each thread frees what its neighbour made.
// Afterwards the default clump's counters are back where they started.
// The threads have no clumps of their own; the main clump's pending-free
// queue, which keeps one bundle in the default clump once anything was
// handed over to it, gets that bundle before the count starts.
namespace {

// Four threads allocate rounds of blocks of many sizes in one clump and
// each frees its neighbour's: the clump's counters come back exactly.
void exchange_blocks(memmgr_clump* clump, memmgr_clump* allocate_in)
{
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 50;
    constexpr int BLOCKS = 64;
    std::vector<void*> handed[THREADS];
    for (auto& blocks : handed)
        blocks.resize(BLOCKS);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    threads.reserve(THREADS);
    const MemmgrTotals before = totals_of(clump);
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < ROUNDS; ++round) {
                for (int i = 0; i < BLOCKS; ++i) {
                    const size_t size = static_cast<size_t>(8 + (i * 97 + round * 13) % 70000);
                    handed[t][i] = memmgr_getmem(allocate_in, size);
                    static_cast<unsigned char*>(handed[t][i])[size - 1] = static_cast<unsigned char>(t);
                }
                // Wait until every thread has made its round, free the
                // neighbour's, then wait again before the next round.
                const int target = (round * 2 + 1) * THREADS;
                ready.fetch_add(1);
                while (ready.load() < target) {
                }
                for (int i = 0; i < BLOCKS; ++i)
                    freemem(handed[(t + 1) % THREADS][i]);
                ready.fetch_add(1);
                while (ready.load() < target + THREADS) {
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    freemem(getmem(16));
    const MemmgrTotals after = totals_of(clump);
    EXPECT_EQ(after.in_use, before.in_use);
    EXPECT_EQ(after.with_overhead, before.with_overhead);
    EXPECT_EQ(after.blocks, before.blocks);
}

} // namespace

// A thread's cached blocks outlive it: two threads that free their blocks
// and end leave them to the next thread, which gets them all back,
// zero-filled again, with the default clump's counts back where they were.
TEST(Memmgr, EndingThreadsLeaveTheirCachedBlocksToTheNextThread)
{
    SKIP_UNLESS_POOL_MANAGER();
    constexpr size_t SIZE = 600;
    constexpr int PER_THREAD = 10;
    memmgr_clump* clump = memmgr_default_clump();
    const MemmgrTotals before = totals_of(clump);
    void* freed[2][PER_THREAD] = {};
    std::atomic<int> made{0};
    std::thread enders[2];
    for (int t = 0; t < 2; ++t) {
        enders[t] = std::thread([&, t] {
            for (void*& block : freed[t]) {
                block = getmem(SIZE);
                std::memset(block, 0x5A, SIZE);
            }
            // Neither thread ends before both have made their blocks: the
            // second takes none of the first one's.
            made.fetch_add(1);
            while (made.load() < 2) {
            }
            for (void* block : freed[t])
                freemem(block);
        });
    }
    for (std::thread& thread : enders)
        thread.join();
    void* taken[2 * PER_THREAD] = {};
    std::thread([&taken] {
        for (void*& block : taken)
            block = getmem(SIZE);
    }).join();
    EXPECT_TRUE(std::is_permutation(std::begin(taken), std::end(taken), &freed[0][0]));
    for (void* block : taken) {
        EXPECT_TRUE(all_bytes(block, SIZE, 0));
        freemem(block);
    }
    const MemmgrTotals after = totals_of(clump);
    EXPECT_EQ(after.in_use, before.in_use);
    EXPECT_EQ(after.with_overhead, before.with_overhead);
    EXPECT_EQ(after.blocks, before.blocks);
}

// The default clump (threads without a clump of their own allocate there)
// and a shared clump that every thread names.
TEST(Memmgr, CrossThreadFreesKeepCountersExact)
{
    SKIP_UNLESS_POOL_MANAGER();
    void* main_block = getmem(16);
    std::thread([main_block] { freemem(main_block); }).join();
    freemem(getmem(16));
    exchange_blocks(memmgr_default_clump(), nullptr);
    memmgr_clump* shared = memmgr_clump_create(0, 0);
    exchange_blocks(shared, shared);
    const MemmgrTotals totals = totals_of(shared);
    EXPECT_EQ(totals.in_use, 0);
    EXPECT_EQ(totals.blocks, 0);
}
