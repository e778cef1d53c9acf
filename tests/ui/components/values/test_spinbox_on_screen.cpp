// SpinBoxes on the X server, in dialogs the started toolkit realises and
// shows, drawn in a style of the test's whose arrow parts are plain colour
// boxes: arrows pressed and held, the Up key held and wheel notches sent
// through XTest, with the actions and values they bring in order.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/components/on_screen_fixture.h"
#include "ui/components/values/internal/spinbox_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/resources/res_mgr.h"
#include "ui/style/style.h"

#ifdef ON_SCREEN_HAVE_XTEST
#include <X11/keysym.h>

namespace {

// Arrows 16 by 10 pixels.
const char* sps_style()
{
    static const bool loaded = [] {
        testing::internal::CaptureStderr();
        const int32_t index = _ui_style_load("sps_spins", 0, 0,
                                             "[SpinBoxUpButton]\nSize = 16, 10\nBGColor = 255 0 0\n"
                                             "[SpinBoxDownButton]\nSize = 16, 10\nBGColor = 0 0 255\n");
        (void)testing::internal::GetCapturedStderr();
        return index > 0;
    }();
    return loaded ? "sps_spins" : "";
}

struct seen_action {
    int32_t action;
    int32_t value;
    uint32_t at;
};

std::vector<seen_action>& sps_seen()
{
    static std::vector<seen_action> seen;
    return seen;
}

db_handle sps_spin()
{
    return _ui_mgr_find_component(onscreen::running_dialog().c_str(), "s");
}

int32_t sps_value()
{
    return _ui_attr_retrieve_int(sps_spin(), comp::ATTR_INTEGER);
}

int sps_note(intptr_t action, intptr_t)
{
    sps_seen().push_back({static_cast<int32_t>(action), sps_value(), plat_get_tick_count()});
    return 0;
}

void sps_watch()
{
    for (int32_t action : {UI_ACTION_ARM, UI_ACTION_UPDATE, UI_ACTION_DISARM, UI_ACTION_ACTIVATE})
        (void)ui_add_action(onscreen::running_dialog().c_str(), "s", action, sps_note, action, 0);
}

// "Arm 1, Update 1, Disarm 1" of the actions seen.
std::string sps_story(const std::vector<seen_action>& seen)
{
    std::string story;
    for (const seen_action& s : seen) {
        if (!story.empty())
            story += ", ";
        story += s.action == UI_ACTION_ARM        ? "Arm "
                 : s.action == UI_ACTION_DISARM   ? "Disarm "
                 : s.action == UI_ACTION_ACTIVATE ? "Activate "
                                                  : "Update ";
        story += std::to_string(s.value);
    }
    return story;
}

struct SpinBoxOnScreen : onscreen::OnScreenTest {
    std::string printed;

    void SetUp() override
    {
        onscreen::OnScreenTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_STRNE(sps_style(), "");
        sps_seen().clear();
    }
    void TearDown() override
    {
        if (reader.display() != nullptr) {
            XTestFakeButtonEvent(reader.display(), 1, False, 0);
            XTestFakeKeyEvent(reader.display(), XKeysymToKeycode(reader.display(), XK_Up), False, 0);
            XSync(reader.display(), False);
        }
        onscreen::OnScreenTest::TearDown();
    }
    Display* x() const { return reader.display(); }
    // Presses (down) or releases the left button over an arrow.
    void arrow_button(int32_t arrow, bool down) const
    {
        const ui_rect rect = onscreen::screen_rect("s");
        spinbox::layout l{};
        (void)spinbox::spinbox_layout(sps_spin(), {0, 0, rect.width, rect.height}, &l);
        const ui_rect& at = arrow == 0 ? l.up : l.down;
        XTestFakeMotionEvent(x(), -1, rect.x + at.x + at.width / 2, rect.y + at.y + at.height / 2, 0);
        XTestFakeButtonEvent(x(), 1, down ? True : False, 0);
        XSync(x(), False);
    }
    void wheel_up_over_text() const
    {
        const ui_rect rect = onscreen::screen_rect("s");
        XTestFakeMotionEvent(x(), -1, rect.x + 8, rect.y + rect.height / 2, 0);
        XTestFakeButtonEvent(x(), 4, True, 0);
        XTestFakeButtonEvent(x(), 4, False, 0);
        XSync(x(), False);
    }
    // Runs a dialog whose layout holds the spin box s with the resources
    // (in the test's style, starting at 0); the steps run inside its loop,
    // the last of them ends it. The dialog's answer.
    int run(const std::string& name, const std::string& resources, std::vector<onscreen::step> steps)
    {
        const std::string layout = name + "L";
        const std::string text = "(Dialog " + name + " (Components (SubLayout " + layout +
                                 ")) (Resources (.Label \"SpinBoxes\")\n  (.Layout (Grid (Rows 1) (Cols 1) " + layout +
                                 "))))\n(Layout " + layout + " (Components (SpinBox s)) (Resources (s.Style \"" +
                                 sps_style() + "\") (s.Integer 0) " + resources +
                                 " (.Layout (Grid (Rows 1) (Cols 1) s))))\n";
        steps.insert(steps.begin(), onscreen::step(30, [] { sps_watch(); }));
        steps.emplace_back(60, [] { (void)ui_exit_device(onscreen::running_dialog().c_str(), 1); });
        onscreen::move_to(x(), 1200, 1000);
        return onscreen::run_dialog(name.c_str(), name.c_str(), text,
                                    [steps = std::move(steps)]() mutable { onscreen::run_steps(std::move(steps)); },
                                    &printed);
    }
};

} // namespace

