// Rich text labels parsed and laid out at 600 pixels: 1,000 short labels
// (bold, italics, links, a font change, a line break) through the toolkit's
// rich text engine, measuring with DejaVu Sans through the Windows text row,
// against litehtml laying out the same labels with the same face measured
// through FreeType (glyph advances cached per font, as the toolkit's width
// caches do). Needs the X display (the Windows row measures on the screen).
#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <litehtml/litehtml.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/plat_env.h"
#include "platform/plat_resource.h"
#include "ui/graphics/gfx_font.h"
#include "ui/loop/loop_api.h"
#include "ui/richtext/rt_html.h"
#include "ui/toolkit/ui_toolkit.h"

namespace {

// Compares two engines on the same generated labels, each parsed, laid out at kWidth and freed
// inside the timed loop. The toolkit side starts the toolkit once through a shared static object
// and reuses its parameters for every label. The litehtml side supplies a container that answers
// the library's callbacks, chiefly for fonts, text widths and the viewport, and leaves the drawing
// ones empty. Both report the summed height of one pass over the labels, so a difference in layout
// shows beside the times.
constexpr int kLabels = 1000;
constexpr int kWidth = 600;
constexpr int kPoints = 9;
constexpr int kDpi = 96;
constexpr int32_t kNativeInstance = 4041;

const char* const kWords[] = {"driver", "memory", "card", "version", "check", "verdict", "settings", "window",
                              "hardware", "passed", "failed", "compares", "feature", "needs", "shows", "4096 MB"};

// Labels of 6 to 20 words: every fourth word bold, every fifth italic, one
// in three with a link, one in five with a coloured font change, one in
// seven with a line break.
std::vector<std::string> make_labels()
{
    std::vector<std::string> labels;
    uint32_t state = 777;
    // A linear congruential generator with a fixed seed, so every run makes the same labels. The
    // low bits of such a generator repeat after short periods, hence only the upper 16 are
    // returned, as 0 to 65535.
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    constexpr uint32_t count = sizeof kWords / sizeof kWords[0];
    for (int i = 0; i < kLabels; ++i) {
        std::string text = "<HTML>";
        // The remainder is 0 to 14, which gives 6 to 20 words.
        const uint32_t words = 6 + next() % 15;
        for (uint32_t w = 0; w < words; ++w) {
            const std::string word = kWords[next() % count];
            if (w > 0)
                text += ' ';
            // Bold is tested first and wins where both rules match: words 3, 7, 11, 15 and 19 are
            // bold, words 4, 9 and 14 italic, and word 19, which fits both, stays bold.
            if (w % 4 == 3)
                text += "<B>" + word + "</B>";
            else if (w % 5 == 4)
                text += "<I>" + word + "</I>";
            else
                text += word;
            // The extras hang on words 2, 3 and 4, which exist in every label because the shortest
            // has 6 words. The label index alone decides them, so label 0 gets the link, the font
            // change and the line break together.
            if (w == 2 && i % 3 == 0)
                text += " <A HREF=\"#details" + std::to_string(i) + "\">details</A>";
            if (w == 3 && i % 5 == 0)
                text += " <FONT COLOR=\"#c00000\">warning</FONT>";
            if (w == 4 && i % 7 == 0)
                text += "<BR>";
        }
        text += "</HTML>";
        labels.push_back(std::move(text));
    }
    return labels;
}

const std::vector<std::string>& labels()
{
    static const std::vector<std::string> s_labels = make_labels();
    return s_labels;
}

// The whole toolkit started once (fonts, text rows, the rich text engine):
// false without an X server.
struct Toolkit {
    // Without DISPLAY it returns before touching the toolkit, leaving ok false and params zeroed.
    // Callers must therefore check ok before using params.
    Toolkit()
    {
        if (std::getenv("DISPLAY") == nullptr)
            return;
        (void)plat_env_set("RICHBENCH_DIRECTORY", ".");
        // Static and writable, because argv needs non-const characters and this storage outlives
        // the constructor.
        static char program[] = "bench_richtext_layout";
        char* argv[] = {program, nullptr};
        int32_t argc = 1;
        // The toolkit's windows belong to the program's module.
        (void)ui_global_modify(kNativeInstance, static_cast<void*>(plat_get_module_handle_w(nullptr)));
        ok = ui_initialize(&argc, argv, "RichBench", "RichBench") == 0;
        params.zoom = 100;
        params.style_id = params.style_part = params.style_state = -1;
        params.text_color = params.background_color = params.link_color = -1;
        params.base_font = static_cast<int32_t>(UI_FONT_NONE);
        params.face = "DejaVu Sans";
        params.size = kPoints;
        params.size_index = 7;
    }
    bool ok = false;
    ui_html_params params{};
};

Toolkit& toolkit()
{
    // Started on first use, so a run that selects only the litehtml benchmark never starts the
    // toolkit.
    static Toolkit s_toolkit;
    return s_toolkit;
}

void BM_Toolkit_ParseAndLayout(benchmark::State& state)
{
    // This first access also starts the toolkit, before the timed loop, so startup is not
    // measured.
    if (!toolkit().ok) {
        state.SkipWithError("no X server or the toolkit did not start");
        return;
    }
    int64_t height = 0;
    for (auto _ : state) {
        // Reset per iteration, so the counter holds the sum of one pass and does not grow with the
        // iteration count.
        height = 0;
        for (const std::string& label : labels()) {
            rt_box* document = _ui_html_parse(label.c_str(), &toolkit().params);
            _ui_html_layout(document, kWidth);
            ui_rect extent{0, 0, kWidth, 0};
            _ui_html_get_extent(document, &extent);
            height += extent.height;
            // Freeing is inside the loop on purpose of comparison: the litehtml side also destroys
            // its document within the timing.
            _ui_html_document_free(&document, 0);
        }
        benchmark::DoNotOptimize(height);
    }
    state.counters["height"] = static_cast<double>(height);
    state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_Toolkit_ParseAndLayout)->Unit(benchmark::kMillisecond);

// The peer's default element styles, for the elements the labels use.
const char* const kMasterCss =
    "html, body, div, p { display: block; } head, style, script, title { display: none; }"
    "b, strong { font-weight: bold; } i, em { font-style: italic; }"
    "a { color: #0000ee; text-decoration: underline; } br { display: block; }"
    "body { margin: 0; }";

// A face at a pixel size with its ASCII advances measured once.
struct PeerFont {
    FT_Face face = nullptr;
    int advances[128] = {};
    // Advances of code points from 128 up, added by text_width when a character is first met.
    std::unordered_map<uint32_t, int> others;
};

// The callbacks litehtml needs for layout. It owns the FreeType library and the opened faces, and
// the font handles it gives out point into them, so it must outlive every document made with it.
class PeerContainer : public litehtml::document_container {
public:
    // The chain stops at the first failure, leaving ok false and the later paths empty, so ok has
    // to be checked before any document is created.
    PeerContainer()
    {
        ok = FT_Init_FreeType(&m_library) == 0 && find_face("DejaVu Sans", false, &m_regular) &&
             find_face("DejaVu Sans:bold", false, &m_bold) && find_face("DejaVu Sans:italic", false, &m_italic) &&
             find_face("DejaVu Sans:bold:italic", false, &m_bold_italic);
    }
    ~PeerContainer()
    {
        // m_fonts is the owning list, while m_by_key holds the same pointers and is not walked.
        // Faces are released before the library they came from.
        for (PeerFont* font : m_fonts) {
            FT_Done_Face(font->face);
            delete font;
        }
        FT_Done_FreeType(m_library);
    }
    bool ok = false;

