// Component operations: the registry of listed operations, the id check,
// the public road (id check, API trace, ghost record, component set
// mirror), the class road through the do_operation slot of the component's
// class (no check, trace or mirror), the class-level introspection road,
// operation lists and the API trace. Arguments are runs of 8-byte slots
// starting after the operation id; every consumer (class, ghost hook,
// mirror, trace) reads them from the first slot through its own cursor.
// Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_attr_registry.h"

inline constexpr int32_t KRN_FIRST_OPERATION = 2001;
inline constexpr int32_t KRN_LAST_OPERATION = 2448;
inline constexpr int32_t KRN_OPERATION_ROWS = 417;
inline constexpr int32_t KRN_OPERATION_CODES = 16;

// One listed operation: the name the trace spells as "UI_<name>_Op" and its
// argument type codes, ended by the first 0. Codes 1 to 5 only close a list:
// 1 a creation attribute list, 2 a modify list, 3 an inquire list, 4 a
// nested operation (its id and arguments), 5 a tree node attribute list.
struct krn_operation_row {
    int32_t id;
    const char* name;
    uint8_t codes[KRN_OPERATION_CODES];
};

// The registry row of an operation, null for an id without one.
[[nodiscard]] const krn_operation_row* krn_find_operation_row(int32_t operation);
// The slots that the arguments of a listed operation take (nested lists and
// operations included); 0 for an operation without a row.
[[nodiscard]] int32_t krn_operation_span(int32_t operation, const ui_attr_slot* arguments);

// 1 when 2001 <= operation <= 2448; else 0 after the report (with the
// component's path when it is a key) and the serious-error report.
[[nodiscard]] int _ui_krn_check_operation(const char* caller, db_handle component, int32_t operation);

// The public road: checks the id, traces, runs the class road, gives the
// ghost session its record and a component set its mirror, and moves the
// cursor past the operation's arguments. 0, or -1.
int _ui_krn_do_voperation(db_handle component, int32_t operation, const ui_attr_slot** cursor);
int _ui_krn_do_operation(db_handle component, int32_t operation, const ui_attr_slot* arguments);

// 0 when the class's do_operation slot ran and did not answer -1; else -1
// after a report.
int _ui_krn_class_do_voperation(db_handle component, int32_t operation, void* arguments);
// 1 for the operations a component set repeats on its other members.
[[nodiscard]] int _ui_krn_operation_is_mirrored(int32_t operation);

// An introspection operation run on a class: the slot's own answer for the
// class key; -1 for any other operation, an unknown class or a class
// without the slot.
int _ui_krn_do_voperation_class(int32_t class_id, int32_t operation, const ui_attr_slot** cursor);
int _ui_krn_do_operation_class(int32_t class_id, int32_t operation, const ui_attr_slot* arguments);
// 1 for the operations that also run on a class.
[[nodiscard]] int _ui_krn_is_class_operation(int32_t operation);

// The next id of an operation list (the cursor moves one slot); 0 at its
// end, and 0 with -1 in *error (when given) for an invalid id.
[[nodiscard]] int32_t _ui_krn_next_operation(const char* caller, db_handle component, const ui_attr_slot** cursor,
                                             int* error);

// Prints an operation with its arguments (after 0 before it runs, 1 after
// it succeeded). 1 when the printing waits for the outputs, else 0.
int _ui_krn_trace_api(db_handle component, int after, int32_t operation, const ui_attr_slot** cursor);

// A value below the class count is a class id, anything else a class name.
[[nodiscard]] int _ui_krn_class_has_attr(intptr_t id_or_name, int32_t attribute);
[[nodiscard]] int32_t _ui_krn_class_id_of(intptr_t id_or_name);
// The item attributes the component's class lists for the operation (the
// class record's own array in *attributes when given); 0 when none.
[[nodiscard]] int32_t _ui_krn_get_operation_attrs(db_handle component, int32_t operation,
                                                  const int32_t** attributes);
