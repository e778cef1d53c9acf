// Command lines written to the trail: the head with the command and its
// context, the value the command's kind writes, and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/commands/cmd_stage_fixture.h"
#include "ui/commands/cmd_define.h"
#include "ui/commands/cmd_trail_write.h"
#include "ui/trails/trl_codec.h"
#include "ui/trails/trl_output.h"

namespace {

std::u16string& command_lines()
{
    static std::u16string text;
    return text;
}

struct CommandLineTest : CommandStageTest {
    void SetUp() override
    {
        CommandStageTest::SetUp();
        // Output settings are shared by the whole process, and a test below switches output off.
        // Resetting them here and in TearDown keeps one test from silencing the next.
        uitrl::_ui_trail_output_reset();
        command_lines().clear();
        _ui_trail_set_line_sink([](const char16_t* text) {
            command_lines() += text;
            return 0;
        });
    }
    void TearDown() override
    {
        _ui_trail_set_line_sink(nullptr);
        uitrl::_ui_trail_output_reset();
        CommandStageTest::TearDown();
    }
};

TEST_F(CommandLineTest, AToggleCommandLineNamesItsContextAndCarriesItsValue)
{
    uicmd::uicmd_define_kind(command, uicmd::UICMD_KIND_TOGGLE);
    uicmd::uicmd_value value;
    uicmd::uicmd_value_init(&value, uicmd::UI_CMD_VAL_INT);
    value.integer = 1;
    // The two calls use the ends of the range that shares the word Command, 0 and 135. Without a
    // context the name loses its "@ctx" part. The two blanks before the 1 are the one that ends
    // the head and the one that begins the value.
    EXPECT_EQ(uicmd::_ui_trail_write_command(context, nullptr, command, &value, 0), 0);
    EXPECT_EQ(uicmd::_ui_trail_write_command(nullptr, nullptr, command, &value, 135), 0);
    EXPECT_EQ(command_lines(), u"~ Command `cmd@ctx`  1\n~ Command `cmd`  1\n");
}

TEST_F(CommandLineTest, AnActionPastHoverAndAMissingNameAreRefused)
{
    uicmd::uicmd_value value;
    uicmd::uicmd_value_init(&value, uicmd::UI_CMD_VAL_INT);
    // Both refusals must come before anything reaches the sink, so not even the head of a line is
    // left behind.
    EXPECT_EQ(uicmd::_ui_trail_write_command(context, nullptr, command, &value, 137), -1);
    EXPECT_EQ(uicmd::_ui_trail_write_command(context, nullptr, nullptr, &value, 0), -1);
    EXPECT_EQ(command_lines(), u"");
    (void)uitrl::_ui_trail_set_output_enabled(0);
    // The same call that was refused above now succeeds: with output off the function returns 0
    // before it looks at the action.
    EXPECT_EQ(uicmd::_ui_trail_write_command(context, nullptr, command, &value, 137), 0) << "output off";
}

} // namespace
