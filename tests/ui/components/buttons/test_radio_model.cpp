// The RadioGroup kind at display kind 0: the checks that keep one
// visible, selectable item selected, new Names and their reset, the
// per-item arrays that must follow Names, the counts a resource must
// match, the mixed state, the list functions and which items may be
// chosen, and the trail data of Select.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/components/buttons/radio_fixture.h"
#include "ui/components/buttons/internal/radio_internal.h"
#include "ui/components/items/item_lists.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/kernel/krn_trail_actions.h"

namespace {

using namespace radio_test;

using RadioModelTest = RadioFixture<ButtonKindTest>;

// The three names a, b and c carry the indices 0, 1 and 2 throughout these tests. The string ends
// in a space so that a test can append further resources to it.
constexpr const char* kRgThree = "(r.Names \"a\" \"b\" \"c\") (r.Labels \"A\" \"B\" \"C\") ";

// A refused selection has to leave the old one standing, so each case checks the result, the
// message and the unchanged selection. The group shows a and b but lets only b be chosen, which
// makes b the one item setup can select.
TEST_F(RadioModelTest, EverySelectionButOneVisibleSelectableNameFailsWithItsOwnMessage)
{
    // The order of the checks shows in the case of c: it is neither visible nor selectable, and
    // the message names the invisibility. The name a is visible, so it gets as far as the
    // selectable check.
    const struct {
        std::vector<const char*> names;
        const char* message;
    } cases[] = {
        {{"a", "b"}, "Attempt to select 2 button(s) in RadioGroup: "},
        {{""}, "No name found, modifying selection for RadioGroup: "},
        {{"zz"}, "Attempt to select non-existent entry: zz, in RadioGroup: "},
        {{"c"}, "Attempt to select invisible entry: c, in RadioGroup: "},
        {{"a"}, "Attempt to select non-selectable entry: a, in RadioGroup: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const db_handle g = group(std::string(kRgThree) +
                                  "(r.VisibleNames \"a\" \"b\") (r.SelectableNames \"b\")");
        EXPECT_EQ(selection(g), std::vector<std::string>{"b"});
        EXPECT_EQ(select(g, c.names), -1);
        EXPECT_TRUE(reported(c.message)) << printed;
        EXPECT_EQ(selection(g), std::vector<std::string>{"b"});
        // gtest calls this pair once per test, so the loop calls it by hand to give the next case
        // a fresh fixture and its own group.
        TearDown();
        SetUp();
    }
    const db_handle g = group(kRgThree);
    // An empty list is refused by its count, with 0 in the message, while the list holding one
    // empty string above passes the count and fails on the name.
    EXPECT_EQ(select(g, {}), -1);
    EXPECT_TRUE(reported("Attempt to select 0 button(s) in RadioGroup: ")) << printed;
    EXPECT_EQ(select(g, {"c"}), 0) << printed;
    EXPECT_EQ(selection(g), std::vector<std::string>{"c"});
    // The focus follows a successful selection: c is the third name, so the focus item becomes
    // index 2.
    EXPECT_EQ(attr(g, RG_FOCUS_ITEM), 2);
}

TEST_F(RadioModelTest, SetupSelectsTheFirstVisibleSelectableItem)
{
    // The order of Names decides, not that of the list: SelectableNames "c" "b" still yields b. In
    // the last case no item is both visible and selectable, and the group falls back to a instead
    // of staying without a selection.
    const struct {
        const char* resources;
        const char* selected;
    } cases[] = {
        {"", "a"},
        {"(r.VisibleNames \"b\" \"c\")", "b"},
        {"(r.SelectableNames \"c\" \"b\")", "b"},
        {"(r.VisibleNames \"a\") (r.SelectableNames \"c\")", "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resources);
        const db_handle g = group(std::string(kRgThree) + c.resources);
        EXPECT_EQ(selection(g), std::vector<std::string>{c.selected});
        TearDown();
        SetUp();
    }
}

TEST_F(RadioModelTest, ASelectionEndsTheMixedStateWhichRefusesToBeInquired)
{
    const db_handle g = group(kRgThree);
    // The flag is set as a plain attribute, with no selection involved, so the group still has a
    // selected name while it counts as mixed.
    ASSERT_EQ(_ui_attr_modify_int(g, RG_MIXED, 1), 0);
    char** names = nullptr;
    int32_t count = 0;
    // The inquire is called directly here, so its stderr output is caught by hand and put into
    // printed before the message is looked for.
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_inquire(g, RG_SELECTED_NAMES, &names, &count), -1);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reported("radio_inquire - Cannot inquire attribute _SelectedNames, of component: ")) << printed;
    // One valid selection is enough to leave the mixed state; the flag drops to 0 without a
    // separate modify, and the focus goes to b at index 1.
    EXPECT_EQ(select(g, {"b"}), 0) << printed;
    EXPECT_EQ(attr(g, RG_MIXED), 0);
    EXPECT_EQ(attr(g, RG_FOCUS_ITEM), 1);
}

