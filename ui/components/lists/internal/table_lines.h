// The Table's per-line arrays (one element per row or per column) read
// and written one element at a time. Text arrays are copied before a write:
// the write frees the array their elements point into. Main thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/components/lists/internal/table_internal.h"
#include "ui/database/ui_attr.h"

namespace table {

// The stored cell position values: each names a cell, a row header or a
// column header, or nothing.
inline constexpr int32_t CELL_POSITION_ATTRIBUTES[] = {ATTR_LAST_ENTERED_ITEM_ID, ATTR_SEL_ANCHOR_POS, ATTR_FOCUS_ITEM,
                                                       ATTR_DRAG_ITEM_INDEX, ATTR_DROP_ITEM_INDEX};

// A wide text travelling in an attribute list's slot.
[[nodiscard]] inline const char16_t* wide_arg(ui_attr_slot slot)
{
    return reinterpret_cast<const char16_t*>(static_cast<intptr_t>(slot));
}

template <typename T>
[[nodiscard]] std::vector<const T*> texts_vector(db_handle table, int32_t attribute)
{
    const T* const* values = nullptr;
    const int32_t count = texts_of(table, attribute, &values);
    return values != nullptr && count > 0 ? std::vector<const T*>(values, values + count) : std::vector<const T*>{};
}

// Element index of an int array, fallback past its end.
[[nodiscard]] inline int32_t int_at(db_handle table, int32_t attribute, int32_t index, int32_t fallback)
{
    const int32_t* values = nullptr;
    const int32_t count = ints_of(table, attribute, &values);
    return values != nullptr && index >= 0 && index < count ? values[index] : fallback;
}

// Element index of an int array replaced, the array first made lines long
// with fill where it is shorter: 0, or -1 when the write fails.
inline int store_int_element(db_handle table, int32_t attribute, int32_t index, int32_t value, int32_t fill,
                             int32_t lines)
{
    std::vector<int32_t> values = ints_vector(table, attribute);
    if (static_cast<int32_t>(values.size()) < std::max(lines, index + 1))
        values.resize(static_cast<size_t>(std::max(lines, index + 1)), fill);
    values[static_cast<size_t>(index)] = value;
    return _ui_attr_modify(table, attribute, values.data(), static_cast<int32_t>(values.size())) == -1 ? -1 : 0;
}

// Element index of a text array replaced by text, the array first made
// lines long with empty texts where it is shorter: 0, or -1.
template <typename T>
int replace_text_element(db_handle table, int32_t attribute, int32_t index, const T* text, int32_t lines)
{
    std::vector<std::basic_string<T>> owned;
    for (const T* element : texts_vector<T>(table, attribute))
        owned.emplace_back(element != nullptr ? element : std::basic_string<T>());
    owned.resize(std::max(owned.size(), static_cast<size_t>(std::max(lines, index + 1))));
    owned[static_cast<size_t>(index)] = text;
    std::vector<const T*> values;
    for (const std::basic_string<T>& element : owned)
        values.push_back(element.c_str());
    return _ui_attr_modify(table, attribute, values.data(), static_cast<int32_t>(values.size())) == -1 ? -1 : 0;
}

// The rows of the cell store as they stand, copied out: a write of _Table
// frees the array they are read from.
[[nodiscard]] inline std::vector<TableCellRecord*> table_store_rows(db_handle table)
{
    const void* raw = nullptr;
    const int32_t count = array_of(table, ATTR_TABLE, &raw);
    const auto* rows = static_cast<TableCellRecord* const*>(raw);
    return rows != nullptr && count > 0 ? std::vector<TableCellRecord*>(rows, rows + count)
                                        : std::vector<TableCellRecord*>{};
}

// A managed Table measured and laid out again after its lines changed.
inline void table_relayout(db_handle table)
{
    if (!is_managed(table))
        return;
    (void)table_row_geometry(table, false);
    (void)table_visible_area(table);
    (void)table_update(table, UPDATE_LAYOUT);
}

} // namespace table
