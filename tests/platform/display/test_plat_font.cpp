#include "platform/display/plat_font.h"

#include "platform/display/internal/font_internal.h"
#include "tests/support/font_file.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/spawn_child.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Every test process sees only the project's fonts (DejaVu and Liberation
// with the metric aliases), whatever the host has installed, and keeps what
// it reads of faces in a cache folder of its own.
ScratchDir s_face_cache;
const bool s_fonts_set = [] {
    setenv("FONTCONFIG_FILE", ZV_TEST_FONTS_CONF, 1);
    setenv("KVX_FONT_CACHE_DIR", s_face_cache.path().c_str(), 0);
    return true;
}();

const char* const kLiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char* const kDejaVuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

PlatLogFontW logfont(const char16_t* face, int32_t height, int32_t weight = PLAT_FW_NORMAL) {
    PlatLogFontW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = PLAT_DEFAULT_CHARSET;
    for (size_t i = 0; face[i]; ++i) lf.lfFaceName[i] = face[i];
    return lf;
}

// A memory context with a top-down 32-bit section and a font selected.
class TextCanvas {
public:
    TextCanvas(const PlatLogFontW& lf, int32_t width = 32, int32_t height = 32) : m_width(width), m_height(height) {
        m_dc = plat_create_compatible_dc(nullptr);
        PlatBitmapInfo info{};
        info.bmiHeader = {sizeof(PlatBitmapInfoHeader), width, -height, 1, 32, PLAT_BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        m_bitmap = plat_create_dib_section(m_dc, &info, PLAT_DIB_RGB_COLORS, &bits, nullptr, 0);
        m_bits = static_cast<uint32_t*>(bits);
        m_old_bitmap = plat_select_object(m_dc, m_bitmap);
        m_font = plat_create_font_indirect_w(&lf);
        m_old_font = plat_select_object(m_dc, m_font);
    }
    ~TextCanvas() {
        plat_select_object(m_dc, m_old_font);
        plat_select_object(m_dc, m_old_bitmap);
        plat_delete_object(m_font);
        plat_delete_object(m_bitmap);
        plat_delete_dc(m_dc);
    }
    PlatHdc dc() const { return m_dc; }
    PlatHfont font() const { return m_font; }
    uint32_t at(int32_t x, int32_t y) const { return m_bits[y * m_width + x]; }
    void fill(uint32_t pixel) const { std::fill(m_bits, m_bits + m_width * m_height, pixel); }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }

private:
    int32_t m_width, m_height;
    PlatHdc m_dc = nullptr;
    PlatHbitmap m_bitmap = nullptr;
    PlatHfont m_font = nullptr;
    PlatHgdiobj m_old_bitmap = nullptr, m_old_font = nullptr;
    uint32_t* m_bits = nullptr;
};

std::u16string face_of(PlatHdc dc) {
    char16_t name[64] = {};
    plat_get_text_face_w(dc, 64, name);
    return name;
}

}  // namespace

TEST(PlatFont, ArialIsLiberationSansWithTheFileMetrics)
{
    ASSERT_TRUE(s_fonts_set);
    TextCanvas c(logfont(u"Arial", -12));
    ASSERT_NE(c.font(), nullptr);
    EXPECT_EQ(face_of(c.dc()), u"Liberation Sans");
    const font_file::Figures file = font_file::figures(kLiberationSans);
    ASSERT_GT(file.upem, 0);
    PlatTextMetricW tm{};
    ASSERT_TRUE(plat_get_text_metrics_w(c.dc(), &tm));
    EXPECT_EQ(tm.tmAscent, font_file::scaled(file.win_ascent, 12, file.upem));
    EXPECT_EQ(tm.tmDescent, font_file::scaled(file.win_descent, 12, file.upem));
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - 12);
    EXPECT_EQ(tm.tmAveCharWidth, font_file::scaled(file.average, 12, file.upem));
    EXPECT_EQ(tm.tmMaxCharWidth, font_file::scaled(file.widest, 12, file.upem));
    EXPECT_EQ(tm.tmWeight, 400);
    EXPECT_TRUE(tm.tmPitchAndFamily & PLAT_TMPF_TRUETYPE);
    EXPECT_TRUE(tm.tmPitchAndFamily & PLAT_TMPF_FIXED_PITCH);  // set means variable pitch

    // A positive height is the cell: ascent plus descent.
    TextCanvas cell(logfont(u"Arial", 30));
    ASSERT_TRUE(plat_get_text_metrics_w(cell.dc(), &tm));
    EXPECT_EQ(tm.tmHeight, 30);
    // The logical font comes back as it was asked for.
    PlatLogFontW back{};
    ASSERT_EQ(plat_get_object_w(c.font(), sizeof back, &back), int32_t(sizeof back));
    EXPECT_EQ(back.lfHeight, -12);
    EXPECT_EQ(std::u16string(back.lfFaceName), u"Arial");
}

TEST(PlatFont, OtherWindowsNamesAndStyles)
{
    struct Case {
        const char16_t* asked;
        int32_t weight;
        const char16_t* family;
    };
    const Case cases[] = {
        {u"Times New Roman", PLAT_FW_NORMAL, u"Liberation Serif"},
        {u"Courier New", PLAT_FW_NORMAL, u"Liberation Mono"},
        {u"Arial", PLAT_FW_BOLD, u"Liberation Sans"},
        {u"DejaVu Sans", PLAT_FW_NORMAL, u"DejaVu Sans"},
    };
    for (const Case& k : cases) {
        TextCanvas c(logfont(k.asked, -16, k.weight));
        EXPECT_EQ(face_of(c.dc()), k.family);
        PlatTextMetricW tm{};
        plat_get_text_metrics_w(c.dc(), &tm);
        EXPECT_EQ(tm.tmWeight, k.weight);
    }
}

// A face the host lacks gets the generic family of the logical font's pitch
// and family, with that face's own metrics: never whichever installed face
// scores best on weight and slant alone (a math face, whose ascent and
// descent come to twice its em).
TEST(PlatFont, AMissingFaceFallsBackToTheGenericFamilyOfItsPitch)
{
    struct Case {
        const char16_t* asked;
        uint8_t pitch_and_family;
        const char16_t* family;
    };
    const Case cases[] = {
        {u"Segoe UI", 0, u"DejaVu Sans"},
        {u"Segoe UI", PLAT_VARIABLE_PITCH | PLAT_FF_SWISS, u"DejaVu Sans"},
        {u"No Such Face", PLAT_FIXED_PITCH, u"DejaVu Sans Mono"},
        {u"No Such Face", PLAT_VARIABLE_PITCH | PLAT_FF_MODERN, u"DejaVu Sans Mono"},
        {u"No Such Face", PLAT_VARIABLE_PITCH | PLAT_FF_ROMAN, u"DejaVu Serif"},
        {u"", PLAT_FF_ROMAN, u"DejaVu Serif"},
        {u"", 0, u"DejaVu Sans"},
    };
    for (const Case& k : cases) {
        PlatLogFontW lf = logfont(k.asked, -12);
        lf.lfPitchAndFamily = k.pitch_and_family;
        TextCanvas c(lf);
        ASSERT_NE(c.font(), nullptr);
        EXPECT_EQ(face_of(c.dc()), k.family) << std::string(k.asked, k.asked + std::char_traits<char16_t>::length(k.asked))
                                             << " " << int(k.pitch_and_family);
    }
    // The fallback's metrics are its face's at the asked size.
    const font_file::Figures file = font_file::figures(kDejaVuSans);
    ASSERT_GT(file.upem, 0);
    TextCanvas c(logfont(u"Segoe UI", -12));
    PlatTextMetricW tm{};
    ASSERT_TRUE(plat_get_text_metrics_w(c.dc(), &tm));
    EXPECT_EQ(tm.tmAscent, font_file::scaled(file.win_ascent, 12, file.upem));
    EXPECT_EQ(tm.tmDescent, font_file::scaled(file.win_descent, 12, file.upem));
    EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - 12);
}

