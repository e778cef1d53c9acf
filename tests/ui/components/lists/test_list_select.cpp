// The List's selection under its five policies: clicks with and without
// modifiers, Shift ranges over a snapshot, the selection on request, the
// default selection, the drag that selects and the focus step's scrolling
// that decides whether a Shift+click extends; then the scroll steps the
// focus step stands on and the vertical bar's inverted scale.
#include <string>
#include <vector>

#include "tests/ui/components/lists/list_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_actions.h"

using namespace list;

namespace {

constexpr int32_t SHIFT = MODIFIER_SHIFT;
constexpr int32_t CTRL = MODIFIER_CTRL;
// Passed by one click below, as a modifier that is neither SHIFT nor CTRL. In the multiple case it
// selects item 6 and drops items 1 to 3, which the step before had left selected.
constexpr int32_t ALT = 0x04000000;

// Each name's place is its item index, "a" being item 0 and "j" item 9. The tests rely on this
// when they turn expected indices into expected names.
const std::vector<std::string> ten = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};

struct ListSelectTest : ListTest {
    // Ten items, every one in view, under the policy; each List of a test
    // in a dialog of its own.
    db_handle ten_items(int32_t policy)
    {
        // A test that loops over cases makes several Lists, so the counter gives each one its own
        // device: "D0", "D1" and so on.
        const std::string device = "D" + std::to_string(made++);
        const db_handle x = make_list("(x.Names" + quoted(ten) + ")", device.c_str());
        EXPECT_NE(x, DB_HANDLE_ERROR);
        // A gtest ASSERT cannot be used in a function that returns a value, so the failure is
        // recorded by the EXPECT above and the error handle is passed back. The tests that call
        // this stop on it with their own ASSERT_NE.
        if (x == DB_HANDLE_ERROR)
            return x;
        EXPECT_EQ(set(x, ATTR_SELECTION_POLICY, policy), 0);
        // Clears the selection after the policy is set, so every case starts from an empty one
        // unless the test then stores its own.
        EXPECT_EQ(set_ints(x, ATTR_SELECTED_ITEMS, {}), 0);
        // Twenty lines in view are more than the ten items, and a largest position of 0 leaves
        // nowhere to scroll. A result of 1 in these tests therefore comes from the selection or
        // the focus and not from scrolling.
        in_view(x, 20, 20, 0);
        return x;
    }
    int made = 0;
    // Writes the view's measures straight into the attributes in place of a layout: the lines
    // wholly in view, the rows in view and the largest scroll position. The position goes back to
    // 0, so a test that calls it again starts from the top.
    static void in_view(db_handle x, int32_t whole, int32_t partly, int32_t largest)
    {
        EXPECT_EQ(set(x, ATTR_VISIBLE_LINES, whole), 0);
        EXPECT_EQ(set(x, ATTR_VISIBLE_ROWS, partly), 0);
        EXPECT_EQ(set(x, ATTR_LIST_V_SCROLL_MAX, largest), 0);
        EXPECT_EQ(set(x, ATTR_LIST_V_SCROLL_POS, 0), 0);
    }
};

// One step of a case: the entry clicked, the modifiers held, the result expected from
// list_select_item and the whole selection expected afterwards. {5, SHIFT, 1, {5}} reads as a
// Shift+click on item 5 that returns 1 and leaves item 5 alone selected.
struct click {
    int32_t entry;
    int32_t modifiers;
    int32_t result;
    std::vector<int32_t> selected;
};

struct policy_case {
    const char* name;
    int32_t policy;
    // Stored in ATTR_SELECT_CB_REGARDLESS. With 0 a second click on the selected browse item
    // returns 0, with 1 it returns 1. The selection is the same either way.
    int32_t regardless;
    std::vector<int32_t> initial;
    // The clicks run in order on one List, so each expected selection depends on the steps before
    // it. Inserting or reordering a step changes what the later ones must expect.
    std::vector<click> clicks;
};

} // namespace

