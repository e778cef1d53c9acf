// How devices relate: parent-modal blocking and the default parent, child
// lists, common ancestors, the walks over other devices inside a real
// device, and where the focus goes when a sub-tree leaves.
#include "ui/kernel/krn_device.h"

#include "tests/ui/kernel/instance_fixture.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_modify.h"
#include "zarevud/rtlcore/xar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The numbers are attribute ids handed to the modify and retrieve calls. PARENT is the same 157
// that ties a virtual device to its real one in the device hash tests.
constexpr int32_t DIALOG_STYLE = 16;
constexpr int32_t RELATIONS_USER_INPUT = 30;
constexpr int32_t PARENT = 157;
constexpr int32_t POSITION_X = 789;
constexpr int32_t POSITION_Y = 790;

const ui_attr_slot kNoRelationSlots[] = {0};

// Log that the loop callbacks append to. It is static and outlives a test, so whoever reads it has
// to clear it first.
std::vector<std::string>& focus_calls()
{
    static std::vector<std::string> calls;
    return calls;
}

// The callbacks are lambdas without captures, as plain function pointers require, so the focused
// and the one focusable component reach them through these two globals.
db_handle s_focus = DB_HANDLE_ERROR;
db_handle s_focusable = DB_HANDLE_ERROR;

// Fixture for device relations: it registers dialogs with a changeable input state and offers
// short helpers for styled dialogs, children and positions. Its TearDown takes back the default
// parent and the loop queries, which are set through global calls and could otherwise reach the
// next test.
struct RelationTest : InstanceTest {
    // Dialogs let applications change their input state.
    static int dialog_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                                  ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
    {
        const int32_t appl[] = {RELATIONS_USER_INPUT};
        // The standard device set-up runs first and a failure there stops the call; the extra
        // attribute is then added to the same class key. The count of 1 has to match the length of
        // appl.
        if (ui_fill_detail::device_get_methods(class_key, class_methods, setup_methods, inst_methods) != 0)
            return -1;
        return krn_add_appl_attrs(class_key, appl, 1);
    }
    // Replaces the fixture's own choice of kinds so that dialogs go through dialog_get_methods
    // above, while the desktop and the dock keep the stock fillers. The size field is set before
    // the table is handed over.
    void install_kinds() override
    {
        auto* kind = ui_fill_detail::kind_get_methods;
        ui_dialogs_services dialogs{};
        dialogs.size = sizeof dialogs;
        dialogs.desktop_get_methods = ui_fill_detail::desktop_get_methods;
        dialogs.dialog_get_methods = dialog_get_methods;
        dialogs.dock_get_methods = kind;
        _ui_krn_set_dialogs_services(&dialogs);
    }
    void TearDown() override
    {
        (void)_ui_krn_set_default_parent_device(DB_HANDLE_ERROR);
        // The queries installed by a test point at lambdas that read this file's globals, so they
        // are taken out before the base fixture is torn down.
        _ui_loop_set_queries(nullptr);
        InstanceTest::TearDown();
    }

    // Uses EXPECT because a gtest ASSERT cannot be used in a function that returns a value. After
    // a failed style change the device is still returned.
    static db_handle styled_dialog(const char* name, int32_t style)
    {
        const db_handle device = dialog(name);
        EXPECT_EQ(_ui_krn_class_modify_list(device, DIALOG_STYLE, style), 0);
        return device;
    }
    static db_handle child(db_handle parent, const char* name, int32_t klass = KRN_CLASS_LABEL)
    {
        return _ui_krn_class_vcreate_component(parent, name, klass, kNoRelationSlots);
    }
    // Gives the component both coordinates. The walk test depends on this: a component without
    // them is skipped, as "unplaced" shows there.
    static void place(db_handle component)
    {
        ASSERT_EQ(_ui_attr_modify_int(component, POSITION_X, 1), 0);
        ASSERT_EQ(_ui_attr_modify_int(component, POSITION_Y, 1), 0);
    }
    static int32_t input_of(db_handle device) { return _ui_attr_retrieve_int(device, RELATIONS_USER_INPUT); }
};

} // namespace

