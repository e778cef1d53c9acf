// Wrapping formatted text: 10,000 paragraphs, plain and with tag-form
// markup, wrapped by the toolkit to fixed widths in DejaVu Sans at 9 points
// (line-break iterator, per-piece measuring through the width caches,
// markup read and written back), against Pango laying out the same
// paragraphs at the same widths over FreeType; then one long message (the
// first 300 or 3,000 paragraphs as lines of one text, hundreds to
// thousands of wrapped lines) wrapped whole at 400 pixels, as a message
// dialog's label wraps it. Needs the X display (the Windows row measures
// through the screen).
#include <benchmark/benchmark.h>
#include <pango/pangoft2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/toolkit_fonts.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/gfx_ftext.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Also the multiplier for items processed, so the text lists handed to the wrap loops must hold
// this many entries. The long messages index the same lists from the front without a bounds check,
// so their counts (300 and 3000) must stay at or below it.
constexpr int kParagraphs = 10000;
// Makes Pango's 9-point font 12 pixels high (9 * 96 / 72), so that widths given in pixels mean the
// same kind of text.
constexpr double kDpi = 96;

// Repeated entries such as "the" are drawn more often than the rest. The words are plain ASCII
// without <, > or &, which lets them go into both markup forms unescaped and be widened to UTF-16
// byte by byte.
const char* const kWords[] = {"the",     "driver",  "reports", "memory", "of",     "each",   "card",     "and",
                              "its",     "version", "which",   "the",    "check",  "compares", "with",   "what",
                              "the",     "feature", "needs",   "before", "it",     "shows",  "a",        "verdict",
                              "Settings", "(4096",  "MB)",     "passed", "failed", "window", "simulation", "hardware"};

// Paragraphs of 8 to 40 words; the marked form puts every fifth word in
// bold and every seventh in italics.
struct Paragraphs {
    // The four lists run in parallel: entry i is the same paragraph in each, differing only in
    // encoding and markup.
    std::vector<std::u16string> plain;
    std::vector<std::u16string> tags;
    std::vector<std::string> plain_utf8;
    // Pango's markup wants lower-case tag names, so the tagged text is built twice rather than
    // shared with the toolkit.
    std::vector<std::string> pango_markup;

    Paragraphs()
    {
        // A fixed seed gives the same paragraphs in every run, so results can be compared between
        // runs.
        uint32_t state = 4242;
        const auto next = [&state] {
            // The unsigned arithmetic wraps modulo 2^32 by design. Only the upper 16 bits are
            // returned, because the low bits of such a generator repeat after short periods.
            state = state * 1103515245u + 12345u;
            return state >> 16;
        };
        constexpr uint32_t count = sizeof kWords / sizeof kWords[0];
        for (int i = 0; i < kParagraphs; ++i) {
            std::string text;
            std::string ours;
            std::string theirs;
            // next() % 33 gives 0 to 32, hence 8 to 40 words.
            const uint32_t words = 8 + next() % 33;
            for (uint32_t w = 0; w < words; ++w) {
                const std::string word = kWords[next() % count];
                // The space stays outside the tags and is left out before the first word, so
                // stripping the markup gives back exactly the plain text.
                const std::string space = w > 0 ? " " : "";
                text += space + word;
                // w counts from zero: words 4, 9 and 14 turn bold, words 6, 13 and 20 italic. Bold
                // is tested first, so word 34, which meets both conditions (34 % 5 is 4, 34 % 7 is
                // 6), is bold only.
                if (w % 5 == 4) {
                    ours += space + "<B>" + word + "</B>";
                    theirs += space + "<b>" + word + "</b>";
                } else if (w % 7 == 6) {
                    ours += space + "<I>" + word + "</I>";
                    theirs += space + "<i>" + word + "</i>";
                } else {
                    ours += space + word;
                    theirs += space + word;
                }
            }
            // Each char becomes one char16_t, which is a correct conversion for ASCII only; a word
            // with other characters would need real UTF-8 decoding here.
            plain.emplace_back(text.begin(), text.end());
            tags.emplace_back(ours.begin(), ours.end());
            plain_utf8.push_back(text);
            pango_markup.push_back(theirs);
        }
    }
};

const Paragraphs& paragraphs()
{
    // Built on first use and then shared read-only. The benchmarks first reach it before their
    // timing loops, so generating the text is not measured.
    static const Paragraphs s_paragraphs;
    return s_paragraphs;
}

void toolkit_wrap(benchmark::State& state, const std::vector<std::u16string>& texts, int32_t flags)
{
    // The check comes before the timing loop because a skipped benchmark must return without
    // running it.
    if (!toolkit_fonts().ok) {
        state.SkipWithError("no fonts (is DISPLAY set?)");
        return;
    }
    const auto width = static_cast<int32_t>(state.range(0));
    int64_t lines = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter reports the lines of one pass over the texts and not
        // a sum that grows with the iteration count.
        lines = 0;
        for (const std::u16string& text : texts) {
            // Each call hands back a new string that is released with freemem below, inside the
            // loop; the release and the scan for line breaks are therefore part of the measured
            // time.
            char16_t* wrapped = _ui_ftext_wrap(text.c_str(), nullptr, flags, toolkit_fonts().font, width);
            for (const char16_t* c = wrapped; *c != 0; ++c)
                lines += *c == u'\n' ? 1 : 0;
            // A text with n breaks has n + 1 lines, so a paragraph that fits the width without a
            // break still counts as one.
            ++lines;
            freemem(wrapped);
        }
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.SetItemsProcessed(state.iterations() * kParagraphs);
}

