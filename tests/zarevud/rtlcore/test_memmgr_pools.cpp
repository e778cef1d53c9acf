/*
 * Checks three ways the pool manager serves small memory: slot pools with fixed-size slots, size
 * classes that getmem uses once pool mode is on, and compact pools whose slots carry no header.
 * The tests look below the public calls: a census walks a pool's pages, header_of reads the mark
 * in front of a slot, and the clump's counter shows where emptied pages go. Slot pools here share
 * the default clump and its page cache, so a page given up by one pool can turn up in the next.
 * Some checks read freed slots on purpose and depend on the page still being held.
 */
#include "zarevud/rtlcore/memmgr_pools.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/zarevud/rtlcore/memory_test_support.h"
#include "zarevud/rtlcore/internal/memmgr_impl.h"

namespace {

bool all_bytes_pooled(const void* start, size_t size, unsigned char value)
{
    const auto* bytes = static_cast<const unsigned char*>(start);
    return std::all_of(bytes, bytes + size, [value](unsigned char b) { return b == value; });
}

struct Census {
    int32_t pages = 0;
    int32_t used = 0;
    int32_t free = 0;
};

// Both callbacks are plain function pointers, so they reach the totals through the data pointer. A
// slot without the in-use mark counts as free. The walk also checks the marks: in MisuseIsFatal it
// dies on a damaged slot, so a census is an integrity check as well.
Census census_of(memmgr_pool* pool)
{
    Census census;
    memmgr_pool_visit_slots(
        pool, 1, 1, [](memmgr_pool*, void*, void* data) { static_cast<Census*>(data)->pages += 1; },
        [](memmgr_pool*, memmgr_slot_header* slot, int32_t, void* data) {
            auto* c = static_cast<Census*>(data);
            (slot->state == MEMMGR_SLOT_IN_USE ? c->used : c->free) += 1;
        },
        &census);
    return census;
}

// The header ends where the slot begins, so stepping back one header finds it. This holds for pool
// slots and size-class blocks, but not for compact pool slots, which lie side by side.
memmgr_slot_header* header_of(void* slot)
{
    return static_cast<memmgr_slot_header*>(slot) - 1;
}

} // namespace

TEST(SlotPools, PagesComeOnFirstUseOrAtOnce)
{
    SKIP_UNLESS_POOL_MANAGER();
    memmgr_pool* lazy = pool_create(584, 0, 0);
    ASSERT_NE(lazy, nullptr);
    EXPECT_EQ(census_of(lazy).pages, 0);
    std::vector<void*> slots;
    // 584 bytes and an 8-byte header make a stride of 592. A page of 65467 bytes less its own
    // 32-byte header holds 65435 / 592 = 110 such slots, so the 111th needs a second page.
    for (int i = 0; i < 110; ++i)
        slots.push_back(pool_getmem(lazy));
    Census full = census_of(lazy);
    EXPECT_EQ(full.pages, 1);
    EXPECT_EQ(full.used, 110);
    EXPECT_EQ(full.free, 0);
    slots.push_back(pool_getmem(lazy));
    EXPECT_EQ(census_of(lazy).pages, 2);
    for (void* slot : slots)
        pool_freemem(slot);
    EXPECT_EQ(census_of(lazy).pages, 0);
    pool_delete(lazy);

    memmgr_pool* eager = pool_create(100, 4000, 0);
    Census at_once = census_of(eager);
    EXPECT_EQ(at_once.pages, 1);
    // 100 is rounded to 104 and takes 112 bytes with its header, so 4000 / 112 gives 35 slots,
    // present before the first request.
    EXPECT_EQ(at_once.free, (4032 - 32) / 112);
    pool_delete(eager);
}

