// This module implements the start of the event loop and API: it fills the
// table through which the database, the kernel and the platform layer reach
// the loop.
#include "ui/loop/loop_start.h"

#include "platform/display/plat_message.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/internal/loop_api_internal.h"
#include "ui/loop/loop_api.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_event.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_global.h"
#include "ui/loop/loop_help.h"
#include "ui/loop/loop_input.h"
#include "ui/loop/loop_keys.h"
#include "ui/loop/loop_queue.h"
#include "zarevud/baselib/srclog/btksbrecorder.h"

namespace {

// The wake always goes through the native row: the loop waits there
// whatever the display kind.
int wake_event_loop()
{
    return _ui_pump_row(UI_DISPLAY_WINDOWS)->wake();
}

// Table slots are plain function pointers, whose types must match exactly, so this adapter and its
// neighbours fix the parameter and return types the slots expect and convert where the loop's own
// functions differ.
int count_queued(db_handle component, int32_t action)
{
    return _ui_krn_count_queued_dialog_actions(component, action);
}

int process_action(db_handle component, int32_t action)
{
    return _ui_krn_process_action(component, action);
}

int actions_waiting()
{
    // Folds the count into yes or no: three pending actions give 1, none gives 0. The count itself
    // stays reachable through the actions_pending slot, which is bound to the kernel function
    // directly.
    return _ui_krn_actions_pending() > 0 ? 1 : 0;
}

// The message crosses the table as an untyped pointer. The cast checks nothing, so the caller must
// pass a pointer to a PlatMsg.
int32_t key_from_native(const void* message)
{
    // The loop handles key codes as uint32_t but the slot returns int32_t. The bits are kept, so a
    // code with its top bit set turns negative here and regains its value when key_to_text or
    // key_is_shortcut casts it back.
    return static_cast<int32_t>(_ui_key_from_native_message(static_cast<const PlatMsg*>(message)));
}

int32_t native_key_code(const void* message)
{
    return static_cast<int32_t>(_uint_key_from_native(static_cast<const PlatMsg*>(message)));
}

int32_t key_from_text(const char* text)
{
    return static_cast<int32_t>(_ui_key_from_text_utf8(text));
}

const char* key_to_text(int32_t key, int symbols, int translated)
{
    // The text pointer is handed on as received; this adapter neither copies nor frees it.
    return _ui_key_to_text_utf8(static_cast<uint32_t>(key), symbols, translated);
}

int key_is_shortcut(int32_t key)
{
    return _ui_key_is_shortcut_code(static_cast<uint32_t>(key));
}

// The recorder keeps a replaying thread's window answering while the
// thread waits for its turn: messages are taken and processed as an outer
// loop's are.
bool dispatch_one(void* window)
{
    PlatMsg message;
    // Only messages of the given window are taken. An empty queue returns at once, so the
    // replaying thread is not held here.
    if (plat_peek_message_w(&message, static_cast<PlatHwnd>(window), 0, 0, PLAT_PM_REMOVE) == 0)
        return false;
    (void)_uint_process_qore_event(&message, nullptr);
    // True means that a message left the queue, not that a window received it: the result of the
    // processing is dropped, so input junked for a blocked dialog also counts.
    return true;
}

bool has_message(void* window)
{
    // The reset comes before the look, so a message arriving between the two calls is still found
    // by the peek. In the other order the reset could follow an arrival that the peek had not
    // seen.
    plat_queue_input_reset();
    PlatMsg message;
    // The message stays in the queue, so that dispatch_one can take it afterwards.
    return plat_peek_message_w(&message, static_cast<PlatHwnd>(window), 0, 0, PLAT_PM_NOREMOVE) != 0;
}

int64_t input_descriptor(void*)
{
    // The window argument is ignored, since the descriptor stands for the whole input queue.
    return plat_queue_input_descriptor();
}

// The initialisers are positional and must keep the field order of btkSbWindowHooks. The object
// has static storage, so the pointer given to the recorder stays valid after _ui_loop_start
// returns.
const btkSbWindowHooks s_window_hooks = {dispatch_one, has_message, input_descriptor};

} // namespace

