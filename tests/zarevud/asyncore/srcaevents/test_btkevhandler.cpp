/*
 * Drives event records through their life: handlers, timers and handle events are created, bound
 * to a dispatcher (thread mode 0) or left to run elsewhere (modes 1 and 2), armed, notified,
 * stopped and released. A dispatcher built with false is driven by the test through RunUntilIdle,
 * so a burst can be checked step by step; one built with true has a thread of its own, and those
 * tests wait for its progress. State is read back from the record's dispatch word, whose arm
 * counter is odd while armed. The callbacks are captureless lambdas or plain functions, so they
 * reach the test's data through statics, the user data or the argument.
 */
#include "zarevud/asyncore/srcaevents/btkevhandler.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "platform/plat_waitset.h"
#include "tests/support/ev_harness.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_fatal.h"
#include "zarevud/rtlcore/btk_libsctx.h"

using ev_harness::EventContextScope;
using ev_harness::TestDispatcher;
using ev_harness::TestPool;

namespace {

// What one dispatched record handed to remember(); data is the argument given with the
// subscription or the handler, which tells the tests which of them took the record.
struct Seen {
    int64_t code;
    void* source;
    int64_t data;
};
// Needs no lock: the dispatchers that lead to remember() are driven by the test's thread, even
// when another thread posts the record.
std::vector<Seen> s_seen;

bool remember(btkEvHandler*, int32_t, int64_t code, void* source_or_data, void* source, int64_t data)
{
    (void)source_or_data;
    s_seen.push_back(Seen{code, source, data});
    return true;
}

// A handler of thread mode 0 on a dispatcher that the test thread drives; a
// proxy, so that it stays armed through bursts of records.
struct HandlerFixture : ::testing::Test {
    TestDispatcher dispatcher{false};
    // Declared after the dispatcher, so it is destroyed first and does not outlive the object it
    // points to.
    EventContextScope scope{&dispatcher, nullptr, nullptr};
    btkEvHandler* handler = nullptr;

    void SetUp() override
    {
        s_seen.clear();
        ASSERT_TRUE(btkEv::NewHandler(&handler, nullptr, nullptr, nullptr, BTK_EV_PROXY, 0));
        // With a null dispatcher the handler is bound to the one in the current event context,
        // here the fixture's.
        ASSERT_TRUE(btkEv::BindDispatcher(handler, nullptr));
        ASSERT_TRUE(btkEv::Arm(handler, nullptr, false));
    }
    void TearDown() override
    {
        btkEv::Stop(handler, true);
        // Lets the dispatcher finish with the stopped record before the test's own reference goes.
        dispatcher.RunUntilIdle();
        handler->Release();
    }
};

} // namespace

