// Reading the kernel's lists of owned entries kept as data-pointer arrays
// of a component (_ActionList, _TimerTrailList).
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"

// The list's value, DB_HANDLE_ERROR when the key does not hold it.
inline db_handle krn_pointer_list(db_handle component, int32_t attribute)
{
    if (!db_is_key_handle(component))
        return DB_HANDLE_ERROR;
    return db_value_by_name(component, attribute);
}

// Its entry count, 0 for no list.
inline int32_t krn_pointer_list_count(db_handle list)
{
    int32_t count = 0;
    if (list == DB_HANDLE_ERROR || !db_value_info_count(list, &count))
        return 0;
    return count;
}

// The list's entries in one look-up, as stored (valid until the list
// changes): false when the key holds no list of addresses (the reads above
// then say what they find).
inline bool krn_pointer_list_entries(db_handle component, int32_t attribute, void* const** entries, int32_t* count)
{
    const void* elements = nullptr;
    int32_t kind = 0;
    if (!db_is_key_handle(component) || db_read_array(component, attribute, &elements, &kind, count) == 0 ||
        kind != (DB_KIND_VOID | DB_KIND_ARRAY))
        return false;
    *entries = static_cast<void* const*>(elements);
    return true;
}

// The entry at index, null when it cannot be read.
template <typename Entry>
Entry* krn_pointer_list_at(db_handle list, int32_t index)
{
    void* entry = nullptr;
    if (db_inquire_value(list, &entry, index) == nullptr)
        return nullptr;
    return static_cast<Entry*>(entry);
}