void BM_Toolkit_Plain(benchmark::State& state)
{
    toolkit_wrap(state, paragraphs().plain, 0);
}
// The arguments are wrap widths in pixels, read back through state.range(0).
BENCHMARK(BM_Toolkit_Plain)->Arg(150)->Arg(400)->Unit(benchmark::kMillisecond);

void BM_Toolkit_Tags(benchmark::State& state)
{
    toolkit_wrap(state, paragraphs().tags, UI_FTEXT_TAGS);
}
BENCHMARK(BM_Toolkit_Tags)->Arg(150)->Arg(400)->Unit(benchmark::kMillisecond);

// The first count paragraphs as the lines of one text.
std::u16string long_message(int64_t count, bool tags)
{
    std::u16string text;
    const std::vector<std::u16string>& lines = tags ? paragraphs().tags : paragraphs().plain;
    for (int64_t i = 0; i < count; ++i) {
        // The break goes between paragraphs only: three paragraphs get two breaks, and no empty
        // line follows the last.
        if (i > 0)
            text += u'\n';
        text += lines[static_cast<size_t>(i)];
    }
    return text;
}

// Here state.range(0) is the number of paragraphs, not a width; the width is fixed at 400 in the
// call.
void toolkit_long_message(benchmark::State& state, bool tags)
{
    if (!toolkit_fonts().ok) {
        state.SkipWithError("no fonts (is DISPLAY set?)");
        return;
    }
    const std::u16string text = long_message(state.range(0), tags);
    int64_t lines = 0;
    for (auto _ : state) {
        char16_t* wrapped = _ui_ftext_wrap(text.c_str(), nullptr, tags ? UI_FTEXT_TAGS : 0, toolkit_fonts().font, 400);
        lines = 1;
        for (const char16_t* c = wrapped; *c != 0; ++c)
            lines += *c == u'\n' ? 1 : 0;
        freemem(wrapped);
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = static_cast<double>(lines);
    // One item is one whole message, so item rates here do not compare with the per-paragraph
    // rates above.
    state.SetItemsProcessed(state.iterations());
}

void BM_Toolkit_LongMessage_Plain(benchmark::State& state)
{
    toolkit_long_message(state, false);
}
BENCHMARK(BM_Toolkit_LongMessage_Plain)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_Toolkit_LongMessage_Tags(benchmark::State& state)
{
    toolkit_long_message(state, true);
}
BENCHMARK(BM_Toolkit_LongMessage_Tags)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

void pango_wrap(benchmark::State& state, const std::vector<std::string>& texts, bool markup)
{
    PangoFontMap* map = pango_ft2_font_map_new();
    pango_ft2_font_map_set_resolution(PANGO_FT2_FONT_MAP(map), kDpi, kDpi);
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* description = pango_font_description_from_string("DejaVu Sans 9");
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, description);
    // Lines break at word boundaries only, so a word wider than the layout would stick out instead
    // of being split.
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    // Pango measures in units of 1/PANGO_SCALE pixel; with a scale of 1024, 150 pixels become
    // 153600.
    pango_layout_set_width(layout, static_cast<int>(state.range(0)) * PANGO_SCALE);
    int64_t lines = 0;
    for (auto _ : state) {
        lines = 0;
        // One layout serves all the texts; setting new text drops the lines computed for the
        // previous one.
        for (const std::string& text : texts) {
            if (markup)
                pango_layout_set_markup(layout, text.c_str(), static_cast<int>(text.size()));
            else
                pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
            // Pango lays text out lazily. Asking for the line count forces the wrapping; without
            // it the loop would time little more than storing the text.
            lines += pango_layout_get_line_count(layout);
        }
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.SetItemsProcessed(state.iterations() * kParagraphs);
    g_object_unref(layout);
    pango_font_description_free(description);
    g_object_unref(context);
    g_object_unref(map);
}

void BM_Pango_Plain(benchmark::State& state)
{
    pango_wrap(state, paragraphs().plain_utf8, false);
}
BENCHMARK(BM_Pango_Plain)->Arg(150)->Arg(400)->Unit(benchmark::kMillisecond);

void BM_Pango_Tags(benchmark::State& state)
{
    pango_wrap(state, paragraphs().pango_markup, true);
}
BENCHMARK(BM_Pango_Tags)->Arg(150)->Arg(400)->Unit(benchmark::kMillisecond);

void BM_Pango_LongMessage_Plain(benchmark::State& state)
{
    std::string text;
    // Joins the paragraphs with the same line breaks as long_message, before the timing starts.
    for (int64_t i = 0; i < state.range(0); ++i)
        text += (i > 0 ? "\n" : "") + paragraphs().plain_utf8[static_cast<size_t>(i)];
    PangoFontMap* map = pango_ft2_font_map_new();
    pango_ft2_font_map_set_resolution(PANGO_FT2_FONT_MAP(map), kDpi, kDpi);
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* description = pango_font_description_from_string("DejaVu Sans 9");
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, description);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    pango_layout_set_width(layout, 400 * PANGO_SCALE);
    int64_t lines = 0;
    for (auto _ : state) {
        pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
        // Assigned, not added, since a single layout holds the whole message.
        lines = pango_layout_get_line_count(layout);
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.SetItemsProcessed(state.iterations());
    g_object_unref(layout);
    pango_font_description_free(description);
    g_object_unref(context);
    g_object_unref(map);
}
BENCHMARK(BM_Pango_LongMessage_Plain)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
