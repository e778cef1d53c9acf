// The ui_loop_services table with its defaults.
#include "ui/kernel/svc_loop.h"

#include "ui/kernel/internal/krn_svc_table.h"

namespace {

// Puts the kernel's calls into the event loop behind one table, s_table, which starts as a copy of
// the defaults and is refilled by the setter. The wrappers forward arguments and results
// unchanged, so a caller gets the loop's answer or the default's. With help_text_init unfilled,
// _ui_open_application fails on its -1.
int default_help_text_init()
{
    return -1;
}

int default_help_text_close()
{
    return -1;
}

int default_wake_event_loop()
{
    return -1;
}

int default_action_priority(db_handle, int32_t)
{
    return -1;
}

int default_push_action_simple(db_handle, int32_t)
{
    return -1;
}

// Answers 0 where the other defaults answer -1: with no loop nothing is queued, which is a valid
// count and not a failure.
int default_count_queued_dialog_actions(db_handle, int32_t)
{
    return 0;
}

int default_process_action(db_handle, int32_t)
{
    return -1;
}

int default_focus_set(db_handle)
{
    return -1;
}

const ui_loop_services s_defaults = {
    .size = sizeof(ui_loop_services),
    .help_text_init = default_help_text_init,
    .help_text_close = default_help_text_close,
    .wake_event_loop = default_wake_event_loop,
    .action_priority = default_action_priority,
    .push_action_simple = default_push_action_simple,
    .count_queued_dialog_actions = default_count_queued_dialog_actions,
    .process_action = default_process_action,
    .focus_set = default_focus_set,
};

ui_loop_services s_table = s_defaults;

} // namespace

void _ui_krn_set_loop_services(const ui_loop_services* table)
{
    krn_svc_install(s_table, s_defaults, table);
}

int _ui_krn_help_text_init()
{
    return s_table.help_text_init();
}

int _ui_krn_help_text_close()
{
    return s_table.help_text_close();
}

// _ui_initialize registers this wrapper, not the slot's function, as the wake-up, so a loop table
// installed later still takes effect.
int _ui_krn_wake_event_loop()
{
    return s_table.wake_event_loop();
}

int _ui_krn_loop_action_priority(db_handle component, int32_t action)
{
    return s_table.action_priority(component, action);
}

int _ui_krn_loop_push_action_simple(db_handle component, int32_t action)
{
    return s_table.push_action_simple(component, action);
}

int _ui_krn_loop_count_queued_dialog_actions(db_handle component, int32_t action)
{
    return s_table.count_queued_dialog_actions(component, action);
}

int _ui_krn_loop_process_action(db_handle component, int32_t action)
{
    return s_table.process_action(component, action);
}

int _ui_krn_loop_focus_set(db_handle component)
{
    return s_table.focus_set(component);
}