TEST(PlatFont, AbcWidthsSumToTheAdvance)
{
    TextCanvas c(logfont(u"Arial", -12));
    for (char16_t ch : std::u16string(u"WAfj .")) {
        PlatAbc abc{};
        int32_t advance = 0;
        ASSERT_TRUE(plat_get_char_abc_widths_w(c.dc(), ch, ch, &abc));
        ASSERT_TRUE(plat_get_char_width32_w(c.dc(), ch, ch, &advance));
        EXPECT_EQ(abc.abcA + int32_t(abc.abcB) + abc.abcC, advance) << char(ch);
        if (ch == u'W') {
            EXPECT_GT(abc.abcB, 0u);
        }
    }
    PlatSize size{};
    ASSERT_TRUE(plat_get_text_extent_point32_w(c.dc(), u"WW", 2, &size));
    int32_t advance = 0;
    plat_get_char_width32_w(c.dc(), u'W', u'W', &advance);
    EXPECT_EQ(size.cx, 2 * advance);
    EXPECT_FALSE(plat_get_char_abc_widths_w(c.dc(), 'b', 'a', nullptr));
}

TEST(PlatFont, DirectionMarksAndOverridesTakeNoRoom)
{
    TextCanvas c(logfont(u"Arial", -12));
    PlatSize plain{}, marked{};
    ASSERT_TRUE(plat_get_text_extent_point32_w(c.dc(), u"ab", 2, &plain));
    const std::u16string text = u"\u202Da\u200E\u200F\u202A\u202B\u202C\u202Eb\u200D\uFEFF";
    ASSERT_TRUE(plat_get_text_extent_point32_w(c.dc(), text.data(), int32_t(text.size()), &marked));
    EXPECT_EQ(marked.cx, plain.cx);
}

// Placed glyphs drawn by index paint what the text paints: a character
// beyond the 16-bit plane keeps its glyph and takes one advance, and a
// format control leaves nothing (the missing-glyph box of glyph 0 was
// drawn for the second half of the pair and for the joiner).
TEST(PlatFont, PlacedGlyphsOfASurrogatePairAndAFormatControlDrawLikeTheText)
{
    const std::u16string text = u"a\U0001F600\u200Db";
    TextCanvas by_text(logfont(u"DejaVu Sans", -20), 80, 32), by_glyph(logfont(u"DejaVu Sans", -20), 80, 32);
    PlatSize extent{}, face_alone{};
    ASSERT_TRUE(plat_get_text_extent_point32_w(by_text.dc(), text.data(), int32_t(text.size()), &extent));
    ASSERT_TRUE(plat_get_text_extent_point32_w(by_text.dc(), u"\U0001F600", 2, &face_alone));
    ASSERT_GT(face_alone.cx, 0);

    std::vector<char16_t> glyphs(text.size(), 0xFFFF);
    std::vector<int32_t> dx(text.size(), -1);
    std::vector<uint32_t> order(text.size(), 99);
    PlatGcpResultsW results{};
    results.lStructSize = sizeof results;
    results.lpGlyphs = glyphs.data();
    results.lpDx = dx.data();
    results.lpOrder = order.data();
    results.nGlyphs = uint32_t(glyphs.size());
    const uint32_t size = plat_get_character_placement_w(by_glyph.dc(), text.data(), int32_t(text.size()), 0,
                                                         &results, 0x0010 /* GCP_GLYPHSHAPE */);
    EXPECT_EQ(int32_t(size & 0xFFFF), extent.cx);
    ASSERT_EQ(results.nGlyphs, 3u);
    EXPECT_EQ(results.nMaxFit, int32_t(text.size()));
    EXPECT_NE(glyphs[1], 0) << "the pair keeps its glyph";
    EXPECT_EQ(dx[1], face_alone.cx) << "the pair takes one advance";
    EXPECT_EQ(dx[0] + dx[1] + dx[2], extent.cx);
    EXPECT_EQ(order, (std::vector<uint32_t>{0, 1, 1, 1, 2}));

    by_text.fill(0x00FFFFFF);
    by_glyph.fill(0x00FFFFFF);
    for (PlatHdc dc : {by_text.dc(), by_glyph.dc()}) {
        plat_set_text_color(dc, 0);
        plat_set_bk_mode(dc, PLAT_TRANSPARENT);
    }
    ASSERT_TRUE(plat_ext_text_out_w(by_text.dc(), 2, 4, 0, nullptr, text.data(), uint32_t(text.size()), nullptr));
    ASSERT_TRUE(plat_ext_text_out_w(by_glyph.dc(), 2, 4, PLAT_ETO_GLYPH_INDEX, nullptr, glyphs.data(),
                                    results.nGlyphs, dx.data()));
    int32_t ink = 0, differing = 0;
    for (int32_t y = 0; y < by_text.height(); ++y)
        for (int32_t x = 0; x < by_text.width(); ++x) {
            ink += by_text.at(x, y) != 0x00FFFFFFu;
            differing += by_text.at(x, y) != by_glyph.at(x, y);
        }
    EXPECT_GT(ink, 40);
    EXPECT_EQ(differing, 0);
}

TEST(PlatFont, KerningPairsOfTheFace)
{
    TextCanvas c(logfont(u"Arial", -32));
    uint32_t count = plat_get_kerning_pairs_w(c.dc(), 0, nullptr);
    ASSERT_GT(count, 100u);
    std::vector<PlatKerningPair> pairs(count);
    ASSERT_EQ(plat_get_kerning_pairs_w(c.dc(), count, pairs.data()), count);
    // The file's 'kern' table: A V -152 and T o -227 units of 2048, at 32 pixels.
    auto amount = [&](char16_t a, char16_t b) -> int32_t {
        for (const PlatKerningPair& p : pairs)
            if (p.wFirst == a && p.wSecond == b) return p.iKernAmount;
        return 1000;
    };
    EXPECT_EQ(amount(u'A', u'V'), -2);
    EXPECT_EQ(amount(u'T', u'o'), -4);
    EXPECT_EQ(amount(u'o', u'o'), 1000);
    // Fewer asked, fewer given.
    EXPECT_EQ(plat_get_kerning_pairs_w(c.dc(), 3, pairs.data()), 3u);
    // A face without a 'kern' table has none.
    TextCanvas mono(logfont(u"DejaVu Sans Mono", -12));
    EXPECT_EQ(plat_get_kerning_pairs_w(mono.dc(), 0, nullptr), 0u);
}

