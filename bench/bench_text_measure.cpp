// Text measuring: the widths of 100,000 UI strings (ASCII, Latin-1 and
// Cyrillic words) in DejaVu Sans at 9 points through the toolkit's per-font
// width caches, against HarfBuzz shaping the same strings with the same
// FreeType face and summing the advances. Cold runs start each pass from a
// font at a size nothing was measured in (on both sides the next point size
// up from 10, a new font made for it); warm runs measure with filled caches.
// Paragraph rows measure one long line of Latin text and one of Arabic
// text of the same length (Arabic is shaped, Latin summed from the caches).
// Needs the X display (the Windows row measures through the screen).
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/toolkit_fonts.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/gfx_text.h"

namespace {

constexpr int kStrings = 100000;
constexpr const char* kFaceFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kPixels = 12; // 9 points at 96 dpi

const char16_t* const kWords[] = {
    u"File", u"Open", u"Save as...", u"Close", u"Edit", u"Copy", u"Paste", u"Preferences", u"Window", u"Help",
    u"About", u"OK", u"Cancel", u"Apply", u"Options", u"Settings", u"Verdict", u"Passed", u"(4096 MB)", u"Driver",
    u"Ouvrir", u"Fermer", u"Paramètres", u"Größe", u"Schließen", u"Éditer", u"Aperçu", u"Año", u"Über", u"Déjà",
    u"Файл", u"Открыть", u"Сохранить", u"Закрыть", u"Правка", u"Параметры", u"Справка", u"Отмена", u"Окно", u"Да",
};

std::vector<std::u16string> make_strings()
{
    std::vector<std::u16string> strings;
    strings.reserve(kStrings);
    uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    constexpr uint32_t count = sizeof kWords / sizeof kWords[0];
    for (int i = 0; i < kStrings; ++i) {
        std::u16string text;
        const uint32_t words = 1 + next() % 4;
        const uint32_t script = next() % 3; // mostly one script per string, as UI texts are
        for (uint32_t w = 0; w < words; ++w) {
            if (w > 0)
                text += u' ';
            text += kWords[(script * 10 + next() % 10 + (next() % 8 == 0 ? 10 : 0)) % count];
        }
        strings.push_back(text);
    }
    return strings;
}

const std::vector<std::u16string>& strings()
{
    static const std::vector<std::u16string> s_strings = make_strings();
    return s_strings;
}

int64_t measure_all(ui_font font)
{
    int64_t total = 0;
    for (const std::u16string& text : strings())
        total += _ui_text_width(text.c_str(), UI_TEXT_TO_END, 0, font);
    return total;
}

void BM_Toolkit_Warm(benchmark::State& state)
{
    if (!toolkit_fonts().ok) {
        state.SkipWithError("no fonts (is DISPLAY set?)");
        return;
    }
    const ui_font font = toolkit_fonts().font;
    state.counters["pixels"] = static_cast<double>(measure_all(font));
    for (auto _ : state)
        benchmark::DoNotOptimize(measure_all(font));
    state.SetItemsProcessed(state.iterations() * kStrings);
}
BENCHMARK(BM_Toolkit_Warm)->Unit(benchmark::kMillisecond);

// Each pass a size nothing was measured in yet: empty width caches.
void BM_Toolkit_Cold(benchmark::State& state)
{
    if (!toolkit_fonts().ok) {
        state.SkipWithError("no fonts (is DISPLAY set?)");
        return;
    }
    double size = 9;
    for (auto _ : state) {
        size += 1;
        const ui_font font = _ui_font_lookup("DejaVu Sans", UI_FONT_VALID, size);
        benchmark::DoNotOptimize(measure_all(font));
    }
    state.SetItemsProcessed(state.iterations() * kStrings);
}
BENCHMARK(BM_Toolkit_Cold)->Unit(benchmark::kMillisecond)->Iterations(20);

// A paragraph of about 600 characters: Latin words, or Arabic words of
// joining letters, one line each.
std::u16string paragraph(const char16_t* const* words, size_t count)
{
    std::u16string text;
    for (size_t i = 0; text.size() < 600; ++i) {
        if (!text.empty())
            text += u' ';
        text += words[(i * 7) % count];
    }
    return text;
}

const char16_t* const kLatinWords[] = {u"The", u"check", u"found", u"driver", u"version", u"older", u"than", u"the",
                                       u"release", u"needs", u"please", u"update", u"before", u"running", u"again"};
const char16_t* const kArabicWords[] = {u"\u0628\u0631\u0646\u0627\u0645\u062C", u"\u0627\u0644\u062A\u062D\u0642\u0642",
                                        u"\u0645\u0646", u"\u0627\u0644\u0625\u0635\u062F\u0627\u0631",
                                        u"\u064A\u062C\u0628", u"\u062A\u062D\u062F\u064A\u062B",
                                        u"\u0627\u0644\u0645\u0634\u063A\u0644", u"\u0642\u0628\u0644",
                                        u"\u062A\u0634\u063A\u064A\u0644", u"\u0645\u0631\u0629",
                                        u"\u0623\u062E\u0631\u0649"};

void measure_paragraph(benchmark::State& state, const std::u16string& text)
{
    if (!toolkit_fonts().ok) {
        state.SkipWithError("no fonts (is DISPLAY set?)");
        return;
    }
    const ui_font font = toolkit_fonts().font;
    state.counters["pixels"] = static_cast<double>(_ui_text_width(text.c_str(), UI_TEXT_TO_END, 0, font));
    for (auto _ : state)
        benchmark::DoNotOptimize(_ui_text_width(text.c_str(), UI_TEXT_TO_END, 0, font));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_Toolkit_LatinParagraph(benchmark::State& state)
{
    measure_paragraph(state, paragraph(kLatinWords, sizeof kLatinWords / sizeof kLatinWords[0]));
}
BENCHMARK(BM_Toolkit_LatinParagraph)->Unit(benchmark::kMicrosecond);

void BM_Toolkit_ArabicParagraph(benchmark::State& state)
{
    measure_paragraph(state, paragraph(kArabicWords, sizeof kArabicWords / sizeof kArabicWords[0]));
}
BENCHMARK(BM_Toolkit_ArabicParagraph)->Unit(benchmark::kMicrosecond);

struct HarfBuzz {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_buffer_t* buffer = hb_buffer_create();

    HarfBuzz()
    {
        ok = FT_Init_FreeType(&library) == 0 && FT_New_Face(library, kFaceFile, 0, &face) == 0 &&
             FT_Set_Pixel_Sizes(face, 0, kPixels) == 0;
    }
    ~HarfBuzz()
    {
        hb_buffer_destroy(buffer);
        if (face != nullptr)
            FT_Done_Face(face);
        if (library != nullptr)
            FT_Done_FreeType(library);
    }
    int64_t measure_all(hb_font_t* font)
    {
        int64_t total = 0;
        for (const std::u16string& text : strings()) {
            hb_buffer_clear_contents(buffer);
            hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()),
                                0, static_cast<int>(text.size()));
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(font, buffer, nullptr, 0);
            unsigned int count = 0;
            const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
            int64_t width = 0;
            for (unsigned int i = 0; i < count; ++i)
                width += positions[i].x_advance;
            total += width >> 6;
        }
        return total;
    }
    bool ok = false;
};

