// Component instances after their creation: copies, names, places,
// deletion and destruction, and what the layers ask of an instance.
#include "ui/kernel/krn_instances.h"

#include <cstdint>
#include <cstring>

#include "ui/database/db_copy.h"
#include "ui/database/db_key.h"
#include "ui/database/db_keyclass.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_attr_ids.h"
#include "ui/kernel/internal/krn_attr_read.h"
#include "ui/kernel/internal/krn_class_db.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_class_parts.h"
#include "ui/kernel/krn_commands.h"
#include "ui/kernel/krn_comp_set.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_name_hash.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_sub_components.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

namespace {

constexpr int32_t UNIQUE_NAME_LIMIT = 100000; // the first number of six digits
constexpr int32_t ACTION_LIST = 776;
constexpr int32_t RES_SEARCH_ID = 785;
constexpr int32_t SHADOW = 146;
constexpr int32_t ASSOCIATE = 159;

// Adapts krn_unregister_command to the callback shape that _ui_krn_for_each_command expects. The
// last argument is the caller's context, which is ignored; ui_krn_destroy passes nullptr for it.
int unregister_command(db_handle component, void* command, int32_t action, void*)
{
    return krn_unregister_command(component, command, action);
}

// The reparent slots of the component and of its parent, in the order
// given: -1 after a report at the first failure.
int reparent_slots(db_handle component, db_handle parent, bool parent_first, bool before)
{
    // Used only in the reports, so that a failure names the public function the caller went
    // through.
    const char* const name = before ? "_ui_krn_pre_reparent" : "_ui_krn_post_reparent";
    // Both method tables are fetched before either slot runs, so a missing table ends the call
    // with nothing done yet.
    const ui_krn_inst_methods* own = _ui_krn_get_inst_methods(component);
    if (own == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to get instance methods from component: %s", name,
                    _ui_msg_component_path(component));
        return -1;
    }
    const ui_krn_inst_methods* parents = _ui_krn_get_inst_methods(parent);
    if (parents == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to get instance methods from parent: %s", name,
                    _ui_msg_component_path(parent));
        return -1;
    }
    KrnInstFn* own_slot = before ? own->pre_reparent : own->post_reparent;
    KrnChildFn* parent_slot = before ? parents->parent_pre_reparent : parents->parent_post_reparent;
    // Each pass runs one of the two slots. With parent_first false, step 0 gives (true == false),
    // so the component's slot runs, and step 1 gives (false == false), so the parent's slot
    // follows. With parent_first true the order is reversed.
    for (int step = 0; step < 2; ++step) {
        const bool parent_step = (step == 0) == parent_first;
        // An empty slot is skipped and counts as success. The parent's slot gets both handles, the
        // component's slot only its own.
        if (parent_step && parent_slot != nullptr && parent_slot(parent, component) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to perform reparent for parent: %s", name,
                        _ui_msg_component_path(parent));
            return -1;
        }
        if (!parent_step && own_slot != nullptr && own_slot(component) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to perform reparent for component: %s", name,
                        _ui_msg_component_path(component));
            return -1;
        }
    }
    return 0;
}

// Clears the shadow's link back to a component going away. 1, or -1.
int release_shadow(db_handle component)
{
    // A component without a shadow value has nothing to release, which counts as success.
    if (!krn_has_value(component, SHADOW))
        return 1;
    int32_t shadow = 0;
    if (_ui_attr_retrieve(component, SHADOW, &shadow) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire UI_shadow_Attr of component: %s", "ui_krn_destroy",
                    _ui_msg_component_path(component));
        return -1;
    }
    const auto shadow_key = static_cast<db_handle>(shadow);
    // The stored number may no longer name a live key; then there is no link left to clear, and
    // the modify below must not be tried on it.
    if (!db_is_key_handle(shadow_key))
        return 1;
    // DB_HANDLE_ERROR in the associate attribute stands for "no component", so the shadow no
    // longer refers to the key being destroyed.
    if (_ui_attr_modify_int(shadow_key, ASSOCIATE, static_cast<int>(DB_HANDLE_ERROR)) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to modify UI_associate_Attr of shadow: %s, for component: %s",
                    "shadow_modify_component", krn_or_empty(db_key_name(shadow_key)),
                    _ui_msg_component_path(component));
        return -1;
    }
    return 1;
}

