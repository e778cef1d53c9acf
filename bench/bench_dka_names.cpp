// Parsing and composing file names: the file object's wide parse and full
// name against std::filesystem::path splitting the same names into parent,
// stem and extension. 100,000 varied names per iteration, one pooled object.
#include "coretools/files/dka_name.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The benchmarks multiply their iterations by this count for the items processed, so it has to
// stay the length of both name lists.
constexpr int NAME_COUNT = 100000;

const std::vector<std::u16string>& wide_names()
{
    // Built on the first call and kept. Each benchmark fetches its list before its timed loop, so
    // building the names is never part of a measurement.
    static const std::vector<std::u16string> names = [] {
        std::vector<std::u16string> out;
        out.reserve(NAME_COUNT);
        for (int i = 0; i < NAME_COUNT; ++i) {
            const std::string n = std::to_string(i);
            std::string text;
            // Five shapes in equal shares, 20,000 names each: i = 0 gives
            // "/home/user0/projects/model/part0.prt.3", i = 3 gives
            // "/srv/data/archive/drawing-3.drw|A.1", and i = 4 a name without an extension.
            switch (i % 5) {
            case 0: text = "/home/user" + n + "/projects/model/part" + n + ".prt.3"; break;
            case 1: text = "/tmp/build/out/assembly_" + n + ".asm"; break;
            case 2: text = "docs/sub" + n + "/notes" + n + ".txt"; break;
            case 3: text = "/srv/data/archive/drawing-" + n + ".drw|A.1"; break;
            default: text = "/var/cache/item" + n; break;
            }
            // Widens char by char, which is right only while the names are plain ASCII: a byte of
            // a multi-byte character would become a code unit of its own.
            out.emplace_back(text.begin(), text.end());
        }
        return out;
    }();
    return names;
}

const std::vector<std::string>& narrow_names()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        // Narrowing the wide list, rather than composing the names again, keeps both sides on the
        // same names in the same order.
        for (const std::u16string& name : wide_names())
            out.emplace_back(name.begin(), name.end());
        return out;
    }();
    return names;
}

void BM_DkaParseAndCompose(benchmark::State& state)
{
    const auto& names = wide_names();
    dka* object = nullptr;
    dka_alloc_qor_file(&object);
    char16_t full[DKA_NAME_MAX];
    for (auto _ : state) {
        for (const std::u16string& name : names) {
            int32_t result = dka_w_parse_to_qor_file(object, name.c_str());
            // Both results are merged into one value for DoNotOptimize, so neither call's result
            // counts as unused.
            result |= dka_get_full_name(object, full);
            benchmark::DoNotOptimize(result);
            benchmark::DoNotOptimize(full[0]);
        }
    }
    dka_free_qor_file(&object);
    state.SetItemsProcessed(state.iterations() * NAME_COUNT);
    state.SetLabel("asks the file system whether each host path is a folder");
}
BENCHMARK(BM_DkaParseAndCompose)->Unit(benchmark::kMillisecond);

// The same without the folder question (which asks the file system about
// every host path): what parsing and composing cost on their own.
void BM_DkaParseFileAndCompose(benchmark::State& state)
{
    const auto& names = wide_names();
    dka* object = nullptr;
    dka_alloc_qor_file(&object);
    char16_t full[DKA_NAME_MAX];
    for (auto _ : state) {
        for (const std::u16string& name : names) {
            // DKA_FOLDER_FILE is the one difference from the loop above, so the gap between the
            // two rows is what the folder question costs.
            int32_t result = dka_w_parse_to_qor_file_private(object, nullptr, name.c_str(), DKA_FOLDER_FILE);
            result |= dka_get_full_name(object, full);
            benchmark::DoNotOptimize(result);
            benchmark::DoNotOptimize(full[0]);
        }
    }
    dka_free_qor_file(&object);
    state.SetItemsProcessed(state.iterations() * NAME_COUNT);
    state.SetLabel("no file-system query, as the peer");
}
BENCHMARK(BM_DkaParseFileAndCompose)->Unit(benchmark::kMillisecond);

void BM_StdFilesystemPathSplit(benchmark::State& state)
{
    const auto& names = narrow_names();
    for (auto _ : state) {
        for (const std::string& name : names) {
            // Each split starts from a freshly built path, so its construction is timed too.
            // "part0.prt.3" splits into the stem "part0.prt" and the extension ".3".
            std::filesystem::path path(name);
            auto parent = path.parent_path();
            auto stem = path.stem();
            auto extension = path.extension();
            benchmark::DoNotOptimize(parent);
            benchmark::DoNotOptimize(stem);
            benchmark::DoNotOptimize(extension);
            // Copies the text the path already holds; it is not joined again from the three parts.
            std::string text = path.string();
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * NAME_COUNT);
    state.SetLabel("no file-system query");
}
BENCHMARK(BM_StdFilesystemPathSplit)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
