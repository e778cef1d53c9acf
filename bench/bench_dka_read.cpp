// Reading text files through the file object: whole-file reads and line
// reads of a text file (100 MB by default; BENCH_DKA_MB changes it) in
// UTF-8 and in UTF-16LE, both with their byte-order marks, through
// dka_read_whole_file and dka_fgets. Compared with glibc's fread and
// getline of the UTF-8 file, and with reading the UTF-16 file with fread
// and converting it to UTF-8 with ICU's ucnv_convert. Bytes processed are
// the file's bytes, so the rates are MB/s of file read.
#include "coretools/files/dka_io.h"
#include "zarevud/rtlcore/memmgr.h"

#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// The two byte counts include the byte-order marks, since the rates are worked out from whole
// files.
struct Files {
    std::string directory;
    std::string utf8;
    std::string utf16;
    int64_t utf8_bytes = 0;
    int64_t utf16_bytes = 0;
};

// Lines of 40 to 120 characters, mostly ASCII with some Latin letters.
std::string make_text(int64_t bytes)
{
    // "Stra\xC3\x9F" and "e" are separate literals because a hex escape takes every hex digit that
    // follows, and the e would be read as part of it.
    static const char* const words[] = {"file", "object", "stream", "caf\xC3\xA9", "na\xC3\xAFve", "line",
                                        "Stra\xC3\x9F" "e", "version", "42", "text", "conversion", "\xC3\xA9t\xC3\xA9"};
    std::string text;
    // The spare 256 bytes cover the last word and the line ends that take the text past the
    // requested size, so it never reallocates.
    text.reserve(static_cast<size_t>(bytes) + 256);
    // A fixed seed gives the same text on every run of the same size, which keeps runs comparable.
    uint32_t seed = 12345;
    size_t line_start = 0;
    size_t line_length = 80;
    while (static_cast<int64_t>(text.size()) < bytes) {
        // The unsigned product wraps, as this kind of generator needs. Words are picked from the
        // upper bits because the low bits repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        text += words[(seed >> 16) % (sizeof words / sizeof *words)];
        // Tested only after a whole word, so a line can pass its length by up to ten bytes: at
        // length 80, 79 bytes, a space and "conversion" make 90.
        if (text.size() - line_start >= line_length) {
            text += '\n';
            line_start = text.size();
            // The remainder is 0 to 80, so the next length is 40 to 120, counted in bytes of
            // UTF-8.
            line_length = 40 + (seed >> 8) % 81;
        } else {
            text += ' ';
        }
    }
    text += '\n';
    return text;
}

std::u16string to_utf16(const std::string& text)
{
    // One UTF-16 unit per UTF-8 byte is always enough: ASCII needs exactly one, and a two-byte
    // letter such as \xC3\xA9 also becomes one.
    std::u16string wide(text.size(), u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = ucnv_convert("UTF-16LE", "UTF-8", reinterpret_cast<char*>(wide.data()),
                                  static_cast<int32_t>(wide.size() * 2), text.data(), static_cast<int32_t>(text.size()),
                                  &status);
    // ucnv_convert returns a length in bytes, hence the halving to units; this cuts off the part
    // left over by multi-byte letters.
    wide.resize(static_cast<size_t>(length) / 2);
    return wide;
}

void write_file(const std::string& path, const char* mark, size_t mark_length, const void* data, size_t length)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(mark, 1, mark_length, out);
    std::fwrite(data, 1, length, out);
    std::fclose(out);
}

const Files& files()
{
    static Files s_files = [] {
        Files made;
        const char* size = std::getenv("BENCH_DKA_MB");
        // Megabytes are counted as 1,000,000 bytes. A value that is not a number reads as 0, and
        // the text is then a single line end.
        const int64_t megabytes = size != nullptr ? std::atoll(size) : 100;
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/bench_dka_XXXXXX";
        made.directory = mkdtemp(pattern);
        made.utf8 = made.directory + "/text8.txt";
        made.utf16 = made.directory + "/text16.txt";
        std::string text = make_text(megabytes * 1000 * 1000);
        write_file(made.utf8, "\xEF\xBB\xBF", 3, text.data(), text.size());
        made.utf8_bytes = static_cast<int64_t>(text.size()) + 3;
        std::u16string wide = to_utf16(text);
        write_file(made.utf16, "\xFF\xFE", 2, wide.data(), wide.size() * 2);
        made.utf16_bytes = static_cast<int64_t>(wide.size() * 2) + 2;
        return made;
    }();
    return s_files;
}

void remove_files()
{
    const Files& made = files();
    std::remove(made.utf8.c_str());
    // Both files must go before the directory, as rmdir removes only an empty one.
    std::remove(made.utf16.c_str());
    rmdir(made.directory.c_str());
}

