// This module implements the Dialog's modify method: the attributes it
// handles before or instead of storing them, and the validation, pre- and
// post-modify hooks it gives the kernel's generic modify.
#include <cstdarg>
#include <cstring>

#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/dialogs/dlg_dialog.h"
#include "ui/dialogs/dlg_stack.h"
#include "ui/dialogs/internal/dlg_frame_window.h"
#include "ui/dialogs/internal/dlg_ids.h"
#include "ui/dialogs/internal/dlg_modify.h"
#include "ui/dialogs/internal/dlg_support.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trace.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_focus.h"

namespace {

// The number travels in the pointer itself and is not pointed at, so it must not be dereferenced.
// A null value reads as 0, which dialog_modify uses when it replaces a button alignment by null.
int32_t integer_of(const void* value)
{
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(value));
}

// A text attribute's value arrives as the text.
const char* text_of(const void* value)
{
    // Null becomes the empty text, so the validators can look at name[0] without a null check of
    // their own.
    return value != nullptr ? static_cast<const char*>(value) : "";
}

const char* attr_name(db_handle dialog, int32_t attribute)
{
    return _ui_krn_attr_name(dialog, attribute);
}

// The unnamed style 6 counts as blocking too. The answer decides which list move_between_lists
// puts a dialog on and which styles a running dialog may change to, so both must agree on it.
bool is_blocking_style(int32_t style)
{
    return style == UI_MENU_MODAL || style == UI_PARENT_MODAL || style == UI_APPLICATION_MODAL || style == 6;
}

// Used before a default button is accepted and again before the new one is redrawn. The class id
// is compared exactly, with no look at base classes.
bool is_button(db_handle component)
{
    const int32_t id = krn_get_class_id(component);
    return id == KRN_CLASS_CASCADE_BUTTON || id == KRN_CLASS_PUSH_BUTTON || id == KRN_CLASS_STD_BUTTON;
}

// The attributes fixed once the dialog is managed.
bool fixed_once_managed(int32_t attribute)
{
    // dialog_validate looks only at the attribute here, not at the value, so writing the value
    // already stored is refused as well once the dialog is managed.
    switch (attribute) {
    case DLG_ATTR_ROWS:
    case DLG_ATTR_COLUMNS:
    case DLG_ATTR_WIDTH:
    case DLG_ATTR_HEIGHT:
    case DLG_ATTR_SYSTEM_TITLE_BAR:
    case DLG_ATTR_SYSTEM_FRAME:
    case DLG_ATTR_MIN_COLUMNS:
    case DLG_ATTR_MIN_ROWS:
    case DLG_ATTR_BUTTON_ALIGNMENT:
    case DLG_ATTR_SIZE_TO_FIT:
    case DLG_ATTR_LABEL_ALIGNMENT:
    case DLG_ATTR_SIZE_BOX:
    case DLG_ATTR_TRUNCATE_LABEL:
    case DLG_ATTR_DROP_SHADOW:
        return true;
    default:
        return false;
    }
}

// dialog_validate turns these down whatever the value and whether or not the dialog is managed.
bool never_modified(int32_t attribute)
{
    switch (attribute) {
    case DLG_ATTR_VIRTUAL:
    case DLG_ATTR_LEFT_DECOR_DIM:
    case DLG_ATTR_TOP_DECOR_DIM:
    case DLG_ATTR_RIGHT_DECOR_DIM:
    case DLG_ATTR_BOTTOM_DECOR_DIM:
    case DLG_ATTR_SIZING_TYPE:
        return true;
    default:
        return false;
    }
}

// Reports an application error and answers -1, so a validator can refuse in a single return
// statement. The separate declaration carries the format attribute, which GCC does not accept
// after the declarator of a definition; it has the compiler check the arguments from the second on
// against the format.
int refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
int refuse(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    (void)uimsg_verror(UIMSG_APPLICATION, format, arguments);
    va_end(arguments);
    return -1;
}

// Refuses a new style in two states: while the dialog blocks but another one is on top of the
// blocking stack, and while its event loop runs and the new style would not block. A running
// dialog on top may still go from parent modal to application modal.
int validate_style(db_handle dialog, int32_t attribute, int32_t style)
{
    const int32_t old_style = dlg_int(dialog, DLG_ATTR_DIALOG_STYLE, 0);
    db_handle top = DB_HANDLE_ERROR;
    // top is only compared after a positive answer, since it otherwise keeps its initial error
    // handle. A dialog beneath the top one has to stay put, because the post-modify hook would pop
    // it and push it again.
    if (dlg_dialog_is_blocking(dialog) == 1 && dlg_blocking_dialog_top(&top) > 0 && top != dialog)
        return refuse("Cannot modify %s for Dialog: %s from %d to %d whilst blocked", attr_name(dialog, attribute),
                      dlg_name(dialog), old_style, style);
    if (dlg_int(dialog, DLG_ATTR_IN_EVENTLOOP, 0) != 0 && !is_blocking_style(style))
        return refuse("Cannot modify %s for Dialog: %s from %d to %d whilst running", attr_name(dialog, attribute),
                      dlg_name(dialog), old_style, style);
    return 0;
}

