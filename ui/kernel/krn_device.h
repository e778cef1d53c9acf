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
// 1 when the device's _Virtual is set.
[[nodiscard]] int _ui_krn_is_virtual(db_handle device);
// The component's device, or for a virtual device its _Parent.
[[nodiscard]] db_handle _ui_krn_get_real_device(db_handle component);
