// This module implements how items and groups leave a List: every entry
// asked for is resolved first (nothing goes when one cannot be), then the
// runs of neighbouring entries are removed from every parallel array at
// once, highest first, and the stored references, the selectable set, the
// selection, the check balance and the group starts follow.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "ui/commands/cmd_command.h"
#include "ui/components/lists/internal/list_internal.h"
#include "ui/components/lists/list.h"
#include "ui/database/db_handle.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_attr_registry.h"

namespace list {

namespace {

// A pointer the application left in its user data rather than a small
// number it keeps there.
constexpr uintptr_t LARGEST_PLAIN_VALUE = 0xFFFF;

// A stretch of neighbouring indices, removed from each array with one call.
struct run {
    int32_t first;
    int32_t count;
};

// The runs of the ascending, distinct indices, highest first.
std::vector<run> runs_of(const std::vector<int32_t>& indices)
{
    std::vector<run> runs;
    // Walking from the top lets a run grow downwards: 2, 3, 4, 7 give {7, 1} and then {2, 3}.
    // Removing in that order keeps the indices of the runs still to come valid.
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
        if (!runs.empty() && runs.back().first == *it + 1) {
            --runs.back().first;
            ++runs.back().count;
        } else {
            runs.push_back({*it, 1});
        }
    }
    return runs;
}

void sort_distinct(std::vector<int32_t>& indices)
{
    // std::unique drops only neighbouring duplicates, so the sort must come first. The binary
    // searches and runs_of rely on this order too.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
}

// The parallel arrays need not be as long as the list; one that ends at or before the start of the
// run has nothing to remove.
void remove_run(db_handle list, int32_t attribute, const run& r)
{
    if (_ui_attr_count(list, attribute) > r.first)
        (void)_ui_attr_remove_array(list, attribute, r.count, r.first);
}

// Must run before remove_run on the same attribute, since it reads the names from the array. Null
// and empty names are skipped.
void release_images(db_handle list, int32_t attribute, const run& r)
{
    const char* const* names = nullptr;
    const int32_t count = texts_of(list, attribute, &names);
    for (int32_t i = r.first; i < r.first + r.count && i < count; ++i)
        if (names[i] != nullptr && names[i][0] != 0)
            (void)_ui_image_destroy_sysdep_by_name(names[i]);
}

// Reports each removed user pointer the application did not clear.
void report_user_data(db_handle list, int32_t attribute, const run& r, const char* format, int32_t name_attribute)
{
    const void* raw = nullptr;
    const int32_t count = array_of(list, attribute, &raw);
    const auto* values = static_cast<void* const*>(raw);
    // Runs are handled highest first, so entries at and below this one have not shifted yet and
    // the reported index is the one the item or group had before the call.
    for (int32_t i = r.first; i < r.first + r.count && i < count; ++i)
        if (reinterpret_cast<uintptr_t>(values[i]) > LARGEST_PLAIN_VALUE)
            uimsg_info(UIMSG_APPLICATION, format, i, _ui_krn_attr_name(list, name_attribute), path(list));
}

// The number of deleted indices below value.
int32_t deleted_below(const std::vector<int32_t>& deleted, int32_t value)
{
    // With 1 and 3 deleted, 3 gives 1 and 5 gives 2; value itself is not counted. Subtracting the
    // result turns an old index into its new one.
    return static_cast<int32_t>(std::lower_bound(deleted.begin(), deleted.end(), value) - deleted.begin());
}

bool is_deleted(const std::vector<int32_t>& deleted, int32_t value)
{
    return std::binary_search(deleted.begin(), deleted.end(), value);
}

// The Activate registrations of the items going leave with them.
void unregister_commands(db_handle list, const run& r)
{
    // Each registration is looked up by item name, so this must run while ATTR_NAMES still holds
    // the run.
    const void* raw = nullptr;
    const int32_t count = array_of(list, ATTR_ITEM_ACTIVATE_COMMAND_ID, &raw);
    const auto* commands = static_cast<void* const*>(raw);
    const char* const* names = nullptr;
    const int32_t name_count = texts_of(list, ATTR_NAMES, &names);
    for (int32_t i = r.first; i < r.first + r.count && i < count && i < name_count; ++i)
        if (commands[i] != nullptr)
            (void)uicmd::_uicmd_cmd_unregister_item_action(static_cast<uicmd::uicmd_command*>(commands[i]), list,
                                                           names[i], UI_ACTION_ACTIVATE);
}

void empty_cell_children(db_handle list)
{
    for (int32_t attribute : {int32_t{ATTR_LIST_CHILDREN}, int32_t{ATTR_LIST_CHILD_ITEMS},
                              int32_t{ATTR_LIST_CHILD_COLUMNS}, int32_t{ATTR_LIST_CHILD_RECTS}})
        (void)_ui_attr_modify(list, attribute, nullptr, 0);
}

// Drops the names whose mirrored index went, then rebuilds nothing: the
// caller rebuilds the indices from what is left.
void drop_mirrored_names(db_handle list, int32_t index_attribute, int32_t name_attribute,
                         const std::vector<int32_t>& deleted)
{
    const std::vector<int32_t> indices = int_vector(list, index_attribute);
    const int32_t names = _ui_attr_count(list, name_attribute);
    // Index k and name k describe the same entry. Going from the end keeps the remaining pairs
    // lined up while names are taken out; the index attribute itself is not changed here.
    for (int32_t k = static_cast<int32_t>(indices.size()) - 1; k >= 0; --k)
        if (is_deleted(deleted, indices[static_cast<size_t>(k)]) && k < names)
            (void)_ui_attr_remove_array(list, name_attribute, 1, k);
}

// Renumbers the attributes that hold a single item index. It expects the old numbering in both the
// attributes and deleted, so it may run only once per deletion.
void follow_item_references(db_handle list, const std::vector<int32_t>& deleted)
{
    const struct {
        int32_t attribute;
        int32_t when_deleted;
    } references[] = {
        {ATTR_LAST_ENTERED_ITEM_ID, NO_ENTRY}, {ATTR_LIST_HOT_ITEM, NO_ENTRY}, {ATTR_DRAG_ITEM_INDEX, NO_ENTRY},
        {ATTR_DROP_ITEM_INDEX, NO_ENTRY},      {ATTR_SEL_ANCHOR_POS, 0},       {ATTR_FOCUS_ITEM, 0},
    };
    for (const auto& reference : references) {
        const int32_t value = int_of(list, reference.attribute);
        // Negative values and group references do not number an item, so they stay as they are.
        if (value < 0 || is_group_reference(value))
            continue;
        // With 1 and 3 deleted, a reference to 5 becomes 3, while a reference to 3 takes its
        // fallback: no entry for the entered, hot, drag and drop items, and 0 for the anchor and
        // the focus.
        const int32_t moved = is_deleted(deleted, value) ? reference.when_deleted : value - deleted_below(deleted, value);
        if (moved != value)
            (void)_ui_attr_modify_int(list, reference.attribute, moved);
    }
}

// Resolves the request into ascending distinct indices; every entry that
// cannot be resolved is reported.
int resolve_items(db_handle list, int32_t count, const int32_t* indices, const char* const* names,
                  std::vector<int32_t>* out)
{
    const int32_t items = item_count(list);
    int result = 0;
    for (int32_t k = 0; k < count; ++k) {
        // Indices take precedence; names is read only when indices is null. The loop goes on after
        // a failure so that each bad entry gets its own message.
        if (indices != nullptr) {
            if (indices[k] < 0 || indices[k] >= items) {
                uimsg_error(UIMSG_APPLICATION, "List: %s does not contain item index %d", path(list), indices[k]);
                result = -1;
                continue;
            }
            out->push_back(indices[k]);
            continue;
        }
        const char* name = names[k];
        if (name == nullptr || name[0] == 0) {
            uimsg_error(UIMSG_APPLICATION, "List: Item name is NULL for %s", path(list));
            result = -1;
            continue;
        }
        const int32_t found = list_index_of_name(list, ATTR_NAMES, name);
        if (found < 0) {
            uimsg_error(UIMSG_APPLICATION, "List: %s does not contain an item named %s", path(list), name);
            result = -1;
            continue;
        }
        out->push_back(found);
    }
    // The same item may be asked for twice, by index or by name. Without this it would be removed
    // twice, and the second removal would hit a neighbour.
    sort_distinct(*out);
    return result;
}

} // namespace

