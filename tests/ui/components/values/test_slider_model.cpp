// The Slider's value model, point mapping, events, wheel, validation and
// resource check on sliders made from resource texts at display kind 0.
#include <string>
#include <vector>

#include "tests/ui/components/values/scrollbar_fixture.h"
#include "ui/components/values/internal/slider_internal.h"
#include "ui/components/values/slider.h"

// Inside the kind's namespace: its ids hide those other kinds' tests pull in.
namespace slider {
namespace {

using scrollbar_fixture::fired;

// Fixture that adds the Slider to what ScrollBarTest installs and gives the tests two ways to make
// one: slider() expects the creation to succeed and manages the layout, while refused_slider()
// expects it to fail and hands back what was printed.
struct SliderTest : ScrollBarTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        // The base goes first, because the lines below copy the services currently set, replace
        // only the Slider's entry and set the whole struct again. Starting from an empty struct
        // would drop the other entries.
        ScrollBarTest::install_kinds(containers, buttons);
        ui_entries_services entries = *_ui_krn_entries_services();
        entries.slider_get_methods = _ui_slider_get_methods;
        _ui_krn_set_entries_services(&entries);
    }
    // The slider "s" of a layout from its resources, managed.
    db_handle slider(const std::string& resources, const char* device = "D")
    {
        // The caller's resources come before the Layout resource that places s in the grid, so a
        // test passes only the s.* settings it cares about.
        build("(Slider s)", resources + " (.Layout (Grid (Rows 0) (Cols 0) s))", device);
        const db_handle made = component("s", device);
        EXPECT_NE(made, DB_HANDLE_ERROR) << printed;
        manage(component("l", device));
        return made;
    }
    // Builds its own dialog around the layout instead of calling slider(), which would fail the
    // test on a creation error. Returns the stderr text of the failed creation for the caller to
    // search.
    std::string refused_slider(const std::string& resources)
    {
        const std::string text = "(Dialog FDlg (Components (SubLayout l)) (Resources (.Layout (Grid (Rows 1) (Cols 1) "
                                 "l))))\n(Layout l (Components (Slider s)) (Resources " +
                                 resources + " (.Layout (Grid (Rows 0) (Cols 0) s))))\n";
        // Only the creation runs under the capture. GoogleTest allows one stderr capture at a
        // time, so it has to be fetched before anything else starts another.
        testing::internal::CaptureStderr();
        const db_handle made = _ui_mgr_create_device_from_string("F", "FDlg", text.c_str());
        std::string reports = testing::internal::GetCapturedStderr();
        EXPECT_EQ(made, DB_HANDLE_ERROR);
        return reports;
    }
};

// Ten intervals over 0 to 100 make one interval 10 units. The start value 50 lies on an interval
// boundary, so a single step lands exactly on 40 or 60.
constexpr const char* RANGE_100 = "(s.MinInteger 0) (s.MaxInteger 100) (s.Intervals 10) (s.Integer 50)";

// The travel rectangle is passed in directly, so the expected values don't depend on the slider's
// size or thumb. In the first case x 47 is 37 pixels past the travel's start at 10, and 37 * 100 /
// 200 gives 18 before the snap.
TEST_F(SliderTest, APointMapsOntoTheTravelAndSnapsWithRounding)
{
    struct Case {
        const char* resources;
        ui_rect travel;
        int32_t x, y, want;
    };
    const Case cases[] = {
        // 37 of 200 pixels: 18, which rounds to the interval at 20.
        {"(s.Intervals 10)", {10, 0, 200, 8}, 47, 4, 20},
        // One interval per unit shows the unsnapped value.
        {"(s.Intervals 100)", {10, 0, 200, 8}, 47, 4, 18},
        // Beyond either end: the range's ends.
        {"(s.Intervals 10)", {10, 0, 200, 8}, -30, 4, 0},
        {"(s.Intervals 10)", {10, 0, 200, 8}, 400, 4, 100},
        // Vertical: Min at the travel's bottom, Max at its top.
        {"(s.Intervals 10) (s.Orientation 1)", {0, 10, 8, 200}, 4, 210, 0},
        {"(s.Intervals 10) (s.Orientation 1)", {0, 10, 8, 200}, 4, 10, 100},
        // A slider no longer than its thumb has no travel: Min.
        {"(s.Intervals 10)", {10, 0, 0, 8}, 47, 4, 0},
        {"(s.Intervals 10) (s.Orientation 1)", {0, 10, 8, -4}, 4, 10, 0},
    };
    // One device name per case, indexed by i, because the loop never destroys the sliders of
    // earlier cases. A new case needs a new name here.
    const char* devices[] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const db_handle made =
            slider(std::string("(s.MinInteger 0) (s.MaxInteger 100) ") + c.resources, devices[i]);
        // The fixture's slider() doesn't get in the way of the namespace: a name before :: is
        // looked up among namespaces and types only, not functions.
        EXPECT_EQ(slider::value_at_point(made, c.travel, c.x, c.y), c.want) << i;
    }
}