// A destroyed sub-component leaves a hole at its index: the indexes of
// the others stay.
void leave_sub_component_hole(db_handle sub)
{
    const db_handle owner = db_parent_key(sub);
    // The list value is needed besides krn_sub_component because the hole is written straight into
    // the owner's array, by index.
    const db_handle list = db_value_by_name(owner, KRN_ATTR_SUB_COMPONENTS);
    const int32_t count = krn_sub_component_count(owner);
    for (int32_t i = 0; i < count; ++i) {
        // With sub-components A, B, C at 0, 1, 2, destroying B writes DB_HANDLE_ERROR at 1, and C
        // is still found at 2. The loop does not stop at the first match, so every index that
        // holds this handle is cleared.
        if (krn_sub_component(owner, i) == sub)
            (void)db_modify_value(list, db_int_data(static_cast<int32_t>(DB_HANDLE_ERROR)), i);
    }
}

} // namespace

// ---- Copies, names and places --------------------------------------------------------------

db_handle _ui_krn_copy_instance(db_handle parent, const char* name, db_handle source)
{
    static const char* const caller = "_ui_krn_copy_instance";
    // The class id decides which values the new key gets and which copy method runs, so without it
    // nothing is created. DB_HANDLE_ERROR is returned only here and when the key can't be made;
    // later failures are reported but still return the new key, so a valid handle alone does not
    // prove that setup finished.
    const int32_t class_id = krn_get_class_id(source);
    if (class_id == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Cannot get type of source component", caller);
        return DB_HANDLE_ERROR;
    }
    const char* class_name = _ui_krn_class_name_of_id(class_id);
    const db_handle copy = _ui_krn_create_instance_key(parent, name, class_id, DB_HANDLE_ERROR);
    if (copy == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create new %s instance under %s for %s", caller, class_name,
                    _ui_msg_component_path(parent), krn_or_empty(name));
        return DB_HANDLE_ERROR;
    }
    const db_handle device = krn_get_device(parent);
    if (device == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to get device handle for %s", caller,
                    _ui_msg_component_path(parent));
        return copy;
    }
    // Walks the values of the copy, not those of the source: a value that only the source has is
    // not carried over.
    const int32_t values = krn_num_attrs(copy);
    for (int32_t i = 0; i < values; ++i) {
        int32_t attribute = -1;
        const db_handle to = krn_comp_attr_by_index(copy, i, &attribute);
        // Keeps ids from 1 to UI_ATTR_LIST_END - 1. The starting value -1 is also skipped here if
        // the lookup leaves it unchanged.
        if (attribute < 1 || attribute >= UI_ATTR_LIST_END)
            continue;
        const char* attribute_name = _ui_krn_registry_attr_name(copy, attribute);
        // Attributes whose registered name starts with an underscore keep what the creation gave
        // them. An attribute with no registered name is not held back by this test.
        if (attribute_name != nullptr && attribute_name[0] == '_')
            continue;
        // Both conditions must hold to skip a value: one for which db_value_on_parent answers 0 is
        // copied whatever krn_appl_attr_is_valid would say.
        if (db_value_on_parent(copy, attribute) != 0 && krn_appl_attr_is_valid(copy, attribute) == 0)
            continue;
        const db_handle from = db_value_by_name(source, attribute);
        // Where the source lacks the attribute, the copy keeps the value it was created with.
        if (from != DB_HANDLE_ERROR)
            (void)db_copy_value_contents(to, from);
    }
    const krn_class_record* record = krn_class_by_id(class_id);
    // The class's own copy method runs after the generic values are in place and before setup, so
    // it can rely on the former and adjust what the latter will see. When it fails, setup is not
    // run.
    if (record->setup_methods.copy_instance != nullptr &&
        record->setup_methods.copy_instance(source, copy, name) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to copy the new %s instance %s", caller, class_name,
                    krn_or_empty(name));
        return copy;
    }
    // The resource comes from the source, but the device is that of the new parent, so a copy can
    // be set up on a different device than its original.
    if (_ui_krn_setup_instance(copy, krn_get_resource(source), device) == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to setup the new %s instance %s", caller, class_name,
                    krn_or_empty(name));
    return copy;
}

db_handle _ui_krn_copy_sub_tree(db_handle parent, char separator, const char* suffix, db_handle source)
{
    return _ui_krn_mgr_copy_sub_tree(parent, separator, suffix, source);
}

