// The message box's tests run over the whole toolkit, started once per
// process (and again after a test of another fixture took it apart):
// without graphics (display kind 0) for the model, or on the X server.
// What a test checks inside a box's loop it queues on the main-thread
// callback queue, which the loop runs before it waits.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "coretools/services/ct_diag.h"
#include "platform/plat_env.h"
#include "tests/support/x_window_settle.h"
#include "ui/database/db_handle.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/dialogs/dlg_message.h"
#include "ui/kernel/svc_dialogs.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_api.h"
#include "ui/loop/loop_init.h"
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
    // Under a window manager the box is shown, and takes the keys, a
    // moment after the loop began.
    (void)wait_for_x_focus();
    step();
}

// Runs step inside the loop of the box the next call shows; the step ends
// the box itself.
inline void msgbox_when_shown(std::function<void()> step)
{
    msgbox_in_loop().push_back(std::move(step));
    ASSERT_EQ(_main_thread_add_callback(msgbox_run_in_loop, 0, 0), 1);
}

// What the toolkit's last start left standing: a test of another fixture
// (the Layout's, the kernel's) may since have closed its database and put
// the layers' tables back to their defaults.
struct msgbox_started {
    bool tried = false;
    int result = -1;
    bool graphics = false;
    db_handle root = DB_HANDLE_ERROR;
    int32_t (*push_blocking)(db_handle dialog) = nullptr;
};

inline msgbox_started& msgbox_last_start()
{
    static msgbox_started start;
    return start;
}

// The message box is built by the process's first box and kept by name
// for the process: a box shown before the toolkit was taken apart would be
// looked for in vain in the new database. A box is shown here, ended as
// soon as it shows; when none shows, one was built before, and it is made
// again (the step is taken back; its queued callback then finds none).
inline void msgbox_make_box_again()
{
    if (_ui_krn_mgr_find_component(UI_MESSAGE_DIALOG_NAME, UI_MESSAGE_DIALOG_NAME) != DB_HANDLE_ERROR)
        return;
    const size_t queued = msgbox_in_loop().size();
    msgbox_when_shown([] { (void)ui_exit_device(UI_MESSAGE_DIALOG_NAME, UI_MESSAGE_OK); });
    (void)ui_message_dialog(0, u"Started", u"Started again", 0, UI_MESSAGE_OK, UI_MESSAGE_OK);
    if (msgbox_in_loop().size() > queued) {
        msgbox_in_loop().pop_back();
        (void)_ui_message_dialog_build(UI_MESSAGE_DIALOG_NAME);
    }
}

inline bool msgbox_toolkit_standing(const msgbox_started& start)
{
    ui_dialogs_services dialogs{};
    _ui_krn_get_dialogs_services(&dialogs);
    return db_is_key_handle(start.root) == 1 && _ui_krn_mgr_instance_db() == start.root &&
           dialogs.push_blocking == start.push_blocking;
}

// Starts the toolkit the first time (on the display named by DISPLAY, or
// without graphics) and again whenever a test of another fixture has taken
// it apart since, or graphics are asked of a toolkit standing without them
// (its timers never run: a dialog's loop would wait for ever); the first
// start's result, -1 when graphics are asked without a display.
inline int msgbox_start_toolkit(bool graphics)
{
    plat_env_set("UI_MSG_AUDIENCE", "HOOKWORM");
    set_run_mode(1111);
    plat_env_set("FONTCONFIG_FILE", ZV_TEST_FONTS_CONF);
    plat_env_set("MSGBOXTEST_DIRECTORY", ".");
    msgbox_started& last = msgbox_last_start();
    const bool first = !last.tried;
    const bool standing = !first && msgbox_toolkit_standing(last);
    const bool to_graphics = graphics && !first && last.result == 0 && _ui_get_display_kind() == UI_DISPLAY_NONE;
    if (to_graphics) {
        const char* display = plat_env_get("DISPLAY");
        if (display == nullptr || display[0] == '\0')
            return -1;
    }
    if (!first && (last.result != 0 || (standing && !to_graphics)))
        return last.result;
    if (first) {
        last.tried = true;
        last.graphics = graphics;
    }
    last.graphics = last.graphics || to_graphics;
    static std::string program = "msgboxtest";
    static std::string no_graphics = "-nographics";
    // Tests that want a trail file turn the output on and name it.
    static std::string no_trail = "-uinolog";
    char* argv[] = {program.data(), no_trail.data(), last.graphics ? nullptr : no_graphics.data(), nullptr};
    int32_t argc = last.graphics ? 2 : 3;
    testing::internal::CaptureStderr();
    int result = -1;
    if (first) {
        result = ui_initialize(&argc, argv, "MsgBoxTest", "MsgBoxTest");
    } else {
        // The layers fill their tables again; the toolkit's own close then
        // takes down what the first start keeps outside the database (the
        // styles, fonts, timers, the system level), so that the start
        // stages run whole over a new database.
        _ui_toolkit_start_layers();
        (void)_ui_close();
        _ui_set_display_kind(-1);
        if (_ui_loop_bind_hooks("MsgBoxTest", "MsgBoxTest") == 0)
            result = _ui_loop_open_toolkit(&argc, argv, "MsgBoxTest", "MsgBoxTest");
        if (result != -1)
            msgbox_make_box_again();
    }
    (void)testing::internal::GetCapturedStderr();
    ui_dialogs_services dialogs{};
    _ui_krn_get_dialogs_services(&dialogs);
    last.result = result == -1 ? -1 : 0;
    last.root = result == -1 ? DB_HANDLE_ERROR : _ui_krn_mgr_instance_db();
    last.push_blocking = dialogs.push_blocking;
    return last.result;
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
