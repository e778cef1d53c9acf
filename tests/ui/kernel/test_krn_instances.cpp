// Component instances: creation with its refusals, devices and virtual
// dialogs, sub-components and their holes, copies, names, places, deletion
// and destruction, and the names the kernel makes.
#include "ui/kernel/krn_instances.h"

#include "tests/ui/kernel/instance_fixture.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/database/ui_msg_settings.h"
#include "ui/kernel/internal/krn_class_db.h"
#include "ui/kernel/krn_actions.h"
#include "zarevud/rtlcore/xar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The device "device" holds "UniqName0" and "UniqName1".
db_handle holds_first_two(const char* device, const char* name)
{
    const bool taken = std::strcmp(name, "UniqName0") == 0 || std::strcmp(name, "UniqName1") == 0;
    // Any handle but the error one tells the kernel that the name is taken, so a plain 1 will do.
    // On a device of another name both numbers would be free.
    return std::strcmp(device, "device") == 0 && taken ? 1 : DB_HANDLE_ERROR;
}

// A device that holds every name.
db_handle holds_all(const char*, const char*)
{
    return 1;
}

// The parameter takes its type from the table's own member, so the two cannot drift apart. The
// other entries stay null, which is enough for tests that ask just for components by name.
void find_components_with(decltype(ui_res_queries::mgr_find_component) find)
{
    ui_res_queries table{};
    table.size = sizeof table;
    table.mgr_find_component = find;
    _ui_res_set_queries(&table);
}

// Every level of messages (the kernel's start has the reporter read its
// settings again), and none after it.
struct UniqueNameTest : KernelTest {
    // GoogleTest constructs the fixture before it calls SetUp, so the level is in place when the
    // kernel starts and reads it.
    UniqueNameTest() { plat_env_set("UI_MSG_LEVEL", "all"); }
    void TearDown() override
    {
        // The replaced query goes first. The variable is removed after the base has ended, and the
        // settings already read are then forgotten, so that the next test does not inherit this
        // level.
        _ui_res_set_queries(nullptr);
        KernelTest::TearDown();
        plat_env_unset("UI_MSG_LEVEL");
        uimsg_forget_settings();
    }
};

} // namespace

TEST_F(UniqueNameTest, TheFirstFreeNumberNamesTheComponent)
{
    const db_handle device = db_add_subkey(root, "device", DB_KEYCLASS_PLAIN);
    find_components_with(holds_first_two);
    // Room for the nine letters of "UniqName2" and the closing zero, with some to spare.
    char buffer[16] = "";
    // Numbers are tried upwards from 0: 0 and 1 are taken, so 2 is the first free one. The name is
    // returned and also written into the buffer.
    EXPECT_STREQ(_ui_krn_unique_name(device, buffer), "UniqName2");
    EXPECT_STREQ(buffer, "UniqName2");
    // The buffer is optional; without one the name is still returned.
    EXPECT_STREQ(_ui_krn_unique_name(device, nullptr), "UniqName2");

    find_components_with(holds_all);
    testing::internal::CaptureStderr();
    // When every name is taken the search gives up with null and a message instead of running on.
    EXPECT_EQ(_ui_krn_unique_name(device, buffer), nullptr);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("_ui_krn_unique_name - no unique name for device: device"), std::string::npos) << printed;
    EXPECT_STREQ(buffer, "UniqName2"); // left alone
}

namespace {

// An attribute list is a row of slots ended by 0, so this one holds no attributes.
const ui_attr_slot kNoSlots[] = {0};

struct CreateTest : InstanceTest {
    db_handle device = DB_HANDLE_ERROR;

    void SetUp() override
    {
        InstanceTest::SetUp();
        device = dialog("d");
        ASSERT_NE(device, DB_HANDLE_ERROR);
    }

    // The class is either a numeric id or the address of a class name passed as an integer, as the
    // "Layout" case below shows. Without one a label is made.
    db_handle child(db_handle parent, const char* name, intptr_t klass = KRN_CLASS_LABEL)
    {
        return _ui_krn_vcreate_child_component(parent, name, klass, kNoSlots);
    }