    litehtml::uint_ptr create_font(const litehtml::tchar_t*, int size, int weight, litehtml::font_style italic,
                                   unsigned int, litehtml::font_metrics* fm) override
    {
        // Splits the CSS weights into the two available: 400 takes the regular file, 700 the bold
        // one.
        const bool bold = weight >= 600;
        const std::string& file = bold ? (italic == litehtml::fontStyleItalic ? m_bold_italic : m_bold)
                                       : (italic == litehtml::fontStyleItalic ? m_italic : m_regular);
        // Faces are opened once per file and size, as the toolkit keeps its
        // fonts for the process.
        PeerFont*& font = m_by_key[file + ':' + std::to_string(size)];
        // font is a reference into the map, so assigning it fills the cache entry. A new key
        // starts as null, and a failed open puts null back, so the next request tries again.
        if (font == nullptr) {
            font = new PeerFont;
            if (FT_New_Face(m_library, file.c_str(), 0, &font->face) != 0) {
                delete font;
                font = nullptr;
                return 0;
            }
            FT_Set_Pixel_Sizes(font->face, 0, static_cast<FT_UInt>(size));
            // Advances depend on the pixel size, so this has to follow FT_Set_Pixel_Sizes.
            for (uint32_t c = 0; c < 128; ++c)
                font->advances[c] = advance(font->face, c);
            m_fonts.push_back(font);
        }
        const FT_Size_Metrics& metrics = font->face->size->metrics;
        if (fm != nullptr) {
            // FreeType gives these metrics in 1/64 pixel. The descender is negative below the
            // baseline and is negated before the shift: -192 becomes 192, then 3 pixels.
            fm->ascent = static_cast<int>(metrics.ascender >> 6);
            fm->descent = static_cast<int>(-metrics.descender >> 6);
            fm->height = static_cast<int>(metrics.height >> 6);
            fm->x_height = font->advances['x'];
            fm->draw_spaces = italic == litehtml::fontStyleItalic;
        }
        return reinterpret_cast<litehtml::uint_ptr>(font);
    }
    // Does nothing because fonts are shared between documents through m_by_key. Deleting one here
    // would leave a dangling entry for the next label; the destructor frees them.
    void delete_font(litehtml::uint_ptr) override {}
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr handle) override
    {
        // The handle is the PeerFont pointer that create_font returned.
        auto* font = reinterpret_cast<PeerFont*>(handle);
        int width = 0;
        for (const auto* c = reinterpret_cast<const unsigned char*>(text); *c != 0;) {
            uint32_t code = *c++;
            if (code < 0x80) {
                width += font->advances[code];
                continue;
            }
            // Decodes UTF-8: the lead byte gives the number of following bytes, and the shifted
            // mask keeps its payload bits. For C3 A9, more is 1 and the mask 0x1F, leaving 3;
            // adding the low six bits of A9 gives 0xE9.
            int more = code >= 0xF0 ? 3 : code >= 0xE0 ? 2 : 1;
            code &= 0x3F >> more;
            // The test for zero ends a cut-off sequence at the terminator instead of reading past
            // it.
            for (; more > 0 && *c != 0; --more)
                code = (code << 6) | (*c++ & 0x3F);
            auto found = font->others.find(code);
            if (found == font->others.end())
                found = font->others.emplace(code, advance(font->face, code)).first;
            width += found->second;
        }
        return width;
    }
    void draw_text(litehtml::uint_ptr, const litehtml::tchar_t*, litehtml::uint_ptr, litehtml::web_color,
                   const litehtml::position&) override
    {
    }
    // Multiplies before dividing to keep the fraction: 9 * 96 / 72 is 12, whereas 96 / 72 first
    // would truncate to 1 and give 9.
    int pt_to_px(int pt) const override { return pt * kDpi / 72; }
    int get_default_font_size() const override { return pt_to_px(kPoints); }
    const litehtml::tchar_t* get_default_font_name() const override { return "DejaVu Sans"; }
    void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker&) override {}
    void load_image(const litehtml::tchar_t*, const litehtml::tchar_t*, bool) override {}
    void get_image_size(const litehtml::tchar_t*, const litehtml::tchar_t*, litehtml::size& size) override
    {
        size.width = size.height = 0;
    }
    void draw_background(litehtml::uint_ptr, const litehtml::background_paint&) override {}
    void draw_borders(litehtml::uint_ptr, const litehtml::borders&, const litehtml::position&, bool) override {}
    void set_caption(const litehtml::tchar_t*) override {}
    void set_base_url(const litehtml::tchar_t*) override {}
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) override {}
    void set_cursor(const litehtml::tchar_t*) override {}
    void transform_text(litehtml::tstring&, litehtml::text_transform) override {}
    void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}
    void set_clip(const litehtml::position&, const litehtml::border_radiuses&, bool, bool) override {}
    void del_clip() override {}
    void get_client_rect(litehtml::position& client) const override
    {
        client.x = client.y = 0;
        client.width = kWidth;
        client.height = 10000;
    }
    std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t*, const litehtml::string_map&,
                                                      const std::shared_ptr<litehtml::document>&) override
    {
        // Null tells litehtml to create its own element for the tag.
        return nullptr;
    }
    void get_media_features(litehtml::media_features& media) const override
    {
        media.type = litehtml::media_type_screen;
        media.width = media.device_width = kWidth;
        media.height = media.device_height = 10000;
        media.color = 8;
        media.monochrome = 0;
        media.color_index = 256;
        media.resolution = kDpi;
    }
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override
    {
        language = "en";
        culture.clear();
    }

