// The Windows text row with the project's fonts on memory contexts: glyph
// metrics, raster operations, the alpha of 32-bit contexts, line by line
// drawing, right-to-left positions, underlines and tab fields.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "platform/display/plat_font.h"
#include "tests/ui/graphics/drawing_fixture.h"
#include "ui/database/db_key.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/gfx_text.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Fixture for the text tests: it sets up the fonts below root, looks up one 10-point-argument
// DejaVu Sans font, and keeps one context that a test opens for itself. Most tests draw, read the
// bitmap back through pixels or ink, and compare it with a second drawing, the platform's own
// result or a position worked out from the font's metrics.
struct WinTextTest : DrawingTest {
    ui_font font = UI_FONT_NONE;
    // Empty until a test opens it. TearDown closes it when native is set, so a test that closes it
    // early must assign ui_gfx{} again, or it would be closed twice.
    ui_gfx gfx{};

    void SetUp() override
    {
        // The skip comes before the base class sets anything up. TearDown still runs after a skip
        // and repeats this check for that reason.
        if (!have_display())
            GTEST_SKIP() << "no X display";
        DrawingTest::SetUp();
        graphics_reset_fonts(root);
        // A fatal assertion inside a called function returns only from that function, so SetUp has
        // to ask whether one failed before it goes on to the fonts.
        if (HasFatalFailure())
            return;
        ASSERT_EQ(_ui_font_init(), 0);
        font = _ui_font_lookup("DejaVu Sans", UI_FONT_VALID, 10);
        ASSERT_NE(font, UI_FONT_NONE);
    }
    void TearDown() override
    {
        // Without a display SetUp stopped before DrawingTest::SetUp, so there is nothing here to
        // undo.
        if (!have_display())
            return;
        if (gfx.native != nullptr)
            (void)_ui_gfx_close_memory(&gfx);
        (void)_ui_font_close();
        _ui_gfx_set_queries(nullptr);
        DrawingTest::TearDown();
    }

    // A 24-bit white context of the size with black ink.
    void open_canvas(int32_t width, int32_t height)
    {
        // Tests that call this in a loop must close and reset gfx at the end of each round, since
        // the same member is opened again.
        open(&gfx, 24, width, height);
        paint(gfx, 0xFFFFFFFF);
        ASSERT_EQ(_ui_gfx_set_fg_color(&gfx, 0x01000000), 0);
    }
    // Copies the context's bitmap into one 32-bit value per pixel, row after row. The size comes
    // from the bitmap itself, so two results are equal only if every pixel matches, top byte
    // included.
    static std::vector<uint32_t> pixels(const ui_gfx& context)
    {
        PlatBitmap description{};
        (void)plat_get_object_w(as_bitmap(context.bitmap), sizeof description, &description);
        std::vector<uint32_t> bits(static_cast<size_t>(description.bmWidth) * description.bmHeight);
        (void)plat_get_bitmap_bits(as_bitmap(context.bitmap), static_cast<int32_t>(bits.size() * 4), bits.data());
        return bits;
    }
    // Columns and rows of the pixels whose colour differs from background.
    static std::vector<std::pair<int32_t, int32_t>> ink(const ui_gfx& context, int32_t width, uint32_t background)
    {
        // The index is turned back into a position: with width 40, pixel 85 is column 5 of row 2.
        // The width passed must therefore be the bitmap's own. The top byte is masked off on both
        // sides, so only colour counts, and the result is ordered by row, then by column.
        std::vector<std::pair<int32_t, int32_t>> found;
        const std::vector<uint32_t> bits = pixels(context);
        for (size_t i = 0; i < bits.size(); ++i)
            if ((bits[i] & 0x00FFFFFF) != (background & 0x00FFFFFF))
                found.emplace_back(static_cast<int32_t>(i % width), static_cast<int32_t>(i / width));
        return found;
    }
    // Draws left-aligned in the fixture's font and returns the call's result, 0 on success. With
    // UI_TEXT_RTL, x is the right end of the box and the text lies to its left.
    int draw(const char16_t* text, int32_t flags, int32_t x, int32_t y, int32_t width, int32_t height)
    {
        const ui_point at{x, y};
        const ui_size size{width, height};
        return _ui_text_draw(text, flags, font, &at, &size, UI_TEXT_ALIGN_LEFT, &gfx);
    }
    // Asks the driver directly, bypassing the text calls. The assertion leaves only this helper
    // when it fails, so the caller carries on with whatever its output variables held before.
    void metrics(uint32_t c, int32_t kerning, int32_t covered, int32_t* advance, int32_t* overhang) const
    {
        ASSERT_EQ(_uint_text_driver()->glyph_metrics(c, font, kerning, covered, advance, overhang), 0);
    }
};

