// The Dialog's trail data and replay: Move and Resize written as screen
// fractions and read back (maximized, below the minimum size), the plan of
// an animated replay (zone, cursor, steps, duration, outline bars) and the
// actions a replay leaves alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/ui/dialogs/message_fixture.h"
#include "tests/ui/trails/trail_capture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/dialogs/internal/dlg_trail.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/loop/loop_api.h"
#include "ui/trails/trl_codec.h"
#include "ui/trails/trl_output.h"

namespace dialog_trail_tests {

using namespace trail_capture;

// Attribute numbers the tests hand to _ui_attr_modify_int and _ui_attr_retrieve_int. The values
// live in the "trd" dialog, which the fixture keeps from one test to the next, so a value set here
// stays unless SetUp or the test itself puts it back.
constexpr int32_t kAttrXPos = 21;
constexpr int32_t kAttrYPos = 22;
constexpr int32_t kAttrWidth = 70;
constexpr int32_t kAttrHeight = 71;
constexpr int32_t kAttrMaximized = 148;
constexpr int32_t kAttrMaximizeButton = 167;
constexpr int32_t kAttrUserResize = 184;
constexpr int32_t kAttrMinWidth = 192;
constexpr int32_t kAttrMinHeight = 193;



// Builds the line a trail write should give: a space, the count, then one fraction for a value, by
// turns across and down. fractions({330, 225}) is " 2 ", 330 as a share of the width, 225 as a
// share of the height, and a newline. The pixels go through the toolkit's own conversion, so the
// expectation holds on a screen of another size.
std::string fractions(std::initializer_list<int32_t> values, bool horizontal_first = true)
{
    std::string out = " " + std::to_string(values.size());
    bool horizontal = horizontal_first;
    for (int32_t value : values) {
        double fraction = 0.0;
        // The axis not wanted gets null pointers, so one value is converted alone.
        if (horizontal)
            _ui_fraction_from_pixels(&value, nullptr, &fraction, nullptr);
        else
            _ui_fraction_from_pixels(nullptr, &value, nullptr, &fraction);
        char text[64];
        // Six decimals leave an error of at most 0.0000005, about a thousandth of a pixel on a
        // screen 2000 wide, so a value read back rounds to the pixel it came from.
        std::snprintf(text, sizeof text, " %lf", fraction);
        out += text;
        horizontal = !horizontal;
    }
    return out + "\n";
}

class DialogTrail : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(msgbox_start_toolkit(false), 0);
        // The dialog is built only when the name is not found: it outlives a test, and TearDown
        // does not destroy it.
        if (_ui_krn_mgr_find_component("trd", "trd") == DB_HANDLE_ERROR) {
            ASSERT_EQ(ui_create_device_from_string("trd", "trd",
                                                   "(Dialog trd (Components (PushButton ok))"
                                                   " (Resources (.Layout (Grid (Rows 1) (Cols 1) ok))))\n"),
                      0);
            ASSERT_EQ(ui_modify("trd", "trd", MSGBOX_ATTR_DIALOG_STYLE, UI_MODELESS), 0);
            ASSERT_EQ(ui_activate_device("trd"), 0);
        }
        m_dialog = _ui_krn_mgr_find_component("trd", "trd");
        ASSERT_NE(m_dialog, DB_HANDLE_ERROR);
        (void)_ui_attr_modify_int(m_dialog, kAttrMaximized, 0);
        (void)_ui_attr_modify_int(m_dialog, kAttrMaximizeButton, 1);
        // Clearing and capturing come last, so that lines written while the toolkit starts and the
        // dialog is activated stay out of the text a test compares.
        written().clear();
        _ui_trail_set_line_sink(capture);
    }
    // Gives the trail its ordinary writer back, or later tests in the process would go on filling
    // the capture.
    void TearDown() override { _ui_trail_set_line_sink(uitrl::_ui_trail_write_text); }

    db_handle m_dialog = DB_HANDLE_ERROR;
};

