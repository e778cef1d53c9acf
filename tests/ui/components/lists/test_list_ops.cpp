// The List's operations as an application runs them: the arguments
// checked and resolved, items and groups inserted, deleted and moved with
// every parallel array, reference and set following, the item attributes
// read back, and the kernel's command lookup over a List's selection.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/ui/components/lists/list_fixture.h"
#include "ui/components/menus/menu_pane.h"
#include "ui/components/buttons/pushbtn.h"
#include "ui/components/buttons/separator.h"
#include "ui/database/db_key.h"
#include "ui/commands/cmd_define.h"
#include "ui/commands/cmd_start.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_commands.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_screen.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_queue.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/platform/plat_input_codes.h"
#include "ui/trails/trl_codec.h"

using namespace list;

namespace {

// Packs an address into the integer form an argument slot has. The slot keeps nothing alive, so
// whatever it points at must outlast the operation; this is why the tests hold their arrays in
// named locals and pass only string literals directly.
ui_attr_slot slot(const void* pointer)
{
    return reinterpret_cast<intptr_t>(pointer);
}

// Puts a space before a name only once the text holds something, so "i0" and "i1" give "i0 i1"
// with no space at either end. An empty name at the front would leave no trace in the result.
std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : " ") + name;
    return text;
}

} // namespace

// Adds a running command manager, a captured way to run operations and a maker of numbered Lists
// to the List fixture. The geometry, replay, trail and group menu fixtures build on it, so their
// own SetUp has to run this one before relying on any of that.
struct ListOpsTest : ListTest {
    // The command manager runs for these tests only: the commands table is
    // put back as it was.
    void SetUp() override
    {
        // The base goes first, then the present commands table is saved, and only then is the
        // command manager reset and started. Saving after the start would keep the test's table,
        // and TearDown would put back the wrong one.
        ListTest::SetUp();
        saved_commands.size = sizeof saved_commands;
        _uicmd_get_queries(&saved_commands);
        uicmd::uicmd_define_reset();
        _ui_commands_start();
    }
    // Undoes SetUp in reverse: the commands defined by the test go, the saved table returns, and
    // the base fixture is taken down last.
    void TearDown() override
    {
        uicmd::uicmd_define_reset();
        _uicmd_set_queries(&saved_commands);
        ListTest::TearDown();
    }
    // Holds the commands table from SetUp to TearDown. Its size member is filled in before the
    // table is read into it.
    ui_cmd_queries saved_commands{};
    // Whether the List itself reported (the kernel notes a refused
    // operation for its own audience).
    [[nodiscard]] bool list_reported() const { return printed.find("APPLICATION") != std::string::npos; }
    // Runs the operation with its argument slots, the reports in printed.
    int op(db_handle x, int32_t operation, std::vector<ui_attr_slot> arguments)
    {
        // The closing 0 ends the attribute and value pairs that may follow an operation's fixed
        // arguments: {1000, name, ATTR_RELATIVE_PLACEMENT, 0} goes out as five slots. The vector
        // is a copy, so the caller's list stays as it was. Each call replaces what printed holds,
        // so its reports must be looked at before the next one.
        arguments.push_back(0);
        testing::internal::CaptureStderr();
        const int result = _ui_krn_do_operation(x, operation, arguments.data());
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    // items(3) makes a List named i0, i1, i2 with the labels L0, L1, L2, so a name and its label
    // share a number and can be checked against each other after a change. The extra resources go
    // into the same definition. A test that makes several Lists gives each a device name of its
    // own.
    db_handle items(int32_t count, const std::string& more = "", const char* device = "D")
    {
        return make_list("(x.Names" + numbered("i", count) + ") (x.Labels" + numbered("L", count) + ") " + more,
                         device);
    }
    // One string for all the names in their present order, which lets a test state the expected
    // order as plain text such as "i0 a b i1 i2".
    std::string names(db_handle x) { return joined(texts(x, ATTR_NAMES)); }
    std::u16string label(db_handle x, int32_t item)
    {
        const char16_t* const* labels = nullptr;
        const int32_t count = texts_of(x, ATTR_LABELS, &labels);
        return item < count && labels[item] != nullptr ? labels[item] : u"<none>";
    }
};

// The kernel finds the Activate command of a List's first selected item
// through the List's item inquire, and asking prints nothing.
TEST_F(ListOpsTest, TheCommandOfTheFirstSelectedItemIsFoundSilently)
{
    const db_handle x = items(3, "(x.SelectionPolicy 3)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    uicmd::uicmd_command* command = uicmd::uicmd_define_command("open");
    ASSERT_NE(command, nullptr);
    // The commands run parallel to the items, and item 1 alone has one. With items 1 and 2
    // selected the first of them leads to the command; with item 2 alone the lookup meets a null
    // entry.
    void* const commands[] = {nullptr, command, nullptr};
    ASSERT_EQ(change(x, ATTR_ITEM_ACTIVATE_COMMAND_ID, 3, commands), 0) << printed;
    // This writes the selected indices alone; the call after it brings the selected names into
    // step with them.
    ASSERT_EQ(set_ints(x, ATTR_SELECTED_ITEMS, {1, 2}), 0);
    ASSERT_EQ(list_sync_selected_names(x), 0);

    // The lookup is not a List operation and so does not go through op(); its output is captured
    // here by hand to show that it stays silent.
    testing::internal::CaptureStderr();
    void* found = _ui_krn_command_for_action(x, UI_ACTION_SELECT);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(found, command);
    EXPECT_EQ(printed, "");

    // The first selected item is now one without a command. That is an ordinary answer of null,
    // again with nothing printed.
    ASSERT_EQ(set_ints(x, ATTR_SELECTED_ITEMS, {2}), 0);
    ASSERT_EQ(list_sync_selected_names(x), 0);
    testing::internal::CaptureStderr();
    found = _ui_krn_command_for_action(x, UI_ACTION_SELECT);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(printed, "");
}

TEST_F(ListOpsTest, TheDispatcherChecksCountsAndClampsIndices)
{
    const db_handle x = items(3);
    ASSERT_NE(x, DB_HANDLE_ERROR);
    // A proper array goes along with the counts 0 and -1, so the differing results come from the
    // count alone: 0 is accepted in silence with nothing inserted, and a negative count is refused
    // with a report.
    const char* const one[] = {"n"};
    EXPECT_EQ(op(x, OP_INSERT_ITEMS, {slot("i0"), 0, slot(one)}), 0);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(names(x), "i0 i1 i2");
    EXPECT_EQ(op(x, OP_INSERT_ITEMS, {slot("i0"), -1, slot(one)}), -1);
    EXPECT_TRUE(reported("List InsertItems: No items specified")) << printed;
    EXPECT_EQ(names(x), "i0 i1 i2");

    // Past the end: after the last item; below 0: before the first.
    EXPECT_EQ(op(x, OP_INSERT_ITEM_BY_INDEX, {1000, slot("end")}), 0) << printed;
    // Five names result here, the last at index 4. The next call's 1000 therefore means that last
    // item, and its placement 0 puts the new one in front of it, between i2 and end.
    EXPECT_EQ(op(x, OP_INSERT_ITEM_BY_INDEX, {-5, slot("top")}), 0) << printed;
    EXPECT_EQ(names(x), "top i0 i1 i2 end");
    EXPECT_EQ(op(x, OP_INSERT_ITEM_BY_INDEX, {1000, slot("before"), ATTR_RELATIVE_PLACEMENT, 0}), 0) << printed;
    EXPECT_EQ(names(x), "top i0 i1 i2 before end");
    EXPECT_EQ(op(x, OP_INSERT_ITEM_BY_INDEX, {0, slot("")}), -1);
    EXPECT_TRUE(reported("List InsertItemByIndex: No item specified")) << printed;

    // There are six items now, so index 5 is the last one and 6 is refused. The -7 shows that a
    // refused inquiry leaves the caller's variable untouched; the refusal by index also comes
    // without a report from the List, unlike the one by name below.
    int32_t index = -7;
    EXPECT_EQ(op(x, OP_ITEM_INDEX_INQUIRE, {6, ATTR_INDEX, slot(&index)}), -1);
    EXPECT_FALSE(list_reported()) << printed;
    EXPECT_EQ(index, -7);
    EXPECT_EQ(op(x, OP_ITEM_INDEX_INQUIRE, {5, ATTR_INDEX, slot(&index)}), 0) << printed;
    EXPECT_EQ(index, 5);

    EXPECT_EQ(op(x, OP_ITEM_INQUIRE, {slot("nope"), ATTR_INDEX, slot(&index)}), -1);
    EXPECT_TRUE(reported("does not contain an item named nope")) << printed;
    // Deleting no items succeeds even with a null array, just as inserting none does. The negative
    // count in the move after it is refused.
    EXPECT_EQ(op(x, OP_DELETE_ITEMS, {0, 0}), 0);
    EXPECT_EQ(op(x, OP_MOVE_ITEMS_BY_INDEX, {0, -2, slot(one)}), -1);
    EXPECT_TRUE(reported("List MoveItemsByIndex: No items specified")) << printed;
}

TEST_F(ListOpsTest, ObsoleteOperationsReportAndStillWork)
{
    const db_handle x = items(3, "(x.ListType 2)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    // The temporary vector lives until the end of the full expression, so its data can be read
    // during the call but not after the statement.
    ASSERT_EQ(change(x, ATTR_ITEM_STATES, 3, std::vector<int32_t>{0, 0, 0}.data()), 0) << printed;
    // An obsolete operation returns 0 and does its work; the report is an extra. Both are checked,
    // as either could be lost without the other.
    EXPECT_EQ(op(x, OP_CHANGE_ITEM_LABEL, {slot("i1"), slot(u"new")}), 0);
    EXPECT_TRUE(reported("List UI_change_item_label_Op is obsolete - use UI_item_modify_Op")) << printed;
    EXPECT_EQ(label(x, 1), u"new");

    EXPECT_EQ(op(x, OP_SET_ITEM_STATE, {slot("i2"), 1}), 0);
    EXPECT_TRUE(reported("List UI_set_item_state_Op is obsolete - use UI_item_modify_Op")) << printed;
    // Starts at -1, which is neither the checked nor the unchecked state, so reading 1 proves that
    // the operation wrote the answer.
    int32_t state = -1;
    EXPECT_EQ(op(x, OP_GET_ITEM_STATE, {slot("i2"), slot(&state)}), 0);
    EXPECT_TRUE(reported("List UI_get_item_state_Op is obsolete - use UI_item_inquire_Op")) << printed;
    EXPECT_EQ(state, 1);
}

TEST_F(ListOpsTest, CellIndexQueriesAnswerTheLastEnteredItemAndColumn)
{
    const db_handle x = items(3);
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(set(x, ATTR_LAST_ENTERED_ITEM_ID, 2), 0);
    ASSERT_EQ(set(x, ATTR_LIST_LAST_COLUMN, 1), 0);
    // The four queries share one answer, taken from the last entered item and the last column.
    // Both variables start at -9 in every round, so a query that writes nothing cannot pass on the
    // values of the one before.
    for (int32_t operation : {OP_GET_ANCHOR_CELL_INDEX, OP_GET_FOCUS_CELL_INDEX, OP_GET_LAST_ENTERED_CELL_INDEX,
                              OP_GET_DRAG_CELL_INDEX}) {
        int32_t item = -9;
        int32_t column = -9;
        EXPECT_EQ(op(x, operation, {slot(&item), slot(&column)}), 0) << operation;
        EXPECT_EQ(item, 2) << operation;
        EXPECT_EQ(column, 1) << operation;
    }
    // The place for the item is valid here and the one for the column is null; one null pointer is
    // enough for the query to be refused with a report.
    int32_t item = 0;
    EXPECT_EQ(op(x, OP_GET_FOCUS_CELL_INDEX, {slot(&item), 0}), -1);
    EXPECT_TRUE(reported(": Index is NULL")) << printed;
}

// ---- Inserting items -------------------------------------------------------------------------------

TEST_F(ListOpsTest, InsertedItemsLandWhereTheReferenceAndPlacementSay)
{
    // One insertion of a and b into i0 i1 i2: the item they are placed by, the placement if one is
    // given, and the names expected afterwards.
    struct Case {
        const char* reference;
        int32_t placement; // -1: not given
        const char* want;
    };
    // Placement 0 means before the reference, and 1 or none means after it. Without a known
    // reference the same rule applies to the whole List: after nothing is the front, and before
    // nothing is the end. So "unknown" with 0 gives i0 i1 i2 a b, and a null reference with 1
    // gives a b i0 i1 i2.
    const Case cases[] = {
        {"i1", -1, "i0 i1 a b i2"},
        {"i1", 0, "i0 a b i1 i2"},
        {"unknown", -1, "a b i0 i1 i2"},
        {"unknown", 0, "i0 i1 i2 a b"},
        {nullptr, 1, "a b i0 i1 i2"},
    };
    int32_t made = 0;
    for (const Case& c : cases) {
        // A device for each case keeps the Lists of the earlier cases, which are still there,
        // apart from the new one.
        const std::string device = "D" + std::to_string(made++);
        const db_handle x = items(3, "", device.c_str());
        ASSERT_NE(x, DB_HANDLE_ERROR);
        const char* const added[] = {"a", "b"};
        std::vector<ui_attr_slot> arguments = {slot(c.reference), 2, slot(added)};
        // The pair is left out altogether when no placement is given, because passing a value
        // would test an explicit placement and not the default.
        if (c.placement != -1)
            arguments.insert(arguments.end(), {ATTR_RELATIVE_PLACEMENT, c.placement});
        EXPECT_EQ(op(x, OP_INSERT_ITEMS, arguments), 0) << printed;
        EXPECT_EQ(names(x), c.want) << (c.reference != nullptr ? c.reference : "null") << " " << c.placement;
        // No labels came with the new items, yet Labels grows from 3 to 5 entries: the arrays that
        // run parallel to Names keep its length.
        EXPECT_EQ(_ui_attr_count(x, ATTR_LABELS), 5) << c.want;
    }
}

TEST_F(ListOpsTest, AFaultyNewNameOrArrayFailsTheWholeInsertion)
{
    const db_handle x = items(3);
    ASSERT_NE(x, DB_HANDLE_ERROR);
    // The first name is good, the second is already in the List and the third is empty. Both
    // faults are reported by the one call, counted from 0, and the good name is not inserted
    // either.
    const char* const faulty[] = {"ok", "i1", ""};
    EXPECT_EQ(op(x, OP_INSERT_ITEMS, {slot("i0"), 3, slot(faulty)}), -1);
    EXPECT_TRUE(reported("already contains \"i1\" modifying List")) << printed;
    EXPECT_TRUE(reported("#2 is NULL modifying List")) << printed;
    EXPECT_EQ(names(x), "i0 i1 i2");
    // A name the batch repeats is refused as a held one is, by name and
    // by index, for items and for groups.
    const char* const twice[] = {"x", "y", "x"};
    EXPECT_EQ(op(x, OP_INSERT_ITEMS_BY_INDEX, {-1, 3, slot(twice)}), -1);
    EXPECT_TRUE(reported("Names already contains \"x\" modifying List")) << printed;
    EXPECT_EQ(op(x, OP_INSERT_ITEMS, {slot("i0"), 3, slot(twice)}), -1);
    EXPECT_EQ(names(x), "i0 i1 i2");
    // Three existing items in rising order, so the group items give no ground for refusal and the
    // repeated group name is what the insertion fails on.
    const char* const firsts[] = {"i0", "i1", "i2"};
    EXPECT_EQ(op(x, OP_INSERT_GROUPS, {slot(""), 3, slot(twice), ATTR_GROUP_ITEMS, 3, slot(firsts)}), -1);
    EXPECT_TRUE(reported("GroupNames already contains \"x\"")) << printed;
    EXPECT_EQ(_ui_attr_count(x, ATTR_GROUP_NAMES), 0);

    // Two names against three labels: an array given with new items must have one entry for each
    // of them. The call after it fails for another reason, an attribute that is not one of an
    // item.
    const char* const two[] = {"a", "b"};
    const char16_t* const three_labels[] = {u"A", u"B", u"C"};
    EXPECT_EQ(op(x, OP_INSERT_ITEMS, {slot("i0"), 2, slot(two), ATTR_LABELS, 3, slot(three_labels)}), -1);
    EXPECT_TRUE(reported("Number of: Labels, does not match number of: Names, for List:")) << printed;
    EXPECT_EQ(names(x), "i0 i1 i2");
    EXPECT_EQ(op(x, OP_INSERT_ITEMS, {slot("i0"), 2, slot(two), ATTR_VISIBLE_ROWS, 3}), -1);
    EXPECT_TRUE(reported("List InsertItems: Cannot modify")) << printed;
    EXPECT_EQ(names(x), "i0 i1 i2");

    // With matching counts the same insertion works. The order becomes i0 a b i1 i2, so A and B
    // stand at 1 and 2, and L1 has moved with its item from 1 to 3.
    const char16_t* const labels[] = {u"A", u"B"};
    EXPECT_EQ(op(x, OP_INSERT_ITEMS, {slot("i0"), 2, slot(two), ATTR_LABELS, 2, slot(labels)}), 0) << printed;
    EXPECT_EQ(label(x, 1), u"A");
    EXPECT_EQ(label(x, 2), u"B");
    EXPECT_EQ(label(x, 3), u"L1");
}

// What the List keeps about its items follows the insertion point.
TEST_F(ListOpsTest, InsertedItemsShiftReferencesAndKeepTheSetsInStep)
{
    // Two items will go in at position 2. What the List keeps as an index at or past that place
    // has to grow by 2, except the last entered item, and what lies before it has to stay.
    const db_handle x = items(6, "(x.SelectionPolicy 3) (x.GroupNames \"g\") (x.GroupItems \"i4\")");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(set(x, ATTR_FOCUS_ITEM, 4), 0);
    ASSERT_EQ(set(x, ATTR_LAST_ENTERED_ITEM_ID, 2), 0);
    ASSERT_EQ(set_ints(x, ATTR_SELECTED_ITEMS, {1, 5}), 0);
    ASSERT_EQ(list_sync_selected_names(x), 0);
    const char* const added[] = {"a", "b"};
    // After item 1: position 2; the entered item 2 stays, naming "a".
    EXPECT_EQ(op(x, OP_INSERT_ITEMS, {slot("i1"), 2, slot(added)}), 0) << printed;
    // Focus goes from 4 to 6, the selected item 5 becomes 7 while item 1 stays, and the group that
    // starts at i4 now starts at index 6.
    EXPECT_EQ(attr(x, ATTR_FOCUS_ITEM), 6);
    EXPECT_EQ(attr(x, ATTR_LAST_ENTERED_ITEM_ID), 2);
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{1, 7}));
    EXPECT_EQ(ints(x, ATTR_GROUP_ITEM_INDICES), std::vector<int32_t>{6});

    // Sensitive FALSE given to the one-item form leaves it unselectable.
    EXPECT_EQ(op(x, OP_INSERT_ITEM, {slot("i0"), slot("c"), ATTR_SENSITIVE, 0}), 0) << printed;
    // c stands at 1, right after i0, and i1 has moved to 2 and is still selectable. The one
    // insertion moves the selection {1, 7} to {2, 8}.
    EXPECT_EQ(list_item_selectable(x, 1), 0);
    EXPECT_EQ(list_item_selectable(x, 2), 1);
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{2, 8}));
}

