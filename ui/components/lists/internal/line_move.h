// How the selecting kinds (List, Table) move lines: the lines asked for
// land together, in the order asked, right after the line that held the
// target index, and only the range between the lowest and highest index
// involved changes. The permutation is then applied to each per-line array
// and stored reference. Main thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/database/ui_attr.h"

namespace comp {

// new_index[i - lo] is where the line at i goes.
struct line_permutation {
    int32_t lo = 0;
    std::vector<int32_t> new_index;

    [[nodiscard]] bool covers(int32_t index) const
    {
        return index >= lo && index < lo + static_cast<int32_t>(new_index.size());
    }
    [[nodiscard]] int32_t operator()(int32_t index) const
    {
        return covers(index) ? new_index[static_cast<size_t>(index - lo)] : index;
    }
};

// The permutation that moves the lines of moved (request order; sorted the
// same lines ascending, without repeats, not empty) to follow target (-1:
// the start).
[[nodiscard]] inline line_permutation plan_line_move(int32_t target, const std::vector<int32_t>& moved,
                                                     const std::vector<int32_t>& sorted)
{
    const int32_t lo = std::min(target + 1, sorted.front());
    const int32_t hi = std::max(target, sorted.back());
    const auto at_or_before =
        static_cast<int32_t>(std::upper_bound(sorted.begin(), sorted.end(), target) - sorted.begin());
    // The block lands right after the line that held the target index:
    // the lines at or before it that stay keep their places ahead of it.
    const int32_t block = (target - lo + 1) - at_or_before;
    line_permutation p;
    p.lo = lo;
    p.new_index.assign(static_cast<size_t>(hi - lo + 1), -1);
    for (size_t j = 0; j < moved.size(); ++j)
        p.new_index[static_cast<size_t>(moved[j] - lo)] = lo + block + static_cast<int32_t>(j);
    int32_t free_slot = lo;
    for (int32_t i = lo; i <= hi; ++i) {
        if (std::binary_search(sorted.begin(), sorted.end(), i))
            continue;
        if (free_slot == lo + block)
            free_slot += static_cast<int32_t>(moved.size());
        p.new_index[static_cast<size_t>(i - lo)] = free_slot++;
    }
    return p;
}

// Nothing for values shorter than the changed range (an array out of step).
template <typename T>
void permute_values(T* values, int32_t count, const line_permutation& p)
{
    if (count < p.lo + static_cast<int32_t>(p.new_index.size()))
        return;
    std::vector<T> moved(p.new_index.size());
    for (size_t k = 0; k < p.new_index.size(); ++k)
        moved[static_cast<size_t>(p.new_index[k] - p.lo)] = values[p.lo + static_cast<int32_t>(k)];
    std::copy(moved.begin(), moved.end(), values + p.lo);
}

// Each array is written back whole, an empty one left alone; text arrays
// are copied first, their elements being the database's own.
template <typename T>
void permute_texts(db_handle component, int32_t attribute, const line_permutation& p)
{
    const T* const* values = nullptr;
    const int32_t count = texts_of(component, attribute, &values);
    if (count == 0)
        return;
    std::vector<std::basic_string<T>> copies;
    std::vector<bool> null;
    for (int32_t i = 0; i < count; ++i) {
        copies.emplace_back(values[i] != nullptr ? values[i] : std::basic_string<T>());
        null.push_back(values[i] == nullptr);
    }
    std::vector<const T*> pointers;
    for (int32_t i = 0; i < count; ++i)
        pointers.push_back(null[static_cast<size_t>(i)] ? nullptr : copies[static_cast<size_t>(i)].c_str());
    permute_values(pointers.data(), count, p);
    (void)_ui_attr_modify(component, attribute, pointers.data(), count);
}

inline void permute_ints(db_handle component, int32_t attribute, const line_permutation& p)
{
    const int32_t* values = nullptr;
    const int32_t count = ints_of(component, attribute, &values);
    if (count == 0)
        return;
    std::vector<int32_t> copy(values, values + count);
    permute_values(copy.data(), count, p);
    (void)_ui_attr_modify(component, attribute, copy.data(), count);
}

inline void permute_pointers(db_handle component, int32_t attribute, const line_permutation& p)
{
    const void* raw = nullptr;
    const int32_t count = array_of(component, attribute, &raw);
    if (count == 0)
        return;
    const auto* values = static_cast<void* const*>(raw);
    std::vector<void*> copy(values, values + count);
    permute_values(copy.data(), count, p);
    (void)_ui_attr_modify(component, attribute, copy.data(), count);
}

// An ascending index set renumbered and sorted again.
inline void renumber_set(db_handle component, int32_t attribute, const line_permutation& p)
{
    const int32_t* values = nullptr;
    const int32_t count = ints_of(component, attribute, &values);
    if (count == 0)
        return;
    std::vector<int32_t> copy(values, values + count);
    for (int32_t& value : copy)
        value = p(value);
    std::sort(copy.begin(), copy.end());
    (void)_ui_attr_modify(component, attribute, copy.data(), count);
}

} // namespace comp
