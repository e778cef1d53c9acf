// How a List checks a new value before it is stored and reacts once it is:
// the values refused with their messages, the arrays reset by new names,
// the selection and focus brought in line, and the check balance.
#include <string>
#include <vector>

#include "tests/ui/components/lists/list_fixture.h"

using namespace list;

// Changes attributes of a List and checks what was stored, what else moved with it and what was
// printed. The tests make the List with make_list, or with shown where it must be managed, then
// call change, which gives 0 for a stored value and -1 for a refused one. The small helpers turn
// vectors into the count and pointer passed for arrays. Afterwards attr, ints and texts read the
// values back, and reported looks for a message.
struct ListChangesTest : ListTest {
    db_handle shown(const std::string& resources, const char* device = "D")
    {
        const db_handle x = make_list(resources, device);
        if (x != DB_HANDLE_ERROR) {
            // Managing comes before the size is given; from here on the rules for a managed List
            // apply.
            manage(component("l", device));
            place(component("l", device), 300, 200);
        }
        return x;
    }
    int change_names(db_handle x, int32_t attribute, std::vector<const char*> names)
    {
        // The vector is a copy that lives until the call returns; an empty one passes a count of
        // 0.
        return change(x, attribute, static_cast<int32_t>(names.size()), names.data());
    }
    int change_ints(db_handle x, int32_t attribute, std::vector<int32_t> values)
    {
        return change(x, attribute, static_cast<int32_t>(values.size()), values.data());
    }
};

