// Memory manager against the C runtime's calloc/free and mimalloc's
// mi_zalloc/mi_free (zero-filled blocks all three): random sizes from 16
// bytes to 64 KB, a working set per thread, 1, 2 and 4 threads, and a
// variant where every block is freed by another thread than its maker.
//
// mimalloc is loaded at run time into a scope of its own: linked as a
// needed library, its malloc, calloc and free would stand in for the C
// runtime's in the whole program, and "calloc" would measure mimalloc.
#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

#include <benchmark/benchmark.h>

#include "zarevud/rtlcore/memmgr.h"

namespace {

constexpr int SIZES = 4096;
constexpr int SLOTS = 512; // live blocks per thread
constexpr int MAX_THREADS = 4;

// Threads without a clump of their own share the default clump (the main
// thread has the main clump); with clumps on, every thread registers one,
// and a block freed by another thread goes through its owner's queue.
struct Manager {
    static void enter_thread() {}
    static bool available() { return true; }
    static void* allocate(size_t size) { return getmem(size); }
    static void release(void* block) { freemem(block); }
};

struct ManagerWithClumps : Manager {
    static void enter_thread() { (void)memmgr_current_clump(); }
};

struct CRuntime {
    static void enter_thread() {}
    static bool available() { return true; }
    static void* allocate(size_t size) { return std::calloc(1, size); }
    static void release(void* block) { std::free(block); }
};

struct MimallocEntries {
    void* (*zalloc)(size_t) = nullptr;
    void (*release)(void*) = nullptr;
    MimallocEntries()
    {
        void* library = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        zalloc = reinterpret_cast<void* (*)(size_t)>(dlsym(library, "mi_zalloc"));
        release = reinterpret_cast<void (*)(void*)>(dlsym(library, "mi_free"));
    }
};

const MimallocEntries s_mimalloc;

struct Mimalloc {
    static void enter_thread() {}
    static bool available() { return s_mimalloc.zalloc != nullptr && s_mimalloc.release != nullptr; }
    static void* allocate(size_t size) { return s_mimalloc.zalloc(size); }
    static void release(void* block) { s_mimalloc.release(block); }
};

// Sizes spread evenly over the powers of two from 16 bytes up to the
// largest size, so small blocks are as common as large ones per doubling.
struct SizeMix {
    size_t sizes[SIZES];
    SizeMix(unsigned seed, int top_exponent)
    {
        std::mt19937 random(seed);
        for (size_t& size : sizes) {
            const int exponent = 4 + static_cast<int>(random() % static_cast<unsigned>(top_exponent - 4));
            const size_t low = size_t{1} << exponent;
            size = low + random() % low;
        }
    }
};

constexpr int LARGE_MIX = 16; // 16 bytes .. 64 KB
constexpr int SMALL_MIX = 10; // 16 bytes .. 1 KB

template <class Allocator, int TOP> void same_thread(benchmark::State& state)
{
    if (!Allocator::available()) {
        state.SkipWithError("the allocator cannot be loaded");
        return;
    }
    Allocator::enter_thread();
    const SizeMix mix(1234u + static_cast<unsigned>(state.thread_index()), TOP);
    void* live[SLOTS] = {};
    int next = 0;
    for (auto _ : state) {
        const int slot = next % SLOTS;
        Allocator::release(live[slot]);
        live[slot] = Allocator::allocate(mix.sizes[next % SIZES]);
        static_cast<char*>(live[slot])[0] = 1;
        ++next;
    }
    for (void* block : live)
        Allocator::release(block);
    state.SetItemsProcessed(state.iterations());
}

// Each thread puts its new block into a shared slot of the next thread's
// row and frees what it takes out of its own row: every block is freed by
// a thread other than the one that made it (with one thread, by itself).
std::atomic<void*> s_rows[MAX_THREADS][SLOTS];

template <class Allocator, int TOP> void other_thread(benchmark::State& state)
{
    if (!Allocator::available()) {
        state.SkipWithError("the allocator cannot be loaded");
        return;
    }
    Allocator::enter_thread();
    const int threads = state.threads();
    const int self = state.thread_index();
    const SizeMix mix(99u + static_cast<unsigned>(self), TOP);
    int next = 0;
    for (auto _ : state) {
        void* made = Allocator::allocate(mix.sizes[next % SIZES]);
        static_cast<char*>(made)[0] = 1;
        void* taken = s_rows[(self + 1) % threads][next % SLOTS].exchange(made, std::memory_order_acq_rel);
        Allocator::release(taken);
        ++next;
    }
    state.SetItemsProcessed(state.iterations());
}

// After a run's threads have stopped: the blocks still in the rows.
template <class Allocator> void teardown_rows(const benchmark::State&)
{
    if (!Allocator::available())
        return;
    for (auto& row : s_rows)
        for (auto& slot : row)
            Allocator::release(slot.exchange(nullptr));
}

} // namespace

BENCHMARK(same_thread<CRuntime, SMALL_MIX>)
    ->Name("small/calloc")
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK(same_thread<Mimalloc, SMALL_MIX>)
    ->Name("small/mimalloc")
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK(same_thread<Manager, SMALL_MIX>)
    ->Name("small/getmem")
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK(same_thread<ManagerWithClumps, SMALL_MIX>)
    ->Name("small/getmem-clumps")
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK(other_thread<CRuntime, SMALL_MIX>)
    ->Name("small-cross/calloc")
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime()
    ->Teardown(teardown_rows<CRuntime>);
BENCHMARK(other_thread<Mimalloc, SMALL_MIX>)
    ->Name("small-cross/mimalloc")
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime()
    ->Teardown(teardown_rows<Mimalloc>);
BENCHMARK(other_thread<Manager, SMALL_MIX>)
    ->Name("small-cross/getmem")
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime()
    ->Teardown(teardown_rows<Manager>);
BENCHMARK(other_thread<ManagerWithClumps, SMALL_MIX>)
    ->Name("small-cross/getmem-clumps")
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime()
    ->Teardown(teardown_rows<Manager>);
BENCHMARK(same_thread<CRuntime, LARGE_MIX>)
    ->Name("mix/calloc")
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK(same_thread<Mimalloc, LARGE_MIX>)
    ->Name("mix/mimalloc")
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK(same_thread<Manager, LARGE_MIX>)
    ->Name("mix/getmem")
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK(same_thread<ManagerWithClumps, LARGE_MIX>)
    ->Name("mix/getmem-clumps")
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK(other_thread<CRuntime, LARGE_MIX>)
    ->Name("mix-cross/calloc")
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime()
    ->Teardown(teardown_rows<CRuntime>);
BENCHMARK(other_thread<Mimalloc, LARGE_MIX>)
    ->Name("mix-cross/mimalloc")
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime()
    ->Teardown(teardown_rows<Mimalloc>);
BENCHMARK(other_thread<Manager, LARGE_MIX>)
    ->Name("mix-cross/getmem")
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime()
    ->Teardown(teardown_rows<Manager>);
BENCHMARK(other_thread<ManagerWithClumps, LARGE_MIX>)
    ->Name("mix-cross/getmem-clumps")
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime()
    ->Teardown(teardown_rows<Manager>);

BENCHMARK_MAIN();