// A click shorter than the double-click time: Arm with the one step, then
// Update and Disarm.
TEST_F(SpinBoxOnScreen, AShortClickStepsOnceThenUpdatesAndDisarms)
{
    int32_t after = -1;
    ASSERT_EQ(run("SpsClick", "",
                  {
                      {50, [&] { arrow_button(0, true); }},
                      {150, [&] { arrow_button(0, false); }},
                      {700, [&] { after = sps_value(); }},
                  }),
              1)
        << printed;
    EXPECT_EQ(after, 1);
    EXPECT_EQ(sps_story(sps_seen()), "Arm 1, Update 1, Disarm 1");
}

// A held arrow: a step at once, one after the double-click time, then ten
// a second, and after a further Delay the fast increment.
TEST_F(SpinBoxOnScreen, AHeldArrowRepeatsAfterTheDoubleClickTimeAndSpeedsUp)
{
    int32_t at_300 = -1;
    int32_t at_1000 = -1;
    int32_t at_2300 = -1;
    int32_t at_3300 = -1;
    ASSERT_EQ(run("SpsHold", "(s.Delay 2000) (s.FastIncrement 10)",
                  {
                      {50, [&] { arrow_button(0, true); }},
                      {300, [&] { at_300 = sps_value(); }},
                      {700, [&] { at_1000 = sps_value(); }},
                      {1300, [&] { at_2300 = sps_value(); }},
                      {1000, [&] {
                           at_3300 = sps_value();
                           arrow_button(0, false);
                       }},
                  }),
              1)
        << printed;
    // At once, and nothing more before 500 ms.
    EXPECT_EQ(at_300, 1);
    // 500 ms: the second step; from 600 ms ten a second.
    EXPECT_GE(at_1000, 4);
    EXPECT_LE(at_1000, 8);
    // Plain steps until 2500 ms.
    EXPECT_GE(at_2300, 14);
    EXPECT_LE(at_2300, 22);
    // Then ten a step: at least five fast steps in the last second.
    EXPECT_GE(at_3300 - at_2300, 50);
    ASSERT_FALSE(sps_seen().empty());
    EXPECT_EQ(sps_seen().back().action, UI_ACTION_DISARM);
}

// With Tracking and an update delay, Update waits 300 ms after a step of
// the repeat, and comes once more at the release.
TEST_F(SpinBoxOnScreen, WithTrackingAndAnUpdateDelayUpdateTrailsTheLastStep)
{
    std::vector<seen_action> before_release;
    uint32_t released = 0;
    ASSERT_EQ(run("SpsTrack", "(s.Tracking 1) (s.UpdateDelay 300) (s.Rate 1)",
                  {
                      {50, [&] { arrow_button(0, true); }},
                      // 500 ms: the delayed step; 1500 ms: the first repeat,
                      // whose Update comes at 1800 ms.
                      {2100, [&] {
                           before_release = sps_seen();
                           released = plat_get_tick_count();
                           arrow_button(0, false);
                       }},
                      {300, [] {}},
                  }),
              1)
        << printed;
    EXPECT_EQ(sps_story(before_release), "Arm 1, Update 3");
    EXPECT_EQ(sps_story(sps_seen()), "Arm 1, Update 3, Update 3, Disarm 3");
    ASSERT_EQ(sps_seen().size(), 4u);
    // The held-back Update 300 ms after the repeat's step at 1500 ms.
    EXPECT_GE(sps_seen()[1].at - sps_seen()[0].at, 1700u);
    EXPECT_LE(sps_seen()[1].at - sps_seen()[0].at, 2000u);
    EXPECT_GE(sps_seen()[2].at, released);
}

