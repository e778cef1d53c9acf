// Reading, writing and querying existing values, alike on plain,
// direct-keyclass and classed keys (names a keyclass leaves to the parent
// are read and written on the nearest classed ancestor that holds them).
// Data arguments as db_value.h describes; reads without a destination
// return a scratch buffer of the database, valid until the next such read.
// Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

// ---- Finding (an absent value gives DB_HANDLE_ERROR) -----------------------
[[nodiscard]] db_handle db_value_by_name(db_handle key, int32_t name);
// A negative position counts as 0; classed keys follow their member list.
[[nodiscard]] db_handle db_value_by_index(db_handle key, int32_t position);
// Also the storage kind, element size and count (1 for a scalar).
[[nodiscard]] db_handle db_value_by_name_and_get_tsc(db_handle key, int32_t name, int32_t* kind, int32_t* size,
                                                     int32_t* count);
// Also the storage kind; for an array its element size and count, for a
// scalar its value (a fresh copy for texts, the caller frees it).
[[nodiscard]] db_handle db_value_by_name_get_tscv(db_handle key, int32_t name, void* value, int32_t* kind,
                                                  int32_t* size, int32_t* count);
// Value name of key into *value (8 bytes of room) as db_retrieve_value
// gives it (an empty array null): 1, or 0 without a word when key names no
// live key (db_is_key_handle's test: a handle of a deleted key reads
// nothing, whatever took its slot) or holds no such value. One look-up for
// "the value if held".
[[nodiscard]] int db_read_value(db_handle key, int32_t name, void* value);
// An array value of key in one look-up, without a word when key names no
// live key or holds no such value (0): its storage kind, element count and the
// address of its elements (null when empty), which stays valid until the
// array changes. 0 as well for a value that is no array.
[[nodiscard]] int db_read_array(db_handle key, int32_t name, const void** elements, int32_t* kind, int32_t* count);
// Values a classed key holds itself (not through an ancestor), read in one
// look-up of the key: names[i] into values[i] as db_read_value reads it,
// for up to 32 names; bit i of the result is set for each value read. 0,
// without a word, for a handle that names no live classed key.
union db_scalar {
    int32_t integer;
    double real;
    void* address;
};
[[nodiscard]] uint32_t db_read_own_values(db_handle key, const int32_t* names, int32_t count, db_scalar* values);
// 0 found, DB_HANDLE_ERROR otherwise; the value as db_retrieve_value gives
// it (an empty array null), the count 0 for a scalar.
[[nodiscard]] db_handle db_retrieve_value_and_info(db_handle key, int32_t name, void* value, int32_t* kind,
                                                   int32_t* size, int32_t* count);

// ---- Reading ---------------------------------------------------------------
// The value (element index of an array) in destination, or in the scratch
// buffer when destination is null; null on failure.
void* db_inquire_value(db_handle value, void* destination, int32_t index);
// As db_inquire_value, but texts come as a fresh copy (stored in *result
// when given; the caller frees it with db_free_value_copy).
void* db_inquire_value_copy(db_handle value, void* result, int32_t index);
// Elements 0 to count - 1 into destination + i * stride, texts as fresh
// copies. 0, or -1 on failure.
int db_inquire_value_array(db_handle value, void* destination, int32_t kind, int32_t stride, int32_t count);
void* db_inquire_value_by_name(db_handle key, int32_t name, void* destination, int32_t index);
// The address of the value's storage in the database (no copy); *value,
// when given, receives the value itself (texts: their address, "" for null).
void* db_retrieve_value(db_handle value, void* out);
// Clears a copy made by the reads above (frees a text). Returns 1.
int db_free_value_copy(int32_t kind, void* copy);

// ---- Writing (1 written, 0 refused) ------------------------------------------
int db_modify_value(db_handle value, const void* data, int32_t index);
int db_modify_value_by_name(db_handle key, int32_t name, const void* data, int32_t index);
// The common write in one resolution: a number or address that a classed
// key (or the ancestor holding the name for it) holds, written as
// db_modify_value_by_name writes it. 1 written; 0 when the value is none
// of those (nothing written, nothing reported: the general write applies).
int db_write_member_number(db_handle key, int32_t name, const void* data);
// Integers of a classed key that the key holds itself, written in order in
// one look-up of the key, each as db_write_member_number writes it, but
// stamped together: when any of them changes, the key takes one tick after
// the last. The number written before the first that cannot be written so
// (count when all were).
[[nodiscard]] int32_t db_write_own_integers(db_handle key, const int32_t* names, const int32_t* values, int32_t count);
// Replaces the whole content of an array by count elements.
int db_modify_value_array(db_handle value, const void* elements, int32_t count);
int db_modify_value_array_by_name(db_handle key, int32_t name, const void* elements, int32_t count);
// Appends count elements (null: zeroes and empty texts).
int db_append_to_value_array(db_handle value, const void* elements, int32_t count);
// Inserts count elements at index, 0 to the element count (null: zeroes and
// null texts).
int db_insert_into_value_array(db_handle value, const void* elements, int32_t count, int32_t index);
int db_remove_from_value_array(db_handle value, int32_t index, int32_t count);

// ---- Queries (1 / 0; every output may be null) ---------------------------------
// The type name is copied into type_name (room for "AsciiArray"); reserved
// receives DB_HANDLE_ERROR.
int db_value_info(db_handle value, int32_t* reserved, int32_t* name, char* type_name, int32_t* kind, int32_t* size,
                  int32_t* count);
int db_value_info_count(db_handle value, int32_t* count);
// Always 1; *name is -1 after a (reported) failure.
int db_value_info_name(db_handle value, int32_t* name);
int db_value_info_tsc(db_handle value, int32_t* kind, int32_t* size, int32_t* count);
int db_value_info_type(db_handle value, int32_t* kind);