TEST(SlotPools, SlotsAreManagerBlocks)
{
    SKIP_UNLESS_POOL_MANAGER();
    memmgr_pool* tiny = pool_create(1, 0, 0);
    auto* first = static_cast<char*>(pool_getmem(tiny));
    auto* second = static_cast<char*>(pool_getmem(tiny));
    EXPECT_EQ(second - first, 16);
    EXPECT_EQ(getmem_size(first), 8u);
    EXPECT_EQ(getmem_clump_of(first), memmgr_default_clump());
    EXPECT_EQ(header_of(first)->state, MEMMGR_SLOT_IN_USE);

    // relocmem keeps a slot for its own rounded size and moves it otherwise.
    std::memcpy(first, "abcdefg", 8);
    EXPECT_EQ(relocmem(first, 5), first);
    auto* moved = static_cast<char*>(relocmem(first, 40));
    ASSERT_NE(moved, first);
    EXPECT_STREQ(moved, "abcdefg");
    EXPECT_TRUE(all_bytes_pooled(moved + 8, 32, 0));
    // The old header can still be read after the move, since second keeps the page in use.
    EXPECT_EQ(header_of(first)->state, MEMMGR_SLOT_FREE);
    freemem(moved);

    // freemem reaches the pool; the freed slot is 0xFF and taken again zeroed.
    std::memset(second, 0x5A, 8);
    freemem(second);
    EXPECT_TRUE(all_bytes_pooled(second, 8, 0xFF));
    EXPECT_EQ(pool_getmem(tiny), second);
    EXPECT_TRUE(all_bytes_pooled(second, 8, 0));
    pool_delete(tiny);

    memmgr_pool* raw = pool_create(16, 0, POOL_NO_ZERO);
    auto* kept = static_cast<unsigned char*>(pool_getmem(raw));
    // With POOL_NO_ZERO there is no 0xFF wipe, so these bytes must outlive the free.
    std::memset(kept, 0x33, 16);
    pool_freemem(kept);
    EXPECT_TRUE(all_bytes_pooled(kept, 16, 0x33));
    pool_delete(raw);
}

TEST(SlotPools, EmptiedPagesGoToSpareCacheOrHeap)
{
    SKIP_UNLESS_POOL_MANAGER();
    memmgr_clump* clump = memmgr_default_clump();
    // The counts below are exact, so the test needs a clump whose page cache no earlier test has
    // filled.
    ASSERT_EQ(clump->page_cache_count, 0);

    // The only page of a pool with its own page size stays with the pool.
    memmgr_pool* own = pool_create(64, 8000, 0);
    void* slot = pool_getmem(own);
    pool_freemem(slot);
    Census kept = census_of(own);
    EXPECT_EQ(kept.pages, 1);
    EXPECT_EQ(kept.used, 0);
    EXPECT_EQ(clump->page_cache_count, 0);
    pool_delete(own);

    // A default-size page goes to the page cache and is taken as it is by
    // the next pool of the same stride.
    memmgr_pool* first = pool_create(200, 0, 0);
    auto* a = static_cast<char*>(pool_getmem(first));
    pool_freemem(a);
    EXPECT_EQ(clump->page_cache_count, 1);
    // 197 is rounded to 200, which gives the same stride of 208 as the first pool.
    memmgr_pool* second = pool_create(197, 0, 0);
    EXPECT_EQ(pool_getmem(second), a);
    EXPECT_EQ(clump->page_cache_count, 0);
    pool_delete(second);
    pool_delete(first);

    // Nine emptied pages: eight are cached, the ninth is freed.
    std::vector<memmgr_pool*> pools;
    std::vector<void*> slots;
    // Nine pools of different sizes, 8 to 72 bytes, hold a page each at the same time, so nine
    // pages fall empty in the loop that follows.
    for (int i = 0; i < 9; ++i) {
        pools.push_back(pool_create(8 * (i + 1), 0, 0));
        slots.push_back(pool_getmem(pools.back()));
    }
    for (void* s : slots)
        pool_freemem(s);
    EXPECT_EQ(clump->page_cache_count, 8);
    // A pool of another stride relinks a cached page before using it.
    memmgr_pool* other = pool_create(1000, 0, 0);
    auto* reused = static_cast<char*>(pool_getmem(other));
    EXPECT_EQ(clump->page_cache_count, 7);
    // 65435 / 1008 gives 64 slots, less the one just taken. The count would differ if the page had
    // kept its old stride.
    EXPECT_EQ(census_of(other).free, (65467 - 32) / 1008 - 1);
    std::memset(reused, 1, 1000);
    pool_freemem(reused);
    for (memmgr_pool* p : pools)
        pool_delete(p);
    pool_delete(other);
}

TEST(SlotPools, PagesWithFreeSlotsStayInFront)
{
    SKIP_UNLESS_POOL_MANAGER();
    memmgr_pool* pool = pool_create(4000, 0, 0);
    // 65435 / 4008 gives 16 slots, so 48 requests fill three pages exactly.
    const int per_page = (65467 - 32) / 4008;
    std::vector<void*> slots;
    for (int i = 0; i < 3 * per_page; ++i)
        slots.push_back(pool_getmem(pool));
    EXPECT_EQ(census_of(pool).pages, 3);
    // Free one slot of the oldest (last) page: the next slot comes from it.
    void* old_slot = slots.front();
    pool_freemem(old_slot);
    // The other 47 slots are taken, so this is the single free one, and finding it saves a fourth
    // page.
    EXPECT_EQ(pool_getmem(pool), old_slot);
    EXPECT_EQ(census_of(pool).pages, 3);
    pool_statistics(memmgr_default_clump(), 0, 0);
    // Takes the slots back without freeing them one by one; the pointers in the vector are dead
    // from here on.
    pool_clear(pool);
    Census cleared = census_of(pool);
    EXPECT_EQ(cleared.pages, 1);
    EXPECT_EQ(cleared.used, 0);
    EXPECT_EQ(cleared.free, per_page);
    pool_delete(pool);
}

