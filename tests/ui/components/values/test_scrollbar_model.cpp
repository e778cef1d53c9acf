// The ScrollBar's value model, resource check, validation, operations,
// part geometry and dispatcher on bars made from resource texts at display
// kind 0 (no views: the geometry lands in the working attributes when the
// bar is placed).
#include "tests/ui/components/values/scrollbar_fixture.h"
#include "ui/kernel/krn_instances.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/style_queries.h"

using namespace scrollbar;
namespace sb = scrollbar;
using scrollbar_fixture::fired;

TEST_F(ScrollBarTest, ResourcesCompleteTheIntervalsAndSnapTheValue)
{
    struct Case {
        const char* resources;
        int32_t intervals, line, page, value;
    };
    const Case cases[] = {
        // The default range without a value shows 0.
        {"", 65535, 1, 6553, 0},
        {"(s.MinInteger 0) (s.MaxInteger 100) (s.Intervals 100) (s.PageIntervals 10) (s.Integer 100)", 100, 1, 10, 90},
        {"(s.MinInteger 0) (s.MaxInteger 10) (s.Intervals 4) (s.Integer 7)", 4, 1, 0, 5},
        {"(s.MinInteger 0) (s.MaxInteger 10) (s.Intervals 4) (s.Integer 8)", 4, 1, 0, 8},
        // A reversed range starts at its minimum.
        {"(s.MinInteger 100) (s.MaxInteger 0)", 100, 1, 10, 100},
        {"(s.MinInteger 0) (s.MaxInteger 50) (s.LineIntervals 70) (s.PageIntervals 80)", 50, 1, 5, 0},
    };
    const char* devices[] = {"D0", "D1", "D2", "D3", "D4", "D5"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const db_handle made = bar(cases[i].resources, devices[i]);
        manage(component("l", devices[i]));
        EXPECT_EQ(attr(made, sb::ATTR_INTERVALS), cases[i].intervals) << cases[i].resources;
        EXPECT_EQ(attr(made, sb::ATTR_LINE_INTERVALS), cases[i].line) << cases[i].resources;
        EXPECT_EQ(attr(made, sb::ATTR_PAGE_INTERVALS), cases[i].page) << cases[i].resources;
        EXPECT_EQ(value(made), cases[i].value) << cases[i].resources;
    }
}

TEST_F(ScrollBarTest, ResourceAndValidationRefusals)
{
    // The kernel refuses a bar whose resources fail the check.
    EXPECT_NE(refused("(s.MinInteger 0) (s.MaxInteger 10) (s.Intervals 20)")
                  .find("scrollbar_init_resource - number of intervals specified is > range of the scrollbar: s"),
              std::string::npos);
    db_handle made = bar("(s.MinInteger 0) (s.MaxInteger 100) (s.Intervals 100) (s.Integer 4)");
    // A narrower range cuts the intervals and the page to it.
    EXPECT_EQ(modify(made, sb::ATTR_MAX_INTEGER, 10), 0) << printed;
    EXPECT_EQ(attr(made, sb::ATTR_INTERVALS), 10);
    EXPECT_EQ(attr(made, sb::ATTR_PAGE_INTERVALS), 10);
    EXPECT_EQ(modify(made, sb::ATTR_PAGE_INTERVALS, 1), 0) << printed;
    EXPECT_EQ(modify(made, sb::ATTR_INTEGER, 4), 0) << printed;
    EXPECT_EQ(modify(made, sb::ATTR_INTERVALS, 11), -1);
    EXPECT_TRUE(reported("scrollbar_validate - number of intervals specified is greater than the range of the "
                         "scrollbar: s@D"))
        << printed;
    EXPECT_EQ(modify(made, sb::ATTR_INTEGER, 11), -1);
    EXPECT_TRUE(reported("scrollbar_validate - integer value specified is outside of the current range for "
                         "scrollbar: s@D"))
        << printed;
    EXPECT_EQ(value(made), 4);
    EXPECT_EQ(modify(made, sb::ATTR_ORIENTATION, 1), 0);
    manage(component("l"));
    for (int32_t attribute : {sb::ATTR_ORIENTATION, sb::ATTR_LENGTH}) {
        EXPECT_EQ(modify(made, attribute, 0), -1);
        EXPECT_TRUE(reported("Cannot modify " + std::string(_ui_krn_attr_name(made, attribute)) +
                             " after managing ScrollBar: s@D"))
            << printed;
    }
    EXPECT_EQ(attr(made, sb::ATTR_ORIENTATION), 1);
    EXPECT_EQ(operate(made, 2121, "Sans", 0, 10.0), -1);
    EXPECT_TRUE(reported("Cannot change the font after managing ScrollBar: s@D")) << printed;

    made = bar("(s.MinInteger 5) (s.MaxInteger 5)", "E");
    EXPECT_EQ(modify(made, sb::ATTR_INTEGER, 99), 0) << printed;
    EXPECT_EQ(value(made), 5);
    EXPECT_FALSE(move_by_intervals(made, 3));
    EXPECT_EQ(value(made), 5);
}