TEST_F(ListOpsTest, InsertedCheckStatesKeepTheBalance)
{
    const db_handle x = items(2, "(x.ListType 2)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(change(x, ATTR_ITEM_STATES, 2, std::vector<int32_t>{1, 0}.data()), 0) << printed;
    // The balance is the number of checked items less the number of unchecked ones, with mixed
    // items left out: {1, 0} gives 0.
    const int32_t before = attr(x, ATTR_LIST_CHECK_STATE);
    const char* const added[] = {"a", "b", "c"};
    // One checked, one unchecked and one mixed item add 1, -1 and 0, so the balance must come out
    // as it was.
    const int32_t states[] = {1, 0, 2};
    EXPECT_EQ(op(x, OP_INSERT_ITEMS, {slot("i1"), 3, slot(added), ATTR_ITEM_STATES, 3, slot(states)}), 0)
        << printed;
    EXPECT_EQ(ints(x, ATTR_ITEM_STATES), (std::vector<int32_t>{1, 0, 1, 0, 2}));
    EXPECT_EQ(attr(x, ATTR_LIST_CHECK_STATE), before);
    // A checked item joins the balance by one.
    EXPECT_EQ(op(x, OP_INSERT_ITEM, {slot("i1"), slot("d"), ATTR_SET, 5}), 0) << printed;
    EXPECT_EQ(attr(x, ATTR_LIST_CHECK_STATE), before + 1);
    // d stands at 2, right after i1. The Set value 5 it was given is stored as 1, since any other
    // number would not be a state the array uses for checked.
    EXPECT_EQ(ints(x, ATTR_ITEM_STATES)[2], 1);
}

TEST_F(ListOpsTest, SelectableNamesOfNewItems)
{
    // The resources of a List of three items, the names called selectable when a and b are
    // inserted after i2, and the answer expected for each of the five items.
    struct Case {
        const char* resources;
        std::vector<const char*> selectable;
        std::vector<int32_t> want; // selectable items 0..4 after inserting a, b at the end
    };
    const Case cases[] = {
        // Every old item selectable, one new one named: only it joins.
        {"", {"a"}, {1, 1, 1, 1, 0}},
        // None selectable before; both named: both become selectable.
        {"(x.SelectableNames)", {"a", "b"}, {0, 0, 0, 1, 1}},
        // A List naming its selectable items adds the named ones.
        {"(x.SelectableNames \"i1\")", {"b"}, {0, 1, 0, 0, 1}},
        // Nothing named: the new items follow the List.
        {"", {}, {1, 1, 1, 1, 1}},
    };
    int32_t made = 0;
    for (const Case& c : cases) {
        const std::string device = "D" + std::to_string(made++);
        const db_handle x = items(3, c.resources, device.c_str());
        ASSERT_NE(x, DB_HANDLE_ERROR);
        // No selectable names can mean that every item is selectable, as in the first case, or
        // that none is. The attribute set here makes it none.
        if (std::string(c.resources) == "(x.SelectableNames)") {
            ASSERT_EQ(set(x, ATTR_LIST_SELECTABLE, 0), 0);
        }
        const char* const added[] = {"a", "b"};
        // The last case names nothing: it passes the count 0 with the data of an empty vector,
        // which may be null, and the operation must accept that.
        EXPECT_EQ(op(x, OP_INSERT_ITEMS,
                     {slot("i2"), 2, slot(added), ATTR_SELECTABLE_NAMES, static_cast<int32_t>(c.selectable.size()),
                      slot(c.selectable.data())}),
                  0)
            << printed;
        std::vector<int32_t> got;
        for (int32_t i = 0; i < 5; ++i)
            got.push_back(list_item_selectable(x, i));
        EXPECT_EQ(got, c.want) << c.resources;
    }
    // A selectable name given with an insertion has to belong to one of the new items. z does not,
    // so the insertion fails as a whole and a is not added.
    const db_handle x = items(3, "", "E");
    const char* const added[] = {"a"};
    const char* const stranger[] = {"z"};
    EXPECT_EQ(op(x, OP_INSERT_ITEMS, {slot("i2"), 1, slot(added), ATTR_SELECTABLE_NAMES, 1, slot(stranger)}), -1);
    EXPECT_TRUE(reported("Did not find item <z> in new items for List")) << printed;
    EXPECT_EQ(names(x), "i0 i1 i2");
}

// ---- Inserting groups ------------------------------------------------------------------------------

TEST_F(ListOpsTest, InsertedGroupsNeedFirstItemsInOrder)
{
    // Groups are kept in the order of their first items, here 2 and 5. A group put after g must
    // therefore start no earlier than g and no later than h, and the refused requests below each
    // break this or give no first item at all.
    const db_handle x = items(8, "(x.GroupNames \"g\" \"h\") (x.GroupItems \"i2\" \"i5\")");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    const char* const one[] = {"n"};
    EXPECT_EQ(op(x, OP_INSERT_GROUPS, {slot("g"), 1, slot(one)}), -1);
    EXPECT_TRUE(reported("List InsertGroups: No GroupItems specified for List:")) << printed;
    // Between g (item 2) and h (item 5) a group cannot start at item 1.
    const char* const early[] = {"i1"};
    EXPECT_EQ(op(x, OP_INSERT_GROUPS, {slot("g"), 1, slot(one), ATTR_GROUP_ITEMS, 1, slot(early)}), -1);
    EXPECT_TRUE(reported("List InsertGroups: No GroupItems specified")) << printed;
    // Nor can an empty group go before h.
    const char* const empty[] = {""};
    EXPECT_EQ(op(x, OP_INSERT_GROUPS, {slot("g"), 1, slot(one), ATTR_GROUP_ITEMS, 1, slot(empty)}), -1);
    EXPECT_EQ(texts(x, ATTR_GROUP_NAMES), (std::vector<std::string>{"g", "h"}));

    // i3 lies between the two starts, which become 2, 3, 5: g keeps i2 alone, n takes i3 and i4,
    // and h still begins at i5.
    const char* const fits[] = {"i3"};
    EXPECT_EQ(op(x, OP_INSERT_GROUPS, {slot("g"), 1, slot(one), ATTR_GROUP_ITEMS, 1, slot(fits)}), 0) << printed;
    EXPECT_EQ(texts(x, ATTR_GROUP_NAMES), (std::vector<std::string>{"g", "n", "h"}));
    EXPECT_EQ(ints(x, ATTR_GROUP_ITEM_INDICES), (std::vector<int32_t>{2, 3, 5}));
    // An empty group goes at the end, holding no items.
    EXPECT_EQ(op(x, OP_INSERT_GROUP, {slot("h"), slot("last"), ATTR_NAME, slot(""), ATTR_EXPANDED, 0}), 0)
        << printed;
    // The empty group starts at 8, one past the last item, so the starts still rise and no item
    // belongs to it.
    EXPECT_EQ(ints(x, ATTR_GROUP_ITEM_INDICES), (std::vector<int32_t>{2, 3, 5, 8}));
    // No group states were given when the List was made. Adding one collapsed group means the
    // others are written out as expanded, 1 each.
    EXPECT_EQ(ints(x, ATTR_GROUP_STATES), (std::vector<int32_t>{1, 1, 1, 0}));
    EXPECT_EQ(op(x, OP_INSERT_GROUP, {slot("h"), slot("g")}), -1);
    EXPECT_TRUE(reported("GroupNames already contains \"g\"")) << printed;
}

// ---- Deleting --------------------------------------------------------------------------------------

TEST_F(ListOpsTest, DeletingResolvesEverythingFirstAndRemovesRuns)
{
    const db_handle x = items(10);
    ASSERT_NE(x, DB_HANDLE_ERROR);
    // Index 1 exists and 99 does not. Every index is looked up before anything is removed, so item
    // 1 is still there after the refusal.
    const int32_t unknown[] = {1, 99};
    EXPECT_EQ(op(x, OP_DELETE_ITEMS_BY_INDEX, {2, slot(unknown)}), -1);
    EXPECT_TRUE(reported("does not contain item index 99")) << printed;
    EXPECT_EQ(item_count(x), 10);
    // The indices come unsorted and 3 comes twice. They are taken as the set 3, 4, 5, so four
    // entries remove three items and L6 follows i6 to index 3.
    const int32_t run[] = {5, 3, 4, 3};
    EXPECT_EQ(op(x, OP_DELETE_ITEMS_BY_INDEX, {4, slot(run)}), 0) << printed;
    EXPECT_EQ(names(x), "i0 i1 i2 i6 i7 i8 i9");
    EXPECT_EQ(label(x, 3), u"L6");
    // Seven items are left and i9 is one of them. The empty and the unknown name are both
    // reported, and i9 survives since the request fails as a whole.
    const char* const by_name[] = {"i9", "", "none"};
    EXPECT_EQ(op(x, OP_DELETE_ITEMS, {3, slot(by_name)}), -1);
    EXPECT_TRUE(reported("List: Item name is NULL for")) << printed;
    EXPECT_TRUE(reported("does not contain an item named none")) << printed;
    EXPECT_EQ(item_count(x), 7);
}

TEST_F(ListOpsTest, DeletedItemsTakeTheirReferencesAlong)
{
    struct Case {
        std::vector<int32_t> deleted;
        int32_t focus;   // _FocusItem 7 before
        int32_t entered; // _LastEnteredItemId 3 before
    };
    // Deleting 2 and 3 moves the focus from 7 down to 5 and clears the entered item 3 to -1.
    // Deleting the focus item itself sends the focus to item 0. Deleting 8 and 9, behind both,
    // changes neither.
    const Case cases[] = {
        {{2, 3}, 5, -1},
        {{7}, 0, 3},
        {{8, 9}, 7, 3},
    };
    int32_t made = 0;
    for (const Case& c : cases) {
        const std::string device = "D" + std::to_string(made++);
        const db_handle x = items(10, "", device.c_str());
        ASSERT_NE(x, DB_HANDLE_ERROR);
        ASSERT_EQ(set(x, ATTR_FOCUS_ITEM, 7), 0);
        ASSERT_EQ(set(x, ATTR_LAST_ENTERED_ITEM_ID, 3), 0);
        EXPECT_EQ(op(x, OP_DELETE_ITEMS_BY_INDEX, {static_cast<int32_t>(c.deleted.size()), slot(c.deleted.data())}),
                  0)
            << printed;
        EXPECT_EQ(attr(x, ATTR_FOCUS_ITEM), c.focus) << c.deleted.front();
        EXPECT_EQ(attr(x, ATTR_LAST_ENTERED_ITEM_ID), c.entered) << c.deleted.front();
    }
}

TEST_F(ListOpsTest, DeletingKeepsSelectionBalanceAndGroupsRight)
{
    // Under this policy the List does not stay without a selection: when the selected i2 goes, the
    // first item takes its place.
    const db_handle browse = items(4, "(x.SelectionPolicy 2)", "B");
    ASSERT_NE(browse, DB_HANDLE_ERROR);
    ASSERT_EQ(change(browse, ATTR_SELECTED_ITEMS, 1, std::vector<int32_t>{2}.data()), 0) << printed;
    EXPECT_EQ(op(browse, OP_DELETE_ITEM, {slot("i2")}), 0) << printed;
    EXPECT_EQ(texts(browse, ATTR_SELECTED_NAMES), std::vector<std::string>{"i0"});

    const db_handle checks = items(4, "(x.ListType 2)", "C");
    ASSERT_NE(checks, DB_HANDLE_ERROR);
    ASSERT_EQ(change(checks, ATTR_ITEM_STATES, 4, std::vector<int32_t>{1, 1, 0, 1}.data()), 0) << printed;
    // {1, 1, 0, 1} balances to 3 - 1 = 2. Removing the checked item 1 must take exactly its 1 away
    // and leave {1, 0, 1}.
    const int32_t before = attr(checks, ATTR_LIST_CHECK_STATE);
    EXPECT_EQ(op(checks, OP_DELETE_ITEM_BY_INDEX, {1}), 0) << printed;
    EXPECT_EQ(attr(checks, ATTR_LIST_CHECK_STATE), before - 1);
    EXPECT_EQ(ints(checks, ATTR_ITEM_STATES), (std::vector<int32_t>{1, 0, 1}));

    // Three items are left, so three of the four entries are passed. Item 1 has a pointer as its
    // user data, and deleting it still succeeds but is reported: the List does not own what the
    // pointer leads to.
    int32_t pointee = 0;
    void* const data[] = {nullptr, &pointee, nullptr, nullptr};
    ASSERT_EQ(change(checks, ATTR_ITEM_USER_DATA, 3, data), 0) << printed;
    EXPECT_EQ(op(checks, OP_DELETE_ITEM_BY_INDEX, {1}), 0);
    EXPECT_TRUE(reported("Deleting Non-NULL in 1th entry of _ItemUserData for List:")) << printed;
    EXPECT_EQ(item_count(checks), 2);

    // Deleting a group takes away its name and its start and leaves the items alone: all eight
    // remain, and h still starts at index 4. An unknown group is refused without a report from the
    // List.
    const db_handle grouped = items(8, "(x.GroupNames \"g\" \"h\") (x.GroupItems \"i0\" \"i4\")", "G");
    ASSERT_NE(grouped, DB_HANDLE_ERROR);
    EXPECT_EQ(op(grouped, OP_DELETE_GROUP, {slot("nope")}), -1);
    EXPECT_FALSE(list_reported()) << printed;
    EXPECT_EQ(op(grouped, OP_DELETE_GROUP, {slot("g")}), 0) << printed;
    EXPECT_EQ(texts(grouped, ATTR_GROUP_NAMES), std::vector<std::string>{"h"});
    EXPECT_EQ(ints(grouped, ATTR_GROUP_ITEM_INDICES), std::vector<int32_t>{4});
    EXPECT_EQ(item_count(grouped), 8);
}

// ---- Moving ----------------------------------------------------------------------------------------

TEST_F(ListOpsTest, MovedItemsLandTogetherAfterTheTarget)
{
    // The indices to move and the target are those of the List before the move; the target is the
    // item the moved ones land behind.
    struct Case {
        std::vector<int32_t> moved;
        int32_t target;
        const char* want;
    };
    // Moved items keep the order they are asked for in: {6, 2} behind 8 gives i8 i6 i2 i9. The
    // target keeps its meaning even when items in front of it leave, as {1} behind 4 gives i4 i1.
    // A target of -1 is the front, and 100 means the last item, so moving i9 there changes
    // nothing.
    const Case cases[] = {
        {{7}, 2, "i0 i1 i2 i7 i3 i4 i5 i6 i8 i9"},
        {{1}, 4, "i0 i2 i3 i4 i1 i5 i6 i7 i8 i9"},
        {{6, 2}, 8, "i0 i1 i3 i4 i5 i7 i8 i6 i2 i9"},
        {{5, 3}, -1, "i5 i3 i0 i1 i2 i4 i6 i7 i8 i9"},
        {{2, 8}, 5, "i0 i1 i3 i4 i5 i2 i8 i6 i7 i9"},
        {{9}, 100, "i0 i1 i2 i3 i4 i5 i6 i7 i8 i9"},
    };
    int32_t made = 0;
    for (const Case& c : cases) {
        const std::string device = "D" + std::to_string(made++);
        const db_handle x = items(10, "(x.SelectionPolicy 3)", device.c_str());
        ASSERT_NE(x, DB_HANDLE_ERROR);
        EXPECT_EQ(op(x, OP_MOVE_ITEMS_BY_INDEX,
                     {c.target, static_cast<int32_t>(c.moved.size()), slot(c.moved.data())}),
                  0)
            << printed;
        EXPECT_EQ(names(x), c.want);
        // Labels travel with their names.
        const std::vector<std::string> moved_names = texts(x, ATTR_NAMES);
        // The digit in a name gives the label that belongs with it, i7 with L7. Taking one
        // character is enough because ten items end at i9.
        for (int32_t i = 0; i < 10; ++i)
            EXPECT_EQ(label(x, i), u"L" + std::u16string(1, static_cast<char16_t>(moved_names[i][1]))) << c.want;
    }
}

TEST_F(ListOpsTest, MovedItemsTakeSelectionFocusAndGroupStartsAlong)
{
    // The selectable names stop at i8, so i9 cannot be selected. Moving another item must leave
    // that answer with i9.
    const db_handle x = items(10, "(x.SelectionPolicy 3) (x.SelectableNames" + numbered("i", 9) +
                                      ") (x.GroupNames \"g\") (x.GroupItems \"i3\")");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    uicmd::uicmd_command* command = uicmd::uicmd_define_command("moved");
    // One command, at index 7, beside nine null entries, so its place can be told after the move.
    void* commands[10] = {};
    commands[7] = command;
    ASSERT_EQ(change(x, ATTR_ITEM_ACTIVATE_COMMAND_ID, 10, commands), 0) << printed;
    ASSERT_EQ(set_ints(x, ATTR_SELECTED_ITEMS, {7}), 0);
    ASSERT_EQ(list_sync_selected_names(x), 0);
    ASSERT_EQ(set(x, ATTR_FOCUS_ITEM, 7), 0);
    // Item 7 lands behind item 2, at index 3. The selection and the focus follow it there, and the
    // group's first item i3 is pushed from 3 to 4 while keeping its name.
    const int32_t moved[] = {7};
    EXPECT_EQ(op(x, OP_MOVE_ITEMS_BY_INDEX, {2, 1, slot(moved)}), 0) << printed;
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), std::vector<int32_t>{3});
    EXPECT_EQ(texts(x, ATTR_SELECTED_NAMES), std::vector<std::string>{"i7"});
    EXPECT_EQ(attr(x, ATTR_FOCUS_ITEM), 3);
    EXPECT_EQ(list_item_selectable(x, 9), 0);
    EXPECT_EQ(texts(x, ATTR_GROUP_ITEMS), std::vector<std::string>{"i3"});
    EXPECT_EQ(ints(x, ATTR_GROUP_ITEM_INDICES), std::vector<int32_t>{4});
    // The item commands stay where they were registered.
    const void* raw = nullptr;
    ASSERT_EQ(array_of(x, ATTR_ITEM_ACTIVATE_COMMAND_ID, &raw), 10);
    EXPECT_EQ(static_cast<void* const*>(raw)[7], command);
}

