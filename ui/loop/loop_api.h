// The public UI API: the functions an application drives the toolkit with.
// Each public function packs its arguments into a main-thread task and runs
// it synchronously; the implementation checks the calling thread, clears the
// kept user message, holds traps back where it must, finds the component by
// device and component name and calls the kernel. Failures are reported once
// and answered as -1 (null for pointers). The attribute, operation and
// global forms take their pairs as arguments and pass them on as a list of
// 8-byte slots ended by 0 (the v forms take that list); a text attribute
// named by its text kind takes that kind of text only, checked where the
// program is compiled. Main thread only.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_commands.h"
#include "ui/kernel/krn_modify.h"

using UiActionFn = int(intptr_t data, intptr_t extra);
using UiTimerCallbackFn = int(intptr_t value1, intptr_t value2);

// ModalOverride values.
enum : int32_t {
    UI_NORMAL = 0,
    UI_ASYNC = 1,
    UI_CAN_DISMISS_MENUS = 2,
    UI_ALWAYS_DISMISS_MENUS = 4,
};

inline constexpr int32_t UI_ATTR_DIALOG_STYLE = 16;
inline constexpr int32_t UI_ATTR_IN_EVENTLOOP = 795;
inline constexpr int32_t UI_OP_DELETE_COMPONENT = 2085;

// 1 for the DialogStyle values that run a loop of their own (menu modal,
// parent and application modal, working).
[[nodiscard]] int _ui_dialog_style_is_blocking(int32_t style);

// ---- Devices -----------------------------------------------------------------------------
int ui_create_device(const char* device, const char* resource_file);
int ui_create_device_from_string(const char* device, const char* resource_file, const char* text);
int ui_destroy_device(const char* device);
int ui_manage_device(const char* device);
int ui_unmanage_device(const char* device);
// The activate hook's result: a blocking dialog's exit value.
int ui_activate_device(const char* device);
// 0 when the device is not managed or not blocking; the exit hook's result.
int ui_exit_device(const char* device, int32_t value);

// ---- Attributes and operations -------------------------------------------------------
int ui_vmodify(const char* device, const char* component, const ui_attr_slot* list);
int ui_vinquire(const char* device, const char* component, const ui_attr_slot* list);
int ui_vretrieve(const char* device, const char* component, const ui_attr_slot* list);
int ui_vfree(const ui_attr_slot* list);
int ui_do_voperation(const char* device, const char* component, int32_t operation, const ui_attr_slot* arguments);
int ui_global_do_voperation(int32_t operation, const ui_attr_slot* arguments);
int ui_global_vinquire(const ui_attr_slot* list);
int ui_global_vmodify(const ui_attr_slot* list);
// Runs the global-operation hook (the bound "_ui_global_do_voperation").
int ui_global_do_operation_list(int32_t operation, const ui_attr_slot* arguments);

template <typename... Args>
    requires krn_text_values_match<Args...>
int ui_modify(const char* device, const char* component, Args... pairs)
{
    const ui_attr_slot list[] = {krn_slot(pairs)..., 0};
    return ui_vmodify(device, component, list);
}
template <typename... Args>
    requires krn_text_values_match<Args...>
int ui_inquire(const char* device, const char* component, Args... pairs)
{
    const ui_attr_slot list[] = {krn_slot(pairs)..., 0};
    return ui_vinquire(device, component, list);
}
template <typename... Args>
    requires krn_text_values_match<Args...>
int ui_retrieve(const char* device, const char* component, Args... pairs)
{
    const ui_attr_slot list[] = {krn_slot(pairs)..., 0};
    return ui_vretrieve(device, component, list);
}
template <typename... Args>
    requires krn_text_values_match<Args...>
