// The main-thread callback queue: deferred calls that the event loop runs
// on the main thread before it waits for the next window event, and the
// wake-up function that makes a waiting loop notice a newly queued call.
// Queuing, running and counting are the commands table's
// `_main_thread_add_callback`, `_main_thread_call_callbacks` and
// `_main_thread_callback_count`, which this module fills. The queue is
// guarded by its own lock, so any thread may queue; the calls run only on
// the thread that runs the queue.
#pragma once

#include <cstdint>

#include "ui/database/queries/cmd_queries.h"

// Removes the first entry equal in function, key and data: 1, or 0 when none.
int _main_thread_remove_callback(UiMainThreadFn* function, intptr_t key, intptr_t data);
// Installs the wake-up function; the first one installed stays.
void _main_thread_set_wakeup_func(UiWakeupFn* function);
// Calls the wake-up function: 1 when one is installed and answered 0, else 0.
int _main_thread_wakeup();
