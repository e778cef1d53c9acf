// The ToolBar's natural and minimum sizes, balanced rows, wrapping, shrink
// requests, uniform cells, spare room and placement across a row.
#include "tests/ui/components/buttons/toolbar_fixture.h"

namespace tb = toolbar;

// Four items of 30x20: two rows hold two each, 60x40, while -1 and 1 both give a single row. Nine
// rows measure the same as four, since there are only four items to fill them.
TEST_F(ToolBarTest, RowsBalanceTheNaturalSize)
{
    struct Case {
        int32_t rows;
        const char* natural;
    };
    const Case cases[] = {{2, "60x40"}, {-1, "120x20"}, {1, "120x20"}, {4, "30x80"}, {9, "30x80"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        // Each case builds items of the same names, so it starts from a fresh fixture. The first
        // TearDown pairs with googletest's own SetUp, and the last SetUp with its TearDown.
        TearDown();
        SetUp();
        const db_handle tool_bar = bar("(Label a) (Label b) (Label c) (Label d)",
                                       four_boxes() + " (.Rows " + std::to_string(c.rows) + ")");
        const ui_size natural = natural_of(tool_bar);
        EXPECT_EQ(std::to_string(natural.width) + "x" + std::to_string(natural.height), c.natural) << printed;
    }
}

TEST_F(ToolBarTest, ItemsWrapIntoRowsOfTheGivenWidth)
{
    const db_handle tool_bar = bar("(Label a) (Label b) (Label c) (Label d)", four_boxes());
    manage(component("l"));
    // Two items take 60 of the 70 pixels and a third would need 90, so c starts the second row.
    place(tool_bar, 70, 40);
    EXPECT_EQ(geometry(component("a")), "0,0,30,20");
    EXPECT_EQ(geometry(component("b")), "30,0,30,20");
    EXPECT_EQ(geometry(component("c")), "0,20,30,20");
    EXPECT_EQ(geometry(component("d")), "30,20,30,20");
    EXPECT_EQ(minimum(tool_bar), "30x20");
}

TEST_F(ToolBarTest, WithoutWrapNoRowBreaksAndTheMinimumIsTheCurrentSize)
{
    const db_handle tool_bar = bar("(Label a) (Label b) (Label c) (Label d)", four_boxes() + " (.Wrap False)");
    manage(component("l"));
    place(tool_bar, 70, 20);
    // d stays at 3 * 30 = 90, beyond the bar's 70 pixels, instead of starting a second row.
    EXPECT_EQ(geometry(component("d")), "90,0,30,20");
    const ui_size least = tb::minimum_size(tool_bar);
    EXPECT_EQ(least.width, 70);
    EXPECT_EQ(least.height, 20);
}

TEST_F(ToolBarTest, AnItemWiderThanTheBarIsAskedForTheRoomLessItsOffsets)
{
    struct Case {
        int32_t min_width;
        const char* geometry;
    };
    // 50 pixels of room, offsets 2 and 3: 45, unless the item needs more.
    const Case cases[] = {{30, "2,0,45,20"}, {48, "2,0,48,20"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.min_width);
        TearDown();
        SetUp();
        const db_handle tool_bar =
            bar("(Label a)", "(a.Columns 80) (a.Rows 20) (a.LeftOffset 2) (a.RightOffset 3) (a.MinColumns " +
                                 std::to_string(c.min_width) + ")");
        manage(component("l"));
        place(tool_bar, 50, 20);
        // With a minimum of 48 the item spans 2 to 50 and uses up the room of its right offset.
        EXPECT_EQ(geometry(component("a")), c.geometry);
    }
}

TEST_F(ToolBarTest, FixedWidthGivesCellsCappedAtTheMaximum)
{
    const db_handle tool_bar = bar("(Label a) (Label b)",
                                   "(a.Columns 30) (a.Rows 20) (b.Columns 10) (b.Rows 20) (b.LeftOffset 4) "
                                   "(.FixedWidth True)");
    ASSERT_EQ(_ui_attr_modify_int(tool_bar, tb::ATTR_MAX_WIDTH, 40), 0);
    manage(component("l"));
    place(tool_bar, 100, 20);
    // Both cells end up at the maximum of 40, wider than either item asks for. The left offset of
    // b comes out of its own cell: it starts at 40 + 4 = 44 and is 40 - 4 = 36 wide.
    EXPECT_EQ(attr(component("a"), 70), 40);
    EXPECT_EQ(geometry(component("b")), "44,0,36,20");
}

TEST_F(ToolBarTest, SpareRoomGoesToTheRowsTheLastTakingTheRest)
{
    const db_handle tool_bar = bar("(Label a) (Label b)",
                                   "(a.Columns 30) (a.Rows 20) (b.Columns 30) (b.Rows 20) (a.AttachTop True) "
                                   "(a.AttachBottom True) (b.AttachTop True) (b.AttachBottom True)");
    manage(component("l"));
    // flow_layout is called directly for the size it returns, so the test sets the bar's size and
    // brackets the call with ATTR_IN_CHILD_RESIZE itself.
    ASSERT_EQ(_ui_attr_modify_int(tool_bar, tb::ATTR_WIDTH, 40), 0);
    ASSERT_EQ(_ui_attr_modify_int(tool_bar, tb::ATTR_HEIGHT, 45), 0);
    ASSERT_EQ(_ui_attr_modify_int(tool_bar, tb::ATTR_IN_CHILD_RESIZE, 1), 0);
    // A width of 40 holds one item per row, and two rows of 20 need 40 of the 45 pixels. Of the
    // spare 5 the first row gets 2 and the last 3, so the items, attached at top and bottom,
    // become 22 and 23 high.
    const ui_size needed = tb::flow_layout(tool_bar, {40, 45}, true);
    ASSERT_EQ(_ui_attr_modify_int(tool_bar, tb::ATTR_IN_CHILD_RESIZE, 0), 0);
    EXPECT_EQ(geometry(component("a")), "0,0,30,22");
    EXPECT_EQ(geometry(component("b")), "0,22,30,23");
    // The spare room is not needed.
    EXPECT_EQ(needed.height, 40);
}

TEST_F(ToolBarTest, AnUnattachedItemIsCentredInItsRow)
{
    const db_handle tool_bar = bar("(Label a) (Label b)",
                                   "(a.Columns 30) (a.Rows 30) (b.Columns 30) (b.Rows 15) (a.AttachTop True)");
    manage(component("l"));
    place(tool_bar, 100, 30);
    EXPECT_EQ(geometry(component("a")), "0,0,30,30");
    // The row is 30 high because of a; b is 15, so (30 - 15) / 2 = 7 pixels, rounded down, lie
    // above it and 8 below.
    EXPECT_EQ(geometry(component("b")), "30,7,30,15");
}

TEST_F(ToolBarTest, AVerticalBarStacksItsItemsInColumns)
{
    const db_handle tool_bar = bar("(Label a) (Label b) (Label c) (Label d)",
                                   four_boxes() + " (.Orientation 1) (.Columns 2)");
    // Two columns of two items each: 2 * 30 by 2 * 20.
    const ui_size natural = natural_of(tool_bar);
    EXPECT_EQ(natural.width, 60);
    EXPECT_EQ(natural.height, 40);
}

// Without the menu kinds installed here the chevron's creation is
// reported, and the line still hides what does not fit.
TEST_F(ToolBarTest, ASingleLineHidesTheItemsThatDoNotFit)
{
    const db_handle tool_bar = bar("(Label a) (Label b) (Label c) (Label d) (Label e)",
                                   four_boxes() + " (e.Columns 30) (e.Rows 20) (.Collapsable False) "
                                                  "(.MinVisibleItems 2)");
    // The minimum has room for MinVisibleItems items, 2 * 30 = 60, while the natural width counts
    // all five, 5 * 30 = 150.
    EXPECT_EQ(tb::minimum_size(tool_bar).width, 60);
    const ui_size natural = natural_of(tool_bar);
    EXPECT_EQ(natural.width, 150);
    manage(component("l"));
    // At 100 pixels a, b and c end at 90 and d would end at 120, so index 3, counted from 0, is
    // the first hidden one. At 160 all five fit and the index returns to -1.
    place(tool_bar, 100, 20);
    EXPECT_EQ(geometry(component("c")), "60,0,30,20");
    EXPECT_EQ(attr(tool_bar, tb::ATTR_FIRST_OBSCURED_CHILD), 3);
    place(tool_bar, 160, 20);
    EXPECT_EQ(geometry(component("e")), "120,0,30,20");
    EXPECT_EQ(attr(tool_bar, tb::ATTR_FIRST_OBSCURED_CHILD), -1);
}
