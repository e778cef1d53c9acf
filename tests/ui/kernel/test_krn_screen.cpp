// The display scale, screen fractions, the screen and its virtual forms,
// monitors, the display configuration and component positions.
#include "tests/ui/kernel/settings_fixture.h"

namespace {

int32_t g_platform_scale = 256;

} // namespace

TEST_F(SettingsTest, TheScaleTableAndItsInverse)
{
    g_platform_scale = 384;
    row().dpi_scale = [](int32_t value) { return value * g_platform_scale / 256; };
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_scale_init(-3), -4); // -(1152 >> 8), truncated toward zero
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Using 150% display scaling"), std::string::npos);
    const struct {
        int32_t (*function)(int32_t);
        int32_t argument;
        int32_t want;
    } cases[] = {
        {_ui_scale, 10, 15},         {_ui_scale, 1, 1},          {_ui_scale, 0, 0},
        {_ui_scale, 256, 384},       {_ui_scale, 257, 385},      {_ui_scale, -1, -1},
        {_ui_scale, 1000, 1500},     {_ui_scale_init, 3, 4},     {_ui_scale_init, -1000, -1500},
        {_ui_scale_inverse, 15, 10}, {_ui_scale_inverse, 16, 11}, {_ui_scale_inverse, 0, 0},
        {_ui_scale_inverse, -15, -10}, {_ui_scale_inverse, -16, -11}, {_ui_scale_delta, 1, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.function(c.argument), c.want) << c.argument;
    EXPECT_EQ(_ui_get_attr_default(UI_DEFAULT_DISPLAY_SCALE), 384);
}

TEST_F(SettingsTest, TheScalingSwitchOnlyRaisesTheScale)
{
    row().dpi_scale = [](int32_t value) { return value * g_platform_scale / 256; };
    const struct {
        const char* value;
        int32_t platform;
        int32_t want;
    } cases[] = {
        {"150", 256, 384}, {"125", 256, 320}, {"100", 288, 288}, {"90", 288, 288},
        {"", 288, 288},    {"x", 256, 256},   {"200%", 384, 512},
    };
    for (const auto& c : cases) {
        _ui_settings_reset();
        set_switch("UI_DISPLAY_SCALING", c.value);
        g_platform_scale = c.platform;
        EXPECT_EQ(_ui_scale(256), c.want) << c.value;
    }
    // No dpi slot: the scale is 256.
    _ui_settings_reset();
    (void)plat_env_unset("UI_DISPLAY_SCALING");
    row().dpi_scale = nullptr;
    EXPECT_EQ(_ui_scale(100), 100);
}