// Checks that the name is a focusable component of this dialog and, when the dialog is realized,
// moves the focus at once, before the attribute is stored. So a successful validation has a
// visible effect here.
int validate_focus(db_handle dialog, int32_t attribute, const char* name)
{
    if (name[0] == '\0')
        return refuse("Name is NULL modifying %s for Dialog %s", attr_name(dialog, attribute), dlg_name(dialog));
    const db_handle component = krn_find_in_device_hash(dialog, name);
    if (!dlg_live(component))
        return refuse("Dialog %s does not contain component %s, modifying %s", dlg_name(dialog), name,
                      attr_name(dialog, attribute));
    if (_ui_krn_is_focusable(component) != 1)
        return refuse("Attempt to set focus on a non-focusable component %s, in Dialog %s", name, dlg_name(dialog));
    // Without a realized dialog the focus cannot move yet; 0 lets the name be stored and nothing
    // more happens.
    if (_ui_krn_is_realized(dialog) != 1)
        return 0;
    const db_handle focus = _ui_get_focus_component();
    // Nothing needs doing when the stored name is the same, unless the focus has since gone to
    // another component of this dialog. With "ok" stored and the focus on "cancel" in the same
    // dialog, asking for "ok" moves it back; with the focus in a different dialog, it is left
    // there.
    const bool already = std::strcmp(dlg_text(dialog, DLG_ATTR_FOCUS), name) == 0 &&
                         !(dlg_live(focus) && krn_get_device(focus) == dialog && focus != component);
    // The program focus change mark is written before the focus moves, so that it already stands
    // while the move is handled.
    if (!already) {
        (void)_ui_attr_modify_int(dialog, DLG_ATTR_PROG_FOCUS_CHANGE, 1);
        uimsg_info(UIMSG_UI_INTERNAL, "Setting focus onto component <%s> in Dialog <%s>\n", name, dlg_name(dialog));
        (void)_ui_krn_set_focus(component);
    }
    return 0;
}

// Besides checking the name, this undoes the old default button; dialog_post_modify draws the new
// one after the store. The checks come first, so a refused name leaves the present default button
// as it was. An empty name skips them and leaves the dialog with no default.
int validate_default_button(db_handle dialog, const char* name)
{
    if (name[0] != '\0') {
        const db_handle button = krn_find_in_device_hash(dialog, name);
        if (!dlg_live(button))
            return refuse("Attempt to set invalid default button <%s> in dialog <%s>", name, dlg_name(dialog));
        if (!is_button(button))
            return refuse("Attempt to set non-button <%s> as default button in dialog <%s>", name, dlg_name(dialog));
    }
    // The old button has to be looked up before its name is cleared. It is redrawn after the
    // clearing, so it no longer finds itself named as the default.
    const db_handle old_button = krn_find_in_device_hash(dialog, dlg_text(dialog, DLG_ATTR_DEFAULT_BUTTON));
    (void)_ui_attr_modify_str(dialog, DLG_ATTR_DEFAULT_BUTTON, "");
    if (dlg_live(old_button))
        (void)_ui_krn_do_operation(old_button, DLG_OP_REDRAW_COMPONENT, nullptr);
    return 0;
}