TEST_F(SliderTest, ClampAndSnapFollowTheRangeInEitherOrder)
{
    // Min is above Max here, so the four intervals of 25 count downward from 100. Snapping down
    // means toward Min, which is numerically upward: 60 is 40 away from Min, or 1.6 intervals,
    // giving 75 when snapped down and 50 when rounded. 90 is only 0.4 intervals away and goes to
    // 100 both ways.
    const db_handle made = slider("(s.MinInteger 100) (s.MaxInteger 0) (s.Intervals 4)");
    struct Case {
        int32_t value, clamped, snapped_down, rounded;
    };
    const Case cases[] = {
        {65535, 65535, 65535, 65535}, {150, 100, 100, 100}, {-5, 0, 0, 0}, {60, 60, 75, 50}, {90, 90, 100, 100},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(slider_clamp(made, c.value), c.clamped) << c.value;
        // 65535 passes through the clamp unchanged although it lies above the range, so it is left
        // out of the snap checks, which take values already inside the range.
        if (c.value != 65535) {
            EXPECT_EQ(slider::slider_snap(made, c.clamped, false), c.snapped_down) << c.value;
            EXPECT_EQ(slider::slider_snap(made, c.clamped, true), c.rounded) << c.value;
        }
    }
}

// An Intervals of 0 passes the validation; the snapping, the key step and
// the wheel then count one interval instead of dividing by it.
TEST_F(SliderTest, ZeroIntervalsCountAsOne)
{
    const db_handle made = slider("(s.MinInteger 0) (s.MaxInteger 100) (s.Integer 0)");
    EXPECT_EQ(modify(made, ATTR_INTERVALS, 0), 0) << printed;
    EXPECT_EQ(attr(made, ATTR_INTERVALS), 0);
    // With the whole range as one interval, 70 is 0.7 of it: rounding goes to Max, snapping down
    // to Min.
    EXPECT_EQ(slider::slider_snap(made, 70, true), 100);
    EXPECT_EQ(slider::slider_snap(made, 70, false), 0);
    EXPECT_EQ(slider::slider_event(made, slider::EVENT_STEP_UP, 0, 0), 1);
    EXPECT_EQ(attr(made, ATTR_INTEGER), 100);
    // Ends the key's hold on the value, so the wheel below starts from a disarmed slider standing
    // at 100.
    EXPECT_EQ(slider::slider_event(made, slider::EVENT_DISARM, 0, 0), 1);
    // Wheel up moves a horizontal slider toward Min.
    EXPECT_EQ(slider::slider_mousewheel(made, 0, 0, KEY_UP << 16, 1), 1);
    EXPECT_EQ(attr(made, ATTR_INTEGER), 0);
}

