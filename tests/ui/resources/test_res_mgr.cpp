// The resource manager's roots, lookups, walks, destruction and the
// management of dialogs with the blocking-dialog bookkeeping.
#include <string>
#include <vector>

#include "tests/ui/resources/mgr_fixture.h"
#include "ui/kernel/krn_geometry.h"

namespace {

// Shared by the visit callbacks, which only append to it. A test clears it before each walk whose
// order it checks.
std::vector<std::string> s_visits;

int note_visit(db_handle key, void*)
{
    s_visits.emplace_back(db_key_name(key));
    // The answer 1 lets the walk go on to the next key.
    return 1;
}

// Deletes the keys named "x..." and answers 3 for them.
int delete_marked(db_handle key, void*)
{
    // The name is copied before the key is deleted, because it is still needed for the test and
    // the record.
    const std::string name = db_key_name(key);
    s_visits.push_back(name);
    if (name[0] == 'x') {
        (void)db_del_key(key);
        // The answer 3 tells the walk that this key is gone and that another may have moved into
        // its place.
        return 3;
    }
    return 1;
}

TEST_F(MgrTest, RootsComeInOrderAndLookupsFindDevicesAndComponents)
{
    const db_handle components = db_subkey_by_name(root, "UI_COMPONENT_DB");
    ASSERT_NE(components, DB_HANDLE_ERROR);
    // The position under UI_COMPONENT_DB is part of what is checked: resources at 0, instances at
    // 1, placeholders at 2.
    EXPECT_EQ(db_subkey_by_index(components, 0), _ui_mgr_resource_db());
    EXPECT_EQ(db_subkey_by_index(components, 1), _ui_mgr_instance_db());
    EXPECT_EQ(db_subkey_by_index(components, 2), _ui_mgr_pholder_db());
    EXPECT_STREQ(db_key_name(_ui_mgr_resource_db()), "_UI_RESOURCE_DB");
    EXPECT_STREQ(db_key_name(_ui_mgr_instance_db()), "_UI_INSTANCE_DB");
    EXPECT_STREQ(db_key_name(_ui_mgr_pholder_db()), "_UI_PHOLDER_DB");

    const db_handle device = dialog("d", UI_MODELESS);
    const db_handle inner = layout(device, "e");
    const char* name = "d";
    // The same text at another address. The look-up must find the device both when the two names
    // are one pointer and when they are merely equal.
    const std::string twin = "d";
    EXPECT_EQ(_ui_mgr_find_component(name, name), device);
    EXPECT_EQ(_ui_mgr_find_component(name, twin.c_str()), device);
    EXPECT_EQ(_ui_mgr_find_component(name, "e"), inner);
    // The first name must be that of a device. The layout e is only a component inside d, so it is
    // not found under its own name.
    EXPECT_EQ(_ui_mgr_find_component("e", "e"), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_mgr_is_instance(inner), 1);
    EXPECT_EQ(_ui_mgr_is_instance(_ui_mgr_resource_db()), 0);
    // DB_HANDLE_ERROR is also the plain answer for "there is none", here for a dialog without
    // buttons.
    EXPECT_EQ(_ui_mgr_first_std_button(device), DB_HANDLE_ERROR);
    db_handle* devices = nullptr;
    const int32_t count = _ui_mgr_list_devices(&devices);
    ASSERT_GE(count, 1);
    // The newest device comes last in the list. Others may be there already, so the index is taken
    // from the end.
    EXPECT_EQ(devices[count - 1], device);
    // The list is allocated for the caller, who has to free it.
    freemem(devices);
}

TEST_F(MgrTest, WalksVisitInTheirOrderAndAReplacedKeyIsNeverVisitedTwice)
{
    // The tree for the walks: w holds a, x1, x2 and b in that order, and a holds a1.
    const db_handle top = dialog("w", UI_MODELESS);
    const db_handle a = layout(top, "a");
    (void)layout(a, "a1");
    (void)layout(top, "x1");
    (void)layout(top, "x2");
    (void)layout(top, "b");
    db_handle stop = DB_HANDLE_ERROR;

    s_visits.clear();
    EXPECT_EQ(_ui_mgr_traverse(top, &stop, nullptr, note_visit, nullptr), 0);
    // Children come before their parent, so a1 precedes a and the top key w is last.
    EXPECT_EQ(s_visits, (std::vector<std::string>{"a1", "a", "x1", "x2", "b", "w"}));
    // A walk that runs to its end leaves the stop key as it was.
    EXPECT_EQ(stop, DB_HANDLE_ERROR);
    s_visits.clear();
    EXPECT_EQ(_ui_mgr_traverse_reverse(top, &stop, nullptr, note_visit, nullptr), 0);
    // Siblings are taken from last to first, but children still come before their parent: a1
    // before a, and w at the end.
    EXPECT_EQ(s_visits, (std::vector<std::string>{"b", "x2", "x1", "a1", "a", "w"}));

    s_visits.clear();
    EXPECT_EQ(_ui_mgr_descend(top, &stop, nullptr, delete_marked, nullptr), 0);
    // This walk visits a parent before its children. Deleting x1 moves x2 into its index, so a
    // walk that simply stepped on would miss x2; it has to look at the same place again, without
    // visiting a key twice.
    EXPECT_EQ(s_visits, (std::vector<std::string>{"w", "a", "a1", "x1", "x2", "b"}));
    // Only a and b are left under w after both marked keys were deleted.
    EXPECT_EQ(db_subkey_count(top), 2);

    // A stopping answer gives the key; -1 is the walk's failure.
    auto stop_at_b = [](db_handle key, void*) { return std::string(db_key_name(key)) == "b" ? -1 : 1; };
    EXPECT_EQ(_ui_mgr_descend(top, &stop, nullptr, stop_at_b, nullptr), -1);
    EXPECT_STREQ(db_key_name(stop), "b");
}

TEST_F(MgrTest, ManagingABlockingDialogKeepsTheStackAndRefusesAReManageUnderAnother)
{
    const db_handle first = dialog("first", UI_MENU_MODAL);
    (void)layout(first, "body");
    const db_handle second = dialog("second", UI_APPLICATION_MODAL);
    EXPECT_EQ(_ui_mgr_manage("first"), 0);
    EXPECT_EQ(krn_is_managed(first), 1);
    EXPECT_EQ(mgr_fixture::lists().stack, (std::vector<db_handle>{first}));
    EXPECT_EQ(_ui_mgr_manage("second"), 0);
    // The stack lists the blocking dialogs from the bottom up, so the one managed last is at the
    // back and blocks those before it.
    EXPECT_EQ(mgr_fixture::lists().stack, (std::vector<db_handle>{first, second}));

    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_mgr_manage("first"), -1);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reported("Trying to re-manage a dialog (first) blocked by another blocking dialog (second@second)")) << printed;

    // Unmanaged while another is on top, it is still taken off the stack
    // (its input is blocked, so its components stay managed).
    testing::internal::CaptureStderr();
    // The answer is -1 and the dialog is reported as blocked, yet the bookkeeping does change:
    // only second remains on the stack.
    EXPECT_EQ(_ui_mgr_unmanage("first"), -1);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reported("Trying to unmanage a dialog (first) blocked by another blocking dialog (second@second)")) << printed;
    EXPECT_EQ(mgr_fixture::lists().stack, (std::vector<db_handle>{second}));
    EXPECT_EQ(krn_is_managed(first), 1);

    // Now modeless, managing it again records it as modeless.
    EXPECT_EQ(_ui_mgr_unmanage("second"), 0);
    EXPECT_EQ(_ui_mgr_manage("second"), 0);
    // The modality is changed while second is managed and still on the stack as a blocking dialog.
    EXPECT_EQ(_ui_attr_modify_int(second, 16, UI_MODELESS), 0);
    EXPECT_EQ(_ui_mgr_manage("second"), 0);
    // Managing it again moves it between the lists. If it stayed on the stack, it would go on
    // counting as a dialog that blocks others.
    EXPECT_TRUE(mgr_fixture::lists().stack.empty());
    EXPECT_EQ(mgr_fixture::lists().modeless, (std::vector<db_handle>{second}));
    EXPECT_EQ(_ui_mgr_manage("nothing"), -1);
}

