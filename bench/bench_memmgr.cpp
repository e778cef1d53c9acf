// Memory manager against the C runtime and mimalloc: random sizes from 16
// bytes to 1 KB (small) or 64 KB (mix), a working set per thread, 1, 2 and
// 4 threads, and variants where blocks move between threads.
//
// The manager zero-fills every block it hands out and fills every block it
// takes back with 0xFF (the whole block below 4,000 bytes, else its first
// and last 1,000 bytes), as its users rely on. So the peers run twice: as
// they are (calloc, malloc plus memset, mi_zalloc), and with the same work
// (mimalloc with the same 0xFF fills of the usable size before each free).
//
// mimalloc is loaded at run time into a scope of its own: linked as a
// needed library, its malloc, calloc and free would stand in for the C
// runtime's in the whole program, and "calloc" would measure mimalloc.
#include <dlfcn.h>

#include <atomic>
#include <barrier>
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

// mimalloc doing the manager's work: zeroed blocks and the manager's 0xFF
// fills on every free.
constexpr size_t LARGE_FILL_LIMIT = 4000;
constexpr size_t LARGE_FILL_BYTES = 1000;

struct MimallocFills : Mimalloc {
    static void release(void* block)
    {
        if (block != nullptr) {
            const size_t size = s_mimalloc.usable_size(block);
            auto* bytes = static_cast<char*>(block);
            if (size < LARGE_FILL_LIMIT) {
                s_memset(bytes, 0xFF, size);
            } else {
                s_memset(bytes, 0xFF, LARGE_FILL_BYTES);
                s_memset(bytes + size - LARGE_FILL_BYTES, 0xFF, LARGE_FILL_BYTES);
            }
        }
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

// Blocks move round a ring of threads, a row at a time: each thread makes
// a row of blocks for the next thread, all meet, each frees the row its
// neighbour made for it, and all meet again. Every block is freed by
// another thread than its maker, whatever the allocator and the timing; a
// block carries its maker's index in its first byte, and the share of
// foreign frees is counted to show it.
void* s_rows[MAX_THREADS][SLOTS];
std::barrier<>* s_meetings[MAX_THREADS + 1] = {nullptr, new std::barrier<>(1), new std::barrier<>(2),
                                               new std::barrier<>(3), new std::barrier<>(4)};

template <class Allocator, int TOP> void other_thread(benchmark::State& state)
{
    if (!Allocator::available()) {
        state.SkipWithError("the allocator cannot be loaded");
        return;
    }
    Allocator::enter_thread();
    const int threads = state.threads();
    const int self = state.thread_index();
    std::barrier<>& meeting = *s_meetings[threads];
    const SizeMix mix(99u + static_cast<unsigned>(self), TOP);
    int64_t frees = 0;
    int64_t foreign = 0;
    int next = 0;
    for (auto _ : state) {
        void** outgoing = s_rows[(self + 1) % threads];
        for (int slot = 0; slot < SLOTS; ++slot) {
            void* made = Allocator::allocate(mix.sizes[next++ % SIZES]);
            static_cast<unsigned char*>(made)[0] = static_cast<unsigned char>(self);
            outgoing[slot] = made;
        }
        meeting.arrive_and_wait();
        for (void*& block : s_rows[self]) {
            ++frees;
            foreign += static_cast<unsigned char*>(block)[0] != self;
            Allocator::release(block);
            block = nullptr;
        }
        meeting.arrive_and_wait();
    }
    state.SetItemsProcessed(state.iterations() * SLOTS);
    state.counters["foreign_frees"] =
        benchmark::Counter(frees > 0 ? static_cast<double>(foreign) / static_cast<double>(frees) : 0,
                           benchmark::Counter::kAvgThreads);
}

} // namespace

#define ZV_THREADS ->Threads(1)->Threads(2)->Threads(4)->UseRealTime()
#define ZV_SAME(alloc, top, name) BENCHMARK(same_thread<alloc, top>)->Name(name) ZV_THREADS;
// Across threads: two and four (one thread would free only its own blocks).
#define ZV_CROSS(alloc, top, name) \
    BENCHMARK(other_thread<alloc, top>)->Name(name)->Threads(2)->Threads(4)->UseRealTime();

ZV_SAME(CRuntime, SMALL_MIX, "small/calloc")
ZV_SAME(CRuntimeMemset, SMALL_MIX, "small/malloc+memset")
ZV_SAME(Mimalloc, SMALL_MIX, "small/mimalloc")
ZV_SAME(MimallocFills, SMALL_MIX, "small/mimalloc-fills")
ZV_SAME(Manager, SMALL_MIX, "small/getmem")
ZV_SAME(ManagerWithClumps, SMALL_MIX, "small/getmem-clumps")
ZV_CROSS(CRuntime, SMALL_MIX, "small-cross/calloc")
ZV_CROSS(CRuntimeMemset, SMALL_MIX, "small-cross/malloc+memset")
ZV_CROSS(Mimalloc, SMALL_MIX, "small-cross/mimalloc")
ZV_CROSS(MimallocFills, SMALL_MIX, "small-cross/mimalloc-fills")
ZV_CROSS(Manager, SMALL_MIX, "small-cross/getmem")
ZV_CROSS(ManagerWithClumps, SMALL_MIX, "small-cross/getmem-clumps")
ZV_SAME(CRuntime, LARGE_MIX, "mix/calloc")
ZV_SAME(CRuntimeMemset, LARGE_MIX, "mix/malloc+memset")
ZV_SAME(Mimalloc, LARGE_MIX, "mix/mimalloc")
ZV_SAME(MimallocFills, LARGE_MIX, "mix/mimalloc-fills")
ZV_SAME(Manager, LARGE_MIX, "mix/getmem")
ZV_SAME(ManagerWithClumps, LARGE_MIX, "mix/getmem-clumps")
ZV_CROSS(CRuntime, LARGE_MIX, "mix-cross/calloc")
ZV_CROSS(CRuntimeMemset, LARGE_MIX, "mix-cross/malloc+memset")
ZV_CROSS(Mimalloc, LARGE_MIX, "mix-cross/mimalloc")
ZV_CROSS(MimallocFills, LARGE_MIX, "mix-cross/mimalloc-fills")
ZV_CROSS(Manager, LARGE_MIX, "mix-cross/getmem")
ZV_CROSS(ManagerWithClumps, LARGE_MIX, "mix-cross/getmem-clumps")

BENCHMARK_MAIN();
