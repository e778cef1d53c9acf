// Log lines per second into one file: the log manager's sub-streams
// (btk_log_open_stream, Printf, release, default columns) against spdlog's
// basic file sink with a pattern that gives the same text, both flushing
// each line; 1 and 4 threads. Also the cost of a level test that fails,
// btk_log_level_enabled beside spdlog's should_log. Both write into a fresh
// directory under the temporary directory, which is removed at the end.
#include <benchmark/benchmark.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "zarevud/baselib/srclog/btklogmanager.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"

namespace {

std::string s_directory;
btkLogArea* s_area = nullptr;
std::shared_ptr<spdlog::logger> s_spdlog;

void BM_LogLine(benchmark::State& state)
{
    int32_t error = 0;
    btkLogger* logger = btk_log_manager()->CreateLogger("Core", "core", &error);
    btkLogger* own = logger->CreateChild(("Worker" + std::to_string(state.thread_index())).c_str(), "worker", nullptr);
    btk_log_set_thread_logger(own)->Release();
    int i = 0;
    for (auto _ : state) {
        if (btk_log_level_enabled(s_area, BTK_LOG_INFO)) {
            btkLoggerOStream* stream = btk_log_open_stream(s_area, BTK_LOG_INFO);
            stream->Printf("message number %d of the benchmark", i++);
            stream->Release();
        }
    }
    btk_log_set_thread_logger(nullptr)->Release();
    own->Release();
    logger->Release();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogLine)->Threads(1)->Threads(4)->UseRealTime();

void BM_SpdlogLine(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state)
        s_spdlog->info("message number {} of the benchmark", i++);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpdlogLine)->Threads(1)->Threads(4)->UseRealTime();

void BM_LogDisabledLevel(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(btk_log_level_enabled(s_area, BTK_LOG_TRACE));
}
BENCHMARK(BM_LogDisabledLevel);

void BM_SpdlogDisabledLevel(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(s_spdlog->should_log(spdlog::level::trace));
}
BENCHMARK(BM_SpdlogDisabledLevel);

int remove_entry(const char* path, const struct stat*, int, struct FTW*)
{
    return std::remove(path);
}

}  // namespace

int main(int argc, char** argv)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/bench_log_XXXXXX";
    if (!mkdtemp(pattern.data()))
        return 1;
    s_directory = pattern;
    FILE* config = std::fopen((s_directory + "/logging.cfg").c_str(), "w");
    if (!config)
        return 1;
    std::fputs("enable BENCH_AREA INFO\nlog_base_name bench\n", config);
    std::fclose(config);
    if (chdir(s_directory.c_str()) != 0)
        return 1;
    setenv("KVX_LOG_ACTIVATE", "t", 1);
    thrEnableThreading();
    int32_t error = 0;
    btk_log_get_manager(&error);
    s_area = btk_log_area_register("BENCH_AREA", "benchmark");
    if (error != 0 || !btk_log_is_on() || !s_area) {
        std::fprintf(stderr, "logging did not start (%d)\n", error);
        return 1;
    }

    // The same line as the default columns give.
    s_spdlog = spdlog::basic_logger_mt("Core.Worker", s_directory + "/spdlog.log");
    s_spdlog->set_formatter(std::make_unique<spdlog::pattern_formatter>(
        "%Y-%m-%dT%H:%M:%S.%eZ: %L: T%t: %n: BENCH_AREA: %v", spdlog::pattern_time_type::utc));
    s_spdlog->set_level(spdlog::level::info);
    s_spdlog->flush_on(spdlog::level::trace);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    s_spdlog.reset();
    spdlog::shutdown();
    chdir("/");
    nftw(s_directory.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    return 0;
}
