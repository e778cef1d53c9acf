// The Tree's trail data at display kind 0: what each recorded action
// writes after its line head, read back into a Tree that lost it, and the
// refusal of a line naming an item the Tree does not have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/trees/tree_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/platform/plat_drag.h"
#include "ui/trails/trl_codec.h"
#include "ui/trails/trl_output.h"

namespace {

using namespace tree;

// Checks that what a tree records for an action can be read back into a tree that has lost that
// state. A capturing sink collects the written text in one shared string; a test sets the state,
// takes the line, wipes the state, reads the line and compares. Sink and line source are global to
// the trail layer, so the fixture installs them at the start of a case and puts the usual writer
// back at its end. The drag cases also reset the drag layer and can feed continued lines one by
// one. Refused lines are checked to return -1, most of them also for leaving the earlier state
// alone.
std::u16string& trail_written()
{
    static std::u16string text;
    return text;
}

// Appends instead of assigning, so a line handed over in several pieces ends up whole.
int capture_trail(const char16_t* text)
{
    trail_written() += text;
    return 0;
}

// The fixture's tree allows several selected items, has one column for cells, and gives b a child,
// so that expanding b has a visible effect.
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
        // Done after the tree is built, so that nothing written while building counts as a case's
        // output. The null line source drops one left by an earlier case.
        trail_written().clear();
        _ui_trail_set_line_sink(capture_trail);
        _ui_trail_set_line_source(nullptr);
    }
    void TearDown() override
    {
        // The sink outlives the fixture; left in place, it would go on catching the output of
        // later tests.
        _ui_trail_set_line_sink(uitrl::_ui_trail_write_text);
        UndecoratedTreeTest::TearDown();
    }
    // The action's values as written, without the line end.
    std::u16string written_for(int32_t action)
    {
        // Emptied first because the sink only appends; otherwise the previous action's text would
        // stand before this one.
        trail_written().clear();
        EXPECT_EQ(captured([&] { return tree_write_trail_data(made, action); }), 0) << printed;
        std::u16string line = trail_written();
        // Strips just the tail: " `b` 1 \" and a newline become " `b` 1". The leading blank stays,
        // as do continuation marks inside the text, which the drag tests need to split it again.
        while (!line.empty() && (line.back() == u'\n' || line.back() == u'\\' || line.back() == u' '))
            line.pop_back();
        return line;
    }
    // Takes the values as they stand after the line head; 0 means the line was accepted and -1
    // that it was refused.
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
        // Wiping all four values makes sure that the checks below see what the line restored, not
        // what was set before writing.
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
    // The last full line had entered c1, so a null column here shows that the item is entered
    // without a cell.
    EXPECT_EQ(data->pointer_item, node("a"));
    EXPECT_EQ(data->pointer_column, nullptr);
}

TEST_F(TreeTrailTest, ASelectionLineSetsExactlyTheRecordedNames)
{
    const char* chosen[] = {"a", "c"};
    ASSERT_EQ(_ui_krn_modify(made, ATTR_SELECTED_NAMES, 2, chosen), 0);
    ASSERT_EQ(_ui_attr_modify_int(made, ATTR_LAST_MODIFIER, 1), 0);
    const std::u16string line = written_for(UI_ACTION_SELECT);
    // The count comes first, then that many names, then the last modifier: two names and modifier
    // 1 give 2, a, c, 1.
    EXPECT_EQ(line, u" 2 `a` `c` 1");
    // A different selection and modifier are put in place, so reading has to replace b and not
    // merely add to it.
    const char* other[] = {"b"};
    ASSERT_EQ(_ui_krn_modify(made, ATTR_SELECTED_NAMES, 1, other), 0);
    ASSERT_EQ(_ui_attr_modify_int(made, ATTR_LAST_MODIFIER, 0), 0);
    EXPECT_EQ(read(UI_ACTION_SELECT, line), 0) << printed;
    EXPECT_EQ(selection(), "a c");
    EXPECT_EQ(int_or(made, ATTR_LAST_MODIFIER, -1), 1);
}

TEST_F(TreeTrailTest, ExpansionLinesNameAnItemTheTreeMustHave)
{
    // Only the name is set, b itself is still collapsed; it is the reading of the line that
    // expands it.
    ASSERT_EQ(_ui_attr_modify_str(made, ATTR_TREE_EXP_COL_NODE, "b"), 0);
    EXPECT_EQ(written_for(UI_ACTION_EXPAND), u" `b`");
    EXPECT_EQ(read(UI_ACTION_EXPAND, u" `b`"), 0) << printed;
    EXPECT_NE(node("b")->flags & NODE_EXPANDED, 0u);
    EXPECT_TRUE(tree_item_shown(node("kid")));
    EXPECT_EQ(read(UI_ACTION_COLLAPSE, u" `b`"), 0) << printed;
    EXPECT_FALSE(tree_item_shown(node("kid")));
    // The item is collapsed again by now, so the last check also shows that a refused line expands
    // nothing.
    EXPECT_EQ(read(UI_ACTION_EXPAND, u" `ghost`"), -1);
    EXPECT_TRUE(reported("Component t@D does not contain an item named ghost")) << printed;
    EXPECT_FALSE(tree_item_shown(node("kid")));
}