    std::string printed_by(const std::function<void()>& call)
    {
        // Expectations inside the call are still checked; they run while stderr is held back, and
        // the text comes back for the caller to search.
        testing::internal::CaptureStderr();
        call();
        return testing::internal::GetCapturedStderr();
    }
};

// The callbacks of an action, called as the event loop calls them.
int run_callbacks(db_handle component, int32_t action)
{
    int32_t count = 0;
    KrnActionCallbackFn** functions = nullptr;
    intptr_t* data = nullptr;
    intptr_t* extra = nullptr;
    (void)_ui_krn_get_action_callbacks(component, action, &count, &functions, &data, &extra);
    // One callback's -1 makes the whole result -1, but the remaining callbacks are still called.
    // Without callbacks the count stays 0 and the result is 0.
    int result = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (functions[i](data[i], extra[i]) == -1)
            result = -1;
    }
    // The three arrays were made for this caller. They are handed back by address once the loop no
    // longer needs them.
    xar_free(&functions);
    xar_free(&data);
    xar_free(&extra);
    return result;
}

// Does nothing itself; having it on the list is what makes a component's instantiate action set.
int notify_instantiate(intptr_t, intptr_t)
{
    return 0;
}

// Counts the calls of make_platform_object. It is global because the class record holds a plain
// function pointer, and the test that uses it sets it to 0 first.
int s_platform_objects = 0;

int make_platform_object(db_handle, db_handle, const char*)
{
    ++s_platform_objects;
    return 0;
}

} // namespace

TEST_F(CreateTest, ChildrenAreRefusedForTakenNamesAndWrongClasses)
{
    // Takes the default class, so this is a label in spite of the variable's name; that is why a
    // PushButton is refused as its child further down.
    const db_handle button = child(device, "b");
    ASSERT_NE(button, DB_HANDLE_ERROR);
    EXPECT_STREQ(_ui_msg_component_path(button), "b@d");
    EXPECT_EQ(krn_find_in_device_hash(device, "b"), button);
    EXPECT_EQ(_ui_krn_get_device(button), device);

    const db_handle layout = child(device, "l", reinterpret_cast<intptr_t>("Layout"));
    ASSERT_NE(layout, DB_HANDLE_ERROR);
    EXPECT_EQ(krn_get_class_id(layout), KRN_CLASS_LAYOUT);
    // The layout has no child of that name, yet "b" is refused: a name has to be unique in the
    // whole device and not just under one parent.
    std::string printed = printed_by([&] { EXPECT_EQ(child(layout, "b"), DB_HANDLE_ERROR); });
    EXPECT_NE(printed.find("AddComponent: b is not a unique name"), std::string::npos) << printed;
    printed = printed_by([&] { EXPECT_EQ(child(button, "x", KRN_CLASS_PUSH_BUTTON), DB_HANDLE_ERROR); });
    EXPECT_NE(printed.find("AddComponent: PushButton is not a valid child type for component b@d"),
              std::string::npos)
        << printed;
    // No class name can be shown for this id, so the message prints the number itself.
    printed = printed_by([&] { EXPECT_EQ(child(device, "x", 60), DB_HANDLE_ERROR); });
    EXPECT_NE(printed.find("AddComponent: 60 is not a valid child type for component d@d"), std::string::npos)
        << printed;

    // An id outside 1 to 775 makes nothing, and no attribute node stays.
    const ui_attr_slot unknown[] = {13, 1, 900, 1, 0};
    printed = printed_by([&] { EXPECT_EQ(_ui_krn_vcreate_child_component(device, "u", KRN_CLASS_LABEL, unknown),
                                         DB_HANDLE_ERROR); });
    EXPECT_NE(printed.find("ui_do_operation: Found unknown attribute: (900)"), std::string::npos) << printed;
    // The failure leaves no half-made child under the device, and the temporary node under the
    // root is gone too.
    EXPECT_EQ(db_subkey_by_name(device, "u"), DB_HANDLE_ERROR);
    EXPECT_EQ(db_subkey_by_name(db_key_by_name("/"), "__dummy"), DB_HANDLE_ERROR);
}

