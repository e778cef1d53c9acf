// The kernel's side of the trail: which actions of a class go to trail
// files (at most 32 per class, each with an index 0 to 31), each
// component's output bit per trail action (_TrailActionList, all set at
// creation), and the wrappers of the write and read trail-data slots.
// Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

inline constexpr int32_t KRN_MAX_TRAIL_ACTIONS = 32;

// Gives the listed actions the indexes 0, 1, 2 ... (the class being
// registered is accepted). 0, or -1 after a report.
int _ui_krn_set_trail_actions(db_handle class_key, const int32_t* actions, int32_t count);
// Appends the listed actions that are not trail actions yet after the
// existing ones; -1 after a report when the total would pass 32.
int _ui_krn_add_trail_actions(db_handle class_key, const int32_t* actions, int32_t count);
[[nodiscard]] int _ui_krn_valid_trail_action(int32_t class_id, int32_t action);
// 1 when the action is a trail action of the component's class and its
// output bit is set.
[[nodiscard]] int _ui_krn_get_trail_output(db_handle component, int32_t action);
// 0 after setting or clearing the bit; -1 for an action that is not a trail
// action of the class.
int _ui_krn_set_trail_output(db_handle component, int32_t action, int on);
// The class's slot result; 0 without a slot; -1 after a report for a
// component of an unknown class.
int _ui_krn_write_trail_data(db_handle component, int32_t action);
int _ui_krn_read_trail_data(db_handle component, int32_t action, const char16_t* data);
