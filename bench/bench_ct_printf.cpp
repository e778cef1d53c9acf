// ct_sprintf into the per-thread ring against btk_snprintf into a stack
// buffer and the C library's snprintf, on integers, strings and "%.17g".
// Each iteration formats one value from a fixed pseudo-random sample.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/printf_samples.h"
#include "coretools/ct_printf.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

namespace {

using namespace printf_samples;

enum class Engine { Ring, Runtime, CLibrary };

template <typename T>
void run(benchmark::State& state, Engine engine, const char* format, const std::vector<T>& values)
{
    char buffer[128];
    size_t i = 0;
    for (auto _ : state) {
        const T value = values[i++ % kSample];
        switch (engine) {
        case Engine::Ring:
            benchmark::DoNotOptimize(ct_sprintf(nullptr, format, value));
            break;
        case Engine::Runtime:
            benchmark::DoNotOptimize(btk_snprintf(buffer, sizeof buffer, format, value));
            break;
        case Engine::CLibrary:
            benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, format, value));
            break;
        }
        benchmark::ClobberMemory();
    }
}

void BM_Int_Ring(benchmark::State& s) { run(s, Engine::Ring, "%d", integers()); }
void BM_Int_Runtime(benchmark::State& s) { run(s, Engine::Runtime, "%d", integers()); }
void BM_Int_CLibrary(benchmark::State& s) { run(s, Engine::CLibrary, "%d", integers()); }
void BM_String_Ring(benchmark::State& s) { run(s, Engine::Ring, "%s", strings()); }
void BM_String_Runtime(benchmark::State& s) { run(s, Engine::Runtime, "%s", strings()); }
void BM_String_CLibrary(benchmark::State& s) { run(s, Engine::CLibrary, "%s", strings()); }
void BM_G17_Ring(benchmark::State& s) { run(s, Engine::Ring, "%.17g", any_doubles()); }
void BM_G17_Runtime(benchmark::State& s) { run(s, Engine::Runtime, "%.17g", any_doubles()); }
void BM_G17_CLibrary(benchmark::State& s) { run(s, Engine::CLibrary, "%.17g", any_doubles()); }

} // namespace

BENCHMARK(BM_Int_Ring);
BENCHMARK(BM_Int_Runtime);
BENCHMARK(BM_Int_CLibrary);
BENCHMARK(BM_String_Ring);
BENCHMARK(BM_String_Runtime);
BENCHMARK(BM_String_CLibrary);
BENCHMARK(BM_G17_Ring);
BENCHMARK(BM_G17_Runtime);
BENCHMARK(BM_G17_CLibrary);

BENCHMARK_MAIN();
