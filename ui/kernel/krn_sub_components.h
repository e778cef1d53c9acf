// The private sub-components of a component as the inquire and modify paths
// reach them: the owner lists them by index in _SubComponents (a hole holds
// DB_HANDLE_ERROR), and a change of an attribute that a sub-component holds
// (on itself or through its parents) is passed on to it. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

// The number of _SubComponents elements, holes included (0 without any).
[[nodiscard]] int32_t krn_sub_component_count(db_handle owner);
// The element at index, DB_HANDLE_ERROR for a hole or outside the array.
[[nodiscard]] db_handle krn_sub_component(db_handle owner, int32_t index);
// Passes a modify to every live sub-component holding the attribute, in
// index order, each followed by its own: its modify-notify slot when its
// class has one, else its modify slot. 0, or the first non-zero result
// (which stops the walk; -1 after a report).
int krn_modify_sub_component(db_handle component, int32_t attribute, const void* value, int32_t count);
