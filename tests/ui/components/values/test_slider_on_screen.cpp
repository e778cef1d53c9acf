// Sliders on the X server, in dialogs the started toolkit realises and
// shows, drawn in a style of the test's whose parts are plain colours: the
// pointer, the wheel and the keys moved through XTest.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/plat_gdi.h"
#include "tests/ui/components/on_screen_fixture.h"
#include "ui/components/values/internal/slider_internal.h"
#include "ui/database/db_key.h"
#include "ui/graphics/gfx_context.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_instances.h"
#include "ui/platform/plat_timer.h"
#include "ui/resources/res_mgr.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

#ifdef ON_SCREEN_HAVE_XTEST
#include <X11/keysym.h>

namespace {

// A bar 6 pixels high and thumbs 10 by 16 pixels.
const char* sls_style()
{
    static const bool loaded = [] {
        testing::internal::CaptureStderr();
        const int32_t index = _ui_style_load("sls_sliders", 0, 0,
                                             "[SliderHorzBar]\nSize = 6, 6\nBGColor = 0 0 128\n"
                                             "[SliderHorzButton]\nSize = 10, 16\nBGColor = 255 0 0\n"
                                             "[SliderVertBar]\nSize = 6, 6\nBGColor = 0 0 128\n"
                                             "[SliderVertButton]\nSize = 16, 10\nBGColor = 255 0 0\n");
        (void)testing::internal::GetCapturedStderr();
        return index > 0;
    }();
    return loaded ? "sls_sliders" : "";
}

std::vector<std::string>& sls_seen()
{
    static std::vector<std::string> seen;
    return seen;
}

db_handle sls_component(const char* name)
{
    return _ui_mgr_find_component(onscreen::running_dialog().c_str(), name);
}

int32_t sls_int(db_handle component, int32_t attribute)
{
    return _ui_attr_retrieve_int(component, attribute);
}

int sls_note(intptr_t action, intptr_t)
{
    const char* name = action == UI_ACTION_ARM ? "Arm" : action == UI_ACTION_DISARM ? "Disarm" : "Update";
    sls_seen().push_back(std::string(name) + " " + std::to_string(sls_int(sls_component("s"), slider::ATTR_INTEGER)));
    return 0;
}

void sls_watch()
{
    for (int32_t action : {UI_ACTION_ARM, UI_ACTION_UPDATE, UI_ACTION_DISARM})
        (void)ui_add_action(onscreen::running_dialog().c_str(), "s", action, sls_note, action, 0);
}

std::vector<std::string> sls_taken()
{
    std::vector<std::string> out;
    out.swap(sls_seen());
    return out;
}

struct SliderOnScreen : onscreen::PointerOnScreenTest {
    std::string printed;

    void SetUp() override
    {
        onscreen::PointerOnScreenTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_STRNE(sls_style(), "");
        sls_seen().clear();
    }
    // Runs a dialog whose layout holds the slider s with the resources
    // (in the test's style, 0 to 100 in 10 intervals); the steps run inside
    // its loop, the last of them ends it. The dialog's answer.
    int run(const std::string& name, const std::string& resources, std::vector<onscreen::step> steps)
    {
        const std::string layout = name + "L";
        const std::string text = "(Dialog " + name + " (Components (SubLayout " + layout +
                                 ")) (Resources (.Label \"Sliders\")\n  (.Layout (Grid (Rows 1) (Cols 1) " + layout +
                                 "))))\n(Layout " + layout + " (Components (Slider s)) (Resources (s.Style \"" +
                                 sls_style() + "\") (s.Length 30) (s.MinInteger 0) (s.MaxInteger 100) (s.Intervals 10) " +
                                 resources + " (.Layout (Grid (Rows 1) (Cols 1) s))))\n";
        steps.emplace_back(60, [] { (void)ui_exit_device(onscreen::running_dialog().c_str(), 1); });
        onscreen::move_to(x(), 1200, 1000);
        return onscreen::run_dialog(name.c_str(), name.c_str(), text,
                                    [steps = std::move(steps)]() mutable { onscreen::run_steps(std::move(steps)); },
                                    &printed);
    }
    // The screen point of the thumb's centre and of a place on the travel.
    static ui_point thumb_centre(db_handle s)
    {
        const ui_rect rect = onscreen::screen_rect("s");
        const slider::geometry g = slider::slider_geometry(s, {rect.width, rect.height});
        return {rect.x + g.thumb.x + g.thumb.width / 2, rect.y + g.thumb.y + g.thumb.height / 2};
    }
    static ui_point on_travel(db_handle s, int32_t tenths)
    {
        const ui_rect rect = onscreen::screen_rect("s");
        const slider::geometry g = slider::slider_geometry(s, {rect.width, rect.height});
        return {rect.x + g.travel.x + g.travel.width * tenths / 10, rect.y + rect.height / 2};
    }
};

} // namespace