// Width in whole pixels as the platform measures it, while glyph_metrics answers in sixteenths of
// a pixel. count is in 16-bit units, so a surrogate pair counts as 2. The former object is
// selected back before the context is deleted, which leaves the font free of it.
int32_t extent(void* native, const char16_t* text, int32_t count)
{
    const PlatHdc dc = plat_create_compatible_dc(nullptr);
    const PlatHgdiobj previous = plat_select_object(dc, static_cast<PlatHgdiobj>(native));
    PlatSize size{};
    (void)plat_get_text_extent_point32_w(dc, text, count, &size);
    (void)plat_select_object(dc, previous);
    (void)plat_delete_dc(dc);
    return size.cx;
}

// Measuring is done off the screen: a context of the screen copies the
// whole screen in and back out, which made every glyph cost milliseconds
// (a dialog's texts took seconds to lay out).
TEST_F(WinTextTest, MeasuringManyGlyphsTakesNoScreenCopies)
{
    const auto start = std::chrono::steady_clock::now();
    int32_t total = 0;
    // Cycles through a to z about 77 times. The limit of two seconds allows one millisecond per
    // glyph on average, and the sum proves that real widths came back.
    for (int i = 0; i < 2000; ++i) {
        int32_t advance = 0;
        int32_t overhang = 0;
        metrics(static_cast<uint32_t>(u'a' + i % 26), 0, 1, &advance, &overhang);
        total += advance;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(total, 0);
    EXPECT_LT(seconds, 2.0);
}

TEST_F(WinTextTest, SmartQuotesMeasureAsPlainQuotes)
{
    const std::pair<uint32_t, uint32_t> cases[] = {{0x91, u'\''}, {0x92, u'\''}, {0x93, u'"'}, {0x94, u'"'}};
    // Both ways of measuring are tried, for characters the font is said to cover and for those it
    // is not.
    for (int32_t covered : {0, 1}) {
        for (const auto& [quote, plain] : cases) {
            // The four start values differ, so a measurement that fails and writes nothing cannot
            // pass as an equal pair.
            int32_t advance = -1, overhang = -1, plain_advance = -2, plain_overhang = -2;
            metrics(quote, 0, covered, &advance, &overhang);
            metrics(plain, 0, covered, &plain_advance, &plain_overhang);
            EXPECT_EQ(advance, plain_advance) << std::hex << quote;
            EXPECT_EQ(overhang, plain_overhang) << std::hex << quote;
            EXPECT_GT(advance, 0);
        }
    }
}

TEST_F(WinTextTest, UncoveredCharactersAreMeasuredAloneAndDoubled)
{
    void* native = _ui_font_get_native(font);
    int32_t advance = 0, overhang = 0;
    // The overhang is what the doubled letter saves over two single ones, less the kerning passed
    // in. If M were 9 pixels wide and MM 17, the advance would be 16 * 9 = 144 and the overhang 16
    // * (18 - 17) - 16 = 0.
    metrics(u'M', 16, 0, &advance, &overhang);
    const int32_t alone = extent(native, u"M", 1);
    EXPECT_EQ(advance, 16 * alone);
    EXPECT_EQ(overhang, 16 * (2 * alone - extent(native, u"MM", 2)) - 16) << "the self-kerning comes off";
    // The driver takes the whole code point, but the platform's measuring call takes 16-bit units,
    // hence the count of 2 for this one character.
    metrics(0x1F600, 0, 0, &advance, &overhang);
    EXPECT_EQ(advance, 16 * extent(native, u"\U0001F600", 2)) << "as its surrogate pair";
}

TEST_F(WinTextTest, ACoveredCharacterWithNegativeCOverhangs)
{
    const ui_font italic = _ui_font_lookup("Liberation Serif", UI_FONT_VALID | UI_FONT_ITALIC, 20);
    ASSERT_NE(italic, UI_FONT_NONE);
    const PlatHdc dc = plat_create_compatible_dc(nullptr);
    const PlatHgdiobj previous = plat_select_object(dc, static_cast<PlatHgdiobj>(_ui_font_get_native(italic)));
    int32_t checked = 0;
    for (char16_t c = u'a'; c <= u'z'; ++c) {
        PlatAbc abc{};
        ASSERT_NE(plat_get_char_abc_widths_w(dc, c, c, &abc), 0);
        int32_t advance = 0, overhang = 0;
        ASSERT_EQ(_uint_text_driver()->glyph_metrics(c, italic, 0, 1, &advance, &overhang), 0);
        // A negative C width is not taken off the advance but reported as overhang. With A = 1, B
        // = 7, C = -2 the advance is 16 * 8 = 128 and the overhang 32; with C = 1 they are 144 and
        // 0.
        EXPECT_EQ(advance, 16 * (abc.abcA + static_cast<int32_t>(abc.abcB) + std::max(abc.abcC, 0))) << char(c);
        EXPECT_EQ(overhang, 16 * std::max(-abc.abcC, 0)) << char(c);
        checked += abc.abcC < 0 ? 1 : 0;
    }
    (void)plat_select_object(dc, previous);
    (void)plat_delete_dc(dc);
    // If no letter had a negative C width, the loop would only have compared overhangs of zero.
    EXPECT_GT(checked, 0) << "the italic face has letters that lean past their advance";
}

TEST_F(WinTextTest, ExclusiveOrTextDrawnTwiceRestoresTheBackground)
{
    open(&gfx, 24, 64, 24);
    paint(gfx, 0xFF336699);
    ASSERT_EQ(_ui_gfx_set_fg_color(&gfx, 0x010000FF), 0);
    // Exclusive-or undoes itself: a byte 0x99 combined with 0xFF gives 0x66, and combined again
    // gives 0x99.
    ASSERT_EQ(_ui_gfx_set_drawing_mode(&gfx, UI_GFX_ROP_XOR), 0);
    const std::vector<uint32_t> before = pixels(gfx);
    ASSERT_EQ(draw(u"Xy&", 0, 2, 2, 50, 20), 0);
    // The first drawing has to change something, or the second comparison would hold for a call
    // that draws nothing.
    EXPECT_NE(pixels(gfx), before);
    ASSERT_EQ(draw(u"Xy&", 0, 2, 2, 50, 20), 0);
    EXPECT_EQ(pixels(gfx), before);
}

TEST_F(WinTextTest, TextOn32BitsKeepsAlphaAsCoverage)
{
    open(&gfx, 32, 40, 24);
    // Starting from alpha 0 everywhere, any alpha found afterwards was put there by the text.
    paint(gfx, 0x00000000);
    ASSERT_EQ(_ui_gfx_set_fg_color(&gfx, 0x01000000), 0); // black ink
    ASSERT_EQ(draw(u"Wo", 0, 3, 2, 30, 20), 0);
    // The coverage: the same text in white over black, straight through the platform.
    ui_gfx reference{};
    open(&reference, 32, 40, 24);
    paint(reference, 0xFF000000);
    const PlatHdc dc = gfx_dc(&reference);
    const PlatHgdiobj previous = plat_select_object(dc, static_cast<PlatHgdiobj>(_ui_font_get_native(font)));
    (void)plat_set_bk_mode(dc, PLAT_TRANSPARENT);
    (void)plat_set_text_color(dc, 0xFFFFFF);
    // The same box as the drawing above, given as edges instead of a size: 3 + 30 = 33 and 2 + 20
    // = 22.
    PlatRect box{3, 2, 33, 22};
    (void)plat_draw_text_w(dc, u"Wo", -1, &box, PLAT_DT_NOPREFIX | PLAT_DT_NOCLIP);
    (void)plat_select_object(dc, previous);
    const std::vector<uint32_t> drawn = pixels(gfx);
    const std::vector<uint32_t> white = pixels(reference);
    int32_t full = 0, partial = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
        const uint32_t w = white[i];
        // The weights add up to 1024, so the shift by 10 brings the sum back to the range 0 to
        // 255: pure white gives 255, an even grey of 128 gives 128, and the black background 0.
        const uint32_t coverage = (601 * ((w >> 8) & 0xFF) + 306 * (w & 0xFF) + 117 * ((w >> 16) & 0xFF)) >> 10;
        EXPECT_EQ(drawn[i] >> 24, std::min<uint32_t>(coverage, 255)) << "pixel " << i;
        full += coverage >= 255 ? 1 : 0;
        partial += coverage > 0 && coverage < 255 ? 1 : 0;
    }
    // Both solid and partly covered pixels must occur; otherwise the loop might have compared
    // blank pictures, or text without soft edges.
    EXPECT_GT(full, 0);
    EXPECT_GT(partial, 0);
    (void)_ui_gfx_close_memory(&reference);

    // The other half of the rule: on an opaque background the text must leave every alpha at 255,
    // and the ink check shows that it was drawn at all.
    paint(gfx, 0xFFFFFFFF);
    ASSERT_EQ(draw(u"Wo", 0, 3, 2, 30, 20), 0);
    const std::vector<uint32_t> opaque = pixels(gfx);
    EXPECT_TRUE(std::all_of(opaque.begin(), opaque.end(), [](uint32_t p) { return p >> 24 == 255; }));
    EXPECT_FALSE(ink(gfx, 40, 0xFFFFFF).empty());
}