TEST_F(ListOpsTest, AFaultyMoveRequestMovesNothing)
{
    const db_handle x = items(5);
    ASSERT_NE(x, DB_HANDLE_ERROR);
    // i1 could be moved, but the unknown and the null name beside it stop the request. Both are
    // reported, the null one by its place counted from 0.
    const char* const faulty[] = {"i1", "nope", nullptr};
    EXPECT_EQ(op(x, OP_MOVE_ITEMS, {slot("i3"), 3, slot(faulty)}), -1);
    EXPECT_TRUE(reported("List MoveItems: Names does not contain \"nope\", modifying List:")) << printed;
    EXPECT_TRUE(reported("List MoveItems: Names [2] is NULL, modifying List:")) << printed;
    // A repeated index is an error for a move, because an item cannot land in two places, whereas
    // a deletion takes it as one.
    const int32_t twice[] = {1, 3, 1};
    EXPECT_EQ(op(x, OP_MOVE_ITEMS_BY_INDEX, {0, 3, slot(twice)}), -1);
    EXPECT_TRUE(reported("List MoveItems: Duplicate item 1 found, modifying List:")) << printed;
    EXPECT_EQ(names(x), "i0 i1 i2 i3 i4");
}

// ---- Positions, menus and sizes -------------------------------------------------------------------

struct ListOpsGeometryTest : ListOpsTest {
    // Items i0..i5 in 10 pixel rows of a 120 x 100 List.
    db_handle laid_out(const std::string& resources, const char* device = "D")
    {
        const db_handle x = items(6, resources, device);
        // The sizes are written straight into the attributes, so the tests do not depend on fonts
        // or on a real layout. Six rows of 10 pixels take 60 of the 100 the List is high, so every
        // item lies in view.
        const struct {
            int32_t attribute;
            int32_t value;
        } geometry[] = {
            {ATTR_LIST_CELL_WIDTH, 100}, {ATTR_LIST_CELL_HEIGHT, 10}, {ATTR_LIST_CELL_ROWS, 10},
            {ATTR_LIST_CELL_COLUMNS, 1}, {ATTR_WIDTH, 120},           {ATTR_HEIGHT, 100},
            {ATTR_SCROLL_BAR_POSITION, 5}, {ATTR_LIST_V_SCROLL_SIZE, 100},
        };
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot be
        // used in a function that returns a handle. A List that could not be made comes back to
        // the test, which checks it.
        for (const auto& g : geometry)
            EXPECT_EQ(set(x, g.attribute, g.value), 0);
        return x;
    }
    // Gives a point well inside the item's rectangle, so that rounding or a border cannot shift it
    // onto a neighbour. If the item has no rectangle, the failure is noted and a point still comes
    // back.
    static ui_point centre_of(db_handle x, int32_t item)
    {
        ui_rect rect{};
        EXPECT_EQ(list_entry_rect(x, item, true, true, &rect), 0);
        return {rect.x + rect.width / 2, rect.y + rect.height / 2};
    }
};

// Menu tracking enters the item under the point; the choice then clicks
// it, selecting it as a click would.
TEST_F(ListOpsGeometryTest, AMenuChoiceAfterTrackingSelectsTheTrackedItem)
{
    const db_handle x = laid_out("(x.SelectionPolicy 2)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    const ui_point point = centre_of(x, 3);
    // Neither 0 nor 1, so the check for 1 further down shows that the tracking wrote the answer.
    int32_t selectable = -1;
    EXPECT_EQ(op(x, 2014, {1, slot(&selectable), point.x, point.y, 0}), 0) << printed;
    EXPECT_EQ(attr(x, ATTR_MENU_SELECTION), 3);
    EXPECT_EQ(attr(x, ATTR_LAST_ENTERED_ITEM_ID), 3);
    EXPECT_EQ(selectable, 1);
    // Tracking marks the item but does not select it: the selection is still the item 0 the List
    // began with, and changes once the choice has been made and the queue has run.
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), std::vector<int32_t>{0});
    EXPECT_EQ(op(x, 2015, {}), 0) << printed;
    // The Select the click queued runs here, not in a later test.
    for (int32_t guard = 0; guard < 100 && _ui_krn_process_queued_entry() == 1; ++guard) {
    }
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), std::vector<int32_t>{3});
    EXPECT_EQ(texts(x, ATTR_SELECTED_NAMES), std::vector<std::string>{"i3"});
    // The choice uses up the tracked item, so a later choice cannot act on it again.
    EXPECT_EQ(attr(x, ATTR_MENU_SELECTION), -1);

    // The same point with 0 as the first argument takes the pointer away again: the entered item
    // is cleared, and no place for the selectable answer is needed.
    EXPECT_EQ(op(x, 2014, {0, 0, point.x, point.y, 0}), 0);
    EXPECT_EQ(attr(x, ATTR_LAST_ENTERED_ITEM_ID), -1);
}