// The extended cases show the snapshot at work. After a click on 2, Shift+5 selects 2 to 5.
// Shift+0 then gives 0 to 2 and not 0 to 5, because the range is rebuilt from the selection as it
// stood at the anchor. When Ctrl+2 has deselected the anchor, Shift+5 takes 2 to 5 out, and
// Shift+0 brings 3 to 5 back and takes out 0 to 2 instead.
TEST_F(ListSelectTest, EachPolicyAnswersClicksAndModifiers)
{
    const policy_case cases[] = {
        {"single: a second click deselects, another item replaces",
         UI_SINGLE_SELECT,
         0,
         {},
         {{2, 0, 1, {2}}, {2, 0, 1, {}}, {3, 0, 1, {3}}, {5, SHIFT, 1, {5}}}},
        {"browse: a second click reports nothing",
         UI_BROWSE_SELECT,
         0,
         {},
         {{2, 0, 1, {2}}, {2, 0, 0, {2}}, {4, CTRL, 1, {4}}}},
        {"browse regardless: a second click counts", UI_BROWSE_SELECT, 1, {}, {{2, 0, 1, {2}}, {2, 0, 1, {2}}}},
        {"multiple: clicks toggle, a modifier acts as extended",
         UI_MULTIPLE_SELECT,
         0,
         {},
         {{2, 0, 1, {2}},
          {4, 0, 1, {2, 4}},
          {2, 0, 1, {4}},
          {4, 0, 1, {}},
          {1, 0, 1, {1}},
          {3, SHIFT, 1, {1, 2, 3}},
          {6, ALT, 1, {6}}}},
        {"extended: Shift ranges start again from the snapshot",
         UI_EXTENDED_SELECT,
         0,
         {},
         {{2, 0, 1, {2}},
          {5, SHIFT, 1, {2, 3, 4, 5}},
          {0, SHIFT, 1, {0, 1, 2}},
          {7, CTRL, 1, {0, 1, 2, 7}},
          {1, CTRL, 1, {0, 2, 7}},
          {7, 0, 1, {7}},
          {7, 0, 0, {7}}}},
        {"extended: with the anchor unselected Shift deselects",
         UI_EXTENDED_SELECT,
         0,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
         {{2, CTRL, 1, {0, 1, 3, 4, 5, 6, 7, 8, 9}},
          {5, SHIFT, 1, {0, 1, 6, 7, 8, 9}},
          {0, SHIFT, 1, {3, 4, 5, 6, 7, 8, 9}}}},
        {"none: the focus moves, the selection stays", UI_NO_SELECT, 0, {3}, {{2, 0, 1, {3}}, {2, 0, 0, {3}}}},
    };
    for (const policy_case& c : cases) {
        const db_handle x = ten_items(c.policy);
        ASSERT_NE(x, DB_HANDLE_ERROR);
        ASSERT_EQ(set(x, ATTR_SELECT_CB_REGARDLESS, c.regardless), 0);
        // Has to follow ten_items, which leaves the selection empty. The cases that begin with a
        // full selection or with item 3 depend on it.
        ASSERT_EQ(set_ints(x, ATTR_SELECTED_ITEMS, c.initial), 0);
        int step = 0;
        for (const click& k : c.clicks) {
            // A result of 1 does not have to mean a changed selection. Under UI_NO_SELECT the
            // first click on 2 returns 1 because the focus moves there, and the second returns 0
            // because nothing moves.
            EXPECT_EQ(list_select_item(x, k.entry, k.modifiers, false), k.result) << c.name << " step " << step;
            EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), k.selected) << c.name << " step " << step;
            // The focus is on the clicked entry after every step, including those that return 0
            // and those of the policy that selects nothing.
            EXPECT_EQ(attr(x, ATTR_FOCUS_ITEM), k.entry) << c.name << " step " << step;
            EXPECT_EQ(attr(x, ATTR_MIXED_VALUE), 0) << c.name;
            ++step;
        }
    }
}

TEST_F(ListSelectTest, AShiftRangeInsertsOnlyTheSelectableItems)
{
    const db_handle x = ten_items(UI_EXTENDED_SELECT);
    ASSERT_NE(x, DB_HANDLE_ERROR);
    // Of the range 1 to 6 only 1, 3, 4 and 6 are selectable. Item 8 is selectable too but lies
    // past the end, so it must stay out of the result.
    ASSERT_EQ(set_ints(x, ATTR_SELECTABLE_ITEMS, {1, 3, 4, 6, 8}), 0);
    EXPECT_EQ(list_select_item(x, 1, 0, false), 1);
    EXPECT_EQ(list_select_item(x, 6, SHIFT, false), 1);
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{1, 3, 4, 6}));
    // The snapshot still holds what the plain click on 1 left. The Shift range changed the
    // selection only, which is what lets a later Shift+click start again from {1}.
    EXPECT_EQ(ints(x, ATTR_INIT_SELECTED_ITEMS), (std::vector<int32_t>{1}));
    // An item that cannot be selected takes neither the focus nor the range.
    EXPECT_EQ(list_select_item(x, 5, SHIFT, false), 0);
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{1, 3, 4, 6}));
    EXPECT_EQ(attr(x, ATTR_FOCUS_ITEM), 6);
}

