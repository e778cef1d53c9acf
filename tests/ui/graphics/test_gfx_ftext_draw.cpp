// Formatted text drawn with the Windows rows on memory contexts and the
// project's fonts, each compared pixel for pixel with the plain text
// drawing it must come down to: lines aligned against the widest, links in
// their colour with the underline, squiggles instead of underlines, tab
// fields at their stops and a backspace field ending at the next column;
// and the display order of right-to-left stretches.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/ui/graphics/drawing_fixture.h"
#include "ui/database/queries/img_queries.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/gfx_ftext.h"
#include "ui/graphics/gfx_text.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// What the squiggle asked of the image store: its colour and its band.
struct ftext_squiggle_record {
    // An entry packs the first pixel's bytes with byte 0 lowest, so bytes FF 33 00 are stored as
    // 0x0033FF; the fourth byte is dropped.
    std::vector<uint32_t> colors;
    std::vector<ui_rect> bands;
};

// The record has static storage because the image callbacks in SetUp capture nothing and so cannot
// reach the fixture. SetUp must empty it, or entries of an earlier test would still count.
ftext_squiggle_record& ftext_squiggles()
{
    static ftext_squiggle_record record;
    return record;
}

struct FtextDrawTest : DrawingTest {
    ui_font font = UI_FONT_NONE;
    ui_gfx gfx{};
    ui_gfx reference{};
    // The decoration points at this member, so a test can change its flags after SetUp and the
    // next drawing sees them.
    ui_rtext_run run = UI_RTEXT_DEFAULT_RUN;
    ui_text_decoration decoration{};
    ui_text_format format{};

    void SetUp() override
    {
        // The skip ends SetUp but TearDown still runs, which is why TearDown makes the same check.
        if (!have_display())
            GTEST_SKIP() << "no X display";
        DrawingTest::SetUp();
        graphics_reset_fonts(root);
        // A fatal assertion in a called function returns from that function alone, so it has to be
        // looked for here before going on.
        if (HasFatalFailure())
            return;
        ASSERT_EQ(_ui_font_init(), 0);
        font = _ui_font_lookup("DejaVu Sans", UI_FONT_VALID, 10);
        ASSERT_NE(font, UI_FONT_NONE);
        ftext_squiggles() = ftext_squiggle_record{};
        ui_img_queries images{};
        images.size = sizeof images;
        images.image_db_add = [](const char*, int32_t) { return db_handle{7}; };
        images.image_db_set_flags = [](db_handle, int32_t) { return 0; };
        images.image_db_set_geometry = [](db_handle, int32_t width, int32_t, int32_t, const ui_point*,
                                          const uint8_t* pixels) {
            // The guard keeps the read of three bytes away from a null or zero-width picture.
            if (width > 0 && pixels != nullptr)
                ftext_squiggles().colors.push_back(static_cast<uint32_t>(pixels[0] | pixels[1] << 8 | pixels[2] << 16));
            return 0;
        };
        images.image_draw_stretched = [](db_handle, ui_gfx*, int32_t, const ui_rect* rect, void*, const ui_rect*,
                                         int32_t, int32_t) {
            ftext_squiggles().bands.push_back(*rect);
            return 0;
        };
        images.image_destroy_sysdep = [](db_handle) { return 0; };
        _ui_img_set_queries(&images);
        // A run makes every text take the formatted path.
        decoration.link_color = -1;
        decoration.runs = &run;
        format.style_part = -1;
        // Format and decoration are linked by address, so tests edit either member in place.
        format.decoration = &decoration;
        open_canvases(120, 40);
    }
    void TearDown() override
    {
        if (!have_display())
            return;
        // A context may never have been opened if SetUp stopped early; its native handle is then
        // still null and it is passed over.
        for (ui_gfx* context : {&gfx, &reference})
            if (context->native != nullptr)
                (void)_ui_gfx_close_memory(context);
        _ui_img_set_queries(nullptr);
        (void)_ui_font_close();
        _ui_gfx_set_queries(nullptr);
        DrawingTest::TearDown();
    }

