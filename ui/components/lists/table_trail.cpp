// This module implements the Table's trail data: what each action the Table
// records writes after the line head, and how a played line sets it again
// (in the trail's tutorial mode by replaying the action on the Table, so
// that the pointer shows it). Cells are written as their row and column
// names; a played name the Table lacks is reported and refuses the line.
// Actions the Table does not record itself go to the superclass.
#include <cstdint>
#include <string>

#include "ui/components/lists/internal/table_internal.h"
#include "ui/database/db_handle.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_operation.h"
#include "ui/platform/plat_drag.h"
#include "ui/trails/trl_codec.h"
#include "ui/trails/trl_family.h"
#include "zarevud/rtlcore/memmgr.h"

namespace table {

namespace {

constexpr int32_t END_LINE = uitrl::TRL_END_LINE;
constexpr int32_t GO_ON = -1; // the next value follows on the same line

struct saved_trail_methods {
    KrnActionFn* write = nullptr;
    KrnReadTrailFn* read = nullptr;
};

saved_trail_methods& superclass()
{
    static saved_trail_methods saved;
    return saved;
}

int write_text(const std::string& text, int32_t end)
{
    return _ui_trail_write_value_by_type(1, text.c_str(), UI_TRL_STRING, 0, end);
}

bool read_text(const char16_t** cursor, std::string* text)
{
    char* value = nullptr;
    if (*cursor == nullptr || _ui_trail_read_value_by_type(&value, cursor, UI_TRL_STRING) != 1)
        return false;
    *text = value != nullptr ? value : "";
    freemem(value);
    return true;
}

// A stored position as its row's and its column's names ("" for none).
int write_position(db_handle table, int32_t attribute, int32_t end)
{
    std::string row;
    std::string column;
    table_position_names(table, int_of(table, attribute), &row, &column);
    return write_text(row, GO_ON) == 0 ? write_text(column, end) : -1;
}

struct cell_names {
    std::string row;
    std::string column;
};

bool read_cell(const char16_t** cursor, cell_names* names)
{
    return read_text(cursor, &names->row) && read_text(cursor, &names->column);
}

// The played position: replayed on the Table in tutorial mode, else stored.
int play_position(db_handle table, int32_t action, int32_t attribute, const cell_names& names)
{
    if (_ui_krn_trail_tutorial_mode() != 0) {
        ui_attr_slot slots[] = {action, reinterpret_cast<intptr_t>(names.row.c_str()),
                                reinterpret_cast<intptr_t>(names.column.c_str()), 0};
        return table_do_operation(table, OP_REPLAY_ACTION, slots);
    }
    return table_set_position_by_names(table, attribute, names.row.c_str(), names.column.c_str());
}

int read_arm(db_handle table, const char16_t* line)
{
    const char16_t* cursor = line;
    cell_names names;
    if (!read_cell(&cursor, &names) || cursor == nullptr)
        return -1;
    if (_ui_krn_trl_get_key_pressed(table, UI_ACTION_ARM, cursor) != 0)
        return -1;
    return play_position(table, UI_ACTION_ARM, ATTR_SEL_ANCHOR_POS, names);
}

int read_selection(db_handle table, int32_t action, const char16_t* line)
{
    const char16_t* cursor = line;
    char** names = nullptr;
    const int count = _ui_trail_read_attr(ATTR_SELECTED_NAMES, &names, &cursor);
    if (count < 0)
        return -1;
    int result = 0;
    if (_ui_krn_trail_tutorial_mode() != 0) {
        ui_attr_slot slots[] = {action, count, reinterpret_cast<intptr_t>(names), 0};
        result = table_do_operation(table, OP_REPLAY_ACTION, slots);
    } else {
        result = _ui_krn_modify(table, ATTR_SELECTED_NAMES, count, names);
    }
    (void)_ui_attr_free(ATTR_SELECTED_NAMES, &names, count);
    return result;
}

// Drop, DragEnter, DragOver and DragLeave: the cell, then the drag's
// position as the trail data reads it. In tutorial mode the position goes
// into the drag state here, so that the replay is handed the cell's names
// and points at the cell the line names.
int read_drop(db_handle table, int32_t action, const char16_t* line, bool drop)
{
    const char16_t* cursor = line;
    cell_names names;
    if (!read_cell(&cursor, &names))
        return -1;
    if (table_set_position_by_names(table, ATTR_DROP_ITEM_INDEX, names.row.c_str(), names.column.c_str()) != 0)
        return -1;
    // A drag leaving is not replayed on a cell: the superclass shows it.
    if (_ui_krn_trail_tutorial_mode() != 0 && action != UI_ACTION_DRAG_LEAVE) {
        if (cursor != nullptr && *cursor != 0) {
            const int read = drop ? uitrl::_ui_trl_get_drop_position(table, &cursor, nullptr)
                                  : uitrl::_ui_trl_get_drag_over_position(table, &cursor, nullptr);
            if (read != 0 || (drop && uiplat::_ui_dnd_accepts_drag(table) == 0))
                return -1;
        }
        return play_position(table, action, ATTR_DROP_ITEM_INDEX, names) == -1 ? -1 : 0;
    }
    const char16_t* rest = cursor != nullptr ? cursor : u"";
    return drop ? _ui_krn_trl_get_drop(table, action, rest) : _ui_krn_trl_get_drag_over(table, action, rest);
}

} // namespace

void table_keep_superclass_trail(KrnActionFn* write, KrnReadTrailFn* read)
{
    superclass() = {write, read};
}

int table_write_trail_data(db_handle table, int32_t action)
{
    switch (action) {
    case UI_ACTION_ARM:
        if (write_position(table, ATTR_SEL_ANCHOR_POS, GO_ON) != 0)
            return -1;
        return _ui_krn_trl_put_key_pressed(table);
    case UI_ACTION_DISARM:
        return write_position(table, ATTR_FOCUS_ITEM, END_LINE);
    case UI_ACTION_SELECT:
    case UI_ACTION_ACTIVATE:
        return _ui_trail_write_attr(table, ATTR_SELECTED_NAMES, 0, END_LINE);
    case UI_ACTION_R_BUTTON_ARM:
    case UI_ACTION_TRIGGER:
        return write_position(table, ATTR_LAST_ENTERED_ITEM_ID, END_LINE);
    case UI_ACTION_DRAG:
        return write_position(table, ATTR_DRAG_ITEM_INDEX, END_LINE);
    case UI_ACTION_DROP:
    case UI_ACTION_DRAG_ENTER:
        if (write_position(table, ATTR_DROP_ITEM_INDEX, GO_ON) != 0)
            return -1;
        return _ui_krn_trl_put_drop(table);
    case UI_ACTION_DRAG_OVER:
    case UI_ACTION_DRAG_LEAVE:
        if (write_position(table, ATTR_DROP_ITEM_INDEX, GO_ON) != 0)
            return -1;
        return _ui_krn_trl_put_drag_over(table);
    case UI_ACTION_KEY:
        return _ui_krn_trl_put_key_pressed(table);
    default:
        return superclass().write != nullptr ? superclass().write(table, action) : -1;
    }
}

int table_read_trail_data(db_handle table, int32_t action, const char16_t* line)
{
    switch (action) {
    case UI_ACTION_ARM:
        return read_arm(table, line);
    case UI_ACTION_DISARM:
    case UI_ACTION_R_BUTTON_ARM:
    case UI_ACTION_TRIGGER:
    case UI_ACTION_DRAG: {
        const char16_t* cursor = line;
        cell_names names;
        if (!read_cell(&cursor, &names))
            return -1;
        const int32_t attribute = action == UI_ACTION_DISARM ? int32_t{ATTR_FOCUS_ITEM}
                                  : action == UI_ACTION_DRAG ? int32_t{ATTR_DRAG_ITEM_INDEX}
                                                             : int32_t{ATTR_LAST_ENTERED_ITEM_ID};
        const int result = play_position(table, action, attribute, names);
        // Outside tutorial mode the played drag starts from the Table, as
        // the pointer's drag did when it was recorded.
        if (result == 0 && action == UI_ACTION_DRAG && _ui_krn_trail_tutorial_mode() == 0)
            (void)uiplat::_ui_dnd_set_drag_component(table);
        return result;
    }
    case UI_ACTION_SELECT:
    case UI_ACTION_ACTIVATE:
        return read_selection(table, action, line);
    case UI_ACTION_DROP:
    case UI_ACTION_DRAG_ENTER:
        return read_drop(table, action, line, true);
    case UI_ACTION_DRAG_OVER:
    case UI_ACTION_DRAG_LEAVE:
        return read_drop(table, action, line, false);
    case UI_ACTION_KEY:
        return _ui_krn_trl_get_key_pressed(table, action, line);
    case UI_ACTION_FOCUS_IN:
        return _ui_krn_trl_get_focus(table, action, line);
    default:
        return superclass().read != nullptr ? superclass().read(table, action, line) : -1;
    }
}

} // namespace table