// Holding the Up key in the field repeats through the spin box's timers:
// the keyboard's own repeat adds no step.
TEST_F(SpinBoxOnScreen, AHeldUpKeyRepeatsThroughTheSpinBoxTimers)
{
    int32_t held = -1;
    ASSERT_EQ(run("SpsKey", "",
                  {
                      {50, [&] { onscreen::click_centre(x(), onscreen::screen_rect("s")); }},
                      {100, [&] {
                           XTestFakeKeyEvent(x(), XKeysymToKeycode(x(), XK_Up), True, 0);
                           XSync(x(), False);
                       }},
                      {1050, [&] {
                           held = sps_value();
                           XTestFakeKeyEvent(x(), XKeysymToKeycode(x(), XK_Up), False, 0);
                           XSync(x(), False);
                       }},
                      {200, [] {}},
                  }),
              1)
        << printed;
    // 1 at once, 1 at 500 ms, then ten a second to 1050 ms.
    EXPECT_GE(held, 5);
    EXPECT_LE(held, 9);
    EXPECT_EQ(sps_story(sps_seen()),
              "Arm 1, Update " + std::to_string(held) + ", Disarm " + std::to_string(held));
}

// Three quick wheel notches: Arm once, three steps, then Update and Disarm
// one double-click time after the first.
TEST_F(SpinBoxOnScreen, QuickWheelNotchesMakeOneGesture)
{
    uint32_t first = 0;
    ASSERT_EQ(run("SpsWheel", "",
                  {
                      {50, [&] {
                           first = plat_get_tick_count();
                           wheel_up_over_text();
                       }},
                      {60, [&] { wheel_up_over_text(); }},
                      {60, [&] { wheel_up_over_text(); }},
                      {700, [] {}},
                  }),
              1)
        << printed;
    EXPECT_EQ(sps_story(sps_seen()), "Arm 1, Update 3, Disarm 3");
    ASSERT_EQ(sps_seen().size(), 3u);
    EXPECT_GE(sps_seen()[1].at - first, 450u);
    EXPECT_LE(sps_seen()[1].at - first, 650u);
}

// An expression typed into the field and Enter: the value it gives, the
// field showing it, Update and Activate.
TEST_F(SpinBoxOnScreen, TypedTextAndEnterStoreTheValueAndActivate)
{
    std::u16string shown;
    ASSERT_EQ(run("SpsType", "",
                  {
                      {50, [&] { onscreen::click_centre(x(), onscreen::screen_rect("s")); }},
                      {100, [&] {
                           // The focus selected the text: what is typed replaces it.
                           for (KeySym symbol : {XK_3, XK_minus, XK_1, XK_4})
                               onscreen::key(x(), symbol);
                       }},
                      {100, [&] { onscreen::key(x(), XK_Return); }},
                      {100, [&] {
                           const db_handle field = spinbox::field_of(sps_spin());
                           const char16_t* text = comp::wide_text_or_null(field, spinbox::ATTR_VALUE);
                           shown = text != nullptr ? text : u"";
                       }},
                  }),
              1)
        << printed;
    // "3-14" is an expression: -11.
    EXPECT_EQ(shown, u"-11");
    // The field's Enter brings its Update, then its Activate.
    EXPECT_EQ(sps_story(sps_seen()), "Update -11, Activate -11");
}

// Alignment 0 puts the arrows, as wide as the style's parts, left of the
// text; the default puts them right of it.
TEST_F(SpinBoxOnScreen, AlignmentZeroPutsTheArrowsLeftOfTheText)
{
    spinbox::layout right{};
    spinbox::layout left{};
    ASSERT_EQ(run("SpsAlign", "",
                  {
                      {50, [&] {
                           const db_handle s = sps_spin();
                           const ui_rect rect = onscreen::screen_rect("s");
                           (void)spinbox::spinbox_layout(s, {0, 0, rect.width, rect.height}, &right);
                           const void* left_side = reinterpret_cast<const void*>(intptr_t{0});
                           (void)_ui_krn_class_modify(s, comp::ATTR_ALIGNMENT, left_side, 1);
                           (void)spinbox::spinbox_layout(s, {0, 0, rect.width, rect.height}, &left);
                       }},
                  }),
              1)
        << printed;
    EXPECT_EQ(right.up.width, 16);
    EXPECT_GE(right.up.x, right.text.x + right.text.width);
    EXPECT_EQ(left.up.width, 16);
    EXPECT_LE(left.up.x + left.up.width, left.text.x);
    EXPECT_GT(left.text.x, 0);
}

#endif
