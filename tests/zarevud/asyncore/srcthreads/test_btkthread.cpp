/*
 * Takes btkThread through its states and then checks where btkThrPool puts what is posted. A
 * thread is idle until Start, running while its function runs, finished once that returns, and
 * idle again after Join, when it can be configured or started anew. Runner holds a run at an event
 * so that the running state can be checked without a race. The provider behind Start is shared by
 * the whole process, so the test that needs none installed runs in a process of its own.
 */
#include "zarevud/asyncore/srcthreads/btkthread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/plat_thread.h"
#include "tests/support/spawn_child.h"
#include "zarevud/baselib/threadlibsrc/thrthread.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/srcmtbase/btk_mpscq.h"

namespace {

// A run that waits until the test lets it go, then counts.
struct Runner {
    btkHandle release = nullptr;
    std::atomic<int> runs{ 0 };
    std::atomic<int> cleanups{ 0 };
    // The event starts unset and stays set once set: LifeCycleOfARun sets it a single time and
    // both of its runs get through.
    Runner() { btkEvent_Create(&release, true, false); }
    ~Runner() { btkHandle_Close(&release); }

    static void run(void* object)
    {
        auto* runner = static_cast<Runner*>(object);
        (void)btkHandle_WaitInfinite(&runner->release);
        runner->runs++;
    }
    static void cleanup(void* object) { static_cast<Runner*>(object)->cleanups++; }
};

// A provider whose OS threads refuse to start.
struct RefusingOSThread final : btkOSThread {
    int32_t Start(const btkThreadStartAttributes*) override { return E_TOO_MANY_THREADS; }
    int32_t Wait(int32_t, int32_t*, uint32_t) override { return E_OK; }
    int32_t Stop() override { return E_OK; }
    // The provider makes the object with new and keeps no pointer to it, so Release has to delete
    // it.
    void Release() override { delete this; }
};
struct RefusingProvider final : btkThreadProvider {
    btkOSThread* CreateOSThread(btkThread*) override { return new RefusingOSThread; }
};

// Lets the library's workers finish their runs before the process ends.
class BtkThread : public ::testing::Test {
protected:
    void TearDown() override
    {
        while (thrRunningThreadCount() != 0)
            plat_yield();
    }
};

} // namespace

TEST_F(BtkThread, WithoutThreadingThereIsNothingToRunOn)
{
    // True in the process that launched the copy, which has nothing left to do; the copy gets
    // false and runs the body. An earlier test's thrEnableThreading would have left the library's
    // provider installed and broken the first check.
    if (spawn_child::ran_in_fresh_process())
        return;
    ASSERT_EQ(btk_thread_provider(), nullptr);
    btkThread* thread = btkThread::Create();
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(btkThread::Start(thread, nullptr), E_NOT_INITIALIZED);
    EXPECT_EQ(btkThread::GetState(thread), BTK_THREAD_IDLE);
    EXPECT_EQ(btkThread::AttachOSThread(nullptr, nullptr), E_INVALID_ARG);
    // An installed provider's refusal leaves the thread idle.
    RefusingProvider provider;
    // Returns the provider it replaces: null here, and &provider when it is taken out again below.
    // It must be taken out before this local object goes out of scope.
    EXPECT_EQ(btk_thread_set_provider(&provider), nullptr);
    EXPECT_EQ(btkThread::Start(thread, nullptr), E_TOO_MANY_THREADS);
    EXPECT_EQ(btkThread::GetState(thread), BTK_THREAD_IDLE);
    EXPECT_EQ(btk_thread_set_provider(nullptr), &provider);
    thread->Release();
}

TEST_F(BtkThread, LifeCycleOfARun)
{
    ASSERT_TRUE(thrEnableThreading());
    ASSERT_EQ(btk_thread_provider(), btk_thread_library_provider());
    Runner runner;
    btkThread* thread = btkThread::Create();
    ASSERT_TRUE(thread->Configure(Runner::run, &runner, Runner::cleanup));

    // Attributes without their valid bit are refused before anything changes.
    const btkThreadStartAttributes invalid{ 0, 0, 0 };
    EXPECT_EQ(btkThread::Start(thread, &invalid), E_INVALID_ARG);
    EXPECT_EQ(btkThread::GetState(thread), BTK_THREAD_IDLE);
    EXPECT_EQ(btkThread::Stop(thread), E_INVALID_STATE);

    const btkThreadStartAttributes valid{ BTK_THREAD_ATTR_VALID, 0, 0 };
    ASSERT_EQ(btkThread::Start(thread, &valid), E_OK);
    EXPECT_EQ(btkThread::GetState(thread), BTK_THREAD_RUNNING);
    // While running, configuring and starting again fail and change nothing.
    EXPECT_FALSE(thread->Configure(Runner::run, nullptr, nullptr));
    EXPECT_EQ(btkThread::Start(thread, nullptr), E_INVALID_STATE);
    int32_t result = -1;
    // The run is still held at its event, so Join gives up after its time-out of 10. That leaves
    // the thread running, and the later Join with -1 can still collect it.
    EXPECT_EQ(btkThread::Join(thread, 10, &result, 0), E_TIMEDOUT);
    EXPECT_EQ(btkThread::GetState(thread), BTK_THREAD_RUNNING);

    btkEvent_Set(&runner.release);
    ASSERT_EQ(btkThread::Join(thread, -1, &result, 0), E_OK);
    // 1 means the run returned by itself; a run that stops itself gives 0, as the next test shows.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(runner.runs.load(), 1);
    EXPECT_EQ(btkThread::GetState(thread), BTK_THREAD_IDLE);

    // A second run from idle; the finished state is seen before the join.
    ASSERT_EQ(btkThread::Start(thread, nullptr), E_OK);
    // The loop relies on the finished state lasting until someone joins, and nobody else joins
    // this thread.
    while (btkThread::GetState(thread) != BTK_THREAD_FINISHED)
        plat_yield();
    ASSERT_EQ(btkThread::Join(thread, -1, nullptr, 0), E_OK);
    EXPECT_EQ(runner.runs.load(), 2);
    // Cleanup goes with the configured object and not with a run: two runs leave it uncalled, and
    // Release then calls it once.
    EXPECT_EQ(runner.cleanups.load(), 0);
    thread->Release();
    EXPECT_EQ(runner.cleanups.load(), 1);
}