TEST_F(ListSelectTest, AShiftClickExtendsOnlyWhenTheFocusMovesOrScrolls)
{
    const db_handle x = ten_items(UI_EXTENDED_SELECT);
    ASSERT_NE(x, DB_HANDLE_ERROR);
    // Five whole rows in view of a List that scrolls by up to five.
    in_view(x, 5, 5, 5);
    // Item 2 lies within the five rows in view, 0 to 4, so the click moves the focus and sets the
    // anchor without scrolling.
    EXPECT_EQ(list_select_item(x, 2, 0, false), 1);
    // The focus is on 2 already and the row is in view, so neither moves, the result is 0 and the
    // selection is left as it was.
    EXPECT_EQ(list_select_item(x, 2, SHIFT, false), 0);
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{2}));
    // The focused item below the view is scrolled into it: that counts.
    ASSERT_EQ(set(x, ATTR_FOCUS_ITEM, 6), 0);
    // The focus was put on 6 beforehand, so this click does not move it. The scrolling alone makes
    // the step count, and the range then runs from the anchor 2 to 6.
    EXPECT_EQ(list_select_item(x, 6, SHIFT, false), 1);
    // Five whole rows with item 6 as the last of them start at row 6 - 5 + 1 = 2.
    EXPECT_EQ(attr(x, ATTR_LIST_V_SCROLL_POS), 2);
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{2, 3, 4, 5, 6}));
}

TEST_F(ListSelectTest, SelectingNothingReportsOnlyALostSelection)
{
    const db_handle x = ten_items(UI_MULTIPLE_SELECT);
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(set_ints(x, ATTR_SELECTED_ITEMS, {1, 4}), 0);
    // The first call has items 1 and 4 to drop and returns 1. The same call on the emptied
    // selection below has nothing to lose and returns 0.
    EXPECT_EQ(list_select_item(x, NO_ENTRY, 0, false), 1);
    EXPECT_TRUE(ints(x, ATTR_SELECTED_ITEMS).empty());
    EXPECT_EQ(list_select_item(x, NO_ENTRY, 0, false), 0);
    // A List without items empties its selection and reports the focus only.
    ASSERT_EQ(_ui_attr_modify(x, ATTR_NAMES, nullptr, 0), 0);
    // With Names gone, index 0 stands for no item. It is stored all the same, so that the click
    // has something to clear.
    ASSERT_EQ(set_ints(x, ATTR_SELECTED_ITEMS, {0}), 0);
    EXPECT_EQ(list_select_item(x, 0, 0, false), 0);
    EXPECT_TRUE(ints(x, ATTR_SELECTED_ITEMS).empty());
}