TEST_F(ScrollBarTest, IncrementAndMovesKeepTheValueOnReachableBoundaries)
{
    const db_handle made = bar("(s.MinInteger 0) (s.MaxInteger 100) (s.Intervals 100) (s.PageIntervals 10)");
    manage(component("l"));
    record(made, {UI_ACTION_UPDATE});
    EXPECT_EQ(operate(made, 2006, 95), 0);
    EXPECT_EQ(value(made), 90);
    EXPECT_EQ(operate(made, 2006, -200), 0);
    EXPECT_EQ(value(made), 0);
    EXPECT_TRUE(fired().empty());
    EXPECT_TRUE(move_by_intervals(made, 3));
    EXPECT_EQ(value(made), 3);
    EXPECT_FALSE(move_by_intervals(made, -5) && value(made) != 0);
    EXPECT_EQ(value(made), 0);

    const db_handle reversed = bar("(s.MinInteger 100) (s.MaxInteger 0)", "E");
    manage(component("l", "E"));
    EXPECT_TRUE(move_by_intervals(reversed, 1));
    EXPECT_EQ(value(reversed), 99);
}

TEST_F(ScrollBarTest, PartGeometry)
{
    // Buttons and the minimum thumb 10 long (menu-arrow lengths).
    struct Case {
        const char* resources;
        int32_t width, height;
        const char* trough; // before, thumb, after
        int32_t start, end;
    };
    const Case cases[] = {
        {"(s.Intervals 100) (s.PageIntervals 10) (s.MinInteger 0) (s.MaxInteger 100)", 120, 10, "0,10,90", 10, 10},
        {"(s.Intervals 100) (s.PageIntervals 10) (s.MinInteger 0) (s.MaxInteger 100) (s.Integer 90)", 120, 10,
         "90,10,0", 10, 10},
        // A vertical bar at its minimum has its thumb at the bottom.
        {"(s.Orientation 1) (s.Intervals 100) (s.PageIntervals 10) (s.MinInteger 0) (s.MaxInteger 100)", 10, 120,
         "90,10,0", 10, 10},
        // The thumb fills the trough when the page is the whole range.
        {"(s.Intervals 10) (s.PageIntervals 10) (s.MinInteger 0) (s.MaxInteger 10)", 120, 10, "0,100,0", 10, 10},
        // No page: the minimum thumb.
        {"(s.Intervals 100) (s.PageIntervals 0) (s.MinInteger 0) (s.MaxInteger 100)", 120, 10, "0,10,90", 10, 10},
        // Never below 8 pixels.
        {"(s.Intervals 1000) (s.PageIntervals 1) (s.MinInteger 0) (s.MaxInteger 1000)", 120, 10, "0,8,92", 10, 10},
        // Shorter than the two buttons: half each, no trough.
        {"", 15, 10, "0,0,0", 7, 8},
        // An insensitive bar has no thumb.
        {"(s.Sensitive 0)", 120, 10, "0,0,100", 10, 10},
    };
    const char* devices[] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const db_handle made = arrow_bar(cases[i].resources, devices[i]);
        manage(component("l", devices[i]));
        const ui_rect rect = {0, 0, cases[i].width, cases[i].height};
        ASSERT_EQ(_ui_krn_resize(made, &rect), 0);
        EXPECT_EQ(trough(made), cases[i].trough) << cases[i].resources;
        EXPECT_EQ(attr(made, sb::ATTR_TOP_POS), cases[i].start) << cases[i].resources;
        EXPECT_EQ(attr(made, sb::ATTR_BOTTOM_POS), cases[i].end) << cases[i].resources;
    }
}

