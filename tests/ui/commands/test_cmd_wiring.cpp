// The command manager as the toolkit's start installs it, without graphics:
// a button naming an unknown command gets a placeholder and its
// registration, a dialog registers with its palette while it is managed,
// and global attribute 4020 is the manager's flag. The toolkit starts once
// per process, on the suite's first test.
#include <gtest/gtest.h>

#include <string>

#include "coretools/services/ct_diag.h"
#include "platform/plat_env.h"
#include "ui/commands/cmd_command.h"
#include "ui/commands/cmd_define.h"
#include "ui/commands/cmd_palette.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_device.h"
#include "ui/loop/loop_api.h"
#include "ui/resources/res_mgr.h"
#include "ui/toolkit/ui_toolkit.h"

namespace {

// The attribute a dialog keeps its palette handle under. The tests read it back as a pointer: it
// is set once the dialog is made, survives a normal unmanage and turns null when the palette has
// lost the dialog.
constexpr int32_t WIRING_PALETTE_ID = 266;

// Shares one toolkit start among its tests: the suite set-up stores the start's result and stderr
// in statics, and SetUp asserts them before each test, so a failed start stops every test with the
// start's own output.
struct CommandWiringTest : ::testing::Test {
    static void SetUpTestSuite()
    {
        plat_env_set("UI_MSG_AUDIENCE", "HOOKWORM");
        set_run_mode(1111);
        plat_env_set("CMDWIRINGTEST_DIRECTORY", ".");
        // Static, because argv points into these buffers: they stay valid and writable until the
        // process ends, even if the toolkit keeps the pointers.
        static std::string program = "cmdwiringtest";
        static std::string no_graphics = "-nographics";
        static char* argv[] = {program.data(), no_graphics.data(), nullptr};
        int32_t argc = 2;
        testing::internal::CaptureStderr();
        s_started = ui_initialize(&argc, argv, "CmdWiringTest", "CmdWiringTest");
        s_printed = testing::internal::GetCapturedStderr();
    }
    void SetUp() override { ASSERT_EQ(s_started, 0) << s_printed; }

    // Makes the device from a dialog "<device>Dlg" holding the components
    // (each in a row of its grid) and the resources.
    static db_handle make(const std::string& device, const std::string& components, const std::string& resources,
                          const std::string& grid)
    {
        // With device "Unknown", component "(PushButton b)" and grid "b" the text reads (Dialog
        // UnknownDlg (Components (PushButton b)) (Resources ... (.Layout (Grid (Rows 1) (Cols 1)
        // b)))). The resources go in unchanged, so their names must be quoted by the caller.
        const std::string text = "(Dialog " + device + "Dlg (Components " + components + ") (Resources " + resources +
                                 " (.Layout (Grid (Rows 1) (Cols 1) " + grid + "))))\n";
        testing::internal::CaptureStderr();
        const int made = ui_create_device_from_string(device.c_str(), (device + "Dlg").c_str(), text.c_str());
        const std::string printed = testing::internal::GetCapturedStderr();
        // EXPECT rather than ASSERT, since a fatal assertion cannot return from a function with a
        // result. The lookup below still runs, so callers check the handle or what they find
        // through it.
        EXPECT_EQ(made, 0) << printed;
        return _ui_krn_device_by_name(device.c_str());
    }

    static int s_started;
    static std::string s_printed;
};

// Stays nonzero until the start has run, so SetUp cannot pass on an unset result.
int CommandWiringTest::s_started = -1;
std::string CommandWiringTest::s_printed;

} // namespace

TEST_F(CommandWiringTest, AButtonNamingAnUnknownCommandGetsAPlaceholderAndItsRegistration)
{
    make("Unknown", "(PushButton b)", "(b.ActivateCommand \"nosuch\")", "b");
    const db_handle button = _ui_mgr_find_component("Unknown", "b");
    ASSERT_NE(button, DB_HANDLE_ERROR);
    uicmd::uicmd_command* command = uicmd::_uicmd_command_find("nosuch");
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->flags & uicmd::UICMD_FLAG_PLACEHOLDER, uicmd::UICMD_FLAG_PLACEHOLDER);
    EXPECT_EQ(uicmd::uicmd_cmd_get_priority(command), 999);
    EXPECT_EQ(_ui_attr_retrieve_ptr(button, 262), command); // _ActivateCommandID
    // The lookup needs both the button and the action. The count of 1 below shows that creation
    // registered the button once.
    const uicmd::_uiCmdComponent* registration =
        uicmd::_uicmd_command_find_component(command, button, UI_ACTION_ACTIVATE);
    ASSERT_NE(registration, nullptr);
    EXPECT_EQ(registration->item, nullptr);
    EXPECT_EQ(command->com_count, 1);
    EXPECT_EQ(ui_destroy_device("Unknown"), 0);
}