TEST_F(ListSelectTest, OneItemOnRequestFollowsThePolicy)
{
    const struct {
        const char* name;
        int32_t policy;
        std::vector<int32_t> initial;
        int32_t item;
        bool select;
        // 1 when the selection changed, 0 when it was already as asked or the policy is not known,
        // and -1 when the policy refuses. Browse refuses to give up its only item and UI_NO_SELECT
        // refuses to take one.
        int32_t result;
        std::vector<int32_t> selected;
    } cases[] = {
        {"browse keeps its only item", UI_BROWSE_SELECT, {3}, 3, false, -1, {3}},
        {"none refuses a selection", UI_NO_SELECT, {}, 3, true, -1, {}},
        {"single replaces", UI_SINGLE_SELECT, {1}, 3, true, 1, {3}},
        {"single: the first already", UI_SINGLE_SELECT, {3}, 3, true, 0, {3}},
        {"single deselects its only item", UI_SINGLE_SELECT, {3}, 3, false, 1, {}},
        {"single: not the sole item", UI_SINGLE_SELECT, {1}, 3, false, 0, {1}},
        {"multiple inserts sorted", UI_MULTIPLE_SELECT, {1, 5}, 3, true, 1, {1, 3, 5}},
        {"extended removes", UI_EXTENDED_SELECT, {1, 3, 5}, 3, false, 1, {1, 5}},
        {"extended: already absent", UI_EXTENDED_SELECT, {1, 5}, 3, false, 0, {1, 5}},
        {"an unknown policy", 7, {1}, 3, true, 0, {1}},
    };
    for (const auto& c : cases) {
        const db_handle x = ten_items(c.policy);
        ASSERT_NE(x, DB_HANDLE_ERROR);
        ASSERT_EQ(set_ints(x, ATTR_SELECTED_ITEMS, c.initial), 0);
        // The indices were written directly, so the names are brought in line before the call.
        // Otherwise the cases that change nothing would be compared with names that never matched
        // the initial selection.
        ASSERT_EQ(list_sync_selected_names(x), 0);
        EXPECT_EQ(list_set_item_selected(x, c.item, c.select), c.result) << c.name;
        EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), c.selected) << c.name;
        // The expected names come from the expected indices, so {1, 3, 5} must read back as "b",
        // "d", "f". This holds the two attributes to the same items in the same order.
        std::vector<std::string> names;
        for (int32_t item : c.selected)
            names.push_back(ten[static_cast<size_t>(item)]);
        EXPECT_EQ(texts(x, ATTR_SELECTED_NAMES), names) << c.name;
    }
}

TEST_F(ListSelectTest, TheDefaultSelectionOfABrowseListIsItsFirstSelectableItem)
{
    const struct {
        int32_t policy;
        std::vector<int32_t> selectable;
        // Decides what an empty selectable list means. With 1 every item may be selected and
        // browse takes item 0, with 0 none may and the selection ends up empty.
        int32_t all_selectable;
        std::vector<int32_t> selected;
    } cases[] = {
        {UI_BROWSE_SELECT, {}, 1, {0}},
        {UI_BROWSE_SELECT, {2, 5}, 1, {2}},
        {UI_BROWSE_SELECT, {}, 0, {}},
        {UI_EXTENDED_SELECT, {}, 1, {}},
        {UI_SINGLE_SELECT, {2}, 1, {}},
    };
    for (const auto& c : cases) {
        const db_handle x = ten_items(c.policy);
        ASSERT_NE(x, DB_HANDLE_ERROR);
        ASSERT_EQ(set_ints(x, ATTR_SELECTABLE_ITEMS, c.selectable), 0);
        ASSERT_EQ(set(x, ATTR_LIST_SELECTABLE, c.all_selectable), 0);
        // Item 7 is in none of the expected results, so each case also shows that the earlier
        // selection is dropped, even where nothing takes its place.
        ASSERT_EQ(set_ints(x, ATTR_SELECTED_ITEMS, {7}), 0);
        ASSERT_EQ(list_sync_selected_names(x), 0);
        EXPECT_EQ(list_default_selection(x), 0);
        EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), c.selected) << c.policy;
        EXPECT_EQ(texts(x, ATTR_SELECTED_NAMES).size(), c.selected.size()) << c.policy;
    }
}

// Item 2 is clicked and the pointer then moves on to 5. Browse carries its one selection along to
// 5 and extended selects from the anchor, 2 to 5. Multiple and single keep item 2, but the focus
// still goes to 5 and the result is 1.
TEST_F(ListSelectTest, ADragSelectsUnderBrowseAndExtendedAndOnlyFocusesOtherwise)
{
    const struct {
        int32_t policy;
        std::vector<int32_t> selected;
    } cases[] = {
        {UI_BROWSE_SELECT, {5}},
        {UI_EXTENDED_SELECT, {2, 3, 4, 5}},
        {UI_MULTIPLE_SELECT, {2}},
        {UI_SINGLE_SELECT, {2}},
    };
    for (const auto& c : cases) {
        const db_handle x = ten_items(c.policy);
        ASSERT_NE(x, DB_HANDLE_ERROR);
        ASSERT_EQ(list_select_item(x, 2, 0, false), 1);
        EXPECT_EQ(list_select_following_pointer(x, 5, false), 1) << c.policy;
        EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), c.selected) << c.policy;
        EXPECT_EQ(attr(x, ATTR_FOCUS_ITEM), 5) << c.policy;
    }
}