// Resolves the name to a live dialog and keeps its handle in the associate attribute, while the
// name itself is left to the generic store. An empty name stores the error handle, which drops the
// earlier association.
int validate_always_above(db_handle dialog, const char* name)
{
    db_handle associate = DB_HANDLE_ERROR;
    if (name[0] != '\0') {
        // A dialog, or a component of this one named by mistake.
        db_handle other = _ui_krn_global_device_hash_find(name);
        if (!dlg_live(other))
            other = krn_find_in_device_hash(dialog, name);
        // A virtual device stands for its parent, so it is replaced before the remaining checks.
        // One whose parent is this dialog is then refused as the dialog itself.
        if (dlg_live(other) && _ui_krn_is_virtual(other) == 1)
            other = dlg_handle(other, DLG_ATTR_PARENT);
        // This one test covers both a name that was not found and a virtual device without a live
        // parent.
        if (!dlg_live(other))
            return refuse("Dialog <%s> does not exist: %s", name, dlg_name(dialog));
        if (other == dialog)
            return refuse("Dialog <%s> cannot be AlwaysAbove itself", name);
        if (krn_get_class_id(other) != KRN_CLASS_DIALOG)
            return refuse("Referenced component <%s> is not a dialog", name);
        // Compares the other dialog's own setting with this dialog's name: if B is already above
        // A, asking for A above B is refused.
        if (std::strcmp(dlg_text(other, DLG_ATTR_ALWAYS_ABOVE), dlg_name(dialog)) == 0)
            return refuse("Dialog <%s> is mutually AlwaysAbove: %s", name, dlg_name(dialog));
        associate = other;
    }
    (void)_ui_attr_modify_int(dialog, DLG_ATTR_ASSOCIATE, static_cast<int32_t>(associate));
    return 0;
}

// The validation hook: 0 lets the change go on and -1 refuses it. The two general bans are tested
// before the switch, so the cases need not repeat them. Some cases also write related attributes,
// such as the parent or associate handle, so they are more than checks.
int dialog_validate(db_handle dialog, int32_t attribute, const void* value, int32_t)
{
    if (fixed_once_managed(attribute) && _ui_krn_is_managed(dialog) == 1)
        return refuse("Cannot modify %s for Dialog: %s once it has been managed", attr_name(dialog, attribute),
                      dlg_name(dialog));
    if (never_modified(attribute))
        return refuse("Cannot modify %s for Dialog: %s", attr_name(dialog, attribute), dlg_name(dialog));
    switch (attribute) {
    case DLG_ATTR_MIN_OVERLAY_DEPTH:
        // This attribute is refused for any value, and without a message, unlike the refusals that
        // go through refuse.
        return -1;
    case DLG_ATTR_OVERLAY_PLANE:
        return integer_of(value) == 0 ? 0 : -1;
    case DLG_ATTR_DIALOG_STYLE:
        return validate_style(dialog, attribute, integer_of(value));
    case DLG_ATTR_FOCUS:
        return validate_focus(dialog, attribute, text_of(value));
    case DLG_ATTR_MAXIMIZED:
        // Only turning the state on needs the button; a value of 0 passes even when the dialog has
        // no maximize button, so it can still be restored.
        if (integer_of(value) != 0 && dlg_int(dialog, DLG_ATTR_MAXIMIZE_BUTTON, 0) == 0)
            return refuse("Attempt to maximize a dialog with no maximize button: %s", dlg_name(dialog));
        return 0;
    case DLG_ATTR_MINIMIZED:
        if (integer_of(value) != 0 && dlg_int(dialog, DLG_ATTR_MINIMIZE_BUTTON, 0) == 0)
            return refuse("Attempt to minimize a dialog with no minimize button: %s", dlg_name(dialog));
        return 0;
    case DLG_ATTR_MINIMIZE_BUTTON:
    case DLG_ATTR_MAXIMIZE_BUTTON:
        if (dlg_int(dialog, attribute, 0) != 0 && dlg_int(dialog, DLG_ATTR_TOOL_STYLE, 0) != 0) {
            (void)uimsg_error(UIMSG_APPLICATION, "Conflicting attributes: cannot have Min/Maximize button and ToolStyle");
            (void)_ui_attr_modify_int(dialog, DLG_ATTR_TOOL_STYLE, 0);
        }
        return 0;
    case DLG_ATTR_TOOL_STYLE:
        if (dlg_int(dialog, DLG_ATTR_TOOL_STYLE, 0) != 0 && dlg_int(dialog, DLG_ATTR_MINIMIZE_BUTTON, 0) != 0) {
            (void)uimsg_error(UIMSG_APPLICATION, "Conflicting attributes: cannot have Minimize button and ToolStyle");
            (void)_ui_attr_modify_int(dialog, DLG_ATTR_TOOL_STYLE, 0);
        }
        if (dlg_int(dialog, DLG_ATTR_TOOL_STYLE, 0) != 0 && dlg_int(dialog, DLG_ATTR_MAXIMIZE_BUTTON, 0) != 0) {
            (void)uimsg_error(UIMSG_APPLICATION, "Conflicting attributes: cannot have Maximize button and ToolStyle");
            (void)_ui_attr_modify_int(dialog, DLG_ATTR_TOOL_STYLE, 0);
        }
        return 0;
    case DLG_ATTR_DEFAULT_BUTTON:
        return validate_default_button(dialog, text_of(value));
    // The parent must be a live, realized dialog, otherwise the change fails without a message.
    // The handle is stored here, alongside the name the generic modify stores.
    case DLG_ATTR_PARENT_NAME: {
        const db_handle parent = _ui_krn_global_device_hash_find(text_of(value));
        if (!dlg_live(parent) || krn_get_class_id(parent) != KRN_CLASS_DIALOG || _ui_krn_is_realized(parent) != 1)
            return -1;
        (void)_ui_attr_modify_int(dialog, DLG_ATTR_PARENT, static_cast<int32_t>(parent));
        return 0;
    }
    case DLG_ATTR_ALWAYS_ABOVE:
        return validate_always_above(dialog, text_of(value));
    default:
        return 0;
    }
}