// Deletes items given by index or by name. Returns -1 with nothing removed if any entry cannot be
// resolved, and 0 otherwise. Arrays come first, then the references, selection and group starts,
// which all still use the old numbering when they are adjusted against deleted.
int list_delete_items(db_handle list, int32_t count, const int32_t* indices, const char* const* names)
{
    list_kept_scope kept(list);
    std::vector<int32_t> deleted;
    if (resolve_items(list, count, indices, names, &deleted) != 0)
        return -1;
    const bool check_list = (list_get_type(list) & LIST_CHECK_BIT) != 0;
    // The balance is kept in a local across all runs and written back once after the loop.
    int32_t balance = int_of(list, ATTR_LIST_CHECK_STATE);
    for (const run& r : runs_of(deleted)) {
        // Commands, images and user data are dealt with before their arrays shrink, because each
        // helper reads the very entries that are about to go.
        unregister_commands(list, r);
        list_kept_items_removing(list, r.first, r.count);
        remove_run(list, ATTR_NAMES, r);
        remove_run(list, ATTR_LABELS, r);
        release_images(list, ATTR_ITEM_IMAGE, r);
        remove_run(list, ATTR_ITEM_IMAGE, r);
        remove_run(list, ATTR_ITEM_HELP_TEXT, r);
        report_user_data(list, ATTR_ITEM_USER_DATA, r, "Deleting Non-NULL in %dth entry of %s for List: %s\n",
                         ATTR_ITEM_USER_DATA);
        remove_run(list, ATTR_ITEM_USER_DATA, r);
        remove_run(list, ATTR_ITEM_FOREGROUND_COLORS, r);
        remove_run(list, ATTR_ITEM_BACKGROUND_COLORS, r);
        remove_run(list, ATTR_ITEM_ACTIVATE_COMMAND_ID, r);
        if (!check_list)
            continue;
        const std::vector<int32_t> states = int_vector(list, ATTR_ITEM_STATES);
        // Takes each counting item's share back out: a checked one lowers the balance by 1, an
        // unchecked one raises it by 1, a mixed one changes nothing. Deleting the unchecked item
        // of checked, checked, unchecked moves the balance from 1 to 2, which matches two checked
        // boxes. States and enabled flags must still be in place for this.
        for (int32_t i = r.first; i < r.first + r.count && i < static_cast<int32_t>(states.size()); ++i)
            if (list_item_check_enabled(list, i) != 0 && states[static_cast<size_t>(i)] != 2)
                balance += states[static_cast<size_t>(i)] != 0 ? -1 : 1;
        remove_run(list, ATTR_ITEM_STATES, r);
        remove_run(list, ATTR_LIST_CHECK_SENSITIVE, r);
        remove_run(list, ATTR_LIST_CHECK_VISIBLE, r);
    }
    (void)_ui_attr_modify_int(list, ATTR_LIST_CHECK_STATE, balance);
    follow_item_references(list, deleted);
    empty_cell_children(list);
    (void)_ui_attr_modify_str(list, ATTR_HELP_TEXT, u"");
    // Names survive a renumbering and indices do not, so the names are thinned out first and the
    // indices are then rebuilt from them. The selection below follows the same pattern.
    drop_mirrored_names(list, ATTR_SELECTABLE_ITEMS, ATTR_SELECTABLE_NAMES, deleted);
    (void)_ui_selectable_items_from_names(list);
    drop_mirrored_names(list, ATTR_SELECTED_ITEMS, ATTR_SELECTED_NAMES, deleted);
    // What is left of the selection is kept, and so is an empty one when the mixed value is set.
    // Otherwise the list falls back to its default selection.
    if (_ui_attr_count(list, ATTR_SELECTED_NAMES) > 0 || int_of(list, ATTR_MIXED_VALUE) == 1)
        (void)list_sync_selected_items(list);
    else
        (void)list_default_selection(list);
    (void)_ui_attr_modify(list, ATTR_INIT_SELECTED_ITEMS, nullptr, 0);
    std::vector<int32_t> starts = int_vector(list, ATTR_GROUP_ITEM_INDICES);
    // A start moves down by the deletions before it. With 1 and 3 deleted, starts 0, 3 and 5
    // become 0, 2 and 3; a start whose own item went now points at the next item left.
    for (int32_t& start : starts)
        start -= deleted_below(deleted, start);
    (void)_ui_attr_modify(list, ATTR_GROUP_ITEM_INDICES, starts.data(), static_cast<int32_t>(starts.size()));
    (void)list_sync_group_items(list);
    // Cell height, group sizes and column stops are worked out again only for a managed list, and
    // before the redraw is posted.
    if (is_managed(list)) {
        (void)_ui_attr_modify_int(list, ATTR_LIST_CELL_HEIGHT, 0);
        (void)list_compute_group_size(list);
        (void)list_compute_column_stops(list, true);
        (void)list_post_modify(list, ATTR_REDRAW);
    }
    // Reached only after the whole deletion; the early return above leaves the scope without this
    // call.
    kept.succeeded();
    return 0;
}

