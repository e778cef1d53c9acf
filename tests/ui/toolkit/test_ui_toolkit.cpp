// ui_initialize: the hooks it binds, its checks, its flags taken out of the
// arguments, and a second call. Each test runs in a process of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coretools/services/ct_diag.h"
#include "coretools/services/qor_registry.h"
#include "platform/plat_env.h"
#include "tests/support/ui_kernel_fills.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_api.h"
#include "ui/toolkit/ui_toolkit.h"

namespace {

struct arguments {
    std::vector<std::string> texts;
    std::vector<char*> pointers;
    int32_t count = 0;

    explicit arguments(std::vector<std::string> given) : texts(std::move(given))
    {
        for (std::string& text : texts)
            pointers.push_back(text.data());
        pointers.push_back(nullptr);
        count = static_cast<int32_t>(texts.size());
    }
};

void quiet_messages()
{
    plat_env_set("UI_MSG_AUDIENCE", "HOOKWORM");
    set_run_mode(1111);
}

TEST(LoopInit, AFailedFirstCallIsWhatASecondCallAnswers)
{
    quiet_messages();
    arguments args({"program", "-nographics"});
    testing::internal::CaptureStderr();
    EXPECT_EQ(ui_initialize(&args.count, args.pointers.data(), nullptr, "App"), -1);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("No class name specified for ui_initialize"), std::string::npos) << printed;
    // The hooks were bound before the checks.
    EXPECT_EQ(qor_is_bound("_ui_event_loop"), 1);
    EXPECT_EQ(qor_is_bound("uicmd_cmd_find"), 1);
    // The flags stayed in the arguments: the stages never ran.
    EXPECT_EQ(args.count, 2);
    EXPECT_EQ(ui_initialize(&args.count, args.pointers.data(), "Class", "App"), -1);
    EXPECT_EQ(args.count, 2);
    EXPECT_FALSE(_ui_is_open());
}

// The kernel starts over the resource manager without graphics: the stages
// run in order past popup help's after the toolkit's own flags were taken
// out. The style manager's start is the next stage: until it is filled,
// opening the application stops there, reported once.
TEST(LoopInit, TheStagesRunInOrderPastPopupHelp)
{
    quiet_messages();
    ui_fill_install_all();
    static int custom_calls = 0;
    using ExitFn = int(db_handle, int32_t);
    ExitFn* custom = [](db_handle, int32_t) { return ++custom_calls; };
    (void)qor_bind("_ui_exit_device", reinterpret_cast<qor_func>(reinterpret_cast<void (*)()>(custom)));
    arguments args({"program", "-nographics", "left"});
    testing::internal::CaptureStderr();
    const int first = ui_initialize(&args.count, args.pointers.data(), "Class", "App");
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.find("Initialization failed"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Failed to initialize help text"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Error in command line arguments"), std::string::npos) << printed;
    const size_t failed = printed.find("Failed to initialize");
    if (first != 0) {
        EXPECT_NE(printed.find("Failed to initialize style manager"), std::string::npos) << printed;
        EXPECT_EQ(printed.find("Failed to initialize", failed + 1), std::string::npos) << printed;
    }
    EXPECT_EQ(args.count, 2);
    EXPECT_STREQ(args.pointers[1], "left");
    EXPECT_EQ(_ui_get_display_kind(), UI_DISPLAY_NONE);
    EXPECT_EQ(_ui_is_open(), first == 0);
    // The application's binding stayed; the others are the toolkit's.
    EXPECT_EQ(reinterpret_cast<void (*)()>(qor_call("_ui_exit_device")), reinterpret_cast<void (*)()>(custom));
    EXPECT_EQ(reinterpret_cast<void (*)()>(qor_call("_ui_activate_device")),
              reinterpret_cast<void (*)()>(_ui_activate_device));
    EXPECT_EQ(ui_initialize(&args.count, args.pointers.data(), "Class", "App"), first);
    EXPECT_EQ(_ui_close(), 0);
    EXPECT_FALSE(_ui_is_open());
}

} // namespace
