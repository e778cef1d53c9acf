/*
 * Runs library threads through their whole life: start with a mode, stack size and priority, run,
 * exit callbacks, join, and then parking or leaving. It also covers what happens when a run
 * crashes, and the traps that jump out of nested bodies to the frame that takes a code. Threading
 * has to be switched on before a start, and the counts of running and parked workers are shared by
 * the whole process, so tests wait for them to settle before comparing. Join can return before the
 * worker has parked or left, which is why several tests poll after it.
 */
#include "zarevud/baselib/threadlibsrc/thrthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "platform/plat_thread.h"
#include "zarevud/baselib/btksync.h"
#include "zarevud/baselib/inc/dsdatcol.h"
#include "zarevud/rtlcore/btk_libsctx.h"
#include "zarevud/rtlcore/btk_thread_data.h"
#include "tests/zarevud/rtlcore/memory_test_support.h"

namespace {

// A thread whose run calls a lambda.
template <class Body>
class LambdaThread : public thrThread {
public:
    // The body is copied, but its reference captures still point at the test's locals, so the run
    // has to be over before the test returns.
    explicit LambdaThread(Body body) : m_body(body) {}
    // Hands the thread object to the body, which can then read its own name and argument.
    void Run() override { m_body(this); }

private:
    Body m_body;
};

// Lets the compiler deduce the lambda's type. The object is on the heap, and the test gives it
// back with thrDeleteObject once the run is over.
template <class Body>
LambdaThread<Body>* make_thread(Body body)
{
    return new LambdaThread<Body>(body);
}

// A manual-reset event the tests open and close gates with.
struct Gate {
    btkHandle handle = nullptr;
    // Starts closed. Because it is manual-reset, one open lets through all the waiters, including
    // those that arrive later.
    Gate() { btkEvent_Create(&handle, true, false); }
    ~Gate() { btkHandle_Close(&handle); }
    void open() { btkEvent_Set(&handle); }
    void wait() { (void)btkHandle_WaitInfinite(&handle); }
};

// Polls until condition holds, at most 10 s.
template <class Condition>
bool eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before the clock, so one that already holds succeeds at once. It may
    // be called many times and should have no side effects.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        plat_yield();
    }
    return true;
}

void ensure_threading()
{
    // A failed assertion returns from this helper only, not from the test that called it.
    ASSERT_TRUE(thrEnableThreading());
}

// Lets the workers finish their runs before the process ends.
class ThreadsDone : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The counts are process-wide, and a run still going could use locals or globals that the
        // next test reuses.
        while (thrRunningThreadCount() != 0)
            plat_yield();
    }
};
using ThrThread = ThreadsDone;
using ThrTrap = ThreadsDone;

} // namespace

// ---- threading off -----------------------------------------------------------------------------

TEST(ThrThreadOffDeathTest, StartEndsTheProcess)
{
    thrThread thread;
    // Joining a thread that was never started returns at once and leaves its state unchanged.
    thrThread::Join(&thread);
    EXPECT_EQ(thread.State(), THR_STATE_STARTING);
    // The caller is not a library thread, so nothing is registered and the answer is 0.
    EXPECT_EQ(thrRegisterThreadExitCallback([](void*) {}, nullptr), 0);
    EXPECT_REPORTED_DEATH(thrThread::StartDefault(&thread, THR_MODE_JOINABLE),
                          "Threading must be enabled before using threads");
}

// ---- starting, names, modes --------------------------------------------------------------------

TEST_F(ThrThread, NamesFollowTheStarters)
{
    ensure_threading();
    std::string names[3];
    auto* first = make_thread([&](thrThread* self) { names[0] = self->Name(); });
    // Made before second but started from inside it. The name depends on who starts the thread,
    // not on when the object is made.
    auto* nested = make_thread([&](thrThread* self) { names[2] = self->Name(); });
    auto* second = make_thread([&](thrThread* self) {
        names[1] = self->Name();
        ASSERT_TRUE(thrThread::StartDefault(nested, THR_MODE_JOINABLE));
        // Joined inside the run, so names[2] is written before the test's own join of second
        // returns.
        thrThread::Join(nested);
    });
    ASSERT_TRUE(thrThread::StartDefault(first, THR_MODE_JOINABLE));
    thrThread::Join(first);
    ASSERT_TRUE(thrThread::StartDefault(second, THR_MODE_JOINABLE));
    thrThread::Join(second);
    // The main thread counts as 0 and its starts are numbered from 1, giving 0_1 and 0_2. The
    // thread 0_2 then numbers its own starts, so its first one is 0_2_1.
    EXPECT_EQ(names[0], "0_1");
    EXPECT_EQ(names[1], "0_2");
    EXPECT_EQ(names[2], "0_2_1");
    EXPECT_EQ(first->State(), THR_STATE_FINISHED);
    EXPECT_EQ(second->State(), THR_STATE_FINISHED);
    thrDeleteObject(first);
    thrDeleteObject(second);
    thrDeleteObject(nested);
}