TEST_F(DialogTrail, MoveAndResizeWriteScreenFractionsAndAMaximizedDialogAnEmptyArray)
{
    ASSERT_EQ(_ui_attr_modify_int(m_dialog, kAttrXPos, 330), 0);
    ASSERT_EQ(_ui_attr_modify_int(m_dialog, kAttrYPos, 225), 0);
    ASSERT_EQ(_ui_attr_modify_int(m_dialog, kAttrWidth, 400), 0);
    ASSERT_EQ(_ui_attr_modify_int(m_dialog, kAttrHeight, 300), 0);
    EXPECT_EQ(_ui_krn_write_trail_data(m_dialog, UI_ACTION_MOVE), 0);
    EXPECT_EQ(narrow(written()), fractions({330, 225}));
    written().clear();
    EXPECT_EQ(_ui_krn_write_trail_data(m_dialog, UI_ACTION_RESIZE), 0);
    // Resize writes the position ahead of the size, so its first two fractions are those of Move.
    EXPECT_EQ(narrow(written()), fractions({330, 225, 400, 300}));
    // A position never set is written as the marker.
    written().clear();
    ASSERT_EQ(_ui_attr_modify_int(m_dialog, kAttrXPos, -32768), 0);
    EXPECT_EQ(_ui_krn_write_trail_data(m_dialog, UI_ACTION_MOVE), 0);
    // The 17 characters are the space, the count 2, a space, the 13 characters of -32768.000000
    // and a space. The marker is not scaled to the screen, and the comparison stops before the
    // fraction of y.
    EXPECT_EQ(narrow(written()).substr(0, 17), " 2 -32768.000000 ");
    written().clear();
    ASSERT_EQ(_ui_attr_modify_int(m_dialog, kAttrMaximized, 1), 0);
    for (int32_t action : {UI_ACTION_MOVE, UI_ACTION_RESIZE}) {
        written().clear();
        EXPECT_EQ(_ui_krn_write_trail_data(m_dialog, action), 0);
        // A count of 0 with no fractions stands for "maximized"; reading the same text back
        // maximizes the dialog, as the next test shows.
        EXPECT_EQ(narrow(written()), " 0\n");
    }
    // The other actions are the superclass's.
    EXPECT_EQ(_ui_krn_write_trail_data(m_dialog, UI_ACTION_CLOSE), -1);
}

TEST_F(DialogTrail, AnEmptyMoveMaximizesAndAReadMoveMarksTheGeometryAsTheUsers)
{
    // Cleared first, so that the 1 found below can come only from the read.
    ASSERT_EQ(_ui_attr_modify_int(m_dialog, kAttrUserResize, 0), 0);
    EXPECT_EQ(_ui_krn_read_trail_data(m_dialog, UI_ACTION_MOVE, u"0"), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(m_dialog, kAttrMaximized), 1);
    EXPECT_EQ(_ui_attr_retrieve_int(m_dialog, kAttrUserResize), 1);
    ASSERT_EQ(_ui_attr_modify_int(m_dialog, kAttrUserResize, 0), 0);
    const std::u16string place = [] {
        const std::string text = fractions({120, 90});
        // The reader is given the data without the leading space and the newline that the writer
        // puts around it, hence the first and last characters are dropped. Digits, points and
        // spaces widen to UTF-16 one for one.
        return std::u16string(text.begin() + 1, text.end() - 1);
    }();
    EXPECT_EQ(_ui_krn_read_trail_data(m_dialog, UI_ACTION_MOVE, place.c_str()), 0);
    // The dialog is still maximized from the empty Move above, so a Move with a place has to
    // restore it as well as position it.
    EXPECT_EQ(_ui_attr_retrieve_int(m_dialog, kAttrMaximized), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(m_dialog, kAttrXPos), 120);
    EXPECT_EQ(_ui_attr_retrieve_int(m_dialog, kAttrYPos), 90);
    EXPECT_EQ(_ui_attr_retrieve_int(m_dialog, kAttrUserResize), 1);
    // Bad data leaves the geometry alone.
    ASSERT_EQ(_ui_attr_modify_int(m_dialog, kAttrUserResize, 0), 0);
    testing::internal::CaptureStderr();
    // One value where Move needs two: the read fails before it marks the geometry as the user's.
    // What it prints is caught and thrown away.
    EXPECT_EQ(_ui_krn_read_trail_data(m_dialog, UI_ACTION_MOVE, u"1 0.5"), -1);
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(_ui_attr_retrieve_int(m_dialog, kAttrUserResize), 0);
}

