// The real Dialog kind realized at the Windows display kind over the
// layer's own windows (no X server): managed dialogs with their frame
// windows whose frame actions are noted, beeps counted, and a window row
// that notes the system menus and move loops instead of running them.
// The tests that use it set the own-title-bar switch themselves.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/plat_env.h"
#include "tests/support/saved_env.h"
#include "tests/ui/dialogs/dialog_kind_fixture.h"
#include "tests/ui/platform/window_fixture.h"
#include "ui/commands/cmd_start.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_settings.h"
#include "ui/platform/plat_app.h"
#include "ui/platform/plat_wnd.h"

inline std::vector<std::string>& frame_window_calls()
{
    static std::vector<std::string> calls;
    return calls;
}

inline int& frame_window_beeps()
{
    static int beeps = 0;
    return beeps;
}

struct FrameWindowAction {
    int32_t action;
    const char* name;
};
inline constexpr FrameWindowAction kFrameWindowActions[] = {
    {UI_ACTION_CLOSE, "Close"},           {UI_ACTION_MINIMIZE, "Minimize"},
    {UI_ACTION_RESTORE, "Restore"},       {UI_ACTION_RESIZE, "Resize"},
    {UI_ACTION_MOVE, "Move"},             {UI_ACTION_BEGIN_RESIZE, "BeginResize"},
    {UI_ACTION_END_RESIZE, "EndResize"},  {UI_ACTION_BEGIN_MOVE, "BeginMove"},
    {UI_ACTION_END_MOVE, "EndMove"},      {UI_ACTION_SELECT, "Select"},
};

// Notes the action's name, with the dialog's Gravity during a loop's start.
inline int note_frame_action(intptr_t dialog, intptr_t action)
{
    for (const FrameWindowAction& known : kFrameWindowActions) {
        if (known.action != action)
            continue;
        std::string call = known.name;
        if (action == UI_ACTION_BEGIN_RESIZE)
            call += ":" + std::to_string(_ui_attr_retrieve_int(static_cast<db_handle>(dialog), DLG_ATTR_GRAVITY));
        frame_window_calls().push_back(call);
    }
    return 0;
}

struct FrameWindowFixture : DialogKindFixture {
    // The display that SetUp takes away, given back after the test.
    SavedEnv display_env{"DISPLAY"};
    bool headless = true; // the windows live without the X server

    void SetUp() override
    {
        if (headless)
            plat_env_unset("DISPLAY");
        // Frames load fonts: the project's configuration, whatever the host has.
        plat_env_set("FONTCONFIG_FILE", ZV_TEST_FONTS_CONF);
        DialogKindFixture::SetUp();
        frame_window_calls().clear();
        frame_window_beeps() = 0;
        dialog_kind_detail::settings().beep = [](int32_t) {
            ++frame_window_beeps();
            return int32_t{0};
        };
        dialog_kind_detail::settings().double_click_time = [] { return int32_t{500}; };
        _ui_set_sound_enabled(1);
        _ui_commands_start();
        _ui_set_display_kind(UI_DISPLAY_WINDOWS);
        _ui_set_sysdep_row(UI_SYSDEP_ROW_NATIVE);
        static char module;
        _uint_set_instance(reinterpret_cast<PlatHinstance>(&module));
        ASSERT_EQ(_uint_create_app_window(), 0);
        window_fill_images();
    }

    void TearDown() override
    {
        // The frames go with their dialogs, before the kernel's database.
        for (db_handle dialog : realized_dialogs())
            (void)_ui_dialog_platform()->unrealize(dialog);
        realized_dialogs().clear();
        DialogKindFixture::TearDown();
        _ui_window_set_backend(UI_DISPLAY_WINDOWS, nullptr);
        _ui_dialog_forget_system_press();
        _ui_img_set_queries(nullptr);
        _uint_app_window_close();
        _ui_set_sysdep_row(UI_SYSDEP_ROW_NONE);
        _ui_set_display_kind(UI_DISPLAY_NONE);
    }

    static std::vector<db_handle>& realized_dialogs()
    {
        static std::vector<db_handle> dialogs;
        return dialogs;
    }

    // A managed modeless dialog of 200 x 100 at (300, 200) whose frame
    // actions are noted.
    static db_handle framed(const char* name, int32_t style = UI_MODELESS,
                            std::initializer_list<std::pair<int32_t, int32_t>> settings = {})
    {
        const db_handle dialog = realized(name, style, settings);
        for (const FrameWindowAction& known : kFrameWindowActions) {
            if (known.action == UI_ACTION_CLOSE)
                continue;
            EXPECT_EQ(_ui_krn_add_action(dialog, known.action, note_frame_action, static_cast<intptr_t>(dialog),
                                         known.action),
                      0);
        }
        loop_log().managed.insert(dialog);
        const ui_rect rect = {300, 200, 200, 100};
        EXPECT_EQ(dialog_reconfigure(dialog, &rect, 1), 0);
        // Shown as a first display shows it; the Select of its activation
        // runs.
        EXPECT_EQ(_ui_dialog_platform()->apply_geometry(dialog, 0), 0);
        run_queued();
        frame_window_calls().clear();
        return dialog;
    }

    // A dialog realized as managing it realizes it: its frame window made.
    static db_handle realized(const char* name, int32_t style,
                              std::initializer_list<std::pair<int32_t, int32_t>> settings = {})
    {
        const db_handle dialog = styled_dialog(name, style);
        for (const auto& [attribute, value] : settings)
            EXPECT_EQ(_ui_attr_modify_int(dialog, attribute, value), 0);
        EXPECT_EQ(_ui_krn_create_instance(dialog), 1);
        realized_dialogs().push_back(dialog);
        EXPECT_NE(_ui_dialog_window(dialog), nullptr);
        return dialog;
    }

    // The window row notes the system menus it opens and the move loops it
    // starts instead of running them.
    void record_window_commands()
    {
        commands_row = *_uint_window_backend();
        commands_row.system_menu = [](ui_window*, const ui_rect* exclude, int32_t kind) {
            frame_window_calls().push_back("menu:" + std::to_string(kind) + (exclude != nullptr ? "+rect" : ""));
            return 0;
        };
        commands_row.begin_move_size = [](ui_window*, int32_t zone) {
            frame_window_calls().push_back("move:" + std::to_string(zone));
            return 0;
        };
        _ui_window_set_backend(UI_DISPLAY_WINDOWS, &commands_row);
    }
    ui_window_backend commands_row{};

    // The loop's turn at the queued actions.
    static void run_queued()
    {
        for (int i = 0; i < 100 && _ui_krn_process_queued_entry() == 1; ++i) {
        }
    }

    static ui_window* window_of(db_handle dialog)
    {
        return _ui_dialog_window(dialog);
    }
};

