// Values of the UI database: typed data items of a key, named by small
// integers (0 to 808). Fourteen value types over eight storage kinds; a
// plain key keeps its values in an entry array sorted by name, each with a
// slot handle, a direct-keyclass key names them by position, a classed key
// keeps them in its keyclass's block. The database owns the texts and arrays
// it stores; void addresses are the caller's. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

// Value type ids.
enum : int16_t {
    DB_TYPE_INT32 = 0,
    DB_TYPE_FLOAT = 1,
    DB_TYPE_ASCII = 2,
    DB_TYPE_WCHAR = 3,
    DB_TYPE_VOID = 4,
    DB_TYPE_INT_ARRAY = 5,
    DB_TYPE_FLOAT_ARRAY = 6,
    DB_TYPE_ASCII_ARRAY = 7,
    DB_TYPE_WCHAR_ARRAY = 8,
    DB_TYPE_VOID_ARRAY = 9,
    DB_TYPE_INT1 = 10,
    DB_TYPE_INT8 = 11,
    DB_TYPE_INT16 = 12,
    DB_TYPE_INT1_ARRAY = 13,
};
inline constexpr int DB_TYPE_COUNT = 14;

// Storage kinds; an array's kind is its element's plus DB_KIND_ARRAY.
enum : int32_t {
    DB_KIND_INT32 = 1,
    DB_KIND_FLOAT = 2, // a double
    DB_KIND_ASCII = 3,
    DB_KIND_WCHAR = 4, // 16-bit units
    DB_KIND_VOID = 5,  // an address the database never follows
    DB_KIND_INT1 = 6,
    DB_KIND_INT8 = 7,
    DB_KIND_INT16 = 8,
    DB_KIND_ARRAY = 256,
};

// The data argument of the integer kinds is the integer itself, carried in
// the pointer-sized argument; floats pass the address of a double, texts
// their address, void values the address of the address.
inline const void* db_int_data(intptr_t value)
{
    return reinterpret_cast<const void*>(value);
}

// Adds value name of type to key with its initial data (for an array type,
// initial_count elements, or zeroes for null data). The handle of the new
// value, or DB_HANDLE_ERROR (reported).
[[nodiscard]] db_handle db_add_value(db_handle key, uint32_t name, uint32_t type, const void* data,
                                     int32_t initial_count);
// Deletes value name of a plain key. 1 deleted, 0 otherwise (an absent
// name silently; classed and direct-keyclass keys refused).
int db_del_value(db_handle key, int32_t name);
// The storage kind of the type; -1 for an id above 13.
[[nodiscard]] int32_t db_value_type_kind(uint32_t type);
// The key's value count (its keyclass's member count when classed); -1 for
// a handle that names no key.
[[nodiscard]] int32_t db_value_count(db_handle key);
