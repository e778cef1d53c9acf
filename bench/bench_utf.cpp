// UTF-8 to UTF-16 and back: the toolkit's buffer conversions against ICU's
// u_strFromUTF8 / u_strToUTF8 and glibc's iconv, on ASCII, Latin, CJK and
// emoji texts of 1 KB and 1 MB. Bytes processed are the UTF-8 bytes of the
// text in both directions, so the rates compare across directions.
#include "zarevud/baselib/btk_utf.h"

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// kMixed is a long text drawn word by word from several scripts with
// punctuation and digits, in an order that never repeats a short period,
// so branch prediction cannot learn it as it learns a repeated sample.
enum Kind { kAscii, kLatin, kCjk, kEmoji, kMixed };

// Indexed by Kind, so the order must follow the enum; kMixed has no entry here, since make_text()
// builds it from s_words. Commas separate the entries and adjacent literals join. The break in
// "\xA7" "ade" ends the hex escape, which would otherwise swallow the hex digits a, d and e.
const char* const s_samples[] = {
    "The quick brown fox jumps over the lazy dog while the programmer measures throughput. ",
    "D\xC3\xA9j\xC3\xA0 vu: la fa\xC3\xA7" "ade na\xC3\xAFve \xC3\xA9tait tr\xC3\xA8s \xC3\xA9quilibr\xC3\xA9" "e; "
    "M\xC3\xBCller a\xC3\x9F gr\xC3\xBCne \xC3\x84pfel am Stra\xC3\x9F" "enrand. ",
    "\xE4\xB8\xAD\xE6\x96\x87\xE6\x96\x87\xE6\x9C\xAC\xE7\x9A\x84\xE8\xBD\xAC\xE6\x8D\xA2\xE9\x80\x9F\xE5\xBA\xA6"
    "\xE6\xB5\x8B\xE8\xAF\x95\xEF\xBC\x8C\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD"
    "\xE3\x82\xB9\xE3\x83\x88\xE3\x80\x82",
    "\xF0\x9F\x98\x80\xF0\x9F\x98\x83\xF0\x9F\x8E\x89\xF0\x9F\x9A\x80\xF0\x9F\x8C\x8D\xF0\x9F\x91\x8D"
    "\xF0\x9F\x94\xA5\xF0\x9F\x92\xA1",
};

// The words mix characters of one to four UTF-8 bytes, so the sequence length changes within and
// between words.
const char* const s_words[] = {
    "the", "quick", "fox", "2024", "-", "42,5%", "(x)", "caf\xC3\xA9", "na\xC3\xAFve", "Stra\xC3\x9F" "e",
    "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xCE\xB1\xCE\xB2\xCE\xB3",
    "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7",
    "\xE4\xB8\xAD\xE6\x96\x87", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
    "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4", "\xF0\x9F\x98\x80", "\xF0\x9F\x9A\x80", "...", ";", "\xE2\x82\xAC",
    "\xC2\xA9", "v1.2.3", "A", "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\x82",
};

// The sample repeated to `size` bytes (or, mixed, words in a fixed random
// order), cut at a character boundary.
std::string make_text(Kind kind, size_t size)
{
    std::string text;
    // The fixed seed gives every benchmark the same mixed text in every run.
    uint32_t state = 2024;
    while (text.size() < size) {
        if (kind != kMixed) {
            text += s_samples[kind];
            continue;
        }
        // Linear congruential step that relies on unsigned wrap-around modulo 2^32. Its low bits
        // repeat with short periods, so the choices below use higher ones. The first step turns
        // 2024 into 87935527: shifted by 8 and taken modulo the 26 words it picks index 12, the
        // Hebrew word, and its top byte 5 gives a space.
        state = state * 1664525u + 1013904223u;
        text += s_words[(state >> 8) % (sizeof s_words / sizeof s_words[0])];
        text += (state >> 24) % 7 == 0 ? '\n' : ' ';
    }
    // The cut may split a character, so trailing continuation bytes and then their lead byte are
    // dropped. A multi-byte character that ends exactly at the cut goes too: at 1024 bytes the CJK
    // text shrinks to 1023 and the emoji text to 1020. Callers therefore count text.size(), not
    // the requested size.
    text.resize(size);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
    return text;
}

// Prepares the input of all three UTF-16 to UTF-8 benchmarks, outside their timed loops, so they
// convert identical units.
std::u16string to_wide(const std::string& text)
{
    // UTF-16 never needs more units than UTF-8 has bytes: one to three bytes become one unit, four
    // become a surrogate pair. One more unit is spare.
    std::u16string wide(text.size() + 1, u'\0');
    size_t count = 0;
    // A failed conversion stops the program rather than letting the benchmarks time a wrong input.
    if (btk_utf8_to_wide_buf(wide.data(), wide.size(), &count, text.data(), text.size()) != 0) std::abort();
    wide.resize(count);
    return wide;
}

