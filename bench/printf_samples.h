// The value samples the printf benchmarks format: fixed pseudo-random
// integers, strings and doubles, the same in every run.
#pragma once

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace printf_samples {

constexpr size_t kSample = 4096;

inline const std::vector<int>& integers()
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

inline const std::vector<const char*>& strings()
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
inline const std::vector<double>& any_doubles()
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
inline const std::vector<double>& plain_doubles()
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

} // namespace printf_samples
