// The dialog's native frame window: the real Dialog kind realized at the
// Windows display kind over the layer's own windows (no X server), its
// frame flags and close button, the frame's reports turned into the
// dialog's actions (close requests, move and size loops driven by queued
// keys, minimizing from the program), and showing without activation.
#include <X11/Xatom.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/internal/plat_dc_hooks.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_menu.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "platform/plat_env.h"
#include "tests/ui/dialogs/frame_window_fixture.h"
#include "tests/ui/platform/x_window_fixture.h"
#include "ui/images/img_builtin.h"
#include "ui/images/img_start.h"
#include "tests/ui/platform/window_fixture.h"
#include "ui/commands/cmd_callbacks.h"
#include "ui/commands/cmd_start.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_keyproc.h"
#include "ui/platform/plat_app.h"
#include "ui/platform/plat_wnd.h"

namespace {

struct DialogFrameWindowTest : FrameWindowFixture {};

// Each state is read twice over: from the flag the window structure keeps, and from the close item
// of the native system menu, which has to follow it. Adding or removing the action is all that
// changes between the checks.
TEST_F(DialogFrameWindowTest, TheCloseButtonIsActiveWhileACloseCallbackAnswersIt)
{
    const db_handle dialog = framed("closing");
    ui_window* window = window_of(dialog);
    ASSERT_NE(window, nullptr);
    // Asks for the menu anew at each call, so a check after a change sees the item as it is then.
    const auto close_state = [&] {
        return plat_get_menu_state(plat_get_system_menu(window->native, 0), PLAT_SC_CLOSE, PLAT_MF_BYCOMMAND);
    };
    EXPECT_EQ(window->flags & UI_WINDOW_CLOSE_BUTTON, 0u);
    EXPECT_NE(close_state() & PLAT_MF_GRAYED, 0u);

    ASSERT_EQ(_ui_krn_add_action(dialog, UI_ACTION_CLOSE, note_frame_action, static_cast<intptr_t>(dialog),
                                 UI_ACTION_CLOSE),
              0);
    EXPECT_NE(window->flags & UI_WINDOW_CLOSE_BUTTON, 0u);
    EXPECT_EQ(close_state() & PLAT_MF_GRAYED, 0u);

    ASSERT_EQ(_ui_krn_remove_action(dialog, UI_ACTION_CLOSE, note_frame_action), 0);
    EXPECT_EQ(window->flags & UI_WINDOW_CLOSE_BUTTON, 0u);
}

// AlphaValue is a byte from 0 to 255: an opaque dialog's window stays an
// ordinary one, and a translucent value reaches the window as it is.
TEST_F(DialogFrameWindowTest, TheAlphaValueReachesTheWindowAsAByteFrom0To255)
{
    const db_handle dialog = framed("fading");
    ui_window* window = window_of(dialog);
    ASSERT_NE(window, nullptr);
    // Reads the extended style at each call, since the style may come and go as the loop below
    // changes the value.
    const auto layered = [&] {
        return (plat_get_window_long_ptr_w(window->native, PLAT_GWL_EXSTYLE) & PLAT_WS_EX_LAYERED) != 0;
    };
    EXPECT_FALSE(layered());
    // 255 comes last, so it is also tested as the way back from a translucent window to an opaque
    // one.
    for (int32_t value : {200, 128, 255}) {
        ASSERT_EQ(_ui_krn_modify(dialog, DLG_ATTR_ALPHA_VALUE, value), 0);
        uint8_t alpha = 0;
        // A window without the layered style has no alpha to ask for and counts as 255. That lets
        // the last value pass whether or not the style is kept, while 200 or 128 on a window that
        // never became layered fails, as 255 is not equal to either.
        if (layered())
            ASSERT_NE(plat_get_layered_window_attributes(window->native, nullptr, &alpha, nullptr), 0);
        else
            alpha = 255;
        EXPECT_EQ(alpha, value);
    }
}

// The close messages are sent, not posted, so each is handled before the call returns and the
// lists can be checked at once.
TEST_F(DialogFrameWindowTest, AClosedFrameFiresCloseUnlessAnotherDialogBlocksIt)
{
    const db_handle below = framed("below", UI_APPLICATION_MODAL);
    ASSERT_EQ(_ui_krn_add_action(below, UI_ACTION_CLOSE, note_frame_action, static_cast<intptr_t>(below), UI_ACTION_CLOSE),
              0);
    ASSERT_GT(dlg_push_blocking(below), 0);
    (void)plat_send_message_w(window_of(below)->native, PLAT_WM_CLOSE, 0, 0);
    EXPECT_EQ(frame_window_calls(), std::vector<std::string>{"Close"});
    EXPECT_EQ(frame_window_beeps(), 0);

    frame_window_calls().clear();
    // The second dialog pushed blocks the first one, yet the close still goes to the window of the
    // first: it must then give one beep in place of the action. The beeps are not reset in
    // between, so 1 is the total for both closes.
    const db_handle above = framed("above", UI_APPLICATION_MODAL);
    ASSERT_GT(dlg_push_blocking(above), 0);
    (void)plat_send_message_w(window_of(below)->native, PLAT_WM_CLOSE, 0, 0);
    EXPECT_TRUE(frame_window_calls().empty());
    EXPECT_EQ(frame_window_beeps(), 1);
}

// Esc as the dialog's accelerator asks to close it like the close button;
// another key is not the dialog's, and a blocked dialog's keys reach
// nothing.
TEST_F(DialogFrameWindowTest, TheEscAcceleratorFiresClose)
{
    constexpr int32_t ESC = 65536;
    constexpr int32_t OTHER_KEY = 2 * 65536;
    const db_handle below = framed("escbelow", UI_APPLICATION_MODAL);
    ASSERT_EQ(_ui_krn_add_action(below, UI_ACTION_CLOSE, note_frame_action, static_cast<intptr_t>(below), UI_ACTION_CLOSE),
              0);
    // The accelerator is stored as the same number that _ui_process_key gets, so ESC matches it
    // and OTHER_KEY, twice as large, does not.
    ASSERT_EQ(_ui_krn_modify(below, DLG_ATTR_ACCELERATOR_CODE, ESC), 0);
    ASSERT_GT(dlg_push_blocking(below), 0);
    // The result tells whether the dialog took the key: 1 for its accelerator, 0 for a key that is
    // not its own.
    EXPECT_EQ(_ui_process_key(below, ESC, 0), 1);
    EXPECT_EQ(frame_window_calls(), std::vector<std::string>{"Close"});
    frame_window_calls().clear();
    EXPECT_EQ(_ui_process_key(below, OTHER_KEY, 0), 0);
    EXPECT_TRUE(frame_window_calls().empty());

    const db_handle above = framed("escabove", UI_APPLICATION_MODAL);
    // The accelerator of the lower dialog stays set, so only the new blocking dialog can keep the
    // same key from firing Close. The result of that last key is not checked, just that no action
    // came.
    ASSERT_GT(dlg_push_blocking(above), 0);
    (void)_ui_process_key(below, ESC, 0);
    EXPECT_TRUE(frame_window_calls().empty());
}

TEST_F(DialogFrameWindowTest, ASizeLoopKeepsTheOppositeCornerAndReportsAtItsEnd)
{
    constexpr uint32_t LEFT = 0x25, UP = 0x26, RIGHT = 0x27, DOWN = 0x28;
    // The frame starts at 300,200 with size 200 x 100 and each arrow key counts 8 pixels. For the
    // top-left zone, LEFT and UP give x 292, y 192 and size 208 x 108, so the right edge stays at
    // 292 + 208 = 500 and the bottom at 192 + 108 = 300. BeginResize carries the corner that stays
    // put: 1 for zone 9, 9 for zone 1. Zone 5 moves: two LEFT keys take x from 300 to 284 and
    // leave the size alone.
    const struct {
        const char* what;
        int32_t zone;
        std::vector<uint32_t> keys;
        std::vector<std::string> calls;
        ui_rect rect; // X_Pos, Y_Pos, _Width, _Height afterwards
    } cases[] = {
        {"bottom-right", 9, {RIGHT, DOWN, PLAT_VK_RETURN}, {"BeginResize:1", "Resize", "EndResize"}, {300, 200, 208, 108}},
        {"top-left", 1, {LEFT, UP, PLAT_VK_RETURN}, {"BeginResize:9", "Resize", "Move", "EndResize"}, {292, 192, 208, 108}},
        {"move", 5, {LEFT, LEFT, PLAT_VK_RETURN}, {"BeginMove", "Move", "EndMove"}, {284, 200, 200, 100}},
    };
    for (const auto& c : cases) {
        const db_handle dialog = framed(c.what);
        // A known value, so that the check after the loop shows the gravity is the same again once
        // the resize is over.
        ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_GRAVITY, 5), 0);
        // With tracking off, the two arrow keys of a case give a single Resize or Move, not one
        // for each key.
        ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_TRACKING, 0), 0);
        // The list of calls is shared by the cases, so what an earlier case left in it must go
        // before the loop starts.
        frame_window_calls().clear();
        ui_window* window = window_of(dialog);
        ASSERT_NE(window, nullptr);
        // The loop reads the keys as they come; without a button held it
        // follows the arrows.
        for (uint32_t key : c.keys)
            ASSERT_NE(plat_post_message_w(window->native, PLAT_WM_KEYDOWN, key, 0), 0);
        // The keys have to be queued before this call, because it runs the whole loop and comes
        // back only at its end. The Return at the end of each key list is what finishes it; the
        // checks below rely on that.
        _ui_window_begin_move_size(window, c.zone);
        EXPECT_EQ(frame_window_calls(), c.calls) << c.what;
        EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_GRAVITY), 5) << c.what;
        EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_BANDING), 0) << c.what;
        EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_X_POS), c.rect.x) << c.what;
        EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_Y_POS), c.rect.y) << c.what;
        EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_WIDTH), c.rect.width) << c.what;
        EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_HEIGHT), c.rect.height) << c.what;
        // Set by a plain move as well as by a resize: all three cases expect 1.
        EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_USER_RESIZE), 1) << c.what;
    }
}

