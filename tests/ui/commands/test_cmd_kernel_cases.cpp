// The kernel's command cases over the real command manager, started as the
// toolkit starts it.
#include <gtest/gtest.h>

#include "tests/ui/kernel/krn_command_cases.h"
#include "ui/commands/cmd_command.h"
#include "ui/commands/cmd_define.h"
#include "ui/commands/cmd_palette.h"
#include "ui/commands/cmd_start.h"

namespace {

// Adapts the command manager to the static functions that the shared typed cases call. Commands
// and palettes cross this boundary as void pointers and are cast back here, so a command argument
// must come from define. start and stop both reset the definitions, which keeps the cases from
// seeing each other's commands.
struct RealManager {
    static void start()
    {
        // The reset has to come before the start, so that the manager starts without definitions
        // left by earlier tests.
        uicmd::uicmd_define_reset();
        _ui_commands_start();
    }
    static void stop() { uicmd::uicmd_define_reset(); }
    static void* define(const char* name) { return uicmd::uicmd_define_command(name); }
    static void* define_palette(const char* name) { return uicmd::uicmd_define_palette(name, 0); }
    static std::string name_of(void* command) { return uicmd::_uicmd_command_name(static_cast<uicmd::uicmd_command*>(command)); }
    static int32_t priority_of(void* command)
    {
        return uicmd::uicmd_cmd_get_priority(static_cast<uicmd::uicmd_command*>(command));
    }
    static int32_t registrations_of(void* command) { return static_cast<uicmd::uicmd_command*>(command)->com_count; }
    static bool holds(void* palette, void* command)
    {
        return uicmd::_uicmd_palette_find_command(palette, static_cast<uicmd::uicmd_command*>(command)) == 1;
    }
    static bool no_commands() { return uicmd::command_list_first() == nullptr; }
};

} // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Real, KrnCommandCases, RealManager);
