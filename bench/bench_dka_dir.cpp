// Folder listings and name patterns: dka_scandir_filtered of a 10,000-entry
// folder with the listing read afresh (cold) and borrowed from the
// directory cache (cached), against std::filesystem's directory iterator
// with the same work (each entry's own status read, as the layer's search
// reads it, then the files that match kept); readdir with glibc's fnmatch,
// which reads names only, as a row of its own; qor_glob_match against
// fnmatch on plain and many-star patterns.
#include "coretools/files/dka.h"
#include "coretools/files/dka_dir.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/paths/qor_glob.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fnmatch.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Keep this a multiple of four: the extensions are dealt out by i % 4, and check_count expects
// exactly a quarter of the entries to match.
constexpr int ENTRY_COUNT = 10000;
// Only the first one fits the patterns "*.txt" and "entry_*.t?t" used below.
const char* const EXTENSIONS[] = {".txt", ".prt", ".dat", ".asm"};

// The folder of the benchmark, made once per process.
const std::string& folder()
{
    // The initialiser runs on the first call, and later calls return the same path.
    static const std::string path = [] {
        // The template must be a writable string, as mkdtemp replaces the six X characters in
        // place.
        std::string made = "/tmp/zv_bench_dir_XXXXXX";
        if (mkdtemp(made.data()) == nullptr)
            std::abort();
        for (int i = 0; i < ENTRY_COUNT; ++i) {
            // Gives entry_0.txt, entry_1.prt, entry_2.dat, entry_3.asm, then entry_4.txt and so
            // on.
            const std::string name = made + "/entry_" + std::to_string(i) + EXTENSIONS[i % 4];
            if (FILE* file = std::fopen(name.c_str(), "w"))
                std::fclose(file);
        }
        std::atexit([] { std::filesystem::remove_all(folder()); });
        return made;
    }();
    return path;
}

// One object shared by both scandir benchmarks and kept for the life of the process, so callers
// must not free it.
dka* folder_object()
{
    static dka* object = [] {
        dka* made = dka_new_dir_from_path(folder().c_str());
        dka_set_keep_case(made, 1);
        return made;
    }();
    return object;
}

// Returns the text that the cold benchmark uses as its key into the directory cache. The buffer
// starts zeroed, and the returned string ends at the first zero character.
std::u16string location()
{
    char16_t text[DKA_NAME_MAX] = {};
    dka_get_location_string(folder_object(), text, nullptr);
    return text;
}

// Of 10000 entries 2500 end in ".txt". Any other count marks the run as failed, so that a listing
// that lost entries is not reported as a fast one.
void check_count(benchmark::State& state, int32_t count)
{
    if (count != ENTRY_COUNT / 4)
        state.SkipWithError("wrong number of entries");
}

void BM_ScandirFilteredCold(benchmark::State& state)
{
    dka* directory = folder_object();
    const std::u16string key = location();
    for (auto _ : state) {
        // Dropped in each iteration, since the listing that follows could otherwise be answered
        // from the cache. The drop itself is part of the measured time.
        dka_dir_cache_nuke(key.c_str());
        int32_t count = 0;
        dka** entries = nullptr;
        dka_scandir_filtered(directory, DKA_LIST_FILES, u"*.txt", &count, &entries, 0);
        benchmark::DoNotOptimize(entries);
        check_count(state, count);
    }
    // Counts the entries looked at, 10000 an iteration, and not the 2500 kept; the other folder
    // benchmarks do the same, so their rates compare.
    state.SetItemsProcessed(state.iterations() * ENTRY_COUNT);
}
BENCHMARK(BM_ScandirFilteredCold)->Unit(benchmark::kMillisecond);

void BM_ScandirFilteredCached(benchmark::State& state)
{
    dka* directory = folder_object();
    // The order matters here: the folder is made eligible first, then one untimed listing runs,
    // and only repeated listings are measured.
    dka_dir_cache_add_eligible_str(folder().c_str());
    int32_t count = 0;
    dka** entries = nullptr;
    dka_scandir_filtered(directory, DKA_LIST_FILES, u"*.txt", &count, &entries, 0); // fills the cache
    for (auto _ : state) {
        dka_scandir_filtered(directory, DKA_LIST_FILES, u"*.txt", &count, &entries, 0);
        benchmark::DoNotOptimize(entries);
        check_count(state, count);
    }
    state.SetItemsProcessed(state.iterations() * ENTRY_COUNT);
}
BENCHMARK(BM_ScandirFilteredCached)->Unit(benchmark::kMillisecond);

