// This module implements how a Table replays a recorded action: the cell or
// header concerned is scrolled into view through the scroll bars (replayed
// on the bars so that the movement shows), the pointer is moved onto it,
// the recorded position is stored again (a recorded drag starting from the
// Table once more), and a recorded cell selection is reached by the clicks
// a user would make under the selection policy.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "ui/components/lists/internal/index_set.h"
#include "ui/components/lists/internal/table_internal.h"
#include "ui/database/db_handle.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_help.h"
#include "ui/platform/plat_drag.h"

namespace table {

namespace {

constexpr int32_t DEFAULT_WAIT = -1;
constexpr int32_t DISARM_WAIT = -32768;

void replay_on_bar(db_handle table, int32_t which, int32_t room_attribute, int32_t value)
{
    const db_handle bar = _ui_krn_get_sub_component(table, which);
    if (bar == DB_HANDLE_ERROR || int_or(bar, ATTR_VISIBLE, 1) == 0 || !sensitive(table) ||
        int_of(table, room_attribute) <= 0)
        return;
    ui_attr_slot slots[] = {UI_ACTION_UPDATE, value, 0};
    (void)_ui_krn_class_do_operation(bar, OP_REPLAY_ACTION, slots);
}

// One click of the replay: the pointer onto the cell, the selection step
// with the modifiers, then the replay's pause.
void click(db_handle table, int32_t cell, int32_t modifiers)
{
    (void)table_point_at_item(table, cell, 1);
    (void)table_select_cell(table, cell, modifiers, true);
    _ui_wait_delay(DEFAULT_WAIT);
}

// The cells the recorded names select, as an ascending set: the names
// stored for the conversion, the selection then put back as it was.
index_set target_cells(db_handle table, int32_t count, const char* const* names)
{
    const index_set current = read_index_set(table, ATTR_SELECTED_ITEMS);
    (void)_ui_attr_modify(table, ATTR_SELECTED_NAMES, names, count);
    (void)table_sync_selected_items(table);
    index_set targets = read_index_set(table, ATTR_SELECTED_ITEMS);
    (void)write_index_set(table, ATTR_SELECTED_ITEMS, current);
    (void)table_sync_selected_names(table);
    std::sort(targets.begin(), targets.end());
    return targets;
}

void notify_help(db_handle table)
{
    (void)uiloop::_ui_help_notify(table, UI_HELP_ENTER);
}

// A name of a replayed position: -1 for none (an empty name, still
// reported by the lookup), -2 for a name the Table lacks.
int32_t replayed_line(db_handle table, const char* name, bool rows)
{
    const int32_t index = rows ? table_row_index(table, name, NameLookup::MustExist)
                               : table_column_index(table, name, NameLookup::MustExist);
    if (index >= 0)
        return index;
    return name != nullptr && name[0] != 0 ? -2 : -1;
}

int replay_arm(db_handle table, const ui_attr_slot* a)
{
    const int32_t row = replayed_line(table, text_arg(a[1]), true);
    const int32_t column = replayed_line(table, text_arg(a[2]), false);
    if (row == -2 || column == -2)
        return -1;
    if (row >= 0 && column >= 0)
        (void)table_point_at_item(table, cell_position(row, column, column_count(table)), 1);
    notify_help(table);
    return table_set_position(table, ATTR_SEL_ANCHOR_POS, row, column);
}

int replay_disarm(db_handle table, const ui_attr_slot* a)
{
    const int32_t row = table_row_index(table, text_arg(a[1]), NameLookup::MustExist);
    if (row < 0)
        return -1;
    const int32_t column = table_column_index(table, text_arg(a[2]), NameLookup::MustExist);
    if (column < 0)
        return -1;
    const int32_t cell = cell_position(row, column, column_count(table));
    (void)table_point_at_item(table, cell, 0);
    (void)table_select_following_pointer(table, cell, true);
    _ui_wait_delay(DISARM_WAIT);
    return 0;
}

int replay_selection(db_handle table, const ui_attr_slot* a)
{
    const int32_t count = int_arg(a[1]);
    const auto* names = out_arg<const char* const>(a[2]);
    const int result = table_validate(table, ATTR_SELECTED_NAMES, names, count);
    if (result != 0)
        return result;
    table_replay_selection(table, count, names);
    notify_help(table);
    return 0;
}

// RButtonArm, Trigger and Drag: the position stored, the pointer onto it;
// a drag starts from the Table, as the recorded one did.
int replay_entered(db_handle table, int32_t attribute, const ui_attr_slot* a)
{
    const int result = table_set_position_by_names(table, attribute, text_arg(a[1]), text_arg(a[2]));
    if (result != 0)
        return result;
    if (attribute == ATTR_DRAG_ITEM_INDEX)
        (void)uiplat::_ui_dnd_set_drag_component(table);
    const int32_t position = int_of(table, attribute);
    if (position >= 0) {
        (void)table_point_at_item(table, position, 0);
        notify_help(table);
    }
    return 0;
}

// Drop, DragOver and DragEnter: the drop position stored; the pointer onto
// it, or to the drag's own pointer position over no cell.
int replay_drop(db_handle table, int32_t value, const ui_attr_slot* a)
{
    const int result = table_set_position_by_names(table, ATTR_DROP_ITEM_INDEX, text_arg(a[1]), text_arg(a[2]));
    if (result != 0)
        return result;
    const int32_t position = int_of(table, ATTR_DROP_ITEM_INDEX);
    if (position >= 0) {
        (void)table_point_at_item(table, position, value);
        return 0;
    }
    ui_point pointer{0, 0};
    (void)_ui_krn_dnd_get_pointer_pos(&pointer);
    ui_attr_slot slots[] = {pointer.x, pointer.y, value, 0};
    (void)_ui_krn_class_do_operation(table, OP_MOVE_CURSOR, slots);
    return 0;
}

} // namespace

void table_replay_horizontal_bar(db_handle table, int32_t position)
{
    replay_on_bar(table, BAR_HORIZONTAL, ATTR_RIGHT_POS, position);
}

void table_replay_vertical_bar(db_handle table, int32_t position)
{
    // The bar runs on an inverted scale over the shown scrolling rows; its
    // page is what the synchronisation gives it.
    const int32_t lines = table_visible_rows_before(table, -1) - table_locked_rows(table);
    replay_on_bar(table, BAR_VERTICAL, ATTR_BOTTOM_POS,
                  position + std::max(1, lines - int_of(table, ATTR_BOTTOM_POS)));
}

int table_point_at_item(db_handle table, int32_t item, int32_t value)
{
    int32_t row = -1;
    int32_t column = -1;
    if (is_row_header(item)) {
        row = position_index(item);
    } else if (is_column_header(item)) {
        column = position_index(item);
    } else if (item >= 0) {
        const int32_t columns = std::max(1, column_count(table));
        row = item / columns;
        column = item % columns;
    }
    const int32_t locked_rows = table_locked_rows(table);
    if (row >= locked_rows) {
        const int32_t p = table_visible_rows_before(table, row) - locked_rows;
        const int32_t scroll = int_of(table, ATTR_VERT_SCROLL);
        const int32_t lines = std::max(1, int_of(table, ATTR_VISIBLE_LINES));
        if (p < scroll)
            table_replay_vertical_bar(table, p);
        else if (p >= scroll + lines)
            table_replay_vertical_bar(table, p - lines + 1);
    }
    const int32_t locked_columns = table_locked_columns(table);
    if (column >= locked_columns) {
        const std::vector<int32_t> widths = ints_vector(table, ATTR_FINE_COLUMN_WIDTHS);
        const auto width_of = [&widths](int32_t c) {
            return c < static_cast<int32_t>(widths.size()) ? widths[static_cast<size_t>(c)] : 0;
        };
        int32_t x = 0;
        for (int32_t c = locked_columns; c < column; ++c)
            if (table_column_shown(table, c))
                x += width_of(c);
        const int32_t scroll = int_of(table, ATTR_HORZ_SCROLL);
        const int32_t room = int_of(table, ATTR_LEFT_POS);
        if (x < scroll)
            table_replay_horizontal_bar(table, x);
        else if (x >= scroll + room)
            table_replay_horizontal_bar(table, x + width_of(column) - room);
    }
    ui_rect rect{};
    if (table_position_rectangle(table, item, false, &rect) != 0)
        return -1;
    ui_attr_slot slots[] = {rect.x + rect.width / 2, rect.y + rect.height / 2, value, 0};
    return _ui_krn_class_do_operation(table, OP_MOVE_CURSOR, slots);
}

void table_replay_selection(db_handle table, int32_t count, const char* const* names)
{
    const index_set targets = target_cells(table, count, names);
    const index_set current = read_index_set(table, ATTR_SELECTED_ITEMS);
    switch (int_of(table, ATTR_SELECTION_POLICY)) {
    case UI_SINGLE_SELECT: {
        const bool one_selected = current.size() == 1;
        if (one_selected && (targets.empty() || targets.front() != current.front()))
            click(table, current.front(), 0);
        if (targets.size() == 1 && (!one_selected || targets.front() != current.front()))
            click(table, targets.front(), 0);
        break;
    }
    case UI_BROWSE_SELECT:
        if (targets.size() == 1 && !(current.size() == 1 && current.front() == targets.front()))
            click(table, targets.front(), 0);
        break;
    case UI_MULTIPLE_SELECT:
    case UI_EXTENDED_SELECT: {
        index_set differing;
        std::set_symmetric_difference(targets.begin(), targets.end(), current.begin(), current.end(),
                                      std::back_inserter(differing));
        const int32_t cells = row_count(table) * column_count(table);
        for (int32_t cell : differing)
            if (cell >= 0 && cell < cells)
                click(table, cell, MODIFIER_CTRL);
        break;
    }
    default:
        break;
    }
    if (!targets.empty()) {
        (void)_ui_attr_modify_int(table, ATTR_SEL_ANCHOR_POS, targets.back());
        (void)_ui_attr_modify(table, ATTR_INIT_SELECTED_ITEMS, nullptr, 0);
    }
    (void)table_sync_selected_names(table);
    (void)table_fire_action(table, FIRE_SELECT_CLOSING);
}

int table_replay_action(db_handle table, const ui_attr_slot* a, void* arguments)
{
    const int32_t action = int_arg(a[0]);
    switch (action) {
    case UI_ACTION_ARM:
        (void)_ui_krn_display_component(table);
        return replay_arm(table, a);
    case UI_ACTION_DISARM:
        (void)_ui_krn_display_component(table);
        return replay_disarm(table, a);
    case UI_ACTION_SELECT:
    case UI_ACTION_ACTIVATE:
        (void)_ui_krn_display_component(table);
        return replay_selection(table, a);
    case UI_ACTION_R_BUTTON_ARM:
    case UI_ACTION_TRIGGER:
        (void)_ui_krn_display_component(table);
        return replay_entered(table, ATTR_LAST_ENTERED_ITEM_ID, a);
    case UI_ACTION_DRAG:
        (void)_ui_krn_display_component(table);
        return replay_entered(table, ATTR_DRAG_ITEM_INDEX, a);
    case UI_ACTION_DROP:
        (void)_ui_krn_display_component(table);
        return replay_drop(table, 1, a);
    case UI_ACTION_DRAG_OVER:
    case UI_ACTION_DRAG_ENTER:
        (void)_ui_krn_display_component(table);
        return replay_drop(table, 0, a);
    default: {
        KrnOperationFn* superclass = table_superclass_operation();
        return superclass != nullptr ? superclass(table, OP_REPLAY_ACTION, arguments) : -1;
    }
    }
}

} // namespace table