// Tries UniqName0, UniqName1 and so on until the device has no component of that name. The name is
// not reserved: a second call before a component takes it gives the same one. Returns nullptr,
// with the buffer untouched, when all numbers are taken.
const char* _ui_krn_unique_name(db_handle device, char* buffer)
{
    // Shared by all calls, so the returned pointer shows the newest name after the next call; pass
    // a buffer to keep one. The longest name, UniqName99999, needs 14 bytes with its terminator,
    // which is also the least size for the caller's buffer.
    static char s_name[16];
    const char* device_name = krn_get_name(device);
    for (int32_t number = 0; number < UNIQUE_NAME_LIMIT; ++number) {
        btk_snprintf(s_name, sizeof s_name, "UniqName%d", number);
        if (_ui_krn_mgr_find_component(device_name, s_name) != DB_HANDLE_ERROR)
            continue;
        if (buffer != nullptr)
            std::strcpy(buffer, s_name);
        return s_name;
    }
    uimsg_debug(UIMSG_COMMAND, "%s - no unique name for device: %s", "_ui_krn_unique_name",
                device_name != nullptr ? device_name : "");
    return nullptr;
}

int _ui_krn_rename_component(db_handle component, const char* name)
{
    static const char* const caller = "_ui_krn_rename_component";
    const char* current = db_key_name(component);
    // Sub-components, a null name and an unchanged name are accepted as nothing to do, with 0 and
    // no report.
    if (krn_is_sub_component(component) != 0 || name == nullptr ||
        (current != nullptr && std::strcmp(current, name) == 0))
        return 0;
    const db_handle device = krn_get_device(component);
    if (device == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to get device handle for %s", caller,
                    _ui_msg_component_path(component));
        return -1;
    }
    // A clash is only reported; the rename still goes ahead.
    if (krn_find_in_device_hash(device, name) != DB_HANDLE_ERROR)
        uimsg_error(UIMSG_USER, "Component named '%s@%s' is not unique", name, krn_or_empty(db_key_name(device)));
    // The entry is taken out while the key still carries the old name it was filed under.
    if (_ui_krn_device_hash_remove(device, component) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to remove %s from device hash", caller,
                    _ui_msg_component_path(component));
        return -1;
    }
    // The global hash points at a device's own name, which the rename frees.
    const bool is_device = device == component && _ui_krn_global_device_hash_find(current) == component;
    if (is_device)
        (void)_remove_dialog_from_global_hash(component);
    const int renamed = db_rename_key_name(component, name);
    // Runs whether or not the rename worked, so a device returns to the global hash under
    // whichever name it now has.
    if (is_device)
        (void)_add_dialog_to_global_hash(component);
    // The database call answers 0 for failure, unlike the kernel calls with their -1. The
    // component is then filed again in the device hash under its old name.
    if (renamed == 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to rename component to %s", caller, name);
        (void)_ui_krn_device_hash_add(device, component);
        return -1;
    }
    if (_ui_krn_device_hash_add(device, component) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to add new name %s into device hash", caller, name);
        return -1;
    }
    return 0;
}

int _ui_krn_move_component(db_handle component, int where, db_handle sibling)
{
    static const char* const caller = "_ui_krn_move_component";
    if (!db_is_key_handle(component) || !db_is_key_handle(sibling)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Invalid component handle", caller);
        return -1;
    }
    const db_handle parent = db_parent_key(component);
    // db_move_key finds both keys by name below one parent, so components with different parents
    // can't be ordered against each other.
    if (parent != db_parent_key(sibling)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - components don't have the same parent", caller);
        return -1;
    }
    const char* name = db_key_name(component);
    const char* sibling_name = db_key_name(sibling);
    if (name == nullptr || sibling_name == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Error getting name of component", caller);
        return -1;
    }
    if (db_move_key(parent, where, sibling_name, name) == 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to move component %s", caller, _ui_msg_component_path(component));
        return -1;
    }
    return 0;
}

