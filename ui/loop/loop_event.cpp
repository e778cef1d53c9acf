// This module implements the dialog loops and the main loop, the loop's
// settings, the idle timer and the working dialog.
#include "ui/loop/loop_event.h"

#include "coretools/services/ct_action_queue.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/qor_registry.h"
#include "platform/display/plat_message.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_color.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/svc_dialogs.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/internal/loop_support.h"
#include "ui/loop/loop_api.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_focus.h"
#include "ui/platform/plat_timer.h"

namespace {

// Runs the nested loops of blocking dialogs and the endless main loop from one shared turn
// function, which drains the action queue, does idle work, pumps one message and, with the queue
// empty, feeds a playing trail. A dialog loop is bound to one value of s_depth: _ui_event_loop
// raises it and takes turns until _ui_exit_event_loop lowers it and leaves the answer in
// s_exit_value. The idle step runs main-thread callbacks and keeps at most one idle timer. Working
// dialogs are stopped through private actions queued on them, and the remaining statics are
// settings reached through accessors.
int32_t s_depth = 0;
int32_t s_exit_value = 0;
int32_t s_palette_update = 0;
int32_t s_alt_activates_menu = 0;
int32_t s_button2_default = 0;
int32_t s_in_pump = 0;
int32_t s_idle_delay = 0;
ui_timer* s_idle_timer = nullptr;
db_handle s_working_dialog = DB_HANDLE_ERROR;
UiComponentContextFn* s_component_context_finder = nullptr;
UiCurrentContextFn* s_current_context_function = nullptr;
using ExitHookFn = int(db_handle device, int32_t value);
ExitHookFn* s_event_exit_hook = nullptr;

int run_operation(db_handle component, int32_t operation)
{
    ui_attr_slot none[4] = {};
    return _ui_krn_class_do_operation(component, operation, none);
}

} // namespace

void _ui_krn_raise_pending_dialog()
{
    // DB_HANDLE_ERROR is put in place of the pending dialog before anything is raised, so one
    // request is served once.
    const db_handle pending = _ui_krn_set_pending_dialog(DB_HANDLE_ERROR);
    if (!db_is_key_handle(pending))
        return;
    // The blocker is raised after the pending dialog and so ends up above it. Only one of the two
    // is activated: the blocker when there is one, since it is what holds up the other.
    const db_handle blocker = _ui_dialog_blocker(pending);
    (void)run_operation(pending, UI_OP_RAISE_DIALOG);
    if (blocker != DB_HANDLE_ERROR)
        (void)run_operation(blocker, UI_OP_RAISE_DIALOG);
    (void)run_operation(blocker != DB_HANDLE_ERROR ? blocker : pending, UI_OP_ACTIVATE_DIALOG);
}

namespace {

void idle_work()
{
    (void)_ui_krn_seam_redraw_list_flush();
    _ui_krn_raise_pending_dialog();
    // The request stays set until the palette update answers 0, so an update that fails is tried
    // again on the next turn.
    if (s_palette_update != 0 && _uicmd_palette_update_interface() == 0)
        s_palette_update = 0;
}

// One turn; false once the depth differs from the level.
bool one_turn(int32_t level, const int32_t* depth)
{
    // The count is read afresh each time round because processing an action may queue more; the
    // turn goes on only with an empty queue.
    while (aq_count() > 0)
        (void)_ui_krn_process_queued_action();
    // An action may have ended this loop. Going on to the pump would then wait for a message on
    // behalf of a dialog that is finished.
    if (*depth != level)
        return false;
    idle_work();
    int32_t out = 0;
    (void)_ui_pump_row(UI_DISPLAY_WINDOWS)->pump(nullptr, &out);
    if (*depth != level)
        return false;
    // A trail action is read only when the pump left nothing queued, so each replayed action meets
    // the results of the one before it.
    if (aq_count() > 0 || !_ui_krn_trail_is_playing() || !_tc_can_continue())
        return true;
    (void)_ui_trail_poll_coordinator();
    db_handle component = DB_HANDLE_ERROR;
    int32_t action = 0;
    void* command = nullptr;
    void* context = nullptr;
    unsigned char event[24] = {};
    // Playback is asked about again because the coordinator poll just above may have ended it.
    if (_ui_krn_trail_is_playing() &&
        _ui_trail_read_next_action(&component, &action, &command, &context, event) != 0)
        (void)_ui_krn_fire_action_event(component, action, context, command, event);
    return true;
}

int idle_timer_fired(intptr_t, intptr_t)
{
    // Forgotten before the callbacks run, so a stop from inside them finds nothing to kill and the
    // next idle step can start a new timer.
    s_idle_timer = nullptr;
    (void)_ui_krn_global_invoke(UI_GLOBAL_ACTION_IDLE);
    return 0;
}

ExitHookFn* event_exit_hook()
{
    // The lookup is cached only once it succeeds; while nothing is bound, each call looks again.
    if (s_event_exit_hook == nullptr)
        s_event_exit_hook = _ui_loop_bound<ExitHookFn>("_ui_exit_device");
    return s_event_exit_hook;
}

// Action callback queued by _ui_krn_stop_working, with the dialog's handle as its data. It removes
// itself before calling the exit hook, so it runs once per stop request.
int exit_working(intptr_t data, intptr_t)
{
    const auto dialog = static_cast<db_handle>(data);
    (void)_ui_krn_class_remove_action(dialog, UI_ACTION_PRIVATE_EXIT, exit_working);
    ExitHookFn* hook = event_exit_hook();
    return hook != nullptr ? hook(dialog, 0) : 0;
}

int restart_working(intptr_t data, intptr_t)
{
    const auto dialog = static_cast<db_handle>(data);
    db_handle top = DB_HANDLE_ERROR;
    (void)_ui_blocking_dialog_top(&top);
    // While another dialog is on top the callback stays registered and does nothing, leaving the
    // restart to a later raising of the same action.
    if (top != dialog || !db_is_key_handle(dialog))
        return 0;
    (void)_ui_krn_class_remove_action(dialog, UI_ACTION_PRIVATE_RESTART, restart_working);
    uimsg_info(UIMSG_APPLICATION, "Restarting working device: %s", _ui_loop_name_of(dialog));
    const ui_pump_row* row = _ui_pump_current_row();
    return row->start_working != nullptr ? row->start_working(dialog) : 0;
}

} // namespace