TEST_F(DialogTrail, AResizeBelowTheMinimumReplaysAtTheMinimumWithAMessage)
{
    // The minimum width lies above the 150 to be replayed and the minimum height below the 200, so
    // the limit applies to one axis and leaves the other as a control.
    ASSERT_EQ(_ui_attr_modify_int(m_dialog, kAttrMinWidth, 300), 0);
    ASSERT_EQ(_ui_attr_modify_int(m_dialog, kAttrMinHeight, 20), 0);
    const std::string text = fractions({100, 80, 150, 200});
    const std::u16string line(text.begin() + 1, text.end() - 1);
    testing::internal::CaptureStderr();
    // Limiting the size is no failure: the call still returns 0 and only prints a message.
    EXPECT_EQ(_ui_krn_read_trail_data(m_dialog, UI_ACTION_RESIZE, line.c_str()), 0);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("_ui_trl_get_resize: attempted resize width of trd = 150, smaller than min width 300 - "
                           "limit size to min size"),
              std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("attempted resize height"), std::string::npos) << printed;
    // The width rises from 150 to the minimum of 300, while the height keeps its 200.
    EXPECT_EQ(_ui_attr_retrieve_int(m_dialog, kAttrWidth), 300);
    EXPECT_EQ(_ui_attr_retrieve_int(m_dialog, kAttrHeight), 200);
    EXPECT_EQ(_ui_attr_retrieve_int(m_dialog, kAttrUserResize), 1);
    // The dialog is shared, so a minimum left here would limit the sizes of later tests.
    ASSERT_EQ(_ui_attr_modify_int(m_dialog, kAttrMinWidth, 0), 0);
    ASSERT_EQ(_ui_attr_modify_int(m_dialog, kAttrMinHeight, 0), 0);
}