// The same two changes are made by two routes. A modify of the attribute must change the window
// silently, and a system command sent to the window must change the attribute and fire the
// actions.
TEST_F(DialogFrameWindowTest, MinimizingFromTheProgramFiresNothingButTheUsersDoes)
{
    const db_handle dialog = framed("minimized", UI_MODELESS, {{DLG_ATTR_MINIMIZE_BUTTON, 1}});
    ui_window* window = window_of(dialog);
    ASSERT_NE(window, nullptr);

    ASSERT_EQ(_ui_krn_modify(dialog, DLG_ATTR_MINIMIZED, 1), 0);
    // Both the layer's own field and the native window are asked, since either could change
    // without the other.
    EXPECT_NE(window->minimised, 0);
    EXPECT_NE(plat_is_iconic(window->native), 0);
    ASSERT_EQ(_ui_krn_modify(dialog, DLG_ATTR_MINIMIZED, 0), 0);
    EXPECT_EQ(window->minimised, 0);
    EXPECT_TRUE(frame_window_calls().empty());

    (void)plat_send_message_w(window->native, PLAT_WM_SYSCOMMAND, PLAT_SC_MINIMIZE, 0);
    EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_MINIMIZED), 1);
    (void)plat_send_message_w(window->native, PLAT_WM_SYSCOMMAND, PLAT_SC_RESTORE, 0);
    EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_MINIMIZED), 0);
    // The whole list is compared, so each user command must fire exactly one action, in this
    // order.
    EXPECT_EQ(frame_window_calls(), (std::vector<std::string>{"Minimize", "Restore"}));
}