TEST_F(CreateTest, ADialogUnderTheDesktopIsADevice)
{
    const db_handle desktop = _ui_krn_get_desktop();
    // The desktop is named as the parent, but the dialog's key is put directly under the instance
    // database and the dialog becomes its own device.
    const db_handle second = child(desktop, "second", KRN_CLASS_DIALOG);
    ASSERT_NE(second, DB_HANDLE_ERROR);
    EXPECT_EQ(db_parent_key(second), _ui_krn_mgr_instance_db());
    EXPECT_EQ(_ui_krn_get_device(second), second);
    EXPECT_EQ(_ui_krn_global_device_hash_find("second"), second);
    // Device names are unique among all devices, so a second dialog of that name is refused.
    const std::string printed = printed_by([&] { EXPECT_EQ(dialog("second"), DB_HANDLE_ERROR); });
    EXPECT_NE(printed.find("UI_create_dialog_component_Op: Non unique device name <second>"), std::string::npos)
        << printed;
    // Instances after the first share the class's instance keyclass.
    EXPECT_NE(krn_get_inst_keyclass(krn_get_class_key_by_id(KRN_CLASS_DIALOG)), KRN_NO_KEYCLASS);
    // Destroying the dialog also takes its name out of the global hash, which would otherwise lead
    // to a dead key.
    EXPECT_EQ(_ui_krn_destroy_sub_tree(second), 0);
    EXPECT_EQ(_ui_krn_global_device_hash_find("second"), DB_HANDLE_ERROR);
}

TEST_F(CreateTest, SubComponentsKeepTheirIndexes)
{
    const db_handle owner = child(device, "list", KRN_CLASS_LIST);
    ASSERT_NE(owner, DB_HANDLE_ERROR);
    const db_handle first = _ui_krn_create_sub_component(owner, "s0", KRN_CLASS_SCROLL_BAR, KRN_NO_KEYCLASS, 0, nullptr);
    const db_handle second = _ui_krn_create_sub_component(owner, "s1", KRN_CLASS_SCROLL_BAR, KRN_NO_KEYCLASS, 1, nullptr);
    // One attribute with its value, ended by 0; a string value goes into its slot as an address.
    const ui_attr_slot attributes[] = {155, krn_slot("trail"), 0};
    // Index 5 follows 0 and 1, so the indexes 2 to 4 become holes.
    const db_handle fifth = _ui_krn_create_sub_component(owner, "s5", KRN_CLASS_LABEL, KRN_NO_KEYCLASS, 5, attributes);
    ASSERT_NE(fifth, DB_HANDLE_ERROR);
    EXPECT_STREQ(static_cast<const char*>(_ui_attr_retrieve_ptr(fifth, 155)), "trail");
    EXPECT_EQ(_ui_krn_is_sub_component(fifth), 1);
    EXPECT_EQ(krn_find_in_device_hash(device, "s5"), DB_HANDLE_ERROR); // private: in no hash
    db_handle* subs = nullptr;
    // The count is the highest index plus one, 5 + 1 = 6, with the holes included. It is not the
    // number of existing sub-components, which is three.
    ASSERT_EQ(_ui_krn_get_sub_components(owner, &subs), 6);
    const db_handle expected[] = {first, second, DB_HANDLE_ERROR, DB_HANDLE_ERROR, DB_HANDLE_ERROR, fifth};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(subs[i], expected[i]) << i;
    // The array is a copy for the caller, who frees it.
    krn_free(subs);
    // Both ends of the range are checked: 6 is one past the last index, and -1 lies before the
    // first.
    EXPECT_EQ(_ui_krn_get_sub_component(owner, 6), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_krn_get_sub_component(owner, -1), DB_HANDLE_ERROR);

    // Destroying one leaves a hole; the array keeps its length.
    EXPECT_EQ(_ui_krn_destroy_sub_tree(second), 0);
    EXPECT_EQ(_ui_krn_get_sub_component(owner, 1), DB_HANDLE_ERROR);
    // The indexes after the hole do not move up, so an owner may go on finding its parts by fixed
    // numbers.
    EXPECT_EQ(_ui_krn_get_sub_component(owner, 5), fifth);

    // A copy under another owner names its original.
    const db_handle other = child(device, "other", KRN_CLASS_LIST);
    // The copy takes index 0 of its new owner, whatever index its original had. The link goes from
    // copy to original, so the original itself names none.
    const db_handle copy = _ui_krn_create_sub_component_copy(fifth, other, 0);
    ASSERT_NE(copy, DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_krn_get_sub_comp_copy(copy), fifth);
    EXPECT_EQ(_ui_krn_get_sub_comp_copy(fifth), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_krn_get_sub_component(other, 0), copy);
}

