// The NakedWindow on the X server: asking for its native window realises
// it, and the platform layer gives the X connection and window id behind
// that handle, placed over the component; Block and Unblock follow its
// dialog's input as an application-modal dialog comes and goes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/display/plat_window.h"
#include "tests/ui/components/on_screen_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"
#include "ui/resources/res_mgr.h"

#ifdef ON_SCREEN_HAVE_XTEST

namespace {

// Attribute numbers of the window: the first is inquired for the native handle, the other two give
// its size when it is created.
constexpr int32_t NWOS_ATTR_NAKED_WINDOW = 161;
constexpr int32_t NWOS_ATTR_NAKED_WIDTH = 162;
constexpr int32_t NWOS_ATTR_NAKED_HEIGHT = 163;

using NakedWindowNative = onscreen::OnScreenTest;

// The first argument is the address of an int32_t passed as an integer, so the counter must
// outlive the registered action.
int nwos_count(intptr_t counter, intptr_t)
{
    ++*reinterpret_cast<int32_t*>(counter);
    return 0;
}

} // namespace

TEST_F(NakedWindowNative, InquiringTheWindowRealisesItAndTheLayerGivesItsXWindow)
{
    // The dialog starts with a label only. The NakedWindow is added from code once the dialog
    // runs, so that its state before the inquiry can be seen.
    const std::string text = "(Dialog NwosDlg (Components (SubLayout NwosL)) (Resources (.Label \"Naked\") (.Layout "
                             "(Grid (Rows 1) (Cols 1) NwosL))))\n(Layout NwosL (Components (Label lab)) (Resources "
                             "(lab.Label \"naked window below\") (.Layout (Grid (Rows 1) (Cols 1) lab))))\n";
    // The results start at -1, which no successful step leaves behind, so a step that never ran
    // cannot pass for one that answered 0.
    int realized_before = -1;
    int realized_after = -1;
    int inquired = -1;
    void* handle = nullptr;
    int answered = -1;
    PlatXWindow x{};
    ui_rect component{};
    int x_width = -1;
    int x_height = -1;
    int x_left = -1;
    int x_top = -1;
    std::string printed;
    const int answer = onscreen::run_dialog(
        "NwosDlg", "NwosDlg", text,
        [&] {
            const char* dialog = onscreen::running_dialog().c_str();
            const db_handle layout = _ui_mgr_find_component(dialog, "NwosL");
            // The attributes follow the class as pairs of number and value, here a content of 120
            // by 60.
            const db_handle made = _ui_krn_create_component(layout, "w", KRN_CLASS_NAKED_WINDOW,
                                                            NWOS_ATTR_NAKED_WIDTH, 120, NWOS_ATTR_NAKED_HEIGHT, 60);
            (void)_ui_krn_manage_sub_tree(made);
            // This must be read before the inquiry, because asking for the native window is what
            // realises the component.
            realized_before = _ui_krn_is_realized(made);
            inquired = ui_inquire(dialog, "w", NWOS_ATTR_NAKED_WINDOW, &handle);
            realized_after = _ui_krn_is_realized(made);
            const ui_rect placed = {0, 0, 120, 60};
            (void)_ui_krn_resize(made, &placed);
            // The measuring is put off to a later step: the reader is another connection, and it
            // sees only what the server has already carried out. The dialog's name is captured by
            // copy because this callback's locals are gone by then. The rest are locals of the
            // test, which outlive run_dialog.
            onscreen::later(100, [&, dialog] {
                component = onscreen::screen_rect("w");
                answered = plat_window_get_x_window(static_cast<PlatHwnd>(handle), &x);
                if (answered == 0) {
                    // XGetGeometry gives a position relative to the parent window, so wx and wy
                    // are not compared. It also fills in root, which XTranslateCoordinates then
                    // needs to turn the window's corner 0, 0 into screen coordinates.
                    Window root = 0;
                    Window child = 0;
                    int wx = 0;
                    int wy = 0;
                    unsigned width = 0;
                    unsigned height = 0;
                    unsigned border = 0;
                    unsigned depth = 0;
                    // Read through the test's own connection: the id names
                    // a window of the server, not of one client.
                    if (XGetGeometry(reader.display(), static_cast<Window>(x.window), &root, &wx, &wy, &width, &height,
                                     &border, &depth) != 0) {
                        // A zero return means the call failed, and the sizes then keep their -1
                        // and fail the comparison below.
                        x_width = static_cast<int>(width);
                        x_height = static_cast<int>(height);
                    }
                    (void)XTranslateCoordinates(reader.display(), static_cast<Window>(x.window), root, 0, 0, &x_left,
                                                &x_top, &child);
                }
                (void)ui_exit_device(dialog, 1);
            });
        },
        &printed);
    // The 1 comes from the exit call at the end of the delayed step, so it also shows that the
    // measuring was reached.
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(realized_before, 0) << "managed, not yet realised";
    EXPECT_EQ(inquired, 0);
    EXPECT_EQ(realized_after, 1);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(answered, 0);
    EXPECT_NE(x.display, nullptr);
    EXPECT_NE(x.window, 0u);
    // The X window must cover the component exactly, in size and in place on the screen.
    EXPECT_EQ(x_width, component.width);
    EXPECT_EQ(x_height, component.height);
    EXPECT_EQ(x_left, component.x);
    EXPECT_EQ(x_top, component.y);
}