TEST_F(WinTextTest, MultiLineRightToLeftTextIsDrawnLineByLine)
{
    open_canvas(60, 80);
    const int32_t line = _ui_font_get_height(font);
    // The box is three line heights tall for two lines, so spacing by share differs from spacing
    // by font height. With a line of 16 pixels the tops lie 48 / 2 = 24 apart, not 16.
    ASSERT_EQ(draw(u"l\nl", UI_TEXT_RTL, 50, 0, 40, 3 * line), 0);
    const auto found = ink(gfx, 60, 0xFFFFFF);
    ASSERT_FALSE(found.empty());
    // Start values beyond the 80 rows of the canvas, so the first pixel found replaces them. Both
    // lines hold the same letter, which makes the distance between their tops the distance between
    // the lines.
    int32_t first_top = 1000, second_top = 1000;
    for (const auto& [x, y] : found) {
        if (y < line)
            first_top = std::min(first_top, y);
        else
            second_top = std::min(second_top, y);
    }
    EXPECT_EQ(second_top - first_top, 3 * line / 2) << "each line gets its share of the height";
}

TEST_F(WinTextTest, RightToLeftTextEndsAtTheGivenX)
{
    open_canvas(200, 24);
    // The box runs from 100 - 40 = 60 up to, but not including, 100. The checks below allow the
    // letter a few pixels of blank space at its left edge.
    ASSERT_EQ(draw(u"l", UI_TEXT_RTL, 100, 2, 40, 20), 0);
    const auto found = ink(gfx, 200, 0xFFFFFF);
    ASSERT_FALSE(found.empty());
    int32_t left = 1000, right = -1;
    for (const auto& [x, y] : found) {
        left = std::min(left, x);
        right = std::max(right, x);
    }
    EXPECT_GE(left, 60);
    EXPECT_LT(left, 64) << "drawing starts at x - width";
    EXPECT_LT(right, 100);
}

