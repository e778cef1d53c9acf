// The main-thread queue's entries behind the commands table's slots
// (`_main_thread_add_callback`, `_main_thread_call_callbacks`,
// `_main_thread_callback_count`), for the subsystem's start.
#pragma once

#include <cstdint>

#include "ui/database/queries/cmd_queries.h"

int cmd_queue_add(UiMainThreadFn* function, intptr_t key, intptr_t data);
int cmd_queue_run();
int cmd_queue_count();
