// Validation of attribute values before they are written: by the
// attribute's data type, with ranges and symbolic values for many integer
// attributes, null rules for some texts, ranges for some doubles and count
// rules for arrays. Each failing rule reports its message (audience
// APPLICATION, with the attribute's registry name) and answers -1; the
// value is never written here. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

// A scalar value travels as the request's slot does: an integer carried in
// the pointer itself, a double as the address of the double, a text or an
// array as its address.

// Validates by the attribute's data type. 0, or -1 after reporting.
int _ui_krn_attr_validate(int32_t attribute, const void* value, int32_t count);
// The component class's own check (validate slot); 0 without a slot.
int _ui_krn_validate(db_handle component, int32_t attribute, const void* value, int32_t count);
int _ui_krn_validate_int(int32_t attribute, int32_t value);
// The boolean and tri-state rules without a message: -1 for a value outside
// 0 to 1 (0 to 2 for Set, AcceptFirstMouse and CascadeSensitive) of an
// attribute that has one of those rules, else 0.
[[nodiscard]] int _ui_krn_validate_bool(int32_t attribute, int32_t value);
int _ui_krn_validate_double(int32_t attribute, double value);
int _ui_krn_validate_data(int32_t attribute, const void* value);
int _ui_krn_validate_array(int32_t attribute, int32_t data_type, const void* values, int32_t count);
// Reports every bad item, then -1.
int _ui_krn_validate_items(int32_t attribute, const int32_t* items, int32_t count);
