#include "zarevud/asyncore/srcaevents/btkevevent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/ev_harness.h"
#include "tests/support/fresh_process.h"
#include "zarevud/rtlcore/btk_errors.h"

using ev_harness::EventContextScope;
using ev_harness::TestDispatcher;
using ev_harness::TestPool;

namespace {

// A concrete object that logs what the base asks of it.
class TestObject : public btkEvObject {
public:
    explicit TestObject(int32_t kind = 0) : btkEvObject(kind) {}

    bool OpenHandler(btkEvBaseHandler**) override { return false; }
    btkEvBaseHandler* GetHandler() override { return m_handler; }
    void HandleFinished(int64_t) override { log("finished"); }
    void HandleExpired(int64_t) override { log("expired"); }
    void HandleError(int64_t) override { log("error"); }
    void HandleEnding(int64_t) override { log("ending"); }
    bool HandleSignal(int64_t id, void*, void*) override
    {
        log("signal " + std::to_string(id));
        signal_thread = plat_current_thread_id();
        if (on_signal)
            on_signal();
        return true;
    }
    bool CanSignalInline(int64_t, void*, btk_ntf_release_fn) override { return allow_inline; }
    void Deactivate() override { log("deactivate"); }
    void Activate() override { log("activate"); }
    int32_t EndImpl() override
    {
        log("end");
        return end_result;
    }

    // What a derived class does when it starts one activity.
    void Start()
    {
        Lock();
        m_state &= ~BTK_EVS_NOT_STARTED;
        AddActivity();
        Unlock();
    }
    void SetWord(int32_t word) { m_state = word; }
    std::vector<std::string> Log()
    {
        std::lock_guard<std::mutex> lock(m_log_lock);
        return m_log;
    }
    void ClearLog()
    {
        std::lock_guard<std::mutex> lock(m_log_lock);
        m_log.clear();
    }

    int32_t end_result = E_OK;
    bool allow_inline = false;
    std::atomic<uint32_t> signal_thread{0};
    void* sink = nullptr;
    std::function<void()> on_signal; // run by HandleSignal when set

private:
    void log(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(m_log_lock);
        m_log.push_back(entry);
    }
    std::mutex m_log_lock;
    std::vector<std::string> m_log;
};

int s_argument_releases = 0;
void release_argument(void*, void*, btkNtfRecord*)
{
    ++s_argument_releases;
}

// An object with an outside handler on a dispatcher the test drives.
struct ObjectFixture : ::testing::Test {
    TestDispatcher dispatcher{false};
    EventContextScope scope{&dispatcher, nullptr, nullptr};
    btkEvHandler* handler = nullptr;
    TestObject* object = new TestObject;
    int sink_target = 0;

    void SetUp() override
    {
        s_argument_releases = 0;
        // A proxy, as the handlers that event objects are attached to are.
        ASSERT_TRUE(btkEv::NewHandler(&handler, nullptr, nullptr, nullptr, BTK_EV_PROXY, 0));
        ASSERT_TRUE(btkEv::BindDispatcher(handler, &dispatcher));
        ASSERT_TRUE(btkEv::Arm(handler, nullptr, false));
    }
    void TearDown() override
    {
        // Whatever state it is in, the object finishes and goes.
        object->end_result = E_OK;
        object->Lock();
        object->SetWord(object->StateWord() & ~BTK_EVS_NOT_STARTED);
        object->SetFinished();
        object->Unlock();
        dispatcher.RunUntilIdle();
        object->Release();
        btkEv::Stop(handler, true);
        dispatcher.RunUntilIdle();
        handler->Release();
    }
    bool attach()
    {
        btkEvHandler* given = handler;
        return object->SetEventSink(&object->sink, &sink_target, nullptr, 0, &given);
    }
};

} // namespace

