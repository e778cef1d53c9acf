// What the item-holding kinds read of their name lists the same way: a
// text array attribute as its elements and count, and a name's place in
// it. Main thread only; the elements point into the database until the
// attribute next changes.
#pragma once

#include <cstdint>
#include <cstring>

#include "ui/components/class_steps/internal/comp_attrs.h"

namespace comp {

// A text array attribute: its elements (null when empty) and count.
struct name_list {
    const char* const* items;
    int32_t count;
};

// The list the component holds (empty where it holds none).
[[nodiscard]] inline name_list names_of(db_handle component, int32_t attribute)
{
    const void* elements = nullptr;
    const int32_t count = array_of(component, attribute, &elements);
    return {static_cast<const char* const*>(elements), count};
}

// The index of the first element equal to name, -1 for none (a null or
// empty name names no item).
[[nodiscard]] inline int32_t index_in(const name_list& list, const char* name)
{
    if (name == nullptr || name[0] == 0)
        return -1;
    for (int32_t i = 0; i < list.count; ++i) {
        if (list.items[i] != nullptr && std::strcmp(list.items[i], name) == 0)
            return i;
    }
    return -1;
}

} // namespace comp
