// The toolkit's event loop against GLib's main loop, under the X server of
// DISPLAY (without one every row is skipped).
//
// Queued actions: 100,000 Activate actions are pushed on a push button of a
// modal dialog, whose loop then runs them one a turn until the last one's
// callback ends it. GLib: 100,000 items pushed on a GAsyncQueue, which an
// idle source takes one a dispatch, the last one quitting the loop. Both
// sides time the pushes and the loop's turns from the first item taken to
// the last; neither times the loop's start and end, which on our side shows
// and hides the dialog (a window's map and unmap, which GLib has no part
// of), so the rows time themselves.
//
// Wake-ups: another thread queues one call for the waiting loop and waits
// until it has run, 2,000 times a run; ours through the main-thread call
// queue (which wakes the loop), GLib's through g_main_context_invoke. The
// time per item is the wake latency of a round trip, timed by the other
// thread after a first round trip has shown the loop running.
#include <benchmark/benchmark.h>

#include <glib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "platform/plat_env.h"
#include "platform/plat_resource.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/loop/loop_api.h"
#include "ui/toolkit/ui_toolkit.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"

namespace {

constexpr int kActions = 100000;
constexpr int kWakes = 2000;
constexpr int32_t kNativeInstance = 4041;

constexpr const char* kDialog = "LoopBench";
constexpr const char* kDefinition = R"((Dialog LoopBench
  (Components
    (PushButton Go))
  (Resources
    (.Label "Loop")
    (.DialogStyle 2)
    (Go.Label "Go")
    (.Layout (Grid (Rows 1) (Cols 1) Go))))
)";

// The toolkit started once, with the dialog made: false without an X server.
bool toolkit_ready()
{
    static const bool ready = [] {
        if (std::getenv("DISPLAY") == nullptr)
            return false;
        // The toolkit's own resource directory: none beside the program.
        (void)plat_env_set("LOOPBENCH_DIRECTORY", ".");
        static char program[] = "bench_event_loop";
        char* argv[] = {program, nullptr};
        int32_t argc = 1;
        // The toolkit's windows belong to the program's module.
        (void)ui_global_modify(kNativeInstance, static_cast<void*>(plat_get_module_handle_w(nullptr)));
        if (ui_initialize(&argc, argv, "LoopBench", "LoopBench") != 0)
            return false;
        return ui_create_device_from_string(kDialog, "LoopBench.res", kDefinition) == 0;
    }();
    return ready;
}

using Clock = std::chrono::steady_clock;

// The times a run takes: its pushes, and the loop's turns from the first
// item taken to the last.
struct RunTimes {
    Clock::time_point first_taken;
    Clock::time_point last_taken;
    Clock::duration pushing{};

    double seconds() const { return std::chrono::duration<double>(pushing + (last_taken - first_taken)).count(); }
};

RunTimes s_times;
int s_remaining = 0;

int activated(intptr_t, intptr_t)
{
    if (s_remaining == kActions)
        s_times.first_taken = Clock::now();
    if (--s_remaining == 0) {
        s_times.last_taken = Clock::now();
        (void)ui_exit_device(kDialog, 0);
    }
    return 0;
}

// One run of each side is a function of its own (never inlined), so that an
// instruction-count profile can count the runs by their calls.
[[gnu::noinline]] void run_toolkit_actions()
{
    s_remaining = kActions;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kActions; ++i)
        (void)ui_push_action(kDialog, "Go", UI_ACTION_ACTIVATE);
    s_times.pushing = Clock::now() - start;
    (void)ui_activate_device(kDialog);
}

void BM_QueuedActions_Toolkit(benchmark::State& state)
{
    if (!toolkit_ready()) {
        state.SkipWithError("no X server or the toolkit did not start");
        return;
    }
    (void)ui_set_action(kDialog, "Go", UI_ACTION_ACTIVATE, activated, 0, 0);
    for (auto _ : state) {
        run_toolkit_actions();
        if (s_remaining != 0) {
            state.SkipWithError("the loop ended before every action ran");
            return;
        }
        state.SetIterationTime(s_times.seconds());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kActions);
}

