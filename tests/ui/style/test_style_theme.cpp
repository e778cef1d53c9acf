// The Standard scheme against the visual-styles test library: its queries
// (fixed and library margins, sizes, colours, transitions, hit tests and
// regions, text measuring) and its drawing on memory contexts (library
// states, mirrored and transposed tabs, progress fills, split buttons, text
// alpha on 32-bit targets).
#include <cstring>
#include <string_view>
#include <vector>

#include "tests/ui/style/theme_fixture.h"
#include "platform/display/plat_screen.h"
#include "platform/plat_env.h"
#include "ui/graphics/gfx_text.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"
#include "ui/style/style_startup.h"

namespace {

using StandardTest = ThemeTest;

TEST(ThemeLibrariesTest, StandardAndGlassTestsPassAgainstTheTestLibraries)
{
    theme_run_child_suites();
}

const ui_style_methods& standard_methods()
{
    return ui_style_theme_methods;
}

ui_style_margins content_margins_of(int32_t part)
{
    ui_style_margins m{-9, -9, -9, -9};
    EXPECT_EQ(standard_methods().content_margins(nullptr, nullptr, part, &m), 0) << "part " << part;
    return m;
}

bool same_margins(const ui_style_margins& a, const ui_style_margins& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(StandardTest, ContentMarginsAreFixedScaledOrTheLibrarysLaidOutByTheTransform)
{
    const struct {
        int32_t part;
        ui_style_margins expected;
    } cases[] = {
        {0, {8, 4, 8, 4}},
        {13, {8, 4, 8, 4}},
        {24, {3, 4, 4, 4}},
        {104, {6, 2, 6, 3}},
        // The library's content rectangle is 2, 3, 4, 5 inside.
        {59, {2, 3, 4, 5}},
        {56, {2, 3, 4, 5}},
        {63, {2, 3, 4, 5}},
        {161, {3, 3, 3, 3}},
        {165, {0, 0, 0, 1}},
        {166, {4, 5, 2, 3}},
        {167, {1, 1, 1, 1}},
        {177, {1, 1, 1, 1}},
        {92, {0, 0, 0, 0}},
        // Tab pages on newer systems: left and top halved, bottom one less.
        {101, {1, 1, 4, 4}},
    };
    for (const auto& c : cases) {
        const ui_style_margins m = content_margins_of(c.part);
        EXPECT_TRUE(same_margins(m, c.expected)) << "part " << c.part << ": " << m.left << " " << m.top << " " << m.right
                                         << " " << m.bottom;
    }
    ui_style_margins m{};
    EXPECT_EQ(standard_methods().content_margins(nullptr, nullptr, 68, &m), -1);
    EXPECT_EQ(standard_methods().content_margins(nullptr, nullptr, 31, &m), -1);

    // 150 % over a system at 100 %: the scheme's lengths by the ratio.
    ui_style_theme_ratio = 384;
    EXPECT_TRUE(same_margins(content_margins_of(0), {12, 6, 12, 6}));
    EXPECT_TRUE(same_margins(content_margins_of(59), {3, 4, 6, 7}));
}

TEST_F(StandardTest, SizingMarginsFollowTheTransformWithoutScaling)
{
    ui_style_theme_ratio = 384;
    const struct {
        int32_t part;
        ui_style_margins expected;
    } cases[] = {
        {0, {1, 3, 2, 4}},
        // A right tab's margins are the library's bottom, left, top, right.
        {118, {4, 1, 3, 2}},
        {10, {0, 3, 2, 4}},
    };
    for (const auto& c : cases) {
        ui_style_margins m{};
        ASSERT_EQ(standard_methods().sizing_margins(nullptr, nullptr, c.part, &m), 0);
        EXPECT_TRUE(same_margins(m, c.expected)) << "part " << c.part;
    }
    ui_style_margins m{};
    EXPECT_EQ(standard_methods().sizing_margins(nullptr, nullptr, 31, &m), -1);
}

TEST_F(StandardTest, SizesComeFromTheLibraryWithThePartsOwnRules)
{
    const struct {
        int32_t part;
        ui_size expected;
    } cases[] = {
        {0, {16, 16}},
        // A split arrow measures as the split tool arrow: at least 12, plus 2.
        {10, {18, 16}},
        {43, {16, 16}},
        {133, {16, 16}},
        // Left tabs are transposed; the split bottom hides its top edge.
        {111, {16, 16}},
        {14, {16, 13}},
        {46, {plat_get_system_metrics(PLAT_SM_CXVSCROLL), 16}},
        {141, {1, 0}},
        {240, {plat_get_system_metrics(PLAT_SM_CXICON), plat_get_system_metrics(PLAT_SM_CYICON)}},
    };
    for (const auto& c : cases) {
        ui_size size{};
        ASSERT_EQ(standard_methods().part_size(nullptr, nullptr, c.part, &size), 0) << "part " << c.part;
        EXPECT_EQ(size.width, c.expected.width) << "part " << c.part;
        EXPECT_EQ(size.height, c.expected.height) << "part " << c.part;
    }
    ui_size size{};
    EXPECT_EQ(standard_methods().part_size(nullptr, nullptr, 31, &size), -1);

    // Caption buttons measure as the close button with the title bar's
    // margins (1 on each side): the frame's button without composition,
    // 31 x 17 with it.
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_EQ(_ui_style_caption_button_size(5, &width, &height), 0);
    ASSERT_EQ(standard_methods().part_size(nullptr, nullptr, 202, &size), 0);
    EXPECT_EQ(size.width, width + 2);
    EXPECT_EQ(size.height, height + 2);
    plat_env_set("UI_STYLE_COMPOSITION", "1");
    ASSERT_EQ(_ui_style_composition_enabled(), 1);
    ASSERT_EQ(standard_methods().part_size(nullptr, nullptr, 205, &size), 0);
    plat_env_unset("UI_STYLE_COMPOSITION");
    EXPECT_EQ(size.width, 33);
    EXPECT_EQ(size.height, 19);

    // The base template's chunk bars: chunk and gap wide, the part's height.
    _ui_style_theme_map_fill(0);
    ASSERT_EQ(standard_methods().part_size(nullptr, nullptr, 141, &size), 0);
    EXPECT_EQ(size.width, 8);
    EXPECT_EQ(size.height, 8);
}

TEST_F(StandardTest, TextColoursAnswerOnlyWhereTheStateChangesTheColour)
{
    auto color = [](int32_t part, int32_t state) {
        int32_t out = -7;
        EXPECT_EQ(standard_methods().text_color(nullptr, nullptr, part, state, &out), 0) << part << "/" << state;
        return out;
    };
    auto value = [](int32_t class_number, int32_t part, int32_t state) {
        const uint32_t pixel = theme_fake_pixel(class_number, part, state);
        return static_cast<int32_t>(0x01000000u | (pixel & 0xFF) << 16 | (pixel & 0xFF00) | (pixel >> 16));
    };
    EXPECT_EQ(color(0, 0), value(THEME_FAKE_BUTTON, 1, 1));
    // Hot has the Normal colour in the library: no colour of its own.
    EXPECT_EQ(color(0, 1), -1);
    EXPECT_EQ(color(0, 4), value(THEME_FAKE_BUTTON, 1, 4));
    // A disabled tool button takes its colour from the toggle button's row.
    EXPECT_EQ(color(3, 4), value(THEME_FAKE_BUTTON, 1, 4));
    EXPECT_EQ(color(97, 4), value(THEME_FAKE_BUTTON, 1, 4));
    EXPECT_EQ(color(97, 2), value(THEME_FAKE_TAB, 5, 3));
    int32_t out = 0;
    EXPECT_EQ(standard_methods().text_color(nullptr, nullptr, 55, 0, &out), -1);
    EXPECT_EQ(standard_methods().text_color(nullptr, nullptr, 63, 0, &out), -1);
    EXPECT_EQ(standard_methods().background_color(nullptr, nullptr, 55, 6, &out), 0);
    EXPECT_EQ(out, UI_STYLE_NO_COLOR);
}

TEST_F(StandardTest, DefinitionsOffsetsAndTransitions)
{
    // The checked look: a toggle button in a checked state is a tool button.
    EXPECT_EQ(standard_methods().part_defined(nullptr, nullptr, 2, 6), 0);
    EXPECT_EQ(standard_methods().part_defined(nullptr, nullptr, 0, 3), -1);
    EXPECT_EQ(standard_methods().part_defined(nullptr, nullptr, 5, 1), 0);
    EXPECT_EQ(standard_methods().part_defined(nullptr, nullptr, 39, 0), -1);
    EXPECT_EQ(standard_methods().part_defined(nullptr, nullptr, 31, 0), -1);

    ui_point offset{-1, -1};
    EXPECT_EQ(standard_methods().content_offset(nullptr, nullptr, 3, 2, &offset), 0);
    EXPECT_EQ(offset.x, _ui_scale(1));
    EXPECT_EQ(standard_methods().content_offset(nullptr, nullptr, 0, 2, &offset), 0);
    EXPECT_EQ(offset.x, 0);
    EXPECT_EQ(standard_methods().content_offset(nullptr, nullptr, 0, 1, &offset), -1);

    int32_t out = -1;
    ASSERT_EQ(standard_methods().transition_duration(nullptr, nullptr, 0, 0, 0, 2, &out), 0);
    EXPECT_EQ(out, 103);
    // Checked to hot-checked of a toggle button moves as Normal to Hot.
    ASSERT_EQ(standard_methods().transition_duration(nullptr, nullptr, 2, 5, 2, 6, &out), 0);
    EXPECT_EQ(out, 102);
    // A check box's own change in Normal is a press of its glyph.
    ASSERT_EQ(standard_methods().transition_duration(nullptr, nullptr, 4, 0, 5, 0, &out), 0);
    EXPECT_EQ(out, 5 * 100 + 7);
    EXPECT_EQ(standard_methods().states_differ(nullptr, nullptr, 0, 0, 0, 2, &out), 0);
    EXPECT_EQ(out, 1);
    // Focused and Normal are the same library state.
    EXPECT_EQ(standard_methods().states_differ(nullptr, nullptr, 0, 0, 0, 3, &out), -1);
    EXPECT_EQ(standard_methods().states_differ(nullptr, nullptr, 0, 0, 97, 1, &out), -1);
}

TEST_F(StandardTest, TheWindowsRowBuildsTheStandardSchemeAndTheGlassLayerFromTheLibraries)
{
    const ui_style_platform_row& row = *_ui_style_platform_row();
    const intptr_t scale = krn_get_attr_default(UI_DEFAULT_DISPLAY_SCALE);
    const intptr_t system = krn_get_attr_default(UI_DEFAULT_SYSTEM_DPI_SCALING);
    ASSERT_EQ(_ui_set_attr_default(UI_DEFAULT_DISPLAY_SCALE, 384), 0);
    ASSERT_EQ(_ui_set_attr_default(UI_DEFAULT_SYSTEM_DPI_SCALING, 256), 0);

    // Without composition: the "Basic" name, and no Glass layer.
    plat_env_unset("UI_STYLE_COMPOSITION");
    _ui_style_theme_map_fill(0);
    ASSERT_EQ(ui_theme_part_map[137].tint, 0x010000FF);
    ui_style_layer record{};
    ASSERT_EQ(row.create_theme_scheme(&record), 0);
    EXPECT_STREQ(record.name, "Fake Basic (Blue)");
    EXPECT_EQ(record.methods.content_margins, ui_style_theme_methods.content_margins);
    EXPECT_EQ(record.methods.draw_text, ui_style_theme_methods.draw_text);
    EXPECT_EQ(record.builtin, 1);
    EXPECT_EQ(ui_style_theme_ratio, 384);
    // The newer template's row replaced the base one's (the tinted error
    // bar of the base template is the untinted progress part there).
    EXPECT_EQ(ui_theme_part_map[137].tint, -1);
    ui_style_layer glass{};
    EXPECT_EQ(row.create_glass_scheme(&glass), -1);

    plat_env_set("UI_STYLE_COMPOSITION", "1");
    ASSERT_EQ(row.create_theme_scheme(&record), 0);
    EXPECT_STREQ(record.name, "Fake Glass (Blue)");
    ASSERT_EQ(row.create_glass_scheme(&glass), 0);
    EXPECT_STREQ(glass.name, "Glass");
    EXPECT_EQ(glass.methods.draw_background, ui_style_glass_methods.draw_background);
    plat_env_unset("UI_STYLE_COMPOSITION");

    (void)_ui_set_attr_default(UI_DEFAULT_DISPLAY_SCALE, scale);
    (void)_ui_set_attr_default(UI_DEFAULT_SYSTEM_DPI_SCALING, system);
    ui_style_theme_ratio = 256;
}

TEST_F(StandardTest, PartsOfOneClassShareItsWindowAndHandleUntilTheWindowGoes)
{
    // The first two parts the map draws through one class of the library.
    int32_t first = -1;
    int32_t second = -1;
    for (int32_t a = 0; a < UI_STYLE_PART_COUNT && second < 0; ++a) {
        const char16_t* name = ui_theme_part_map[a].theme_class;
        if (name == nullptr || name[0] == u'\0')
            continue;
        for (int32_t b = a + 1; b < UI_STYLE_PART_COUNT; ++b) {
            const char16_t* other = ui_theme_part_map[b].theme_class;
            if (other != nullptr && std::u16string_view(other) == name) {
                first = a;
                second = b;
                break;
            }
        }
    }
    ASSERT_GE(second, 0);
    const intptr_t handle = _ui_style_open_theme(first);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(ui_theme_part_map[second].theme_handle, handle);
    EXPECT_EQ(_ui_style_open_theme(second), handle);
    const PlatHwnd window = ui_theme_part_map[first].class_window;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ui_theme_part_map[second].class_window, window);

    ASSERT_NE(plat_destroy_window(window), 0);
    EXPECT_EQ(ui_theme_part_map[first].theme_handle, UI_THEME_NOT_OPENED);
    EXPECT_EQ(ui_theme_part_map[second].theme_handle, UI_THEME_NOT_OPENED);
    EXPECT_EQ(ui_theme_part_map[second].class_window, nullptr);
    // Opened again on the next use.
    EXPECT_GT(_ui_style_open_theme(second), 0);
    EXPECT_EQ(ui_theme_part_map[first].theme_handle, ui_theme_part_map[second].theme_handle);
}

TEST_F(StandardTest, HitTestsAndRegionsAskTheLibrary)
{
    const ui_rect rect = {10, 10, 40, 20};
    int32_t hit = -1;
    const ui_point edge = {10, 20};
    const ui_point middle = {30, 20};
    ASSERT_EQ(standard_methods().hit_test(nullptr, nullptr, 0, 0, &rect, &edge, &hit), 0);
    EXPECT_EQ(hit, 1);
    ASSERT_EQ(standard_methods().hit_test(nullptr, nullptr, 0, 0, &rect, &middle, &hit), 0);
    EXPECT_EQ(hit, 0);
    EXPECT_EQ(standard_methods().hit_test(nullptr, nullptr, 31, 0, &rect, &middle, &hit), -1);

    // A button's region lacks its left column; a plain rectangle is no region.
    ui_gfx_region region = nullptr;
    ASSERT_EQ(standard_methods().shape_region(nullptr, nullptr, 0, 0, &rect, &region), 0);
    ui_rect box{};
    ASSERT_EQ(_ui_gfx_region_get_box(region, &box), 0);
    EXPECT_EQ(box.x, 11);
    EXPECT_EQ(box.width, 39);
    (void)_ui_gfx_region_delete(&region);
    EXPECT_EQ(standard_methods().shape_region(nullptr, nullptr, 97, 0, &rect, &region), -1);
}

TEST_F(StandardTest, GlyphImagesAreSizedFromTheirGlyphPart)
{
    const struct {
        int32_t part;
        ui_size expected;
    } cases[] = {
        // A check box is its glyph alone; a header button's sort arrow
        // grows to the library's extent over the arrow's size.
        {5, {16, 16}},
        {38, {18, 18}},
        // The sort arrows themselves take no room on newer systems.
        {39, {0, 0}},
        // An unset menu check has no glyph of its own: its set twin's.
        {32, {18, 18}},
        {236, {plat_get_system_metrics(PLAT_SM_CXICON), plat_get_system_metrics(PLAT_SM_CYICON)}},
    };
    for (const auto& c : cases) {
        ui_size size{};
        ASSERT_EQ(standard_methods().image_size(nullptr, nullptr, c.part, nullptr, 0, &size), 0) << c.part;
        EXPECT_EQ(size.width, c.expected.width) << c.part;
        EXPECT_EQ(size.height, c.expected.height) << c.part;
    }
    ui_size size{};
    EXPECT_EQ(standard_methods().image_size(nullptr, nullptr, 0, nullptr, 0, &size), -1);
    EXPECT_EQ(standard_methods().image_size(nullptr, nullptr, 5, "named", 0, &size), -1);

    int32_t image = 0;
    ASSERT_EQ(standard_methods().part_image(nullptr, nullptr, 5, 0, &image), 0);
    EXPECT_EQ(image, static_cast<int32_t>(DB_HANDLE_ERROR));
    EXPECT_EQ(standard_methods().part_image(nullptr, nullptr, 0, 0, &image), -1);
}

// ---- Drawing ----------------------------------------------------------------------------------

struct StandardDrawTest : ThemeTest {
    ui_gfx gfx{};