TEST(PlatFont, UnicodeRangesAndTables)
{
    TextCanvas c(logfont(u"DejaVu Sans", -12));
    uint32_t size = plat_get_font_unicode_ranges(c.dc(), nullptr);
    ASSERT_GT(size, sizeof(PlatGlyphSet));
    std::vector<uint8_t> buffer(size);
    auto* set = reinterpret_cast<PlatGlyphSet*>(buffer.data());
    ASSERT_EQ(plat_get_font_unicode_ranges(c.dc(), set), size);
    EXPECT_GT(set->cGlyphsSupported, 1000u);
    bool latin = false, greek = false;
    uint32_t total = 0;
    for (uint32_t i = 0; i < set->cRanges; ++i) {
        uint32_t low = set->ranges[i].wcLow, high = low + set->ranges[i].cGlyphs;
        latin |= low <= 'A' && 'Z' < high;
        greek |= low <= 0x03B1 && 0x03B1 < high;
        total += set->ranges[i].cGlyphs;
        if (i > 0) {
            EXPECT_GT(low, uint32_t(set->ranges[i - 1].wcLow + set->ranges[i - 1].cGlyphs));
        }
    }
    EXPECT_TRUE(latin);
    EXPECT_TRUE(greek);
    EXPECT_EQ(total, set->cGlyphsSupported);

    // The 'name' table as GDI takes the tag (letters in memory order).
    uint32_t tag = uint32_t('n') | (uint32_t('a') << 8) | (uint32_t('m') << 16) | (uint32_t('e') << 24);
    uint32_t length = plat_get_font_data(c.dc(), tag, 0, nullptr, 0);
    ASSERT_NE(length, PLAT_GDI_ERROR);
    ASSERT_GT(length, 6u);
    std::vector<uint8_t> name(length);
    ASSERT_EQ(plat_get_font_data(c.dc(), tag, 0, name.data(), length), length);
    EXPECT_EQ(font_file::be16(name, 0), 0);  // format
    EXPECT_GT(font_file::be16(name, 2), 0);  // records
    uint32_t missing = uint32_t('z') | (uint32_t('z') << 8) | (uint32_t('z') << 16) | (uint32_t('z') << 24);
    EXPECT_EQ(plat_get_font_data(c.dc(), missing, 0, nullptr, 0), PLAT_GDI_ERROR);
}

TEST(PlatFont, EnumerationListsFacesPerCharacterSet)
{
    PlatHdc dc = plat_create_compatible_dc(nullptr);
    struct Seen {
        std::vector<uint8_t> dejavu_charsets;
        std::vector<std::u16string> dejavu_styles;
        int calls = 0;
    } seen;
    auto proc = [](const PlatEnumLogFontExW* elf, const PlatNewTextMetricExW* ntm, uint32_t type,
                   PlatLparam data) -> int32_t {
        auto* s = reinterpret_cast<Seen*>(data);
        ++s->calls;
        EXPECT_EQ(type, PLAT_TRUETYPE_FONTTYPE);
        EXPECT_EQ(ntm->ntmTm.tm.tmCharSet, elf->elfLogFont.lfCharSet);
        if (std::u16string(elf->elfLogFont.lfFaceName) == u"DejaVu Sans") {
            s->dejavu_charsets.push_back(elf->elfLogFont.lfCharSet);
            s->dejavu_styles.push_back(elf->elfStyle);
        }
        return 1;
    };
    PlatLogFontW all{};
    all.lfCharSet = PLAT_DEFAULT_CHARSET;
    EXPECT_EQ(plat_enum_font_families_ex_w(dc, &all, proc, reinterpret_cast<PlatLparam>(&seen), 0), 1);
    auto has = [&](uint8_t cs) {
        return std::count(seen.dejavu_charsets.begin(), seen.dejavu_charsets.end(), cs);
    };
    // Once per character set without a name.
    EXPECT_EQ(has(PLAT_ANSI_CHARSET), 1);
    EXPECT_EQ(has(PLAT_GREEK_CHARSET), 1);
    EXPECT_EQ(has(PLAT_RUSSIAN_CHARSET), 1);

    // A name lists the family's styles; a character set narrows it.
    seen = {};
    PlatLogFontW named = logfont(u"DejaVu Sans", 0);
    named.lfCharSet = PLAT_GREEK_CHARSET;
    plat_enum_font_families_ex_w(dc, &named, proc, reinterpret_cast<PlatLparam>(&seen), 0);
    EXPECT_GE(seen.dejavu_styles.size(), 2u);
    EXPECT_EQ(has(PLAT_GREEK_CHARSET), int(seen.dejavu_charsets.size()));
    EXPECT_NE(std::find(seen.dejavu_styles.begin(), seen.dejavu_styles.end(), u"Bold"), seen.dejavu_styles.end());

    // The stock GUI font names a family the enumeration lists.
    PlatLogFontW gui{};
    ASSERT_EQ(plat_get_object_w(plat_get_stock_object(PLAT_DEFAULT_GUI_FONT), sizeof gui, &gui), int32_t(sizeof gui));
    EXPECT_EQ(std::u16string(gui.lfFaceName), u"DejaVu Sans");

    // The callback's 0 stops it.
    seen = {};
    auto stop = [](const PlatEnumLogFontExW*, const PlatNewTextMetricExW*, uint32_t, PlatLparam data) -> int32_t {
        ++reinterpret_cast<Seen*>(data)->calls;
        return 0;
    };
    EXPECT_EQ(plat_enum_font_families_ex_w(dc, &all, stop, reinterpret_cast<PlatLparam>(&seen), 0), 0);
    EXPECT_EQ(seen.calls, 1);
    plat_delete_dc(dc);
}