void BM_HarfBuzz_Warm(benchmark::State& state)
{
    HarfBuzz hb;
    if (!hb.ok) {
        state.SkipWithError("no DejaVu Sans face file");
        return;
    }
    hb_font_t* font = hb_ft_font_create_referenced(hb.face);
    state.counters["pixels"] = static_cast<double>(hb.measure_all(font));
    for (auto _ : state)
        benchmark::DoNotOptimize(hb.measure_all(font));
    hb_font_destroy(font);
    state.SetItemsProcessed(state.iterations() * kStrings);
}
BENCHMARK(BM_HarfBuzz_Warm)->Unit(benchmark::kMillisecond);

void BM_HarfBuzz_Cold(benchmark::State& state)
{
    HarfBuzz hb;
    if (!hb.ok) {
        state.SkipWithError("no DejaVu Sans face file");
        return;
    }
    // Each pass at the next size, as the toolkit's cold row does, so that
    // both sides set up a size nothing was measured in yet.
    double size = 9;
    for (auto _ : state) {
        size += 1;
        if (FT_Set_Char_Size(hb.face, 0, static_cast<FT_F26Dot6>(size * 64), 96, 96) != 0) {
            state.SkipWithError("the face does not take the size");
            return;
        }
        hb_font_t* font = hb_ft_font_create_referenced(hb.face);
        benchmark::DoNotOptimize(hb.measure_all(font));
        hb_font_destroy(font);
    }
    state.SetItemsProcessed(state.iterations() * kStrings);
}
BENCHMARK(BM_HarfBuzz_Cold)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
