// The global operations (ids 6001 to 6098) and global attributes (ids 4001
// to 4070): the operations and attributes that belong to no component.
// Arguments come as 8-byte slots (integers as themselves, texts, functions
// and outputs by address); inquire and modify lists are {id, argument}
// pairs (two arguments for the ids stated) ended by id 0. Texts an inquire
// copies are the caller's (freemem). Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_attr_registry.h"

inline constexpr int32_t UI_GLOBAL_OPERATION_FIRST = 6001;
inline constexpr int32_t UI_GLOBAL_OPERATION_LAST = 6098;
inline constexpr int32_t UI_GLOBAL_ATTR_FIRST = 4001;
inline constexpr int32_t UI_GLOBAL_ATTR_LAST = 4070;

// Runs one global operation over its argument slots: its result (0 or -1
// unless the operation says otherwise); an unknown id is reported and -1.
// A successful operation is recorded in a ghost session being recorded.
int _ui_krn_global_do_voperation(int32_t operation, const ui_attr_slot* arguments);
// One attribute; *cursor is left after its arguments. 0, or -1 after the
// attribute's report.
int _ui_krn_global_inquire_attr(int32_t attribute, const ui_attr_slot** cursor);
int _ui_krn_global_modify_attr(int32_t attribute, const ui_attr_slot** cursor);
// Whole lists: the first -1 ends the walk and is returned, else the last
// result (0 for an empty list).
int krn_global_vinquire(const ui_attr_slot* list);
int krn_global_vmodify(const ui_attr_slot* list);
// One modify of an attribute with one value (the settings' way in).
int krn_global_modify_one(int32_t attribute, intptr_t value);
// The flag of global attribute 4020 (0 or 1), the one store of the command
// manager's application flag; the setter stores value != 0.
[[nodiscard]] int32_t _ui_krn_get_command_app_flag();
void _ui_krn_set_command_app_flag(int32_t value);