// Listing every family, then each family's faces per character set (as the
// toolkit's font start does), opens each face at most once for its metrics,
// and listing again opens none; the listed metrics are those of a font made
// of the face at the listed em.
TEST(PlatFont, ListingOpensEachFaceOnceWithTheMetricsOfItsFonts)
{
    PlatHdc dc = plat_create_compatible_dc(nullptr);
    struct Listed {
        std::vector<PlatEnumLogFontExW> entries;
        std::vector<PlatNewTextMetricExW> metrics;
    };
    auto keep = [](const PlatEnumLogFontExW* elf, const PlatNewTextMetricExW* ntm, uint32_t, PlatLparam data) -> int32_t {
        auto* listed = reinterpret_cast<Listed*>(data);
        listed->entries.push_back(*elf);
        listed->metrics.push_back(*ntm);
        return 1;
    };
    auto list_all = [&] {
        Listed families;
        PlatLogFontW all{};
        all.lfCharSet = PLAT_DEFAULT_CHARSET;
        EXPECT_EQ(plat_enum_font_families_ex_w(dc, &all, keep, reinterpret_cast<PlatLparam>(&families), 0), 1);
        Listed faces;
        for (const PlatEnumLogFontExW& family : families.entries)
            EXPECT_EQ(plat_enum_font_families_ex_w(dc, &family.elfLogFont, keep, reinterpret_cast<PlatLparam>(&faces), 0),
                      1);
        return faces;
    };
    const size_t before = plat_font::faces_opened();
    const Listed first = list_all();
    ASSERT_FALSE(first.entries.empty());
    std::vector<std::u16string> distinct;
    for (const PlatEnumLogFontExW& e : first.entries)
        distinct.push_back(std::u16string(e.elfLogFont.lfFaceName) + u"/" + e.elfStyle);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_LE(plat_font::faces_opened() - before, distinct.size());
    const size_t read = plat_font::faces_opened();
    const Listed second = list_all();
    EXPECT_EQ(second.entries.size(), first.entries.size());
    EXPECT_EQ(plat_font::faces_opened(), read);

    // The regular face of DejaVu Sans as listed and as a font at 12 pixels.
    const auto regular = std::find_if(first.entries.begin(), first.entries.end(), [](const PlatEnumLogFontExW& e) {
        return std::u16string(e.elfLogFont.lfFaceName) == u"DejaVu Sans" && std::u16string(e.elfStyle) == u"Book";
    });
    ASSERT_NE(regular, first.entries.end());
    const PlatTextMetricW& listed = first.metrics[size_t(regular - first.entries.begin())].ntmTm.tm;
    TextCanvas c(logfont(u"DejaVu Sans", -12));
    PlatTextMetricW made{};
    ASSERT_TRUE(plat_get_text_metrics_w(c.dc(), &made));
    EXPECT_EQ(listed.tmAscent, made.tmAscent);
    EXPECT_EQ(listed.tmDescent, made.tmDescent);
    EXPECT_EQ(listed.tmExternalLeading, made.tmExternalLeading);
    EXPECT_EQ(listed.tmAveCharWidth, made.tmAveCharWidth);
    EXPECT_EQ(listed.tmMaxCharWidth, made.tmMaxCharWidth);
    EXPECT_EQ(listed.tmFirstChar, made.tmFirstChar);
    EXPECT_EQ(listed.tmLastChar, made.tmLastChar);
    EXPECT_EQ(listed.tmDefaultChar, made.tmDefaultChar);
    EXPECT_EQ(listed.tmPitchAndFamily, made.tmPitchAndFamily);
    plat_delete_dc(dc);
}

std::string utf8(const char16_t* text) { return plat_font::to_utf8(text, std::u16string(text).size()); }

// What a toolkit's font start reads: every family, each family's faces per
// character set with their metrics, and each family's name table; one line
// a fact, sorted.
std::string font_start_report() {
    PlatHdc dc = plat_create_compatible_dc(nullptr);
    struct Listed {
        std::vector<PlatEnumLogFontExW> entries;
        std::vector<std::string> lines;
    };
    auto keep = [](const PlatEnumLogFontExW* elf, const PlatNewTextMetricExW* ntm, uint32_t,
                   PlatLparam data) -> int32_t {
        auto* listed = reinterpret_cast<Listed*>(data);
        listed->entries.push_back(*elf);
        const PlatTextMetricW& tm = ntm->ntmTm.tm;
        listed->lines.push_back(utf8(elf->elfLogFont.lfFaceName) + "|" + utf8(elf->elfStyle) + "|" +
                                std::to_string(tm.tmCharSet) + "|" + std::to_string(tm.tmHeight) + "|" +
                                std::to_string(tm.tmAscent) + "|" + std::to_string(tm.tmExternalLeading) + "|" +
                                std::to_string(tm.tmAveCharWidth) + "|" + std::to_string(tm.tmMaxCharWidth) + "|" +
                                std::to_string(tm.tmLastChar) + "|" + std::to_string(tm.tmPitchAndFamily));
        return 1;
    };
    Listed families;
    PlatLogFontW all{};
    all.lfCharSet = PLAT_DEFAULT_CHARSET;
    plat_enum_font_families_ex_w(dc, &all, keep, reinterpret_cast<PlatLparam>(&families), 0);
    Listed faces;
    for (const PlatEnumLogFontExW& family : families.entries) {
        plat_enum_font_families_ex_w(dc, &family.elfLogFont, keep, reinterpret_cast<PlatLparam>(&faces), 0);
        PlatHfont font = plat_create_font_indirect_w(&family.elfLogFont);
        PlatHgdiobj old = plat_select_object(dc, font);
        const uint32_t name = 0x656D616E;  // 'name' in memory order
        const uint32_t size = plat_get_font_data(dc, name, 0, nullptr, 0);
        std::vector<uint8_t> table(size == PLAT_GDI_ERROR ? 0 : size);
        uint32_t sum = 0;
        if (!table.empty() && plat_get_font_data(dc, name, 0, table.data(), size) == size)
            for (uint8_t byte : table) sum = sum * 31 + byte;
        faces.lines.push_back("name|" + utf8(family.elfLogFont.lfFaceName) + "|" + std::to_string(size) + "|" +
                              std::to_string(sum));
        plat_select_object(dc, old);
        plat_delete_object(font);
    }
    plat_delete_dc(dc);
    std::vector<std::string> lines = families.lines;
    lines.insert(lines.end(), faces.lines.begin(), faces.lines.end());
    std::sort(lines.begin(), lines.end());
    std::string report;
    for (const std::string& line : lines) report += line + "\n";
    return report;
}

// A process that finds the faces in the cache an earlier one kept lists
// them, gives their metrics and names their families without opening a
// font file, and reports what the first read; a cache file cut short is
// none, and a face whose file changed is read again.
TEST(PlatFont, ALaterProcessListsAndNamesFacesWithoutOpeningThem)
{
    if (const char* phase = std::getenv("ZV_TEST_FONT_PHASE")) {
        const std::string copy = std::getenv("ZV_TEST_FONT_COPY");
        const size_t before = plat_font::faces_opened();
        const std::string report = font_start_report();
        const size_t opened = plat_font::faces_opened() - before;
        std::lock_guard<std::mutex> hold(plat_font::lock());
        if (std::string(phase) == "cold") {
            EXPECT_GT(opened, 0u);
            // A face of a file of the test's own, read and kept.
            plat_font::FontObject font;
            font.ppem = font.x_ppem = 12;
            EXPECT_GT(plat_font::listed_metrics(copy, 0, &font), 0);
            plat_font::keep_known_faces();
        } else if (std::string(phase) == "warm") {
            EXPECT_EQ(opened, 0u);
            EXPECT_NE(plat_font::known_face(copy, 0), nullptr);
        } else {
            EXPECT_EQ(plat_font::known_face(copy, 0), nullptr) << "the file changed";
            EXPECT_NE(plat_font::known_face(kDejaVuSans, 0), nullptr);
        }
        std::printf("REPORT-BEGIN\n%sREPORT-END\n", report.c_str());
        return;
    }
    ScratchDir cache;
    const std::string copy = cache / "copy.ttf";
    std::vector<uint8_t> image = font_file::read(kDejaVuSerif);
    ASSERT_FALSE(image.empty());
    ASSERT_TRUE(write_file(copy, std::string(image.begin(), image.end())));
    auto run_phase = [&](const char* phase) {
        std::vector<std::string> environment =
            spawn_child::environment_without({"ZV_TEST_FONT_PHASE=", "ZV_TEST_FONT_COPY=", "KVX_FONT_CACHE_DIR="});
        environment.push_back(std::string("ZV_TEST_FONT_PHASE=") + phase);
        environment.push_back("ZV_TEST_FONT_COPY=" + copy);
        environment.push_back("KVX_FONT_CACHE_DIR=" + cache.path());
        const spawn_child::Run run = spawn_child::run(environment, spawn_child::current_test());
        spawn_child::expect_passed(run);
        const size_t from = run.output.find("REPORT-BEGIN\n"), to = run.output.find("REPORT-END");
        return from == std::string::npos || to == std::string::npos ? std::string()
                                                                      : run.output.substr(from + 13, to - from - 13);
    };
    const std::string cold = run_phase("cold");
    ASSERT_NE(cold.find("name|DejaVu Sans|"), std::string::npos) << cold;
    EXPECT_EQ(run_phase("warm"), cold);

    const std::string kept = cache / "font-faces";
    const std::string bytes = read_file(kept);
    ASSERT_GT(bytes.size(), 64u);
    ASSERT_TRUE(write_file(kept, bytes.substr(0, bytes.size() / 2)));
    EXPECT_EQ(run_phase("cold"), cold);
    EXPECT_EQ(run_phase("warm"), cold);

    // An hour older: another file as far as the cache can tell.
    const timespec times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
    EXPECT_EQ(run_phase("changed"), cold);
}