TEST_F(RelationTest, AParentModalDialogBlocksItsParentUntilItGoes)
{
    const db_handle main = styled_dialog("main", UI_MODELESS);
    const db_handle modal = styled_dialog("modal", UI_PARENT_MODAL);
    // The call succeeds with 0 even though it sets no parent, so the return value alone does not
    // tell whether the dialog was parented.
    EXPECT_EQ(_ui_krn_parent_device(modal), 0); // no default parent: nothing happens
    EXPECT_EQ(_ui_attr_retrieve_int(modal, PARENT), static_cast<int32_t>(DB_HANDLE_ERROR));

    EXPECT_EQ(_ui_krn_set_default_parent_device(main), 0);
    EXPECT_EQ(_ui_krn_parent_device(modal), 0);
    EXPECT_EQ(static_cast<db_handle>(_ui_attr_retrieve_int(modal, PARENT)), main);
    // Blocking shows as bit 2 in the parent's input state. The mask leaves other bits out of the
    // comparison, and the same bit must be clear again after the reset.
    EXPECT_EQ(input_of(main) & 2, 2);
    EXPECT_EQ(_ui_krn_get_default_parent_device(), modal);

    // A modeless dialog opened meanwhile hangs below the modal one.
    const db_handle helper = styled_dialog("helper", UI_MODELESS);
    // The helper takes modal as its parent but, being modeless, does not become the default parent
    // itself.
    EXPECT_EQ(_ui_krn_parent_device(helper), 0);
    EXPECT_EQ(_ui_krn_get_default_parent_device(), modal);

    // One reset undoes three things: main is unblocked, the default parent returns from modal to
    // main, and helper, which hung below modal, is moved up to main so that it does not refer to a
    // dialog that has gone.
    EXPECT_EQ(_ui_krn_reset_device_parent(modal), 0);
    EXPECT_EQ(input_of(main) & 2, 0);
    EXPECT_EQ(_ui_krn_get_default_parent_device(), main);
    EXPECT_EQ(static_cast<db_handle>(_ui_attr_retrieve_int(helper, PARENT)), main);
}

// A parent-modal dialog managed while there was no default parent had no
// parent to block: it goes quietly. One whose parent went is reported.
TEST_F(RelationTest, AParentModalDialogWithoutAParentGoesQuietly)
{
    const db_handle alone = styled_dialog("alone", UI_PARENT_MODAL);
    EXPECT_EQ(_ui_krn_parent_device(alone), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_reset_device_parent(alone), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("parent is missing"), std::string::npos);

    const db_handle main = styled_dialog("main", UI_MODELESS);
    const db_handle modal = styled_dialog("modal", UI_PARENT_MODAL);
    EXPECT_EQ(_ui_krn_set_default_parent_device(main), 0);
    EXPECT_EQ(_ui_krn_parent_device(modal), 0);
    // The key of main is deleted while modal still records it as parent. That is what separates
    // this from the first half: a parent was set and is gone, so the reset returns -1 and reports
    // it.
    ASSERT_EQ(db_del_key(main), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_reset_device_parent(modal), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("parent is missing for UI_PARENT_MODAL device"),
              std::string::npos);
}

TEST_F(RelationTest, TheDefaultParentIsAContainerOrNone)
{
    const db_handle main = styled_dialog("main", UI_APPLICATION_MODAL);
    const db_handle label = child(main, "label");
    EXPECT_EQ(_ui_krn_set_default_parent_device(main), 0);
    // A label is no container. The call still returns 0, but main stays the default, so a caller
    // cannot tell from the result that the request was ignored.
    EXPECT_EQ(_ui_krn_set_default_parent_device(label), 0);
    EXPECT_EQ(_ui_krn_get_default_parent_device(), main);

    // An application-modal dialog passes the default on to a modal parent
    // only.
    const db_handle second = styled_dialog("second", UI_APPLICATION_MODAL);
    EXPECT_EQ(_ui_krn_parent_device(second), 0);
    EXPECT_EQ(_ui_krn_get_default_parent_device(), second);
    // Second's parent main is application-modal here, so the default goes back to main. After main
    // is made modeless below, the same pair of calls leaves no default parent at all.
    EXPECT_EQ(_ui_krn_reset_device_parent(second), 0);
    EXPECT_EQ(_ui_krn_get_default_parent_device(), main);
    EXPECT_EQ(_ui_krn_class_modify_list(main, DIALOG_STYLE, UI_MODELESS), 0);
    EXPECT_EQ(_ui_krn_parent_device(second), 0);
    EXPECT_EQ(_ui_krn_reset_device_parent(second), 0);
    EXPECT_EQ(_ui_krn_get_default_parent_device(), DB_HANDLE_ERROR);

    // The setter returns the previous pending dialog. The first call finds none; the second clears
    // the entry and hands back main, which also leaves nothing pending for later tests.
    EXPECT_EQ(_ui_krn_set_pending_dialog(main), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_krn_set_pending_dialog(DB_HANDLE_ERROR), main);
}

