// The List's items and groups: entry references, the sections the groups
// cut the items into, the getters over the per-group arrays (a destroyed
// popup menu, the group styles), selectability and the check count.
#include <string>
#include <vector>

#include "tests/ui/components/lists/list_fixture.h"
#include "ui/database/db_key.h"

using namespace list;

namespace {

// Builds small Lists from resource text and compares the answers of the item and group getters
// with tables of expected values. First-item names given as GroupItems become start indices
// through list_sync_group_starts, and the sections they form count only while the group height is
// not 0, so the section tests do both before asking. The rows of a table share one List, so a row
// that needs other attributes sets them itself. Out values such as first and heading start at -9,
// which no row expects, so a getter that writes nothing fails the comparison.
const char* const six_items = "(x.Names \"a\" \"b\" \"c\" \"d\" \"e\" \"f\") (x.Labels \"A\" \"B\" \"C\" \"D\" \"E\" \"F\")";

} // namespace

TEST_F(ListTest, EntryReferencesTellGroupsFromItems)
{
    // One bit is not enough to tell a group from an item: -1 and 0x30000001 both have bit 28 set
    // and are still not groups. The index is the low 28 bits, so even -1 yields a number,
    // 0x0FFFFFFF, and the index alone does not show that there was no entry.
    const struct {
        int32_t entry;
        bool group;
        int32_t index;
    } cases[] = {
        {0x10000002, true, 2}, {0x10000000, true, 0}, {2, false, 2}, {-1, false, 0x0FFFFFFF}, {0x30000001, false, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_group_reference(c.entry), c.group) << c.entry;
        EXPECT_EQ(group_of_reference(c.entry), c.index) << c.entry;
    }
    EXPECT_EQ(group_reference(2), 0x10000002);
}

TEST_F(ListTest, GroupsCutTheItemsIntoSections)
{
    // With d at 3 and f at 5 the six items split into 0 to 2, 3 to 4, and 5. A section runs up to
    // the start of the next group, and the last one to the end of the items.
    const db_handle x =
        make_list(std::string(six_items) + " (x.GroupNames \"g\" \"h\") (x.GroupLabels \"G\" \"H\") (x.GroupItems \"d\" \"f\")");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(list_sync_group_starts(x), 0);
    ASSERT_EQ(set(x, ATTR_LIST_GROUP_HEIGHT, 12), 0);
    const struct {
        int32_t section;
        int32_t count, first, heading;
    } cases[] = {
        // The items before the first group: no heading, never collapsed.
        {-1, 3, 0, 0},
        {0, 2, 3, 1},
        {1, 1, 5, 1},
    };
    for (const auto& c : cases) {
        int32_t first = -9;
        EXPECT_EQ(list_group_range(x, c.section, &first), c.count) << c.section;
        EXPECT_EQ(first, c.first) << c.section;
        int32_t heading = -9;
        int32_t expanded = -9;
        int32_t sensitive = -9;
        // Starts non-null, so the null label expected for the section without a heading must have
        // been written by the call.
        const char16_t* label = u"unset";
        list_group_info(x, c.section, {.heading = &heading, .sensitive = &sensitive, .label = &label, .expanded = &expanded});
        EXPECT_EQ(heading, c.heading) << c.section;
        EXPECT_EQ(expanded, 1) << c.section;
        // The heading column serves for sensitivity as well: section -1 reports 0 for both, while
        // the two groups are sensitive although nothing here set it.
        EXPECT_EQ(sensitive, c.heading) << c.section;
        EXPECT_EQ(label == nullptr, c.heading == 0) << c.section;
    }
    // Without headings there is one section of every item, whatever is asked.
    ASSERT_EQ(set(x, ATTR_LIST_GROUP_HEIGHT, 0), 0);
    int32_t first = -9;
    EXPECT_EQ(list_group_range(x, 1, &first), 6);
    EXPECT_EQ(first, 0);
}