// A face installed twice (here from its file and again from memory) is one
// face: listed once per character set.
TEST(PlatFont, AFaceInstalledTwiceIsListedOnce)
{
    std::vector<uint8_t> image = font_file::read(kDejaVuSerif);
    ASSERT_FALSE(image.empty());
    uint32_t faces = 0;
    void* handle = plat_add_font_mem_resource_ex(image.data(), uint32_t(image.size()), nullptr, &faces);
    ASSERT_NE(handle, nullptr);
    PlatHdc dc = plat_create_compatible_dc(nullptr);
    std::vector<std::u16string> styles;
    auto proc = [](const PlatEnumLogFontExW* elf, const PlatNewTextMetricExW*, uint32_t, PlatLparam data) -> int32_t {
        reinterpret_cast<std::vector<std::u16string>*>(data)->push_back(elf->elfStyle);
        return 1;
    };
    PlatLogFontW named = logfont(u"DejaVu Serif", 0);
    named.lfCharSet = PLAT_ANSI_CHARSET;
    EXPECT_EQ(plat_enum_font_families_ex_w(dc, &named, proc, reinterpret_cast<PlatLparam>(&styles), 0), 1);
    EXPECT_EQ(std::count(styles.begin(), styles.end(), u"Book"), 1);
    plat_delete_dc(dc);
    EXPECT_TRUE(plat_remove_font_mem_resource_ex(handle));
}

TEST(PlatFont, GlyphInkStaysInsideItsAbcBox)
{
    TextCanvas c(logfont(u"Arial", -20));
    c.fill(0x00FFFFFF);
    plat_set_text_color(c.dc(), 0);
    plat_set_bk_mode(c.dc(), PLAT_TRANSPARENT);
    PlatAbc abc{};
    plat_get_char_abc_widths_w(c.dc(), u'W', u'W', &abc);
    PlatTextMetricW tm{};
    plat_get_text_metrics_w(c.dc(), &tm);
    const int32_t x0 = 4, y0 = 3;
    ASSERT_TRUE(plat_text_out_w(c.dc(), x0, y0, u"W", 1));
    int inked = 0;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            if (c.at(x, y) == 0x00FFFFFFu) continue;
            ++inked;
            EXPECT_GE(x, x0 + abc.abcA) << x << "," << y;
            EXPECT_LT(x, x0 + abc.abcA + int32_t(abc.abcB)) << x << "," << y;
            EXPECT_GE(y, y0);
            EXPECT_LT(y, y0 + tm.tmHeight);
        }
    EXPECT_GT(inked, 20);

    // Opaque mode fills the character cell with the background colour.
    c.fill(0x00FFFFFF);
    plat_set_bk_mode(c.dc(), PLAT_OPAQUE);
    plat_set_bk_color(c.dc(), plat_rgb(0, 0, 255));
    plat_text_out_w(c.dc(), x0, y0, u"W", 1);
    int32_t advance = 0;
    plat_get_char_width32_w(c.dc(), u'W', u'W', &advance);
    EXPECT_EQ(c.at(x0 + advance - 1, y0), 0x000000FFu);
    EXPECT_EQ(c.at(x0 + advance, y0), 0x00FFFFFFu);
    EXPECT_EQ(c.at(x0, y0 + tm.tmHeight), 0x00FFFFFFu);
}

TEST(PlatFont, TextOnOpaqueAlphaClearsTheAlphaOfInk)
{
    PlatLogFontW lf = logfont(u"Arial", -20);
    lf.lfQuality = PLAT_NONANTIALIASED_QUALITY;
    TextCanvas c(lf);
    c.fill(0xFFFFFFFF);
    plat_set_bk_mode(c.dc(), PLAT_TRANSPARENT);
    plat_set_text_color(c.dc(), plat_rgb(0x10, 0x20, 0x30));
    plat_text_out_w(c.dc(), 2, 2, u"H", 1);
    int ink = 0;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            uint32_t p = c.at(x, y);
            // Without grey levels every pixel is either untouched or the text colour.
            EXPECT_TRUE(p == 0xFFFFFFFFu || p == 0x00102030u) << std::hex << p;
            ink += p == 0x00102030u;
        }
    EXPECT_GT(ink, 10);
}

TEST(PlatFont, DrawTextMeasuresAlignsAndStripsPrefixes)
{
    TextCanvas c(logfont(u"Arial", -12), 120, 40);
    PlatSize plain{};
    plat_get_text_extent_point32_w(c.dc(), u"File", 4, &plain);
    PlatRect r{0, 0, 120, 40};
    int32_t height = plat_draw_text_w(c.dc(), u"&File", -1, &r, PLAT_DT_CALCRECT | PLAT_DT_SINGLELINE);
    PlatTextMetricW tm{};
    plat_get_text_metrics_w(c.dc(), &tm);
    EXPECT_EQ(height, tm.tmHeight);
    EXPECT_EQ(r.right, plain.cx);
    // Two lines are twice the height; without prefixes '&' is measured.
    PlatRect two{0, 0, 120, 40};
    EXPECT_EQ(plat_draw_text_w(c.dc(), u"a\r\nb", -1, &two, PLAT_DT_CALCRECT), 2 * tm.tmHeight);
    PlatRect raw{0, 0, 120, 40};
    plat_draw_text_w(c.dc(), u"&File", -1, &raw, PLAT_DT_CALCRECT | PLAT_DT_NOPREFIX);
    EXPECT_GT(raw.right, plain.cx);
    // Right alignment puts the ink at the right edge, the prefix underlines.
    c.fill(0x00FFFFFF);
    plat_set_bk_mode(c.dc(), PLAT_TRANSPARENT);
    PlatRect box{0, 0, 120, 20};
    plat_draw_text_w(c.dc(), u"&File", -1, &box, PLAT_DT_RIGHT | PLAT_DT_SINGLELINE);
    int leftmost = 120;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 120; ++x)
            if (c.at(x, y) != 0x00FFFFFFu) leftmost = std::min(leftmost, x);
    EXPECT_GE(leftmost, 120 - plain.cx);
    EXPECT_NE(c.at(120 - plain.cx + 1, tm.tmAscent + 1), 0x00FFFFFFu);
}

