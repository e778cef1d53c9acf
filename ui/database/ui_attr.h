// Component attributes by id: the thin layer through which all UI code
// reads and writes the attributes (values named 0 to 808) of a component's
// key. Each call checks the id, finds the value, runs the database
// operation and reports a failure once, naming the function, the attribute
// and the component. Also the default lists that give class and instance
// keys their attributes. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

inline constexpr int32_t UI_ATTR_MAX = 808;    // the highest attribute id
inline constexpr int32_t UI_ATTR_END = 599;    // ends a default list; "no attribute"

// One entry of a default list: the data db_add_value takes for the id's
// database value type (the number itself for integers, a text's address,
// a double's address; 0 for an empty array or a null void value).
struct ui_attr_default {
    int32_t attribute;
    int64_t value;
};

// ---- Reading (no copies: the results point into the database and stay
// valid until the attribute next changes) --------------------------------------
// The value into *out (integers as int, int8 and int16 sign-extended, Int1
// 0 or 1, a float's 8 bytes, a text's address, "" for a null text, a void
// value, an array's element block or null when empty). The element count
// of an array, 0 for a scalar and for UI_ATTR_END (out untouched), -1 on
// failure.
int _ui_attr_retrieve(db_handle component, int32_t attribute, void* out);
// The value as an int, a double or an address; 0, 0.0 or null after a
// reported failure. The kind is not checked: the caller picks the form.
[[nodiscard]] int _ui_attr_retrieve_int(db_handle component, int32_t attribute);
[[nodiscard]] double _ui_attr_retrieve_double(db_handle component, int32_t attribute);
[[nodiscard]] void* _ui_attr_retrieve_ptr(db_handle component, int32_t attribute);

// ---- Copies (freed with _ui_attr_free) ------------------------------------------------
// A scalar into *out (texts as new copies): 1. An array as a new block of
// copies (getmem) whose address goes to *out: its element count, 0 and
// null when empty. 0 for UI_ATTR_END, -1 on failure (*out null after a
// failed array copy).
int _ui_attr_inquire(db_handle component, int32_t attribute, void* out);
// The element count (1 for a scalar), -1 on failure.
[[nodiscard]] int _ui_attr_count(db_handle component, int32_t attribute);
// Frees what _ui_attr_inquire gave (count elements of a text array) by the
// id's kind and clears *variable. 0, or -1 when nothing was freed.
int _ui_attr_free(int32_t attribute, void* variable, int32_t count);

// ---- Writing (0 or -1) ------------------------------------------------------------------
// A scalar from data (as db_modify_value takes it; count ignored), or a
// whole array replaced by count elements of data.
int _ui_attr_modify(db_handle component, int32_t attribute, const void* data, int32_t count);
int _ui_attr_modify_int(db_handle component, int32_t attribute, int value);
// count integers written in order, each as _ui_attr_modify_int writes it
// (those a classed component holds itself in one look-up of its key): 0, or
// -1 when any write failed.
int _ui_attr_modify_ints(db_handle component, const int32_t* attributes, const int32_t* values, int32_t count);
int _ui_attr_modify_double(db_handle component, int32_t attribute, double value);
int _ui_attr_modify_ptr(db_handle component, int32_t attribute, void* value);
int _ui_attr_modify_str(db_handle component, int32_t attribute, const void* text);
// Inserts count elements at index; an index below 0 or at or past the
// element count appends.
int _ui_attr_insert_array(db_handle component, int32_t attribute, const void* data, int32_t count, int32_t index);
int _ui_attr_remove_array(db_handle component, int32_t attribute, int32_t count, int32_t index);

// ---- Default lists ------------------------------------------------------------------------
// Adds one value per entry up to UI_ATTR_END, each of the id's database
// value type. 0, or -1 when an id has none or a value cannot be added.
int _ui_attr_add_defaults(db_handle key, const ui_attr_default* list);
// The same for at most count entries, each existing value deleted first.
int _ui_attr_replace_defaults(db_handle key, int32_t count, const ui_attr_default* list);