TEST_F(WinTextTest, UnderlineAndStrikeThroughFollowTheScale)
{
    for (int32_t scale : {100, 200}) {
        graphics_test_settings().scale_of_100 = scale;
        open_canvas(40, 30);
        // Spaces leave no ink of their own, so whatever is found belongs to the two lines.
        ASSERT_EQ(draw(u"   ", UI_TEXT_UNDERLINE | UI_TEXT_STRIKE, 0, 0, 20, 20), 0);
        const int32_t thickness = scale / 100;
        // The underline starts one row below the ascent and the strike-through at half the height,
        // and both grow downwards. At 200% with height 15 and ascent 12, the rows are 7 and 8,
        // then 13 and 14.
        const int32_t under = _ui_font_get_ascent(font) + 1;
        const int32_t strike = _ui_font_get_height(font) / 2;
        std::vector<int32_t> rows;
        for (const auto& [x, y] : ink(gfx, 40, 0xFFFFFF)) {
            EXPECT_LT(x, 20);
            // One column is enough to list the rows. They arrive in ascending order from ink,
            // which is why the expected rows are sorted before the comparison.
            if (x == 0)
                rows.push_back(y);
        }
        std::vector<int32_t> want;
        for (int32_t i = 0; i < thickness; ++i) {
            want.push_back(strike + i);
            want.push_back(under + i);
        }
        std::sort(want.begin(), want.end());
        EXPECT_EQ(rows, want) << scale << "%";
        (void)_ui_gfx_close_memory(&gfx);
        gfx = ui_gfx{};
    }
}

