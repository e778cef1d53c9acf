// btk_vsnprintf against the C library's snprintf and {fmt} on integers (decimal and hexadecimal),
// strings, "%.17g" and "%f". Each iteration formats one value from a fixed
// pseudo-random sample into a stack buffer.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/printf_samples.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

namespace {

using namespace printf_samples;

// Times integer, hexadecimal, string and floating-point formatting through three formatters, one
// registered benchmark per pairing. A benchmark function passes run a sample from printf_samples
// and a small lambda, which formats one value into the buffer and returns a length. Because run is
// instantiated per lambda type, the compiler can inline the lambda instead of calling through a
// pointer. The sample needs at least kSample elements, since the index wraps there.
template <class Values, class Format>
void run(benchmark::State& state, const Values& values, Format format)
{
    // Room for the longest "%f" result: the largest double has 309 digits before the point, so
    // sign, point and six decimals make 317 characters.
    char buffer[512];
    size_t i = 0;
    for (auto _ : state) {
        int length = format(buffer, sizeof(buffer), values[i]);
        // Marks the length as used, so the call that produced it cannot be dropped as dead code.
        benchmark::DoNotOptimize(length);
        benchmark::ClobberMemory();
        i = (i + 1) % kSample;
    }
}

// btk_vsnprintf takes a va_list, so this variadic wrapper gives it the call shape of snprintf. The
// cost of va_start and va_end is therefore part of the btk timings.
int btk_format(char* buffer, size_t size, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int length = btk_vsnprintf(buffer, size, fmt, args);
    va_end(args);
    return length;
}

void Int_btk(benchmark::State& s) { run(s, integers(), [](char* b, size_t n, int v) { return btk_format(b, n, "%d", v); }); }
void Int_libc(benchmark::State& s) { run(s, integers(), [](char* b, size_t n, int v) { return snprintf(b, n, "%d", v); }); }
void Int_fmt(benchmark::State& s)
{
    // The size field is the full length the output needs, even past n, like snprintf's result.
    // Unlike snprintf, format_to_n writes no terminating null.
    run(s, integers(), [](char* b, size_t n, int v) { return static_cast<int>(fmt::format_to_n(b, n, "{}", v).size); });
}

void Hex_btk(benchmark::State& s) { run(s, integers(), [](char* b, size_t n, int v) { return btk_format(b, n, "%x", v); }); }
void Hex_libc(benchmark::State& s) { run(s, integers(), [](char* b, size_t n, int v) { return snprintf(b, n, "%x", v); }); }
void Hex_fmt(benchmark::State& s)
{
    run(s, integers(), [](char* b, size_t n, int v) {
        // The cast keeps the output equal to "%x": for -1, {:x} on an int would give "-1", on an
        // unsigned "ffffffff".
        return static_cast<int>(fmt::format_to_n(b, n, "{:x}", static_cast<unsigned>(v)).size);
    });
}

void String_btk(benchmark::State& s)
{
    run(s, strings(), [](char* b, size_t n, const char* v) { return btk_format(b, n, "name=%s;", v); });
}
void String_libc(benchmark::State& s)
{
    run(s, strings(), [](char* b, size_t n, const char* v) { return snprintf(b, n, "name=%s;", v); });
}
void String_fmt(benchmark::State& s)
{
    run(s, strings(),
        [](char* b, size_t n, const char* v) { return static_cast<int>(fmt::format_to_n(b, n, "name={};", v).size); });
}

void G17_btk(benchmark::State& s)
{
    run(s, any_doubles(), [](char* b, size_t n, double v) { return btk_format(b, n, "%.17g", v); });
}
void G17_libc(benchmark::State& s)
{
    run(s, any_doubles(), [](char* b, size_t n, double v) { return snprintf(b, n, "%.17g", v); });
}
void G17_fmt(benchmark::State& s)
{
    run(s, any_doubles(),
        [](char* b, size_t n, double v) { return static_cast<int>(fmt::format_to_n(b, n, "{:.17g}", v).size); });
}

void F_btk(benchmark::State& s)
{
    run(s, plain_doubles(), [](char* b, size_t n, double v) { return btk_format(b, n, "%f", v); });
}
void F_libc(benchmark::State& s)
{
    run(s, plain_doubles(), [](char* b, size_t n, double v) { return snprintf(b, n, "%f", v); });
}
void F_fmt(benchmark::State& s)
{
    run(s, plain_doubles(),
        [](char* b, size_t n, double v) { return static_cast<int>(fmt::format_to_n(b, n, "{:f}", v).size); });
}

}  // namespace

BENCHMARK(Int_btk);
BENCHMARK(Int_libc);
BENCHMARK(Int_fmt);
BENCHMARK(Hex_btk);
BENCHMARK(Hex_libc);
BENCHMARK(Hex_fmt);
BENCHMARK(String_btk);
BENCHMARK(String_libc);
BENCHMARK(String_fmt);
BENCHMARK(G17_btk);
BENCHMARK(G17_libc);
BENCHMARK(G17_fmt);
BENCHMARK(F_btk);
BENCHMARK(F_libc);
BENCHMARK(F_fmt);

BENCHMARK_MAIN();