int _ui_krn_reparent(db_handle component, db_handle new_parent)
{
    const db_handle device = krn_get_device(component);
    // Hash entries are looked up before the move and refreshed after it. Either may be null when
    // the component is not in that hash.
    ui_name_hash_entry_t* own = krn_device_hash_entry(device, component);
    ui_name_hash_entry_t* real = nullptr;
    if (_ui_krn_is_virtual(device) != 0) {
        const db_handle real_device = _ui_krn_get_real_device(component);
        // On a virtual device the component may also be listed with the real one. The comparison
        // keeps the same entry from being handled twice.
        if (real_device != device && db_is_key_handle(real_device))
            real = krn_device_hash_entry(real_device, component);
    }
    if (db_reparent_key(component, new_parent) == 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to reparent component handle", "_ui_krn_reparent");
        return -1;
    }
    // The move gave the key a new copy of its name.
    const char* name = db_key_name(component);
    if (own != nullptr)
        _ui_name_hash_set_entry(own, static_cast<int32_t>(component), name);
    if (real != nullptr)
        _ui_name_hash_set_entry(real, static_cast<int32_t>(component), name);
    // Without class parts there is no view to move, and the database change completes the work.
    if (!krn_has_value(component, UI_ATTR_CLASS_PARTS) || _ui_attr_retrieve_ptr(component, UI_ATTR_CLASS_PARTS) == nullptr)
        return 0;
    const ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(new_parent);
    void* nursery = nullptr;
    // The view moves only when the new parent has a nursery method and it yields a nursery for
    // this component. Otherwise the component is unrealized, since its view has no place under the
    // new parent.
    if (methods != nullptr && (methods->get_nursery != nullptr || methods->get_child_nursery != nullptr) &&
        _ui_krn_get_nursery(new_parent, component, &nursery) != -1 && nursery != nullptr) {
        const auto* parts = static_cast<const ui_class_parts*>(_ui_attr_retrieve_ptr(component, UI_ATTR_CLASS_PARTS));
        return _ui_view_reparent(parts->main_view, nursery) == -1 ? -1 : 0;
    }
    return _ui_krn_seam_unrealize(component) == -1 ? -1 : 0;
}

// Runs the component's own slot first, then that of the parent it is leaving.
int _ui_krn_pre_reparent(db_handle component, db_handle old_parent)
{
    return reparent_slots(component, old_parent, false, true);
}

// Mirrors the order of the pre step: the new parent's slot comes first, then the component's own.
int _ui_krn_post_reparent(db_handle component, db_handle new_parent)
{
    return reparent_slots(component, new_parent, true, false);
}

// ---- Deleting and destroying ----------------------------------------------------------------

int _ui_krn_delete_component(db_handle parent, const char* name)
{
    // The name is looked up in the hash of the whole device, so the match may lie under another
    // parent; the call by handle rejects that case.
    const db_handle child = krn_find_in_device_hash(krn_get_device(parent), name);
    if (child == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, "%s: Failed to find component named '%s' in component '%s'", "DeleteComponent",
                    krn_or_empty(name), _ui_msg_component_path(parent));
        return -1;
    }
    return _ui_krn_delete_component_by_handle(parent, child);
}

int _ui_krn_delete_component_by_handle(db_handle parent, db_handle child)
{
    static const char* const caller = "_ui_krn_delete_component";
    // The second test catches a key that is its own parent, which would pass the first.
    if (krn_get_db_parent(child) != parent || child == parent) {
        uimsg_error(UIMSG_APPLICATION, "%s: component named '%s' is not a child of component '%s'", "DeleteComponent",
                    krn_or_empty(db_key_name(child)), _ui_msg_component_path(parent));
        return -1;
    }
    // Notification, unmanaging and removal from the grid all come before the destruction, because
    // they still need a live key. A failure in one of them returns before the sub-tree is
    // destroyed.
    if (_ui_krn_mgr_notify_destroy(child) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Destroy notify on component '%s' failed", caller,
                    _ui_msg_component_path(child));
        return -1;
    }
    if (_ui_krn_is_managed(child) != 0 && _ui_krn_seam_unmanage_sub_tree(child) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to unmanage component %s", caller, _ui_msg_component_path(child));
        return -1;
    }
    if (_ui_krn_is_private_class(child) == 0 && _ui_krn_seam_grid_delete_component(child) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to delete component '%s' from grid", caller,
                    _ui_msg_component_path(child));
        return -1;
    }
    const char* name = db_key_name(child);
    // The report after a failed destruction can't rely on the key's own name, which may be gone by
    // then. The copy holds up to 63 characters; a longer name is cut.
    char kept[64];
    btk_snprintf(kept, sizeof kept, "%s", krn_or_empty(name));
    if (_ui_krn_destroy_sub_tree(child) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to destroy component '%s'", caller, kept);
        return -1;
    }
    return 0;
}

