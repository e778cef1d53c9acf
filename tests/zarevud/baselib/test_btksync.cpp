/*
 * Checks one-time initialisation, time values and the waitable handles for events and mutexes. The
 * btkRunOnce tests pass an OnceProbe as the object: slow_init counts its runs there and marks its
 * end, and the calling threads compare what they see on return. Timeouts are told from successes
 * by the returned code, E_TIMEDOUT against 0. Ownership of a mutex is checked from short-lived
 * threads that are joined before their results are read.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <thread>
#include <vector>

#include "platform/plat_sync.h"
#include "platform/plat_thread.h"
#include "zarevud/baselib/btksync.h"
#include "zarevud/rtlcore/btk_errors.h"

namespace {

struct OnceProbe {
    std::atomic<int> runs{ 0 };
    std::atomic<bool> finished{ false };
    std::atomic<int> callers{ 0 };  // threads that have entered btkRunOnce
    // Plain int: it is set before the threads start and only read afterwards. Left at 0, it lets
    // slow_init pass its waiting loop at once.
    int expected_callers = 0;
};

void slow_init(void* object)
{
    auto* probe = static_cast<OnceProbe*>(object);
    probe->runs++;
    // Holds the turn until every other caller is in, so that they queue up
    // behind it, however loaded the machine is.
    while (probe->callers.load() < probe->expected_callers)
        plat_yield();
    // A caller counts itself just before it calls btkRunOnce, so these yields give the last ones
    // time to get inside.
    for (int i = 0; i < 50; i++)
        plat_yield();
    // Set last, so a thread that returns and still finds it false has come back too early.
    probe->finished = true;
}

TEST(btkRunOnce, SixteenThreadsRunTheInitialiserOnceAndNobodyReturnsBeforeItEnds)
{
    constexpr int THREADS = 16;
    for (int round = 0; round < 20; round++) {
        btkOnceRecord once = {};
        OnceProbe probe;
        probe.expected_callers = THREADS;
        std::atomic<int> ready{ 0 };
        std::atomic<int> early{ 0 };
        std::atomic<int> wrong_result{ 0 };
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; t++) {
            threads.emplace_back([&] {
                ready++;
                // Holds every thread until all have started, so that they reach btkRunOnce close
                // together.
                while (ready.load() < THREADS)
                    plat_yield();
                probe.callers++;
                if (btkRunOnce(&once, &probe, slow_init, nullptr) != &probe)
                    wrong_result++;
                if (!probe.finished)
                    early++;
            });
        }
        // The threads use once and probe by reference, so they must end before both go out of
        // scope with the round.
        for (std::thread& t : threads)
            t.join();
        ASSERT_EQ(probe.runs.load(), 1) << "round " << round;
        EXPECT_EQ(early.load(), 0);
        EXPECT_EQ(wrong_result.load(), 0);
        EXPECT_EQ(once.done, 1u);
        // An empty tail shows that no waiting thread is left in the queue.
        EXPECT_EQ(once.tail, nullptr);
    }
}

TEST(btkRunOnce, LaterCallsReturnAtOnce)
{
    btkOnceRecord once = {};
    OnceProbe probe;
    // The same function is passed as cleanup, which is only stored in the record here: the run
    // count below stays at 1.
    btkRunOnce(&once, &probe, slow_init, slow_init);
    EXPECT_EQ(once.cleanup, &slow_init);
    btkRunOnce(&once, &probe, slow_init, nullptr);
    EXPECT_EQ(probe.runs.load(), 1);
    EXPECT_EQ(once.tail, nullptr);
}

TEST(btkTimeValue, Normalize)
{
    struct Case { btkTimeValue in; btkTimeValue want; };
    // Both parts get the same sign: 5 s minus 200 us becomes 4 s and 999800 us. One second is
    // carried at most, so 2500000 us becomes 1 s and 1500000 us, and exactly 1000000 us stays as
    // it is.
    const Case cases[] = {
        { { 5, -200 }, { 4, 999800 } },
        { { -5, 200 }, { -4, -999800 } },
        { { 0, 2500000 }, { 1, 1500000 } },
        { { 3, 1000000 }, { 3, 1000000 } },
        { { 0, -1500000 }, { -1, -500000 } },
    };
    for (const Case& c : cases) {
        btkTimeValue got = btkTimeValue::Normalize(c.in);
        EXPECT_EQ(got.seconds, c.want.seconds) << c.in.seconds << "," << c.in.microseconds;
        EXPECT_EQ(got.microseconds, c.want.microseconds) << c.in.seconds << "," << c.in.microseconds;
    }
    EXPECT_EQ(btkTimeValue::ToMilliseconds({ 1, 500000 }), 1500);
    // The product does not fit an int, so the result stops at INT_MAX and does not wrap to a
    // negative wait.
    EXPECT_EQ(btkTimeValue::ToMilliseconds({ INT_MAX - 1, 0 }), INT_MAX);
}

TEST(btkEvent, WaitsAndTimeOuts)
{
    btkHandle event = nullptr;
    // The event is created unset and with manual reset, so after one Set each wait below succeeds
    // until Reset.
    ASSERT_NE(btkEvent_Create(&event, true, false), nullptr);
    EXPECT_EQ(btkHandle_Wait(&event, 0), E_TIMEDOUT);
    EXPECT_FALSE(btkHandle_WaitSeconds(&event, 0.01));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(btkHandle_WaitTimeValue(&event, { 0, 50000 }), E_TIMEDOUT);
    // The limit of 45 ms leaves some slack below the 50 ms asked for, as the two clocks need not
    // agree exactly.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
    EXPECT_TRUE(btkEvent_Set(&event));
    // A limit of -1 means no limit; the wait would hang the test if the event were not set by now.
    EXPECT_EQ(btkHandle_Wait(&event, -1), 0);
    EXPECT_EQ(btkHandle_WaitInfinite(&event), 0);
    EXPECT_EQ(btkHandle_WaitTimeValue(&event, BTK_TIME_UNLIMITED), 0);
    EXPECT_TRUE(btkHandle_WaitSeconds(&event, -1));
    EXPECT_TRUE(btkEvent_Reset(&event));
    EXPECT_EQ(btkHandle_Wait(&event, 0), E_TIMEDOUT);
    btkHandle_Close(&event);
    EXPECT_EQ(event, nullptr);
    // The first close cleared the handle, and closing a null handle does nothing.
    btkHandle_Close(&event);

    btkEventHolder* holder = nullptr;
    EXPECT_EQ(btkEvent_New(nullptr, false, false), E_INVALID_ARG);
    ASSERT_EQ(btkEvent_New(&holder, false, false), E_OK);
    // The signal may come before or after the wait begins. An event that is already set stays so
    // until a wait takes it, so both orders pass.
    std::thread signaller([holder] { btkEvent_Signal(holder); });
    EXPECT_EQ(btkEvent_Wait(holder, -1), 0);
    signaller.join();
    EXPECT_EQ(btkEvent_Wait(holder, 0), E_TIMEDOUT);  // auto-reset: consumed
    EXPECT_EQ(btkEvent_Wait(nullptr, 10), E_INVALID_ARG);
    btkEvent_Destroy(&holder);
    EXPECT_EQ(holder, nullptr);
    btkEvent_Destroy(&holder);
    btkEvent_Destroy(nullptr);
    btkEvent_Signal(nullptr);
}

TEST(btkMutex, WaitsTakeItAndReleaseGivesItBack)
{
    btkHandle mutex = plat_mutex_create_a(false, nullptr);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(btkHandle_WaitInfinite(&mutex), 0);
    // The mutex is now held twice by this thread and needs two releases before another thread can
    // have it.
    EXPECT_EQ(btkHandle_Wait(&mutex, 0), 0);  // its owner takes it again
    int32_t taken_elsewhere = -1;
    std::thread([&] { taken_elsewhere = btkHandle_Wait(&mutex, 20); }).join();
    EXPECT_EQ(taken_elsewhere, E_TIMEDOUT);
    int32_t released_elsewhere = -1;
    // Release answers 0 on success and 1 on failure. A thread that does not own the mutex gets 1
    // and leaves the owner's hold as it was.
    std::thread([&] { released_elsewhere = btkMutex_Release(&mutex); }).join();
    EXPECT_EQ(released_elsewhere, 1);
    EXPECT_EQ(btkMutex_Release(&mutex), 0);
    EXPECT_EQ(btkMutex_Release(&mutex), 0);
    // Both holds have been given back, so a third release has nothing to release.
    EXPECT_EQ(btkMutex_Release(&mutex), 1);
    // Wait and release share one thread because only the owner can release.
    std::thread([&] {
        taken_elsewhere = btkHandle_WaitTimeValue(&mutex, { 0, 20000 });
        released_elsewhere = btkMutex_Release(&mutex);
    }).join();
    EXPECT_EQ(taken_elsewhere, 0);
    EXPECT_EQ(released_elsewhere, 0);

    // An event is no mutex, and a mutex no event.
    btkHandle event = nullptr;
    ASSERT_NE(btkEvent_Create(&event, true, true), nullptr);
    EXPECT_EQ(btkMutex_Release(&event), 1);
    EXPECT_FALSE(btkEvent_Set(&mutex));
    btkHandle_Close(&event);
    btkHandle_Close(&mutex);
    EXPECT_EQ(mutex, nullptr);
}

TEST(btkCriticalSection, EnterLeaveAndLibraries)
{
    btkCriticalSection section(4000);
    ASSERT_NE(section.Section(), nullptr);
    btkCriticalSection_Enter(&section);
    // The same thread may enter again without blocking itself, and each entry needs its own leave.
    btkCriticalSection_Enter(&section);
    btkCriticalSection_Leave(&section);
    btkCriticalSection_Leave(&section);
    EXPECT_EQ(btkFreeLibrary(nullptr), E_INVALID_ARG);
    EXPECT_EQ(btkGetProcAddress(nullptr, "x"), nullptr);
}

}  // namespace