TEST(BtkEvObject, StateNamesAndCodesFollowTheHighestBit)
{
    struct Case {
        int32_t word;
        const char* name;
        int32_t code;
    };
    const Case cases[] = {
        {0x01, "NOT_STARTED", E_NOT_INITIALIZED},
        {0x02, "FINISHED", E_NOT_INITIALIZED},
        {0x42, "SIGNALED", E_OK},
        {0x06, "FINISHED", E_NOT_INITIALIZED},
        {0x04, "ERROR", E_ERROR},
        {0x0C, "EXPIRED", E_TIMEDOUT},
        {0x14, "ENDING", E_OK},
        {0x30, "WAITING", E_OK},
        {0x00, "BOGUS", E_ERROR},
        {0x80, "BOGUS", E_ERROR},
    };
    auto* object = new TestObject;
    EXPECT_STREQ(object->StateName(object->StateValue()), "NOT_STARTED");
    EXPECT_EQ(object->StatusCode(), E_NOT_INITIALIZED);
    EXPECT_STREQ(object->TypeName(), "type-non-specified");
    EXPECT_STREQ(object->EventName(4208), "event-non-specified");
    for (const Case& c : cases) {
        object->SetWord(c.word);
        EXPECT_STREQ(object->StateName(object->StateValue()), c.name) << c.word;
        EXPECT_EQ(object->StatusCode(), c.code) << c.word;
    }
    EXPECT_STREQ(object->StateName(4), "BOGUS");
    EXPECT_STREQ(object->StateName(-4), "BOGUS");
    object->SetWord(BTK_EVS_ENDING);
    object->Lock();
    object->SetFinished(); // no handler, no signal: finishes at once, side queue let go
    object->Unlock();
    EXPECT_EQ(object->SideQueue(), nullptr);
    object->Release();
}

TEST(BtkEvObject, EndingStepsAndTheirResults)
{
    auto* object = new TestObject;
    object->Lock();
    EXPECT_EQ(object->End(false), E_NOT_INITIALIZED);
    object->Unlock();
    object->Start();
    EXPECT_EQ(object->Log(), (std::vector<std::string>{"activate"}));

    // An end still in progress leaves the object ending with the end pending.
    object->end_result = E_IN_PROGRESS;
    object->Lock();
    EXPECT_EQ(object->End(false), E_IN_PROGRESS);
    object->Unlock();
    EXPECT_STREQ(object->StateName(object->StateValue()), "ENDING");
    EXPECT_TRUE(object->EndPending());
    EXPECT_EQ(object->Activity(), 1);

    // The next end finishes it.
    object->Lock();
    EXPECT_EQ(object->End(false), E_OK);
    object->Unlock();
    EXPECT_STREQ(object->StateName(object->StateValue()), "FINISHED");
    EXPECT_FALSE(object->EndPending());
    EXPECT_EQ(object->Activity(), 0);
    EXPECT_EQ(object->Log(), (std::vector<std::string>{"activate", "deactivate", "end", "activate", "deactivate"}));
    object->Lock();
    EXPECT_EQ(object->End(false), E_OK); // final
    object->Unlock();
    object->Release();
}

TEST(BtkEvObject, FailedEndTurnsIntoErrorOrExpired)
{
    struct Case {
        int32_t result;
        bool immediate;
        int32_t bit;
    };
    const Case cases[] = {
        {E_TIMEDOUT, true, BTK_EVS_EXPIRED},
        {E_ERROR, true, BTK_EVS_ERROR},
        {E_TIMEDOUT, false, BTK_EVS_EXPIRED},
        {E_NO_MEMORY, false, BTK_EVS_ERROR},
    };
    for (const Case& c : cases) {
        auto* object = new TestObject;
        object->Start();
        object->end_result = c.result;
        object->Lock();
        EXPECT_EQ(object->End(c.immediate), c.result);
        object->Unlock();
        EXPECT_EQ(object->StateWord() & (BTK_EVS_EXPIRED | BTK_EVS_ERROR | BTK_EVS_FINISHED), c.bit | BTK_EVS_FINISHED)
            << c.result << c.immediate;
        object->Release();
    }
}

TEST_F(ObjectFixture, FinishedObjectTakesAnErrorBitButQueuesNothing)
{
    ASSERT_TRUE(attach());
    object->Start();
    object->Lock();
    object->SetFinished();
    object->SetError();
    object->Unlock();
    EXPECT_EQ(object->StateWord() & (BTK_EVS_FINISHED | BTK_EVS_ERROR), BTK_EVS_FINISHED | BTK_EVS_ERROR);
    dispatcher.RunUntilIdle();
    EXPECT_EQ(object->Log(), (std::vector<std::string>{"activate", "finished"}));
    // Finishing detached the handler and let the side queue go.
    EXPECT_EQ(object->AttachedHandler(), nullptr);
    EXPECT_EQ(object->SideQueue(), nullptr);
}

