// The Tree's keys at display kind 0, fed through its insert_key operation:
// the type-ahead search, '+' and '-', Space, Enter with and without
// ActivateOnReturn, the attribute window's cell keys and cell clicks, and
// the pointer hovering over items and cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/trees/tree_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_api.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_queue.h"
#include "ui/platform/plat_input_codes.h"
#include "ui/trees/internal/graph_internal.h"

namespace {

using namespace tree;

// The codes the Tree's action entry received, and the default-button presses.
struct Heard {
    // Codes are kept in the order of arrival, so a test can demand an exact sequence and not just
    // that a code came.
    std::vector<int32_t> codes;
    int32_t default_presses = 0;
};
// The hooks are plain functions without access to the fixture, so what they record sits in one
// static object. It outlives a test, which is why SetUp clears it.
Heard& heard()
{
    static Heard state;
    return state;
}

// Does nothing: several tests only need some callback to exist, because that alone decides whether
// the Tree reports the action.
int no_op(intptr_t, intptr_t)
{
    return 0;
}

// Fixture of the key tests: a root with six children, one of them with a hidden child, and hooks
// that record what the Tree reports. Keys go through press with a time of the test's own, and the
// tests then look at the current item, the selected cell and the recorded codes.
struct TreeKeysTest : UndecoratedTreeTest {
    // A member and not a local of SetUp, because its address is handed to the graph and has to
    // stay valid while the test runs.
    ui_tree_graph_services recording{};
    // The time given to the Tree with each key. It moves only when a test adds to it, so the real
    // speed of the test has no influence on the type-ahead.
    int32_t clock = 100000;