TEST_F(ListOpsGeometryTest, APositionOverTheHeaderNamesNoItem)
{
    const db_handle x = laid_out("(x.ListType 1) (x.TabStops 5 10)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(set(x, ATTR_LIST_HEADER_HEIGHT, 15), 0);
    // The items begin below the top decoration and the 15 pixel header. A point 5 below the
    // decoration is inside the header, and one 2 * 10 + 5 below this line is in the middle of the
    // third row, item 2.
    const int32_t top = attr(x, ATTR_TOP_DECOR) + 15;
    const int32_t left = attr(x, ATTR_LEFT_DECOR);
    // A value that is not null and never read through: over the header the operation must write
    // null itself, and a variable that began as null would hide it if it did not.
    char* name = reinterpret_cast<char*>(1);
    const ui_point header = {left + 5, attr(x, ATTR_TOP_DECOR) + 5};
    EXPECT_EQ(op(x, OP_GET_ITEM_FROM_POSITION, {slot(&header), slot(&name)}), 0) << printed;
    EXPECT_EQ(name, nullptr);
    const ui_point item = {left + 5, top + 2 * 10 + 5};
    EXPECT_EQ(op(x, OP_GET_ITEM_FROM_POSITION, {slot(&item), slot(&name)}), 0) << printed;
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name), "i2");
    // The name is handed over to the caller, who gives it back through the call that matches its
    // attribute.
    _ui_attr_free(ATTR_NAME, &name, 1);
}

// The text under a point: a header column's label (its help text left as
// it was), an item's label and help text or, lacking one, the List's
// DefaultHelpText, and nothing below the last item.
TEST_F(ListOpsGeometryTest, TheDisplayTextIsWhatLiesUnderThePoint)
{
    const db_handle x = laid_out("(x.ListType 1) (x.TabStops 5 10) (x.HelpText \"default\")");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(set(x, ATTR_LIST_HEADER_HEIGHT, 15), 0);
    ASSERT_EQ(op(x, OP_COLUMN_INDEX_MODIFY, {0, ATTR_LABEL, slot(u"Name")}), 0) << printed;
    ASSERT_EQ(op(x, OP_ITEM_INDEX_MODIFY, {2, ATTR_HELP_TEXT, slot(u"two")}), 0) << printed;
    const int32_t top = attr(x, ATTR_TOP_DECOR) + 15;
    const int32_t left = attr(x, ATTR_LEFT_DECOR);
    // Marks an answer the operation did not write. It is static and not allocated, so its address
    // can be compared, and it must never be passed to the freeing call.
    static char16_t untouched[] = u"untouched";
    struct Case {
        const char* what;
        ui_point point;
        const char16_t* label; // null: none
        const char16_t* help;  // null: none
    };
    // Each point lies in the middle of its row, so item 2 is at 25 and item 3 at 35 below the
    // header. The rows of i0 to i5 end at 60, which puts the last point, at 65, under the items.
    const Case cases[] = {
        {"header", {left + 5, attr(x, ATTR_TOP_DECOR) + 5}, u"Name", untouched},
        {"item with help", {left + 5, top + 2 * 10 + 5}, u"L2", u"two"},
        {"item without help", {left + 5, top + 3 * 10 + 5}, u"L3", u"default"},
        {"below the items", {left + 5, top + 6 * 10 + 5}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All -1, so the zeros expected when nothing lies under the point show that the operation
        // cleared the rectangle.
        ui_rect rect{-1, -1, -1, -1};
        char16_t* label = untouched;
        char16_t* help = untouched;
        EXPECT_EQ(op(x, OP_GET_DISPLAY_TEXT, {slot(&c.point), slot(&rect), slot(&label), slot(&help)}), 0) << printed;
        // Makes a null pointer comparable as text, so the answered and the expected value can go
        // through the same check and a failure prints something readable.
        const auto text = [](const char16_t* t) { return t != nullptr ? std::u16string(t) : u"(null)"; };
        EXPECT_EQ(text(label), text(c.label));
        EXPECT_EQ(text(help), text(c.help));
        if (c.label == nullptr) {
            EXPECT_EQ(rect.x, 0);
            EXPECT_EQ(rect.width, 0);
        }
        // Only what the operation put there is given back. For the header the help text is still
        // the static marker.
        if (label != untouched)
            _ui_attr_free(ATTR_LABEL, &label, 1);
        if (help != untouched)
            _ui_attr_free(ATTR_HELP_TEXT, &help, 1);
    }
}

// Sizes come back in the application's units: on a 150 percent display a
// label measured w pixels wide answers two thirds of w.
TEST_F(ListOpsGeometryTest, StringSizesAreAnsweredUnscaled)
{
    const db_handle x = laid_out("");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    const char16_t* text = u"a label long enough to measure well";
    ui_size measured{0, 0};
    ASSERT_EQ(list_measure_text(x, text, 0, nullptr, &measured), 0);
    // The checks below allow a difference of 3, which would mean little for a very small width.
    ASSERT_GT(measured.width, 9);
    // Scaling 256 gives the factor in force, which is kept to restore the table. 384 is 256 * 1.5,
    // the 150 percent of the test.
    const int32_t unit = _ui_scale(256);
    _ui_scale_fill_table(384);
    ui_size size{-1, -1};
    const int result = op(x, OP_GET_STRING_SIZE, {slot(text), slot(&size)});
    // The table is shared by the whole process, so it is put back straight after the operation,
    // before any check and before other tests measure something.
    _ui_scale_fill_table(unit);
    EXPECT_EQ(result, 0) << printed;
    // The two thirds are checked without dividing: a width of 90 must answer 60, and 60 * 3 equals
    // 90 * 2. An answer rounded by up to one unit is off by up to 3 here, hence the tolerance.
    EXPECT_NEAR(size.width * 3, measured.width * 2, 3);
    EXPECT_NEAR(size.height * 3, measured.height * 2, 3);
}

// ---- Item attributes ------------------------------------------------------------------------------

TEST_F(ListOpsTest, TheWholeListIndexSetsEveryItem)
{
    const db_handle x = items(4);
    ASSERT_NE(x, DB_HANDLE_ERROR);
    // Index -1 stands for every item. This works for a label, but a name is refused for the whole
    // List, since the names have to differ, and 4 is refused as one past the last item.
    EXPECT_EQ(op(x, OP_ITEM_INDEX_MODIFY, {-1, ATTR_LABEL, slot(u"same")}), 0) << printed;
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(label(x, i), u"same");
    EXPECT_EQ(op(x, OP_ITEM_INDEX_MODIFY, {-1, ATTR_NAME, slot("n")}), -1);
    EXPECT_FALSE(list_reported()) << printed;
    EXPECT_EQ(names(x), "i0 i1 i2 i3");
    EXPECT_EQ(op(x, OP_ITEM_INDEX_MODIFY, {4, ATTR_LABEL, slot(u"past")}), -1);

    // The first colour given to an item creates the array, with -1 for the items that have none.
    // Setting -1 for all of them empties the array again.
    EXPECT_EQ(op(x, OP_ITEM_INDEX_MODIFY, {3, ATTR_FOREGROUND, 5}), 0) << printed;
    EXPECT_EQ(ints(x, ATTR_ITEM_FOREGROUND_COLORS), (std::vector<int32_t>{-1, -1, -1, 5}));
    int32_t colour = 0;
    EXPECT_EQ(op(x, OP_ITEM_INDEX_INQUIRE, {3, ATTR_FOREGROUND, slot(&colour)}), 0);
    EXPECT_EQ(colour, 5);
    EXPECT_EQ(op(x, OP_ITEM_INDEX_MODIFY, {-1, ATTR_FOREGROUND, -1}), 0) << printed;
    EXPECT_TRUE(ints(x, ATTR_ITEM_FOREGROUND_COLORS).empty());

    // An unknown attribute stops the list; what came before it stays.
    EXPECT_EQ(op(x, OP_ITEM_MODIFY, {slot("i1"), ATTR_LABEL, slot(u"kept"), ATTR_VISIBLE_ROWS, 2}), -1);
    EXPECT_TRUE(reported("List ItemModify: Cannot modify VisibleRows")) << printed;
    EXPECT_EQ(label(x, 1), u"kept");
}

TEST_F(ListOpsTest, RenamingAnItemKeepsWhatNamesIt)
{
    const db_handle x = items(4, "(x.SelectionPolicy 3) (x.GroupNames \"g\") (x.GroupItems \"i2\")");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(set_ints(x, ATTR_SELECTED_ITEMS, {2}), 0);
    ASSERT_EQ(list_sync_selected_names(x), 0);
    // An item's own name is not a clash with itself, so this succeeds, while the name of another
    // item is refused with a report.
    EXPECT_EQ(op(x, OP_ITEM_MODIFY, {slot("i2"), ATTR_NAME, slot("i2")}), 0) << printed;
    EXPECT_EQ(op(x, OP_ITEM_MODIFY, {slot("i2"), ATTR_NAME, slot("i3")}), -1);
    EXPECT_TRUE(reported("already contains an item named i3")) << printed;
    EXPECT_EQ(op(x, OP_ITEM_MODIFY, {slot("i2"), ATTR_NAME, slot("two")}), 0) << printed;
    EXPECT_EQ(names(x), "i0 i1 two i3");
    // The group and the selection refer to the item by name, so the rename has to reach both
    // lists. Working out the group starts again from the names afterwards still finds index 2,
    // which it could not if the group kept the old name.
    EXPECT_EQ(texts(x, ATTR_GROUP_ITEMS), std::vector<std::string>{"two"});
    EXPECT_EQ(texts(x, ATTR_SELECTED_NAMES), std::vector<std::string>{"two"});
    EXPECT_EQ(list_sync_group_starts(x), 0);
    EXPECT_EQ(ints(x, ATTR_GROUP_ITEM_INDICES), std::vector<int32_t>{2});
}

TEST_F(ListOpsTest, AnUnselectableFocusItemHandsTheFocusOn)
{
    struct Case {
        int32_t focus;
        int32_t want;
    };
    // Every item selectable: the next item, the previous for the last.
    const Case cases[] = {{1, 2}, {4, 3}};
    int32_t made = 0;
    for (const Case& c : cases) {
        const std::string device = "D" + std::to_string(made++);
        const db_handle x = items(5, "", device.c_str());
        ASSERT_NE(x, DB_HANDLE_ERROR);
        // The focus is on the item that is then made insensitive. From 1 it goes on to 2; from 4,
        // the last, there is no next item and it goes back to 3.
        ASSERT_EQ(set(x, ATTR_FOCUS_ITEM, c.focus), 0);
        EXPECT_EQ(op(x, OP_ITEM_INDEX_MODIFY, {c.focus, ATTR_SENSITIVE, 0}), 0) << printed;
        EXPECT_EQ(attr(x, ATTR_FOCUS_ITEM), c.want) << c.focus;
        EXPECT_EQ(list_item_selectable(x, c.focus), 0);
    }
    // A named selectable set: the next named one.
    const db_handle x = items(5, "(x.SelectableNames \"i0\" \"i2\" \"i4\")", "N");
    // With i0, i2 and i4 selectable, the focus passes over i3 to i4, and i2 leaves the set of
    // names.
    ASSERT_EQ(set(x, ATTR_FOCUS_ITEM, 2), 0);
    EXPECT_EQ(op(x, OP_ITEM_INDEX_MODIFY, {2, ATTR_SENSITIVE, 0}), 0) << printed;
    EXPECT_EQ(attr(x, ATTR_FOCUS_ITEM), 4);
    EXPECT_EQ(texts(x, ATTR_SELECTABLE_NAMES), (std::vector<std::string>{"i0", "i4"}));
}

TEST_F(ListOpsTest, CheckAttributesOfAnItemKeepTheBalance)
{
    const db_handle x = items(3, "(x.ListType 2)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    // One checked, one unchecked and one mixed item, so the balance starts at 0.
    ASSERT_EQ(change(x, ATTR_ITEM_STATES, 3, std::vector<int32_t>{1, 0, 2}.data()), 0) << printed;
    const int32_t balance = attr(x, ATTR_LIST_CHECK_STATE);
    // A disabled box no longer counts in the balance, although its state is kept: disabling the
    // checked item 0 takes 1 away, and enabling it brings the 1 back.
    EXPECT_EQ(op(x, OP_ITEM_INDEX_MODIFY, {0, ATTR_CHECK_SENSITIVE, 0}), 0) << printed;
    EXPECT_EQ(attr(x, ATTR_LIST_CHECK_STATE), balance - 1);
    EXPECT_EQ(op(x, OP_ITEM_INDEX_MODIFY, {0, ATTR_CHECK_SENSITIVE, 1}), 0) << printed;
    EXPECT_EQ(attr(x, ATTR_LIST_CHECK_STATE), balance);

    // A mixed item's Set reads 2 and fails, silently.
    int32_t state = -1;
    EXPECT_EQ(op(x, OP_ITEM_INDEX_INQUIRE, {2, ATTR_SET, slot(&state)}), -1);
    EXPECT_EQ(state, 2);
    EXPECT_FALSE(list_reported()) << printed;
    // Going from unchecked to checked moves the balance by 2, since the item stops counting as -1
    // and starts counting as 1.
    EXPECT_EQ(op(x, OP_ITEM_INDEX_MODIFY, {1, ATTR_SET, 1}), 0) << printed;
    EXPECT_EQ(ints(x, ATTR_ITEM_STATES), (std::vector<int32_t>{1, 1, 2}));
    EXPECT_EQ(attr(x, ATTR_LIST_CHECK_STATE), balance + 2);
    // Clearing the mixed value for every item turns the mixed one into unchecked and leaves the
    // two checked ones as they are.
    EXPECT_EQ(op(x, OP_ITEM_INDEX_MODIFY, {-1, ATTR_MIXED_VALUE, 0}), 0) << printed;
    EXPECT_EQ(ints(x, ATTR_ITEM_STATES), (std::vector<int32_t>{1, 1, 0}));
}

// Items come and go around a selected item many times over; it stays
// selected and named.
TEST_F(ListOpsTest, ASelectionOutlivesInsertionsAndDeletionsAroundIt)
{
    const db_handle x = items(10, "(x.SelectionPolicy 3)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    const char* const selected[] = {"i3"};
    ASSERT_EQ(change(x, ATTR_SELECTED_NAMES, 1, selected), 0) << printed;
    // The index grows with the List, from 5 up to 24, which is always about its middle and always
    // behind i3 at index 3.
    for (int32_t i = 0; i < 40; ++i) {
        const std::string name = "n" + std::to_string(i);
        ASSERT_EQ(op(x, OP_INSERT_ITEM_BY_INDEX, {(10 + i) / 2, slot(name.c_str())}), 0) << printed;
    }
    // Takes the 40 extra items away in four runs of ten, starting at 20, 15, 10 and 5. Each run
    // fits the List as it then is, of 50, 40, 30 and 20 items, and none reaches down to i3.
    for (int32_t left = 40; left > 0; left -= 10) {
        std::vector<int32_t> run;
        for (int32_t k = 0; k < 10; ++k)
            run.push_back((10 + left - 10) / 2 + k);
        ASSERT_EQ(op(x, OP_DELETE_ITEMS_BY_INDEX, {10, slot(run.data())}), 0) << printed;
    }
    EXPECT_EQ(item_count(x), 10);
    EXPECT_EQ(texts(x, ATTR_SELECTED_NAMES), std::vector<std::string>{"i3"}) << names(x);
    // The index is looked up by name and not written as a number, so the check is that the
    // selected index and the selected name mean the same item.
    EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), std::vector<int32_t>{list_index_of_name(x, ATTR_NAMES, "i3")});
}

// ---- The group popup menu ---------------------------------------------------------------------------

namespace {

// Walks the menu's entries in the order the database keeps them, until the error handle marks the
// end. The order counts, as the tests compare the whole sequence.
std::vector<std::string> children_of(db_handle menu)
{
    std::vector<std::string> names;
    for (db_handle child = db_first_subkey(menu); child != DB_HANDLE_ERROR; child = db_next_subkey(menu, child))
        names.emplace_back(db_key_name(child));
    return names;
}

// Reads whether an entry shows. The entry must exist, as its handle is used unchecked; the group
// menu keeps both Expand and Collapse and switches between them with this flag.
int32_t shown_flag(db_handle menu, const char* name)
{
    return _ui_attr_retrieve_int(db_subkey_by_name(menu, name), comp::ATTR_VISIBLE);
}

} // namespace

// With the menu kinds the group menu is made of.
struct ListGroupMenuTest : ListOpsTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        // The base fills in the services first and the three kinds are set afterwards, so that
        // they replace whatever the base put there.
        ListOpsTest::install_kinds(containers, buttons);
        buttons.menu_get_methods = _ui_menu_get_methods;
        buttons.pushbtn_get_methods = _ui_pushbtn_get_methods;
        buttons.separator_get_methods = _ui_separator_get_methods;
    }
    // Items i0..i5 in groups g (i0..i2, expanded) and h (i3..i5, collapsed)
    // whose headings show.
    db_handle grouped(const std::string& more = "")
    {
        // The states are written after the List is made, so the two groups differ from the start:
        // g is open and h is closed, and each calls for a different entry in the menu.
        const db_handle x = items(6, "(x.GroupNames \"g\" \"h\") (x.GroupItems \"i0\" \"i3\") " + more);
        EXPECT_EQ(set_ints(x, ATTR_GROUP_STATES, {1, 0}), 0);
        EXPECT_EQ(set(x, ATTR_LIST_GROUP_HEIGHT, 12), 0);
        return x;
    }
};