TEST_F(DialogFrameWindowTest, AutoFocusTwoShowsTheFrameWithoutActivatingIt)
{
    // The value 1 is the counterpart: it shows that the frame can become active here, so that the
    // inactive window with 2 means something.
    for (int32_t auto_focus : {1, 2}) {
        const std::string name = "shown" + std::to_string(auto_focus);
        const db_handle dialog = realized(name.c_str(), UI_MODELESS);
        ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_AUTO_FOCUS, auto_focus), 0);
        // Unmapped first, so that the later modify to 1 is a real change that shows the window.
        ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_MAPPED, 0), 0);
        ui_window* window = window_of(dialog);
        ASSERT_NE(window, nullptr);
        loop_log().managed.insert(dialog);
        const ui_rect rect = {100, 100, 150, 80};
        ASSERT_EQ(dialog_reconfigure(dialog, &rect, 1), 0);
        (void)plat_set_active_window(nullptr);
        // The active window was cleared just before, so a window found active afterwards became so
        // through this showing and not through its creation or the earlier pass.
        ASSERT_EQ(_ui_krn_modify(dialog, DLG_ATTR_MAPPED, 1), 0);
        EXPECT_EQ(window->hidden, 0) << auto_focus;
        EXPECT_NE(plat_is_window_visible(window->native), 0) << auto_focus;
        // One comparison serves both passes: with 1 the shown window must be the active one, with
        // 2 it must not be, though it is visible in both.
        EXPECT_EQ(plat_get_active_window() == window->native, auto_focus == 1) << auto_focus;
    }
}