TEST(BtkEvRecord, DeadlinesRoundToWholeMilliseconds)
{
    struct Case {
        int64_t time;
        int64_t want;
    };
    // A millisecond is 10000 units of 100 ns. 12344999 goes down to 12340000 and 12345001 up to
    // 12350000, while the exact half, 12345000, goes down here.
    const Case cases[] = {
        {12344999, 12340000}, {12345000, 12340000}, {12345001, 12350000}, {12340000, 12340000}, {0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(btkEv::RoundDeadline(c.time), c.want) << c.time;
}

TEST(BtkEvRecord, TimerDeadlinesFromItsTimeOutOrAnAbsoluteTime)
{
    TestDispatcher dispatcher(false);
    EventContextScope scope(&dispatcher, nullptr, nullptr);
    const btkTimeValue two_seconds{2, 0};
    const btkTimeValue zero{0, 0};
    btkEvTimer* timer = nullptr;
    ASSERT_TRUE(btkEv::NewTimer(&timer, &two_seconds, nullptr, nullptr, nullptr, 0, 0));
    // Created with flags 0, yet the record carries both bits: the timer adds them itself.
    EXPECT_EQ(timer->Record()->low_flags & (BTK_EV_TIMER | BTK_EV_PROXY), BTK_EV_TIMER | BTK_EV_PROXY);
    EXPECT_FALSE(btkEv::Arm(timer, &zero, false)); // no dispatcher bound yet
    ASSERT_TRUE(btkEv::BindDispatcher(timer, &dispatcher));
    // A second bind is refused, even to the same dispatcher.
    EXPECT_FALSE(btkEv::BindDispatcher(timer, &dispatcher));

    const int64_t before = ev_harness::now_filetime();
    // A zero time means the timer's own time-out counted from now, here two seconds or 20000000
    // units. The clock is read on both sides of the call because the moment used inside it is not
    // known exactly.
    ASSERT_TRUE(btkEv::Arm(timer, &zero, false));
    const int64_t after = ev_harness::now_filetime();
    EXPECT_GE(timer->Record()->Deadline(), btkEv::RoundDeadline(before + 20000000));
    EXPECT_LE(timer->Record()->Deadline(), btkEv::RoundDeadline(after + 20000000));
    EXPECT_FALSE(btkEv::Arm(timer, &zero, false)); // already armed
    btkEv::Stop(timer, false);
    dispatcher.RunUntilIdle();

    const btkTimeValue absolute{1700000000, 123456};
    // With true the time is a Unix time and replaces the time-out: seconds times 10000000, plus
    // 123456 microseconds times ten, moved to the FILETIME epoch and then rounded to a
    // millisecond.
    ASSERT_TRUE(btkEv::Arm(timer, &absolute, true));
    EXPECT_EQ(timer->Record()->Deadline(),
              btkEv::RoundDeadline(1700000000LL * 10000000 + 1234560 + BTK_FILETIME_EPOCH_OFFSET));
    btkEv::Stop(timer, false);
    dispatcher.RunUntilIdle();
    timer->Release();
}

TEST(BtkEvRecord, ArmCounterIsOddWhileArmedAndWrapsToTwo)
{
    TestDispatcher dispatcher(false);
    EventContextScope scope(&dispatcher, nullptr, nullptr);
    btkEvHandler* handler = nullptr;
    ASSERT_TRUE(btkEv::NewHandler(&handler, nullptr, nullptr, nullptr, 0, 0));
    ASSERT_TRUE(btkEv::BindDispatcher(handler, nullptr));
    // Each round makes two steps, one for the arm and one for the stop. Seven rounds reach 14; the
    // eighth goes to 15 and wraps to 2, which keeps a stopped counter even; the ninth goes through
    // 3 and ends at 4.
    for (int i = 0; i < 9; ++i) {
        ASSERT_TRUE(btkEv::Arm(handler, nullptr, false));
        EXPECT_EQ(handler->Record()->DispatchWord() & 1, 1);
        btkEv::Stop(handler, false);
        EXPECT_EQ(handler->Record()->DispatchWord() & 1, 0);
        dispatcher.RunUntilIdle();
    }
    EXPECT_EQ(handler->Record()->DispatchWord() & BTK_EV_ARM_MASK, 4); // 18 steps: 15 wraps to 2
    handler->Release();
}

TEST(BtkEvRecord, PassiveAndUnboundRecordsAreRefused)
{
    btkEvHandler* passive = nullptr;
    ASSERT_TRUE(btkEv::NewHandler(&passive, nullptr, nullptr, nullptr, BTK_EV_PASSIVE, 1));
    EXPECT_NE(passive->Record()->low_flags & BTK_EV_PASSIVE, 0);
    // A passive record cannot be armed, although mode 1 needs no dispatcher.
    EXPECT_FALSE(btkEv::Arm(passive, nullptr, false));
    EXPECT_FALSE(btkEv::BindDispatcher(passive, nullptr)); // mode 1
    EXPECT_EQ(btkEv::GetDispatcher(passive), nullptr);
    EXPECT_EQ(btkEv::GetThreadMode(passive), 1);
    passive->Release();

    btkEvHandler* unbound = nullptr;
    ASSERT_TRUE(btkEv::NewHandler(&unbound, nullptr, nullptr, nullptr, BTK_EV_PASSIVE, 0));
    EXPECT_EQ(unbound->Record()->low_flags & BTK_EV_PASSIVE, 0); // mode 0 drops it
    // Here the refusal comes from the missing dispatcher, as the passive flag is gone.
    EXPECT_FALSE(btkEv::Arm(unbound, nullptr, false));
    unbound->Release();

    btkEvHandler* taken = nullptr;
    // The call needs a place to store the handler, and that place must hold null: the second call
    // below would otherwise overwrite the handler in it and lose its reference.
    EXPECT_FALSE(btkEv::NewHandler(nullptr, nullptr, nullptr, nullptr, 0, 0));
    ASSERT_TRUE(btkEv::NewHandler(&taken, nullptr, nullptr, nullptr, 0, 0));
    EXPECT_FALSE(btkEv::NewHandler(&taken, nullptr, nullptr, nullptr, 0, 0));
    taken->Release();
}

TEST_F(HandlerFixture, SubscriptionsMatchByCodeRangeAndSource)
{
    int a = 0;
    int b = 0;
    // The order of these three calls is part of the test, because the list is searched in order of
    // adding. Each has a distinct argument, so the data seen names the subscription that matched.
    ASSERT_EQ(btkEv::AddSubscription(handler, 6, 10, nullptr, remember, 610, nullptr), E_OK);
    ASSERT_EQ(btkEv::AddSubscription(handler, 1, 10, &a, remember, 110, nullptr), E_OK);
    ASSERT_EQ(btkEv::AddSubscription(handler, 1, 10, nullptr, remember, 1, nullptr), E_OK);
    struct Case {
        int64_t code;
        void* source;
        int64_t want;
    };
    // Both ends of a range belong to it, so 10 still matches 6-10. That open range was added
    // first, so it wins for code 10 even though the source is the one the second subscription
    // names; a named source gives no precedence.
    const Case cases[] = {
        {5, &a, 110}, // the sourced 1-10, not 6-10
        {5, &b, 1},   // another source falls to the open 1-10
        {7, &b, 610}, // first match in order of adding
        {10, &a, 610},
    };
    for (const Case& c : cases) {
        s_seen.clear();
        ASSERT_TRUE(handler->Notify(nullptr, c.code, nullptr, nullptr, 0, c.source));
        dispatcher.RunUntilIdle();
        ASSERT_EQ(s_seen.size(), 1u) << c.code;
        EXPECT_EQ(s_seen[0].data, c.want) << c.code;
        EXPECT_EQ(s_seen[0].source, c.source);
    }
}

TEST_F(HandlerFixture, RecordsWithoutSubscriptionGoToTheOwnCallbackUnlessSubscribedOnly)
{
    // A second handler is needed because the fixture's has no callback of its own. It has no
    // subscriptions at all, so each record posted to it tests the fallback.
    btkEvHandler* own = nullptr;
    ASSERT_TRUE(btkEv::NewHandler(&own, remember, reinterpret_cast<void*>(77), nullptr, 0, 0));
    ASSERT_TRUE(btkEv::BindDispatcher(own, &dispatcher));
    ASSERT_TRUE(btkEv::Arm(own, nullptr, false));
    int source = 0;
    own->Notify(nullptr, 300, nullptr, nullptr, BTK_NTF_SUBSCRIBED_ONLY, &source); // dropped
    own->Notify(nullptr, 301, nullptr, nullptr, 0, &source);
    own->Notify(nullptr, 302, nullptr, nullptr, BTK_NTF_SUBSCRIBED_ONLY, nullptr); // no source: delivered
    dispatcher.RunUntilIdle();
    // Of the three records just 300 is lost: it has the flag, a source and no matching
    // subscription. Without the flag (301) or without a source (302) the handler's own callback
    // gets it.
    ASSERT_EQ(s_seen.size(), 2u);
    EXPECT_EQ(s_seen[0].code, 301);
    EXPECT_EQ(s_seen[0].data, 77); // the default argument
    EXPECT_EQ(s_seen[1].code, 302);
    btkEv::Stop(own, true);
    dispatcher.RunUntilIdle();
    own->Release();
}

TEST_F(HandlerFixture, SubscriptionErrorsAndReleases)
{
    static int s_releases = 0;
    // Counts the calls and ignores its arguments, so the checks below show when a subscription's
    // release function runs and that it runs once for each subscription.
    const btk_ev_release_fn release = [](void*, void*) { ++s_releases; };
    EXPECT_EQ(btkEv::RemoveSubscription(handler, 1, 10, nullptr), E_NOT_FOUND); // no list yet
    // Both are refused before anything is added: a range whose start lies above its end, and a
    // subscription without a callback.
    EXPECT_EQ(btkEv::AddSubscription(handler, 10, 1, nullptr, remember, 0, nullptr), E_INVALID_ARG);
    EXPECT_EQ(btkEv::AddSubscription(handler, 1, 10, nullptr, nullptr, 0, nullptr), E_INVALID_ARG);
    ASSERT_EQ(btkEv::AddSubscription(handler, 1, 10, nullptr, remember, 5, release), E_OK);
    ASSERT_EQ(btkEv::AddSubscription(handler, 20, 30, nullptr, remember, 6, release), E_OK);
    EXPECT_EQ(btkEv::RemoveSubscription(handler, 10, 1, nullptr), E_INVALID_ARG);
    // Removal wants the exact range it was added with: 1-11 does not find 1-10, although it covers
    // it.
    EXPECT_EQ(btkEv::RemoveSubscription(handler, 1, 11, nullptr), E_NOT_FOUND);
    // The source must be the same too. The address stands for any source that is not null; the
    // subscription was added with null.
    EXPECT_EQ(btkEv::RemoveSubscription(handler, 1, 10, &s_releases), E_NOT_FOUND);
    EXPECT_EQ(btkEv::RemoveSubscription(handler, 1, 10, nullptr), E_OK);
    // The release function has run by the time the removal returns; the subscription for 20-30 is
    // untouched.
    EXPECT_EQ(s_releases, 1);
    EXPECT_EQ(btkEv::RemoveSubscription(handler, 1, 10, nullptr), E_NOT_FOUND);
    // The handler's end releases what is left.
    btkEv::Stop(handler, true);
    dispatcher.RunUntilIdle();
    handler->Release();
    EXPECT_EQ(s_releases, 2);
    // The fixture's TearDown stops and releases the handler, so it is given a fresh one; the
    // pointer is cleared first because NewHandler refuses one that is in use. The new handler is
    // neither bound nor armed, which Stop has to accept.
    handler = nullptr;
    ASSERT_TRUE(btkEv::NewHandler(&handler, nullptr, nullptr, nullptr, 0, 0));
}

TEST_F(HandlerFixture, LookAheadSeesAndSkipsTheNextRecordOfTheSameSubscription)
{
    static std::vector<std::string> s_log;
    s_log.clear();
    // Logs which record waits behind the one being run, and drops that one if its code is 3.
    const btk_ev_handler_fn look = [](btkEvHandler* h, int32_t, int64_t code, void*, void*, int64_t) {
        int64_t next = 0;
        void* data = nullptr;
        // This yields the record after the running one: while code 1 runs, next becomes 2. It
        // returns false when the next record would not go to the same subscription.
        if (btkEv::GetCurrentRecord(h, &next, &data, nullptr, nullptr)) {
            s_log.push_back(std::to_string(code) + " sees " + std::to_string(next));
            if (next == 3) {
                // The skipped record leaves the queue without a callback, so the log has no line
                // for 3 and goes on with 4.
                EXPECT_TRUE(btkEv::SkipNextRecord(h, true));
            }
        } else {
            s_log.push_back(std::to_string(code) + " sees none");
        }
        return true;
    };
    int source = 0;
    ASSERT_EQ(btkEv::AddSubscription(handler, 1, 10, &source, look, 0, nullptr), E_OK);
    // Posted from another thread, the records wait for the dispatcher together.
    std::thread([&] {
        for (int64_t code : {1, 2, 3, 4, 50})
            handler->Notify(nullptr, code, nullptr, nullptr, 0, &source);
    }).join();
    // The posting thread has been joined, so all five records are queued before the first one
    // runs. Posted from this thread, 1 would run before 2 was there to be seen.
    dispatcher.RunUntilIdle();
    // Code 4 sees none although 50 is waiting, because 50 lies outside the subscribed range 1-10.
    // When 50 runs it finds neither a subscription nor an own callback, so it leaves no line.
    EXPECT_EQ(s_log, (std::vector<std::string>{"1 sees 2", "2 sees 3", "4 sees none"}));
    // Outside a dispatch there is nothing to look at.
    EXPECT_FALSE(btkEv::GetCurrentRecord(handler, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(btkEv::SkipNextRecord(handler, true));
}

TEST_F(HandlerFixture, CallRecordsRunTheirFunction)
{
    static int s_calls = 0;
    // Adds the data pointer's value to the count, so the 3 posted below shows both that the
    // function ran and that its data arrived.
    const btk_ev_call_fn call = [](btkEvHandler*, void* data, void*, int64_t) {
        s_calls += static_cast<int>(reinterpret_cast<int64_t>(data));
        return true;
    };
    int source = 0;
    // Covers every code from 0 up. For a call record the code is the function's address, so this
    // subscription would catch it if call records were matched like others.
    ASSERT_EQ(btkEv::AddSubscription(handler, 0, INT64_MAX, nullptr, remember, 0, nullptr), E_OK);
    handler->Notify(nullptr, reinterpret_cast<int64_t>(call), reinterpret_cast<void*>(3), nullptr, BTK_NTF_CALL,
                    &source);
    dispatcher.RunUntilIdle();
    EXPECT_EQ(s_calls, 3);
    EXPECT_TRUE(s_seen.empty()); // a call record never reaches subscriptions
}

TEST(BtkEvHandler, OverReleasedArmedOrQueuedHandlerIsReported)
{
    static std::vector<std::string> s_reports;
    // Returning 0 lets the process go on after the report, so the test can look at it; function
    // and message are joined to check both at once.
    const btk_abort_hook_fn hook = [](const char* message, const char*, int32_t, const char* function) {
        s_reports.push_back(std::string(function) + ": " + message);
        return 0;
    };
    // The hook is published for the whole process, so it is taken back at the end of the test;
    // later reports would otherwise land in this list.
    btk_shared_object_publish("ABORT_HOOK", reinterpret_cast<const void*>(hook));
    TestDispatcher dispatcher(false);
    EventContextScope scope(&dispatcher, nullptr, nullptr);

    // Armed without a pool to run it (mode 1), and queued on a dispatcher.
    for (int mode : {1, 0}) {
        s_reports.clear();
        btkEvHandler* handler = nullptr;
        ASSERT_TRUE(btkEv::NewHandler(&handler, nullptr, nullptr, nullptr, 0, mode));
        if (mode == 0) {
            ASSERT_TRUE(btkEv::BindDispatcher(handler, &dispatcher));
        }
        ASSERT_TRUE(btkEv::Arm(handler, nullptr, false));
        if (mode == 0)
            dispatcher.Unlink(handler->Record()); // the dispatcher must not see it die
        handler->Release();
        // Arming took a reference besides the one from creation. The first release gives up the
        // test's own and this one takes the record's, so the handler is destroyed while it is
        // still armed.
        handler->Release();
        ASSERT_EQ(s_reports.size(), 1u) << mode;
        EXPECT_EQ(s_reports[0], "btkEvBaseHandler::~btkEvBaseHandler: Detected incorrectly (over-)released event handler!");
    }
    btk_shared_object_publish("ABORT_HOOK", nullptr);
}

TEST(BtkEvTimer, PeriodicTimerFiresOnItsDispatcherThreadUntilStopped)
{
    TestDispatcher dispatcher(true);
    EventContextScope scope(&dispatcher, nullptr, nullptr);
    struct State {
        std::atomic<int> fired{0};
        std::atomic<uint32_t> thread{0};
        int32_t reason = 0;
    } state;
    // Runs on the dispatcher's thread and finds the test's state through the handler's user data.
    // The third run stops the timer from inside its own callback, so the stop is made without
    // waiting for that callback to return.
    const btk_ev_event_fn tick = [](btkEvBaseHandler* h, int32_t reason, int64_t, btkNtfRecord*, int64_t) {
        auto* s = reinterpret_cast<State*>(h->UserData());
        s->reason = reason;
        s->thread = plat_current_thread_id();
        if (++s->fired == 3)
            btkEv::Stop(h, false);
        return true;
    };
    // Seconds and microseconds: 1000 microseconds make the period one millisecond.
    const btkTimeValue one_millisecond{0, 1000};
    btkEvTimer* timer = nullptr;
    ASSERT_TRUE(btkEv::NewTimer(&timer, &one_millisecond, tick, &state, nullptr, 0, 0));
    ASSERT_TRUE(btkEv::BindDispatcher(timer, &dispatcher));
    const btkTimeValue zero{0, 0};
    ASSERT_TRUE(btkEv::Arm(timer, &zero, false));
    // The callback's stop disarms the timer while the callback still runs, so the armed state
    // alone is not enough; the running bit has to be clear too before state, which lives on this
    // stack, may go.
    while (timer->Record()->IsArmed() || (timer->Record()->Status() & BTK_EV_STATUS_RUNNING) != 0)
        std::this_thread::yield();
    btkEv::WaitIdle(timer->Record());
    // Exactly three: a timer that fired again after its own stop would push the count past that.
    EXPECT_EQ(state.fired, 3);
    EXPECT_EQ(state.reason, BTK_EV_REASON_TIMEOUT);
    EXPECT_EQ(state.thread, dispatcher.ThreadId());
    timer->Release();
}

TEST(BtkEvHandler, SynchronousStopWaitsForTheRunningDispatch)
{
    TestDispatcher dispatcher(true);
    EventContextScope scope(&dispatcher, nullptr, nullptr);
    // The steps of the handshake: 1 means the callback has started, 2 that it may finish, 3 that
    // it is about to return.
    static std::atomic<int> s_phase{0};
    const btk_ev_handler_fn slow = [](btkEvHandler*, int32_t, int64_t, void*, void*, int64_t) {
        s_phase = 1;
        while (s_phase != 2)
            std::this_thread::yield();
        s_phase = 3;
        return true;
    };
    btkEvHandler* handler = nullptr;
    ASSERT_TRUE(btkEv::NewHandler(&handler, slow, nullptr, nullptr, 0, 0));
    ASSERT_TRUE(btkEv::BindDispatcher(handler, &dispatcher));
    ASSERT_TRUE(btkEv::Arm(handler, nullptr, false));
    handler->Notify(nullptr, 1, nullptr, nullptr, 0, nullptr);
    while (s_phase != 1)
        std::this_thread::yield();
    // Waits for the bit that a synchronous stop sets while it waits. Letting the callback go
    // sooner could end it before the stop began, and the test would then prove nothing.
    std::thread releaser([handler] {
        // Lets the callback finish only once the stop is waiting.
        while ((handler->Record()->DispatchWord() & BTK_EV_IDLE_WAIT) == 0)
            std::this_thread::yield();
        s_phase = 2;
    });
    btkEv::Stop(handler, true);
    // Phase 3 is set at the callback's end, so seeing it right after Stop shows that the stop did
    // not return early.
    EXPECT_EQ(s_phase, 3);
    EXPECT_EQ(handler->Record()->Status() & BTK_EV_STATUS_RUNNING, 0);
    releaser.join();
    handler->Release();
}

// A handler's user object let go on another thread while a call of the
// handler has it in hand lives until that call returns.
TEST(BtkEvHandler, UserObjectLetGoDuringACallLivesUntilTheCallReturns)
{
    TestPool pool(1);
    EventContextScope scope(nullptr, &pool, nullptr);
    // Lives on the test's stack, so Destroy marks the end of its last reference and frees nothing;
    // the flag can still be read afterwards.
    struct UserObject : btkRefCountable {
        std::atomic<bool> ended{false};
        int32_t Destroy() override
        {
            ended = true; // the test owns the memory
            return 0;
        }
    } object;
    static std::atomic<int> s_phase;
    static std::atomic<bool> s_alive;
    s_phase = 0;
    s_alive = false;
    // The user object arrives as the argument. The callback holds still in phase 1 until the test
    // has taken the object away from the handler, then notes whether it is still alive.
    const btk_ev_handler_fn use = [](btkEvHandler*, int32_t, int64_t, void*, void*, int64_t argument) {
        auto* user = reinterpret_cast<UserObject*>(argument);
        s_phase = 1;
        while (s_phase != 2)
            std::this_thread::yield();
        s_alive = user != nullptr && !user->ended;
        s_phase = 3;
        return true;
    };
    btkEvHandler* handler = nullptr;
    ASSERT_TRUE(btkEv::NewHandler(&handler, use, nullptr, nullptr, 0, 1));
    // The handler takes a reference of its own, which is why the test can give up its own one
    // right after.
    btkEv::SetUserObject(handler, &object);
    object.Release(); // the handler's reference is the only one
    ASSERT_TRUE(btkEv::Arm(handler, nullptr, false));
    ASSERT_TRUE(handler->Notify(nullptr, 1, nullptr, nullptr, 0, nullptr));
    while (s_phase != 1)
        std::this_thread::yield();
    // Drops the handler's reference while the callback is held in phase 1. Without a reference
    // kept by the call itself, the count would reach zero here and s_alive would come out false.
    btkEv::SetUserObject(handler, nullptr);
    s_phase = 2;
    while (s_phase != 3)
        std::this_thread::yield();
    EXPECT_TRUE(s_alive);
    btkEv::Stop(handler, true);
    // Phase 3 is set before the callback returns, so the call's reference may still be held then.
    // Waiting until the record is idle makes the check of the object's end reliable.
    btkEv::WaitIdle(handler->Record());
    EXPECT_TRUE(object.ended); // the call's reference went with it
    handler->Release();
}

TEST(BtkEvHandler, PoolDispatchesNotificationsFromManyThreadsInEachThreadsOrder)
{
    TestPool pool(2);
    EventContextScope scope(nullptr, &pool, nullptr);
    constexpr int PRODUCERS = 4;
    constexpr int PER_PRODUCER = 5000;
    struct State {
        // The next number expected from each producer. It is not atomic, so the counts rely on the
        // handler's records being run one at a time.
        int64_t next[PRODUCERS] = {};
        std::atomic<int> received{0};
        std::atomic<int> out_of_order{0};
    } state;
    const btk_ev_handler_fn take = [](btkEvHandler* h, int32_t, int64_t code, void*, void*, int64_t) {
        auto* s = reinterpret_cast<State*>(h->Record()->argument);
        // The code holds the producer in its upper 32 bits and that producer's running number in
        // the lower ones: 0x200000005 is number 5 of producer 2.
        const int p = static_cast<int>(code >> 32);
        if ((code & 0xFFFFFFFF) != s->next[p])
            ++s->out_of_order;
        // Set from the number that came and not by counting up, so one gap is counted once and
        // does not mark each later record as wrong. It is written before the handler is armed
        // again.
        s->next[p] = (code & 0xFFFFFFFF) + 1;
        ++s->received;
        (void)btkEv::Arm(h, nullptr, false); // one-shot: armed again for the next
        return true;
    };
    btkEvHandler* handler = nullptr;
    ASSERT_TRUE(btkEv::NewHandler(&handler, take, &state, nullptr, 0, 1));
    ASSERT_TRUE(btkEv::Arm(handler, nullptr, false));
    std::vector<std::thread> producers;
    for (int p = 0; p < PRODUCERS; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < PER_PRODUCER; ++i)
                ASSERT_TRUE(handler->Notify(nullptr, static_cast<int64_t>(p) << 32 | i, nullptr, nullptr, 0, nullptr));
        });
    for (std::thread& t : producers)
        t.join();
    // Waits for all 4 * 5000 = 20000 records. Each lost one would keep the test here, so reaching
    // the next line also shows that none was dropped.
    while (state.received != PRODUCERS * PER_PRODUCER)
        std::this_thread::yield();
    // Order is checked within each producer; how the four streams mix is left open.
    EXPECT_EQ(state.out_of_order, 0);
    btkEv::Stop(handler, true);
    btkEv::WaitIdle(handler->Record());
    handler->Release();
}

TEST(BtkEvHandler, ModeTwoRecordsRunOnAThreadOfTheirOwn)
{
    TestPool pool(1);
    EventContextScope scope(nullptr, &pool, nullptr);
    struct State {
        std::atomic<int> received{0};
        std::atomic<uint32_t> thread{0};
        std::atomic<bool> own_mark{false};
    } state;
    const btk_ev_handler_fn take = [](btkEvHandler* h, int32_t, int64_t, void*, void*, int64_t) {
        auto* s = reinterpret_cast<State*>(h->Record()->argument);
        s->thread = plat_current_thread_id();
        // The mark is read inside the callback because it belongs to the run: the check after
        // WaitIdle expects it to be gone.
        s->own_mark = (h->Record()->DispatchWord() & BTK_EV_OWN_THREAD) != 0;
        ++s->received;
        return true;
    };
    btkEvHandler* handler = nullptr;
    ASSERT_TRUE(btkEv::NewHandler(&handler, take, &state, nullptr, 0, 2));
    ASSERT_TRUE(btkEv::Arm(handler, nullptr, false));
    ASSERT_TRUE(handler->Notify(nullptr, 1, nullptr, nullptr, 0, nullptr));
    while (state.received != 1)
        std::this_thread::yield();
    EXPECT_TRUE(state.own_mark);
    EXPECT_NE(state.thread, plat_current_thread_id());
    btkEv::Stop(handler, true);
    // The bit is cleared as the run ends, which can be later than the moment the count goes up, so
    // the check waits for the record to be idle.
    btkEv::WaitIdle(handler->Record());
    EXPECT_EQ(handler->Record()->DispatchWord() & BTK_EV_OWN_THREAD, 0);
    handler->Release();
}

// A record with a handle runs when input arrives on it, again after each
// run, on the pool and on a dispatcher's own thread; a handle that cannot be
// watched (always ready, as the null device) is tested instead and runs too.
TEST(BtkEvRecord, RecordsWithAHandleRunWhenInputArrives)
{
    struct Case {
        const char* name;
        int32_t mode;
        bool null_device;
    };
    // Pairs each kind of handle with each way to run: the pool (mode 1) and the dispatcher's own
    // thread (mode 0).
    for (const Case& c : {Case{"pool, event", 1, false}, Case{"dispatcher, event", 0, false},
                          Case{"pool, null device", 1, true}, Case{"dispatcher, null device", 0, true}}) {
        SCOPED_TRACE(c.name);
        TestPool pool(2);
        TestDispatcher dispatcher(true);
        EventContextScope scope(&dispatcher, &pool, nullptr);
        struct State {
            int64_t handle;
            std::atomic<int> runs{0};
            std::atomic<int32_t> reason{0};
        } state;
        state.handle = c.null_device ? open("/dev/null", O_RDONLY | O_CLOEXEC) : plat_wait_event_create(true, false);
        // Zero is a valid descriptor, so just negative values count as a failure.
        ASSERT_GE(state.handle, 0);
        // The value passed in is the record's handle. Resetting it takes the input away; an event
        // left set would make the record run again and spoil the exact counts below.
        const btk_ev_event_fn take = [](btkEvBaseHandler* h, int32_t reason, int64_t value, btkNtfRecord*, int64_t) {
            auto* s = reinterpret_cast<State*>(h->Record()->argument);
            (void)plat_wait_event_reset(value); // reads what is there
            s->reason = reason;
            ++s->runs;
            return true;
        };
        // Waits up to ten seconds for the count, so a wake-up that never comes fails the test and
        // does not hang it.
        const auto runs_reach = [&](int count) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (state.runs < count && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return state.runs >= count;
        };
        btkEvBaseEvent* handler = nullptr;
        // The proxy flag keeps the record armed after a run, which is why one Arm serves all the
        // rounds.
        ASSERT_TRUE(btkEv::NewEvent(&handler, state.handle, take, &state, nullptr, BTK_EV_PROXY, nullptr, c.mode));
        if (c.mode == 0) {
            ASSERT_TRUE(btkEv::BindDispatcher(handler, nullptr));
        }
        ASSERT_TRUE(btkEv::Arm(handler, nullptr, false));
        if (c.null_device) {
            // The null device is ready at all times, so the runs come without any input being set;
            // at least three show that it is tested again after each run.
            EXPECT_TRUE(runs_reach(3));
        } else {
            for (int round = 1; round <= 3; ++round) {
                // Gives a false run time to show itself before the count is checked: round 2, for
                // example, must still find one run here.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                EXPECT_EQ(state.runs, round - 1); // no input: it waits
                ASSERT_TRUE(plat_wait_event_set(state.handle));
                ASSERT_TRUE(runs_reach(round));
            }
        }
        // A run caused by the handle reports the reason for a record and not the one for a
        // time-out.
        EXPECT_EQ(state.reason, BTK_EV_REASON_RECORD);
        btkEv::Stop(handler, true);
        // The record must be done with the handle and with state before the handle is closed and
        // state goes out of scope at the end of this case.
        btkEv::WaitIdle(handler->Record());
        handler->Release();
        if (c.null_device)
            close(static_cast<int>(state.handle));
        else
            plat_wait_handle_close(state.handle);
    }
}

TEST_F(HandlerFixture, ARecordPostedOnTheDispatchersOwnThreadRunsAtOnce)
{
    // The callback cannot capture, so it finds the handler to post to here.
    static btkEvHandler* s_handler;
    s_handler = handler;
    const btk_ev_handler_fn nested = [](btkEvHandler* h, int32_t reason, int64_t code, void* data, void* source,
                                        int64_t argument) {
        (void)remember(h, reason, code, data, source, argument);
        // Posted while the dispatcher dispatches: not nested, it comes
        // after this one.
        if (code == 8) {
            s_handler->Notify(nullptr, 9, nullptr, nullptr, 0, source);
            // The last entry is still 8, so the Notify above returned without running 9 inside
            // this callback.
            EXPECT_EQ(s_seen.back().code, 8);
        }
        return true;
    };
    int source = 0;
    ASSERT_EQ(btkEv::AddSubscription(handler, 7, 10, nullptr, nested, 0, nullptr), E_OK);
    handler->Notify(nullptr, 7, nullptr, nullptr, 0, &source);
    // No RunUntilIdle comes before this check: the record has already run inside Notify, because
    // the test's thread is the one that drives the dispatcher.
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].code, 7);

    handler->Notify(nullptr, 8, nullptr, nullptr, 0, &source);
    // Both are here when the outer Notify returns: it ran 8 and then the 9 that was queued during
    // it.
    ASSERT_EQ(s_seen.size(), 3u);
    EXPECT_EQ(s_seen[1].code, 8);
    EXPECT_EQ(s_seen[2].code, 9);

    // From another thread it waits for the dispatcher's loop.
    std::thread([&] { handler->Notify(nullptr, 10, nullptr, nullptr, 0, &source); }).join();
    // Still three after the join: the record from the other thread is queued and runs with
    // RunUntilIdle.
    EXPECT_EQ(s_seen.size(), 3u);
    dispatcher.RunUntilIdle();
    EXPECT_EQ(s_seen.size(), 4u);
}

