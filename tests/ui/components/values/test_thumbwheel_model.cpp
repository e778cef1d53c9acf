// The ThumbWheel's drag machine, mouse wheel, turning picture, validation,
// resource check and natural size on wheels made from resource texts at
// display kind 0.
#include <string>
#include <vector>

#include "tests/ui/components/values/scrollbar_fixture.h"
#include "ui/components/values/internal/thumbwheel_internal.h"
#include "ui/components/values/thumbwheel.h"

// Inside the kind's namespace: its ids hide those other kinds' tests pull in.
namespace thumbwheel {
namespace {

using scrollbar_fixture::fired;

struct ThumbWheelTest : ScrollBarTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        ScrollBarTest::install_kinds(containers, buttons);
        ui_entries_services entries = *_ui_krn_entries_services();
        entries.thumbwheel_get_methods = _ui_thumbwheel_get_methods;
        _ui_krn_set_entries_services(&entries);
    }
    // The wheel "w" of a layout from its resources, managed, width x height.
    db_handle wheel(const std::string& resources, const char* device = "D", int32_t width = 158, int32_t height = 20)
    {
        build("(ThumbWheel w)", resources + " (.Layout (Grid (Rows 0) (Cols 0) w))", device);
        const db_handle made = component("w", device);
        EXPECT_NE(made, DB_HANDLE_ERROR) << printed;
        manage(component("l", device));
        EXPECT_EQ(_ui_attr_modify_int(made, ATTR_WIDTH, width), 0);
        EXPECT_EQ(_ui_attr_modify_int(made, ATTR_HEIGHT, height), 0);
        return made;
    }
    // A press at x, a drag to x + moved, both on the wheel's middle line.
    static void drag_by(db_handle made, int32_t x, int32_t moved)
    {
        EXPECT_EQ(thumbwheel_event(made, EVENT_PRESS, x, 10), 1);
        EXPECT_EQ(thumbwheel_event(made, EVENT_DRAG, x + moved, 10), 1);
    }
};

// A 158-pixel wheel without a bevel has a face of 150 pixels for its 150
// visible degrees: 15 pixels turn it by 15 degrees and, at 360 units per
// turn, add 15. With Tracking each change fires Update; without, the
// release does.
TEST_F(ThumbWheelTest, DraggingTurnsByTheFaceAndFiresAsTrackingSays)
{
    struct Case {
        const char* tracking;
        std::vector<int32_t> during, release;
    };
    const Case cases[] = {
        {"1", {UI_ACTION_ARM, UI_ACTION_UPDATE}, {UI_ACTION_DISARM}},
        {"0", {UI_ACTION_ARM}, {UI_ACTION_UPDATE, UI_ACTION_DISARM}},
    };
    const char* devices[] = {"D0", "D1"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const db_handle made = wheel(std::string("(w.Tracking ") + cases[i].tracking + ")", devices[i]);
        record(made, {UI_ACTION_ARM, UI_ACTION_UPDATE, UI_ACTION_DISARM});
        drag_by(made, 40, 15);
        EXPECT_EQ(attr(made, ATTR_DEGREES), 15) << i;
        EXPECT_EQ(attr(made, ATTR_INTEGER), 15) << i;
        // The same place again changes nothing.
        EXPECT_EQ(thumbwheel_event(made, EVENT_DRAG, 55, 10), 1);
        EXPECT_EQ(fired(), cases[i].during) << i;
        EXPECT_EQ(thumbwheel_event(made, EVENT_RELEASE, 0, 0), 1);
        EXPECT_EQ(fired(), cases[i].release) << i;
    }
    // Backwards from 0 the picture turns through 360.
    const db_handle back = wheel("", "D2");
    drag_by(back, 40, -30);
    EXPECT_EQ(attr(back, ATTR_INTEGER), -30);
    EXPECT_EQ(attr(back, ATTR_DEGREES), 330);
    // Focus loss ends a drag as a release does.
    record(back, {UI_ACTION_DISARM});
    EXPECT_EQ(thumbwheel_event(back, EVENT_CANCEL, 0, 0), 1);
    EXPECT_EQ(fired(), (std::vector<int32_t>{UI_ACTION_DISARM}));
    // Without a drag a further motion does nothing.
    EXPECT_EQ(thumbwheel_event(back, EVENT_DRAG, 90, 10), 1);
    EXPECT_EQ(attr(back, ATTR_INTEGER), -30);
}

