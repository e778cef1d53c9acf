// The value type table: for each type id its name, storage kind, element
// size, array growth step, layout rank and the four methods through which
// every value is created, extended, read and written. A method returns 1,
// or reports "DB: <method> - <condition>" and returns 0. Storage is the
// value's 8 bytes (an entry's data field or a member's place in a block;
// for an Int1 member the byte that holds its bit, read and written under
// mask). Also the database's scratch buffers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/database/db_value.h"
#include "ui/database/ui_msg.h"

// Sets a new value from its initial data; an array has already been made
// with count zeroed elements.
// The mask of a value that fills its whole storage (every Int1 bit).
inline constexpr uint8_t DB_WHOLE_BYTE = 0xFF;
// Who hears that a type's create method failed.
inline constexpr int32_t DB_CREATE_FAILED_AUDIENCE = UIMSG_APPLICATION | UIMSG_UI_INTERNAL | UIMSG_FATAL;

using DbCreateFn = int(void* storage, const void* data, int32_t count, uint8_t mask);
// Copies count elements of source into positions first on (null source:
// nothing); the array has room for them.
using DbAddFn = int(void* storage, const void* source, int32_t first, int32_t count);
// Writes the value, or element index of an array, to destination.
using DbGetFn = int(const void* storage, void* destination, int32_t index, int32_t reserved, uint8_t mask);
// Replaces the value, or element index of an array, by data.
using DbPutFn = int(void* storage, const void* data, int32_t index, int32_t reserved, uint8_t mask);

struct db_value_type {
    const char* name;   // "Int32", "AsciiArray" ...
    int16_t id;
    int32_t kind;       // storage kind, DB_KIND_ARRAY set for arrays
    int32_t elem_size;  // bytes of one element (of the scalar itself)
    int32_t growth;     // growth step of a new array
    int32_t rank;       // keyclass layout: higher ranks first
    DbCreateFn* create;
    DbAddFn* add;       // scalars: a slot that refuses
    DbGetFn* get;
    DbPutFn* put;
};

extern const db_value_type g_db_value_types[DB_TYPE_COUNT]; // by type id

// The row of type id, null for an id outside 0 to 13.
[[nodiscard]] inline const db_value_type* db_value_type_row(uint32_t type)
{
    return type < static_cast<uint32_t>(DB_TYPE_COUNT) ? &g_db_value_types[type] : nullptr;
}

[[nodiscard]] inline bool db_kind_is_array(int32_t kind)
{
    return (kind & DB_KIND_ARRAY) != 0;
}
[[nodiscard]] inline int32_t db_element_kind(int32_t kind)
{
    return kind & ~DB_KIND_ARRAY;
}
[[nodiscard]] inline bool db_kind_is_integer(int32_t kind)
{
    const int32_t element = db_element_kind(kind);
    return element == DB_KIND_INT32 || element == DB_KIND_INT1 || element == DB_KIND_INT8 ||
           element == DB_KIND_INT16;
}

// The growable array an array value's storage holds (null: no elements).
[[nodiscard]] inline void* const* db_array_handle(const void* storage)
{
    return static_cast<void* const*>(storage);
}
// Element count of an array value (0 for a null array), 1 for a scalar.
[[nodiscard]] int32_t db_value_element_count(const db_value_type* type, const void* storage);

// Clears a new value's storage by its type: integers 0, an Int1 the mask's
// bits, anything else 8 zero bytes; for an array type with count above 0
// an array of count zero elements is made.
void db_value_clear_storage(const db_value_type* type, void* storage, uint8_t mask, int32_t count);

// Bytes a read of element index (the scalar itself for a scalar) needs in
// a buffer: texts with their terminator, 8 for float and void, else 4.
[[nodiscard]] size_t db_value_read_size(const db_value_type* type, const void* storage, int32_t index);

// A buffer of the database that grows to the largest size asked of it and
// is never shrunk; what a call leaves there stays until its next use.
struct db_scratch {
    void* data;
    size_t size;
};
// The buffer with room for size bytes, null when it cannot grow.
[[nodiscard]] void* db_scratch_reserve(db_scratch* scratch, size_t size);
