// Memory manager against the C runtime and mimalloc: random sizes from 16
// bytes to 1 KB (small) or 64 KB (mix), a working set per thread, 1, 2 and
// 4 threads, and variants where blocks move between threads.
//
// The manager zero-fills every block it hands out and fills every block it
// takes back with 0xFF, as its users rely on. So the peers run twice: as
// they are (calloc, malloc plus memset, mi_zalloc), and with the same work
// (mimalloc with a 0xFF fill of the usable size before each free).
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

// glibc's calloc skips the per-thread cache, so calloc alone is glibc's
// slow path: malloc plus memset is measured as well, through pointers the
// compiler cannot see through (it would turn the pair back into calloc).
struct CRuntime {
    static void enter_thread() {}
    static bool available() { return true; }
    static void* allocate(size_t size) { return std::calloc(1, size); }
    static void release(void* block) { std::free(block); }
};

void* (*volatile s_malloc)(size_t) = std::malloc;
void* (*volatile s_memset)(void*, int, size_t) = std::memset;

struct CRuntimeMemset {
    static void enter_thread() {}
    static bool available() { return true; }
    static void* allocate(size_t size)
    {
        void* block = s_malloc(size);
        return block != nullptr ? s_memset(block, 0, size) : nullptr;
    }
    static void release(void* block) { std::free(block); }
};

struct MimallocEntries {
    void* (*zalloc)(size_t) = nullptr;
    void (*release)(void*) = nullptr;
    size_t (*usable_size)(const void*) = nullptr;
    MimallocEntries()
    {
        void* library = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        zalloc = reinterpret_cast<void* (*)(size_t)>(dlsym(library, "mi_zalloc"));
        release = reinterpret_cast<void (*)(void*)>(dlsym(library, "mi_free"));
        usable_size = reinterpret_cast<size_t (*)(const void*)>(dlsym(library, "mi_usable_size"));
    }
};

const MimallocEntries s_mimalloc;

struct Mimalloc {
    static void enter_thread() {}
    static bool available()
    {
        return s_mimalloc.zalloc != nullptr && s_mimalloc.release != nullptr && s_mimalloc.usable_size != nullptr;
    }
    static void* allocate(size_t size) { return s_mimalloc.zalloc(size); }
    static void release(void* block) { s_mimalloc.release(block); }
};

// mimalloc doing the manager's work: zeroed blocks and the 0xFF fill on
// every free.
struct MimallocFills : Mimalloc {
    static void release(void* block)
    {
        if (block != nullptr)
            s_memset(block, 0xFF, s_mimalloc.usable_size(block));
        s_mimalloc.release(block);
    }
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

// Blocks move round a ring of threads: each thread takes what its
// neighbour left in its own row and frees it, and leaves its new block in
// the next thread's row. A block carries its maker's index in its first
// byte, so the share of frees by another thread than the maker is counted
// (with one thread, and when the next thread has not taken a block yet,
// the maker frees its own).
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
    int64_t frees = 0;
    int64_t foreign = 0;
    const auto release = [&](void* block) {
        if (block == nullptr)
            return;
        ++frees;
        foreign += static_cast<unsigned char*>(block)[0] != self;
        Allocator::release(block);
    };
    int next = 0;
    for (auto _ : state) {
        const int slot = next % SLOTS;
        release(s_rows[self][slot].exchange(nullptr, std::memory_order_acq_rel));
        void* made = Allocator::allocate(mix.sizes[next % SIZES]);
        static_cast<unsigned char*>(made)[0] = static_cast<unsigned char>(self);
        release(s_rows[(self + 1) % threads][slot].exchange(made, std::memory_order_acq_rel));
        ++next;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["foreign_frees"] =
        benchmark::Counter(frees > 0 ? static_cast<double>(foreign) / static_cast<double>(frees) : 0,
                           benchmark::Counter::kAvgThreads);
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

#define ZV_THREADS ->Threads(1)->Threads(2)->Threads(4)->UseRealTime()
#define ZV_SAME(alloc, top, name) BENCHMARK(same_thread<alloc, top>)->Name(name) ZV_THREADS;
#define ZV_CROSS(alloc, top, name, rows) \
    BENCHMARK(other_thread<alloc, top>)->Name(name) ZV_THREADS->Teardown(teardown_rows<rows>);

ZV_SAME(CRuntime, SMALL_MIX, "small/calloc")
ZV_SAME(CRuntimeMemset, SMALL_MIX, "small/malloc+memset")
ZV_SAME(Mimalloc, SMALL_MIX, "small/mimalloc")
ZV_SAME(MimallocFills, SMALL_MIX, "small/mimalloc-fills")
ZV_SAME(Manager, SMALL_MIX, "small/getmem")
ZV_SAME(ManagerWithClumps, SMALL_MIX, "small/getmem-clumps")
ZV_CROSS(CRuntime, SMALL_MIX, "small-cross/calloc", CRuntime)
ZV_CROSS(CRuntimeMemset, SMALL_MIX, "small-cross/malloc+memset", CRuntime)
ZV_CROSS(Mimalloc, SMALL_MIX, "small-cross/mimalloc", Mimalloc)
ZV_CROSS(MimallocFills, SMALL_MIX, "small-cross/mimalloc-fills", MimallocFills)
ZV_CROSS(Manager, SMALL_MIX, "small-cross/getmem", Manager)
ZV_CROSS(ManagerWithClumps, SMALL_MIX, "small-cross/getmem-clumps", Manager)
ZV_SAME(CRuntime, LARGE_MIX, "mix/calloc")
ZV_SAME(CRuntimeMemset, LARGE_MIX, "mix/malloc+memset")
ZV_SAME(Mimalloc, LARGE_MIX, "mix/mimalloc")
ZV_SAME(MimallocFills, LARGE_MIX, "mix/mimalloc-fills")
ZV_SAME(Manager, LARGE_MIX, "mix/getmem")
ZV_SAME(ManagerWithClumps, LARGE_MIX, "mix/getmem-clumps")
ZV_CROSS(CRuntime, LARGE_MIX, "mix-cross/calloc", CRuntime)
ZV_CROSS(CRuntimeMemset, LARGE_MIX, "mix-cross/malloc+memset", CRuntime)
ZV_CROSS(Mimalloc, LARGE_MIX, "mix-cross/mimalloc", Mimalloc)
ZV_CROSS(MimallocFills, LARGE_MIX, "mix-cross/mimalloc-fills", MimallocFills)
ZV_CROSS(Manager, LARGE_MIX, "mix-cross/getmem", Manager)
ZV_CROSS(ManagerWithClumps, LARGE_MIX, "mix-cross/getmem-clumps", Manager)

BENCHMARK_MAIN();