TEST_F(RelationTest, ChildListsAndCommonAncestors)
{
    const db_handle first = dialog("first");
    const db_handle second = dialog("second");
    const db_handle layout = child(first, "layout", KRN_CLASS_LAYOUT);
    const db_handle a = child(layout, "a");
    const db_handle b = child(layout, "b");
    const db_handle pane = child(first, "pane", KRN_CLASS_MENU_PANE);
    // A sub-component sits beside a and b under layout but is counted apart from them, which the
    // flag of the complete child list makes visible below.
    const db_handle part = _ui_krn_create_sub_component(layout, "part", KRN_CLASS_LABEL, KRN_NO_KEYCLASS, 0, nullptr);
    ASSERT_NE(part, DB_HANDLE_ERROR);
    ASSERT_NE(pane, DB_HANDLE_ERROR);

    db_handle* children = nullptr;
    // For the desktop the list starts with the desktop itself, followed by its devices in creation
    // order, so two dialogs give three entries.
    const int32_t devices = _ui_krn_build_complete_child_list(_ui_krn_get_desktop(), 0, &children);
    EXPECT_EQ(std::vector<db_handle>(children, children + devices),
              (std::vector<db_handle>{_ui_krn_get_desktop(), first, second}));
    // Each call stores a new array in children, so the previous one is released first. The count
    // and the first element must be read before that.
    xar_free(&children);
    EXPECT_EQ(_ui_krn_build_complete_child_list(first, 0, &children), 1); // the menu pane is no child
    EXPECT_EQ(children[0], layout);
    xar_free(&children);
    EXPECT_EQ(_ui_krn_build_complete_child_list(layout, 0, &children), 2);
    xar_free(&children);
    // With the flag at 1 the sub-component joins the list: a, b and part make 3, where the flag 0
    // above gave 2.
    EXPECT_EQ(_ui_krn_build_complete_child_list(layout, 1, &children), 3);
    xar_free(&children);
    // An empty result leaves a null pointer, so there is nothing to free after this call.
    EXPECT_EQ(_ui_krn_build_complete_child_list(a, 0, &children), 0);
    EXPECT_EQ(children, nullptr);
    db_handle* block = nullptr;
    EXPECT_EQ(_ui_krn_build_child_list(layout, &block), 2); // the layers below get a plain block
    // This block comes from another allocator than the arrays above and goes back through
    // _ui_krn_free, not xar_free.
    _ui_krn_free(block);

    EXPECT_EQ(_ui_krn_common_ancestor(a, b), layout);
    // A component counts as its own ancestor here: a and its parent layout answer layout, and a
    // with itself answers a.
    EXPECT_EQ(_ui_krn_common_ancestor(a, layout), layout);
    EXPECT_EQ(_ui_krn_common_ancestor(part, b), layout);
    EXPECT_EQ(_ui_krn_common_ancestor(a, a), a);
    // Chains that end apart answer the top of the first.
    EXPECT_EQ(_ui_krn_common_ancestor(b, second), first);
    // Second now hangs below first, so first is a true common ancestor. The answer equals the one
    // above, where first was merely the top of the first chain; callers cannot tell the two cases
    // apart from it.
    ASSERT_EQ(_ui_krn_class_modify_list(second, PARENT, static_cast<int32_t>(first)), 0);
    EXPECT_EQ(_ui_krn_common_ancestor(b, second), first);
}