    void open_canvases(int32_t width, int32_t height)
    {
        // Both contexts get the same size, white ground and text colour, so a difference in pixels
        // can come from the drawing alone. Calling this again closes the old canvases first, which
        // lets a test change the size or start a round afresh.
        for (ui_gfx* context : {&gfx, &reference}) {
            if (context->native != nullptr)
                (void)_ui_gfx_close_memory(context);
            open(context, 24, width, height);
            paint(*context, 0xFFFFFFFF);
            // Red, green and blue are all 0 in this value, so text is black on the white ground
            // that inked() counts against.
            ASSERT_EQ(_ui_gfx_set_fg_color(context, 0x01000000), 0);
        }
    }
    static std::vector<uint32_t> canvas_pixels(const ui_gfx& context)
    {
        // The buffer is sized from the bitmap's own description, at four bytes a pixel, so
        // canvases of any size opened here can be read back.
        PlatBitmap description{};
        (void)plat_get_object_w(as_bitmap(context.bitmap), sizeof description, &description);
        std::vector<uint32_t> bits(static_cast<size_t>(description.bmWidth) * description.bmHeight);
        (void)plat_get_bitmap_bits(as_bitmap(context.bitmap), static_cast<int32_t>(bits.size() * 4), bits.data());
        // The top byte carries no colour, and left in it could make equal colours compare unequal.
        for (uint32_t& bit : bits)
            bit &= 0x00FFFFFF;
        return bits;
    }
    // Two blank canvases compare equal, so tests use this count to show that something was drawn
    // at all.
    static int32_t inked(const ui_gfx& context)
    {
        int32_t count = 0;
        for (uint32_t bit : canvas_pixels(context))
            count += bit != 0xFFFFFF ? 1 : 0;
        return count;
    }
    int32_t width(const char16_t* text) const { return _ui_text_width(text, UI_TEXT_TO_END, 0, font); }
    // Draws the expected text on the reference in a box of exactly its own width, measured without
    // the flags, and one font height.
    void plain_at(const char16_t* text, int32_t x, int32_t y, int32_t flags = 0)
    {
        const ui_point at{x, y};
        const ui_size size{width(text), _ui_font_get_height(font)};
        (void)_ui_text_draw(text, flags, font, &at, &size, 0, &reference);
    }
};

TEST_F(FtextDrawTest, LinesAlignAgainstTheWidestLine)
{
    ui_rect rect{10, 0, 100, 40};
    ASSERT_GE(_ui_ftext_draw(u"a\nbbb", &format, 0, font, &rect, 1, 3, nullptr, &gfx), 0);
    EXPECT_EQ(rect.width, width(u"bbb")) << "narrowed to the text";
    const int32_t line = _ui_font_get_height(font);
    // The right edge is that of the wider line, not of the 100 pixel rectangle: "a" starts where
    // its end meets the end of "bbb", which itself starts at 10.
    plain_at(u"a", 10 + width(u"bbb") - width(u"a"), 0);
    plain_at(u"bbb", 10, line);
    EXPECT_GT(inked(gfx), 0);
    EXPECT_EQ(canvas_pixels(gfx), canvas_pixels(reference));
}

TEST_F(FtextDrawTest, LinksTakeTheirColourAndUnderline)
{
    // Colour values hold red in the lowest byte while canvas pixels hold it in the third, so this
    // red is looked for below as 0xFF0000.
    constexpr int32_t red = 0x010000FF;
    decoration.link_marker = u'|';
    decoration.link_color = red;
    format.token_start = u'[';
    format.token_end = u']';
    // With 0 the link is drawn in its own colour; with -1 it keeps the context's black but is
    // still underlined.
    for (const int32_t suppression : {0, -1}) {
        // Reopening also puts the reference back to black; otherwise the red of the first round
        // would leak into the second.
        open_canvases(120, 40);
        format.color_suppression = suppression;
        ui_rect rect{0, 0, 100, 20};
        ASSERT_GE(_ui_ftext_draw(u"[page|ab]", &format, 0, font, &rect, 0, 3, nullptr, &gfx), 0);
        if (suppression == 0) {
            ASSERT_EQ(_ui_gfx_set_fg_color(&reference, red), 0);
        }
        // Of "[page|ab]" just the part after the marker is shown.
        plain_at(u"ab", 0, 0, UI_TEXT_UNDERLINE);
        EXPECT_EQ(canvas_pixels(gfx), canvas_pixels(reference)) << suppression;
        const std::vector<uint32_t> bits = canvas_pixels(gfx);
        const bool reddish = std::find(bits.begin(), bits.end(), 0xFF0000u) != bits.end();
        EXPECT_EQ(reddish, suppression == 0);
    }
}