TEST_F(ListGroupMenuTest, AGroupHeadingOffersTheStandardEntriesOnce)
{
    const db_handle x = grouped();
    ASSERT_NE(x, DB_HANDLE_ERROR);
    // The entries in the order they must appear. The same list is compared again after the second
    // opening, when entries added twice would show.
    const std::vector<std::string> standard = {".ListGroupExpand", ".ListGroupCollapse", ".ListGroupSep",
                                               ".ListGroupExpandAll", ".ListGroupCollapseAll"};
    testing::internal::CaptureStderr();
    const db_handle menu = list_group_popup_menu(x, 0);
    printed = testing::internal::GetCapturedStderr();
    ASSERT_NE(menu, DB_HANDLE_ERROR) << printed;
    EXPECT_FALSE(list_reported()) << printed;
    EXPECT_EQ(children_of(menu), standard);
    // g is expanded, so Expand is hidden and Collapse shows. For the collapsed h the two are the
    // other way round in the same menu.
    EXPECT_EQ(shown_flag(menu, ".ListGroupExpand"), 0);
    EXPECT_EQ(shown_flag(menu, ".ListGroupCollapse"), 1);
    EXPECT_EQ(attr(x, ATTR_LIST_GROUP_MENU_SHOWN), 1);
    // Closing the menu is what clears the attribute saying that it is shown; opening it for the
    // next group sets it again.
    EXPECT_EQ(_ui_krn_fire_action(menu, UI_ACTION_CLOSE), 0);
    EXPECT_EQ(attr(x, ATTR_LIST_GROUP_MENU_SHOWN), 0);

    // The same menu again, for a collapsed group.
    EXPECT_EQ(list_group_popup_menu(x, 1), menu);
    EXPECT_EQ(children_of(menu), standard);
    EXPECT_EQ(shown_flag(menu, ".ListGroupExpand"), 1);
    EXPECT_EQ(shown_flag(menu, ".ListGroupCollapse"), 0);
    EXPECT_EQ(attr(x, ATTR_LIST_GROUP_MENU_SHOWN), 1);
    EXPECT_EQ(_ui_krn_fire_action(menu, UI_ACTION_CLOSE), 0);
    EXPECT_EQ(attr(x, ATTR_LIST_GROUP_MENU_SHOWN), 0);

    // Expand all groups from its entry.
    EXPECT_EQ(_ui_krn_fire_action_flag(db_subkey_by_name(menu, ".ListGroupExpandAll"), UI_ACTION_ACTIVATE, 1), 0);
    // The action on the entry reaches the List the menu belongs to and opens h as well.
    EXPECT_EQ(ints(x, ATTR_GROUP_STATES), (std::vector<int32_t>{1, 1}));

    // An insensitive group offers nothing unless PopupWhenInsen says so.
    ASSERT_EQ(set_ints(x, ATTR_GROUP_SENSITIVITIES, {0, 1}), 0);
    EXPECT_EQ(list_group_popup_menu(x, 0), DB_HANDLE_ERROR);
    ASSERT_EQ(set(x, 388, 1), 0);
    EXPECT_EQ(list_group_popup_menu(x, 0), menu);
}

// A group with a MenuPane of its own shows the standard entries in front
// of the application's for as long as the menu is open.
TEST_F(ListGroupMenuTest, AGroupsOwnMenuHoldsTheStandardEntriesWhileOpen)
{
    const db_handle x = grouped();
    ASSERT_NE(x, DB_HANDLE_ERROR);
    // The group's own menu is made on the device, beside the List and not under it.
    const db_handle device = _ui_krn_get_device(x);
    const db_handle own = _ui_krn_create_component(device, "m", KRN_CLASS_MENU_PANE);
    ASSERT_NE(own, DB_HANDLE_ERROR);
    ASSERT_NE(_ui_krn_create_component(own, "mine", KRN_CLASS_PUSH_BUTTON), DB_HANDLE_ERROR);
    // One menu handle for each group, stored as integers. The error handle says that h has no menu
    // of its own.
    ASSERT_EQ(set_ints(x, ATTR_GROUP_POPUP_MENUS, {static_cast<int32_t>(own), static_cast<int32_t>(DB_HANDLE_ERROR)}),
              0);
    // Opening the menu depends on the dialog taking input, which not every environment grants; the
    // test is then skipped and does not count as failed.
    if (_ui_dialog_accepts_input(x) != 1)
        GTEST_SKIP() << "the dialog takes no input here";
    const db_handle menu = list_group_popup_menu(x, 0);
    ASSERT_EQ(menu, own);
    // A separator of its own, .ListGroupSep0, divides the entries put in front from the
    // application's. Closing has to take away all six and leave "mine".
    EXPECT_EQ(children_of(own),
              (std::vector<std::string>{".ListGroupExpand", ".ListGroupCollapse", ".ListGroupSep", ".ListGroupExpandAll",
                                        ".ListGroupCollapseAll", ".ListGroupSep0", "mine"}));
    EXPECT_EQ(_ui_krn_fire_action_flag(own, UI_ACTION_CLOSE, 1), 0);
    EXPECT_EQ(children_of(own), std::vector<std::string>{"mine"});
    EXPECT_EQ(attr(x, ATTR_LIST_GROUP_MENU_SHOWN), 0);
    // The other group still gets the List's own menu.
    const db_handle list_menu = list_group_popup_menu(x, 1);
    ASSERT_NE(list_menu, DB_HANDLE_ERROR);
    EXPECT_NE(list_menu, own);
}

// ---- Group attributes -----------------------------------------------------------------------------