TEST_F(ListChangesTest, RowsAreStoredAsVisibleRowsAndAFocusByNameReadsEmptyAgain)
{
    const db_handle x = shown("(x.Names" + numbered("i", 20) + ") (x.Labels" + numbered("L", 20) +
                              ") (x.VisibleRows 4) (x.Resizeable 1)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    // Written under one attribute and read back under another: Rows goes in as 6, and VisibleRows
    // turns from 4 to 6.
    ASSERT_EQ(change(x, comp::ATTR_ROWS, 6), 0) << printed;
    EXPECT_EQ(attr(x, ATTR_VISIBLE_ROWS), 6);

    ASSERT_EQ(change(x, comp::ATTR_FOCUS, "i12"), 0) << printed;
    EXPECT_EQ(attr(x, ATTR_FOCUS_ITEM), 12);
    EXPECT_EQ(std::string(comp::text_or_null(x, comp::ATTR_FOCUS)), "");
    // The focus item must be in view. With 6 rows the position may be 7 to 12: at 6 the rows would
    // end with item 11.
    const int32_t position = attr(x, ATTR_LIST_V_SCROLL_POS);
    EXPECT_LE(position, 12);
    EXPECT_GT(position + 6, 12);

    // A name that is not selectable is refused without a message.
    ASSERT_EQ(change_ints(x, ATTR_SELECTABLE_ITEMS, {0, 1, 2}), 0) << printed;
    EXPECT_EQ(change(x, comp::ATTR_FOCUS, "i5"), -1);
    EXPECT_EQ(printed.find("i5"), std::string::npos) << printed;
}

// New Names discard every per-item value and the selection; a browse List
// then selects its first selectable item. New GroupNames leave every group
// expanded with an empty label.
TEST_F(ListChangesTest, NewNamesAndGroupNamesResetWhatBelongedToTheOldOnes)
{
    const db_handle x = make_list("(x.Names \"a\" \"b\" \"c\") (x.Labels \"A\" \"B\" \"C\") (x.ItemImage \"p\" \"q\" \"r\") "
                                  "(x.SelectionPolicy 2) (x.GroupNames \"g\") (x.GroupLabels \"G\") "
                                  "(x.GroupItems \"b\") (x.GroupStates 0)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    // Selects c first. Two names then replace three, so index 2 is gone, and the d found below
    // shows a selection made anew.
    ASSERT_EQ(change_ints(x, ATTR_SELECTED_ITEMS, {2}), 0) << printed;
    ASSERT_EQ(change_names(x, comp::ATTR_NAMES, {"d", "e"}), 0) << printed;
    EXPECT_TRUE(texts(x, comp::ATTR_ITEM_IMAGE).empty());
    EXPECT_EQ(texts(x, comp::ATTR_SELECTED_NAMES), std::vector<std::string>{"d"});
    const char16_t* const* labels = nullptr;
    // Labels are blanked, one empty text for each new name, whereas the images are dropped
    // altogether.
    ASSERT_EQ(texts_of(x, comp::ATTR_LABELS, &labels), 2);
    EXPECT_EQ(std::u16string(labels[0]), u"");

    ASSERT_EQ(change_names(x, ATTR_GROUP_NAMES, {"h", "k"}), 0) << printed;
    EXPECT_EQ(ints(x, ATTR_GROUP_STATES), (std::vector<int32_t>{1, 1}));
    const char16_t* const* group_labels = nullptr;
    ASSERT_EQ(texts_of(x, ATTR_GROUP_LABELS, &group_labels), 2);
    EXPECT_EQ(std::u16string(group_labels[1]), u"");
}

TEST_F(ListChangesTest, TheSelectionIsNormalisedAndFallsBackWhenItLosesItsItem)
{
    const db_handle x = make_list("(x.Names" + numbered("i", 8) + ") (x.Labels" + numbered("L", 8) +
                                  ") (x.SelectionPolicy 3)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    // The values are sorted and the duplicate dropped: 5, 2, 5 is stored as 2, 5. Focus and anchor
    // go to 5, both the last value given and the highest.
    ASSERT_EQ(change_ints(x, ATTR_SELECTED_ITEMS, {5, 2, 5}), 0) << printed;
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{2, 5}));
    EXPECT_EQ(texts(x, comp::ATTR_SELECTED_NAMES), (std::vector<std::string>{"i2", "i5"}));
    EXPECT_EQ(attr(x, ATTR_FOCUS_ITEM), 5);
    EXPECT_EQ(attr(x, ATTR_SEL_ANCHOR_POS), 5);

    // Item 5 stops being selectable: the selection falls back to the
    // policy's default, none for a multiple List.
    ASSERT_EQ(change_ints(x, ATTR_SELECTABLE_ITEMS, {0, 1, 2, 3}), 0) << printed;
    // Item 2 is still selectable, yet it goes too: losing one item resets the whole selection.
    EXPECT_TRUE(ints(x, ATTR_SELECTED_ITEMS).empty());
    EXPECT_EQ(texts(x, ATTR_SELECTABLE_NAMES), (std::vector<std::string>{"i0", "i1", "i2", "i3"}));
}

TEST_F(ListChangesTest, OrientationAndCheckStatesAreBroughtInLine)
{
    const db_handle x = make_list("(x.Names \"a\" \"b\" \"c\") (x.Labels \"A\" \"B\" \"C\")");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    // Wrap is not set here; turning the List horizontal brings it to 1.
    ASSERT_EQ(change(x, comp::ATTR_ORIENTATION, UI_HORIZONTAL), 0) << printed;
    EXPECT_EQ(attr(x, comp::ATTR_WRAP), 1);

    const db_handle c = make_list("(x.ListType 2) (x.Names \"a\" \"b\" \"c\") (x.Labels \"A\" \"B\" \"C\")", "C");
    ASSERT_NE(c, DB_HANDLE_ERROR);
    EXPECT_EQ(ints(c, ATTR_ITEM_STATES), (std::vector<int32_t>{0, 0, 0}));
    // The change succeeds, but the 3 is stored as 1; the 0 and the 2 are kept.
    ASSERT_EQ(change_ints(c, ATTR_ITEM_STATES, {3, 0, 2}), 0) << printed;
    EXPECT_EQ(ints(c, ATTR_ITEM_STATES), (std::vector<int32_t>{1, 0, 2}));
    EXPECT_EQ(attr(c, ATTR_LIST_CHECK_STATE), 0);
}

// Each refused value, with its message; the value stays as it was.
TEST_F(ListChangesTest, ValuesOutsideTheRulesAreRefused)
{
    const db_handle x = make_list("(x.Names \"a\" \"b\" \"c\") (x.Labels \"A\" \"B\" \"C\") (x.SelectionPolicy 1) "
                                  "(x.GroupNames \"g\" \"h\" \"k\") (x.GroupLabels \"G\" \"H\" \"K\")");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    // Checking goes on past the first bad entry: -5 and 600 are both reported, with indexes
    // counted from 0. One bad entry refuses the whole array, the valid 8 included.
    EXPECT_EQ(change_ints(x, ATTR_TAB_STOPS, {8, -5, 600}), -1);
    EXPECT_TRUE(reported("TabStops [1] must be >= 0, modifying List: ")) << printed;
    EXPECT_TRUE(reported("TabStops [2] must be <= 512, modifying List: ")) << printed;
    EXPECT_EQ(change_ints(x, ATTR_TAB_STOPS, {8, NOT_SET}), 0) << printed;

    // Two items are too many for SelectionPolicy 1. The single item tried next fails for another
    // reason: 2 is not among the selectable 0 and 1.
    EXPECT_EQ(change_ints(x, ATTR_SELECTED_ITEMS, {0, 1}), -1);
    EXPECT_TRUE(reported("List is UI_SINGLE_SELECT, but trying to set 2 selections")) << printed;
    ASSERT_EQ(change_ints(x, ATTR_SELECTABLE_ITEMS, {0, 1}), 0) << printed;
    EXPECT_EQ(change_ints(x, ATTR_SELECTED_ITEMS, {2}), -1);
    EXPECT_TRUE(reported("Did not find selectable item 2 in List ")) << printed;

    // This message counts from 1, so the empty second entry is #2; the Names message below counts
    // from 0 and calls its second entry #1. Naming b for two groups is accepted.
    EXPECT_EQ(change_names(x, ATTR_GROUP_ITEMS, {"a", "", "c"}), -1);
    EXPECT_TRUE(reported("GroupItems #2 is invalid modifying List: ")) << printed;
    EXPECT_EQ(change_names(x, ATTR_GROUP_ITEMS, {"b", "b", "c"}), 0) << printed;

    EXPECT_EQ(change_names(x, ATTR_ITEM_HELP_TEXT, {}), 0) << printed;
    EXPECT_EQ(change_names(x, comp::ATTR_ITEM_IMAGE, {"p"}), -1);
    EXPECT_TRUE(texts(x, comp::ATTR_ITEM_IMAGE).empty());

    // A null name refuses the change. An empty one, tried next, is stored and returns 0 although
    // the same message is expected, so the List has two names from then on.
    EXPECT_EQ(change_names(x, comp::ATTR_NAMES, {"a", nullptr}), -1);
    EXPECT_TRUE(reported("Names #1 is NULL modifying List: ")) << printed;
    EXPECT_EQ(change_names(x, comp::ATTR_NAMES, {"a", ""}), 0);
    EXPECT_TRUE(reported("Names #1 is NULL modifying List: ")) << printed;
    EXPECT_EQ(texts(x, comp::ATTR_NAMES), (std::vector<std::string>{"a", ""}));

    const db_handle browse = make_list("(x.SelectionPolicy 2)", "B");
    ASSERT_NE(browse, DB_HANDLE_ERROR);
    // This List was given no names, so there is no item to select and an empty selection is
    // accepted.
    EXPECT_EQ(change_ints(browse, ATTR_SELECTED_ITEMS, {}), 0) << printed;
}

// A managed tab List keeps its columns, not its check boxes.
TEST_F(ListChangesTest, AManagedTabListKeepsItsColumns)
{
    const db_handle x = shown("(x.ListType 1) (x.Names \"a\") (x.Labels \"A\")");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    EXPECT_EQ(change(x, ATTR_LIST_TYPE, 0), -1);
    EXPECT_TRUE(reported("Cannot modify ListType to 0 after managing List: ")) << printed;
    // Gaining check boxes is allowed after managing and creates the missing states: one item, one
    // 0, and an overall state of -1.
    EXPECT_EQ(change(x, ATTR_LIST_TYPE, UI_TAB_CHECK_LIST), 0) << printed;
    EXPECT_EQ(ints(x, ATTR_ITEM_STATES), std::vector<int32_t>{0});
    EXPECT_EQ(attr(x, ATTR_LIST_CHECK_STATE), -1);
}
