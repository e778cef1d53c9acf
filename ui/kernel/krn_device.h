// How components relate to their devices and parents: the device a
// component records, its owner (the first ancestor-or-self that is not a
// private sub-component), its database parent and its name. The kernel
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
