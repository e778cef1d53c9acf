// Commands in trail lines: the action words of command lines, a command's
// value written and read by its value kind through the value codec, and
// the replay of a read value on the best of the command's registered
// components. Read values own what they hold (free with uicmd_value_free).
// Main thread only.
#pragma once

#include <cstdint>

#include "ui/commands/cmd_command.h"
#include "ui/commands/cmd_palette.h"
#include "ui/commands/cmd_value.h"

namespace uicmd {

// "CommandHover" for 136, "Command" for any action below it, else null.
[[nodiscard]] const char* _uicmd_action_word(int32_t action);
// 0 with 136 or 0 in *action, -1 (nothing stored) for another word.
int _uicmd_action_from_word(const char* word, int32_t* action);
// Nonzero when the word begins with "Command".
[[nodiscard]] int _uicmd_is_command_word(const char* word);

// Writes the hover flag (action 136) or the value by the command's kind,
// ending the line: the write's result, or -1 (a kind of 0 silently, an
// unknown kind or a value of another type reported).
int _uicmd_trail_write_command_value(uicmd_command* command, int32_t action, const uicmd_value* value);
int _uicmd_trail_write_value_by_kind(uicmd_command* command, const uicmd_value* value);
// Reads the hover flag into the command (action 136) or a value of the
// kind's type into *out: 0, or -1 when the read failed.
int _uicmd_trail_read_command_value(const char16_t** cursor, uicmd_command* command, int32_t action,
                                    uicmd_context* context, uicmd_value* out);
int _uicmd_trail_read_value_by_kind(const char16_t** cursor, uicmd_command* command, uicmd_value* out);
// Replays the value on the first visible active registration outside a
// popup, else the first outside a popup, else the first in one: 0, or -1
// when there is none.
int _uicmd_command_replay_value(uicmd_command* command, uicmd_context* context, const uicmd_value* value);

} // namespace uicmd