TEST_F(CreateTest, RenamesMovesAndReparentsKeepTheHashesRight)
{
    const db_handle a = child(device, "a");
    const db_handle b = child(device, "b");
    const db_handle layout = child(device, "layout", KRN_CLASS_LAYOUT);
    ASSERT_NE(layout, DB_HANDLE_ERROR);

    // Renaming to the present name is a success and not a clash with itself.
    EXPECT_EQ(_ui_krn_rename_component(a, "a"), 0);
    const db_handle sub = _ui_krn_create_sub_component(layout, "part", KRN_CLASS_LABEL, KRN_NO_KEYCLASS, 0, nullptr);
    // A sub-component reports success but keeps its name, so the result alone does not tell
    // whether a rename took place.
    EXPECT_EQ(_ui_krn_rename_component(sub, "renamed"), 0);
    EXPECT_STREQ(db_key_name(sub), "part");

    // A rename has to do both halves in the hash: enter the new name and remove the old one.
    EXPECT_EQ(_ui_krn_rename_component(a, "first"), 0);
    EXPECT_EQ(krn_find_in_device_hash(device, "first"), a);
    EXPECT_EQ(krn_find_in_device_hash(device, "a"), DB_HANDLE_ERROR);
    // A taken name is told to the user; the rename still happens.
    const std::string printed = printed_by([&] { EXPECT_EQ(_ui_krn_rename_component(b, "first"), 0); });
    EXPECT_NE(printed.find("Component named 'first@d' is not unique"), std::string::npos) << printed;
    // After the clash the hash leads to the component renamed last, so a can no longer be found
    // under "first".
    EXPECT_EQ(krn_find_in_device_hash(device, "first"), b);

    // A renamed device is found by its new name.
    EXPECT_EQ(_ui_krn_rename_component(device, "dialog"), 0);
    // A device is kept in the global hash as well, and there too the old name has to go.
    EXPECT_EQ(_ui_krn_global_device_hash_find("dialog"), device);
    EXPECT_EQ(_ui_krn_global_device_hash_find("d"), DB_HANDLE_ERROR);

    // Placed before a, the layout becomes the device's first child, index 0.
    EXPECT_EQ(_ui_krn_move_component(layout, DB_BEFORE, a), 0);
    EXPECT_EQ(db_subkey_by_index(device, 0), layout);
    // The sub-component lives under the layout while a is a child of the device, and the move is
    // refused.
    EXPECT_EQ(_ui_krn_move_component(sub, DB_AFTER, a), -1);

    // The reparented key's name moved; the hash follows it while the key
    // table grows.
    EXPECT_EQ(_ui_krn_reparent(a, layout), 0);
    EXPECT_EQ(db_parent_key(a), layout);
    for (int i = 0; i < 300; ++i)
        (void)db_add_subkey(layout, ("filler" + std::to_string(i)).c_str(), DB_KEYCLASS_PLAIN);
    // Renaming after the growth shows that the hash entry of the moved key can still be found and
    // replaced.
    EXPECT_EQ(_ui_krn_rename_component(a, "again"), 0);
    EXPECT_EQ(krn_find_in_device_hash(device, "again"), a);
    EXPECT_EQ(krn_find_in_device_hash(device, "layout"), layout);
}