TEST_F(RadioModelTest, NewNamesSelectTheFirstAndResetTheFocusUnlessTheGroupCannotResize)
{
    const db_handle g = group(kRgThree);
    // The last item is selected first so that the reset can be seen: with only x and y as new
    // names, the old focus index 2 would lie past the end, and it has to return to 0.
    ASSERT_EQ(select(g, {"c"}), 0) << printed;
    EXPECT_EQ(attr(g, RG_FOCUS_ITEM), 2);
    EXPECT_EQ(change_names(g, RG_NAMES, {"x", "y"}), 0) << printed;
    EXPECT_EQ(selection(g), std::vector<std::string>{"x"});
    EXPECT_EQ(attr(g, RG_FOCUS_ITEM), 0);
    // Once l is managed, a change like the one that has just passed is refused. The names x and y
    // must survive the refusal.
    manage(component("l"));
    EXPECT_EQ(change_names(g, RG_NAMES, {"p", "q"}), -1);
    EXPECT_TRUE(reported("Cannot modify Names of RadioGroup: ")) << printed;
    EXPECT_TRUE(reported(", component is not resizeable")) << printed;
    EXPECT_EQ(names_attr(g, RG_NAMES), (std::vector<std::string>{"x", "y"}));
    // A Resizeable group takes them, its item arrays emptied.
    ASSERT_EQ(_ui_attr_modify_int(g, 160, 1), 0);
    // The count may grow as well: three names replace two, and the selection starts again at the
    // first of them.
    EXPECT_EQ(change_names(g, RG_NAMES, {"p", "q", "s"}), 0) << printed;
    EXPECT_EQ(selection(g), std::vector<std::string>{"p"});
    EXPECT_TRUE(names_attr(g, RG_SELECTABLE_NAMES).empty());
}

TEST_F(RadioModelTest, RowsColumnsAndOrientationCannotChangeInAMenu)
{
    menu("(RadioGroup r)", "(r.Names \"a\" \"b\")");
    const db_handle g = component("r");
    ASSERT_NE(g, DB_HANDLE_ERROR) << printed;
    for (int32_t attribute : {int32_t{RG_ROWS}, int32_t{RG_COLUMNS}, int32_t{RG_ORIENTATION}}) {
        SCOPED_TRACE(attribute);
        // The same value 1 is tried for each attribute, and the expected message is built from the
        // kernel's own name for it, so one check serves all three.
        EXPECT_EQ(change_int(g, attribute, 1), -1);
        EXPECT_TRUE(reported("Cannot modify " + std::string(_ui_krn_attr_name(g, attribute)) + " of RadioGroup <")) << printed;
        EXPECT_TRUE(reported("> in menu")) << printed;
    }
    // Outside a menu they may.
    TearDown();
    // The group made above lives in a menu, so the fixture is started again to build one outside
    // it.
    SetUp();
    const db_handle outside = group(kRgThree);
    EXPECT_EQ(change_int(outside, RG_ROWS, 2), 0) << printed;
}

