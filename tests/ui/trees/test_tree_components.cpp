// Components a Tree shows in its cells, at display kind 0: made and deleted
// through the operations, assigned with the checks of
// TreeSetNodeDisplayComponent, and placed over their cells: centred on the
// row, reported when taller than it, above the view when the cell is not
// shown.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/trees/tree_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_geometry.h"

namespace {

using namespace tree;

// Tests of what happens to a component once it sits in a Tree cell. start builds a managed 400 by
// 300 Tree with an expanded root, its children a and b, and an item under b that stays unseen
// because b is not expanded. The tests then add a label, assign it to a cell with show and read
// its geometry back with placed. made, data and printed come from the fixture and are shared by
// the helpers, so start has to run before add or show.
struct TreeComponentsTest : UndecoratedTreeTest {
    void start(const std::string& resources)
    {
        make(resources);
        manage(component("l"));
        const ui_rect area{0, 0, 400, 300};
        ASSERT_EQ(_ui_krn_resize(made, &area), 0);
        ASSERT_EQ(insert("root", nullptr, {ATTR_EXPANDED, 1}), 0) << printed;
        ASSERT_EQ(insert("a", "root"), 0) << printed;
        ASSERT_EQ(insert("b", "root"), 0) << printed;
        ASSERT_EQ(insert("hidden", "b"), 0) << printed;
    }
    // Returns a value, so it checks with EXPECT: gtest's ASSERT macros return without a value and
    // compile only in void functions. A failed creation is therefore recorded and the test goes
    // on. The explicit width and height matter, because the expected positions are worked out from
    // the requested height.
    db_handle add(const char* name, int32_t height)
    {
        EXPECT_EQ(operate(made, 2053, name, KRN_CLASS_LABEL, 0), 0) << printed;
        const db_handle child = component(name);
        EXPECT_NE(child, DB_HANDLE_ERROR);
        EXPECT_EQ(_ui_attr_modify_int(child, ATTR_WIDTH, 40), 0);
        EXPECT_EQ(_ui_attr_modify_int(child, ATTR_HEIGHT, height), 0);
        return child;
    }
    int show(const char* item, const char* child, const char* column)
    {
        // Runs inside captured so that the tests can look up the report of a refused or oversized
        // assignment afterwards.
        return captured([&] { return tree_set_node_display_component(made, item, child, column); });
    }
    static ui_rect placed(db_handle child)
    {
        return {attr(child, ATTR_X), attr(child, ATTR_Y), attr(child, ATTR_WIDTH), attr(child, ATTR_HEIGHT)};
    }
};

TEST_F(TreeComponentsTest, AComponentTallerThanItsRowStandsOutEvenlyAndIsReported)
{
    start("(t.TreeAttributeWindow 1)");
    const char* columns[] = {"c1", "c2"};
    ASSERT_EQ(operate(made, OP_INSERT_COLUMNS, nullptr, 2, columns), 0) << printed;
    const uiGraphNode* a = node("a");
    const int32_t row = a->height;
    // The last case makes a component one pixel lower than the row, so the row needs at least 2
    // pixels to leave it a height.
    ASSERT_GE(row, 2);
    struct Case {
        int32_t extra;   // over the row's height
        int32_t above;   // pixels above the row's top
        bool reported;
    };
    // A difference d puts the top d / 2 + d % 2 above the row's, toward zero.
    const Case cases[] = {{10, 5, true}, {9, 5, true}, {0, 0, false}, {-1, -1, false}};
    for (const Case& c : cases) {
        // Adding 10 keeps the names distinct and free of a minus sign: the extras 10, 9, 0 and -1
        // give k20, k19, k10 and k9.
        const std::string name = "k" + std::to_string(c.extra + 10);
        const db_handle child = add(name.c_str(), row + c.extra);
        ASSERT_EQ(show("a", name.c_str(), "c2"), 0) << printed;
        const ui_rect rect = placed(child);
        EXPECT_EQ(rect.height, row + c.extra) << "keeps its own height";
        // Item positions count from the top of the whole graph, so the scroll offset comes off
        // before they compare with the child's position in the Tree.
        EXPECT_EQ(rect.y, a->y - data->graph->v_offset - c.above) << c.extra;
        EXPECT_EQ(rect.x, column_left(data, find_column(data, "c2")) - data->attr_offset);
        const std::string report = "Child " + name + " is too large (";
        EXPECT_EQ(reported(report), c.reported) << printed;
        if (c.reported) {
            // The cell's width in the report is compared with the child's width after placing, so
            // this also requires the component to be as wide as its cell. The height reported is
            // the row's, not the component's.
            EXPECT_TRUE(reported("for cell (" + std::to_string(rect.width) + "x" + std::to_string(row) + ") of Tree t"))
                << printed;
        }
        EXPECT_EQ(tree_cell_component(data, node("a"), find_column(data, "c2")), child);
        // The loop uses the cell of a and c2 throughout, so this case's component goes before the
        // next one is assigned there.
        ASSERT_EQ(operate(made, 2085, name.c_str()), 0) << printed;
    }
}

TEST_F(TreeComponentsTest, AComponentOfAnItemNotShownWaitsAboveTheView)
{
    start("");
    const db_handle child = add("k", 30);
    ASSERT_EQ(show("hidden", "k", nullptr), 0) << printed;
    const ui_rect rect = placed(child);
    EXPECT_EQ(rect.x, 0);
    // Minus its own height: the bottom edge of the 30 pixel component lies at 0, just above the
    // visible area.
    EXPECT_EQ(rect.y, -30);
    EXPECT_EQ(rect.height, 30);
    // Shown in a visible item's tree cell it comes down to the row.
    ASSERT_EQ(show("a", "k", ""), 0) << printed;
    // A component taller than its row may still begin above it, so the exact place is left open
    // here; -29 or more just rules out the waiting position.
    EXPECT_GE(placed(child).y, -30 + 1);
    EXPECT_EQ(placed(child).x, node("a")->x - data->graph->h_offset);
}

// A cell component asking for a new size keeps it without a position of
// its own; a realised Tree (one with its dependent data) places it over its
// cell again at once.
TEST_F(TreeComponentsTest, AComponentAskingForASizeIsPlacedAgainOnceRealised)
{
    start("");
    const db_handle child = add("k", 10);
    ASSERT_EQ(show("a", "k", nullptr), 0) << printed;
    const uiGraphNode* a = node("a");
    const ui_size asked{50, a->height + 4};
    // The row's top less half the extra height.
    const ui_rect over_cell{a->x - data->graph->h_offset, a->y - data->graph->v_offset - 2, 50, a->height + 4};
    struct Case {
        bool realised;
        ui_rect rect;
    };
    // Both cases send the same request and differ only in the dependent data. Unrealised, the
    // child keeps the size with -1,-1 as its position; realised, it stands 4 / 2 = 2 pixels above
    // the row.
    const Case cases[] = {{false, {-1, -1, 50, a->height + 4}}, {true, over_cell}};
    // Any non-null dependent data makes the Tree count as realised here, so the address of a plain
    // int is enough.
    static int standing_in_for_the_views = 0;
    for (const Case& c : cases) {
        ASSERT_EQ(_ui_attr_modify_ptr(made, ATTR_DEPENDENT_DATA, c.realised ? &standing_in_for_the_views : nullptr), 0);
        ASSERT_EQ(_ui_krn_child_resize(child, &asked), 0);
        const ui_rect rect = placed(child);
        EXPECT_EQ(rect.x, c.rect.x) << c.realised;
        EXPECT_EQ(rect.y, c.rect.y) << c.realised;
        EXPECT_EQ(rect.width, c.rect.width) << c.realised;
        EXPECT_EQ(rect.height, c.rect.height) << c.realised;
    }
    // Taken away before the fixture ends, because the int holds no view data that tearing down a
    // realised Tree could work on.
    ASSERT_EQ(_ui_attr_modify_ptr(made, ATTR_DEPENDENT_DATA, nullptr), 0);
}

TEST_F(TreeComponentsTest, TheChecksOfTheAssignmentComeInOrder)
{
    start("");
    (void)add("k", 10);
    struct Case {
        const char* item;
        const char* child;
        const char* column;
        const char* report;
    };
    // Each row fails one check and passes those of the rows before it. The last one names a column
    // that was never inserted, yet the report is about the attribute window, so that check comes
    // before the column is looked up.
    const Case cases[] = {
        {nullptr, "k", nullptr, "TreeSetNodeDisplayComponent: No node name given for Tree <t>"},
        {"nope", "k", nullptr, "TreeSetNodeDisplayComponent: Node <nope> does not exist in Tree <t>"},
        {"a", "", nullptr, "TreeSetNodeDisplayComponent: No component name given for Tree <t>"},
        {"a", "other", nullptr, "TreeSetNodeDisplayComponent: Component <other> does not exist in Tree <t>"},
        {"a", "k", "c1", "TreeSetNodeDisplayComponent: Tree <t> has no attribute window"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(show(c.item, c.child, c.column), -1);
        EXPECT_TRUE(reported(c.report)) << printed;
    }
    // After five refusals the tree cell of a is still empty: a failed assignment leaves nothing
    // behind.
    EXPECT_EQ(tree_cell_component(data, node("a"), tree_column(data)), DB_HANDLE_ERROR);
}

TEST_F(TreeComponentsTest, AddAndDeleteThroughTheOperationsKeepTheListInStep)
{
    start("(t.TreeAttributeWindow 1)");
    const char* columns[] = {"c1"};
    ASSERT_EQ(operate(made, OP_INSERT_COLUMNS, nullptr, 1, columns), 0) << printed;
    // Later counts are compared with this one, so the test does not depend on how many components
    // the Tree starts with.
    const int32_t before = tree_cell_component_count(data);
    EXPECT_EQ(operate(made, 2053, nullptr, KRN_CLASS_LABEL, 0), -1);
    EXPECT_TRUE(reported("Tree AddComponent: New component name is NULL")) << printed;
    EXPECT_EQ(operate(made, 2053, "k", 0, 0), -1);
    EXPECT_TRUE(reported("Tree AddComponent: New component class is NULL")) << printed;
    // Creates the component and assigns it to the cell in one operation, so the count and the cell
    // are both checked.
    EXPECT_EQ(operate(made, 2167, "a", "c1", "k", KRN_CLASS_LABEL, 0), 0) << printed;
    EXPECT_EQ(tree_cell_component_count(data), before + 1);
    EXPECT_EQ(tree_cell_component(data, node("a"), find_column(data, "c1")), component("k"));
    EXPECT_EQ(operate(made, 2167, "a", "c1", "k2", KRN_CLASS_LABEL, 0), -1);
    EXPECT_TRUE(reported("Tree CellAddComponent: Cell already contains a component")) << printed;
    // The cell's component is reached through the Tree.
    EXPECT_EQ(operate(made, 2163, "a", "c1", ATTR_HELP_TEXT, u"shown", 0), 0) << printed;
    EXPECT_EQ(operate(made, 2163, "b", "c1", ATTR_LABEL, u"x", 0), -1);
    EXPECT_TRUE(reported("Tree CellComponentModify: Cell does not contain a component")) << printed;
    EXPECT_EQ(operate(made, 2169, "a", "c1"), 0) << printed;
    // One deletion brings the count back to its start, which also shows that the refused k2 was
    // not left in the list.
    EXPECT_EQ(tree_cell_component_count(data), before);
    // The component itself is gone, not just its link to the cell.
    EXPECT_EQ(component("k"), DB_HANDLE_ERROR);
    EXPECT_EQ(operate(made, 2169, "a", "c1"), -1);
    EXPECT_TRUE(reported("Tree CellDeleteComponent: Cell does not contain a component")) << printed;
    EXPECT_EQ(operate(made, 2085, "nope"), -1);
    EXPECT_TRUE(reported("Tree DeleteComponent: Could not find component named <nope>")) << printed;
}

} // namespace

namespace {

TEST_F(TreeComponentsTest, ShowingAChildScrollsItsItemIntoView)
{
    start("");
    // Two hundred rows are far more than a 300 pixel high Tree can show, so n199 begins below the
    // view.
    for (int32_t i = 0; i < 200; ++i)
        ASSERT_EQ(insert(("n" + std::to_string(i)).c_str(), "root"), 0) << printed;
    const db_handle child = add("k", 10);
    ASSERT_EQ(show("n199", "k", nullptr), 0) << printed;
    (void)_ui_graph_update_scrolling(data->graph, 1);
    ASSERT_GT(data->graph->v_max, 0);
    // The scroll goes through a vertical bar the Tree can use.
    const db_handle bar = tree_scroll_bar(made, BAR_VERTICAL);
    ASSERT_EQ(_ui_attr_modify_int(bar, ATTR_SENSITIVE, 1), 0);
    ASSERT_EQ(_ui_attr_modify_int(bar, ATTR_VISIBLE, 1), 0);
    // Starting from the top ties the movement checked below to the operation.
    ASSERT_EQ(data->graph->v_offset, 0);
    // The operation is called directly with its argument slots; the child's handle goes in the
    // first and the others stay 0.
    const ui_attr_slot arguments[] = {static_cast<ui_attr_slot>(child), 0, 0, 0};
    EXPECT_EQ(captured([&] { return tree_do_operation(made, 2183, const_cast<ui_attr_slot*>(arguments)); }), 0)
        << printed;
    const uiGraphNode* last = node("n199");
    EXPECT_GT(data->graph->v_offset, 0);
    // The bottom edge of the row must not pass the bottom of the view, so the last item is shown
    // in full and not just touched by the scroll.
    EXPECT_LE(last->y + last->height, data->graph->v_offset + data->graph->visible_height);
}

} // namespace