TEST_F(ObjectFixture, AttachingToAFailedObjectQueuesOneErrorNotification)
{
    object->Start();
    object->end_result = E_IN_PROGRESS; // keeps it from finishing
    object->Lock();
    object->SetError();
    object->Unlock();
    EXPECT_EQ(object->Log(), (std::vector<std::string>{"activate", "deactivate", "end", "activate"}));
    object->ClearLog();

    // Attached from another thread, the notification waits for the
    // dispatcher (on its own thread it would run at once).
    bool attached = false;
    std::thread([&] { attached = attach(); }).join();
    ASSERT_TRUE(attached);
    EXPECT_EQ(object->Notified(), BTK_EVS_ERROR);
    dispatcher.RunUntilIdle();
    const std::vector<std::string> log = object->Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "error"), 1);
    EXPECT_EQ(log.front(), "error");
    EXPECT_EQ(object->Notified(), 0);
}

TEST_F(ObjectFixture, NotificationsKeepTheirOrderAndSignalsReleaseTheirArgument)
{
    ASSERT_TRUE(attach());
    object->Start();
    int argument = 0;
    std::thread([&] {
        object->Lock();
        object->Signal(7, &argument, release_argument, false);
        object->Signal(8, &argument, release_argument, false);
        EXPECT_EQ(object->PendingSignals(), 2);
        EXPECT_STREQ(object->StateName(object->StateValue()), "SIGNALED");
        object->SetEnding();
        object->Unlock();
    }).join();
    dispatcher.RunUntilIdle();
    const std::vector<std::string> want = {"activate", "signal 7", "signal 8", "ending", "deactivate", "end",
                                           "finished"};
    EXPECT_EQ(object->Log(), want);
    EXPECT_EQ(object->PendingSignals(), 0);
    EXPECT_EQ(s_argument_releases, 2);
    EXPECT_STREQ(object->StateName(object->StateValue()), "FINISHED");
}

TEST_F(ObjectFixture, InlineSignalRunsOnTheCallingThread)
{
    ASSERT_TRUE(attach());
    object->Start();
    object->allow_inline = true;
    int argument = 0;
    object->Lock();
    object->Signal(9, &argument, release_argument, true);
    object->Unlock();
    EXPECT_EQ(object->Log(), (std::vector<std::string>{"activate", "signal 9"}));
    EXPECT_EQ(object->PendingSignals(), 0);
    EXPECT_EQ(s_argument_releases, 1);
    // Not allowed by the caller: queued (posted from another thread, it
    // waits for the dispatcher).
    std::thread([&] {
        object->Lock();
        object->Signal(10, &argument, release_argument, false);
        object->Unlock();
    }).join();
    EXPECT_EQ(object->PendingSignals(), 1);
    dispatcher.RunUntilIdle();
    EXPECT_EQ(object->PendingSignals(), 0);
}