TEST_F(ScrollBarTest, HitTestMapsPartsToKeys)
{
    const db_handle horizontal =
        arrow_bar("(s.Intervals 100) (s.PageIntervals 10) (s.MinInteger 0) (s.MaxInteger 100) "
            "(s.Integer 50)");
    show(horizontal, 120, 10);
    const db_handle vertical = arrow_bar("(s.Orientation 1) (s.Intervals 100) (s.PageIntervals 10) "
                                   "(s.MinInteger 0) (s.MaxInteger 100) (s.Integer 50)",
                                   "E");
    manage(component("l", "E"));
    const ui_rect rect = {0, 0, 10, 120};
    ASSERT_EQ(_ui_krn_resize(vertical, &rect), 0);
    struct Case {
        bool vertical;
        int32_t along, part, key;
    };
    const Case cases[] = {
        {false, 115, PART_INCREMENT, KEY_UP},   {false, 5, PART_DECREMENT, KEY_DOWN},
        {false, 20, PART_TROUGH, KEY_PAGE_DOWN}, {false, 100, PART_TROUGH, KEY_PAGE_UP},
        {false, 65, PART_TROUGH, 0},             {false, 65, PART_THUMB, 0},
        {true, 5, PART_INCREMENT, KEY_UP},       {true, 115, PART_DECREMENT, KEY_DOWN},
        {true, 20, PART_TROUGH, KEY_PAGE_UP},    {true, 100, PART_TROUGH, KEY_PAGE_DOWN},
        {false, 5, PART_INCREMENT, 0},
    };
    for (const Case& c : cases) {
        const db_handle made = c.vertical ? vertical : horizontal;
        const int32_t x = c.vertical ? 5 : c.along;
        const int32_t y = c.vertical ? c.along : 5;
        EXPECT_EQ(scrollbar_hit_test(made, x, y, c.part), c.key == 0 ? 0 : key_code_of(c.key))
            << c.vertical << " " << c.along << " " << c.part;
    }
    // Off the bar across it.
    EXPECT_EQ(scrollbar_hit_test(horizontal, 20, 10, PART_TROUGH), 0);
}

TEST_F(ScrollBarTest, ButtonsAndKeysFireArmUpdateAndDisarm)
{
    const db_handle made = arrow_bar("(s.Intervals 100) (s.PageIntervals 10) (s.MinInteger 0) "
                               "(s.MaxInteger 100)");
    show(made, 120, 10);
    record(made, {UI_ACTION_ARM, UI_ACTION_UPDATE, UI_ACTION_DISARM});
    // The decrement button at the minimum changes nothing and fires no Arm,
    // yet the release still fires Update and Disarm.
    EXPECT_EQ(scrollbar_event(made, EVENT_ARM, 0, 5, 5, PART_DECREMENT), 1);
    EXPECT_EQ(value(made), 0);
    EXPECT_EQ(attr(made, sb::ATTR_TIMER_TYPE), TIMER_FIRST_DELAY);
    EXPECT_EQ(scrollbar_event(made, EVENT_DISARM, 0, 5, 5, PART_DECREMENT), 1);
    EXPECT_EQ(fired(), (std::vector<int32_t>{UI_ACTION_UPDATE, UI_ACTION_DISARM}));
    EXPECT_EQ(attr(made, sb::ATTR_TIMER_TYPE), 0);
    // A trough click pages and arms once.
    EXPECT_EQ(scrollbar_event(made, EVENT_ARM, 0, 100, 5, PART_TROUGH), 1);
    EXPECT_EQ(value(made), 10);
    EXPECT_EQ(scrollbar_event(made, EVENT_DISARM, 0, 100, 5, PART_TROUGH), 1);
    EXPECT_EQ(fired(), (std::vector<int32_t>{UI_ACTION_ARM, UI_ACTION_UPDATE, UI_ACTION_DISARM}));
    // A stepping key's release fires only after a change.
    EXPECT_EQ(scrollbar_event(made, EVENT_KEY, key_code_of(KEY_RIGHT), 0, 0, PART_THUMB), 1);
    EXPECT_EQ(value(made), 11);
    EXPECT_EQ(scrollbar_event(made, EVENT_DISARM, key_code_of(KEY_RIGHT), 0, 0, PART_THUMB), 1);
    EXPECT_EQ(fired(), (std::vector<int32_t>{UI_ACTION_ARM, UI_ACTION_UPDATE, UI_ACTION_DISARM}));
    EXPECT_EQ(scrollbar_event(made, EVENT_DISARM, key_code_of(KEY_RIGHT), 0, 0, PART_THUMB), 1);
    EXPECT_TRUE(fired().empty());
    // Home and End fire Update at once; End snaps to the last page.
    EXPECT_EQ(scrollbar_event(made, EVENT_KEY, key_code_of(KEY_END), 0, 0, PART_THUMB), 1);
    EXPECT_EQ(value(made), 90);
    EXPECT_EQ(scrollbar_event(made, EVENT_KEY, key_code_of(KEY_HOME), 0, 0, PART_THUMB), 1);
    EXPECT_EQ(value(made), 0);
    EXPECT_EQ(fired(), (std::vector<int32_t>{UI_ACTION_UPDATE, UI_ACTION_UPDATE}));
    // A key the bar does not use is left to others.
    EXPECT_EQ(scrollbar_event(made, EVENT_KEY, key_code_of(KEY_TAB), 0, 0, PART_THUMB), 0);
}

