// Notification throughput: records posted by 1 and 4 threads to one handler
// bound to a dispatcher on its own thread (the test harness's), against
// Boost.Asio's io_context::post with one runner thread. Each iteration
// posts a batch and waits until the consumer has taken all of it.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "tests/support/ev_harness.h"

namespace {

constexpr int BATCH = 20000; // records per producer per iteration

std::atomic<int64_t> s_taken{0};

bool take(btkEvHandler*, int32_t, int64_t, void*, void*, int64_t)
{
    s_taken.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void wait_for(int64_t target)
{
    while (s_taken.load(std::memory_order_acquire) < target)
        std::this_thread::yield();
}

// Each producer posts BATCH records; then the consumer takes them all.
template <class Post>
void run_batch(int producers, Post post, int64_t target)
{
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([post] {
            for (int i = 0; i < BATCH; ++i)
                post();
        });
    for (std::thread& t : threads)
        t.join();
    wait_for(target);
}

void BM_EvNotify(benchmark::State& state)
{
    const int producers = static_cast<int>(state.range(0));
    ev_harness::TestDispatcher dispatcher(true);
    ev_harness::EventContextScope scope(&dispatcher, nullptr, nullptr);
    btkEvHandler* handler = nullptr;
    // A proxy drains its queue without being armed again for each record.
    if (!btkEv::NewHandler(&handler, take, nullptr, nullptr, BTK_EV_PROXY, 0) ||
        !btkEv::BindDispatcher(handler, nullptr) || !btkEv::Arm(handler, nullptr, false)) {
        state.SkipWithError("no handler");
        return;
    }
    s_taken = 0;
    int64_t target = 0;
    for (auto _ : state) {
        target += static_cast<int64_t>(producers) * BATCH;
        run_batch(producers, [handler] { (void)handler->Notify(nullptr, 1, nullptr, nullptr, 0, nullptr); }, target);
    }
    state.SetItemsProcessed(target);
    btkEv::Stop(handler, true);
    btkEv::WaitIdle(handler->Record());
    handler->Release();
}

void BM_AsioPost(benchmark::State& state)
{
    const int producers = static_cast<int>(state.range(0));
    boost::asio::io_context io;
    auto guard = boost::asio::make_work_guard(io);
    std::thread runner([&io] { io.run(); });
    s_taken = 0;
    int64_t target = 0;
    for (auto _ : state) {
        target += static_cast<int64_t>(producers) * BATCH;
        run_batch(producers, [&io] { boost::asio::post(io, [] { s_taken.fetch_add(1, std::memory_order_relaxed); }); },
                  target);
    }
    state.SetItemsProcessed(target);
    guard.reset();
    runner.join();
}

} // namespace

BENCHMARK(BM_EvNotify)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AsioPost)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