// Resolves the owner's name to a handle before the name is stored. An empty name stores the error
// handle and so removes the owner. Any live device other than the dialog itself will do; unlike
// for the always-above dialog, its class is not checked.
int set_owner(db_handle dialog, const char* name)
{
    db_handle owner = DB_HANDLE_ERROR;
    if (name[0] != '\0') {
        owner = _ui_krn_global_device_hash_find(name);
        if (!dlg_live(owner)) {
            uimsg_error(UIMSG_APPLICATION, "Invalid owner device name specified for dialog '%s'", dlg_name(dialog));
            return -1;
        }
        if (owner == dialog) {
            uimsg_error(UIMSG_APPLICATION, "Attempted to set owner to be self for dialog '%s'", dlg_name(dialog));
            return -1;
        }
    }
    (void)_ui_attr_modify_int(dialog, DLG_ATTR_OWNER_ID, static_cast<int32_t>(owner));
    return 0;
}

// A managed dialog about to be shown: placed and shown as on a first
// display when it has no position yet (the store is made here, first),
// else given its geometry, icons and alpha before the store shows it.
int show_mapped(db_handle dialog)
{
    static const char* const caller = "dialog_pre_modify";
    // During trail playback both marks are left untouched. Otherwise the focus mark becomes 1 only
    // if automatic focus is exactly 1, which is also the default when it is not set.
    if (_ui_krn_trail_is_playing() == 0) {
        (void)_ui_attr_modify_int(dialog, DLG_ATTR_PROG_FOCUS_CHANGE,
                                  dlg_int(dialog, DLG_ATTR_AUTO_FOCUS, 1) == 1 ? 1 : 0);
        (void)_ui_attr_modify_int(dialog, DLG_ATTR_PROG_RESIZE, 1);
    }
    const ui_dialog_platform_ops* row = _ui_dialog_platform();
    // One known coordinate is enough to count as placed: an x of 100 with y unset takes this
    // branch, and only a dialog with both unset goes through the first display.
    if (dlg_int(dialog, DLG_ATTR_X_POS, DLG_UNSET_POS) != DLG_UNSET_POS ||
        dlg_int(dialog, DLG_ATTR_Y_POS, DLG_UNSET_POS) != DLG_UNSET_POS) {
        if (row->apply_geometry != nullptr && _ui_krn_is_realized(dialog) == 1)
            (void)row->apply_geometry(dialog, 0);
        // Returning 0 without writing the mapped attribute leaves that to the generic modify.
        return 0;
    }
    (void)_ui_attr_modify_int(dialog, DLG_ATTR_MAPPED, 1);
    int changed = 0;
    const int result = display_dialog(dialog, 1, &changed);
    // The display altered the dialog's geometry, so its components are laid out again in the
    // rectangle read back from the store, not in one taken before the call.
    if (changed != 0) {
        const ui_rect rect = {dlg_int(dialog, DLG_ATTR_X_POS, DLG_UNSET_POS), dlg_int(dialog, DLG_ATTR_Y_POS, DLG_UNSET_POS),
                              dlg_int(dialog, DLG_ATTR_WIDTH, 0), dlg_int(dialog, DLG_ATTR_HEIGHT, 0)};
        db_handle child = DB_HANDLE_ERROR;
        (void)_ui_dialog_layout_at(dialog, &rect, 0, &child);
        if (child != DB_HANDLE_ERROR)
            uimsg_info(UIMSG_UI_INTERNAL, "%s - child '%s' resized in _ui_adjust_layout", caller, dlg_name(child));
        // While a child resize is already being handled the mark stays set and this step is
        // skipped. Otherwise the mark is cleared before the work, so one set again during
        // dialog_child_resized is not lost.
        if (dlg_int(dialog, DLG_ATTR_IN_CHILD_RESIZE, 0) == 0 && dlg_int(dialog, DLG_ATTR_HAVE_CHILD_RESIZED, 0) != 0) {
            (void)_ui_attr_modify_int(dialog, DLG_ATTR_HAVE_CHILD_RESIZED, 0);
            if (dialog_child_resized(dialog) == -1)
                uimsg_error(UIMSG_UI_INTERNAL, "%s: error resizing dialog <%s> after child resized", caller,
                            dlg_name(dialog));
        }
    }
    // Only the display's own result counts; a failing child resize has been reported but does not
    // stop the mapping.
    return result;
}

