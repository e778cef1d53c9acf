// This module implements how a List replays a recorded action in the
// trail's tutorial mode: the item concerned is scrolled into view through
// the scroll bars (replayed on the bars so that the movement shows), the
// pointer is moved onto it, and a recorded selection is reached by the
// clicks a user would make under the List's selection policy.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "ui/components/lists/internal/list_internal.h"
#include "ui/database/db_handle.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_help.h"

namespace list {

namespace {

constexpr int32_t DEFAULT_WAIT = -1;

// Sends the bar its own replayed update, so the bar does the moving and this function never writes
// the List's scroll position. It does nothing when the bar is missing or hidden, the List is
// insensitive or the range is zero. The value must already be on the bar's scale; the two callers
// below convert it.
void replay_on_bar(db_handle list, int32_t which, int32_t maximum_attribute, int32_t value)
{
    const db_handle bar = _ui_krn_get_sub_component(list, which);
    if (bar == DB_HANDLE_ERROR || int_or(bar, ATTR_VISIBLE, 1) == 0 || !sensitive(list) ||
        int_of(list, maximum_attribute) <= 0)
        return;
    ui_attr_slot slots[] = {UI_ACTION_UPDATE, value, 0};
    (void)_ui_krn_class_do_operation(bar, OP_REPLAY_ACTION, slots);
}

// The position that brings target into a view of lines lines from position.
int32_t position_showing(int32_t target, int32_t position, int32_t lines)
{
    if (target < position)
        return target;
    if (target >= position + lines)
        return target - lines + 1;
    return position;
}

// One click of the replay: the pointer onto the item, the selection step
// with the modifiers, then the replay's pause.
void click(db_handle list, int32_t item, int32_t modifiers)
{
    (void)list_point_at_entry(list, item, false, 1);
    (void)list_select_item(list, item, modifiers, true);
    // The pause comes after the selection step, so each click of a longer replay can be seen
    // before the next one starts.
    _ui_wait_delay(DEFAULT_WAIT);
}

} // namespace

void list_replay_horizontal_bar(db_handle list, int32_t position)
{
    replay_on_bar(list, BAR_HORIZONTAL, ATTR_LIST_H_SCROLL_MAX, position);
}

// The second term is the page: with 100 items and a largest position of 90 it is 10, so position
// 20 is sent as 30, the bottom of the view. list_sync_vertical_bar sets the bar's value in the
// same way.
void list_replay_vertical_bar(db_handle list, int32_t position)
{
    // The vertical bar runs on an inverted scale.
    replay_on_bar(list, BAR_VERTICAL, ATTR_LIST_V_SCROLL_MAX,
                  position + std::max(1, item_count(list) - int_of(list, ATTR_LIST_V_SCROLL_MAX)));
}

// Scrolls only when the item's line lies outside the view, then moves the pointer to the middle of
// the item, or of its check box. The value is passed on to the cursor operation. The result is -1
// when the item has no rectangle, otherwise that operation's answer.
int list_point_at_entry(db_handle list, int32_t item, bool check_box, int32_t value)
{
    if (is_column_flow(list)) {
        // Items run down the columns here, so with 10 rows item 23 is in column 2. The lower bound
        // of 1 prevents a division by zero before any row is laid out.
        const int32_t column = item / std::max(1, int_of(list, ATTR_VISIBLE_ROWS));
        const int32_t position = int_of(list, ATTR_LIST_H_SCROLL_POS);
        const int32_t shown = position_showing(column, position, std::max(1, int_of(list, ATTR_LIST_CELL_COLUMNS)));
        if (shown != position)
            list_replay_horizontal_bar(list, shown);
    } else {
        const int32_t position = int_of(list, ATTR_LIST_V_SCROLL_POS);
        // The attribute carries a partial-line flag beside the count, and the mask removes it. At
        // least one line must remain: with 0 lines, position_showing would turn target 12 into 13
        // and scroll past it.
        const int32_t lines = std::max(1, int_of(list, ATTR_VISIBLE_LINES) & ~PARTIAL_LINE);
        const int32_t shown = position_showing(item, position, lines);
        if (shown != position)
            list_replay_vertical_bar(list, shown);
    }
    // The rectangle is taken after the scrolling above, since the item may have moved within the
    // view.
    ui_rect rect{};
    if (list_entry_rect(list, item, true, true, &rect) != 0)
        return -1;
    // The check box is taken to start at the rectangle's left edge: with x at 4 and a check width
    // of 16, the pointer goes to 12.
    const int32_t x = check_box ? rect.x + int_of(list, ATTR_LIST_CHECK_WIDTH) / 2 : rect.x + rect.width / 2;
    ui_attr_slot slots[] = {x, rect.y + rect.height / 2, value, 0};
    return _ui_krn_class_do_operation(list, OP_MOVE_CURSOR, slots);
}

// Compares the recorded names with the present selection and makes only the clicks that are needed
// to get from one to the other. The steps after the switch run even when no click was made,
// including the closing selection action.
void list_replay_selection(db_handle list, int32_t action, int32_t count, const char* const* names)
{
    std::vector<int32_t> targets;
    // A recorded name that the List does not have is dropped, so targets can be shorter than
    // count.
    for (int32_t k = 0; k < count; ++k)
        if (const int32_t item = list_index_of_name(list, ATTR_NAMES, names[k]); item >= 0)
            targets.push_back(item);
    // Ascending order is needed by the set difference below and makes targets.back() the highest
    // recorded item.
    std::sort(targets.begin(), targets.end());
    // This is the selection before any click. The set difference below relies on it being in
    // ascending order too.
    const std::vector<int32_t> current = int_vector(list, ATTR_SELECTED_ITEMS);
    const bool activate = action == UI_ACTION_ACTIVATE;
    // Holds the item that last received a selection step. It stays NO_ENTRY when the pointer
    // merely moved, and the help text is then left alone.
    int32_t last = NO_ENTRY;
    switch (int_of(list, ATTR_SELECTION_POLICY)) {
    case UI_SINGLE_SELECT:
        // An empty recording is reached by clicking the one selected item again, which deselects
        // it under this policy.
        if (targets.empty() && current.size() == 1) {
            last = current.front();
            click(list, last, 0);
        } else if (targets.size() == 1) {
            const bool other = current.empty() || current.front() != targets.front();
            // An activation still moves the pointer to an item that is already selected, but the
            // selection step is left out. With item 4 selected and 4 recorded, a plain select does
            // nothing at all.
            if (other || activate)
                (void)list_point_at_entry(list, targets.front(), false, 1);
            if (other) {
                last = targets.front();
                (void)list_select_item(list, last, 0, true);
                _ui_wait_delay(DEFAULT_WAIT);
            }
        }
        break;
    case UI_BROWSE_SELECT:
        // There is no branch for an empty recording, because browse selection offers no click that
        // clears the item.
        if (targets.size() == 1) {
            const bool same = current.size() == 1 && current.front() == targets.front();
            // The break leaves only the switch, so the anchor, name and closing steps below still
            // run for an unchanged selection.
            if (same && !activate && int_of(list, ATTR_SELECT_CB_REGARDLESS) == 0)
                break;
            (void)list_point_at_entry(list, targets.front(), false, 1);
            if (!same) {
                last = targets.front();
                (void)list_select_item(list, last, 0, true);
                _ui_wait_delay(DEFAULT_WAIT);
            }
        }
        break;
    case UI_MULTIPLE_SELECT:
    case UI_EXTENDED_SELECT: {
        // Only items whose state differs are clicked: with 1 and 4 selected and 4 and 7 recorded,
        // the clicks go to 1 and 7. Ctrl goes with each so that one item toggles and item 4 keeps
        // its selection.
        std::vector<int32_t> differing;
        std::set_symmetric_difference(targets.begin(), targets.end(), current.begin(), current.end(),
                                      std::back_inserter(differing));
        for (int32_t item : differing) {
            last = item;
            click(list, item, MODIFIER_CTRL);
        }
        break;
    }
    default:
        break;
    }
    // The anchor goes to the highest recorded item, whichever item was clicked last. An empty
    // recording leaves both the anchor and the initial selection as they were.
    if (!targets.empty()) {
        (void)_ui_attr_modify_int(list, ATTR_SEL_ANCHOR_POS, targets.back());
        (void)_ui_attr_modify(list, ATTR_INIT_SELECTED_ITEMS, nullptr, 0);
    }
    if (last != NO_ENTRY)
        (void)list_help_from_entry(list, last);
    (void)list_sync_selected_names(list);
    (void)list_fire_action(list, FIRE_SELECT_CLOSING);
}

// The first slot holds the action, and the meaning of the next two depends on it. Actions not
// handled here go to the superclass with the arguments unchanged, or give -1 when there is none.
int list_replay_action(db_handle list, const ui_attr_slot* a, KrnOperationFn* superclass, void* arguments)
{
    const int32_t action = int_arg(a[0]);
    (void)_ui_krn_display_component(list);
    switch (action) {
    case UI_ACTION_SELECT:
    case UI_ACTION_ACTIVATE: {
        int32_t count = int_arg(a[1]);
        const auto* names = out_arg<const char* const>(a[2]);
        // Declared outside the branch because names may point into it until list_replay_selection
        // has finished.
        std::vector<const char*> every;
        // A negative count stands for every item: the selectable names when the List has some,
        // otherwise all its names.
        if (count < 0) {
            const int32_t source = _ui_attr_count(list, ATTR_SELECTABLE_NAMES) > 0 ? int32_t{ATTR_SELECTABLE_NAMES}
                                                                                   : int32_t{ATTR_NAMES};
            const char* const* all = nullptr;
            count = texts_of(list, source, &all);
            // Only the pointers are copied, not the texts. For an empty List the array may be
            // null, which the next test accepts because count is then 0.
            every.assign(all, all + count);
            names = every.data();
        }
        if (count > 0 && names == nullptr)
            return -1;
        // The recording is checked before the first click, so a rejected one leaves the selection
        // as it was.
        if (list_check_selection(list, ATTR_SELECTED_NAMES, count, names, true) != 0)
            return -1;
        list_replay_selection(list, action, count, names);
        (void)uiloop::_ui_help_notify(list, UI_HELP_ENTER);
        return 0;
    }
    case UI_ACTION_UPDATE: {
        // For this action the slots hold an item name and its new check state, which has a meaning
        // only for a List type with check boxes.
        if ((list_get_type(list) & LIST_CHECK_BIT) == 0)
            return -1;
        const int32_t item = list_index_of_name(list, ATTR_NAMES, text_arg(a[1]));
        if (item < 0)
            return -1;
        (void)list_point_at_entry(list, item, true, 1);
        (void)list_help_from_entry(list, item);
        (void)uiloop::_ui_help_notify(list, UI_HELP_ENTER);
        (void)list_set_check_state(list, item, int_arg(a[2]), true, true, true);
        return 0;
    }
    case UI_ACTION_R_BUTTON_ARM:
    case UI_ACTION_TRIGGER:
    case UI_ACTION_DRAG: {
        const int32_t item = int_arg(a[1]);
        const int32_t attribute = action == UI_ACTION_DRAG ? int32_t{ATTR_DRAG_ITEM_INDEX}
                                                           : int32_t{ATTR_LAST_ENTERED_ITEM_ID};
        // The index is stored even when it lies outside the items, and this result is returned.
        // The number travels in the pointer argument itself, widened through intptr_t.
        const int result = list_modify(list, attribute, reinterpret_cast<const void*>(intptr_t{item}), 1);
        if (item >= 0 && item < item_count(list)) {
            (void)list_point_at_entry(list, item, false, 0);
            (void)list_help_from_entry(list, int_of(list, ATTR_LAST_ENTERED_ITEM_ID));
            (void)uiloop::_ui_help_notify(list, UI_HELP_ENTER);
        }
        return result;
    }
    case UI_ACTION_DROP:
    case UI_ACTION_DRAG_OVER:
    case UI_ACTION_DRAG_ENTER: {
        const int32_t item = int_arg(a[1]);
        (void)_ui_attr_modify_int(list, ATTR_DROP_ITEM_INDEX, item);
        // An index such as -1 is still recorded as the drop item, but there is no place to move
        // the pointer to. Only the drop itself passes 1 to the cursor operation; the two drag
        // steps pass 0.
        if (item >= 0 && item < item_count(list))
            (void)list_point_at_entry(list, item, false, action == UI_ACTION_DROP ? 1 : 0);
        return 0;
    }
    case UI_ACTION_COLUMN_SELECT:
        // The count comes from the second slot and the array from the third. Any answer but -1 is
        // reported as 0.
        return _ui_attr_modify(list, ATTR_SELECTED_COLUMNS, out_arg<const int32_t>(a[2]), int_arg(a[1])) == -1 ? -1
                                                                                                               : 0;
    default:
        return superclass != nullptr ? superclass(list, OP_REPLAY_ACTION, arguments) : -1;
    }
}

} // namespace list
