#include "zarevud/rtlcore/memmgr.h"

#include <atomic>
#include <barrier>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/plat_sanitizers.h"
#include "platform/plat_thread.h"
#include "tests/zarevud/rtlcore/memmgr_totals.h"
#include "tests/zarevud/rtlcore/memory_test_support.h"
#include "zarevud/rtlcore/internal/memmgr_impl.h"
#include "zarevud/rtlcore/memmgr_pools.h"
#include "tests/support/test_paths.h"

namespace {

template <typename Fn> void on_thread(Fn&& function)
{
    std::thread(std::forward<Fn>(function)).join();
}

// Threads wait here until `count` of them have arrived.
class Gate {
public:
    explicit Gate(int count) : m_left(count) {}
    void arrive_and_wait()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        if (--m_left == 0)
            m_open.notify_all();
        m_open.wait(hold, [this] { return m_left <= 0; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_open;
    int m_left;
};

// A thread that runs one task at a time for its creator, so that tasks
// run on another thread without starting one (which allocates) per task.
class Helper {
public:
    Helper() : m_thread([this] { serve(); }) {}
    ~Helper()
    {
        run(nullptr, nullptr);
        m_thread.join();
    }
    // Runs task(data) on the helper thread and waits for it; a null task
    // ends the helper.
    void run(void (*task)(void*), void* data)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_task = task;
        m_data = data;
        m_pending = true;
        m_changed.notify_all();
        m_changed.wait(hold, [this] { return !m_pending; });
    }

private:
    void serve()
    {
        for (;;) {
            std::unique_lock<std::mutex> hold(m_lock);
            m_changed.wait(hold, [this] { return m_pending; });
            void (*task)(void*) = m_task;
            if (task != nullptr)
                task(m_data);
            m_pending = false;
            m_changed.notify_all();
            if (task == nullptr)
                return;
        }
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    void (*m_task)(void*) = nullptr;
    void* m_data = nullptr;
    bool m_pending = false;
    std::thread m_thread;
};

struct BlockRange {
    void** blocks;
    int from;
    int to;
};

void free_range(void* data)
{
    const auto* range = static_cast<const BlockRange*>(data);
    for (int i = range->from; i < range->to; ++i)
        freemem(range->blocks[i]);
}

// Thread clumps belong to the pool manager: the plain-heap manager has none.
class MemmgrThreads : public ::testing::Test {
protected:
    void SetUp() override { SKIP_UNLESS_POOL_MANAGER(); }
};

} // namespace

TEST_F(MemmgrThreads, EachThreadGetsAClumpBoundToIt)
{
    memmgr_clump* main_clump = memmgr_current_clump();
    on_thread([main_clump] {
        memmgr_clump* own = memmgr_current_clump();
        EXPECT_NE(own, main_clump);
        EXPECT_NE(own, memmgr_default_clump());
        EXPECT_EQ(memmgr_current_clump(), own);
        EXPECT_EQ(memmgr_clump_is_shared(own), 0);
        // The runtime's own records of the thread may live in its clump.
        const MemmgrTotals before = totals_of(own);
        void* block = getmem(48);
        EXPECT_EQ(getmem_clump_of(block), own);
        // A thread clump's blocks carry the clump in a 16-byte header.
        const MemmgrTotals with_block = totals_of(own);
        EXPECT_EQ(with_block.in_use - before.in_use, 48);
        EXPECT_EQ(with_block.with_overhead - before.with_overhead, 64);
        freemem(block);
        EXPECT_EQ(totals_of(own).blocks, before.blocks);
    });
}

// Blocks freed by other threads wait in bundles of 64 and stay counted
// until the owner frees a block of its own or drains more than 4 bundles.
TEST_F(MemmgrThreads, ForeignFreesStayCountedUntilTheOwnerDrains)
{
    on_thread([] {
        memmgr_clump* own = memmgr_current_clump();
        constexpr int BLOCKS = 321;
        void* blocks[BLOCKS];
        Helper other;
        const MemmgrTotals before = totals_of(own);
        for (void*& block : blocks)
            block = getmem(32);
        const int64_t made = totals_of(own).blocks;
        ASSERT_EQ(made - before.blocks, BLOCKS);
        int64_t all_blocks = 0;
        ASSERT_EQ(memmgr_statistics(&all_blocks, nullptr, nullptr, nullptr), 0);

        BlockRange range{blocks, 0, 256};
        other.run(free_range, &range);
        EXPECT_EQ(totals_of(own).blocks, made);
        int64_t still = 0;
        memmgr_statistics(&still, nullptr, nullptr, nullptr);
        // The hand-over's own bundles are blocks of the default clump.
        EXPECT_EQ(still, all_blocks + 4);
        memmgr_drain_pending_frees(); // four bundles: not yet
        EXPECT_EQ(totals_of(own).blocks, made);

        range = {blocks, 256, 257}; // starts a fifth bundle
        other.run(free_range, &range);
        memmgr_drain_pending_frees();
        EXPECT_EQ(totals_of(own).blocks, made - 257);

        range = {blocks, 257, BLOCKS - 1};
        other.run(free_range, &range);
        EXPECT_EQ(totals_of(own).blocks, made - 257);
        freemem(blocks[BLOCKS - 1]); // the owner's own free drains the rest
        EXPECT_EQ(totals_of(own).blocks, before.blocks);
        EXPECT_EQ(totals_of(own).in_use, before.in_use);
    });
}

// An owner that makes blocks for another thread and frees only blocks that
// are not its own (a main thread feeding a worker), or none at all, still
// frees what the other thread hands back: round after round its clump
// holds at most the last round's blocks.
TEST_F(MemmgrThreads, AnOwnerThatNeverFreesItsOwnBlocksStillTakesBackWhatWasHandedOver)
{
    struct Case {
        const char* name;
        bool frees_foreign_blocks;
    };
    for (const Case& row : {Case{"frees a default-clump block each round", true}, Case{"only allocates", false}}) {
        on_thread([&row] {
            memmgr_clump* own = memmgr_current_clump();
            Helper other;
            constexpr int ROUNDS = 40;
            constexpr int BLOCKS = 200;
            void* made[BLOCKS];
            const MemmgrTotals before = totals_of(own);
            int64_t most = 0;
            for (int round = 0; round < ROUNDS; ++round) {
                for (void*& block : made)
                    block = getmem(40);
                BlockRange range{made, 0, BLOCKS};
                other.run(free_range, &range);
                if (row.frees_foreign_blocks)
                    freemem(memmgr_getmem(memmgr_default_clump(), 24));
                const int64_t held = totals_of(own).blocks - before.blocks;
                most = held > most ? held : most;
            }
            EXPECT_LE(most, 2 * BLOCKS) << row.name;
            memmgr_drain_pending_frees();
            void* last = getmem(40);
            freemem(last);
            EXPECT_EQ(totals_of(own).blocks, before.blocks) << row.name;
        });
    }
}

// A size-class slot of a thread clump freed by another thread waits in
// the queue like a heap block; only its owner touches the pool.
TEST_F(MemmgrThreads, ForeignFreedSlotsWaitForTheirOwner)
{
    memmgr_set_pool_mode(1, 1);
    on_thread([] {
        (void)memmgr_current_clump();
        Helper other;
        void* slot = getmem(32);
        const auto* state = static_cast<const uint8_t*>(slot) - 4;
        ASSERT_EQ(*state, MEMMGR_SLOT_IN_USE);
        BlockRange range{&slot, 0, 1};
        other.run(free_range, &range);
        EXPECT_EQ(*state, MEMMGR_SLOT_IN_USE);
        freemem(getmem(2000)); // the owner's free of a heap block drains
        EXPECT_EQ(*state, MEMMGR_SLOT_FREE);
    });
}

// A thread's clump is released when the thread ends; the next thread to
// register takes over the released clump that holds the most bytes.
TEST_F(MemmgrThreads, NextThreadTakesOverTheReleasedClumpWithTheMostBytes)
{
    memmgr_clump* small_clump = nullptr;
    memmgr_clump* large_clump = nullptr;
    void* small_block = nullptr;
    void* large_block = nullptr;
    // Both threads hold their clumps at once, so both are released.
    Gate both(2);
    std::thread small_thread([&] {
        small_clump = memmgr_current_clump();
        small_block = getmem(1000);
        both.arrive_and_wait();
    });
    std::thread large_thread([&] {
        large_clump = memmgr_current_clump();
        large_block = getmem(5000);
        both.arrive_and_wait();
    });
    small_thread.join();
    large_thread.join();
    ASSERT_NE(small_clump, large_clump);
    on_thread([&] {
        EXPECT_EQ(memmgr_current_clump(), large_clump);
        EXPECT_EQ(getmem_clump_of(large_block), large_clump);
        const MemmgrTotals held = totals_of(large_clump);
        EXPECT_GE(held.in_use, 5000);
        freemem(large_block); // its owner now: freed at once
        EXPECT_EQ(totals_of(large_clump).in_use, held.in_use - 5000);
        // While this thread holds the large clump, the next takes the other.
        on_thread([&] {
            EXPECT_EQ(memmgr_current_clump(), small_clump);
            freemem(small_block);
        });
    });
    // An explicit release: the thread has no clump until it asks again, and
    // then takes a released one over instead of a new registry entry.
    const int32_t used = memmgr_registry_used();
    on_thread([&] {
        memmgr_clump* first = memmgr_current_clump();
        memmgr_release_thread_clump();
        EXPECT_EQ(memmgr_thread_clump(), nullptr);
        memmgr_clump* again = memmgr_current_clump();
        EXPECT_TRUE(again == small_clump || again == large_clump);
        EXPECT_TRUE(first == small_clump || first == large_clump);
    });
    EXPECT_EQ(memmgr_registry_used(), used);
}

// A release frees what other threads handed over, and leaves nothing
// marked as waiting: the next owner's frees do not look into the queue.
TEST_F(MemmgrThreads, ReleaseFreesWhatWaitsAndClearsTheMark)
{
    on_thread([] {
        memmgr_clump* own = memmgr_current_clump();
        const MemmgrTotals before = totals_of(own);
        void* block = getmem(48);
        {
            Helper other;
            other.run([](void* data) { freemem(data); }, block);
        }
        EXPECT_EQ(__atomic_load_n(&own->frees_waiting, __ATOMIC_RELAXED), 1);
        memmgr_release_thread_clump();
        EXPECT_EQ(totals_of(own).blocks, before.blocks);
        EXPECT_EQ(__atomic_load_n(&own->frees_waiting, __ATOMIC_RELAXED), 0);
    });
}

// Nobody drains a released clump: a free into it makes the freeing thread
// its owner and frees at once.
TEST_F(MemmgrThreads, FreeingIntoAReleasedClumpAdoptsIt)
{
    memmgr_clump* ended = nullptr;
    void* first = nullptr;
    void* second = nullptr;
    on_thread([&] {
        ended = memmgr_current_clump();
        first = getmem(200);
        second = getmem(300);
    });
    const MemmgrTotals held = totals_of(ended);
    freemem(first);
    EXPECT_EQ(totals_of(ended).blocks, held.blocks - 1);
    EXPECT_EQ(totals_of(ended).in_use, held.in_use - 200);
    EXPECT_EQ(__atomic_load_n(&ended->owner, __ATOMIC_RELAXED), plat_current_thread_id());
    EXPECT_FALSE(memmgr_clump_usable(ended)) << "still released: the next registering thread takes it";
    on_thread([&] {
        EXPECT_EQ(memmgr_current_clump(), ended);
        freemem(second);
        EXPECT_EQ(totals_of(ended).blocks, held.blocks - 2);
    });
}

TEST_F(MemmgrThreads, FullRegistryGivesTheDefaultClump)
{
    // Entries 0 and 1 hold the default and the main clump.
    constexpr int HOLDERS = MEMMGR_REGISTRY_SIZE - 2;
    Gate registered(HOLDERS + 1);
    Gate done(HOLDERS + 1);
    std::atomic<int> own_clumps{0};
    std::vector<std::thread> holders;
    for (int i = 0; i < HOLDERS; ++i) {
        holders.emplace_back([&] {
            if (memmgr_current_clump() != memmgr_default_clump())
                ++own_clumps;
            registered.arrive_and_wait();
            done.arrive_and_wait();
        });
    }
    registered.arrive_and_wait();
    EXPECT_EQ(own_clumps.load(), HOLDERS);
    on_thread([] { EXPECT_EQ(memmgr_current_clump(), memmgr_default_clump()); });
    done.arrive_and_wait();
    for (std::thread& holder : holders)
        holder.join();
    on_thread([] { EXPECT_NE(memmgr_current_clump(), memmgr_default_clump()); });
}

// A clump made bound to a thread has no pending-free queue: another
// thread's free of its block cannot be handed over and ends the process
// (freeing it there would change the owner's clump behind its back).
TEST_F(MemmgrThreads, ForeignFreeIntoABoundClumpWithoutQueueIsFatal)
{
    memmgr_clump* bound = memmgr_clump_create(MEMMGR_CLUMP_BOUND, 0);
    void* block = memmgr_getmem(bound, 64);
    ASSERT_NE(block, nullptr);
    EXPECT_REPORTED_DEATH(on_thread([block] { freemem(block); }), "without a pending-free queue");
    freemem(block);
    EXPECT_EQ(totals_of(bound).blocks, 0) << "its owner frees it";
}

// A block freed twice by another thread is caught when its owner drains.
TEST_F(MemmgrThreads, ForeignDoubleFreeIsFatal)
{
    EXPECT_REPORTED_DEATH(on_thread([] {
                              (void)memmgr_current_clump();
                              void* block = getmem(40);
                              on_thread([block] {
                                  freemem(block);
                                  freemem(block);
                              });
                              freemem(getmem(8));
                          }),
                          "freemem:  block freed twice");
}

TEST_F(MemmgrThreads, StatisticsSummaryAndPeak)
{
    static int64_t s_reported = -1;
    memmgr_set_peak_callback([](void*, int64_t peak) { s_reported = peak; });
    void* large = getmem(100000);
    memmgr_update_peak();
    int64_t blocks = 0, size = 0, total = 0, peak = 0;
    ASSERT_EQ(memmgr_statistics(&blocks, &size, &total, &peak), 0);
    EXPECT_EQ(peak, total);
    EXPECT_EQ(s_reported, peak);
    EXPECT_GE(size, 100000);
    EXPECT_GT(total, size);

    int64_t blocks_only = 0;
    EXPECT_EQ(memmgr_statistics(&blocks_only, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(blocks_only, blocks);

    // Capturing allocates: the statistics are taken once it has started.
    testing::internal::CaptureStdout();
    memmgr_statistics(&blocks, &size, &total, &peak);
    memmgr_print_summary();
    const std::string printed = testing::internal::GetCapturedStdout();
    char expected[160];
    std::snprintf(expected, sizeof expected, "%lld blocks;  Size: %lld; Overhead: %lld; Peak system size: %lld.\n",
                  static_cast<long long>(blocks), static_cast<long long>(size), static_cast<long long>(total - size),
                  static_cast<long long>(peak));
    EXPECT_EQ(printed, expected);

    // The peak only grows.
    freemem(large);
    s_reported = -1;
    memmgr_update_peak();
    int64_t later = 0;
    memmgr_statistics(nullptr, nullptr, nullptr, &later);
    EXPECT_EQ(later, peak);
    EXPECT_EQ(s_reported, -1);
    memmgr_set_peak_callback(nullptr);
}

// With detail, a size-class page (one block of its clump) counts as the
// slots it has in use.
TEST_F(MemmgrThreads, DetailCountsSizeClassSlots)
{
    memmgr_set_pool_mode(1, 1);
    void* slots[3];
    for (void*& slot : slots)
        slot = getmem(32);
    int64_t plain_blocks = 0, plain_size = 0, plain_total = 0;
    ASSERT_EQ(memmgr_statistics_detail(&plain_blocks, &plain_size, &plain_total, nullptr, 0), 0);
    int64_t blocks = 0, size = 0, total = 0;
    ASSERT_EQ(memmgr_statistics(&blocks, &size, &total, nullptr), 0);
    EXPECT_EQ(blocks, plain_blocks - 1 + 3);
    EXPECT_EQ(size, plain_size + 3 * 32 - (POOL_DEFAULT_PAGE_SIZE + POOL_PAGE_HEADER));
    EXPECT_EQ(total, plain_total);
    EXPECT_EQ(memmgr_pools_statistics(), 0);
    for (void* slot : slots)
        freemem(slot);
}

// A tracker's table in the default clump hears of each new thread clump
// (attach) and, through the table it puts in that clump, of a released
// clump's new owner.
TEST_F(MemmgrThreads, TrackerHearsOfThreadClumps)
{
    static memmgr_hook_table s_table{};
    static std::vector<std::string> s_calls;
    static memmgr_clump* s_attached = nullptr;
    s_table.attach = [](memmgr_clump* clump, int32_t index, void*) {
        s_calls.push_back("attach " + std::to_string(index));
        s_attached = clump;
        void** cell = nullptr;
        if (memmgr_clump_user_slot(clump, &cell) == 1)
            *cell = &s_table;
    };
    s_table.thread_change = [](memmgr_clump* clump, memmgr_hook_table* table, uint32_t thread_id) {
        s_calls.push_back(clump == s_attached && table == &s_table && thread_id == plat_current_thread_id()
                              ? "thread change"
                              : "thread change with wrong arguments");
    };
    void** cell = nullptr;
    ASSERT_EQ(memmgr_clump_user_slot(memmgr_default_clump(), &cell), 1);
    *cell = &s_table;
    on_thread([] { (void)memmgr_current_clump(); });
    on_thread([] { EXPECT_EQ(memmgr_current_clump(), s_attached); });
    *cell = nullptr;
    ASSERT_EQ(memmgr_clump_user_slot(s_attached, &cell), 1);
    *cell = nullptr;
    EXPECT_EQ(s_calls, (std::vector<std::string>{"attach 2", "thread change"}));
}

TEST_F(MemmgrThreads, VisitClumpsAndUserSlot)
{
    memmgr_clump* main_clump = memmgr_current_clump();
    Gate registered(2);
    Gate done(2);
    memmgr_clump* other = nullptr;
    std::thread holder([&] {
        other = memmgr_current_clump();
        registered.arrive_and_wait();
        done.arrive_and_wait();
    });
    registered.arrive_and_wait();
    struct Seen {
        std::vector<memmgr_clump*> clumps;
        std::vector<int32_t> indexes;
    };
    const auto record = [](memmgr_clump* clump, int32_t index, void* data) {
        static_cast<Seen*>(data)->clumps.push_back(clump);
        static_cast<Seen*>(data)->indexes.push_back(index);
    };
    Seen all;
    memmgr_visit_clumps(record, &all, 0);
    EXPECT_EQ(all.clumps, (std::vector<memmgr_clump*>{other, main_clump, memmgr_default_clump()}));
    EXPECT_EQ(all.indexes, (std::vector<int32_t>{2, 1, 0}));
    Seen usable;
    memmgr_visit_clumps(record, &usable, 1);
    EXPECT_EQ(usable.clumps, (std::vector<memmgr_clump*>{main_clump, memmgr_default_clump()}));
    done.arrive_and_wait();
    holder.join();

    memmgr_set_pool_mode(1, 1);
    void** cell = nullptr;
    EXPECT_EQ(memmgr_clump_user_slot(main_clump, &cell), 1);
    EXPECT_EQ(cell, &main_clump->hook_table);
    EXPECT_EQ(memmgr_set_pool_mode(0, 1), 0) << "handing out the hook cell switches the size-class pools off";
    EXPECT_EQ(memmgr_clump_user_slot(nullptr, &cell), 0);
    EXPECT_EQ(cell, nullptr);
    EXPECT_EQ(memmgr_clump_user_slot(main_clump, nullptr), 0);
}

// Threads with clumps of their own free each other's blocks, in rounds
// that end with some threads leaving (their clumps are released, adopted
// by frees and taken over by the next threads). Afterwards every thread
// clump is empty. Run under ThreadSanitizer for the hand-over's ordering.
TEST_F(MemmgrThreads, CrossThreadFreesStress)
{
    constexpr int THREADS = 6;
    constexpr int ROUNDS = 3;
    constexpr int SLOTS = 256;
    constexpr int STEPS = 20000;
    std::vector<std::atomic<void*>> slots(THREADS * SLOTS);
    for (int round = 0; round < ROUNDS; ++round) {
        // Every thread of a round holds its clump before any goes on, so
        // the first round has all of them alive at once however busy the
        // machine is.
        std::barrier started(THREADS);
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t) {
            threads.emplace_back([&slots, &started, t, round] {
                (void)memmgr_current_clump();
                started.arrive_and_wait();
                uint32_t random = static_cast<uint32_t>(t * 7919 + round * 104729 + 1);
                for (int step = 0; step < STEPS; ++step) {
                    random = random * 1103515245u + 12345u;
                    const size_t size = 8 + (random >> 8) % (step % 16 == 0 ? 20000 : 500);
                    auto* made = static_cast<unsigned char*>(getmem(size));
                    made[0] = static_cast<unsigned char>(t);
                    made[size - 1] = static_cast<unsigned char>(step);
                    const int target = ((t + 1 + step % (THREADS - 1)) % THREADS) * SLOTS + step % SLOTS;
                    freemem(slots[target].exchange(made, std::memory_order_acq_rel));
                    if (step % 4096 == 0)
                        memmgr_drain_pending_frees();
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
    }
    for (std::atomic<void*>& slot : slots)
        freemem(slot.exchange(nullptr));
    int thread_clumps = 0;
    for (int32_t index = 2; index < memmgr_registry_used(); ++index) {
        memmgr_clump* clump = memmgr_registry_entry(index);
        ++thread_clumps;
        const MemmgrTotals totals = totals_of(clump);
        EXPECT_EQ(totals.blocks, 0) << index;
        EXPECT_EQ(totals.in_use, 0) << index;
        EXPECT_EQ(totals.with_overhead, 0) << index;
    }
    EXPECT_EQ(thread_clumps, THREADS) << "later rounds take over the released clumps";
}

namespace {

// A tracker for the churn below: every block gets a tag of its own, and
// each tag's frees are counted, so a block freed twice, never, or into a
// clump that lost its tracker shows.
constexpr int32_t CHURN_TAGS = 1 << 20;
std::atomic<int32_t> s_next_tag{1};
std::atomic<uint8_t> s_tag_frees[CHURN_TAGS];
memmgr_hook_table s_churn_table{};

void install_churn_table(memmgr_clump* clump, int32_t, void*)
{
    void** cell = nullptr;
    if (memmgr_clump_user_slot(clump, &cell) == 1)
        *cell = &s_churn_table;
}

int32_t churn_tag(memmgr_clump*, memmgr_hook_table*, void*, const char*)
{
    const int32_t tag = s_next_tag.fetch_add(1, std::memory_order_relaxed);
    return tag < CHURN_TAGS ? tag : 0;
}

void churn_free(memmgr_clump*, memmgr_hook_table*, int32_t tag)
{
    if (tag > 0 && tag < CHURN_TAGS)
        s_tag_frees[tag].fetch_add(1, std::memory_order_relaxed);
}

// The first word of a churn block names the block; a block handed out
// again while still held, or freed into a clump that reuses it, breaks it.
void mark(void* block)
{
    *static_cast<uintptr_t*>(block) = reinterpret_cast<uintptr_t>(block) ^ 0x5A5A5A5A5A5A5A5Au;
}

bool marked(const void* block)
{
    return *static_cast<const uintptr_t*>(block) == (reinterpret_cast<uintptr_t>(block) ^ 0x5A5A5A5A5A5A5A5Au);
}

} // namespace

// Threads exchange blocks while they release their clumps and ask for
// clumps again (taking over released ones, their own or another's, while
// the others' frees adopt them), and while threads end and new ones start.
// Every block must be freed once, its tracker told once, and every thread
// clump must come back empty.
TEST_F(MemmgrThreads, ReleaseAndTakeOverWhileBlocksMove)
{
    s_churn_table.attach = install_churn_table;
    s_churn_table.on_allocate = churn_tag;
    s_churn_table.on_free = churn_free;
    void** cell = nullptr;
    ASSERT_EQ(memmgr_clump_user_slot(memmgr_default_clump(), &cell), 1);
    *cell = &s_churn_table;
    install_churn_table(memmgr_current_clump(), 0, nullptr);
    constexpr int THREADS = 6;
    constexpr int ROUNDS = 4;
    constexpr int SLOTS = 64;
    constexpr int STEPS = 12000;
    std::vector<std::atomic<void*>> slots(SLOTS);
    std::vector<std::atomic<int32_t>> made_tags(CHURN_TAGS);
    std::atomic<int> broken{0};
    for (int round = 0; round < ROUNDS; ++round) {
        std::barrier started(THREADS);
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t) {
            threads.emplace_back([&, t, round] {
                (void)memmgr_current_clump();
                started.arrive_and_wait();
                uint32_t random = static_cast<uint32_t>(t * 7919 + round * 104729 + 1);
                for (int step = 0; step < STEPS; ++step) {
                    random = random * 1103515245u + 12345u;
                    if ((random >> 16) % 251 == 0) {
                        memmgr_release_thread_clump();
                        if ((random >> 8) % 2 == 0)
                            (void)memmgr_current_clump();
                    }
                    const size_t size = 16 + (random >> 8) % (step % 64 == 0 ? 100000 : 600);
                    void* made = getmem(size);
                    mark(made);
                    static_cast<unsigned char*>(made)[size - 1] = 0xA5;
                    const int32_t tag = *memmgr_tag_of(made);
                    if (tag > 0 && tag < CHURN_TAGS)
                        made_tags[tag].store(1, std::memory_order_relaxed);
                    void* old = slots[(random >> 12) % SLOTS].exchange(made, std::memory_order_acq_rel);
                    if (old != nullptr && !marked(old))
                        broken.fetch_add(1, std::memory_order_relaxed);
                    freemem(old);
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
    }
    for (std::atomic<void*>& slot : slots) {
        void* old = slot.exchange(nullptr);
        if (old != nullptr && !marked(old))
            broken.fetch_add(1, std::memory_order_relaxed);
        freemem(old);
    }
    EXPECT_EQ(broken.load(), 0) << "blocks changed while held";
    int32_t never_freed = 0;
    int32_t freed_twice = 0;
    for (int32_t tag = 1; tag < CHURN_TAGS; ++tag) {
        if (made_tags[tag].load() == 0)
            continue;
        const uint8_t frees = s_tag_frees[tag].load();
        never_freed += frees == 0;
        freed_twice += frees > 1;
    }
    EXPECT_EQ(never_freed, 0);
    EXPECT_EQ(freed_twice, 0);
    EXPECT_LT(s_next_tag.load(), CHURN_TAGS);
    for (int32_t index = 2; index < memmgr_registry_used(); ++index) {
        memmgr_clump* clump = memmgr_registry_entry(index);
        const MemmgrTotals totals = totals_of(clump);
        EXPECT_EQ(totals.blocks, 0) << index;
        EXPECT_EQ(totals.in_use, 0) << index;
        EXPECT_EQ(totals.with_overhead, 0) << index;
    }
    *cell = nullptr;
}

// A thread with a clump of its own forks: in the child, where that thread
// goes on under a new thread id, the clump is still the thread's own. It
// grows its blocks in place, gets size-class slots (a consistency check
// that found another owner would end the child under the run mode),
// drains what a thread of the child hands over, and releases it. The
// child reports through its exit status.
#if PLAT_SANITIZE_THREAD
constexpr bool THREADS_IN_FORKED_CHILD = false;
#else
constexpr bool THREADS_IN_FORKED_CHILD = true;
#endif

TEST_F(MemmgrThreads, ForkedChildKeepsItsThreadsClump)
{
    int status = -1;
    on_thread([&status] {
        memmgr_clump* clump = memmgr_current_clump();
        void* before_fork = getmem(100);
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            int failures = 0;
            memmgr_set_run_mode(1);
            failures += memmgr_current_clump() != clump;
            failures += !memmgr_clump_usable(clump);
            void* grown = relocmem(before_fork, 400);
            failures += grown == nullptr || getmem_clump_of(grown) != clump;
            (void)memmgr_set_pool_mode(1, 1);
            void* slot = getmem(40);
            failures += slot == nullptr || !memmgr_is_slot(slot) || getmem_clump_of(slot) != clump;
            void* handed = getmem(3000);
            const MemmgrTotals held = totals_of(clump);
            // ThreadSanitizer starts no thread in the child of a process
            // that had several: there the owner frees it.
            if (THREADS_IN_FORKED_CHILD)
                std::thread([handed] { freemem(handed); }).join();
            else
                freemem(handed);
            freemem(grown);
            const MemmgrTotals after = totals_of(clump);
            failures += after.blocks != held.blocks - 2 || after.in_use != held.in_use - 3000 - 400;
            freemem(slot);
            memmgr_release_thread_clump();
            failures += memmgr_thread_clump() != nullptr;
            _exit(failures == 0 ? 0 : 10 + failures);
        }
        ASSERT_GT(child, 0);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        freemem(before_fork);
    });
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "checks failed in the child";
}

// With size-class pools on, threads that share a clump create its classes
// one after the other while the others look theirs up: the class table
// grows (and moves) under them.
TEST_F(MemmgrThreads, SizeClassesGrowWhileOtherThreadsLookThemUp)
{
    (void)memmgr_set_pool_mode(1, 1);
    constexpr int THREADS = 4;
    constexpr int CLUMPS = 150;
    for (int round = 0; round < CLUMPS; ++round) {
        memmgr_clump* shared = memmgr_clump_create(0, 0);
        std::barrier started(THREADS);
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t) {
            threads.emplace_back([&started, shared, t] {
                started.arrive_and_wait();
                for (size_t size = 8 + static_cast<size_t>(t) * 8; size <= 1024; size += 8) {
                    void* block = memmgr_getmem(shared, size);
                    void* small = memmgr_getmem(shared, 8);
                    freemem(block);
                    freemem(small);
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
    }
    (void)memmgr_set_pool_mode(0, 1);
}

// A shared clump made before the manager starts (by the start-up itself,
// between filling the table and starting the manager) gets its lock when
// the manager starts: threads then share it safely. A program of its own
// does it, as a test program starts the runtime before its tests run.
TEST(MemmgrStart, ASharedClumpMadeBeforeTheStartGetsItsLock)
{
    if (memmgr_is_plain())
        GTEST_SKIP() << "checks the pool manager";
    FILE* output = popen(ZV_EARLY_CLUMP_PROGRAM, "r");
    ASSERT_NE(output, nullptr);
    char line[128] = {0};
    ASSERT_NE(std::fgets(line, sizeof line, output), nullptr);
    EXPECT_EQ(pclose(output), 0);
    EXPECT_STREQ(line, "locked=1 blocks=0 in_use=0\n");
}

// The pending-free queue's bundles are the manager's own records: a
// memory tracker sees them allocated inside its bracket hook, never as the
// program's blocks.
TEST_F(MemmgrThreads, HandOverBundlesAreAllocatedInsideTheBracket)
{
    static memmgr_hook_table s_table{};
    static int s_depth = 0;
    static int s_inside = 0;
    static int s_outside = 0;
    s_table.attach = [](memmgr_clump* clump, int32_t, void*) {
        void** cell = nullptr;
        if (memmgr_clump_user_slot(clump, &cell) == 1)
            *cell = &s_table;
    };
    s_table.on_allocate = [](memmgr_clump*, memmgr_hook_table*, void*, const char*) -> int32_t {
        ++(s_depth > 0 ? s_inside : s_outside);
        return 0;
    };
    s_table.bracket = [](memmgr_clump*, memmgr_hook_table*, int32_t entering) { s_depth += entering ? 1 : -1; };
    on_thread([] {
        (void)memmgr_current_clump(); // the thread's own clump takes its blocks
        constexpr int BLOCKS = 130; // three bundles of 64, whatever the queue held before
        void* blocks[BLOCKS];
        for (void*& block : blocks)
            block = getmem(32);
        Helper other;
        void** cell = nullptr;
        ASSERT_EQ(memmgr_clump_user_slot(memmgr_default_clump(), &cell), 1);
        *cell = &s_table;
        BlockRange range{blocks, 0, BLOCKS};
        other.run(free_range, &range);
        *cell = nullptr;
        EXPECT_EQ(s_depth, 0);
        EXPECT_GE(s_inside, 2);
        EXPECT_EQ(s_outside, 0) << "hand-over records allocated as the program's blocks";
        memmgr_drain_pending_frees();
        freemem(getmem(8)); // the owner's own free drains the rest
    });
}
