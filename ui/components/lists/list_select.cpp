// This module implements how a List's selection changes under its policy:
// the selection step of a click, drag, key or replayed action, one item
// selected or deselected on request, the default selection after the items
// or the policy change, the selection of a group's items as a range, the
// selection that follows a dragging pointer, the focus step they share,
// a group expanded or collapsed, and the pre-callback step. The callers bring _SelectedNames up to date unless
// said otherwise.
#include <algorithm>
#include <vector>

#include "ui/components/lists/internal/index_set.h"
#include "ui/components/lists/internal/list_internal.h"
#include "ui/components/items/internal/select_delay.h"
#include "ui/database/db_handle.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_trace.h"
#include "ui/loop/loop_keyproc.h"

namespace list {

namespace {

using selection = comp::index_set;

// The selectable items of first..last, ascending.
selection selectable_in(db_handle list, int32_t first, int32_t last)
{
    const selection listed = read_index_set(list, ATTR_SELECTABLE_ITEMS);
    selection out;
    // The stored set wins over ATTR_LIST_SELECTABLE: the flag is read only when the set is empty,
    // and then 1 makes every item selectable and any other value none.
    if (!listed.empty()) {
        for (int32_t item : listed)
            if (item >= first && item <= last)
                out.push_back(item);
    } else if (int_of(list, ATTR_LIST_SELECTABLE) == 1) {
        // Runs zero times when last is below first, as when list_select_all passes 0 and -1 for a
        // List without items.
        for (int32_t item = first; item <= last; ++item)
            out.push_back(item);
    }
    return out;
}

// The Shift extension from the anchor to entry over the snapshot taken at
// the first extension since the anchor was set: the range takes the
// anchor's state in the snapshot, everything else keeps its snapshot state.
int extend_from_anchor(db_handle list, int32_t entry)
{
    selection snapshot = read_index_set(list, ATTR_INIT_SELECTED_ITEMS);
    // An empty snapshot counts as not taken, which is why list_select_item clears it whenever it
    // sets a new anchor. Later extensions reuse the stored one and so do not build on each other's
    // results.
    if (snapshot.empty()) {
        snapshot = read_index_set(list, ATTR_SELECTED_ITEMS);
        (void)write_index_set(list, ATTR_INIT_SELECTED_ITEMS, snapshot);
    }
    const int32_t anchor = int_of(list, ATTR_SEL_ANCHOR_POS);
    const int32_t low = std::min(anchor, entry);
    const int32_t high = std::max(anchor, entry);
    selection result;
    // With snapshot {1, 4, 8}, anchor 4 and entry 6, items 1 and 8 stay and 4..6 are added: {1, 4,
    // 5, 6, 8} if all are selectable. Extending to 2 next gives {1, 2, 3, 4, 8}; 5 and 6 drop out
    // because the snapshot lacks them.
    for (int32_t item : snapshot)
        if (item < low || item > high)
            result.push_back(item);
    // When the anchor is not selected in the snapshot, for example after Ctrl toggled it off,
    // nothing is put back and the extension deselects the range.
    if (index_set_has(snapshot, anchor)) {
        const selection range = selectable_in(list, low, high);
        // result holds nothing within low..high here, so the first element above low - 1 is the
        // first one beyond high. Inserting there keeps the set ascending without a sort.
        result.insert(std::upper_bound(result.begin(), result.end(), low - 1), range.begin(), range.end());
    }
    (void)write_index_set(list, ATTR_SELECTED_ITEMS, result);
    return 1;
}

bool takes_focus(db_handle list, int32_t entry)
{
    if (entry == NO_ENTRY)
        return false;
    if (is_group_reference(entry))
        return group_of_reference(entry) < group_count(list) && list_group_sensitive(list, group_of_reference(entry)) != 0;
    return entry >= 0 && entry < item_count(list) && list_item_selectable(list, entry) != 0;
}

} // namespace

bool list_entry_takes_focus(db_handle list, int32_t entry)
{
    return takes_focus(list, entry);
}

// Returns nonzero when the caller still has to redraw. With redraw set the List is updated here
// and the answer is 0, so 0 means either nothing changed or already drawn.
int32_t list_set_focus_entry(db_handle list, int32_t entry, bool redraw)
{
    if (!takes_focus(list, entry))
        return 0;
    int32_t changed = 0;
    if (int_of(list, ATTR_FOCUS_ITEM) != entry) {
        (void)_ui_attr_modify_int(list, ATTR_FOCUS_ITEM, entry);
        changed = 1;
    }
    // Called even when the focus stays put, since the entry may have been scrolled out of view.
    // Scrolling alone counts as a change.
    if (list_show_entry(list, entry, true, false) != 0)
        changed = 1;
    if (redraw && changed != 0) {
        (void)list_update(list, 1);
        return 0;
    }
    return changed;
}

// The focus step refuses an entry that cannot take the focus, but the selection step does not test
// this itself; list_select_following_pointer does so before it calls.
int32_t list_select_item(db_handle list, int32_t entry, int32_t modifiers, bool redraw)
{
    const int32_t items = item_count(list);
    (void)_ui_attr_modify_int(list, ATTR_MIXED_VALUE, 0);
    const int32_t moved = list_set_focus_entry(list, entry, false);
    const bool shift = (modifiers & MODIFIER_SHIFT) != 0;
    // Shift keeps the anchor and the snapshot, so successive extensions pivot on the same item.
    // Any other selection starts a new anchor and drops the snapshot.
    if (!shift) {
        (void)_ui_attr_modify_int(list, ATTR_SEL_ANCHOR_POS, entry);
        (void)write_index_set(list, ATTR_INIT_SELECTED_ITEMS, {});
    }
    selection selected = read_index_set(list, ATTR_SELECTED_ITEMS);
    int32_t result = moved;
    if (items == 0) {
        (void)write_index_set(list, ATTR_SELECTED_ITEMS, {});
    } else if (entry == NO_ENTRY) {
        result = selected.empty() ? 0 : 1;
        (void)write_index_set(list, ATTR_SELECTED_ITEMS, {});
    } else {
        const bool sole = selected.size() == 1 && selected[0] == entry;
        int32_t policy = int_of(list, ATTR_SELECTION_POLICY);
        // A modifier makes a multiple-select List act as an extended one for this call only.
        // list_select_group relies on it: its Shift call extends a range under both policies.
        if (policy == UI_MULTIPLE_SELECT && (modifiers & MODIFIER_MASK) != 0)
            policy = UI_EXTENDED_SELECT;
        bool write = true;
        switch (policy) {
        case UI_SINGLE_SELECT:
            selected = sole ? selection{} : selection{entry};
            result = 1;
            break;
        case UI_BROWSE_SELECT:
            // Browse never deselects its item. Choosing it again leaves only the focus step's
            // result, unless ATTR_SELECT_CB_REGARDLESS asks for 1 although the set is unchanged.
            if (sole && int_of(list, ATTR_SELECT_CB_REGARDLESS) == 0) {
                write = false;
            } else {
                selected = {entry};
                result = 1;
            }
            break;
        case UI_MULTIPLE_SELECT:
            if (sole)
                selected.clear();
            else if (selected.empty())
                selected = {entry};
            else
                index_set_toggle(selected, entry);
            result = 1;
            break;
        case UI_EXTENDED_SELECT:
            if (shift) {
                // Extending needs the focus to have moved: a Shift+click on the
                // focused, fully visible item keeps the selection.
                write = false;
                // extend_from_anchor stores the selection itself. Writing the copy read earlier
                // would put the old selection back, hence write is false.
                result = moved != 0 ? extend_from_anchor(list, entry) : 0;
            } else if ((modifiers & MODIFIER_CTRL) != 0) {
                index_set_toggle(selected, entry);
                result = 1;
            } else if (sole) {
                write = false;
            } else {
                selected = {entry};
                result = 1;
            }
            break;
        default:
            write = false;
            break;
        }
        if (write)
            (void)write_index_set(list, ATTR_SELECTED_ITEMS, selected);
    }
    if (redraw) {
        if (result != 0)
            (void)list_update(list, 1);
        return 0;
    }
    return result;
}

// Changes one item without touching the focus, the anchor or the snapshot. Only a result of 1
// stores the indices; the result of set_line_selected is passed on to the caller unchanged.
int32_t list_set_item_selected(db_handle list, int32_t item, bool select)
{
    selection selected = read_index_set(list, ATTR_SELECTED_ITEMS);
    const int32_t changed = set_line_selected(selected, int_of(list, ATTR_SELECTION_POLICY), item, select);
    if (changed == 1)
        (void)write_index_set(list, ATTR_SELECTED_ITEMS, selected);
    // A refusal leaves the names as the indices say.
    if (changed != 0)
        (void)list_sync_selected_names(list);
    return changed;
}

int list_default_selection(db_handle list)
{
    // Browse selects the first selectable item, so with {2, 3} selectable it is item 2, and the
    // names follow from the indices. In the other cases it goes the opposite way: the names are
    // cleared and the indices follow from them.
    if (int_of(list, ATTR_SELECTION_POLICY) == UI_BROWSE_SELECT && item_count(list) > 0) {
        const selection first = selectable_in(list, 0, item_count(list) - 1);
        if (!first.empty()) {
            (void)write_index_set(list, ATTR_SELECTED_ITEMS, {first[0]});
            (void)list_sync_selected_names(list);
            return 0;
        }
    }
    (void)_ui_attr_modify(list, ATTR_SELECTED_NAMES, nullptr, 0);
    (void)list_sync_selected_items(list);
    return 0;
}

// Builds the range from two calls of list_select_item: the first item sets the anchor, the last is
// reached with Shift. For items 3..6 that is a click on 3, then an extension to 6. The results are
// collected so that one redraw at the end is enough.
int32_t list_select_group(db_handle list, int32_t group, int32_t key, bool redraw)
{
    int32_t changed = 0;
    int32_t first = 0;
    const int32_t count = list_group_range(list, group, &first);
    // The comparison relies on the single and browse policies having the lowest values. Under
    // these two only the focus moves to the group.
    if (list_group_sensitive(list, group) != 0 && count > 0 &&
        int_of(list, ATTR_SELECTION_POLICY) > UI_BROWSE_SELECT) {
        const int32_t last = first + count - 1;
        const int32_t anchor = int_of(list, ATTR_SEL_ANCHOR_POS);
        const int32_t modifiers = key & MODIFIER_MASK;
        if ((modifiers & MODIFIER_SHIFT) == 0 || (anchor >= first && anchor <= last)) {
            // Ctrl is passed on here, so it toggles the first item, and the extension then gives
            // the whole group that item's new state.
            changed |= list_select_item(list, first, modifiers & ~MODIFIER_SHIFT, false);
            changed |= list_select_item(list, last, MODIFIER_SHIFT, false);
        } else {
            // With the anchor outside the group, the extension goes to the far edge so that the
            // whole group is covered: for items 3..6, anchor 1 extends to 6 and anchor 9 to 3.
            changed |= list_select_item(list, anchor < first ? last : first, MODIFIER_SHIFT, false);
        }
    }
    // Comes last because the calls above left the focus on an item; the group itself is to end up
    // with it.
    changed |= list_set_focus_entry(list, group_reference(group), false);
    if (redraw && changed != 0) {
        (void)list_update(list, 1);
        return 0;
    }
    return changed;
}

// Leaves the focus, the anchor and the drawing alone. The 1 tells the caller that the selection
// was written, not that it differs from before.
int32_t list_select_all(db_handle list)
{
    const int32_t policy = int_of(list, ATTR_SELECTION_POLICY);
    if (policy != UI_MULTIPLE_SELECT && policy != UI_EXTENDED_SELECT)
        return 0;
    (void)_ui_attr_modify_int(list, ATTR_MIXED_VALUE, 0);
    (void)write_index_set(list, ATTR_SELECTED_ITEMS, selectable_in(list, 0, item_count(list) - 1));
    (void)list_sync_selected_names(list);
    return 1;
}

int32_t list_toggle_group(db_handle list, int32_t group)
{
    int32_t heading = 0;
    int32_t live = 0;
    int32_t expanded = 1;
    list_group_info(list, group, {.heading = &heading, .sensitive = &live, .expanded = &expanded});
    if (group < 0 || group >= group_count(list) || heading == 0 || live == 0)
        return 0;
    // This is a plain array with one state per group, not an ascending set. Groups without a
    // stored state count as expanded: with four groups and {1, 0} stored, collapsing group 3
    // stores {1, 0, 1, 0}.
    selection states = read_index_set(list, ATTR_GROUP_STATES);
    states.resize(static_cast<size_t>(group_count(list)), 1);
    states[static_cast<size_t>(group)] = expanded != 0 ? 0 : 1;
    // If the states cannot be stored, no action fires. Otherwise the entered entry is set before
    // the action, so that a callback can inquire the group. expanded still holds the old state, so
    // nonzero means a collapse.
    if (write_index_set(list, ATTR_GROUP_STATES, states) != 0)
        return 0;
    (void)list_post_modify(list, ATTR_GROUP_STATES);
    (void)_ui_attr_modify_int(list, ATTR_LAST_ENTERED_ITEM_ID, group_reference(group));
    (void)list_fire_action(list, expanded != 0 ? UI_ACTION_COLLAPSE : UI_ACTION_EXPAND);
    return 1;
}

// Passing Shift keeps the anchor where the drag began, so under the extended policy the range
// follows the pointer. Browse ignores Shift and moves its one item. The remaining policies move
// only the focus.
int32_t list_select_following_pointer(db_handle list, int32_t entry, bool redraw)
{
    const int32_t policy = int_of(list, ATTR_SELECTION_POLICY);
    if (policy == UI_BROWSE_SELECT || policy == UI_EXTENDED_SELECT) {
        if (is_group_reference(entry)) {
            const int32_t group = group_of_reference(entry);
            return list_group_sensitive(list, group) != 0 ? list_select_group(list, group, MODIFIER_SHIFT, redraw) : 0;
        }
        if (entry >= 0 && entry < item_count(list) && list_item_selectable(list, entry) != 0)
            return list_select_item(list, entry, MODIFIER_SHIFT, redraw);
    }
    return list_set_focus_entry(list, entry, redraw);
}

int list_pre_callback(db_handle list, int32_t action)
{
    if (action == UI_ACTION_SELECT && !comp::take_own_select(list))
        (void)_ui_attr_modify_int(list, ATTR_CLOSING, 1);
    else if (action == UI_ACTION_ACTIVATE)
        (void)_ui_krn_revert_focus(list);
    return 0;
}

// After the application's Key callbacks: a key they left alone (_KeyPressed
// still the key) goes to the List's own keys when they come second, and
// whatever the List does not use to the generic key input.
int list_post_callback(db_handle list, int32_t action, int32_t flag)
{
    if (flag == 0)
        return 0;
    if (action == UI_ACTION_SELECT) {
        (void)_ui_attr_modify_int(list, ATTR_LAST_KEY_PRESSED, 0);
        return 0;
    }
    if (action != UI_ACTION_KEY || _ui_krn_get_trail_playing_flag() != 0)
        return 0;
    constexpr int32_t MODIFIER_ALT = 0x04000000;
    const int32_t key = int_of(list, ATTR_KEY_PRESSED);
    const int32_t last = int_of(list, ATTR_LAST_KEY_PRESSED);
    (void)_ui_attr_modify_int(list, ATTR_LAST_KEY_PRESSED, 0);
    // The keys differ when a callback has changed ATTR_KEY_PRESSED, and the key then counts as
    // used. The remembered key is cleared before this test, so it serves for one action only.
    if (key != last)
        return 0;
    // The order of the tests matters: with process order 0, or with Alt held, the List's own keys
    // are not tried and the key goes straight to the generic input.
    if (int_of(list, ATTR_KEY_PROCESS_ORDER) == 0 || (key & MODIFIER_ALT) != 0 ||
        list_process_key(list, key, int_of(list, ATTR_LIST_KEY_TIME), true, true, true) == 0) {
        // Asked only after list_process_key has run, so a List that is gone by then gets no
        // generic input.
        if (db_is_key_handle(list) == 1)
            _ui_component_key_input(list, key);
    }
    return 0;
}

} // namespace list