TEST_F(FtextDrawTest, ASpellCheckRunHasASquiggleAndNoUnderline)
{
    run.flags = UI_RTEXT_SPELLCHECK | UI_RTEXT_UNDERLINE;
    ui_rect rect{0, 0, 100, 20};
    ASSERT_GE(_ui_ftext_draw(u"teh", &format, 0, font, &rect, 0, 3, nullptr, &gfx), 0);
    // The stubbed image store paints nothing, so the squiggle leaves no pixels and the canvas must
    // match plain text without an underline.
    plain_at(u"teh", 0, 0);
    EXPECT_EQ(canvas_pixels(gfx), canvas_pixels(reference)) << "no straight underline";
    ASSERT_EQ(ftext_squiggles().colors.size(), 1u);
    EXPECT_EQ(ftext_squiggles().colors[0], 0x0033FFu) << "red 0xFF, green 0x33, blue 0 of the colour value 0x010033FF";
    ASSERT_EQ(ftext_squiggles().bands.size(), 1u);
    EXPECT_EQ(ftext_squiggles().bands[0].width, width(u"teh"));
    // The band starts 4 pixels above the bottom of the line.
    EXPECT_EQ(ftext_squiggles().bands[0].y + 4, _ui_font_get_height(font)) << "along the bottom edge";
}

TEST_F(FtextDrawTest, TabFieldsStartAtTheirStops)
{
    const int32_t stops[2] = {50, 120};
    // The default canvas is 120 wide, which is where the third field starts; on it that field
    // would be cut off and go unchecked.
    open_canvases(200, 20);
    ui_rect rect{0, 0, 200, 20};
    ASSERT_GE(_ui_ftext_draw_lines(u"a\tb\tccccccccc", &format, 0, 2, stops, 0, font, &rect, 0, 3, nullptr, &gfx), 0);
    plain_at(u"a", 0, 0, UI_TEXT_CONTINUED);
    plain_at(u"b", 50, 0, UI_TEXT_CONTINUED);
    plain_at(u"ccccccccc", 120, 0); // unbounded: never shortened
    EXPECT_EQ(canvas_pixels(gfx), canvas_pixels(reference));
}

TEST_F(FtextDrawTest, ABackspaceEndsItsRestAtTheNextColumn)
{
    const int32_t stops[1] = {100};
    open_canvases(160, 20);
    ui_rect rect{0, 0, 160, 20};
    ASSERT_GE(_ui_ftext_draw_lines(u"Name\b12\tx", &format, 0, 1, stops, 0, font, &rect, 0, 3, nullptr, &gfx), 0);
    plain_at(u"Name", 0, 0, UI_TEXT_CONTINUED);
    // The field is measured with the flag it is drawn with, so its right edge lands on the stop at
    // 100, where "x" begins.
    plain_at(u"12", 100 - _ui_text_width(u"12", UI_TEXT_TO_END, UI_TEXT_CONTINUED, font), 0, UI_TEXT_CONTINUED);
    plain_at(u"x", 100, 0);
    EXPECT_EQ(canvas_pixels(gfx), canvas_pixels(reference));
}

