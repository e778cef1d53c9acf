/*
 * Checks the atomic read-modify-write helpers by the values they return, and the thread id helpers
 * against the platform's own answers. The first test pins the return convention on a single
 * thread, the second lets several threads hammer one shared counter, and the last compares a
 * thread's id as seen from inside and from outside.
 */
#include "zarevud/rtlcore/srcmtbase/btk_atomic.h"

#include "zarevud/rtlcore/srcmtbase/btk_threadid.h"

#include "platform/plat_thread.h"

#include <gtest/gtest.h>

TEST(BtkAtomic, ReadModifyWriteResults)
{
    int32_t word = 1;
    EXPECT_EQ(btk_atomic_dec32(&word), 0);
    word = 3;
    // Add, increment and decrement return the new value (3 + -5 is -2, then -1), while
    // compare-and-swap and exchange return the old one.
    EXPECT_EQ(btk_atomic_add32(&word, -5), -2);
    EXPECT_EQ(btk_atomic_inc32(&word), -1);
    // A mismatching expected value leaves the word and returns it.
    EXPECT_EQ(btk_atomic_cas32(&word, 7, 9), -1);
    EXPECT_EQ(word, -1);
    EXPECT_EQ(btk_atomic_cas32(&word, -1, 9), -1);
    EXPECT_EQ(word, 9);
    EXPECT_EQ(btk_atomic_xchg32(&word, 4), 9);
    EXPECT_EQ(word, 4);

    // 2^40 needs more than 32 bits, so a helper that cut the value short would fail here.
    int64_t wide = INT64_C(1) << 40;
    EXPECT_EQ(btk_atomic_add64(&wide, 1), (INT64_C(1) << 40) + 1);
    EXPECT_EQ(btk_atomic_cas64(&wide, 0, 5), (INT64_C(1) << 40) + 1);
    EXPECT_EQ(btk_atomic_cas64(&wide, (INT64_C(1) << 40) + 1, 5), (INT64_C(1) << 40) + 1);
    EXPECT_EQ(btk_load64_fenced(&wide), 5);

    int a = 0;
    int b = 0;
    void* pointer = &a;
    EXPECT_EQ(btk_atomic_xchg_ptr(&pointer, &b), &a);
    EXPECT_EQ(btk_load_ptr_acquire(&pointer), &b);
}

TEST(BtkAtomic, IncrementsFromManyThreadsAreNotLost)
{
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 20000;
    int32_t counter = 0;
    PlatThread* threads[THREADS];
    for (PlatThread*& thread : threads) {
        thread = plat_thread_create(
            [](void* data) -> uint32_t {
                for (int i = 0; i < ROUNDS; i++)
                    btk_atomic_inc32(static_cast<int32_t*>(data));
                return 0;
            },
            &counter);
        ASSERT_NE(thread, nullptr);
    }
    for (PlatThread* thread : threads)
        ASSERT_TRUE(plat_thread_join(thread, nullptr));
    // Read after the joins, so no increment is outstanding: 8 * 20000 = 160000.
    EXPECT_EQ(btk_load32_fenced(&counter), THREADS * ROUNDS);
}

TEST(BtkThreadId, IdOfHandles)
{
    EXPECT_EQ(btk_thread_id_of_handle(plat_current_thread()), plat_current_thread_id());
    EXPECT_EQ(btk_thread_id_of_handle(nullptr), 0u);
    uint32_t id_inside = 0;
    PlatThread* thread = plat_thread_create(
        [](void* data) -> uint32_t {
            *static_cast<uint32_t*>(data) = plat_current_thread_id();
            return 0;
        },
        &id_inside);
    ASSERT_NE(thread, nullptr);
    // Asked before the join, so the answer must not depend on the thread having finished.
    const uint32_t id = btk_thread_id_of_handle(thread);
    ASSERT_TRUE(plat_thread_join(thread, nullptr));
    EXPECT_EQ(id, id_inside);
    EXPECT_EQ(btk_yield(), 1);
}
