// The ascending sets of indices the selecting kinds (List, Table) keep in
// int arrays: read into a vector, written back, tested and toggled by
// halving. Main thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ui/components/internal/comp_attrs.h"
#include "ui/database/ui_attr.h"

namespace comp {

using index_set = std::vector<int32_t>;

[[nodiscard]] inline index_set read_index_set(db_handle component, int32_t attribute)
{
    const int32_t* values = nullptr;
    const int32_t count = ints_of(component, attribute, &values);
    return values != nullptr && count > 0 ? index_set(values, values + count) : index_set{};
}

// 0, or -1 when the write fails.
inline int write_index_set(db_handle component, int32_t attribute, const index_set& values)
{
    return _ui_attr_modify(component, attribute, values.data(), static_cast<int32_t>(values.size())) == -1 ? -1 : 0;
}

[[nodiscard]] inline bool index_set_has(const index_set& values, int32_t value)
{
    return std::binary_search(values.begin(), values.end(), value);
}

// Inserts value at its sorted place, or removes it when present.
inline void index_set_toggle(index_set& values, int32_t value)
{
    const auto at = std::lower_bound(values.begin(), values.end(), value);
    if (at != values.end() && *at == value)
        values.erase(at);
    else
        values.insert(at, value);
}

} // namespace comp