// Runs before the new value is stored, so the attributes read here still hold the old values.
int dialog_pre_modify(db_handle dialog, int32_t attribute, const void* value, int32_t)
{
    switch (attribute) {
    case DLG_ATTR_MAPPED:
        // Acts only on a change from hidden to shown of a managed dialog. A dialog without a
        // stored value counts as shown, so mapping it again does nothing here.
        if (integer_of(value) != 0 && dlg_int(dialog, DLG_ATTR_MAPPED, 1) == 0 && _ui_krn_is_managed(dialog) == 1)
            return show_mapped(dialog);
        return 0;
    case DLG_ATTR_START_LOCATION:
        // The start location places the next display, not the remembered place.
        (void)_ui_attr_modify_int(dialog, DLG_ATTR_X_POS, DLG_UNSET_POS);
        (void)_ui_attr_modify_int(dialog, DLG_ATTR_Y_POS, DLG_UNSET_POS);
        return 0;
    case DLG_ATTR_ACCELERATOR_CODE: {
        // The old code can only be read before the store. Removing it here and adding the new one
        // in dialog_post_modify keeps a single accelerator registered; code 0 stands for none.
        const int32_t old_code = dlg_int(dialog, DLG_ATTR_ACCELERATOR_CODE, 0);
        if (old_code != 0)
            (void)_ui_krn_remove_accelerator(dialog, old_code);
        return 0;
    }
    case DLG_ATTR_OWNER:
        return set_owner(dialog, text_of(value));
    default:
        return 0;
    }
}

// Takes a managed dialog off its list and puts it on the one its style names.
void move_between_lists(db_handle dialog)
{
    // The style already holds its new value here, so it cannot tell which list the dialog is on;
    // the blocking list itself is asked. The stored style then picks the new list, and a change
    // between two blocking styles pops and pushes the dialog on the same one.
    if (dlg_dialog_is_blocking(dialog) == 1)
        (void)dlg_pop_blocking(dialog);
    else
        (void)dlg_remove_modeless(dialog);
    if (is_blocking_style(dlg_int(dialog, DLG_ATTR_DIALOG_STYLE, 0)))
        (void)dlg_push_blocking(dialog);
    else
        (void)dlg_push_modeless(dialog);
}

// The frame became active or inactive: the dialog's actions of it, and
// the Select an activation issues, which waits while a delayed one is
// pending.
void focused_changed(db_handle dialog)
{
    const bool active = dlg_int(dialog, DLG_ATTR_FOCUSED, 0) != 0;
    // Only an activation raises the dialog, and only when it is managed; losing the focus leaves
    // the stacking order alone.
    if (active && _ui_krn_is_managed(dialog) == 1)
        (void)_ui_dialog_raise_zorder(dialog, 0, 1, nullptr);
    (void)_ui_krn_process_action_value(dialog, UI_ACTION_FOCUS, active ? 1 : 0);
    const int32_t action = active ? UI_ACTION_WINDOW_ACTIVATE : UI_ACTION_WINDOW_DEACTIVATE;
    if (_ui_krn_action_is_set(dialog, action) == 1)
        (void)_ui_krn_fire_action_flag(dialog, action, 1);
    // Deactivation cancels a pending delayed Select and marks Select as issued. Activation with
    // one pending marks it as not issued and calls nothing now. Any other activation marks it as
    // issued first and then runs the Select callback, so the callback already finds the mark set.
    if (!active) {
        _ui_dialog_cancel_delayed_select(dialog);
        (void)_ui_attr_modify_int(dialog, DLG_ATTR_DELAYED_SELECT, 0);
        (void)_ui_attr_modify_int(dialog, DLG_ATTR_ISSUED_SELECT, 1);
    } else if (dlg_int(dialog, DLG_ATTR_DELAYED_SELECT, 0) != 0) {
        (void)_ui_attr_modify_int(dialog, DLG_ATTR_ISSUED_SELECT, 0);
    } else {
        (void)_ui_attr_modify_int(dialog, DLG_ATTR_ISSUED_SELECT, 1);
        (void)_ui_dialog_CB(dialog, UI_ACTION_SELECT);
    }
}

