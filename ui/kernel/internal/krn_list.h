// Reading the entries of attribute/value lists, shared by the kernel's
// inquire, modify and instance modules.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_attr_registry.h"

// Data type codes of the attribute registry.
enum : int32_t {
    KRN_TYPE_INT = 1,
    KRN_TYPE_DOUBLE = 2,
    KRN_TYPE_STRING = 3,
    KRN_TYPE_WSTRING = 4,
    KRN_TYPE_DATA = 5,
    KRN_TYPE_BOOLEAN = 6,
    KRN_TYPE_BYTE = 7,
    KRN_TYPE_SHORT = 8,
    KRN_TYPE_ARRAY = 256,
};

// Ids of a modify list that are no attributes.
inline constexpr int32_t KRN_ATTR_OPERATION = 245; // _Operation: an operation id and its arguments follow
inline constexpr int32_t KRN_ATTR_ACTION = 246;    // _Action: four slots follow
inline constexpr int32_t KRN_ACTION_SLOTS = 4;

// The registry's data type code of an id, 0 for none.
[[nodiscard]] inline int32_t krn_data_type_of(int32_t attribute)
{
    int32_t data_type = 0;
    return krn_attr_type(attribute, &data_type) == 0 ? data_type : 0;
}

[[nodiscard]] inline bool krn_is_array_type(int32_t data_type)
{
    return (data_type & KRN_TYPE_ARRAY) != 0;
}

[[nodiscard]] inline bool krn_is_integer_type(int32_t data_type)
{
    return data_type == KRN_TYPE_INT || data_type == KRN_TYPE_BOOLEAN || data_type == KRN_TYPE_BYTE ||
           data_type == KRN_TYPE_SHORT;
}

// The value of one modify entry as a list holds it.
struct krn_list_value {
    const void* value; // an integer in the pointer; a double's address; a text, data or item pointer
    int32_t count;     // items of an array, 0 for a scalar
};

// Takes the value of an attribute of data_type from the cursor (a count and
// a pointer for arrays, one slot otherwise) and moves the cursor past it.
// An unknown type code makes the serious-error report under caller and
// gives the value 0 (one slot taken).
krn_list_value krn_take_value(int32_t data_type, const ui_attr_slot** cursor, const char* caller);

// Walks a list's ids under the caller's name: visit(attribute, &cursor,
// &result) reads the entry's slots, may change the running result (0 at
// first) and answers false to end the walk with -1. The result, or -1 after
// an unknown id.
template <typename Visit>
int krn_walk_list(const char* name, db_handle component, const ui_attr_slot* list, Visit visit)
{
    int result = 0;
    const ui_attr_slot* cursor = list;
    for (;;) {
        int error = 0;
        const int32_t attribute = _ui_krn_next_attr(name, component, &cursor, &error);
        if (attribute == 0)
            return error == -1 ? -1 : result;
        if (!visit(attribute, &cursor, &result))
            return -1;
    }
}

// The value as the instance slots and _ui_attr_modify take it: a data
// pointer by the address of the pointer (held in *holder), everything else
// as the list holds it.
[[nodiscard]] inline const void* krn_slot_data(int32_t data_type, const krn_list_value& entry, const void** holder)
{
    if (data_type != KRN_TYPE_DATA)
        return entry.value;
    *holder = entry.value;
    return holder;
}