TEST_F(RelationTest, WalksVisitTheOtherDevicesOfARealDevice)
{
    const db_handle real = dialog("real");
    const db_handle before = child(real, "before");
    const db_handle host = child(real, "host", KRN_CLASS_LAYOUT);
    const db_handle inside = child(host, "inside");
    const db_handle after = child(real, "after");
    // This child is left out of the placing loop below on purpose; it sits under host like inside,
    // so the difference in the skip result comes from the missing position.
    const db_handle unplaced = child(host, "unplaced");
    for (db_handle component : {before, host, inside, after})
        place(component);
    // The virtual dialog is created inside host, after the other components are placed, and gives
    // the real device a second device within it.
    const db_handle inner = _ui_krn_create_virtual_dialog_component("inner", host, kNoRelationSlots);
    ASSERT_NE(inner, DB_HANDLE_ERROR);

    EXPECT_EQ(_ui_krn_skip_in_device_walk(unplaced), 1);
    EXPECT_EQ(_ui_krn_skip_in_device_walk(inside), 0);
    EXPECT_EQ(_ui_krn_get_first_other_device_comp(before), host);
    EXPECT_EQ(_ui_krn_get_last_other_device_comp(before), inside);
    // The start matters: from before the first component is host, while from inside it is real
    // itself.
    EXPECT_EQ(_ui_krn_get_first_other_device_comp(inside), real);
    EXPECT_EQ(_ui_krn_get_next_other_device_comp(inside), after);
    // The walk does not wrap. Past after there is no next, and ahead of before there is no
    // previous; both answer DB_HANDLE_ERROR.
    EXPECT_EQ(_ui_krn_get_next_other_device_comp(after), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_krn_get_prev_other_device_comp(after), inside);
    EXPECT_EQ(_ui_krn_get_prev_other_device_comp(before), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_krn_get_next_other_device_comp(real), host);
}

TEST_F(RelationTest, FocusLeavingASubTreeGoesToAFocusableAncestorOrBack)
{
    const db_handle device = dialog("d");
    const db_handle outer = child(device, "outer", KRN_CLASS_LAYOUT);
    const db_handle inner = child(outer, "inner", KRN_CLASS_LAYOUT);
    const db_handle field = child(inner, "field");
    const db_handle other = child(device, "other");
    ui_loop_queries loop{};
    // The table is zeroed and its size filled in before use; the three callbacks set here are the
    // focus query and the two ways the focus can move.
    loop.size = sizeof loop;
    loop.get_focus_component = [] { return s_focus; };
    loop.focus_set = [](db_handle component) { focus_calls().push_back("set:" + std::to_string(component)); return 0; };
    loop.focus_tab_backward = [](db_handle component) {
        focus_calls().push_back("back:" + std::to_string(component));
        return 0;
    };
    _ui_loop_set_queries(&loop);
    ui_krn_seams seams{};
    seams.size = sizeof seams;
    seams.is_focusable = [](db_handle component) { return component == s_focusable ? 1 : 0; };
    _ui_krn_set_seams(&seams);

    // One row holds the focused component, the single component that counts as focusable, the root
    // of the sub-tree that leaves, and the loop calls expected in order.
    struct Case {
        db_handle focus;
        db_handle focusable;
        db_handle root;
        std::vector<std::string> calls;
    };
    // In the first row field has the focus and inner leaves. The nearest candidate above inner is
    // outer, which is focusable, so it receives the focus. In the second row nothing is focusable,
    // so the focus tabs backward from field. In the fourth row device leaves, and outer goes with
    // it, so it is no target although it is focusable.
    const Case cases[] = {
        {field, outer, inner, {"set:" + std::to_string(outer)}},
        {field, DB_HANDLE_ERROR, inner, {"back:" + std::to_string(field)}},
        {other, outer, inner, {}},          // the focus is elsewhere
        {field, outer, device, {"back:" + std::to_string(field)}}, // the whole dialog goes
        {DB_HANDLE_ERROR, outer, inner, {}},
    };
    for (const Case& c : cases) {
        // The log is static, so without this the calls of earlier rows would be compared again.
        focus_calls().clear();
        s_focus = c.focus;
        s_focusable = c.focusable;
        EXPECT_EQ(_ui_krn_focus_leave_sub_tree(c.root), 0);
        EXPECT_EQ(focus_calls(), c.calls) << c.focus << " " << c.root;
    }
}