TEST_F(CreateTest, DeletingAComponentTakesItsSubTree)
{
    const db_handle layout = child(device, "layout", KRN_CLASS_LAYOUT);
    const db_handle inner = child(layout, "inner");
    ASSERT_NE(inner, DB_HANDLE_ERROR);
    std::string printed = printed_by([&] { EXPECT_EQ(_ui_krn_delete_component(device, "none"), -1); });
    EXPECT_NE(printed.find("DeleteComponent: Failed to find component named 'none' in component 'd@d'"),
              std::string::npos)
        << printed;
    // This name does exist in the device, but below the layout. Deletion works on direct children,
    // so it is refused with a message of its own.
    printed = printed_by([&] { EXPECT_EQ(_ui_krn_delete_component(device, "inner"), -1); });
    EXPECT_NE(printed.find("DeleteComponent: component named 'inner' is not a child of component 'd@d'"),
              std::string::npos)
        << printed;
    // Answers the grid's part in a deletion with 0, so that the delete below can go through.
    ui_krn_seams seams{};
    seams.size = sizeof seams;
    seams.grid_delete_component = [](db_handle) { return 0; };
    _ui_krn_set_seams(&seams);
    EXPECT_EQ(_ui_krn_delete_component(device, "layout"), 0);
    EXPECT_EQ(db_subkey_by_name(device, "layout"), DB_HANDLE_ERROR);
    EXPECT_EQ(krn_find_in_device_hash(device, "layout"), DB_HANDLE_ERROR);
    // The child was not named in the call, yet its hash entry goes with its parent's.
    EXPECT_EQ(krn_find_in_device_hash(device, "inner"), DB_HANDLE_ERROR);
}

TEST_F(CreateTest, AVirtualDialogLendsItsComponentsToTheRealDevice)
{
    const db_handle host = child(device, "host", KRN_CLASS_LAYOUT);
    const db_handle field = child(host, "field");
    ASSERT_NE(field, DB_HANDLE_ERROR);
    // The virtual dialog takes over what the host holds: from here field has inner as its device,
    // while its real device stays the outer dialog. Its name is then found in the hashes of both.
    const db_handle inner = _ui_krn_create_virtual_dialog_component("inner", host, kNoSlots);
    ASSERT_NE(inner, DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_krn_is_virtual(inner), 1);
    EXPECT_EQ(_ui_krn_get_device(field), inner);
    EXPECT_EQ(_ui_krn_get_real_device(field), device);
    EXPECT_EQ(krn_find_in_device_hash(inner, "field"), field);
    EXPECT_EQ(krn_find_in_device_hash(device, "field"), field);
    // A name held inside the virtual dialog is taken in the real device.
    const std::string printed = printed_by([&] { EXPECT_EQ(child(device, "field"), DB_HANDLE_ERROR); });
    EXPECT_NE(printed.find("AddComponent: field is not a unique name"), std::string::npos) << printed;
    // The host got this callback with the virtual dialog, and it is gone again once the virtual
    // dialog has ended.
    EXPECT_EQ(_ui_krn_action_is_set(host, UI_ACTION_DESTROY_NOTIFY), 1);

    // The virtual dialog's end gives the components back.
    EXPECT_EQ(run_callbacks(inner, UI_ACTION_DESTROY_NOTIFY), 0);
    EXPECT_EQ(_ui_krn_action_is_set(host, UI_ACTION_DESTROY_NOTIFY), 0);
    EXPECT_EQ(_ui_krn_get_device(field), device);
    EXPECT_EQ(krn_find_in_device_hash(inner, "field"), DB_HANDLE_ERROR);
    EXPECT_EQ(krn_find_in_device_hash(device, "field"), field);
    EXPECT_EQ(_ui_krn_destroy_sub_tree(inner), 0);
    // The field has been given back by now, so destroying the virtual dialog leaves its entry in
    // the real device alone.
    EXPECT_EQ(krn_find_in_device_hash(device, "field"), field);
}