// Deletes groups by name. All names are resolved before anything is removed, so an unknown one
// returns -1 with the list untouched; unlike the item path, no message is given here. The item
// arrays are not edited in this function.
int list_delete_groups(db_handle list, int32_t count, const char* const* names)
{
    std::vector<int32_t> deleted;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t found = list_index_of_name(list, ATTR_GROUP_NAMES, names[k]);
        if (found < 0)
            return -1;
        deleted.push_back(found);
    }
    // A group named twice must be removed only once, and runs_of needs ascending, distinct
    // indices.
    sort_distinct(deleted);
    for (const run& r : runs_of(deleted)) {
        for (int32_t attribute :
             {int32_t{ATTR_GROUP_NAMES}, int32_t{ATTR_GROUP_ITEMS}, int32_t{ATTR_GROUP_ITEM_INDICES},
              int32_t{ATTR_GROUP_LABELS}, int32_t{ATTR_GROUP_HELP_TEXT}, int32_t{ATTR_GROUP_STATES},
              int32_t{ATTR_GROUP_SENSITIVITIES}, int32_t{ATTR_GROUP_POPUP_MENUS}, int32_t{ATTR_GROUP_STYLE_NAMES},
              int32_t{ATTR_GROUP_STYLE_IDS}})
            remove_run(list, attribute, r);
        // The images are released while their names can still be read from the array.
        release_images(list, ATTR_GROUP_IMAGES, r);
        remove_run(list, ATTR_GROUP_IMAGES, r);
        report_user_data(list, ATTR_GROUP_USER_DATA, r, "Deleting Non-NULL in %dth entry of group %s for List: %s\n",
                         ATTR_USER_DATA);
        remove_run(list, ATTR_GROUP_USER_DATA, r);
    }
    (void)_ui_attr_modify_int(list, ATTR_LAST_ENTERED_ITEM_ID, NO_ENTRY);
    (void)_ui_attr_modify_int(list, ATTR_LIST_HOT_ITEM, NO_ENTRY);
    (void)_ui_attr_modify_int(list, ATTR_SEL_ANCHOR_POS, 0);
    (void)_ui_attr_modify_int(list, ATTR_FOCUS_ITEM, 0);
    empty_cell_children(list);
    // Runs last, once the group arrays have their final length and the entered, hot, anchor and
    // focus entries have been reset rather than renumbered.
    list_relayout_groups(list);
    return 0;
}

} // namespace list