TEST(PlatFont, PrivateFacesFromFilesAndMemory)
{
    std::vector<uint8_t> image = font_file::read(kDejaVuSerif);
    ASSERT_FALSE(image.empty());
    uint32_t faces = 0;
    void* handle = plat_add_font_mem_resource_ex(image.data(), uint32_t(image.size()), nullptr, &faces);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(faces, 1u);
    {
        TextCanvas c(logfont(u"DejaVu Serif", -14));
        EXPECT_EQ(face_of(c.dc()), u"DejaVu Serif");
        PlatTextMetricW tm{};
        EXPECT_TRUE(plat_get_text_metrics_w(c.dc(), &tm));
    }
    EXPECT_TRUE(plat_remove_font_mem_resource_ex(handle));
    EXPECT_FALSE(plat_remove_font_mem_resource_ex(handle));
    const uint8_t junk[16] = {1, 2, 3};
    EXPECT_EQ(plat_add_font_mem_resource_ex(junk, sizeof junk, nullptr, &faces), nullptr);

    EXPECT_EQ(plat_add_font_resource_ex_w(u"/nonexistent/font.ttf", PLAT_FR_PRIVATE, nullptr), 0);
    std::u16string path(kLiberationSans, kLiberationSans + std::strlen(kLiberationSans));
    EXPECT_EQ(plat_add_font_resource_ex_w(path.c_str(), PLAT_FR_PRIVATE, nullptr), 1);
    EXPECT_TRUE(plat_remove_font_resource_ex_w(path.c_str(), PLAT_FR_PRIVATE, nullptr));
    EXPECT_FALSE(plat_remove_font_resource_ex_w(path.c_str(), PLAT_FR_PRIVATE, nullptr));
}

TEST(PlatFont, TextThroughAOneBitBitmapXorsAndRestores)
{
    // Text for a raster operation other than copy: drawn black into a white
    // one-bit bitmap, then XORed onto the target in the text colour.
    PlatHdc mono = plat_create_compatible_dc(nullptr);
    PlatHbitmap bits = plat_create_bitmap(24, 24, 1, 1, nullptr);
    PlatHgdiobj old_bits = plat_select_object(mono, bits);
    PlatLogFontW lf = logfont(u"Arial", -18);
    PlatHfont font = plat_create_font_indirect_w(&lf);
    PlatHgdiobj old_font = plat_select_object(mono, font);
    ASSERT_TRUE(plat_pat_blt(mono, 0, 0, 24, 24, PLAT_WHITENESS));
    plat_set_text_color(mono, 0);
    plat_set_bk_mode(mono, PLAT_TRANSPARENT);
    ASSERT_TRUE(plat_text_out_w(mono, 2, 2, u"X", 1));

    TextCanvas target(logfont(u"Arial", -12), 24, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            // Distinct bytes everywhere.
            uint32_t v = 0x9E3779B9u * uint32_t(y * 24 + x + 1);
            plat_set_pixel_v(target.dc(), x, y, v & 0x00FFFFFF);
        }
    std::vector<uint32_t> before;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) before.push_back(target.at(x, y));
    plat_set_text_color(target.dc(), plat_rgb(0x55, 0xAA, 0x0F));
    plat_set_bk_color(target.dc(), 0);
    ASSERT_TRUE(plat_bit_blt(target.dc(), 0, 0, 24, 24, mono, 0, 0, PLAT_SRCINVERT));
    int inked = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            uint32_t now = target.at(x, y), was = before[size_t(y * 24 + x)];
            if (now != was) {
                ++inked;
                EXPECT_EQ(now, was ^ 0x0055AA0Fu);
            }
        }
    EXPECT_GT(inked, 10);
    ASSERT_TRUE(plat_bit_blt(target.dc(), 0, 0, 24, 24, mono, 0, 0, PLAT_SRCINVERT));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) ASSERT_EQ(target.at(x, y), before[size_t(y * 24 + x)]) << x << "," << y;

    plat_select_object(mono, old_font);
    plat_select_object(mono, old_bits);
    plat_delete_object(font);
    plat_delete_object(bits);
    plat_delete_dc(mono);
}

namespace {

// The ink of a canvas, cropped to its bounding box, as rows of '#' and '.'.
std::string cropped_ink(const TextCanvas& c) {
    int32_t left = c.width(), top = c.height(), right = -1, bottom = -1;
    for (int32_t y = 0; y < c.height(); ++y)
        for (int32_t x = 0; x < c.width(); ++x)
            if (c.at(x, y) != 0x00FFFFFFu) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    std::string rows;
    for (int32_t y = top; y <= bottom; ++y) {
        for (int32_t x = left; x <= right; ++x) rows += c.at(x, y) != 0x00FFFFFFu ? '#' : '.';
        rows += '\n';
    }
    return rows;
}

}  // namespace

// A character the font's face lacks (CJK in DejaVu Sans) is drawn and
// measured from the face fontconfig chooses for it, here the one face that
// has it: the same ink and advance as in that face itself, not the
// missing-glyph box.
TEST(PlatFont, ACharacterTheFaceLacksComesFromAFaceThatHasIt)
{
    const char* const fallback = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
    if (access(fallback, R_OK) != 0) GTEST_SKIP() << "no CJK face (fonts-droid-fallback)";
    // A private face: the tests' fontconfig lists the project's fonts only.
    const std::u16string path(fallback, fallback + std::strlen(fallback));
    ASSERT_EQ(plat_add_font_resource_ex_w(path.c_str(), PLAT_FR_PRIVATE, nullptr), 1);
    {
        TextCanvas latin(logfont(u"DejaVu Sans", -16), 48, 32), own(logfont(u"Droid Sans Fallback", -16), 48, 32);
        ASSERT_EQ(face_of(latin.dc()), u"DejaVu Sans");
        ASSERT_EQ(face_of(own.dc()), u"Droid Sans Fallback");
        for (const TextCanvas* c : {&latin, &own}) {
            c->fill(0x00FFFFFF);
            plat_set_text_color(c->dc(), 0);
            plat_set_bk_mode(c->dc(), PLAT_TRANSPARENT);
            ASSERT_TRUE(plat_text_out_w(c->dc(), 2, 2, u"\u4E2D\u6587", 2));
        }
        const std::string ink = cropped_ink(own);
        EXPECT_GT(std::count(ink.begin(), ink.end(), '#'), 40) << ink;
        EXPECT_EQ(cropped_ink(latin), ink);
        int32_t latin_advance = 0, own_advance = 0;
        ASSERT_TRUE(plat_get_char_width32_w(latin.dc(), 0x4E2D, 0x4E2D, &latin_advance));
        ASSERT_TRUE(plat_get_char_width32_w(own.dc(), 0x4E2D, 0x4E2D, &own_advance));
        EXPECT_EQ(latin_advance, own_advance);
        PlatSize extent{};
        ASSERT_TRUE(plat_get_text_extent_point32_w(latin.dc(), u"\u4E2D", 1, &extent));
        EXPECT_EQ(extent.cx, own_advance);
    }
    EXPECT_TRUE(plat_remove_font_resource_ex_w(path.c_str(), PLAT_FR_PRIVATE, nullptr));
}