TEST_F(ThrThread, ParkedWorkersAreReusedButNotForStacksOrDetachedRuns)
{
    ensure_threading();
    uint32_t ids[4] = {};
    // The argument picks the entry to fill, so one thread object can record the OS thread of each
    // of its runs.
    auto* thread = make_thread([&](thrThread* self) { ids[self->Argument()] = plat_current_thread_id(); });
    thread->SetArgument(0);
    ASSERT_TRUE(thrThread::StartDefault(thread, THR_MODE_JOINABLE));
    thrThread::Join(thread);
    // Join returns when the run is over, which may be before the worker has parked. Without this
    // wait the next start could find no parked worker and make a new one.
    ASSERT_TRUE(eventually([] { return thrParkedWorkerCount() == 1; }));
    // The parked worker runs the next default start.
    thread->SetArgument(1);
    ASSERT_TRUE(thrThread::StartDefault(thread, THR_MODE_JOINABLE));
    thrThread::Join(thread);
    EXPECT_EQ(ids[1], ids[0]);
    // A stack size makes a new OS thread, which leaves after its run.
    ASSERT_TRUE(eventually([] { return thrParkedWorkerCount() == 1; }));
    thread->SetArgument(2);
    ASSERT_TRUE(thrThread::Start(thread, THR_MODE_JOINABLE, 256 * 1024, THR_PRIORITY_NORMAL));
    thrThread::Join(thread);
    // The first worker is still alive and parked, so the system cannot have given its id to the
    // new thread; a different id really means a different thread.
    EXPECT_NE(ids[2], ids[0]);
    // Mode 1: a new OS thread, and Join does not wait for it.
    Gate gate;
    std::atomic<bool> ran{ false };
    auto* detached = make_thread([&](thrThread*) {
        gate.wait();
        ids[3] = plat_current_thread_id();
        ran = true;
    });
    ASSERT_TRUE(thrThread::StartDefault(detached, THR_MODE_DETACHED));
    // The body is still waiting at the gate, which is opened only below, so a Join that waited for
    // it would never return.
    thrThread::Join(detached);
    EXPECT_FALSE(ran.load());
    gate.open();
    // Waiting for the flag alone is not enough: the run must also be off the running count before
    // the thread object and the gate go away.
    ASSERT_TRUE(eventually([&] { return ran.load() && thrRunningThreadCount() == 0; }));
    EXPECT_NE(ids[3], ids[0]);
    // Still the first worker alone: neither the one with its own stack size nor the detached one
    // has parked.
    EXPECT_EQ(thrParkedWorkerCount(), 1);
    thrDeleteObject(thread);
    thrDeleteObject(detached);
}

TEST_F(ThrThread, AtMostFifteenWorkersPark)
{
    ensure_threading();
    Gate gate;
    std::vector<thrThread*> threads;
    // The gate holds all the runs at once, so no worker can finish and be reused, and sixteen
    // separate workers are needed, one more than can park.
    for (int i = 0; i < 16; i++) {
        threads.push_back(make_thread([&](thrThread*) { gate.wait(); }));
        ASSERT_TRUE(thrThread::StartDefault(threads.back(), THR_MODE_JOINABLE));
    }
    EXPECT_EQ(thrRunningThreadCount(), 16);
    gate.open();
    for (thrThread* thread : threads)
        thrThread::Join(thread);
    ASSERT_TRUE(eventually([] { return thrRunningThreadCount() == 0 && thrParkedWorkerCount() == 15; }))
        << thrRunningThreadCount() << " running, " << thrParkedWorkerCount() << " parked";
    // The sixteenth has left rather than parked.
    for (int i = 0; i < 200; i++)
        plat_yield();
    EXPECT_EQ(thrParkedWorkerCount(), 15);
    // Makes the parked workers leave and waits up to 10 seconds for them; the parked count must
    // then be zero.
    EXPECT_TRUE(thrShutdownWorkers(btkTimeValue{ 10, 0 }));
    EXPECT_EQ(thrParkedWorkerCount(), 0);
    for (thrThread* thread : threads)
        thrDeleteObject(thread);
}