TEST_F(ScrollBarTest, ThumbDragFollowsThePointerAndSnapsAtTheRelease)
{
    const db_handle made = arrow_bar("(s.Intervals 100) (s.PageIntervals 10) (s.MinInteger 0) "
                               "(s.MaxInteger 100) (s.Tracking 1)");
    show(made, 120, 10);
    record(made, {UI_ACTION_ARM, UI_ACTION_UPDATE, UI_ACTION_DISARM});
    // Pressed 4 pixels inside the thumb, dragged 45 pixels to the right.
    EXPECT_EQ(scrollbar_event(made, EVENT_ARM, 0, 14, 5, PART_THUMB), 1);
    EXPECT_EQ(attr(made, sb::ATTR_SEL_ANCHOR_POS), 4);
    EXPECT_EQ(scrollbar_event(made, EVENT_DRAG, 0, 59, 5, PART_THUMB), 0);
    EXPECT_EQ(trough(made), "45,10,45");
    EXPECT_EQ(value(made), 45);
    // Beyond the end the thumb stops at the last page.
    EXPECT_EQ(scrollbar_event(made, EVENT_DRAG, 0, 500, 5, PART_THUMB), 0);
    EXPECT_EQ(trough(made), "90,10,0");
    EXPECT_EQ(value(made), 90);
    EXPECT_EQ(scrollbar_event(made, EVENT_DISARM, 0, 500, 5, PART_THUMB), 1);
    EXPECT_EQ(fired(),
              (std::vector<int32_t>{UI_ACTION_ARM, UI_ACTION_UPDATE, UI_ACTION_UPDATE, UI_ACTION_DISARM}));
}

TEST_F(ScrollBarTest, WheelStepsByLinesOrPages)
{
    struct Case {
        const char* line;
        int32_t key, count, value;
    };
    const Case cases[] = {
        {"1", KEY_UP, 3, 53},
        // Five notches of more than a fifth of the page move one line.
        {"3", KEY_UP, 5, 53},
        {"1", KEY_DOWN, 2, 48},
        {"1", KEY_PAGE_DOWN, 1, 40},
    };
    const char* devices[] = {"D0", "D1", "D2", "D3"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const db_handle made = bar(std::string("(s.Intervals 100) (s.PageIntervals 10) (s.MinInteger 0) "
                                               "(s.MaxInteger 100) (s.Integer 50) (s.LineIntervals ") +
                                       cases[i].line + ")",
                                   devices[i]);
        manage(component("l", devices[i]));
        EXPECT_EQ(scrollbar_mousewheel(made, 0, 0, key_code_of(cases[i].key), cases[i].count), 1);
        EXPECT_EQ(value(made), cases[i].value) << i;
    }
}

// A wheel notch at the last page, which the snap takes back, changes
// nothing and starts no gesture: no Arm, Update or Disarm.
TEST_F(ScrollBarTest, AWheelNotchPastTheLastPageFiresNothing)
{
    const db_handle made = bar("(s.Intervals 100) (s.PageIntervals 10) (s.MinInteger 0) (s.MaxInteger 100) "
                               "(s.Integer 90)");
    manage(component("l"));
    record(made, {UI_ACTION_ARM, UI_ACTION_UPDATE, UI_ACTION_DISARM});
    EXPECT_EQ(scrollbar_mousewheel(made, 0, 0, key_code_of(KEY_UP), 1), 1);
    EXPECT_EQ(value(made), 90);
    EXPECT_TRUE(fired().empty());
    EXPECT_EQ(scrollbar_mousewheel(made, 0, 0, key_code_of(KEY_DOWN), 1), 1);
    EXPECT_EQ(fired(), (std::vector<int32_t>{UI_ACTION_ARM, UI_ACTION_UPDATE, UI_ACTION_DISARM}));
}