TEST_F(TreeTrailTest, KeySashAndTriggerLinesReadBackWhatWasWritten)
{
    // The second value is 7 | 32 = 39. The written key line is not compared as text; only the
    // round trip of both numbers counts.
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
    // Moves the sash away from the recorded 30, so that the final 30 can come only from the line.
    ASSERT_EQ(operate(made, OP_TREE_RESET_SASH_POS, 70), 0);
    EXPECT_EQ(read(UI_ACTION_MOVE, move), 0) << printed;
    EXPECT_EQ(data->sash_percent, 30);

    // No column is entered here, so the line holds just the item and the last modifier.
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
    // The flag is set on the item directly; it is what turns up as the 1 after the name.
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
    // Both the current item and the focus are moved off the recorded values, so the line has to
    // bring each of them back.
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
    // The unknown name is reported, while a line that is a value short is refused without that
    // report. The second row can expect this only if the captured output holds the latest read
    // alone, since the first row did name ghost.
    const Refused refused[] = {
        {UI_ACTION_UPDATE, u" `ghost` 1", true},
        {UI_ACTION_UPDATE, u" `a`", false},
        {UI_ACTION_R_BUTTON_ARM, u" `ghost` 0", true},
        {UI_ACTION_R_BUTTON_ARM, u" `a`", false},
    };
    for (const Refused& r : refused) {
        EXPECT_EQ(read(r.action, r.line), -1) << r.action;
        EXPECT_EQ(reported("does not contain an item named ghost"), r.reported) << printed;
        // These are the values left by the successful reads above. The short lines name a, so a
        // reader that stored the item before finding the value missing would be caught here.
        EXPECT_EQ(data->pointer_item, node("b"));
        EXPECT_EQ(data->graph->current, node("c"));
        EXPECT_EQ(int_or(made, ATTR_TREE_ATTRIBUTE_FOCUS, -1), 1);
    }
}

} // namespace

