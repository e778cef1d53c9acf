// Component sets: members under one palette mirror callbacks, attribute
// changes, operations and processed actions; late joiners catch up.
#include "ui/kernel/krn_comp_set.h"

#include "tests/ui/kernel/component_fixture.h"
#include "ui/kernel/krn_commands.h"
#include "ui/kernel/krn_support.h"
#include "zarevud/rtlcore/xar.h"

#include <algorithm>

namespace {

// Exercises components that share a set id and a palette, acting on one member and reading the
// effect on the others. The fixture puts a dialog under the first palette, and member() builds a
// component with the attributes the tests mirror and joins it to its set. Effects are read back as
// attribute values, callback counts and the fixture's event log, which tests clear before the step
// they measure. Attributes have to be in place before the join, and callbacks are freed before the
// base fixture is torn down.
constexpr int32_t SENSITIVE = 5;
constexpr int32_t VALUE = 15;
constexpr int32_t SET = 31;

// Two distinct addresses serve as palettes; the tests compare the pointers and do not read the
// numbers.
int palette_one = 1;
int palette_two = 2;

int callback(intptr_t, intptr_t)
{
    return 0;
}

// Starting at -1 keeps a query that wrote no count apart from an empty list, which gives 0. The
// null outputs mean there are no arrays to free.
int count_of(db_handle component, int32_t action)
{
    int32_t count = -1;
    EXPECT_EQ(_ui_krn_get_action_callbacks(component, action, &count, nullptr, nullptr, nullptr), 0);
    return count;
}

struct SetTest : ComponentTest {
    db_handle dialog = DB_HANDLE_ERROR;
    std::vector<db_handle> made;

    void SetUp() override
    {
        ComponentTest::SetUp();
        dialog = make_dialog("d");
        add_pointer(dialog, UI_ATTR_PALETTE_ID, &palette_one);
    }
    void TearDown() override
    {
        // Frees the callbacks of each component made by member() while the base fixture's state is
        // still up.
        for (db_handle key : made)
            _ui_krn_free_actions(key);
        ComponentTest::TearDown();
    }
    // A member of set_id under the dialog's palette, or its own palette.
    db_handle member(const char* name, int32_t set_id, int32_t class_id = KRN_CLASS_PUSH_BUTTON,
                     void* palette = nullptr)
    {
        // Set id and palette are added before the join, which needs both to pick the set. A null
        // palette leaves the dialog's in force, so members made with the default share one set per
        // id.
        const db_handle component = make_component(dialog, name, class_id);
        add_value(component, UI_ATTR_COMP_SET_ID, set_id);
        add_pointer(component, UI_ATTR_PALETTE_ID, palette);
        add_value(component, SENSITIVE, 1);
        add_value(component, SET, 0);
        add_value(component, VALUE, reinterpret_cast<intptr_t>(u""));
        EXPECT_EQ(_ui_component_set_add_component(component), 0);
        made.push_back(component);
        return component;
    }
};

} // namespace

TEST_F(SetTest, MembersUnderOnePaletteShareCallbacksChangesAndOperations)
{
    const db_handle first = member("first", 5);
    const db_handle second = member("second", 5);
    EXPECT_EQ(static_cast<void*>(_ui_attr_retrieve_ptr(first, UI_ATTR_PALETTE_ID)), &palette_one);

    ASSERT_EQ(_ui_krn_add_action(first, UI_ACTION_ACTIVATE, callback, 1, 0), 0);
    EXPECT_EQ(count_of(first, UI_ACTION_ACTIVATE), 1);
    EXPECT_EQ(count_of(second, UI_ACTION_ACTIVATE), 1);

    // The result 1 says the set made the change, on the caller as well as on the other member. A
    // component in no set gets 0 and is left to modify itself.
    EXPECT_EQ(_ui_comp_set_attr_modify(first, SENSITIVE, db_int_data(0), 0), 1);
    EXPECT_EQ(int_of(first, SENSITIVE), 0);
    EXPECT_EQ(int_of(second, SENSITIVE), 0);

    ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(first);
    // Installed through first, yet the expected call names second: an operation is passed to the
    // other members and not run again on the one that started it.
    methods->do_operation = [](db_handle component, int32_t operation, void* arguments) {
        note("operation " + std::string(_ui_krn_get_name(component)) + " " + std::to_string(operation) + " " +
             std::to_string(static_cast<ui_attr_slot*>(arguments)[0]));
        return 0;
    };
    events().clear();
    ui_attr_slot arguments[] = {3};
    EXPECT_EQ(_ui_component_set_do_operation(first, 2006, arguments), 0);
    EXPECT_EQ(_ui_component_set_do_operation(first, 2009, arguments), 0); // not mirrored
    EXPECT_EQ(events(), std::vector<std::string>{"operation second 2006 3"});

    // Removing on one member removes on the other, once each.
    ASSERT_EQ(_ui_krn_class_add_action_callback(first, UI_ACTION_ACTIVATE, callback, 2, 0), 0);
    // Before this, first holds two callbacks (data 1 and 2) and second holds one, because the
    // class form added to first alone. One removal each leaves 1 and 0; a removal echoed back from
    // second would leave first with 0.
    ASSERT_EQ(_ui_krn_remove_action(first, UI_ACTION_ACTIVATE, nullptr), 0);
    EXPECT_EQ(count_of(first, UI_ACTION_ACTIVATE), 1);
    EXPECT_EQ(count_of(second, UI_ACTION_ACTIVATE), 0);
}