    void TearDown() override
    {
        if (child && gfx.native != nullptr)
            (void)_ui_gfx_close_memory(&gfx);
        ThemeTest::TearDown();
    }
    int draw(int32_t part, int32_t state, ui_rect rect)
    {
        return standard_methods().draw_background(&gfx, nullptr, nullptr, part, state, 0, &rect, nullptr);
    }
};

TEST_F(StandardDrawTest, PartsAreDrawnInTheirLibraryStates)
{
    open(&gfx, 24, 20, 20);
    const ui_rect rect = {0, 0, 20, 20};
    const struct {
        int32_t part;
        int32_t state;
        int32_t class_number;
        int32_t library_part;
        int32_t library_state;
    } cases[] = {
        // A toggle button in Selected is the toolbar's hot checked button.
        {2, 6, THEME_FAKE_TOOLBAR, 1, 6},
        {2, 7, THEME_FAKE_BUTTON, 1, 2},
        // Focused is drawn in the Normal state.
        {0, 3, THEME_FAKE_BUTTON, 1, 1},
        {222, 0, THEME_FAKE_WINDOW, 18, 5},
    };
    for (const auto& c : cases) {
        paint(gfx, 0xFFFFFFFF);
        ASSERT_EQ(draw(c.part, c.state, rect), 0);
        EXPECT_EQ(rgb(gfx, 10, 10), theme_fake_pixel(c.class_number, c.library_part, c.library_state))
            << "part " << c.part << " state " << c.state;
    }
    EXPECT_EQ(draw(31, 0, rect), -1);
}

TEST_F(StandardDrawTest, GlyphOnlyPartsDrawTheirGlyphAsTheirImage)
{
    open(&gfx, 24, 16, 16);
    paint(gfx, 0xFFFFFFFF);
    const ui_rect rect = {0, 0, 16, 16};
    // A check box has no background of its own; its image is the glyph.
    EXPECT_EQ(draw(5, 1, rect), -1);
    ASSERT_EQ(standard_methods().draw_image(&gfx, nullptr, nullptr, 5, 1, nullptr, 0, &rect), 0);
    EXPECT_EQ(rgb(gfx, 8, 8), theme_fake_pixel(THEME_FAKE_BUTTON, 3, 6));
    EXPECT_EQ(standard_methods().draw_image(&gfx, nullptr, nullptr, 5, 1, "named", 0, &rect), -1);
    EXPECT_EQ(standard_methods().draw_image(&gfx, nullptr, nullptr, 0, 0, nullptr, 0, &rect), -1);
}

TEST_F(StandardDrawTest, CompositePartsDrawTheirExtraPieces)
{
    // A sorted header button draws the sort arrow as its glyph, centred at the top.
    open(&gfx, 24, 200, 100);
    paint(gfx, 0xFFFFFFFF);
    ASSERT_EQ(draw(38, 0, {0, 0, 40, 20}), 0);
    EXPECT_EQ(rgb(gfx, 20, 5), theme_fake_pixel(THEME_FAKE_HEADER, 4, 1));
    EXPECT_EQ(rgb(gfx, 2, 18), theme_fake_pixel(THEME_FAKE_HEADER, 1, 4));

    // A frame: the caption band, then the left, right and bottom strips as
    // wide as its content margins; the interior is left alone.
    paint(gfx, 0xFFFFFFFF);
    ui_style_margins frame{};
    ASSERT_EQ(standard_methods().content_margins(nullptr, nullptr, 214, &frame), 0);
    ASSERT_GT(frame.left, 0);
    ASSERT_EQ(draw(231, 0, {0, 0, 200, 100}), 0);
    EXPECT_EQ(rgb(gfx, 100, 1), theme_fake_pixel(THEME_FAKE_WINDOW, 1, 2));
    EXPECT_EQ(rgb(gfx, 0, 60), theme_fake_pixel(THEME_FAKE_WINDOW, 7, 2));
    EXPECT_EQ(rgb(gfx, 199, 60), theme_fake_pixel(THEME_FAKE_WINDOW, 8, 2));
    EXPECT_EQ(rgb(gfx, 100, 99), theme_fake_pixel(THEME_FAKE_WINDOW, 9, 2));
    EXPECT_EQ(rgb(gfx, 100, 60), 0xFFFFFFu);
}

TEST_F(StandardDrawTest, TabsAreTheTopImageMirroredOrTransposed)
{
    open(&gfx, 32, 24, 16);
    const ui_rect rect = {0, 0, 24, 16};
    const uint32_t body = theme_fake_pixel(THEME_FAKE_TAB, 5, 1);
    // Where the top band lands: the probe points that show it and those that do not.
    const struct {
        int32_t part;
        ui_point band;
        ui_point plain;
    } cases[] = {
        {97, {12, 1}, {12, 14}},
        {104, {12, 14}, {12, 1}},
        {111, {1, 8}, {22, 8}},
        {118, {22, 8}, {1, 8}},
    };
    for (const auto& c : cases) {
        paint(gfx, 0xFF000000);
        ASSERT_EQ(draw(c.part, 0, rect), 0) << "part " << c.part;
        EXPECT_EQ(rgb(gfx, c.band.x, c.band.y), THEME_FAKE_MARKER) << "part " << c.part;
        EXPECT_EQ(rgb(gfx, c.plain.x, c.plain.y), body) << "part " << c.part;
    }
    // Transposed: the band is two columns wide and spans the height.
    paint(gfx, 0xFF000000);
    ASSERT_EQ(draw(111, 0, rect), 0);
    for (int32_t y = 0; y < 16; ++y) {
        EXPECT_EQ(rgb(gfx, 0, y), THEME_FAKE_MARKER) << y;
        EXPECT_EQ(rgb(gfx, 1, y), THEME_FAKE_MARKER) << y;
        EXPECT_EQ(rgb(gfx, 2, y), body) << y;
    }
}

TEST_F(StandardDrawTest, ProgressFillsAreStretchedWithoutTheirGreyEnd)
{
    _ui_style_theme_map_fill(0);
    open(&gfx, 24, 60, 8);
    const ui_rect rect = {0, 0, 60, 8};
    auto set_dark = theme_fake_entry<void(int)>("UXTHEME", "fake_styles_set_dark_bar");
    const uint32_t bar = theme_fake_pixel(THEME_FAKE_PROGRESS, 3, 0);
    paint(gfx, 0xFFFFFFFF);
    ASSERT_EQ(draw(136, 0, rect), 0);
    for (int32_t x = 0; x < 60; ++x)
        EXPECT_EQ(rgb(gfx, x, 4), bar) << x;

    // Grey throughout: the whole drawn bar is stretched.
    set_dark(1);
    paint(gfx, 0xFFFFFFFF);
    ASSERT_EQ(draw(136, 0, rect), 0);
    set_dark(0);
    for (int32_t x = 0; x < 60; x += 7)
        EXPECT_EQ(rgb(gfx, x, 4), THEME_FAKE_GREY) << x;

    // The Error bar takes the hue of red.
    paint(gfx, 0xFFFFFFFF);
    ASSERT_EQ(draw(137, 0, rect), 0);
    const uint32_t tinted = rgb(gfx, 30, 4);
    EXPECT_GT(tinted >> 16 & 0xFF, tinted & 0xFF);
    EXPECT_GT(tinted >> 16 & 0xFF, tinted >> 8 & 0xFF);
}

TEST_F(StandardDrawTest, ChunksAreDrawnWithTheirGaps)
{
    _ui_style_theme_map_fill(0);
    open(&gfx, 24, 20, 8);
    paint(gfx, 0xFFFFFFFF);
    const ui_rect rect = {0, 0, 20, 8};
    ASSERT_EQ(draw(141, 0, rect), 0);
    const uint32_t chunk = theme_fake_pixel(THEME_FAKE_PROGRESS, 3, 0);
    // Chunks of 6 with gaps of 2.
    for (int32_t x : {0, 5, 8, 13, 16, 19})
        EXPECT_NE(rgb(gfx, x, 4), 0xFFFFFFu) << x;
    for (int32_t x : {6, 7, 14, 15})
        EXPECT_EQ(rgb(gfx, x, 4), 0xFFFFFFu) << x;
    EXPECT_EQ(rgb(gfx, 0, 4), chunk);
}

// The separators a split part draws, seen by a base layer that is the
// Standard scheme but for the separator parts.
struct SeparatorCall {
    int32_t part;
    int32_t state;
    ui_rect rect;
};
std::vector<SeparatorCall> s_separators;

TEST_F(StandardDrawTest, SplitArrowHidesItsLeftBorderBehindASeparator)
{
    static ui_style_layer base{};
    static ui_style_layer glass{};
    base = {};
    base.methods = ui_style_theme_methods;
    base.methods.draw_background = [](ui_gfx* context, void* data, const int32_t* map, int32_t part, int32_t state,
                                      int32_t mode, const ui_rect* area, ui_gfx_region region) {
        if (part == 159 || part == 160 || part == 179) {
            s_separators.push_back({part, state, *area});
            return 0;
        }
        return ui_style_theme_methods.draw_background(context, data, map, part, state, mode, area, region);
    };
    base.methods.part_size = [](void*, const int32_t*, int32_t part, ui_size* out) {
        if (part != 159 && part != 160 && part != 179)
            return -1;
        *out = {2, 2};
        return 0;
    };
    glass = {};
    glass.methods = ui_style_glass_methods;
    glass.name = "Glass";
    ASSERT_EQ(_ui_style_registry_set_base(&base, &glass), 0);
    s_separators.clear();

    open(&gfx, 24, 20, 20);
    paint(gfx, 0xFFFFFFFF);
    const ui_rect rect = {0, 0, 20, 20};
    ASSERT_EQ(draw(10, 1, rect), 0);
    const uint32_t fill = theme_fake_pixel(THEME_FAKE_BUTTON, 1, 2);
    // The right border shows, the left one was pushed outside.
    EXPECT_EQ(rgb(gfx, 19, 2), THEME_FAKE_BORDER);
    EXPECT_EQ(rgb(gfx, 0, 2), fill);
    // A vertical separator in the same state down the left edge, between
    // the top and bottom content margins (4 and 4).
    ASSERT_EQ(s_separators.size(), 1u);
    EXPECT_EQ(s_separators[0].part, 160);
    EXPECT_EQ(s_separators[0].state, 1);
    EXPECT_EQ(s_separators[0].rect.x, 0);
    EXPECT_EQ(s_separators[0].rect.y, 4);
    EXPECT_EQ(s_separators[0].rect.width, 2);
    EXPECT_EQ(s_separators[0].rect.height, 12);

    // A split tool part's bottom half: the toolbar's separator across its
    // top, but not in the Normal state.
    s_separators.clear();
    ASSERT_EQ(draw(28, 0, rect), 0);
    EXPECT_TRUE(s_separators.empty());
    ASSERT_EQ(draw(28, 1, rect), 0);
    ASSERT_EQ(s_separators.size(), 1u);
    EXPECT_EQ(s_separators[0].part, 179);
    EXPECT_EQ(s_separators[0].rect.x, 4);
    EXPECT_EQ(s_separators[0].rect.width, 12);
    EXPECT_EQ(s_separators[0].rect.height, 2);
}

TEST_F(StandardDrawTest, ProgressBarsDrawNoText)
{
    open(&gfx, 24, 20, 20);
    paint(gfx, 0xFFFFFFFF);
    const ui_rect rect = {0, 0, 20, 20};
    EXPECT_EQ(standard_methods().draw_text(&gfx, nullptr, nullptr, 136, 0, UI_FONT_NONE, u"50%", 0, &rect), 0);
    for (int32_t y = 0; y < 20; y += 3)
        for (int32_t x = 0; x < 20; x += 3)
            EXPECT_EQ(rgb(gfx, x, y), 0xFFFFFFu);
    EXPECT_EQ(standard_methods().draw_text(&gfx, nullptr, nullptr, 90, 0, UI_FONT_NONE, u"x", 0, &rect), -1);
}

// ---- Text ------------------------------------------------------------------------------------

struct StandardTextTest : StandardDrawTest {
    ui_font font = UI_FONT_NONE;
    PlatLogFontW logical{};

