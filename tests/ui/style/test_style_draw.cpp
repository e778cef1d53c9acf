// Style drawing on memory contexts of the Windows drawing row: backgrounds
// with their fallbacks and clips, the disabled and glowing looks of
// images, the style-definition drawing of backgrounds and glyphs, shapes
// of frames, and the built-in Default data.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/display/plat_window.h"
#include "tests/ui/graphics/drawing_fixture.h"
#include "tests/ui/style/style_fakes.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_settings.h"
#include "ui/style/internal/style_data.h"
#include "ui/style/style.h"
#include "ui/style/style_startup.h"

namespace {

// A native colour as the context's pixel value (0x00RRGGBB).
uint32_t pixel_of_native(int32_t native)
{
    // Red sits in the low byte of a native colour and in the third byte of a pixel, so the outer
    // bytes change places and green stays: 0x0000FF becomes 0xFF0000. The top byte is dropped.
    const auto n = static_cast<uint32_t>(native);
    return ((n & 0xFF) << 16) | (n & 0xFF00) | ((n >> 16) & 0xFF);
}

// Joins the drawing fixture's memory contexts with the fake image store: fills are checked by
// reading pixels back, image draws by the fakes' records.
struct StyleDrawTest : DrawingTest {
    void SetUp() override
    {
        DrawingTest::SetUp();
        style_fakes_install();
    }
    void TearDown() override
    {
        // Closing comes first, while the fake image store can still answer; the drawing fixture
        // goes last.
        _ui_style_close();
        style_fakes_remove();
        DrawingTest::TearDown();
    }

    // Starts the registry (Default as the fallback) and loads the text: its index.
    int32_t style_of(const char* text)
    {
        // Static, so that the addresses given to the registry stay valid after this function
        // returns. Each call initialises both layers again with new data.
        static ui_style_layer base{};
        static ui_style_layer glass{};
        EXPECT_EQ(_ui_style_layer_init(&base, style_data_create(), nullptr, "Base", 1), 0);
        EXPECT_EQ(_ui_style_layer_init(&glass, style_data_create(), nullptr, "Glass", 1), 0);
        EXPECT_EQ(_ui_style_registry_set_base(&base, &glass), 0);
        // What the load writes to stderr is caught and thrown away to keep the test output
        // readable.
        testing::internal::CaptureStderr();
        // Without a text the result is 0, the base layer's index. Base and Glass take 0 and 1, so
        // the first loaded style gets 2, which some tests assert.
        const int32_t index = text != nullptr ? _ui_style_load("drawn", 0, 0, text) : 0;
        testing::internal::GetCapturedStderr();
        return index;
    }

