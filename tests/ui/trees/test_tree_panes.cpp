// The panes of a Tree: the sash with its limits and Gravity, the room the
// scroll bars take, the three private scroll bars and their handler, the
// row metrics, the layout hooks, the scroll to a named item and the mouse
// wheel's choice of bar.
#include <gtest/gtest.h>

#include <utility>

#include "tests/ui/trees/tree_fixture.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_screen.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_queue.h"
#include "ui/trees/internal/graph_internal.h"

namespace {

using namespace tree;

// Tests the pane code of a Tree by calling its internal functions directly: a test builds a Tree
// with make, sets widths, content sizes or percentages in data and its graph, runs one calculation
// and compares the fields it leaves behind. State carries over between calls on the same Tree, so
// the order of the calls within a test matters. The tests that need real scroll bars, a size or a
// realized Tree first call manage on the layout "l", and some then resize the Tree. The wheel
// tests at the end build on the same fixture with two bars made usable.
struct TreePanesTest : UndecoratedTreeTest {
    void with_column()
    {
        const char* names[] = {"a"};
        ASSERT_EQ(operate(made, OP_INSERT_COLUMNS, nullptr, 1, names), 0) << printed;
    }
    // A sash placed at pixels of a Tree of width pixels.
    void place(int32_t sash, int32_t width)
    {
        // The four fields have to agree, because the sash calculation starts from the previous
        // widths and percentage. With sash 200 of 400, both panes get 200 and the percentage is
        // 50.
        data->sash_position = sash;
        data->tree_width = sash;
        data->attr_width = width - sash;
        data->sash_percent = sash * 100 / width;
    }
    uiGraphNode* add(const char* name, uiGraphNode* parent = nullptr)
    {
        // The empty braces zero every field but the name, so the node carries no other settings.
        uiGraphNodeInfo info{};
        info.name = name;
        int created = 0;
        uiGraphNode* node = _ui_graph_add_node(data->graph, &info, &created);
        if (node != nullptr && parent != nullptr)
            (void)_ui_graph_add_link(data->graph, nullptr, nullptr, parent, node, nullptr, 1);
        return node;
    }
};

TEST_F(TreePanesTest, WideningFollowsGravity)
{
    struct Case {
        int32_t gravity;
        int32_t sash;
        int32_t attr_width;
    };
    // From 200 of 400 the Tree grows by 200. Gravity 2 keeps the 50 percent, so each pane gets
    // 300; Gravity 1 leaves the sash at 200 and gives the growth to the attribute window; Gravity
    // 3 leaves the attribute window at 200 and moves the sash to 400.
    const Case cases[] = {{2, 300, 300}, {1, 200, 400}, {3, 400, 200}};
    for (const Case& c : cases) {
        make("(t.TreeAttributeWindow 1) (t.Gravity " + std::to_string(c.gravity) + ")");
        with_column();
        place(200, 400);
        EXPECT_EQ(tree_compute_sash(data, 600, false), c.sash) << "Gravity " << c.gravity;
        EXPECT_EQ(data->attr_width, c.attr_width) << "Gravity " << c.gravity;
        // The fixture is rebuilt for each case, so no sash state passes from one Gravity to the
        // next. The SetUp after the last case leaves a live fixture for the TearDown that gtest
        // runs itself.
        TearDown();
        SetUp();
    }
}

TEST_F(TreePanesTest, TheSashStaysBetweenFiveAndNinetyFivePercent)
{
    make("(t.TreeAttributeWindow 1) (t.Gravity 2) (t.ScrollBarsWhenNeeded 1)");
    with_column();
    // At a width of 400, 2 percent is raised to 5 and gives 20, 99 is lowered to 95 and gives 380,
    // and 50 lies within the limits and gives 200.
    for (const auto& [percent, want] : {std::pair{2, 20}, std::pair{99, 380}, std::pair{50, 200}}) {
        // The previous call left a position behind. Unsetting it makes the calculation start from
        // the percentage again.
        data->sash_position = SASH_UNSET;
        data->sash_percent = percent;
        EXPECT_EQ(tree_compute_sash(data, 400, false), want) << percent;
    }
}

TEST_F(TreePanesTest, AResetSashWithGravityOneFitsNarrowerTreeContent)
{
    make("(t.TreeAttributeWindow 1) (t.ScrollBarsWhenNeeded 1)");
    with_column();
    // 50 percent of 400 would be 200, but the content needs only 60, so the sash moves in to 60
    // and the percentage becomes 60 * 100 / 400 = 15.
    data->graph->content_width = 60;
    data->sash_position = SASH_RESET;
    data->sash_percent = 50;
    EXPECT_EQ(tree_compute_sash(data, 400, false), 60);
    EXPECT_EQ(data->sash_percent, 15);
    // Wider content than the percentage allows keeps the percentage.
    data->graph->content_width = 300;
    data->sash_position = SASH_RESET;
    // The percentage kept is the 15 stored by the first call, not the 50 set at the start: 15
    // percent of 400 is 60, which is less than the content's 300.
    EXPECT_EQ(tree_compute_sash(data, 400, false), 60);
}

TEST_F(TreePanesTest, WithoutAnAttributeWindowTheTreePaneTakesTheWidth)
{
    make("");
    EXPECT_EQ(tree_compute_sash(data, 300, false), 300);
    EXPECT_EQ(data->sash_percent, 100);
    EXPECT_EQ(data->tree_width, 300);
    EXPECT_EQ(data->attr_width, 0);
}

TEST_F(TreePanesTest, BarsTakeNoRoomWhenTheContentFits)
{
    make("(t.TreeAttributeWindow 1) (t.ScrollBarsWhenNeeded 1)");
    with_column();
    manage(component("l"));
    // Indexed by bar number, so the three BAR_ constants must stay within 0 to 2.
    const int32_t thickness[] = {16, 16, 16};
    // A bar's thickness is its width when it is vertical and its height when it is horizontal.
    // Giving the bars a thickness makes the zero expected below mean that no room was taken, not
    // that the bars are empty.
    for (int32_t number : {BAR_TREE_H, BAR_ATTRIBUTE_H, BAR_VERTICAL})
        ASSERT_EQ(_ui_attr_modify_int(tree_scroll_bar(made, number), number == BAR_VERTICAL ? ATTR_WIDTH : ATTR_HEIGHT,
                                      thickness[number]),
                  0);
    data->tree_width = 200;
    data->attr_width = 200;
    data->graph->view_height = 200;
    data->graph->content_width = 50;
    data->graph->content_height = 50;
    _ui_tree_get_scrollbar_size(data);
    EXPECT_EQ(data->graph->v_bar_width + data->graph->h_bar_height + data->graph->attr_bar_width +
                  data->graph->attr_bar_height,
              0);
    // Taller content takes the vertical bar's room.
    data->graph->content_height = 500;
    _ui_tree_get_scrollbar_size(data);
    // Only the sum is checked, so the test does not fix which pane gives up the room for the 500
    // high content in the 200 high view.
    EXPECT_GT(data->graph->attr_bar_width + data->graph->v_bar_width, 0);
}

TEST_F(TreePanesTest, RowMetricsKeepTheirMinimaAndEvenRows)
{
    make("");
    uiGraphTop* graph = data->graph;
    // The heights cover no image, small and large odd ones and an even one, so both the minimum
    // height and the rounding to even rows come into play.
    for (int32_t image_height : {0, 7, 25, 40}) {
        graph->image_height = image_height;
        graph->image_width = 0;
        tree_row_metrics(graph);
        EXPECT_GE(graph->h_step, _ui_scale(20)) << image_height;
        EXPECT_GE(graph->h_step, 2 * graph->char_width + _ui_scale(2)) << image_height;
        EXPECT_GE(graph->row_height, _ui_scale(16)) << image_height;
        EXPECT_GE(graph->row_height, std::max(graph->font_height, image_height)) << image_height;
        EXPECT_EQ(graph->row_height % 2, 0) << image_height;
    }
    // The exact height can be told only when the image and not the font decides it: 25 is odd and
    // goes up to 26.
    if (graph->font_height < 25) {
        graph->image_height = 25;
        tree_row_metrics(graph);
        EXPECT_EQ(graph->row_height, 26);
    }
    // A node-type image widens the step by itself and s(4).
    graph->image_width = 30;
    tree_row_metrics(graph);
    // Unscaled and with a char_width of 6, this is 12 + 2 + 4 + 30 = 48, well above the minimum of
    // 20.
    EXPECT_EQ(graph->h_step, std::max(2 * graph->char_width + _ui_scale(2) + _ui_scale(4) + 30, _ui_scale(20)));
}

TEST_F(TreePanesTest, TheThreeBarsAreMadeScrolledByTheTree)
{
    make("");
    manage(component("l"));
    const char* names[] = {".TreeHsb", ".TreeAttribHsb", ".TreeVsb"};
    for (int32_t number : {BAR_TREE_H, BAR_ATTRIBUTE_H, BAR_VERTICAL}) {
        const db_handle bar = tree_scroll_bar(made, number);
        ASSERT_NE(bar, DB_HANDLE_ERROR) << names[number];
        EXPECT_STREQ(_ui_krn_get_name(bar), names[number]);
        EXPECT_EQ(attr(bar, ATTR_MAX_INTEGER), 100) << names[number];
        EXPECT_EQ(attr(bar, ATTR_LINE_INTERVALS), _ui_scale(16)) << names[number];
        // The bars start out insensitive, which is why the wheel tests have to switch them on
        // first.
        EXPECT_EQ(attr(bar, ATTR_SENSITIVE), 0) << names[number];
        EXPECT_EQ(attr(bar, ATTR_ALWAYS_AVAILABLE), 1) << names[number];
        EXPECT_EQ(attr(bar, ATTR_ORIENTATION), number == BAR_VERTICAL ? 1 : 0) << names[number];
    }
    // The bar exists already, so a second creation is refused rather than giving a duplicate.
    EXPECT_EQ(tree_create_scroll_bar(made, BAR_VERTICAL), DB_HANDLE_ERROR) << "made once";
}

TEST_F(TreePanesTest, TheVerticalBarScrollsToTheLargestOffsetLessItsValue)
{
    make("(t.Rows 4)");
    manage(component("l"));
    const ui_rect rect = {0, 0, 200, 100};
    ASSERT_EQ(_ui_krn_resize(made, &rect), 0);
    uiGraphNode* root = add("root");
    _ui_graph_begin_batch(data->graph);
    for (int32_t i = 0; i < 200; ++i)
        (void)add(("n" + std::to_string(i)).c_str(), root);
    (void)_ui_graph_set_expanded(root, 1);
    (void)_ui_graph_end_batch(data->graph);
    // The layout has to come before the scrolling update, because the 201 rows decide how far the
    // view can scroll.
    _ui_graph_relayout(data->graph);
    (void)_ui_graph_update_scrolling(data->graph, 1);
    // Makes sure there is enough to scroll for a bar value of 15 to lie well inside the range.
    ASSERT_GT(data->graph->v_max, 40);
    const db_handle bar = tree_scroll_bar(made, BAR_VERTICAL);
    ASSERT_EQ(_ui_attr_modify_int(bar, ATTR_INTEGER, 15), 0);
    ASSERT_NE(_ui_krn_process_action(bar, UI_ACTION_UPDATE), -1);
    // The update may leave further actions in the queue, so they are run before the offset is
    // read. The guard ends the loop after 100 entries if actions keep queueing new ones.
    for (int32_t guard = 0; guard < 100 && _ui_krn_actions_pending() > 0; ++guard)
        (void)_ui_krn_process_queued_entry();
    // The bar counts from the bottom: value 0 stands for the largest offset. With a v_max of 500,
    // the value 15 gives the offset 485.
    EXPECT_EQ(data->graph->v_offset, data->graph->v_max - 15);
}

TEST_F(TreePanesTest, TheRootPositionStaysWhileTheTreeHasItems)
{
    make("");
    EXPECT_NE(data->graph->flags & GRAPH_TREE_LAYOUT, 0u);
    ASSERT_NE(add("root"), nullptr);
    const uiGraphHooks before = data->graph->hooks;
    // The default layout serves as a marker: if the call below went through in spite of the node,
    // it would not stay in place.
    data->graph->hooks.layout = _ui_graph_default_layout;
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_tree_set_root_position(data), 0);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reported("_ui_tree_set_root_position: Cannot set root position, Tree contains Nodes")) << printed;
    EXPECT_EQ(data->graph->hooks.layout, &_ui_graph_default_layout);
    EXPECT_EQ(data->graph->hooks.node_at, before.node_at);
}

