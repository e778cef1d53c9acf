/*
 * Drives the poller by starting real threads against hooks that count posts and polls. The post
 * hook runs on the poller's thread and clears pending at the third post, which lets the thread
 * finish and Join return. The hook reaches the test's poller through s_poller, so a test sets that
 * pointer before it starts the thread. The last test calls the poll function directly, with no
 * poller started.
 */
#include "zarevud/baselib/srcnet/btkasyncpoller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/rtlcore/srcmtbase/btk_atomic.h"

namespace {

std::atomic<int> s_posts{0};
std::atomic<int> s_polls{0};
AsyncPollerThread* s_poller = nullptr;

int32_t count_poll()
{
    return ++s_polls;
}

// Runs the handed function on the poller's thread: it must not poll there.
void post_and_finish_after_three(btkAsyncMainFn function, void*)
{
    EXPECT_EQ(function(), 0);
    if (++s_posts == 3)
        btk_store32_fenced(&s_poller->pending, 0);
}

struct Poller : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(thrEnableThreading());
        // The counters outlive a test, so they start from zero again here.
        s_posts = 0;
        s_polls = 0;
        btkAsyncPostHook = post_and_finish_after_three;
        btkAsyncPollHook = count_poll;
    }
    void TearDown() override
    {
        btkAsyncPostHook = nullptr;
        btkAsyncPollHook = nullptr;
    }
};

} // namespace

TEST_F(Poller, IdlePollerTicksOnceAndEnds)
{
    AsyncPollerThread poller;
    s_poller = &poller;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(thrThread::StartDefault(&poller, THR_MODE_JOINABLE));
    thrThread::Join(&poller);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(10));
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_EQ(s_posts, 0);
    EXPECT_EQ(poller.keep_alive, -1); // one tick spent it
}

TEST_F(Poller, PendingWorkPostsOnePollPerTickUntilDone)
{
    AsyncPollerThread poller;
    s_poller = &poller;
    // Set before the start, so the thread finds work instead of ending as idle.
    poller.pending = 1;
    ASSERT_TRUE(thrThread::StartDefault(&poller, THR_MODE_JOINABLE));
    thrThread::Join(&poller);
    EXPECT_EQ(s_posts, 3);
    EXPECT_EQ(s_polls, 0); // the handed polls ran off the main thread
}

TEST_F(Poller, KeepAliveAddsTicksAfterTheWork)
{
    AsyncPollerThread poller;
    s_poller = &poller;
    poller.keep_alive = 3;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(thrThread::StartDefault(&poller, THR_MODE_JOINABLE));
    thrThread::Join(&poller);
    // Three counts of keep_alive at 10 ms or more apiece give the 30 ms floor.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_EQ(poller.keep_alive, 0);
}

TEST_F(Poller, PollRunsOnlyOnTheMainThread)
{
    EXPECT_EQ(btkAsyncPollOnMainThread(), 1);
    int32_t elsewhere = -1;
    std::thread other([&] { elsewhere = btkAsyncPollOnMainThread(); });
    other.join();
    // Off the main thread the call returns 0 and leaves the hook alone, so s_polls stays at 1 from
    // the first call.
    EXPECT_EQ(elsewhere, 0);
    EXPECT_EQ(s_polls, 1);
    // With no hook installed, even the main thread gets 0.
    btkAsyncPollHook = nullptr;
    EXPECT_EQ(btkAsyncPollOnMainThread(), 0);
    EXPECT_EQ(&btk_async_poller(), &btk_async_poller());
}
