// The event loop: the nested loops of blocking dialogs and the main loop,
// one turn of which drains the action queue, does the idle work, waits for
// one window-system message and, while a trail plays, feeds the next trail
// action; the pump table of window-system operations per display kind;
// wait records that let other threads wake the loop through events; the
// idle timer; the working dialog that runs only until input is drained; and
// the outer-loop support. Everything runs on the main thread except the
// wake (slot 0) and the setting of a wait record's event.
#pragma once

#include <cstdint>

#include "platform/display/plat_wintypes.h"
#include "platform/plat_sync.h"
#include "ui/database/db_handle.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_menu.h"

// The private message of a working dialog's placeholder.
inline constexpr uint32_t UI_MSG_WORKING_PLACEHOLDER = 34002;
// The working countdown set when a working dialog starts.
inline constexpr int32_t UI_WORKING_COUNTDOWN = 32;
inline constexpr int32_t UI_GLOBAL_ACTION_IDLE = 46;
inline constexpr int32_t UI_ACTION_PRIVATE_RESTART = 130;
inline constexpr int32_t UI_ACTION_PRIVATE_EXIT = 131;
inline constexpr int32_t UI_OP_RAISE_DIALOG = 2009;

// A wait record: when its event is set, the loop calls callback(user data,
// value) on the main thread; a non-zero answer keeps the record.
using UiWaitCallbackFn = int(intptr_t user_data, intptr_t value);
struct ui_wait_record {
    PlatWaitable* handle;       // the event the loop waits on (null once removal is asked while busy)
    UiWaitCallbackFn* callback; // called with user data and value
    intptr_t user_data;
    intptr_t value;
    int32_t busy;               // 1 while its callback runs
};

// The outer loop an application drives the toolkit with: called once per
// pump when the toolkit would wait.
using UiOuterLoopFn = int();

// One row of the pump table (empty slots are null).
struct ui_pump_row {
    int (*wake)();                                                 // 0: interrupts a waiting loop
    int (*pump)(const PlatMsg* external, int32_t* out);            // 1: waits for and processes one event
    int (*input_pending)();                                        // 2: 1 when a message waits
    int (*start_working)(db_handle dialog);                        // 3: the dialog becomes the working dialog
    int (*flush)();                                                // 4: drains the window system
    int (*wait_record)(ui_wait_record* record, int32_t add);       // 5: adds (1) or removes (0)
    // 6: stores the outer loop and, the first time, installs the subclassing
    // hook over the thread's new windows; *command_line a new text (freemem)
    // of the process command line
    int (*start_outer_loop)(UiOuterLoopFn* function, uint32_t quit_message, char** command_line);
    int (*quit_outer_loop)();                                      // 7: ends the outer loop
};

// The row of a display kind (0 to 3; others get row 1's refusals).
[[nodiscard]] const ui_pump_row* _ui_pump_row(int32_t display_kind);
// The row of the current display kind.
[[nodiscard]] const ui_pump_row* _ui_pump_current_row();

// ---- Dialog loops --------------------------------------------------------------------------
// The default "_ui_event_loop": runs the device's loop; its exit value.
int _ui_event_loop(db_handle device);
// Ends the device's loop with value: 0, or -1 when it runs none.
int _ui_exit_event_loop(db_handle device, int32_t value);
// Runs turns while *depth equals level.
void _ui_krn_event_loop(int32_t level, int32_t* depth);
// The loop of ui_main_loop: never returns.
[[noreturn]] void _ui_krn_main_loop();
[[nodiscard]] int32_t _ui_krn_loop_depth();
// Runs at most turns loop turns at depth 0 (tests drive the loop with it):
// the number of turns run.
int32_t _ui_krn_run_turns(int32_t turns);

