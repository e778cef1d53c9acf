// The PushButton and StdButton kinds at display kind 0: what creation
// settles (link cursor and colour, keyboard input, the standard width
// group, a StdButton's attachments), attributes frozen once managed, and
// the dialog's default button forgotten with the button.
#include <gtest/gtest.h>

#include "tests/ui/components/buttons/button_fixture.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/kernel/krn_instances.h"

namespace {

// Attribute ids for the attr, text_attr and change helpers. DefaultButton belongs to the dialog,
// the others are read from or set on buttons.
enum : int32_t {
    PBM_BUTTON_STYLE = 36,
    PBM_ATTACH_LEFT = 59,
    PBM_WIDTH_GROUP = 188,
    PBM_KEYBOARD_INPUT = 201,
    PBM_FOREGROUND = 210,
    PBM_DEFAULT_BUTTON = 234,
    PBM_CURSOR = 242,
    PBM_USER_DATA = 260,
    PBM_FONT_NAME = 307,
};

using PushButtonModelTest = ButtonKindTest;

// One dialog holds a button for each ButtonStyle from 0 to 4, one link with its own cursor and
// colour, one button attached at the left and one StdButton, so that each default can be compared
// with a button that overrides it.
TEST_F(PushButtonModelTest, CreationSettlesLinksKeyboardInputAndTheStandardWidth)
{
    // The standard buttons are the dialog's own children.
    testing::internal::CaptureStderr();
    // The error output is caught around creation and kept in printed, so that a failed check below
    // can show why the dialog was refused.
    const db_handle device = _ui_mgr_create_device_from_string(
        "D", "DDlg",
        "(Dialog DDlg (Components (SubLayout l) (StdButton std)) (Resources (std.AttachLeft True) "
        "(.Layout (Grid (Rows 1 0) (Cols 1) l std))))\n"
        "(Layout l (Components (PushButton s0) (PushButton s1) (PushButton s2) (PushButton s3) (PushButton s4) "
        "(PushButton own) (PushButton left)) (Resources (s0.ButtonStyle 0) (s2.ButtonStyle 2) (s3.ButtonStyle 3) "
        "(s4.ButtonStyle 4) (own.Cursor \"mine\") (own.ButtonStyle 4) (own.ForegroundColor 7) "
        "(left.AttachLeft True) (.Layout (Grid (Rows 0) (Cols 0 0 0 0 0 0 0) s0 s1 s2 s3 s4 own left))))\n");
    printed = testing::internal::GetCapturedStderr();
    ASSERT_NE(device, DB_HANDLE_ERROR) << printed;
    // Creation completes as the components are managed.
    manage(component("l"));
    // std is a child of the dialog and not of l, so managing l does not reach it and its instance
    // is created here.
    ASSERT_NE(_ui_krn_create_instance(component("std")), -1);
    // Keyboard input is on for s0, s1, left and std, and off for styles 2, 3 and 4. The width
    // group -32768 goes only to s1, which sets neither style nor attachment, and to std. Even an
    // explicit style 0, as on s0, keeps a button out of the group, and so does the attachment on
    // left.
    const struct {
        const char* name;
        int32_t keyboard_input;
        int32_t width_group;
    } cases[] = {{"s0", 1, 0},    {"s1", 1, -32768},  {"s2", 0, 0}, {"s3", 0, 0},
                 {"s4", 0, 0},    {"left", 1, 0}, {"std", 1, -32768}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const db_handle button = component(c.name);
        ASSERT_NE(button, DB_HANDLE_ERROR) << printed;
        EXPECT_EQ(attr(button, PBM_KEYBOARD_INPUT), c.keyboard_input);
        EXPECT_EQ(attr(button, PBM_WIDTH_GROUP), c.width_group);
    }
    // A link without a cursor gets the link cursor and the link colour.
    EXPECT_EQ(text_attr(component("s4"), PBM_CURSOR), "UI link cursor image");
    // Compare 42 here with 36 on the plain button s1: the link colour is a default of its own, and
    // it gives way to the 7 that own asks for.
    EXPECT_EQ(attr(component("s4"), PBM_FOREGROUND), 42);
    EXPECT_EQ(text_attr(component("own"), PBM_CURSOR), "mine");
    EXPECT_EQ(attr(component("own"), PBM_FOREGROUND), 7);
    EXPECT_EQ(attr(component("s1"), PBM_FOREGROUND), 36);
    // A StdButton is attached on no side.
    EXPECT_EQ(attr(component("left"), PBM_ATTACH_LEFT), 1);
    // std asks for AttachLeft in its resources and still reads 0, while the same setting on a
    // PushButton is kept.
    EXPECT_EQ(attr(component("std"), PBM_ATTACH_LEFT), 0);
}

// What the application keeps on a button comes back as written.
TEST_F(PushButtonModelTest, UserDataIsKeptAsWritten)
{
    testing::internal::CaptureStderr();
    const db_handle device = _ui_mgr_create_device_from_string(
        "D", "DDlg",
        "(Dialog DDlg (Components (PushButton b)) (Resources (.Layout (Grid (Rows 0) (Cols 0) b))))\n");
    printed = testing::internal::GetCapturedStderr();
    ASSERT_NE(device, DB_HANDLE_ERROR) << printed;
    const db_handle button = component("b");
    ASSERT_NE(button, DB_HANDLE_ERROR) << printed;
    // Starts as a pointer other than null, so that reading null back proves the inquiry wrote to
    // it. Before the second inquiry it is null for the same reason the other way round.
    void* kept = reinterpret_cast<void*>(uintptr_t{1});
    int32_t count = 0;
    EXPECT_EQ(_ui_krn_class_inquire(button, PBM_USER_DATA, &kept, &count), 0);
    EXPECT_EQ(kept, nullptr);
    // The value is never looked at; only its address is stored and compared.
    int target = 0;
    // A pointer attribute's value is given by its address.
    void* written = &target;
    ASSERT_EQ(change(button, PBM_USER_DATA, &written), 0) << printed;
    kept = nullptr;
    ASSERT_EQ(_ui_krn_class_inquire(button, PBM_USER_DATA, &kept, &count), 0);
    EXPECT_EQ(kept, &target);
}

TEST_F(PushButtonModelTest, StyleAndFontAreFrozenOnceManaged)
{
    build("(PushButton p)", "(.Layout (Grid (Rows 0) (Cols 0) p))");
    const db_handle button = component("p");
    // Accepted while unmanaged. This 3 is also what must survive the refused change to 2 after
    // managing.
    EXPECT_EQ(change_int(button, PBM_BUTTON_STYLE, 3), 0) << printed;
    manage(component("l"));
    EXPECT_EQ(change_int(button, PBM_BUTTON_STYLE, 2), -1);
    EXPECT_TRUE(reported("Cannot modify ButtonStyle after managing PushButton: ")) << printed;
    EXPECT_EQ(attr(button, PBM_BUTTON_STYLE), 3);
    EXPECT_EQ(change(button, PBM_FONT_NAME, "Arial"), -1);
    EXPECT_TRUE(reported("Cannot modify FontName after managing PushButton: ")) << printed;
}

// The dialog keeps its default button by name, so without this step it would go on naming a button
// that is gone.
TEST_F(PushButtonModelTest, DestroyingTheDefaultButtonEmptiesTheDialogsDefaultButton)
{
    build("(PushButton ok) (PushButton other)", "(.Layout (Grid (Rows 0) (Cols 0 0) ok other))");
    const db_handle device = _ui_krn_get_device(component("ok"));
    ASSERT_NE(device, DB_HANDLE_ERROR);
    // Checked first, since the rest of the test means nothing on a dialog without the attribute.
    ASSERT_EQ(_ui_krn_has_attr(device, PBM_DEFAULT_BUTTON), 1);
    ASSERT_EQ(_ui_attr_modify_str(device, PBM_DEFAULT_BUTTON, "ok"), 0);
    const db_handle other = component("other");
    // Another button goes first as a counter-check: the name must still be "ok" afterwards, so it
    // is not cleared by just any button being destroyed.
    ASSERT_NE(ui_krn_destroy(other), -1);
    ASSERT_EQ(db_del_key(other), 1);
    EXPECT_EQ(text_attr(device, PBM_DEFAULT_BUTTON), "ok");
    const db_handle ok = component("ok");
    ASSERT_NE(ui_krn_destroy(ok), -1);
    // Destroying the instance and deleting its key are two steps, in this order, and the name is
    // read only after both.
    ASSERT_EQ(db_del_key(ok), 1);
    EXPECT_EQ(text_attr(device, PBM_DEFAULT_BUTTON), "");
}

} // namespace
