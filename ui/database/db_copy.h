// Copies of keys and values: one key with its values into a new key of any
// keyclass, a whole subtree, and one value's elements into another. Main
// thread only: a deep copy keeps a guard against copying its own result and
// a scratch buffer.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

struct dka;

// A new subkey of parent named name, of keyclass, holding a copy of every
// value of source (not its subkeys); DB_HANDLE_ERROR on failure (what was
// made stays).
[[nodiscard]] db_handle db_copy_node(db_handle parent, const char* name, uint16_t keyclass, db_handle source);
// A copy of source with its values and its whole subtree, as it was when the
// copy began, under parent; 0 when there is nothing to copy (source is not a
// key or is the copy being made), DB_HANDLE_ERROR on failure.
[[nodiscard]] db_handle db_copy(db_handle parent, const char* name, db_handle source);
// Makes target hold the elements of source. 1 copied, 0 failed.
int db_copy_value_contents(db_handle target, db_handle source);

// The memory report of a key's subtree: keys, bytes in use, the handle
// table's size and, per value name, the count, data and total sizes. Each
// line (with its line end) is handed to write.
using DbReportWriteFn = void(void* user, const char* line);
void db_dbug_write_memory_usage(DbReportWriteFn* write, void* user, const char* path);
// The same report written to an open file object.
void db_dbug_print_memory_usage(dka* file, const char* path);
