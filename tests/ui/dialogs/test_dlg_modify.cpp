// The Dialog's modify rules: attributes fixed once managed, style changes
// between the dialog lists, focus, maximize, alignment, AlwaysAbove and the
// start location's reset of the remembered place.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/dialogs/dialog_kind_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/dialogs/dlg_stack.h"
#include "ui/kernel/krn_modify.h"

namespace {

// Drives _ui_krn_modify on new dialogs and reads the outcome back from the attributes, the printed
// messages and the dialog lists. managed_dialog puts the handle into the fixture's managed set,
// which the refusal and list tests build on, while the alignment and position test uses a dialog
// outside that set. Refusals go through modify_message, which checks the result and captures the
// print in one call.
struct DialogModifyTest : DialogKindFixture {
    db_handle managed_dialog(const char* name, int32_t style)
    {
        const db_handle dialog = styled_dialog(name, style);
        loop_log().managed.insert(dialog);
        return dialog;
    }

    // The message the modify printed, with its result.
    std::string modify_message(db_handle dialog, int32_t attribute, ui_attr_slot value, int expected)
    {
        // The result is checked with EXPECT inside the lambda, so a wrong result still lets the
        // captured text reach the caller, and the failure names the attribute.
        return printed_by([&] { EXPECT_EQ(_ui_krn_modify(dialog, attribute, value), expected) << attribute; });
    }
};

ui_attr_slot text(const char* value)
{
    return krn_slot(value);
}

TEST_F(DialogModifyTest, RefusalsNameTheAttributeAndTheDialog)
{
    const db_handle dialog = managed_dialog("refusing", UI_MODELESS);
    // Two cases need a component that exists but is the wrong kind: "caption" can neither take the
    // focus nor stand as a dialog. "nowhere" is left out so that the lookup itself fails.
    ASSERT_EQ(operate(dialog, 2053, {text("caption"), KRN_CLASS_LABEL, 0}), 0);
    const struct {
        int32_t attribute;
        ui_attr_slot value;
        const char* message;
    } cases[] = {
        {DLG_ATTR_WIDTH, 300, "Cannot modify _Width for Dialog: refusing once it has been managed"},
        {DLG_ATTR_SIZING_TYPE, 1, "Cannot modify _SizingType for Dialog: refusing"},
        {DLG_ATTR_FOCUS, text("caption"), "Attempt to set focus on a non-focusable component caption, in Dialog refusing"},
        {DLG_ATTR_FOCUS, text("nowhere"), "Dialog refusing does not contain component nowhere, modifying Focus"},
        {DLG_ATTR_MAXIMIZED, 1, "Attempt to maximize a dialog with no maximize button: refusing"},
        {DLG_ATTR_ALWAYS_ABOVE, text("caption"), "Referenced component <caption> is not a dialog"},
    };
    for (const auto& c : cases) {
        // Read anew for each case, so the check that a refused modify leaves the value alone does
        // not depend on the order of the cases.
        const int32_t before = _ui_attr_retrieve_int(dialog, c.attribute);
        const std::string printed = modify_message(dialog, c.attribute, c.value, -1);
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
        EXPECT_EQ(_ui_attr_retrieve_int(dialog, c.attribute), before) << c.message;
    }
}

TEST_F(DialogModifyTest, ButtonAlignmentKeepsOneOrZeroAndStartLocationForgetsThePlace)
{
    const db_handle dialog = styled_dialog("aligned", UI_MODELESS);
    // 7 is accepted with result 0 but stored as 0; only the 1 below is kept as given.
    ASSERT_EQ(_ui_krn_modify(dialog, DLG_ATTR_BUTTON_ALIGNMENT, 7), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_BUTTON_ALIGNMENT), 0);
    ASSERT_EQ(_ui_krn_modify(dialog, DLG_ATTR_BUTTON_ALIGNMENT, 1), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_BUTTON_ALIGNMENT), 1);

    ASSERT_EQ(_ui_krn_modify(dialog, DLG_ATTR_X_POS, 120, DLG_ATTR_Y_POS, 80), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_X), 120);
    EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_Y), 80);
    // Neither position is named in this call, yet the 120 and 80 set above must both be gone
    // afterwards.
    ASSERT_EQ(_ui_krn_modify(dialog, DLG_ATTR_START_LOCATION, 5), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_X_POS), DLG_UNSET_POS);
    EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_Y_POS), DLG_UNSET_POS);
}

TEST_F(DialogModifyTest, DialogStyleMovesAManagedDialogBetweenTheLists)
{
    const db_handle dialog = managed_dialog("restyled", UI_MENU_MODAL);
    ASSERT_GT(dlg_push_blocking(dialog), 0);
    ASSERT_EQ(dlg_dialog_is_blocking(dialog), 1);
    ASSERT_EQ(_ui_krn_modify(dialog, DLG_ATTR_DIALOG_STYLE, UI_MODELESS), 0);
    EXPECT_EQ(dlg_dialog_is_blocking(dialog), 0);
    EXPECT_EQ(dlg_remove_modeless(dialog), 0); // it was the record's one entry

    const db_handle running = managed_dialog("running", UI_MENU_MODAL);
    ASSERT_GT(dlg_push_blocking(running), 0);
    // The flag is set by hand, so the refusal is tested without a loop that would have to be
    // ended. The same change from menu modal (0) to modeless (1) succeeded above for a dialog
    // without the flag.
    ASSERT_EQ(_ui_attr_modify_int(running, DLG_ATTR_IN_EVENTLOOP, 1), 0);
    const std::string printed = modify_message(running, DLG_ATTR_DIALOG_STYLE, UI_MODELESS, -1);
    EXPECT_NE(printed.find("Cannot modify DialogStyle for Dialog: running from 0 to 1 whilst running"),
              std::string::npos)
        << printed;
    EXPECT_EQ(dlg_dialog_is_blocking(running), 1);
    // No loop ran that could clear the flag, so the test puts it back itself.
    ASSERT_EQ(_ui_attr_modify_int(running, DLG_ATTR_IN_EVENTLOOP, 0), 0);
}

} // namespace