TEST_F(RadioModelTest, PerItemArraysMustFollowNamesAndOnlyLabelsMayNotBeEmptied)
{
    const db_handle g = group(kRgThree);
    // With three names an image list of two or of four is refused, and an empty one is accepted as
    // no images at all. SelectableNames is a subset of the names rather than one entry per item,
    // so a single entry is valid.
    const struct {
        int32_t attribute;
        std::vector<const char*> value;
        int result;
    } cases[] = {
        {RG_ITEM_IMAGE, {"i", "j"}, -1},
        {RG_ITEM_IMAGE, {"i", "j", "k", "l"}, -1},
        {RG_ITEM_IMAGE, {}, 0},
        {RG_SELECTABLE_NAMES, {"a"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.size());
        EXPECT_EQ(change_names(g, c.attribute, c.value), c.result) << printed;
        if (c.result != 0) {
            EXPECT_TRUE(reported("Number of: ItemImage, does not match number of: Names, modifying RadioGroup: "))
                << printed;
        }
    }
    // Labels are UTF-16 strings, so they go through change with a pointer and a count instead of
    // through change_names, which is given char strings here.
    const std::vector<const char16_t*> two = {u"x", u"y"};
    EXPECT_EQ(change(g, RG_LABELS, two.data(), 2), -1);
    EXPECT_TRUE(reported("Number of: Labels, does not match number of: Names, modifying RadioGroup: ")) << printed;
    // Unlike the images, the labels cannot be emptied; the count of 3 shows that neither refused
    // change touched them.
    EXPECT_EQ(change(g, RG_LABELS, nullptr, 0), -1);
    EXPECT_EQ(_ui_attr_count(g, RG_LABELS), 3);
    // Integer arrays follow the same rule as strings: three colours for three names pass, two
    // fail.
    const int32_t colours[] = {1, 2, 3};
    EXPECT_EQ(change(g, RG_ITEM_FOREGROUND, colours, 3), 0) << printed;
    EXPECT_EQ(change(g, RG_ITEM_FOREGROUND, colours, 2), -1);
}

TEST_F(RadioModelTest, HidingTheSelectedItemMovesTheSelectionToTheFirstVisibleSelectableOne)
{
    const db_handle g = group(kRgThree + std::string("(r.SelectableNames \"b\" \"c\")"));
    ASSERT_EQ(selection(g), std::vector<std::string>{"b"});
    // This hides b, the selected item. Of those left, a is visible but not selectable, so the
    // selection goes to c. The index list is kept in step with the names: a and c become 0 and 2.
    EXPECT_EQ(change_names(g, RG_VISIBLE_NAMES, {"a", "c"}), 0) << printed;
    EXPECT_EQ(selection(g), std::vector<std::string>{"c"});
    EXPECT_EQ(ints_attr(g, RG_VISIBLE_ITEMS), (std::vector<int32_t>{0, 2}));
    // Taking the selected item out of SelectableNames does the same.
    EXPECT_EQ(change_names(g, RG_SELECTABLE_NAMES, {"a"}), 0) << printed;
    EXPECT_EQ(selection(g), std::vector<std::string>{"a"});
    // A modify refuses an unknown name, whereas _ui_visible_items_from_names, tested below, passes
    // over it.
    EXPECT_EQ(change_names(g, RG_VISIBLE_NAMES, {"a", "zz"}), -1);
    EXPECT_TRUE(reported("Attempt to set visible non-existent entry: zz, in RadioGroup: ")) << printed;
}

TEST_F(RadioModelTest, AResourceWhoseItemArraysMissTheCountOfNamesIsReported)
{
    // Two labels stand against three names. The mismatch is found while the group is built from
    // its resource, and its message is worded differently from the one a modify prints.
    make("(RadioGroup r)", "(r.Names \"a\" \"b\" \"c\") (r.Labels \"A\" \"B\") (.Layout (Grid (Rows 0) (Cols 0) r))");
    EXPECT_TRUE(reported("Number of: Labels does not match number of Names for radio resource: ")) << printed;
    // Matching counts pass.
    TearDown();
    SetUp();
    group(kRgThree);
    EXPECT_FALSE(reported("does not match")) << printed;
}

TEST_F(RadioModelTest, TheListFunctionsKeepNamesAndIndicesInStep)
{
    const db_handle g = group(kRgThree);
    // The indices are stored alone and the names then derived from them, so for the moment between
    // the two calls the lists disagree. The names keep the order of the indices: 2, 0 gives c, a.
    const int32_t picked[] = {2, 0};
    ASSERT_EQ(_ui_attr_modify(g, RG_SELECTABLE_ITEMS, picked, 2), 0);
    ASSERT_EQ(_ui_names_from_selectable_items(g), 0);
    EXPECT_EQ(names_attr(g, RG_SELECTABLE_NAMES), (std::vector<std::string>{"c", "a"}));
    // No indices give no names; the empty list is not widened to all items.
    ASSERT_EQ(_ui_attr_modify(g, RG_SELECTABLE_ITEMS, nullptr, 0), 0);
    ASSERT_EQ(_ui_names_from_selectable_items(g), 0);
    EXPECT_TRUE(names_attr(g, RG_SELECTABLE_NAMES).empty());
    // The opposite direction drops the unknown zz without failing and lists the indices in item
    // order, not in the order asked for: c, zz, a gives 0, 2.
    const char* shown[] = {"c", "zz", "a"};
    ASSERT_EQ(_ui_visible_items_from_names(g, 3, shown), 0);
    EXPECT_EQ(ints_attr(g, RG_VISIBLE_ITEMS), (std::vector<int32_t>{0, 2}));
    ASSERT_EQ(_ui_visible_items_from_names(g, 0, nullptr), 0);
    EXPECT_TRUE(ints_attr(g, RG_VISIBLE_ITEMS).empty());
}

TEST_F(RadioModelTest, AnItemIsAcceptableWhenShownAndChoosableInATakingGroup)
{
    // Only c is in both lists: b is shown but cannot be chosen, and a can be chosen but is hidden.
    const db_handle g = group(kRgThree + std::string("(r.VisibleNames \"b\" \"c\") (r.SelectableNames \"a\" \"c\")"));
    // The index is passed by pointer and may be rewritten. An index within the items comes back as
    // it was, acceptable or not; -1 and 7 lie outside 0 to 2 and are replaced by 2, which is
    // acceptable here.
    const struct {
        int32_t index;
        int result;
        int32_t written;
    } cases[] = {{2, 1, 2}, {1, 0, 1}, {0, 0, 0}, {-1, 1, 2}, {7, 1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        int32_t index = c.index;
        EXPECT_EQ(radio::radio_item_acceptable(g, &index), c.result);
        EXPECT_EQ(index, c.written);
    }
    int32_t index = 2;
    // Index 2 was acceptable above, so a 0 now comes from the group's own state. The first
    // attribute is put back before the second is changed, so that each is seen to refuse by
    // itself.
    ASSERT_EQ(_ui_attr_modify_int(g, RG_USER_INPUT, 1), 0);
    EXPECT_EQ(radio::radio_item_acceptable(g, &index), 0);
    ASSERT_EQ(_ui_attr_modify_int(g, RG_USER_INPUT, 0), 0);
    ASSERT_EQ(_ui_attr_modify_int(g, 5, 0), 0);
    EXPECT_EQ(radio::radio_item_acceptable(g, &index), 0);
}

TEST_F(RadioModelTest, OnTheMacDisplayKindTheMacCodesStandInForTheAcceleratorCodes)
{
    const db_handle g = group(kRgThree);
    const int32_t own[] = {0x2000041, 0, 0x2000043};
    ASSERT_EQ(change(g, 566, own, 3), 0) << printed;
    const int32_t mac[] = {0x8000051, 0, 0};
    ASSERT_EQ(change(g, 574, mac, 3), 0) << printed;
    // Elsewhere the Mac codes are kept apart.
    EXPECT_EQ(ints_attr(g, 566), (std::vector<int32_t>{0x2000041, 0, 0x2000043}));
    _ui_set_display_kind(23);
    // Under this display kind the codes are merged into attribute 566 entry by entry. The nonzero
    // first code replaces 0x2000041, while a zero leaves what is there, so the third entry stays
    // 0x2000043.
    const int32_t other[] = {0x8000052, 0, 0};
    ASSERT_EQ(change(g, 574, other, 3), 0) << printed;
    // The display kind is set back here so that what follows runs at kind none again.
    _ui_set_display_kind(UI_DISPLAY_NONE);
    EXPECT_EQ(ints_attr(g, 566), (std::vector<int32_t>{0x8000052, 0, 0x2000043}));
}

// ---- Trail data ----------------------------------------------------------------------------------

struct radio_trail_calls {
    // Each entry reads class:action:attribute in decimal, for instance 21:3:72.
    std::vector<std::string> registered;
    std::vector<int32_t> written;
    // The data text of each read, exactly as the reader received it.
    std::vector<std::u16string> read;
};

// The query table takes lambdas without captures, which cannot reach the fixture object, so the
// record lives in a function static they can all call up.
radio_trail_calls& rdm_trail()
{
    static radio_trail_calls calls;
    return calls;
}

// The trail's registrations, writes and reads noted where the command
// manager would take them; the reader sets what the line names.
struct RadioTrailTest : RadioModelTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        RadioModelTest::install_kinds(containers, buttons);
        // Static because its address is handed to _uicmd_set_queries and has to stay valid after
        // this function returns.
        static ui_cmd_queries queries{};
        queries.size = sizeof queries;
        queries.trail_register_class_action_attr = [](int32_t class_id, int32_t action, int32_t attribute) {
            rdm_trail().registered.push_back(std::to_string(class_id) + ":" + std::to_string(action) + ":" +
                                             std::to_string(attribute));
            return 0;
        };
        queries.trail_write_action = [](db_handle, int32_t action) {
            rdm_trail().written.push_back(action);
            return 0;
        };
        // The reader does not parse the data. It selects b whatever the text says, so the test
        // shows that the line arrives unchanged and that a selection made from inside the reader
        // takes effect.
        queries.trl_read_action = [](db_handle component, int32_t, const char16_t* data) {
            rdm_trail().read.emplace_back(data);
            const char* name = "b";
            return _ui_krn_class_modify(component, RG_SELECTED_NAMES, &name, 1);
        };
        _uicmd_set_queries(&queries);
        // Cleared last, so that the record holds only what arrives after this setup and nothing
        // from an earlier test.
        rdm_trail() = {};
    }
};