namespace {

// Drags and drops leave the drag layer's state behind: each case starts
// from none and ends with none.
struct TreeDragTrailTest : TreeTrailTest {
    // The tree comes first, so that anything its building leaves in the drag layer is cleared too.
    void SetUp() override
    {
        TreeTrailTest::SetUp();
        forget_drag();
    }
    // The drag layer is cleared while the tree still exists, so it no longer names this tree when
    // the base fixture ends.
    void TearDown() override
    {
        forget_drag();
        TreeTrailTest::TearDown();
    }
    static void forget_drag()
    {
        (void)uiplat::_ui_dnd_set_drag_component(DB_HANDLE_ERROR);
        (void)uiplat::_ui_dnd_set_type(0);
        uiplat::_ui_dnd_set_pointer_pos({0, 0});
    }
    // A logical line read back as a player reads it: its first physical
    // line given to the reader, the continued ones from the line source.
    int read_continued(int32_t action, const std::u16string& written)
    {
        // The lines are cut at each blank, backslash and newline, three characters, hence the step
        // of 3 below. Text ending in "`c`", such a mark and " 2 250 500" gives two lines, the
        // second starting with its own blank.
        lines().clear();
        size_t from = 0;
        for (;;) {
            const size_t end = written.find(u" \\\n", from);
            lines().push_back(written.substr(from, end == std::u16string::npos ? std::u16string::npos : end - from));
            if (end == std::u16string::npos)
                break;
            from = end + 3;
        }
        next_line() = 1;
        // The source is a plain function, so the lambda can capture nothing and reaches the lines
        // through the static accessors. The list is not changed while reading, which keeps the
        // returned pointers valid; null tells the reader that no line is left.
        _ui_trail_set_line_source([]() -> const char16_t* {
            return next_line() < lines().size() ? lines()[next_line()++].c_str() : nullptr;
        });
        const int result = read(action, lines()[0]);
        // Taken away at once, so that a later plain read cannot pick up lines from this one.
        _ui_trail_set_line_source(nullptr);
        return result;
    }
    static std::vector<std::u16string>& lines()
    {
        static std::vector<std::u16string> kept;
        return kept;
    }
    static size_t& next_line()
    {
        static size_t at = 0;
        return at;
    }
    // A count of 0 or below gives an empty vector, so an unset position can be compared like a set
    // one.
    std::vector<int32_t> cursor_pos()
    {
        const int32_t* values = nullptr;
        const int32_t count = comp::ints_of(made, ATTR_CURSOR_POS, &values);
        return std::vector<int32_t>(values, values + (count > 0 ? count : 0));
    }
    // The drop is held in three places: the item's name, the cursor position and the graph's own
    // pointer. All three are cleared, or a later check could pass on old values.
    void lose_drop()
    {
        ASSERT_EQ(_ui_attr_modify_str(made, ATTR_TREE_DROP_NODE, ""), 0);
        ASSERT_EQ(_ui_attr_modify(made, ATTR_CURSOR_POS, nullptr, 0), 0);
        data->graph->drop = nullptr;
    }
};

TEST_F(TreeDragTrailTest, ADragLineNamesTheDraggedItemAndMakesTheTreeTheDraggedObject)
{
    ASSERT_EQ(_ui_attr_modify_str(made, ATTR_TREE_DRAG_NODE, "b"), 0);
    const std::u16string line = written_for(UI_ACTION_DRAG);
    EXPECT_EQ(line, u" `b`");
    // With the name wiped, the b found below must come from the line; the drag component was
    // already reset by the fixture.
    ASSERT_EQ(_ui_attr_modify_str(made, ATTR_TREE_DRAG_NODE, ""), 0);
    EXPECT_EQ(read(UI_ACTION_DRAG, line), 0) << printed;
    EXPECT_STREQ(comp::text_or_null(made, ATTR_TREE_DRAG_NODE), "b");
    EXPECT_EQ(uiplat::_ui_dnd_get_drag_component(), made);
    EXPECT_EQ(read(UI_ACTION_DRAG, u" `zz`"), -1);
    EXPECT_TRUE(reported("does not contain an item named zz")) << printed;
    // The refused line must leave the earlier drag item in place.
    EXPECT_STREQ(comp::text_or_null(made, ATTR_TREE_DRAG_NODE), "b");
}

TEST_F(TreeDragTrailTest, DragOverLinesCarryThePositionTheDropItemAndTheCursorPosition)
{
    // The pointer position has to be set before writing, as the line carries a position ahead of
    // the drop item.
    uiplat::_ui_dnd_set_pointer_pos({100, 150});
    const int32_t thousandths[] = {250, 500};
    for (int32_t action : {UI_ACTION_DRAG_OVER, UI_ACTION_DRAG_LEAVE}) {
        ASSERT_EQ(_ui_attr_modify_str(made, ATTR_TREE_DROP_NODE, "c"), 0);
        ASSERT_EQ(_ui_attr_modify(made, ATTR_CURSOR_POS, thousandths, 2), 0);
        const std::u16string line = written_for(action);
        // Only the tail is compared: the item, a continuation mark, then the count 2 and its two
        // values. The position before it is not spelled out.
        EXPECT_NE(line.find(u"`c` \\\n 2 250 500"), std::u16string::npos) << action;
        lose_drop();
        // The written text runs over a continuation mark, so it needs the line source; a plain
        // read would be given no second line.
        EXPECT_EQ(read_continued(action, line), 0) << action << printed;
        EXPECT_STREQ(comp::text_or_null(made, ATTR_TREE_DROP_NODE), "c") << action;
        EXPECT_EQ(data->graph->drop, node("c")) << action;
        EXPECT_EQ(cursor_pos(), (std::vector<int32_t>{250, 500})) << action;
    }
    // The item alone: no position, the cursor position left as it is.
    lose_drop();
    EXPECT_EQ(read(UI_ACTION_DRAG_OVER, u" `a`"), 0) << printed;
    EXPECT_EQ(data->graph->drop, node("a"));
    EXPECT_TRUE(cursor_pos().empty());
    EXPECT_EQ(read(UI_ACTION_DRAG_OVER, u" `zz`"), -1);
    EXPECT_TRUE(reported("does not contain an item named zz")) << printed;
    EXPECT_EQ(data->graph->drop, node("a"));
}

// A drop line: the position record of a component drag (its data, the
// dragged component's names), the drop item and the cursor position; the
// drop is taken only by a Tree that takes the drag's kind.
TEST_F(TreeDragTrailTest, ADropLineIsTakenOnlyWhenTheTreeTakesTheDragsKind)
{
    // The tail is laid out as in the lines above: the drop item c, the count 2, then 250 and 500.
    // It is all one physical line, so the plain reader is enough.
    const std::u16string line = u" 5 500 500 1 0 8 2 `D` `t` `c` 2 250 500";
    struct Case {
        int32_t action;
        int32_t drop_types; // the Tree's ValidDropTypes
        int result;
    };
    // The results turn on whether 8 is part of the tree's accepted kinds: 1 and 0 lack it and are
    // refused, while 8 and 9 = 8 + 1 contain it.
    const Case cases[] = {
        {UI_ACTION_DROP, 1, -1},
        {UI_ACTION_DROP, 8, 0},
        {UI_ACTION_DRAG_ENTER, 0, -1},
        {UI_ACTION_DRAG_ENTER, 9, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(_ui_attr_modify_int(made, 404, c.drop_types), 0);
        // Clears what an accepted row left behind, since a refused row must show no drop item and
        // no position.
        lose_drop();
        EXPECT_EQ(read(c.action, line), c.result) << c.action << " " << c.drop_types << printed;
        EXPECT_EQ(data->graph->drop, c.result == 0 ? node("c") : nullptr) << c.action;
        const std::vector<int32_t> taken = {250, 500};
        EXPECT_EQ(cursor_pos(), c.result == 0 ? taken : std::vector<int32_t>()) << c.action;
    }
}

} // namespace
