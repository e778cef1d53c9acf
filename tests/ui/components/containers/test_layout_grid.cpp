// The grid algorithm through Layouts made from resource texts: sharing of
// extra and missing room, spanning cells, invisible children, sub-grids,
// placement by attachments and offsets, and the Layout's own sizes.
#include <cstdlib>

#include "tests/ui/components/containers/layout_fixture.h"

namespace {

// Boxes a and b side by side (c and d below them where asked), each
// filling its cell.
std::string filled(const char* name, int32_t width, int32_t height)
{
    // A std::string on the left is what lets the literals below be joined with +; two plain
    // character pointers cannot be added.
    const std::string n = name;
    return "(" + n + ".Columns " + std::to_string(width) + ") (" + n + ".Rows " + std::to_string(height) + ") (" + n +
           ".AttachLeft True) (" + n + ".AttachRight True) (" + n + ".AttachTop True) (" + n + ".AttachBottom True) ";
}

} // namespace

// The natural width is 10 + 10 = 20, so a target of 30 leaves 10 to share 1:2. Whole-number shares
// are 10 * 1 / 3 = 3 and 10 * 2 / 3 = 6; the pixel lost to rounding goes to the first column,
// which gives 14 and 16.
TEST_F(LayoutTest, ExtraWidthIsSharedBySizeabilityWithTheLostPixelToTheFirst)
{
    build("(Label a) (Label b)", filled("a", 10, 5) + filled("b", 10, 5) + "(.Layout (Grid (Rows 0) (Cols 1 2) a b))");
    const db_handle l = component("l");
    manage(l);
    EXPECT_EQ(size(l), "20x5");
    place(l, 30, 5);
    EXPECT_EQ(geometry(component("a")), "0,0,14,5");
    EXPECT_EQ(geometry(component("b")), "14,0,16,5");
}

// The child c needs 27 where the two columns it spans have 10 + 10. The missing 7 is split 3 and
// 3, and the odd pixel again goes to the first column: 14 and 13. Sizeability 0 keeps a column
// from taking extra room, not from growing to hold its children.
TEST_F(LayoutTest, ASpanningChildGrowsTheFixedColumnsItSpansEvenly)
{
    build("(Label a) (Label b) (Label c)",
          filled("a", 10, 5) + filled("b", 10, 5) + filled("c", 27, 5) +
              "(.Layout (Grid (Rows 0 0) (Cols 0 0) a b (Size 1 2) c))");
    const db_handle l = component("l");
    manage(l);
    EXPECT_EQ(size(l), "27x10");
    place(l, 27, 10);
    EXPECT_EQ(geometry(component("a")), "0,0,14,5");
    EXPECT_EQ(geometry(component("b")), "14,0,13,5");
    EXPECT_EQ(geometry(component("c")), "0,5,27,5");
}

TEST_F(LayoutTest, ATargetBelowTheNaturalSizeShrinksByShrinkRangeDownToTheMinimums)
{
    build("(Label a) (Label b)",
          filled("a", 30, 5) + "(a.MinColumns 10) " + filled("b", 20, 5) + "(b.MinColumns 10) " +
              "(.Layout (Grid (Rows 0) (Cols 1 1) a b))");
    const db_handle l = component("l");
    manage(l);
    EXPECT_EQ(size(l), "50x5");
    EXPECT_EQ(minimum(l), "20x5");
    // 20 of minimums, 10 more shared 20:10 by the shrink ranges.
    place(l, 30, 5);
    // The shares of the 10 are 10 * 20 / 30 = 6 and 10 * 10 / 30 = 3, and the lost pixel goes to
    // a: 10 + 6 + 1 = 17 and 10 + 3 = 13.
    EXPECT_EQ(geometry(component("a")), "0,0,17,5");
    EXPECT_EQ(geometry(component("b")), "17,0,13,5");
    // Below the minimums every column sits at its minimum.
    place(l, 12, 5);
    // The columns need 20 where 12 are given, so b ends at 20, past the layout's right edge,
    // rather than being squeezed.
    EXPECT_EQ(geometry(component("a")), "0,0,10,5");
    EXPECT_EQ(geometry(component("b")), "10,0,10,5");
}