TEST_F(TreePanesTest, FindingAnUnknownItemIsReported)
{
    make("");
    testing::internal::CaptureStderr();
    EXPECT_EQ(graph_find_node(made, "nowhere", 0), -1);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reported("graph_find_node: Node <nowhere> not found")) << printed;
}

} // namespace

namespace {

using namespace tree;

TEST_F(TreePanesTest, WithoutGraphicsEveryDrawingCallSucceedsAndNoViewExists)
{
    make("(t.TreeAttributeWindow 1)");
    with_column();
    manage(component("l"));
    const ui_rect rect = {0, 0, 300, 200};
    ASSERT_EQ(_ui_krn_resize(made, &rect), 0);
    // The drawing calls below are made on a realized Tree, so their results are not just those of
    // one that is not yet set up.
    ASSERT_TRUE(is_realized(data));
    uiGraphNode* node = add("root");
    ASSERT_NE(node, nullptr);
    const ui_point points[] = {{0, 0}, {10, 10}};
    EXPECT_EQ(graph::sysdep_draw_node(data->graph, node), 1);
    EXPECT_EQ(graph::sysdep_erase_node(data->graph, node), 1);
    EXPECT_EQ(graph::sysdep_erase_link(data->graph, points, 2, 1), 1);
    EXPECT_EQ(graph::sysdep_scroll(data->graph, 9, 5), 1);
    // Both attributes would hold view pointers; null shows that realizing the Tree made no native
    // view.
    EXPECT_EQ(comp::ptr_or_null(made, ATTR_CLASS_PARTS), nullptr);
    EXPECT_EQ(comp::ptr_or_null(made, ATTR_DEPENDENT_DATA), nullptr);
    const ui_tree_sysdep_row& row = tree_sysdep();
    // The return values differ by call: the row redraw reports 1 like the node and link calls
    // above, while creating the window and painting give 0.
    EXPECT_EQ(row.create_attribute_window(data), 0);
    EXPECT_EQ(row.redraw_row(data, node, 1), 1);
    EXPECT_EQ(row.paint(data, 0), 0);
    EXPECT_EQ(tree_set_focus(made), 0);
}

TEST_F(TreePanesTest, TheColumnAtAPointSkipsTheTreeColumnAndHiddenOnes)
{
    make("(t.TreeAttributeWindow 1)");
    const char* names[] = {"a", "b", "c"};
    ASSERT_EQ(operate(made, OP_INSERT_COLUMNS, nullptr, 3, names), 0) << printed;
    find_column(data, "a")->pixels = 30;
    find_column(data, "b")->pixels = 20;
    find_column(data, "c")->pixels = 40;
    // If b still counted, its 20 pixels would take x from 31 to 50 and the case at 31 would find b
    // instead of c.
    find_column(data, "b")->flags &= ~COLUMN_VISIBLE;
    struct Case {
        int32_t x;
        const char* want;
    };
    // A column's right edge belongs to it: a reaches through 30, c through 30 + 40 = 70, and 71
    // lies past the last visible column. The expected null works because EXPECT_STREQ accepts two
    // null pointers as equal.
    for (const Case& c : {Case{0, "a"}, Case{30, "a"}, Case{31, "c"}, Case{70, "c"}, Case{71, nullptr}}) {
        TreeColumn* column = _ui_tree_column_at(data, c.x);
        EXPECT_STREQ(column != nullptr ? column->name : nullptr, c.want) << c.x;
    }
}

} // namespace