namespace {

// A step on a bar and the value it leaves.
enum SbmStep : int32_t { SBM_SET, SBM_KEY, SBM_MOVE, SBM_INCREMENT };
struct SbmOp {
    SbmStep step;
    int32_t argument;
    int32_t value;
};

} // namespace

// The value model through every road that changes the value: validated
// modifies, keys, moves by intervals and the increment operation. The
// largest reachable value lies one page before the far end; a reversed
// range runs down; an empty range keeps its one value; the widest range
// moves by intervals of two without overflow.
TEST_F(ScrollBarTest, TheValueStaysOnReachableIntervalBoundariesOnEveryRoad)
{
    struct Case {
        const char* resources;
        int32_t start;
        std::vector<SbmOp> ops;
    };
    const Case cases[] = {
        {"", 0, {{SBM_KEY, KEY_UP, 1}, {SBM_KEY, KEY_PAGE_UP, 6554}, {SBM_KEY, KEY_HOME, -32768}}},
        {"(s.MinInteger 0) (s.MaxInteger 100) (s.Intervals 100) (s.PageIntervals 10)",
         0,
         {{SBM_SET, 100, 90},
          {SBM_KEY, KEY_UP, 90},
          {SBM_KEY, KEY_PAGE_UP, 90},
          {SBM_KEY, KEY_END, 90},
          {SBM_MOVE, 50, 90},
          {SBM_INCREMENT, 95, 90},
          {SBM_KEY, KEY_HOME, 0},
          {SBM_KEY, KEY_DOWN, 0},
          {SBM_INCREMENT, 89, 89},
          {SBM_KEY, KEY_RIGHT, 90},
          {SBM_KEY, KEY_RIGHT, 90}}},
        {"(s.MinInteger 0) (s.MaxInteger 10) (s.Intervals 4)",
         0,
         // No page: the thumb covers no interval and the far end is reached.
         {{SBM_SET, 7, 5}, {SBM_SET, 8, 8}, {SBM_KEY, KEY_UP, 10}, {SBM_KEY, KEY_DOWN, 8}, {SBM_SET, 2, 0}}},
        {"(s.MinInteger 100) (s.MaxInteger 0)",
         100,
         {{SBM_KEY, KEY_UP, 99}, {SBM_KEY, KEY_DOWN, 100}, {SBM_KEY, KEY_PAGE_UP, 90}, {SBM_KEY, KEY_END, 10}}},
        {"(s.MinInteger 5) (s.MaxInteger 5)",
         5,
         {{SBM_SET, 99, 5}, {SBM_SET, -7, 5}, {SBM_MOVE, 3, 5}, {SBM_KEY, KEY_UP, 5}, {SBM_INCREMENT, 10, 5}}},
        {"(s.MinInteger -2147483648) (s.MaxInteger 2147483646)",
         INT32_MIN,
         {{SBM_KEY, KEY_UP, -2147483646},
          {SBM_KEY, KEY_END, 1717986918},
          {SBM_KEY, KEY_PAGE_DOWN, 1288490190},
          {SBM_SET, 2147483645, 1717986918},
          {SBM_INCREMENT, 2147483647, 1717986918},
          {SBM_INCREMENT, -2147483647, -429496730},
          {SBM_INCREMENT, -2147483647, INT32_MIN},
          {SBM_MOVE, -5, INT32_MIN}}},
    };
    int device = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resources);
        const std::string name = "V" + std::to_string(device++);
        const db_handle made = bar(c.resources, name.c_str());
        manage(component("l", name.c_str()));
        EXPECT_EQ(value(made), c.start);
        for (const SbmOp& op : c.ops) {
            switch (op.step) {
            case SBM_SET:
                EXPECT_EQ(modify(made, sb::ATTR_INTEGER, op.argument), 0) << printed;
                break;
            case SBM_KEY:
                EXPECT_EQ(scrollbar_event(made, EVENT_KEY, key_code_of(op.argument), 0, 0, PART_TROUGH), 1);
                break;
            case SBM_MOVE:
                (void)move_by_intervals(made, op.argument);
                break;
            case SBM_INCREMENT:
                EXPECT_EQ(operate(made, OP_INCREMENT_INTEGER, op.argument), 0) << printed;
                break;
            }
            EXPECT_EQ(value(made), op.value) << op.step << " " << op.argument;
        }
    }
}