void dka_whole(benchmark::State& state, const std::string& path, int64_t bytes)
{
    for (auto _ : state) {
        char* data = nullptr;
        int32_t length = 0;
        if (dka_read_whole_file_path(path.c_str(), "r", 0, &data, &length, nullptr) != DKA_OK) {
            state.SkipWithError("whole-file read failed");
            return;
        }
        benchmark::DoNotOptimize(data[length / 2]);
        // Each read hands over a new buffer, so it is released inside the loop; the fread rows
        // free theirs within the iteration too.
        freemem(data);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void dka_lines(benchmark::State& state, const std::string& path, int64_t bytes)
{
    // Far larger than a generated line, which has at most 131 bytes in UTF-8 with its line end.
    char line[4096];
    for (auto _ : state) {
        // Opening and disposing of the file are timed with the lines, as fopen and fclose are in
        // the getline row.
        dka* file = dka_fopen_path(path.c_str(), "r", 0);
        if (file == nullptr) {
            state.SkipWithError("open failed");
            return;
        }
        int64_t total = 0;
        int32_t got = 0;
        while (dka_fgets(file, sizeof line, &got, line) == DKA_OK)
            total += got;
        benchmark::DoNotOptimize(total);
        dka_dispose(&file);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_DkaWholeFileUtf8(benchmark::State& state)
{
    dka_whole(state, files().utf8, files().utf8_bytes);
}

void BM_DkaLinesUtf8(benchmark::State& state)
{
    dka_lines(state, files().utf8, files().utf8_bytes);
}

void BM_DkaWholeFileUtf16(benchmark::State& state)
{
    dka_whole(state, files().utf16, files().utf16_bytes);
}

void BM_DkaLinesUtf16(benchmark::State& state)
{
    dka_lines(state, files().utf16, files().utf16_bytes);
}

// A buffer left as allocated, as the file object leaves its own: no side
// fills memory it is about to overwrite.
struct Buffer {
    std::unique_ptr<char[]> bytes;
    // Counts the bytes read so far, not the room allocated.
    size_t size = 0;
};

// The whole file read with fread in 4,096-byte blocks into a buffer of
// the file's size (as the file object sizes its buffer).
Buffer fread_whole(const std::string& path)
{
    FILE* in = std::fopen(path.c_str(), "rb");
    std::fseek(in, 0, SEEK_END);
    const auto size = static_cast<size_t>(std::ftell(in));
    std::rewind(in);
    // Plain new char[] leaves the memory unset, whereas std::make_unique would zero it first and
    // add that to the timing.
    Buffer data{std::unique_ptr<char[]>(new char[size]), 0};
    size_t got = 0;
    // The request is capped at the room left: a file of 10,000 bytes is read as 4,096, 4,096 and
    // 1,808. A read of 0 bytes ends the loop early.
    while (data.size < size && (got = std::fread(data.bytes.get() + data.size, 1, std::min<size_t>(4096, size - data.size), in)) > 0)
        data.size += got;
    std::fclose(in);
    return data;
}

void BM_GlibcFreadUtf8(benchmark::State& state)
{
    for (auto _ : state) {
        Buffer data = fread_whole(files().utf8);
        benchmark::DoNotOptimize(data.bytes.get());
    }
    state.SetBytesProcessed(state.iterations() * files().utf8_bytes);
}

void BM_GlibcGetlineUtf8(benchmark::State& state)
{
    for (auto _ : state) {
        FILE* in = std::fopen(files().utf8.c_str(), "r");
        // With a null line and capacity 0, getline allocates the buffer itself and grows it when
        // needed. Later lines reuse it, so one free after the loop is enough.
        char* line = nullptr;
        size_t capacity = 0;
        int64_t total = 0;
        ssize_t got = 0;
        while ((got = getline(&line, &capacity, in)) > 0)
            total += got;
        std::free(line);
        std::fclose(in);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * files().utf8_bytes);
}

void BM_IcuConvertUtf16(benchmark::State& state)
{
    for (auto _ : state) {
        Buffer bytes = fread_whole(files().utf16);
        // A two-byte unit becomes at most three bytes of UTF-8, so twice the input always
        // suffices: 100 bytes are 50 units, at most 150 bytes, in a room of 200.
        const size_t room = bytes.size * 2;
        std::unique_ptr<char[]> out(new char[room]);
        UErrorCode status = U_ZERO_ERROR;
        // Starts after the two-byte mark, which is not text; the converter's name already gives
        // the byte order.
        int32_t length = ucnv_convert("UTF-8", "UTF-16LE", out.get(), static_cast<int32_t>(room),
                                      bytes.bytes.get() + 2, static_cast<int32_t>(bytes.size - 2), &status);
        // U_FAILURE is true for errors only, so a mere warning, such as output without a
        // terminating zero, does not skip the row.
        if (U_FAILURE(status)) {
            state.SkipWithError("ucnv_convert failed");
            return;
        }
        benchmark::DoNotOptimize(out[static_cast<size_t>(length) / 2]);
    }
    state.SetBytesProcessed(state.iterations() * files().utf16_bytes);
}

} // namespace

// Registered in this order so that each encoding's rows are reported next to their peers.
BENCHMARK(BM_DkaWholeFileUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlibcFreadUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DkaLinesUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlibcGetlineUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DkaWholeFileUtf16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DkaLinesUtf16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IcuConvertUtf16)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Makes the files before any benchmark starts; otherwise the first row to ask for them would
    // time their generation.
    files();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    remove_files();
    return 0;
}
