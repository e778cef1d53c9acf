// Whether a dialog may take input, and the steps that mark a dialog busy
// around each callback and each command.
#include "ui/kernel/krn_input.h"

#include "coretools/services/ct_diag.h"
#include "coretools/services/qor_registry.h"
#include "ui/database/db_handle.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_attr_read.h"
#include "ui/kernel/internal/krn_bound.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_commands.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/svc_dialogs.h"

namespace {

// Decides whether a dialog may take input and keeps the busy bit in its user input attribute
// around callbacks. The state query weighs the blocking level, the style, the top blocking dialog,
// the dialog's own bits and, by recursion, its owner. The pre step hands out the bits as it found
// them and then sets busy; the post step needs those same bits back to know whether the mark is
// its own to clear. Commands use the same pair with UI_ACTION_NONE and carry the bits in a token,
// unless a bound function replaces the step.
constexpr int32_t UI_ATTR_DIALOG_STYLE = 16;
constexpr int32_t UI_ATTR_USER_INPUT = 30;
constexpr int32_t UI_ATTR_BLOCKED_IN_CB = 158;
constexpr int32_t UI_ATTR_OWNER_ID = 485;
constexpr int32_t UI_ATTR_BLOCKING_LEVEL = 793;
constexpr int32_t RUN_MODE_DEFAULT_BUTTON = 5953;

// One look-up: the value where the key holds it.
int32_t input_int_or(db_handle key, int32_t attribute, int32_t fallback)
{
    return key == DB_HANDLE_ERROR ? fallback : krn_int_or(key, attribute, fallback);
}

int32_t style_of(db_handle dialog)
{
    // A dialog without a style, and DB_HANDLE_ERROR itself, count as UI_MODELESS.
    return input_int_or(dialog, UI_ATTR_DIALOG_STYLE, UI_MODELESS);
}

bool menu_modeless(int32_t style)
{
    return style == UI_MENU_MODELESS || style == UI_SINGLE_STEP_DIALOG;
}

// Actions that run whatever the dialog's state.
bool passes_at_once(int32_t action)
{
    // The pre and post steps both ask this, so an action that sets no busy mark does not clear one
    // either.
    return action == UI_ACTION_DRAG_FINISHED || action == UI_ACTION_DEFAULT_BUTTON ||
           action == UI_ACTION_DRAG_CANCELLED;
}

int write_user_input(db_handle dialog, int32_t flags)
{
    return _ui_krn_class_modify(dialog, UI_ATTR_USER_INPUT, db_int_data(flags), 0);
}

} // namespace

int32_t _ui_dlg_can_get_user_input(db_handle component)
{
    if (!db_is_key_handle(component))
        return -1;
    const db_handle dialog = _ui_krn_get_real_device(component);
    if (dialog == DB_HANDLE_ERROR)
        return -1;
    if (krn_get_class_id(dialog) == KRN_CLASS_DESKTOP)
        return UI_INPUT_ALLOWED;
    const int32_t user_input = input_int_or(dialog, UI_ATTR_USER_INPUT, 0);
    const int32_t style = style_of(dialog);
    const int32_t level = input_int_or(dialog, UI_ATTR_BLOCKING_LEVEL, 0);
    // A negative level blocks every style, a positive one all but the menu-modeless styles. Level
    // 1 blocks a UI_MODELESS dialog, while a UI_MENU_MODELESS one goes on to the checks below.
    if (level < 0 || (level > 0 && !menu_modeless(style)))
        return UI_INPUT_BLOCKED;
    db_handle top = DB_HANDLE_ERROR;
    if (_ui_blocking_dialog_top(&top) < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - could not get current blocking dialog", "_ui_dlg_can_get_user_input");
        return -1;
    }
    // The modeless styles are judged by their own bits and their owner. A dialog of any other
    // style gets this far only while it is the top blocking dialog.
    if (style == UI_MODELESS || style == UI_MESSAGE_MODELESS || menu_modeless(style) || dialog == top) {
        // Tested before the bits, because -1 has every bit set and would otherwise be answered as
        // blocked instead of as an error.
        if (user_input == -1)
            return -1;
        // The blocked bit wins over busy: 3 gives UI_INPUT_BLOCKED, while 1 is returned as it is
        // and equals UI_INPUT_RESTRICTED.
        if (user_input != 0)
            return (user_input & UI_USER_INPUT_BLOCKED) ? UI_INPUT_BLOCKED : user_input;
        const db_handle owner = static_cast<db_handle>(input_int_or(dialog, UI_ATTR_OWNER_ID, static_cast<int32_t>(DB_HANDLE_ERROR)));
        if (owner == DB_HANDLE_ERROR)
            return UI_INPUT_ALLOWED;
        // The stored owner is no longer a live key. Clearing the attribute lets later queries stop
        // at the test above.
        if (!db_is_key_handle(owner)) {
            (void)_ui_attr_modify_int(dialog, UI_ATTR_OWNER_ID, static_cast<int32_t>(DB_HANDLE_ERROR));
            return UI_INPUT_ALLOWED;
        }
        // A dialog that owns itself would recurse without end, and an owner that is not managed
        // holds nothing back. For other owners only the blocked bit counts, so an owner in state 1
        // still leaves this dialog allowed.
        if (owner == dialog || _ui_krn_is_managed(owner) != 1)
            return UI_INPUT_ALLOWED;
        // An error state of the owner has the blocked bit too.
        return (_ui_dlg_can_get_user_input(owner) & UI_USER_INPUT_BLOCKED) ? UI_INPUT_BLOCKED : UI_INPUT_ALLOWED;
    }
    if (top == DB_HANDLE_ERROR)
        return UI_INPUT_BLOCKED;
    // Under a menu-modal top dialog the answer is restricted rather than blocked, which leaves
    // room for the modal override in _ui_dialog_accepts_input.
    return style_of(top) == UI_MENU_MODAL ? UI_INPUT_RESTRICTED : UI_INPUT_BLOCKED;
}

