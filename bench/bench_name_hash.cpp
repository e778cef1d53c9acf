// The device name hash (509 buckets, pooled entries, names by pointer)
// against std::unordered_map<std::string, int32_t> (libstdc++, looked up by
// std::string_view through a transparent hash): a million lookups among the
// 500 names of one device, nine in ten of them hits, and insert-remove
// churn of one name at a time. Each benchmark reports ns_per_op.
#include "ui/kernel/krn_name_hash.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

constexpr int NAMES = 500;
constexpr int LOOKUPS = 1000000;

struct Workload {
    std::vector<std::string> names;   // the device's components
    std::vector<std::string> queries; // nine hits in ten
};

const Workload& workload()
{
    static const Workload load = [] {
        Workload w;
        std::mt19937 random(49);
        for (int i = 0; i < NAMES; ++i)
            w.names.push_back("component_" + std::to_string(i) + "_" + std::to_string(random() % 1000));
        std::uniform_int_distribution<int> pick(0, NAMES - 1);
        for (int i = 0; i < 4096; ++i) {
            if (i % 10 == 9)
                w.queries.push_back("missing_" + std::to_string(i));
            else
                w.queries.push_back(w.names[static_cast<size_t>(pick(random))]);
        }
        return w;
    }();
    return load;
}

void report(benchmark::State& state, int64_t operations)
{
    // Inverted rate of operations counted in billions: nanoseconds each.
    state.counters["ns_per_op"] = benchmark::Counter(static_cast<double>(operations) * 1e-9,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A device hash holding every name, and its end (names out, table freed).
ui_name_hash_t* filled_table(const Workload& w)
{
    ui_name_hash_t* table = _ui_name_hash_create(UI_DEVICE_HASH_BUCKETS);
    for (int i = 0; i < NAMES; ++i)
        (void)_ui_name_hash_insert(table, w.names[static_cast<size_t>(i)].c_str(), i);
    return table;
}

void free_table(const Workload& w, ui_name_hash_t* table)
{
    for (int i = 0; i < NAMES; ++i)
        (void)_ui_name_hash_remove(table, w.names[static_cast<size_t>(i)].c_str(), i);
    (void)_ui_name_hash_delete(&table, 0);
}

// Looked up by a view of the caller's C text: no key string is made for a
// look-up, as the device hash makes none.
struct NameHasher {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
using NameMap = std::unordered_map<std::string, int32_t, NameHasher, std::equal_to<>>;

NameMap filled_map(const Workload& w)
{
    NameMap map;
    for (int i = 0; i < NAMES; ++i)
        map.emplace(w.names[static_cast<size_t>(i)], i);
    return map;
}

void NameHash_Lookup(benchmark::State& state)
{
    const Workload& w = workload();
    ui_name_hash_t* table = filled_table(w);
    int64_t done = 0;
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int i = 0; i < LOOKUPS; ++i)
            sum += _ui_name_hash_find_entry(table, w.queries[static_cast<size_t>(i) & 4095].c_str(),
                                            UI_NAME_HASH_WHOLE_NAME);
        benchmark::DoNotOptimize(sum);
        done += LOOKUPS;
    }
    report(state, done);
    free_table(w, table);
}

void UnorderedMap_Lookup(benchmark::State& state)
{
    const Workload& w = workload();
    NameMap map = filled_map(w);
    int64_t done = 0;
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int i = 0; i < LOOKUPS; ++i) {
            // The toolkit's callers hold C texts: the map sees a view of one.
            const auto found = map.find(std::string_view(w.queries[static_cast<size_t>(i) & 4095].c_str()));
            sum += found != map.end() ? static_cast<uint32_t>(found->second) : 0x80000001u;
        }
        benchmark::DoNotOptimize(sum);
        done += LOOKUPS;
    }
    report(state, done);
}

void NameHash_Churn(benchmark::State& state)
{
    const Workload& w = workload();
    ui_name_hash_t* table = filled_table(w);
    int64_t done = 0;
    for (auto _ : state) {
        for (int i = 0; i < NAMES; ++i) {
            const char* name = w.names[static_cast<size_t>(i)].c_str();
            (void)_ui_name_hash_remove(table, name, i);
            (void)_ui_name_hash_insert(table, name, i);
        }
        done += 2 * NAMES;
    }
    report(state, done);
    free_table(w, table);
}

void UnorderedMap_Churn(benchmark::State& state)
{
    const Workload& w = workload();
    NameMap map = filled_map(w);
    int64_t done = 0;
    for (auto _ : state) {
        for (int i = 0; i < NAMES; ++i) {
            const char* name = w.names[static_cast<size_t>(i)].c_str();
            // Removed through a look-up by view (no key string made); the
            // map owns its keys, so the insert makes one.
            const auto found = map.find(std::string_view(name));
            if (found != map.end())
                map.erase(found);
            map.emplace(name, i);
        }
        done += 2 * NAMES;
    }
    report(state, done);
}

} // namespace

BENCHMARK(NameHash_Lookup)->Unit(benchmark::kMillisecond);
BENCHMARK(UnorderedMap_Lookup)->Unit(benchmark::kMillisecond);
BENCHMARK(NameHash_Churn)->Unit(benchmark::kMicrosecond);
BENCHMARK(UnorderedMap_Churn)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