TEST_F(ListGroupMenuTest, GroupAttributesForOneGroupOrEvery)
{
    const db_handle x = grouped("(x.GroupLabels \"G\" \"H\")");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    // With the states array removed, every group counts as expanded. The steps below rely on
    // starting from there.
    ASSERT_EQ(change(x, ATTR_GROUP_STATES, 0, nullptr), 0) << printed;
    EXPECT_EQ(op(x, OP_GROUP_INDEX_MODIFY, {-1, ATTR_LABEL, slot(u"all")}), 0) << printed;
    const char16_t* const* labels = nullptr;
    ASSERT_EQ(texts_of(x, ATTR_GROUP_LABELS, &labels), 2);
    EXPECT_EQ(std::u16string(labels[0]), u"all");
    EXPECT_EQ(std::u16string(labels[1]), u"all");
    // The label given to all groups must not reach the items, although the attribute is the same
    // one for both.
    EXPECT_EQ(label(x, 0), u"L0");

    EXPECT_EQ(op(x, OP_GROUP_MODIFY, {slot("h"), ATTR_EXPANDED, 0}), 0) << printed;
    // Closing h creates the array with g written out as 1. Expanding every group then empties it
    // again, and an inquiry without the array still answers 1.
    EXPECT_EQ(ints(x, ATTR_GROUP_STATES), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(op(x, OP_GROUP_INDEX_MODIFY, {-1, ATTR_EXPANDED, 1}), 0) << printed;
    EXPECT_TRUE(ints(x, ATTR_GROUP_STATES).empty());
    int32_t expanded = 0;
    EXPECT_EQ(op(x, OP_GROUP_INDEX_INQUIRE, {1, ATTR_EXPANDED, slot(&expanded)}), 0) << printed;
    EXPECT_EQ(expanded, 1);

    EXPECT_EQ(op(x, OP_GROUP_MODIFY, {slot("g"), ATTR_NAME, slot("h")}), -1);
    EXPECT_TRUE(reported("already contains a group named h")) << printed;
    EXPECT_EQ(texts(x, ATTR_GROUP_NAMES), (std::vector<std::string>{"g", "h"}));
    EXPECT_EQ(op(x, OP_GROUP_MODIFY, {slot("nope"), ATTR_LABEL, slot(u"x")}), -1);
    EXPECT_TRUE(reported("does not contain a group named nope")) << printed;

    // The menu is given by name and must be a MenuPane that exists at that moment; a name not
    // found is refused with a report that mentions it.
    EXPECT_EQ(op(x, OP_GROUP_MODIFY, {slot("g"), ATTR_POPUP_MENU, slot("missing")}), -1);
    EXPECT_TRUE(reported("List GroupModify: Dialog")) << printed;
    EXPECT_TRUE(reported("has no MenuPane named missing")) << printed;
    const db_handle own = _ui_krn_create_component(_ui_krn_get_device(x), "m", KRN_CLASS_MENU_PANE);
    ASSERT_NE(own, DB_HANDLE_ERROR);
    EXPECT_EQ(op(x, OP_GROUP_MODIFY, {slot("g"), ATTR_POPUP_MENU, slot("m")}), 0) << printed;
    // The inquiry answers with a name, although a handle is what the groups keep, and the caller
    // frees it. The second inquiry uses the same variable again after that.
    char* menu = nullptr;
    EXPECT_EQ(op(x, OP_GROUP_INQUIRE, {slot("g"), ATTR_POPUP_MENU, slot(&menu)}), 0) << printed;
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(std::string(menu), "m");
    _ui_attr_free(ATTR_NAME, &menu, 1);
    // A MenuPane destroyed since reads as none.
    ASSERT_EQ(_ui_krn_delete_component_by_handle(_ui_krn_get_device(x), own), 0);
    EXPECT_EQ(op(x, OP_GROUP_INQUIRE, {slot("g"), ATTR_POPUP_MENU, slot(&menu)}), 0) << printed;
    ASSERT_NE(menu, nullptr);
    // No menu reads as an empty name and not as null, and this too has to be freed.
    EXPECT_EQ(std::string(menu), "");
    _ui_attr_free(ATTR_NAME, &menu, 1);

    // A style that cannot be loaded leaves a List without group styles alone.
    EXPECT_EQ(op(x, OP_GROUP_MODIFY, {slot("g"), ATTR_STYLE, slot("NoSuchStyleAnywhere")}), 0) << printed;
    // The request counts as done even though the style was not found, and no array of group styles
    // is made for it.
    EXPECT_EQ(_ui_attr_count(x, ATTR_GROUP_STYLE_NAMES), 0);
}

// ---- Cells, columns and cell children --------------------------------------------------------------

TEST_F(ListOpsTest, CellLabelsAreTheTabFieldsOfTheItemLabel)
{
    struct Case {
        const char16_t* label;
        int32_t column;
        const char16_t* read;     // the field read
        const char16_t* modified; // the label after the field is set to "N"
    };
    // Column n is the text after the nth tab. Setting column 3 of a label with two fields has to
    // add the missing tabs, two more before the N, and reading it before that gives an empty text.
    // A label ending in a tab already has its last, empty field, so no tab is added there.
    const Case cases[] = {
        {u"a\tb", 3, u"", u"a\tb\t\tN"},
        {u"a\tb", 1, u"b", u"a\tN"},
        {u"", 0, u"", u"N"},
        {u"a\tb\t", 2, u"", u"a\tb\tN"},
    };
    const db_handle x = items(1, "(x.ListType 1) (x.TabStops 4 8 12 16)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    for (const Case& c : cases) {
        // The label is written afresh each time, because the case before ended by changing it.
        ASSERT_EQ(set_labels(x, {c.label}), 0);
        char16_t* read = nullptr;
        EXPECT_EQ(op(x, OP_CELL_INDEX_INQUIRE, {0, c.column, ATTR_LABEL, slot(&read)}), 0) << printed;
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(std::u16string(read), c.read) << c.column;
        _ui_attr_free(ATTR_LABEL, &read, 1);
        EXPECT_EQ(op(x, OP_CELL_INDEX_MODIFY, {0, c.column, ATTR_LABEL, slot(u"N")}), 0) << printed;
        EXPECT_EQ(label(x, 0), c.modified);
    }
    EXPECT_EQ(op(x, OP_CELL_INDEX_MODIFY, {0, 0, ATTR_LABEL_MSG_ID, 0}), -1);
    EXPECT_TRUE(reported("Cannot find message id 00000000 found modifying component:")) << printed;
    // The List has far fewer than ten columns, so column 9 is refused. The null place for the
    // answer does no harm, as the request fails on the column.
    EXPECT_EQ(op(x, OP_CELL_INDEX_INQUIRE, {0, 9, ATTR_LABEL, 0}), -1);
}

TEST_F(ListOpsTest, ColumnWidthsAreChecked)
{
    const db_handle x = items(2, "(x.ListType 1) (x.TabStops 4 8)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    // Widths from 0 to 512 are taken, and 513 and -1 lie just outside on either side. -32768 is
    // accepted all the same, as a special value and not as a width.
    EXPECT_EQ(op(x, OP_COLUMN_INDEX_MODIFY, {0, ATTR_WIDTH, 513}), -1);
    EXPECT_TRUE(reported("List ColumnModify: _Width must be <= 512, modifying List:")) << printed;
    EXPECT_EQ(op(x, OP_COLUMN_INDEX_MODIFY, {0, ATTR_WIDTH, -1}), -1);
    EXPECT_TRUE(reported("List ColumnModify: _Width must be >= 0, modifying List:")) << printed;
    EXPECT_EQ(op(x, OP_COLUMN_INDEX_MODIFY, {0, ATTR_WIDTH, -32768}), 0) << printed;
    EXPECT_EQ(op(x, OP_COLUMN_INDEX_MODIFY, {1, ATTR_WIDTH, 6}), 0) << printed;
    int32_t width = 0;
    EXPECT_EQ(op(x, OP_COLUMN_INDEX_INQUIRE, {1, ATTR_WIDTH, slot(&width)}), 0) << printed;
    EXPECT_EQ(width, 6);
    EXPECT_EQ(op(x, OP_COLUMN_INDEX_MODIFY, {0, ATTR_LABEL, slot(u"Name")}), 0) << printed;
    // The header text answered is the caller's to free, as an item's label is.
    char16_t* header = nullptr;
    EXPECT_EQ(op(x, OP_COLUMN_INDEX_INQUIRE, {0, ATTR_LABEL, slot(&header)}), 0) << printed;
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(std::u16string(header), u"Name");
    _ui_attr_free(ATTR_LABEL, &header, 1);
}

// A child placed in a cell takes the cell from any child there before and
// leaves the cell it held; a List not drawn yet keeps it out of view.
TEST_F(ListGroupMenuTest, ACellHoldsOneChild)
{
    const db_handle x = items(3, "(x.ListType 1) (x.TabStops 4 8)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    const db_handle first = _ui_krn_create_component(x, "c1", KRN_CLASS_PUSH_BUTTON);
    const db_handle second = _ui_krn_create_component(x, "c2", KRN_CLASS_PUSH_BUTTON);
    ASSERT_NE(first, DB_HANDLE_ERROR);
    ASSERT_NE(second, DB_HANDLE_ERROR);
    // The child is given by name and looked up among the List's own children, so a name such as
    // "stranger" is refused further down.
    EXPECT_EQ(op(x, OP_CELL_INDEX_MODIFY, {1, 1, ATTR_COMPONENT, slot("c1")}), 0) << printed;
    EXPECT_EQ(list_cell_child(x, 1, 1), first);
    EXPECT_EQ(attr(first, ATTR_X), -32768);
    EXPECT_EQ(attr(first, ATTR_Y), -32768);
    EXPECT_EQ(op(x, OP_CELL_INDEX_MODIFY, {1, 1, ATTR_COMPONENT, slot("c2")}), 0) << printed;
    EXPECT_EQ(list_cell_child(x, 1, 1), second);
    // Giving the cell to c2 has left c1 without one, which reads as item -1. The null says that
    // the column is not wanted.
    EXPECT_EQ(list_child_cell(x, first, nullptr), -1);
    EXPECT_EQ(op(x, OP_CELL_INDEX_MODIFY, {2, 0, ATTR_COMPONENT, slot("c2")}), 0) << printed;
    // Moving c2 to item 2 has emptied the cell it came from; the child is not in two places.
    EXPECT_EQ(list_cell_child(x, 1, 1), DB_HANDLE_ERROR);
    int32_t column = -9;
    EXPECT_EQ(list_child_cell(x, second, &column), 2);
    // The item comes back as the result and the column through the pointer, which began at -9 so
    // that 0 is sure to have been written.
    EXPECT_EQ(column, 0);
    char* name = nullptr;
    EXPECT_EQ(op(x, OP_CELL_INDEX_INQUIRE, {2, 0, ATTR_COMPONENT, slot(&name)}), 0) << printed;
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name), "c2");
    _ui_attr_free(ATTR_NAME, &name, 1);
    EXPECT_EQ(op(x, OP_CELL_INDEX_MODIFY, {0, 0, ATTR_COMPONENT, slot("stranger")}), -1);
    EXPECT_TRUE(reported("List CellModify:")) << printed;
    EXPECT_TRUE(reported("has no child named stranger")) << printed;
    // A whole row through the item's Component.
    EXPECT_EQ(op(x, OP_ITEM_INDEX_MODIFY, {0, ATTR_COMPONENT, slot("c1")}), 0) << printed;
    // Column -1 stands for the whole row, which is how a child given to the item and not to a cell
    // is found.
    EXPECT_EQ(list_cell_child(x, 0, -1), first);
    EXPECT_EQ(op(x, OP_ITEM_INDEX_INQUIRE, {0, ATTR_COMPONENT, slot(&name)}), 0) << printed;
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name), "c1");
    _ui_attr_free(ATTR_NAME, &name, 1);
}

// ---- Check boxes -------------------------------------------------------------------------------------

namespace {

// The action is a plain function and can carry no state of its own, so what it hears goes into
// this shared text. A test has to clear it before each case.
std::string& selects_heard()
{
    static std::string text;
    return text;
}

// Notes the value Closing has at the moment the action runs: "S1 " is one Select heard with
// Closing at 1. The test passes the List's handle when it adds the action, and it arrives here as
// the first argument.
int hear_select(intptr_t list, intptr_t)
{
    selects_heard() += "S" + std::to_string(_ui_attr_retrieve_int(static_cast<db_handle>(list), ATTR_CLOSING)) + " ";
    return 0;
}

} // namespace

TEST_F(ListOpsTest, AllBoxesToggleTogetherExceptADisabledOne)
{
    const db_handle x = items(3, "(x.ListType 2)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(change(x, ATTR_ITEM_STATES, 3, std::vector<int32_t>{0, 0, 0}.data()), 0) << printed;
    ASSERT_EQ(op(x, OP_ITEM_INDEX_MODIFY, {2, ATTR_CHECK_SENSITIVE, 0}), 0) << printed;
    // The -1 in place of an item means every box. The two enabled ones turn to 1, and the disabled
    // one keeps its 0 and is left out of the balance.
    EXPECT_EQ(list_set_check_state(x, -1, -1, false, false, false), 1);
    EXPECT_EQ(ints(x, ATTR_ITEM_STATES), (std::vector<int32_t>{1, 1, 0}));
    // Every enabled box agrees: the whole list reads checked.
    EXPECT_EQ(attr(x, ATTR_LIST_CHECK_STATE), list_check_count(x));
    // Toggling item 0 back leaves one enabled box checked and one not. The balance is then neither
    // the count nor its negative, so the list reads neither as all checked nor as all unchecked.
    EXPECT_EQ(list_set_check_state(x, 0, -1, false, false, false), 1);
    EXPECT_NE(attr(x, ATTR_LIST_CHECK_STATE), list_check_count(x));
    EXPECT_NE(attr(x, ATTR_LIST_CHECK_STATE), -list_check_count(x));
}

TEST_F(ListOpsTest, AClickOnACheckBoxSelectsOnlyWhereThePolicySays)
{
    // For each selection policy, the items that are selected after the click and the Select
    // actions heard. The box itself is toggled under both.
    struct Case {
        int32_t policy;
        std::vector<int32_t> selected;
        const char* heard;
    };
    const Case cases[] = {
        {UI_MULTIPLE_SELECT, {}, ""},
        {UI_EXTENDED_SELECT, {1}, "S1 "},
    };
    int32_t made = 0;
    for (const Case& c : cases) {
        const std::string device = "D" + std::to_string(made++);
        const db_handle x = items(3, "(x.ListType 2) (x.SelectionPolicy " + std::to_string(c.policy) + ")",
                                  device.c_str());
        ASSERT_NE(x, DB_HANDLE_ERROR);
        ASSERT_EQ(change(x, ATTR_ITEM_STATES, 3, std::vector<int32_t>{0, 0, 0}.data()), 0) << printed;
        // Cleared before the click, so that the 1 noted by the action must have been set on the
        // way to it.
        ASSERT_EQ(_ui_attr_modify_int(x, ATTR_CLOSING, 0), 0);
        ASSERT_EQ(_ui_krn_class_add_action(x, UI_ACTION_SELECT, hear_select, static_cast<intptr_t>(x), 0), 0);
        selects_heard().clear();
        EXPECT_EQ(list_check_box_click(x, 1, 0, false), 0);
        // The Select is queued by the click and not run by it. The loop runs the queue until it is
        // empty, with a limit of 100 so that entries queuing further ones cannot hang the test.
        for (int32_t guard = 0; guard < 100 && _ui_krn_process_queued_entry() == 1; ++guard) {
        }
        EXPECT_EQ(ints(x, ATTR_ITEM_STATES), (std::vector<int32_t>{0, 1, 0})) << c.policy;
        EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), c.selected) << c.policy;
        EXPECT_EQ(selects_heard(), c.heard) << c.policy;
    }
}

// ---- Replayed selections ------------------------------------------------------------------------------

namespace {

// The pointer moves the replay asks the List for, as the items under them.
std::vector<int32_t>& pointed_at()
{
    static std::vector<int32_t> items;
    return items;
}

// Keeps the superclass operation that the recorder stands in for. It is returned by reference, so
// that SetUp can store into it and the recorder can call through it.
KrnOperationFn*& replaced_superclass()
{
    static KrnOperationFn* slot = nullptr;
    return slot;
}

// Takes the place of the superclass operation. A pointer move is noted and answered here, so no
// real pointer moves; any other operation goes on to the function replaced. A move counts for the
// item whose middle has the same y as the second argument, and the x is not compared.
int record_pointer_moves(db_handle list, int32_t operation, void* arguments)
{
    if (operation == OP_MOVE_CURSOR) {
        const auto* a = static_cast<const ui_attr_slot*>(arguments);
        for (int32_t item = 0; item < item_count(list); ++item) {
            ui_rect rect{};
            if (list_entry_rect(list, item, true, true, &rect) == 0 && int_arg(a[1]) == rect.y + rect.height / 2)
                pointed_at().push_back(item);
        }
        return 0;
    }
    return replaced_superclass()(list, operation, arguments);
}

} // namespace

// Lets a replayed action run in full while its pointer moves are only written down, so a test can
// tell which items were clicked and in which order.
struct ListReplayTest : ListOpsGeometryTest {
    void SetUp() override
    {
        ListOpsGeometryTest::SetUp();
        pointed_at().clear();
        // The present function is kept before the recorder replaces it. In the other order the
        // recorder would keep itself and call itself without end.
        replaced_superclass() = list_superclass_operation();
        list_superclass_operation() = record_pointer_moves;
    }
    void TearDown() override
    {
        // The function pointer is shared by all Lists, so it goes back before the base fixture is
        // taken down.
        list_superclass_operation() = replaced_superclass();
        ListOpsGeometryTest::TearDown();
    }
    // Replays an action on the named items and then runs what it queued, so the selection is
    // settled when the test looks at it. The result is that of the operation alone.
    int replay(db_handle x, int32_t action, std::vector<const char*> names)
    {
        const int result =
            op(x, OP_REPLAY_ACTION, {action, static_cast<int32_t>(names.size()), slot(names.data())});
        for (int32_t guard = 0; guard < 100 && _ui_krn_process_queued_entry() == 1; ++guard) {
        }
        return result;
    }
};

TEST_F(ListReplayTest, AReplayedSelectionShowsOnlyTheClicksItNeeds)
{
    struct Case {
        int32_t policy;
        std::vector<int32_t> before;
        int32_t action;
        std::vector<const char*> recorded;
        std::vector<int32_t> pointed;
        std::vector<int32_t> after;
    };
    // The replay clicks where the present selection differs from the recorded one. From {1, 2} to
    // i2 and i5 it clicks 1 to drop it and 5 to add it. An item already selected needs no click
    // for a Select but still gets one for an Activate, and an empty recording clicks the selected
    // item to clear it.
    const Case cases[] = {
        {UI_EXTENDED_SELECT, {1, 2}, UI_ACTION_SELECT, {"i2", "i5"}, {1, 5}, {2, 5}},
        {UI_BROWSE_SELECT, {3}, UI_ACTION_SELECT, {"i3"}, {}, {3}},
        {UI_BROWSE_SELECT, {3}, UI_ACTION_ACTIVATE, {"i3"}, {3}, {3}},
        {UI_BROWSE_SELECT, {3}, UI_ACTION_SELECT, {"i4"}, {4}, {4}},
        {UI_SINGLE_SELECT, {2}, UI_ACTION_SELECT, {}, {2}, {}},
    };
    int32_t made = 0;
    for (const Case& c : cases) {
        const std::string device = "D" + std::to_string(made++);
        const db_handle x = laid_out("(x.SelectionPolicy " + std::to_string(c.policy) + ")", device.c_str());
        ASSERT_NE(x, DB_HANDLE_ERROR);
        ASSERT_EQ(set_ints(x, ATTR_SELECTED_ITEMS, c.before), 0);
        ASSERT_EQ(list_sync_selected_names(x), 0);
        // Forgets any move noted while the List was being set up, so what is compared comes from
        // the replay.
        pointed_at().clear();
        EXPECT_EQ(replay(x, c.action, c.recorded), 0) << printed;
        EXPECT_EQ(pointed_at(), c.pointed) << c.policy << " " << c.action;
        EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), c.after) << c.policy << " " << c.action;
    }
}

