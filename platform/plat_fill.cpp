// This module fills memory of medium lengths: with 32-byte stores on
// processors with AVX2, through memset on the others. A call goes through a
// pointer that starts on a chooser, so a fill needs no check of its own and
// works before any constructor has run.
#include "platform/plat_fill.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "platform/plat_cpu.h"

namespace {

using FillFn = void*(void*, int, size_t);

// Four stores at each end, and the middle four aligned stores at a time:
// no call and no choice by length, which is what memset spends most of
// its instructions on at these lengths.
[[gnu::target("avx2")]] void* fill_medium_avx2(void* block, int byte, size_t n)
{
    const __m256i value = _mm256_set1_epi8(static_cast<char>(byte));
    auto* const start = static_cast<char*>(block);
    char* const last = start + n - 128;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(start), value);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(start + 32), value);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(start + 64), value);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(start + 96), value);
    // The first aligned step starts within the first 128 bytes, and the
    // steps stop where the last 128 bytes begin.
    auto* at = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + 128) & ~uintptr_t{31});
    for (; at < last; at += 128) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), value);
        _mm256_store_si256(reinterpret_cast<__m256i*>(at + 32), value);
        _mm256_store_si256(reinterpret_cast<__m256i*>(at + 64), value);
        _mm256_store_si256(reinterpret_cast<__m256i*>(at + 96), value);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(last), value);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(last + 32), value);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(last + 64), value);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(last + 96), value);
    return block;
}

void* fill_medium_memset(void* block, int byte, size_t n)
{
    return std::memset(block, byte, n);
}

// AVX2 takes the instructions and the system's saving of the 256-bit
// registers (which the extended control register shows). Asked of the
// processor directly: the compiler's own query would put its run-time
// library's feature record into every program and module that fills.
bool has_avx2()
{
    PlatCpuidRegisters registers{};
    if (!plat_cpuid(0, 0, &registers) || registers.eax < 7)
        return false;
    (void)plat_cpuid(1, 0, &registers);
    constexpr uint32_t OS_SAVES_STATE = 1u << 27;
    constexpr uint32_t AVX = 1u << 28;
    if ((registers.ecx & (OS_SAVES_STATE | AVX)) != (OS_SAVES_STATE | AVX))
        return false;
    uint32_t saved_low = 0;
    uint32_t saved_high = 0;
    asm volatile("xgetbv" : "=a"(saved_low), "=d"(saved_high) : "c"(0));
    constexpr uint32_t VECTOR_STATE = 0x6; // the 128-bit and the upper 128-bit halves
    if ((saved_low & VECTOR_STATE) != VECTOR_STATE)
        return false;
    (void)plat_cpuid(7, 0, &registers);
    constexpr uint32_t AVX2 = 1u << 5;
    return (registers.ebx & AVX2) != 0;
}

void* choose_fill_medium(void* block, int byte, size_t n);

constinit FillFn* s_fill_medium = &choose_fill_medium;

// The first fill asks the processor; threads that meet here choose alike.
void* choose_fill_medium(void* block, int byte, size_t n)
{
    FillFn* chosen = has_avx2() ? &fill_medium_avx2 : &fill_medium_memset;
    __atomic_store_n(&s_fill_medium, chosen, __ATOMIC_RELAXED);
    return chosen(block, byte, n);
}

} // namespace

void* plat_fill_medium(void* block, int byte, size_t n)
{
    return __atomic_load_n(&s_fill_medium, __ATOMIC_RELAXED)(block, byte, n);
}