// Without Tracking a drag moves the value and fires Update only at the
// release; a value set during the drag is accepted.
TEST_F(SliderOnScreen, WithoutTrackingADragFiresUpdateOnlyAtTheRelease)
{
    db_handle s = DB_HANDLE_ERROR;
    std::vector<std::string> during;
    int set_during = -2;
    const int answer = run(
        "SlsDrag", "(s.Integer 0)",
        {{0,
          [&] {
              s = sls_component("s");
              sls_watch();
              const ui_point thumb = thumb_centre(s);
              press(thumb.x, thumb.y);
          }},
         {0, [] { return !sls_seen().empty(); },
          [&] {
              const ui_point to = on_travel(s, 3);
              onscreen::move_to(x(), to.x, to.y);
          }},
         {0, [&] { return sls_int(s, slider::ATTR_INTEGER) == 30; },
          [&] {
              const ui_point to = on_travel(s, 6);
              onscreen::move_to(x(), to.x, to.y);
          }},
         {0, [&] { return sls_int(s, slider::ATTR_INTEGER) == 60; },
          [&] {
              during = sls_taken();
              set_during = ui_modify(onscreen::running_dialog().c_str(), "s", slider::ATTR_INTEGER, 60);
              release();
          }},
         {0, [] { return sls_seen().size() >= 2; }, [] {}}});
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(during, (std::vector<std::string>{"Arm 0"}));
    EXPECT_EQ(set_during, 0);
    EXPECT_EQ(sls_taken(), (std::vector<std::string>{"Update 60", "Disarm 60"}));
}

// With Tracking and no update delay, Update follows each change of a drag;
// a press on the track jumps there first and fires Update at once.
TEST_F(SliderOnScreen, WithTrackingUpdateFollowsEachChange)
{
    db_handle s = DB_HANDLE_ERROR;
    const int answer = run(
        "SlsTrack", "(s.Integer 0) (s.Tracking 1)",
        {{0,
          [&] {
              s = sls_component("s");
              sls_watch();
              const ui_point at = on_travel(s, 2);
              press(at.x, at.y);
          }},
         {0, [] { return sls_seen().size() >= 2; },
          [&] {
              const ui_point to = on_travel(s, 5);
              onscreen::move_to(x(), to.x, to.y);
          }},
         {0, [] { return sls_seen().size() >= 3; }, [&] { release(); }},
         {0, [] { return sls_seen().size() >= 4; }, [] {}}});
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(sls_taken(), (std::vector<std::string>{"Update 20", "Arm 20", "Update 50", "Disarm 50"}));
}

// With Tracking and an update delay, a change of a drag holds its Update
// back on a timer of that duration, whose expiry fires it.
TEST_F(SliderOnScreen, WithAnUpdateDelayTheTrackingUpdateWaitsForTheDelay)
{
    db_handle s = DB_HANDLE_ERROR;
    std::vector<std::string> before_expiry;
    int32_t duration = -1;
    const int answer = run(
        "SlsDelay", "(s.Integer 0) (s.Tracking 1) (s.UpdateDelay 400)",
        {{0,
          [&] {
              s = sls_component("s");
              sls_watch();
              const ui_point thumb = thumb_centre(s);
              press(thumb.x, thumb.y);
          }},
         {0, [] { return !sls_seen().empty(); },
          [&] {
              const ui_point to = on_travel(s, 4);
              onscreen::move_to(x(), to.x, to.y);
          }},
         {0, [&] { return _ui_attr_retrieve_ptr(s, slider::ATTR_UPDATE_TIMER) != nullptr; },
          [&] {
              before_expiry = sls_taken();
              auto* timer = static_cast<ui_timer*>(_ui_attr_retrieve_ptr(s, slider::ATTR_UPDATE_TIMER));
              if (timer == nullptr) {
                  ADD_FAILURE() << "no Update held back at " << sls_int(s, slider::ATTR_INTEGER) << " delay "
                                << sls_int(s, slider::ATTR_UPDATE_DELAY);
                  return;
              }
              duration = timer->duration;
              (void)_ui_timer_dispatch(timer);
          }},
         {0, [] { return !sls_seen().empty(); }, [&] { release(); }},
         {0, [] { return sls_seen().size() >= 2; }, [] {}}});
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(before_expiry, (std::vector<std::string>{"Arm 0"}));
    EXPECT_EQ(duration, 400);
    EXPECT_EQ(sls_taken(), (std::vector<std::string>{"Update 40", "Disarm 40"}));
}