int _ui_component_modal_override(db_handle component)
{
    return input_int_or(krn_get_owner(component), UI_ATTR_MODAL_OVERRIDE, 0) != 0 ? 1 : 0;
}

int _ui_dialog_accepts_input(db_handle component)
{
    if (component == DB_HANDLE_ERROR || krn_get_device(component) == DB_HANDLE_ERROR)
        return 0;
    const int32_t state = _ui_dlg_can_get_user_input(component);
    if (state == UI_INPUT_ALLOWED)
        return 1;
    // The modal override can lift a restricted state but not a blocked one.
    return state != UI_INPUT_BLOCKED && _ui_component_modal_override(component) ? 1 : 0;
}

int _ui_pre_CB_func(db_handle component, db_handle dialog, int32_t action, int32_t, int64_t* flags_out)
{
    static const char* const name = "_ui_pre_CB_func";
    // *flags_out is not written on this path, which is why _ui_call_pre_CB_func clears it
    // beforehand.
    if (passes_at_once(action))
        return 1;
    // A refusal is only remembered: the flags are still handed out and the busy mark is still
    // written before 0 is returned.
    bool refused = false;
    // The pre-callback operation runs only once the default parent is set, and not for
    // UI_ACTION_NONE, which the command steps pass.
    if (_ui_krn_set_default_parent_device(dialog) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to set parent for devices to: %s", name,
                    _ui_msg_component_path(dialog));
        refused = true;
    } else if (action != UI_ACTION_NONE && _ui_krn_do_pre_callback(component, action) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed performing pre callback operation for component: %s", name,
                    _ui_msg_component_path(component));
        refused = true;
    }
    const int32_t style = style_of(dialog);
    const int32_t blocked_in_callback = input_int_or(dialog, UI_ATTR_BLOCKED_IN_CB, 0);
    // The caller receives the bits from before busy is added below and must hand them to the post
    // step unchanged.
    int32_t flags = input_int_or(dialog, UI_ATTR_USER_INPUT, 0);
    *flags_out = flags;
    if (flags & UI_USER_INPUT_BLOCKED) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Processing callback for component <%s> in a blocked dialog", name,
                    _ui_msg_component_path(component));
        refused = true;
    } else if ((flags & UI_USER_INPUT_BUSY) && !_ui_component_modal_override(component)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Processing callback for component <%s> that is already in callback", name,
                    _ui_msg_component_path(component));
        refused = true;
    }
    // A modeless dialog is marked busy only when its blocked-in-callback attribute is set. With
    // flags 0, UI_PARENT_MODAL writes 1, while a plain UI_MODELESS dialog writes 0 back.
    if (style != UI_MODELESS || blocked_in_callback != 0)
        flags |= UI_USER_INPUT_BUSY;
    // A dialog that does not accept the attribute goes unmarked without an error. A failed write
    // refuses the callback at once and hands out 0.
    if (krn_appl_attr_is_valid(dialog, UI_ATTR_USER_INPUT) && write_user_input(dialog, flags) != 0) {
        *flags_out = 0;
        uimsg_error(UIMSG_UI_INTERNAL, "_ui_pre_CB_func: Cant set dlg insensitive");
        return 0;
    }
    return refused ? 0 : 1;
}

int _ui_post_CB_func(db_handle component, db_handle dialog, int32_t action, int32_t, int32_t value, int32_t flags)
{
    static const char* const name = "_ui_post_CB_func";
    if (passes_at_once(action))
        return 1;
    bool failed = false;
    // DB_HANDLE_ERROR undoes the default parent that the pre step set.
    if (_ui_krn_set_default_parent_device(DB_HANDLE_ERROR) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to unset parent for devices", name);
        failed = true;
    }
    // Busy in flags means an outer callback had already set the mark, so it stays. An outer step
    // that read 0 clears it, while a nested one that read 1 leaves it alone.
    if (dialog != DB_HANDLE_ERROR && !(flags & UI_USER_INPUT_BUSY) &&
        krn_appl_attr_is_valid(dialog, UI_ATTR_USER_INPUT)) {
        // The bits are read afresh so that changes made during the callback survive: 3 becomes 2,
        // and the dialog stays blocked.
        const int32_t user_input = input_int_or(dialog, UI_ATTR_USER_INPUT, 0);
        if ((user_input & UI_USER_INPUT_BUSY) && write_user_input(dialog, user_input & ~UI_USER_INPUT_BUSY) != 0)
            uimsg_info(UIMSG_UI_INTERNAL, "_ui_post_CB_func: Can't reset device sensitivity");
    }
    if (component != DB_HANDLE_ERROR && action != UI_ACTION_NONE &&
        _ui_krn_do_post_callback(component, action, value) == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed performing post callback operation for component: %s", name,
                    _ui_msg_component_path(component));
    // Only a failure to unset the default parent gives -1; the other failures are reported and the
    // result stays 1.
    return failed ? -1 : 1;
}