TEST_F(DialogFrameWindowTest, TwoLeftPressesOnTheMenuButtonClose)
{
    const db_handle dialog = framed("menu");
    ASSERT_EQ(_ui_krn_add_action(dialog, UI_ACTION_CLOSE, note_frame_action, static_cast<intptr_t>(dialog),
                                 UI_ACTION_CLOSE),
              0);
    record_window_commands();
    // The last argument says where the command came from: 13 is a left press, 21 a right press and
    // 34 the keyboard.
    EXPECT_EQ(_ui_dialog_system_command(dialog, UI_SYSTEM_COMMAND_MENU, 13), 0);
    EXPECT_EQ(frame_window_calls(), std::vector<std::string>{"menu:12+rect"}) << "the first opens the frame's menu";
    EXPECT_EQ(_ui_dialog_system_command(dialog, UI_SYSTEM_COMMAND_MENU, 13), 0);
    // The list still has one menu entry, so the second press closes instead of opening the menu
    // again.
    EXPECT_EQ(frame_window_calls(), (std::vector<std::string>{"menu:12+rect", "Close"}));

    // A right press opens the menu at the pointer and forgets nothing for
    // the next left press; the keyboard opens it with the keyboard.
    frame_window_calls().clear();
    EXPECT_EQ(_ui_dialog_system_command(dialog, UI_SYSTEM_COMMAND_MENU, 21), 0);
    EXPECT_EQ(_ui_dialog_system_command(dialog, UI_SYSTEM_COMMAND_MENU, 34), 0);
    // The right press passes no rectangle because its menu opens at the pointer; the keyboard's
    // menu has one, like that of a left press.
    EXPECT_EQ(frame_window_calls(), (std::vector<std::string>{"menu:12", "menu:19+rect"}));
}

// Without the frame's menu the toolkit's is asked for; where the menu
// kind cannot be made (this kernel has none) that is reported and nothing
// opens.
TEST_F(DialogFrameWindowTest, WithoutTheFramesMenuTheToolkitsIsAskedForAndAFailureReported)
{
    // With the close button at 2 and no menu button the dialog counts as having no system menu, so
    // the press ends quietly. Setting the close button to 1 further down lets the press get as far
    // as asking for the toolkit's menu.
    const db_handle dialog = framed("no menu", UI_MODELESS, {{DLG_ATTR_SYSTEM_MENU_BUTTON, 0}, {DLG_ATTR_CLOSE_BUTTON, 2}});
    record_window_commands();
    ASSERT_EQ(_ui_dialog_has_system_menu(dialog), 0);
    EXPECT_EQ(_ui_dialog_system_command(dialog, UI_SYSTEM_COMMAND_MENU, 13), 0);
    EXPECT_TRUE(frame_window_calls().empty()) << "no system menu at all";

    ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_CLOSE_BUTTON, 1), 0);
    ASSERT_EQ(_ui_dialog_window(dialog)->flags & UI_WINDOW_SYSTEM_MENU, 0u);
    // The command returns 0 even when the menu cannot be made, so the printed message is the only
    // sign of the failure to check.
    const std::string printed =
        printed_by([&] { EXPECT_EQ(_ui_dialog_system_command(dialog, UI_SYSTEM_COMMAND_MENU, 13), 0); });
    EXPECT_NE(printed.find("cannot make the system menu of dialog <no menu>"), std::string::npos) << printed;
    EXPECT_TRUE(frame_window_calls().empty());
}

