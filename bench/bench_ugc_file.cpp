// Flat container files against libzip: 1,000 raw chapters of 64 KB and one
// of 64 MB written to a new file and read back by name, ours as raw
// chapters behind a table of contents, libzip's as stored (uncompressed)
// entries of a zip archive. Each iteration writes the whole file, then
// opens it again and reads every chapter by its name. The scale rows write
// 100, 1,000 and 10,000 chapters of 4 KB to a new file and close it, and
// open such a file and read its chapters back by name in a shuffled order:
// a chapter should cost the same however many the file holds.
#include "coretools/files/dka.h"
#include "coretools/files/dka_io.h"
#include "coretools/ugc/ugc_chapter.h"
#include "coretools/ugc/ugc_file.h"
#include "coretools/ugc/ugc_toc.h"

#include <benchmark/benchmark.h>
#include <zip.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// One pass moves 1,000 × 65,536 + 67,108,864 = 132,644,864 bytes each way, about half of them in
// the single large chapter.
constexpr int32_t SMALL_CHAPTERS = 1000;
constexpr int32_t SMALL_BYTES = 64 * 1024;
constexpr int32_t LARGE_BYTES = 64 * 1024 * 1024;

// The chapters' contents and names, shared by both formats so that they store identical bytes. All
// small chapters use the same buffer; only their names differ.
struct Data {
    std::vector<char> small;
    std::vector<char> large;
    std::vector<std::string> names;
    Data() : small(SMALL_BYTES), large(LARGE_BYTES)
    {
        // The multiplier is odd, so the pattern runs through all 256 byte values before it
        // repeats: 7, 38, 69 and onwards.
        for (size_t i = 0; i < small.size(); i++)
            small[i] = static_cast<char>(i * 31 + 7);
        for (size_t i = 0; i < large.size(); i++)
            large[i] = static_cast<char>(i * 17 + 3);
        for (int32_t i = 0; i < SMALL_CHAPTERS; i++)
            names.push_back("Chapter" + std::to_string(i));
        // Must come last: the write loops take index 1,000 to be the large chapter.
        names.push_back("Large");
    }
};

// Built on the first call and kept until the program ends. The benchmarks call it before their
// loops, so filling the buffers is not timed.
const Data& data()
{
    static Data s_data;
    return s_data;
}

// An unset TMPDIR and an empty one are treated alike, and both lead to /tmp.
std::string temp_path(const char* name)
{
    const char* base = std::getenv("TMPDIR");
    return std::string(base && base[0] ? base : "/tmp") + "/" + name;
}