// Argument 0 is the text and argument 1 the size, in the order texts() passes them.
Kind kind_of(const benchmark::State& state)
{
    return static_cast<Kind>(state.range(0));
}

size_t size_of(const benchmark::State& state)
{
    return static_cast<size_t>(state.range(1));
}

// Call after the timed loop, when the iteration count is final.
void finish(benchmark::State& state, size_t bytes)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// ---- UTF-8 to UTF-16 ----

void BM_ToWide_Toolkit(benchmark::State& state)
{
    const std::string text = make_text(kind_of(state), size_of(state));
    std::u16string out(text.size() + 1, u'\0');
    for (auto _ : state) {
        size_t count = 0;
        int32_t rc = btk_utf8_to_wide_buf(out.data(), out.size(), &count, text.data(), text.size());
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(out.data());
    }
    finish(state, text.size());
}

void BM_ToWide_Icu(benchmark::State& state)
{
    const std::string text = make_text(kind_of(state), size_of(state));
    std::u16string out(text.size() + 1, u'\0');
    for (auto _ : state) {
        // Reset each time, because ICU functions return at once when the status already holds a
        // failure.
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = 0;
        u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                      static_cast<int32_t>(text.size()), &status);
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(out.data());
    }
    finish(state, text.size());
}

void BM_ToWide_Iconv(benchmark::State& state)
{
    const std::string text = make_text(kind_of(state), size_of(state));
    std::u16string out(text.size() + 1, u'\0');
    // Naming the byte order keeps iconv from writing a byte order mark, so the output is plain
    // units as from the other two.
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    for (auto _ : state) {
        // iconv advances both pointers and lowers both counts, so all four are set afresh in each
        // iteration.
        char* in = const_cast<char*>(text.data());
        size_t in_left = text.size();
        char* dst = reinterpret_cast<char*>(out.data());
        // iconv counts bytes, where the other two converters take the capacity in UTF-16 units.
        size_t out_left = out.size() * sizeof(char16_t);
        // Returns the descriptor to its initial state, so one opened outside the loop serves every
        // iteration.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        size_t rc = iconv(cd, &in, &in_left, &dst, &out_left);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(cd);
    finish(state, text.size());
}

// ---- UTF-16 to UTF-8 ----

void BM_ToUtf8_Toolkit(benchmark::State& state)
{
    const std::string text = make_text(kind_of(state), size_of(state));
    const std::u16string wide = to_wide(text);
    // Converting back yields the bytes the text came from, so its size plus one is enough.
    std::string out(text.size() + 1, '\0');
    for (auto _ : state) {
        size_t count = 0;
        int32_t rc = btk_wide_to_utf8_buf(out.data(), out.size(), &count, wide.data(), wide.size());
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(out.data());
    }
    finish(state, text.size());
}

void BM_ToUtf8_Icu(benchmark::State& state)
{
    const std::string text = make_text(kind_of(state), size_of(state));
    const std::u16string wide = to_wide(text);
    std::string out(text.size() + 1, '\0');
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = 0;
        u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, wide.data(),
                    static_cast<int32_t>(wide.size()), &status);
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(out.data());
    }
    finish(state, text.size());
}

void BM_ToUtf8_Iconv(benchmark::State& state)
{
    const std::string text = make_text(kind_of(state), size_of(state));
    const std::u16string wide = to_wide(text);
    std::string out(text.size() + 1, '\0');
    // With the byte order named, iconv expects no byte order mark, and to_wide() supplies none.
    iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
    for (auto _ : state) {
        char* in = reinterpret_cast<char*>(const_cast<char16_t*>(wide.data()));
        size_t in_left = wide.size() * sizeof(char16_t);
        char* dst = out.data();
        size_t out_left = out.size();
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        size_t rc = iconv(cd, &in, &in_left, &dst, &out_left);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(cd);
    finish(state, text.size());
}

void texts(benchmark::internal::Benchmark* b)
{
    // Counts through the enum, so a new Kind must lie between kAscii and kMixed without gaps and
    // needs its own sample or a branch in make_text().
    for (int kind = kAscii; kind <= kMixed; ++kind) {
        b->Args({kind, 1024});
        b->Args({kind, 1024 * 1024});
    }
    // Labels the arguments in the report, as in BM_ToWide_Icu/text:2/bytes:1024 for the CJK text.
    b->ArgNames({"text", "bytes"});
}

// Each registration runs ten times, five texts in two sizes; sharing texts() keeps the converters'
// rows comparable.
BENCHMARK(BM_ToWide_Toolkit)->Apply(texts);
BENCHMARK(BM_ToWide_Icu)->Apply(texts);
BENCHMARK(BM_ToWide_Iconv)->Apply(texts);
BENCHMARK(BM_ToUtf8_Toolkit)->Apply(texts);
BENCHMARK(BM_ToUtf8_Icu)->Apply(texts);
BENCHMARK(BM_ToUtf8_Iconv)->Apply(texts);

}  // namespace

BENCHMARK_MAIN();