// Docked, the dialog's style-drawn title bar goes (the dock's owner frames
// it); undocked, it comes back and a shown dialog is displayed again as on
// its first display, in a window of its own.
void docked_parent_changed(db_handle dialog)
{
    const bool docked = dlg_is_docked(dialog);
    const db_handle bar = _ui_dialog_title_bar(dialog);
    // The bar's visibility is written only when it differs, so repeating the same docking state
    // does not modify the bar again. An unset value counts as visible.
    if (dlg_live(bar) && dlg_int(bar, DLG_ATTR_VISIBLE, 1) != (docked ? 0 : 1))
        (void)_ui_krn_class_modify(bar, DLG_ATTR_VISIBLE, db_int_data(docked ? 0 : 1), 1);
    (void)_ui_krn_dock_notify_sub_tree(dialog, static_cast<int32_t>(dlg_handle(dialog, DLG_ATTR_DOCKED_PARENT)),
                                       docked ? 1 : 0);
    const int32_t action = docked ? UI_ACTION_DOCKED : UI_ACTION_UNDOCKED;
    if (_ui_krn_action_is_set(dialog, action) == 1)
        (void)_ui_krn_process_action(dialog, action);
    // Displaying the dialog again takes the place of the plain frame redraw below, hence the early
    // return. A hidden or unmanaged dialog only gets the redraw.
    if (!docked && dlg_int(dialog, DLG_ATTR_MAPPED, 0) != 0 && _ui_krn_is_managed(dialog) == 1) {
        int changed = 0;
        (void)display_dialog(dialog, 1, &changed);
        return;
    }
    dlg_redraw_frame_view(dialog);
}

// Runs once the value is stored, which is why it takes no value and reads the attribute back. Each
// case answers 0, so failures of the follow-up work do not fail the modify.
int dialog_post_modify(db_handle dialog, int32_t attribute)
{
    switch (attribute) {
    case DLG_ATTR_MAPPED:
        (void)_ui_attr_modify_int(dialog, DLG_ATTR_VISIBLE, dlg_int(dialog, DLG_ATTR_MAPPED, 1) != 0 ? 1 : 0);
        // A shown dialog sets its focus for the loop. A hidden one must not remain the focus
        // target, so the target is cleared, but only if it belongs to this dialog.
        if (dlg_int(dialog, DLG_ATTR_MAPPED, 1) != 0)
            (void)_ui_krn_loop_focus_set(dialog);
        else if (const db_handle target = _ui_get_focus_target(); dlg_live(target) && krn_get_device(target) == dialog)
            _ui_focus_clear_target();
        return 0;
    case DLG_ATTR_FOCUSED:
        _ui_dialog_update_system_function(dialog, 0, 1);
        // Without a system frame the toolkit draws the frame itself, so its active or inactive
        // look has to be redrawn here.
        if (dlg_int(dialog, DLG_ATTR_SYSTEM_FRAME, 1) == 0)
            dlg_redraw_frame_view(dialog);
        focused_changed(dialog);
        return 0;
    case DLG_ATTR_DIALOG_STYLE:
        // An unmanaged dialog just keeps the new style; only a managed one is moved between the
        // lists.
        if (_ui_krn_is_managed(dialog) == 1)
            move_between_lists(dialog);
        return 0;
    case DLG_ATTR_BITMAP:
    case DLG_ATTR_TITLE_BAR_IMAGE:
        _ui_dialog_check_icon_size(dialog, attribute);
        _ui_dialog_update_system_function(dialog, UI_SYSTEM_COMMAND_MENU, 1);
        return 0;
    case DLG_ATTR_LABEL:
        _ui_dialog_update_system_function(dialog, UI_SYSTEM_COMMAND_TITLE, 1);
        return 0;
    case DLG_ATTR_FULL_SCREEN:
    case DLG_ATTR_MAXIMIZED:
        _ui_dialog_update_system_function(dialog, UI_SYSTEM_COMMAND_MAXIMIZE, 1);
        _ui_dialog_update_system_function(dialog, UI_SYSTEM_COMMAND_MAXIMIZE + 5, 1);
        return 0;
    case DLG_ATTR_X_POS:
    case DLG_ATTR_Y_POS: {
        const int32_t coordinate = dlg_int(dialog, attribute, DLG_UNSET_POS);
        // The unset marker is not copied, so x or y keeps its last real coordinate when the
        // position is forgotten.
        if (coordinate != DLG_UNSET_POS)
            (void)_ui_attr_modify_int(dialog, attribute == DLG_ATTR_X_POS ? DLG_ATTR_X : DLG_ATTR_Y, coordinate);
        return 0;
    }
    case DLG_ATTR_DEFAULT_BUTTON: {
        // Completes validate_default_button, which cleared and redrew the old button. The lookup
        // may find nothing, as after an empty name, and then nothing is drawn.
        const db_handle button = krn_find_in_device_hash(dialog, dlg_text(dialog, DLG_ATTR_DEFAULT_BUTTON));
        if (dlg_live(button) && is_button(button))
            (void)_ui_krn_do_operation(button, DLG_OP_REDRAW_COMPONENT, nullptr);
        return 0;
    }
    case DLG_ATTR_ACCELERATOR_CODE: {
        const int32_t code = dlg_int(dialog, DLG_ATTR_ACCELERATOR_CODE, 0);
        if (code != 0)
            (void)_ui_krn_set_accelerator(dialog, code);
        return 0;
    }
    case DLG_ATTR_ALWAYS_ON_TOP:
        // Turning the attribute on raises a realized dialog at once; turning it off does not lower
        // it.
        if (_ui_krn_is_realized(dialog) == 1 && dlg_int(dialog, DLG_ATTR_ALWAYS_ON_TOP, 0) != 0)
            (void)_ui_krn_do_operation(dialog, DLG_OP_RAISE_DIALOG, nullptr);
        return 0;
    case DLG_ATTR_STYLE:
    case DLG_ATTR_STYLE_AWARE:
        // A frame style id of 1 is kept as it is; any other id follows the dialog's own style id.
        if (dlg_int(dialog, DLG_ATTR_FRAME_STYLE_ID, 0) != 1)
            (void)_ui_attr_modify_int(dialog, DLG_ATTR_FRAME_STYLE_ID, dlg_int(dialog, DLG_ATTR_STYLE_ID, 0));
        dlg_redraw_frame_view(dialog);
        return 0;
    case DLG_ATTR_BACKGROUND_COLOR:
    case DLG_ATTR_STYLE_PART:
        dlg_redraw_frame_view(dialog);
        return 0;
    case DLG_ATTR_DOCKED_PARENT:
        docked_parent_changed(dialog);
        return 0;
    default:
        return 0;
    }
}