TEST(SlotPools, LockedPoolServesManyThreads)
{
    SKIP_UNLESS_POOL_MANAGER();
    memmgr_pool* pool = pool_create(24, 0, 0);
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 2000;
    std::atomic<int> clashes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([pool, t, &clashes] {
            std::vector<int64_t*> mine;
            for (int i = 0; i < ROUNDS; ++i) {
                auto* slot = static_cast<int64_t*>(pool_getmem(pool));
                if (slot[0] != 0)
                    clashes.fetch_add(1);
                // Tags run from t * 2000 + 1 to (t + 1) * 2000, so thread 1 writes 2001 to 4000.
                // They differ between threads and are not 0, the value a newly taken slot must
                // show.
                slot[0] = t * ROUNDS + i + 1;
                mine.push_back(slot);
                // Freeing the oldest slot in every third round lets slots pass from one thread to
                // another while the rest stay held.
                if (i % 3 == 2) {
                    pool_freemem(mine.front());
                    mine.erase(mine.begin());
                }
            }
            for (int64_t* slot : mine) {
                if (slot[0] < t * ROUNDS + 1 || slot[0] > (t + 1) * ROUNDS)
                    clashes.fetch_add(1);
                pool_freemem(slot);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(clashes.load(), 0);
    Census after = census_of(pool);
    EXPECT_EQ(after.used, 0);
    pool_delete(pool);
}

TEST(SlotPools, SizeClassesServeSmallBlocks)
{
    SKIP_UNLESS_POOL_MANAGER();
    // Sends small getmem requests to the size classes. The setting outlives the test, so it is
    // switched back at the end.
    EXPECT_EQ(memmgr_set_pool_mode(1, 1), 0);
    void* small = getmem(20);
    EXPECT_EQ(header_of(small)->state, MEMMGR_SLOT_IN_USE);
    EXPECT_EQ(getmem_size(small), 24u);
    void* large = getmem(2000);
    // 2000 bytes go past the classes to the heap, so the byte 4 before the block must not be a
    // slot's in-use mark.
    EXPECT_NE(static_cast<uint8_t*>(large)[-4], MEMMGR_SLOT_IN_USE);
    // A heap block moves into a class slot when it shrinks into a class
    // that exists.
    freemem(getmem(16));
    void* shrunk = relocmem(large, 16);
    EXPECT_EQ(header_of(shrunk)->state, MEMMGR_SLOT_IN_USE);
    EXPECT_EQ(pool_statistics(memmgr_default_clump(), 0, 0), 0);
    freemem(small);
    freemem(shrunk);
    memmgr_set_pool_mode(0, 1);
}

TEST(SlotPools, MisuseIsFatal)
{
    SKIP_UNLESS_POOL_MANAGER();
    struct Case {
        void (*misuse)();
        const char* report;
    };
    const Case cases[] = {
        {[] {
             void* slot = pool_getmem(pool_create(32, 0, 0));
             pool_freemem(slot);
             pool_freemem(slot);
         },
         "pool_freemem:  slot freed twice"},
        {[] {
             void* slot = pool_getmem(pool_create(32, 0, 0));
             freemem(slot);
             freemem(slot);
         },
         "pool_freemem:  slot freed twice"},
        {[] {
             void* slot = pool_getmem(pool_create(32, 0, 0));
             // The slot numbers in the reports below fit 8-byte units from the page start: the
             // first slot follows the 32-byte page header at 32 / 8 = 4, so a position of 3 is
             // refused.
             header_of(slot)->position = 3;
             pool_freemem(slot);
         },
         "pool_freemem:  damaged pool page"},
        {[] { pool_create(-8, 0, 0); }, "pool_create:  invalid request"},
        {[] { pool_create(70000, 0, 0); }, "pool_create:  invalid request"},
        {[] { pool_create(16, 600000, 0); }, "pool_create:  invalid request"},
        {[] {
             memmgr_pool* pool = pool_create(32, 0, 0);
             void* slot = pool_getmem(pool);
             // With 32-byte slots the stride is 40, so this changes the header of the free
             // neighbour, which is (32 + 40) / 8 = 9 in the report.
             header_of(static_cast<char*>(slot) + 40)->state = 0x11;
             memmgr_pool_visit_slots(pool, 1, 1, nullptr, [](memmgr_pool*, memmgr_slot_header*, int32_t, void*) {},
                                     nullptr);
         },
         "memmgr_pool_visit_slots: invalid password found in slot 9 \\(MEMMGR_INFO\\)"},
        {[] {
             memmgr_set_pool_mode(1, 1);
             void* block = getmem(32);
             header_of(static_cast<char*>(block) + 40)->state = 0x73;
             pool_statistics(memmgr_current_clump(), 1, 0);
         },
         "pool statistics: slot id 9 is on free list with bad password \\(MEMMGR_INFO\\)"},
        {[] {
             memmgr_set_pool_mode(1, 1);
             void* block = getmem(32);
             // The damage is in a used slot this time, and the report gives both the false
             // position 7 and the real one, 4.
             header_of(block)->position = 7;
             pool_statistics(memmgr_current_clump(), 1, 0);
         },
         "pool slot_statistics: invalid slot id 7 found in used slot 4 \\(MEMMGR_INFO\\)"},
    };
    for (const Case& c : cases)
        EXPECT_REPORTED_DEATH(c.misuse(), c.report);
}

TEST(CompactPools, SlotsWithoutHeadersAcrossPages)
{
    SKIP_UNLESS_POOL_MANAGER();
    memmgr_cpool* pool = g_memmgr.cpool_create(4, 400, 8);
    ASSERT_NE(pool, nullptr);
    auto* a = static_cast<char*>(g_memmgr.cpool_getmem(pool));
    auto* b = static_cast<char*>(g_memmgr.cpool_getmem(pool));
    EXPECT_EQ(b - a, 4);
    // Many pages, freed in an order that empties pages in the middle: each
    // slot's page is found through the page tree.
    std::vector<uint32_t*> slots;
    for (uint32_t i = 0; i < 5000; ++i) {
        auto* slot = static_cast<uint32_t*>(g_memmgr.cpool_getmem(pool));
        ASSERT_EQ(*slot, 0u);
        *slot = i;
        slots.push_back(slot);
    }
    // Sorted in a copy, because the loops below depend on the order of slots. Equal neighbours
    // would mean a slot handed out twice.
    std::vector<uint32_t*> unique = slots;
    std::sort(unique.begin(), unique.end());
    EXPECT_EQ(std::adjacent_find(unique.begin(), unique.end()), unique.end());
    for (size_t i = 0; i < slots.size(); i += 2)
        g_memmgr.cpool_freemem(pool, slots[i]);
    for (size_t i = 1; i < slots.size(); i += 2) {
        // The even entries are free by now, so this shows that freeing them left the slots still
        // held untouched.
        EXPECT_EQ(*slots[i], i);
        g_memmgr.cpool_freemem_and_null(pool, &slots[i]);
        EXPECT_EQ(slots[i], nullptr);
    }
    g_memmgr.cpool_freemem_and_null(pool, nullptr);
    // Freed slots are taken again, zeroed.
    auto* again = static_cast<uint32_t*>(g_memmgr.cpool_getmem(pool));
    EXPECT_EQ(*again, 0u);
    // Takes back a, b and again, which were not freed singly; the pool itself stays usable.
    g_memmgr.cpool_clear(pool);
    auto* first = static_cast<char*>(g_memmgr.cpool_getmem(pool));
    EXPECT_NE(first, nullptr);
    g_memmgr.cpool_delete(pool);
}

TEST(CompactPools, MisuseIsFatal)
{
    SKIP_UNLESS_POOL_MANAGER();
    struct Case {
        void (*misuse)();
        const char* report;
    };
    const Case cases[] = {
        {[] {
             memmgr_cpool* pool = g_memmgr.cpool_create(16, 0, 0);
             int outside = 0;
             g_memmgr.cpool_freemem(pool, &outside);
         },
         "cpool_freemem:  slot outside the pool"},
        {[] {
             memmgr_cpool* pool = g_memmgr.cpool_create(16, 0, 0);
             // 4 bytes into a 16-byte slot is not the start of a slot, and is refused with the
             // same report as a foreign address.
             g_memmgr.cpool_freemem(pool, static_cast<char*>(g_memmgr.cpool_getmem(pool)) + 4);
         },
         "cpool_freemem:  slot outside the pool"},
        {[] { g_memmgr.cpool_create(0, 0, 0); }, "cpool_create:  invalid request"},
    };
    for (const Case& c : cases)
        EXPECT_REPORTED_DEATH(c.misuse(), c.report);
}