// ---- Dialog loops ------------------------------------------------------------------------------

int _ui_event_loop(db_handle device)
{
    // A device may run only one loop at a time. The attribute is the mark that _ui_exit_event_loop
    // checks and clears, so it must be set before any turn runs.
    if (_ui_loop_int_attr(device, UI_ATTR_IN_EVENTLOOP, 0) != 0) {
        uimsg_error(UIMSG_APPLICATION | UIMSG_FATAL, "Dialog %s is already in an event loop", _ui_loop_name_of(device));
        s_exit_value = -1;
        return -1;
    }
    const int32_t depth = s_depth;
    ++s_depth;
    (void)_ui_loop_set_int_attr(device, UI_ATTR_IN_EVENTLOOP, 1);
    db_handle top = DB_HANDLE_ERROR;
    (void)_ui_blocking_dialog_top(&top);
    // The exit call lowers s_depth again, so the loop below takes no turn and -1 is returned.
    if (top == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "No blocking dialog for which to process events");
        (void)_ui_exit_event_loop(device, -1);
    }
    if (_ui_loop_int_attr(device, UI_ATTR_DIALOG_STYLE, -1) == UI_WORKING) {
        const ui_pump_row* row = _ui_pump_current_row();
        if (row->start_working != nullptr)
            (void)row->start_working(device);
    }
    // With s_depth 0 on entry this loop runs at level 1. A dialog opened from a callback runs at
    // level 2 inside one of these turns, and its exit brings the depth back to 1, where this loop
    // continues.
    _ui_krn_event_loop(depth + 1, &s_depth);
    if (s_depth >= depth + 1)
        uimsg_error(UIMSG_APPLICATION, "Unexpected exit from dialog loop, dialog was destroyed");
    return s_exit_value;
}

int _ui_exit_event_loop(db_handle device, int32_t value)
{
    if (_ui_loop_int_attr(device, UI_ATTR_IN_EVENTLOOP, 0) == 0) {
        uimsg_error(UIMSG_APPLICATION | UIMSG_FATAL, "Dialog %s is not in an event loop", _ui_loop_name_of(device));
        return -1;
    }
    // A focus change still waiting for this device is dropped, as the dialog is about to go.
    _ui_focus_drop_deferred(device);
    const ui_pump_row* row = _ui_pump_current_row();
    if (row->quit_outer_loop != nullptr)
        (void)row->quit_outer_loop();
    (void)_ui_loop_set_int_attr(device, UI_ATTR_IN_EVENTLOOP, 0);
    // This ends the loop: the turn in progress sees the changed depth at its next check. The value
    // is stored as well before control gets back there.
    --s_depth;
    s_exit_value = value;
    return 0;
}

void _ui_krn_event_loop(int32_t level, int32_t* depth)
{
    while (*depth == level) {
        if (!one_turn(level, depth))
            break;
    }
}

void _ui_krn_main_loop()
{
    // A private depth that stays 0, so exits of dialog loops, which change s_depth, cannot end the
    // main loop.
    int32_t depth = 0;
    for (;;)
        _ui_krn_event_loop(0, &depth);
}

int32_t _ui_krn_loop_depth()
{
    return s_depth;
}

// Uses its own depth, as the main loop does, so a positive count is run in full and zero or less
// runs nothing.
int32_t _ui_krn_run_turns(int32_t turns)
{
    int32_t depth = 0;
    int32_t run = 0;
    while (run < turns && one_turn(0, &depth))
        ++run;
    return run;
}

// ---- Settings ----------------------------------------------------------------------------------

int _ui_krn_set_idle_delay(int32_t milliseconds)
{
    if (milliseconds < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - %d is not a valid delay", "_ui_krn_set_idle_delay", milliseconds);
        return -1;
    }
    // A timer already running keeps its old delay; the new one counts from the next start. Zero
    // starts no further timers.
    s_idle_delay = milliseconds;
    return 0;
}