    // The draws of the fake image store under the name.
    static std::vector<StyleFakeDraw> draws_of(const std::string& name)
    {
        // Copies in the order of drawing, so back() is the latest draw.
        std::vector<StyleFakeDraw> found;
        for (const StyleFakeDraw& draw : style_fakes().draws)
            if (draw.name == name)
                found.push_back(draw);
        return found;
    }
};

TEST_F(StyleDrawTest, UnstyledBackgroundsFallBackToTheirColoursAndRespectTheClip)
{
    ui_gfx gfx{};
    open(&gfx, 24);
    paint(gfx, 0xFFFFFFFF);
    const ui_rect rect = {2, 2, 10, 10};
    const ui_rect away = {13, 13, 3, 3};
    // The rectangle covers 2 to 11 both ways and the clip starts at 13, so they do not meet: the
    // call succeeds and every pixel stays white.
    EXPECT_EQ(_ui_style_draw_background(&gfx, 0, 0, 0, &rect, &away, nullptr), 0);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            ASSERT_EQ(rgb(gfx, x, y), 0xFFFFFFu) << x << "," << y;

    // Part 5 has no fallback fill; success with an untouched pixel is the expected answer.
    EXPECT_EQ(_ui_style_draw_background(&gfx, 0, 5, 0, &rect, nullptr, nullptr), 0); // CheckButtonSet
    EXPECT_EQ(rgb(gfx, 5, 5), 0xFFFFFFu);

    EXPECT_EQ(_ui_style_draw_background(&gfx, 0, 0, 0, &rect, nullptr, nullptr), 0); // PushButton
    // The rectangle's first and last columns are 2 and 11, so these two pixels lie on its edge and
    // show colour 36. The pixel at 6, 6 is inside and shows colour 20, and 12, 12 is just outside.
    EXPECT_EQ(rgb(gfx, 2, 2), pixel_of_native(_ui_color_to_native(36)));
    EXPECT_EQ(rgb(gfx, 11, 7), pixel_of_native(_ui_color_to_native(36)));
    EXPECT_EQ(rgb(gfx, 6, 6), pixel_of_native(_ui_color_to_native(20)));
    EXPECT_EQ(rgb(gfx, 12, 12), 0xFFFFFFu);

    // A width of 0 is refused, and so is a missing context.
    const ui_rect empty = {0, 0, 0, 5};
    EXPECT_EQ(_ui_style_draw_background(&gfx, 0, 0, 0, &empty, nullptr, nullptr), -1);
    EXPECT_EQ(_ui_style_draw_background(nullptr, 0, 0, 0, &rect, nullptr, nullptr), -1);
    _ui_gfx_close_memory(&gfx);
}

TEST_F(StyleDrawTest, TheDisabledLookRecoloursIntoTheTextColoursLightnessRange)
{
    // Black, white and a transparent pixel of the 24-bit layout.
    const db_handle image = style_fakes().add("icon", 3, 1, 24, {0, 0, 0, 1, 255, 255, 255, 1, 0, 0, 0, 3});
    ui_image_draw_rec record{};
    // The handle is used and the name is not searched, as a set handle goes first in the fakes'
    // resolve.
    record.ref = {image, "icon"};
    record.x = 4;
    record.y = 5;
    // The draw is recorded under the working image's name instead of "icon", because the
    // recoloured pixels go into an image of the style manager's own.
    ASSERT_EQ(_ui_style_draw_disabled_image(&record, 0, static_cast<int32_t>(ui_color_rgb(128, 128, 128))), 0);
    const auto drawn = draws_of("UI Style Manager Disabled Image");
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].x, 4);
    EXPECT_NE(drawn[0].flags & UI_STYLE_DRAW_WORKING, 0);
    const std::vector<uint8_t>& p = drawn[0].pixels;
    ASSERT_EQ(p.size(), 12u);
    // For a text colour of 128 grey the lightness runs from 0.2 to 0.75, so black becomes about 51
    // and white about 191. The tolerance of 1.5 allows for rounding on the way.
    EXPECT_NEAR(p[0], 0.2 * 255, 1.5);   // black: lightness 0.2
    EXPECT_NEAR(p[4], 0.75 * 255, 1.5);  // white: lightness 0.75
    EXPECT_EQ(p[0], p[1]);
    // The fourth byte is now alpha: the two visible pixels get 205 and the transparent one 0.
    EXPECT_EQ(p[3], 205);
    EXPECT_EQ(p[7], 205);
    EXPECT_EQ(p[11], 0);
    // The working image is emptied after the draw.
    EXPECT_EQ(style_fakes().images[style_fakes().find("UI Style Manager Disabled Image")].width, 0);

    // A 32-bit image keeps its alpha at 205/256.
    const db_handle deep = style_fakes().add("deep", 1, 1, 32, {10, 20, 30, 200});
    // The handle must be replaced along with the name, otherwise the old image would be drawn
    // again.
    record.ref = {deep, "deep"};
    ASSERT_EQ(_ui_style_draw_disabled_image(&record, 0, static_cast<int32_t>(ui_color_rgb(128, 128, 128))), 0);
    // 200 * 205 / 256 is 160 in whole numbers.
    EXPECT_EQ(draws_of("UI Style Manager Disabled Image").back().pixels[3], 200 * 205 / 256);

    // A one-bit image takes the image store's own look.
    const db_handle mask = style_fakes().add("mask", 1, 1, 1, {1});
    record.ref = {mask, "mask"};
    ASSERT_EQ(_ui_style_draw_disabled_image(&record, 0, 23), 0);
    EXPECT_NE(draws_of("mask").back().flags & UI_STYLE_DRAW_STENCIL, 0);
}