namespace {

using namespace tree;

TEST_F(TreePanesTest, TheAttributeWindowScrollsOverTheColumnsItCannotShow)
{
    make("(t.TreeAttributeWindow 1) (t.ScrollBarsWhenNeeded 1)");
    with_column();
    data->total_width = 300;
    data->attr_width = 200;
    tree_attribute_layout(data, false);
    // The range is what does not fit: 300 of columns less 200 of window.
    EXPECT_EQ(data->attr_range, 100);
    tree_scroll_attribute(data, 70);
    EXPECT_EQ(data->attr_offset, 70);
    // The argument is a change, not a position: 70 + 70 would be 140 and is cut to the range of
    // 100.
    tree_scroll_attribute(data, 70);
    EXPECT_EQ(data->attr_offset, 100) << "kept within the range";
    tree_scroll_attribute(data, -500);
    EXPECT_EQ(data->attr_offset, 0);
    // Leaves the offset at 90, beyond the range of 50 that the wider window will have, so that the
    // layout has something to correct.
    tree_scroll_attribute(data, 90);
    // A wider window gives the offset back.
    data->attr_width = 250;
    tree_attribute_layout(data, false);
    EXPECT_EQ(data->attr_range, 50);
    EXPECT_EQ(data->attr_offset, 50);
    data->attr_width = 400;
    tree_attribute_layout(data, false);
    // 300 - 400 is negative, so the range stops at 0 and takes the offset with it.
    EXPECT_EQ(data->attr_range, 0);
    EXPECT_EQ(data->attr_offset, 0);
}

TEST_F(TreePanesTest, PaneRegionsSplitAtTheSashBelowTheHeaderRow)
{
    make("(t.TreeAttributeWindow 1) (t.Gravity 2) (t.ScrollBarsWhenNeeded 1)");
    with_column();
    manage(component("l"));
    const ui_rect rect = {0, 0, 400, 300};
    ASSERT_EQ(_ui_krn_resize(made, &rect), 0);
    const int32_t rows_top = attr(made, ATTR_LIST_ITEM_HEIGHT);
    ASSERT_GT(rows_top, 0) << "the attribute window brings the header row";
    // A null size means the Tree's current size, here 400 by 300. With Gravity 2 and no sash
    // placed, the split falls in the middle, at 200.
    const TreePaneRegions regions = tree_pane_regions(made, nullptr, data);
    EXPECT_EQ(regions.tree.x, 0);
    EXPECT_EQ(regions.tree.y, rows_top);
    EXPECT_EQ(regions.tree.width, 200);
    EXPECT_EQ(regions.tree_header.height, rows_top);
    EXPECT_EQ(regions.attribute.x, 200);
    EXPECT_EQ(regions.attribute.width, 200);
    EXPECT_EQ(regions.attribute_header.width, 200);
    // A given size replaces the Tree's own. At width 0 the tree pane must come out as 0 and not
    // negative.
    const ui_size none = {0, 300};
    EXPECT_EQ(tree_pane_regions(made, &none, data).tree.width, 0);
}

} // namespace