// The first press on the title starts a move in each case. The second one zooms or restores if
// there is a maximize button, and otherwise starts a move again.
TEST_F(DialogFrameWindowTest, DoublePressesOnTheTitleMoveOrRestore)
{
    const struct {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> settings;
        bool maximized;
        std::vector<std::string> calls;
        int32_t maximized_after;
    } cases[] = {
        {"no maximize button", {}, false, {"move:0", "move:0"}, 0},
        // The zoom is the user's: the new size and place fire at once.
        {"maximized", {{DLG_ATTR_MAXIMIZE_BUTTON, 1}}, true, {"move:0", "Resize", "Move"}, 0},
        {"normal", {{DLG_ATTR_MAXIMIZE_BUTTON, 1}}, false, {"move:0", "Resize", "Move"}, 1},
    };
    for (const auto& c : cases) {
        const db_handle dialog = framed(c.what);
        for (const auto& [attribute, value] : c.settings)
            ASSERT_EQ(_ui_attr_modify_int(dialog, attribute, value), 0);
        ui_window* window = _ui_dialog_window(dialog);
        ASSERT_NE(window, nullptr);
        // The setting above wrote the attribute; the window's flag is set by hand here so that the
        // dialog and its window agree about the button.
        window->flags |= c.settings.empty() ? 0u : UI_WINDOW_MAXIMIZE_BUTTON;
        if (c.maximized) {
            _ui_window_set_maximized(window, 1);
            ASSERT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_MAXIMIZED), 1) << c.what;
        }
        // Recording starts and the list is emptied only after the setup has maximized the window,
        // so the setup's own commands and actions stay out of the expected calls.
        record_window_commands();
        frame_window_calls().clear();
        // Presses are remembered between commands. Without this, a press left from the case before
        // could make the first press here count as a second one.
        _ui_dialog_forget_system_press();
        const int32_t code = c.maximized ? UI_SYSTEM_COMMAND_MAXIMIZED_TITLE_BAR : UI_SYSTEM_COMMAND_TITLE;
        EXPECT_EQ(_ui_dialog_system_command(dialog, code, 13), 0);
        EXPECT_EQ(_ui_dialog_system_command(dialog, code, 13), 0);
        EXPECT_EQ(frame_window_calls(), c.calls) << c.what;
        EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_MAXIMIZED), c.maximized_after) << c.what;
        EXPECT_EQ(window->maximised, c.maximized_after) << c.what;
        // Takes the backend away again, so that the next case can build and maximize its dialog
        // before recording starts anew.
        _ui_window_set_backend(UI_DISPLAY_WINDOWS, nullptr);
    }
}

// A docked dialog's window is not its own: commands on it do nothing, a
// close still fires Close.
TEST_F(DialogFrameWindowTest, ADockedDialogTakesNoWindowCommandsButClose)
{
    const db_handle dock = framed("dock");
    const db_handle dialog = framed("docked", UI_MODELESS, {{DLG_ATTR_MINIMIZE_BUTTON, 1}});
    ASSERT_EQ(_ui_krn_add_action(dialog, UI_ACTION_CLOSE, note_frame_action, static_cast<intptr_t>(dialog),
                                 UI_ACTION_CLOSE),
              0);
    // Docked only after it was framed, so the dialog still has a window of its own whose minimised
    // field can be checked below.
    ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_DOCKED_PARENT, static_cast<int32_t>(dock)), 0);
    record_window_commands();
    EXPECT_EQ(_ui_dialog_system_command(dialog, UI_SYSTEM_COMMAND_MINIMIZE, 34), 0);
    EXPECT_EQ(_ui_dialog_system_command(dialog, UI_SYSTEM_COMMAND_TITLE_BAR, 13), 0);
    EXPECT_EQ(window_of(dialog)->minimised, 0);
    EXPECT_TRUE(frame_window_calls().empty());
    EXPECT_EQ(_ui_dialog_system_command(dialog, UI_SYSTEM_COMMAND_CLOSE, 34), 0);
    EXPECT_EQ(frame_window_calls(), std::vector<std::string>{"Close"});
}