int ui_free(Args... pairs)
{
    const ui_attr_slot list[] = {krn_slot(pairs)..., 0};
    return ui_vfree(list);
}
template <typename... Args>
int ui_do_operation(const char* device, const char* component, int32_t operation, Args... arguments)
{
    const ui_attr_slot list[] = {krn_slot(arguments)..., 0};
    return ui_do_voperation(device, component, operation, list);
}
template <typename... Args>
int ui_global_do_operation(int32_t operation, Args... arguments)
{
    const ui_attr_slot list[] = {krn_slot(arguments)..., 0};
    return ui_global_do_operation_list(operation, list);
}
template <typename... Args>
    requires krn_text_values_match<Args...>
int ui_global_inquire(Args... pairs)
{
    const ui_attr_slot list[] = {krn_slot(pairs)..., 0};
    return ui_global_vinquire(list);
}
template <typename... Args>
    requires krn_text_values_match<Args...>
int ui_global_modify(Args... pairs)
{
    const ui_attr_slot list[] = {krn_slot(pairs)..., 0};
    return ui_global_vmodify(list);
}

// ---- Actions ---------------------------------------------------------------------------
// 1 or 0 as the kernel answers; 0 for missing names and unknown components.
int ui_action_is_set(const char* device, const char* component, int32_t action);
int ui_add_action(const char* device, const char* component, int32_t action, UiActionFn* function, intptr_t data,
                  intptr_t extra);
int ui_add_action_callback(const char* device, const char* component, int32_t action, UiActionFn* function,
                           intptr_t data, intptr_t extra);
int ui_set_action(const char* device, const char* component, int32_t action, UiActionFn* function, intptr_t data,
                  intptr_t extra);
int ui_remove_action(const char* device, const char* component, int32_t action, UiActionFn* function);
int ui_remove_action_callback(const char* device, const char* component, int32_t action, UiActionFn* function,
                              intptr_t data, intptr_t extra);
int ui_push_action(const char* device, const char* component, int32_t action);

// ---- Loop, timers and the rest -----------------------------------------------------------
// Runs the main loop; never returns (-1 when the thread check fails).
int ui_main_loop();
// 1: the task ran (a refresh only while a trail plays, a mapkey runs or
// the display device refreshes instead of drawing).
int ui_update();
// The kept first user message since the last call ("" when none); null
// when the thread check fails.
const char* ui_get_last_error();
// The timer record, null on failure.
void* ui_set_timer(int32_t milliseconds, UiTimerCallbackFn* function, intptr_t value1, intptr_t value2);
int ui_kill_timer(void* timer);
int ui_vtrail_printf_comment(const char* format, va_list arguments);
int ui_trail_printf_comment(const char* format, ...);
// Puts data of the kind (0 text, 1 image, 2 and 3 rich-text markups) on the
// clipboard: the clipboard's result.
int ui_set_clipboard(int32_t kind, ...);
// Sounds the message beep of the kind (0 to 3) unless sounds are off or a
// trail plays: 1, the task ran.
int ui_message_beep(int32_t kind);
// Shows the cursor image of the name (null: the default cursor), as "UI
// busy cursor image" during long work: the cursor driver's result.
int ui_set_cursor(const char* name);

// ---- Default hooks -----------------------------------------------------------------------
// Manages the device and, for a blocking style, runs the event-loop hook.
int _ui_activate_device(db_handle device);
int _ui_exit_device(db_handle device, int32_t value);
int _ui_global_do_voperation(int32_t operation, const ui_attr_slot* arguments);
// Menu styles never run as dialogs: UI_MENU_MODAL becomes UI_PARENT_MODAL
// and UI_MENU_MODELESS becomes UI_MODELESS. 0.
int _ui_fix_menu_dialog_style(db_handle device);
// The lookups of a function an application may bind under the names: the
// toolkit's own default when none is bound.
[[nodiscard]] int _dui_get_alien_eventloop_flag();
void _dui_set_alien_eventloop_flag(int32_t flag);

// The innermost device ui_activate_device runs (DB_HANDLE_ERROR: none).
[[nodiscard]] db_handle _ui_innermost_activated_device();
