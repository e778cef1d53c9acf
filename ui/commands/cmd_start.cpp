// This module implements the filling of the commands table.
#include "ui/commands/cmd_start.h"

#include "ui/commands/cmd_callbacks.h"
#include "ui/commands/internal/cmd_queue.h"

void _ui_commands_start()
{
    // The slots another filler installed stay.
    ui_cmd_queries table{};
    _uicmd_get_queries(&table);
    table.size = sizeof table;
    table.main_thread_add_callback = cmd_queue_add;
    table.main_thread_call_callbacks = cmd_queue_run;
    table.main_thread_callback_count = cmd_queue_count;
    table.main_thread_set_wakeup_func = _main_thread_set_wakeup_func;
    _uicmd_set_queries(&table);
}