// Widens each char to one 16-bit unit without decoding, which is right for the plain ASCII names
// used here. The container calls take their names in this form.
std::u16string wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// A new container file: header, banner, an empty table of 64 lines.
void write_empty_container(const std::string& path)
{
    // The 64 and the 80 in the table's line must match the loop below, which writes 64 lines of 79
    // marks and a newline, 5,120 bytes. Change them together.
    std::string text = "#UGC:2 PART 1885 9 0 0\n#Qornex object file\n#UGC_TOC 2 64 80 17\n";
    for (int i = 0; i < 64; i++)
        text += std::string(79, '#') + "\n";
    text += "#END_OF_UGC\n";
    // Mode "wb" empties a file left by the previous pass, so each pass writes its chapters into a
    // fresh container.
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// Opens an existing container for both reading and writing; "rb+" does not create a file, so
// write_empty_container has to run first. The caller closes the result with ugc_dispose.
ugc_file* open_container(const std::string& path)
{
    ugc_file* file = ugc_file_alloc(nullptr, nullptr);
    file->file = dka_fopen_path(path.c_str(), "rb+", 0);
    (void)ugc_set_open_mode(file, UGC_FORM_EDIT);
    // The same number as in the header line that write_empty_container puts in the file.
    file->version = 1885;
    file->chapter_file = 0;
    return file;
}

// Times the full round trip, including making the empty file, opening it twice and disposing of it
// twice. The same open mode serves for writing and for reading back.
void BM_ContainerFile(benchmark::State& state)
{
    const Data& d = data();
    std::string path = temp_path("bench_ugc_file.prt");
    // Large enough for the biggest chapter and reused for each read, so no allocation for the
    // result falls into the timed loop.
    std::vector<char> back(LARGE_BYTES);
    for (auto _ : state) {
        write_empty_container(path);
        ugc_file* file = open_container(path);
        // Runs one past the small chapters on purpose: 1,001 passes, the last of which writes the
        // large one.
        for (int32_t i = 0; i <= SMALL_CHAPTERS; i++) {
            const std::vector<char>& bytes = i < SMALL_CHAPTERS ? d.small : d.large;
            std::u16string name = wide(d.names[static_cast<size_t>(i)]);
            if (ugc_write_binary_tag_low(file, name.c_str(), bytes.data(), static_cast<int32_t>(bytes.size()), 0, 0,
                                         nullptr) != 0)
                state.SkipWithError("write failed");
        }
        (void)ugc_dispose(&file, 1);
        // Comes after the first handle has been disposed of, so the chapters are looked up through
        // a newly opened file and not through the state of the writing handle.
        file = open_container(path);
        int64_t total = 0;
        for (const std::string& name : d.names) {
            std::u16string tag = wide(name);
            total += ugc_read_binary_tag_low(file, tag.c_str(), back.data(), LARGE_BYTES, 0, nullptr);
        }
        // The returned lengths are only checked as a sum, which should be 132,644,864. The
        // contents are not compared.
        if (total != static_cast<int64_t>(SMALL_CHAPTERS) * SMALL_BYTES + LARGE_BYTES)
            state.SkipWithError("short read");
        (void)ugc_dispose(&file, 1);
        benchmark::DoNotOptimize(back.data());
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_ContainerFile)->Unit(benchmark::kMillisecond);

// The zip side of BM_ContainerFile: the same bytes, names and order, with compression turned off
// so that both formats only store.
void BM_ZipStored(benchmark::State& state)
{
    const Data& d = data();
    std::string path = temp_path("bench_ugc_file.zip");
    std::vector<char> back(LARGE_BYTES);
    for (auto _ : state) {
        int error = 0;
        // ZIP_TRUNCATE discards the contents of an archive left by the previous pass, matching the
        // fresh container on the other side.
        zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        for (int32_t i = 0; i <= SMALL_CHAPTERS; i++) {
            const std::vector<char>& bytes = i < SMALL_CHAPTERS ? d.small : d.large;
            // The source refers to the bytes without copying them, and the 0 tells libzip not to
            // free them. They must stay alive until zip_close; here they belong to the shared data
            // and outlive it.
            zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
            zip_int64_t index = zip_file_add(archive, d.names[static_cast<size_t>(i)].c_str(), source, ZIP_FL_OVERWRITE);
            // The sign is tested first because a failed add returns -1, which the cast to unsigned
            // would turn into a huge index.
            if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0)
                state.SkipWithError("add failed");
        }
        // The adds above only queue the entries. The file is written here, so this call carries
        // most of the writing cost and has to be inside the timed loop.
        if (zip_close(archive) != 0)
            state.SkipWithError("close failed");
        archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
        int64_t total = 0;
        for (const std::string& name : d.names) {
            zip_file_t* entry = zip_fopen(archive, name.c_str(), 0);
            total += zip_fread(entry, back.data(), LARGE_BYTES);
            zip_fclose(entry);
        }
        if (total != static_cast<int64_t>(SMALL_CHAPTERS) * SMALL_BYTES + LARGE_BYTES)
            state.SkipWithError("short read");
        // Nothing was changed in the read-only archive, so it is released without going through a
        // write.
        zip_discard(archive);
        benchmark::DoNotOptimize(back.data());
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_ZipStored)->Unit(benchmark::kMillisecond);

constexpr int32_t SCALE_BYTES = 4096;

// The one content used for each chapter in the scale rows, so only the number of chapters varies
// between them.
std::vector<char> scale_bytes()
{
    std::vector<char> bytes(SCALE_BYTES);
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<char>(i * 13 + 5);
    return bytes;
}

// Measures writing alone: creating the container, adding the chapters and closing it. The names
// are built and widened before the loop, so string work does not grow into the result as the count
// rises.
void BM_ScaleContainer(benchmark::State& state)
{
    const auto chapters = static_cast<int32_t>(state.range(0));
    const std::vector<char> bytes = scale_bytes();
    std::vector<std::u16string> names;
    for (int32_t i = 0; i < chapters; i++)
        names.push_back(wide("Chapter" + std::to_string(i)));
    std::string path = temp_path("bench_ugc_scale.prt");
    for (auto _ : state) {
        write_empty_container(path);
        ugc_file* file = open_container(path);
        for (const std::u16string& name : names) {
            if (ugc_write_binary_tag_low(file, name.c_str(), bytes.data(), SCALE_BYTES, 0, 0, nullptr) != 0)
                state.SkipWithError("write failed");
        }
        (void)ugc_dispose(&file, 1);
    }
    // Counts chapters as items, so the reported rate is chapters per second. If the cost per
    // chapter is constant, the rate stays level from 100 to 10,000.
    state.SetItemsProcessed(state.iterations() * chapters);
    std::remove(path.c_str());
}
// Rates are based on wall-clock time, since time spent waiting for the file system would not
// appear in the CPU time.
BENCHMARK(BM_ScaleContainer)->Arg(100)->Arg(1000)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

// The zip side of BM_ScaleContainer, with the same names and contents. zip_close is inside the
// loop because that is where the entries reach the file.
void BM_ScaleZipStored(benchmark::State& state)
{
    const auto chapters = static_cast<int32_t>(state.range(0));
    const std::vector<char> bytes = scale_bytes();
    std::vector<std::string> names;
    for (int32_t i = 0; i < chapters; i++)
        names.push_back("Chapter" + std::to_string(i));
    std::string path = temp_path("bench_ugc_scale.zip");
    for (auto _ : state) {
        int error = 0;
        zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        for (const std::string& name : names) {
            // All sources of a pass share this one buffer, which has to outlive zip_close; it is
            // declared outside the loop and does.
            zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
            zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
            if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0)
                state.SkipWithError("add failed");
        }
        if (zip_close(archive) != 0)
            state.SkipWithError("close failed");
    }
    state.SetItemsProcessed(state.iterations() * chapters);
    std::remove(path.c_str());
}
BENCHMARK(BM_ScaleZipStored)->Arg(100)->Arg(1000)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

// The scale's chapter names in a shuffled order, the same every run.
std::vector<std::string> shuffled_names(int32_t chapters)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < chapters; i++)
        names.push_back("Chapter" + std::to_string(i));
    // A fixed seed gives both read benchmarks the same order for the same count, so neither gets
    // an easier sequence of lookups.
    std::shuffle(names.begin(), names.end(), std::mt19937(1234));
    return names;
}

