// Global actions: process-wide callbacks of the action ids the kernel's
// action table marks global (Arm, Disarm, Update, Input, the idle delay's
// end and others), with their add, set, test and invoke, and the button
// global actions that the end of each processed window message fires.
// Entries live for the process. Main thread only.
#pragma once

#include <cstdint>

#include "platform/display/plat_wintypes.h"

using UiGlobalActionFn = int(intptr_t data, intptr_t extra);

inline constexpr int32_t UI_GLOBAL_ACTION_ARM = 1;
inline constexpr int32_t UI_GLOBAL_ACTION_DISARM = 2;
inline constexpr int32_t UI_GLOBAL_ACTION_UPDATE = 7;
inline constexpr int32_t UI_GLOBAL_ACTION_INPUT = 8;
inline constexpr int32_t UI_GLOBAL_ACTION_MAX_FUNCS = 256;

// An existing entry of the same function only gets the new data: 0, or -1
// for an id that is not global or past the limit of 256 entries.
int _ui_krn_global_add_action(int32_t action, UiGlobalActionFn* function, intptr_t data, intptr_t extra);
// The action's one set entry gets the function: 0, or -1.
int _ui_krn_global_set_action(int32_t action, UiGlobalActionFn* function, intptr_t data, intptr_t extra);
[[nodiscard]] int _ui_krn_global_action_is_set(int32_t action);
// Calls the action's entries in order: the last callback's result, 0 when
// none ran or the id is not global.
int _ui_krn_global_invoke_action(int32_t action);
// The global action a mouse button message fires (Arm or Disarm) when no
// other button is down, 0 for none; fires it.
int32_t _ui_krn_button_global_action(uint32_t message, PlatWparam wparam);
// The entries kept for the action.
[[nodiscard]] int32_t _ui_krn_global_action_count(int32_t action);
// Drops every entry (tests that add them: the entries outlive the toolkit).
void _ui_krn_global_forget_actions();
