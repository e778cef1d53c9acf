// Managing and unmanaging a dialog: the blocking-dialog stack and the
// modeless record kept consistent by dialog style, the platform objects
// made on first management, and the components managed or unmanaged.
#include <cstdint>

#include "ui/database/db_key.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/svc_dialogs.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/resources/internal/res_mgr_ids.h"
#include "ui/resources/res_mgr.h"
#include "ui/resources/res_trans.h"

namespace {

// Opens and closes dialogs by name while keeping the blocking stack, the modeless record and the
// parent links in step with the dialog style. res_mgr_manage enters the device in the right list,
// settles its parent, creates the platform objects if it is not yet realized and manages its
// components; if one of these walks fails, take_off_lists undoes the entry. res_mgr_unmanage
// checks the stack, takes the device off its list, chooses the pending dialog and unmanages the
// components. Both read the style from the device on each call, so a style changed in between is
// noticed.
constexpr int32_t OP_ACTIVATE_DIALOG = 2010;

// Set while the string-id dialog is being opened: its own management
// reaches the end of management again.
bool s_opening_id_dialog = false;

// DialogStyle into *style: 0, or -1 after the report.
int read_style(db_handle device, const char* caller, const char* name, int32_t* style)
{
    // The caller's variable is written on success only. res_mgr_unmanage relies on its own
    // starting value when it goes on after a failed reading.
    int value = 0;
    if (db_value_by_name(device, RES_ATTR_DIALOG_STYLE) == DB_HANDLE_ERROR ||
        _ui_attr_retrieve(device, RES_ATTR_DIALOG_STYLE, &value) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Couldn't get dialog style for %s", caller, name);
        return -1;
    }
    *style = value;
    return 0;
}

// The integer attribute, or fallback when the key does not hold it.
int read_int(db_handle key, int32_t attribute, int fallback)
{
    // Returns the fallback itself on failure, so the result does not depend on what a failed
    // retrieval left in value.
    int value = fallback;
    if (db_value_by_name(key, attribute) == DB_HANDLE_ERROR || _ui_attr_retrieve(key, attribute, &value) == -1)
        return fallback;
    return value;
}

// Answers other than -1 become 1, so none of them can stop the walk or be taken for its special
// answers 2 and 3.
int create_visitor(db_handle key, void*)
{
    return _ui_krn_create_instance(key) == -1 ? -1 : 1;
}

// Passed on as it is: -1 makes the walk fail, while a 0 ends it without an error.
int manage_visitor(db_handle key, void*)
{
    return _ui_krn_manage(key);
}

// Public components other than menu panes.
int manageable(db_handle key, void*)
{
    // An include filter, where 1 admits the key; res_mgr_skip_private works the other way round,
    // as an exclude filter.
    return krn_is_sub_component(key) == 0 && krn_get_class_id(key) != KRN_CLASS_MENU_PANE ? 1 : 0;
}

// Undoes the list entry and parent link of a management that failed. The blocking stack is popped
// only if this call pushed the device; one that was stacked before stays there.
void take_off_lists(db_handle device, bool newly_blocking)
{
    if (newly_blocking)
        (void)_ui_dialog_pop_blocking(device);
    else
        (void)_ui_dialog_remove_modeless(device);
    (void)_ui_krn_reset_device_parent(device);
    (void)_ui_attr_modify_int(device, RES_ATTR_PARENT, static_cast<int>(DB_HANDLE_ERROR));
}

// The end of every management after the device was found.
int finish_manage(int result)
{
    // The caller's result is handed through; whether the id dialog could be opened does not change
    // it.
    if (_ui_trans_id_display_mode() && !s_opening_id_dialog) {
        s_opening_id_dialog = true;
        (void)_ui_trans_open_id_dialog();
        s_opening_id_dialog = false;
    }
    return result;
}

// The dialog that becomes the default parent of the dialogs it opens.
void set_default_parent(db_handle device)
{
    // Starts from the component whose action is running. If that is the dialog itself, its
    // recorded parent is taken instead, so that it does not become its own default parent; a
    // recorded 0 counts as none.
    db_handle parent = _ui_krn_current_action_component();
    if (parent == device) {
        const int recorded = read_int(device, RES_ATTR_PARENT, 0);
        parent = recorded == 0 ? DB_HANDLE_ERROR : static_cast<db_handle>(recorded);
    }
    // A parent with a blocking style that is not on the blocking stack is rejected. The desktop is
    // exempt, and a parent without a style counts as modeless and is kept.
    if (db_is_key_handle(parent) && parent != _ui_krn_get_desktop()) {
        const int32_t style = read_int(parent, RES_ATTR_DIALOG_STYLE, UI_MODELESS);
        if (res_style_is_blocking(style) && _ui_dialog_is_blocking(parent) == 0)
            parent = DB_HANDLE_ERROR;
    }
    (void)_ui_krn_set_default_parent_device(parent);
}

} // namespace