TEST_F(StyleDrawTest, TheRecolouringSwitchOffGivesTheImageStoresOwnLook)
{
    // Set ahead of the draw and unset right after it, so that the other tests recolour again.
    setenv("UI_STYLE_RECOLOR_DISABLED", "False", 1);
    const db_handle image = style_fakes().add("icon", 1, 1, 24, {0, 0, 0, 1});
    ui_image_draw_rec record{};
    record.ref = {image, "icon"};
    ASSERT_EQ(_ui_style_draw_disabled_image(&record, 0, 23), 0);
    unsetenv("UI_STYLE_RECOLOR_DISABLED");
    // No working image is drawn; the icon itself is drawn once, with the stencil flag and nothing
    // else.
    EXPECT_TRUE(draws_of("UI Style Manager Disabled Image").empty());
    ASSERT_EQ(draws_of("icon").size(), 1u);
    EXPECT_EQ(draws_of("icon")[0].flags, UI_STYLE_DRAW_STENCIL);
}

TEST_F(StyleDrawTest, AGlowIsAOnePixelHaloInTheGlowColoursAlpha)
{
    const db_handle image = style_fakes().add("dot", 1, 1, 24, {9, 9, 9, 1});
    ui_image_draw_rec record{};
    record.ref = {image, "dot"};
    record.x = 10;
    record.y = 20;
    // The top byte of the colour is the halo's alpha: 0x60 is 96.
    ASSERT_EQ(_ui_style_draw_glow_image(&record, 0, static_cast<int32_t>(0x60FF0000u)), 0);
    const auto drawn = draws_of("UI Style Manager Glow Image");
    ASSERT_EQ(drawn.size(), 1u);
    // The halo adds one pixel on each side, so the 1 x 1 image at 10, 20 becomes 3 x 3 at 9, 19.
    EXPECT_EQ(drawn[0].x, 9);
    EXPECT_EQ(drawn[0].y, 19);
    ASSERT_EQ(drawn[0].width, 3);
    const std::vector<uint8_t>& p = drawn[0].pixels;
    // Row by row: the centre is the opaque silhouette, its four direct neighbours take the
    // colour's full 96, and the corners a weaker 56.
    const int alphas[9] = {56, 96, 56, 96, 255, 96, 56, 96, 56};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(p[i * 4 + 3], alphas[i]) << i;
    EXPECT_EQ(p[2], 0xFF); // the glow colour's blue
    // Pixel 4 is the centre of the 3 x 3 image.
    EXPECT_EQ(p[4 * 4], 9); // the silhouette keeps the image's colour
    // A colour index glows at 192 and 113.
    ASSERT_EQ(_ui_style_draw_glow_image(&record, 0, 9), 0);
    // Byte 7 is the alpha of pixel 1, an edge neighbour; byte 3 below is that of pixel 0, a
    // corner.
    EXPECT_EQ(draws_of("UI Style Manager Glow Image").back().pixels[1 * 4 + 3], 192);
    EXPECT_EQ(draws_of("UI Style Manager Glow Image").back().pixels[3], 113);
}

TEST_F(StyleDrawTest, AClearBackgroundDrawsOnlyTheGlyphPlacedByItsMargins)
{
    style_fakes().add("corner", 4, 4, 8, std::vector<uint8_t>(16, 9));
    // The margins run left, top, right, bottom. At BottomRight the last two count: the 4 x 4 glyph
    // must end at x 17 and y 8 of the 20 x 10 rectangle.
    const int32_t style = style_of("[PushButton]\nBGColor = Clear\nGlyph = corner\nGlyphPosition = BottomRight\n"
                                   "GlyphMargins = 1, 1, 3, 2\n");
    ASSERT_EQ(style, 2);
    ui_gfx gfx{};
    open(&gfx, 24, 20, 10);
    paint(gfx, 0xFFFFFFFF);
    const ui_rect rect = {0, 0, 20, 10};
    EXPECT_EQ(_ui_style_draw_background(&gfx, style, 0, 0, &rect, nullptr, nullptr), 0);
    // The clear background leaves the white paint as it was.
    EXPECT_EQ(rgb(gfx, 0, 0), 0xFFFFFFu);
    const auto glyph = draws_of("corner");
    ASSERT_EQ(glyph.size(), 1u);
    EXPECT_EQ(glyph[0].x + glyph[0].width, 20 - 3);
    EXPECT_EQ(glyph[0].y + glyph[0].height, 10 - 2);
    _ui_gfx_close_memory(&gfx);
}