TEST_F(FtextDrawTest, RightToLeftStretchesMirrorBracketsAndKeepTokens)
{
    if (btk_unicode_enabled() == 0)
        GTEST_SKIP() << "display order needs Unicode";
    const char* names[1] = {"smile"};
    const char* images[1] = {"smile.png"};
    format.token_start = u'[';
    format.token_end = u']';
    format.symbol_names = names;
    format.symbol_images = images;
    format.symbol_count = 1;
    // Without a decoration, the brackets can stand for nothing but a symbol name here.
    format.decoration = nullptr;
    struct Case {
        std::u16string text;
        std::u16string want;
    };
    // In the first case the three letters reverse and the brackets are mirrored, so they still
    // enclose the middle letter. In the second the token moves as one unit with its name
    // unreversed. In the third the letters swap while the digits stay "12".
    const Case cases[] = {
        {u"x \u05D0(\u05D1)\u05D2", u"x \u05D2(\u05D1)\u05D0"},
        {u"\u05D0[smile]\u05D1 y", u"\u05D1[smile]\u05D0 y"},
        {u"\u05D0 12 \u05D1", u"\u05D1 12 \u05D0"},
    };
    for (const Case& c : cases) {
        char16_t* display = nullptr;
        // A result of 1 means a new string was handed out, which the caller must free.
        ASSERT_EQ(_ui_ftext_bidi_reorder(c.text.c_str(), &format, 0, &display, nullptr), 1);
        EXPECT_EQ(std::u16string(display), c.want);
        freemem(display);
    }
    char16_t* display = nullptr;
    // The result is 0 when there is nothing to reorder: a purely left-to-right text, or one
    // flagged as being in display order already.
    EXPECT_EQ(_ui_ftext_bidi_reorder(u"plain", &format, 0, &display, nullptr), 0);
    EXPECT_EQ(_ui_ftext_bidi_reorder(u"\u05D0\u05D1", &format, UI_FTEXT_VISUAL, &display, nullptr), 0);
}

// Every line of a text without markup is put into display order, with
// runs (the formatted path) and without (the plain one).
TEST_F(FtextDrawTest, EveryLineIsPutIntoDisplayOrder)
{
    if (btk_unicode_enabled() == 0)
        GTEST_SKIP() << "display order needs Unicode";
    for (const ui_text_format* with : {static_cast<const ui_text_format*>(&format),
                                       static_cast<const ui_text_format*>(nullptr)}) {
        open_canvases(120, 40);
        ui_rect rect{0, 0, 100, 40};
        ASSERT_GE(_ui_ftext_draw(u"\u05D0\u05D1 x\n\u05D2\u05D3 y", with, 0, font, &rect, 0, 3, nullptr, &gfx), 0);
        // The expected strings are written in display order, and the flag keeps the plain drawing
        // from turning them round again.
        plain_at(u"\u05D1\u05D0 x", 0, 0, UI_TEXT_VISUAL);
        plain_at(u"\u05D3\u05D2 y", 0, _ui_font_get_height(font), UI_TEXT_VISUAL);
        EXPECT_GT(inked(gfx), 0);
        EXPECT_EQ(canvas_pixels(gfx), canvas_pixels(reference)) << (with != nullptr ? "formatted" : "plain");
    }
}

TEST_F(FtextDrawTest, DisplayRunsMoveWithTheirCharacters)
{
    if (btk_unicode_enabled() == 0)
        GTEST_SKIP() << "display order needs Unicode";
    ui_rtext_run rest = UI_RTEXT_DEFAULT_RUN;
    ui_rtext_run bold = UI_RTEXT_DEFAULT_RUN;
    bold.flags = UI_RTEXT_BOLD;
    // Bold covers the first letter in reading order. Reversed, that letter comes last, so the
    // display runs must be two plain characters followed by bold.
    bold.length = 1;
    bold.next = &rest;
    decoration.runs = &bold;
    char16_t* display = nullptr;
    ui_rtext_run* runs = nullptr;
    ASSERT_EQ(_ui_ftext_bidi_reorder(u"\u05D0\u05D1\u05D2", &format, 0, &display, &runs), 1);
    EXPECT_EQ(std::u16string(display), u"\u05D2\u05D1\u05D0");
    ASSERT_NE(runs, nullptr);
    EXPECT_EQ(runs->flags, 0u);
    EXPECT_EQ(runs->length, 2);
    ASSERT_NE(runs->next, nullptr);
    EXPECT_EQ(runs->next->flags, static_cast<uint32_t>(UI_RTEXT_BOLD));
    EXPECT_EQ(runs->next->length, 0) << "the last run takes the rest";
    freemem(display);
    (void)_ui_rtext_free_runs(&runs);
}

} // namespace