namespace {

// Placement of a text: its glyphs, their advances, and per unit the order
// and caret position.
struct Placement {
    uint32_t extent = 0;
    std::vector<char16_t> glyphs;
    std::vector<int32_t> glyph_dx;
    std::vector<int32_t> unit_dx;
    std::vector<uint32_t> order;
    std::vector<int32_t> carets;
};

Placement placement_of(PlatHdc dc, const std::u16string& text) {
    Placement p;
    const int32_t n = int32_t(text.size());
    p.glyphs.assign(size_t(n) * 2, 0);
    p.glyph_dx.assign(size_t(n) * 2, 0);
    PlatGcpResultsW by_glyph{};
    by_glyph.lStructSize = sizeof by_glyph;
    by_glyph.lpGlyphs = p.glyphs.data();
    by_glyph.lpDx = p.glyph_dx.data();
    by_glyph.nGlyphs = uint32_t(p.glyphs.size());
    p.extent = plat_get_character_placement_w(dc, text.data(), n, 0, &by_glyph, 0x0010 /* GCP_GLYPHSHAPE */);
    p.glyphs.resize(by_glyph.nGlyphs);
    p.glyph_dx.resize(by_glyph.nGlyphs);
    p.unit_dx.assign(size_t(n), -1);
    p.order.assign(size_t(n), 99);
    p.carets.assign(size_t(n), -1);
    PlatGcpResultsW by_unit{};
    by_unit.lStructSize = sizeof by_unit;
    by_unit.lpDx = p.unit_dx.data();
    by_unit.lpOrder = p.order.data();
    by_unit.lpCaretPos = p.carets.data();
    EXPECT_EQ(plat_get_character_placement_w(dc, text.data(), n, 0, &by_unit, 0), p.extent);
    return p;
}

std::vector<char16_t> glyph_indices(PlatHdc dc, const std::u16string& text) {
    std::vector<uint16_t> out(text.size());
    EXPECT_EQ(plat_get_glyph_indices_w(dc, text.data(), int32_t(text.size()), out.data(), 0), text.size());
    return std::vector<char16_t>(out.begin(), out.end());
}

int32_t sum(const std::vector<int32_t>& values) {
    int32_t total = 0;
    for (int32_t v : values) total += v;
    return total;
}

}  // namespace

// A font keeps the glyph indexes of the characters it is asked for: asked
// again, each answer is the face's own (characters the face lacks stay
// without a glyph, whatever came first), and text drawn once the indexes
// are kept shows the same ink as when they were looked up, a character the
// face lacks (Armenian, and Arabic shaped in another face, in Liberation
// Sans) still drawn from the face that has it.
TEST(PlatFont, KeptGlyphIndexesAreTheFacesOwn)
{
    struct Case { const char16_t* face; const char16_t* text; };
    const Case cases[] = {
        {u"Liberation Sans", u"Ab\u00E9\u0531\u0561\u0628\u0627\u05D0\u4E2D"},
        {u"DejaVu Sans", u"\u0416\u03A9\u0627\u07FF\u0800"},
    };
    for (const Case& k : cases) {
        TextCanvas c(logfont(k.face, -16), 120, 32);
        const std::u16string text = k.text;
        c.fill(0x00FFFFFF);
        plat_set_text_color(c.dc(), 0);
        plat_set_bk_mode(c.dc(), PLAT_TRANSPARENT);
        ASSERT_TRUE(plat_text_out_w(c.dc(), 2, 2, text.c_str(), int32_t(text.size())));
        const std::string first = cropped_ink(c);
        {
            std::lock_guard<std::mutex> hold(plat_font::lock());
            auto* font = static_cast<plat_font::FontObject*>(c.font());
            FT_Face face = plat_font::face_of(font);
            ASSERT_NE(face, nullptr);
            size_t differ = 0;
            for (uint32_t round = 0; round < 2; ++round)
                for (uint32_t ch = 0; ch < plat_font::GLYPH_INDEX_CACHED + 64; ++ch)
                    differ += plat_font::glyph_index(font, ch) != FT_Get_Char_Index(face, ch) ? 1 : 0;
            EXPECT_EQ(differ, 0u);
        }
        c.fill(0x00FFFFFF);
        ASSERT_TRUE(plat_text_out_w(c.dc(), 2, 2, text.c_str(), int32_t(text.size())));
        EXPECT_EQ(cropped_ink(c), first);
        EXPECT_GT(std::count(first.begin(), first.end(), '#'), 60) << first;
    }
}

// Arabic letters join: the text comes drawn (right-to-left pieces back to
// front, as the toolkit hands them over after its bidirectional ordering)
// and each piece is shaped in its reading order into the initial, medial
// and final forms, narrower than the isolated letters side by side. The
// glyphs are what the face's presentation forms map to.
TEST(PlatFont, ArabicLettersJoinIntoTheirInitialMedialAndFinalForms)
{
    TextCanvas c(logfont(u"DejaVu Sans", -20), 200, 40);
    ASSERT_EQ(face_of(c.dc()), u"DejaVu Sans");
    // A letter alone is the letter's own glyph; the joined forms are the
    // glyphs of its presentation forms.
    const std::vector<char16_t> forms = glyph_indices(c.dc(), u"\u0628\uFE90\uFE91\uFE92\uFE96");
    const char16_t isolated = forms[0], final = forms[1], initial = forms[2], medial = forms[3], teh_final = forms[4];
    ASSERT_TRUE(isolated && final && initial && medial && teh_final);

    const std::u16string beh10(10, u'\u0628');
    int32_t alone = 0;
    ASSERT_TRUE(plat_get_char_width32_w(c.dc(), 0x0628, 0x0628, &alone));
    PlatSize extent{};
    ASSERT_TRUE(plat_get_text_extent_point32_w(c.dc(), beh10.data(), 10, &extent));
    EXPECT_LT(extent.cx, 10 * alone) << "the letters are drawn unjoined";

    const Placement beh = placement_of(c.dc(), beh10);
    EXPECT_EQ(int32_t(beh.extent & 0xFFFF), extent.cx);
    std::vector<char16_t> want(10, medial);
    want.front() = final;  // the last letter read is drawn leftmost
    want.back() = initial;
    EXPECT_EQ(beh.glyphs, want);
    EXPECT_EQ(sum(beh.glyph_dx), extent.cx);
    EXPECT_EQ(sum(beh.unit_dx), extent.cx);

    // Beh then teh, drawn teh first: teh's final form on the left, beh's
    // initial form on the right.
    const Placement pair = placement_of(c.dc(), u"\u062A\u0628");
    EXPECT_EQ(pair.glyphs, (std::vector<char16_t>{teh_final, initial}));
    // A letter alone keeps its isolated form and its own advance.
    const Placement one = placement_of(c.dc(), u"\u0628");
    EXPECT_EQ(one.glyphs, (std::vector<char16_t>{isolated}));
    EXPECT_EQ(int32_t(one.extent & 0xFFFF), alone);
    // Each letter is a cluster of its own: carets rise letter by letter.
    for (size_t i = 1; i < beh.carets.size(); ++i) EXPECT_EQ(beh.carets[i], beh.carets[i - 1] + beh.unit_dx[i - 1]);

    // Drawn, the ink spans the joined width, not the isolated one.
    c.fill(0x00FFFFFF);
    plat_set_text_color(c.dc(), 0);
    plat_set_bk_mode(c.dc(), PLAT_TRANSPARENT);
    ASSERT_TRUE(plat_text_out_w(c.dc(), 4, 4, beh10.data(), 10));
    int32_t left = c.width(), right = -1;
    for (int32_t y = 0; y < c.height(); ++y)
        for (int32_t x = 0; x < c.width(); ++x)
            if (c.at(x, y) != 0x00FFFFFFu) left = std::min(left, x), right = std::max(right, x);
    ASSERT_GE(right, left);
    EXPECT_LE(right - left + 1, extent.cx + 2);
    EXPECT_GE(right - left + 1, extent.cx - 4);
}

