// A command in an active palette of a context, with a PushButton "b"
// registered on it for Activate in that palette, and recording functions
// for every stage list: palette functions log their tag, brackets log
// "<tag>+<id>" when opened and "<tag>-<id>" when closed and refuse the
// opening when their user datum is negative.
#pragma once

#include <string>
#include <vector>

#include "tests/ui/commands/cmd_fixture.h"
#include "ui/commands/cmd_access.h"
#include "ui/commands/cmd_execute.h"

namespace stage_log {

inline std::vector<std::string>& entries()
{
    static std::vector<std::string> logged;
    return logged;
}

inline int32_t bracket_answer(const char* tag, int32_t opening, int64_t user_data)
{
    const int64_t id = user_data < 0 ? -user_data : user_data;
    entries().push_back(std::string(tag) + (opening != 0 ? "+" : "-") + std::to_string(id));
    return opening != 0 && user_data < 0 ? 0 : 1;
}

template <char Tag, int Answer>
int32_t palette_fn(uicmd::uicmd_palette_handle)
{
    entries().push_back(std::string(1, Tag));
    return Answer;
}

template <char Tag, int Answer>
int32_t command_fn(uicmd::uicmd_command*)
{
    entries().push_back(std::string(1, Tag));
    return Answer;
}

inline int32_t access_bracket(uicmd::uicmd_palette_handle, int32_t opening, int64_t user_data)
{
    return bracket_answer("a", opening, user_data);
}

inline int32_t palette_bracket(uicmd::uicmd_palette_handle, int32_t opening, int64_t user_data)
{
    return bracket_answer("p", opening, user_data);
}

inline int32_t command_bracket(uicmd::uicmd_command*, uicmd::uicmd_value*, int32_t opening, int64_t user_data)
{
    return bracket_answer("c", opening, user_data);
}

// The action answers 5.
inline int32_t action(uicmd::uicmd_command* command, uicmd::uicmd_value*, intptr_t)
{
    entries().push_back(std::string("x ") + command->name);
    return 5;
}

} // namespace stage_log

struct CommandStageTest : CommandManagerTest {
    void SetUp() override
    {
        CommandManagerTest::SetUp();
        stage_log::entries().clear();
        context = uicmd::uicmd_define_context("ctx");
        palette = uicmd::uicmd_define_palette("pal", uicmd::UICMD_PALETTE_GUI_UPDATE);
        ASSERT_EQ(uicmd::uicmd_define_context_palette(context, palette), 0);
        uicmd::uicmd_define_palette_active(palette, 1);
        command = define("cmd");
        dialog_with({"b"});
        button = component("b");
        put(button, uicmd_palette_id_attr, &palette);
        add_value(button, 5, 1);  // Sensitive
        add_value(button, 3, 1);  // Visible
        add_value(button, 30, 0); // _UserInput
        ASSERT_EQ(uicmd::_uicmd_cmd_register_action(command, button, 4), 0);
    }

    // A command with the logging action, added to the palette.
    uicmd::uicmd_command* define(const char* name)
    {
        uicmd::uicmd_command* made = uicmd::uicmd_define_command(name);
        made->action = stage_log::action;
        EXPECT_EQ(uicmd::_uicmd_palette_add_command(palette, made), 0);
        return made;
    }
    uicmd::uicmd_palette* record() const { return uicmd::_uicmd_lookup_palatte(palette); }
    int32_t execute(uicmd::uicmd_command* which)
    {
        return uicmd::_uicmd_cmd_execute(which, palette, context, nullptr, 0);
    }
    static void add(uicmd::uicmd_func_node* list, uicmd::uicmd_func function, int64_t user_data = 0)
    {
        ASSERT_EQ(uicmd::uicmd_define_function(list, "f", function, user_data), 0);
    }

    uicmd::uicmd_context* context = nullptr;
    uicmd::uicmd_palette_handle palette = nullptr;
    uicmd::uicmd_command* command = nullptr;
    db_handle button = DB_HANDLE_ERROR;
};