private:
    // Rounds the advance from 1/64 pixel to the nearest whole pixel: 480 (7.5 pixels) plus 32
    // gives 512, so 8. A glyph that fails to load counts as zero width.
    static int advance(FT_Face face, uint32_t code)
    {
        if (FT_Load_Char(face, code, FT_LOAD_DEFAULT) != 0)
            return 0;
        return static_cast<int>((face->glyph->advance.x + 32) >> 6);
    }
    // The file of the face fontconfig gives for the pattern.
    static bool find_face(const char* name, bool, std::string* file)
    {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name));
        // Both substitutions must be applied to the pattern before FcFontMatch, which expects the
        // configured rules and defaults to be filled in.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcChar8* path = nullptr;
        // The path string belongs to match, so it is copied into file before match is destroyed.
        const bool found = match != nullptr && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch;
        if (found)
            *file = reinterpret_cast<const char*>(path);
        if (match != nullptr)
            FcPatternDestroy(match);
        FcPatternDestroy(pattern);
        return found;
    }

    FT_Library m_library = nullptr;
    std::string m_regular, m_bold, m_italic, m_bold_italic;
    std::vector<PeerFont*> m_fonts;
    // Keyed by file path, a colon and the pixel size, so one face at two sizes gets two entries
    // with separate advances.
    std::unordered_map<std::string, PeerFont*> m_by_key;
};

void BM_Litehtml_ParseAndLayout(benchmark::State& state)
{
    // Declared before the context and the documents, so it is destroyed after them. Finding the
    // font files happens here, untimed, but the faces are opened by the first labels inside the
    // loop.
    PeerContainer container;
    if (!container.ok) {
        state.SkipWithError("DejaVu Sans not found");
        return;
    }
    litehtml::context context;
    // Parsed once before timing and shared through the context by all the documents.
    context.load_master_stylesheet(kMasterCss);
    int64_t height = 0;
    for (auto _ : state) {
        height = 0;
        for (const std::string& label : labels()) {
            litehtml::document::ptr document = litehtml::document::createFromString(label.c_str(), &container,
                                                                                    &context);
            // The height is only known after render, so the order matters. The document is
            // released at the end of the loop body.
            document->render(kWidth);
            height += document->height();
        }
        benchmark::DoNotOptimize(height);
    }
    state.counters["height"] = static_cast<double>(height);
    state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_Litehtml_ParseAndLayout)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