// Gives 1 on success, 0 when the action list could not be read, and -1 when a class method or the
// shadow release failed. A failing class method stops at once; the later failures are only
// remembered while the cleanup goes on.
int ui_krn_destroy(db_handle component)
{
    const krn_class_record* record = krn_class_of_key(component);
    if (record == nullptr)
        return 1;
    const ui_krn_inst_methods& methods = record->inst_methods;
    // The class methods run first, while the component still has its actions, hash entry and
    // commands.
    if (methods.destroy != nullptr && methods.destroy(component) == -1)
        return -1;
    if (methods.destroy_second != nullptr && methods.destroy_second(component) == -1)
        return -1;
    int result = 1;
    if (krn_has_value(component, ACTION_LIST)) {
        void** entries = nullptr;
        // The fetched pointer is only a check that the list can be read; _ui_krn_free_actions
        // works from the component handle.
        if (_ui_attr_retrieve(component, ACTION_LIST, &entries) < 0)
            result = 0;
        else
            _ui_krn_free_actions(component);
    }
    // Overrides a 0 from the action list, so the graver result is the one returned.
    if (release_shadow(component) == -1)
        result = -1;
    // Sub-components end here: the component set, device hash and command steps below are for the
    // others only.
    if (krn_is_sub_component(component) != 0) {
        leave_sub_component_hole(component);
        return result;
    }
    (void)_ui_component_set_remove_component(component);
    const db_handle device = krn_get_device(component);
    if (device != DB_HANDLE_ERROR && krn_device_hash_entry(device, component) != nullptr)
        (void)_ui_krn_remove_from_device_hash(component);
    // A component that is its own device also has the hash to free. This must follow the removal
    // above, which still looks into that hash.
    if (device == component)
        (void)_ui_krn_free_device_hash(component);
    (void)_ui_krn_for_each_command(component, unregister_command, nullptr);
    return result;
}

int _ui_krn_destroy_sub_tree(db_handle root)
{
    return _ui_krn_mgr_destroy_sub_tree(root);
}

// ---- Questions ------------------------------------------------------------------------------------

db_handle krn_get_resource(db_handle component)
{
    if (component == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Invalid instance handle argument", "_ui_krn_get_resource");
        return DB_HANDLE_ERROR;
    }
    int32_t resource = 0;
    // A missing value and a failed read are treated alike: a report and DB_HANDLE_ERROR.
    if (!krn_has_value(component, KRN_ATTR_RESOURCE_ID) || _ui_attr_retrieve(component, KRN_ATTR_RESOURCE_ID, &resource) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to inquire resource name from device for component: %s",
                    "_ui_mgr_get_resource", _ui_msg_component_path(component));
        return DB_HANDLE_ERROR;
    }
    return static_cast<db_handle>(resource);
}

int32_t krn_get_res_search_id(db_handle component)
{
    const db_handle device = krn_get_device(component);
    // Read from the component's device, not from the component. A device without the value gives
    // 0, with no report.
    return krn_has_value(device, RES_SEARCH_ID) ? _ui_attr_retrieve_int(device, RES_SEARCH_ID) : 0;
}

// A deleted component is known by its name alone: "_%ok" gives 1, "_ok" gives 0, and so does a key
// without a name. The second character is read only after the first matched, so an empty name is
// not read past its end.
int krn_comp_is_deleted(db_handle component)
{
    const char* name = db_key_name(component);
    return name != nullptr && name[0] == '_' && name[1] == '%' ? 1 : 0;
}

// Despite the handle type this has three answers: DB_HANDLE_ERROR for something that is no key, 1
// for a key at or below the instance root, and 0 for a key elsewhere.
db_handle krn_on_instance_tree(db_handle key)
{
    if (!db_is_key_handle(key))
        return DB_HANDLE_ERROR;
    const db_handle instances = _ui_krn_mgr_instance_db();
    for (db_handle at = key; at != DB_HANDLE_ERROR;) {
        if (at == instances)
            return 1;
        const db_handle parent = db_parent_key(at);
        // A top key may be its own parent; without this test the walk would never end.
        if (parent == at)
            break;
        at = parent;
    }
    return 0;
}

int _ui_krn_fixup_pholders(db_handle device)
{
    return _ui_krn_mgr_fixup_pholders(device);
}

// Accepts null. The block must come from the allocator that freemem belongs to.
void krn_free(void* block)
{
    if (block != nullptr)
        freemem(block);
}

// Frees the block and clears the caller's pointer, so a repeated call finds null and does nothing.
// The result is 0 in every case, also for a null argument.
int _ui_krn_free_ptr(void** block)
{
    if (block != nullptr) {
        krn_free(*block);
        *block = nullptr;
    }
    return 0;
}