int32_t _ui_krn_get_idle_delay()
{
    return s_idle_delay;
}

void _ui_krn_idle_timer_stop()
{
    if (s_idle_timer == nullptr)
        return;
    (void)_ui_timer_kill(s_idle_timer);
    s_idle_timer = nullptr;
}

int _uint_idle_step(const PlatMsg* message)
{
    // A message other than a timer message counts as activity and stops the idle countdown. Timer
    // messages, or no message at all, let it go on.
    if (message != nullptr && message->message != PLAT_WM_TIMER && message->message != PLAT_WM_SYSTIMER) {
        _ui_krn_idle_timer_stop();
        return 0;
    }
    // Snapshots to compare with after the callbacks. A queue going from 0 to 2 answers 1, while
    // one going from 2 to 0 does not unless the depth changed too.
    const int32_t queued = aq_count();
    const int32_t depth = s_depth;
    (void)_main_thread_call_callbacks();
    // A call that queued actions or ended a loop is seen at once, not after
    // the next message (which may never come).
    if ((aq_count() != queued && aq_count() > 0) || s_depth != depth)
        return 1;
    if (s_idle_delay > 0 && s_idle_timer == nullptr)
        s_idle_timer = _ui_timer_start(s_idle_delay, idle_timer_fired, 0, 0);
    return 0;
}

int32_t _ui_krn_get_palette_update()
{
    return s_palette_update;
}

void _ui_krn_set_palette_update(int32_t on)
{
    s_palette_update = on != 0 ? 1 : 0;
}

int32_t _ui_krn_get_alt_activates_menu()
{
    return s_alt_activates_menu;
}

void _ui_krn_set_alt_activates_menu(int32_t on)
{
    s_alt_activates_menu = on != 0 ? 1 : 0;
}

int32_t _ui_krn_get_button2_default()
{
    return s_button2_default;
}

void _ui_krn_set_button2_default(int32_t on)
{
    s_button2_default = on != 0 ? 1 : 0;
}

void _ui_krn_set_component_context_finder(UiComponentContextFn* finder)
{
    s_component_context_finder = finder;
}

UiComponentContextFn* _ui_krn_get_component_context_finder()
{
    return s_component_context_finder;
}

void _ui_krn_set_current_context_function(UiCurrentContextFn* function)
{
    s_current_context_function = function;
}

UiCurrentContextFn* _ui_krn_get_current_context_function()
{
    return s_current_context_function;
}

int32_t _ui_krn_exchange_in_pump(int32_t on)
{
    // The old value is handed back so that a nested pump can restore it on leaving. _ui_focus_set
    // reads the flag to decide whether it may defer.
    const int32_t previous = s_in_pump;
    s_in_pump = on;
    return previous;
}

int32_t _ui_krn_in_pump()
{
    return s_in_pump;
}

int _ui_refresh_all()
{
    (void)_ui_color_refresh_all();
    const ui_pump_row* row = _ui_pump_current_row();
    return row->flush != nullptr ? row->flush() : 0;
}

// ---- Working dialogs ---------------------------------------------------------------------------

db_handle _ui_krn_working_dialog()
{
    return s_working_dialog;
}

db_handle _ui_krn_take_working_dialog()
{
    const db_handle dialog = s_working_dialog;
    s_working_dialog = DB_HANDLE_ERROR;
    return dialog;
}

void _ui_krn_set_working_dialog(db_handle dialog)
{
    s_working_dialog = dialog;
}

// Only the top blocking dialog can be ended at once. Another live dialog gets a restart callback
// instead, and an invalid handle is reported and replaced by the top dialog.
int _ui_krn_stop_working(db_handle dialog)
{
    db_handle top = DB_HANDLE_ERROR;
    (void)_ui_blocking_dialog_top(&top);
    if (!db_is_key_handle(dialog)) {
        uimsg_error(UIMSG_APPLICATION, "Cannot stop device %08x, stopping %08x (%s)", static_cast<uint32_t>(dialog),
                    static_cast<uint32_t>(top), _ui_loop_name_of(top));
        (void)dbg_err_crash("_ui_krn_stop_working", "Cannot stop device %08x, stopping %08x (%s)",
                            static_cast<uint32_t>(dialog), static_cast<uint32_t>(top), _ui_loop_name_of(top));
        dialog = top;
        if (!db_is_key_handle(dialog))
            return 0;
    }
    // The exit is queued, not run here, so the caller's work finishes before the dialog's loop
    // ends.
    if (dialog == top) {
        (void)_ui_krn_class_set_action(dialog, UI_ACTION_PRIVATE_EXIT, exit_working, dialog, 0);
        (void)_ui_krn_loop_push_action_simple(dialog, UI_ACTION_PRIVATE_EXIT);
        return 0;
    }
    uimsg_info(UIMSG_APPLICATION, "Cannot stop device: %s, blocked by %08x (%s)", _ui_loop_name_of(dialog),
               static_cast<uint32_t>(top), _ui_loop_name_of(top));
    (void)_ui_krn_class_add_action(dialog, UI_ACTION_PRIVATE_RESTART, restart_working, dialog, 0);
    return 0;
}
