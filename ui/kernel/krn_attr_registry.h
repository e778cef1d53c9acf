// The kernel's attribute registry: for every attribute id 0 to 808 its UI
// database value type, its data type code and its name. The registry lives
// in one block addressed from value 0 of the key "UI_KRN_ATTR_DB" under the
// UI root, so it goes when the database closes; every lookup fetches it
// from there and fails once it is gone. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

// One 8-byte slot of an attribute/value list: an attribute id, its value
// slots, the next id, ..., ended by the id 0.
using ui_attr_slot = int64_t;

// Adds "UI_KRN_ATTR_DB" under the UI root and fills the registry. 0, or -1
// when the key or its value cannot be added.
[[nodiscard]] int _ui_krn_init_attr_db(db_handle root);
// The database value type of an id 1 to 808 (-1 for another id or without
// the registry).
[[nodiscard]] int krn_attr_value_class(int32_t attribute, int32_t* value_type);
// The data type code of an id 0 to 808 (id 0 and the unused ids give 0);
// -1 above 808, below 0 or without the registry.
[[nodiscard]] int krn_attr_type(int32_t attribute, int32_t* data_type);
// Whether the id is one a class gives its own meaning (600 to 775 and 801
// to 808): the same id may name another attribute in another class.
[[nodiscard]] bool krn_attr_is_class_own(int32_t attribute);
// The name of an attribute as the component's class knows it: a private id
// of a class that named its private ids gives the class's name or null;
// every other id 1 to 808 its registry name (empty for a private id of a
// class without names); null outside 1 to 808. Reached by the layers below
// through _ui_krn_attr_name once the kernel runs.
[[nodiscard]] const char* _ui_krn_registry_attr_name(db_handle key, int32_t attribute);
// 1 for an id 1 to 775; otherwise reports the unknown attribute (audience
// APPLICATION, then the serious-error report) under the caller's name and
// gives 0.
[[nodiscard]] int _ui_krn_check_attr_id(const char* caller, db_handle key, int32_t attribute);
// The id at *cursor, the cursor moved past it; 0 at the end of the list;
// 0 with *error -1 for an id _ui_krn_check_attr_id refuses.
[[nodiscard]] int32_t _ui_krn_next_attr(const char* caller, db_handle key, const ui_attr_slot** cursor,
                                        int* error);