// A value outside the range in the resources is reported by the resource
// check, which answers -1 and leaves the value as it was given; the
// kernel then refuses the bar.
TEST_F(ScrollBarTest, AnOutOfRangeResourceValueIsReportedAndLeftAsGiven)
{
    EXPECT_NE(refused("(s.MinInteger 0) (s.MaxInteger 10) (s.Integer 50)")
                  .find("scrollbar_init_resource - integer value specified is outside of the current range for "
                        "scrollbar: s"),
              std::string::npos);
    const db_handle made = bar("(s.MinInteger 0) (s.MaxInteger 10)");
    ASSERT_EQ(_ui_attr_modify_int(made, sb::ATTR_INTEGER, 50), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(krn_init_resource(made, _ui_krn_get_resource(made)), -1);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reported("scrollbar_init_resource - integer value specified is outside of the current range for "
                         "scrollbar: s@D"))
        << printed;
    EXPECT_EQ(value(made), 50);
}

// Replaying a recorded Update shows the change: the arrow key of its way
// is pressed once per line step (each press fires Update on a tracking
// bar), then the recorded value is set; a recorded value outside the range
// answers -1 and changes nothing.
TEST_F(ScrollBarTest, ReplayingAnUpdateStepsWithArrowKeysToTheRecordedValue)
{
    struct Case {
        int32_t from, recorded;
        size_t presses;
        int result;
        int32_t final_value;
    };
    const Case cases[] = {
        {0, 5, 3, 0, 5},
        {8, 3, 3, 0, 3},
        {0, 2, 1, 0, 2},
        {4, 4, 0, 0, 4},
        {4, 11, 0, -1, 4},
    };
    int device = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.recorded));
        const std::string name = "R" + std::to_string(device++);
        const db_handle made = bar("(s.MinInteger 0) (s.MaxInteger 10) (s.Intervals 10) (s.PageIntervals 1) "
                                   "(s.LineIntervals 2) (s.Tracking 1) (s.Integer " +
                                       std::to_string(c.from) + ")",
                                   name.c_str());
        manage(component("l", name.c_str()));
        record(made, {UI_ACTION_UPDATE});
        EXPECT_EQ(operate(made, OP_REPLAY_ACTION, UI_ACTION_UPDATE, c.recorded), c.result) << printed;
        EXPECT_EQ(fired(), std::vector<int32_t>(c.presses, UI_ACTION_UPDATE));
        EXPECT_EQ(value(made), c.final_value);
    }
}

namespace {

// Bars in a style whose buttons are 17 pixels square and whose thumb's
// minimum is 12 pixels long with content margins of 11 along it.
struct ScrollBarStyledTest : ScrollBarTest {
    std::string style_name;

