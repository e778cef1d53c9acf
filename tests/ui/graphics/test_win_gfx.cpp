// The Windows drawing row on 16 x 16 memory contexts: alpha repair and the
// alpha-only pens and brushes, clipping, background modes, pattern
// brushes, masked copies, the fallbacks of the three blits that can fail,
// the squiggle, the 32-bit bitmap registry and the mask region.
#include <array>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/internal/plat_gdi_faults.h"
#include "tests/ui/graphics/drawing_fixture.h"
#include "ui/database/queries/img_queries.h"

namespace {

constexpr int32_t kRedIndex = static_cast<int32_t>(ui_color_rgb(255, 0, 0));

// Shared base for the tests below. A test that draws on one context opens the gfx member and
// leaves closing it to TearDown; tests that need several contexts, or a source, open local ones
// and must close those themselves.
struct WinDrawingTest : DrawingTest {
    ui_gfx gfx{};

    void TearDown() override
    {
        // gfx.native stays null in tests that never open the member, so nothing is closed for
        // them.
        if (gfx.native != nullptr) {
            EXPECT_EQ(_ui_gfx_close_memory(&gfx), 0);
        }
        // plat_gdi_fail_next arms a failure that one later call should use up. If the code under
        // test never made that call, its fallback was not exercised and the test would pass
        // without proving anything, so a leftover fault counts as a failure.
        EXPECT_EQ(plat_gdi_armed_faults(), 0u) << "an armed fault was never reached";
        DrawingTest::TearDown();
    }