// At the end of a dispatch an armed record starts again from counter 1; one
// that was disarmed meanwhile ends with a clear counter and lets its
// handler's dispatch reference go; for plain and proxy records alike.
TEST(BtkEvRecord, EndOfDispatchRearmsFromOneOrClearsTheCounter)
{
    TestDispatcher dispatcher(false);
    EventContextScope scope(&dispatcher, nullptr, nullptr);
    // Chooses what the callback does: leave the handler armed, or stop it in the middle of its
    // dispatch.
    static bool s_stop;
    const btk_ev_handler_fn step = [](btkEvHandler* h, int32_t, int64_t, void*, void*, int64_t) {
        if (s_stop)
            btkEv::Stop(h, false);
        return true;
    };
    for (uint32_t flags : {0u, static_cast<uint32_t>(BTK_EV_PROXY)}) {
        btkEvHandler* handler = nullptr;
        ASSERT_TRUE(btkEv::NewHandler(&handler, step, nullptr, nullptr, flags, 0));
        ASSERT_TRUE(btkEv::BindDispatcher(handler, &dispatcher));
        ASSERT_TRUE(btkEv::Arm(handler, nullptr, false));
        btkEv::Stop(handler, false);
        ASSERT_TRUE(btkEv::Arm(handler, nullptr, false));
        // Arm, stop and arm make 1, 2 and 3. Starting from 3 lets the check after the dispatch
        // tell a counter put back to 1 from one left alone.
        EXPECT_EQ(handler->Record()->DispatchWord() & BTK_EV_ARM_MASK, 3) << flags;
        s_stop = false;
        // Posted from another thread so that the record is queued and its dispatch happens in
        // RunUntilIdle.
        std::thread([&] { handler->Notify(nullptr, 1, nullptr, nullptr, 0, nullptr); }).join();
        dispatcher.RunUntilIdle();
        EXPECT_EQ(handler->Record()->DispatchWord() & BTK_EV_ARM_MASK, 1) << flags;

        s_stop = true;
        std::thread([&] { handler->Notify(nullptr, 2, nullptr, nullptr, 0, nullptr); }).join();
        dispatcher.RunUntilIdle();
        // The stop alone would leave an even counter such as 2; the end of the dispatch turns it
        // into 0 and also clears the queued bit.
        EXPECT_EQ(handler->Record()->DispatchWord() & (BTK_EV_ARM_MASK | BTK_EV_QUEUED), 0) << flags;
        // AddRef returns the new count: one from creation and the one just added make 2. A
        // reference still held by the dispatch would make it 3. Two releases follow for these two.
        EXPECT_EQ(handler->AddRef(), 2) << flags; // the dispatch's reference went
        handler->Release();
        handler->Release();
    }
}