// A thread that marks the object failed while another thread runs an
// inline signal waits for that signal's end with the lock left: the state
// it set is published as it leaves the lock, so that a look without the
// lock (by the signal's own handling, here) sees it.
TEST_F(ObjectFixture, AStateSetWhileAnInlineSignalRunsIsPublishedWhileItsSetterWaits)
{
    ASSERT_TRUE(attach());
    object->Start();
    object->allow_inline = true;
    bool seen = false;
    std::thread setter;
    object->on_signal = [&] {
        setter = std::thread([&] {
            object->Lock();
            object->SetError();
            object->Unlock();
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(seen = (object->LeftStateWord() & BTK_EVS_ERROR) != 0) && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    };
    object->Lock();
    object->Signal(9, nullptr, nullptr, true);
    object->Unlock();
    setter.join();
    object->on_signal = nullptr;
    EXPECT_TRUE(seen) << "the failed state was not published while its setter waited";
}

// A handler context that tells when it ends.
class EndingContext : public btkRefCountable {
public:
    explicit EndingContext(bool* ended) : m_ended(ended) {}
    ~EndingContext() override { *m_ended = true; }

private:
    bool* m_ended;
};

// The sink an inline signal's handling holds is the one set at that moment,
// with its context alive for the call, also after the handling itself set
// another sink and context, or none.
TEST_F(ObjectFixture, AnInlineSignalHoldsTheSinkOfTheMomentAndKeepsItsContext)
{
    bool first_ended = false;
    bool second_ended = false;
    auto* first = new EndingContext(&first_ended);
    auto* second = new EndingContext(&second_ended);
    btkEvHandler* same = handler;
    ASSERT_TRUE(object->SetEventSink(&object->sink, &sink_target, first, 0, &same));
    first->Release(); // the object's reference is the only one now
    object->Start();
    object->allow_inline = true;
    int other_sink = 0;
    std::vector<void*> held;
    object->on_signal = [&] {
        btkRefCountable* context = nullptr;
        held.push_back(object->HoldSink(&object->sink, &context));
        // The change lets go of the first context; the signal's handling
        // still holds it.
        btkEvHandler* again = handler;
        EXPECT_TRUE(object->SetEventSink(&object->sink, &other_sink, second, 0, &again));
        second->Release(); // the object's reference is the only one now
        EXPECT_FALSE(first_ended);
        if (context != nullptr)
            context->Release();
        held.push_back(object->HoldSink(&object->sink, &context));
        EXPECT_EQ(context, second);
        // The second context, held for the sink's call, outlives the sink.
        EXPECT_TRUE(object->SetEventSink(&object->sink, nullptr, nullptr, 0, &again));
        EXPECT_FALSE(second_ended);
        if (context != nullptr)
            context->Release();
        EXPECT_TRUE(second_ended);
        held.push_back(object->HoldSink(&object->sink, &context));
        EXPECT_EQ(context, nullptr);
    };
    object->Lock();
    object->Signal(9, nullptr, nullptr, true);
    object->Unlock();
    EXPECT_EQ(held, (std::vector<void*>{&sink_target, &other_sink, nullptr}));
    EXPECT_TRUE(first_ended); // with the signal's handling
    object->on_signal = nullptr;
}

TEST_F(ObjectFixture, SinkIsReplacedAndCleared)
{
    int other_sink = 0;
    EXPECT_FALSE(object->SetEventSink(&object->sink, &sink_target, nullptr, 0, nullptr)); // no slot, mode 0
    ASSERT_TRUE(attach());
    EXPECT_EQ(object->AttachedHandler(), handler);
    btkEvHandler* same = handler;
    ASSERT_TRUE(object->SetEventSink(&object->sink, &other_sink, nullptr, 0, &same));
    EXPECT_EQ(object->sink, &other_sink);
    ASSERT_TRUE(object->SetEventSink(&object->sink, nullptr, nullptr, 0, &same));
    EXPECT_EQ(object->sink, nullptr);
    EXPECT_EQ(object->AttachedHandler(), nullptr);
}

TEST(BtkEvObject, OwnPoolHandlerHandlesSignalsOnAWorker)
{
    TestPool pool(2);
    EventContextScope scope(nullptr, &pool, nullptr);
    auto* object = new TestObject(1);
    int sink_target = 0;
    ASSERT_TRUE(object->SetEventSink(&object->sink, &sink_target, nullptr, 1, nullptr));
    ASSERT_NE(object->AttachedHandler(), nullptr);
    EXPECT_EQ(btkEv::GetThreadMode(object->AttachedHandler()), 1);
    // The worker changes the object under its lock: the test reads it so too.
    const auto locked = [object](auto read) {
        object->Lock();
        const auto value = read();
        object->Unlock();
        return value;
    };
    object->Start();
    object->Lock();
    object->Signal(11, nullptr, nullptr, false);
    object->Unlock();
    while (locked([&] { return object->PendingSignals(); }) != 0)
        std::this_thread::yield();
    EXPECT_NE(object->signal_thread, plat_current_thread_id());

    // Ending runs through the worker too and lets the own handler go.
    object->Lock();
    EXPECT_EQ(object->End(false), E_OK);
    object->Unlock();
    while (locked([&] { return object->AttachedHandler() != nullptr || object->SideQueue() != nullptr; }))
        std::this_thread::yield();
    object->Release();
}

TEST(BtkEvObject, ProxyForwardsUnsubscribedRecordsToTheObject)
{
    class ProxyTarget : public TestObject {
    public:
        bool OnProxyEvent(int32_t, int64_t code, void*, void*, int64_t) override
        {
            codes.push_back(code);
            return true;
        }
        std::vector<int64_t> codes;
    };
    TestDispatcher dispatcher(false);
    EventContextScope scope(&dispatcher, nullptr, nullptr);
    auto* target = new ProxyTarget;
    auto* proxy = new btkEvProxyHandler(target, 0, nullptr);
    EXPECT_NE(proxy->Record()->low_flags & BTK_EV_PROXY, 0);
    ASSERT_TRUE(btkEv::BindDispatcher(proxy, &dispatcher));
    ASSERT_TRUE(btkEv::Arm(proxy, nullptr, false));
    int source = 0;
    proxy->Notify(nullptr, 4160, nullptr, nullptr, 0, &source);
    proxy->Notify(nullptr, 4161, nullptr, nullptr, 0, nullptr);
    dispatcher.RunUntilIdle();
    EXPECT_EQ(target->codes, (std::vector<int64_t>{4160, 4161}));
    btkEv::Stop(proxy, true);
    dispatcher.RunUntilIdle();
    proxy->Release(); // releases its reference of the target
    target->Lock();
    target->SetWord(BTK_EVS_ENDING);
    target->SetFinished();
    target->Unlock();
    target->Release();
}

// The sink changes while the dispatcher's thread is inside a sink call of a
// queued signal: the change waits for that call without holding the lock the
// dispatch needs to finish, the running call keeps the old sink, and the next
// signal reaches the new one. The test runs in a process started afresh
// (not a fork, whose child would inherit the locks that other threads of
// this process, such as an earlier test's pool workers, held at that
// moment), and its alarm ends it when the change and the dispatch lock each
// other out.
namespace {

struct BlockingSink {
    std::atomic<bool> released{false};
    std::atomic<int> calls{0};
    std::atomic<bool> called_after_release{false};
};

// Holds each sink call until the test opens it; the test waits for the
// calls on the condition instead of polling the object.
class BlockingObject : public TestObject {
public:
    bool HandleSignal(int64_t id, void* data, void* unused) override
    {
        Lock();
        auto* target = static_cast<BlockingSink*>(sink);
        Unlock();
        if (target != nullptr) {
            std::unique_lock<std::mutex> hold(m_mutex);
            m_entered = true;
            m_changed.notify_all();
            m_changed.wait(hold, [this] { return m_open; });
            if (target->released)
                target->called_after_release = true;
            ++target->calls;
            ++m_calls;
            m_changed.notify_all();
        }
        return TestObject::HandleSignal(id, data, unused);
    }
    void WaitEntered()
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_changed.wait(hold, [this] { return m_entered; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void WaitCalls(int count)
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_changed.wait(hold, [this, count] { return m_calls >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_open = false;
    int m_calls = 0;
};

// 0, or the number of the step that failed.
int sink_change_waits_for_the_running_dispatch()
{
    TestDispatcher dispatcher(true);
    EventContextScope scope(&dispatcher, nullptr, nullptr);
    btkEvHandler* handlers[2] = {nullptr, nullptr};
    for (btkEvHandler*& handler : handlers)
        if (!btkEv::NewHandler(&handler, nullptr, nullptr, nullptr, BTK_EV_PROXY, 0) ||
            !btkEv::BindDispatcher(handler, &dispatcher) || !btkEv::Arm(handler, nullptr, false))
            return 10;
    auto* object = new BlockingObject;
    BlockingSink old_sink;
    BlockingSink new_sink;
    btkEvHandler* given = handlers[0];
    if (!object->SetEventSink(&object->sink, &old_sink, nullptr, 0, &given))
        return 11;
    object->Start();
    const auto signal = [object](int64_t id) {
        object->Lock();
        object->Signal(id, nullptr, nullptr, false);
        object->Unlock();
    };
    signal(1);
    object->WaitEntered();

    std::atomic<bool> changed{false};
    std::atomic<bool> change_result{false};
    std::thread changer([&] {
        btkEvHandler* next = handlers[1];
        change_result = object->SetEventSink(&object->sink, &new_sink, nullptr, 0, &next);
        changed = true;
        old_sink.released = true; // its owner lets it go once the change is made
    });
    // The change must wait while the old sink's call runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const bool returned_early = changed;
    object->Open();
    changer.join();
    if (returned_early)
        return 12;
    if (!change_result || object->AttachedHandler() != handlers[1])
        return 13;

    signal(2);
    object->WaitCalls(2);
    if (old_sink.calls != 1 || old_sink.called_after_release || new_sink.calls != 1)
        return 14;

    object->Lock();
    object->SetFinished();
    object->Unlock();
    const auto attached = [object] {
        object->Lock();
        const bool any = object->AttachedHandler() != nullptr;
        object->Unlock();
        return any;
    };
    while (attached())
        std::this_thread::yield();
    object->Release();
    for (btkEvHandler* handler : handlers) {
        btkEv::Stop(handler, true);
        handler->Release();
    }
    return 0;
}

} // namespace

TEST(BtkEvObject, SinkChangeWaitsForTheRunningDispatchWithoutLockingItOut)
{
    const FreshProcessDeathTests fresh;
    EXPECT_EXIT(
        {
            alarm(10);
            _exit(sink_change_waits_for_the_running_dispatch());
        },
        testing::ExitedWithCode(0), "")
        << "killed by the alarm (14): the sink change and the dispatch locked each other out";
}