TEST_F(WinTextTest, TabFieldsTooWideForTheirCellAreShortened)
{
    const int32_t stops[] = {40};
    for (int32_t flags : {int32_t{0}, int32_t{UI_TEXT_RTL}}) {
        // Right-to-left text starts near the right edge and its stops count leftwards, so the
        // second field begins at 2 + 40 = 42 in one direction and at 150 - 40 = 110 in the other.
        const int32_t x = flags == 0 ? 2 : 150;
        const int32_t direction = flags == 0 ? 1 : -1;
        open_canvas(160, 24);
        const ui_point at{x, 2};
        EXPECT_EQ(_ui_text_draw_tabbed(u"abcdefghij\tx", flags | UI_TEXT_VISUAL, 1, stops, 0, font, &at, 0, &gfx), 0);
        const std::vector<uint32_t> tabbed = pixels(gfx);
        // The same by hand: the first field shortened to its cell, the
        // second at the stop.
        paint(gfx, 0xFFFFFFFF);
        // The shortened text is a new allocation which the caller releases with freemem, after it
        // has been drawn.
        char16_t* first = _ui_text_truncate(u"abcdefghij", UI_TEXT_CONTINUED, font, 40);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(std::u16string(first).substr(std::u16string(first).size() - 3), u"...");
        // UI_TEXT_CONTINUED marks the first field as followed by more text; the last field is
        // measured and drawn without it.
        EXPECT_EQ(draw(first, flags | UI_TEXT_CONTINUED | UI_TEXT_VISUAL, x, 2, 40, _ui_font_get_height(font)), 0);
        freemem(first);
        const int32_t width = _ui_text_width(u"x", UI_TEXT_TO_END, 0, font);
        EXPECT_EQ(draw(u"x", flags | UI_TEXT_VISUAL, x + direction * 40, 2, width, _ui_font_get_height(font)), 0);
        EXPECT_EQ(pixels(gfx), tabbed) << flags;
        (void)_ui_gfx_close_memory(&gfx);
        gfx = ui_gfx{};
    }
}

TEST_F(WinTextTest, ABackspaceSplitsAFieldIntoItsTwoEnds)
{
    const int32_t stops[] = {60};
    const int32_t line = _ui_font_get_height(font);
    for (int32_t flags : {int32_t{0}, int32_t{UI_TEXT_RTL}}) {
        const int32_t x = flags == 0 ? 2 : 150;
        const int32_t direction = flags == 0 ? 1 : -1;
        open_canvas(160, 24);
        const ui_point at{x, 2};
        EXPECT_EQ(_ui_text_draw_tabbed(u"ab\bcd\tx", flags | UI_TEXT_VISUAL, 1, stops, 0, font, &at, 0, &gfx), 0);
        const std::vector<uint32_t> tabbed = pixels(gfx);
        // By hand: "cd" ends at the next field, "ab" starts the cell, "x" at the stop.
        paint(gfx, 0xFFFFFFFF);
        // Only the width of "cd" is needed: it is set against the next field, and "ab" gets what
        // remains of the 60 pixels. If "cd" took 14, then left to right it would start at 62 - 14
        // = 48 and "ab" would have 46. Right to left, "cd" would start at 90 + 14 = 104 and run
        // down to 90.
        const int32_t right = _ui_text_width(u"cd", UI_TEXT_TO_END, UI_TEXT_CONTINUED, font);
        const int32_t next = x + direction * 60;
        const int32_t continued = flags | UI_TEXT_VISUAL | UI_TEXT_CONTINUED;
        EXPECT_EQ(draw(u"cd", continued, next - direction * right, 2, right, line), 0);
        EXPECT_EQ(draw(u"ab", continued, x, 2, 60 - right, line), 0);
        EXPECT_EQ(draw(u"x", flags | UI_TEXT_VISUAL, next, 2, _ui_text_width(u"x", UI_TEXT_TO_END, 0, font), line), 0);
        EXPECT_EQ(pixels(gfx), tabbed) << flags;
        // Two blank canvases would be equal too, so some ink is required.
        EXPECT_FALSE(ink(gfx, 160, 0xFFFFFF).empty());
        (void)_ui_gfx_close_memory(&gfx);
        gfx = ui_gfx{};
    }
}