// Holding Right steps by a line (10) per key event, arms once, refuses a
// value set before the key-up without a report of its own, and the key-up
// fires Update and Disarm.
TEST_F(SliderOnScreen, AHeldRightKeyStepsArmsOnceAndItsReleaseDisarms)
{
    db_handle s = DB_HANDLE_ERROR;
    std::vector<int32_t> values;
    int set_while_held = -2;
    const int answer = run(
        "SlsKeys", "(s.Integer 0) (s.LineIntervals 1)",
        {{0,
          [&] {
              s = sls_component("s");
              // A click on the thumb gives it the focus.
              const ui_point thumb = thumb_centre(s);
              onscreen::click(x(), thumb.x, thumb.y);
          }},
         {100,
          [&] {
              sls_watch();
              key(XK_Right, true);
          }},
         {0, [&] { return sls_int(s, slider::ATTR_INTEGER) == 10; },
          [&] {
              values.push_back(sls_int(s, slider::ATTR_INTEGER));
              key(XK_Right, true);
          }},
         {0, [&] { return sls_int(s, slider::ATTR_INTEGER) == 20; },
          [&] {
              values.push_back(sls_int(s, slider::ATTR_INTEGER));
              set_while_held = ui_modify(onscreen::running_dialog().c_str(), "s", slider::ATTR_INTEGER, 70);
              key(XK_Right, false);
          }},
         {0, [] { return sls_seen().size() >= 3; }, [] {}}});
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(values, (std::vector<int32_t>{10, 20}));
    EXPECT_EQ(set_while_held, -1);
    EXPECT_EQ(printed.find("slider_validate"), std::string::npos) << printed;
    EXPECT_EQ(sls_taken(), (std::vector<std::string>{"Arm 10", "Update 20", "Disarm 20"}));
}

// Wheel up over a horizontal slider lowers it, over a vertical one raises
// it, by a line of intervals.
TEST_F(SliderOnScreen, WheelUpLowersAHorizontalSliderAndRaisesAVerticalOne)
{
    struct Case {
        const char* name;
        const char* orientation;
        int32_t want;
    };
    const Case cases[] = {{"SlsWheelH", "0", 40}, {"SlsWheelV", "1", 60}};
    for (const Case& c : cases) {
        db_handle s = DB_HANDLE_ERROR;
        int32_t value = -1;
        const int answer = run(c.name, std::string("(s.Integer 50) (s.Orientation ") + c.orientation + ")",
                               {{0,
                                 [&] {
                                     s = sls_component("s");
                                     const ui_point thumb = thumb_centre(s);
                                     onscreen::move_to(x(), thumb.x, thumb.y);
                                 }},
                                {50, [&] { wheel(true); }},
                                {0, [&] { return sls_int(s, slider::ATTR_INTEGER) != 50; },
                                 [&] { value = sls_int(s, slider::ATTR_INTEGER); }}});
        ASSERT_EQ(answer, 1) << printed;
        EXPECT_EQ(value, c.want) << c.name;
    }
}
// Painting the track through its own off-screen page frees the page: twenty
// more paints keep less than one page's pixels.
TEST_F(SliderOnScreen, PaintingTheTrackKeepsNoPageBehind)
{
    int64_t after_one = 0;
    int64_t after_twenty_more = 0;
    int64_t page = 0;
    const auto in_use = [] {
        int64_t size = 0;
        (void)memmgr_statistics(nullptr, &size, nullptr, nullptr);
        return size;
    };
    const auto paint = [&] {
        ui_view* track = slider::track_view(sls_component("s"));
        ASSERT_NE(track, nullptr);
        // A memory context to paint into, as a window's paint gives one.
        PlatHdc screen = plat_create_compatible_dc(nullptr);
        PlatHbitmap pixels = plat_create_bitmap(1, 1, 1, 32, nullptr);
        PlatHgdiobj held = plat_select_object(screen, pixels);
        ui_gfx base{};
        ASSERT_EQ(_ui_gfx_open_native(nullptr, screen, &base), 0);
        base.depth = 32;
        ui_gfx gfx{};
        ASSERT_EQ(_ui_gfx_open_offscreen(&base, track->width, track->height, &gfx), 0);
        (void)slider::draw_track_view(track, &gfx);
        after_one = in_use();
        for (int i = 0; i < 20; ++i)
            (void)slider::draw_track_view(track, &gfx);
        after_twenty_more = in_use();
        page = int64_t{track->width} * track->height * 4;
        (void)_ui_gfx_close_memory(&gfx);
        (void)plat_select_object(screen, held);
        (void)plat_delete_object(pixels);
        (void)plat_delete_dc(screen);
    };
    const int answer = run("SlsPaint", "(s.Integer 50)", {{50, paint}});
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_GT(page, 0);
    EXPECT_LT(after_twenty_more - after_one, page);
}
#endif