// A modeless dialog's NakedWindow: an application-modal dialog shown over
// it blocks its input (Block), and closing that dialog frees it (Unblock).
TEST_F(NakedWindowNative, BlockAndUnblockFollowTheDialogsInput)
{
    // Started as run_dialog starts it, windows made for the program's module.
    (void)ui_global_modify(onscreen::GLOBAL_NATIVE_INSTANCE, static_cast<void*>(plat_get_module_handle_w(nullptr)));
    // The first dialog is created without run_dialog, so the toolkit has to be started here before
    // any device is made.
    ASSERT_EQ(msgbox_start_toolkit(true), 0);
    const std::string modeless = "(Dialog NwosFree (Components (SubLayout NwosFreeL)) (Resources (.Label \"Free\") "
                                 "(.Layout (Grid (Rows 1) (Cols 1) NwosFreeL))))\n(Layout NwosFreeL (Components "
                                 "(NakedWindow n)) (Resources (.Layout (Grid (Rows 1) (Cols 1) n))))\n"
                                 "(NakedWindowLayout n (Components) (Resources (.NakedWidth 80) (.NakedHeight 40)))\n";
    ASSERT_EQ(ui_create_device_from_string("NwosFree", "NwosFree", modeless.c_str()), 0);
    // The style is set before the dialog is managed. Being modeless, it lets the test go on and
    // show the second dialog over it.
    ASSERT_EQ(ui_modify("NwosFree", "NwosFree", MSGBOX_ATTR_DIALOG_STYLE, UI_MODELESS), 0);
    int32_t blocks = 0;
    int32_t unblocks = 0;
    ASSERT_EQ(ui_add_action("NwosFree", "n", UI_ACTION_BLOCK, nwos_count, reinterpret_cast<intptr_t>(&blocks), 0), 0);
    ASSERT_EQ(ui_add_action("NwosFree", "n", UI_ACTION_UNBLOCK, nwos_count, reinterpret_cast<intptr_t>(&unblocks), 0),
              0);
    // Only the managing is captured, to explain a failure in the assertion below.
    testing::internal::CaptureStderr();
    const int managed = ui_manage_device("NwosFree");
    const std::string managing = testing::internal::GetCapturedStderr();
    ASSERT_EQ(managed, 0) << managing;
    int32_t blocks_while_modal = -1;
    int32_t unblocks_while_modal = -1;
    std::string printed;
    const std::string modal = "(Dialog NwosModal (Components (Label lab)) (Resources (.Label \"Modal\") (lab.Label "
                              "\"over it\") (.Layout (Grid (Rows 1) (Cols 1) lab))))\n";
    const int answer = onscreen::run_dialog(
        "NwosModal", "NwosModal", modal,
        [&] {
            // The counts are copied while the modal dialog is still up, since closing it adds the
            // Unblock.
            blocks_while_modal = blocks;
            unblocks_while_modal = unblocks;
            (void)ui_exit_device("NwosModal", 1);
        },
        &printed);
    (void)ui_update();
    // Read before the device is destroyed, so that the destruction cannot add to the count.
    const int32_t unblocks_after = unblocks;
    (void)ui_destroy_device("NwosFree");
    // The assertions on the run come after the destruction, so a failure here does not leave the
    // modeless dialog behind.
    ASSERT_EQ(answer, 1) << printed;
    // One Block and no Unblock while the modal dialog is up, then one Unblock after it closes.
    EXPECT_EQ(blocks_while_modal, 1);
    EXPECT_EQ(unblocks_while_modal, 0);
    EXPECT_EQ(unblocks_after, 1);
}

#endif
