// The Tree's frame and column headers at display kind 0: the border part
// that follows the scroll bars shown (none without decoration), the header
// states under the column selection policy, and the sort arrow that shows
// only when the style gives it a size, and the frame highlighted on entry.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/trees/tree_fixture.h"

namespace {

using namespace tree;

// Checks which style part and state the Tree picks for its frame and column headers. start makes a
// Tree with two columns, and the tests then write bar sizes, the pointer's column or a sort arrow
// straight into its record and ask the drawing helpers for their choice. Nothing has to be drawn
// or moved by a real pointer. The loops over styles call start once per case with a new device
// name, which replaces made and data.
struct TreeHeadersTest : TreeTest {
    db_handle made = DB_HANDLE_ERROR;
    uiTreeData* data = nullptr;

    void start(const std::string& resources, const char* device = "D")
    {
        made = make_tree(resources, device);
        ASSERT_NE(made, DB_HANDLE_ERROR);
        data = data_of(made);
        ASSERT_NE(data, nullptr);
        const ui_rect area{0, 0, 400, 300};
        ASSERT_EQ(tree_resize(made, &area), 0);
        const char* columns[] = {"c1", "c2"};
        ASSERT_EQ(operate(made, OP_INSERT_COLUMNS, nullptr, 2, columns), 0) << printed;
    }
};

TEST_F(TreeHeadersTest, TheBorderPartFollowsTheScrollBarsShown)
{
    start("(t.TreeAttributeWindow 1)");
    // The style's frame as manage measures it.
    ASSERT_EQ(_ui_attr_modify_int(made, ATTR_LEFT_DECOR, 2), 0);
    struct Case {
        int32_t vertical;
        int32_t horizontal; // the attribute pane's, which shows
        int32_t part;
    };
    // The part is 168, plus 1 for a horizontal bar and plus 2 for a vertical one, so both together
    // give 171.
    const Case cases[] = {{0, 0, 168}, {12, 0, 170}, {0, 12, 169}, {12, 12, 171}};
    for (const Case& c : cases) {
        data->graph->v_bar_width = c.vertical;
        data->graph->attr_bar_height = c.horizontal;
        // The tree pane's own horizontal bar is held at 0, so the attribute pane's bar alone
        // decides the horizontal share.
        data->graph->h_bar_height = 0;
        EXPECT_EQ(tree_border(made, data).part, c.part) << c.vertical << " " << c.horizontal;
    }
    ASSERT_EQ(_ui_attr_modify_int(made, ATTR_SENSITIVE, 0), 0);
    EXPECT_EQ(tree_border(made, data).state, 4);
}

TEST_F(TreeHeadersTest, AnUndecoratedTreeHasNoBorderPart)
{
    start("(t.Decorated 0) (t.TreeAttributeWindow 1)");
    // With decoration this bar would select part 170; without it the part stays 0 whatever bars
    // are shown.
    data->graph->v_bar_width = 12;
    EXPECT_EQ(tree_border(made, data).part, 0);
}

TEST_F(TreeHeadersTest, AHeaderUnderThePointerLooksHotOnlyWithColumnSelection)
{
    start("(t.TreeAttributeWindow 1)");
    TreeColumn* c1 = find_column(data, "c1");
    // A column without an item means that the pointer is over the column's header and not over a
    // cell.
    data->pointer_item = nullptr;
    data->pointer_column = c1;
    struct Case {
        int32_t policy;
        bool pressed;
        int32_t state;
    };
    // Policy 0 leaves the header in state 0 even when pressed. With selection allowed, a header
    // under the pointer gives 1, and a pressed one gives 7.
    const Case cases[] = {{0, false, 0}, {0, true, 0}, {1, false, 1}, {1, true, 7}, {4, true, 7}};
    for (const Case& c : cases) {
        ASSERT_EQ(_ui_attr_modify_int(made, ATTR_COLUMN_SELECTION_POLICY, c.policy), 0);
        EXPECT_EQ(tree_header_state(data, c1, c.pressed), c.state) << c.policy;
    }
    // The pointer is on c1, so c2 stays normal although the policy left by the last case allows
    // selection.
    EXPECT_EQ(tree_header_state(data, find_column(data, "c2"), false), 0);
    const int32_t selected[] = {column_number(data, c1)};
    ASSERT_EQ(_ui_attr_modify(made, ATTR_SELECTED_COLUMNS, selected, 1), 0);
    // The pointer is still on c1, so being selected outranks being under the pointer. An
    // insensitive Tree outranks both and gives 4 below.
    EXPECT_EQ(tree_header_state(data, c1, false), 2);
    ASSERT_EQ(_ui_attr_modify_int(made, ATTR_SENSITIVE, 0), 0);
    EXPECT_EQ(tree_header_state(data, c1, false), 4);
}

TEST_F(TreeHeadersTest, ASortArrowShowsOnlyWhenTheStyleSizesIt)
{
    const std::string sized = layout_fixture::load_named_style("tha", "[HeaderHorzUpArrow]\nSize = 8, 8\n");
    // This style has a section for the button but none for the arrow, so it loads while the arrow
    // has no size.
    const std::string unsized = layout_fixture::load_named_style("thb", "[HeaderHorzButton]\nFGColor = Red\n");
    ASSERT_FALSE(sized.empty());
    ASSERT_FALSE(unsized.empty());
    struct Case {
        std::string style;
        int32_t sort_arrow;
        int32_t button;
        int32_t arrow;
    };
    // The button part depends on the sort arrow alone: 0 gives 37, 1 gives 38 and 2 gives 40. The
    // arrow part also needs a size, so 1 gives 39 with the first style and 0 with the second.
    const Case cases[] = {{sized, 1, 38, 39}, {sized, 0, 37, 0}, {unsized, 1, 38, 0}, {unsized, 2, 40, 0}};
    int32_t device = 0;
    for (const Case& c : cases) {
        // Each case gets a device name of its own, H1 to H4, since start makes another Tree every
        // time.
        const std::string name = "H" + std::to_string(++device);
        start("(t.TreeAttributeWindow 1) (t.Style \"" + c.style + "\")", name.c_str());
        TreeColumn* c1 = find_column(data, "c1");
        c1->sort_arrow = c.sort_arrow;
        EXPECT_EQ(tree_header_part(c1), c.button) << c.style << " " << c.sort_arrow;
        EXPECT_EQ(tree_header_arrow(data->graph->style_id, c1), c.arrow) << c.style << " " << c.sort_arrow;
    }
}

} // namespace