TEST_F(StyleDrawTest, CheckedDisabledTakesTheCheckedBackgroundAndTheDisabledGlyph)
{
    std::vector<uint8_t> checked(36, 7);
    checked[14] = 8; // not one colour
    style_fakes().add("checked", 6, 6, 8, checked);
    style_fakes().add("grey", 2, 2, 24, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1});
    // Each state defines one half of the look, the background or the glyph, so both draws appear
    // only if the combined state asks each for its own part.
    const int32_t style = style_of("[PushButton(Checked)]\nBGImage = checked\nSizingMargins = 2, 2, 2, 2\n"
                                   "[PushButton(Disabled)]\nGlyph = grey\nFGColor = 128 128 128\n");
    ASSERT_EQ(style, 2);
    ui_gfx gfx{};
    open(&gfx, 24);
    const ui_rect rect = {0, 0, 16, 16};
    EXPECT_EQ(_ui_style_draw_background(&gfx, style, 0, UI_STYLE_CHECKED_DISABLED, &rect, nullptr, nullptr), 0);
    ASSERT_EQ(draws_of("checked").size(), 1u);
    // These are not image pixels but the margins the fake stores for a stretched draw; they match
    // SizingMargins.
    EXPECT_EQ(draws_of("checked")[0].pixels, (std::vector<uint8_t>{2, 2, 2, 2}));
    EXPECT_EQ(draws_of("grey").size(), 1u); // a glyph of colours is drawn as it is
    _ui_gfx_close_memory(&gfx);
}

TEST_F(StyleDrawTest, AScaledFrameStretchesWithItsContentMarginsLessOne)
{
    std::vector<uint8_t> frame(81, 20);
    frame[40] = 21; // not one colour
    style_fakes().add("frame", 9, 9, 8, frame);
    // The two margins differ on purpose, so the recorded draw tells which one was used.
    const int32_t style = style_of("[Frame]\nBGImage = frame\nSizingMargins = 2, 2, 2, 2\n"
                                   "ContentMargins = 4, 4, 4, 4\n");
    ui_gfx gfx{};
    open(&gfx, 24);
    const ui_rect rect = {0, 0, 16, 16};
    EXPECT_EQ(_ui_style_draw_background(&gfx, style, 214, 0, &rect, nullptr, nullptr), 0);
    // From here on the scale is 150. The first draw, at the fixture's scale, used the sizing
    // margins of 2; this one must use the content margins less one, 4 - 1 = 3.
    graphics_test_settings().scale_of_100 = 150;
    EXPECT_EQ(_ui_style_draw_background(&gfx, style, 214, 0, &rect, nullptr, nullptr), 0);
    const auto drawn = draws_of("frame");
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].pixels, (std::vector<uint8_t>{2, 2, 2, 2}));
    EXPECT_EQ(drawn[1].pixels, (std::vector<uint8_t>{3, 3, 3, 3}));
    _ui_gfx_close_memory(&gfx);
}

TEST_F(StyleDrawTest, AOneBitGlyphWithAShadowIsDrawnTwice)
{
    style_fakes().add("tick", 3, 3, 1, std::vector<uint8_t>(9, 1));
    const int32_t style = style_of("[PushButton]\nGlyph = tick\nFGColor = Red\nTextShadowColor = White\n");
    ui_gfx gfx{};
    open(&gfx, 24);
    const ui_rect rect = {0, 0, 9, 9};
    EXPECT_EQ(_ui_style_draw_image(&gfx, style, 0, 0, nullptr, 0, &rect), 0);
    const auto drawn = draws_of("tick");
    ASSERT_EQ(drawn.size(), 2u);
    // The shadow comes first, one pixel right and down, so that the glyph then covers it.
    EXPECT_EQ(drawn[0].x, drawn[1].x + 1);
    EXPECT_EQ(drawn[0].y, drawn[1].y + 1);
    // Centred in the rectangle: (9 - 3) / 2 = 3, which puts the shadow at 4.
    EXPECT_EQ(drawn[1].x, 3);
    for (const StyleFakeDraw& draw : drawn)
        EXPECT_NE(draw.flags & UI_STYLE_DRAW_STENCIL, 0);
    _ui_gfx_close_memory(&gfx);
}