// A dialog being shown becomes the parent device of the dialogs created
// next (the component of the action in progress, or its own _Parent, when
// that may take the part) and takes its device parent; the dialogs whose
// _Parent it was are handed its earlier _Parent. Hidden, it gives its
// device parent back.
void set_device_parent(db_handle dialog, bool showing)
{
    if (!showing) {
        if (_ui_krn_reset_device_parent(dialog) == -1)
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to set active, parent of device: %s", "dialog_modify",
                        dlg_name(dialog));
        return;
    }
    db_handle candidate = _ui_krn_current_action_component();
    // The dialog cannot be its own parent, so when the action came from it, or from no live
    // component, its present parent is tried instead.
    if (candidate == dialog || !dlg_live(candidate))
        candidate = dlg_handle(dialog, DLG_ATTR_PARENT);
    // A managed, mapped candidate with a blocking style that is not on the blocking list is
    // rejected, and the default parent is then set to the error handle. The desktop is exempt from
    // this test.
    if (dlg_live(candidate) && candidate != _ui_krn_get_desktop() && _ui_krn_is_managed(candidate) == 1 &&
        dlg_int(candidate, DLG_ATTR_MAPPED, 1) != 0 && is_blocking_style(dlg_int(candidate, DLG_ATTR_DIALOG_STYLE, 0)) &&
        dlg_dialog_is_blocking(candidate) != 1)
        candidate = DB_HANDLE_ERROR;
    (void)_ui_krn_set_default_parent_device(dlg_live(candidate) ? candidate : DB_HANDLE_ERROR);
    // Has to be read before _ui_krn_parent_device gives the dialog its new parent, or the old one
    // could not be handed on.
    const db_handle earlier = dlg_handle(dialog, DLG_ATTR_PARENT);
    if (_ui_krn_parent_device(dialog) == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to set parent of device: %s", "dialog_modify", dlg_name(dialog));
    // If C has B as parent and B had A, showing B gives C the parent A. This keeps B and C from
    // pointing at each other should C have just become B's parent.
    for (db_handle device = _ui_krn_first_device(); device != DB_HANDLE_ERROR; device = _ui_krn_next_device(device)) {
        if (device != dialog && dlg_handle(device, DLG_ATTR_PARENT) == dialog)
            (void)_ui_attr_modify_int(device, DLG_ATTR_PARENT, static_cast<int32_t>(earlier));
    }
    (void)_ui_attr_modify_int(dialog, DLG_ATTR_DISPLAY_FLAGS, 5);
}