TEST_F(CreateTest, AFailedInstantiateNotifyKeepsThePlatformObjectAway)
{
    krn_class_record* record = krn_class_by_id(KRN_CLASS_LABEL);
    // The record belongs to the class and not to this label, so the function put in here has to be
    // taken out again at the end.
    record->setup_methods.create_platform = make_platform_object;
    s_platform_objects = 0;
    const db_handle label = child(device, "l");
    ASSERT_NE(label, DB_HANDLE_ERROR);
    // First the good case: with no notify callback on the label, the platform object is made and
    // the count goes to 1.
    EXPECT_EQ(_ui_krn_create_instance(label), 1);
    EXPECT_EQ(s_platform_objects, 1);

    // The action must be set on the label for a notice to be sent at all; the failure itself comes
    // from the loop's answer below.
    ASSERT_EQ(_ui_krn_class_add_action_callback(label, UI_ACTION_INSTANTIATE_NOTIFY, notify_instantiate, 0, 0), 0);
    ui_loop_queries loop{};
    loop.size = sizeof loop;
    // Stands for a notify callback that fails, whatever the component or the action.
    loop.process_action = [](db_handle, int32_t) { return -1; };
    _ui_loop_set_queries(&loop);
    ui_cmd_queries commands{};
    commands.size = sizeof commands;
    // Logs event and action of each ghost notice, so that their order can be compared afterwards.
    commands.ghost_hook = [](int32_t event, db_handle, intptr_t action, intptr_t, int32_t) {
        instance_log().calls.push_back("ghost:" + std::to_string(event) + "/" + std::to_string(action));
        return 0;
    };
    _uicmd_set_queries(&commands);
    EXPECT_EQ(_ui_krn_create_instance(label), -1);
    // Still 1 from the first creation: the failed notify came before the platform object would
    // have been made.
    EXPECT_EQ(s_platform_objects, 1);
    // The command and set steps still ran between the ghost notices.
    EXPECT_EQ(instance_log().calls, (std::vector<std::string>{"ghost:13/95", "ghost:14/95"}));
    // Takes back the tables and the platform function, so that neither later steps nor other tests
    // meet a loop that answers -1.
    _uicmd_set_queries(nullptr);
    record->setup_methods.create_platform = nullptr;
    _ui_loop_set_queries(nullptr);
}

TEST_F(CreateTest, QuestionsAboutInstances)
{
    const db_handle label = child(device, "l");
    EXPECT_EQ(krn_comp_is_deleted(label), 0);
    // Whether a component counts as deleted is told by its name: the label is intact, and this
    // name alone turns the answer from 0 to 1.
    EXPECT_EQ(_ui_krn_rename_component(label, "_%1"), 0);
    EXPECT_EQ(krn_comp_is_deleted(label), 1);
    EXPECT_EQ(krn_on_instance_tree(label), 1);
    EXPECT_EQ(krn_on_instance_tree(krn_get_class_key_by_id(KRN_CLASS_LABEL)), 0);
    // The error handle gives back the error value and not 0, so a caller can tell a bad handle
    // from a key outside the tree.
    EXPECT_EQ(krn_on_instance_tree(DB_HANDLE_ERROR), DB_HANDLE_ERROR);
    EXPECT_EQ(krn_get_resource(label), DB_HANDLE_ERROR); // made from no resource
    EXPECT_EQ(krn_get_res_search_id(label), 0);
    // The original still has the name "_%1". The copy goes by the name given here, is entered in
    // the device's hash under it and keeps the label class.
    const db_handle copy = _ui_krn_copy_instance(device, "copy", label);
    ASSERT_NE(copy, DB_HANDLE_ERROR);
    EXPECT_EQ(krn_find_in_device_hash(device, "copy"), copy);
    EXPECT_EQ(krn_get_class_id(copy), KRN_CLASS_LABEL);
}