TEST_F(StyleDrawTest, FramesWithTransparentCornersAreShapedByTheirBorderOnly)
{
    std::vector<uint8_t> rounded(81, 20);
    // A pixel's index is row * 9 + column, so 40 is row 4, column 4, the centre.
    for (const int at : {0, 8, 72, 80, 40})
        rounded[at] = UI_IMG_TRANSPARENT_INDEX; // four corners and a hole inside
    style_fakes().add("rounded", 9, 9, 8, rounded);
    std::vector<uint8_t> square(81, 20);
    // Transparent only at the centre, with all four corners solid.
    square[40] = UI_IMG_TRANSPARENT_INDEX;
    style_fakes().add("square", 9, 9, 8, square);
    const int32_t style = style_of("[Frame]\nBGImage = rounded\nContentMargins = 2, 2, 2, 2\n"
                                   "[InactiveFrame]\nBGImage = square\nContentMargins = 2, 2, 2, 2\n");
    const ui_style_layer* layer = _ui_style_layer(style);
    const ui_rect rect = {0, 0, 9, 9};
    ui_gfx_region region = nullptr;
    // Called straight through the layer's method table, so no window is needed to see the region.
    ASSERT_EQ(layer->methods.shape_region(layer->data, layer->map, 214, 0, &rect, &region), 0);
    ASSERT_NE(region, nullptr);
    ui_rect rects[8];
    // With a null array the call only counts, and the second call fills the array. Three
    // rectangles are the top row without its corners, rows 1 to 7 at full width, and the bottom
    // row; cutting out the hole would take more.
    ASSERT_EQ(_ui_gfx_region_get_rects(region, nullptr), 3);
    _ui_gfx_region_get_rects(region, rects);
    EXPECT_EQ(rects[0].x, 1);
    EXPECT_EQ(rects[0].width, 7);
    EXPECT_EQ(rects[1].y, 1);
    EXPECT_EQ(rects[1].width, 9);
    EXPECT_EQ(rects[1].height, 7);
    _ui_gfx_region_delete(&region);
    ASSERT_EQ(layer->methods.shape_region(layer->data, layer->map, 231, 0, &rect, &region), 0);
    // Null means that no shaping is needed: the square image's hole lies inside the border and
    // does not count.
    EXPECT_EQ(region, nullptr);

    // The region of an image's visible pixels; none when they fill it.
    ui_image_draw_rec whole{};
    // At depth 8 a pixel is one byte, so 2 x 2 takes exactly these four.
    const uint8_t full[4] = {1, 2, 3, 4};
    whole.width = 2;
    whole.height = 2;
    whole.depth = 8;
    whole.pixels = const_cast<uint8_t*>(full);
    ASSERT_EQ(_ui_style_image_region(&whole, &region), 0);
    EXPECT_EQ(region, nullptr);
}

// Windows of the drawing layer without a display: no compositor, so a
// shaped frame gets a window region.
TEST_F(StyleDrawTest, AFramedWindowIsCutAtItsTransparentCornersAndAPlainOneKeepsItsRectangle)
{
    const PlatHwnd window = shaped_window(u"StyleShapeClass", 9);
    ASSERT_NE(window, nullptr);
    std::vector<uint8_t> rounded(81, 20);
    for (const int at : {0, 8, 72, 80})
        rounded[at] = UI_IMG_TRANSPARENT_INDEX;
    style_fakes().add("rounded", 9, 9, 8, rounded);
    const int32_t style = style_of("[Frame]\nBGImage = rounded\nContentMargins = 2, 2, 2, 2\n");
    const ui_rect rect = {0, 0, 9, 9};
    ASSERT_EQ(_ui_style_shape_window(window, style, 214, 0, &rect), 0);
    // The region must exist before plat_get_window_rgn is called, since that copies the window's
    // region into it; an empty one will do.
    const PlatHrgn shape = plat_create_rect_rgn(0, 0, 0, 0);
    ASSERT_NE(plat_get_window_rgn(window, shape), 0);
    // Two opposite corners are cut, while the pixel right beside the first corner and the centre
    // stay in.
    EXPECT_FALSE(plat_pt_in_region(shape, 0, 0));
    EXPECT_FALSE(plat_pt_in_region(shape, 8, 8));
    EXPECT_TRUE(plat_pt_in_region(shape, 1, 0));
    EXPECT_TRUE(plat_pt_in_region(shape, 4, 4));
    // A part the style leaves alone gets the plain rectangle of a captioned window.
    ASSERT_EQ(_ui_style_shape_window(window, style, 231, 0, &rect), 0);
    ASSERT_NE(plat_get_window_rgn(window, shape), 0);
    EXPECT_TRUE(plat_pt_in_region(shape, 0, 0));
    EXPECT_TRUE(plat_pt_in_region(shape, 8, 8));
    (void)plat_delete_object(shape);
    (void)plat_destroy_window(window);
}