TEST_F(SetTest, TheSameIdUnderTwoPalettesMirrorsNothing)
{
    const db_handle first = member("first", 5);
    const db_handle second = member("second", 5, KRN_CLASS_PUSH_BUTTON, &palette_two);
    // Records are told apart by id and palette together, so id 5 has two of them here.
    EXPECT_NE(_ui_component_set_find_record(5, &palette_one), _ui_component_set_find_record(5, &palette_two));
    ASSERT_EQ(_ui_krn_add_action(first, UI_ACTION_ACTIVATE, callback, 1, 0), 0);
    EXPECT_EQ(count_of(second, UI_ACTION_ACTIVATE), 0);
    // Still 1 with no other member to reach: the set handles the change for a lone member too.
    EXPECT_EQ(_ui_comp_set_attr_modify(first, SENSITIVE, db_int_data(0), 0), 1);
    EXPECT_EQ(int_of(second, SENSITIVE), 1);
}

TEST_F(SetTest, ChangingTheSetIdToItselfKeepsTheSetAndZeroLeavesIt)
{
    const db_handle first = member("first", 5);
    const db_handle second = member("second", 5);
    // Setting the id it already has must neither drop the member nor list it twice, so the count
    // stays 2.
    EXPECT_EQ(_ui_comp_set_attr_modify(first, UI_ATTR_COMP_SET_ID, db_int_data(5), 0), 0);
    EXPECT_EQ(xar_count(&_ui_component_set_find_record(5, &palette_one)->members), 2);

    // Zero takes first out of the set, after which its changes no longer reach second, whose value
    // stays 1.
    EXPECT_EQ(_ui_comp_set_attr_modify(first, UI_ATTR_COMP_SET_ID, db_int_data(0), 0), 0);
    EXPECT_EQ(int_of(first, UI_ATTR_COMP_SET_ID), 0);
    EXPECT_EQ(_ui_comp_set_attr_modify(first, SENSITIVE, db_int_data(0), 0), 0); // its own modification
    EXPECT_EQ(int_of(second, SENSITIVE), 1);
    // Outside a set, the probe gives back the component it was asked about.
    EXPECT_EQ(_ui_component_set_probe(first), first);
}

TEST_F(SetTest, ALateJoinerGetsTheMirroredValuesAndCopiesOfTheCallbacks)
{
    const db_handle first = member("first", 5);
    ASSERT_EQ(_ui_krn_add_action(first, UI_ACTION_ACTIVATE, callback, 1, 0), 0);
    EXPECT_EQ(_ui_comp_set_attr_modify(first, VALUE, u"mirrored", 0), 1);
    // member() gives the new component an empty VALUE before joining, so the text and the callback
    // found below come from the join itself.
    const db_handle late = member("late", 5);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(_ui_attr_retrieve_ptr(late, VALUE))), u"mirrored");
    EXPECT_EQ(count_of(late, UI_ACTION_ACTIVATE), 1);

    // Nothing mirrored yet in set 6: a joiner gets neither.
    const db_handle alone = member("alone", 6);
    // The class form puts the callback on alone without going through the set, so the set has
    // nothing to copy to joiner.
    ASSERT_EQ(_ui_krn_class_add_action(alone, UI_ACTION_ACTIVATE, callback, 1, 0), 0);
    const db_handle joiner = member("joiner", 6);
    EXPECT_EQ(count_of(joiner, UI_ACTION_ACTIVATE), 0);
}