namespace {

// A runtime exit callback of the calling thread that takes its time and then
// marks its flag: it runs when the thread's per-thread data goes. The module
// is one whose detach never runs in these tests (the C library's image).
void register_slow_release(std::atomic<bool>* released)
{
    // Captures nothing, so it converts to a plain callback pointer; the flag comes in as the
    // callback's argument.
    const auto mark = [](void* flag) {
        // Makes the release slow enough that a shutdown which did not wait for it would very
        // likely find the flag still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        static_cast<std::atomic<bool>*>(flag)->store(true);
        std::fputs("per-thread data released\n", stderr);
    };
    // The registration belongs to the calling thread, so this has to be called from inside the
    // worker's run. A result of -1 means that it failed.
    ASSERT_NE(btk_thread_atexit(reinterpret_cast<const void*>(&std::bsearch), mark, released, 0), -1);
}

} // namespace

TEST_F(ThrThread, ShutdownWaitsUntilEveryWorkerHasReleasedItsRuntimeData)
{
    ensure_threading();
    // One flag for a worker that is parked when the shutdown comes, one for a worker that is just
    // leaving. The shutdown has to wait for both kinds.
    std::atomic<bool> parked_released{ false }, finishing_released{ false };
    thrThread* parked = make_thread([&](thrThread*) { register_slow_release(&parked_released); });
    ASSERT_TRUE(thrThread::StartDefault(parked, THR_MODE_JOINABLE));
    thrThread::Join(parked);
    ASSERT_TRUE(eventually([] { return thrRunningThreadCount() == 0 && thrParkedWorkerCount() == 1; }));
    // A fresh worker (a stack size of its own): its join returns while it is
    // still on its way out.
    thrThread* finishing = make_thread([&](thrThread*) { register_slow_release(&finishing_released); });
    ASSERT_TRUE(thrThread::Start(finishing, THR_MODE_JOINABLE, 262144, THR_PRIORITY_NORMAL));
    thrThread::Join(finishing);
    // Called straight after the join, with no polling in between, so that the second worker may
    // still be on its way out.
    EXPECT_TRUE(thrShutdownWorkers(btkTimeValue{ 10, 0 }));
    // The join promises only that the run is over. That both flags are set at this point is due to
    // the shutdown having waited for the workers to end.
    EXPECT_TRUE(parked_released.load());
    EXPECT_TRUE(finishing_released.load());
    EXPECT_EQ(thrParkedWorkerCount(), 0);
    thrDeleteObject(parked);
    thrDeleteObject(finishing);
}

