// A Tree's life and geometry at display kind 0: the resource steps, the
// sizes it asks for when managed, the sash at resize, unrealising and
// realising again, and a clean destruction.
#include <gtest/gtest.h>

#include "tests/ui/trees/tree_fixture.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_screen.h"

namespace {

using namespace tree;

// Follows a Tree from its resources through managing, resizing and unrealising to destruction,
// checking the record behind it at each stage. Tests call make first, then set what managing
// reads, and only then manage or show, which manages and resizes in one go. A second resize is how
// the tests make the Tree compute its layout again.
struct TreeGeometryTest : UndecoratedTreeTest {
    void show(int32_t width, int32_t height)
    {
        manage(component("l"));
        resize(width, height);
    }
    void resize(int32_t width, int32_t height)
    {
        const ui_rect rect = {0, 0, width, height};
        ASSERT_EQ(_ui_krn_resize(made, &rect), 0);
    }
    void add_column(const char* name)
    {
        const char* names[] = {name};
        ASSERT_EQ(operate(made, OP_INSERT_COLUMNS, nullptr, 1, names), 0) << printed;
    }
};

// The drag switch is turned into the general drag site attribute and itself reads 0 afterwards.
// The drop types are masked with 8, so other types may be set beside it.
TEST_F(TreeGeometryTest, ResourceStepsMoveThePlacementAndTheDragSwitch)
{
    make("(t.TreeVerticalSBPosition 2) (t.TreeDragEnabled 1)");
    EXPECT_EQ(attr(made, ATTR_SCROLL_BAR_POSITION), 8);
    EXPECT_EQ(attr(made, ATTR_TREE_VERTICAL_SB_POSITION), 3);
    EXPECT_EQ(attr(made, ATTR_VALID_DRAG_SITE), 1);
    EXPECT_EQ(attr(made, ATTR_VALID_DROP_SITE), 1);
    EXPECT_EQ(attr(made, ATTR_VALID_DROP_TYPES) & 8, 8);
    EXPECT_EQ(attr(made, ATTR_TREE_DRAG_ENABLED), 0);
    EXPECT_EQ(data->vsb_place, 2) << "ScrollBarPosition 8: at the right of the tree pane";
}

TEST_F(TreeGeometryTest, ManagingSizesForTheLargerOfColumnsAndMinColumns)
{
    make("(t.Columns 2) (t.MinColumns 4) (t.Rows 3) (t.MinRows 2)");
    manage(component("l"));
    // The larger value wins in each direction: 4 of 2 and 4 columns, 3 of 3 and 2 rows.
    EXPECT_EQ(data->graph->view_width, 4 * char_width(data));
    EXPECT_EQ(data->graph->view_height, 3 * data->graph->row_height);
    EXPECT_EQ(data->graph->row_height % 2, 0);
    EXPECT_EQ(attr(made, ATTR_MANAGED), 1);
}

TEST_F(TreeGeometryTest, AnOddRowHeightIsRaisedToEven)
{
    make("(t.Columns 1) (t.MinColumns 1)");
    const int32_t font_height = data->graph->font_height;
    // The image sets the row: 15 pixels and a margin of at least 1 above
    // and below it make 17.
    data->graph->image_height = std::max(font_height, 15) | 1;
    const int32_t odd = data->graph->image_height + 2;
    ASSERT_EQ(odd % 2, 1);
    manage(component("l"));
    // With an image of 15 the row would be 17 and becomes 18.
    EXPECT_EQ(data->graph->row_height, odd + 1);
}

TEST_F(TreeGeometryTest, ANarrowTreeStartsOneHundredPixelsWide)
{
    make("(t.Columns 1) (t.MinColumns 1) (t.ScrollBarPosition 5)");
    manage(component("l"));
    // Makes sure that one column alone is narrower than 100 pixels; otherwise the width below
    // would not show the minimum at work.
    ASSERT_LT(char_width(data), 100);
    EXPECT_EQ(attr(made, ATTR_WIDTH), 100);
}

TEST_F(TreeGeometryTest, AResetSashIsRecomputedAtTheNextResizeOfTheSameSize)
{
    make("(t.TreeAttributeWindow 1) (t.Gravity 2)");
    add_column("a");
    show(400, 200);
    EXPECT_EQ(data->sash_position, 200);
    ASSERT_EQ(operate(made, OP_TREE_RESET_SASH_POS, 60), 0);
    // The operation just marks the sash as reset. Its 60 takes effect at the next resize, even
    // when the size is unchanged: 60 percent of 400 is 240, which leaves 160 for the attribute
    // pane.
    EXPECT_EQ(data->sash_position, SASH_RESET);
    resize(400, 200);
    EXPECT_EQ(data->sash_position, 240);
    EXPECT_EQ(data->attr_width, 160);
}

TEST_F(TreeGeometryTest, UnrealisingKeepsTheRecordAndAResizeRealisesAgain)
{
    make("(t.TreeAttributeWindow 1)");
    add_column("a");
    show(300, 200);
    ASSERT_TRUE(is_realized(data));
    EXPECT_EQ(_ui_krn_unrealize(made), 0);
    EXPECT_FALSE(is_realized(data));
    // The same record has to survive with its columns, since realising again builds on it.
    EXPECT_EQ(data_of(made), data);
    EXPECT_EQ(columns(made), "Default a");
    resize(300, 200);
    EXPECT_TRUE(is_realized(data));
    EXPECT_EQ(data->graph->batch, 0) << "the realisation closes the batch unrealize kept";
}

TEST_F(TreeGeometryTest, DestroyingARealisedTreeWithColumnsAndItemsReportsNothing)
{
    make("(t.TreeAttributeWindow 1)");
    add_column("a");
    add_column("b");
    show(300, 200);
    uiGraphNodeInfo info{};
    info.name = "root";
    int created = 0;
    ASSERT_NE(_ui_graph_add_node(data->graph, &info, &created), nullptr);
    // The info record is reused with just the name changed, so leaf takes its other fields from
    // the same zeroed start as root.
    info.name = "leaf";
    uiGraphNode* leaf = _ui_graph_add_node(data->graph, &info, &created);
    ASSERT_NE(leaf, nullptr);
    ASSERT_NE(_ui_graph_add_link(data->graph, nullptr, nullptr, _ui_graph_find_node(data->graph, "root"), leaf,
                                 nullptr, 1),
              nullptr);
    // Capturing starts right before the destruction, so output from building the Tree cannot fail
    // the test.
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_destroy_sub_tree(made), 0);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "");
}

} // namespace

namespace {

TEST_F(TreeGeometryTest, AChildAskingForASizeKeepsItWithoutAPosition)
{
    make("");
    manage(component("l"));
    const db_handle child = tree_scroll_bar(made, BAR_VERTICAL);
    ASSERT_NE(child, DB_HANDLE_ERROR);
    const ui_size size = {37, 21};
    ASSERT_EQ(_ui_krn_child_resize(child, &size), 0);
    // The text reads x, y, width, height. The Tree's own vertical bar serves as the child, and it
    // gets the size it asked for with -1,-1 as its position.
    EXPECT_EQ(geometry(child), "-1,-1,37,21");
}

} // namespace
