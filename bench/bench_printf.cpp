// btk_vsnprintf against the C library's snprintf and {fmt} on integers,
// strings, "%.17g" and "%f". Each iteration formats one value from a fixed
// pseudo-random sample into a stack buffer.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <random>
#include <vector>

#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

namespace {

constexpr size_t kSample = 4096;

const std::vector<int>& integers()
{
    static const std::vector<int> values = [] {
        std::mt19937 random(1);
        std::vector<int> v(kSample);
        for (int& x : v) {
            x = static_cast<int>(random()) >> (random() % 31);
        }
        return v;
    }();
    return values;
}

const std::vector<const char*>& strings()
{
    static const std::vector<const char*> values = [] {
        static const char* const words[] = {"a", "runtime", "formatted printing", "x", "zarevud/rtlcore/srcwrappers",
                                            "hello, world", "", "0123456789abcdef"};
        std::vector<const char*> v(kSample);
        for (size_t i = 0; i < kSample; i++) {
            v[i] = words[(i * 7) % 8];
        }
        return v;
    }();
    return values;
}

// Doubles over the whole range of magnitudes, for "%.17g".
const std::vector<double>& any_doubles()
{
    static const std::vector<double> values = [] {
        std::mt19937_64 random(2);
        std::uniform_real_distribution<double> mantissa(1.0, 10.0);
        std::uniform_int_distribution<int> exponent(-300, 300);
        std::vector<double> v(kSample);
        for (double& x : v) {
            x = mantissa(random) * std::pow(10.0, exponent(random));
        }
        return v;
    }();
    return values;
}

// Doubles as "%f" usually meets them: magnitudes below a million.
const std::vector<double>& plain_doubles()
{
    static const std::vector<double> values = [] {
        std::mt19937_64 random(3);
        std::uniform_real_distribution<double> value(-1e6, 1e6);
        std::vector<double> v(kSample);
        for (double& x : v) {
            x = value(random);
        }
        return v;
    }();
    return values;
}

template <class Values, class Format>
void run(benchmark::State& state, const Values& values, Format format)
{
    char buffer[512];
    size_t i = 0;
    for (auto _ : state) {
        int length = format(buffer, sizeof(buffer), values[i]);
        benchmark::DoNotOptimize(length);
        benchmark::ClobberMemory();
        i = (i + 1) % kSample;
    }
}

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
    run(s, integers(), [](char* b, size_t n, int v) { return static_cast<int>(fmt::format_to_n(b, n, "{}", v).size); });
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
