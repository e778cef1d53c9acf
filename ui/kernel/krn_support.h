// Small kernel routines other kernel modules call: the command attributes
// of each action, tests on components, the worker that replaces an action's
// settable callback, the trail hook, the child classes of a class, the
// keyclass inheritance step of instance set-up and two orderings used for
// sorting. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_actions.h"

inline constexpr int32_t UI_ATTR_COMP_SET_ID = 518;

// One row of the command attributes of an action.
struct ui_krn_command_row {
    int32_t id_attribute;   // holds the bound command
    int32_t name_attribute; // the command's name
    int32_t action;
};
inline constexpr int32_t UI_KRN_COMMAND_ROWS = 7;
// The seven rows in their fixed order (Activate, Select, Update,
// LButtonDblClk, Arm, Disarm, None).
[[nodiscard]] const ui_krn_command_row* _ui_krn_command_rows();

// The command-id attribute of the action, 599 when it has none.
[[nodiscard]] int32_t _ui_krn_command_attr_for_action(int32_t action);
// 1 when the component holds a command in any command-id attribute.
[[nodiscard]] int _ui_krn_has_any_command(db_handle component);
// 1 when the component holds a non-zero _CompSetID.
[[nodiscard]] int _ui_krn_in_component_set(db_handle component);
// Replaces the action's settable entry (or appends one), then tells the
// class. 0, or -1 when _ActionList cannot be read.
int _ui_krn_replace_action_callback(db_handle component, int32_t action, KrnActionCallbackFn* function,
                                    intptr_t data, intptr_t extra);
// 1 when the attribute has a name that does not begin with "_".
[[nodiscard]] int _ui_krn_is_public_attr(db_handle component, int32_t attribute);
// Marks the listed names of the keyclass as held by the parent key and
// frees the list (a growable int32 array handle).
void _ui_krn_inherit_keyclass_values(uint16_t keyclass, int32_t** names);
// The number of classes the class allows as children, with the class
// record's own list (not a copy); -1 for an id outside the database.
[[nodiscard]] int32_t _ui_krn_get_child_classes(int32_t class_id, const int32_t** children);
// The trail reader global operation 6060 stores (null: none), which makes
// the kernel report its own trail position.
using KrnTrailHookFn = int(intptr_t data);
void _ui_krn_set_trail_hook(KrnTrailHookFn* function);
[[nodiscard]] KrnTrailHookFn* _ui_krn_trail_hook();
// Orders {int32 class id; int32 action id} keys by class, then action.
[[nodiscard]] int _ui_trail_class_action_compare(const void* first, const void* second);
