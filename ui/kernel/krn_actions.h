// Actions and their callbacks: the table of action ids and names, each
// component's callback list (_ActionList, whose entries the list owns), the
// wrappers of the class slots around callbacks (pre- and post-callback,
// undo, set-callback, notifications, action attributes), the process-wide
// notifier lists with their busy counts, the frames of values inquired
// while callbacks run, and the stack of shortcut choices the global
// callbacks may change. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_attr_registry.h"

// An action callback: called with its data and the extra data.
using KrnActionCallbackFn = int(intptr_t data, intptr_t extra);

inline constexpr int32_t UI_ACTION_TABLE_SIZE = 96;   // built-in ids 0 to 95
inline constexpr int32_t UI_ACTION_USER_FIRST = 128;  // "UserDefined1"
inline constexpr int32_t UI_ACTION_USER_LAST = 135;   // "UserDefined8"
inline constexpr int32_t UI_ACTION_COLOR_UPDATE = 74; // global action of the colour refresh
inline constexpr int32_t UI_ACTION_SHORTCUT_CHOICE = 92; // global action that may change a shortcut's component
inline constexpr int32_t UI_ACTION_MAX_ADDED = 256;  // added entries per action of one component
inline constexpr int32_t UI_ATTR_ACTION_LIST = 776;

// Kinds of a list entry.
enum : int32_t {
    UI_ACTION_ENTRY_SETTABLE = 0, // the one settable callback of the action
    UI_ACTION_ENTRY_ADDED = 1,    // added by the application or a class
};

// One entry of _ActionList (a heap block the list owns).
struct ui_action_func_t {
    int32_t action;
    KrnActionCallbackFn* function;
    intptr_t data;
    intptr_t extra;
    int32_t kind;
};

// ---- The action table ------------------------------------------------------------
// The action's name; 128 to 135 "UserDefined1" to "UserDefined8" in one
// static buffer overwritten by the next call; null for ids without a name.
[[nodiscard]] const char* _ui_krn_action_name(int32_t action);
// 1 for a built-in id that may carry global callbacks.
[[nodiscard]] int _ui_krn_global_action_allowed(int32_t action);
// 1 when the action is in the component's class's action list.
[[nodiscard]] int _ui_krn_action_supported(db_handle component, int32_t action);

// ---- Callback lists (0, or -1 when _ActionList cannot be read) --------------------
// Without add_always, a second add of the same function updates its data.
// More than 256 added entries of one action report and give -1.
int _ui_krn_class_add_action(db_handle component, int32_t action, KrnActionCallbackFn* function, intptr_t data,
                             intptr_t extra);
int _ui_krn_class_add_action_callback(db_handle component, int32_t action, KrnActionCallbackFn* function,
                                      intptr_t data, intptr_t extra);
// Replaces (or makes) the action's settable entry.
int _ui_krn_class_set_action(db_handle component, int32_t action, KrnActionCallbackFn* function, intptr_t data,
                             intptr_t extra);
// Removes the action's first entry of function (any entry for null).
int _ui_krn_class_remove_action(db_handle component, int32_t action, KrnActionCallbackFn* function);
// Removes the first entry of the action with that data and extra data whose
// function is the given one (any function for null).
int _ui_krn_class_remove_action_callback(db_handle component, int32_t action, KrnActionCallbackFn* function,
                                         intptr_t data, intptr_t extra);
// The component forms: -1 for an action the class does not support; a
// component in a set adds and sets on every member.
int _ui_krn_add_action(db_handle component, int32_t action, KrnActionCallbackFn* function, intptr_t data,
                       intptr_t extra);
int _ui_krn_set_action(db_handle component, int32_t action, KrnActionCallbackFn* function, intptr_t data,
                       intptr_t extra);
int _ui_krn_remove_action(db_handle component, int32_t action, KrnActionCallbackFn* function);
// Sets the action of an _Action entry: *cursor points at its four slots
// (action, function, data, extra data) and moves past them.
int _ui_krn_set_action_from_list(db_handle component, const ui_attr_slot** cursor);
// Appends copies of the source's entries to the destination's list; the
// move form appends the entries themselves and empties the source's list.
int _ui_krn_copy_actions(db_handle destination, db_handle source);
int _ui_krn_move_actions(db_handle destination, db_handle source);
// Appends the function, data and extra data of each entry of the action,
// in list order, to the growable arrays given (xar handles; each may be
// null); their number through count.
int _ui_krn_get_action_callbacks(db_handle component, int32_t action, int32_t* count,
                                 KrnActionCallbackFn*** functions, intptr_t** data, intptr_t** extra);
// One entry of an action's callbacks.
struct krn_action_callback {
    KrnActionCallbackFn* function;
    intptr_t data;
    intptr_t extra;
};
// The entries of the action, in list order: the first room of them into
// entries (which may be null when room is 0). Their number, or -1 when the
// component has no list. Where they fit, no memory is taken.
int32_t _ui_krn_action_callbacks_into(db_handle component, int32_t action, krn_action_callback* entries,
                                      int32_t room);