TEST_F(BtkThread, StopsFromOutsideAndFromWithin)
{
    ASSERT_TRUE(thrEnableThreading());
    // From outside: the run sees the stopping state and returns.
    static btkThread* s_thread = nullptr;
    static std::atomic<int> saw_stopping{ 0 };
    s_thread = btkThread::Create();
    s_thread->Configure(
        [](void*) {
            while (btkThread::GetState(s_thread) != BTK_THREAD_STOPPING)
                plat_yield();
            saw_stopping++;
        },
        nullptr, nullptr);
    ASSERT_EQ(btkThread::Start(s_thread, nullptr), E_OK);
    // Called from another thread, Stop returns after the run has ended and leaves the thread idle.
    // That is why saw_stopping can be read at once and no Join follows.
    EXPECT_EQ(btkThread::Stop(s_thread), E_OK);
    EXPECT_EQ(saw_stopping.load(), 1);
    EXPECT_EQ(btkThread::GetState(s_thread), BTK_THREAD_IDLE);

    // From within: the run ends at the Stop, its objects destroyed.
    static std::atomic<int> destroyed{ 0 };
    static std::atomic<int> after_stop{ 0 };
    struct Tracked {
        ~Tracked() { destroyed++; }
    };
    s_thread->Configure(
        [](void*) {
            Tracked tracked;
            // On the thread's own run Stop doesn't come back, but the stack is unwound: tracked is
            // destroyed, so destroyed becomes 1, and after_stop stays 0. The thread still needs a
            // Join to become idle.
            btkThread::Stop(s_thread);
            after_stop++;
        },
        nullptr, nullptr);
    ASSERT_EQ(btkThread::Start(s_thread, nullptr), E_OK);
    int32_t result = -1;
    ASSERT_EQ(btkThread::Join(s_thread, -1, &result, 0), E_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(after_stop.load(), 0);
    EXPECT_EQ(btkThread::GetState(s_thread), BTK_THREAD_IDLE);
    s_thread->Release();
}

// The sanitizers would report the fault themselves; the filter must see it.
__attribute__((no_sanitize("undefined", "address"))) static void fault(void*)
{
    // The volatile access keeps the compiler from dropping the write as one without effect.
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

TEST(BtkThreadDeathTest, FaultInARunEndsTheProcessWithStatus3)
{
    // This style starts the test program afresh for the statement instead of only forking, which
    // matters once threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Status 3 has to come from the fault. Should the run survive it and Join return, _Exit(0)
    // ends the process with 0 and the test fails.
    EXPECT_EXIT(
        {
            thrEnableThreading();
            btkThread* thread = btkThread::Create();
            thread->Configure(fault, nullptr, nullptr);
            btkThread::Start(thread, nullptr);
            btkThread::Join(thread, -1, nullptr, 0);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(3), "");
}

TEST(BtkThrPool, PostsGoToTheirQueues)
{
    btkMPSCQueueBase wait_queue, event_queue, bus_queue;
    btkHandle handle = nullptr;
    btkEvent_Create(&handle, true, false);
    btkMPSCNode nodes[3] = {};
    {
        // The pool is gone before the queues are read, which shows that it only borrows them and
        // that posted nodes stay queued after it.
        btkThrPool pool(handle, &wait_queue, &event_queue, &bus_queue);
        pool.PostWaitable(&nodes[0]);
        pool.PostEvent(&nodes[1]);
        pool.PostBusNotification(&nodes[2]);
    }
    btkMPSCQueueBase* queues[3] = { &wait_queue, &event_queue, &bus_queue };
    for (int i = 0; i < 3; i++) {
        btkMPSCNode* node = nullptr;
        // Each queue must give back the very node posted to it and then be empty; for i = 1,
        // event_queue yields &nodes[1] and nothing more.
        ASSERT_TRUE(queues[i]->Pop(&node)) << i;
        EXPECT_EQ(node, &nodes[i]);
        EXPECT_FALSE(queues[i]->Pop(&node)) << i;
    }
    btkThrPool empty(nullptr, nullptr, nullptr, nullptr);
    // With no queue to post to, the pool refuses with an error.
    EXPECT_EQ(empty.PostEvent(&nodes[0]), E_INVALID_STATE);
}
