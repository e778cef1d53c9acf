// Destroying dialogs, sub-trees and parsed definitions, and the shutdown
// that destroys every dialog.
#include <cstdio>

#include "ui/database/db_key.h"
#include "ui/database/ui_attr.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_grid.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/svc_dialogs.h"
#include "ui/loop/loop_queue.h"
#include "ui/resources/internal/res_mgr_ids.h"
#include "ui/resources/res_mgr.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// The kernel's destroy as a walk visitor: 1 go on, else stop.
int destroy_visitor(db_handle key, void*)
{
    // The kernel's answer goes to the walk unchanged, and destroy_tree accepts only a last answer
    // of 1 as success.
    return ui_krn_destroy(key);
}

// Folds all answers but -1 into 1, since a 0 passed on would stop the walk before the remaining
// components were notified.
int notify_visitor(db_handle key, void*)
{
    return _ui_krn_destroy_notify(key) == -1 ? -1 : 1;
}

// The layout attribute holds a plain pointer to a grid record, which is released here while the
// key still exists. The attribute is then set to null, so that no pointer to the freed record
// stays behind. Keys without a grid are passed over, and the answer is 1 in both cases.
int free_grid_visitor(db_handle key, void*)
{
    if (db_value_by_name(key, RES_ATTR_LAYOUT) != DB_HANDLE_ERROR) {
        void* grid = nullptr;
        if (_ui_attr_retrieve(key, RES_ATTR_LAYOUT, &grid) != -1 && grid != nullptr) {
            auto* record = static_cast<ui_grid_t*>(grid);
            _ui_free_grid(&record);
            (void)_ui_attr_modify_ptr(key, RES_ATTR_LAYOUT, nullptr);
        }
    }
    return 1;
}

// Destroys the key's tree bottom-up (exclude keeps keys and their
// sub-trees), then deletes what is left: 0, or -1.
int destroy_tree(db_handle key, MgrWalkFn* exclude)
{
    // Copied up front because the message may be needed once the key is gone; longer paths are cut
    // to 511 characters.
    char path[512];
    std::snprintf(path, sizeof path, "%s", _ui_msg_component_path(key));
    // Starts as success for the case that the filter leaves nothing to visit.
    int status = 1;
    (void)_ui_mgr_walk_tree_reverse(key, exclude, destroy_visitor, nullptr, &status);
    const bool walked = status == 1;
    // The visitor may already have removed the key itself, so it is deleted only if the handle is
    // still valid. This runs even after a stopped walk, to remove whatever remains.
    const bool deleted = !db_is_key_handle(key) || db_del_key(key) == 1;
    if (walked && deleted)
        return 0;
    uimsg_error(UIMSG_UI_INTERNAL, "Unable to completely destroy dialog <%s>", path);
    return -1;
}

// Shutdown's end of one dialog: modeless without a parent, its tree
// unmanaged, then destroyed.
void shut_down_dialog(db_handle device)
{
    (void)_ui_attr_modify_int(device, RES_ATTR_DIALOG_STYLE, UI_MENU_MODELESS);
    (void)_ui_attr_modify_int(device, RES_ATTR_PARENT, static_cast<int>(DB_HANDLE_ERROR));
    db_handle stop = DB_HANDLE_ERROR;
    // Unmanages the components directly instead of through res_mgr_unmanage, whose checks of the
    // blocking stack do not apply here. A failure is reported and the destruction still follows.
    if (res_mgr_descend(device, &stop, _ui_mgr_skip_menu_panes, res_unmanage_visitor, nullptr) == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "_ui_krn_unmanage failed for key <%08x>", static_cast<unsigned>(stop));
    if (_ui_mgr_destroy(device) == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "_ui_mgr_destroy failed for key <%08x>", static_cast<unsigned>(device));
}

} // namespace

bool res_holds(db_handle key, int32_t attribute)
{
    return db_value_by_name(key, attribute) != DB_HANDLE_ERROR;
}

// Turns all answers but 1 into -1. A 0 would stop res_mgr_descend without being reported as a
// failure, and 2 or 3 would have a meaning of their own in the pre-order walk.
int res_unmanage_visitor(db_handle key, void*)
{
    return _ui_krn_unmanage(key) == 1 ? 1 : -1;
}

