// Replaying recorded Tree actions at display kind 0: the selection clicked
// from what it is into exactly what was recorded under each policy, an
// Update at the check box setting Set, and the points a replay moves the
// pointer to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/trees/tree_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_geometry.h"

namespace {

using namespace tree;

// Checks that replaying a recorded action brings a small tree (an expanded root with three
// children) to the recorded result. A test builds the tree, sets a starting state, sends an action
// with its values through the tree's operation entry, then reads the state back from the graph and
// the attributes. The tree must be built before a replay, because the helpers work on the one
// component and its data held by the fixture. Pointer positions are checked against the item's own
// rectangle, so the expected points follow the layout instead of fixed pixels.
struct TreeReplayTest : UndecoratedTreeTest {
    void start(const std::string& resources)
    {
        make(resources);
        manage(component("l"));
        const ui_rect area{0, 0, 400, 300};
        ASSERT_EQ(_ui_krn_resize(made, &area), 0);
        ASSERT_EQ(insert("root", nullptr, {ATTR_EXPANDED, 1}), 0) << printed;
        for (const char* name : {"a", "b", "c"})
            ASSERT_EQ(insert(name, "root"), 0) << printed;
    }
    // Builds the slot list the operation reads: the action first, its values next, and a closing
    // 0. Expanding "c" thus sends the action, the address of "c" and 0. Strings and arrays travel
    // as addresses cast to integers, so they must outlive the call.
    int replay(int32_t action, std::vector<ui_attr_slot> values)
    {
        std::vector<ui_attr_slot> slots{action};
        slots.insert(slots.end(), values.begin(), values.end());
        slots.push_back(0);
        return captured([&] { return tree_do_operation(made, 2182, slots.data()); });
    }
    // Puts the tree into the starting selection under the given policy, then replays the recorded
    // one. An empty list goes as count 0 with a null pointer. Both vectors are parameters held by
    // value, so the addresses put in the slots stay valid until the replay has returned.
    int replay_select(int32_t policy, std::vector<const char*> before, std::vector<const char*> recorded)
    {
        EXPECT_EQ(_ui_krn_modify(made, ATTR_SELECTION_POLICY, policy), 0);
        EXPECT_EQ(_ui_krn_modify(made, ATTR_SELECTED_NAMES, static_cast<int32_t>(before.size()),
                                 before.empty() ? nullptr : before.data()),
                  0);
        return replay(UI_ACTION_SELECT, {static_cast<ui_attr_slot>(recorded.size()),
                                         reinterpret_cast<intptr_t>(recorded.empty() ? nullptr : recorded.data())});
    }
    // Joins the names on the graph's own selection chain with blanks, in chain order; an empty
    // chain gives an empty string.
    std::string selection()
    {
        std::string names;
        for (uiGraphNode* at = data->graph->sel_first; at != nullptr; at = at->sel_next)
            names += (names.empty() ? "" : " ") + std::string(at->name);
        return names;
    }
    // Reads the same selection through the attribute, so a test can tell whether graph and
    // attribute agree.
    std::string selected_names()
    {
        const char* const* names = nullptr;
        const int32_t n = comp::texts_of<char>(made, ATTR_SELECTED_NAMES, &names);
        std::string joined;
        for (int32_t i = 0; i < n; ++i)
            joined += (joined.empty() ? "" : " ") + std::string(names[i]);
        return joined;
    }
    ui_rect rect_of(const char* name)
    {
        ui_rect rect{};
        const intptr_t list[] = {ATTR_RECTANGLE, reinterpret_cast<intptr_t>(&rect), 0};
        EXPECT_EQ(tree_item_inquire(made, data->graph, name, list), 0);
        return rect;
    }
};

TEST_F(TreeReplayTest, ASelectionIsClickedIntoExactlyWhatWasRecorded)
{
    start("");
    struct Case {
        int32_t policy;
        std::vector<const char*> before;
        std::vector<const char*> recorded;
        const char* after;
    };
    // The sixth row overlaps: from "a b" to "b c" the replay has to drop a, keep b and add c. The
    // second row has nothing recorded, so the starting item must be unselected.
    const Case cases[] = {
        {1, {"a"}, {"b"}, "b"},
        {1, {"a"}, {}, ""},
        {1, {}, {"c"}, "c"},
        {2, {"a"}, {"b"}, "b"},
        {4, {"a"}, {"b", "c"}, "b c"},
        {4, {"a", "b"}, {"b", "c"}, "b c"},
        {3, {"a", "b"}, {"c"}, "c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(replay_select(c.policy, c.before, c.recorded), 0) << printed;
        EXPECT_EQ(selection(), c.after) << "policy " << c.policy;
        EXPECT_EQ(selected_names(), c.after) << "policy " << c.policy;
    }
}

TEST_F(TreeReplayTest, AnUpdatePointsAtTheCheckBoxAndSetsTheItem)
{
    start("(t.ListType 2)");
    // The check box width used below has a meaning only while check boxes are shown, so the test
    // stops here if the resource did not turn them on.
    ASSERT_TRUE(data->graph->checks_shown);
    uiGraphNode* b = node("b");
    ui_point point{};
    ASSERT_TRUE(tree_replay_check_point(made, data, b, &point));
    const ui_rect rect = rect_of("b");
    // The aim is the middle of the check box: half its width in from the item's left edge, and
    // half way down the item.
    EXPECT_EQ(point.x, rect.x + data->graph->check_width / 2);
    EXPECT_EQ(point.y, rect.y + rect.height / 2);
    EXPECT_EQ(replay(UI_ACTION_UPDATE, {reinterpret_cast<intptr_t>("b"), 1}), 0) << printed;
    EXPECT_EQ(_ui_graph_check_state(b), 1);
    EXPECT_EQ(replay(UI_ACTION_UPDATE, {reinterpret_cast<intptr_t>("nope"), 1}), -1);
}

TEST_F(TreeReplayTest, AnUpdateWithoutCheckBoxesIsRefused)
{
    start("");
    EXPECT_EQ(replay(UI_ACTION_UPDATE, {reinterpret_cast<intptr_t>("b"), 1}), -1);
    EXPECT_EQ(_ui_graph_check_state(node("b")), 0);
}

TEST_F(TreeReplayTest, AnExpansionPointsATenthOfTheItemToItsLeft)
{
    start("");
    const ui_rect rect = rect_of("c");
    // A width of 0 would make the tenth 0 too, and the check for a point left of the item would
    // prove nothing.
    ASSERT_GT(rect.width, 0);
    ui_point point{};
    ASSERT_TRUE(tree_replay_item_point(made, data, node("c"), -100, -32768, &point));
    // With -100 the point lies a tenth of the width before the left edge, in whole pixels: a width
    // of 45 gives 4. With -32768 the height is the item's middle.
    EXPECT_EQ(point.x, rect.x - rect.width / 10);
    EXPECT_EQ(point.y, rect.y + rect.height / 2);
    EXPECT_EQ(replay(UI_ACTION_EXPAND, {reinterpret_cast<intptr_t>("c")}), 0) << printed;
    EXPECT_STREQ(comp::text_or_null(made, ATTR_TREE_EXP_COL_NODE), "c");
}

// A replayed right press or Trigger enters what was recorded: the cell
// when a column is given (for Trigger only under Tracking), else the item
// alone.
TEST_F(TreeReplayTest, ARightPressOrTriggerEntersTheRecordedCellOrItem)
{
    start("(t.TreeAttributeWindow 1)");
    // The column has to exist before the cases run, or there would be no cell to enter.
    const char* columns[] = {"c1"};
    ASSERT_EQ(operate(made, OP_INSERT_COLUMNS, nullptr, 1, columns), 0) << printed;
    struct Case {
        int32_t action;
        int32_t tracking;
        const char* column;
        const char* entered_column; // nullptr: none
    };
    const Case cases[] = {
        {UI_ACTION_R_BUTTON_ARM, 0, "c1", "c1"},
        {UI_ACTION_R_BUTTON_ARM, 0, "", nullptr},
        {UI_ACTION_TRIGGER, 1, "c1", "c1"},
        {UI_ACTION_TRIGGER, 0, "c1", nullptr},
    };
    for (const Case& c : cases) {
        // Cleared for each case because the tree is shared: the third row enters c1, and a column
        // left from it would spoil the fourth, which expects none.
        data->pointer_item = nullptr;
        data->pointer_column = nullptr;
        ASSERT_EQ(_ui_attr_modify_int(made, ATTR_TRACKING, c.tracking), 0);
        EXPECT_EQ(replay(c.action, {reinterpret_cast<intptr_t>("b"), reinterpret_cast<intptr_t>(c.column)}), 0)
            << printed;
        EXPECT_EQ(data->pointer_item, node("b")) << c.action << " " << c.column;
        EXPECT_EQ(data->pointer_column, c.entered_column != nullptr ? find_column(data, c.entered_column) : nullptr)
            << c.action << " " << c.column;
    }
}

} // namespace