    void SetUp() override
    {
        StandardDrawTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!have_display())
            GTEST_SKIP() << "fonts need the X server";
        graphics_reset_fonts(root);
        ASSERT_EQ(_ui_font_init(), 0);
        font = _ui_font_lookup("DejaVu Sans", UI_FONT_VALID, 10);
        ASSERT_NE(font, UI_FONT_NONE);
        ASSERT_NE(plat_get_object_w(static_cast<PlatHgdiobj>(_ui_font_get_native(font)), sizeof logical, &logical), 0);
        set_library_font(logical);
    }
    void TearDown() override
    {
        if (child && have_display())
            (void)_ui_font_close();
        StandardDrawTest::TearDown();
    }
    static void set_library_font(const PlatLogFontW& font)
    {
        theme_fake_entry<void(const PlatLogFontW*)>("UXTHEME", "fake_styles_set_font")(&font);
    }
};

TEST_F(StandardTextTest, ATextInTheThemesFontIsMeasuredByTheLibraryAndAnyOtherLeftToTheCaller)
{
    ui_size size{};
    ASSERT_EQ(standard_methods().measure_text(nullptr, nullptr, 0, font, u"&Hello", 6, UI_TEXT_MNEMONIC, &size), 0);
    EXPECT_EQ(size.width, 7 * 5);
    EXPECT_EQ(size.height, 13);
    ASSERT_EQ(standard_methods().measure_text(nullptr, nullptr, 0, font, u"", 0, 0, &size), 0);
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(size.height, 13);

    PlatLogFontW bolder = logical;
    bolder.lfWeight = 700;
    set_library_font(bolder);
    EXPECT_EQ(standard_methods().measure_text(nullptr, nullptr, 0, font, u"Hello", 5, 0, &size), -1);
    open(&gfx, 24, 40, 20);
    const ui_rect rect = {0, 0, 40, 20};
    EXPECT_EQ(standard_methods().draw_text(&gfx, nullptr, nullptr, 0, 0, font, u"Hello", 0, &rect), -1);
    // The style manager then measures in the component's own font.
    ui_size own{};
    ASSERT_EQ(_ui_style_measure_text(0, 0, font, u"Hello", 5, 0, &size), 0);
    ASSERT_EQ(_ui_text_measure(u"Hello", 5, 0, font, &own), 0);
    EXPECT_EQ(size.width, own.width);
}

