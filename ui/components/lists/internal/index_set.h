// The ascending sets of indices the selecting kinds (List, Table) keep in
// int arrays: read into a vector, written back, tested and toggled by
// halving. Main thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ui/components/class_steps/internal/comp_attrs.h"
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

// One line selected or deselected under a selection policy (UI_NO_SELECT
// to UI_EXTENDED_SELECT; any other leaves the set): the single policies
// hold at most the one line, and a browse set keeps its only line. 1 when
// the set changed, 0 when it already was as asked, -1 when the policy
// refuses.
[[nodiscard]] inline int32_t set_line_selected(index_set& values, int32_t policy, int32_t line, bool select)
{
    if (policy < UI_NO_SELECT || policy > UI_EXTENDED_SELECT)
        return 0;
    if (policy <= UI_BROWSE_SELECT) {
        if (select) {
            if (!values.empty() && values[0] == line)
                return 0;
            if (policy == UI_NO_SELECT)
                return -1;
            values = {line};
        } else {
            if (values.size() != 1 || values[0] != line)
                return 0;
            if (policy == UI_BROWSE_SELECT)
                return -1;
            values.clear();
        }
        return 1;
    }
    if (index_set_has(values, line) == select)
        return 0;
    index_set_toggle(values, line);
    return 1;
}

} // namespace comp
