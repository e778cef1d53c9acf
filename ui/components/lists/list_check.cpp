// This module implements the check boxes of a check List as the user
// works them: the check-state step that sets or toggles one item or every
// item and keeps the balance of the header's check-all box, a press on an
// item's box, and Space on an item, which realigns the box with the
// selection before it selects.
#include <cstdint>
#include <vector>

#include "ui/components/lists/internal/list_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"

namespace list {

namespace {

// These values are stored in ATTR_ITEM_STATES and are also the answers of whole_list_state. The
// balance, kept apart in ATTR_LIST_CHECK_STATE, is a running sum and not one of them.
constexpr int32_t UNCHECKED = 0;
constexpr int32_t CHECKED = 1;
constexpr int32_t MIXED = 2;

// What an item adds to the balance: -1 unchecked, +1 checked, 0 mixed
// (times whether its box counts).
int32_t contribution(int32_t state, int32_t counts)
{
    if (state == UNCHECKED)
        return -counts;
    return state == CHECKED ? counts : 0;
}

// Derives the state of the check-all box from the balance. With three counting boxes, a balance of
// 3 gives CHECKED, -3 gives UNCHECKED and 1 gives MIXED. When no box counts and the balance is 0,
// the first test wins and the answer is CHECKED.
int32_t whole_list_state(db_handle list)
{
    const int32_t balance = int_of(list, ATTR_LIST_CHECK_STATE);
    const int32_t count = list_check_count(list);
    if (balance == count)
        return CHECKED;
    return balance == -count ? UNCHECKED : MIXED;
}

std::vector<int32_t> item_states(db_handle list)
{
    const int32_t* values = nullptr;
    const int32_t count = ints_of(list, ATTR_ITEM_STATES, &values);
    std::vector<int32_t> states(values, values + count);
    // The stored array may be shorter than the list. Padding with UNCHECKED gives every item a
    // slot, so callers can index by any valid item.
    states.resize(static_cast<size_t>(item_count(list)), UNCHECKED);
    return states;
}

} // namespace

// Sets one item, or all of them when item is NO_ENTRY; a state of -1 toggles. force writes boxes
// that are not enabled too, and entered also records the item and moves the focus. Returns 0 only
// when the request is refused up front, and 1 even if the state was already the wanted one.
int32_t list_set_check_state(db_handle list, int32_t item, int32_t state, bool entered, bool force, bool redraw)
{
    const bool all = item == NO_ENTRY;
    if (!all && (item < 0 || item >= item_count(list)))
        return 0;
    if (state == -1 && !all && list_item_selectable(list, item) == 0)
        return 0;
    if (entered)
        (void)_ui_attr_modify_int(list, ATTR_LAST_ENTERED_ITEM_ID, item);
    std::vector<int32_t> states = item_states(list);
    const int32_t current = all ? whole_list_state(list) : states[static_cast<size_t>(item)];
    // A toggle goes to UNCHECKED only from CHECKED, so a mixed box or a mixed list becomes checked
    // first.
    const int32_t target = state != -1 ? state : (current == CHECKED ? UNCHECKED : CHECKED);
    if (target != current) {
        int32_t balance = int_of(list, ATTR_LIST_CHECK_STATE);
        if (all) {
            for (int32_t i = item_count(list) - 1; i >= 0; --i)
                if (force || list_item_check_enabled(list, i) != 0)
                    states[static_cast<size_t>(i)] = target;
            // The balance is set outright from the count here, because one state now holds for
            // every counting box and no old contribution matters.
            const int32_t count = list_check_count(list);
            balance = target == CHECKED ? count : (target == UNCHECKED ? -count : 0);
        } else {
            const int32_t enabled = list_item_check_enabled(list, item);
            if (force || enabled != 0) {
                int32_t& slot = states[static_cast<size_t>(item)];
                // Swaps the slot's old contribution for the new one, so it must run before the
                // slot is overwritten. Checking the last unchecked box of three moves the balance
                // by 1 - (-1) = 2, from 1 to 3. A forced box that is not enabled weighs 0 and
                // leaves the balance alone.
                balance += contribution(target, enabled) - contribution(slot, enabled);
                slot = target;
            }
        }
        (void)_ui_attr_modify(list, ATTR_ITEM_STATES, states.data(), static_cast<int32_t>(states.size()));
        (void)_ui_attr_modify_int(list, ATTR_LIST_CHECK_STATE, balance);
        if (redraw)
            (void)list_update(list, !all && entered ? UPDATE_HEADER : UPDATE_HEADER | UPDATE_ITEMS);
        if (entered)
            (void)_ui_attr_modify_int(list, ATTR_FOCUS_ITEM, NO_ENTRY);
    }
    if (!all && entered)
        (void)list_set_focus_entry(list, item, redraw);
    // Only toggles are announced; a caller that sets an explicit state gets no action from here.
    if (state == -1)
        (void)list_fire_action(list, UI_ACTION_UPDATE);
    return 1;
}

int32_t list_check_box_click(db_handle list, int32_t item, int32_t modifiers, bool redraw)
{
    int32_t toggled = 0;
    if (list_item_check_enabled(list, item) != 0)
        toggled = list_set_check_state(list, item, -1, true, true, redraw);
    const int32_t policy = int_of(list, ATTR_SELECTION_POLICY);
    // Under browse and extended selection a press on the box also selects the item. Under the
    // other policies a toggle uses up the press, and selection follows only when the box could not
    // be toggled.
    if (list_item_selectable(list, item) == 0 ||
        (policy != UI_BROWSE_SELECT && policy != UI_EXTENDED_SELECT && toggled != 0))
        return 0;
    (void)list_select_item(list, item, modifiers, redraw);
    (void)list_sync_selected_names(list);
    (void)list_fire_action(list, FIRE_SELECT_CLOSING);
    return 0;
}

int32_t list_space_on_item(db_handle list, int32_t item, int32_t key, bool redraw)
{
    if ((list_get_type(list) & LIST_CHECK_BIT) != 0 && list_item_check_enabled(list, item) != 0) {
        const int32_t policy = int_of(list, ATTR_SELECTION_POLICY);
        const int32_t* states = nullptr;
        const int32_t count = ints_of(list, ATTR_ITEM_STATES, &states);
        // The remainder folds MIXED (2) into 0, so a mixed box is compared as not checked; an item
        // beyond the stored states reads the same way.
        const int32_t checked = item < count ? states[item] % 2 : 0;
        if (policy == UI_SINGLE_SELECT || policy == UI_MULTIPLE_SELECT) {
            // When box and selection disagree, this press only toggles the box and ends. A
            // selected item with an unchecked box becomes checked and stays selected. When they
            // already agree, the box is left as it is and control goes on to the selection.
            if (list_item_selected(list, item) != checked) {
                (void)list_set_check_state(list, item, -1, true, false, redraw);
                return 1;
            }
        } else {
            (void)list_set_check_state(list, item, -1, true, false, redraw);
        }
    }
    if (list_item_selectable(list, item) == 0 || list_select_item(list, item, key & MODIFIER_MASK, false) != 1)
        return 0;
    if (redraw)
        (void)list_update(list, UPDATE_ITEMS);
    (void)list_sync_selected_names(list);
    (void)list_fire_action(list, FIRE_DELAYED_NO_COLUMN);
    return 1;
}

} // namespace list
