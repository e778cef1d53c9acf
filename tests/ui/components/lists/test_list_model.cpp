// The List's class record: the defaults of a List made with no
// attributes, its trail actions, the unchanged-value hook that lets
// HorzCells and VertCells through, the failed registration, and the
// mirrors between names and indices.
#include <string>
#include <vector>

#include "tests/ui/components/lists/list_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_trail_actions.h"

using namespace list;

using list_fixture::counting_modify;
using list_fixture::modify_calls;

// Exercises the List's class record through kernel calls, and its paired name and index attributes
// through explicit synchronising calls. In the mirror tests one side is written first, the
// matching function is called, and only then is the other side read. The synchronising functions
// replace the whole target attribute, so rows that share a List do not see the results of earlier
// rows. One test swaps the modify method of a live List and has to put it back before it ends.
TEST_F(ListTest, AListMadeWithNoAttributesHasTheDefaults)
{
    const db_handle x = make_list("");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    const struct {
        int32_t attribute;
        int32_t want;
    } cases[] = {
        {ATTR_LIST_TYPE, 0},          {ATTR_SELECTION_POLICY, 1},  {ATTR_ORIENTATION, UI_VERTICAL},
        {ATTR_WRAP, 0},               {ATTR_VISIBLE_ROWS, 4},      {ATTR_COLUMNS, 16},
        {ATTR_SELECT_DELAY, 0},       {ATTR_LIST_HOT_ITEM, -1},    {ATTR_LIST_LAST_COLUMN, -1},
        {ATTR_LIST_LABEL_SPACING, 5}, {ATTR_LIST_SELECTABLE, 1},   {ATTR_SCROLL_BAR_POSITION, 9},
        {ATTR_IMAGE_WIDTH, NOT_SET},  {ATTR_LAST_ENTERED_ITEM_ID, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(attr(x, c.attribute), c.want) << _ui_krn_attr_name(x, c.attribute);
}

TEST_F(ListTest, TrailActionsRunFromSelectToGroupActivate)
{
    const db_handle x = make_list("");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    // The position in this array is the bit number in the output mask: UI_ACTION_SELECT is bit 0
    // and UI_ACTION_GROUP_ACTIVATE bit 13. Switching off UI_ACTION_KEY, the fourth entry, clears 1
    // << 3. An action inserted in the middle would shift the bits of all that follow it.
    const int32_t in_order[] = {UI_ACTION_SELECT,       UI_ACTION_ACTIVATE,      UI_ACTION_UPDATE,
                                UI_ACTION_KEY,          UI_ACTION_EXPAND,        UI_ACTION_COLLAPSE,
                                UI_ACTION_FOCUS_IN,     UI_ACTION_FOCUS_OUT,     UI_ACTION_TRIGGER,
                                UI_ACTION_LINK,         UI_ACTION_R_BUTTON_ARM,  UI_ACTION_COLUMN_SELECT,
                                UI_ACTION_FOCUS,        UI_ACTION_GROUP_ACTIVATE};
    // Every output bit is set at creation; switching one action off clears
    // the bit of its position.
    constexpr int32_t TRAIL_ACTION_LIST = 782;
    // Read once, before any action is switched off, as the full mask that each step is compared
    // with.
    const uint32_t all = static_cast<uint32_t>(attr(x, TRAIL_ACTION_LIST));
    for (int32_t bit = 0; bit < 14; ++bit) {
        ASSERT_EQ(_ui_krn_set_trail_output(x, in_order[bit], 0), 0) << bit;
        EXPECT_EQ(static_cast<uint32_t>(attr(x, TRAIL_ACTION_LIST)), all & ~(1u << bit)) << bit;
        // Switched on again so that the next step starts from the full mask; otherwise the cleared
        // bits would add up and the comparison, which expects a single missing bit, would fail.
        ASSERT_EQ(_ui_krn_set_trail_output(x, in_order[bit], 1), 0) << bit;
    }
}

TEST_F(ListTest, OnlyHorzCellsAndVertCellsReachTheModifyWithTheirOwnValue)
{
    const db_handle x = make_list("(x.HorzCells 3) (x.VertCells 2) (x.Columns 9)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(x);
    ASSERT_NE(methods, nullptr);
    // The real method is saved before the counting one takes its place, because it is needed again
    // at the end of the test.
    list_fixture::counted_slot() = methods->modify;
    methods->modify = counting_modify;
    // The first three rows set the value the List already has. HorzCells 3 and VertCells 2 still
    // reach the modify method, Columns 9 is dropped before it, and Columns 10 gets through because
    // it is a change.
    const struct {
        int32_t attribute;
        int32_t value;
        int32_t calls;
    } cases[] = {
        {ATTR_HORZ_CELLS, 3, 1}, {ATTR_VERT_CELLS, 2, 1}, {ATTR_COLUMNS, 9, 0}, {ATTR_COLUMNS, 10, 1},
    };
    for (const auto& c : cases) {
        // Cleared for each row, so the count covers just the one change that follows.
        modify_calls() = 0;
        EXPECT_EQ(change(x, c.attribute, c.value, 0), 0) << printed;
        EXPECT_EQ(modify_calls(), c.calls) << _ui_krn_attr_name(x, c.attribute) << " " << c.value;
    }
    methods->modify = list_fixture::counted_slot();
    EXPECT_EQ(attr(x, ATTR_COLUMNS), 10);
}

TEST_F(ListTest, AFailedClassRecordIsReported)
{
    // All three records start zeroed, so a modify pointer that is still null at the end shows that
    // the failed call did not fill in the methods.
    ui_krn_class_methods class_methods{};
    ui_krn_setup_methods setup_methods{};
    ui_krn_inst_methods methods{};
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_list_get_methods(DB_HANDLE_ERROR, &class_methods, &setup_methods, &methods), -1);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reported("_ui_list_get_methods: Failed to create class record")) << printed;
    EXPECT_EQ(methods.modify, nullptr);
}

TEST_F(ListTest, SelectedNamesFollowTheSelectedItemsInOrder)
{
    const db_handle x = make_list("(x.Names \"a\" \"b\" \"c\" \"d\")");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    // The names keep the order of the selection rather than that of the items: {3, 0} gives d
    // before a. The empty row also shows that names left by the row before it are removed.
    const struct {
        std::vector<int32_t> items;
        std::vector<std::string> names;
    } cases[] = {
        {{1, 3}, {"b", "d"}},
        {{3, 0}, {"d", "a"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(set_ints(x, ATTR_SELECTED_ITEMS, c.items), 0);
        ASSERT_EQ(list_sync_selected_names(x), 0);
        EXPECT_EQ(texts(x, ATTR_SELECTED_NAMES), c.names);
    }
}

TEST_F(ListTest, IndicesFromNamesSkipUnknownNamesAndComeOutAscending)
{
    // In the first row c is item 2, zz matches nothing, a is item 0 and the second c adds nothing,
    // which leaves {0, 2} after sorting. The order in which the names were given is therefore
    // lost, unlike in the direction from indices to names.
    const struct {
        int32_t names_attribute;
        int32_t indices_attribute;
        std::vector<const char*> given;
        std::vector<int32_t> want;
    } cases[] = {
        {ATTR_SELECTED_NAMES, ATTR_SELECTED_ITEMS, {"c", "zz", "a", "c"}, {0, 2}},
        {ATTR_SELECTED_NAMES, ATTR_SELECTED_ITEMS, {"zz"}, {}},
        {ATTR_SELECTABLE_NAMES, ATTR_SELECTABLE_ITEMS, {"d", "b", "b", "q"}, {1, 3}},
    };
    const db_handle x = make_list("(x.Names \"a\" \"b\" \"c\" \"d\")");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    for (const auto& c : cases) {
        ASSERT_EQ(_ui_attr_modify(x, c.names_attribute, c.given.data(), static_cast<int32_t>(c.given.size())), 0);
        // Selected and selectable names have separate functions, so the row's attribute decides
        // which one to call.
        ASSERT_EQ(c.names_attribute == ATTR_SELECTABLE_NAMES ? _ui_selectable_items_from_names(x)
                                                             : list_sync_selected_items(x),
                  0);
        EXPECT_EQ(ints(x, c.indices_attribute), c.want) << c.given.size();
    }
}

TEST_F(ListTest, GroupStartsFollowTheFirstItemNames)
{
    // The search for a group's first item does not go back. In the first row d is found at 3, b
    // lies before it, and so the second group starts at 6, the number of items, and is empty. The
    // last row loses a in the same way, although it is item 0, because the group before it already
    // starts at 6.
    const struct {
        const char* group_items;
        std::vector<int32_t> starts;
        std::vector<std::string> rebuilt;
    } cases[] = {
        {"\"d\" \"b\"", {3, 6}, {"d", ""}},
        // An empty name starts its group, and every later one, at the end.
        {"\"b\" \"\" \"e\"", {1, 6, 6}, {"b", "", ""}},
        {"\"a\" \"c\" \"f\"", {0, 2, 5}, {"a", "c", "f"}},
        // A name not found after the previous group's item ends the list.
        {"\"zz\" \"a\"", {6, 6}, {"", ""}},
    };
    // Each row makes its List on a device of its own, so a new row needs another name here or the
    // index runs past the array.
    const char* devices[] = {"D0", "D1", "D2", "D3"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        std::string group_names;
        // One group name for each expected start, g0, g1 and so on, which keeps GroupNames as long
        // as GroupItems in every row.
        for (size_t g = 0; g < c.starts.size(); ++g)
            group_names += " \"g" + std::to_string(g) + "\"";
        const db_handle x = make_list("(x.Names \"a\" \"b\" \"c\" \"d\" \"e\" \"f\") (x.GroupNames" + group_names +
                                          ") (x.GroupItems " + c.group_items + ")",
                                      devices[i]);
        ASSERT_NE(x, DB_HANDLE_ERROR);
        ASSERT_EQ(list_sync_group_starts(x), 0);
        EXPECT_EQ(ints(x, ATTR_GROUP_ITEM_INDICES), c.starts) << c.group_items;
        // Goes the other way and overwrites the given GroupItems from the indices, so the starts
        // have to be synchronised first. A start of 6 has no item behind it and comes back as an
        // empty name.
        ASSERT_EQ(list_sync_group_items(x), 0);
        EXPECT_EQ(texts(x, ATTR_GROUP_ITEMS), c.rebuilt) << c.group_items;
    }
}
