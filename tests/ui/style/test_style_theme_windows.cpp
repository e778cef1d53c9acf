// The pieces under the visual-styles drawing, headless: the checked-part
// mapping, the pixel operations on a memory context, the caption metrics of
// the layer's own frame and the composition test without a composition
// library.
#include "ui/style/style_theme_windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "coretools/services/ct_color.h"
#include "platform/display/plat_gdi.h"
#include "platform/display/plat_window.h"
#include "platform/plat_env.h"
#include "tests/support/saved_env.h"
#include "ui/kernel/ui_init.h"
#include "ui/platform/plat_app.h"
#include "ui/platform/plat_theme.h"
#include "ui/style/style_theme.h"

namespace {

// Memory contexts select the stock fonts: the project's fonts only.
struct ThemeWindowsTest : ::testing::Test {
    // gtest runs this before the test body, so the variable is in place before the body creates
    // its first memory context.
    void SetUp() override { plat_env_set("FONTCONFIG_FILE", ZV_TEST_FONTS_CONF); }
};

TEST_F(ThemeWindowsTest, CheckedTogglesAndSplitButtonsBecomeToolButtons)
{
    struct Case {
        int32_t part;
        int32_t state;
        int32_t want;
    };
    // States 5, 6 and 8 switch the part, while 0, 4 and 7 leave it alone. Part 2 becomes 3, and
    // parts 9, 12 and 15 move up by 14, so 9 in state 5 gives 23. Parts 3, 8 and 16 keep their
    // number even in state 6; 8 and 16 lie just outside the moved ones.
    const Case cases[] = {
        {2, 7, 2},   {2, 6, 3},   {2, 5, 3},   {2, 8, 3},  {2, 4, 2}, {9, 5, 23},
        {15, 8, 29}, {12, 6, 26}, {16, 6, 16}, {8, 6, 8},  {9, 0, 9}, {3, 6, 3},
    };
    for (const Case& c : cases) {
        // The mapping writes its answer through the pointer, so it works on a copy and c.part
        // stays intact for the failure message.
        int32_t part = c.part;
        _ui_style_map_checked_part(&part, c.state);
        EXPECT_EQ(part, c.want) << c.part << " in state " << c.state;
    }
    // A null part must be tolerated. There is no result to compare; the call only has to return.
    _ui_style_map_checked_part(nullptr, 6);
}

TEST_F(ThemeWindowsTest, WithoutAnActiveThemeNothingIsOpenedAndNoWindowMade)
{
    // With an active theme the answers below would not hold, so the test stops here instead of
    // reporting misleading failures.
    ASSERT_EQ(_uint_IsThemeActive(), 0);
    _ui_style_theme_map_fill(1);
    for (const int32_t part : {0, 30, 200}) {
        EXPECT_EQ(_ui_style_open_theme(part), UI_THEME_NOT_OPENED) << part;
        EXPECT_EQ(ui_theme_part_map[part].class_window, nullptr) << part;
        EXPECT_EQ(ui_theme_part_map[part].theme_handle, UI_THEME_NOT_OPENED) << part;
    }
    // An index below the map gets a different answer from a valid part whose theme was not opened,
    // so callers have to tell the two values apart.
    EXPECT_EQ(_ui_style_open_theme(-1), UI_THEME_NONE);
}

// A 32-bit memory context of 4 x 2 pixels holding the colours given.
struct PixelContext {
    // The context and the bitmap are owned here and released by the destructor, so pass this
    // struct by reference: a copy would release them a second time.
    PlatHdc dc = nullptr;
    PlatHbitmap bitmap = nullptr;
    PlatHgdiobj held = nullptr;

