// The Dock over the real Dialog kind: only modeless dialogs dock, one at a
// time; an empty dock has no size; a dock whose _Redraw is off keeps its
// size when its dialog changes; destroying the dock undocks its dialog,
// which lives on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/dialogs/dialog_kind_fixture.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/components/containers/layout.h"
#include "ui/components/buttons/pushbtn.h"
#include "ui/database/queries/img_queries.h"
#include "ui/dialogs/dlg_dock.h"
#include "ui/dialogs/internal/dlg_ids.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/svc_dialogs.h"

namespace dock_tests {

// OP_ADD goes to a dialog and makes a component in it; the other two go to the dock and take the
// name of a dialog.
enum : int32_t {
    OP_ADD = 2053,
    OP_ADD_DIALOG = 2310,
    OP_REMOVE_DIALOG = 2311,
};

// Operation arguments travel as integer slots, so a string is passed as its address. The text must
// therefore stay alive during the call, which the literals used here do.
ui_attr_slot text_slot(const void* pointer)
{
    return static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(pointer));
}

struct DockTest : DialogKindFixture {
    std::string printed;

    void install_kinds() override
    {
        // The base installs its kinds first. The dialogs table is then read, given the dock's
        // methods and written back whole, so the entries the base put there stay; a table built
        // from nothing would hand over nulls for them.
        DialogKindFixture::install_kinds();
        ui_dialogs_services dialogs{};
        _ui_krn_get_dialogs_services(&dialogs);
        dialogs.dock_get_methods = _ui_dock_get_methods;
        _ui_krn_set_dialogs_services(&dialogs);
    }
    // The modeless dialog "host" holding the Dock "dock".
    db_handle dock_in_host()
    {
        const db_handle host = styled_dialog("host", UI_MODELESS);
        // An ASSERT cannot be used in a function that returns a value, so a failed add is only
        // recorded here and the caller gets whatever handle the lookup answers.
        EXPECT_EQ(operate(host, OP_ADD, {text_slot("dock"), KRN_CLASS_DOCK, 0}), 0);
        return db_subkey_by_name(host, "dock");
    }
    int dock_op(db_handle dock, int32_t operation, const char* dialog)
    {
        // Refusals are reported on stderr, so each operation runs under a capture of its own.
        // printed is overwritten every time, and reported() therefore speaks of the latest dock_op
        // only.
        testing::internal::CaptureStderr();
        const int result = operate(dock, operation, {text_slot(dialog)});
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    // The dialog itself records the dock holding it. DB_HANDLE_ERROR is the value expected for a
    // dialog that is in no dock.
    static db_handle docked_parent(db_handle dialog)
    {
        return static_cast<db_handle>(_ui_attr_retrieve_int(dialog, DLG_ATTR_DOCKED_PARENT));
    }
    [[nodiscard]] bool reported(const std::string& text) const { return printed.find(text) != std::string::npos; }
};

TEST_F(DockTest, OnlyAModelessDialogDocksAndOneAtATime)
{
    const db_handle dock = dock_in_host();
    ASSERT_NE(dock, DB_HANDLE_ERROR);
    const db_handle modal = styled_dialog("modal", UI_APPLICATION_MODAL);
    const db_handle first = styled_dialog("first", UI_MODELESS);
    // The second dialog has the other modeless style, so its docking further down also shows that
    // UI_MENU_MODELESS is accepted.
    const db_handle second = styled_dialog("second", UI_MENU_MODELESS);
    EXPECT_EQ(dock_op(dock, OP_ADD_DIALOG, "modal"), -1);
    EXPECT_TRUE(reported("AddDialog: Dialog 'modal' is not modeless")) << printed;
    // A refused dialog must not be left half docked, so the dialog's own record is checked besides
    // the -1.
    EXPECT_EQ(docked_parent(modal), DB_HANDLE_ERROR);
    ASSERT_EQ(dock_op(dock, OP_ADD_DIALOG, "first"), 0) << printed;
    EXPECT_EQ(docked_parent(first), dock);
    EXPECT_EQ(dock_op(dock, OP_ADD_DIALOG, "second"), -1);
    EXPECT_TRUE(reported("AddDialog: Dock 'dock@host' is already occupied")) << printed;
    EXPECT_EQ(docked_parent(second), DB_HANDLE_ERROR);
    // Undocking the first dialog frees the place: the same add of "second" that was refused above
    // now succeeds.
    ASSERT_EQ(dock_op(dock, OP_REMOVE_DIALOG, "first"), 0) << printed;
    EXPECT_EQ(docked_parent(first), DB_HANDLE_ERROR);
    EXPECT_EQ(dock_op(dock, OP_ADD_DIALOG, "second"), 0) << printed;
    EXPECT_EQ(docked_parent(second), dock);
    // The dialog "first" still exists, but the dock now holds "second". Removal goes by what the
    // dock holds, not by whether the named dialog exists.
    EXPECT_EQ(dock_op(dock, OP_REMOVE_DIALOG, "first"), -1);
    EXPECT_TRUE(reported("RemoveDialog: Dialog 'first' not found in Dock 'dock@host'")) << printed;
}

TEST_F(DockTest, AnEmptyDockHasNoSizeAndAnOccupiedOneItsDialogs)
{
    const db_handle dock = dock_in_host();
    // Starting at -1 shows that the zeros expected below were written by the call and are not left
    // over.
    ui_size natural = {-1, -1};
    ui_size minimum = {-1, -1};
    ASSERT_EQ(_ui_krn_get_size(dock, &natural, &minimum), 0);
    EXPECT_EQ(natural.width, 0);
    EXPECT_EQ(natural.height, 0);
    EXPECT_EQ(minimum.width, 0);
    EXPECT_EQ(minimum.height, 0);
    const db_handle dialog = styled_dialog("inside", UI_MODELESS);
    ASSERT_EQ(dock_op(dock, OP_ADD_DIALOG, "inside"), 0) << printed;
    // The dialog gets its size after it was docked, so the 120 by 90 expected below must come from
    // the dialog's current size and not from one noted when it was added.
    ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_WIDTH, 120), 0);
    ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_HEIGHT, 90), 0);
    ASSERT_EQ(_ui_krn_get_size(dock, &natural, &minimum), 0);
    EXPECT_EQ(natural.width, 120);
    EXPECT_EQ(natural.height, 90);
}