TEST_F(DialogFrameWindowTest, AFullScreenDialogIgnoresTitlePressesAndRestoreLeavesFullScreen)
{
    const db_handle dialog = framed("full");
    ASSERT_EQ(_ui_krn_modify(dialog, DLG_ATTR_FULL_SCREEN, 1), 0);
    ASSERT_NE(_ui_dialog_window(dialog)->full_screen, 0);
    record_window_commands();
    frame_window_calls().clear();
    // Pressed twice, since a pair of presses on the title is what moves or zooms an ordinary
    // dialog; here neither may leave a trace.
    EXPECT_EQ(_ui_dialog_system_command(dialog, UI_SYSTEM_COMMAND_TITLE_BAR, 13), 0);
    EXPECT_EQ(_ui_dialog_system_command(dialog, UI_SYSTEM_COMMAND_TITLE_BAR, 13), 0);
    EXPECT_TRUE(frame_window_calls().empty());
    EXPECT_EQ(_ui_dialog_system_command(dialog, UI_SYSTEM_COMMAND_RESTORE, 34), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_FULL_SCREEN), 0);
    EXPECT_EQ(_ui_dialog_window(dialog)->full_screen, 0);
}

// Activated while minimized, the dialog's Select waits for the restore;
// the restore queues it as a main-thread call that the loop's next turn
// runs, and deactivation takes it back.
TEST_F(DialogFrameWindowTest, TheSelectOfAMinimizedActivationWaitsForTheRestore)
{
    const db_handle dialog = framed("delayed", UI_MODELESS, {{DLG_ATTR_MINIMIZE_BUTTON, 1}});
    ui_window* window = _ui_dialog_window(dialog);
    ASSERT_NE(window, nullptr);
    // Goes through one full round and stops with the Select queued but not run. The window is made
    // inactive first so that activating it is a change, and it is minimized before that
    // activation, which is what makes the Select wait.
    const auto select_waits = [&] {
        _ui_window_set_active(window, 0);
        (void)plat_send_message_w(window->native, PLAT_WM_SYSCOMMAND, PLAT_SC_MINIMIZE, 0);
        _ui_window_set_active(window, 1);
        run_queued();
        EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_DELAYED_SELECT), 1);
        // In the second round this also shows that the deactivation at the start cleared the mark,
        // because the first round ended with it at 1.
        EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_ISSUED_SELECT), 0);
        (void)plat_send_message_w(window->native, PLAT_WM_SYSCOMMAND, PLAT_SC_RESTORE, 0);
        run_queued();
    };
    select_waits();
    EXPECT_EQ(frame_window_calls(), (std::vector<std::string>{"Minimize", "Restore"}));
    EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_REGISTERED_SELECT), 1);
    // The run_queued calls in the round leave main-thread calls alone, so exactly one is still
    // waiting here. The next call runs it and returns how many it ran.
    EXPECT_EQ(_main_thread_callback_count(), 1);
    EXPECT_EQ(_main_thread_call_callbacks(), 1);
    EXPECT_EQ(frame_window_calls(), (std::vector<std::string>{"Minimize", "Restore", "Select"}));
    EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_REGISTERED_SELECT), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_ISSUED_SELECT), 1);

    frame_window_calls().clear();
    select_waits();
    _ui_window_set_active(window, 0);
    EXPECT_EQ(_main_thread_callback_count(), 0) << "deactivation takes the waiting Select back";
    EXPECT_EQ(_main_thread_call_callbacks(), 0);
    EXPECT_EQ(frame_window_calls(), (std::vector<std::string>{"Minimize", "Restore"}));
}