// The platform hook is optional, and an unrealized dialog has nothing on the platform side to
// update; both cases count as success.
int platform_attribute_changed(db_handle dialog, int32_t attribute)
{
    const ui_dialog_platform_ops* row = _ui_dialog_platform();
    if (row->attribute_changed == nullptr || _ui_krn_is_realized(dialog) != 1)
        return 0;
    return row->attribute_changed(dialog, attribute);
}

} // namespace

// The entry point for attribute changes. It settles the special attributes first, then passes the
// rest to the generic modify with this module's hooks, and finally does the work that depends on
// comparing the state before and after.
int dialog_modify(db_handle dialog, int32_t attribute, const void* value, int32_t count)
{
    // Visible is handled as mapped from here on, so one path serves both; dialog_post_modify
    // writes the visible attribute back as 0 or 1.
    if (attribute == DLG_ATTR_VISIBLE)
        attribute = DLG_ATTR_MAPPED;
    // Read only for the attribute that needs it (every callback changes
    // _UserInput twice).
    const int32_t old_redraw = attribute == DLG_ATTR_REDRAW ? dlg_int(dialog, DLG_ATTR_REDRAW, 1) : 1;
    switch (attribute) {
    case DLG_ATTR_BUTTON_ALIGNMENT:
        // Anything but 1 is turned into null, which reads as 0: an alignment of 2 is therefore
        // passed on as 0.
        if (integer_of(value) != 1)
            value = nullptr;
        break;
    case DLG_ATTR_USER_INPUT:
        // An unchanged value returns before any hook runs, which matters because callbacks switch
        // this attribute so often.
        if (integer_of(value) == dlg_int(dialog, DLG_ATTR_USER_INPUT, 0))
            return 0;
        break;
    case DLG_ATTR_ACTIVATED:
        // Activation is an operation, not a stored state: nothing is kept, and a value of 0 is
        // refused because there is no matching way to deactivate here.
        if (integer_of(value) == 0)
            return -1;
        return _ui_krn_do_operation(dialog, DLG_OP_ACTIVATE_DIALOG, nullptr);
    case DLG_ATTR_SYSTEM_FUNCTION:
        // A component's SystemFunction changed: the title bar's functions
        // are collected again; the dialog stores nothing.
        return _ui_dialog_collect_system_functions(dialog);
    default:
        break;
    }
    // Taken before the generic modify, since show_mapped may store the mapped state early and the
    // old one would then be gone. For other attributes it is simply true and plays no part.
    const bool mapped_before = attribute != DLG_ATTR_MAPPED || dlg_int(dialog, DLG_ATTR_MAPPED, 1) != 0;
    // The value is reduced to shown or hidden before comparing, so writing 5 to a dialog that is
    // already mapped is no change.
    const bool mapping = attribute == DLG_ATTR_MAPPED && _ui_krn_is_managed(dialog) == 1 &&
                         (integer_of(value) != 0) != mapped_before;
    // The parent is settled before the generic modify, because the pre-modify hook may already
    // display the dialog.
    if (mapping)
        set_device_parent(dialog, integer_of(value) != 0);
    const int result = _ui_genclass_modify(dialog, attribute, value, count, dialog_validate, dialog_pre_modify,
                                           dialog_post_modify, platform_attribute_changed);
    // Compares the stored state instead of relying on the result. Only a dialog that went from
    // hidden to shown outside trail playback takes the focus and, if that setting is on, snaps to
    // its default button.
    if (attribute == DLG_ATTR_MAPPED && (dlg_int(dialog, DLG_ATTR_MAPPED, 1) != 0) != mapped_before) {
        if (!mapped_before && _ui_krn_trail_is_playing() == 0) {
            (void)_ui_krn_loop_focus_set(dialog);
            if (_ui_get_snap_to_default_button() != 0)
                _ui_dialog_snap_to_default_button(dialog);
        }
    }
    // Child resizes marked while redraw was off are caught up when it goes from 0 to on. The mark
    // is cleared first, and the answer is then that of the resize, not of the modify.
    if (result == 0 && attribute == DLG_ATTR_REDRAW && old_redraw == 0 && dlg_int(dialog, DLG_ATTR_REDRAW, 1) != 0 &&
        dlg_int(dialog, DLG_ATTR_HAVE_CHILD_RESIZED, 0) != 0) {
        (void)_ui_attr_modify_int(dialog, DLG_ATTR_HAVE_CHILD_RESIZED, 0);
        return dialog_child_resized(dialog);
    }
    return result;
}
