// The Tree's trail data at display kind 0: what each recorded action
// writes after its line head, read back into a Tree that lost it, and the
// refusal of a line naming an item the Tree does not have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/trees/tree_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/trails/trl_codec.h"
#include "ui/trails/trl_output.h"

namespace {

using namespace tree;

std::u16string& trail_written()
{
    static std::u16string text;
    return text;
}

int capture_trail(const char16_t* text)
{
    trail_written() += text;
    return 0;
}

struct TreeTrailTest : UndecoratedTreeTest {
    void SetUp() override
    {
        UndecoratedTreeTest::SetUp();
        make("(t.TreeAttributeWindow 1) (t.SelectionPolicy 4)");
        const ui_rect area{0, 0, 400, 300};
        ASSERT_EQ(tree_resize(made, &area), 0);
        ASSERT_EQ(insert("root", nullptr, {ATTR_EXPANDED, 1}), 0) << printed;
        for (const char* name : {"a", "b", "c"})
            ASSERT_EQ(insert(name, "root"), 0) << printed;
        ASSERT_EQ(insert("kid", "b"), 0) << printed;
        const char* columns[] = {"c1"};
        ASSERT_EQ(operate(made, OP_INSERT_COLUMNS, nullptr, 1, columns), 0) << printed;
        trail_written().clear();
        _ui_trail_set_line_sink(capture_trail);
        _ui_trail_set_line_source(nullptr);
    }
    void TearDown() override
    {
        _ui_trail_set_line_sink(uitrl::_ui_trail_write_text);
        UndecoratedTreeTest::TearDown();
    }
    // The action's values as written, without the line end.
    std::u16string written_for(int32_t action)
    {
        trail_written().clear();
        EXPECT_EQ(captured([&] { return tree_write_trail_data(made, action); }), 0) << printed;
        std::u16string line = trail_written();
        while (!line.empty() && (line.back() == u'\n' || line.back() == u'\\' || line.back() == u' '))
            line.pop_back();
        return line;
    }
    int read(int32_t action, const std::u16string& line)
    {
        return captured([&] { return tree_read_trail_data(made, action, line.c_str()); });
    }
    std::string selection()
    {
        std::string names;
        for (uiGraphNode* at = data->graph->sel_first; at != nullptr; at = at->sel_next)
            names += (names.empty() ? "" : " ") + std::string(at->name);
        return names;
    }
};

TEST_F(TreeTrailTest, TheFourHtmlActionsWriteAndReadFourStrings)
{
    for (int32_t action : {UI_ACTION_HTML_ENTER, UI_ACTION_HTML_EXIT, UI_ACTION_HTML_ACTIVATE,
                           UI_ACTION_HTML_R_BUTTON_ARM}) {
        data->pointer_item = node("b");
        data->pointer_column = find_column(data, "c1");
        ASSERT_EQ(_ui_attr_modify_str(made, ATTR_HTMLID, "link7"), 0);
        ASSERT_EQ(_ui_attr_modify_str(made, ATTR_HTML_ACTION, "open"), 0);
        const std::u16string line = written_for(action);
        EXPECT_EQ(line, u" `b` `c1` `link7` `open`") << action;
        data->pointer_item = nullptr;
        data->pointer_column = nullptr;
        ASSERT_EQ(_ui_attr_modify_str(made, ATTR_HTMLID, ""), 0);
        ASSERT_EQ(_ui_attr_modify_str(made, ATTR_HTML_ACTION, ""), 0);
        EXPECT_EQ(read(action, line), 0) << printed;
        EXPECT_EQ(data->pointer_item, node("b"));
        EXPECT_EQ(data->pointer_column, find_column(data, "c1"));
        EXPECT_STREQ(comp::text_or_null(made, ATTR_HTMLID), "link7");
        EXPECT_STREQ(comp::text_or_null(made, ATTR_HTML_ACTION), "open");
        // A value short: the line is refused.
        EXPECT_EQ(read(action, u" `b` `c1` `link7`"), -1) << action;
    }
    // An empty column sets the item alone.
    EXPECT_EQ(read(UI_ACTION_HTML_ENTER, u" `a` `` `x` `y`"), 0) << printed;
    EXPECT_EQ(data->pointer_item, node("a"));
    EXPECT_EQ(data->pointer_column, nullptr);
}

TEST_F(TreeTrailTest, ASelectionLineSetsExactlyTheRecordedNames)
{
    const char* chosen[] = {"a", "c"};
    ASSERT_EQ(_ui_krn_modify(made, ATTR_SELECTED_NAMES, 2, chosen), 0);
    ASSERT_EQ(_ui_attr_modify_int(made, ATTR_LAST_MODIFIER, 1), 0);
    const std::u16string line = written_for(UI_ACTION_SELECT);
    EXPECT_EQ(line, u" 2 `a` `c` 1");
    const char* other[] = {"b"};
    ASSERT_EQ(_ui_krn_modify(made, ATTR_SELECTED_NAMES, 1, other), 0);
    ASSERT_EQ(_ui_attr_modify_int(made, ATTR_LAST_MODIFIER, 0), 0);
    EXPECT_EQ(read(UI_ACTION_SELECT, line), 0) << printed;
    EXPECT_EQ(selection(), "a c");
    EXPECT_EQ(int_or(made, ATTR_LAST_MODIFIER, -1), 1);
}

TEST_F(TreeTrailTest, ExpansionLinesNameAnItemTheTreeMustHave)
{
    ASSERT_EQ(_ui_attr_modify_str(made, ATTR_TREE_EXP_COL_NODE, "b"), 0);
    EXPECT_EQ(written_for(UI_ACTION_EXPAND), u" `b`");
    EXPECT_EQ(read(UI_ACTION_EXPAND, u" `b`"), 0) << printed;
    EXPECT_NE(node("b")->flags & NODE_EXPANDED, 0u);
    EXPECT_TRUE(tree_item_shown(node("kid")));
    EXPECT_EQ(read(UI_ACTION_COLLAPSE, u" `b`"), 0) << printed;
    EXPECT_FALSE(tree_item_shown(node("kid")));
    EXPECT_EQ(read(UI_ACTION_EXPAND, u" `ghost`"), -1);
    EXPECT_TRUE(reported("Component t@D does not contain an item named ghost")) << printed;
    EXPECT_FALSE(tree_item_shown(node("kid")));
}

TEST_F(TreeTrailTest, KeySashAndTriggerLinesReadBackWhatWasWritten)
{
    const int32_t pressed[] = {'x', 7 | 0x20};
    ASSERT_EQ(_ui_attr_modify(made, ATTR_TREE_KEY_PRESSED, pressed, 2), 0);
    const std::u16string key = written_for(UI_ACTION_KEY);
    ASSERT_EQ(_ui_attr_modify(made, ATTR_TREE_KEY_PRESSED, nullptr, 0), 0);
    EXPECT_EQ(read(UI_ACTION_KEY, key), 0) << printed;
    const int32_t* back = nullptr;
    ASSERT_EQ(comp::ints_of(made, ATTR_TREE_KEY_PRESSED, &back), 2);
    EXPECT_EQ(back[0], 'x');
    EXPECT_EQ(back[1], 7 | 0x20);

    ASSERT_EQ(operate(made, OP_TREE_RESET_SASH_POS, 30), 0);
    const std::u16string move = written_for(UI_ACTION_MOVE);
    EXPECT_EQ(move, u" 30");
    ASSERT_EQ(operate(made, OP_TREE_RESET_SASH_POS, 70), 0);
    EXPECT_EQ(read(UI_ACTION_MOVE, move), 0) << printed;
    EXPECT_EQ(data->sash_percent, 30);

    data->pointer_item = node("c");
    ASSERT_EQ(_ui_attr_modify_int(made, ATTR_LAST_MODIFIER, 2), 0);
    const std::u16string trigger = written_for(UI_ACTION_TRIGGER);
    EXPECT_EQ(trigger, u" `c` 2");
    data->pointer_item = nullptr;
    EXPECT_EQ(read(UI_ACTION_TRIGGER, trigger), 0) << printed;
    EXPECT_EQ(data->pointer_item, node("c"));
}

// Update records the entered item with its Set value and reads the item
// back as the entered one; RButtonArm records the current item and the
// pane that had the focus and sets both again. A line naming an item the
// Tree lacks, or a value short, is refused and changes nothing.
TEST_F(TreeTrailTest, UpdateAndRightPressLinesReadBackWhatWasWritten)
{
    data->pointer_item = node("b");
    node("b")->flags |= NODE_CHECK_SET;
    const std::u16string update = written_for(UI_ACTION_UPDATE);
    EXPECT_EQ(update, u" `b` 1");
    data->pointer_item = nullptr;
    EXPECT_EQ(read(UI_ACTION_UPDATE, update), 0) << printed;
    EXPECT_EQ(data->pointer_item, node("b"));

    ASSERT_EQ(_ui_graph_set_current_node(data->graph, node("c"), 0, 0), 1);
    ASSERT_EQ(_ui_attr_modify_int(made, ATTR_TREE_ATTRIBUTE_FOCUS, 1), 0);
    const std::u16string right = written_for(UI_ACTION_R_BUTTON_ARM);
    EXPECT_EQ(right, u" `c` 1");
    ASSERT_EQ(_ui_graph_set_current_node(data->graph, node("a"), 0, 0), 1);
    ASSERT_EQ(_ui_attr_modify_int(made, ATTR_TREE_ATTRIBUTE_FOCUS, 0), 0);
    EXPECT_EQ(read(UI_ACTION_R_BUTTON_ARM, right), 0) << printed;
    EXPECT_EQ(data->graph->current, node("c"));
    EXPECT_EQ(int_or(made, ATTR_TREE_ATTRIBUTE_FOCUS, -1), 1);

    struct Refused {
        int32_t action;
        const char16_t* line;
        bool reported;
    };
    const Refused refused[] = {
        {UI_ACTION_UPDATE, u" `ghost` 1", true},
        {UI_ACTION_UPDATE, u" `a`", false},
        {UI_ACTION_R_BUTTON_ARM, u" `ghost` 0", true},
        {UI_ACTION_R_BUTTON_ARM, u" `a`", false},
    };
    for (const Refused& r : refused) {
        EXPECT_EQ(read(r.action, r.line), -1) << r.action;
        EXPECT_EQ(reported("does not contain an item named ghost"), r.reported) << printed;
        EXPECT_EQ(data->pointer_item, node("b"));
        EXPECT_EQ(data->graph->current, node("c"));
        EXPECT_EQ(int_or(made, ATTR_TREE_ATTRIBUTE_FOCUS, -1), 1);
    }
}

} // namespace
