// Keyclasses: one layout shared by the values of a class of keys. A classed
// key keeps all its values in one block laid out by its keyclass (doubles,
// then addresses, then 4-, 2- and 1-byte integers, then Int1 flags eight
// to a byte); its value handles are computed from its own handle and the
// value name. A keyclass may mark names as held by the parent key. Ids are
// never re-used. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

// Turns a plain key into the first member of a new keyclass laid out from
// its current values; the key keeps its handle and values. 1 made (the id
// in *id), 0 refused.
int db_add_keyclass(db_handle key, uint16_t* id);
// A new keyclass copied from id; -1 for an id past the table.
[[nodiscard]] int32_t db_keyclass_duplicate(uint32_t id);
// Marks count names of keyclass id as held by the parent key (names above
// 808 and an id past the table are skipped). Returns 1.
int db_keyclass_inherit_values(uint32_t id, int32_t count, const int32_t* names);
// 1 when the key is classed and its keyclass leaves name to the parent.
[[nodiscard]] int db_value_on_parent(db_handle key, int32_t name);
// 1 when the key is classed and its keyclass leaves any of the count names
// to the parent (a write through the holder then stamps only the holder,
// so whoever keeps what it read of the key by the key's stamp must not
// keep these); 0 otherwise, silently for a handle that names no key.
[[nodiscard]] int db_any_value_on_parent(db_handle key, const int32_t* names, int32_t count);