    explicit PixelContext(const std::vector<PlatColorRef>& colours)
    {
        dc = plat_create_compatible_dc(nullptr);
        PlatBitmapInfo info{};
        // The negative height makes the bitmap top-down, with row 0 first in memory.
        info.bmiHeader = {sizeof(PlatBitmapInfoHeader), 4, -2, 1, 32, PLAT_BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        bitmap = plat_create_dib_section(dc, &info, PLAT_DIB_RGB_COLORS, &bits, nullptr, 0);
        held = plat_select_object(dc, bitmap);
        // Colours fill the rows from left to right, so index 5 lands at x 1, y 1. Pixels beyond
        // the end of the list are not written and stay black, which the saturation test counts on.
        for (size_t i = 0; i < colours.size(); ++i)
            (void)plat_set_pixel_v(dc, static_cast<int32_t>(i % 4), static_cast<int32_t>(i / 4), colours[i]);
    }
    // The original bitmap goes back into the context first, because GDI does not delete a bitmap
    // that is still selected.
    ~PixelContext()
    {
        (void)plat_select_object(dc, held);
        (void)plat_delete_object(bitmap);
        (void)plat_delete_dc(dc);
    }
};

ct_hsl hsl_of_pixel(PlatColorRef c)
{
    // Red is in the low byte and blue in the third: 200, 40, 40 is 0x2828C8, and its red becomes
    // 200 / 255, about 0.784.
    return rgb_to_hsl(ct_rgb{(c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0});
}

TEST_F(ThemeWindowsTest, TintingKeepsLightnessAndSaturationAndTakesTheHue)
{
    const std::vector<PlatColorRef> colours = {plat_rgb(200, 40, 40),  plat_rgb(30, 60, 200), plat_rgb(250, 240, 10),
                                               plat_rgb(90, 90, 90),   plat_rgb(10, 120, 60), plat_rgb(255, 255, 255),
                                               plat_rgb(120, 20, 160), plat_rgb(0, 0, 0)};
    PixelContext context(colours);
    const PlatRect all{0, 0, 4, 2};
    // Green as an RGB colour value: its top byte is not looked at.
    _ui_style_tint_pixels(context.dc, &all, 0x0100C000);
    for (size_t i = 0; i < colours.size(); ++i) {
        const ct_hsl before = hsl_of_pixel(colours[i]);
        const ct_hsl after = hsl_of_pixel(plat_get_pixel(context.dc, static_cast<int32_t>(i % 4),
                                                         static_cast<int32_t>(i / 4)));
        // The tolerance is one and a half channel steps, since the tinted channels are rounded
        // back to whole bytes.
        EXPECT_NEAR(after.lightness, before.lightness, 1.5 / 255) << i;
        EXPECT_NEAR(after.saturation, before.saturation, 0.02) << i;
        // The grey, the white and the black have no saturation, hence no hue worth comparing.
        if (before.saturation > 0.05) {
            // The tint's low three bytes are 0x00C000, that is red 0, green 192, blue 0: pure
            // green, at 120 degrees.
            EXPECT_NEAR(after.hue, 120.0, 2.0) << i;
        }
    }
    // A rectangle of nothing changes nothing.
    const PlatRect none{2, 1, 2, 2};
    PixelContext untouched({plat_rgb(200, 40, 40)});
    _ui_style_tint_pixels(untouched.dc, &none, 0x010000FF);
    EXPECT_EQ(plat_get_pixel(untouched.dc, 0, 0), plat_rgb(200, 40, 40));
}

TEST_F(ThemeWindowsTest, AverageSaturation)
{
    PixelContext grey({plat_rgb(10, 10, 10), plat_rgb(128, 128, 128), plat_rgb(200, 200, 200), plat_rgb(0, 0, 0),
                       plat_rgb(255, 255, 255), plat_rgb(60, 60, 60), plat_rgb(61, 61, 61), plat_rgb(1, 1, 1)});
    const PlatRect all{0, 0, 4, 2};
    // Equal channels give a saturation of exactly zero, so no tolerance is needed.
    EXPECT_EQ(_ui_style_average_saturation(grey.dc, &all), 0.0);
    // Half the pixels fully saturated, half grey: one half.
    PixelContext half({plat_rgb(255, 0, 0), plat_rgb(0, 255, 0), plat_rgb(0, 0, 255), plat_rgb(255, 0, 255)});
    // Four pixels of saturation 1 and four unwritten black ones of saturation 0 average to 4 / 8.
    EXPECT_NEAR(_ui_style_average_saturation(half.dc, &all), 0.5, 1e-9);
    // Left equals right, so there are no pixels to divide by; the answer must be zero and not a
    // NaN.
    const PlatRect empty{1, 1, 1, 2};
    EXPECT_EQ(_ui_style_average_saturation(half.dc, &empty), 0.0);
}

struct CaptionMetricsTest : ::testing::Test {
    // The display that SetUp takes away, given back after the test.
    SavedEnv display_env{"DISPLAY"};
    void SetUp() override
    {
        // DISPLAY has to be gone and the display kind chosen before the application window is
        // created.
        plat_env_unset("DISPLAY");
        plat_env_set("FONTCONFIG_FILE", ZV_TEST_FONTS_CONF);
        _ui_set_display_kind(UI_DISPLAY_WINDOWS);
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_EQ(_uint_create_app_window(), 0);
    }
    void TearDown() override
    {
        (void)_ui_style_caption_button_size(-1, nullptr, nullptr);
        // The measuring windows and cached sizes were dropped just above, while the application
        // window still existed, so nothing measured in one test reaches the next.
        _uint_app_window_close();
        _ui_set_display_kind(UI_DISPLAY_NONE);
    }
    // The measuring windows: hidden top-levels of the class "Caption".
    static std::vector<PlatHwnd> caption_windows()
    {
        // The callback has to be a plain function pointer and can capture nothing, so the vector's
        // address travels in the data argument.
        std::vector<PlatHwnd> found;
        (void)plat_enum_windows(
            [](PlatHwnd hwnd, PlatLparam data) -> int32_t {
                char16_t name[16] = {};
                (void)plat_get_class_name_w(hwnd, name, 16);
                if (std::u16string(name) == u"Caption")
                    reinterpret_cast<std::vector<PlatHwnd>*>(data)->push_back(hwnd);
                // Nonzero continues the enumeration; zero would end it at the first window.
                return 1;
            },
            reinterpret_cast<PlatLparam>(&found));
        return found;
    }
};

TEST_F(CaptionMetricsTest, TheCloseButtonHasTheSizeOfTheFramesOwn)
{
    // What the layer's own frame gives a captioned window of the same styles.
    PlatWndClassW wc{};
    // The default procedure handles every message, so the model's frame is purely the layer's own.
    wc.wnd_proc = plat_def_window_proc_w;
    wc.class_name = u"CaptionModel";
    ASSERT_NE(plat_register_class_w(&wc), 0);
    PlatHwnd model = plat_create_window_ex_w(0, u"CaptionModel", nullptr, PLAT_WS_OVERLAPPEDWINDOW, 0, 0, 400, 100,
                                             nullptr, 0, nullptr, nullptr);
    PlatTitleBarInfoEx info{};
    // The size must be filled in before the message is sent, as the receiver checks it to
    // recognise the structure.
    info.size = sizeof info;
    ASSERT_EQ(plat_def_window_proc_w(model, PLAT_WM_GETTITLEBARINFOEX, 0, reinterpret_cast<PlatLparam>(&info)), 1);
    (void)plat_destroy_window(model);

    int32_t width = 0, height = 0;
    EXPECT_EQ(_ui_style_caption_button_size(5, &width, &height), 0);
    // The index passed to the size call is also the index into element, so 5 is compared with
    // element 5.
    EXPECT_EQ(width, info.element[5].right - info.element[5].left);
    EXPECT_EQ(height, info.element[5].bottom - info.element[5].top);
    EXPECT_GT(width, 0);
    int32_t title_height = 0;
    (void)_ui_style_caption_button_size(0, nullptr, &title_height);
    // Index 0 stands for the whole title bar, and either output pointer may be null.
    EXPECT_EQ(title_height, info.title_bar.bottom - info.title_bar.top);
    // The help button comes from a second, context-help frame.
    int32_t help_width = 0;
    (void)_ui_style_caption_button_size(4, &help_width, nullptr);
    EXPECT_GT(help_width, 0);
    const std::vector<PlatHwnd> windows = caption_windows();
    // Indices 5 and 0 shared one window, and index 4 added the second.
    ASSERT_EQ(windows.size(), 2u);
    for (PlatHwnd window : windows) {
        EXPECT_EQ(plat_is_window_visible(window), 0);
        PlatRect place{};
        ASSERT_TRUE(plat_get_window_rect(window, &place));
        // The measuring windows sit up and left of the screen's origin as well as being hidden.
        EXPECT_EQ(place.left, -400);
        EXPECT_EQ(place.top, -100);
    }

    // A frame that answers an empty close button keeps the size measured.
    for (PlatHwnd window : windows)
        (void)plat_set_window_long_ptr_w(window, PLAT_GWL_STYLE, PLAT_WS_CAPTION);
    int32_t kept_width = 0;
    (void)_ui_style_caption_button_size(5, &kept_width, nullptr);
    EXPECT_EQ(kept_width, width);

    // Index -1 drops the windows and the sizes; the next question measures anew.
    EXPECT_EQ(_ui_style_caption_button_size(-1, nullptr, nullptr), 0);
    EXPECT_TRUE(caption_windows().empty());
    int32_t again = 0;
    (void)_ui_style_caption_button_size(5, &again, nullptr);
    // The restyled windows are gone, so equality shows that the fresh frame is measured with the
    // full set of styles again.
    EXPECT_EQ(again, width);
}

TEST_F(CaptionMetricsTest, ACompositionChangeDropsTheMeasuringWindows)
{
    int32_t width = 0;
    (void)_ui_style_caption_button_size(2, &width, nullptr);
    // Index 2 needs only the ordinary frame, so there is one window; the assertion also proves
    // that there is something to drop.
    ASSERT_EQ(caption_windows().size(), 1u);
    // The message goes to the application window, not to a measuring one: the drop does not depend
    // on which window receives it.
    EXPECT_EQ(_ui_style_caption_window_proc(uiplat::_uint_get_app_window(), 798, 0, 0), 0);
    EXPECT_TRUE(caption_windows().empty());
}

TEST_F(ThemeWindowsTest, CompositionNeedsTheSwitchAndTheWindowManager)
{
    // Neither the composition library nor its switch: off.
    plat_env_unset("UI_STYLE_COMPOSITION");
    // The switch was unset first so that a value inherited from the environment cannot influence
    // the answer.
    EXPECT_EQ(_ui_style_composition_enabled(), 0);
    // The switch alone does not make composition.
    plat_env_set("UI_STYLE_COMPOSITION", "1");
    EXPECT_EQ(_ui_style_composition_enabled(), 0);
}

} // namespace