namespace {

// Adds the vertical bar and the tree pane's horizontal one, both sensitive and visible, so that a
// wheel step can reach either. Each test then takes one of these conditions away to see where the
// step goes.
struct TreeWheelTest : TreePanesTest {
    db_handle vertical = DB_HANDLE_ERROR;
    db_handle horizontal = DB_HANDLE_ERROR;

    void SetUp() override
    {
        TreePanesTest::SetUp();
        make("");
        manage(component("l"));
        vertical = tree_scroll_bar(made, BAR_VERTICAL);
        horizontal = tree_scroll_bar(made, BAR_TREE_H);
        ASSERT_NE(vertical, DB_HANDLE_ERROR);
        ASSERT_NE(horizontal, DB_HANDLE_ERROR);
        for (db_handle bar : {vertical, horizontal}) {
            ASSERT_EQ(_ui_attr_modify_int(bar, ATTR_SENSITIVE, 1), 0);
            ASSERT_EQ(_ui_attr_modify_int(bar, ATTR_VISIBLE, 1), 0);
        }
    }
    // The change of each bar's value after one wheel step.
    std::pair<int32_t, int32_t> step(int32_t number)
    {
        // 50 is the middle of the bars' range up to 100, so a step in either direction shows as a
        // change and is not cut off at an end.
        for (db_handle bar : {vertical, horizontal})
            EXPECT_EQ(_ui_attr_modify_int(bar, ATTR_INTEGER, 50), 0);
        // The direction is a key code in the upper 16 bits of the key argument, the lower bits
        // being left clear of modifiers.
        const int result = captured([&] { return tree_mousewheel(made, 0, 0, number << 16, 1); });
        EXPECT_EQ(result, 1) << printed;
        return {attr(vertical, ATTR_INTEGER) - 50, attr(horizontal, ATTR_INTEGER) - 50};
    }
};

TEST_F(TreeWheelTest, SidewaysStepsAndStepsTheVerticalBarCannotTakeGoToTheHorizontalOne)
{
    // The size and sign of a step to the right are measured, not assumed, and serve as the
    // yardstick for the sideways steps below.
    const int32_t right = step(UI_KEY_RIGHT).second;
    ASSERT_NE(right, 0);
    EXPECT_EQ(step(UI_KEY_RIGHT).first, 0);
    const auto up = step(UI_KEY_UP);
    EXPECT_NE(up.first, 0) << "Up goes to the vertical bar";
    EXPECT_EQ(up.second, 0);
    ASSERT_EQ(_ui_attr_modify_int(vertical, ATTR_SENSITIVE, 0), 0);
    // Without the vertical bar Up goes sideways as Down, which the bar
    // takes the other way from Right; Down as Up, the way of Right.
    EXPECT_EQ(step(UI_KEY_UP), std::make_pair(0, -right));
    EXPECT_EQ(step(UI_KEY_DOWN), std::make_pair(0, right));
    ASSERT_EQ(_ui_attr_modify_int(vertical, ATTR_SENSITIVE, 1), 0);
    // The bar is sensitive again but hidden, which must send the step sideways just as
    // insensitivity did: the vertical bar takes a step only when it is both.
    ASSERT_EQ(_ui_attr_modify_int(vertical, ATTR_VISIBLE, 0), 0);
    EXPECT_EQ(step(UI_KEY_UP), std::make_pair(0, -right));
}

} // namespace