TEST_F(StandardTextTest, TextOverATransparentTargetTakesItsCoverageAsAlpha)
{
    open(&gfx, 32, 60, 20);
    paint(gfx, 0x00000000);
    (void)plat_set_text_color(static_cast<PlatHdc>(gfx.native), 0x000000FF);
    const ui_rect rect = {0, 0, 60, 20};
    ASSERT_EQ(standard_methods().draw_text(&gfx, nullptr, nullptr, 0, 0, font, u"MW", 0, &rect), 0);
    EXPECT_EQ(last_text().format, 0x800u);
    int32_t covered = 0;
    for (int32_t y = 0; y < 20; ++y) {
        for (int32_t x = 0; x < 60; ++x) {
            const uint32_t p = pixel(gfx, x, y);
            const uint32_t a = p >> 24;
            if (a == 0) {
                EXPECT_EQ(p, 0u) << x << "," << y;
                continue;
            }
            ++covered;
            // Red ink at its coverage: never more red than alpha, no other channel.
            EXPECT_LE(p >> 16 & 0xFF, a) << x << "," << y;
            EXPECT_EQ(p & 0xFFFF, 0u) << x << "," << y;
        }
    }
    EXPECT_GT(covered, 20);
    EXPECT_EQ(alpha(gfx, 59, 19), 0);

    // Over an opaque target the text is simply drawn.
    paint(gfx, 0xFFFFFFFF);
    ASSERT_EQ(standard_methods().draw_text(&gfx, nullptr, nullptr, 0, 0, font, u"MW", 0, &rect), 0);
    bool inked = false;
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 60; ++x) {
            EXPECT_EQ(alpha(gfx, x, y), 255);
            inked = inked || rgb(gfx, x, y) == 0xFF0000u;
        }
    EXPECT_TRUE(inked);
}

} // namespace