int _ui_call_pre_CB_func(db_handle component, db_handle dialog, int32_t action, int32_t ignored, int64_t* flags)
{
    *flags = 0;
    return _ui_pre_CB_func(component, dialog, action, ignored, flags);
}

int _ui_call_post_CB_func(db_handle component, db_handle dialog, int32_t action, int32_t ignored, int32_t value,
                          int32_t flags)
{
    return _ui_post_CB_func(component, dialog, action, ignored, value, flags);
}

int _ui_pre_command_func(void* command, void* palette, void* context, ui_command_value value, intptr_t user_data,
                         void* discard, int32_t priority, intptr_t reserved, int32_t stamp, int32_t trail_flag,
                         db_handle component, int64_t* token)
{
    static KrnPreCommandFn* s_bound = nullptr;
    static bool s_looked = false;
    // A bound function replaces the whole step and is not given the token, so *token keeps the
    // caller's value.
    if (KrnPreCommandFn* bound = krn_bound_once("_ui_pre_command_func", s_bound, s_looked); bound != nullptr)
        return bound(command, palette, context, value, user_data, discard, priority, reserved, stamp, trail_flag,
                     component);
    const db_handle device = component != DB_HANDLE_ERROR ? krn_get_device(component) : DB_HANDLE_ERROR;
    // Without a device there is nothing to mark, and the special token makes the post step skip
    // its work.
    if (device == DB_HANDLE_ERROR) {
        *token = UI_COMMAND_TOKEN_NONE;
        return 1;
    }
    *token = 0;
    (void)_ui_pre_CB_func(component, device, UI_ACTION_NONE, 0, token);
    // The command goes ahead even if the step above refused, since its result is ignored.
    return 1;
}

int _ui_post_command_func(int32_t priority, int32_t stamp, db_handle component, db_handle dialog, int64_t token)
{
    static KrnPostCommandFn* s_bound = nullptr;
    static bool s_looked = false;
    if (KrnPostCommandFn* bound = krn_bound_once("_ui_post_command_func", s_bound, s_looked); bound != nullptr)
        return bound(priority, stamp);
    // The token is the flags value the pre step read, so it fits back into 32 bits.
    if (token != UI_COMMAND_TOKEN_NONE)
        (void)_ui_post_CB_func(component, dialog, UI_ACTION_NONE, 0, 1, static_cast<int32_t>(token));
    return 1;
}

db_handle _ui_default_button_dialog(db_handle component)
{
    db_handle top = DB_HANDLE_ERROR;
    // A failed query is treated as if no dialog were blocking.
    if (_ui_blocking_dialog_top(&top) < 0)
        top = DB_HANDLE_ERROR;
    if (top != DB_HANDLE_ERROR) {
        const int32_t style = style_of(top);
        // A top dialog of these two styles takes the default button whatever component was passed.
        if (style == UI_APPLICATION_MODAL || style == UI_SINGLE_STEP_DIALOG)
            return top;
    }
    if (component == DB_HANDLE_ERROR)
        return top;
    const db_handle dialog = krn_get_device(component);
    if (dialog == DB_HANDLE_ERROR)
        return top;
    const int32_t style = style_of(dialog);
    // The component's own dialog is chosen only when it is modeless or menu-modeless. Otherwise
    // the answer is the top blocking dialog, which may be DB_HANDLE_ERROR.
    return style == UI_MODELESS || style == UI_MENU_MODELESS ? dialog : top;
}

db_handle _ui_call_default_button_dialog(db_handle component)
{
    return _ui_default_button_dialog(component);
}

db_handle _ui_accelerator_owner(db_handle component)
{
    const auto owner = static_cast<db_handle>(input_int_or(component, UI_ATTR_OWNER_ID, static_cast<int32_t>(DB_HANDLE_ERROR)));
    return db_is_key_handle(owner) ? owner : DB_HANDLE_ERROR;
}

db_handle _ui_call_accelerator_owner(db_handle component)
{
    return _ui_accelerator_owner(component);
}

int _ui_default_button_mode()
{
    return run_mode_is(RUN_MODE_DEFAULT_BUTTON) ? 1 : 0;
}

int32_t _ui_command_update_revnum()
{
    using RevisionFn = int32_t();
    static RevisionFn* s_bound = nullptr;
    static bool s_looked = false;
    RevisionFn* bound = krn_bound_once("_ui_command_update_revnum", s_bound, s_looked);
    return bound != nullptr ? bound() : 0;
}