// ---- Settings ------------------------------------------------------------------------------
// 0, or -1 for a negative delay (reported).
int _ui_krn_set_idle_delay(int32_t milliseconds);
[[nodiscard]] int32_t _ui_krn_get_idle_delay();
// Kills a running idle timer and forgets it.
void _ui_krn_idle_timer_stop();
[[nodiscard]] int32_t _ui_krn_get_palette_update();
void _ui_krn_set_palette_update(int32_t on);
[[nodiscard]] int32_t _ui_krn_get_alt_activates_menu();
void _ui_krn_set_alt_activates_menu(int32_t on);
[[nodiscard]] int32_t _ui_krn_get_button2_default();
void _ui_krn_set_button2_default(int32_t on);
// The two finders of command contexts (null: none).
using UiComponentContextFn = void*(const char* device);
using UiCurrentContextFn = void*();
void _ui_krn_set_component_context_finder(UiComponentContextFn* finder);
[[nodiscard]] UiComponentContextFn* _ui_krn_get_component_context_finder();
void _ui_krn_set_current_context_function(UiCurrentContextFn* function);
[[nodiscard]] UiCurrentContextFn* _ui_krn_get_current_context_function();
// Sets the in-pump flag, answering the previous value.
int32_t _ui_krn_exchange_in_pump(int32_t on);
[[nodiscard]] int32_t _ui_krn_in_pump();
// Colours applied to realised dialogs, then the display kind's flush.
int _ui_refresh_all();

// ---- Working dialogs -----------------------------------------------------------------------
[[nodiscard]] db_handle _ui_krn_working_dialog();
// Clears the working dialog and answers the one that was set.
db_handle _ui_krn_take_working_dialog();
// Ends the working dialog's loop once it is the top blocking dialog. 0.
int _ui_krn_stop_working(db_handle dialog);

// ---- The pump ------------------------------------------------------------------------------
// Slot 1 of the native row.
int _uint_pump_messages(const PlatMsg* external, int32_t* out);
// The toolkit's GetMessageW: a saved message first, the placeholder of a
// working dialog when input is drained. 1, 0 for WM_QUIT, -1.
int _uint_get_message(PlatMsg* message, PlatHwnd window, uint32_t first, uint32_t last);
// PeekMessageW / GetMessageW with the wait records served meanwhile.
int _uint_peek_msg(PlatMsg* message, PlatHwnd window, uint32_t first, uint32_t last, uint32_t remove,
                   uint32_t timeout, uint32_t wait_flags);
// The idle step of a message read (null: none): 1 when main-thread
// callbacks queued actions or ended a loop, so the caller returns at once
// instead of waiting for a message; else 0 after
// the idle timer was started or stopped as the message asks.
int _uint_idle_step(const PlatMsg* message);
// The thread the wake posts to (kept by ui_initialize).
void _ui_krn_set_ui_thread(uint32_t thread_id);
// The wait records registered.
[[nodiscard]] int32_t _ui_krn_wait_record_count();
// The idle step's remembered capture window (mapkeys and trails).
void _ui_krn_remember_capture(PlatHwnd window);

// Adds a record to the wait list (-1 when listed already) or removes it
// (-1 when not listed; a record whose callback runs only loses its event
// and leaves after the callback): 0.
int _ui_krn_wait_record_add(ui_wait_record* record);
int _ui_krn_wait_record_remove(ui_wait_record* record);
// 1 while the outer loop function runs.
[[nodiscard]] int32_t _ui_krn_outer_loop_running();
// Removes the subclassing hook the outer loop's start installed (run at
// process exit): windows made afterwards keep their own procedures.
void _ui_krn_remove_subclass_hook();
// The idle step's pending-dialog part: raises and activates the dialog set
// pending, with the dialog that blocks it.
void _ui_krn_raise_pending_dialog();
void _ui_krn_set_working_dialog(db_handle dialog);

// ---- Processing one message ----------------------------------------------------------------
// Reads the next message (or takes the external one), runs the idle step,
// dispatches it (through previous when given, its result in *out) and
// stops a working dialog on its placeholder: 0 when a message was
// processed, 1 for WM_QUIT or no message.
int _uint_krn_process_event(const PlatMsg* external, PlatWndProc previous, PlatLresult* out);
// A message an application's own loop read: 0 when it stopped a working
// dialog, else 1; *out set while actions wait.
int _uint_process_qore_event(const PlatMsg* message, int32_t* out);
// Drains the queued messages (the external one first), waiting for the
// first with wait set. 0.
int uint_update(const PlatMsg* external, int32_t wait);

// The external-message hook bound under "_ui_process_external_msgs": 1
// when it consumed the message.
[[nodiscard]] int _ui_process_external_msgs(const PlatMsg* message);