TEST_F(ListSelectTest, AGroupIsSelectedAsARangeAndTakesTheFocus)
{
    // GroupItems names the first item of each group. "c" is item 2 and "g" is item 6, so group 0
    // covers items 2 to 5 and group 1 covers 6 to 9.
    const db_handle x = make_list("(x.Names" + quoted(ten) +
                                  ") (x.GroupNames \"g\" \"h\") (x.GroupLabels \"G\" \"H\") (x.GroupItems \"c\" \"g\")");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(list_sync_group_starts(x), 0);
    ASSERT_EQ(set(x, ATTR_LIST_GROUP_HEIGHT, 12), 0);
    ASSERT_EQ(set(x, ATTR_SELECTION_POLICY, UI_EXTENDED_SELECT), 0);
    // A view far taller than the content and, on the next line, a scroll range of 0 keep the focus
    // step from scrolling, so the results depend on focus and selection alone.
    ASSERT_EQ(set(x, ATTR_LIST_V_SCROLL_SIZE, 100000), 0);
    ASSERT_EQ(set(x, ATTR_LIST_V_SCROLL_MAX, 0), 0);
    EXPECT_EQ(list_select_group(x, 0, 0, false), 1);
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{2, 3, 4, 5}));
    // ATTR_FOCUS_ITEM holds items and groups alike. A group is stored as group_reference(n), so
    // code that reads the focus must tell the two kinds apart before using it as an item index.
    EXPECT_EQ(attr(x, ATTR_FOCUS_ITEM), group_reference(0));
    // With Shift and the anchor before the group: from the anchor to its end.
    EXPECT_EQ(list_select_item(x, 0, 0, false), 1);
    EXPECT_EQ(list_select_group(x, 1, SHIFT, false), 1);
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // A browse List lets the heading take the focus only.
    ASSERT_EQ(set(x, ATTR_SELECTION_POLICY, UI_BROWSE_SELECT), 0);
    ASSERT_EQ(set_ints(x, ATTR_SELECTED_ITEMS, {1}), 0);
    // Returns 1 because the focus moves from the heading of group 1 to that of group 0, although
    // item 1 stays the only one selected.
    EXPECT_EQ(list_select_group(x, 0, 0, false), 1);
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{1}));
}

TEST_F(ListSelectTest, TheSelectPreCallbackMarksTheGestureComplete)
{
    const db_handle x = ten_items(UI_BROWSE_SELECT);
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(set(x, ATTR_CLOSING, 0), 0);
    // Through the class's slot, as the kernel calls it around callbacks.
    EXPECT_EQ(_ui_krn_pre_callback(x, UI_ACTION_SELECT), 0);
    EXPECT_EQ(attr(x, ATTR_CLOSING), 1);
    // Cleared again so that the UI_ACTION_ARM call below shows it leaves the mark alone.
    ASSERT_EQ(set(x, ATTR_CLOSING, 0), 0);
    EXPECT_EQ(_ui_krn_pre_callback(x, UI_ACTION_ARM), 0);
    EXPECT_EQ(attr(x, ATTR_CLOSING), 0);
}

TEST_F(ListSelectTest, ShowingAnEntryInAPartlyVisibleRowScrollsOnlyForTheWholeEntry)
{
    const db_handle x = ten_items(UI_BROWSE_SELECT);
    ASSERT_NE(x, DB_HANDLE_ERROR);
    // A horizontal List of two columns: three whole rows and a fourth in part.
    ASSERT_EQ(set(x, ATTR_ORIENTATION, UI_HORIZONTAL), 0);
    ASSERT_EQ(set(x, ATTR_LIST_CELL_COLUMNS, 2), 0);
    ASSERT_EQ(set(x, ATTR_VISIBLE_ROWS, 3), 0);
    ASSERT_EQ(set(x, ATTR_LIST_CELL_ROWS, 4), 0);
    // Ten items in two columns make five rows. With three of them whole in view, the largest
    // position is 5 - 3 = 2.
    ASSERT_EQ(set(x, ATTR_LIST_V_SCROLL_MAX, 2), 0);
    // Entry 6 is in row 6 / 2 = 3, the row shown in part. With the third argument false that is
    // enough, so nothing scrolls and the result is 0.
    EXPECT_EQ(list_show_entry(x, 6, false, false), 0);
    EXPECT_EQ(attr(x, ATTR_LIST_V_SCROLL_POS), 0);
    // Asked for the whole entry, the List scrolls until row 3 is the last whole row: 3 - 3 + 1 =
    // 1.
    EXPECT_EQ(list_show_entry(x, 6, true, false), 1);
    EXPECT_EQ(attr(x, ATTR_LIST_V_SCROLL_POS), 1);
    // Above the view: back to its row.
    EXPECT_EQ(list_show_entry(x, 0, false, false), 1);
    EXPECT_EQ(attr(x, ATTR_LIST_V_SCROLL_POS), 0);
}

