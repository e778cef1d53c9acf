// The message box's tests run over the whole toolkit, started once per
// process (each test runs in a process of its own): without graphics
// (display kind 0) for the model, or on the X server. What a test checks
// inside a box's loop it queues on the main-thread callback queue, which
// the loop runs before it waits.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "coretools/services/ct_diag.h"
#include "platform/plat_env.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/dialogs/dlg_message.h"
#include "ui/loop/loop_api.h"
#include "ui/toolkit/ui_toolkit.h"

enum : int32_t {
    MSGBOX_ATTR_BITMAP = 1,
    MSGBOX_ATTR_LABEL = 2,
    MSGBOX_ATTR_VISIBLE = 3,
    MSGBOX_ATTR_DIALOG_STYLE = 16,
    MSGBOX_ATTR_FOCUS = 29,
    MSGBOX_ATTR_NAKED_WIDTH = 162,
    MSGBOX_ATTR_NAKED_HEIGHT = 163,
    MSGBOX_ATTR_TRAIL_OUTPUT = 203,
    MSGBOX_ATTR_DEFAULT_BUTTON = 234,
    MSGBOX_ATTR_SIZING_TEMPLATE = 238,
};

// Starts the toolkit the first time (on the display named by DISPLAY, or
// without graphics); the first start's result.
inline int msgbox_start_toolkit(bool graphics)
{
    plat_env_set("UI_MSG_AUDIENCE", "HOOKWORM");
    set_run_mode(1111);
    plat_env_set("FONTCONFIG_FILE", ZV_TEST_FONTS_CONF);
    plat_env_set("MSGBOXTEST_DIRECTORY", ".");
    static const int started = [graphics] {
        static std::string program = "msgboxtest";
        static std::string no_graphics = "-nographics";
        // Tests that want a trail file turn the output on and name it.
        static std::string no_trail = "-uinolog";
        static char* argv[] = {program.data(), no_trail.data(), graphics ? nullptr : no_graphics.data(), nullptr};
        int32_t argc = graphics ? 2 : 3;
        testing::internal::CaptureStderr();
        const int result = ui_initialize(&argc, argv, "MsgBoxTest", "MsgBoxTest");
        (void)testing::internal::GetCapturedStderr();
        return result;
    }();
    return started;
}

// What runs inside the next boxes' loops, in order.
inline std::vector<std::function<void()>>& msgbox_in_loop()
{
    static std::vector<std::function<void()>> steps;
    return steps;
}

inline void msgbox_run_in_loop(intptr_t, intptr_t)
{
    if (msgbox_in_loop().empty())
        return;
    std::function<void()> step = std::move(msgbox_in_loop().front());
    msgbox_in_loop().erase(msgbox_in_loop().begin());
    step();
}

// Runs step inside the loop of the box the next call shows; the step ends
// the box itself.
inline void msgbox_when_shown(std::function<void()> step)
{
    msgbox_in_loop().push_back(std::move(step));
    ASSERT_EQ(_main_thread_add_callback(msgbox_run_in_loop, 0, 0), 1);
}

// A text attribute as inquired ("<none>" when it cannot be).
inline std::string msgbox_text(const char* device, const char* component, int32_t attribute)
{
    char* value = nullptr;
    if (ui_inquire(device, component, attribute, &value) == -1 || value == nullptr)
        return "<none>";
    std::string copy = value;
    (void)ui_free(attribute, value);
    return copy;
}

inline std::string msgbox_wide_text(const char* device, const char* component, int32_t attribute)
{
    char16_t* value = nullptr;
    if (ui_inquire(device, component, attribute, &value) == -1 || value == nullptr)
        return "<none>";
    std::string narrow;
    for (const char16_t* c = value; *c != 0; ++c)
        narrow += static_cast<char>(*c);
    (void)ui_free(attribute, value);
    return narrow;
}

inline int msgbox_integer(const char* device, const char* component, int32_t attribute)
{
    int value = -1;
    (void)ui_inquire(device, component, attribute, &value);
    return value;
}