int _ui_mgr_destroy(db_handle device)
{
    if (!db_is_key_handle(device))
        return -1;
    // Done while the handle is still valid, ahead of the destruction of the keys the actions refer
    // to.
    _ui_krn_purge_device_actions(device);
    // Components with generated names belong to their owners, which destroy them.
    return destroy_tree(device, _ui_mgr_is_auto_name);
}

// Unlike _ui_mgr_destroy, it applies no filter, so components with generated names are destroyed
// too, and no actions are purged.
int _ui_mgr_destroy_sub_tree(db_handle key)
{
    if (!db_is_key_handle(key))
        return -1;
    return destroy_tree(key, nullptr);
}

// Deletes nothing. Subkeys are notified before the keys that contain them, and the first -1 ends
// the walk.
int _ui_mgr_notify_destroy(db_handle device)
{
    db_handle stop = DB_HANDLE_ERROR;
    if (_ui_mgr_traverse(device, &stop, nullptr, notify_visitor, nullptr) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "Unable to notify destroy to all parts of dialog <%s>",
                    _ui_msg_component_path(device));
        return -1;
    }
    return 0;
}

int _ui_msg_destroy_dialog_resource(const char* name)
{
    static const char* const caller = "_ui_msg_destroy_dialog_resource";
    const db_handle resource = _ui_mgr_find_resource(_ui_mgr_resource_db(), name);
    if (resource == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Unable to find dialog resource key '%s'", caller, name != nullptr ? name : "");
        return -1;
    }
    // The grid records must go before the key is deleted, because the pointers to them are found
    // only through its attributes.
    int status = 1;
    (void)_ui_mgr_walk_tree_reverse(resource, nullptr, free_grid_visitor, nullptr, &status);
    if (status != 1) {
        uimsg_error(UIMSG_UI_INTERNAL, "Unable to completely destroy dialog resource <%s>", name);
        return -1;
    }
    if (db_del_key(resource) != 1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Unable to delete dialog resource key '%s'", caller, name);
        return -1;
    }
    return 0;
}

int _ui_global_destroy_dialog_resource(const char* name)
{
    return _ui_msg_destroy_dialog_resource(name);
}

// With an empty name the lookup answers the file's own key, so the deletion then takes the whole
// file entry.
int _ui_mgr_destroy_pholder_resource(const char* file, const char* name)
{
    static const char* const caller = "_ui_mgr_destroy_pholder_resource";
    const db_handle key = _ui_mgr_find_pholder_resource(file, name);
    if (key == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Unable to find ph resource key '%s'", caller, file != nullptr ? file : "");
        return -1;
    }
    if (db_del_key(key) != 1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Unable to delete ph resource key '%s'", caller, file != nullptr ? file : "");
        return -1;
    }
    return 0;
}

// Takes a copy of the blocking stack, empties the real one, then shuts the dialogs down from the
// last entry to the first: for a depth of 3, entries 2, 1 and 0. What is left under the instance
// root follows.
int _ui_mgr_destroy_all()
{
    db_handle* stack = nullptr;
    const int32_t depth = _ui_blocking_dialog_list(&stack);
    if (depth > 0 && stack != nullptr) {
        while (_ui_dialog_pop_blocking(DB_HANDLE_ERROR) > 0) {
        }
        for (int32_t i = depth - 1; i >= 0; --i) {
            // Shutting down an upper dialog may already have removed this one.
            if (db_is_key_handle(stack[i]))
                shut_down_dialog(stack[i]);
        }
    }
    // The list is a block handed over to this function.
    freemem(stack);
    const db_handle root = _ui_mgr_instance_db();
    // The last subkey is fetched anew on each turn, since a destruction may remove more than one
    // key and a stored neighbour could be stale.
    for (db_handle last = db_last_subkey(root); last != DB_HANDLE_ERROR; last = db_last_subkey(root)) {
        // Only container classes are unmanaged first; other keys are destroyed directly.
        if (_ui_krn_is_container_class(last) == 1) {
            shut_down_dialog(last);
        } else if (_ui_mgr_destroy(last) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "_ui_mgr_destroy failed for key <%08x>", static_cast<unsigned>(last));
        }
        // A key that could not be destroyed is deleted after its report, so
        // that shutdown ends.
        if (db_is_key_handle(last))
            (void)db_del_key(last);
    }
    return 0;
}

int _ui_mgr_term()
{
    return _ui_mgr_destroy_all();
}
