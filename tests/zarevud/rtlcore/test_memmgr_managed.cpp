/*
 * Tests managed areas from the caller's side. An area is opened with manage_memory, hands out
 * pieces from its chunks through managed_getmem, and gets them back together by a release to a
 * mark, a clear or a free. The checks read placement off pointer differences and compare
 * managed_bytes_in_use with the sum of the rounded requests. The last test makes calls that must
 * end the process with a given report.
 */
#include "zarevud/rtlcore/memmgr_managed.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/zarevud/rtlcore/memory_test_support.h"

namespace {

bool all_bytes_managed(const void* start, size_t size, unsigned char value)
{
    const auto* bytes = static_cast<const unsigned char*>(start);
    return std::all_of(bytes, bytes + size, [value](unsigned char b) { return b == value; });
}

} // namespace

TEST(ManagedAreas, PiecesAreBumpedInEightByteSteps)
{
    memmgr_area* area = manage_memory(nullptr, 0, 0);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(manage_memory_valid(area), 1);
    EXPECT_EQ(managed_clump_of(area), memmgr_default_clump());
    EXPECT_EQ(managed_clump_of(nullptr), nullptr);
    auto* first = static_cast<char*>(managed_getmem(area, 1));
    auto* second = static_cast<char*>(managed_getmem(area, 1));
    EXPECT_EQ(second - first, 8);
    auto* third = static_cast<char*>(managed_getmem(area, 100));
    EXPECT_EQ(third - second, 8);
    EXPECT_TRUE(all_bytes_managed(third, 104, 0));
    // The 100-byte request counts as 104, so the sum is 8 + 8 + 104 = 120.
    EXPECT_EQ(managed_bytes_in_use(area), 120);

    // The largest request the default chunk takes; the current chunk stays.
    void* whole = managed_getmem(area, 65432);
    ASSERT_NE(whole, nullptr);
    // 65432 is 8 * 8179 and needs no rounding; one byte more is the fatal case in MisuseIsFatal.
    EXPECT_EQ(managed_bytes_in_use(area), 120 + 65432);
    manage_memory_clear(area);
    EXPECT_EQ(managed_bytes_in_use(area), 0);
    manage_memory_free(area);
}

TEST(ManagedAreas, OversizeChunksAndPlacement)
{
    memmgr_area* area = manage_memory(nullptr, 256, MANAGED_OVERSIZE);
    auto* small = static_cast<char*>(managed_getmem(area, 16));
    // A chunk of exactly the request, linked behind the current chunk, which
    // keeps serving.
    void* big = managed_getmem(area, 1000);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(static_cast<char*>(managed_getmem(area, 8)), small + 16);
    EXPECT_EQ(managed_bytes_in_use(area), 16 + 1000 + 8);
    // A new chunk with more room than the current one becomes current.
    auto* fills = static_cast<char*>(managed_getmem(area, 200));
    EXPECT_EQ(fills, small + 24);
    // The first chunk has used 16 + 8 + 200 = 224 of its 256 bytes, so 48 do not fit in the 32
    // left. The new chunk still has 208 free and takes over.
    auto* fresh = static_cast<char*>(managed_getmem(area, 48));
    EXPECT_EQ(static_cast<char*>(managed_getmem(area, 8)), fresh + 48);
    EXPECT_EQ(managed_bytes_in_use(area), 16 + 1000 + 8 + 200 + 48 + 8);
    manage_memory_free(area);
    manage_memory_free(nullptr);
}

TEST(ManagedAreas, ReleaseToAMark)
{
    // The plain manager wipes released bytes with 0xFF, so the zero checks below hold for the pool
    // manager only.
    SKIP_UNLESS_POOL_MANAGER();
    memmgr_area* area = manage_memory(nullptr, 64, MANAGED_FRONT);
    auto* first = static_cast<char*>(managed_getmem(area, 24));
    std::vector<char*> pieces;
    // 24 + 40 fills the first 64-byte chunk. A later chunk has 24 bytes left after one piece, so
    // pieces 1 to 9 take a chunk each.
    for (int i = 0; i < 10; ++i) {
        pieces.push_back(static_cast<char*>(managed_getmem(area, 40)));
        std::memset(pieces.back(), 0x77, 40);
    }
    EXPECT_EQ(managed_bytes_in_use(area), 24 + 400);

    // Back to a piece in the middle: it and everything after are given back
    // and wiped; the next piece starts at the mark again.
    managed_release_to(area, pieces[5]);
    EXPECT_EQ(managed_bytes_in_use(area), 24 + 200);
    // Read before the piece is taken again, so the zeros come from the release and not from
    // managed_getmem.
    EXPECT_TRUE(all_bytes_managed(pieces[5], 40, 0));
    EXPECT_EQ(managed_getmem(area, 40), pieces[5]);

    // Back to the first piece: the whole first chunk is the area's again.
    managed_release_to(area, first);
    EXPECT_EQ(managed_bytes_in_use(area), 0);
    EXPECT_EQ(managed_getmem(area, 64), first);
    EXPECT_TRUE(all_bytes_managed(first, 64, 0));
    manage_memory_free(area);
}

TEST(ManagedAreas, ThreadsShareAnUnboundArea)
{
    memmgr_area* area = manage_memory(nullptr, 1000, 0);
    constexpr int THREADS = 4;
    constexpr int PIECES = 3000;
    // Sized before the threads start: each thread appends to its own inner vector, and the outer
    // one must not move meanwhile.
    std::vector<std::vector<int64_t*>> taken(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([area, t, &taken] {
            for (int i = 0; i < PIECES; ++i) {
                auto* piece = static_cast<int64_t*>(managed_getmem(area, 16));
                piece[0] = t;
                piece[1] = i;
                taken[t].push_back(piece);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // If two threads had been given the same piece, the later write would show here as a wrong
    // thread or index.
    for (int t = 0; t < THREADS; ++t) {
        for (int i = 0; i < PIECES; ++i) {
            ASSERT_EQ(taken[t][i][0], t);
            ASSERT_EQ(taken[t][i][1], i);
        }
    }
    EXPECT_EQ(managed_bytes_in_use(area), int64_t{THREADS} * PIECES * 16);
    manage_memory_free(area);
}

TEST(ManagedAreas, MisuseIsFatal)
{
    struct Case {
        void (*misuse)();
        const char* report;
    };
    const Case cases[] = {
        {[] { managed_getmem(manage_memory(nullptr, 0, 0), 65433); },
         "managed_getmem:  request larger than the chunk size"},
        {[] {
             memmgr_area* area = manage_memory(nullptr, 0, 0);
             // The area was made without MANAGED_FRONT, so even its own piece is refused as a
             // mark.
             managed_release_to(area, managed_getmem(area, 8));
         },
         "managed_release_to:  area without front chunks"},
        {[] {
             memmgr_area* area = manage_memory(nullptr, 64, MANAGED_FRONT);
             managed_getmem(area, 8);
             // A stack address lies in none of the area's chunks.
             int outside = 0;
             managed_release_to(area, &outside);
         },
         "managed_release_to:  mark outside the area"},
    };
    for (const Case& c : cases)
        EXPECT_REPORTED_DEATH(c.misuse(), c.report);
}
