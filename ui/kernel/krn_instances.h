// Component instances: the kernel's life cycle of the instance keys that
// hold a component's state. Creating a named child of a class from an
// attribute list, top-level dialogs, the desktop and virtual dialogs,
// private sub-components and their copies, copies of instances, setting a
// new instance up (device, resource, name hash, the class's setup method,
// commands), making its platform object, renaming, moving, reparenting,
// deleting and destroying. Handles are the keys' int32 handles; a failing
// handle result is DB_HANDLE_ERROR, a failing int result -1, each after
// its report. Main thread only; the desktop handle and the unique-name
// text are the only state kept here.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_modify.h"

// ---- Creating ----------------------------------------------------------------------
// A child of parent named name of class (an id below the class count, else
// a class name) from the creation list (8-byte slots, ids 1 to 775, ended
// by 0); with check_child set the class must be an allowed child of the
// parent's. A Dialog under the desktop becomes a device.
[[nodiscard]] db_handle _ui_krn_vcreate_component(db_handle parent, const char* name, intptr_t klass,
                                                  int check_child, db_handle resource, const ui_attr_slot* list);
[[nodiscard]] db_handle _ui_krn_vcreate_child_component(db_handle parent, const char* name, intptr_t klass,
                                                        const ui_attr_slot* list);
[[nodiscard]] db_handle _ui_krn_class_vcreate_component(db_handle parent, const char* name, intptr_t klass,
                                                        const ui_attr_slot* list);
template <typename... Args>
[[nodiscard]] db_handle _ui_krn_create_component(db_handle parent, const char* name, intptr_t klass, Args... args)
{
    const ui_attr_slot list[] = {krn_slot(args)..., 0};
    return _ui_krn_vcreate_child_component(parent, name, klass, list);
}
// A top-level Dialog under the instance root, its own device.
[[nodiscard]] db_handle _ui_krn_create_dialog_component(const char* name, const ui_attr_slot* list);
// A Dialog that adopts the sub-tree of host (a component of a real dialog):
// its components move into the new device's hash until it or the host goes.
[[nodiscard]] db_handle _ui_krn_create_virtual_dialog_component(const char* name, db_handle host,
                                                                const ui_attr_slot* list);
// "UI Desktop", its own device, made at kernel start. 0, or -1.
int _ui_krn_create_desktop();
[[nodiscard]] db_handle _ui_krn_get_desktop();

// ---- The steps of a creation -----------------------------------------------------------
// The temporary key "__dummy" under "/" holding the list's values (public
// ones the class has, with public_only), from source's values when given.
[[nodiscard]] db_handle _ui_krn_create_attr_node(db_handle source, int32_t class_id, int public_only,
                                                 const ui_attr_slot* list);
// The instance key under parent from the class key and node's values, its
// accelerator texts made key codes and its command names resolved.
[[nodiscard]] db_handle _ui_krn_create_instance_key(db_handle parent, const char* name, int32_t class_id,
                                                    db_handle node);
// Generic instance attributes, device, resource, the class's instance
// keyclass (fixed by its first instance), name hash, setup method and
// commands. 0, or -1.
int _ui_krn_setup_instance(db_handle component, db_handle resource, db_handle device);
// The name hash entry (public components) and the class's setup method.
int _ui_krn_init_instance(db_handle component);
// Accelerator texts into key codes, then the class's init_resource with
// (instance, node): its result, 0 without one. The kernel query table's
// resource preparation.
int krn_init_resource(db_handle component, db_handle node);
// The platform object, the first time the component's dialog is managed: 1
// done (also for a class without create_instance), -1.
int _ui_krn_create_instance(db_handle component);

