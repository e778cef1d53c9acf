// Command lines of the output trail: "~ Command `name@context` <value>",
// written through the trail's line sink with the command manager's value
// writer. Main thread only.
#pragma once

#include <cstdint>

#include "ui/commands/cmd_command.h"
#include "ui/commands/cmd_palette.h"
#include "ui/commands/cmd_value.h"

namespace uicmd {

// Writes the command line of an action below 137 (136 is the hover line);
// no context means the current one and writes none. 0 (also when output
// is off), or -1 after a report.
int _ui_trail_write_command(uicmd_context* context, uicmd_palette_handle palette, uicmd_command* command,
                            const uicmd_value* value, int32_t action);

} // namespace uicmd