// Without InfiniteRange the range stops the drag and the picture with it;
// with it, a value beyond the 32-bit range stops at its end instead of
// wrapping.
TEST_F(ThumbWheelTest, TheRangeOrThe32BitEndStopsADrag)
{
    const db_handle limited = wheel("(w.InfiniteRange 0) (w.MinInteger 0) (w.MaxInteger 100) (w.Integer 100)", "D0");
    drag_by(limited, 40, 15);
    EXPECT_EQ(attr(limited, ATTR_INTEGER), 100);
    EXPECT_EQ(attr(limited, ATTR_DEGREES), 0);
    EXPECT_EQ(thumbwheel_event(limited, EVENT_DRAG, 10, 10), 1);
    EXPECT_EQ(attr(limited, ATTR_INTEGER), 70);
    EXPECT_EQ(attr(limited, ATTR_DEGREES), 330);
    (void)thumbwheel_event(limited, EVENT_RELEASE, 0, 0);

    const db_handle open_ended = wheel("(w.Integer 2147483000)", "D1");
    drag_by(open_ended, 40, 1000);
    EXPECT_EQ(attr(open_ended, ATTR_INTEGER), 2147483647);
    (void)thumbwheel_event(open_ended, EVENT_RELEASE, 0, 0);

    // A wheel no longer than its margins has no face to turn.
    const db_handle stub = wheel("", "D2", 8, 20);
    drag_by(stub, 2, 5);
    EXPECT_EQ(attr(stub, ATTR_INTEGER), 0);
    (void)thumbwheel_event(stub, EVENT_RELEASE, 0, 0);
}

// A notch turns by 10 degrees, a page notch by 150, down negative; the
// wheel fires Update and no Arm, and answers 0 at the range's end.
TEST_F(ThumbWheelTest, MouseWheelNotchesStepTheValue)
{
    struct Case {
        int32_t key, count, want;
    };
    const Case cases[] = {
        {KEY_UP, 1, 10}, {KEY_DOWN, 1, -10}, {KEY_PAGE_UP, 1, 150}, {KEY_PAGE_DOWN, 1, -150}, {KEY_UP, 3, 30},
    };
    const char* devices[] = {"D0", "D1", "D2", "D3", "D4"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const db_handle made = wheel("", devices[i]);
        record(made, {UI_ACTION_ARM, UI_ACTION_UPDATE, UI_ACTION_DISARM});
        EXPECT_EQ(thumbwheel_mousewheel(made, 0, 0, cases[i].key << 16, cases[i].count), 1) << i;
        EXPECT_EQ(attr(made, ATTR_INTEGER), cases[i].want) << i;
        EXPECT_EQ(fired(), (std::vector<int32_t>{UI_ACTION_UPDATE})) << i;
    }
    const db_handle full = wheel("(w.MinInteger 0) (w.MaxInteger 100) (w.Integer 100)", "D5");
    EXPECT_EQ(thumbwheel_mousewheel(full, 0, 0, KEY_UP << 16, 1), 0);
    EXPECT_EQ(attr(full, ATTR_INTEGER), 100);
}

// A value set by a modify or stepped by the operation turns the picture
// by its change; a drag sets the value without a second turn.
TEST_F(ThumbWheelTest, ThePictureTurnsWithTheValue)
{
    const db_handle made = wheel("(w.UnitsPerRotation 360)");
    EXPECT_EQ(modify(made, ATTR_INTEGER, 90), 0) << printed;
    EXPECT_EQ(attr(made, ATTR_DEGREES), 90);
    EXPECT_EQ(modify(made, ATTR_INTEGER, -200), 0) << printed;
    EXPECT_EQ(attr(made, ATTR_DEGREES), 160);
    ui_attr_slot step[] = {400, 0, 0, 0};
    EXPECT_EQ(_ui_krn_do_operation(made, OP_INCREMENT_INTEGER, step), 0);
    EXPECT_EQ(attr(made, ATTR_INTEGER), 200);
    EXPECT_EQ(attr(made, ATTR_DEGREES), 200);
    // Two units a degree: 180 units are half a turn.
    const db_handle fine = wheel("(w.UnitsPerRotation 720)", "D1");
    EXPECT_EQ(modify(fine, ATTR_INTEGER, 180), 0) << printed;
    EXPECT_EQ(attr(fine, ATTR_DEGREES), 90);
    // The step is clamped into the range even with InfiniteRange.
    const db_handle ranged = wheel("(w.MinInteger 0) (w.MaxInteger 50)", "D2");
    EXPECT_EQ(_ui_krn_do_operation(ranged, OP_INCREMENT_INTEGER, step), 0);
    EXPECT_EQ(attr(ranged, ATTR_INTEGER), 50);
    // A narrower range clamps the value into it.
    EXPECT_EQ(modify(ranged, ATTR_MAX_INTEGER, 20), 0) << printed;
    EXPECT_EQ(attr(ranged, ATTR_INTEGER), 20);
}

