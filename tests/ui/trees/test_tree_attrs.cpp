// The Tree's own inquire and modify: the sash percentage, the selected
// columns under each policy, the link style's normal forms, the
// attributes fixed once managed or always, the current item, and the
// application's update batch that holds every relayout and redraw until
// it closes. At display kind 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/trees/tree_fixture.h"
#include "ui/kernel/krn_modify.h"

namespace {

using namespace tree;

// Two ways to modify are used: modify() goes through the kernel with its checks, while
// tree_modify() called directly reaches the Tree's own rules. Tests that need a sized Tree call
// realise() after make().
struct TreeAttrsTest : UndecoratedTreeTest {
    void realise()
    {
        const ui_rect area{0, 0, 400, 300};
        ASSERT_EQ(tree_resize(made, &area), 0);
    }
    // Inserts one node through the Tree's node request; a null parent makes it a root. The parent
    // must have been added before.
    void add(const char* name, const char* parent)
    {
        TreeNodeRequest r{};
        r.info.request = NODE_REQ_INSERT;
        r.info.name = name;
        r.info.parent_name = parent;
        r.info.expanded = 1;
        // The mask marks expanded as given. Nodes are added open, so that their children are laid
        // out.
        r.info.mask = GINFO_EXPANDED;
        ASSERT_EQ(tree_node_request(data, &r), 0) << name;
    }
    // Keeps what the call printed in printed. GoogleTest allows one capture of stderr at a time,
    // so this must not be called while another is running.
    int modify(int32_t attribute, intptr_t value)
    {
        testing::internal::CaptureStderr();
        const int result = _ui_krn_modify(made, attribute, value);
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    int32_t inquired(int32_t attribute)
    {
        // A value no test expects, so an inquire that stores nothing shows up.
        int32_t value = -99;
        int32_t count = 0;
        EXPECT_EQ(tree_inquire(made, attribute, &value, &count), 0) << attribute;
        return value;
    }
};

TEST_F(TreeAttrsTest, TheSashPercentageStaysWithinItsLimits)
{
    make("");
    // Without an attribute window there is no sash to move; the value goes to the initial
    // percentage, and the inquire reads it back from there.
    ASSERT_EQ(modify(ATTR_SASH_POSITION, 30), 0) << printed;
    EXPECT_EQ(inquired(ATTR_SASH_POSITION), 30) << "without an attribute window: the initial percentage";
    EXPECT_EQ(attr(made, ATTR_TREE_INITIAL_SASH_PERCENT), 30);
    // Takes the first Tree down and starts the fixture afresh, so that one test can make a second
    // Tree with other resources.
    TearDown();
    SetUp();
    make("(t.TreeAttributeWindow 1)");
    const char* names[] = {"a"};
    ASSERT_EQ(operate(made, OP_INSERT_COLUMNS, nullptr, 1, names), 0) << printed;
    // Values are pulled to the nearest limit, not refused: 0 becomes 5, 200 becomes 95, and 40
    // lies between and stays.
    const struct {
        intptr_t given;
        int32_t stored;
    } cases[] = {{0, 5}, {200, 95}, {40, 40}};
    for (const auto& c : cases) {
        // The Tree's own modify: the kernel's range check stops 200 before it.
        ASSERT_EQ(tree_modify(made, ATTR_SASH_POSITION, reinterpret_cast<const void*>(c.given), 0), 0);
        EXPECT_EQ(data->sash_percent, c.stored) << c.given;
        EXPECT_EQ(inquired(ATTR_SASH_POSITION), c.stored) << c.given;
        // The percentage is what is stored; the position is left unset.
        EXPECT_EQ(data->sash_position, SASH_UNSET);
    }
}

TEST_F(TreeAttrsTest, SelectedColumnNamesFollowTheColumnSelectionPolicy)
{
    struct Case {
        int32_t policy;
        std::vector<const char*> names;
        int result;
        std::vector<int32_t> stored;
    };
    // The columns are numbered Default 0, a 1, b 2. Policy 1 refuses two names, policy 2 refuses
    // none at all, and policy 0 refuses even one. A name given twice counts once. Policy 3 stores
    // the numbers ascending whatever the order given, so b, a, Default becomes 0 1 2. One unknown
    // name refuses the whole list, the known a included.
    const Case cases[] = {
        {1, {"a", "b"}, -1, {}},         {1, {"b"}, 0, {2}},         {2, {"b", "b"}, 0, {2}},
        {2, {}, -1, {}},                 {0, {"a"}, -1, {}},         {3, {"b", "a", "Default"}, 0, {0, 1, 2}},
        {3, {"a", "nope"}, -1, {}},
    };
    for (const Case& c : cases) {
        make("(t.TreeAttributeWindow 1) (t.ColumnSelectionPolicy " + std::to_string(c.policy) + ")");
        const char* names[] = {"a", "b"};
        ASSERT_EQ(operate(made, OP_INSERT_COLUMNS, nullptr, 2, names), 0) << printed;
        EXPECT_EQ(tree_modify(made, ATTR_SELECTED_COLUMN_NAMES, c.names.data(),
                              static_cast<int32_t>(c.names.size())),
                  c.result)
            << "policy " << c.policy;
        const void* items = nullptr;
        const int32_t count = comp::array_of(made, ATTR_SELECTED_COLUMNS, &items);
        const auto* numbers = static_cast<const int32_t*>(items);
        // After a refusal the count is 0 and the range is empty, even if items is still null.
        EXPECT_EQ(std::vector<int32_t>(numbers, numbers + count), c.stored) << "policy " << c.policy;
        TearDown();
        SetUp();
    }
}

TEST_F(TreeAttrsTest, TheLinkStyleIsStoredInItsNormalForm)
{
    struct Case {
        int32_t indent;
        intptr_t style;
        int32_t stored;
        int32_t auto_open;
    };
    // Without an indent each style ends as 1 with auto open off. With indent 3, style 2 is stored
    // as 95 and turns auto open on, while 95 given directly is stored alike but leaves it off. So
    // the stored style alone does not tell which of the two was asked for.
    const Case cases[] = {{3, 2, 95, 1}, {0, 2, 1, 0}, {3, 1, 1, 0}, {3, 95, 95, 0}, {0, 95, 1, 0}};
    for (const Case& c : cases) {
        make("(t.TreeChildIndent " + std::to_string(c.indent) + ")");
        // The value travels in the pointer argument itself; it is not an address.
        ASSERT_EQ(tree_modify(made, ATTR_TREE_LINK_STYLE, reinterpret_cast<const void*>(c.style), 0), 0);
        EXPECT_EQ(attr(made, ATTR_TREE_LINK_STYLE), c.stored) << c.indent << " " << c.style;
        EXPECT_EQ(attr(made, ATTR_AUTO_OPEN), c.auto_open) << c.indent << " " << c.style;
        TearDown();
        SetUp();
    }
}

TEST_F(TreeAttrsTest, SomeAttributesAreFixed)
{
    make("");
    ASSERT_FALSE(is_managed(made));
    ASSERT_EQ(modify(ATTR_ROWS, 12), 0) << "before managing the value is only validated and stored: " << printed;
    EXPECT_EQ(attr(made, ATTR_ROWS), 12);
    ASSERT_EQ(tree_manage(made), 0);
    ASSERT_TRUE(is_managed(made));
    // The same attribute that was accepted above is refused once the Tree is managed, and 12
    // stays.
    EXPECT_EQ(modify(ATTR_ROWS, 9), -1);
    EXPECT_TRUE(reported("Cannot modify attribute <Rows>")) << printed;
    EXPECT_EQ(attr(made, ATTR_ROWS), 12);
    const char* none[] = {"x"};
    testing::internal::CaptureStderr();
    // Refused whether managed or not; the message names the operation to use instead.
    EXPECT_EQ(tree_modify(made, ATTR_TREE_NODE_TYPE_NAMES, none, 1), -1);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reported("Cannot modify attribute <TreeNodeTypeNames>: Use UI_tree_nodetype_modify_Op")) << printed;
    EXPECT_EQ(tree_modify(made, ATTR_TREE_CHILD_ORDER, reinterpret_cast<const void*>(intptr_t{2}), 0), -1);
}

TEST_F(TreeAttrsTest, TheCurrentItemMustExist)
{
    make("");
    realise();
    add("root", nullptr);
    add("a", "root");
    // Sets the current item by name and keeps the message for reported().
    auto focus = [&](const char* name) {
        testing::internal::CaptureStderr();
        const int result = tree_modify(made, ATTR_FOCUS, name, 0);
        printed = testing::internal::GetCapturedStderr();
        return result;
    };
    ASSERT_EQ(focus("a"), 0) << printed;
    EXPECT_EQ(data->graph->current, _ui_graph_find_node(data->graph, "a"));
    EXPECT_EQ(focus("ghost"), -1);
    EXPECT_TRUE(reported("Node <ghost> does not exist - cannot be current Node")) << printed;
    char* name = nullptr;
    // The refused name left a current. The inquire hands out a name that the caller releases with
    // _ui_attr_free.
    ASSERT_EQ(tree_inquire(made, ATTR_FOCUS, &name, nullptr), 0);
    EXPECT_STREQ(name, "a");
    _ui_attr_free(ATTR_FOCUS, &name, 1);
}

// Counts of the graph's layouts and full redraws while the test runs.
int32_t s_layouts = 0;
int32_t s_redraws = 0;
// The graph's own hooks, kept at file level: the counting lambdas must convert to plain function
// pointers, so they cannot capture anything.
GraphLayoutFn* s_layout = nullptr;
GraphRedrawRectFn* s_redraw = nullptr;

TEST_F(TreeAttrsTest, TheUpdateBatchHoldsEveryRelayoutUntilItCloses)
{
    make("");
    realise();
    uiGraphTop* graph = data->graph;
    s_layout = graph->hooks.layout;
    s_redraw = graph->hooks.redraw_rect;
    // Counts and then passes on to the real layout, so the graph still behaves as usual.
    graph->hooks.layout = [](uiGraphTop* g) {
        ++s_layouts;
        s_layout(g);
    };
    graph->hooks.redraw_rect = [](uiGraphTop* g, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        ++s_redraws;
        s_redraw(g, x1, y1, x2, y2);
    };
    // Cleared after the hooks are in place, so that layouts made by realise() do not count.
    s_layouts = s_redraws = 0;
    // The value 1 closes a batch and 0 opens one. Closing with none open must not cause a
    // relayout.
    ASSERT_EQ(modify(ATTR_TREE_REDRAW, 1), 0) << printed;
    EXPECT_EQ(s_layouts + s_redraws, 0) << "no batch was open";
    ASSERT_EQ(modify(ATTR_TREE_REDRAW, 0), 0) << printed;
    EXPECT_TRUE(reported("+++++ Enter user batch update")) << printed;
    // The inquire tells whether a batch is open, so it reads 1 after 0 was set.
    EXPECT_EQ(inquired(ATTR_TREE_REDRAW), 1);
    // Batches do not nest: a second 0 changes nothing, and the single 1 below closes it.
    ASSERT_EQ(modify(ATTR_TREE_REDRAW, 0), 0) << printed;
    EXPECT_FALSE(reported("+++++ Enter user batch update")) << "one batch";
    add("root", nullptr);
    for (const char* name : {"a", "b", "c"})
        add(name, "root");
    EXPECT_EQ(s_layouts, 0);
    EXPECT_EQ(s_redraws, 0);
    ASSERT_EQ(modify(ATTR_TREE_REDRAW, 1), 0) << printed;
    EXPECT_TRUE(reported("----- Leave user batch update")) << printed;
    // Four nodes were added, yet they cost one layout and one redraw between them.
    EXPECT_EQ(s_layouts, 1);
    EXPECT_EQ(s_redraws, 1);
    EXPECT_EQ(inquired(ATTR_TREE_REDRAW), 0);
    EXPECT_NE(_ui_graph_find_node(graph, "c")->y, -1) << "laid out at the end";
    // Put back so that teardown and later work no longer pass through the counters.
    graph->hooks.layout = s_layout;
    graph->hooks.redraw_rect = s_redraw;
}

TEST_F(TreeAttrsTest, SelectedNamesCannotBeInquiredWhileMixed)
{
    make("");
    realise();
    add("root", nullptr);
    // Sets the state on the attribute directly, as the condition under which the names have no
    // single answer.
    ASSERT_EQ(_ui_attr_modify_int(made, ATTR_MIXED_VALUE, 1), 0);
    char** names = nullptr;
    int32_t count = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(tree_inquire(made, ATTR_SELECTED_NAMES, &names, &count), -1);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reported("tree_inquire - Cannot inquire attribute _SelectedNames, of component:")) << printed;
    EXPECT_TRUE(reported("when it is in mixed-value state")) << printed;
    ASSERT_EQ(_ui_attr_modify_int(made, ATTR_MIXED_VALUE, 0), 0);
    (void)_ui_graph_select_node(data->graph, _ui_graph_find_node(data->graph, "root"), 1, 1);
    ASSERT_EQ(tree_inquire(made, ATTR_SELECTED_NAMES, &names, &count), 0);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(names[0], "root");
    // Releases the array and its names; the count says how many there are.
    _ui_attr_free(ATTR_SELECTED_NAMES, &names, count);
}

} // namespace