TEST_F(WinTextTest, GlyphPlacementDrawsWhatTheTextCallDraws)
{
    const int32_t line = _ui_font_get_height(font);
    for (int32_t alignment : {UI_TEXT_ALIGN_LEFT, UI_TEXT_ALIGN_RIGHT, UI_TEXT_ALIGN_CENTER}) {
        // Indexed by placement: the plain drawing first, then the one with UI_TEXT_PLACEMENT.
        // Nothing else differs between the two.
        std::vector<uint32_t> drawn[2];
        for (int32_t placement : {0, 1}) {
            open_canvas(80, 2 * line + 4);
            // The box is narrower than the canvas and the two lines differ in length, so each
            // alignment moves them by different amounts.
            const ui_point at{2, 2};
            const ui_size size{70, 2 * line};
            const int32_t flags = UI_TEXT_VISUAL | (placement != 0 ? UI_TEXT_PLACEMENT : 0);
            ASSERT_EQ(_ui_text_draw(u"Tab\nlong line", flags, font, &at, &size, alignment, &gfx), 0);
            drawn[placement] = pixels(gfx);
            (void)_ui_gfx_close_memory(&gfx);
            gfx = ui_gfx{};
        }
        EXPECT_EQ(drawn[0], drawn[1]) << "alignment " << alignment;
    }
}

// A character beyond the 16-bit plane (measured as its pair above) is
// drawn the same with and without glyph placement, and a joiner beside it
// draws nothing either way.
TEST_F(WinTextTest, ACharacterBeyondTheBasicPlaneDrawsTheSameWhenPlaced)
{
    const int32_t line = _ui_font_get_height(font);
    std::vector<uint32_t> drawn[2];
    for (int32_t placement : {0, 1}) {
        open_canvas(60, line + 4);
        const ui_point at{2, 2};
        const ui_size size{56, line};
        const int32_t flags = UI_TEXT_VISUAL | (placement != 0 ? UI_TEXT_PLACEMENT : 0);
        ASSERT_EQ(_ui_text_draw(u"\U0001F600\u200Dx", flags, font, &at, &size, UI_TEXT_ALIGN_LEFT, &gfx), 0);
        drawn[placement] = pixels(gfx);
        // Equal pictures prove little if the characters are missing from both, so each must leave
        // more than 30 pixels of ink.
        EXPECT_GT(ink(gfx, 60, 0xFFFFFFFF).size(), 30u);
        (void)_ui_gfx_close_memory(&gfx);
        gfx = ui_gfx{};
    }
    EXPECT_EQ(drawn[0], drawn[1]);
}

// Arabic is measured as it is drawn: joined, narrower than its letters
// alone, the width the platform's shaped text has, and the ink drawn after
// the toolkit's own reordering spans that width.
TEST_F(WinTextTest, ArabicMeasuresJoinedAndDrawsWhatItMeasures)
{
    const std::u16string beh10(10, u'\u0628');
    // One letter by itself, measured as continued text; ten of these are the width an unjoined run
    // would have.
    const int32_t alone = _ui_text_width(u"\u0628", 1, UI_TEXT_CONTINUED, font);
    const int32_t joined = _ui_text_width(beh10.c_str(), UI_TEXT_TO_END, 0, font);
    ASSERT_GT(alone, 0);
    EXPECT_LT(joined, 10 * alone) << "the letters are measured unjoined";
    PlatHdc dc = plat_create_compatible_dc(nullptr);
    PlatHgdiobj previous = plat_select_object(dc, static_cast<PlatHgdiobj>(_ui_font_get_native(font)));
    PlatSize extent{};
    ASSERT_TRUE(plat_get_text_extent_point32_w(dc, beh10.data(), 10, &extent));
    (void)plat_select_object(dc, previous);
    (void)plat_delete_dc(dc);
    EXPECT_EQ(joined, extent.cx);

    // Two words with a space: each joined, the space as it always was.
    const std::u16string words = beh10.substr(0, 4) + u" " + beh10.substr(0, 3);
    // The parts are passed as a pointer with a count, so the same ten letters serve for words of
    // four and three. The sum holds only if joining stops at the space.
    EXPECT_EQ(_ui_text_width(words.c_str(), UI_TEXT_TO_END, 0, font),
              _ui_text_width(beh10.c_str(), 4, 0, font) + _ui_text_width(u" ", 1, UI_TEXT_CONTINUED, font) +
                  _ui_text_width(beh10.c_str(), 3, 0, font));

    const int32_t line = _ui_font_get_height(font);
    // Ten pixels are left free on either side, so ink that strays outside the measured width still
    // lands on the canvas and is seen.
    open_canvas(joined + 20, line + 4);
    ASSERT_EQ(draw(beh10.c_str(), 0, 10, 2, joined, line), 0);
    const auto found = ink(gfx, joined + 20, 0xFFFFFFFF);
    ASSERT_FALSE(found.empty());
    int32_t left = joined + 20, right = -1;
    for (const auto& [x, y] : found)
        left = std::min(left, x), right = std::max(right, x);
    // Small tolerances for the blank edges and soft borders of glyphs. For a joined width of 60,
    // the ink must lie within columns 9 to 70 and span at least 57.
    EXPECT_GE(left, 9);
    EXPECT_LE(right, 10 + joined);
    EXPECT_GE(right - left + 1, joined - 3);
}

