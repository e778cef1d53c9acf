// The Dialog's child operations and the slots the kernel calls when a
// child joins, leaves or passes the focus on. Main thread.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

// Runs the operation when it is one of the child and grid operations:
// true with its result in *result, false for any other operation.
bool dlg_child_operation(db_handle dialog, int32_t operation, void* arguments, int* result);
// The kernel's parent_pre_reparent slot: the child leaves the grid.
int dlg_parent_pre_reparent(db_handle dialog, db_handle child);
// The kernel's parent_post_reparent slot: a managed dialog resizes.
int dlg_parent_post_reparent(db_handle dialog, db_handle child);
// The traverse_focus slot: 0 when a component after from took the focus.
int dlg_traverse_focus(db_handle dialog, db_handle from, int32_t key_code);