// The widest child, b, sets 25 for the three columns: 3 * 25 = 75 in all, and c starts at 2 * 25 =
// 50 although it needs just 4 itself.
TEST_F(LayoutTest, FixedColumnsAreAllAsWideAsTheWidest)
{
    build("(Label a) (Label b) (Label c)",
          filled("a", 10, 5) + filled("b", 25, 5) + filled("c", 4, 5) +
              "(.GridFixedColumns True) (.Layout (Grid (Rows 0) (Cols 0 0 0) a b c))");
    const db_handle l = component("l");
    manage(l);
    EXPECT_EQ(size(l), "75x5");
    place(l, 75, 5);
    EXPECT_EQ(geometry(component("c")), "50,0,25,5");
}

// Pos counts rows and columns from 1. Row 1 is as high as its highest child, t, so the natural
// height is 8 + 5 + 5 + 5 = 23. The target adds 20 each way: column 2 goes from 20 to 40 and row 1
// from 8 to 28, while the fixed rows keep 5, which puts d at 28 + 5 + 5 = 38.
TEST_F(LayoutTest, ExtraRoomGoesOnlyToSizeableRowsAndColumns)
{
    build("(Label a) (Label b) (Label c) (Label d) (Label t)",
          filled("a", 10, 5) + filled("b", 10, 5) + filled("c", 10, 5) + filled("d", 10, 5) + filled("t", 20, 8) +
              "(.Layout (Grid (Rows 1 0 0 0) (Cols 0 1) a t b (Pos 3 1) c (Pos 4 1) d))");
    const db_handle l = component("l");
    manage(l);
    EXPECT_EQ(size(l), "30x23");
    place(l, 50, 43);
    EXPECT_EQ(geometry(component("t")), "10,0,40,28");
    EXPECT_EQ(geometry(component("a")), "0,0,10,28");
    EXPECT_EQ(geometry(component("b")), "0,28,10,5");
    EXPECT_EQ(geometry(component("d")), "0,38,10,5");
}

TEST_F(LayoutTest, AHiddenChildsRowTakesNoRoomUntilItShows)
{
    build("(Label a) (Label h)",
          filled("a", 10, 5) + filled("h", 10, 7) + "(h.Visible False) (.Layout (Grid (Rows 0 1) (Cols 1) a h))");
    const db_handle l = component("l");
    const db_handle h = component("h");
    manage(l);
    EXPECT_EQ(size(l), "10x5");
    place(l, 10, 25);
    // Row 2 holds nothing that takes room: its sizeability turned negative,
    // so row 1 (fixed) and row 2 share nothing; the content stays at the top.
    EXPECT_EQ(geometry(component("a")), "0,0,10,5");
    // The hidden child is changed and managed first, then the layout once more, so that its sizes
    // take the child in. The height becomes 5 + 7 = 12, and of the target's 25 the 13 left over go
    // to the sizeable row 2: 7 + 13 = 20.
    ASSERT_EQ(_ui_attr_modify_int(h, 3, 1), 0);
    ASSERT_EQ(_ui_krn_manage(h), 1);
    ASSERT_EQ(_ui_krn_manage(l), 1);
    EXPECT_EQ(size(l), "10x12");
    place(l, 10, 25);
    EXPECT_EQ(geometry(h), "0,5,10,20");
}

// Unlike a row whose one child is hidden, a column with no child at all keeps its sizeability
// here. The sub-grid gets the full 50; its fixed column 2 stays at 10, so the empty column 1 takes
// 40 and b starts there.
TEST_F(LayoutTest, AnEmptySizeableColumnOfASubGridPushesItsChildToTheRight)
{
    build("(Label b)", "(b.Columns 10) (b.Rows 5) (.Layout (Grid (Rows 0) (Cols 1) (Grid (Rows 0) (Cols 1 0) (Pos 1 2) b)))");
    const db_handle l = component("l");
    manage(l);
    EXPECT_EQ(size(l), "10x5");
    place(l, 50, 10);
    EXPECT_EQ(geometry(component("b")), "40,0,10,5");
}

