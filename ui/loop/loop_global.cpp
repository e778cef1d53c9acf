// This module implements the global action list and the button global
// actions.
#include "ui/loop/loop_global.h"

#include "platform/display/plat_message.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/ui_init.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// One callback registered for a global action. Entries for every action share a single list in the
// order they were appended, which is also the order in which invoking runs them. Adding looks an
// entry up by action and function, setting by action and a zero added flag, so an action has at
// most one set entry beside its added ones.
struct global_entry {
    int32_t action;
    UiGlobalActionFn* function;
    intptr_t data;
    intptr_t extra;
    int32_t added; // 1 made by add, 0 the set entry
};

global_entry* s_entries = nullptr;

constexpr int32_t GROWTH = 3;
constexpr uintptr_t MK_LBUTTON = 0x01;
constexpr uintptr_t MK_RBUTTON = 0x02;
constexpr uintptr_t MK_MBUTTON = 0x10;
constexpr uint32_t WM_NCRBUTTONDOWN = 0x00A4;
constexpr uint32_t WM_NCRBUTTONUP = 0x00A5;
constexpr uint32_t WM_NCMBUTTONDOWN = 0x00A7;
constexpr uint32_t WM_NCMBUTTONUP = 0x00A8;

// Reports a refused action under the caller's name. Invoking makes the same check itself, without
// a message.
bool valid(const char* function, int32_t action)
{
    if (_ui_krn_global_action_allowed(action))
        return true;
    uimsg_error(UIMSG_UI_INTERNAL, "%s - action %d is not a valid global action", function, action);
    return false;
}

void append(const global_entry& entry)
{
    // The list is passed by address because an append may allocate or move it, so references into
    // it must not be kept across this call.
    xar_alloc_or_append(&s_entries, 1, sizeof(global_entry), GROWTH, &entry);
}

} // namespace

int _ui_krn_global_add_action(int32_t action, UiGlobalActionFn* function, intptr_t data, intptr_t extra)
{
    if (!valid("_ui_krn_global_add_action", action))
        return -1;
    const int32_t count = xar_count(&s_entries);
    // Counts this action's entries that hold other functions, the set entry included.
    int32_t of_action = 0;
    for (int32_t i = 0; i < count; ++i) {
        global_entry& entry = s_entries[i];
        if (entry.action != action)
            continue;
        // Adding a function again replaces only its data, keeping its place and its added flag. As
        // this returns before the limit test, it works even when the action is full.
        if (entry.function == function) {
            entry.data = data;
            entry.extra = extra;
            return 0;
        }
        ++of_action;
    }
    // Setting has no such limit, so the count can already be above the maximum here.
    if (of_action >= UI_GLOBAL_ACTION_MAX_FUNCS) {
        uimsg_error(UIMSG_APPLICATION, "Too many funcs for global action %d", action);
        return -1;
    }
    append({action, function, data, extra, 1});
    return 0;
}

int _ui_krn_global_set_action(int32_t action, UiGlobalActionFn* function, intptr_t data, intptr_t extra)
{
    if (!valid("_ui_krn_global_set_action", action))
        return -1;
    const int32_t count = xar_count(&s_entries);
    for (int32_t i = 0; i < count; ++i) {
        global_entry& entry = s_entries[i];
        // Only the set entry is replaced, in place; functions made by add stay. A null function is
        // stored too, and the entry then remains in the list and is counted, but is skipped when
        // invoked.
        if (entry.action == action && entry.added == 0) {
            entry.function = function;
            entry.data = data;
            entry.extra = extra;
            return 0;
        }
    }
    append({action, function, data, extra, 0});
    return 0;
}

int _ui_krn_global_action_is_set(int32_t action)
{
    return _ui_krn_global_action_count(action) > 0 ? 1 : 0;
}

int32_t _ui_krn_global_action_count(int32_t action)
{
    const int32_t count = xar_count(&s_entries);
    int32_t found = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (s_entries[i].action == action)
            ++found;
    }
    return found;
}

void _ui_krn_global_forget_actions()
{
    xar_free(&s_entries);
}

// Runs the action's callbacks in list order and returns the result of the last one run, or 0 when
// none ran.
int _ui_krn_global_invoke_action(int32_t action)
{
    if (!_ui_krn_global_action_allowed(action) || s_entries == nullptr)
        return 0;
    int result = 0;
    // Entries a callback adds wait for the next invocation.
    const int32_t count = xar_count(&s_entries);
    for (int32_t i = 0; i < count; ++i) {
        // A callback may add entries, which may move the list.
        const global_entry entry = s_entries[i];
        if (entry.action != action || entry.function == nullptr)
            continue;
        // The name is fetched before the call and decides both messages, so they stay paired even
        // if the callback switches debugging. It is owned here and freed after the second message.
        char* name = _ui_get_debug_functions() ? _ui_function_name(reinterpret_cast<const void*>(entry.function))
                                               : nullptr;
        if (name != nullptr)
            uimsg_info(UIMSG_APPLICATION, "Entering global %d callback %s()\n", action, name);
        result = entry.function(entry.data, entry.extra);
        if (name != nullptr) {
            uimsg_info(UIMSG_APPLICATION, "Leaving global %d callback %s()\n", action, name);
            freemem(name);
        }
    }
    return result;
}

// Arms on the first button pressed and disarms on the last released. Left down with wparam 0x01
// gives 0x01 & 0x12 = 0 and arms; right down then, with 0x03, gives 0x03 & 0x11 = 0x01 and returns
// 0.
int32_t _ui_krn_button_global_action(uint32_t message, PlatWparam wparam)
{
    int32_t action = 0;
    // The message's own button is left out of the mask, since a press already carries its own bit
    // in wparam.
    uintptr_t others = 0;
    switch (message) {
    case PLAT_WM_LBUTTONDOWN:
    // The second press of a double click arrives as this message instead of a plain down, so it
    // has to arm as well.
    case PLAT_WM_LBUTTONDBLCLK:
    case PLAT_WM_NCLBUTTONDOWN:
        action = UI_GLOBAL_ACTION_ARM;
        others = MK_RBUTTON | MK_MBUTTON;
        break;
    case PLAT_WM_LBUTTONUP:
    case PLAT_WM_NCLBUTTONUP:
        action = UI_GLOBAL_ACTION_DISARM;
        others = MK_RBUTTON | MK_MBUTTON;
        break;
    case PLAT_WM_RBUTTONDOWN:
    case PLAT_WM_RBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
        action = UI_GLOBAL_ACTION_ARM;
        others = MK_LBUTTON | MK_MBUTTON;
        break;
    case PLAT_WM_RBUTTONUP:
    case WM_NCRBUTTONUP:
        action = UI_GLOBAL_ACTION_DISARM;
        others = MK_LBUTTON | MK_MBUTTON;
        break;
    case PLAT_WM_MBUTTONDOWN:
    case PLAT_WM_MBUTTONDBLCLK:
    case WM_NCMBUTTONDOWN:
        action = UI_GLOBAL_ACTION_ARM;
        others = MK_LBUTTON | MK_RBUTTON;
        break;
    case PLAT_WM_MBUTTONUP:
    case WM_NCMBUTTONUP:
        action = UI_GLOBAL_ACTION_DISARM;
        others = MK_LBUTTON | MK_RBUTTON;
        break;
    default:
        return 0;
    }
    if ((wparam & others) != 0)
        return 0;
    (void)_ui_krn_global_invoke_action(action);
    // The callbacks' result is dropped; the action is returned even when nothing is registered for
    // it.
    return action;
}
