// ct_sprintf into the per-thread ring against btk_snprintf into a stack
// buffer and the C library's snprintf, on integers, strings and "%.17g"; the
// runtime's stream engine (the one the ring formats through) into a stack
// buffer shows what the ring itself adds. Each iteration formats one value
// from a fixed pseudo-random sample.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/printf_samples.h"
#include "coretools/services/ct_printf.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

namespace {

using namespace printf_samples;

// Selects the formatter inside run, so that the four share one loop and differ in a single call.
enum class Engine { Ring, Stream, Runtime, CLibrary };

// The stream engine with the smallest sink: bytes copied into a buffer.
struct BufferContext {
    // Must stay the first member: the callbacks receive a pointer to the stream and cast it back
    // to the whole context.
    btk_fmt_stream stream;
    // Where the next byte goes; it starts at the beginning of the caller's buffer.
    char* at;
};

// Reports the full count as written and checks no limit, so the buffer must have room for the
// whole text and its terminator.
size_t copy_bytes(btk_fmt_stream* context, const char* bytes, size_t count)
{
    auto* self = reinterpret_cast<BufferContext*>(context);
    std::memcpy(self->at, bytes, count);
    self->at += count;
    return count;
}

int end_text(btk_fmt_stream* context)
{
    *reinterpret_cast<BufferContext*>(context)->at = '\0';
    return 0;
}

// Formatting into memory has nothing to read, so this and no_refill just fill the table's input
// entries.
int no_input(int, btk_fmt_stream*)
{
    return 0;
}

int no_refill(btk_fmt_stream*)
{
    return 0;
}

// One constant table serves all calls, because what changes from call to call lives in
// BufferContext.
const btk_fmt_ops s_buffer_ops = {.write = copy_bytes, .finish = end_text, .push_back = no_input, .refill = no_refill};

int stream_format(char* buffer, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    BufferContext context{{}, buffer};
    // The address of the stream member is also the address of the context, which is what makes the
    // casts in copy_bytes and end_text work.
    const int length = btk_printf_stream_low(&context.stream, &s_buffer_ops, format, args);
    va_end(args);
    return length;
}

// T must be the type the format expects, as the value passes through variadic arguments and
// nothing converts it to fit "%d", "%s" or "%.17g".
template <typename T>
void run(benchmark::State& state, Engine engine, const char* format, const std::vector<T>& values)
{
    char buffer[128];
    size_t i = 0;
    for (auto _ : state) {
        // The index wraps at kSample, so values must hold at least that many elements.
        const T value = values[i++ % kSample];
        // The switch stays inside the timed loop, so its cost falls on each engine alike.
        switch (engine) {
        case Engine::Ring:
            benchmark::DoNotOptimize(ct_sprintf(nullptr, format, value));
            break;
        case Engine::Stream:
            benchmark::DoNotOptimize(stream_format(buffer, format, value));
            break;
        case Engine::Runtime:
            benchmark::DoNotOptimize(btk_snprintf(buffer, sizeof buffer, format, value));
            break;
        case Engine::CLibrary:
            benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, format, value));
            break;
        }
        // Makes the compiler treat the bytes in buffer as read; DoNotOptimize above covers just
        // the returned value.
        benchmark::ClobberMemory();
    }
}

// The sample is an argument of run, so it is ready before the timed loop begins; the same holds
// for the functions below.
void BM_Int_Ring(benchmark::State& s) { run(s, Engine::Ring, "%d", integers()); }
void BM_Int_Stream(benchmark::State& s) { run(s, Engine::Stream, "%d", integers()); }
void BM_Int_Runtime(benchmark::State& s) { run(s, Engine::Runtime, "%d", integers()); }
void BM_Int_CLibrary(benchmark::State& s) { run(s, Engine::CLibrary, "%d", integers()); }
void BM_String_Ring(benchmark::State& s) { run(s, Engine::Ring, "%s", strings()); }
void BM_String_Stream(benchmark::State& s) { run(s, Engine::Stream, "%s", strings()); }
void BM_String_Runtime(benchmark::State& s) { run(s, Engine::Runtime, "%s", strings()); }
void BM_String_CLibrary(benchmark::State& s) { run(s, Engine::CLibrary, "%s", strings()); }
void BM_G17_Ring(benchmark::State& s) { run(s, Engine::Ring, "%.17g", any_doubles()); }
void BM_G17_Stream(benchmark::State& s) { run(s, Engine::Stream, "%.17g", any_doubles()); }
void BM_G17_Runtime(benchmark::State& s) { run(s, Engine::Runtime, "%.17g", any_doubles()); }
void BM_G17_CLibrary(benchmark::State& s) { run(s, Engine::CLibrary, "%.17g", any_doubles()); }

} // namespace

BENCHMARK(BM_Int_Ring);
BENCHMARK(BM_Int_Stream);
BENCHMARK(BM_Int_Runtime);
BENCHMARK(BM_Int_CLibrary);
BENCHMARK(BM_String_Ring);
BENCHMARK(BM_String_Stream);
BENCHMARK(BM_String_Runtime);
BENCHMARK(BM_String_CLibrary);
BENCHMARK(BM_G17_Ring);
BENCHMARK(BM_G17_Stream);
BENCHMARK(BM_G17_Runtime);
BENCHMARK(BM_G17_CLibrary);

BENCHMARK_MAIN();
