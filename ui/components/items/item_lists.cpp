// This module implements the index lists of the item-holding kinds: a
// list of names turned into the sorted indices of those names among the
// component's Names, and back.
#include "ui/components/items/item_lists.h"

#include <vector>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "zarevud/rtlcore/xar.h"

namespace item_lists {

namespace {

// Keeps two pairs of lists on a component in step, each pair holding the same items once by index
// into Names and once by name. The two static helpers do the work for both pairs, and the four
// global functions only choose which attributes to read and write. A call rewrites one list of the
// pair from the other, or from names the caller passes, so whoever changes one side must call the
// function that rebuilds its partner.
constexpr int32_t ATTR_SELECTABLE_NAMES = 73;
constexpr int32_t ATTR_VISIBLE_NAMES = 394;
constexpr int32_t ATTR_SELECTABLE_ITEMS = 406;
constexpr int32_t ATTR_VISIBLE_ITEMS = 697;

// A negative count makes the component's own names_attr the source, and the names argument is then
// ignored.
int indices_from_names(db_handle component, int32_t indices_attr, int32_t names_attr, int32_t count,
                       const char* const* names)
{
    const void* elements = nullptr;
    if (count < 0) {
        count = comp::array_of(component, names_attr, &elements);
        names = static_cast<const char* const*>(elements);
    }
    int32_t* found = nullptr;
    const int32_t total = _ui_indices_from_names(component, comp::ATTR_NAMES, count, names, &found);
    const int result = _ui_attr_modify(component, indices_attr, total > 0 ? found : nullptr, total);
    // The array is released only after the attribute write has read it.
    xar_free(&found);
    return result == -1 ? -1 : 0;
}

int names_from_indices(db_handle component, int32_t names_attr, int32_t indices_attr)
{
    const void* elements = nullptr;
    const int32_t count = comp::array_of(component, indices_attr, &elements);
    // The index pointer is taken here because elements is reused for Names on the next line.
    const auto* indices = static_cast<const int32_t*>(elements);
    const int32_t item_count = comp::array_of(component, comp::ATTR_NAMES, &elements);
    const auto* items = static_cast<const char* const*>(elements);
    std::vector<const char*> names;
    for (int32_t i = 0; i < count; ++i) {
        // Indices outside Names are dropped: with Names a, b, c and indices 0, 2, 5 the result is
        // a, c.
        if (indices[i] >= 0 && indices[i] < item_count)
            names.push_back(items[indices[i]]);
    }
    // The names point into Names, which this write does not change.
    const int result = _ui_attr_modify(component, names_attr, names.empty() ? nullptr : names.data(),
                                       static_cast<int32_t>(names.size()));
    return result == -1 ? -1 : 0;
}

} // namespace

} // namespace item_lists

int _ui_selectable_items_from_names(db_handle component, int32_t count, const char* const* names)
{
    return item_lists::indices_from_names(component, item_lists::ATTR_SELECTABLE_ITEMS, item_lists::ATTR_SELECTABLE_NAMES, count, names);
}

int _ui_names_from_selectable_items(db_handle component)
{
    return item_lists::names_from_indices(component, item_lists::ATTR_SELECTABLE_NAMES, item_lists::ATTR_SELECTABLE_ITEMS);
}

int _ui_visible_items_from_names(db_handle component, int32_t count, const char* const* names)
{
    return item_lists::indices_from_names(component, item_lists::ATTR_VISIBLE_ITEMS, item_lists::ATTR_VISIBLE_NAMES, count, names);
}

int _ui_names_from_visible_items(db_handle component)
{
    return item_lists::names_from_indices(component, item_lists::ATTR_VISIBLE_NAMES, item_lists::ATTR_VISIBLE_ITEMS);
}