void _ui_loop_start()
{
    // Value initialisation leaves a slot that is not assigned below as a null pointer instead of
    // garbage.
    ui_loop_queries table = {};
    table.size = sizeof table;
    table.key_from_text = key_from_text;
    table.key_to_text = key_to_text;
    table.wake_event_loop = wake_event_loop;
    // Functions whose types already fit their slots are bound directly, without an adapter.
    table.action_priority = _ui_krn_action_priority;
    table.push_action_simple = _ui_krn_push_action_simple;
    table.count_queued_dialog_actions = count_queued;
    table.process_action = process_action;
    table.key_is_shortcut = key_is_shortcut;
    table.global_invoke = _ui_krn_global_invoke_action;
    table.current_action = _ui_krn_current_action_entry;
    table.set_action_context_component = _ui_krn_set_action_context_component;
    table.actions_waiting = actions_waiting;
    table.key_from_native = key_from_native;
    table.native_key_code = native_key_code;
    table.process_queued_action = _ui_krn_process_queued_entry;
    table.fire_action = _ui_krn_fire_action;
    table.global_do_operation = ui_global_do_operation_list;
    table.do_operation = ui_do_voperation;
    table.manage_device = ui_manage_device;
    table.refresh_all = _ui_refresh_all;
    table.idle_timer_stop = _ui_krn_idle_timer_stop;
    table.set_idle_delay = _ui_krn_set_idle_delay;
    table.get_idle_delay = _ui_krn_get_idle_delay;
    table.global_add_action = _ui_krn_global_add_action;
    table.process_event = _uint_krn_process_event;
    table.last_pointer_window = _uint_last_pointer_window;
    table.actions_pending = _ui_krn_actions_pending;
    table.trail_current_action = _ui_krn_trail_current_action_now;
    table.get_keep_source_labels = _ui_help_get_keep_source_labels;
    table.help_set_keep_source_labels = _ui_help_set_keep_source_labels;
    table.help_get_enabled = _ui_help_get_enabled;
    table.help_set_enabled = _ui_help_set_enabled;
    table.help_get_show_names = _ui_help_get_show_names;
    table.help_set_show_names = _ui_help_set_show_names;
    table.help_get_current = _ui_help_get_current;
    table.set_context_finder = _ui_krn_set_component_context_finder;
    table.set_current_context_function = _ui_krn_set_current_context_function;
    table.push_action_context_value = _ui_krn_push_action_context_value;
    table.pop_action_context = _ui_krn_pop_action_context;
    table.command_queued = _ui_krn_command_queued;
    table.peek_dialog_action = _ui_krn_peek_dialog_action;
    table.peek_cmd_action = _ui_krn_peek_cmd_action;
    table.queued_action_type = _ui_krn_queued_action_type;
    table.get_palette_update = _ui_krn_get_palette_update;
    table.set_palette_update = _ui_krn_set_palette_update;
    table.get_button2_default = _ui_krn_get_button2_default;
    table.set_button2_default = _ui_krn_set_button2_default;
    // Slot and kernel function name one setting differently: alt_key reads it to decide whether
    // Alt dismisses the active menus.
    table.get_alt_closes_menus = _ui_krn_get_alt_activates_menu;
    table.set_alt_closes_menus = _ui_krn_set_alt_activates_menu;
    table.fire_action_event = _ui_krn_fire_action_event;
    table.current_action_written = _ui_krn_current_action_type;
    table.help_get_helptag = _ui_help_get_helptag;
    table.help_notify = uiloop::_ui_help_notify;
    table.help_text_init = _ui_help_open;
    table.help_text_close = _ui_help_close;
    table.get_focus_component = uiloop::_ui_get_focus_component;
    table.get_focus_device = uiloop::_ui_get_focus_device;
    table.focus_tab_forward = uiloop::_ui_focus_tab_forward;
    table.focus_prev_component = uiloop::_ui_focus_prev_component;
    table.focus_next_component = uiloop::_ui_focus_next_component;
    table.focus_set = _ui_focus_set;
    table.get_device_focus = _ui_get_device_focus;
    table.focus_cancel_timer = _ui_focus_cancel_timer;
    table.focus_tab_backward = _ui_focus_tab_backward;
    // The table is handed over only after the last slot is filled, so the layers below do not see
    // a half-filled one.
    _ui_loop_set_queries(&table);
    btk_sb_set_window_hooks(&s_window_hooks);
}
