// The job system against oneTBB's task_group: fork-join of many empty jobs
// and of jobs of about a microsecond each, with W threads taking part (the
// submitting thread and W - 1 workers). W comes from BENCH_JOB_WORKERS (the
// processors the process may run on by default) since the workers start
// once per process.
#include <benchmark/benchmark.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "zarevud/asyncore/srcthreads/btkthrjob.h"
#include "zarevud/baselib/threadlibsrc/thrthread.h"

namespace {

// The processors this process may run on (what taskset leaves it), as
// oneTBB counts them for its arena; the machine's count when the mask
// cannot be read.
int usable_processors()
{
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0)
        return CPU_COUNT(&mask);
    return thrProcessorCoreCount();
}

int workers()
{
    static const int s_workers = [] {
        const char* text = std::getenv("BENCH_JOB_WORKERS");
        const int n = text ? std::atoi(text) : 0;
        return n >= 2 ? n : std::max(2, usable_processors());
    }();
    return s_workers;
}

void start_jobs()
{
    static const bool s_started = [] {
        thrEnableThreading();
        btkThrJobs_SetWorkerCount(workers());
        return btkThrJobs_Start() == 0;
    }();
    (void)s_started;
}

// Busy work of about a microsecond: the loop count is measured once.
int64_t s_spins_per_us = 0;

void spin(int64_t n)
{
    for (int64_t i = 0; i < n; i++)
        __asm__ volatile("" ::: "memory");
}

int64_t spins_per_microsecond()
{
    if (s_spins_per_us)
        return s_spins_per_us;
    const int64_t probe = 10000000;
    const auto start = std::chrono::steady_clock::now();
    spin(probe);
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    s_spins_per_us = int64_t(probe / us);
    return s_spins_per_us;
}

void empty_job(void*) {}

void micro_job(void*)
{
    spin(s_spins_per_us);
}

void run_jobs(benchmark::State& state, btkThrJobFn* function)
{
    start_jobs();
    const int64_t n = state.range(0);
    btkThrRootJob* root = btkThrRootJob_Get();
    for (auto _ : state) {
        btkThrJobSet set;
        for (int64_t i = 0; i < n; i++)
            root->CreateChild(function, nullptr, nullptr, &set, nullptr)->Release();
        set.Wait();
    }
    state.counters["jobs/s"] = benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["W"] = workers();
}

template <class Body>
void run_tbb(benchmark::State& state, Body body)
{
    const int64_t n = state.range(0);
    tbb::task_arena arena(workers());
    for (auto _ : state) {
        arena.execute([&] {
            tbb::task_group group;
            for (int64_t i = 0; i < n; i++)
                group.run(body);
            group.wait();
        });
    }
    state.counters["jobs/s"] = benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["W"] = workers();
}

void BM_Jobs_Empty(benchmark::State& state)
{
    run_jobs(state, empty_job);
}

void BM_TBB_Empty(benchmark::State& state)
{
    run_tbb(state, [] {});
}

void BM_Jobs_Micro(benchmark::State& state)
{
    spins_per_microsecond();
    run_jobs(state, micro_job);
}

void BM_TBB_Micro(benchmark::State& state)
{
    spins_per_microsecond();
    run_tbb(state, [] { spin(s_spins_per_us); });
}

} // namespace

BENCHMARK(BM_Jobs_Empty)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TBB_Empty)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Jobs_Micro)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TBB_Micro)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
