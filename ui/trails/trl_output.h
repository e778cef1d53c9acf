// Trail output: the line sink every trail writer uses (texts written
// before the output starts are kept and written after the file's header),
// the naming and opening of the output trail, action lines with the values
// a class registered for an action, comment and usage-information lines,
// the name fixers, and the switches that turn output on and off. Main
// thread only.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/database/queries/cmd_queries.h"

namespace uitrl {

inline constexpr int32_t TRAIL_FILE_VERSION = 1;
// Global actions run around an action line.
inline constexpr int32_t UI_ACTION_TRAIL_WRITTEN = 67;
inline constexpr int32_t UI_ACTION_TRAIL_PRE_WRITE = 71;
// The most attributes one class and action writes.
inline constexpr int32_t TRAIL_CLASS_ACTION_LIMIT = 10;

// ---- Writing ---------------------------------------------------------------------------
// The line sink: 0 (kept before the output starts, written afterwards).
int _ui_trail_write_text(const char16_t* text);
// An action line of the component: 0 (also when nothing was written), or
// -1 when a name is missing.
int _ui_trail_write_action(db_handle component, int32_t action);
// The values registered for the component's class and the action, the last
// one ending the line: 1 when an entry exists, else 0.
int _ui_trail_write_class_action_attrs(db_handle component, int32_t action);
// Ends the line: the line-end character (when set) and a line feed.
int _ui_trail_end_line();
// Hands the head of an action or command line (flag 1) or a line end (flag
// 0) to the application's "mapkey_wconcat" while mapkeys are recorded.
void _ui_trail_mapkey_concat(const char16_t* text, int flag);
// A comment line "<comment char> <text>"; the format carries its own line
// feed. 0.
int _ui_trail_printf_comment(const char* format, ...);
int _ui_trail_vprintf_comment(const char* format, va_list arguments);
// A text written unchanged while output is on: 0, or -1 when it is off.
int _ui_trail_write_raw_line(const char16_t* text);
// A usage-information comment of an enabled kind: 1 when written, else 0.
// The argument is the component (ACTION, DEFAULT) or the command.
int _ui_usage_info_log(int32_t kind, intptr_t argument);

// ---- Switches and settings ---------------------------------------------------------------
int _ui_trail_set_output_enabled(int on); // the previous switch
// The switch, and for a valid component its device's and its own TrailOutput.
[[nodiscard]] int _ui_trail_output_enabled(db_handle component);
[[nodiscard]] int _ui_trail_cmd_output_enabled(db_handle component);
void _ui_trail_set_cmd_output(int on);
[[nodiscard]] int32_t _ui_trail_get_comment_char();
void _ui_trail_set_comment_char(int32_t character);
[[nodiscard]] int32_t _ui_trail_get_line_end_char();
void _ui_trail_set_line_end_char(int32_t character);
int _ui_trail_set_mapkey_recording(int on); // the previous flag
// 0, or -1 for a null or empty name.
int _ui_trail_set_output_file(const char* name);
[[nodiscard]] const char* _ui_trail_get_output_file();
// Starts the output: the early texts are written (output on) or dropped,
// and the coordinator polls the single-step dialogs from then on.
int _ui_trail_output_start(const char* application);

// ---- Fixers: 0, or -1 for a null function -------------------------------------------------
int _ui_trail_add_input_fixer(UiTrailNameFixerFn* fixer);
int _ui_trail_add_output_fixer(UiTrailNameFixerFn* fixer);
int _ui_trail_add_mapkey_input_fixer(UiMapkeyFixerFn* fixer);
int _ui_trail_add_mapkey_output_fixer(UiMapkeyFixerFn* fixer);
int _ui_trail_add_context_input_fixer(UiContextFixerFn* fixer);
int _ui_trail_add_context_output_fixer(UiContextFixerFn* fixer);
// The first fixer that answers: 1 and its replacement in the buffer (272
// bytes), else 0.
int _ui_trail_fix_input_name(const char* name, char* buffer);
int _ui_trail_fix_output_name(const char* name, char* buffer);
int _ui_trail_fix_mapkey_input(const char* device, char* device_buffer, const char* component,
                               char* component_buffer);
// A new replacement of the context name (freemem), or null.
[[nodiscard]] char* _ui_trail_fix_context_input(const char* context);
[[nodiscard]] char* _ui_trail_fix_context_output(const char* context);

// ---- The class-action registry --------------------------------------------------------------
// 0, or -1 after a report (the pair registered already with other
// attributes; a count outside 1 to 10 or no list). The same registration
// made again, as the kernel's set-up of its classes makes it each time it
// starts, is accepted.
int _ui_trail_register_class_action(int32_t class_id, int32_t action, int32_t count, const int32_t* attributes);
// Adds one attribute to the pair's entry (made when missing): 0, or -1.
int _ui_trail_register_class_action_attr(int32_t class_id, int32_t action, int32_t attribute);
// The pair's attribute count (0 when absent) and ids (may be null).
int32_t _ui_trail_find_class_action(int32_t class_id, int32_t action, const int32_t** attributes);

// Forgets the output state, the fixers and the usage switches (the state of
// a process that wrote no trail); the class-action registry stays.
void _ui_trail_output_reset();

} // namespace uitrl