// Names only, no entry's status read: not the listing's work.
void BM_ReaddirNamesOnly(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<std::string> names;
        DIR* listing = opendir(folder().c_str());
        // The type comes from the directory entry itself, which spares a status call. Names are
        // copied into the vector because the entry's storage may be reused by the next readdir.
        while (struct dirent* entry = readdir(listing))
            if (entry->d_type != DT_DIR && fnmatch("*.txt", entry->d_name, FNM_PERIOD) == 0)
                names.emplace_back(entry->d_name);
        closedir(listing);
        benchmark::DoNotOptimize(names.data());
        check_count(state, static_cast<int32_t>(names.size()));
    }
    state.SetItemsProcessed(state.iterations() * ENTRY_COUNT);
}
BENCHMARK(BM_ReaddirNamesOnly)->Unit(benchmark::kMillisecond);

void BM_StdFilesystemStat(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<std::filesystem::path> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder())) {
            // With lstat a symbolic link is judged as itself and not by its target. An entry whose
            // status cannot be read is left out.
            struct stat status;
            if (lstat(entry.path().c_str(), &status) != 0)
                continue;
            if (!S_ISDIR(status.st_mode) && fnmatch("*.txt", entry.path().filename().c_str(), FNM_PERIOD) == 0)
                names.push_back(entry.path());
        }
        benchmark::DoNotOptimize(names.data());
        check_count(state, static_cast<int32_t>(names.size()));
    }
    state.SetItemsProcessed(state.iterations() * ENTRY_COUNT);
}
BENCHMARK(BM_StdFilesystemStat)->Unit(benchmark::kMillisecond);

// The same names as the files in the folder, built in memory so that the matching benchmarks do
// not touch the disk.
const std::vector<std::string>& sample_names()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (int i = 0; i < ENTRY_COUNT; ++i)
            out.push_back("entry_" + std::to_string(i) + EXTENSIONS[i % 4]);
        return out;
    }();
    return names;
}

void BM_GlobPlain(benchmark::State& state)
{
    const auto& names = sample_names();
    for (auto _ : state) {
        // The sum is handed to DoNotOptimize after the loop so that the matches are not removed as
        // unused. For "entry_12.prt" the pattern fails at the extension; for "entry_0.txt" the
        // star takes "0" and the question mark "x".
        int matched = 0;
        for (const std::string& name : names)
            matched += qor_glob_match("entry_*.t?t", name.c_str(), 1);
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(state.iterations() * ENTRY_COUNT);
}
BENCHMARK(BM_GlobPlain);

void BM_FnmatchPlain(benchmark::State& state)
{
    const auto& names = sample_names();
    // Here a match is reported as 0, hence the comparison that turns it into 1 for the sum.
    for (auto _ : state) {
        int matched = 0;
        for (const std::string& name : names)
            matched += fnmatch("entry_*.t?t", name.c_str(), FNM_PERIOD) == 0 ? 1 : 0;
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(state.iterations() * ENTRY_COUNT);
}
BENCHMARK(BM_FnmatchPlain);

// A pattern of many stars that never matches forces every split to be tried.
const std::string many_star_pattern = "*a*a*a*a*a*a*a*a*a*a*b";
// Holds nothing but 'a', so the closing 'b' of the pattern is never found, however the stars
// divide the text.
const std::string many_star_text(40, 'a');

// One iteration is one match attempt, so the reported time is that of a single call.
void BM_GlobManyStar(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(qor_glob_match(many_star_pattern.c_str(), many_star_text.c_str(), 0));
}
BENCHMARK(BM_GlobManyStar);

// Passes no flags, unlike the plain case; FNM_PERIOD would change nothing, as the text has no
// leading dot.
void BM_FnmatchManyStar(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(fnmatch(many_star_pattern.c_str(), many_star_text.c_str(), 0));
}
BENCHMARK(BM_FnmatchManyStar);

} // namespace

BENCHMARK_MAIN();