TEST_F(ListTest, AColumnFlowListShowsNoGroups)
{
    const db_handle x = make_list(std::string(six_items) +
                                  " (x.Wrap 1) (x.GroupNames \"g\") (x.GroupLabels \"G\") (x.GroupItems \"c\")");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(list_sync_group_starts(x), 0);
    ASSERT_EQ(set(x, ATTR_LIST_GROUP_HEIGHT, 12), 0);
    // Works on the 12 set just above: because the List wraps, the computation puts the height back
    // to 0, and any section asked for then covers all six items.
    ASSERT_EQ(list_compute_group_size(x), 0);
    EXPECT_EQ(attr(x, ATTR_LIST_GROUP_HEIGHT), 0);
    for (int32_t section : {-1, 0, 3}) {
        int32_t first = -9;
        EXPECT_EQ(list_group_range(x, section, &first), 6) << section;
        EXPECT_EQ(first, 0) << section;
    }
}

TEST_F(ListTest, GroupHasSelectionSearchesTheSectionsRange)
{
    // Groups start at c (2) and f (5), so the sections are 0 to 1, 2 to 4, and 5. Selecting items
    // 0 and 4 therefore marks sections -1 and 0 but not section 1.
    const db_handle x =
        make_list(std::string(six_items) + " (x.GroupNames \"g\" \"h\") (x.GroupLabels \"G\" \"H\") (x.GroupItems \"c\" \"f\")");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(list_sync_group_starts(x), 0);
    ASSERT_EQ(set(x, ATTR_LIST_GROUP_HEIGHT, 12), 0);
    const struct {
        std::vector<int32_t> selected;
        int32_t minus_one, zero, one;
    } cases[] = {
        {{}, 0, 0, 0},
        {{1}, 1, 0, 0},
        {{2}, 0, 1, 0},
        {{0, 4}, 1, 1, 0},
        {{0, 1, 5}, 1, 0, 1},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(set_ints(x, ATTR_SELECTED_ITEMS, c.selected), 0);
        EXPECT_EQ(list_group_has_selection(x, -1), c.minus_one) << c.selected.size();
        EXPECT_EQ(list_group_has_selection(x, 0), c.zero) << c.selected.size();
        EXPECT_EQ(list_group_has_selection(x, 1), c.one) << c.selected.size();
        for (int32_t item = 0; item < 6; ++item)
            EXPECT_EQ(list_item_selected(x, item),
                      std::find(c.selected.begin(), c.selected.end(), item) != c.selected.end() ? 1 : 0);
    }
}

