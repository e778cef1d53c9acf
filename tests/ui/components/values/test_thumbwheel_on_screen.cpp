// ThumbWheels on the X server, in dialogs the started toolkit realises and
// shows: a drag through XTest, the picture read back as pixels, and the
// natural size measured with a real font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/components/on_screen_fixture.h"
#include "ui/components/values/internal/thumbwheel_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/resources/res_mgr.h"

#ifdef ON_SCREEN_HAVE_XTEST

namespace {

std::vector<std::string>& tws_seen()
{
    static std::vector<std::string> seen;
    return seen;
}

db_handle tws_component(const char* name)
{
    return _ui_mgr_find_component(onscreen::running_dialog().c_str(), name);
}

int32_t tws_int(const char* name, int32_t attribute)
{
    return _ui_attr_retrieve_int(tws_component(name), attribute);
}

int tws_note(intptr_t action, intptr_t)
{
    const char* name = action == UI_ACTION_ARM ? "Arm" : action == UI_ACTION_DISARM ? "Disarm" : "Update";
    tws_seen().push_back(std::string(name) + " " + std::to_string(tws_int("w", thumbwheel::ATTR_INTEGER)));
    return 0;
}

// The screen colour (0xRRGGBB) of a colour index.
uint32_t tws_screen_colour(int32_t index)
{
    uint32_t rgb = 0;
    (void)_ui_color_get_rgb(index, &rgb);
    return (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}

struct ThumbWheelOnScreen : onscreen::PointerOnScreenTest {
    std::string printed;

    void SetUp() override
    {
        onscreen::PointerOnScreenTest::SetUp();
        if (IsSkipped())
            return;
        tws_seen().clear();
    }
    // Runs a dialog whose layout holds the wheel w with the resources; the
    // steps run inside its loop once the wheel is on screen, the last of
    // them ends it. The dialog's answer.
    int run(const std::string& name, const std::string& resources, std::vector<onscreen::step> steps)
    {
        const std::string layout = name + "L";
        const std::string text = "(Dialog " + name + " (Components (SubLayout " + layout +
                                 ")) (Resources (.Label \"Wheels\")\n  (.Layout (Grid (Rows 1) (Cols 1) " + layout +
                                 "))))\n(Layout " + layout + " (Components (ThumbWheel w)) (Resources (w.Length 20) " +
                                 resources + " (.Layout (Grid (Rows 1) (Cols 1) w))))\n";
        // The window system shows the drawing some ticks later.
        steps.insert(steps.begin(), onscreen::step(300, [] {}));
        steps.emplace_back(60, [] { (void)ui_exit_device(onscreen::running_dialog().c_str(), 1); });
        onscreen::move_to(x(), 1200, 1000);
        return onscreen::run_dialog(name.c_str(), name.c_str(), text,
                                    [steps = std::move(steps)]() mutable { onscreen::run_steps(std::move(steps)); },
                                    &printed);
    }
    std::vector<uint32_t> picture()
    {
        const ui_rect rect = onscreen::screen_rect("w");
        return reader.Pixels(rect.x, rect.y, rect.width, rect.height);
    }
};

} // namespace

// A drag along the wheel turns it by 150 degrees over the face's length
// (the width less 8): with 360 units a turn, one unit a degree.
TEST_F(ThumbWheelOnScreen, ADragTurnsTheWheelOverItsFace)
{
    ui_rect rect{};
    int32_t expected = 0;
    const int answer = run("TwsDrag", "(w.Integer 0)",
                           {{0,
                             [&] {
                                 for (int32_t action : {UI_ACTION_ARM, UI_ACTION_UPDATE, UI_ACTION_DISARM})
                                     (void)ui_add_action(onscreen::running_dialog().c_str(), "w", action, tws_note,
                                                         action, 0);
                                 rect = onscreen::screen_rect("w");
                                 expected = 30 * thumbwheel::FACE_DEGREES / (rect.width - 8);
                                 XTestFakeMotionEvent(x(), -1, rect.x + 20, rect.y + rect.height / 2, 0);
                                 XTestFakeButtonEvent(x(), 1, True, 0);
                                 XSync(x(), False);
                             }},
                            {0, [] { return !tws_seen().empty(); },
                             [&] { onscreen::move_to(x(), rect.x + 50, rect.y + rect.height / 2); }},
                            {0, [&] { return tws_int("w", thumbwheel::ATTR_INTEGER) == expected; },
                             [&] {
                                 XTestFakeButtonEvent(x(), 1, False, 0);
                                 XSync(x(), False);
                             }},
                            {0, [] { return tws_seen().size() >= 3; }, [] {}}});
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_GT(expected, 0);
    const std::vector<std::string> want = {"Arm 0", "Update " + std::to_string(expected),
                                           "Disarm " + std::to_string(expected)};
    EXPECT_EQ(tws_seen(), want);
}

// The ribs lie every 12 degrees: a turn of 12 gives the same picture pixel
// for pixel, a turn of 5 another. An insensitive wheel is drawn greyed in
// its two lighter pens only.
TEST_F(ThumbWheelOnScreen, ThePictureRepeatsEvery12DegreesAndAnInsensitiveWheelIsGreyed)
{
    std::vector<uint32_t> at0, at12, at17, greyed;
    const char* dialog = "TwsLook";
    const int answer = run(dialog, "(w.Integer 0)",
                           {{0, [&] {
                                 at0 = picture();
                                 (void)ui_modify(dialog, "w", thumbwheel::ATTR_INTEGER, 12);
                             }},
                            {150, [&] {
                                 at12 = picture();
                                 (void)ui_modify(dialog, "w", thumbwheel::ATTR_INTEGER, 17);
                             }},
                            {150, [&] {
                                 at17 = picture();
                                 (void)ui_modify(dialog, "w", thumbwheel::ATTR_SENSITIVE, 0);
                             }},
                            {150, [&] { greyed = picture(); }}});
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_FALSE(at0.empty());
    EXPECT_EQ(at0, at12);
    EXPECT_NE(at0, at17);
    const uint32_t darkest = tws_screen_colour(19);
    EXPECT_NE(std::count(at0.begin(), at0.end(), darkest), 0);
    EXPECT_EQ(std::count(greyed.begin(), greyed.end(), darkest), 0);
    EXPECT_NE(std::count(greyed.begin(), greyed.end(), tws_screen_colour(16)), 0);
    EXPECT_NE(std::count(greyed.begin(), greyed.end(), tws_screen_colour(18)), 0);
}

// With a real font: w x Length + 8 along, h + 8 across, swapped when
// vertical, and the bevel's 2 pixels on each side with Decorated.
TEST_F(ThumbWheelOnScreen, TheNaturalSizeFollowsTheFontTheOrientationAndTheBevel)
{
    ui_size horizontal{}, vertical{}, decorated{};
    int32_t w = 0, h = 0;
    const char* dialog = "TwsSize";
    const int answer = run(dialog, "", {{0, [&] {
                                            const db_handle wheel = tws_component("w");
                                            const ui_font font = _ui_attr_retrieve_int(wheel, thumbwheel::ATTR_FONT);
                                            w = _ui_font_get_char_width(font);
                                            h = _ui_font_get_height(font);
                                            (void)_ui_krn_get_size(wheel, &horizontal, nullptr);
                                            (void)_ui_attr_modify_int(wheel, thumbwheel::ATTR_ORIENTATION, 1);
                                            (void)_ui_krn_get_size(wheel, &vertical, nullptr);
                                            (void)_ui_attr_modify_int(wheel, thumbwheel::ATTR_ORIENTATION, 0);
                                            (void)ui_modify(dialog, "w", thumbwheel::ATTR_DECORATED, 1);
                                            (void)_ui_krn_get_size(wheel, &decorated, nullptr);
                                        }}});
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    EXPECT_EQ(horizontal.width, 20 * w + 8);
    EXPECT_EQ(horizontal.height, h + 8);
    EXPECT_EQ(vertical.width, h + 8);
    EXPECT_EQ(vertical.height, 20 * w + 8);
    EXPECT_EQ(decorated.width, horizontal.width + 4);
    EXPECT_EQ(decorated.height, horizontal.height + 4);
}

#endif