    void SetUp() override
    {
        ScrollBarTest::SetUp();
        style_name = layout_fixture::load_named_style("sbm_bars",
                                                      "[ScrollBarLeftButton]\nSize = 17, 17\n"
                                                      "[ScrollBarRightButton]\nSize = 17, 17\n"
                                                      "[ScrollBarHorzThumbButton]\nSize = 12, 17\n"
                                                      "ContentMargins = 5, 0, 6, 0\n"
                                                      "[ScrollBarUpButton]\nSize = 17, 17\n"
                                                      "[ScrollBarDownButton]\nSize = 17, 17\n"
                                                      "[ScrollBarVertThumbButton]\nSize = 17, 12\n");
        ASSERT_FALSE(style_name.empty());
    }
    void TearDown() override
    {
        _ui_style_set_queries(nullptr);
        ScrollBarTest::TearDown();
    }
};

std::string sbm_rect(const ui_rect& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

} // namespace

// The parts of bars in the style's sizes: the thumb's length is its page's
// share of the trough, never below the margins or 8 pixels, the style's
// minimum without a page and the whole trough for a page of every
// interval; a bar shorter than its buttons halves them (the down or left
// button takes the smaller half) and has no trough; a vertical bar's
// minimum is at its bottom.
TEST_F(ScrollBarStyledTest, PartGeometryFollowsTheStylesSizes)
{
    struct Case {
        const char* resources;
        int32_t width, height;
        const char* increment;
        const char* decrement;
        const char* thumb;
        int32_t before, after;
    };
    const Case cases[] = {
        {"(s.MinInteger 0) (s.MaxInteger 100) (s.Intervals 100) (s.PageIntervals 10) (s.Integer 45)", 200, 17,
         "183,0 17x17", "0,0 17x17", "92,0 16x17", 75, 75},
        {"(s.MinInteger 0) (s.MaxInteger 100) (s.Intervals 100) (s.PageIntervals 10)", 25, 17, "12,0 13x17",
         "0,0 12x17", "12,0 0x17", 0, 0},
        {"(s.Orientation 1) (s.MinInteger 0) (s.MaxInteger 100) (s.Intervals 100) (s.PageIntervals 10)", 17, 25,
         "0,0 17x13", "0,13 17x12", "0,13 17x0", 0, 0},
        {"(s.MinInteger 0) (s.MaxInteger 100) (s.Intervals 100) (s.PageIntervals 100)", 200, 17, "183,0 17x17",
         "0,0 17x17", "17,0 166x17", 0, 0},
        {"(s.MinInteger 0) (s.MaxInteger 100) (s.Intervals 100) (s.PageIntervals 0)", 200, 17, "183,0 17x17",
         "0,0 17x17", "17,0 12x17", 0, 154},
        {"(s.MinInteger 0) (s.MaxInteger 1000) (s.Intervals 1000) (s.PageIntervals 1)", 200, 17, "183,0 17x17",
         "0,0 17x17", "17,0 11x17", 0, 155},
        {"(s.Orientation 1) (s.MinInteger 0) (s.MaxInteger 100) (s.Intervals 100) (s.PageIntervals 10)", 17, 200,
         "0,0 17x17", "0,183 17x17", "0,167 17x16", 150, 0},
        {"(s.Sensitive False) (s.MinInteger 0) (s.MaxInteger 100) (s.Intervals 100) (s.PageIntervals 10) "
         "(s.Integer 45)",
         200, 17, "183,0 17x17", "0,0 17x17", "17,0 0x17", 0, 166},
    };
    int device = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resources);
        const std::string name = "G" + std::to_string(device++);
        const db_handle made = bar(std::string("(s.Style \"") + style_name + "\") " + c.resources, name.c_str());
        manage(component("l", name.c_str()));
        const ui_rect rect = {0, 0, c.width, c.height};
        ASSERT_EQ(_ui_krn_resize(made, &rect), 0);
        part_geometry geometry{};
        scrollbar_compute_geometry(made, {c.width, c.height}, &geometry);
        EXPECT_EQ(sbm_rect(geometry.parts[PART_INCREMENT]), c.increment);
        EXPECT_EQ(sbm_rect(geometry.parts[PART_DECREMENT]), c.decrement);
        EXPECT_EQ(sbm_rect(geometry.parts[PART_THUMB]), c.thumb);
        EXPECT_EQ(attr(made, sb::ATTR_LEFT_POS), c.before);
        EXPECT_EQ(attr(made, sb::ATTR_RIGHT_POS), c.after);
    }
}

namespace {

// What the kinds registered with the trail files: "class action attribute".
std::vector<std::string>& sbm_trail_registrations()
{
    static std::vector<std::string> registered;
    return registered;
}

// The kernel starts with the trail layer's registration recorded.
struct ScrollBarTrailTest : ScrollBarTest {
    ui_cmd_queries saved{};

    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        ScrollBarTest::install_kinds(containers, buttons);
        sbm_trail_registrations().clear();
        _uicmd_get_queries(&saved);
        ui_cmd_queries recording = saved;
        recording.trail_register_class_action_attr = [](int32_t class_id, int32_t action, int32_t attribute) {
            sbm_trail_registrations().push_back(std::to_string(class_id) + " " + std::to_string(action) + " " +
                                                std::to_string(attribute));
            return 0;
        };
        _uicmd_set_queries(&recording);
    }
    void TearDown() override
    {
        _uicmd_set_queries(&saved);
        ScrollBarTest::TearDown();
    }
};

} // namespace