// ---- Private sub-components ----------------------------------------------------------
// The class's instance keyclass, made on demand from a throw-away instance
// "." of the class set up under owner and deleted again; 0xFFFF after a
// report.
[[nodiscard]] uint16_t _ui_krn_make_inst_keyclass(db_handle owner, int32_t class_id);
// A new keyclass copied from the class's instance keyclass whose count
// attributes are held by the parent key (the sub-components that use it
// share their owner's values); 0xFFFF after a report.
[[nodiscard]] uint16_t _ui_krn_make_shared_attr_keyclass(db_handle owner, int32_t class_id, int32_t count,
                                                         const int32_t* attributes);
// A sub-component of class_id named name at index of owner's _SubComponents
// (keyclass 0xFFFF: the class's instance keyclass, made when the class has
// none yet), its attributes from a
// resource list ({id, value} or {id, count, items}, ended by 0; may be null).
[[nodiscard]] db_handle _ui_krn_create_sub_component(db_handle owner, const char* name, int32_t class_id,
                                                     uint16_t keyclass, int32_t index, const ui_attr_slot* list);
[[nodiscard]] db_handle _ui_krn_create_sub_component_copy(db_handle source, db_handle owner, int32_t index);
[[nodiscard]] db_handle _ui_krn_get_sub_component(db_handle owner, int32_t index);
// The count, with *subs a new array (_ui_krn_free) of the elements, holes
// included; 0 and null without any.
[[nodiscard]] int32_t _ui_krn_get_sub_components(db_handle owner, db_handle** subs);
[[nodiscard]] db_handle _ui_krn_get_sub_comp_copy(db_handle sub);

// ---- Copies, names and places ------------------------------------------------------------
[[nodiscard]] db_handle _ui_krn_copy_instance(db_handle parent, const char* name, db_handle source);
[[nodiscard]] db_handle _ui_krn_copy_sub_tree(db_handle parent, char separator, const char* suffix,
                                              db_handle source);
// "UniqName" with the first decimal number from 0 up that names no
// component of the device, copied into buffer when one is given (room for
// 16 bytes); the static text is overwritten by the next call. Null, after
// a debug line, once the number would reach six digits.
[[nodiscard]] const char* _ui_krn_unique_name(db_handle device, char* buffer);
// A taken name is reported to the user and the rename still happens.
int _ui_krn_rename_component(db_handle component, const char* name);
// Before (DB_BEFORE) or after (DB_AFTER) a sibling. 0, or -1.
int _ui_krn_move_component(db_handle component, int where, db_handle sibling);
// Moves the key under new_parent, refreshing its name hash entries. 0, -1.
int _ui_krn_reparent(db_handle component, db_handle new_parent);
int _ui_krn_pre_reparent(db_handle component, db_handle old_parent);
int _ui_krn_post_reparent(db_handle component, db_handle new_parent);

// ---- Deleting and destroying --------------------------------------------------------------
int _ui_krn_delete_component(db_handle parent, const char* name);
int _ui_krn_delete_component_by_handle(db_handle parent, db_handle child);
// One component of a sub-tree being destroyed (children first): 1 go on,
// -1 when the class's destroy slots failed, 0 when its action list could
// not be read.
int ui_krn_destroy(db_handle component);
int _ui_krn_destroy_sub_tree(db_handle root);

// ---- Questions -------------------------------------------------------------------------------
// _ResourceId, DB_HANDLE_ERROR after a report.
[[nodiscard]] db_handle krn_get_resource(db_handle component);
// The _ResSearchId of the component's device, 0 without one.
[[nodiscard]] int32_t krn_get_res_search_id(db_handle component);
// 1 when the name begins with "_%" (the name of a deleted component).
[[nodiscard]] int krn_comp_is_deleted(db_handle component);
// 1 under the instance root, 0 under another root, DB_HANDLE_ERROR for no key.
[[nodiscard]] db_handle krn_on_instance_tree(db_handle key);
// 0 when the device's placeholders were replaced.
[[nodiscard]] int _ui_krn_fixup_pholders(db_handle device);
// Frees a block the kernel handed out (null is fine).
void krn_free(void* block);
// Frees *block and clears it. 0.
int _ui_krn_free_ptr(void** block);