TEST_F(StyleDrawTest, TheDefaultStyleSizesFromTheMetricsAndDrawsItsUnderlineFromTheScheme)
{
    // The system reports a scroll bar width of 17 and menu metrics of its own.
    ui_plat_queries queries{};
    // Starts from the drawing fixture's own table, so only the system settings differ from the
    // other tests.
    drawing_fill_platform_table(&queries);
    queries.system_settings = [](int32_t) -> const ui_system_settings_table* {
        // Static, because the caller gets a pointer to it; the inner lambda fills it once, and
        // settings not named there stay zero.
        static const ui_system_settings_table row = [] {
            ui_system_settings_table settings{};
            settings.menu_metrics = [](int32_t* bar, int32_t* width, int32_t* height) {
                *bar = 20;
                *width = 15;
                *height = 16;
                return 0;
            };
            settings.scrollbar_width = [] { return int32_t{17}; };
            settings.display_config = [] { return int32_t{0}; };
            return settings;
        }();
        return &row;
    };
    // The width is read once: an earlier test's read must not answer for this row.
    _ui_settings_reset();
    _ui_plat_set_queries(&queries);
    // Checked before a style is started: if the row were not in use, every size below would
    // mislead.
    ASSERT_EQ(_ui_get_scrollbar_width(), 17);
    style_of(nullptr);
    ui_size size{};
    _ui_style_get_size(0, 45, &size); // ScrollBarUpButton
    // The scroll bar width of 17 gives both sides of the button and the height of the track. The
    // menu bar takes the bar height of 20, and the check button set the menu width of 15.
    EXPECT_EQ(size.width, 17);
    EXPECT_EQ(size.height, 17);
    _ui_style_get_size(0, 51, &size); // ScrollBarLeftTrack
    EXPECT_EQ(size.height, 17);
    _ui_style_get_size(0, 165, &size); // MenuBar
    EXPECT_EQ(size.height, 20);
    _ui_style_get_size(0, 33, &size); // MenuCheckButtonSet
    EXPECT_EQ(size.width, 15);

    // The reference stays valid while images are added, as map entries do not move. Had the name
    // not been found, the index would have created an empty image, which the width check catches.
    const StyleFakeImage& underline =
        style_fakes().images[style_fakes().find("UI Style Manager Default Image 2")];
    ASSERT_EQ(underline.width, 300);
    // The picture already exists at this point. Asking for the default data again must repaint it
    // from the changed colours, so the returned data is ignored and the picture is examined.
    ASSERT_EQ(_ui_color_set_alias(43, 9), 0);  // red
    ASSERT_EQ(_ui_color_set_alias(22, 12), 0); // blue
    (void)_ui_style_default_data();
    const std::vector<uint8_t>& p = underline.pixels;
    // The first row runs from red at its left end to blue at its right end, with red in byte 0,
    // blue in byte 2 and the pixel's kind in byte 3. The last pixel of the row is number 299.
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[3], UI_IMG_KIND_DIRECT);
    EXPECT_EQ(p[299 * 4], 0);
    EXPECT_EQ(p[299 * 4 + 2], 255);
    EXPECT_EQ(p[300 * 4], UI_IMG_TRANSPARENT_INDEX); // second row
    EXPECT_EQ(p[300 * 4 + 3], 0);
    EXPECT_NE(underline.flags & UI_IMG_STATIC, 0);
    // The Classic pictures the look rests on.
    (void)_ui_style_classic_data();
    // A raised 5 x 5 frame, row by row: 16 and 19 form the outer edge, 17 and 18 the inner one,
    // and 20 is the single centre pixel.
    EXPECT_EQ(style_fakes().images[style_fakes().find("UI Style Manager Image 0")].pixels,
              (std::vector<uint8_t>{16, 16, 16, 16, 19, 16, 17, 17, 18, 19, 16, 17, 20, 18, 19, 16, 18, 18, 18, 19,
                                    19, 19, 19, 19, 19}));
    EXPECT_EQ(style_fakes().images[style_fakes().find("UI Style Manager Image 1")].pixels[0], 19);
    // Forgets the width of 17 read here, so that it does not answer for a later test.
    _ui_settings_reset();
}

} // namespace