// Hidden and shown again through Mapped: a dialog whose StartLocation
// changed meanwhile is placed by it, not where it was, and its frame goes
// there; hiding and showing keep the place otherwise.
TEST_F(DialogFrameWindowTest, MappedShowsTheFrameWhereTheStartLocationSaysAfterItChanged)
{
    const db_handle dialog = framed("mapped", UI_MODELESS, {{DLG_ATTR_REMEMBER_POSITION, 1}});
    ui_window* window = _ui_dialog_window(dialog);
    ASSERT_NE(window, nullptr);
    // The first hide and show is made with the start location unchanged, and must bring the dialog
    // back to 300,200.
    ASSERT_EQ(_ui_krn_modify(dialog, DLG_ATTR_MAPPED, 0), 0);
    EXPECT_NE(window->hidden, 0);
    ASSERT_EQ(_ui_krn_modify(dialog, DLG_ATTR_MAPPED, 1), 0);
    EXPECT_EQ(window->hidden, 0);
    EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_X_POS), 300);
    EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_Y_POS), 200);

    ASSERT_EQ(_ui_krn_modify(dialog, DLG_ATTR_MAPPED, 0), 0);
    // Changed while the dialog is hidden, so nothing moves until the next showing, which has to
    // use the new setting although the dialog remembers its position.
    ASSERT_EQ(_ui_krn_modify(dialog, DLG_ATTR_START_LOCATION, 1), 0);
    ASSERT_EQ(_ui_krn_modify(dialog, DLG_ATTR_MAPPED, 1), 0);
    EXPECT_EQ(window->hidden, 0);
    const int32_t x = _ui_attr_retrieve_int(dialog, DLG_ATTR_X_POS);
    const int32_t y = _ui_attr_retrieve_int(dialog, DLG_ATTR_Y_POS);
    // No exact place is expected: x must have left 300 and must be a real position, and the window
    // must stand where the attributes say.
    EXPECT_NE(x, 300);
    EXPECT_NE(x, DLG_UNSET_POS);
    EXPECT_EQ(window->rect.x, x);
    EXPECT_EQ(window->rect.y, y);
}

// On the X server: the dialog's window carries its icons, the built-in
// logo's two sizes for a dialog that names none, in _NET_WM_ICON.
struct DialogFrameIconTest : OnXServer<FrameWindowFixture> {
    void SetUp() override
    {
        OnXServer<FrameWindowFixture>::SetUp();
        // A skip inside the base SetUp returns only from that function, so it has to be asked for
        // here before going on.
        if (IsSkipped())
            return;
        // The built-in images must be there before a test frames a dialog, because its window
        // takes its icons from them.
        _ui_images_start();
        ASSERT_EQ(imgstore::_ui_image_init_builtin(), 0);
    }
};

TEST_F(DialogFrameIconTest, TheWindowCarriesTheLargeAndSmallIcons)
{
    const db_handle dialog = framed("iconed");
    ui_window* window = window_of(dialog);
    ASSERT_NE(window, nullptr);
    XSync(probe, False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, so up to 65536 are read. The two icons need 2 + 16 *
    // 16 and 2 + 32 * 32, together 1284.
    ASSERT_EQ(XGetWindowProperty(probe, plat_window_x_window(window->native), XInternAtom(probe, "_NET_WM_ICON", False),
                                 0, 1 << 16, False, XA_CARDINAL, &type, &format, &count, &after, &data),
              Success);
    std::vector<std::pair<long, long>> sizes;
    // Xlib hands out items of format 32 as an array of long, even where a long has 64 bits, so the
    // data must not be read as 32-bit integers.
    const auto* words = reinterpret_cast<const long*>(data);
    // Each icon is its width, its height and then one word per pixel, so a 16 x 16 icon moves the
    // index on by 258. The test of i + 1 keeps both size words inside the data; a missing property
    // leaves the list empty and fails the comparison below.
    for (unsigned long i = 0; data != nullptr && i + 1 < count;) {
        sizes.emplace_back(words[i], words[i + 1]);
        i += 2 + static_cast<unsigned long>(words[i] * words[i + 1]);
    }
    if (data != nullptr)
        XFree(data);
    // Sorted so that the order of the icons in the property does not matter, only that there are
    // exactly these two.
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<std::pair<long, long>>{{16, 16}, {32, 32}}));
}

} // namespace