// Writes the container once, untimed, then times opening it, reading each chapter by name and
// closing it. Opening is part of each pass, so any work done then on the table of contents is
// spread over the chapters read.
void BM_ScaleReadContainer(benchmark::State& state)
{
    const auto chapters = static_cast<int32_t>(state.range(0));
    const std::vector<char> bytes = scale_bytes();
    std::vector<std::u16string> names;
    for (const std::string& name : shuffled_names(chapters))
        names.push_back(wide(name));
    std::string path = temp_path("bench_ugc_scale_read.prt");
    write_empty_container(path);
    ugc_file* file = open_container(path);
    // Written in counting order but read through the shuffled names, so a lookup can't profit from
    // the next chapter being the next one in the file.
    for (int32_t i = 0; i < chapters; i++) {
        const std::u16string name = wide("Chapter" + std::to_string(i));
        if (ugc_write_binary_tag_low(file, name.c_str(), bytes.data(), SCALE_BYTES, 0, 0, nullptr) != 0)
            state.SkipWithError("write failed");
    }
    (void)ugc_dispose(&file, 1);
    std::vector<char> back(SCALE_BYTES);
    for (auto _ : state) {
        file = open_container(path);
        int64_t total = 0;
        for (const std::u16string& name : names)
            total += ugc_read_binary_tag_low(file, name.c_str(), back.data(), SCALE_BYTES, 0, nullptr);
        // 4,096 bytes for each chapter: 409,600 for 100 of them and 40,960,000 for 10,000. A
        // failed or short read is expected to break the sum.
        if (total != static_cast<int64_t>(chapters) * SCALE_BYTES)
            state.SkipWithError("short read");
        (void)ugc_dispose(&file, 1);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetItemsProcessed(state.iterations() * chapters);
    std::remove(path.c_str());
}
BENCHMARK(BM_ScaleReadContainer)->Arg(100)->Arg(1000)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

// The zip side of BM_ScaleReadContainer: the archive is built once before the loop, and each pass
// opens it, reads the entries in shuffled order and drops it.
void BM_ScaleReadZipStored(benchmark::State& state)
{
    const auto chapters = static_cast<int32_t>(state.range(0));
    const std::vector<char> bytes = scale_bytes();
    const std::vector<std::string> names = shuffled_names(chapters);
    std::string path = temp_path("bench_ugc_scale_read.zip");
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (int32_t i = 0; i < chapters; i++) {
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        const std::string name = "Chapter" + std::to_string(i);
        zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
        if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0)
            state.SkipWithError("add failed");
    }
    if (zip_close(archive) != 0)
        state.SkipWithError("close failed");
    std::vector<char> back(SCALE_BYTES);
    for (auto _ : state) {
        archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
        int64_t total = 0;
        for (const std::string& name : names) {
            zip_file_t* entry = zip_fopen(archive, name.c_str(), 0);
            // A name that isn't found ends the reading early. The total is then short, so the
            // check below reports it, and the archive is still released.
            if (entry == nullptr)
                break;
            total += zip_fread(entry, back.data(), SCALE_BYTES);
            zip_fclose(entry);
        }
        if (total != static_cast<int64_t>(chapters) * SCALE_BYTES)
            state.SkipWithError("short read");
        zip_discard(archive);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetItemsProcessed(state.iterations() * chapters);
    std::remove(path.c_str());
}
BENCHMARK(BM_ScaleReadZipStored)->Arg(100)->Arg(1000)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