// The trail lines of a bar's Update and Disarm carry its Integer.
TEST_F(ScrollBarTrailTest, UpdateAndDisarmLinesCarryTheValue)
{
    // The bar's own registrations (the superclass registers the Timer
    // action for every class).
    std::vector<std::string> bar_lines;
    for (const std::string& line : sbm_trail_registrations())
        if (line.rfind("23 7 ", 0) == 0 || line.rfind("23 2 ", 0) == 0)
            bar_lines.push_back(line);
    EXPECT_EQ(bar_lines, (std::vector<std::string>{"23 7 115", "23 2 115"}));
}

namespace {

// What a bar drew through the style manager and the image store.
std::vector<std::string>& sbm_drawn()
{
    static std::vector<std::string> drawn;
    return drawn;
}

// Records the style parts and images drawn instead of drawing them.
struct ScrollBarDrawnTest : ScrollBarTest {
    void SetUp() override
    {
        ScrollBarTest::SetUp();
        sbm_drawn().clear();
        ui_img_queries images{};
        images.size = sizeof images;
        images.image_load = [](const char*, int32_t) { return 0; };
        images.image_ref_get_size = [](ui_image_draw_rec* record) {
            record->width = 9;
            record->height = 5;
            return 0;
        };
        images.image_draw = [](ui_image_draw_rec* record, int32_t flags) {
            sbm_drawn().push_back(std::string(record->ref.name) + " x" + std::to_string(record->x) + " flags " +
                                  std::to_string(flags));
            return 0;
        };
        _ui_img_set_queries(&images);
        ui_style_queries styles{};
        styles.size = sizeof styles;
        styles.draw_background = [](ui_gfx*, int32_t, int32_t part, int32_t state, const ui_rect*, const ui_rect*,
                                    const ui_rect*) {
            // The bar's own parts are 45 to 54; the layout's background is no concern here.
            if (part >= 45 && part <= 54)
                sbm_drawn().push_back("part " + std::to_string(part) + " state " + std::to_string(state));
            return 0;
        };
        _ui_style_set_queries(&styles);
    }
    void TearDown() override
    {
        _ui_style_set_queries(nullptr);
        _ui_img_set_queries(nullptr);
        ScrollBarTest::TearDown();
    }
};

} // namespace

// A bar in menu-arrow mode (_LabelPos above 0) draws only the two arrow
// images at the label position, no track and no thumb; disabled (the bar
// insensitive, or the arrow at its end under AutoSensitive) with the image
// flags of the disabled look.
TEST_F(ScrollBarDrawnTest, InMenuArrowModeOnlyTheArrowImagesAreDrawn)
{
    struct Case {
        const char* resources;
        int32_t label_pos;
        std::vector<std::string> drawn;
    };
    const Case cases[] = {
        {"(s.Integer 45)", 3,
         {"UI Menu ScrollBar up image x3 flags 0", "UI Menu ScrollBar down image x3 flags 0"}},
        {"(s.Integer 45) (s.Sensitive False)", 3,
         {"UI Menu ScrollBar up image x3 flags 9", "UI Menu ScrollBar down image x3 flags 9"}},
        {"(s.Integer 100) (s.AutoSensitive True)", 3,
         {"UI Menu ScrollBar up image x3 flags 9", "UI Menu ScrollBar down image x3 flags 0"}},
        // Out of that mode the parts are the style's: the tracks, then the
        // arrows and the thumb.
        {"(s.Integer 45)", 0,
         {"part 48 state 0", "part 46 state 0", "part 45 state 0", "part 49 state 0", "part 47 state 0"}},
    };
    int device = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resources);
        const std::string name = "M" + std::to_string(device++);
        const db_handle made = bar(std::string("(s.Orientation 1) (s.MinInteger 0) (s.MaxInteger 100) "
                                               "(s.Intervals 100) (s.PageIntervals 10) ") +
                                       c.resources,
                                   name.c_str());
        manage(component("l", name.c_str()));
        ASSERT_EQ(_ui_attr_modify_int(made, sb::ATTR_LIST_ITEM_HEIGHT, 17), 0);
        ASSERT_EQ(_ui_attr_modify_int(made, sb::ATTR_LABEL_POS, c.label_pos), 0);
        const ui_rect area = {0, 0, 17, 100};
        ASSERT_EQ(_ui_krn_resize(made, &area), 0);
        sbm_drawn().clear();
        // No context to draw in: what is drawn is recorded.
        ui_gfx gfx{};
        EXPECT_EQ(scrollbar_draw_foreground(made, &gfx, &area), 0);
        EXPECT_EQ(sbm_drawn(), c.drawn);
    }
}