TEST(BtkEvRecord, ProxyRecordWithADispatcherQueueIsReported)
{
    static std::vector<std::string> s_reports;
    s_reports.clear();
    // The message can be null, as it is for this report, so it is replaced by text before the
    // strings are joined.
    const btk_abort_hook_fn hook = [](const char* message, const char*, int32_t, const char* function) {
        s_reports.push_back(std::string(function) + ": " + (message != nullptr ? message : "(none)"));
        return 0;
    };
    btk_shared_object_publish("ABORT_HOOK", reinterpret_cast<const void*>(hook));
    TestDispatcher dispatcher(false);
    EventContextScope scope(&dispatcher, nullptr, nullptr);
    btkEvHandler* handler = nullptr;
    ASSERT_TRUE(btkEv::NewHandler(&handler, nullptr, nullptr, nullptr, BTK_EV_PROXY, 0));
    ASSERT_TRUE(btkEv::BindDispatcher(handler, &dispatcher));
    // Set by hand to build a state that a proxy record must not have; the check at the end of its
    // dispatch reports it.
    handler->Record()->dispatcher_queue = &dispatcher;
    ASSERT_TRUE(btkEv::Arm(handler, nullptr, false));
    std::thread([&] { handler->Notify(nullptr, 1, nullptr, nullptr, 0, nullptr); }).join();
    dispatcher.RunUntilIdle();
    ASSERT_EQ(s_reports.size(), 1u);
    EXPECT_EQ(s_reports[0], "EvEventT::CompleteDispatch: (none)");
    // The report returned: the record stays armed, and nothing runs it.
    EXPECT_EQ(handler->Record()->DispatchWord() & (BTK_EV_ARM_MASK | BTK_EV_QUEUED), 1);
    // The record is still armed and no longer queued, so it is stopped by hand and one release
    // then lets the handler go.
    btkEv::Stop(handler, false);
    handler->Release();
    btk_shared_object_publish("ABORT_HOOK", nullptr);
}