    // A one-bit 16 x 16 mask whose rows are the given bytes, repeated.
    static PlatHbitmap mask_of(uint8_t even_row, uint8_t odd_row)
    {
        // Sixteen one-bit pixels fill exactly two bytes, so the rows need no padding. Both bytes
        // of a row are the same, which makes the pattern repeat every eight pixels.
        uint8_t bits[16 * 2];
        for (int row = 0; row < 16; ++row)
            bits[row * 2] = bits[row * 2 + 1] = row % 2 == 0 ? even_row : odd_row;
        return plat_create_bitmap(16, 16, 1, 1, bits);
    }
    // Gives the bit that mask_of puts at a pixel; the two must agree on the layout. The leftmost
    // pixel is the high bit: with 0xF0 on an even row, x = 3 tests 0x10 and is set, while x = 4
    // tests 0x08 and is clear.
    static bool mask_bit(uint8_t even_row, uint8_t odd_row, int32_t x, int32_t y)
    {
        return ((y % 2 == 0 ? even_row : odd_row) & (0x80 >> (x % 8))) != 0;
    }
};

TEST_F(WinDrawingTest, LinesGiveTheirPixelsFullAlphaOn32Bits)
{
    open(&gfx, 32);
    (void)_ui_gfx_set_fg_color(&gfx, kRedIndex);
    // Pen 0 draws in the foreground colour set just above. The line runs from y = 5 to y = 15 with
    // its end excluded, so rows 5 to 14 are drawn.
    EXPECT_EQ(_ui_gfx_draw_line(&gfx, 0, 5, 5, 5, 15), 0);
    for (int32_t y = 5; y < 15; ++y) {
        EXPECT_EQ(alpha(gfx, 5, y), 255) << y;
        EXPECT_EQ(rgb(gfx, 5, y), 0xFF0000u) << y;
    }
    EXPECT_EQ(alpha(gfx, 5, 15), 0) << "the last point is not drawn";
    EXPECT_EQ(alpha(gfx, 5, 4), 0);
    EXPECT_EQ(alpha(gfx, 4, 5), 0);
    // A slanting line: the stepped pixels, the end excluded.
    EXPECT_EQ(_ui_gfx_draw_line(&gfx, 0, 0, 0, 4, 4), 0);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(alpha(gfx, i, i), 255) << i;
    EXPECT_EQ(alpha(gfx, 4, 4), 0);
    // This pixel lies inside the line's bounding box but not on the line, so it shows that the
    // repair touches drawn pixels and not the whole box.
    EXPECT_EQ(alpha(gfx, 1, 0), 0);
}

// Lines on 32 bits: each case's pixels against the drawing layer's own
// line on a second context, every pixel it drew taking full alpha and
// every other pixel left alone, whichever way the driver takes (one pass
// for a one-pixel pen of one colour under a one-rectangle clip, else line
// then repair), in every direction.
TEST_F(WinDrawingTest, LinesGiveThePixelsTheLayerDrawsTheirColourAndFullAlpha)
{
    // The alpha 0x40 is neither 0 nor 255, so a pixel whose alpha was wrongly cleared or wrongly
    // repaired differs from one left alone.
    constexpr uint32_t kBackground = 0x40123456;
    struct Case {
        const char* name;
        int pen;                   // 0 the text colour, 1 a solid red pen, 2 dashed
        int32_t rop2;
        std::vector<ui_rect> clip; // none when empty
        // Subtracted from the line's coordinates to give pixels: with the origin at (3, 2), the
        // line from (4, 3) to (14, 10) runs from pixel (1, 1) to pixel (11, 8).
        PlatPoint origin;          // the window origin
        ui_point from;
        ui_point to;
    };
    const Case cases[] = {
        {"down", 0, PLAT_R2_COPYPEN, {}, {0, 0}, {5, 2}, {5, 12}},
        {"up", 0, PLAT_R2_COPYPEN, {}, {0, 0}, {5, 12}, {5, 2}},
        {"right", 1, PLAT_R2_COPYPEN, {}, {0, 0}, {1, 7}, {14, 7}},
        {"left", 1, PLAT_R2_COPYPEN, {}, {0, 0}, {14, 7}, {1, 7}},
        {"slanting down", 0, PLAT_R2_COPYPEN, {}, {0, 0}, {1, 1}, {14, 9}},
        {"slanting up and left", 1, PLAT_R2_COPYPEN, {}, {0, 0}, {14, 12}, {2, 3}},
        {"steep", 0, PLAT_R2_COPYPEN, {}, {0, 0}, {3, 15}, {7, 0}},
        {"past the edges", 0, PLAT_R2_COPYPEN, {}, {0, 0}, {-4, -2}, {20, 18}},
        {"one clip rectangle", 1, PLAT_R2_COPYPEN, {{4, 4, 6, 6}}, {0, 0}, {0, 2}, {15, 13}},
        {"clipped upwards", 0, PLAT_R2_COPYPEN, {{2, 2, 8, 8}}, {0, 0}, {4, 14}, {4, 0}},
        {"window origin", 0, PLAT_R2_COPYPEN, {{1, 1, 12, 12}}, {3, 2}, {4, 3}, {14, 10}},
        {"two clip rectangles", 1, PLAT_R2_COPYPEN, {{0, 0, 4, 4}, {8, 8, 4, 4}}, {0, 0}, {0, 0}, {15, 15}},
        {"dashed", 2, PLAT_R2_COPYPEN, {}, {0, 0}, {0, 8}, {15, 8}},
        {"exclusive or", 0, PLAT_R2_XORPEN, {}, {0, 0}, {15, 3}, {0, 3}},
        {"a point", 0, PLAT_R2_COPYPEN, {}, {0, 0}, {6, 6}, {6, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The line under test goes to drawn and the reference line to layer. Both get the same
        // background, colour, clip, raster operation and origin, so any difference comes from the
        // drawing call itself.
        ui_gfx drawn;
        ui_gfx layer;
        open(&drawn, 32);
        open(&layer, 32);
        PlatHpen pens[2] = {nullptr, nullptr};
        for (ui_gfx* context : {&drawn, &layer}) {
            paint(*context, kBackground);
            (void)_ui_gfx_set_fg_color(context, kRedIndex);
            // The clip is set while the window origin is still zero, so its rectangles are in
            // pixels and the origin set afterwards does not move them.
            if (!c.clip.empty()) {
                ASSERT_EQ(_ui_gfx_set_clip_rects(context, c.clip.data(), static_cast<int32_t>(c.clip.size())), 0);
            }
            (void)plat_set_rop2(gfx_dc(context), c.rop2);
            (void)plat_set_window_org_ex(gfx_dc(context), c.origin.x, c.origin.y, nullptr);
        }
        const PlatColorRef red = plat_rgb(255, 0, 0);
        if (c.pen != 0) {
            const uint32_t style = c.pen == 2 ? PLAT_PS_DASH : PLAT_PS_SOLID;
            // One pen for each context. For pen 0 both entries stay null, which passes pen 0 to
            // the call under test and picks the stock pen for the reference.
            pens[0] = plat_create_pen(style, 1, red);
            pens[1] = plat_create_pen(style, 1, red);
            ASSERT_NE(pens[0], nullptr);
        }
        EXPECT_EQ(_ui_gfx_draw_line(&drawn, reinterpret_cast<ui_gfx_pen>(pens[0]), c.from.x, c.from.y, c.to.x, c.to.y),
                  0);
        // The stock DC pen takes the colour set on the next line and so stands in for the text
        // colour; a created pen carries its own red. The earlier pen is selected back afterwards,
        // because a pen must not be deleted while it is still selected.
        PlatHgdiobj before = plat_select_object(gfx_dc(&layer), pens[1] != nullptr ? pens[1] : plat_get_stock_object(PLAT_DC_PEN));
        (void)plat_set_dc_pen_color(gfx_dc(&layer), red);
        (void)plat_move_to_ex(gfx_dc(&layer), c.from.x, c.from.y, nullptr);
        (void)plat_line_to(gfx_dc(&layer), c.to.x, c.to.y);
        (void)plat_select_object(gfx_dc(&layer), before);
        // The current position must end at the line's end point, as it does after an ordinary line
        // call, whichever way the pixels were drawn and even when the line is a single point.
        PlatPoint at{};
        EXPECT_TRUE(plat_get_current_position_ex(gfx_dc(&drawn), &at));
        EXPECT_EQ(at.x, c.to.x);
        EXPECT_EQ(at.y, c.to.y);
        (void)plat_gdi_flush();
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x) {
                // A pixel that the reference left at the background must be unchanged in full,
                // alpha included. Any other must have the reference's colour with alpha 255: under
                // exclusive or, 0x123456 with red gives 0xED3456, so 0xFFED3456 is expected.
                const uint32_t want = pixel(layer, x, y);
                ASSERT_EQ(pixel(drawn, x, y), want == kBackground ? kBackground : want | 0xFF000000u)
                    << x << "," << y;
            }
        for (PlatHpen pen : pens)
            if (pen != nullptr) {
                EXPECT_TRUE(plat_delete_object(pen));
            }
        EXPECT_EQ(_ui_gfx_close_memory(&drawn), 0);
        EXPECT_EQ(_ui_gfx_close_memory(&layer), 0);
    }
}

// A brush value of 128 is taken as an alpha to write and not as a colour: on 32 bits the square's
// pixels go from 0x7F112233 to 0x80112233. On 24 bits the same call still returns 0 but must
// change nothing, the top byte included.
TEST_F(WinDrawingTest, TheAlphaFormSetsOnlyAlphaAndOnlyOn32Bits)
{
    for (uint32_t depth : {24u, 32u}) {
        ui_gfx context;
        open(&context, depth);
        paint(context, 0x7F112233);
        EXPECT_EQ(_ui_gfx_fill_rect(&context, 128, 2, 2, 4, 4), 0);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x) {
                const bool inside = depth == 32 && x >= 2 && x < 6 && y >= 2 && y < 6;
                ASSERT_EQ(pixel(context, x, y), inside ? 0x80112233u : 0x7F112233u)
                    << depth << " bits at " << x << "," << y;
            }
        EXPECT_EQ(_ui_gfx_close_memory(&context), 0);
    }
}

// Fills on 32 bits: each case's pixels against the drawing layer's fill
// followed by the alpha repair, whichever way the driver takes (one pass
// for one colour under any clip, else fill then repair).
TEST_F(WinDrawingTest, FillsGiveTheirPixelsTheColourAndFullAlpha)
{
    constexpr uint32_t kBackground = 0x40123456;
    constexpr uint32_t kRed = 0xFF0000;
    struct Case {
        const char* name;
        bool text_colour;      // brush 0, else a solid brush of red
        int32_t rop2;
        std::vector<ui_rect> clip; // none when empty
        PlatPoint origin;      // the window origin
        std::vector<ui_rect> rects;
        // Worked out by hand as the rectangle less the origin, cut by the clip and the 16 x 16
        // edge. With the origin at (2, 2), {3, 3, 6, 6} covers pixels 1 to 6 each way; the clips
        // {0, 0, 4, 4} and {6, 6, 4, 4} leave {1, 1, 3, 3} and {6, 6, 1, 1}.
        std::vector<ui_rect> expected; // where the fill lands, in pixels
        // When set, the origin moves the clip as well as the rectangles: with the origin at (2,
        // 1), the clip rectangle {7, 3, 4, 6} lands at {5, 2, 4, 6}. Otherwise the clip is already
        // in pixels.
        bool own_clip = false; // the clip as the context's own region, selected under the origin as views do
    };
    // One-pixel squares along the diagonal, for each run [from, to).
    const auto diagonal = [](std::initializer_list<std::pair<int32_t, int32_t>> runs) {
        std::vector<ui_rect> squares;
        for (const auto& [from, to] : runs)
            for (int32_t i = from; i < to; ++i)
                squares.push_back(ui_rect{i, i, 1, 1});
        return squares;
    };
    // In the first own-clip case the rectangle {2, 2, 15, 12} is exactly the bounding box of the
    // three clip rectangles, so each is filled whole. In the second it is one pixel smaller on
    // each side, so the outer two are cut, {2, 2, 3, 3} leaving {1, 2, 2, 2}, and filling the
    // region whole would be wrong.
    const Case cases[] = {
        {"text colour", true, PLAT_R2_COPYPEN, {}, {0, 0}, {{2, 3, 5, 4}}, {{2, 3, 5, 4}}},
        {"solid brush", false, PLAT_R2_COPYPEN, {}, {0, 0}, {{2, 3, 5, 4}}, {{2, 3, 5, 4}}},
        {"two rectangles", false, PLAT_R2_COPYPEN, {}, {0, 0}, {{0, 0, 3, 3}, {10, 12, 6, 4}},
         {{0, 0, 3, 3}, {10, 12, 6, 4}}},
        {"past the edges", true, PLAT_R2_COPYPEN, {}, {0, 0}, {{-3, -2, 8, 7}, {12, 13, 10, 10}},
         {{0, 0, 5, 5}, {12, 13, 4, 3}}},
        {"window origin", true, PLAT_R2_COPYPEN, {}, {4, 3}, {{6, 6, 4, 4}}, {{2, 3, 4, 4}}},
        {"one clip rectangle", true, PLAT_R2_COPYPEN, {{4, 4, 6, 6}}, {0, 0}, {{0, 0, 8, 16}}, {{4, 4, 4, 6}}},
        {"two clip rectangles", false, PLAT_R2_COPYPEN, {{0, 0, 2, 2}, {8, 8, 2, 2}}, {0, 0}, {{1, 1, 8, 8}},
         {{1, 1, 1, 1}, {8, 8, 1, 1}}},
        {"two clip rectangles, a window origin, rectangles past the edge", true, PLAT_R2_COPYPEN,
         {{0, 0, 4, 4}, {6, 6, 4, 4}}, {2, 2}, {{3, 3, 6, 6}, {-5, -5, 8, 8}, {11, 11, 20, 1}},
         {{1, 1, 3, 3}, {6, 6, 1, 1}, {0, 0, 1, 1}, {9, 9, 1, 1}}},
        {"three clip rectangles in one band", false, PLAT_R2_COPYPEN, {{0, 4, 2, 8}, {5, 4, 2, 8}, {12, 4, 4, 8}},
         {0, 0}, {{1, 0, 12, 6}, {6, 10, 10, 6}}, {{1, 4, 1, 2}, {5, 4, 2, 2}, {12, 4, 1, 2}, {6, 10, 1, 2},
                                                    {12, 10, 4, 2}}},
        {"twenty rectangles, two clip rectangles, a window origin", false, PLAT_R2_COPYPEN,
         {{0, 0, 8, 8}, {10, 10, 6, 6}}, {1, 1}, diagonal({{0, 20}}), diagonal({{0, 8}, {10, 15}})},
        {"own clip of three rectangles, a window origin, one rectangle just over the whole of it", false,
         PLAT_R2_COPYPEN, {{2, 2, 3, 3}, {7, 3, 4, 6}, {14, 11, 3, 3}}, {2, 1}, {{2, 2, 15, 12}},
         {{0, 1, 3, 3}, {5, 2, 4, 6}, {12, 10, 3, 3}}, true},
        {"own clip of three rectangles, a window origin, one rectangle a pixel short of each side", true,
         PLAT_R2_COPYPEN, {{2, 2, 3, 3}, {7, 3, 4, 6}, {14, 11, 3, 3}}, {2, 1}, {{3, 3, 13, 10}},
         {{1, 2, 2, 2}, {5, 2, 4, 6}, {12, 10, 2, 2}}, true},
        {"empty rectangle", true, PLAT_R2_COPYPEN, {}, {0, 0}, {{3, 3, 0, 5}}, {}},
        {"exclusive or", true, PLAT_R2_XORPEN, {}, {0, 0}, {{2, 2, 3, 3}}, {{2, 2, 3, 3}}},
        {"exclusive or, two clip rectangles", true, PLAT_R2_XORPEN, {{0, 0, 2, 2}, {8, 8, 2, 2}}, {0, 0},
         {{1, 1, 8, 8}}, {{1, 1, 1, 1}, {8, 8, 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui_gfx context;
        open(&context, 32);
        paint(context, kBackground);
        (void)_ui_gfx_set_fg_color(&context, kRedIndex);
        ui_gfx_brush brush = c.text_colour ? 0 : _ui_gfx_brush_create(&context, kRedIndex, 0);
        ASSERT_TRUE(c.text_colour || brush != 0);
        ui_gfx_region own = nullptr;
        // Kept so that the context gets its own clip region back once the test's region is done
        // with.
        ui_gfx_region kept = context.clip;
        // The order of origin and clip is what separates the two branches. Here the origin is set
        // first, so the region is selected under it and shifts; in the other branch the clip is
        // set under a zero origin and stays where it is.
        if (c.own_clip) {
            (void)plat_set_window_org_ex(gfx_dc(&context), c.origin.x, c.origin.y, nullptr);
            own = _ui_gfx_region_create_rects(c.clip.data(), static_cast<int32_t>(c.clip.size()));
            context.clip = own;
            ASSERT_EQ(_ui_gfx_set_clip_region(&context, own, UI_GFX_RGN_COPY), 0);
        } else if (!c.clip.empty()) {
            ASSERT_EQ(_ui_gfx_set_clip_rects(&context, c.clip.data(), static_cast<int32_t>(c.clip.size())), 0);
        }
        (void)plat_set_rop2(gfx_dc(&context), c.rop2);
        (void)plat_set_window_org_ex(gfx_dc(&context), c.origin.x, c.origin.y, nullptr);
        EXPECT_EQ(_ui_gfx_fill_rects(&context, brush, c.rects.data(), static_cast<int32_t>(c.rects.size())), 0);
        if (own != nullptr) {
            // The context's clip is put back before the region is deleted, so the context is not
            // left holding a deleted region.
            context.clip = kept;
            EXPECT_EQ(_ui_gfx_region_delete(&own), 0);
        }
        (void)plat_set_window_org_ex(gfx_dc(&context), 0, 0, nullptr);
        // Exclusive or mixes red into the background colour, 0x123456 giving 0xED3456, but the
        // alpha expected below is 255 in that case too.
        const uint32_t drawn = c.rop2 == PLAT_R2_XORPEN ? (kBackground ^ kRed) & 0xFFFFFF : kRed;
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x) {
                bool inside = false;
                for (const ui_rect& r : c.expected)
                    inside = inside || (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height);
                ASSERT_EQ(pixel(context, x, y), inside ? 0xFF000000u | drawn : kBackground) << x << "," << y;
            }
        if (brush != 0) {
            EXPECT_EQ(_ui_gfx_brush_delete(&brush), 0);
        }
        EXPECT_EQ(_ui_gfx_close_memory(&context), 0);
    }
}

// A call with nine rectangles returns -1 and must leave the earlier clip in force, rather than
// removing it or taking the first eight.
TEST_F(WinDrawingTest, NineClipRectanglesAreRefusedAndTheClipStays)
{
    open(&gfx, 32);
    const ui_rect corner{0, 0, 4, 4};
    ASSERT_EQ(_ui_gfx_set_clip_rects(&gfx, &corner, 1), 0);
    // Nine single pixels along row 8, at x = 0 to 8. They lie outside the corner clip, so a fill
    // tells which of the two clips is in force.
    std::array<ui_rect, 9> many{};
    for (int32_t i = 0; i < 9; ++i)
        many[static_cast<size_t>(i)] = ui_rect{i, 8, 1, 1};
    EXPECT_EQ(_ui_gfx_set_clip_rects(&gfx, many.data(), 9), -1);
    (void)_ui_gfx_set_fg_color(&gfx, kRedIndex);
    EXPECT_EQ(_ui_gfx_fill_rect(&gfx, 0, 0, 0, 16, 16), 0);
    EXPECT_EQ(rgb(gfx, 1, 1), 0xFF0000u);
    EXPECT_EQ(alpha(gfx, 1, 1), 255);
    // This pixel belongs to the refused list, so a fill here would mean that some of the list was
    // taken. The next one is in neither clip and would be filled only if the clip had been
    // dropped.
    EXPECT_EQ(pixel(gfx, 5, 8), 0u);
    EXPECT_EQ(pixel(gfx, 5, 5), 0u);
    // Eight are taken, and replace the clip.
    EXPECT_EQ(_ui_gfx_set_clip_rects(&gfx, many.data(), 8), 0);
    EXPECT_EQ(_ui_gfx_fill_rect(&gfx, 0, 0, 0, 16, 16), 0);
    EXPECT_EQ(rgb(gfx, 5, 8), 0xFF0000u);
    // The ninth rectangle's pixel, which was not among the eight passed.
    EXPECT_EQ(pixel(gfx, 8, 8), 0u);
    // No rectangles at all removes the clip, so the next fill reaches pixels that both earlier
    // clips kept out.
    EXPECT_EQ(_ui_gfx_set_clip_rects(&gfx, nullptr, 0), 0);
    EXPECT_EQ(_ui_gfx_fill_rect(&gfx, 0, 0, 0, 16, 16), 0);
    EXPECT_EQ(rgb(gfx, 8, 8), 0xFF0000u);
}

// Setting a background colour also sets the background mode. The value 255, a top byte of 0x03 and
// all bits set give transparent; 5 and the top bytes 0x01 and 0x02 give opaque. One context serves
// all the cases, with the opaque ones last, so the mode must also switch back.
TEST_F(WinDrawingTest, TransparentBackgroundsLeaveTextBackgroundsUndrawn)
{
    open(&gfx, 32);
    const std::pair<uint32_t, int32_t> cases[] = {
        {255u, PLAT_TRANSPARENT},        {0x03112233u, PLAT_TRANSPARENT}, {0xFFFFFFFFu, PLAT_TRANSPARENT},
        {0x01112233u, PLAT_OPAQUE},      {5u, PLAT_OPAQUE},               {0x02112233u, PLAT_OPAQUE},
    };
    for (const auto& [colour, mode] : cases) {
        EXPECT_EQ(_ui_gfx_set_bg_color(&gfx, static_cast<int32_t>(colour)), 0);
        EXPECT_EQ(plat_get_bk_mode(gfx_dc(&gfx)), mode) << std::hex << colour;
    }
}

TEST_F(WinDrawingTest, PatternBrushesDrawTheirEightRows)
{
    // Indexed by pattern less one, then by whether the row is even or odd; the two bytes repeat
    // down the eight rows of the brush.
    constexpr uint8_t rows[3][2] = {{0xEE, 0xBB}, {0x55, 0xAA}, {0x11, 0x44}};
    open(&gfx, 32);
    (void)_ui_gfx_set_native_fg_color(&gfx, static_cast<int32_t>(plat_rgb(0, 0, 0)));
    (void)_ui_gfx_set_native_bg_color(&gfx, static_cast<int32_t>(plat_rgb(255, 255, 255)));
    for (int32_t pattern = 1; pattern <= 3; ++pattern) {
        // The red passed here must not show in the result: a pattern brush takes both colours from
        // the context, clear bits the native foreground (black) and set bits the native background
        // (white).
        ui_gfx_brush brush = _ui_gfx_brush_create(&gfx, kRedIndex, pattern);
        ASSERT_NE(brush, 0u);
        // Grey is neither of the two expected colours, so a pixel that the brush missed fails the
        // check.
        paint(gfx, 0x00808080);
        EXPECT_EQ(_ui_gfx_fill_rect(&gfx, brush, 0, 0, 16, 16), 0);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x) {
                const bool set = (rows[pattern - 1][y % 2] & (0x80 >> (x % 8))) != 0;
                ASSERT_EQ(rgb(gfx, x, y), set ? 0xFFFFFFu : 0u) << "pattern " << pattern << " at " << x << "," << y;
            }
        EXPECT_EQ(_ui_gfx_brush_delete(&brush), 0);
        // Deleting also sets the caller's handle to zero.
        EXPECT_EQ(brush, 0u);
    }
}

// Even rows keep x % 8 from 0 to 3 and odd rows keep 2 to 5, and kept pixels hold even their alpha
// of 0x40. Copied pixels come from a 24-bit source with a zero top byte, so the copy itself must
// raise them to alpha 255: 0x00C00001 arrives as 0xFFC00001.
TEST_F(WinDrawingTest, AMaskedCopyLeavesThePixelsUnderSetBitsAlone)
{
    open(&gfx, 32);
    ui_gfx source;
    open(&source, 24);
    paint(gfx, 0x40AABBCC);
    paint(source, 0x00C00001);
    PlatHbitmap mask = mask_of(0xF0, 0x3C);
    EXPECT_EQ(_ui_gfx_copy_area_masked(&gfx, 0, 0, 16, 16, &source, 0, 0, mask, 0, 0, UI_GFX_ROP_COPY), 0);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            ASSERT_EQ(pixel(gfx, x, y), mask_bit(0xF0, 0x3C, x, y) ? 0x40AABBCCu : 0xFFC00001u) << x << "," << y;
    (void)plat_delete_object(mask);
    EXPECT_EQ(_ui_gfx_close_memory(&source), 0);
}

// Where the platform cannot mask-blit the mask clears the pixels to copy
// and the source is ORed in everywhere, as the fallback is written.
TEST_F(WinDrawingTest, TheMaskedCopyFallbackClearsThroughTheMaskAndOrsTheSource)
{
    open(&gfx, 32);
    ui_gfx source;
    open(&source, 24);
    paint(gfx, 0x40102030);
    paint(source, 0x00C00001);
    PlatHbitmap mask = mask_of(0xF0, 0x3C);
    plat_gdi_fail_next(PLAT_GDI_FAIL_MASK_BLT);
    EXPECT_EQ(_ui_gfx_copy_area_masked(&gfx, 0, 0, 16, 16, &source, 0, 0, mask, 0, 0, UI_GFX_ROP_XOR), 0);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            if (mask_bit(0xF0, 0x3C, x, y)) {
                // Under a set bit the destination is not cleared first, so the source is ORed into
                // it: 0x102030 with 0xC00001 gives 0xD02031. Under a clear bit the destination
                // becomes zero and the source comes out unchanged.
                ASSERT_EQ(rgb(gfx, x, y), 0x102030u | 0xC00001u) << x << "," << y;
            } else {
                ASSERT_EQ(rgb(gfx, x, y), 0xC00001u) << x << "," << y;
                ASSERT_EQ(alpha(gfx, x, y), 255) << x << "," << y;
            }
        }
    (void)plat_delete_object(mask);
    EXPECT_EQ(_ui_gfx_close_memory(&source), 0);
}

// The source counts by alpha / 255 and the destination by the rest, rounded down. For red, (200 *
// 128 + 10 * 127) / 255 is 105; green comes to 60 and blue to 40, which makes 0x693C28.
TEST_F(WinDrawingTest, TheBlendFallbackMixesEachChannelByTheConstantAlpha)
{
    open(&gfx, 32);
    ui_gfx source;
    open(&source, 32);
    paint(gfx, 0xFF0A141E);
    paint(source, 0x00C86432); // no alpha of its own: the fallback ignores it
    plat_gdi_fail_next(PLAT_GDI_FAIL_ALPHA_BLEND);
    EXPECT_EQ(_ui_gfx_alpha_blend(&gfx, 0, 0, 8, 8, &source, 0, 0, 4, 4, 128, 0), 0);
    auto mixed = [](uint32_t s, uint32_t d) { return (s * 128 + d * 127) / 255; };
    const uint32_t expected = mixed(0xC8, 0x0A) << 16 | mixed(0x64, 0x14) << 8 | mixed(0x32, 0x1E);
    EXPECT_EQ(rgb(gfx, 0, 0), expected);
    // The 4 x 4 source is stretched over 8 x 8, so the far corner must be blended too, while (8,
    // 8) just past it keeps the destination colour.
    EXPECT_EQ(rgb(gfx, 7, 7), expected);
    EXPECT_EQ(rgb(gfx, 8, 8), 0x0A141Eu);
    EXPECT_EQ(_ui_gfx_close_memory(&source), 0);
}

TEST_F(WinDrawingTest, TheGradientFallbackDrawsTheStripFormula)
{
    const int32_t first = static_cast<int32_t>(ui_color_rgb(255, 0, 10));
    const int32_t second = static_cast<int32_t>(ui_color_rgb(0, 100, 255));
    for (int32_t vertical : {0, 1}) {
        ui_gfx context;
        open(&context, 32);
        const ui_rect rect{0, 0, 16, 12};
        plat_gdi_fail_next(PLAT_GDI_FAIL_GRADIENT_FILL);
        EXPECT_EQ(_ui_gfx_fill_gradient(&context, &rect, nullptr, vertical, first, second), 0);
        // Checked for each direction, so that the horizontal and the vertical fill are both known
        // to have gone through the fallback.
        EXPECT_EQ(plat_gdi_armed_faults(), 0u);
        const int32_t n = vertical != 0 ? 12 : 16;
        for (int32_t i = 0; i < n; ++i) {
            // The position along the gradient scaled to 0..65535, reaching 65535 exactly on the
            // last pixel so that both end colours appear unmixed. For a width of 16, pixel 5 has t
            // = 21845, a third of the way, and the colour is (170, 33, 91), each channel rounded
            // down.
            const uint32_t t = static_cast<uint32_t>(i) * 65535 / static_cast<uint32_t>(n - 1);
            auto channel = [t](uint32_t a, uint32_t b) { return (a * (65535 - t) + b * t) / 65535; };
            const uint32_t expected = channel(255, 0) << 16 | channel(0, 100) << 8 | channel(10, 255);
            // The colour changes along one axis only, so one fixed row or column is sampled: row 7
            // for the horizontal fill and column 3 for the vertical.
            const int32_t x = vertical != 0 ? 3 : i, y = vertical != 0 ? i : 7;
            EXPECT_EQ(pixel(context, x, y), 0xFF000000u | expected) << "vertical " << vertical << " pixel " << i;
        }
        EXPECT_EQ(_ui_gfx_close_memory(&context), 0);
    }
}

// What the squiggle asked of the image store.
struct SquiggleStore {
    int added = 0;
    int32_t flags = 0;
    int32_t width = 0, height = 0, depth = 0;
    // Six by five pixels of four bytes each, the whole pattern.
    std::array<uint8_t, 6 * 5 * 4> pixels{};
    ui_rect band{};
    // Starts at -1 so that a draw that never happened is not mistaken for one that passed a repeat
    // value.
    int32_t repeat = -1;
    int destroyed = 0;
    int reset = 0;
};
SquiggleStore s_store;

TEST_F(WinDrawingTest, TheSquiggleRepeatsItsPatternInTheColourAlongTheBand)
{
    s_store = SquiggleStore{};
    ui_img_queries images{};
    images.size = sizeof images;
    // The lookup fails until the image has been added, so the first squiggle must add it and the
    // second must find it under the same handle.
    images.image_db_find = [](const char*) { return s_store.added != 0 ? db_handle{7} : DB_HANDLE_ERROR; };
    images.image_db_add = [](const char* name, int32_t) {
        EXPECT_EQ(std::string(name), "UI Squiggle Image");
        ++s_store.added;
        return db_handle{7};
    };
    images.image_db_set_flags = [](db_handle, int32_t flags) {
        s_store.flags = flags;
        return 0;
    };
    images.image_db_set_geometry = [](db_handle, int32_t width, int32_t height, int32_t depth, const ui_point*,
                                      const uint8_t* pixels) {
        // A call without pixels is counted as the geometry being reset and returns early, so the
        // size and pixels recorded from the real call survive for the checks.
        if (pixels == nullptr) {
            ++s_store.reset;
            return 0;
        }
        s_store.width = width;
        s_store.height = height;
        s_store.depth = depth;
        std::copy(pixels, pixels + s_store.pixels.size(), s_store.pixels.begin());
        return 0;
    };
    images.image_draw_stretched = [](db_handle, ui_gfx*, int32_t, const ui_rect* rect, void*, const ui_rect* margins,
                                     int32_t repeat, int32_t) {
        EXPECT_EQ(margins, nullptr);
        s_store.band = *rect;
        s_store.repeat = repeat;
        return 0;
    };
    images.image_destroy_sysdep = [](db_handle) {
        ++s_store.destroyed;
        return 0;
    };
    // The table is a local of this test, so it is taken out again at the end, before it goes out
    // of scope.
    _ui_img_set_queries(&images);
    open(&gfx, 32);
    const ui_rect rect{3, 9, 40, 2};
    EXPECT_EQ(_ui_gfx_draw_squiggle(&gfx, &rect, static_cast<int32_t>(ui_color_rgb(10, 20, 30))), 0);
    EXPECT_EQ(s_store.added, 1);
    EXPECT_EQ(s_store.flags, 128);
    EXPECT_EQ(s_store.width, 6);
    EXPECT_EQ(s_store.height, 5);
    EXPECT_EQ(s_store.depth, 32);
    // The band keeps the rectangle's x and width but takes the pattern's height of 5 in place of
    // the rectangle's 2, and starts four pixels above the rectangle's top.
    EXPECT_EQ(s_store.band.x, 3);
    EXPECT_EQ(s_store.band.y, 5);
    EXPECT_EQ(s_store.band.width, 40);
    EXPECT_EQ(s_store.band.height, 5);
    EXPECT_EQ(s_store.repeat, 1);
    EXPECT_EQ(s_store.destroyed, 1);
    EXPECT_EQ(s_store.reset, 1);
    // Row 0 is 0 0 10 10 0 0, row 1 0 50 100 100 50 0.
    const std::pair<int, uint8_t> alphas[] = {{0, 0}, {2, 25}, {6 + 1, 127}, {6 + 2, 255}, {24 + 5, 25}};
    // The first number is row * 6 + column, so 6 + 1 is row 1, column 1. Alpha is the pattern's
    // percentage of 255 rounded down: 10 gives 25, 50 gives 127 and 100 gives 255. The bytes run
    // red, green, blue, alpha, and the colour is not scaled by the alpha, so even the fully clear
    // pixel 0 holds 10, 20, 30.
    for (const auto& [at, expected] : alphas) {
        EXPECT_EQ(s_store.pixels[static_cast<size_t>(at) * 4 + 3], expected) << at;
        EXPECT_EQ(s_store.pixels[static_cast<size_t>(at) * 4], 10);
        EXPECT_EQ(s_store.pixels[static_cast<size_t>(at) * 4 + 1], 20);
        EXPECT_EQ(s_store.pixels[static_cast<size_t>(at) * 4 + 2], 30);
    }
    // The no-colour values take the foreground; the image is found again.
    (void)_ui_gfx_set_fg_color(&gfx, static_cast<int32_t>(ui_color_rgb(1, 2, 3)));
    // The image is not added again, yet its pixels must be written anew, since the colour has
    // changed to 1, 2, 3.
    EXPECT_EQ(_ui_gfx_draw_squiggle(&gfx, &rect, UI_COLOR_NONE), 0);
    EXPECT_EQ(s_store.added, 1);
    EXPECT_EQ(s_store.pixels[0], 1);
    EXPECT_EQ(s_store.pixels[2], 3);
    const ui_rect flat{0, 0, 10, 0};
    EXPECT_EQ(_ui_gfx_draw_squiggle(&gfx, &flat, kRedIndex), 0);
    // The call still returns 0 for a height of zero. The count of 2 comes from the two earlier
    // draws, one each.
    EXPECT_EQ(s_store.destroyed, 2) << "an empty rectangle is refused";
    _ui_img_set_queries(nullptr);
}

// Deleting through the registry returns 1 and destroys the bitmap only if win_gfx_bitmap32_create
// made it. A bitmap made directly gives 0 and must stay alive, since it still belongs to its
// creator.
TEST_F(WinDrawingTest, OnlyRegistered32BitBitmapsLeaveTheRegistry)
{
    PlatHbitmap plain = plat_create_bitmap(4, 4, 1, 32, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(win_gfx_bitmap32_delete(plain), 0);
    EXPECT_EQ(plat_get_object_type(plain), PLAT_OBJ_BITMAP) << "left alive";
    uint8_t* pixels = nullptr;
    int32_t stride = 0;
    PlatHbitmap made = win_gfx_bitmap32_create(nullptr, 5, 3, &pixels, &stride);
    ASSERT_NE(made, nullptr);
    // Five pixels of four bytes each.
    EXPECT_EQ(stride, 20);
    uint8_t* found = nullptr;
    // The lookup gives back the same pixel pointer that creation returned. Either output may be
    // null when the caller does not need it.
    EXPECT_EQ(win_gfx_bitmap32_lookup(made, &found, nullptr), 1);
    EXPECT_EQ(found, pixels);
    EXPECT_EQ(win_gfx_bitmap32_delete(made), 1);
    EXPECT_EQ(win_gfx_bitmap32_lookup(made, nullptr, nullptr), 0);
    ui_gfx_bitmap through_slot = plain;
    // The general delete also accepts a bitmap that was never registered; it frees the one left
    // alive above and clears the caller's slot.
    EXPECT_EQ(_ui_gfx_bitmap_delete(&through_slot), 0);
    EXPECT_EQ(through_slot, nullptr);
}

// The region holds the pixels whose mask bit is clear, the same ones that a masked copy writes,
// moved by the given x and y.
TEST_F(WinDrawingTest, TheMaskRegionGathersRunsOfClearBits)
{
    PlatHbitmap clear = mask_of(0x00, 0x00);
    PlatHrgn all = win_gfx_mask_region(clear, 2, 3, 16, 16);
    ASSERT_NE(all, nullptr);
    ui_rect rects[4];
    // The sixteen full rows must come out as one rectangle, not one for each row.
    ASSERT_EQ(_ui_gfx_region_get_rects(all, rects), 1);
    EXPECT_EQ(rects[0].x, 2);
    EXPECT_EQ(rects[0].y, 3);
    EXPECT_EQ(rects[0].width, 16);
    EXPECT_EQ(rects[0].height, 16);
    // Even rows are clear at x = 0 to 3 and odd rows nowhere, so within 8 x 4 the region is two
    // separate runs, on rows 0 and 2. The points below test the inside, the right end of a run and
    // the gap between the rows.
    PlatHbitmap striped = mask_of(0x0F, 0xFF);
    PlatHrgn some = win_gfx_mask_region(striped, 0, 0, 8, 4);
    ASSERT_NE(some, nullptr);
    EXPECT_EQ(plat_pt_in_region(some, 0, 0), 1);
    EXPECT_EQ(plat_pt_in_region(some, 3, 2), 1);
    EXPECT_EQ(plat_pt_in_region(some, 4, 0), 0);
    EXPECT_EQ(plat_pt_in_region(some, 0, 1), 0);
    // The regions returned belong to the caller, so they are deleted here along with the masks.
    for (PlatHgdiobj object : {clear, striped, all, some})
        (void)plat_delete_object(object);
}

} // namespace