// The flag is static because the callback sets it while the process is already exiting. The exit
// code is worked out before the workers are told to leave: 0 means that the worker still held its
// data at that moment, and the text on stderr shows that the data was released afterwards.
TEST(ThrThreadDeathTest, ExitEndsTheWorkersBeforeTheRuntime)
{
    // A parked worker keeps its per-thread data until it leaves: the exit
    // makes it leave, and waits, before the runtime ends.
    EXPECT_EXIT(
        {
            static std::atomic<bool> released{ false };
            thrEnableThreading();
            thrThread* thread = make_thread([](thrThread*) { register_slow_release(&released); });
            thrThread::StartDefault(thread, THR_MODE_JOINABLE);
            thrThread::Join(thread);
            std::exit(released.load() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "per-thread data released");
}

TEST_F(ThrThread, PrioritiesMapToTheOsScale)
{
    ensure_threading();
    struct Case { int priority; int32_t os; };
    // Only lowering needs no privilege; priority 3 acts as 0.
    const Case cases[] = { { THR_PRIORITY_DEFAULT, 0 }, { THR_PRIORITY_NORMAL, 0 }, { THR_PRIORITY_BELOW_NORMAL, -1 },
                           { THR_PRIORITY_LOWEST, -2 } };
    // The levels a thread reads come from its nice value: checked only when
    // the tests run at the normal one (not under nice).
    for (const Case& c : cases) {
        // Leaves the whole loop when the process does not run at nice value 0, because the levels
        // read back would then be shifted. The mapping check below runs in either case.
        if (getpriority(PRIO_PROCESS, 0) != 0)
            break;
        // 99 lies outside the scale of -2 to 2, so a run that never stored a value cannot pass.
        int32_t seen = 99;
        auto* thread = make_thread([&](thrThread*) { seen = plat_thread_priority(plat_current_thread_id()); });
        // The explicit stack size forces a new OS thread, so each priority is tried on a thread
        // that no earlier run has touched.
        ASSERT_TRUE(thrThread::Start(thread, THR_MODE_JOINABLE, 128 * 1024, c.priority));
        thrThread::Join(thread);
        EXPECT_EQ(seen, c.os) << c.priority;
        thrDeleteObject(thread);
    }
    // Indexed by library priority: for example 1 gives -2 and 5 gives 2. The raised levels 4 and 5
    // are checked here without starting a thread.
    const int mapped[6] = { 0, -2, -1, 0, 1, 2 };
    for (int p = 0; p < 6; p++)
        EXPECT_EQ(thrThread::GetWinPriority(p), mapped[p]) << p;
}

TEST(ThrThreadDeathTest, UnknownPriorityEndsTheProcess)
{
    // The known priorities are 0 to 5; 9 has no mapping and ends the process instead of falling
    // back to a default.
    EXPECT_REPORTED_DEATH(
        {
            thrEnableThreading();
            thrThread thread;
            thrThread::Start(&thread, THR_MODE_JOINABLE, 0, 9);
        },
        "Unrecognized thrThreadPriority");
}

// ---- exit callbacks ------------------------------------------------------------------------------

namespace {
std::vector<int> g_exit_order;
// The pointer argument carries a small number rather than an address. The list has no lock, so the
// tests read it only after joining the thread that adds to it.
void note_exit(void* argument)
{
    g_exit_order.push_back(int(reinterpret_cast<intptr_t>(argument)));
}
} // namespace

TEST_F(ThrThread, ExitCallbacksRunNewestFirst)
{
    ensure_threading();
    g_exit_order.clear();
    int32_t registered[2] = { -1, -1 };
    auto* thread = make_thread([&](thrThread*) {
        registered[0] = thrRegisterThreadExitCallback(note_exit, reinterpret_cast<void*>(2));
        registered[1] = thrRegisterThreadExitCallback(note_exit, reinterpret_cast<void*>(3));
    });
    // Added from outside before the start, this goes on the same list as the two callbacks
    // registered during the run. It is the oldest of the three and so runs last.
    thrThread::AddExitCallback(thread, note_exit, reinterpret_cast<void*>(1));
    ASSERT_TRUE(thrThread::StartDefault(thread, THR_MODE_JOINABLE));
    thrThread::Join(thread);
    EXPECT_EQ(registered[0], 1);
    EXPECT_EQ(registered[1], 1);
    // Read straight after the join, so the callbacks must have finished before Join returns.
    EXPECT_EQ(g_exit_order, (std::vector<int>{ 3, 2, 1 }));
    // The list is emptied: a second run calls nothing that was not added again.
    g_exit_order.clear();
    ASSERT_TRUE(thrThread::StartDefault(thread, THR_MODE_JOINABLE));
    thrThread::Join(thread);
    // The run registers 2 and 3 again, but nobody has added 1 again, so it is missing this time.
    EXPECT_EQ(g_exit_order, (std::vector<int>{ 3, 2 }));
    // Not a library thread: nothing is registered.
    int32_t foreign = -1;
    // A plain std::thread has no library thread object to attach a callback to, so the call
    // answers 0 where a library thread got 1.
    std::thread other([&] { foreign = thrRegisterThreadExitCallback(note_exit, nullptr); });
    other.join();
    EXPECT_EQ(foreign, 0);
    thrDeleteObject(thread);
}

TEST_F(ThrThread, CThreadRunsItsFunctionWithItsArgument)
{
    ensure_threading();
    thrCThread* thread = thrCreateCThread();
    ASSERT_NE(thread, nullptr);
    // Static, because the lambdas below are passed as plain function pointers and so cannot
    // capture locals.
    static uintptr_t seen = 0;
    static int post_exit = 0;
    EXPECT_EQ(thread->SetFunction([](thrThread* self) { seen = self->Argument(); }), nullptr);
    thread->SetPostExitHook([](thrThread*) { post_exit++; });
    thread->SetArgument(42);
    ASSERT_TRUE(thrThread::StartDefault(thread, THR_MODE_JOINABLE));
    thrThread::JoinEntry(thread);
    EXPECT_EQ(seen, 42u);
    // The hook has run exactly once by the time the join returns.
    EXPECT_EQ(post_exit, 1);
    thrBaseObject* base = thread;
    // The conversion through the base class must recognise this derived thread class and give back
    // the same object.
    EXPECT_EQ(static_cast<thrCThread*>(*base), thread);
    thrDeleteObject(thread);
}

// ---- crashes -------------------------------------------------------------------------------------

namespace {
// Atomic because the hook runs on the crashing worker while the test reads the count from its own
// thread.
std::atomic<int> g_unhandled_calls{ 0 };
void unhandled_hook(const char* message)
{
    // Counts only calls with a null message, which is the form the test expects once for each
    // crash.
    if (message == nullptr)
        g_unhandled_calls++;
}

int32_t printing_crash_hook(const char* message)
{
    std::fprintf(stderr, "crash hook: %s\n", message);
    // _exit ends the process without flushing stdio, so the text is flushed first for the death
    // test to see it.
    std::fflush(stderr);
    _exit(3);
}

// The sanitizers would report the fault themselves; the filter must see it.
__attribute__((no_sanitize("undefined", "address"))) void fault(thrThread*)
{
    // Volatile keeps the compiler from dropping the write through the null pointer, which is the
    // fault the tests need.
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

// Recurses until the stack runs out (the limit only keeps the compiler from
// calling the recursion infinite).
__attribute__((no_sanitize("address"))) int recurse(int depth)
{
    // Takes up at least 1 KB of stack per level, so the overflow comes after a limited number of
    // calls; volatile keeps the array from being optimised away.
    volatile char frame[1024];
    frame[0] = char(depth);
    if (depth == INT32_MAX)
        return frame[0];
    // Adding after the call returns means the frame is still needed, which discourages the
    // compiler from turning the recursion into a loop.
    return recurse(depth + 1) + frame[0];
}
} // namespace

TEST(ThrThreadDeathTest, FaultWithoutHookEndsWithTheCrashReport)
{
    // Only the crash hook is published here, not THR_UNHANDLED, so the fault is fatal. The
    // traceback line comes first, then the hook's message; the pattern allows other lines between
    // them.
    EXPECT_REPORTED_DEATH(
        {
            btk_shared_object_publish("CRASH_HOOK", reinterpret_cast<const void*>(&printing_crash_hook));
            thrEnableThreading();
            thrThread thread;
            thread.SetRunFunction(fault);
            thrThread::StartDefault(&thread, THR_MODE_JOINABLE);
            thrThread::Join(&thread);
        },
        "generate traceback and exit\n(.|\n)*crash hook: Crash in secondary thread");
}

TEST_F(ThrThread, FaultWithHookMarksTheThreadCrashed)
{
    ensure_threading();
    // With this hook published a fault no longer ends the process: the run is abandoned, the
    // thread is marked crashed and Join returns as usual.
    btk_shared_object_publish("THR_UNHANDLED", reinterpret_cast<const void*>(&unhandled_hook));
    static int finished = 0;
    thrThread thread;
    thread.SetRunFunction(fault);
    // Counts the runs that reach their normal end. It must stay at 0 after the crash and become 1
    // after the clean run.
    thread.SetPreExitHook([](thrThread*) { finished++; });
    testing::internal::CaptureStdout();
    ASSERT_TRUE(thrThread::StartDefault(&thread, THR_MODE_JOINABLE));
    thrThread::Join(&thread);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "generate traceback and exit\n");
    EXPECT_EQ(thread.State(), THR_STATE_CRASHED);
    EXPECT_EQ(g_unhandled_calls.load(), 1);
    EXPECT_EQ(finished, 0);
    // The worker goes on: the thread runs again, without a second traceback.
    thread.SetRunFunction([](thrThread*) {});
    // Captured again to show that a clean run on the same thread object prints nothing and
    // replaces the crashed state with finished.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(thrThread::StartDefault(&thread, THR_MODE_JOINABLE));
    thrThread::Join(&thread);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(thread.State(), THR_STATE_FINISHED);
    EXPECT_EQ(finished, 1);
    // A stack overflow is caught on the alternate stack.
    thread.SetRunFunction([](thrThread*) { recurse(0); });
    ASSERT_TRUE(thrThread::StartDefault(&thread, THR_MODE_JOINABLE));
    thrThread::Join(&thread);
    EXPECT_EQ(thread.State(), THR_STATE_CRASHED);
    // The second crash calls the hook once more, so the count goes from 1 to 2.
    EXPECT_EQ(g_unhandled_calls.load(), 2);
}

TEST(ThrThreadDeathTest, CppExceptionEndsWithTheFatalReport)
{
    // A thrown C++ exception that leaves the run is fatal and gets its own message, different from
    // that of a memory fault. The plus signs are escaped because the expected text is a regular
    // expression.
    EXPECT_REPORTED_DEATH(
        {
            thrEnableThreading();
            thrThread thread;
            thread.SetRunFunction([](thrThread*) { throw 7; });
            thrThread::StartDefault(&thread, THR_MODE_JOINABLE);
            thrThread::Join(&thread);
        },
        "thrExceptionFilter continue from C\\+\\+ exception\n(.|\n)*Unhandled exception in secondary thread");
}

// ---- traps ---------------------------------------------------------------------------------------

namespace {

int g_destroyed = 0;
// Its destructor count shows whether a raise really unwinds the C++ objects on the way out or
// merely jumps over them.
struct Tracked {
    ~Tracked() { g_destroyed++; }
};

std::vector<std::string> g_cleanups;
// Takes the sixteen words that were stored with the call and joins them with commas, so one string
// comparison checks both their values and their order.
void note_cleanup(const intptr_t* words)
{
    std::string text;
    for (int i = 0; i < 16; i++)
        text += std::to_string(words[i]) + (i < 15 ? "," : "");
    g_cleanups.push_back(text);
}

void add_cleanup(intptr_t first)
{
    // This array is gone by the time the clean-up runs, so the words must have been stored with
    // the trap frame and not merely pointed to.
    intptr_t words[16];
    for (int i = 0; i < 16; i++)
        words[i] = first + i;
    ASSERT_TRUE(thrTrap_AddCleanup(note_cleanup, words));
}

} // namespace

TEST_F(ThrTrap, RaiseUnwindsToTheFrameThatTakesTheCode)
{
    g_destroyed = 0;
    g_cleanups.clear();
    int after_raise = 0;
    // The bodies are plain functions that take one untyped pointer, so the counter has to reach
    // them through this structure.
    struct Context {
        int* after_raise;
    } context{ &after_raise };
    const int inner_result = -1;
    // The outer frame takes 0x4 and the inner one 0x1. The raise of 0x4 inside the inner body
    // passes the inner frame, running its clean-ups on the way, and ends here with the result 1.
    int outer = thrTrap_Catch(
        0x4,
        [](void* raw) {
            auto* c = static_cast<Context*>(raw);
            Tracked outer_object;
            add_cleanup(100);
            const int inner = thrTrap_Catch(
                0x1,
                [](void* raw_inner) {
                    Tracked inner_object;
                    add_cleanup(0);
                    add_cleanup(16);
                    // Does not return here, so neither the increment after it nor the one after
                    // the inner catch is reached and after_raise stays 0.
                    thrTrap_Raise(0x4);
                    (*static_cast<Context*>(raw_inner)->after_raise)++;
                },
                c);
            (void)inner;
            (*c->after_raise)++;
        },
        &context);
    (void)inner_result;
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(after_raise, 0);
    // One object in each body, and both must be destroyed although neither body reached its end.
    EXPECT_EQ(g_destroyed, 2);
    // Innermost frame first, each frame's calls in list order.
    ASSERT_EQ(g_cleanups.size(), 3u);
    EXPECT_EQ(g_cleanups[0], "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15");
    EXPECT_EQ(g_cleanups[1], "16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31");
    EXPECT_EQ(g_cleanups[2], "100,101,102,103,104,105,106,107,108,109,110,111,112,113,114,115");
    EXPECT_EQ(thrTrap_Record() != nullptr, true);
    // A body that returns gives 0 and drops its clean-up calls.
    g_cleanups.clear();
    // The clean-ups are meant for a raise only: when the body returns normally they are discarded
    // without being called.
    EXPECT_EQ(thrTrap_Catch(0x1, [](void*) { add_cleanup(0); }, nullptr), 0);
    EXPECT_TRUE(g_cleanups.empty());
}

TEST_F(ThrTrap, RaiseWithoutFrameOrTakerReturns)
{
    testing::internal::CaptureStdout();
    // With no frame at all the raise simply returns and prints nothing, unlike the next case,
    // where a frame exists but does not take the code.
    thrTrap_Raise(0x1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    int reached = 0;
    testing::internal::CaptureStdout();
    // The only frame takes 0x2, so a raise of 0x1 finds no taker. It prints its line and returns,
    // the body goes on and counts 1, and the catch answers 0 as for a normal return.
    const int caught = thrTrap_Catch(
        0x2,
        [](void* raw) {
            thrTrap_Raise(0x1);
            (*static_cast<int*>(raw))++;
        },
        &reached);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " ALL TRAPS EXAUSTED\n");
    EXPECT_EQ(caught, 0);
    EXPECT_EQ(reached, 1);
}

TEST_F(ThrTrap, DisabledTrapWaitsForEnable)
{
    ASSERT_EQ(thrTrap_Enabled(), 1);
    int stages = 0;
    const int caught = thrTrap_Catch(
        0x1,
        [](void* raw) {
            int* stages = static_cast<int*>(raw);
            thrTrap_Disable();
            EXPECT_EQ(thrTrap_Enabled(), 0);
            // Raised while disabled, so it is kept back and the body goes on to stage 1.
            thrTrap_Raise(0x1);
            *stages = 1;
            // Enabling delivers the waiting trap from inside this call, so stage 2 is never stored
            // and the catch answers 1.
            thrTrap_Enable();
            *stages = 2;
        },
        &stages);
    EXPECT_EQ(caught, 1);
    EXPECT_EQ(stages, 1);
    EXPECT_EQ(thrTrap_Enabled(), 1);
}

TEST_F(ThrTrap, RaiseReleasesTheCallersMutexesOnALibraryThread)
{
    ensure_threading();
    // Recursive, so the body can take it twice; the raise must then give back both levels and not
    // just one.
    thrMutex mutex(1);
    int caught = -1;
    auto* thread = make_thread([&](thrThread*) {
        caught = thrTrap_Catch(
            0x1,
            [](void* raw) {
                auto* m = static_cast<thrMutex*>(raw);
                m->Lock();
                m->Lock();
                // Leaves the body without any unlock; the mutex becomes free only because the
                // raise releases what the thread holds.
                thrTrap_Raise(0x1);
            },
            &mutex);
    });
    ASSERT_TRUE(thrThread::StartDefault(thread, THR_MODE_JOINABLE));
    thrThread::Join(thread);
    EXPECT_EQ(caught, 1);
    EXPECT_EQ(mutex.Owner(), 0u);
    thrDeleteObject(thread);
}

TEST(ThrTrapDeathTest, MapOperationsOfTheCollectionsEndTheProcess)
{
    dsXArray<int> collection;
    EXPECT_TRUE(collection.Push(3));
    EXPECT_EQ(collection[0], 3);
    // The array operations above work on this collection, but the map operations it also offers
    // end the process with the name of the call. The parentheses are escaped because the text is a
    // regular expression.
    EXPECT_REPORTED_DEATH(collection.Add(nullptr, nullptr), "dsDataMap::Add \\(\\)");
    EXPECT_REPORTED_DEATH(collection.Remove(nullptr), "dsDataMap::Remove \\(\\)");
    EXPECT_REPORTED_DEATH((void)collection.Find(nullptr), "dsDataMap::Find \\(\\)");
}
