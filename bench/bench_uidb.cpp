// The UI database against a tree of std::unordered_map nodes (libstdc++) of
// the same shape: path lookups in trees of about 1e5 keys with fan-out 10,
// 100, 1000 and 10000, and Int32 value reads and writes by handle and by
// name on a plain key and on a classed key (30 values each). The map tree
// reaches a value by name through its node's map of values, or by a handle
// it checks before use (a slot index and generation); it has no keyclasses,
// which its rows' labels say. Each benchmark reports
// ops_per_s; the paired path lookup times both stores in one row.
#include "ui/database/db_handle.h"
#include "ui/database/db_key.h"
#include "ui/database/db_keyclass.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int VALUES = 30;
constexpr int LOOKUPS = 1024;

struct MapNode {
    std::unordered_map<std::string, std::unique_ptr<MapNode>> children;
    std::unordered_map<int32_t, int32_t> values;
};

MapNode* map_find(MapNode* root, const std::string& path)
{
    MapNode* node = root;
    size_t at = 0;
    while (at < path.size()) {
        if (path[at] == '/') {
            ++at;
            continue;
        }
        const size_t end = path.find('/', at);
        const size_t length = (end == std::string::npos ? path.size() : end) - at;
        auto it = node->children.find(path.substr(at, length));
        if (it == node->children.end())
            return nullptr;
        node = it->second.get();
        at += length;
    }
    return node;
}

// A tree of about 1e5 keys under /UI, the same shape in both stores: fan-out
// 10 five levels deep, fan-out 100 under 10 keys three levels deep, 1000
// under 100 keys, or 10000 under 10 keys.
struct Trees {
    MapNode map_root;
    std::vector<std::string> leaf_paths;

    explicit Trees(int fan_out)
    {
        db_init(29);
        const db_handle ui = db_add_subkey(0, "UI", DB_KEYCLASS_PLAIN);
        auto& map_ui = map_root.children["UI"];
        map_ui = std::make_unique<MapNode>();
        const int depth = fan_out == 10 ? 5 : fan_out == 100 ? 3 : 2;
        build(ui, map_ui.get(), "/UI", fan_out == 1000 ? 100 : 10, fan_out, depth);
        std::shuffle(leaf_paths.begin(), leaf_paths.end(), std::mt19937(42));
        leaf_paths.resize(LOOKUPS);
    }
    ~Trees() { db_close(); }

    void build(db_handle key, MapNode* node, const std::string& path, int first_fan_out, int fan_out, int levels)
    {
        for (int i = 0; i < first_fan_out; ++i) {
            const std::string name = "key" + std::to_string(i);
            const db_handle child = db_add_subkey(key, name.c_str(), DB_KEYCLASS_PLAIN);
            auto& map_child = node->children[name];
            map_child = std::make_unique<MapNode>();
            if (levels > 1)
                build(child, map_child.get(), path + "/" + name, fan_out, fan_out, levels - 1);
            else
                leaf_paths.push_back(path + "/" + name);
        }
    }
};