TEST_F(RadioTrailTest, SelectWritesTheSelectedNameAndReadsItBack)
{
    const db_handle g = group(kRgThree);
    std::vector<std::string> own;
    // Other classes register through the same table, so only the entries that begin with class 21
    // are kept. The group must add exactly one, for attribute 72, the number the on-screen test
    // uses for the selected names.
    for (const std::string& entry : rdm_trail().registered) {
        if (entry.rfind("21:", 0) == 0)
            own.push_back(entry);
    }
    EXPECT_EQ(own, std::vector<std::string>{"21:3:72"});
    // The trail's writer adds the registered name after the line's head:
    // the kind writes nothing of its own (asking the writer again recursed).
    EXPECT_EQ(_ui_krn_write_trail_data(g, UI_ACTION_SELECT), -1);
    EXPECT_TRUE(rdm_trail().written.empty());
    // The kernel hands the line to the installed reader, whose result of 0 comes back as the
    // answer here.
    EXPECT_EQ(_ui_krn_read_trail_data(g, UI_ACTION_SELECT, u"1 `b`"), 0);
    EXPECT_EQ(rdm_trail().read, std::vector<std::u16string>{u"1 `b`"});
    EXPECT_EQ(selection(g), std::vector<std::string>{"b"});
}

} // namespace
