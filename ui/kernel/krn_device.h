// Devices and how components relate to them: the device a component
// records, its owner (the first ancestor-or-self that is not a private
// sub-component), its database parent and its name; the name hash of each
// device, which a virtual device shares with the real device it sits in,
// and the global hash of device names on the instance root. The kernel
// answers the layers below through these (the message reporter's component
// paths among them). Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

struct ui_name_hash_entry_t;

// The component's _DeviceValue, DB_HANDLE_ERROR without one.
[[nodiscard]] db_handle krn_get_device(db_handle component);
[[nodiscard]] db_handle krn_get_owner(db_handle component);
// The database parent; the component itself when its parent is no
// component (a device under the instance root, a key under a database root).
[[nodiscard]] db_handle krn_get_db_parent(db_handle component);
// The key name, null for a handle that names no key.
[[nodiscard]] const char* krn_get_name(db_handle component);
// 1 for a private sub-component (bit 7 of _ClassId), else 0.
[[nodiscard]] int krn_is_sub_component(db_handle component);

// ---- Device hashes ------------------------------------------------------------------
// The global hash of device names on the instance root. 0, or -1.
int _ui_krn_global_device_hash_init();
[[nodiscard]] db_handle _ui_krn_global_device_hash_find(const char* name);
int _add_dialog_to_global_hash(db_handle device);
int _remove_dialog_from_global_hash(db_handle device);
// A new hash of the device's component names, then the device's entry in
// the global hash. 0, or -1.
int _ui_krn_init_device_hash(db_handle device);
// Deletes the device's hash, reporting the names still in it, and takes the
// device out of the global hash. 0.
int _ui_krn_free_device_hash(db_handle device);
// Enters (takes out) the component's name in the device's hash and, for a
// virtual device, in the hash of its real device. 0, or -1.
int _ui_krn_device_hash_add(db_handle device, db_handle component);
int _ui_krn_device_hash_remove(db_handle device, db_handle component);
// The same for the component's own device.
int _ui_krn_add_to_device_hash(db_handle component);
int _ui_krn_remove_from_device_hash(db_handle component);
// The component of that name in the device's hash; DB_HANDLE_ERROR without
// one or without a hash.
[[nodiscard]] db_handle krn_find_in_device_hash(db_handle device, const char* name);
// The entry of the device's hash that maps the component's name to it, or
// null (for the refresh after its key moved).
[[nodiscard]] ui_name_hash_entry_t* krn_device_hash_entry(db_handle device, db_handle component);
// 1 when the device's _Virtual is set.
[[nodiscard]] int _ui_krn_is_virtual(db_handle device);
// The component's device, or for a virtual device its _Parent.
[[nodiscard]] db_handle _ui_krn_get_real_device(db_handle component);

// ---- Parents, the device list and child lists -------------------------------------------
// _Parent when it names a component, else the database parent.
[[nodiscard]] db_handle _ui_krn_get_parent(db_handle component);
// The device's name (copied into buffer when given), or null.
const char* _ui_krn_get_device_name(db_handle component, char* buffer);
// The number of devices with a new array of them (freemem), -1.
[[nodiscard]] int32_t _ui_krn_get_device_list(db_handle** devices);
// The children of the instance root in order; DB_HANDLE_ERROR at the end.
[[nodiscard]] db_handle _ui_krn_first_device();
[[nodiscard]] db_handle _ui_krn_next_device(db_handle device);
[[nodiscard]] db_handle _ui_krn_device_by_name(const char* name);
[[nodiscard]] db_handle _ui_krn_get_resource_device(db_handle resource);
// The children of a component: its database children (private ones only
// with with_private; a Dialog's menu panes left out), then the menus it
// names, then a cascade button's menu; every device for the desktop. The
// count with a growable array (xar_free), null below 1.
[[nodiscard]] int32_t _ui_krn_build_complete_child_list(db_handle component, int with_private, db_handle** children);
[[nodiscard]] int32_t krn_build_child_list(db_handle component, db_handle** children);
// The same list in a plain block (freemem), for the layers below.
[[nodiscard]] int32_t krn_child_list_block(db_handle component, db_handle** children);
// The nearest common logical ancestor, DB_HANDLE_ERROR when a chain breaks.
[[nodiscard]] db_handle _ui_krn_common_ancestor(db_handle first, db_handle second);

// ---- Parent devices ------------------------------------------------------------------------
// A dialog being managed becomes a child of the default parent device; a
// parent-modal one blocks its parent's input, and a modal one becomes the
// default parent. 0, or -1 after the reports.
int _ui_krn_parent_device(db_handle device);
// Undoes it for a dialog going away. 0, or -1 after the reports.
int _ui_krn_reset_device_parent(db_handle device);
// DB_HANDLE_ERROR or a component of a container class; anything else is
// ignored. 0.
int _ui_krn_set_default_parent_device(db_handle device);
[[nodiscard]] db_handle _ui_krn_get_default_parent_device();
// The dialog idle processing raises next; the one stored before.
db_handle _ui_krn_set_pending_dialog(db_handle dialog);

// ---- Focus across devices --------------------------------------------------------------------
// 1 when the component is not eligible for the walks: invalid, private
// without an owner holding _ComponentFlags, hidden, or an unplaced
// non-device.
[[nodiscard]] int _ui_krn_skip_in_device_walk(db_handle component);
// The pre-order walk of root that skips the sub-trees not eligible for
// the walks; the candidates are the keys for which candidate answers true
// (given the origin's device). First: the first candidate; Next: the first
// after origin (from the start when origin is its own device); Last: the
// last of the walk; Previous: the last before origin. DB_HANDLE_ERROR for
// none.
enum class KrnWalkOrder { First, Next, Last, Previous };
using KrnWalkCandidateFn = bool(db_handle key, db_handle origin_device);
[[nodiscard]] db_handle krn_ordered_walk(db_handle root, db_handle origin, KrnWalkOrder order,
                                         KrnWalkCandidateFn* candidate);
// Eligible components of another device inside the component's real
// device, in pre-order: the first, the next after it, the last, the last
// before it; DB_HANDLE_ERROR without one.
[[nodiscard]] db_handle _ui_krn_get_first_other_device_comp(db_handle component);
[[nodiscard]] db_handle _ui_krn_get_next_other_device_comp(db_handle component);
[[nodiscard]] db_handle _ui_krn_get_last_other_device_comp(db_handle component);
[[nodiscard]] db_handle _ui_krn_get_prev_other_device_comp(db_handle component);
// What the device's RevertFocus (RevertDialogFocus) names, or DB_HANDLE_ERROR.
[[nodiscard]] db_handle _ui_krn_get_revert_focus_comp(db_handle component);
[[nodiscard]] db_handle _ui_krn_get_revert_focus_dialog(db_handle component);
// 1 unless the revert-focus switch (UI_REVERT_FOCUS) is set; read once.
[[nodiscard]] int _ui_krn_revert_focus_off();
// Moves the focus out of a sub-tree being unmanaged: to the nearest
// focusable ancestor inside the real device, else backwards from the old
// focus. 0.
int _ui_krn_focus_leave_sub_tree(db_handle root);
void _ui_krn_set_keyboard_navigation(int on);
[[nodiscard]] int _ui_krn_get_keyboard_navigation();
