// The item operations the grid containers (Layout and Dialog) share: the
// answers of an item or grid inquiry about one cell, and the split of a
// copy's attribute list. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_grid.h"

// Answers the list's attribute and out-pointer pairs (ended by 0) about
// the cell at index of grid (grid null or index -1: not in a grid), whose
// component is component (DB_HANDLE_ERROR for an empty or sub-grid cell).
// Strings are new copies (cstr_dup). An attribute outside the inquiry's
// set is reported under operation_name with the audience, naming
// container by container_name: -1. A null out-pointer ends the list unless container's
// item inquiry accepts its attribute.
int _ui_krn_grid_item_answers(db_handle component, ui_grid_t* grid, int32_t index, const ui_attr_slot* list,
                              db_handle container, int32_t audience, const char* operation_name,
                              const char* container_name);
// A new list (getmem, ended by 0) without the _CopyActions pairs; *copy_actions
// their last value. Null when memory runs out.
[[nodiscard]] ui_attr_slot* _ui_krn_without_copy_actions(const ui_attr_slot* list, bool* copy_actions);