TEST_F(DialogTrail, TheReplayPlanGrabsTheZoneOfWhatChanges)
{
    // All decoration is zero, so the outer frame is the rectangle itself.
    const dlg_frame_dims frame{};
    // Position and size, so the right edge is at 500 and the bottom edge at 400.
    const ui_rect start{100, 100, 400, 300};
    struct Case {
        ui_rect end;
        int32_t zone;
        const char* cursor;
    };
    // The zones count a grid of three by three, row by row: 1 is the top left corner, 5 the
    // middle, which moves, and 9 the bottom right corner. What counts is which edges shift: {90,
    // 100, 410, 300} still ends at 90 + 410 = 500, so only the left edge moves and the zone is 4.
    // {300, 100, 400, 300} keeps its size, so it is a move.
    const Case cases[] = {
        {{100, 100, 400, 300}, 0, nullptr}, // nothing changes: only shown
        {{300, 100, 400, 300}, 5, "UI all size cursor image"},
        {{100, 100, 450, 300}, 6, "UI horz size cursor image"},
        {{90, 100, 410, 300}, 4, "UI horz size cursor image"},
        {{100, 100, 400, 350}, 8, "UI vert size cursor image"},
        {{100, 90, 400, 310}, 2, "UI vert size cursor image"},
        {{90, 90, 410, 310}, 1, "UI NWSE size cursor image"},
        {{100, 100, 410, 310}, 9, "UI NWSE size cursor image"},
        {{90, 100, 410, 310}, 7, "UI NESW size cursor image"},
        {{100, 90, 410, 310}, 3, "UI NESW size cursor image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        const dlg_replay_plan plan = dlg_plan_replay(start, c.end, frame, 300);
        EXPECT_EQ(plan.zone, c.zone);
        if (c.cursor == nullptr)
            EXPECT_EQ(plan.cursor, nullptr);
        else
            EXPECT_STREQ(plan.cursor, c.cursor);
    }
    // Replaying Move to where the dialog stands changes nothing.
    const int32_t x = _ui_attr_retrieve_int(m_dialog, kAttrXPos);
    const int32_t y = _ui_attr_retrieve_int(m_dialog, kAttrYPos);
    EXPECT_EQ(_ui_dialog_animate_replay(m_dialog, x, y, -1, -1), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(m_dialog, kAttrXPos), x);
}

TEST_F(DialogTrail, AMoveOf200PixelsOfAFrame400WideLasts150MsIn200StepsOfFourBars)
{
    const dlg_frame_dims frame{};
    const dlg_replay_plan plan = dlg_plan_replay({0, 0, 400, 300}, {200, 0, 400, 300}, frame, 300);
    // One step a pixel. The duration is 300 * (200 * 1000 / 400) = 300 * 500 = 150000
    // microseconds: half the frame's width takes half of the 300 ms.
    EXPECT_EQ(plan.steps, 200);
    EXPECT_EQ(plan.duration_us, 150000);
    ui_rect bars[4];
    dlg_outline_bars(dlg_outer_of({0, 0, 400, 300}, frame), bars);
    // Top, bottom, left and right, 4 pixels thick. The side bars start below the top bar and are
    // 300 - 2 * 4 = 292 high, so no corner is covered twice.
    const ui_rect expected[4] = {{0, 0, 400, 4}, {0, 296, 400, 4}, {0, 4, 4, 292}, {396, 4, 4, 292}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bars[i].x, expected[i].x) << i;
        EXPECT_EQ(bars[i].y, expected[i].y) << i;
        EXPECT_EQ(bars[i].width, expected[i].width) << i;
        EXPECT_EQ(bars[i].height, expected[i].height) << i;
    }
    // The outer frame adds the decoration and the offsets.
    const dlg_frame_dims decorated{3, 20, 3, 4, 20, 5, 10};
    // The origin moves back by 3 and 20, to 97 and 80; the size grows by 7 and 35, to 407 and 335.
    const ui_rect outer = dlg_outer_of({100, 100, 400, 300}, decorated);
    EXPECT_EQ(outer.x, 97);
    EXPECT_EQ(outer.y, 80);
    EXPECT_EQ(outer.width, 407);
    EXPECT_EQ(outer.height, 335);
    // The quotient first while it is at least 1, else the product first.
    EXPECT_EQ(dlg_plan_replay({0, 0, 400, 300}, {0, 3, 400, 300}, frame, 300).duration_us, 300 * (3000 / 400));
    // Here 1000 / 2000 would be 0 in whole numbers and the replay would take no time, so the
    // product comes first: 300000 / 2000 = 150. In the case above, 3000 / 400 is cut to 7 and
    // gives 2100, where the product first would give 2250. That move is downwards, yet the divisor
    // is the width of 400.
    EXPECT_EQ(dlg_plan_replay({0, 0, 2000, 300}, {1, 0, 2000, 300}, frame, 300).duration_us, 300 * 1000 / 2000);
    // A frame of no size still gives a duration.
    EXPECT_EQ(dlg_plan_replay({0, 0, 0, 0}, {5, 0, 0, 0}, frame, 2).duration_us, 10000);
}

TEST_F(DialogTrail, ReplayedActionsCloseDoesNothingMoveEndsAtTheNewPlace)
{
    const int32_t x = _ui_attr_retrieve_int(m_dialog, kAttrXPos);
    const int32_t y = _ui_attr_retrieve_int(m_dialog, kAttrYPos);
    const ui_attr_slot close[] = {UI_ACTION_CLOSE, 0};
    EXPECT_EQ(_ui_krn_do_operation(m_dialog, 2182, close), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(m_dialog, kAttrXPos), x);
    // The dialog is still found by name, so a replayed Close did not destroy it.
    EXPECT_NE(_ui_krn_mgr_find_component("trd", "trd"), DB_HANDLE_ERROR);
    // The target is taken from the present place, so that both coordinates have to change.
    const ui_attr_slot move[] = {UI_ACTION_MOVE, x + 3, y + 2, 0};
    EXPECT_EQ(_ui_krn_do_operation(m_dialog, 2182, move), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(m_dialog, kAttrXPos), x + 3);
    EXPECT_EQ(_ui_attr_retrieve_int(m_dialog, kAttrYPos), y + 2);
}

} // namespace dialog_trail_tests
