// This module implements how items of a List move: the items asked for
// land together, in the order asked, right after the item that held the
// target index, and only the range between the lowest and highest index
// involved changes. Every per-item array, stored reference and index set
// follows the items; the item commands stay where they are registered.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/components/internal/list_internal.h"
#include "ui/database/db_handle.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_attr_registry.h"

namespace list {

namespace {

// new_index[i - lo] is where the item at i goes.
struct permutation {
    // First index of the affected range. Entries of new_index are full item indices, not offsets
    // from lo, and have to name each index of the range exactly once.
    int32_t lo = 0;
    std::vector<int32_t> new_index;

    [[nodiscard]] bool covers(int32_t index) const
    {
        return index >= lo && index < lo + static_cast<int32_t>(new_index.size());
    }
    [[nodiscard]] int32_t operator()(int32_t index) const
    {
        // An index outside the range maps to itself, so callers can pass any stored index.
        return covers(index) ? new_index[static_cast<size_t>(index - lo)] : index;
    }
};

// Moves the element at i to p(i), in place. An array too short to reach the end of the range is
// left alone, which covers per-item arrays that are empty.
template <typename T>
void permute_values(T* values, int32_t count, const permutation& p)
{
    if (count < p.lo + static_cast<int32_t>(p.new_index.size()))
        return;
    // A separate buffer is needed because writing straight into values would overwrite elements
    // that have not been moved yet.
    std::vector<T> moved(p.new_index.size());
    for (size_t k = 0; k < p.new_index.size(); ++k)
        moved[static_cast<size_t>(p.new_index[k] - p.lo)] = values[p.lo + static_cast<int32_t>(k)];
    std::copy(moved.begin(), moved.end(), values + p.lo);
}

// Text arrays are written back whole: their elements are the database's
// own copies.
template <typename T>
void permute_texts(db_handle list, int32_t attribute, const permutation& p)
{
    const T* const* values = nullptr;
    const int32_t count = texts_of(list, attribute, &values);
    if (count == 0)
        return;
    std::vector<std::basic_string<T>> copies;
    // Remembers which elements were null, since a std::basic_string cannot, so that null and empty
    // text stay distinct after the move.
    std::vector<bool> null;
    for (int32_t i = 0; i < count; ++i) {
        copies.emplace_back(values[i] != nullptr ? values[i] : std::basic_string<T>());
        null.push_back(values[i] == nullptr);
    }
    // The pointers are taken in a second pass, once copies has stopped growing: a reallocation
    // would move the strings and could leave earlier c_str pointers dangling.
    std::vector<const T*> pointers;
    for (int32_t i = 0; i < count; ++i)
        pointers.push_back(null[static_cast<size_t>(i)] ? nullptr : copies[static_cast<size_t>(i)].c_str());
    permute_values(pointers.data(), count, p);
    (void)_ui_attr_modify(list, attribute, pointers.data(), count);
}

void permute_ints(db_handle list, int32_t attribute, const permutation& p)
{
    const int32_t* values = nullptr;
    const int32_t count = ints_of(list, attribute, &values);
    if (count == 0)
        return;
    std::vector<int32_t> copy(values, values + count);
    permute_values(copy.data(), count, p);
    (void)_ui_attr_modify(list, attribute, copy.data(), count);
}

void permute_pointers(db_handle list, int32_t attribute, const permutation& p)
{
    const void* raw = nullptr;
    const int32_t count = array_of(list, attribute, &raw);
    if (count == 0)
        return;
    const auto* values = static_cast<void* const*>(raw);
    std::vector<void*> copy(values, values + count);
    permute_values(copy.data(), count, p);
    (void)_ui_attr_modify(list, attribute, copy.data(), count);
}

// Here the values are item indices, so the values are mapped rather than the elements moved.
// Mapping can break the ascending order, hence the sort: if 1 goes to 3 and 2 to 1, the set 1, 2
// becomes 3, 1 and is stored as 1, 3.
void renumber_set(db_handle list, int32_t attribute, const permutation& p)
{
    const int32_t* values = nullptr;
    const int32_t count = ints_of(list, attribute, &values);
    if (count == 0)
        return;
    std::vector<int32_t> copy(values, values + count);
    for (int32_t& value : copy)
        value = p(value);
    std::sort(copy.begin(), copy.end());
    (void)_ui_attr_modify(list, attribute, copy.data(), count);
}

// Resolves the request in order; every entry outside the items is
// reported. 0, or -1.
int resolve(db_handle list, int32_t count, const int32_t* indices, const char* const* names,
            std::vector<int32_t>* out)
{
    const int32_t items = item_count(list);
    const char* names_attribute = _ui_krn_attr_name(list, ATTR_NAMES);
    int result = 0;
    for (int32_t j = 0; j < count; ++j) {
        // Indices take precedence when given; names is read only without them. The loop goes on
        // after a bad entry so that one call reports them all, and the caller drops the partial
        // result on -1.
        const int32_t index = indices != nullptr ? indices[j] : list_index_of_name(list, ATTR_NAMES, names[j]);
        if (index >= 0 && index < items) {
            out->push_back(index);
            continue;
        }
        result = -1;
        if (indices != nullptr)
            uimsg_error(UIMSG_APPLICATION, "List MoveItems: %s does not contain item index %d, modifying List: %s",
                        names_attribute, index, path(list));
        else if (names[j] == nullptr || names[j][0] == 0)
            uimsg_error(UIMSG_APPLICATION, "List MoveItems: %s [%d] is NULL, modifying List: %s", names_attribute, j,
                        path(list));
        else
            uimsg_error(UIMSG_APPLICATION, "List MoveItems: %s does not contain \"%s\", modifying List: %s",
                        names_attribute, names[j], path(list));
    }
    return result;
}

} // namespace

// Needs count of at least 1, as the lowest and highest moved index are read below, and a target
// from -1 to the last item; -1 puts the block at the front. Nothing is modified until all entries
// are resolved and found distinct.
int list_reorder_items(db_handle list, int32_t target, int32_t count, const int32_t* indices,
                       const char* const* names)
{
    std::vector<int32_t> moved;
    if (resolve(list, count, indices, names, &moved) != 0)
        return -1;
    std::vector<int32_t> sorted = moved;
    std::sort(sorted.begin(), sorted.end());
    // A duplicate would claim two places for one item and leave another place in the range
    // unfilled, so it is refused before the permutation is built.
    if (const auto twin = std::adjacent_find(sorted.begin(), sorted.end()); twin != sorted.end()) {
        uimsg_error(UIMSG_APPLICATION, "List MoveItems: Duplicate item %d found, modifying List: %s", *twin,
                    path(list));
        return -1;
    }
    // Moving items 1 and 5 with target 3 gives lo = min(4, 1) = 1 and hi = max(3, 5) = 5. One
    // moved item lies at or before the target, so block = (3 - 1 + 1) - 1 = 2 and the items land
    // at 3 and 4.
    const int32_t lo = std::min(target + 1, sorted.front());
    const int32_t hi = std::max(target, sorted.back());
    const auto at_or_before = static_cast<int32_t>(std::upper_bound(sorted.begin(), sorted.end(), target) -
                                                   sorted.begin());
    // The block lands right after the item that held the target index:
    // the items at or before it that stay keep their places ahead of it.
    const int32_t block = (target - lo + 1) - at_or_before;
    permutation p;
    p.lo = lo;
    p.new_index.assign(static_cast<size_t>(hi - lo + 1), -1);
    for (size_t j = 0; j < moved.size(); ++j)
        p.new_index[static_cast<size_t>(moved[j] - lo)] = lo + block + static_cast<int32_t>(j);
    // The items that stay fill the remaining places in their old order, jumping over the block
    // once. In the example 2 goes to 1, 3 to 2, and 4 to 5, which gives the order 0, 2, 3, 1, 5,
    // 4.
    int32_t free_slot = lo;
    for (int32_t i = lo; i <= hi; ++i) {
        if (std::binary_search(sorted.begin(), sorted.end(), i))
            continue;
        if (free_slot == lo + block)
            free_slot += static_cast<int32_t>(moved.size());
        p.new_index[static_cast<size_t>(i - lo)] = free_slot++;
    }
    // The names have to move before the sync calls further down, which derive name arrays from
    // indices.
    permute_texts<char>(list, ATTR_NAMES, p);
    permute_texts<char16_t>(list, ATTR_LABELS, p);
    permute_texts<char>(list, ATTR_ITEM_IMAGE, p);
    permute_texts<char16_t>(list, ATTR_ITEM_HELP_TEXT, p);
    permute_pointers(list, ATTR_ITEM_USER_DATA, p);
    permute_ints(list, ATTR_ITEM_FOREGROUND_COLORS, p);
    permute_ints(list, ATTR_ITEM_BACKGROUND_COLORS, p);
    if ((list_get_type(list) & LIST_CHECK_BIT) != 0) {
        permute_ints(list, ATTR_ITEM_STATES, p);
        permute_ints(list, ATTR_LIST_CHECK_SENSITIVE, p);
        permute_ints(list, ATTR_LIST_CHECK_VISIBLE, p);
    }
    // These attributes hold one item index each and follow their item. A value outside the range,
    // such as -1, is not written again.
    for (int32_t attribute : {int32_t{ATTR_LAST_ENTERED_ITEM_ID}, int32_t{ATTR_LIST_HOT_ITEM},
                              int32_t{ATTR_SEL_ANCHOR_POS}, int32_t{ATTR_FOCUS_ITEM}, int32_t{ATTR_DRAG_ITEM_INDEX},
                              int32_t{ATTR_DROP_ITEM_INDEX}}) {
        const int32_t value = int_of(list, attribute);
        if (p.covers(value))
            (void)_ui_attr_modify_int(list, attribute, p(value));
    }
    // Group starts are renumbered like the selections, so a start follows the item it pointed to;
    // in the example, starts 0, 2, 4 become 0, 1, 5. The name arrays are synced from the new
    // indices afterwards.
    for (int32_t attribute : {int32_t{ATTR_SELECTED_ITEMS}, int32_t{ATTR_INIT_SELECTED_ITEMS},
                              int32_t{ATTR_SELECTABLE_ITEMS}, int32_t{ATTR_GROUP_ITEM_INDICES}})
        renumber_set(list, attribute, p);
    (void)list_sync_selected_names(list);
    (void)list_sync_selectable_names(list);
    (void)list_sync_group_items(list);
    if (is_managed(list))
        (void)list_update(list, UPDATE_LAYOUT);
    return 0;
}

} // namespace list
