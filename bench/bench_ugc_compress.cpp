// Compress-format (.Z) streams of 64 MB: the container files' own codec
// against libarchive's compress filter, compressing and expanding text,
// model-like binary records and random bytes. Bytes processed are the
// plain bytes in both directions. The codec compresses in the container
// files' 0x20000-byte steps and expands in 0x20000-byte input chunks, as
// the chapter layer drives it; libarchive is given the whole buffer. Both
// expansions keep the whole plain output in a buffer of their own.
#include "coretools/ugc/ugc_compress.h"

#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// 67,108,864 bytes, which is exactly 512 steps of STEP, so the plain input has no short last step.
// The compressed streams usually do.
constexpr size_t SIZE = 64u << 20;
constexpr int32_t STEP = 0x20000;

// The values serve as benchmark arguments and as indexes into the cache in input(), so they must
// stay 0 to 2, in step with the DenseRange calls at the end.
enum Kind { kText, kBinary, kRandom };

// Builds the same bytes on each run, since the generator has a fixed seed. The loops stop at the
// first piece that reaches SIZE and may overshoot it; the resize at the end cuts the excess.
std::string make_input(Kind kind)
{
    std::mt19937 generator(1987);
    std::string data;
    data.reserve(SIZE);
    if (kind == kText) {
        static const char* const words[] = {"chapter", "table", "of", "contents", "version", "model", "0.25",
                                            "1062", "the", "block", "FeatRefData", "#END_OF_UGC", "x", "y", "z"};
        while (data.size() < SIZE) {
            data += words[generator() % (sizeof words / sizeof words[0])];
            // Roughly one word in eleven is followed by a newline, the others by a space.
            data += generator() % 11 == 0 ? '\n' : ' ';
        }
    } else if (kind == kBinary) {
        for (uint32_t record = 0; data.size() < SIZE; ++record) {
            // Each record is 20 bytes, 8 of header and 12 of coordinates, with a running number, a
            // value that repeats every 1,000 records and a constant. 20 does not divide SIZE:
            // 3,355,443 whole records give 67,108,860 bytes, and the next one is cut to its first
            // 4.
            const float point[3] = {float(record % 1000) * 0.5f, float(generator() % 64), 1.0f};
            const uint32_t header[2] = {record, 0x10000u | (record % 7)};
            data.append(reinterpret_cast<const char*>(header), sizeof header);
            data.append(reinterpret_cast<const char*>(point), sizeof point);
        }
    } else {
        // Keeps only the low byte of each 32-bit number drawn.
        while (data.size() < SIZE)
            data += static_cast<char>(generator());
    }
    data.resize(SIZE);
    return data;
}

// Makes each input on first use and keeps it for the rest of the run, so all four benchmarks work
// on the same bytes. They call it before their timed loops, which keeps the generation out of the
// results. An empty string marks an input not yet made.
const std::string& input(Kind kind)
{
    static std::string inputs[3];
    if (inputs[kind].empty())
        inputs[kind] = make_input(kind);
    return inputs[kind];
}

// Feeds the data through the codec step by step as one continuous stream: the state pointer starts
// null and is handed to each call, and the cursor marks where the next output goes.
std::string our_compress(const std::string& data)
{
    // The chunk calls are given no output size, so the buffer has to hold the bound for the whole
    // input from the start. It is cut to the real length at the end.
    std::string out(static_cast<size_t>(lzw_compress_bound(int64_t(data.size()))), '\0');
    auto* cursor = reinterpret_cast<unsigned char*>(out.data());
    LzwCompressState* state = nullptr;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    for (size_t at = 0; at < data.size(); at += STEP) {
        const auto n = static_cast<int32_t>(std::min<size_t>(STEP, data.size() - at));
        lzw_compress_chunk(&cursor, bytes + at, &state, n, 0);
    }
    // Also takes the cursor, so the length can be worked out only after this call.
    lzw_compress_finish(&cursor, &state);
    out.resize(static_cast<size_t>(cursor - reinterpret_cast<unsigned char*>(out.data())));
    return out;
}

// Expands a stream into a buffer that the codec grows through the two callbacks. The caller passes
// a null pointer in and releases the result with lzw_output_free. The return value is the plain
// size, summed over the chunks and the finish.
size_t our_expand(const std::string& stream, unsigned char** buffer)
{
    std::vector<unsigned char*> table(LZW_CODE_TABLE_ENTRIES);
    unsigned char* store = nullptr;
    LzwDecodeState* state = nullptr;
    size_t total = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(stream.data());
    for (size_t at = 0; at < stream.size(); at += STEP) {
        const auto n = static_cast<int64_t>(std::min<size_t>(STEP, stream.size() - at));
        const int64_t got = uncompress_buffer(bytes + at, n, buffer, &state, table.data(), &store,
                                              lzw_output_capacity, lzw_output_grow, nullptr, nullptr);
        // A zero or negative result adds nothing, so a failed chunk shows up as a wrong total in
        // the caller's comparison.
        total += got > 0 ? size_t(got) : 0;
    }
    total += size_t(uncompress_buffer_finish(buffer, &state, table.data(), &store, lzw_output_capacity,
                                             lzw_output_grow, nullptr));
    return total;
}