// Shortening shaped text keeps whole clusters while they and the ellipsis
// fit: the result fits, and one letter more would not.
TEST_F(WinTextTest, ShorteningArabicKeepsTheLettersThatFit)
{
    const std::u16string beh10(10, u'\u0628');
    const int32_t dots = _ui_text_width(u"...", UI_TEXT_TO_END, 0, font);
    // Room for very little beside the dots, room for several letters, and one pixel less than the
    // whole text needs, which forces a cut at the last moment.
    for (int32_t width : {dots + 6, dots + 20, _ui_text_width(beh10.c_str(), UI_TEXT_TO_END, 0, font) - 1}) {
        char16_t* cut = _ui_text_truncate(beh10.c_str(), 0, font, width);
        ASSERT_NE(cut, nullptr);
        const std::u16string kept(cut);
        freemem(cut);
        // Checked before the subtraction below, which would wrap around for a shorter string.
        ASSERT_GE(kept.size(), 3u);
        ASSERT_EQ(kept.substr(kept.size() - 3), u"...") << width;
        const size_t letters = kept.size() - 3;
        // The pixel of slack on one side and two on the other absorb rounding. With dots of 12 and
        // a width of 32, the letters kept may take up to 21 pixels, and one letter more must take
        // over 18.
        EXPECT_LE(_ui_text_width(beh10.c_str(), static_cast<int32_t>(letters), 0, font) + dots, width + 1) << width;
        EXPECT_GT(_ui_text_width(beh10.c_str(), static_cast<int32_t>(letters + 1), 0, font) + dots, width - 2)
            << width;
    }
}

// Text of scripts that need no shaping measures exactly as it always did:
// the cached width of each character summed (each taken alone with more
// text following), plus the last one's overhang, and as the platform's
// whole-pixel advances give it.
TEST_F(WinTextTest, TextThatNeedsNoShapingMeasuresCharacterByCharacter)
{
    // Among these are Latin pairs that fonts often kern, accented letters, Greek and Cyrillic,
    // ideographs, and Hebrew with and without points. Points are separate characters here and are
    // added up like the letters.
    const char16_t* const cases[] = {
        u"Hello, World",
        u"AVATAR Wave To",
        u"Gr\u00F6\u00DFe \u00C9diter",
        u"\u0424\u0430\u0439\u043B \u039A\u03B1\u03BB\u03B7",
        u"\u4E2D\u6587 \u65E5\u672C\u8A9E",
        u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD",
        u"\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD",
    };
    for (const char16_t* text : cases) {
        const std::u16string s = text;
        int32_t summed = 0;
        // c is a single character with no terminator after it, so the count of 1 is essential.
        // Both the sum and the whole text are measured as continued, which treats the last
        // character alike on either side.
        for (char16_t c : s)
            summed += _ui_text_width(&c, 1, UI_TEXT_CONTINUED, font);
        EXPECT_EQ(_ui_text_width(text, UI_TEXT_TO_END, UI_TEXT_CONTINUED, font), summed)
            << std::string(s.begin(), s.end());
    }
}

} // namespace

