// The core services' red-black tree against std::map (libstdc++) with the
// same three-way compare behind both: adding, finding, walking and deleting
// 1e5 and 1e6 keys in ascending and random order. Each benchmark reports
// ns_per_op, the time of one operation (one key).
#include "coretools/services/ct_btree.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <random>
#include <vector>

namespace {

// Keys are integers carried in the key pointer itself.
int compare_keys(const void* a, const void* b)
{
    // The pointers are read back as the signed numbers they hold and compared, not subtracted: a
    // difference could overflow, or lose its sign when cut down to the int result.
    const auto x = reinterpret_cast<intptr_t>(a);
    const auto y = reinterpret_cast<intptr_t>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// std::map's ordering through the same compare function, called the same
// way (through a pointer).
struct ThreeWayLess {
    // The default value lets a map be made without arguments and still hold a usable compare
    // function. Testing the result with < 0 gives the strict ordering std::map needs, since equal
    // keys compare as 0 and so neither comes before the other.
    btree_compare_fn* compare = compare_keys;
    bool operator()(const void* a, const void* b) const { return compare(a, b) < 0; }
};
using StdMap = std::map<void*, void*, ThreeWayLess>;

// The values double as the second benchmark argument, so they show up as 0 or 1 beside "random" in
// the report.
enum Order : int64_t { kAscending = 0, kRandom = 1 };

// Returns n distinct keys. The formula i * 2 + 1 yields 1, 3, 5 for n = 3: no key is a null
// pointer and none repeats, so each add makes the container grow by one.
std::vector<void*> make_keys(int64_t n, int64_t order)
{
    std::vector<void*> keys(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; i++)
        keys[static_cast<size_t>(i)] = reinterpret_cast<void*>(static_cast<intptr_t>(i * 2 + 1));
    // The seed is fixed, so the tree and the map benchmarks receive the same permutation for a
    // given n.
    if (order == kRandom)
        std::shuffle(keys.begin(), keys.end(), std::mt19937_64(12345));
    return keys;
}

// Lookups always in a random order of their own.
std::vector<void*> lookup_order(const std::vector<void*>& keys)
{
    // Works on a copy and with a seed other than the one in make_keys, so that lookups do not
    // follow the insertion order even when the keys were themselves shuffled.
    std::vector<void*> order = keys;
    std::shuffle(order.begin(), order.end(), std::mt19937_64(777));
    return order;
}

// The rate flag multiplies the value by the iterations and divides by the elapsed time; the invert
// flag then takes the reciprocal, leaving nanoseconds per key. With n = 100000 and 20 ms an
// iteration, 1e-4 / 0.02 = 0.005, inverted 200 ns.
void set_per_op(benchmark::State& state, int64_t n)
{
    state.counters["ns_per_op"] = benchmark::Counter(static_cast<double>(n) * 1e-9,
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// The caller owns the tree and has to release it with btree_free.
btree* build_tree(const std::vector<void*>& keys)
{
    btree* tree = btree_create(0);
    for (void* key : keys)
        btree_add(tree, key, compare_keys);
    return tree;
}

StdMap build_map(const std::vector<void*>& keys)
{
    StdMap map;
    for (void* key : keys)
        map.emplace(key, key);
    return map;
}

void BM_TreeAdd(benchmark::State& state)
{
    const auto keys = make_keys(state.range(0), state.range(1));
    for (auto _ : state) {
        btree* tree = build_tree(keys);
        benchmark::DoNotOptimize(tree->root);
        // Freeing happens with the clock stopped, so that the figure covers creating and filling
        // the tree alone.
        state.PauseTiming();
        btree_free(&tree);
        state.ResumeTiming();
    }
    set_per_op(state, state.range(0));
}

void BM_MapAdd(benchmark::State& state)
{
    const auto keys = make_keys(state.range(0), state.range(1));
    for (auto _ : state) {
        // The map lives on the heap so that its destruction can be placed between the pause and
        // the resume; a local one would be destroyed at the end of the loop body, with the clock
        // running again.
        auto* map = new StdMap(build_map(keys));
        benchmark::DoNotOptimize(map);
        state.PauseTiming();
        delete map;
        state.ResumeTiming();
    }
    set_per_op(state, state.range(0));
}

void BM_TreeFind(benchmark::State& state)
{
    const auto keys = make_keys(state.range(0), state.range(1));
    btree* tree = build_tree(keys);
    const auto order = lookup_order(keys);
    for (auto _ : state) {
        // The order is a permutation of the inserted keys, so each search is for a key that is
        // present; the cost of a miss is not measured.
        for (void* key : order)
            benchmark::DoNotOptimize(find_in_btree(tree, key, compare_keys));
    }
    btree_free(&tree);
    set_per_op(state, state.range(0));
}

void BM_MapFind(benchmark::State& state)
{
    const auto keys = make_keys(state.range(0), state.range(1));
    const StdMap map = build_map(keys);
    const auto order = lookup_order(keys);
    for (auto _ : state) {
        for (void* key : order)
            benchmark::DoNotOptimize(map.find(key));
    }
    set_per_op(state, state.range(0));
}

void BM_TreeWalk(benchmark::State& state)
{
    const auto keys = make_keys(state.range(0), state.range(1));
    btree* tree = build_tree(keys);
    for (auto _ : state) {
        // A null node starts the walk and each returned node is passed back to get the next, until
        // null ends it.
        for (btree_node* node = next_btree_node(tree, nullptr, 0); node; node = next_btree_node(tree, node, 0))
            benchmark::DoNotOptimize(node->key);
    }
    btree_free(&tree);
    set_per_op(state, state.range(0));
}

void BM_MapWalk(benchmark::State& state)
{
    const auto keys = make_keys(state.range(0), state.range(1));
    const StdMap map = build_map(keys);
    for (auto _ : state) {
        for (const auto& entry : map)
            benchmark::DoNotOptimize(entry.first);
    }
    set_per_op(state, state.range(0));
}

// Deleting finds each key first, as a caller holding only the key does.
void BM_TreeDelete(benchmark::State& state)
{
    const auto keys = make_keys(state.range(0), state.range(1));
    for (auto _ : state) {
        // The deletions use up the tree, so each iteration needs a new one, built off the clock.
        state.PauseTiming();
        btree* tree = build_tree(keys);
        state.ResumeTiming();
        // Keys go in the order they were added: in the ascending case that is the smallest
        // remaining key each time, in the random case a scattered one.
        for (void* key : keys)
            delete_from_btree(tree, find_in_btree(tree, key, compare_keys));
        state.PauseTiming();
        btree_free(&tree);
        state.ResumeTiming();
    }
    set_per_op(state, state.range(0));
}

void BM_MapDelete(benchmark::State& state)
{
    const auto keys = make_keys(state.range(0), state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        StdMap map = build_map(keys);
        state.ResumeTiming();
        // Erasing by key searches and unlinks in one call, the counterpart of the find and delete
        // pair in BM_TreeDelete.
        for (void* key : keys)
            map.erase(key);
        state.PauseTiming();
        map = StdMap();
        state.ResumeTiming();
    }
    set_per_op(state, state.range(0));
}

// Registers four runs per benchmark: 100000 and 1000000 keys, each with order 0 and 1. The
// argument order must match the readers, which take range(0) as the key count and range(1) as the
// order.
void sizes_and_orders(benchmark::internal::Benchmark* benchmark)
{
    for (int64_t n : {100000, 1000000})
        for (int64_t order : {kAscending, kRandom})
            benchmark->Args({n, order});
    benchmark->ArgNames({"keys", "random"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_TreeAdd)->Apply(sizes_and_orders);
BENCHMARK(BM_MapAdd)->Apply(sizes_and_orders);
BENCHMARK(BM_TreeFind)->Apply(sizes_and_orders);
BENCHMARK(BM_MapFind)->Apply(sizes_and_orders);
BENCHMARK(BM_TreeWalk)->Apply(sizes_and_orders);
BENCHMARK(BM_MapWalk)->Apply(sizes_and_orders);
BENCHMARK(BM_TreeDelete)->Apply(sizes_and_orders);
BENCHMARK(BM_MapDelete)->Apply(sizes_and_orders);

} // namespace

BENCHMARK_MAIN();
