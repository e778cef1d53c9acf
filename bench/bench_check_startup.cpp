// Wall time of a whole run of the check program's log mode against a C
// program that only loads the CUDA driver library (both run with the
// machine's driver, normally none). The two programs run alternately, one
// after the other in each iteration, so that a change of the machine's load
// falls on both; each run is timed from the spawn to the end of the wait,
// with standard output and error thrown away. The counters give the medians
// of both and their ratio; the benchmark's own time is the check's.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

extern char** environ;

namespace {

// Seconds from the spawn to the end of the wait; negative when the program
// could not be run.
double run_seconds(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    int status = 0;
    if (failed == 0)
        waitpid(child, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0 || !WIFEXITED(status))
        return -1;
    return std::chrono::duration<double>(end - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void LogModeAgainstDlopenOnly(benchmark::State& state)
{
    const std::string summary = "/tmp/zv_bench_startup_" + std::to_string(getpid()) + ".txt";
    const std::vector<std::string> check = {ZV_GPUCHECK_PATH, "-logfile=" + summary};
    const std::vector<std::string> peer = {ZV_DLOPEN_PEER_PATH};
    std::vector<double> check_times;
    std::vector<double> peer_times;
    for (auto _ : state) {
        const double ours = run_seconds(check);
        const double theirs = run_seconds(peer);
        if (ours < 0 || theirs < 0) {
            state.SkipWithError("a program could not be run");
            break;
        }
        state.SetIterationTime(ours);
        check_times.push_back(ours);
        peer_times.push_back(theirs);
    }
    std::remove(summary.c_str());
    if (check_times.empty())
        return;
    const double ours = median(check_times);
    const double theirs = median(peer_times);
    state.counters["check_ms"] = ours * 1e3;
    state.counters["dlopen_ms"] = theirs * 1e3;
    state.counters["ratio"] = ours / theirs;
}

}  // namespace

BENCHMARK(LogModeAgainstDlopenOnly)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