// Managing a dialog that is already managed only updates the lists and repeats the focus and image
// steps at the end.
int res_mgr_manage(const char* name)
{
    static const char* const caller = "_ui_mgr_manage";
    const db_handle device = name != nullptr ? _ui_krn_global_device_hash_find(name) : DB_HANDLE_ERROR;
    if (device == DB_HANDLE_ERROR)
        return -1;
    // Read once at the start, because the creation further down must depend on the state before
    // this call.
    const bool realized = krn_is_realized(device) == 1;
    if (!realized)
        (void)_ui_krn_call_dialog_notifiers(2, name);
    int32_t style = 0;
    if (read_style(device, caller, name, &style) == -1)
        return finish_manage(-1);
    const bool blocking = res_style_is_blocking(style);
    bool newly_blocking = false;
    if (_ui_dialog_is_blocking(device) == 1) {
        db_handle top = DB_HANDLE_ERROR;
        if (_ui_blocking_dialog_top(&top) < 0)
            return finish_manage(-1);
        // Only the top of the stack may be managed again. With A below B, managing A is refused
        // with B named as the blocker, while managing B goes on.
        if (top != device) {
            uimsg_error(UIMSG_APPLICATION, "Trying to re-manage a dialog (%s) blocked by another blocking dialog (%s)",
                        name, _ui_msg_component_path(top));
            return finish_manage(-1);
        }
        // The style was changed to a modeless one while the dialog was stacked, so it moves to the
        // other record.
        if (!blocking) {
            (void)_ui_dialog_pop_blocking(device);
            (void)_ui_dialog_push_modeless(device);
        }
    } else if (blocking) {
        (void)_ui_dialog_remove_modeless(device);
        (void)_ui_dialog_push_blocking(device);
        // Remembered for take_off_lists, which may pop only what was pushed here.
        newly_blocking = true;
    } else {
        (void)_ui_dialog_push_modeless(device);
    }
    if (krn_is_managed(device) != 1) {
        set_default_parent(device);
        if (_ui_krn_parent_device(device) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to set parent of device: %s", caller, name);
        } else {
            db_handle stop = DB_HANDLE_ERROR;
            // Runs from the dialog down, so that a component's container is created before the
            // component itself. An already realized dialog keeps its objects and skips this.
            if (!realized && res_mgr_descend(device, &stop, res_mgr_skip_private, create_visitor, nullptr) == -1) {
                uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create device: %s. Stopped at: %s", caller, name,
                            _ui_msg_component_path(stop));
                take_off_lists(device, newly_blocking);
                return -1;
            }
            // Runs in post-order: the components are managed before the container that holds them,
            // and the dialog itself comes last.
            if (_ui_mgr_traverse(device, &stop, manageable, manage_visitor, nullptr) == -1) {
                uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to manage device: %s. Stopped at: %s", caller, name,
                            _ui_msg_component_path(stop));
                take_off_lists(device, newly_blocking);
                return finish_manage(-1);
            }
        }
    }
    // Left out while a trail is playing. If another dialog blocks this one, the blocker is
    // activated instead, so that focus does not go to a dialog that cannot take input. Without the
    // attribute nothing is activated.
    if (!_ui_krn_trail_is_playing()) {
        const db_handle blocker = _ui_dialog_blocker(device);
        const db_handle target = blocker != DB_HANDLE_ERROR ? blocker : device;
        if (read_int(target, RES_ATTR_AUTO_FOCUS, 0) == 1)
            (void)_ui_krn_class_do_voperation(target, OP_ACTIVATE_DIALOG, nullptr);
    }
    if (read_int(device, RES_ATTR_MAPPED, 0) != 0)
        (void)dbg_show_image(device);
    return finish_manage(0);
}