// 1 when the ghost session says so or the list has an entry of the action,
// 0, -1 (reported) when the list cannot be read.
[[nodiscard]] int _ui_krn_action_is_set(db_handle component, int32_t action);
// 1 when the action has callbacks or a command bound to it.
[[nodiscard]] int _ui_krn_action_or_command_is_set(db_handle component, int32_t action);
// Frees every entry of the component's list and empties it.
void _ui_krn_free_actions(db_handle component);

// ---- Class slots around callbacks (an empty slot succeeds; -1 reported) -----------
int _ui_krn_pre_callback(db_handle component, int32_t action);
int _ui_krn_post_callback(db_handle component, int32_t action, int32_t value);
int _ui_krn_undo_callback(db_handle component, int32_t action);
int _ui_krn_set_callback(db_handle component, int32_t action);
int _ui_krn_action_notify(db_handle component);
int _ui_krn_inquire_notify(db_handle component, int32_t attribute);
// The modify-notify slot's result, 0 without a slot, -1.
int _ui_krn_modify_notify(db_handle component, int32_t attribute);
// The attribute ids that describe the action (the class's own array, not a
// copy); *count 0 and *attributes null when the class has none.
int _ui_krn_get_action_attrs(db_handle component, int32_t action, int32_t* count, int32_t** attributes);
// 1 for a component without a class (noted), -1 when the slot fails, else 0.
int _ui_krn_destroy_notify(db_handle component);
// The component's pre-callback, then its set's mirror and the ghost session's
// notice (event 13): -1, or the mirror's result. The post form likewise
// (event 14).
int _ui_krn_do_pre_callback(db_handle component, int32_t action);
int _ui_krn_do_post_callback(db_handle component, int32_t action, int32_t value);

// ---- Notifiers (nodes removed during a walk are freed when it ends) ---------------
using KrnActionNotifierFn = void(int32_t action, intptr_t data);
using KrnDialogNotifierFn = void(const char* dialog, intptr_t data);
using KrnMapkeyNotifierFn = void(void* context, const char* command, intptr_t data);

// Dialog notifier events.
enum : int32_t {
    UI_DIALOG_CREATED = 0,
    UI_DIALOG_DESTROYED = 1,
    UI_DIALOG_FIRST_SHOW = 2,
};

int _ui_krn_add_action_notifier(KrnActionNotifierFn* function, intptr_t data);
int _ui_krn_remove_action_notifier(KrnActionNotifierFn* function, intptr_t data);
int _ui_krn_add_dialog_notifier(int32_t event, KrnDialogNotifierFn* function, intptr_t data);
int _ui_krn_remove_dialog_notifier(int32_t event, KrnDialogNotifierFn* function, intptr_t data);
int _ui_krn_add_mapkey_command_notifier(KrnMapkeyNotifierFn* function, intptr_t data);
int _ui_krn_remove_mapkey_command_notifier(KrnMapkeyNotifierFn* function, intptr_t data);
int _ui_krn_call_action_notifiers(int32_t action);
int _ui_krn_call_dialog_notifiers(int32_t event, const char* dialog);
int _ui_krn_call_mapkey_command_notifiers(void* context, const char* command);
// Frees every notifier node (kernel shutdown; not during a walk).
void _ui_krn_free_notifiers();

// ---- Values inquired while callbacks run --------------------------------------------
// Pushes an empty frame. 0.
int _ui_krn_start_callback_values();
// Frees the top frame's values, newest first (_ui_attr_free), and pops it;
// the standing frame below every callback is only emptied. 0.
int _ui_krn_finish_callback_values();
// Records a value handed out by a retrieve in the top frame (the standing
// frame when no callback runs): freed with its attribute and count when
// that frame finishes. 0.
int _ui_krn_save_inquired_value(int32_t attribute, void* value, int32_t count);
// The number of values recorded in the top frame.
[[nodiscard]] int32_t _ui_krn_callback_value_count();

// ---- Shortcut choices ----------------------------------------------------------------
struct ui_shortcut_choice {
    int32_t key_code;
    db_handle chosen;      // the global callbacks may change it
    int32_t* candidates;   // the caller's candidate list (growable int32 array)
    char** names;          // candidate names, made on demand (xar of getmem texts)
};
// Runs the global callbacks of action 92 over a record of the choice; 1 and
// the new component through chosen when they changed it, else 0.
int _ui_krn_shortcut_choice_hook(int32_t key_code, db_handle* chosen, int32_t* candidates);
// The record the running hook's callbacks read and change, null outside.
[[nodiscard]] ui_shortcut_choice* _ui_krn_shortcut_choice_top();
