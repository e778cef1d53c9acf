// The operations a ghost session records: a row per operation with the
// types of its arguments (ended by 0) and the class it belongs to (0: any),
// and the writer of an operation's arguments by those types. Main thread
// only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_attr_registry.h"

namespace uitrl {

struct ghost_signature {
    int32_t id;
    const char* name;
    int32_t types[17]; // ended by 0
    int32_t class_id;  // 0: any class
};

// Whether a value of the attribute type (a trail value type, with
// UI_TRL_ARRAY for an array of one) goes into a record: integers,
// booleans, bytes, shorts, doubles, strings and wide strings, and arrays of
// them. Never a pointer: its address means nothing to the process that
// plays the record back.
[[nodiscard]] bool ghost_value_type_recorded(int32_t type);
// The integers of the record types 16 to 20 (pairs, four, eight, three).
[[nodiscard]] int32_t ghost_record_ints(int32_t type);
// Values of a record, each after a blank; the caller ends the line.
int ghost_put_int(int64_t value);
int ghost_put_text(const char* text);
int ghost_put_wide(const char16_t* text);
int ghost_put_double(double value);

// The row of a component operation for the class (the class's own row
// before the row for any class), or null.
[[nodiscard]] const ghost_signature* _ui_ghost_signature(int32_t operation, int32_t class_id);
[[nodiscard]] const ghost_signature* _ui_ghost_global_signature(int32_t operation);
// Writes the arguments at *cursor by the types (the cursor moved past
// them). 0, or -1 for a type it cannot write (the rest is left out).
int _ui_ghost_write_arguments(db_handle component, const int32_t* types, const ui_attr_slot** cursor);

} // namespace uitrl
