// This module implements how items of a List move: the items asked for
// land together, in the order asked, right after the item that held the
// target index, and only the range between the lowest and highest index
// involved changes. Every per-item array, stored reference and index set
// follows the items; the item commands stay where they are registered.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/components/lists/internal/line_move.h"
#include "ui/components/lists/internal/list_internal.h"
#include "ui/database/db_handle.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_attr_registry.h"

namespace list {

namespace {

// Resolves the request in order; every entry outside the items is
// reported. 0, or -1.
int resolve(db_handle list, int32_t count, const int32_t* indices, const char* const* names,
            std::vector<int32_t>* out)
{
    const int32_t items = item_count(list);
    const char* names_attribute = _ui_krn_attr_name(list, ATTR_NAMES);
    int result = 0;
    for (int32_t j = 0; j < count; ++j) {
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

int list_reorder_items(db_handle list, int32_t target, int32_t count, const int32_t* indices,
                       const char* const* names)
{
    std::vector<int32_t> moved;
    if (resolve(list, count, indices, names, &moved) != 0)
        return -1;
    std::vector<int32_t> sorted = moved;
    std::sort(sorted.begin(), sorted.end());
    if (const auto twin = std::adjacent_find(sorted.begin(), sorted.end()); twin != sorted.end()) {
        uimsg_error(UIMSG_APPLICATION, "List MoveItems: Duplicate item %d found, modifying List: %s", *twin,
                    path(list));
        return -1;
    }
    const line_permutation p = plan_line_move(target, moved, sorted);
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
    for (int32_t attribute : {int32_t{ATTR_LAST_ENTERED_ITEM_ID}, int32_t{ATTR_LIST_HOT_ITEM},
                              int32_t{ATTR_SEL_ANCHOR_POS}, int32_t{ATTR_FOCUS_ITEM}, int32_t{ATTR_DRAG_ITEM_INDEX},
                              int32_t{ATTR_DROP_ITEM_INDEX}}) {
        const int32_t value = int_of(list, attribute);
        if (p.covers(value))
            (void)_ui_attr_modify_int(list, attribute, p(value));
    }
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