TEST_F(SetTest, AProcessedActionCopiesItsAttributesAndRunsTheOtherMembersPreCallbacks)
{
    const db_handle check = member("check", 5, KRN_CLASS_CHECK_BUTTON);
    const db_handle check_other = member("check_other", 5, KRN_CLASS_CHECK_BUTTON);
    const db_handle tree = member("tree", 7, KRN_CLASS_TREE);
    (void)member("tree_other", 7, KRN_CLASS_TREE);
    for (db_handle key : {check, tree}) {
        _ui_krn_get_inst_methods(key)->pre_callback = [](db_handle component, int32_t action) {
            note("pre " + std::string(_ui_krn_get_name(component)) + " " + std::to_string(action));
            return 0;
        };
    }
    // Changes check alone, which leaves check_other at 0 until the pre-callback step copies the
    // value.
    ASSERT_EQ(_ui_attr_modify_int(check, SET, 1), 0);
    events().clear();
    EXPECT_EQ(_ui_component_set_pre_callback(check, UI_ACTION_ACTIVATE), 0);
    // The attribute is copied before the other member's pre-callback runs, so that callback
    // already sees the new value.
    const std::vector<std::string> activate = {"modify check_other 31", "pre check_other 4"};
    EXPECT_EQ(events(), activate);
    EXPECT_EQ(int_of(check_other, SET), 1);

    events().clear();
    // For a check button, select mirrors neither attributes nor callbacks, and the log stays
    // empty.
    EXPECT_EQ(_ui_component_set_pre_callback(check, UI_ACTION_SELECT), 0);
    EXPECT_TRUE(events().empty());

    EXPECT_EQ(_ui_component_set_pre_callback(tree, UI_ACTION_SELECT), 0);
    // Counts matching entries instead of comparing the whole log, so attribute changes may be
    // logged in between. The tree that was acted on must not get a call of its own.
    EXPECT_EQ(std::count(events().begin(), events().end(), "pre tree_other 3"), 3);
    EXPECT_EQ(std::count(events().begin(), events().end(), "pre tree 3"), 0);

    events().clear();
    _ui_krn_get_inst_methods(tree)->post_callback = [](db_handle component, int32_t action, int32_t value) {
        note("post " + std::string(_ui_krn_get_name(component)) + " " + std::to_string(action) + " " +
             std::to_string(value));
        return 0;
    };
    // The third argument, 9, has to reach the other member's post-callback unchanged, and once.
    EXPECT_EQ(_ui_component_set_post_callback(tree, UI_ACTION_SELECT, 9), 0);
    EXPECT_EQ(events(), std::vector<std::string>{"post tree_other 3 9"});
}

TEST_F(SetTest, ADestroyedMemberLeavesAndItsRecordStays)
{
    const db_handle first = member("first", 5);
    const db_handle second = member("second", 5);
    EXPECT_EQ(_ui_component_set_remove_component(first), 0);
    EXPECT_EQ(_ui_component_set_remove_component(second), 0);
    // The record outlives its last member with a count of 0, so callers must not take a found
    // record to mean a set with members.
    const ui_comp_set_t* record = _ui_component_set_find_record(5, &palette_one);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(xar_count(&record->members), 0);
    int32_t index = -1;
    EXPECT_EQ(_ui_component_set_find_index(5, &index), 1);
    EXPECT_EQ(_ui_component_set_find_index(4, &index), 0);
    EXPECT_EQ(_ui_component_set_add_action(first, UI_ACTION_ACTIVATE, callback, 0, 0), 0); // no member left
    // A set id nobody joined has no member array: the action forms refuse.
    ASSERT_EQ(db_modify_value_by_name(first, UI_ATTR_COMP_SET_ID, db_int_data(8), 0), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_component_set_add_action(first, UI_ACTION_ACTIVATE, callback, 0, 0), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("_ui_component_set_add_action: Failed to get component set ID list"),
              std::string::npos);
}