// A child made through the List waits unplaced; deleting it lets its cell go.
TEST_F(ListGroupMenuTest, ChildrenAddedAndDeletedThroughTheList)
{
    const db_handle x = items(3, "(x.ListType 1) (x.TabStops 4 8)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    EXPECT_EQ(op(x, OP_ADD_COMPONENT, {slot("c"), KRN_CLASS_PUSH_BUTTON, 0}), 0) << printed;
    const db_handle child = component("c");
    ASSERT_NE(child, DB_HANDLE_ERROR);
    // -32768 keeps the child out of view, and the width -1 says that none has been given yet.
    EXPECT_EQ(attr(child, ATTR_X), -32768);
    EXPECT_EQ(attr(child, ATTR_WIDTH), -1);
    EXPECT_EQ(op(x, OP_ADD_COMPONENT, {slot("c"), KRN_CLASS_PUSH_BUTTON, 0}), -1);
    EXPECT_TRUE(reported("List AddComponent: A component called 'c' already exists")) << printed;
    EXPECT_EQ(op(x, OP_ADD_COMPONENT, {slot(""), KRN_CLASS_PUSH_BUTTON, 0}), -1);
    EXPECT_TRUE(reported("List AddComponent: New component name is NULL")) << printed;

    // The cell form makes the child and places it in one step.
    EXPECT_EQ(op(x, OP_CELL_INDEX_ADD_COMPONENT, {1, 1, slot("d"), KRN_CLASS_PUSH_BUTTON, 0}), 0) << printed;
    const db_handle placed = component("d");
    ASSERT_NE(placed, DB_HANDLE_ERROR);
    EXPECT_EQ(list_cell_child(x, 1, 1), placed);
    EXPECT_EQ(op(x, OP_CELL_INDEX_DELETE_COMPONENT, {1, 1}), 0) << printed;
    EXPECT_EQ(component("d"), DB_HANDLE_ERROR);
    // c is still a child of the List at this point but has no cell, so this array lists placed
    // children and not all of them.
    EXPECT_TRUE(ints(x, ATTR_LIST_CHILDREN).empty());
    // The cell is empty now, and deleting from an empty cell is refused.
    EXPECT_EQ(op(x, OP_CELL_INDEX_DELETE_COMPONENT, {1, 1}), -1);

    // c gets a cell first, so that deleting it by name has one to release.
    EXPECT_EQ(op(x, OP_CELL_INDEX_MODIFY, {2, 0, ATTR_COMPONENT, slot("c")}), 0) << printed;
    EXPECT_EQ(op(x, OP_DELETE_COMPONENT, {slot("c")}), 0) << printed;
    EXPECT_EQ(list_cell_child(x, 2, 0), DB_HANDLE_ERROR);
    EXPECT_EQ(op(x, OP_DELETE_COMPONENT, {slot("c")}), -1);
    EXPECT_TRUE(reported("List DeleteComponent: Could not find component named <c>")) << printed;
}

// A copy made through the List waits unplaced like a new child, or goes
// straight into the cell the cell form names; each faulty request is
// refused with its own report and makes nothing.
TEST_F(ListGroupMenuTest, ChildrenCopiedThroughTheList)
{
    const db_handle x = items(3, "(x.ListType 1) (x.TabStops 4 8)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_NE(_ui_krn_create_component(x, "src", KRN_CLASS_PUSH_BUTTON), DB_HANDLE_ERROR);
    // A request that must fail, with the report it must give. An empty report leaves the text
    // unchecked and looks at the result alone.
    struct refusal {
        const char* what;
        int32_t operation;
        std::vector<ui_attr_slot> arguments;
        const char* report;
    };
    // The source is named by device and component; the List and src are on device D, the default
    // of items(). Each request has one fault. The last two name cells that do not exist: item 3
    // where the last is 2, and column 9.
    const refusal refusals[] = {
        {"no device", OP_COPY_COMPONENT, {slot(""), slot("src"), slot("n")},
         "List CopyComponent: Source device name is NULL"},
        {"no source", OP_COPY_COMPONENT, {slot("D"), 0, slot("n")}, "List CopyComponent: Source component name is NULL"},
        {"missing source", OP_COPY_COMPONENT, {slot("D"), slot("zz"), slot("n")},
         "List CopyComponent: Could not find component named <zz> in device <D>"},
        {"no new name", OP_COPY_COMPONENT, {slot("D"), slot("src"), slot("")},
         "List CopyComponent: New component name is NULL"},
        {"taken name", OP_COPY_COMPONENT, {slot("D"), slot("src"), slot("src")},
         "List CopyComponent: A component called \"src\" already exists"},
        {"cell beyond the items", OP_CELL_INDEX_COPY_COMPONENT, {3, 0, slot("D"), slot("src"), slot("n")}, ""},
        {"cell beyond the columns", OP_CELL_INDEX_COPY_COMPONENT, {0, 9, slot("D"), slot("src"), slot("n")}, ""},
    };
    for (const refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(op(x, r.operation, r.arguments), -1);
        if (r.report[0] != 0) {
            EXPECT_TRUE(reported(r.report)) << printed;
        }
        // Each faulty request that gives a usable new name gives "n", so a component of that name
        // would be a leftover of a refused copy.
        EXPECT_EQ(component("n"), DB_HANDLE_ERROR);
    }

    EXPECT_EQ(op(x, OP_COPY_COMPONENT, {slot("D"), slot("src"), slot("c")}), 0) << printed;
    const db_handle copy = component("c");
    ASSERT_NE(copy, DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_krn_get_parent(copy), x);
    EXPECT_EQ(attr(copy, ATTR_X), -32768);
    EXPECT_EQ(attr(copy, ATTR_Y), -32768);
    EXPECT_EQ(attr(copy, ATTR_WIDTH), -1);
    // A copy without a cell belongs to the List but to no item, which reads as -1.
    EXPECT_EQ(list_child_cell(x, copy, nullptr), -1);

    EXPECT_EQ(op(x, OP_CELL_INDEX_COPY_COMPONENT, {2, 1, slot("D"), slot("src"), slot("d")}), 0) << printed;
    const db_handle placed = component("d");
    ASSERT_NE(placed, DB_HANDLE_ERROR);
    EXPECT_EQ(list_cell_child(x, 2, 1), placed);
    // Having a cell does not bring the child into view by itself: the List has not been drawn yet.
    EXPECT_EQ(attr(placed, ATTR_X), -32768);
}

// What the List measures after each insertion and deletion is kept from
// one to the next: a label that was the tallest takes its height with it,
// one as tall as the one going keeps the height, and a label with tabs
// brings its columns.
TEST_F(ListOpsTest, KeptLabelMeasuresFollowEachInsertionAndDeletion)
{
    const db_handle x = items(3);
    ASSERT_NE(x, DB_HANDLE_ERROR);
    // Only a managed List measures its items.
    show(x, 300, 400);
    // The steps build on one another, each changing the List the step before left. After each come
    // the line count of the tallest label then present and the number of column stops.
    struct Step {
        const char* what;
        int32_t operation;
        std::vector<ui_attr_slot> arguments;
        int32_t lines; // of the tallest label
        size_t stops;
    };
    const char* const first_three[] = {"three1"};
    const char* const second_three[] = {"three2"};
    const char* const two_and_tabbed[] = {"two", "tabbed"};
    // three1 and three2 are equally tall, so removing the first keeps 3 lines and removing the
    // second leaves the two-line label to decide. "a\tb\tc" has three fields and so brings three
    // stops, which outlast the label.
    const Step steps[] = {
        {"a three-line label in the middle", OP_INSERT_ITEM_BY_INDEX, {1, slot("three1"), ATTR_LABEL, slot(u"a\nb\nc")}, 3, 0},
        {"a second three-line label", OP_INSERT_ITEM_BY_INDEX, {0, slot("three2"), ATTR_LABEL, slot(u"d\ne\nf")}, 3, 0},
        {"a two-line label", OP_INSERT_ITEM_BY_INDEX, {2, slot("two"), ATTR_LABEL, slot(u"g\nh")}, 3, 0},
        {"one of the three-line labels goes", OP_DELETE_ITEMS, {1, slot(first_three)}, 3, 0},
        {"the last three-line label goes", OP_DELETE_ITEMS, {1, slot(second_three)}, 2, 0},
        {"a label with tabs", OP_INSERT_ITEM_BY_INDEX, {-1, slot("tabbed"), ATTR_LABEL, slot(u"a\tb\tc")}, 2, 3},
        // The columns stay: they are TabStops now.
        {"the two-line and the tabbed label go", OP_DELETE_ITEMS, {2, slot(two_and_tabbed)}, 1, 3},
        {"a four-line label at the end", OP_INSERT_ITEM_BY_INDEX, {1000, slot("four"), ATTR_LABEL, slot(u"i\nj\nk\nl")}, 4, 3},
    };
    for (const Step& step : steps) {
        ASSERT_EQ(op(x, step.operation, step.arguments), 0) << step.what << printed;
        // The height is checked after every step, so a kept measure that goes wrong is found at
        // the change that caused it and not at the end.
        EXPECT_EQ(int_of(x, ATTR_LIST_CELL_HEIGHT), step.lines * KNOWN_LINE_HEIGHT) << step.what;
        EXPECT_EQ(ints(x, ATTR_LIST_COLUMN_STOPS).size(), step.stops) << step.what;
    }
}

// Names are found at their places through insertions, deletions, moves,
// renames and a Names array the application writes whole; a name that
// left can come again and one that is there is refused.
TEST_F(ListOpsTest, NamesAreFoundThroughEveryChangeOfTheItems)
{
    const db_handle x = items(4);
    ASSERT_NE(x, DB_HANDLE_ERROR);
    const char* const two[] = {"i1", "i2"};
    const int32_t moved[] = {0};
    const char* const written[] = {"w0", "i3", "w2"};
    // A change to the items, and a name that must not be found after it, or null where no name has
    // left.
    struct Step {
        const char* what;
        std::function<int()> run;
        const char* absent;
    };
    // The order runs i0 i1 m i2 i3, then i0 m i3, then i0 i1 m i3, then i1 m i3 i0, then r m i3
    // i0, then r i1 m i3 i0. Writing Names whole leaves w0 i3 w2, and the last step makes it w0 i3
    // i0 w2. The lambdas run in this order, so a step cannot be taken out alone.
    const Step steps[] = {
        {"insert in the middle", [&] { return op(x, OP_INSERT_ITEM_BY_INDEX, {1, slot("m")}); }, nullptr},
        {"delete two", [&] { return op(x, OP_DELETE_ITEMS, {2, slot(two)}); }, "i1"},
        {"insert a deleted name again", [&] { return op(x, OP_INSERT_ITEM_BY_INDEX, {0, slot("i1")}); }, "i2"},
        {"move the first to the end", [&] { return op(x, OP_MOVE_ITEMS_BY_INDEX, {1000, 1, slot(moved)}); }, nullptr},
        {"rename", [&] { return op(x, OP_ITEM_INDEX_MODIFY, {0, ATTR_NAME, slot("r")}); }, "i1"},
        {"insert the old name", [&] { return op(x, OP_INSERT_ITEM_BY_INDEX, {0, slot("i1")}); }, nullptr},
        {"write Names whole", [&] { return change(x, ATTR_NAMES, 3, written); }, "i0"},
        {"insert after the whole write", [&] { return op(x, OP_INSERT_ITEM_BY_INDEX, {1, slot("i0")}); }, "r"},
    };
    for (const Step& step : steps) {
        ASSERT_EQ(step.run(), 0) << step.what << printed;
        const std::vector<std::string> now = texts(x, ATTR_NAMES);
        // Every name must be found at its present index, not only the one just changed, since a
        // change in the middle shifts all that follow.
        for (size_t i = 0; i < now.size(); ++i)
            EXPECT_EQ(list_index_of_name(x, ATTR_NAMES, now[i].c_str()), static_cast<int32_t>(i))
                << step.what << ": " << now[i];
        if (step.absent != nullptr) {
            EXPECT_EQ(list_index_of_name(x, ATTR_NAMES, step.absent), NO_ENTRY) << step.what;
        }
        // Every name there is refused as a new one, whichever step put it there.
        for (const std::string& name : now)
            EXPECT_EQ(op(x, OP_INSERT_ITEM_BY_INDEX, {0, slot(name.c_str())}), -1) << step.what << ": " << name;
        // The refused insertions must leave the names and their order alone, or the next step
        // would start from a different List.
        EXPECT_EQ(texts(x, ATTR_NAMES), now) << step.what;
    }
}

// ---- Trail lines ----------------------------------------------------------------------------------------

namespace {

// Collects what a List writes to the trail. The sink is a plain function, so the text has to be
// kept outside it; a test clears it before each writing.
std::u16string& trail_written()
{
    static std::u16string text;
    return text;
}

// Adds to the text and does not replace it, because one action may be written in several pieces.
int keep_trail_text(const char16_t* text)
{
    trail_written() += text;
    return 0;
}

// The physical lines after the first of a continued line, handed to a
// reader that asks for the next one.
std::vector<std::u16string>& following_lines()
{
    static std::vector<std::u16string> lines;
    return lines;
}

// Hands out the waiting lines one at a time, and null when there are none. The line is kept in a
// static because it is removed from the list before its pointer is returned; the pointer holds
// until the next call.
const char16_t* next_following_line()
{
    static std::u16string current;
    if (following_lines().empty())
        return nullptr;
    current = following_lines().front();
    following_lines().erase(following_lines().begin());
    return current.c_str();
}

// The written values as a played trail hands them over: the physical
// lines a " \" continued joined into one, without the line's end.
std::u16string as_played(const std::u16string& written)
{
    // The mark is three characters, a space, a backslash and a line end. The space is kept and the
    // other two are dropped, so a line written as " `i3`", the mark and " `a.html`" comes back
    // with two spaces between its values. The closing line end goes as well.
    std::u16string line;
    size_t from = 0;
    for (size_t continued = written.find(u" \\\n", from); continued != std::u16string::npos;
         continued = written.find(u" \\\n", from)) {
        line += written.substr(from, continued - from + 1);
        from = continued + 3;
    }
    line += written.substr(from);
    while (!line.empty() && line.back() == u'\n')
        line.pop_back();
    return line;
}

// Cuts each character down to a char, which is enough for the plain ASCII the tests write; it
// serves comparisons and failure messages.
std::string narrow_text(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

} // namespace

// Puts the test in the place of the trail file: what a List writes lands in a string, and further
// lines are read from a vector. It builds on the replay fixture, so reading a line back moves no
// real pointer.
struct ListTrailTest : ListReplayTest {
    void SetUp() override
    {
        ListReplayTest::SetUp();
        trail_written().clear();
        following_lines().clear();
        _ui_trail_set_line_sink(keep_trail_text);
        _ui_trail_set_line_source(next_following_line);
    }
    void TearDown() override
    {
        // The source and the sink are shared by the process, so both are taken out again, and
        // playing is switched off whatever the test left it at.
        _ui_trail_set_line_source(nullptr);
        _ui_trail_set_line_sink(nullptr);
        _ui_krn_set_trail_playing(0);
        ListReplayTest::TearDown();
    }
    // A check List of items i0..i5 in groups g (i0..i2) and h (i3..i5).
    db_handle grouped(const std::string& more, const char* device)
    {
        return laid_out("(x.ListType 2) (x.SelectionPolicy 3) (x.GroupNames \"g\" \"h\") (x.GroupItems \"i0\" \"i3\") " +
                            more,
                        device);
    }
};

// Each action the List records writes what a played line sets again: the
// state is set, written, changed, and the line read back must restore it.
TEST_F(ListTrailTest, EveryRecordedActionReadsBackWhatItWrote)
{
    // One recorded action: how to bring about the state that is written, how to spoil it, and what
    // must hold once the line has been read back. Without the spoiling a reader that does nothing
    // would pass.
    struct Case {
        const char* what;
        int32_t action;
        std::function<void(db_handle)> before;   // the state written
        std::function<void(db_handle)> scramble; // changed before reading back
        std::function<void(db_handle)> check;    // after reading back
    };
    // The entry is captured by value, since the lambda runs long after the call that made it has
    // returned. A heading goes into the same attribute as an item, in the form group_reference
    // gives.
    const auto set_entered = [](int32_t entry) {
        return [entry](db_handle x) { ASSERT_EQ(set(x, ATTR_LAST_ENTERED_ITEM_ID, entry), 0); };
    };
    const auto entered_is = [](int32_t entry) {
        return [entry](db_handle x) { EXPECT_EQ(int_of(x, ATTR_LAST_ENTERED_ITEM_ID), entry); };
    };
    const Case cases[] = {
        {"a selection", UI_ACTION_SELECT,
         [](db_handle x) {
             ASSERT_EQ(set_ints(x, ATTR_SELECTED_ITEMS, {1, 4}), 0);
             ASSERT_EQ(list_sync_selected_names(x), 0);
         },
         [](db_handle x) { ASSERT_EQ(_ui_krn_modify(x, ATTR_SELECTED_ITEMS, nullptr, 0), 0); },
         [](db_handle x) { EXPECT_EQ(ints(x, ATTR_SELECTED_ITEMS), (std::vector<int32_t>{1, 4})); }},
        {"a checked item", UI_ACTION_UPDATE,
         [](db_handle x) {
             // Both the checked box and the entered item make up this record. The two are spoiled
             // together, so that reading must restore each.
             ASSERT_EQ(set_ints(x, ATTR_ITEM_STATES, {0, 0, 1, 0, 0, 0}), 0);
             ASSERT_EQ(set(x, ATTR_LAST_ENTERED_ITEM_ID, 2), 0);
         },
         [](db_handle x) {
             ASSERT_EQ(set_ints(x, ATTR_ITEM_STATES, {0, 0, 0, 0, 0, 0}), 0);
             ASSERT_EQ(set(x, ATTR_LAST_ENTERED_ITEM_ID, NO_ENTRY), 0);
         },
         [](db_handle x) {
             EXPECT_EQ(ints(x, ATTR_ITEM_STATES), (std::vector<int32_t>{0, 0, 1, 0, 0, 0}));
             EXPECT_EQ(int_of(x, ATTR_LAST_ENTERED_ITEM_ID), 2);
         }},
        {"a right press on an item", UI_ACTION_R_BUTTON_ARM, set_entered(4), set_entered(NO_ENTRY), entered_is(4)},
        {"a trigger on a heading", UI_ACTION_TRIGGER, set_entered(group_reference(1)), set_entered(0),
         entered_is(group_reference(1))},
        {"a dragged heading", UI_ACTION_DRAG, [](db_handle x) { ASSERT_EQ(set(x, ATTR_DRAG_ITEM_INDEX, group_reference(0)), 0); },
         [](db_handle x) { ASSERT_EQ(set(x, ATTR_DRAG_ITEM_INDEX, 3), 0); },
         [](db_handle x) { EXPECT_EQ(int_of(x, ATTR_DRAG_ITEM_INDEX), group_reference(0)); }},
        {"a drag over an item", UI_ACTION_DRAG_OVER, [](db_handle x) { ASSERT_EQ(set(x, ATTR_DROP_ITEM_INDEX, 5), 0); },
         [](db_handle x) { ASSERT_EQ(set(x, ATTR_DROP_ITEM_INDEX, NO_ENTRY), 0); },
         [](db_handle x) { EXPECT_EQ(int_of(x, ATTR_DROP_ITEM_INDEX), 5); }},
        {"a collapsed group", UI_ACTION_COLLAPSE, set_entered(group_reference(1)),
         [](db_handle x) { ASSERT_EQ(set(x, ATTR_LAST_ENTERED_ITEM_ID, NO_ENTRY), 0); },
         [](db_handle x) {
             EXPECT_EQ(int_of(x, ATTR_LAST_ENTERED_ITEM_ID), group_reference(1));
             // Before the writing only the heading was entered and both groups were open. Reading
             // the line back also carries out the collapse, so h is closed here.
             EXPECT_EQ(ints(x, ATTR_GROUP_STATES), (std::vector<int32_t>{1, 0}));
         }},
        {"a link on a heading", UI_ACTION_LINK,
         [](db_handle x) {
             ASSERT_EQ(set(x, ATTR_LAST_ENTERED_ITEM_ID, group_reference(0)), 0);
             ASSERT_EQ(_ui_attr_modify_str(x, ATTR_LINK, "#top"), 0);
         },
         [](db_handle x) {
             ASSERT_EQ(set(x, ATTR_LAST_ENTERED_ITEM_ID, 1), 0);
             ASSERT_EQ(_ui_attr_modify_str(x, ATTR_LINK, ""), 0);
         },
         [](db_handle x) {
             EXPECT_EQ(int_of(x, ATTR_LAST_ENTERED_ITEM_ID), group_reference(0));
             EXPECT_STREQ(text_or_null(x, ATTR_LINK), "#top");
         }},
    };
    int32_t made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string device = "T" + std::to_string(made++);
        const db_handle x = grouped("", device.c_str());
        ASSERT_NE(x, DB_HANDLE_ERROR) << printed;
        c.before(x);
        // Setting the state may have written something already; only what the action itself writes
        // is to be read back.
        trail_written().clear();
        ASSERT_EQ(_ui_krn_write_trail_data(x, c.action), 0);
        const std::u16string written = trail_written();
        c.scramble(x);
        // A link may be set only while a trail plays.
        _ui_krn_set_trail_playing(1);
        testing::internal::CaptureStderr();
        // The written text first goes through as_played, since a line with a link is written over
        // two physical lines and read as one.
        const int read = _ui_krn_read_trail_data(x, c.action, as_played(written).c_str());
        printed = testing::internal::GetCapturedStderr();
        _ui_krn_set_trail_playing(0);
        EXPECT_EQ(read, 0) << narrow_text(written) << printed;
        c.check(x);
    }
}

// What the lines hold where a reader depends on their form, and the lines
// a List refuses.
TEST_F(ListTrailTest, LinesOfHeadingsSelectAllAndEnteredItemsAndTheRefusedOnes)
{
    const db_handle x = grouped("", "W");
    ASSERT_NE(x, DB_HANDLE_ERROR) << printed;
    // A state to bring about, the action to write and the exact text it must produce. These run on
    // one List in order, so a case may depend on the one before.
    struct Written {
        const char* what;
        std::function<void()> before;
        int32_t action;
        const char* line;
    };
    // A heading is written as an empty item name followed by the group's name, so a reader can
    // tell it from an item, which is one name alone. Ctrl+A is written as -1 and an empty
    // selection as the count 0. A link is put on a second line after a continuation mark.
    const Written forms[] = {
        {"Ctrl+A as every item", [&] { ASSERT_EQ(set(x, ATTR_LAST_KEY_PRESSED, int32_t{UI_KEY_CTRL | u'A'}), 0); },
         UI_ACTION_SELECT, " -1\n"},
        // The key is written once: the next Select writes the names.
        {"the Select after it", [] {}, UI_ACTION_SELECT, " 0\n"},
        {"a heading", [&] { ASSERT_EQ(set(x, ATTR_LAST_ENTERED_ITEM_ID, group_reference(1)), 0); },
         UI_ACTION_R_BUTTON_ARM, " `` `h`\n"},
        {"an item", [&] { ASSERT_EQ(set(x, ATTR_LAST_ENTERED_ITEM_ID, 2), 0); }, UI_ACTION_TRIGGER, " `i2`\n"},
        // No entered item: its empty name, and the first item's state.
        {"Update without an entered item",
         [&] {
             ASSERT_EQ(set(x, ATTR_LAST_ENTERED_ITEM_ID, NO_ENTRY), 0);
             ASSERT_EQ(set_ints(x, ATTR_ITEM_STATES, {1, 0, 0, 0, 0, 0}), 0);
         },
         UI_ACTION_UPDATE, " `` 1\n"},
        {"a link on an item",
         [&] {
             ASSERT_EQ(set(x, ATTR_LAST_ENTERED_ITEM_ID, 3), 0);
             ASSERT_EQ(_ui_attr_modify_str(x, ATTR_LINK, "a.html"), 0);
         },
         UI_ACTION_LINK, " `i3` \\\n `a.html`\n"},
    };
    for (const Written& form : forms) {
        SCOPED_TRACE(form.what);
        // Each case starts with nothing selected, which is why the Select after the Ctrl+A writes
        // 0.
        ASSERT_EQ(_ui_krn_modify(x, ATTR_SELECTED_ITEMS, nullptr, 0), 0);
        form.before();
        trail_written().clear();
        EXPECT_EQ(_ui_krn_write_trail_data(x, form.action), 0);
        EXPECT_EQ(narrow_text(trail_written()), form.line);
    }
    // The key was cleared when it was written, and that is what keeps it out of the later lines.
    EXPECT_EQ(int_of(x, ATTR_LAST_KEY_PRESSED), 0);
    // A line whose values were continued on the next one from its head.
    following_lines() = {u"`` `g`"};
    // With null for the line the reader has to fetch it from the line source. The waiting line
    // must be used up, and its empty item name with `g` leads to the first heading.
    EXPECT_EQ(_ui_krn_read_trail_data(x, UI_ACTION_TRIGGER, nullptr), 0);
    EXPECT_EQ(int_of(x, ATTR_LAST_ENTERED_ITEM_ID), group_reference(0));
    EXPECT_TRUE(following_lines().empty());

    struct Refused {
        const char* what;
        std::function<void()> before;
        int32_t action;
        const char16_t* line;
        const char* report; // "" for none of the List's own
    };
    // Several of these lines are good in part: `i1` exists in the selection and in the Update that
    // lacks its state. They are still refused as a whole, with nothing of the good part carried
    // out.
    const Refused refused[] = {
        {"an unknown item to check", [] {}, UI_ACTION_UPDATE, u"`zz` 1", "zz"},
        {"a disabled box",
         [&] {
             // The slots are built by hand with their closing 0, as this runs the operation
             // directly and not through op(). The cast is there because the operation takes its
             // arguments as not const.
             const ui_attr_slot off[] = {4, ATTR_CHECK_SENSITIVE, 0, 0};
             ASSERT_EQ(_ui_krn_do_operation(x, OP_ITEM_INDEX_MODIFY, const_cast<ui_attr_slot*>(off)), 0);
         },
         UI_ACTION_UPDATE, u"`i4` 1", "Item 'i4' of component"},
        {"an Update without its state", [] {}, UI_ACTION_UPDATE, u"`i1`", ""},
        {"an unknown group to expand", [] {}, UI_ACTION_EXPAND, u"`nowhere`", ""},
        {"a selection of unknown names", [] {}, UI_ACTION_SELECT, u"2 `i1` `zz`", ""},
        {"a right press on an unknown item", [] {}, UI_ACTION_R_BUTTON_ARM, u"`zz`", "zz"},
        {"a link outside a played trail", [] {}, UI_ACTION_LINK, u"`i1` `b.html`", "Cannot modify"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        // The states and the selection are cleared before every line, so anything found afterwards
        // was done by the line that was refused.
        ASSERT_EQ(set_ints(x, ATTR_ITEM_STATES, {0, 0, 0, 0, 0, 0}), 0);
        ASSERT_EQ(_ui_krn_modify(x, ATTR_SELECTED_ITEMS, nullptr, 0), 0);
        r.before();
        testing::internal::CaptureStderr();
        EXPECT_EQ(_ui_krn_read_trail_data(x, r.action, r.line), -1);
        printed = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(reported(r.report)) << printed;
        // Nothing was checked or selected on the way.
        EXPECT_EQ(ints(x, ATTR_ITEM_STATES), (std::vector<int32_t>{0, 0, 0, 0, 0, 0}));
        EXPECT_TRUE(ints(x, ATTR_SELECTED_ITEMS).empty());
    }
}