// Holding Right steps per key event and arms once; its key-up disarms. The
// value is the key's until then: a modify is refused without a report.
TEST_F(SliderTest, ArrowKeysStepByLineIntervalsArmOnceAndHoldTheValueUntilTheKeyUp)
{
    const db_handle made = slider(std::string(RANGE_100) + " (s.LineIntervals 1)");
    // fired() hands back the recorded actions since its last call, which is why the later
    // expectations list only the new ones.
    record(made, {UI_ACTION_ARM, UI_ACTION_UPDATE, UI_ACTION_DISARM});
    EXPECT_EQ(slider::slider_event(made, slider::EVENT_STEP_UP, 0, 0), 1);
    EXPECT_EQ(attr(made, ATTR_INTEGER), 60);
    EXPECT_EQ(slider::slider_event(made, slider::EVENT_STEP_UP, 0, 0), 1);
    EXPECT_EQ(attr(made, ATTR_INTEGER), 70);
    EXPECT_EQ(fired(), (std::vector<int32_t>{UI_ACTION_ARM}));
    // Refused with -1 while the key holds the value. The next line checks that no validation
    // message appears, unlike the refusals in ValidationRefusals.
    EXPECT_EQ(modify(made, ATTR_INTEGER, 30), -1);
    EXPECT_FALSE(reported("slider_validate")) << printed;
    EXPECT_EQ(attr(made, ATTR_INTEGER), 70);
    EXPECT_EQ(slider::slider_event(made, slider::EVENT_DISARM, 0, 0), 1);
    // The two steps, 50 to 60 to 70, produce a single Update, and it comes at the key-up, ahead of
    // Disarm.
    EXPECT_EQ(fired(), (std::vector<int32_t>{UI_ACTION_UPDATE, UI_ACTION_DISARM}));
    EXPECT_EQ(modify(made, ATTR_INTEGER, 30), 0) << printed;
    EXPECT_EQ(attr(made, ATTR_INTEGER), 30);
    // At the range's end a step changes nothing and arms nothing.
    EXPECT_EQ(modify(made, ATTR_INTEGER, 0), 0);
    // The value is already at Min, so the event returns 0. The empty list that follows also shows
    // that the two accepted modifies fired none of the recorded actions.
    EXPECT_EQ(slider::slider_event(made, slider::EVENT_STEP_DOWN, 0, 0), 0);
    EXPECT_TRUE(fired().empty());
}

// A drag moves the value without Update unless Tracking; the release fires
// it. A value set during a drag is accepted.
TEST_F(SliderTest, DraggingFiresUpdateAtTheReleaseOrWithTracking)
{
    struct Case {
        const char* tracking;
        std::vector<int32_t> during;
    };
    const Case cases[] = {
        {"0", {UI_ACTION_ARM}},
        {"1", {UI_ACTION_ARM, UI_ACTION_UPDATE, UI_ACTION_UPDATE}},
    };
    const char* devices[] = {"D0", "D1"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const db_handle made = slider(std::string(RANGE_100) + " (s.Tracking " + cases[i].tracking + ")", devices[i]);
        // The size is set explicitly and matches the one given to slider_geometry below, so the
        // drag points fit this slider. A failure stops the test, since those points would then
        // mean nothing.
        ASSERT_EQ(_ui_attr_modify_int(made, ATTR_WIDTH, 104), 0);
        ASSERT_EQ(_ui_attr_modify_int(made, ATTR_HEIGHT, 20), 0);
        record(made, {UI_ACTION_ARM, UI_ACTION_UPDATE, UI_ACTION_DISARM});
        // The drag points are taken as a tenth and nine tenths of the computed travel instead of
        // fixed pixels, which keeps the test independent of the thumb's size. Rounding to
        // intervals of 10 absorbs the fraction of a pixel lost in the division.
        const slider::geometry g = slider::slider_geometry(made, {104, 20});
        EXPECT_EQ(slider::slider_event(made, slider::EVENT_ARM, 0, 0), 1);
        (void)slider::slider_event(made, slider::EVENT_DRAG, g.travel.x + g.travel.width / 10, 10);
        (void)slider::slider_event(made, slider::EVENT_DRAG, g.travel.x + g.travel.width * 9 / 10, 10);
        EXPECT_EQ(attr(made, ATTR_INTEGER), 90);
        // With Tracking each of the two drags fires its own Update. Without it only the Arm has
        // fired so far, although the value has already moved to 90.
        EXPECT_EQ(fired(), cases[i].during) << i;
        // A drag doesn't lock the value the way a held arrow key does, so this modify succeeds
        // before the release.
        EXPECT_EQ(modify(made, ATTR_INTEGER, 40), 0) << printed;
        (void)slider::slider_event(made, slider::EVENT_DISARM, 0, 0);
        // Without Tracking the pending Update goes out at the release, before Disarm. With
        // Tracking the drags have already reported, so Disarm comes alone, even after the modify
        // to 40.
        const std::vector<int32_t> release =
            i == 0 ? std::vector<int32_t>{UI_ACTION_UPDATE, UI_ACTION_DISARM} : std::vector<int32_t>{UI_ACTION_DISARM};
        EXPECT_EQ(fired(), release) << i;
    }
}