TEST_F(ThumbWheelTest, ValidationRefusals)
{
    const db_handle made = wheel("(w.MinInteger 0) (w.MaxInteger 100) (w.Integer 50)");
    struct Case {
        int32_t attribute, value;
        const char* message;
    };
    const Case cases[] = {
        {ATTR_ORIENTATION, 1, "Cannot modify Orientation after managing ThumbWheel: "},
        {ATTR_UNITS_PER_ROTATION, 0, "thumbwheel_validate - integer value specified is zero or too large: "},
        {ATTR_UNITS_PER_ROTATION, INT32_MIN, "integer value specified is zero or too large: "},
        {ATTR_MIN_INTEGER, INT32_MIN,
         "invalid integer value -2147483648 for attribute: MinInteger, component: "},
        {ATTR_MAX_INTEGER, 0, "cannot set the maximum value to be the same as the minimum value: "},
        {ATTR_MIN_INTEGER, 100, "cannot set the minimum value to be the same as the maximum value: "},
        {ATTR_INTEGER, 101, "integer value specified is outside of the current range for thumbwheel: "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(modify(made, c.attribute, c.value), -1) << c.message;
        EXPECT_TRUE(reported(c.message)) << printed;
        if (c.value == INT32_MIN && c.attribute == ATTR_MIN_INTEGER) {
            EXPECT_TRUE(reported("Must be in the range -2147483647 to 2147483647")) << printed;
        }
    }
    EXPECT_EQ(attr(made, ATTR_INTEGER), 50);
    EXPECT_EQ(attr(made, ATTR_UNITS_PER_ROTATION), 360);
    // A replayed Update stores the recorded value through the validation.
    testing::internal::CaptureStderr();
    ui_attr_slot outside[] = {UI_ACTION_UPDATE, 200, 0, 0};
    EXPECT_EQ(_ui_krn_do_operation(made, OP_REPLAY_ACTION, outside), -1);
    ui_attr_slot inside[] = {UI_ACTION_DISARM, 30, 0, 0};
    EXPECT_EQ(_ui_krn_do_operation(made, OP_REPLAY_ACTION, inside), 0);
    ui_attr_slot arm[] = {UI_ACTION_ARM, 70, 0, 0};
    EXPECT_EQ(_ui_krn_do_operation(made, OP_REPLAY_ACTION, arm), 0);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(attr(made, ATTR_INTEGER), 30);
}

TEST_F(ThumbWheelTest, AResourceValueOutsideTheRangeFailsTheDevice)
{
    const std::string text = "(Dialog FDlg (Components (SubLayout l)) (Resources (.Layout (Grid (Rows 1) (Cols 1) "
                             "l))))\n(Layout l (Components (ThumbWheel w)) (Resources (w.MinInteger 0) "
                             "(w.MaxInteger 10) (w.Integer 20) (.Layout (Grid (Rows 0) (Cols 0) w))))\n";
    testing::internal::CaptureStderr();
    const db_handle made = _ui_mgr_create_device_from_string("F", "FDlg", text.c_str());
    const std::string reports = testing::internal::GetCapturedStderr();
    EXPECT_EQ(made, DB_HANDLE_ERROR);
    EXPECT_NE(reports.find("thumbwheel_init_resource - integer value specified is outside of the current range for "
                           "thumbwheel: "),
              std::string::npos)
        << reports;
}

// The natural size from the font's average character width w and height
// h: w x Length + 8 by h + 8, and a bevel of 2 on each side with Decorated
// (at display kind 0 the font measures nothing; the X server's tests
// measure a real font).
TEST_F(ThumbWheelTest, DecoratedAddsItsBevelToTheNaturalSize)
{
    const char* resources[] = {"(w.Length 10)", "(w.Length 10) (w.Decorated 1)"};
    const char* devices[] = {"D0", "D1"};
    ui_size sizes[2]{};
    for (size_t i = 0; i < 2; ++i) {
        const db_handle made = wheel(resources[i], devices[i]);
        ASSERT_EQ(_ui_krn_get_size(made, &sizes[i], nullptr), 0);
        EXPECT_EQ(attr(made, ATTR_OUTER_SHADOW), i == 0 ? 0 : 2);
    }
    EXPECT_EQ(sizes[1].width, sizes[0].width + 4);
    EXPECT_EQ(sizes[1].height, sizes[0].height + 4);
}

} // namespace
} // namespace thumbwheel
