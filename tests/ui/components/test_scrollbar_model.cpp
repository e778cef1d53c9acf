// The ScrollBar's value model, resource check, validation, operations,
// part geometry and dispatcher on bars made from resource texts at display
// kind 0 (no views: the geometry lands in the working attributes when the
// bar is placed).
#include "tests/ui/components/scrollbar_fixture.h"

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
