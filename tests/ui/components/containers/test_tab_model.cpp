// The Tab's model: resource initialisation and its repairs, the checks of
// a new selection, names and alignment, the unchanged Names list, the
// string search helper, and mnemonics shared by several labels.
#include <string>
#include <vector>

#include "tests/ui/components/containers/tab_fixture.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_instances.h"

namespace {

// Changes the Tab's list attributes and checks what it rebuilds, keeps or refuses. The tests start
// from the same pages, apart from the mnemonic one, and address the lists by number: 67 holds the
// names, 68 the labels, 72 the selection and 73 the selectable names. A refused change returns -1
// and leaves its reason in the captured messages, while a resource that can be repaired is
// reported and still accepted. Page c has no label, so an empty string marks its place in a
// rebuilt list.
const std::vector<TabTest::page> three_pages = {
    {"a", 100, 50, "(.Label \"A page\")"}, {"b", 100, 50, "(.Label \"B page\")"}, {"c", 100, 50, ""}};

} // namespace

TEST_F(TabTest, AResourceWithTooFewLabelsIsRepairedFromThePages)
{
    const db_handle t = tab_with(three_pages);
    ASSERT_NE(t, DB_HANDLE_ERROR);
    const char16_t* two[] = {u"One", u"Two"};
    // Leaves two labels against three names, the mismatch that the second initialisation below has
    // to find.
    ASSERT_EQ(_ui_attr_modify(t, 68, two, 2), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(krn_init_resource(t, _ui_krn_get_resource(t)), 0);
    printed = testing::internal::GetCapturedStderr();
    // A fault of the resource, so its author is told.
    EXPECT_TRUE(reported("%UIMSG-USER-ERROR, Number of: Labels, does not match number of: Names, for Tab resource: t@D"))
        << printed;
    // The two labels are dropped, not padded with a third: the whole list is taken from the pages
    // again.
    EXPECT_EQ(labels(t), (std::vector<std::u16string>{u"A page", u"B page", u""}));
    EXPECT_EQ(names(t, 72), (std::vector<std::string>{"a"}));
}

TEST_F(TabTest, SelectableNamesChooseTheFirstSelection)
{
    // The first page, a, is not selectable here, so the selection has to start at index 1.
    const db_handle t = tab_with(three_pages, "(t.SelectableNames \"b\")");
    EXPECT_EQ(names(t, 72), (std::vector<std::string>{"b"}));
    EXPECT_EQ(selected_item(t), 1);
}

TEST_F(TabTest, NamesSetToTheListItHoldsKeepTheLabelsButNotTheSelectables)
{
    const db_handle t = tab_with(three_pages, "(t.SelectableNames \"a\" \"c\")");
    ASSERT_EQ(change_array(t, 68, std::vector<const char16_t*>{u"1", u"2", u"3"}), 0) << printed;
    // Makes sure that the selectable names are there first, so that their absence further down is
    // the work of the Names change.
    ASSERT_EQ(names(t, 73), (std::vector<std::string>{"a", "c"}));
    const std::vector<const char*> same = {"a", "b", "c"};
    ASSERT_EQ(change_array(t, 67, same), 0) << printed;
    EXPECT_EQ(labels(t), (std::vector<std::u16string>{u"1", u"2", u"3"}));
    EXPECT_TRUE(names(t, 73).empty());
    // Another list rebuilds the labels from the pages and selects its first item.
    const std::vector<const char*> other = {"c", "b"};
    ASSERT_EQ(change_array(t, 67, other), 0) << printed;
    // The labels set by hand, "3" and "2" for these pages, are not carried over.
    EXPECT_EQ(labels(t), (std::vector<std::u16string>{u"", u"B page"}));
    EXPECT_EQ(names(t, 72), (std::vector<std::string>{"c"}));
}

TEST_F(TabTest, RefusedSelectionsReportAndLeaveThePageShown)
{
    const db_handle t = tab_with(three_pages);
    manage(component("l"));
    place(component("l"), 100, 50);
    // Moves off the initial page first. A refusal that wrongly fell back to index 0 would
    // otherwise go unnoticed.
    ASSERT_EQ(change(t, 468, "b"), 0) << printed;
    EXPECT_EQ(selected_item(t), 1);
    struct refusal {
        std::vector<const char*> names;
        const char* report;
    };
    // The first entry names two existing pages and fails on the count alone; the second has one
    // entry but no name in it; the third has a name that matches no page.
    const refusal refusals[] = {
        {{"a", "c"}, "Attempt to select 2 pages of Tab: t@D"},
        {{""}, "No name found, modifying selection for Tab: t@D"},
        {{"zz"}, "Did not find page <zz> in Tab t@D"},
    };
    for (const refusal& r : refusals) {
        EXPECT_EQ(change_array(t, 72, r.names), -1) << r.report;
        EXPECT_TRUE(reported(r.report)) << printed;
        EXPECT_EQ(selected_item(t), 1) << r.report;
    }
    // Through the single-name attribute an empty string counts as no page, so the report differs
    // from that for a list holding one empty name.
    EXPECT_EQ(change(t, 468, ""), -1);
    EXPECT_TRUE(reported("Attempt to select 0 pages of Tab: t@D")) << printed;
    EXPECT_EQ(_ui_attr_retrieve_int(component("b"), 3), 1);
    EXPECT_EQ(_ui_attr_retrieve_int(component("a"), 3), 0);
}

TEST_F(TabTest, LabelAlignmentTakesTheFourSidesOnly)
{
    const db_handle t = tab_with(three_pages);
    for (int32_t side : {0, 1, 3, 4})
        EXPECT_EQ(change(t, 339, side), 0) << side << printed;
    // 2 lies between accepted values, so a plain check for the range 0 to 4 would let it through.
    EXPECT_EQ(change(t, 339, 2), -1);
    EXPECT_TRUE(reported("Invalid alignment: 2, found for attribute: LabelAlignment. Must be one of: UI_TOP (3), "
                         "UI_BOTTOM (4), UI_LEFT (0), UI_RIGHT (1)"))
        << printed;
}

TEST_F(TabTest, FindStringMatchesWholeEntriesOnly)
{
    const db_handle t = tab_with(three_pages);
    EXPECT_EQ(_ui_attr_find_string(t, 67, "b"), 1);
    EXPECT_EQ(_ui_attr_find_string(t, 67, "B"), -1);
    EXPECT_EQ(_ui_attr_find_string(t, 67, nullptr), -1);
    // No selectable names were set, so even an existing page's name is not found in that list.
    EXPECT_EQ(_ui_attr_find_string(t, 73, "a"), -1);
}

TEST_F(TabTest, AMnemonicSharedByItemsStepsThroughThem)
{
    const db_handle t = tab_with({{"One", 10, 10, "(.Label \"&One\")"},
                                  {"Other", 10, 10, "(.Label \"&Other\")"},
                                  {"Two", 10, 10, "(.Label \"&Two\")"}},
                                 "(t.Decorated 1)");
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ASSERT_EQ(_ui_krn_mnemonic(t, u'o'), 1);
    EXPECT_EQ(names(t, 72), (std::vector<std::string>{"Other"}));
    // The search goes on from the current item and wraps: after Other it passes Two, which has
    // another mnemonic, and comes back to One. The capital letter matches as the small one did.
    ASSERT_EQ(_ui_krn_mnemonic(t, u'O'), 1);
    EXPECT_EQ(names(t, 72), (std::vector<std::string>{"One"}));
    EXPECT_EQ(_ui_krn_mnemonic(t, u't'), 1);
    EXPECT_EQ(names(t, 72), (std::vector<std::string>{"Two"}));
}