namespace {

TEST_F(TreeHeadersTest, EnteringTheTreeHighlightsItsFrameOnlyWhenTheStyleHasAHotLook)
{
    const std::string hot = layout_fixture::load_named_style("thh", "[Tree(Hot)]\nFGColor = Red\n");
    const std::string plain = layout_fixture::load_named_style("thp", "[TreeNode]\nFGColor = Red\n");
    ASSERT_FALSE(hot.empty());
    ASSERT_FALSE(plain.empty());
    struct Case {
        std::string style;
        int32_t entered;
    };
    int32_t device = 0;
    for (const Case& c : {Case{hot, 1}, Case{plain, 0}}) {
        const std::string name = "E" + std::to_string(++device);
        start("(t.Style \"" + c.style + "\")", name.c_str());
        // Gives the Tree a frame width, as in the border test, so there is a frame to highlight.
        ASSERT_EQ(_ui_attr_modify_int(made, ATTR_LEFT_DECOR, 2), 0);
        (void)tree_fire_action(data->graph, UI_ACTION_ENTER);
        EXPECT_EQ(int_or(made, ATTR_HIGHLIGHT, -1), c.entered) << c.style;
        (void)tree_fire_action(data->graph, UI_ACTION_EXIT);
        // Leaving must clear the highlight, and with the plain style it has to stay 0 throughout.
        EXPECT_EQ(int_or(made, ATTR_HIGHLIGHT, -1), 0) << c.style;
    }
}

} // namespace