struct GlibQueue {
    GAsyncQueue* queue = g_async_queue_new();
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    int remaining = 0;
    RunTimes times;
    ~GlibQueue()
    {
        g_main_loop_unref(loop);
        g_async_queue_unref(queue);
    }
};

gboolean take_one(gpointer data)
{
    auto* run = static_cast<GlibQueue*>(data);
    if (run->remaining == kActions)
        run->times.first_taken = Clock::now();
    if (g_async_queue_try_pop(run->queue) != nullptr && --run->remaining == 0) {
        run->times.last_taken = Clock::now();
        g_main_loop_quit(run->loop);
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

[[gnu::noinline]] void run_glib_actions(GlibQueue& run)
{
    static int item;
    run.remaining = kActions;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kActions; ++i)
        g_async_queue_push(run.queue, &item);
    run.times.pushing = Clock::now() - start;
    g_idle_add(take_one, &run);
    g_main_loop_run(run.loop);
}

void BM_QueuedActions_Glib(benchmark::State& state)
{
    GlibQueue run;
    for (auto _ : state) {
        run_glib_actions(run);
        state.SetIterationTime(run.times.seconds());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kActions);
}

// The other thread's side of a round trip: set by the call on the loop's
// thread, awaited by the thread that queued it.
std::atomic<int> s_answered{0};

void answer_toolkit(intptr_t, intptr_t)
{
    s_answered.store(1, std::memory_order_release);
    s_answered.notify_one();
}

void end_toolkit_loop(intptr_t, intptr_t)
{
    (void)ui_exit_device(kDialog, 0);
}

void await_answer()
{
    while (s_answered.load(std::memory_order_acquire) == 0)
        s_answered.wait(0, std::memory_order_acquire);
    s_answered.store(0, std::memory_order_relaxed);
}

// The other thread's round trips: one to see the loop running, then the
// timed ones; the time they took.
template <typename Queue>
double round_trips(Queue queue_answer)
{
    queue_answer();
    await_answer();
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kWakes; ++i) {
        queue_answer();
        await_answer();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_Wakeups_Toolkit(benchmark::State& state)
{
    if (!toolkit_ready()) {
        state.SkipWithError("no X server or the toolkit did not start");
        return;
    }
    // The main-thread queue takes calls from other threads only with the
    // thread library's threading on: its lock is a no-op until then.
    if (!thrEnableThreading()) {
        state.SkipWithError("threading could not be switched on");
        return;
    }
    for (auto _ : state) {
        double seconds = 0;
        std::thread other([&seconds] {
            seconds = round_trips([] { (void)_main_thread_add_callback(answer_toolkit, 0, 0); });
            (void)_main_thread_add_callback(end_toolkit_loop, 0, 0);
        });
        (void)ui_activate_device(kDialog);
        other.join();
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWakes);
}

gboolean answer_glib(gpointer)
{
    s_answered.store(1, std::memory_order_release);
    s_answered.notify_one();
    return G_SOURCE_REMOVE;
}

gboolean end_glib_loop(gpointer data)
{
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_REMOVE;
}

void BM_Wakeups_Glib(benchmark::State& state)
{
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    for (auto _ : state) {
        double seconds = 0;
        std::thread other([loop, &seconds] {
            seconds = round_trips([] { g_main_context_invoke(nullptr, answer_glib, nullptr); });
            g_main_context_invoke(nullptr, end_glib_loop, loop);
        });
        g_main_loop_run(loop);
        other.join();
        state.SetIterationTime(seconds);
    }
    g_main_loop_unref(loop);
    state.SetItemsProcessed(int64_t(state.iterations()) * kWakes);
}

} // namespace

BENCHMARK(BM_QueuedActions_Toolkit)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_QueuedActions_Glib)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Wakeups_Toolkit)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Wakeups_Glib)->Unit(benchmark::kMillisecond)->UseManualTime();

BENCHMARK_MAIN();
