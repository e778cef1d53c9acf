// Diagnostics and the end of the process for the core services: the run
// mode, three levels of diagnostic report (serious errors, developer notes
// and informational notes), the framed fatal-message printer, the fatal
// path and the orderly exit with its expected status and exit hooks.
// Formats are the runtime printf engine's ("%ws" included). The run mode,
// the report switches and the repeat memories are plain words without locks
// (main thread); the framed printer and the exit hook list each take a
// process-wide lock.
#pragma once

#include <cstdint>

// ---- Run mode ----------------------------------------------------------------
enum : int32_t {
    RUN_MODE_NORMAL = 0,
    RUN_MODE_SINGLE_STEP = 1111,
    RUN_MODE_SINGLE_STEP_2 = 2222,
    RUN_MODE_WARN_UNBOUND = 4321, // qor_call warns about names nobody bound
};

[[nodiscard]] int32_t get_run_mode();
// 1 when code is the run mode.
[[nodiscard]] int32_t run_mode_is(int32_t code);
[[nodiscard]] int32_t is_normal_run_mode();
// 1 for the regression modes 9029, 9129, 9229 and 9329.
[[nodiscard]] int32_t is_regression_run_mode();
// 0 when a change to a single-step mode is refused in a regression mode
// (unless ALLOW_SINGLE_STEP is "YES"), else 1.
[[nodiscard]] int32_t can_change_run_mode(int32_t mode);
// Sets the mode when allowed and tells the memory manager; the previous mode.
int32_t set_run_mode(int32_t mode);

// ---- Reports -----------------------------------------------------------------
// A serious internal error. Reports only while its switch is on (it never
// is in the product); the caller goes on with its own failure value. 0.
int32_t dbg_err_crash(const char* name, const char* format, ...);
[[nodiscard]] int32_t dbg_err_crash_is_enabled();
[[nodiscard]] int32_t dbg_err_crash_is_suppressed();
// A developer note: "<name>:  <text> (ORDER_DEBUG)\n" under the switch of
// dbg_err_crash, a text equal to the last one not again. 0.
int32_t dbg_order_debug_msg(const char* name, const char* format, ...);
// An informational note: in a non-zero run mode prints "<name>:  <text>
// (INFO MESSAGE)\n" (the text alone for a null name) unless it equals the
// last one, and returns 1; 0 in the normal run mode.
int32_t dbg_info_msg(const char* name, const char* format, ...);
// The framed FATAL printer: "\n*** FATAL ERROR in <name> : ***\n\t<text>\n"
// to the message file or standard error while its output switch is on;
// then, while its abort switch is on and no decision hook objects,
// dbg_fatal_abort.
void dbg_fatal_error_msg(const char* name, const char* format, ...);

// ---- Report switches (off in the product; for tests and developers) ----------
void dbg_err_crash_enable(int32_t on);
void dbg_err_crash_suppress(int32_t on);
// A hook given the reporting name; 0 keeps the framed printer from aborting.
using dbg_fatal_decision_fn = int32_t(const char* name);
void dbg_fatal_set_output(int32_t on);
void dbg_fatal_set_abort(int32_t on);
void dbg_fatal_set_decision_hook(dbg_fatal_decision_fn* hook);
// The file the framed printer appends to; null or empty: standard error.
void dbg_fatal_set_message_file(const char* path);

// ---- Fatal path and exit -----------------------------------------------------
// Exit kinds handed to the exit hooks.
enum : int32_t {
    CT_EXIT_NORMAL = 1, // status 0
    CT_EXIT_OTHER = 2, // any other status
    CT_EXIT_STATUS_3 = 3,
    CT_EXIT_FATAL = 4,
};
using ct_exit_hook_fn = void(int32_t exit_kind);

// Raises the non-continuable exception 0xC0000025 for an enclosing guard to
// take; when none takes it: in fatal signal mode raises signal 11, else
// prints "Serious internal error; cannot continue.\n", runs the exit hooks
// (kind 4) and ends through ct_exit(2).
[[noreturn]] void dbg_fatal_abort();
void set_fatal_signal_mode(int32_t on);
// Compares status with QOR_EXPECTED_EXIT_STATUS (printing "Status -
// expected: %d, actual: %d\n" and exiting 0 when equal), runs the exit
// hooks once, and ends the process through the runtime's exit.
[[noreturn]] void ct_exit(int32_t status);
// Registers a hook to run before the first exit; newest first. 1, or 0 when
// the list cannot be made or grown.
int32_t ct_add_exit_hook(ct_exit_hook_fn* hook);

// ---- Release table -------------------------------------------------------------
// Five process-wide release functions for blocks of five values: slot i's
// function is called as function(&values[i], 0) before the value is cleared.
using ct_release_fn = void(void* value_address, int32_t unused);
inline constexpr int32_t CT_RELEASE_SLOTS = 5;
// 1, or 0 for a slot outside 0..4 or when the table cannot be made.
int32_t ct_release_table_set(int32_t slot, ct_release_fn* function);
// Releases every value of the block (a getmem block of five words) and frees
// it; null does nothing.
void ct_release_values(void** values);