TEST_F(LayoutTest, AttachmentsDecideWhereANarrowChildSits)
{
    struct Case {
        const char* attachments;
        const char* want;
    };
    // The cell is 31 wide and the child 10, which leaves 21: all of it before a child attached
    // right, half of it (21 / 2 = 10, rounded down) before one attached to neither side, and none
    // when both sides are attached, since the child is then stretched.
    const Case cases[] = {
        {"(a.AttachLeft True)", "0,0,10,5"},
        {"(a.AttachRight True)", "21,0,10,5"},
        {"", "10,0,10,5"},
        {"(a.AttachLeft True) (a.AttachRight True)", "0,0,31,5"},
    };
    int device = 0;
    for (const Case& c : cases) {
        // Each case gets a device name of its own, D0 to D3, so that the lookups by name below
        // find that case's layout and not an earlier one.
        const std::string name = "D" + std::to_string(device++);
        build("(Label a)", std::string("(a.Columns 10) (a.Rows 5) (a.AttachTop True) ") + c.attachments +
                               " (.Layout (Grid (Rows 0) (Cols 1) a))",
              name.c_str());
        const db_handle l = component("l", name.c_str());
        manage(l);
        place(l, 31, 5);
        EXPECT_EQ(geometry(component("a", name.c_str())), c.want) << c.attachments;
    }
}

// At 200 percent the offsets 10 and 3 become 20 and 6, while the labels' 10 columns stay as they
// are. The child a needs 20 + 10 = 30 and b 6 + 10 = 16, so the column is 30 wide and b, filling
// its cell, gets 30 - 6 = 24. An offset of the child's own replaces the layout's and is not added
// to it.
TEST_F(LayoutTest, TheLayoutsLeftOffsetIsEveryChildsDefaultDisplayScaled)
{
    krn_scale_reset();
    plat_env_set("UI_DISPLAY_SCALING", "200");
    build("(Label a) (Label b)",
          filled("a", 10, 5) + filled("b", 10, 5) + "(b.LeftOffset 3) (.LeftOffset 10) " +
              "(.Layout (Grid (Rows 0 0) (Cols 0) a b))");
    const db_handle l = component("l");
    manage(l);
    EXPECT_EQ(size(l), "30x10");
    place(l, 30, 10);
    EXPECT_EQ(geometry(component("a")), "20,0,10,5");
    EXPECT_EQ(geometry(component("b")), "6,5,24,5");
    // The environment is shared by the whole process, so the variable must not outlive this test.
    // The checks above are EXPECTs, which do not leave the test when they fail, so this line is
    // still reached.
    plat_env_unset("UI_DISPLAY_SCALING");
}

// The label could shrink from 30 to 10 columns, and with Collapsable True the layout's minimum
// follows it. With False the minimum is held at the natural 30; the height is 5 either way because
// no lower minimum is given for the rows.
TEST_F(LayoutTest, CollapsableFalseMakesTheMinimumTheNaturalSize)
{
    for (const char* collapsable : {"True", "False"}) {
        const std::string name = std::string("D") + collapsable;
        build("(Label a)",
              filled("a", 30, 5) + "(a.MinColumns 10) (.Collapsable " + collapsable +
                  ") (.Layout (Grid (Rows 0) (Cols 1) a))",
              name.c_str());
        const db_handle l = component("l", name.c_str());
        manage(l);
        EXPECT_EQ(minimum(l), std::string(collapsable) == "True" ? "10x5" : "30x5") << collapsable;
    }
}

TEST_F(LayoutTest, AComponentWithoutAGridIsLeftAloneWithALine)
{
    build("(Label a)", "(a.Columns 7)");
    const db_handle l = component("l");
    // The value 33 differs from the 5 of the area passed in, so a layout that wrote its size in
    // spite of the missing grid would show. The call still answers 0; the printed line is the sign
    // that nothing was laid out.
    ASSERT_EQ(_ui_attr_modify_int(l, 70, 33), 0);
    ui_rect area = {0, 0, 5, 5};
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_adjust_layout(l, 0, &area, nullptr), 0);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reported("resize_layout: no grid specified for l@D layout")) << printed;
    EXPECT_EQ(attr(l, 70), 33);
}

// The columns add up to 60000, more than a signed 16-bit number holds; folded, that would read as
// -5536. The reported size stops at 32767 instead, while the fixed columns keep their full width,
// so b still starts at 30000 and runs past the layout's edge.
TEST_F(LayoutTest, AnOversizedGridClipsInsteadOfFolding)
{
    build("(Label a) (Label b)",
          filled("a", 30000, 5) + filled("b", 30000, 5) + "(.Layout (Grid (Rows 0) (Cols 0 0) a b))");
    const db_handle l = component("l");
    manage(l);
    EXPECT_EQ(attr(l, 70), 32767);
    place(l, 32767, 5);
    EXPECT_EQ(geometry(component("b")), "30000,0,30000,5");
}