TEST_F(ListSelectTest, ScrollingByKeysStaysInsideTheRange)
{
    const db_handle x = ten_items(UI_BROWSE_SELECT);
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(set(x, ATTR_LIST_V_SCROLL_SIZE, 8), 0);
    ASSERT_EQ(set(x, ATTR_LIST_V_SCROLL_MAX, 20), 0);
    const struct {
        // The key is in the upper 16 bits. The rows with key 0 ask for an absolute position
        // instead, which is then held within the range, so -4 becomes 0.
        int32_t key;
        int32_t lines;
        int32_t position;
        int32_t result;
        // The steps share one List, so each starts where the last one ended. Page Down goes 0, 8,
        // 16 and then 20, because 24 is past the end, and once more returns 0. Key Up by 3 lines
        // goes from 20 to 17, but with 9 lines, more than the page of 8, it moves a single line to
        // 16.
        int32_t after;
    } steps[] = {
        {KEY_PAGE_DOWN << 16, 1, 0, 1, 8},   {KEY_PAGE_DOWN << 16, 1, 0, 1, 16}, {KEY_PAGE_DOWN << 16, 1, 0, 1, 20},
        {KEY_PAGE_DOWN << 16, 1, 0, 0, 20},  {KEY_UP << 16, 3, 0, 1, 17},        {KEY_UP << 16, 9, 0, 1, 16},
        {KEY_HOME << 16, 1, 0, 1, 0},        {KEY_END << 16, 1, 0, 1, 20},       {0, 0, 5, 1, 5},
        {0, 0, -4, 1, 0},                    {KEY_PAGE_UP << 16, 1, 0, 0, 0},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(list_scroll_vertically(x, s.key, s.lines, s.position, false), s.result) << s.key << " " << s.after;
        EXPECT_EQ(attr(x, ATTR_LIST_V_SCROLL_POS), s.after) << s.key;
    }
}

TEST_F(ListSelectTest, TheVerticalBarRunsTheInvertedScale)
{
    std::vector<std::string> hundred;
    for (int i = 0; i < 100; ++i)
        hundred.push_back("n" + std::to_string(i));
    const db_handle x = make_list("(x.Names" + quoted(hundred) + ") (x.ScrollBarPosition 6)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    // The bars have to exist before the vertical one can be looked up as a sub-component.
    ASSERT_EQ(list_make_scroll_bars(x, false), 0);
    const db_handle bar = _ui_krn_get_sub_component(x, BAR_VERTICAL);
    ASSERT_NE(bar, DB_HANDLE_ERROR);
    ASSERT_EQ(set(x, ATTR_LIST_V_SCROLL_MAX, 90), 0);
    // With 100 items and a largest position of 90 a page is 10, and the bar's value is the
    // position plus that page: 0 gives 10, 45 gives 55. Position 45 comes last because the final
    // check expects its 55 to be left on the bar.
    for (const auto& [position, value] : {std::pair{0, 10}, std::pair{90, 100}, std::pair{45, 55}}) {
        ASSERT_EQ(set(x, ATTR_LIST_V_SCROLL_POS, position), 0);
        list_sync_vertical_bar(x);
        // The scale is inverted, so the bar's minimum holds the larger end, 100, which is the
        // value it reaches at the largest position.
        EXPECT_EQ(attr(bar, ATTR_MIN_INTEGER), 100);
        EXPECT_EQ(attr(bar, ATTR_PAGE_INTERVALS), 10);
        EXPECT_EQ(attr(bar, ATTR_INTEGER), value) << position;
    }
    EXPECT_EQ(attr(bar, ATTR_SENSITIVE), 1);
    // Without a range the bar goes insensitive and keeps its values.
    ASSERT_EQ(set(x, ATTR_LIST_V_SCROLL_MAX, 0), 0);
    list_sync_vertical_bar(x);
    EXPECT_EQ(attr(bar, ATTR_SENSITIVE), 0);
    EXPECT_EQ(attr(bar, ATTR_INTEGER), 55);
}