TEST_F(MgrTest, AnInactiveBlockingDialogKeepsItsComponentsManaged)
{
    const db_handle device = dialog("busy", UI_PARENT_MODAL);
    const db_handle body = layout(device, "body");
    ASSERT_EQ(_ui_mgr_manage("busy"), 0);
    ASSERT_EQ(krn_is_managed(body), 1);
    // With attribute 793 set to -1 the dialog counts as inactive, which is the ground for the
    // refusal below.
    ASSERT_EQ(_ui_attr_modify_int(device, 793, -1), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_mgr_unmanage("busy"), -1);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reported("Trying to unmanage a dialog (busy) that is currently inactive.")) << printed;
    // The refusal must leave the whole dialog alone: both the device and the layout inside it are
    // still managed.
    EXPECT_EQ(krn_is_managed(body), 1);
    EXPECT_EQ(krn_is_managed(device), 1);
}

TEST_F(MgrTest, ShutdownDestroysTheUpperBlockingDialogFirstAndEmptiesTheInstances)
{
    const db_handle lower = dialog("lower", UI_MENU_MODAL);
    (void)layout(lower, "body");
    const db_handle upper = dialog("upper", UI_MENU_MODAL);
    (void)dialog("loose", UI_MODELESS);
    // A dialog that cannot be destroyed goes after its report, and shutdown goes on.
    const db_handle stuck = dialog("stuck", UI_MODELESS);
    ASSERT_EQ(_ui_mgr_manage("lower"), 0);
    ASSERT_EQ(_ui_mgr_manage("upper"), 0);
    testing::internal::CaptureStderr();
    // Shutdown answers 0 although one dialog fails on the way; that failure shows only in the
    // reports.
    EXPECT_EQ(_ui_mgr_term(), 0);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reported("Unable to completely destroy dialog <stuck@stuck>")) << printed;
    EXPECT_TRUE(reported("_ui_mgr_destroy failed for key <")) << printed;
    // The key of the failed dialog is deleted all the same, so no instance is left behind.
    EXPECT_FALSE(db_is_key_handle(stuck));
    const auto& destroyed = mgr_fixture::lists().destroyed;
    // The next check reads the first four entries, so there must be at least that many.
    ASSERT_GE(destroyed.size(), 4u);
    // The blocking dialogs go first, from the top of the stack down: upper, then lower. The
    // modeless ones follow with the newest first, so stuck, created after loose, precedes it.
    EXPECT_EQ(std::vector<std::string>(destroyed.begin(), destroyed.begin() + 4),
              (std::vector<std::string>{"upper", "lower", "stuck", "loose"}));
    EXPECT_EQ(db_subkey_count(_ui_mgr_instance_db()), 0);
    EXPECT_FALSE(db_is_key_handle(upper));
    EXPECT_FALSE(db_is_key_handle(lower));
    const auto& calls = mgr_fixture::lists().calls;
    // Counts the recorded calls that begin with "pop:". Two are expected, one for each dialog on
    // the stack.
    const auto pops = std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("pop:", 0) == 0; });
    EXPECT_EQ(pops, 2);
    EXPECT_TRUE(mgr_fixture::lists().stack.empty());
}

TEST_F(MgrTest, ADialogResourceIsDeletedByName)
{
    // The key is put straight under the resource root, since the deletion only needs a key of that
    // name there.
    const db_handle resource = db_add_subkey(_ui_mgr_resource_db(), "R", DB_KEYCLASS_PLAIN);
    ASSERT_NE(resource, DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_global_destroy_dialog_resource("R"), 0);
    EXPECT_FALSE(db_is_key_handle(resource));
    testing::internal::CaptureStderr();
    // The first call has already removed R, so this one, through the other entry point, finds
    // nothing, reports the name and answers -1.
    EXPECT_EQ(_ui_msg_destroy_dialog_resource("R"), -1);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reported("Unable to find dialog resource key 'R'")) << printed;
}

} // namespace
