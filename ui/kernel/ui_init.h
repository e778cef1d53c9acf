// The start and end of the UI toolkit, and the process-wide switches the
// rest of the toolkit reads: the display kind with the system-dependent row
// derived from it, the API and callback traces, and the thread-safe API
// with its record of the main thread. ui_initialize runs the three stages
// (_ui_process_args, _ui_initialize, _ui_open_application) once per
// process; nothing a failing stage did is undone. The switches are plain
// words without locks: the thread that starts the toolkit only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

// Display kinds.
enum : int32_t {
    UI_DISPLAY_NONE = 0,    // no graphics
    UI_DISPLAY_WINDOWS = 2, // the native level of the platform layer
};

// Rows of the per-kind tables of system-dependent operations.
enum : int32_t {
    UI_SYSDEP_ROW_NONE = 0,   // no graphics: operations that do nothing
    UI_SYSDEP_ROW_NATIVE = 4, // the native operations
};

inline constexpr int UI_COMPILED_FILE_VERSION = 29;

// ---- The three stages and shutdown -------------------------------------------
// Takes the toolkit's own flags ("-uitrail" and "-uitrailout" with a file,
// "-uinolog", "-nographics", "-uirunmode" with a mode) out of the vector,
// program name included, compacting it in place. 0, or -1 when a trail
// file cannot be opened (the vector then as it was from that flag on).
int _ui_process_args(int32_t* argc, char** argv, const char* application);
// Settings, the system-dependent level, the display, the database and the
// kernel, timers, the resource directory, search paths and extensions.
// 0, or -1 after a report.
int _ui_initialize(int32_t* argc, char** argv, const char* class_name, const char* application);
// Colours, images, fonts, help texts, the style manager and the output
// trail: the output trail start's result, 0 when already open, -1.
int _ui_open_application(const char* class_name, const char* application);
// Takes the toolkit down; runs once per opening. The help texts' result.
int _ui_close();
// The exit function the close-at-exit switch registers.
void _ui_close_at_exit();
// The UI database with its key "UI"; DB_HANDLE_ERROR.
[[nodiscard]] db_handle _ui_db_create_root();
// Loads each extension folder of the extensions switch's folder.
void _ui_load_extensions();
// 1 while the toolkit is open (after _ui_open_application, before _ui_close).
[[nodiscard]] int _ui_is_open();

// ---- Switches ---------------------------------------------------------------------
[[nodiscard]] int32_t _ui_get_display_kind();
void _ui_set_display_kind(int32_t kind);
[[nodiscard]] int32_t _ui_get_sysdep_row();
// Sets the row directly: the start derives it from the display kind, tests
// choose the rows no display kind chooses.
void _ui_set_sysdep_row(int32_t row);
[[nodiscard]] int32_t _ui_get_debug_apis();
// The previous flag; asking for the flag it has changes nothing.
int32_t _ui_set_debug_apis(int32_t on);
[[nodiscard]] int32_t _ui_get_debug_functions();
int32_t _ui_set_debug_functions(int32_t on);
// The previous state (1 on); the first thread that switches records itself
// as the main thread for the life of the process.
int32_t _ui_set_thread_safe(int32_t on);
[[nodiscard]] int32_t _ui_thread_safe_hook_set();
// 1 when the calling thread is the main thread, or the thread-safe API is off.
[[nodiscard]] int _ui_is_main_thread(const char* function);

// ---- Run mode -----------------------------------------------------------------------
// Passes the parsed text to the core's run mode (a refusal is silent). 0.
int _ui_set_run_mode_text(const char* text);
// A leading '-' negates; digits and telephone-keypad letters count as
// digits up to the first other character.
[[nodiscard]] int32_t _ui_parse_run_mode(const char* text);
// '0'-'9', and letters as on a telephone keypad without Q and Z; else -1.
[[nodiscard]] int32_t _ui_keypad_digit(char character);