// A handler without the proxy flag is one-shot: after a record the next one
// runs with the handler disarmed; unless its callback arms it again, what is
// left waits for the next arm. A queue that runs empty leaves it armed.
TEST(BtkEvRecord, PlainQueueRecordsAreOneShotThroughBursts)
{
    TestDispatcher dispatcher(false);
    EventContextScope scope(&dispatcher, nullptr, nullptr);
    static std::vector<int64_t> s_codes;
    static std::vector<bool> s_armed;
    static bool s_rearm;
    s_codes.clear();
    s_armed.clear();
    // Notes for each record whether the handler was armed while it ran, which makes the one-shot
    // rule visible, and arms it again when the test asks for that.
    const btk_ev_handler_fn take = [](btkEvHandler* h, int32_t, int64_t code, void*, void*, int64_t) {
        s_codes.push_back(code);
        s_armed.push_back(h->Record()->IsArmed());
        if (s_rearm)
            (void)btkEv::Arm(h, nullptr, false);
        return true;
    };
    btkEvHandler* handler = nullptr;
    ASSERT_TRUE(btkEv::NewHandler(&handler, take, nullptr, nullptr, 0, 0));
    ASSERT_TRUE(btkEv::BindDispatcher(handler, &dispatcher));
    ASSERT_TRUE(btkEv::Arm(handler, nullptr, false));
    // Posts a whole burst from a thread that is joined before returning, so the records are all
    // queued before the dispatcher runs the first.
    const auto post = [&](std::initializer_list<int64_t> codes) {
        std::thread([&] {
            for (int64_t code : codes)
                handler->Notify(nullptr, code, nullptr, nullptr, 0, nullptr);
        }).join();
    };

    s_rearm = false;
    post({1});
    dispatcher.RunUntilIdle();
    EXPECT_TRUE(handler->Record()->IsArmed()); // its queue ran empty

    post({2, 3, 4, 5});
    dispatcher.RunUntilIdle();
    // Record 2 runs armed. More are waiting behind it, so the handler is disarmed and 3 runs in
    // that state; as 3 does not arm it again, 4 and 5 stay in the queue.
    EXPECT_EQ(s_codes, (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(s_armed, (std::vector<bool>{true, true, false}));
    EXPECT_FALSE(handler->Record()->IsArmed());

    // Armed again, with callbacks that re-arm, the rest goes.
    s_rearm = true;
    // No new record is posted: arming is enough to get 4 and 5 out of the queue. Each callback
    // arms again, so 5 is not held back behind 4.
    ASSERT_TRUE(btkEv::Arm(handler, nullptr, false));
    dispatcher.RunUntilIdle();
    EXPECT_EQ(s_codes, (std::vector<int64_t>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(handler->Record()->IsArmed());

    btkEv::Stop(handler, true);
    dispatcher.RunUntilIdle();
    handler->Release();
}

// The one-shot rule across a burst that the second record empties: the
// queue ran empty, so the handler stays armed; a stop made while a record
// runs disarmed is kept, whichever thread makes it.
TEST(BtkEvRecord, PlainQueueRecordsStayArmedWhenTheDisarmedRecordEmptiesTheQueue)
{
    TestDispatcher dispatcher(false);
    EventContextScope scope(&dispatcher, nullptr, nullptr);
    static std::vector<int64_t> s_codes;
    static std::vector<bool> s_armed;
    static int64_t s_stop_at;
    s_codes.clear();
    s_armed.clear();
    // None of the posted codes is -1, so no callback stops the handler until the test sets a code.
    s_stop_at = -1;
    const btk_ev_handler_fn take = [](btkEvHandler* h, int32_t, int64_t code, void*, void*, int64_t) {
        s_codes.push_back(code);
        s_armed.push_back(h->Record()->IsArmed());
        if (code == s_stop_at)
            btkEv::Stop(h, false);
        return true;
    };
    btkEvHandler* handler = nullptr;
    ASSERT_TRUE(btkEv::NewHandler(&handler, take, nullptr, nullptr, 0, 0));
    ASSERT_TRUE(btkEv::BindDispatcher(handler, &dispatcher));
    ASSERT_TRUE(btkEv::Arm(handler, nullptr, false));
    // Queues the whole burst from a joined thread, so that the dispatcher finds the second record
    // waiting when it ends the first.
    const auto post = [&](std::initializer_list<int64_t> codes) {
        std::thread([&] {
            for (int64_t code : codes)
                handler->Notify(nullptr, code, nullptr, nullptr, 0, nullptr);
        }).join();
    };

    post({1, 2});
    dispatcher.RunUntilIdle();
    EXPECT_EQ(s_codes, (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(s_armed, (std::vector<bool>{true, false}));
    // Record 2 ran disarmed but left the queue empty, so the handler was armed again without a
    // call from the callback; 3 can then run without a new Arm.
    EXPECT_TRUE(handler->Record()->IsArmed());
    post({3});
    dispatcher.RunUntilIdle();
    EXPECT_EQ(s_codes, (std::vector<int64_t>{1, 2, 3}));

    // Stopped by the record that runs disarmed: stays stopped.
    s_stop_at = 5;
    // Record 4 runs armed and 5 disarmed, as 1 and 2 did. This time 5 empties the queue and also
    // calls Stop, and the arming that an empty queue brings must not undo that.
    post({4, 5});
    dispatcher.RunUntilIdle();
    EXPECT_EQ(s_codes, (std::vector<int64_t>{1, 2, 3, 4, 5}));
    EXPECT_FALSE(handler->Record()->IsArmed());
    post({6});
    dispatcher.RunUntilIdle();
    // Record 6 has been accepted but does not run, because the handler is stopped; it stays in the
    // queue.
    EXPECT_EQ(s_codes, (std::vector<int64_t>{1, 2, 3, 4, 5}));

    // Arming delivers the 6 that was kept, so a stop holds records back and does not drop them.
    ASSERT_TRUE(btkEv::Arm(handler, nullptr, false));
    dispatcher.RunUntilIdle();
    EXPECT_EQ(s_codes, (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));
    btkEv::Stop(handler, true);
    dispatcher.RunUntilIdle();
    handler->Release();
}