// Writes the data as a single raw entry. The filter and format must be chosen before the archive
// is opened, and a header must be written before the data.
std::string archive_compress(const std::string& data)
{
    std::string out(static_cast<size_t>(lzw_compress_bound(int64_t(data.size()))), '\0');
    size_t used = 0;
    archive* writer = archive_write_new();
    archive_write_add_filter_compress(writer);
    // The raw format adds no archive structure of its own, so the output is just the compressed
    // stream, comparable with what our_compress returns.
    archive_write_set_format_raw(writer);
    // Keeps the last block from being padded to the full block size, which would inflate the used
    // count and spoil the ratio.
    archive_write_set_bytes_in_last_block(writer, 1);
    archive_write_open_memory(writer, out.data(), out.size(), &used);
    // The raw format accepts only a regular file as its entry, hence the file type; the path name
    // does not end up in the output.
    archive_entry* entry = archive_entry_new();
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_pathname(entry, "data");
    archive_write_header(writer, entry);
    archive_write_data(writer, data.data(), data.size());
    archive_entry_free(entry);
    // Closing flushes what the filter still holds, so used is final only after this and the resize
    // must come later.
    archive_write_close(writer);
    archive_write_free(writer);
    out.resize(used);
    return out;
}

// The whole plain output in one buffer of the call's own (freed by the
// caller), grown as it fills, as the codec's expansion keeps it.
size_t archive_expand(const std::string& stream, char** out)
{
    constexpr size_t PIECE = 1 << 20;
    archive* reader = archive_read_new();
    archive_read_support_filter_compress(reader);
    archive_read_support_format_raw(reader);
    archive_read_open_memory(reader, stream.data(), stream.size());
    archive_entry* entry = nullptr;
    size_t total = 0;
    size_t capacity = 0;
    *out = nullptr;
    if (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
        la_ssize_t got;
        do {
            // Makes sure a full piece fits before each read, at least doubling the buffer: 1 MB, 2
            // MB, 4 MB and so on. With 64 MB already read, one more growth to 128 MB makes room
            // for the read that reports the end.
            if (capacity < total + PIECE) {
                capacity = std::max(capacity * 2, total + PIECE);
                // Held in a separate pointer because a failed realloc leaves the old block
                // allocated; *out still points to it and the caller can free it.
                char* grown = static_cast<char*>(std::realloc(*out, capacity));
                if (grown == nullptr)
                    break;
                *out = grown;
            }
            // Zero means the end of the data and a negative value an error. Both end the loop
            // without changing the total, so an error is seen as a short size.
            got = archive_read_data(reader, *out + total, PIECE);
            total += got > 0 ? size_t(got) : 0;
        } while (got > 0);
    }
    archive_read_free(reader);
    return total;
}

void BM_Compress_Ours(benchmark::State& state)
{
    const std::string& data = input(Kind(state.range(0)));
    size_t size = 0;
    for (auto _ : state)
        size = our_compress(data).size();
    // Plain size over compressed size, so above 1 means the data shrank. The size is that of the
    // last pass; the input is the same in each.
    state.counters["ratio"] = double(data.size()) / double(size);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void BM_Compress_Libarchive(benchmark::State& state)
{
    const std::string& data = input(Kind(state.range(0)));
    size_t size = 0;
    for (auto _ : state)
        size = archive_compress(data).size();
    state.counters["ratio"] = double(data.size()) / double(size);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

// The stream is made once, before the loop, and only the expansion is timed. Each pass starts with
// no buffer, so growing and releasing it are part of the measured cost, as they are on the
// libarchive side.
void BM_Expand_Ours(benchmark::State& state)
{
    const std::string& data = input(Kind(state.range(0)));
    const std::string stream = our_compress(data);
    for (auto _ : state) {
        unsigned char* buffer = nullptr;
        if (our_expand(stream, &buffer) != data.size())
            state.SkipWithError("wrong size");
        lzw_output_free(buffer);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void BM_Expand_Libarchive(benchmark::State& state)
{
    const std::string& data = input(Kind(state.range(0)));
    // Each expander reads the stream of its own compressor, so the two may work on compressed
    // input of different lengths; the plain size used for the throughput is the same.
    const std::string stream = archive_compress(data);
    for (auto _ : state) {
        char* out = nullptr;
        if (archive_expand(stream, &out) != data.size())
            state.SkipWithError("wrong size");
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

} // namespace

// Arguments: 0 text, 1 binary records, 2 random bytes.
BENCHMARK(BM_Compress_Ours)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);
// Three passes are fixed for each row, so neither side gets more repetitions than the other.
BENCHMARK(BM_Compress_Libarchive)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Expand_Ours)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Expand_Libarchive)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
