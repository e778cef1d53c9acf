// Tests of a component and calls of bound functions that the queue and the
// dispatch share. Main thread only.
#pragma once

#include <cstdint>

#include "coretools/services/qor_registry.h"
#include "ui/database/db_handle.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/krn_queries.h"

// A handle that names a key still in the database.
[[nodiscard]] inline bool _ui_loop_live(db_handle key)
{
    return key != DB_HANDLE_ERROR && db_is_key_handle(key) != 0;
}
// The component's name, "" for none or a stale handle.
[[nodiscard]] inline const char* _ui_loop_name_of(db_handle component)
{
    const char* name = _ui_loop_live(component) ? _ui_krn_get_name(component) : nullptr;
    return name != nullptr ? name : "";
}
// A pointer as an operation's argument slot.
[[nodiscard]] inline int64_t _ui_loop_slot_of(const void* pointer)
{
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(pointer));
}
// The F6 key's number in a key code.
inline constexpr int32_t LOOP_KEY_NUMBER_F6 = 20;

// The component lies inside a popup (its popup ancestor is a live key).
[[nodiscard]] bool _ui_loop_in_popup(db_handle component);
// The class's answer whether the component takes focus on the action;
// true (and *failed set when given) when the operation fails.
[[nodiscard]] bool _ui_loop_takes_focus_on_action(db_handle component, int32_t action, int* failed);
// A plain beep, none while a trail plays.
int _ui_loop_beep();

// The function bound under name as Fn, null when none is bound.
template <typename Fn>
Fn* _ui_loop_bound(const char* name)
{
    return qor_is_bound(name) ? reinterpret_cast<Fn*>(reinterpret_cast<void (*)()>(qor_call(name))) : nullptr;
}
// A function as the registry binds it.
template <typename Fn>
qor_func _ui_loop_as_bound(Fn* function)
{
    return reinterpret_cast<qor_func>(reinterpret_cast<void (*)()>(function));
}

// An int attribute the component may lack: its value, or fallback when it
// holds none (nothing reported).
[[nodiscard]] int32_t _ui_loop_int_attr(db_handle component, int32_t attribute, int32_t fallback);
// Writes an int attribute, adding the value when the component holds none:
// 0, or -1.
int _ui_loop_set_int_attr(db_handle component, int32_t attribute, int32_t value);