TEST_F(DockTest, WithoutRedrawTheDockIgnoresItsDialogsSizeChanges)
{
    const db_handle dock = dock_in_host();
    const db_handle dialog = styled_dialog("inside", UI_MODELESS);
    ASSERT_EQ(dock_op(dock, OP_ADD_DIALOG, "inside"), 0) << printed;
    // The width is read after docking, since adding the dialog may already have changed it.
    const int32_t width = _ui_attr_retrieve_int(dock, DLG_ATTR_WIDTH);
    ASSERT_EQ(_ui_attr_modify_int(dock, DLG_ATTR_REDRAW, 0), 0);
    ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_WIDTH, width + 77), 0);
    // The dock is told of the change directly. With _Redraw off the call still answers 0, but the
    // width stays: a dock of 200 stays 200 although its dialog is now 277 wide.
    ASSERT_EQ(_ui_krn_child_resized(dock, dialog), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(dock, DLG_ATTR_WIDTH), width);
    // With _Redraw back, the next change reaches it.
    ASSERT_EQ(_ui_attr_modify_int(dock, DLG_ATTR_REDRAW, 1), 0);
    testing::internal::CaptureStderr();
    (void)_ui_krn_child_resized(dock, dialog);
    printed = testing::internal::GetCapturedStderr();
    // The dialog was not changed again in between; the repeated notice alone makes the dock take
    // over the width it ignored before.
    EXPECT_EQ(_ui_attr_retrieve_int(dock, DLG_ATTR_WIDTH), width + 77);
}

TEST_F(DockTest, DestroyingTheDockUndocksItsDialogWhichLivesOn)
{
    const db_handle dock = dock_in_host();
    const db_handle dialog = styled_dialog("inside", UI_MODELESS);
    ASSERT_EQ(dock_op(dock, OP_ADD_DIALOG, "inside"), 0) << printed;
    testing::internal::CaptureStderr();
    // Components are deleted by parent and name, so the host is found as the parent key of the
    // dock.
    EXPECT_EQ(_ui_krn_delete_component(db_parent_key(dock), "dock"), 0);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(db_is_key_handle(dialog), 1) << printed;
    // The dialog's record must be cleared too, or it would go on naming a dock that is gone.
    EXPECT_EQ(docked_parent(dialog), DB_HANDLE_ERROR);
}

// Dialogs that draw their own title bar, built of the real kinds.
struct DockTitleBarTest : DockTest {
    void install_kinds() override
    {
        DockTest::install_kinds();
        // Both service tables are copied by value, changed in one entry and set again, so the
        // kinds installed by DockTest keep their entries.
        ui_containers_services containers = *_ui_krn_containers_services();
        containers.layout_get_methods = _ui_layout_get_methods;
        _ui_krn_set_containers_services(&containers);
        ui_buttons_services buttons = *_ui_krn_buttons_services();
        buttons.pushbtn_get_methods = _ui_pushbtn_get_methods;
        _ui_krn_set_buttons_services(&buttons);
    }
    // With null here the dialogs of this fixture get the title bar that the test below looks up.
    const char* own_title_bar_switch() const override { return nullptr; }
    void SetUp() override
    {
        DockTest::SetUp();
        ui_img_queries images{};
        images.size = sizeof images;
        // No image is read in these tests: every load answers 0.
        images.image_load = [](const char*, int32_t) { return 0; };
        images.image_load_cursor = [](const char*, int32_t) { return 0; };
        images.symbol_image_load = [](const char*, int32_t) { return 0; };
        _ui_img_set_queries(&images);
    }
    void TearDown() override
    {
        // The queries are taken away before the base is torn down, so later tests do not find this
        // fixture's table.
        _ui_img_set_queries(nullptr);
        DockTest::TearDown();
    }
};

TEST_F(DockTitleBarTest, ADockedDialogHidesItsOwnTitleBarAndShowsItAgainWhenUndocked)
{
    const db_handle dock = dock_in_host();
    const db_handle dialog = styled_dialog("titled", UI_MODELESS);
    ASSERT_EQ(_ui_krn_create_instance(dialog), 1);
    const db_handle bar = _ui_dialog_title_bar(dialog);
    ASSERT_NE(bar, DB_HANDLE_ERROR);
    // The bar goes from visible to hidden to visible again; the same handle is used throughout, so
    // it is hidden and not destroyed.
    EXPECT_EQ(_ui_attr_retrieve_int(bar, DLG_ATTR_VISIBLE), 1);
    ASSERT_EQ(dock_op(dock, OP_ADD_DIALOG, "titled"), 0) << printed;
    EXPECT_EQ(_ui_attr_retrieve_int(bar, DLG_ATTR_VISIBLE), 0);
    ASSERT_EQ(dock_op(dock, OP_REMOVE_DIALOG, "titled"), 0) << printed;
    EXPECT_EQ(_ui_attr_retrieve_int(bar, DLG_ATTR_VISIBLE), 1);
}

} // namespace dock_tests
