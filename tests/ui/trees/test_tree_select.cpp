// The Tree's selections at display kind 0: items selected by names, by
// node type and as a whole under each policy, the refusals that stop a
// list, the mixed-value state, and column selection by header clicks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/trees/tree_fixture.h"
#include "ui/platform/plat_input_codes.h"

namespace {

using namespace tree;

// Checks how a tree's items and columns become selected, and what stops a request. Item tests send
// a request holding names, a kind and an on/off value, then compare the graph's selection chain or
// the items' flags with the expected names. Column tests build on the same tree, add columns and
// drive the header click routine directly with an index and modifier keys. The policy has to be
// set before a request or click, since it decides whether the old selection survives.
struct TreeSelectTest : UndecoratedTreeTest {
    void SetUp() override
    {
        UndecoratedTreeTest::SetUp();
        make("(t.TreeAttributeWindow 1) (t.TreeNodeTypeNames \"Leaf\")");
        const ui_rect area{0, 0, 400, 300};
        ASSERT_EQ(tree_resize(made, &area), 0);
        ASSERT_EQ(insert("root", nullptr, {ATTR_EXPANDED, 1}), 0) << printed;
        for (const char* name : {"A", "B", "C"})
            ASSERT_EQ(insert(name, "root"), 0) << printed;
        // C is inserted without the expanded attribute, so this item exists but is not shown; the
        // refusal tests depend on that.
        ASSERT_EQ(insert("deep", "C"), 0) << printed;
    }
    // A failed ASSERT returns from this helper only, and the calling test goes on.
    void policy(int32_t value) { ASSERT_EQ(_ui_krn_modify(made, ATTR_SELECTION_POLICY, value), 0); }
    // The request only points at the names, which live in the by-value parameter until the call
    // returns. An on value of 0 unselects the named items.
    int select(int32_t kind, std::vector<const char*> names, int32_t on = 1)
    {
        const TreeSelectRequest request{names.data(), kind, static_cast<int32_t>(names.size()), on};
        return captured([&] { return tree_modify_tree_selections(made, &request); });
    }
    std::string selection()
    {
        std::string names;
        for (uiGraphNode* at = data->graph->sel_first; at != nullptr; at = at->sel_next)
            names += (names.empty() ? "" : " ") + std::string(at->name);
        return names;
    }
};

TEST_F(TreeSelectTest, ANameListClearsFirstOnlyUnderTheMultiplePolicies)
{
    // The item below a collapsed parent is refused, so what is left shows
    // whether the old selection was cleared before the list.
    struct Case {
        int32_t policy;
        std::vector<const char*> names;
        int32_t on;
        const char* after;
    };
    // Each row starts with C selected. For policy 4 and "deep", C is cleared first and the hidden
    // item is then refused, which leaves nothing; under policy 1 the refusal comes with C still
    // selected, so C stays.
    const Case cases[] = {
        {4, {"A", "B"}, 1, "A B"},
        {5, {"A", "B"}, 1, "A B"},
        {3, {"A", "B"}, 1, "A B"},
        {4, {"deep"}, 1, ""},
        {3, {"deep"}, 1, ""},
        {1, {"deep"}, 1, "C"},
        {2, {"deep"}, 1, "C"},
        {4, {}, 1, ""},        // no names: cleared under every policy
        {1, {}, 1, ""},
        {4, {"A"}, 0, "C"},    // unselecting never clears
    };
    for (const Case& c : cases) {
        policy(c.policy);
        ASSERT_EQ(select(SELECT_BY_NAMES, {"C"}), 0) << printed;
        (void)select(SELECT_BY_NAMES, c.names, c.on);
        EXPECT_EQ(selection(), c.after) << "policy " << c.policy << " with " << c.names.size() << " names";
    }
}

TEST_F(TreeSelectTest, AnUnknownNameStopsTheListAndKeepsTheItemsBeforeIt)
{
    policy(4);
    // A is selected before the unknown name ends the list, and B is never reached, so only A
    // remains.
    EXPECT_EQ(select(SELECT_BY_NAMES, {"A", "nope", "B"}), -1);
    EXPECT_TRUE(reported("tree_set_array_selected: Node <nope> not found")) << printed;
    EXPECT_EQ(selection(), "A");
}

TEST_F(TreeSelectTest, AnItemBelowACollapsedParentIsNotTouched)
{
    policy(3);
    ASSERT_EQ(select(SELECT_BY_NAMES, {"A"}), 0);
    EXPECT_EQ(select(SELECT_BY_NAMES, {"A", "deep"}), -1);
    EXPECT_EQ(selection(), "A");
    // The flag is read from the item itself, so a mark set without joining the selection chain
    // would be noticed as well.
    EXPECT_EQ(node("deep")->flags & NODE_SELECTED, 0u);
}

TEST_F(TreeSelectTest, OnlyTheLastItemOfAListMovesTheCurrentItem)
{
    policy(4);
    ASSERT_EQ(select(SELECT_BY_NAMES, {"B"}), 0);
    // Kept from before the second request, to show that the current item really moved and was not
    // C all along.
    const uiGraphNode* current = data->graph->current;
    ASSERT_EQ(select(SELECT_BY_NAMES, {"A", "C"}), 0) << printed;
    EXPECT_EQ(selection(), "A C");
    EXPECT_EQ(data->graph->current, node("C"));
    EXPECT_NE(current, node("C"));
    EXPECT_EQ(data->graph->flags & GRAPH_APPL_SELECTING, 0u) << "the guard is off after the request";
}

TEST_F(TreeSelectTest, NodeTypeAndWholeTreeKindsAndTheirRefusals)
{
    policy(4);
    // The type name must match the one given in the fixture's resources. The new item comes last
    // under root, hence its place at the end of the expected names.
    ASSERT_EQ(insert("L", "root", {ATTR_CLASS_NAME, reinterpret_cast<intptr_t>("Leaf")}), 0) << printed;
    struct Case {
        int32_t kind;
        std::vector<const char*> names;
        const char* selected; // in the order of the fixture's items
        const char* report;
    };
    const Case cases[] = {
        {SELECT_BY_NODE_TYPE, {"Leaf"}, "L", ""},
        {SELECT_BY_NODE_TYPE, {"Missing"}, "", "tree_set_node_type_selected: No node types with name Missing"},
        // Every shown item; the one collapsed away is left.
        {SELECT_WHOLE_TREE, {}, "root A B C L", ""},
        {4, {}, "", "tree_modify_tree_selections: Illegal flag identifying nodes for selection"},
    };
    for (const Case& c : cases) {
        (void)_ui_graph_clear_node_selection(data->graph);
        // The result is compared only for rows that expect a report; the other rows are judged by
        // the items selected.
        const int result = select(c.kind, c.names);
        if (c.report[0] != 0) {
            EXPECT_EQ(result, -1);
        }
        EXPECT_TRUE(reported(c.report)) << printed;
        std::string got;
        // Walks a fixed list of names and reads each flag, so the outcome does not depend on the
        // order in which items joined the selection. "deep" is on the list to prove that the
        // whole-tree kind passes it over.
        for (const char* name : {"root", "A", "B", "C", "deep", "L"}) {
            if ((node(name)->flags & NODE_SELECTED) != 0)
                got += (got.empty() ? "" : " ") + std::string(name);
        }
        EXPECT_EQ(got, c.selected) << "kind " << c.kind;
    }
}

TEST_F(TreeSelectTest, AWholeTreeSelectionWithoutRootIsRefused)
{
    // The temporary vector lives to the end of the full expression, which is long enough for the
    // call to use its array.
    ASSERT_EQ(tree_delete_items(made, 1, std::vector<const char*>{"root"}.data()), 0);
    EXPECT_EQ(select(SELECT_WHOLE_TREE, {}), -1);
    EXPECT_TRUE(reported("tree_set_tree_selected: tree has null root")) << printed;
}

TEST_F(TreeSelectTest, TheOperationAndSelectedNamesEndTheMixedValueState)
{
    policy(4);
    ASSERT_EQ(select(SELECT_BY_NAMES, {"A"}), 0);
    ASSERT_EQ(_ui_krn_modify(made, ATTR_MIXED_VALUE, 1), 0);
    EXPECT_EQ(selection(), "") << "the mixed value shows no selection";
    char** names = nullptr;
    int32_t count = 0;
    // While the mixed value is on, asking for the selected names fails instead of giving an empty
    // list.
    EXPECT_EQ(captured([&] { return tree_inquire(made, ATTR_SELECTED_NAMES, &names, &count); }), -1);
    const char* set[] = {"B", "C"};
    // First way out of the mixed state: the operation takes the names, the kind, the count and the
    // on value, selects the items and turns the mixed value off.
    ASSERT_EQ(operate(made, OP_TREE_SET_SELECTED, set, SELECT_BY_NAMES, 2, 1), 0) << printed;
    EXPECT_EQ(selection(), "B C");
    EXPECT_EQ(int_or(made, ATTR_MIXED_VALUE, -1), 0);
    ASSERT_EQ(_ui_krn_modify(made, ATTR_MIXED_VALUE, 1), 0);
    const char* again[] = {"A"};
    // Second way out: setting the names attribute has the same effect. The state was switched on
    // again above so that this step has something to end.
    ASSERT_EQ(_ui_krn_modify(made, ATTR_SELECTED_NAMES, 1, again), 0);
    EXPECT_EQ(selection(), "A");
    EXPECT_EQ(int_or(made, ATTR_MIXED_VALUE, -1), 0);
}

// ---- Columns --------------------------------------------------------------------------------

struct TreeColumnSelectTest : TreeSelectTest {
    void SetUp() override
    {
        TreeSelectTest::SetUp();
        const char* columns[] = {"c1", "c2", "c3", "c4", "c5", "c6"};
        ASSERT_EQ(operate(made, OP_INSERT_COLUMNS, nullptr, 6, columns), 0) << printed;
    }
    void column_policy(int32_t value) { ASSERT_EQ(_ui_attr_modify_int(made, ATTR_COLUMN_SELECTION_POLICY, value), 0); }
    // An empty set goes as a null pointer with count 0, which clears the selected columns.
    void set_columns(std::vector<int32_t> set)
    {
        ASSERT_EQ(_ui_attr_modify(made, ATTR_SELECTED_COLUMNS, set.empty() ? nullptr : set.data(),
                                  static_cast<int32_t>(set.size())),
                  0);
    }
    // Returns a vector of its own, so that whole lists can be compared by value, order included.
    std::vector<int32_t> columns_of(int32_t attribute)
    {
        const int32_t* items = nullptr;
        const int32_t n = comp::ints_of(made, attribute, &items);
        return std::vector<int32_t>(items, items + n);
    }
    // Runs the click routine without any pointer event. The result is returned for the caller to
    // check; the tests that look at it expect 1.
    int click(int32_t index, uint32_t modifiers = 0)
    {
        return tree_select_column(made, index, static_cast<int32_t>(modifiers), true);
    }
};

TEST_F(TreeColumnSelectTest, AShiftClickRangeStartsAgainFromTheSnapshot)
{
    column_policy(4);
    set_columns({0});
    // Ctrl toggles one column and keeps the others: {0} with 2 clicked becomes {0, 2}.
    ASSERT_EQ(click(2, UI_KEY_CTRL), 1);
    ASSERT_EQ(columns_of(ATTR_SELECTED_COLUMNS), (std::vector<int32_t>{0, 2}));
    // Ctrl leaves the anchor where it was: a plain click sets it.
    ASSERT_EQ(_ui_attr_modify_int(made, ATTR_SEL_ANCHOR_COLUMN, 2), 0);
    // The range from anchor 2 to 5 is added to the selection as it stood, {0, 2}, which is kept as
    // the snapshot.
    EXPECT_EQ(click(5, UI_KEY_SHIFT), 1);
    EXPECT_EQ(columns_of(ATTR_SELECTED_COLUMNS), (std::vector<int32_t>{0, 2, 3, 4, 5}));
    EXPECT_EQ(columns_of(ATTR_INIT_SELECTED_COLUMNS), (std::vector<int32_t>{0, 2}));
    // The shorter range 2 to 3 is laid over the snapshot {0, 2}, giving {0, 2, 3}. Worked out from
    // the current selection instead, 4 and 5 would have stayed selected.
    EXPECT_EQ(click(3, UI_KEY_SHIFT), 1);
    EXPECT_EQ(columns_of(ATTR_SELECTED_COLUMNS), (std::vector<int32_t>{0, 2, 3}));
    EXPECT_EQ(int_or(made, ATTR_FOCUS_COLUMN, -1), 3);
    // A plain click empties the snapshot and moves the anchor.
    EXPECT_EQ(click(1), 1);
    EXPECT_EQ(columns_of(ATTR_SELECTED_COLUMNS), (std::vector<int32_t>{1}));
    EXPECT_EQ(columns_of(ATTR_INIT_SELECTED_COLUMNS), (std::vector<int32_t>{}));
    EXPECT_EQ(int_or(made, ATTR_SEL_ANCHOR_COLUMN, -1), 1);
}

TEST_F(TreeColumnSelectTest, AShiftRangeFromAnUnselectedAnchorUnselects)
{
    column_policy(4);
    set_columns({1, 2, 3, 4});
    // The anchor's own state decides the direction. Column 5 is unselected, so the range 3 to 5 is
    // unselected and {1, 2, 3, 4} shrinks to {1, 2}.
    ASSERT_EQ(_ui_attr_modify_int(made, ATTR_SEL_ANCHOR_COLUMN, 5), 0);
    EXPECT_EQ(click(3, UI_KEY_SHIFT), 1);
    EXPECT_EQ(columns_of(ATTR_SELECTED_COLUMNS), (std::vector<int32_t>{1, 2}));
}

TEST_F(TreeColumnSelectTest, EachPolicyTreatsAClick)
{
    struct Case {
        int32_t policy;
        std::vector<int32_t> before;
        int32_t index;
        uint32_t modifiers;
        std::vector<int32_t> after;
    };
    // In the second row two columns are selected and one of them is clicked: policy 1 keeps just
    // the clicked one, where the first row, with that column alone, ends empty. Policies 0 and 7
    // leave the set as it was.
    const Case cases[] = {
        {1, {2}, 2, 0, {}},           // the only selected column unselects
        {1, {2, 4}, 2, 0, {2}},
        {2, {2}, 2, 0, {2}},          // browse: clicking again changes nothing
        {2, {1}, 3, 0, {3}},
        {3, {1}, 3, 0, {1, 3}},       // toggles into its sorted place
        {3, {1, 3}, 1, 0, {3}},
        {3, {1, 3}, 3, UI_KEY_CTRL, {1}}, // with a modifier as policy 4
        {4, {1, 3}, 2, 0, {2}},
        {0, {1}, 2, 0, {1}},          // no column selection
        {7, {1}, 2, 0, {1}},
    };
    for (const Case& c : cases) {
        column_policy(c.policy);
        set_columns(c.before);
        (void)click(c.index, c.modifiers);
        EXPECT_EQ(columns_of(ATTR_SELECTED_COLUMNS), c.after) << "policy " << c.policy << " click " << c.index;
    }
}

TEST_F(TreeColumnSelectTest, WithoutAHeaderRowTheSelectionIsEmptied)
{
    column_policy(4);
    for (const char* name : {"c1", "c2", "c3", "c4", "c5", "c6"})
        ASSERT_EQ(_ui_tree_col_delete(data, name), 1);
    ASSERT_FALSE(header_row_shows(data));
    // Set after the columns are deleted, so it is the click and not the deletions that empties the
    // selection.
    set_columns({0});
    EXPECT_EQ(click(0), 1);
    EXPECT_EQ(columns_of(ATTR_SELECTED_COLUMNS), (std::vector<int32_t>{}));
}

} // namespace
