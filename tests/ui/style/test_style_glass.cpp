// The Glass layer against the test libraries: the parts it answers for
// and how, the glass fill and the popup help look, title text composited
// with a glow (and blended at half opacity when inactive), and the frame's
// extension into the client area.
#include "platform/display/plat_screen.h"
#include "platform/display/plat_window.h"
#include "tests/ui/style/theme_fixture.h"
#include "ui/graphics/gfx_text.h"

namespace {

using GlassTest = ThemeTest;

const ui_style_methods& glass_methods()
{
    return ui_style_glass_methods;
}

// Converts a system colour to the layout that the rgb() checks compare with. The colour has red in
// its low byte and a pixel has it in bits 16 to 23, so red and blue change places, green stays,
// and the top byte is dropped: 0x00123456 becomes 0x00563412.
uint32_t pixel_of_system_color(int32_t index)
{
    const PlatColorRef c = plat_get_sys_color(index);
    return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

TEST_F(GlassTest, OnlyGlassPartsInTheNormalStateAreDefined)
{
    // An answer of 0 means the part is defined and -1 means it is not. Part 205 appears twice
    // because the state counts as well as the part: it is defined in state 0 and not in state 1.
    const struct {
        int32_t part;
        int32_t state;
        int expected;
    } cases[] = {
        {205, 0, 0}, {205, 1, -1}, {94, 0, 0}, {194, 0, 0}, {233, 0, 0}, {0, 0, -1}, {215, 0, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(glass_methods().part_defined(nullptr, nullptr, c.part, c.state), c.expected) << c.part << "/" << c.state;
    // Starts at -1, which is neither expected value, so the 0 for part 194 must have been written
    // by the call. The return value only tells whether the layer answers; the answer itself comes
    // back through out.
    int32_t out = -1;
    EXPECT_EQ(glass_methods().part_solid(nullptr, nullptr, 194, 0, &out), 0);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(glass_methods().part_solid(nullptr, nullptr, 212, 0, &out), 0);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(glass_methods().part_solid(nullptr, nullptr, 0, 0, &out), -1);
    EXPECT_EQ(glass_methods().transition_duration(nullptr, nullptr, 205, 0, 205, 1, &out), 0);
    EXPECT_EQ(out, 0);
}

TEST_F(GlassTest, MarginsSizesColoursAndHitsOfTheGlassParts)
{
    // Adjusting an empty rectangle moves its edges outwards, so left and top come back negative
    // and are negated to give thicknesses. A result of {-8, -8, 8, 8} would mean a frame of 8 on
    // each side. Taking the values from the system keeps the test independent of the machine's
    // metrics.
    PlatRect frame_rect{};
    ASSERT_NE(plat_adjust_window_rect_ex(&frame_rect, PLAT_WS_THICKFRAME | PLAT_WS_BORDER, 0, 0), 0);
    const ui_style_margins frame = {-frame_rect.left, -frame_rect.top, frame_rect.right, frame_rect.bottom};
    const struct {
        int32_t part;
        ui_style_margins expected;
    } margins[] = {
        {194, {1, 1, 1, 1}}, {229, {1, 1, 1, 1}}, {203, {0, 0, 0, 0}}, {214, frame}, {233, {0, frame.top, 0, 0}},
    };
    for (const auto& c : margins) {
        // Cleared on every pass, so that no margins from the part before can satisfy the checks.
        // The assertion on the return value ends the test at the first part that is refused, since
        // its margins would mean nothing.
        ui_style_margins m{};
        ASSERT_EQ(glass_methods().content_margins(nullptr, nullptr, c.part, &m), 0) << c.part;
        EXPECT_EQ(m.left, c.expected.left) << c.part;
        EXPECT_EQ(m.top, c.expected.top) << c.part;
        EXPECT_EQ(m.right, c.expected.right) << c.part;
        EXPECT_EQ(m.bottom, c.expected.bottom) << c.part;
    }
    ui_style_margins m{};
    // Part 94 is defined, as the test above shows, and still has no content margins. Being defined
    // does not promise an answer to every query; its size and text colour are refused below too,
    // while its hit test succeeds.
    EXPECT_EQ(glass_methods().content_margins(nullptr, nullptr, 94, &m), -1);

    ui_size size{};
    ASSERT_EQ(glass_methods().part_size(nullptr, nullptr, 230, &size), 0);
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(size.height, plat_get_system_metrics(PLAT_SM_CYCAPTION));
    int32_t width = 0;
    int32_t height = 0;
    // Only the width is compared with the layer's answer. Part 222 reports a height of 1 whatever
    // the button height is.
    ASSERT_EQ(_ui_style_caption_button_size(5, &width, &height), 0);
    ASSERT_EQ(glass_methods().part_size(nullptr, nullptr, 222, &size), 0);
    EXPECT_EQ(size.width, width);
    EXPECT_EQ(size.height, 1);
    EXPECT_EQ(glass_methods().part_size(nullptr, nullptr, 94, &size), -1);

    int32_t color = 0;
    ASSERT_EQ(glass_methods().text_color(nullptr, nullptr, 213, 0, &color), 0);
    // The layer returns the 24 colour bits with 1 in the top byte, so a system colour of
    // 0x00FFFFFF is expected as 0x01FFFFFF. The mask clears the old top byte before the new one is
    // set.
    EXPECT_EQ(color, static_cast<int32_t>(0x01000000u | (plat_get_sys_color(PLAT_COLOR_CAPTIONTEXT) & 0xFFFFFF)));
    ASSERT_EQ(glass_methods().text_color(nullptr, nullptr, 222, 0, &color), 0);
    EXPECT_EQ(color,
              static_cast<int32_t>(0x01000000u | (plat_get_sys_color(PLAT_COLOR_INACTIVECAPTIONTEXT) & 0xFFFFFF)));
    ASSERT_EQ(glass_methods().background_color(nullptr, nullptr, 212, 0, &color), 0);
    EXPECT_EQ(color, UI_STYLE_NO_COLOR);
    EXPECT_EQ(glass_methods().text_color(nullptr, nullptr, 94, 0, &color), -1);

    // The point at x = 1 lies on the left edge and the other in the middle. Part 214 is hit on its
    // edge but not inside, part 216 is not hit even at the edge, and part 94 is hit in the middle.
    const ui_rect rect = {0, 0, 200, 100};
    const ui_point border = {1, 50};
    const ui_point inside = {100, 50};
    int32_t hit = -1;
    ASSERT_EQ(glass_methods().hit_test(nullptr, nullptr, 214, 0, &rect, &border, &hit), 0);
    EXPECT_EQ(hit, 1);
    ASSERT_EQ(glass_methods().hit_test(nullptr, nullptr, 214, 0, &rect, &inside, &hit), 0);
    EXPECT_EQ(hit, 0);
    ASSERT_EQ(glass_methods().hit_test(nullptr, nullptr, 216, 0, &rect, &border, &hit), 0);
    EXPECT_EQ(hit, 0);
    ASSERT_EQ(glass_methods().hit_test(nullptr, nullptr, 94, 0, &rect, &inside, &hit), 0);
    EXPECT_EQ(hit, 1);
    EXPECT_EQ(glass_methods().hit_test(nullptr, nullptr, 0, 0, &rect, &inside, &hit), -1);
}

TEST_F(GlassTest, AFrameShapeExtendsTheFrameByItsMarginsAndDropsTheRegion)
{
    const PlatHwnd window = shaped_window(u"GlassShapeClass", 40);
    ASSERT_NE(window, nullptr);
    // The window gets a region first, so that finding none further down is the work of
    // set_window_shape and not the state the window began in.
    ASSERT_NE(plat_set_window_rgn(window, plat_create_rect_rgn(2, 2, 30, 30), 0), 0);

    // These are four widths in a rectangle type, not corners: they arrive as left 8, top 30, right
    // 8 and bottom 8.
    const ui_rect margins = {8, 30, 8, 8};
    ASSERT_EQ(glass_methods().set_window_shape(window, nullptr, nullptr, 214, 0, &margins), 0);
    void* extended = nullptr;
    ThemeFakeMargins asked{};
    EXPECT_EQ(theme_fake_entry<int(void**, ThemeFakeMargins*)>("DWMAPI", "fake_composition_extended")(&extended,
                                                                                                       &asked),
              1);
    EXPECT_EQ(extended, window);
    EXPECT_EQ(asked.left, 8);
    EXPECT_EQ(asked.top, 30);
    EXPECT_EQ(asked.right, 8);
    EXPECT_EQ(asked.bottom, 8);
    // The query copies into a region that must already exist, so an empty one is created for it,
    // and the test deletes it afterwards. A result of 0 means that the window has no region.
    const PlatHrgn shape = plat_create_rect_rgn(0, 0, 0, 0);
    EXPECT_EQ(plat_get_window_rgn(window, shape), 0); // no region
    (void)plat_delete_object(shape);

    // Title parts need no shape; parts outside the layer are not its own.
    EXPECT_EQ(glass_methods().set_window_shape(window, nullptr, nullptr, 212, 0, &margins), 0);
    EXPECT_EQ(glass_methods().set_window_shape(window, nullptr, nullptr, 0, 0, &margins), -1);
    (void)plat_destroy_window(window);
}

struct GlassDrawTest : ThemeTest {
    ui_gfx gfx{};

    void TearDown() override
    {
        // The surface is closed here and not at the end of each test, because a failed assertion
        // leaves the test early. The null check covers a test that stopped before its surface was
        // opened.
        if (child && gfx.native != nullptr)
            (void)_ui_gfx_close_memory(&gfx);
        ThemeTest::TearDown();
    }
};

TEST_F(GlassDrawTest, PopupHelpIsTheTooltipBackgroundFramedInTooltipText)
{
    open(&gfx, 24, 20, 12);
    paint(gfx, 0xFFFFFFFF);
    const ui_rect rect = {0, 0, 20, 12};
    ASSERT_EQ(glass_methods().draw_background(&gfx, nullptr, nullptr, 194, 0, 0, &rect, nullptr), 0);
    // The surface is 20 by 12, so (0, 0) and (19, 11) are opposite corners and lie on the frame,
    // while (10, 6) is well inside the fill.
    EXPECT_EQ(rgb(gfx, 10, 6), pixel_of_system_color(24));
    EXPECT_EQ(rgb(gfx, 0, 0), pixel_of_system_color(23));
    EXPECT_EQ(rgb(gfx, 19, 11), pixel_of_system_color(23));
}

TEST_F(GlassDrawTest, GlassPartsAreClearedToTransparentBlack)
{
    open(&gfx, 32, 20, 12);
    // An opaque grey start makes both results visible: the point inside the rectangle must turn to
    // zero, and the one outside must keep its colour and its alpha.
    paint(gfx, 0xFF808080);
    const ui_rect rect = {2, 2, 10, 6};
    ASSERT_EQ(glass_methods().draw_background(&gfx, nullptr, nullptr, 212, 1, 0, &rect, nullptr), 0);
    EXPECT_EQ(rgb(gfx, 5, 5), 0u);
    EXPECT_EQ(pixel(gfx, 15, 10), 0xFF808080u);
    EXPECT_EQ(glass_methods().draw_background(&gfx, nullptr, nullptr, 0, 0, 0, &rect, nullptr), -1);
}

TEST_F(GlassDrawTest, TitleTextIsCompositedWithAGlowAndInactiveTitlesAtHalfOpacity)
{
    open(&gfx, 32, 40, 12);
    const ui_rect rect = {0, 0, 40, 12};
    paint(gfx, 0xFF000000);
    ASSERT_EQ(glass_methods().draw_text(&gfx, nullptr, nullptr, 201, 0, UI_FONT_NONE, u"Ab", 0, &rect), 0);
    // MaxTitle is drawn on the MaxTitleBar row: composited, with a glow of 15.
    EXPECT_EQ(last_text().part, 5);
    EXPECT_EQ(last_text().option_flags, 0x2000u | 0x800u);
    EXPECT_EQ(last_text().glow_size, 15);
    // Passing 0 as the text flags gives format 0x800, while the second call passes 0x1 and gets 0,
    // so that flag takes the bit away.
    EXPECT_EQ(last_text().format, 0x800u);
    EXPECT_EQ(rgb(gfx, 2, 2), 0xFFFFFFu);
    EXPECT_EQ(rgb(gfx, 30, 2), 0u);

    paint(gfx, 0xFF000000);
    ASSERT_EQ(glass_methods().draw_text(&gfx, nullptr, nullptr, 229, 0, UI_FONT_NONE, u"Ab", 0x1, &rect), 0);
    EXPECT_EQ(last_text().format, 0u);
    const uint32_t blended = rgb(gfx, 2, 2);
    // White over black at half opacity gives about 255 / 2, or 127.5. The range from 126 to 129
    // leaves room for rounding in the blend.
    EXPECT_GE(blended & 0xFF, 126u);
    EXPECT_LE(blended & 0xFF, 129u);

    // Caption buttons and frames have no text; other parts are not the layer's.
    EXPECT_EQ(glass_methods().draw_text(&gfx, nullptr, nullptr, 205, 0, UI_FONT_NONE, u"x", 0, &rect), 0);
    EXPECT_EQ(glass_methods().draw_text(&gfx, nullptr, nullptr, 0, 0, UI_FONT_NONE, u"x", 0, &rect), -1);
}

} // namespace