// Most problems are reported and remembered in result, and the teardown continues, so -1 does not
// mean that the dialog was left as it was. An unknown name answers -1 and an unmanaged dialog 0,
// both without a change.
int res_mgr_unmanage(const char* name)
{
    static const char* const caller = "_ui_mgr_unmanage";
    const db_handle device = name != nullptr ? _ui_krn_global_device_hash_find(name) : DB_HANDLE_ERROR;
    if (device == DB_HANDLE_ERROR)
        return -1;
    if (krn_is_managed(device) != 1)
        return 0;
    int result = 0;
    int32_t style = 0;
    if (read_style(device, caller, name, &style) == -1) {
        result = -1;
    } else if (res_style_is_blocking(style)) {
        db_handle top = DB_HANDLE_ERROR;
        if (_ui_blocking_dialog_top(&top) < 0) {
            result = -1;
        } else if (_ui_dialog_is_blocking(device) != 1) {
            uimsg_error(UIMSG_UI_INTERNAL, "Trying to unmanage a non stacked blocking dialog %s", name);
            result = -1;
        } else if (top != device) {
            uimsg_error(UIMSG_UI_INTERNAL, "Trying to unmanage a dialog (%s) blocked by another blocking dialog (%s)",
                        name, _ui_msg_component_path(top));
            result = -1;
        }
    }
    // Read ahead of the parent reset below, as it is needed afterwards for the pending dialog. A
    // recorded handle that is no longer a key counts as no parent.
    const int recorded = read_int(device, RES_ATTR_PARENT, static_cast<int>(DB_HANDLE_ERROR));
    const db_handle parent = db_is_key_handle(static_cast<db_handle>(recorded)) ? static_cast<db_handle>(recorded)
                                                                                 : DB_HANDLE_ERROR;
    // Concerns blocking styles only, and is the one problem that keeps the components from being
    // unmanaged at the end.
    const bool inactive = res_style_is_blocking(style) && _ui_dlg_can_get_user_input(device) == 2;
    if (inactive) {
        uimsg_error(UIMSG_UI_INTERNAL, "Trying to unmanage a dialog (%s) that is currently inactive.", name);
        result = -1;
    }
    if (_ui_krn_reset_device_parent(device) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to set active, parent of device: %s", caller, name);
        result = -1;
    }
    // Style and stack are examined again after the parent reset, so a lasting problem is reported
    // twice. This second reading decides which list the device leaves; if it fails, neither list
    // is touched.
    if (read_style(device, caller, name, &style) == -1) {
        result = -1;
    } else if (res_style_is_blocking(style)) {
        // Whatever these checks find, the device is popped after them.
        db_handle top = DB_HANDLE_ERROR;
        if (_ui_blocking_dialog_top(&top) >= 0) {
            if (_ui_dialog_is_blocking(device) != 1) {
                uimsg_error(UIMSG_UI_INTERNAL, "Trying to unmanage a non stacked blocking dialog %s", name);
                result = -1;
            } else if (top != device) {
                uimsg_error(UIMSG_UI_INTERNAL,
                            "Trying to unmanage a dialog (%s) blocked by another blocking dialog (%s)", name,
                            _ui_msg_component_path(top));
                result = -1;
            }
        } else {
            result = -1;
        }
        (void)_ui_dialog_pop_blocking(device);
    } else {
        (void)_ui_dialog_remove_modeless(device);
    }
    // Setting the parent returns the former pending dialog, which is put back unless all
    // conditions for the parent hold. With none pending before, a parent that is not a dock, no
    // trail playing and both attributes non-zero or absent, the parent stays pending. If a dialog
    // was pending already, that one stays.
    const db_handle previous = _ui_krn_set_pending_dialog(parent);
    const bool docked = parent != DB_HANDLE_ERROR && krn_get_class_id(parent) == KRN_CLASS_DOCK;
    if (previous != DB_HANDLE_ERROR || docked || read_int(device, RES_ATTR_MAPPED, 1) == 0 ||
        _ui_krn_trail_is_playing() || read_int(device, RES_ATTR_ACTIVATED, 1) == 0)
        (void)_ui_krn_set_pending_dialog(previous);
    // Menu panes are left out of the walk. A failure here changes the result only, since the lists
    // and the parent are already settled.
    if (!inactive) {
        db_handle stop = DB_HANDLE_ERROR;
        if (res_mgr_descend(device, &stop, _ui_mgr_skip_menu_panes, res_unmanage_visitor, nullptr) == -1)
            result = -1;
    }
    return result;
}