TEST_F(ListTest, SelectabilityAndTheCheckCount)
{
    const db_handle x = make_list(std::string(six_items) + " (x.ListType 2)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    // These states stay the same for the whole table while the count goes from 0 to 6, so
    // list_check_count does not depend on them.
    ASSERT_EQ(set_ints(x, ATTR_ITEM_STATES, {1, 0, 2, 0, 0, 1}), 0);
    // A selectable list that is not empty decides alone: the last row has the flag at 1, and still
    // only items 1 and 4 are selectable. The flag speaks for all items when the list is empty. The
    // count adds up the check-sensitive array if there is one, giving 3 for items 0, 2 and 3
    // although none of them is selectable; otherwise it is the number of selectable items.
    const struct {
        const char* what;
        std::vector<int32_t> selectable;
        int32_t all_flag;
        std::vector<int32_t> check_sensitive;
        std::vector<int32_t> want_selectable;
        int32_t want_count;
    } cases[] = {
        {"nothing", {}, 0, {}, {0, 0, 0, 0, 0, 0}, 0},
        {"everything", {}, 1, {}, {1, 1, 1, 1, 1, 1}, 6},
        {"some", {1, 4}, 0, {}, {0, 1, 0, 0, 1, 0}, 2},
        {"sensitive boxes", {1, 4}, 1, {1, 0, 1, 1, 0, 0}, {0, 1, 0, 0, 1, 0}, 3},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(set_ints(x, ATTR_SELECTABLE_ITEMS, c.selectable), 0);
        ASSERT_EQ(set(x, ATTR_LIST_SELECTABLE, c.all_flag), 0);
        ASSERT_EQ(set_ints(x, ATTR_LIST_CHECK_SENSITIVE, c.check_sensitive), 0);
        for (int32_t item = 0; item < 6; ++item)
            EXPECT_EQ(list_item_selectable(x, item), c.want_selectable[static_cast<size_t>(item)]) << c.what << item;
        EXPECT_EQ(list_check_count(x), c.want_count) << c.what;
    }
    // A check box counts when it is enabled and its item selectable.
    EXPECT_EQ(list_item_check_enabled(x, 1), 0);
    // Items 1 and 4 are still the selectable ones from the last row, but their entries in the
    // sensitive array are 0.
    EXPECT_EQ(list_item_check_enabled(x, 4), 0);
    ASSERT_EQ(set_ints(x, ATTR_LIST_CHECK_SENSITIVE, {1, 1, 1, 1, 1, 1}), 0);
    EXPECT_EQ(list_item_check_enabled(x, 4), 1);
    EXPECT_EQ(list_item_check_enabled(x, 0), 0);
    EXPECT_EQ(list_item_check_visible(x, 0), 1);
    // An array shorter than the item list hides only what it names: item 5 has no entry in {1, 0}
    // and stays visible.
    ASSERT_EQ(set_ints(x, ATTR_LIST_CHECK_VISIBLE, {1, 0}), 0);
    EXPECT_EQ(list_item_check_visible(x, 1), 0);
    EXPECT_EQ(list_item_check_visible(x, 5), 1);
}

TEST_F(ListTest, ADestroyedGroupMenuReadsAsNoneAndIsForgotten)
{
    const db_handle x =
        make_list(std::string(six_items) + " (x.GroupNames \"g\" \"h\") (x.GroupLabels \"G\" \"H\") (x.GroupItems \"a\" \"d\")");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    const db_handle live = db_add_subkey(root, "LiveMenu", DB_KEYCLASS_PLAIN);
    const db_handle gone = db_add_subkey(root, "GoneMenu", DB_KEYCLASS_PLAIN);
    ASSERT_NE(live, DB_HANDLE_ERROR);
    ASSERT_NE(gone, DB_HANDLE_ERROR);
    ASSERT_EQ(set_ints(x, ATTR_GROUP_POPUP_MENUS, {static_cast<int32_t>(live), static_cast<int32_t>(gone)}), 0);
    ASSERT_EQ(db_del_key(gone), 1);
    const struct {
        int32_t group;
        db_handle want;
    } cases[] = {{0, live}, {1, DB_HANDLE_ERROR}, {-1, DB_HANDLE_ERROR}};
    for (const auto& c : cases) {
        db_handle menu = 0;
        list_group_info(x, c.group, {.popup_menu = &menu});
        EXPECT_EQ(menu, c.want) << c.group;
    }
    // After the reads the slot of the deleted menu holds DB_HANDLE_ERROR instead of the old
    // handle. The array keeps its length, so each slot still belongs to the group at its position.
    EXPECT_EQ(ints(x, ATTR_GROUP_POPUP_MENUS),
              (std::vector<int32_t>{static_cast<int32_t>(live), static_cast<int32_t>(DB_HANDLE_ERROR)}));
}

TEST_F(ListTest, AGroupStyleOfZeroOrMinusOneKeepsTheListsStyle)
{
    const db_handle x = make_list(std::string(six_items) +
                                  " (x.GroupNames \"g\" \"h\" \"i\") (x.GroupLabels \"G\" \"H\" \"I\") (x.GroupItems \"a\" \"c\" \"e\")");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(set_ints(x, ATTR_GROUP_STYLE_IDS, {0, -1, 7}), 0);
    const struct {
        int32_t group;
        int32_t want;
    } cases[] = {{0, 3}, {1, 3}, {2, 7}, {3, 3}, {-1, 3}};
    for (const auto& c : cases) {
        // The List's own style goes in and the style to use comes out, both here and as the return
        // value. Group 2 turns the 3 into 7; group 3 lies past the array and -1 names no group, so
        // both leave the 3 alone.
        int32_t style = 3;
        EXPECT_EQ(list_group_style_id(x, c.group, &style), c.want) << c.group;
        EXPECT_EQ(style, c.want) << c.group;
    }
}
