// Trail input and replay: starting the input trail, the directives of its
// comment lines, the next action read for the event loop (a component
// action with its data read by the component's class, or a command with its
// value), the checks a replayed action passes, and the end of the trail.
// The coordinator hands the lines over; this module sees logical lines
// only. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

namespace uicmd {

// 0, or -1 for a null or empty name or once input has started.
int _ui_trail_set_input_file(const char* name);
[[nodiscard]] const char* _ui_trail_input_file();
// Opens the input trail and drops its leading comment lines: 0, or -1.
int _ui_trail_input_start();
[[nodiscard]] int _ui_trail_input_started();
// 1 with the next action's component (or none) and action, or command and
// context, and the 24-byte value record; 0 when reading stops for now or
// the trail ended.
int _ui_trail_read_next_action(db_handle* component, int32_t* action, void** command, void** context, void* value);
// Parses one "~" line: 0, or -1 after a report.
int _ui_trail_parse_action_line(const char16_t* line, db_handle* component, int32_t* action, void* value,
                                void** command, void** context);
// The component of the names (a "device.suffix" name finds the one device
// named by its part before the dot), or DB_HANDLE_ERROR.
[[nodiscard]] db_handle _ui_trail_find_component(const char* device, const char* component);
// The coordinator's directive handler.
void _ui_trail_directive(const char* line);
// The coordinator's end handler: TRAIL_OOS, then the end unless held.
void _ui_trail_input_ended();
// Ends the trail: back to interactive use, or the process exits (status 0)
// when nothing can go on without graphics.
void _ui_trail_end();
void _ui_trail_terminate();
int _ui_trail_poll_coordinator();
[[nodiscard]] int _ui_trail_loop_can_continue();
void _ui_trail_loop_poll();
[[nodiscard]] int _ui_trail_tutorial_mode();
[[nodiscard]] int32_t _ui_trail_line_number();
// 1 while an input trail is open and the coordinator is in single step or
// the run mode is the single-step one, else 0. Without an input nothing
// is stepped, so the program's timers and animations run as usual.
[[nodiscard]] int _ui_trail_single_step_active();

// Forgets the input state (a process that never read a trail).
void _ui_trail_input_reset();

} // namespace uicmd