// A combining mark with no precomposed form is placed on its letter by the
// face's mark positioning: its ink is centred over the letter's, the pair
// is one cluster (one caret position, the width shared) as wide as the
// letter, and its glyphs drawn by index paint what the text paints.
TEST(PlatFont, ACombiningMarkDrawsOverItsLetter)
{
    for (const char16_t* letter : {u"m", u"W", u"i"}) {
        const std::u16string marked = std::u16string(letter) + u"\u0301";
        TextCanvas bare(logfont(u"DejaVu Sans", -40), 80, 64), over(logfont(u"DejaVu Sans", -40), 80, 64);
        PlatSize alone{}, both{};
        ASSERT_TRUE(plat_get_text_extent_point32_w(bare.dc(), letter, 1, &alone));
        ASSERT_TRUE(plat_get_text_extent_point32_w(over.dc(), marked.data(), 2, &both));
        EXPECT_EQ(both.cx, alone.cx) << char(letter[0]);
        const Placement p = placement_of(over.dc(), marked);
        EXPECT_EQ(p.carets, (std::vector<int32_t>{0, 0})) << char(letter[0]);
        EXPECT_EQ(p.order, (std::vector<uint32_t>{0, 0})) << char(letter[0]);
        EXPECT_EQ(sum(p.unit_dx), alone.cx) << char(letter[0]);

        for (const TextCanvas* c : {&bare, &over}) {
            c->fill(0x00FFFFFF);
            plat_set_text_color(c->dc(), 0);
            plat_set_bk_mode(c->dc(), PLAT_TRANSPARENT);
        }
        ASSERT_TRUE(plat_text_out_w(bare.dc(), 10, 14, letter, 1));
        ASSERT_TRUE(plat_text_out_w(over.dc(), 10, 14, marked.data(), 2));
        // The letter's ink, and the mark's: what only the marked text has.
        int32_t letter_left = 80, letter_right = -1, mark_left = 80, mark_right = -1, mark_ink = 0;
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 80; ++x) {
                const bool in_letter = bare.at(x, y) != 0x00FFFFFFu;
                if (in_letter) letter_left = std::min(letter_left, x), letter_right = std::max(letter_right, x);
                if (!in_letter && over.at(x, y) != 0x00FFFFFFu) {
                    mark_left = std::min(mark_left, x), mark_right = std::max(mark_right, x);
                    ++mark_ink;
                }
            }
        ASSERT_GT(mark_ink, 10) << char(letter[0]);
        const int32_t letter_centre = letter_left + letter_right, mark_centre = mark_left + mark_right;
        EXPECT_LE(std::abs(mark_centre - letter_centre), 2 * 3) << char(letter[0]) << ": the mark is off its letter";

        // Glyph output draws the same pixels.
        TextCanvas by_glyph(logfont(u"DejaVu Sans", -40), 80, 64);
        by_glyph.fill(0x00FFFFFF);
        plat_set_text_color(by_glyph.dc(), 0);
        plat_set_bk_mode(by_glyph.dc(), PLAT_TRANSPARENT);
        ASSERT_TRUE(plat_ext_text_out_w(by_glyph.dc(), 10, 14, PLAT_ETO_GLYPH_INDEX, nullptr, p.glyphs.data(),
                                        uint32_t(p.glyphs.size()), p.glyph_dx.data()));
        int32_t differing = 0;
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 80; ++x) differing += by_glyph.at(x, y) != over.at(x, y);
        EXPECT_LE(differing, mark_ink / 4) << char(letter[0]) << ": only the mark's height may differ";
    }
}

// Text of scripts that need no shaping keeps the layout it always had: one
// glyph per character, the cmap's glyph, the face's whole-pixel advances
// summed (no kerning, as GDI's text calls), carets at the running sums.
TEST(PlatFont, TextThatNeedsNoShapingKeepsOneGlyphPerCharacter)
{
    struct Case {
        const char16_t* face;
        const char16_t* text;
    };
    const Case cases[] = {
        {u"Arial", u"Hello, World"},
        {u"Arial", u"AVATAR Wave To"},
        {u"DejaVu Sans", u"Gr\u00F6\u00DFe \u00C9diter Ann\u00E9e"},
        {u"DejaVu Sans", u"\u0424\u0430\u0439\u043B \u039A\u03B1\u03BB\u03B7"},
        {u"DejaVu Sans", u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"},  // Hebrew, as drawn
        {u"DejaVu Sans", u"\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD"},           // Hebrew with points
        {u"DejaVu Sans", u"\u4E2D\u6587 \u65E5\u672C\u8A9E"},                     // CJK
        {u"DejaVu Sans", u"\uFE91\uFE92\uFE90"},                                  // presentation forms
        {u"DejaVu Sans", u"\u0661\u0662\u0663"},                                  // Arabic-Indic digits
    };
    for (const Case& k : cases) {
        const std::u16string text = k.text;
        TextCanvas c(logfont(k.face, -16));
        int32_t running = 0;
        std::vector<int32_t> advances, carets;
        for (char16_t ch : text) {
            int32_t advance = 0;
            ASSERT_TRUE(plat_get_char_width32_w(c.dc(), ch, ch, &advance));
            carets.push_back(running);
            advances.push_back(advance);
            running += advance;
        }
        PlatSize extent{};
        ASSERT_TRUE(plat_get_text_extent_point32_w(c.dc(), text.data(), int32_t(text.size()), &extent));
        EXPECT_EQ(extent.cx, running) << std::string(text.begin(), text.end());
        const Placement p = placement_of(c.dc(), text);
        EXPECT_EQ(p.glyphs, glyph_indices(c.dc(), text)) << std::string(text.begin(), text.end());
        EXPECT_EQ(p.glyph_dx, advances);
        EXPECT_EQ(p.unit_dx, advances);
        EXPECT_EQ(p.carets, carets);
    }
}
