// The command manager over a started kernel: components made by hand, the
// manager's slots filled by the real start, every COMMAND-audience message
// printed (and every error), and the manager's tables emptied before and
// after each test.
#pragma once

#include <string>
#include <vector>

#include "platform/plat_env.h"
#include "tests/ui/kernel/component_fixture.h"
#include "ui/commands/cmd_attributes.h"
#include "ui/commands/cmd_command.h"
#include "ui/commands/cmd_define.h"
#include "ui/commands/cmd_palette.h"
#include "ui/commands/cmd_start.h"
#include "ui/commands/cmd_value.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ui_msg_settings.h"

struct CommandManagerTest : ComponentTest {
    void SetUp() override
    {
        ComponentTest::SetUp();
        plat_env_set("UI_MSG_AUDIENCE", "COMMAND");
        uimsg_forget_settings();
        uicmd::uicmd_define_reset();
        _ui_commands_start();
    }
    void TearDown() override
    {
        uicmd::uicmd_define_reset();
        ComponentTest::TearDown();
    }

    // What the call printed to standard error.
    template <typename Call>
    static std::string printed_by(Call call)
    {
        testing::internal::CaptureStderr();
        call();
        return testing::internal::GetCapturedStderr();
    }
    static bool holds(const std::string& printed, const std::string& text)
    {
        return printed.find(text) != std::string::npos;
    }

    // A dialog "d" with components of the class under it, each holding a
    // _PaletteID (null).
    db_handle dialog_with(std::initializer_list<const char*> names, int32_t class_id = KRN_CLASS_PUSH_BUTTON)
    {
        dialog = make_dialog("d");
        for (const char* name : names)
            palette_ready(make_component(dialog, name, class_id));
        return dialog;
    }
    static db_handle palette_ready(db_handle component)
    {
        if (_ui_krn_has_attr(component, uicmd_palette_id_attr) == 0)
            add_pointer(component, uicmd_palette_id_attr, nullptr);
        return component;
    }
    db_handle component(const char* name) const { return db_subkey_by_name(dialog, name); }

    // Writes a value of a plain key anew (data as the database takes it).
    static void put(db_handle key, int32_t attribute, const void* data, int32_t count = 0)
    {
        if (db_value_by_name(key, attribute) != DB_HANDLE_ERROR)
            (void)db_del_value(key, attribute);
        int32_t type = -1;
        ASSERT_EQ(_ui_krn_attr_value_class(attribute, &type), 0);
        ASSERT_NE(db_add_value(key, static_cast<uint32_t>(attribute), static_cast<uint32_t>(type), data, count),
                  DB_HANDLE_ERROR);
    }
    static void put_names(db_handle key, int32_t attribute, std::vector<const char*> names)
    {
        put(key, attribute, names.data(), static_cast<int32_t>(names.size()));
    }
    // A function of a list.
    template <typename Fn>
    static uicmd::uicmd_func as_func(Fn* function)
    {
        return reinterpret_cast<uicmd::uicmd_func>(function);
    }

    static constexpr int32_t uicmd_palette_id_attr = 266;
    db_handle dialog = DB_HANDLE_ERROR;
};