// Each case starts at 50 and moves one interval of 10, so the sign of the change alone tells the
// direction for that orientation.
TEST_F(SliderTest, WheelUpLowersAHorizontalSliderAndRaisesAVerticalOne)
{
    struct Case {
        const char* orientation;
        int32_t key, want;
    };
    const Case cases[] = {{"0", KEY_UP, 40}, {"0", KEY_DOWN, 60}, {"1", KEY_UP, 60}, {"1", KEY_DOWN, 40}};
    const char* devices[] = {"D0", "D1", "D2", "D3"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const db_handle made =
            slider(std::string(RANGE_100) + " (s.Orientation " + cases[i].orientation + ")", devices[i]);
        // The wheel's direction travels as a key code in the upper 16 bits of the argument, hence
        // the shift. The result 1 means the event was used.
        EXPECT_EQ(slider::slider_mousewheel(made, 0, 0, cases[i].key << 16, 1), 1);
        EXPECT_EQ(attr(made, ATTR_INTEGER), cases[i].want) << i;
        (void)slider::slider_action_notify(made);
    }
}

// All cases run against the same slider, which works because a refused modify leaves it unchanged:
// each limit is judged against 0 to 100 with ten intervals. The values 101 for Integer and
// Intervals are the first ones past their limits.
TEST_F(SliderTest, ValidationRefusals)
{
    const db_handle made = slider(RANGE_100);
    struct Case {
        int32_t attribute, value;
        const char* message;
    };
    const Case cases[] = {
        {ATTR_ORIENTATION, 1, "Cannot modify Orientation after managing Slider: "},
        {ATTR_MIN_INTEGER, 40000, "invalid integer value 40000 for attribute: MinInteger, component: "},
        {ATTR_MAX_INTEGER, 0, "cannot set the maximum value to be the same as the minimum value: "},
        {ATTR_MIN_INTEGER, 100, "cannot set the minimum value to be the same as the maximum value: "},
        {ATTR_INTEGER, 101, "integer value specified is outside of the current range for slider: "},
        {ATTR_INTERVALS, 101, "number of intervals specified is greater than the range of the slider: "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(modify(made, c.attribute, c.value), -1) << c.message;
        EXPECT_TRUE(reported(c.message)) << printed;
        // The out-of-range Min is the one case that must print a second text, naming the permitted
        // limits.
        if (c.value == 40000) {
            EXPECT_TRUE(reported("Must be in the range -32768 to 32767")) << printed;
        }
    }
    EXPECT_EQ(attr(made, ATTR_INTEGER), 50);
    // A replayed Update outside the range is refused.
    testing::internal::CaptureStderr();
    // The first slot names the action and the second carries the value to replay, here 200 against
    // a Max of 100.
    ui_attr_slot replay[] = {UI_ACTION_UPDATE, 200, 0, 0};
    EXPECT_EQ(_ui_krn_do_operation(made, OP_REPLAY_ACTION, replay), -1);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(attr(made, ATTR_INTEGER), 50);
}

// The same limit as in a modify, but met while the resources are read: 20 intervals don't fit a
// range of 10. The message has its own wording, and refused_slider() also expects the device
// creation to fail.
TEST_F(SliderTest, ResourceIntervalsAboveTheRangeAreReportedAndLeft)
{
    const std::string reports = refused_slider("(s.MinInteger 0) (s.MaxInteger 10) (s.Intervals 20)");
    EXPECT_NE(reports.find("slider_init_resource - number of intervals specified is > range of the slider: "),
              std::string::npos)
        << reports;
}

// Without an Integer resource the slider starts at Min, or at 0 when no range is given either. In
// the last case two intervals over 10 are 5 units each, so 4 snaps down to 0, where rounding would
// give 5.
TEST_F(SliderTest, TheFirstValueIsMinOr0AndAResourceValueSnapsDown)
{
    struct Case {
        const char* resources;
        int32_t value;
    };
    const Case cases[] = {{"", 0}, {"(s.MinInteger 5) (s.MaxInteger 50)", 5}, {"(s.MinInteger 0) (s.MaxInteger 10) (s.Intervals 2) (s.Integer 4)", 0}};
    const char* devices[] = {"D0", "D1", "D2"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const db_handle made = slider(cases[i].resources, devices[i]);
        EXPECT_EQ(attr(made, ATTR_INTEGER), cases[i].value) << cases[i].resources;
    }
}

} // namespace
} // namespace slider