TEST_F(CommandWiringTest, ADialogIsThePalettesDeviceWhileItIsManaged)
{
    // Defined before the dialog, whose Palette resource refers to it by this name.
    uicmd::uicmd_palette_handle tools = uicmd::uicmd_define_palette("wiring tools", 0);
    ASSERT_NE(tools, nullptr);
    const db_handle dialog = make("Tooled", "(PushButton b)", "(.Palette \"wiring tools\")", "b");
    ASSERT_NE(dialog, DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_attr_retrieve_ptr(dialog, WIRING_PALETTE_ID), tools);
    // The two links differ in lifetime: the dialog knows its palette from creation, but the
    // palette knows its device only between manage and unmanage.
    EXPECT_EQ(uicmd::_uicmd_palette_get_device(tools), DB_HANDLE_ERROR);
    ASSERT_EQ(ui_manage_device("Tooled"), 0);
    EXPECT_EQ(uicmd::_uicmd_palette_get_device(tools), dialog);
    ASSERT_EQ(ui_unmanage_device("Tooled"), 0);
    EXPECT_EQ(uicmd::_uicmd_palette_get_device(tools), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_attr_retrieve_ptr(dialog, WIRING_PALETTE_ID), tools);

    // A palette that lost the dialog meanwhile is no palette of it any more.
    ASSERT_EQ(ui_manage_device("Tooled"), 0);
    // Cuts the palette's link while the dialog is still managed. The unmanage then still returns
    // 0, but reports the missing device and clears the dialog's attribute.
    ASSERT_EQ(uicmd::_uicmd_palette_unregister_device(tools), 0);
    testing::internal::CaptureStderr();
    ASSERT_EQ(ui_unmanage_device("Tooled"), 0);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("no device registered with palette \"wiring tools\""), std::string::npos) << printed;
    EXPECT_EQ(_ui_attr_retrieve_ptr(dialog, WIRING_PALETTE_ID), nullptr);
    EXPECT_EQ(ui_destroy_device("Tooled"), 0);
}

TEST_F(CommandWiringTest, GlobalAttribute4020IsTheManagersFlag)
{
    // The flag is not a copy of the value: 7 written here reads as 1 from the manager.
    ASSERT_EQ(ui_global_modify(4020, 7), 0);
    EXPECT_EQ(uicmd::_uicmd_get_app_flag(), 1);
    uicmd::_uicmd_set_app_flag(0);
    // Starts at -1 so that the expected 0 must come from the inquiry.
    int32_t read = -1;
    ASSERT_EQ(ui_global_inquire(4020, &read), 0);
    EXPECT_EQ(read, 0);
}

namespace {

int s_wired_runs = 0;
// Counts its runs. The processing call below yields 1, not this 3, so the counter is what proves
// the action ran.
int32_t wired_action(uicmd::uicmd_command*, uicmd::uicmd_value*, intptr_t)
{
    ++s_wired_runs;
    return 3;
}

} // namespace

TEST_F(CommandWiringTest, AQueuedCommandReachesTheManagersExecutionAndAPlaceholderIsRefused)
{
    uicmd::uicmd_palette_handle tools = uicmd::uicmd_define_palette("wired tools", uicmd::UICMD_PALETTE_GUI_UPDATE);
    uicmd::uicmd_context* context = uicmd::uicmd_define_context("wired");
    ASSERT_EQ(uicmd::uicmd_define_context_palette(context, tools), 0);
    uicmd::uicmd_command* command = uicmd::uicmd_define_command("wired");
    ASSERT_NE(command, nullptr);
    command->action = wired_action;
    ASSERT_EQ(uicmd::_uicmd_palette_add_command(tools, command), 0);
    ASSERT_EQ(uicmd::_uicmd_palette_set_active(tools, 1), 0);
    // The counter is global to the process, so it is cleared in case the test is repeated.
    s_wired_runs = 0;
    // The kernel's processing of a queued command action, as the event loop
    // runs it through the commands table.
    EXPECT_EQ(_uicmd_process_command(command, tools, context, nullptr, 0, nullptr, 1, 0, DB_HANDLE_ERROR,
                                     UI_ACTION_ACTIVATE, 0),
              1);
    EXPECT_EQ(s_wired_runs, 1);
    EXPECT_EQ(_uicmd_find_palette_default(context, command), tools);

    // The holder joins the same active palette as the command that ran, so the palette is not what
    // causes the refusal.
    uicmd::uicmd_command* holder = uicmd::_uicmd_command_alloc_holder("wired holder");
    ASSERT_EQ(uicmd::_uicmd_palette_add_command(tools, holder), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(_uicmd_cmd_execute(holder, tools, context, nullptr, 0), -1);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Command 'wired holder' not accessible"), std::string::npos) << printed;
    EXPECT_EQ(_uicmd_find_palette_default(context, holder), nullptr);
    // Palettes outlive a test because the toolkit is shared, so this one is removed by hand.
    EXPECT_EQ(uicmd::uicmd_define_remove_palette(tools), 0);
}