void set_rate(benchmark::State& state, int64_t per_iteration)
{
    state.counters["ops_per_s"] =
        benchmark::Counter(static_cast<double>(per_iteration), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PathLookup_Db(benchmark::State& state)
{
    Trees trees(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (const std::string& path : trees.leaf_paths)
            benchmark::DoNotOptimize(db_key_by_name(path.c_str()));
    }
    set_rate(state, LOOKUPS);
}
BENCHMARK(BM_PathLookup_Db)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

void BM_PathLookup_MapTree(benchmark::State& state)
{
    Trees trees(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (const std::string& path : trees.leaf_paths)
            benchmark::DoNotOptimize(map_find(&trees.map_root, path));
    }
    set_rate(state, LOOKUPS);
}
BENCHMARK(BM_PathLookup_MapTree)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

// Both stores look the same paths up in one row, over trees built once, a
// pass of each in turn (the first side swapped every iteration), so that a
// change of the machine's load between rows and the placement of trees
// built for separate rows stay out of their ratio. Each side's rate is
// taken from its median pass, which a preempted pass does not move:
// ops_per_s is ours, map_ops_per_s the map tree's.
void BM_PathLookupPaired(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Trees trees(static_cast<int>(state.range(0)));
    std::vector<double> ours;
    std::vector<double> theirs;
    auto pass_of_ours = [&] {
        const Clock::time_point start = Clock::now();
        for (const std::string& path : trees.leaf_paths)
            benchmark::DoNotOptimize(db_key_by_name(path.c_str()));
        ours.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    };
    auto pass_of_theirs = [&] {
        const Clock::time_point start = Clock::now();
        for (const std::string& path : trees.leaf_paths)
            benchmark::DoNotOptimize(map_find(&trees.map_root, path));
        theirs.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    };
    // A first pass of each, not counted, lets the database build the
    // indexes it makes at its first search among many children, as the map
    // tree's tables were built with the tree.
    pass_of_ours();
    pass_of_theirs();
    ours.clear();
    theirs.clear();
    bool ours_first = true;
    for (auto _ : state) {
        if (ours_first) {
            pass_of_ours();
            pass_of_theirs();
        } else {
            pass_of_theirs();
            pass_of_ours();
        }
        ours_first = !ours_first;
    }
    auto median = [](std::vector<double>& passes) {
        std::nth_element(passes.begin(), passes.begin() + passes.size() / 2, passes.end());
        return passes[passes.size() / 2];
    };
    if (ours.empty())
        return;
    const double our_pass = median(ours);
    const double their_pass = median(theirs);
    state.counters["ops_per_s"] = LOOKUPS / our_pass;
    state.counters["map_ops_per_s"] = LOOKUPS / their_pass;
    state.counters["time_ratio"] = our_pass / their_pass;
}
BENCHMARK(BM_PathLookupPaired)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

// A plain key with values 0 to 29, and a classed key of the keyclass made
// from it; the names read in a fixed shuffled order.
struct ValueKeys {
    db_handle plain = 0;
    db_handle classed = 0;
    std::vector<int32_t> names;
    std::vector<db_handle> plain_handles;
    std::vector<db_handle> classed_handles;
    MapNode map_node;

    ValueKeys()
    {
        db_init(29);
        const db_handle ui = db_add_subkey(0, "UI", DB_KEYCLASS_PLAIN);
        plain = db_add_subkey(ui, "plain", DB_KEYCLASS_PLAIN);
        const db_handle model = db_add_subkey(ui, "model", DB_KEYCLASS_PLAIN);
        for (int32_t name = 0; name < VALUES; ++name) {
            (void)db_add_value(plain, static_cast<uint32_t>(name), DB_TYPE_INT32, db_int_data(name), 0);
            (void)db_add_value(model, static_cast<uint32_t>(name), DB_TYPE_INT32, db_int_data(name), 0);
            map_node.values[name] = name;
            names.push_back(name);
        }
        uint16_t id = 0;
        db_add_keyclass(model, &id);
        classed = db_add_subkey(ui, "classed", id);
        std::shuffle(names.begin(), names.end(), std::mt19937(7));
        for (int32_t name : names) {
            plain_handles.push_back(db_value_by_name(plain, name));
            classed_handles.push_back(db_value_by_name(classed, name));
        }
    }
    ~ValueKeys() { db_close(); }
};

enum Access : int64_t { kPlainByHandle, kPlainByName, kClassedByHandle, kClassedByName };

void BM_ValueRead_Db(benchmark::State& state)
{
    ValueKeys keys;
    const auto access = static_cast<Access>(state.range(0));
    const db_handle key = access == kPlainByName ? keys.plain : keys.classed;
    const std::vector<db_handle>& handles = access == kPlainByHandle ? keys.plain_handles : keys.classed_handles;
    int value = 0;
    for (auto _ : state) {
        if (access == kPlainByHandle || access == kClassedByHandle) {
            for (db_handle handle : handles)
                benchmark::DoNotOptimize(db_inquire_value(handle, &value, 0));
        } else {
            for (int32_t name : keys.names)
                benchmark::DoNotOptimize(db_inquire_value_by_name(key, name, &value, 0));
        }
    }
    set_rate(state, VALUES);
}
BENCHMARK(BM_ValueRead_Db)->Arg(kPlainByHandle)->Arg(kPlainByName)->Arg(kClassedByHandle)->Arg(kClassedByName);

void BM_ValueWrite_Db(benchmark::State& state)
{
    ValueKeys keys;
    const auto access = static_cast<Access>(state.range(0));
    const db_handle key = access == kPlainByName ? keys.plain : keys.classed;
    const std::vector<db_handle>& handles = access == kPlainByHandle ? keys.plain_handles : keys.classed_handles;
    intptr_t counter = 0;
    for (auto _ : state) {
        ++counter;
        if (access == kPlainByHandle || access == kClassedByHandle) {
            for (db_handle handle : handles)
                benchmark::DoNotOptimize(db_modify_value(handle, db_int_data(counter), 0));
        } else {
            for (int32_t name : keys.names)
                benchmark::DoNotOptimize(db_modify_value_by_name(key, name, db_int_data(counter), 0));
        }
    }
    set_rate(state, VALUES);
}
BENCHMARK(BM_ValueWrite_Db)->Arg(kPlainByHandle)->Arg(kPlainByName)->Arg(kClassedByHandle)->Arg(kClassedByName);

// The map tree's handles: an index into a table of value slots with the
// slot's generation in the high bits, checked on every use (index in range,
// slot in use, generation matching) as the database checks its handles, so
// that a stale or forged handle is refused instead of read through.
struct MapHandles {
    struct Slot {
        int32_t* value = nullptr;
        uint32_t generation = 0;
    };
    std::vector<Slot> slots;
    std::vector<uint32_t> handles; // in the order the names are read

    explicit MapHandles(ValueKeys& keys)
    {
        for (int32_t name : keys.names) {
            const uint32_t index = static_cast<uint32_t>(slots.size());
            const uint32_t generation = index * 7 % 255 + 1;
            slots.push_back({&keys.map_node.values[name], generation});
            handles.push_back(generation << 24 | index);
        }
    }
    [[gnu::always_inline]] int32_t* resolve(uint32_t handle) const
    {
        const uint32_t index = handle & 0xFFFFFF;
        if (index >= slots.size())
            return nullptr;
        const Slot& slot = slots[index];
        return slot.value != nullptr && slot.generation == handle >> 24 ? slot.value : nullptr;
    }
};

void BM_ValueRead_MapTree(benchmark::State& state)
{
    ValueKeys keys;
    MapNode* node = &keys.map_node;
    benchmark::DoNotOptimize(node);
    const MapHandles table(keys);
    const bool by_handle = state.range(0) == kPlainByHandle;
    for (auto _ : state) {
        if (by_handle) {
            for (uint32_t handle : table.handles) {
                const int32_t* pointer = table.resolve(handle);
                int value = pointer != nullptr ? *pointer : 0;
                benchmark::DoNotOptimize(value);
            }
        } else {
            for (int32_t name : keys.names) {
                auto it = node->values.find(name);
                int value = it != node->values.end() ? it->second : 0;
                benchmark::DoNotOptimize(value);
            }
        }
    }
    state.SetLabel(by_handle ? "checked handle, no keyclasses" : "by name, no keyclasses");
    set_rate(state, VALUES);
}
BENCHMARK(BM_ValueRead_MapTree)->Arg(kPlainByHandle)->Arg(kPlainByName);

void BM_ValueWrite_MapTree(benchmark::State& state)
{
    ValueKeys keys;
    MapNode* node = &keys.map_node;
    benchmark::DoNotOptimize(node);
    const MapHandles table(keys);
    const bool by_handle = state.range(0) == kPlainByHandle;
    int32_t counter = 0;
    for (auto _ : state) {
        ++counter;
        if (by_handle) {
            for (uint32_t handle : table.handles) {
                if (int32_t* pointer = table.resolve(handle))
                    *pointer = counter;
            }
        } else {
            for (int32_t name : keys.names) {
                auto it = node->values.find(name);
                if (it != node->values.end())
                    it->second = counter;
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetLabel(by_handle ? "checked handle, no keyclasses" : "by name, no keyclasses");
    set_rate(state, VALUES);
}
BENCHMARK(BM_ValueWrite_MapTree)->Arg(kPlainByHandle)->Arg(kPlainByName);

} // namespace

BENCHMARK_MAIN();