    void SetUp() override
    {
        UndecoratedTreeTest::SetUp();
        make("(t.TreeAttributeWindow 1) (t.KeyboardAutoScroll 1) (t.SelectionPolicy 1)");
        const ui_rect area{0, 0, 400, 300};
        ASSERT_EQ(tree_resize(made, &area), 0);
        ASSERT_EQ(insert("root", nullptr, {ATTR_EXPANDED, 1}), 0) << printed;
        // Insertion order is search order. Four names start with A in mixed case, which gives a
        // repeated letter something to cycle through, and ab comes after alpha and apple, so "a"
        // alone doesn't reach it first.
        for (const char* name : {"alpha", "Beta", "apple", "ab", "Avocado", "parent"})
            ASSERT_EQ(insert(name, "root"), 0) << printed;
        ASSERT_EQ(insert("kid", "parent"), 0) << printed;
        ASSERT_EQ(_ui_graph_set_current_node(data->graph, node("root"), 0, 0), 1);
        heard() = {};
        // The whole table is copied and one entry replaced. The new entry passes the code on to
        // tree_fire_action, so the Tree behaves as usual while being recorded.
        recording = tree_graph_services();
        recording.fire_action = [](uiGraphTop* graph, int32_t code) {
            heard().codes.push_back(code);
            return tree_fire_action(graph, code);
        };
        _ui_graph_set_tree_services(&recording);
        ui_krn_seams seams{};
        seams.size = sizeof seams;
        // Counts the presses and answers 1 in place of a real default button, which this Tree's
        // dialog doesn't need to have.
        seams.press_default_button = [](db_handle) {
            ++heard().default_presses;
            return 1;
        };
        _ui_krn_set_seams(&seams);
    }
    void TearDown() override
    {
        // Takes back the seams set in SetUp before the base class clears up, so the next test
        // doesn't inherit them.
        _ui_krn_set_seams(nullptr);
        UndecoratedTreeTest::TearDown();
    }
    // A key of the tree pane (or the attribute window), time moving on by
    // gap milliseconds.
    // At display kind 0 the caret blink time is 0: keys of one instant
    // type together, a millisecond apart they do not.
    int press(uint32_t key, int32_t gap = 0, int32_t pane = 0)
    {
        clock += gap;
        // The result tells whether the Tree took the key: 1 if it did, 0 if the key is left to
        // others.
        return captured([&] { return tree_process_key(data, pane, clock, key); });
    }
    // A key holds the character in its low 16 bits with modifier bits added by OR.
    static uint32_t typed(char16_t c, uint32_t modifiers = 0) { return static_cast<uint32_t>(c) | modifiers; }
    // A key without a character has its number above the low 16 bits: numbered(14) is 14 * 65536 =
    // 917504. Space is passed with both, its number here and u' ' through the second argument.
    static uint32_t numbered(int32_t number, uint32_t modifiers = 0)
    {
        return (static_cast<uint32_t>(number) << 16) | modifiers;
    }
    std::string current() { return data->graph->current != nullptr ? data->graph->current->name : "<none>"; }
    bool heard_code(int32_t code)
    {
        for (int32_t c : heard().codes) {
            if (c == code)
                return true;
        }
        return false;
    }
    void listen(int32_t action) { ASSERT_EQ(ui_add_action("D", "t", action, no_op, 0, 0), 0); }
};

TEST_F(TreeKeysTest, TypingQuicklySearchesForTheWholeTextAndARepeatedLetterCycles)
{
    struct Case {
        std::u16string keys;
        int32_t gap;
        std::vector<std::string> currents; // after each key
    };
    // One more than the blink time, the smallest gap that surely starts a new text.
    const int32_t slow = _ui_get_caret_blink_time() + 1;
    // In "aaaa" the cycle goes past Beta to apple, ab and Avocado. In "ab" without a gap the
    // second key extends the text and finds ab, while with the slow gap it stands alone and finds
    // Beta.
    const Case cases[] = {
        {u"ab", 0, {"alpha", "ab"}},
        {u"AB", 0, {"alpha", "ab"}},
        {u"aaaa", 0, {"alpha", "apple", "ab", "Avocado"}},
        // After the blink time each key starts a new text.
        {u"ab", slow, {"alpha", "Beta"}},
        // No item starts with "AZ", nor with "Z": nothing moves.
        {u"az", 0, {"alpha", "alpha"}},
        // Case aside: "b" finds "Beta".
        {u"b", 0, {"Beta"}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(_ui_graph_set_current_node(data->graph, node("root"), 0, 0), 1);
        // Separates the cases: without it the first key of a case would be added to the text of
        // the one before.
        clock += slow;
        for (size_t i = 0; i < c.keys.size(); ++i) {
            // The key counts as taken even when no item matches, as with the second key of "az".
            EXPECT_EQ(press(typed(c.keys[i]), c.gap), 1);
            EXPECT_EQ(current(), c.currents[i]) << "key " << i << " of case " << c.currents.back();
        }
    }
}

// The search starts behind the current item and comes to it last. A single letter leaves the
// current item out, while a longer text may match it.
TEST_F(TreeKeysTest, TheCurrentItemItselfMatchesOnlyAfterEveryOtherItem)
{
    // The item echo is there to catch a wrong fallback: if "ze" were given up and "e" tried alone,
    // the current item would move to it.
    for (const char* name : {"zed", "echo"})
        ASSERT_EQ(insert(name, "root"), 0) << printed;
    ASSERT_EQ(_ui_graph_set_current_node(data->graph, node("zed"), 0, 0), 1);
    // A letter alone never finds the current item: nothing else starts with Z.
    EXPECT_EQ(press(typed(u'z')), 1);
    EXPECT_EQ(current(), "zed");
    // "ZE" finds it at the end of the walk, so "E" alone is not tried.
    EXPECT_EQ(press(typed(u'e')), 1);
    EXPECT_EQ(current(), "zed");
    EXPECT_EQ(press(typed(u'x'), 1), 1);
    EXPECT_EQ(current(), "zed") << "nothing starts with X";
    // The same letter a moment later starts a new text and does reach echo, so the earlier "e"
    // stayed on zed because of the text before it.
    EXPECT_EQ(press(typed(u'e'), 1), 1);
    EXPECT_EQ(current(), "echo");
}

// With the search turned off, a letter reaches the application as a Key action if it has a
// callback for one, and is not taken otherwise.
TEST_F(TreeKeysTest, WithoutKeyboardAutoScrollALetterIsTheApplications)
{
    ASSERT_EQ(_ui_attr_modify_int(made, ATTR_KEYBOARD_AUTO_SCROLL, 0), 0);
    EXPECT_EQ(press(typed(u'a')), 0) << "no Key callbacks: not taken";
    EXPECT_EQ(current(), "root");
    listen(UI_ACTION_KEY);
    EXPECT_EQ(press(typed(u'a')), 1);
    EXPECT_TRUE(heard_code(UI_ACTION_KEY));
    // The application reads the key from this attribute, in the same packed form that was sent.
    EXPECT_EQ(int_or(made, ATTR_KEY_PRESSED, 0), static_cast<int32_t>(typed(u'a')));
}

// The Tree uses '+' and '-' only when they change something; a key that would change nothing, or
// comes with Ctrl, is passed on as a Key action.
TEST_F(TreeKeysTest, PlusAndMinusExpandAndCollapseUnlessCtrlIsHeld)
{
    listen(UI_ACTION_KEY);
    ASSERT_EQ(_ui_attr_modify_int(made, ATTR_AUTO_OPEN, 1), 0);
    // Else the search takes the characters the item does not.
    ASSERT_EQ(_ui_attr_modify_int(made, ATTR_KEYBOARD_AUTO_SCROLL, 0), 0);
    ASSERT_EQ(_ui_graph_set_current_node(data->graph, node("parent"), 0, 0), 1);
    struct Case {
        uint32_t key;
        bool expanded;
        bool key_action;
    };
    // The cases run in order and each starts from the state left by the one before, beginning with
    // the item collapsed. numbered(45) sends a key number in place of a character and collapses as
    // '-' does, so the '-' after it finds nothing to do.
    const Case cases[] = {
        {typed(u'+', UI_KEY_CTRL), false, true},
        {typed(u'+'), true, false},
        {typed(u'+'), true, true},  // already expanded: the application's
        {typed(u'-', UI_KEY_CTRL), true, true},
        {numbered(45), false, false},
        {typed(u'-'), false, true},
    };
    for (const Case& c : cases) {
        heard().codes.clear();
        // The result is 1 either way, since the Key callback takes what the Tree itself doesn't
        // use.
        EXPECT_EQ(press(c.key), 1);
        EXPECT_EQ((node("parent")->flags & NODE_EXPANDED) != 0, c.expanded) << std::hex << c.key;
        EXPECT_EQ(heard_code(UI_ACTION_KEY), c.key_action) << std::hex << c.key;
    }
}

TEST_F(TreeKeysTest, SpaceReportsAnImmediateSelectThatIsNotClosing)
{
    // Set to the opposite beforehand, so the 0 found after Space must have been written by the
    // report.
    ASSERT_EQ(_ui_attr_modify_int(made, ATTR_CLOSING, 1), 0);
    ASSERT_EQ(_ui_graph_set_current_node(data->graph, node("Beta"), 0, 0), 1);
    EXPECT_EQ(press(numbered(UI_KEY_SPACE, u' ')), 1);
    EXPECT_NE(node("Beta")->flags & NODE_SELECTED, 0u);
    EXPECT_TRUE(heard_code(131));
    EXPECT_EQ(int_or(made, ATTR_CLOSING, -1), 0);
    heard().codes.clear();
    EXPECT_EQ(press(numbered(UI_KEY_SPACE, u' ' | UI_KEY_ALT)), 0) << "Alt alone leaves Space to the dialog";
    EXPECT_TRUE(heard().codes.empty());
}

// The _Closing each Select callback of the Tree saw, in order.
std::vector<int32_t>& closings_seen()
{
    static std::vector<int32_t> seen;
    return seen;
}

// Reads the attribute while the callback runs. A look after the queue is empty would only show the
// last value, not the one this callback saw. The Tree's handle arrives as the argument given at
// registration.
int hear_closing(intptr_t tree, intptr_t)
{
    closings_seen().push_back(_ui_attr_retrieve_int(static_cast<db_handle>(tree), ATTR_CLOSING));
    return 0;
}

// The keys' Tree in a shown dialog, so that its callbacks run.
struct TreeShownKeysTest : TreeKeysTest {
    void install_dialogs(ui_dialogs_services& dialogs) override
    {
        dialogs.dialog_get_methods = scrollbar_fixture::shown_dialog_methods;
    }
    // Works off the queued callbacks until none is left. The limit of 100 entries ends the loop
    // even if callbacks keep queueing new ones.
    static void run_queue()
    {
        for (int32_t guard = 0; guard < 100 && _ui_krn_process_queued_entry() == 1; ++guard) {
        }
    }
};

// The Select callbacks see the _Closing of the report that fired it: Space
// keeps the dialog open as the right button and key moves do, a left press
// closes, and a Select the application
// pushes itself counts as closing even after a Space.
TEST_F(TreeShownKeysTest, EachSelectCallbackSeesTheClosingOfItsOwnReport)
{
    ASSERT_EQ(_ui_krn_class_add_action(made, UI_ACTION_SELECT, hear_closing, static_cast<intptr_t>(made), 0), 0);
    // Without a delay the Select is queued at once and run_queue finds it, with no timer to wait
    // for.
    ASSERT_EQ(_ui_attr_modify_int(made, ATTR_SELECT_DELAY, 0), 0);
    // Each step makes one report and gets the fixture as a parameter, since a lambda stored as a
    // function pointer can't capture it.
    struct Case {
        const char* what;
        int (*step)(TreeShownKeysTest&);
        int32_t closing;
    };
    const Case cases[] = {
        {"Space", [](TreeShownKeysTest& t) { return t.press(numbered(UI_KEY_SPACE, u' ')); }, 0},
        {"a left press", [](TreeShownKeysTest& t) { return tree_fire_action(t.data->graph, graph::REPORT_LEFT_PRESS); }, 1},
        {"a right click",
         [](TreeShownKeysTest& t) { return tree_fire_action(t.data->graph, graph::REPORT_RIGHT_CLICK); }, 0},
        {"a key move", [](TreeShownKeysTest& t) { return tree_fire_action(t.data->graph, graph::REPORT_KEY_MOVE); }, 0},
        {"the application", [](TreeShownKeysTest& t) { return _ui_krn_fire_action(t.made, UI_ACTION_SELECT); }, 1},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(_ui_graph_set_current_node(data->graph, node("Beta"), 0, 0), 1);
        // The opposite value beforehand, so a callback seeing it is caught.
        ASSERT_EQ(_ui_attr_modify_int(made, ATTR_CLOSING, 1 - c.closing), 0);
        closings_seen().clear();
        EXPECT_NE(c.step(*this), -1) << c.what;
        // The callbacks run here and not inside the step, so each must get the value belonging to
        // its report even though it runs later.
        run_queue();
        // The comparison with a list of one value also fails if the callback ran twice or not at
        // all.
        EXPECT_EQ(closings_seen(), std::vector<int32_t>{c.closing}) << c.what;
    }
}

TEST_F(TreeKeysTest, EnterActivatesOrPressesTheDefaultButton)
{
    ASSERT_EQ(_ui_graph_set_current_node(data->graph, node("Beta"), 0, 0), 1);
    EXPECT_EQ(press(numbered(UI_KEY_ENTER)), 1);
    EXPECT_TRUE(heard_code(UI_ACTION_ACTIVATE));
    EXPECT_EQ(heard().default_presses, 0);
    // With ActivateOnReturn off the same key goes to the dialog's default button and the item is
    // not activated.
    ASSERT_EQ(_ui_attr_modify_int(made, ATTR_ACTIVATE_ON_RETURN, 0), 0);
    heard().codes.clear();
    EXPECT_EQ(press(numbered(UI_KEY_ENTER)), 1);
    EXPECT_FALSE(heard_code(UI_ACTION_ACTIVATE));
    EXPECT_EQ(heard().default_presses, 1);
    // Enter with Alt is not taken and presses no button either: the count stays at 1.
    EXPECT_EQ(press(numbered(UI_KEY_ENTER, UI_KEY_ALT)), 0);
    EXPECT_EQ(heard().default_presses, 1);
}

TEST_F(TreeKeysTest, ArrowsMoveTheCurrentItemThroughTheOperationToo)
{
    // The operation takes its key from a list ended by 0, without a pane or a time, unlike press.
    // It answers 0 for success where press answers 1.
    const ui_attr_slot down[] = {static_cast<ui_attr_slot>(numbered(UI_KEY_DOWN)), 0};
    ASSERT_EQ(captured([&] { return tree_do_operation(made, OP_INSERT_KEY, const_cast<ui_attr_slot*>(down)); }), 0);
    EXPECT_EQ(current(), "alpha");
    // End goes to the last shown item. The child kid comes after parent in the tree but is hidden
    // under it.
    EXPECT_EQ(press(numbered(14)), 1); // End
    EXPECT_EQ(current(), "parent");
}

// ---- The attribute window -------------------------------------------------------------------

struct TreeCellKeysTest : TreeKeysTest {
    // Adds three attribute columns and a selected cell, apple/c2, to the Tree of the key tests.
    // The codes are cleared last, so a test hears only what it causes itself.
    void SetUp() override
    {
        TreeKeysTest::SetUp();
        const char* columns[] = {"c1", "c2", "c3"};
        ASSERT_EQ(operate(made, OP_INSERT_COLUMNS, nullptr, 3, columns), 0) << printed;
        ASSERT_EQ(_ui_attr_modify_int(made, ATTR_SELECT_BY_CELL, 1), 0);
        ASSERT_EQ(_ui_tree_set_cell_selected(data, "apple", "c2"), 1);
        heard().codes.clear();
    }
    // Gives the selection as "item/column". With both attributes empty the result is "/", which
    // stands for no selected cell.
    std::string cell()
    {
        return std::string(comp::text_or_null(made, ATTR_TREE_CELL_SEL_NODE)) + "/" +
               comp::text_or_null(made, ATTR_TREE_CELL_SEL_COL);
    }
};

TEST_F(TreeCellKeysTest, NavigationKeysMoveTheSelectedCell)
{
    struct Case {
        uint32_t key;
        const char* cell;
    };
    // The keys build on each other from apple/c2. Up from apple reaches Beta, the item inserted
    // before it, and keeps the column; Left then goes from c3 to c2. At an edge the key is still
    // taken but the cell stays.
    const Case cases[] = {
        {numbered(UI_KEY_RIGHT), "apple/c3"},
        {numbered(UI_KEY_RIGHT), "apple/c3"},  // no column further right
        {numbered(UI_KEY_UP), "Beta/c3"},
        {numbered(UI_KEY_LEFT), "Beta/c2"},
        {numbered(12), "root/c1"},             // Home: the root's first attribute column
        {numbered(14), "parent/c3"},           // End: the last shown item, the last column
        {numbered(UI_KEY_DOWN), "parent/c3"},  // the child is collapsed away
    };
    for (const Case& c : cases) {
        heard().codes.clear();
        EXPECT_EQ(press(c.key, 10, 1), 1);
        EXPECT_EQ(cell(), c.cell) << std::hex << c.key;
    }
    // The tree pane follows the cell: the current item is the one whose cell was selected last.
    EXPECT_EQ(current(), "parent");
}

TEST_F(TreeCellKeysTest, EnterAndBackspaceActivateAndDeleteTheCell)
{
    EXPECT_EQ(press(numbered(UI_KEY_ENTER), 10, 1), 1);
    // The list must match exactly, so Enter sends the one report and no selection report with it.
    EXPECT_EQ(heard().codes, (std::vector<int32_t>{UI_ACTION_CELL_ACTIVATE}));
    heard().codes.clear();
    EXPECT_EQ(press(numbered(8), 10, 1), 1);
    EXPECT_EQ(heard().codes, (std::vector<int32_t>{UI_ACTION_CELL_DELETE}));
    // The Tree only reports the wish to delete. The cell stays selected, and what happens to its
    // content is up to the application.
    EXPECT_EQ(cell(), "apple/c2");
}

TEST_F(TreeCellKeysTest, ACharacterIsCellInputAndNothingMovesWithoutASelectedCell)
{
    EXPECT_EQ(press(typed(u'x'), 10, 1), 1);
    EXPECT_EQ(heard().codes, (std::vector<int32_t>{UI_ACTION_CELL_INPUT}));
    const char16_t* input = comp::wide_text_or_null(made, ATTR_TREE_CELL_INPUT);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(std::u16string(input), u"x");
    // Emptying the item's name alone is enough to leave no cell selected, though the column's name
    // is still there.
    ASSERT_EQ(_ui_attr_modify_str(made, ATTR_TREE_CELL_SEL_NODE, ""), 0);
    heard().codes.clear();
    // With nothing to move from, the key goes the way of any unused key and is not taken, as no
    // Key callback exists.
    EXPECT_EQ(press(numbered(UI_KEY_RIGHT), 10, 1), 0) << "no Key callbacks";
    EXPECT_TRUE(heard().codes.empty());
}

} // namespace

namespace {

// Pointer input of the attribute window at a content point of a cell.
struct TreeCellPointerTest : TreeCellKeysTest {
    // The point lies one pixel inside the column's left edge and halfway down the item, away from
    // borders that could belong to a neighbour.
    ui_point cell_point(const char* item, const char* column)
    {
        const uiGraphNode* at = node(item);
        return {column_left(data, find_column(data, column)) + 1, at->y + at->height / 2};
    }
    // GRAPH_MOD_ATTRIBUTE_AREA tells the graph that the point belongs to the attribute window and
    // not to the tree pane. The outcome is read from the attributes and the recorded codes, so the
    // results are dropped.
    void click(const char* item, const char* column, int32_t modifiers = 0)
    {
        const ui_point at = cell_point(item, column);
        int32_t result = 0;
        (void)captured([&] {
            return _ui_graph_process_select_action(data->graph, nullptr, at.x, at.y,
                                                   GRAPH_MOD_ATTRIBUTE_AREA | modifiers, 129, &result);
        });
    }
};

TEST_F(TreeCellPointerTest, AClickSelectsACellAndASecondOneClearsIt)
{
    struct Case {
        const char* item;
        const char* column;
        int32_t modifiers;
        const char* cell;
    };
    // The clicks follow one another: the left click selects Beta/c1, the right one leaves it, the
    // second left one clears it, and a click on another cell selects that.
    const Case cases[] = {
        {"Beta", "c1", 0, "Beta/c1"},
        {"Beta", "c1", GRAPH_MOD_RIGHT, "Beta/c1"}, // a right click keeps it
        {"Beta", "c1", 0, "/"},
        {"ab", "c3", 0, "ab/c3"},
    };
    for (const Case& c : cases) {
        heard().codes.clear();
        click(c.item, c.column, c.modifiers);
        EXPECT_EQ(cell(), c.cell) << c.item << " " << c.column;
        // A click that clears the selection reports the same single action as one that makes it.
        EXPECT_EQ(heard().codes, (std::vector<int32_t>{UI_ACTION_CELL_SELECT}));
    }
}

TEST_F(TreeCellPointerTest, ADoubleClickActivatesTheCellItSelects)
{
    const ui_point at = cell_point("alpha", "c2");
    EXPECT_EQ(captured([&] {
                  return _ui_graph_process_activate_action(data->graph, nullptr, at.x, at.y, GRAPH_MOD_ATTRIBUTE_AREA);
              }),
              1);
    EXPECT_EQ(cell(), "alpha/c2");
    // The double click moves the selection too, but reports only the activation, not a select
    // before it.
    EXPECT_EQ(heard().codes, (std::vector<int32_t>{UI_ACTION_CELL_ACTIVATE}));
    // A press only notes the cell.
    heard().codes.clear();
    // Pressing records the item and column under the pointer and reports nothing.
    const ui_point other = cell_point("Beta", "c3");
    (void)captured([&] { return _ui_graph_process_press(data->graph, other.x, other.y, GRAPH_MOD_ATTRIBUTE_AREA); });
    EXPECT_EQ(data->pressed_item, node("Beta"));
    EXPECT_EQ(data->pressed_column, find_column(data, "c3"));
    EXPECT_TRUE(heard().codes.empty());
}

} // namespace

namespace {

struct TreeHoverTest : TreeCellKeysTest {
    std::u16string help()
    {
        const char16_t* text = comp::wide_text_or_null(made, ATTR_HELP_TEXT);
        return text != nullptr ? text : u"<none>";
    }
    // Counts the Trigger reports instead of just finding one, so a report that wrongly comes twice
    // is noticed.
    int32_t triggers()
    {
        int32_t n = 0;
        for (int32_t code : heard().codes)
            n += code == UI_ACTION_TRIGGER ? 1 : 0;
        return n;
    }
};

TEST_F(TreeHoverTest, TheItemUnderThePointerLendsItsHelpAndTriggers)
{
    ASSERT_EQ(insert("tip", "root", {ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(u"A tip")}), 0) << printed;
    ASSERT_EQ(_ui_attr_modify_int(made, ATTR_POPUP_HELP_ENABLED, 1), 0);
    // The help text and the hover item change even though nobody listens; the callback only
    // decides about the Trigger report.
    tree_hover_item(data, node("tip"), GRAPH_MOD_SHIFT);
    EXPECT_EQ(triggers(), 0) << "no Trigger callbacks";
    EXPECT_EQ(help(), u"A tip");
    EXPECT_EQ(data->graph->hover, node("tip"));
    listen(UI_ACTION_TRIGGER);
    // The item alpha has no help text, so the one lent by tip must be replaced with an empty text
    // and not stay behind.
    tree_hover_item(data, node("alpha"), GRAPH_MOD_SHIFT | GRAPH_MOD_CTRL);
    EXPECT_EQ(triggers(), 1);
    EXPECT_EQ(help(), u"");
    EXPECT_EQ(int_or(made, ATTR_LAST_MODIFIER, -1), GRAPH_MOD_SHIFT | GRAPH_MOD_CTRL);
    tree_hover_item(data, node("alpha"), 0);
    EXPECT_EQ(triggers(), 1) << "the same item again";
    // Leaving the pane counts as a change of item, so it triggers a second time and clears both
    // hover pointers.
    tree_leave_tree_pane(data);
    EXPECT_EQ(triggers(), 2);
    EXPECT_EQ(data->graph->hover, nullptr);
    EXPECT_EQ(data->pointer_item, nullptr);
}

TEST_F(TreeHoverTest, TheCellUnderThePointerTriggersOnlyWithTracking)
{
    const intptr_t set[] = {ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(u"cell tip"), 0};
    ASSERT_EQ(tree_cell_modify(made, "Beta", "c2", set), 0);
    ASSERT_EQ(_ui_attr_modify_int(made, ATTR_POPUP_HELP_ENABLED, 1), 0);
    listen(UI_ACTION_TRIGGER);
    const uiGraphNode* beta = node("Beta");
    const int32_t x = column_left(data, find_column(data, "c2")) + 1;
    // With Tracking off the cell still lends its help and is remembered as the one under the
    // pointer.
    tree_hover_cell(data, UI_ACTION_MOVE, x, beta->y, 0);
    EXPECT_EQ(help(), u"cell tip");
    EXPECT_EQ(data->pointer_column, find_column(data, "c2"));
    EXPECT_EQ(triggers(), 0) << "Tracking is off";
    ASSERT_EQ(_ui_attr_modify_int(made, ATTR_TRACKING, 1), 0);
    // Tracking is on by now, but c2 was already noted by the earlier call, so this is no new cell
    // and nothing is reported.
    tree_hover_cell(data, UI_ACTION_MOVE, x, beta->y, 0);
    EXPECT_EQ(triggers(), 0) << "the same cell only moves the help";
    // Moving to c1 is a change of cell and triggers once. That cell was given no help, so the text
    // becomes empty.
    tree_hover_cell(data, UI_ACTION_MOVE, column_left(data, find_column(data, "c1")) + 1, beta->y, 2);
    EXPECT_EQ(triggers(), 1);
    EXPECT_EQ(help(), u"");
    tree_hover_cell(data, UI_ACTION_EXIT, 0, 0, 0);
    EXPECT_EQ(data->pointer_item, nullptr);
    EXPECT_EQ(data->pointer_column, nullptr);
}

} // namespace

namespace {

TEST_F(TreeKeysTest, DragOverMarksTheItemUnderThePointAndTheEndClearsIt)
{
    const uiGraphNode* beta = node("Beta");
    // A pane without width would leave no point inside it, and the drag below could not hit an
    // item.
    ASSERT_GT(data->graph->visible_width, 0);
    // The operation takes a point of the pane, so the scroll offset is taken off the item's
    // content position; the cell tests use content points and leave it in.
    const ui_point over{2, beta->y - data->graph->v_offset + beta->height / 2};
    int32_t inside = -1;
    // The list holds x, y and the address that receives whether the point was inside. Both lists
    // share that variable, so it is read after each call.
    const ui_attr_slot at[] = {over.x, over.y, reinterpret_cast<intptr_t>(&inside), 0};
    EXPECT_EQ(tree_do_operation(made, 2123, const_cast<ui_attr_slot*>(at)), 0);
    EXPECT_EQ(inside, 1);
    EXPECT_EQ(data->graph->drop, beta);
    EXPECT_STREQ(comp::text_or_null(made, ATTR_TREE_DROP_NODE), "Beta");
    const ui_point outside{-5, 2};
    const ui_attr_slot away[] = {outside.x, outside.y, reinterpret_cast<intptr_t>(&inside), 0};
    EXPECT_EQ(tree_do_operation(made, 2123, const_cast<ui_attr_slot*>(away)), 0);
    EXPECT_EQ(inside, 0);
    EXPECT_EQ(data->graph->drop, nullptr);
    // Marks the item again, as the point outside has just cleared it; otherwise the ending
    // operation would have nothing to remove.
    EXPECT_EQ(tree_do_operation(made, 2123, const_cast<ui_attr_slot*>(at)), 0);
    const ui_attr_slot none[] = {0};
    EXPECT_EQ(tree_do_operation(made, 2125, const_cast<ui_attr_slot*>(none)), 0);
    EXPECT_EQ(data->graph->drop, nullptr);
    EXPECT_STREQ(comp::text_or_null(made, ATTR_TREE_DROP_NODE), "");
}

TEST_F(TreeKeysTest, ADragFromThePressedItemSelectsItAndReportsAtOnce)
{
    struct Case {
        int32_t menu_selection;
        bool reported;
    };
    // The two rounds differ in MenuSelection alone. With 0 the start of the drag reports the
    // select at once, with 1 the report does not come, while selection and drag go on in both.
    for (const Case c : {Case{0, true}, Case{1, false}}) {
        ASSERT_EQ(_ui_krn_modify(made, ATTR_TREE_DRAG_ENABLED, 1), 0);
        ASSERT_EQ(_ui_attr_modify_int(made, ATTR_MENU_SELECTION, c.menu_selection), 0);
        // Selects alpha anew in each round, so the check that Beta is selected alone doesn't pass
        // on what the round before left.
        ASSERT_EQ(_ui_graph_select_node(data->graph, node("alpha"), 1, 1), 1);
        // Stands in for a real press on Beta: the drag takes its item from this pointer.
        data->graph->pressed = node("Beta");
        heard().codes.clear();
        const ui_attr_slot none[] = {0};
        EXPECT_EQ(captured([&] { return tree_do_operation(made, 2112, const_cast<ui_attr_slot*>(none)); }), 0);
        EXPECT_NE(node("Beta")->flags & NODE_SELECTED, 0u);
        EXPECT_EQ(node("alpha")->flags & NODE_SELECTED, 0u) << "selected alone";
        EXPECT_EQ(int_or(made, ATTR_VALID_DRAG_SITE, -1), 1) << "the drag goes on";
        // Compares two truth values: the codes must be exactly one 131 when a report is expected,
        // and anything else when it is not.
        EXPECT_EQ(heard().codes == std::vector<int32_t>{131}, c.reported) << c.menu_selection;
    }
}

} // namespace
