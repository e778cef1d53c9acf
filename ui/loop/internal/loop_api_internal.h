// What the start of the public API shares with the public functions: the
// manage hook that ui_initialize sets. Main thread only.
#pragma once

#include "ui/database/db_handle.h"

// The hook ui_manage_device runs before managing (null: none).
void _ui_loop_set_manage_hook(int (*hook)(db_handle device));
