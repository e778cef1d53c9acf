// This module implements the Table's cell attributes: reading one cell's
// record and its membership in the cell selection, and writing them back
// with the cell repainted once, when anything visible changed.
#include <cstdint>

#include "coretools/services/ct_strdup.h"
#include "ui/components/lists/internal/index_set.h"
#include "ui/components/lists/internal/message_text.h"
#include "ui/components/lists/internal/table_internal.h"
#include "ui/components/lists/internal/table_lines.h"
#include "ui/database/db_handle.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_modify.h"
#include "ui/loop/loop_help.h"

namespace table {

namespace {

// Turns a null name into "", so modify_popup_menu and modify_component can test name[0] straight
// away; a null and an empty name both mean "none".
const char* text_or_empty(ui_attr_slot slot)
{
    const char* text = text_arg(slot);
    return text != nullptr ? text : "";
}

// The flag bit an attribute of a cell reads and writes; 0 for none.
uint8_t flag_of(int32_t attribute)
{
    // These bits share the record's single flags byte. table_cell_vinquire and table_cell_apply
    // take 0 as "not a flag" and go on to offset_of, so a new flag attribute needs only a case
    // here.
    switch (attribute) {
    case ATTR_SENSITIVE:
        return CELL_SENSITIVE;
    case ATTR_TRUNCATE_LABEL:
        return CELL_TRUNCATE_LABEL;
    case ATTR_ATTACH_LEFT:
        return CELL_ATTACH_LEFT;
    case ATTR_ATTACH_TOP:
        return CELL_ATTACH_TOP;
    case ATTR_ATTACH_RIGHT:
        return CELL_ATTACH_RIGHT;
    case ATTR_ATTACH_BOTTOM:
        return CELL_ATTACH_BOTTOM;
    case ATTR_VALID_DRAG_SITE:
        return CELL_VALID_DRAG_SITE;
    case ATTR_INHERIT_POPUP_MENU:
        return CELL_INHERIT_POPUP_MENU;
    default:
        return 0;
    }
}

// Points into the record itself, so reading and writing an offset share one mapping; null sends
// the caller on to its own switch.
uint8_t* offset_of(TableCellRecord& cell, int32_t attribute)
{
    switch (attribute) {
    case ATTR_LEFT_OFFSET:
        return &cell.left_offset;
    case ATTR_TOP_OFFSET:
        return &cell.top_offset;
    case ATTR_RIGHT_OFFSET:
        return &cell.right_offset;
    case ATTR_BOTTOM_OFFSET:
        return &cell.bottom_offset;
    default:
        return nullptr;
    }
}

// The name of a component or menu a cell holds, "" for none or for a
// handle whose key has gone.
const char* held_name(db_handle held)
{
    // The handle is checked before its name is asked for, because a record can still hold the
    // handle of something since destroyed.
    if (held == DB_HANDLE_ERROR || db_is_key_handle(held) == 0)
        return "";
    const char* name = _ui_krn_get_name(held);
    return name != nullptr ? name : "";
}

// Looks the menu up before touching the cell, so an unknown name returns -1 with the previous menu
// kept. With an empty name a failed lookup is no error: DB_HANDLE_ERROR is stored and the cell has
// no menu.
int modify_popup_menu(db_handle table, TableCellRecord& cell, const char* name)
{
    const db_handle menu = table_find_menu_pane(table, name);
    if (name[0] != 0 && menu == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, "Table CellModify: Dialog %s has no MenuPane named %s",
                    path(_ui_krn_get_device(table)), name);
        return -1;
    }
    cell.popup_menu = menu;
    return 0;
}

// A component moves between cells: the one it leaves is emptied, the one
// it leaves this cell for goes out of sight.
int modify_component(db_handle table, TableCellRecord& cell, const char* name)
{
    // Stays DB_HANDLE_ERROR for an empty name, which takes the component out of the cell without
    // putting another in.
    db_handle child = DB_HANDLE_ERROR;
    if (name[0] != 0) {
        child = _ui_krn_find_component(_ui_krn_get_device(table), name);
        // The named component must be a direct child of this Table. Both failures return before
        // anything is hidden or moved.
        if (child == DB_HANDLE_ERROR || _ui_krn_get_parent(child) != table) {
            uimsg_error(UIMSG_APPLICATION, "Table CellModify: %s has no child named %s", path(table), name);
            return -1;
        }
    }
    // Setting the component the cell already holds must end here, or the next step would hide it.
    if (child == cell.component)
        return 0;
    if (cell.component != DB_HANDLE_ERROR && db_is_key_handle(cell.component) != 0 && is_managed(cell.component))
        table_hide_cell_component(cell.component);
    if (child != DB_HANDLE_ERROR) {
        int32_t row = 0;
        int32_t column = 0;
        // The search has to run before cell.component is set below; afterwards it could find this
        // very cell and empty it. The row and column it fills in are not needed.
        TableCellRecord* holder = table_find_component_cell(table, child, &row, &column);
        if (holder != nullptr)
            holder->component = DB_HANDLE_ERROR;
    }
    cell.component = child;
    return 0;
}

// Works on a copy of the Table's selected positions and writes it back, names included, only when
// set_line_selected reports 1. A -1 from it is passed on as failure; redraw is only ever raised,
// so a request from an earlier attribute survives.
int32_t modify_selected(db_handle table, int32_t row, int32_t column, bool select, bool& redraw)
{
    index_set selected = read_index_set(table, ATTR_SELECTED_ITEMS);
    const int32_t changed = set_line_selected(selected, int_of(table, ATTR_SELECTION_POLICY),
                                              cell_position(row, column, column_count(table)), select);
    if (changed == -1)
        return -1;
    if (changed == 1 && (write_index_set(table, ATTR_SELECTED_ITEMS, selected) != 0 ||
                         table_sync_selected_names(table) != 0))
        return -1;
    // Setting a cell's selection ends the Table's mixed value even if the set itself did not
    // change, and that alone calls for a repaint.
    if (int_of(table, ATTR_MIXED_VALUE) != 0) {
        (void)_ui_attr_modify_int(table, ATTR_MIXED_VALUE, 0);
        redraw = true;
    } else if (changed == 1) {
        redraw = true;
    }
    return 0;
}

// Both -1 and 255 count as no colour, so going from -1 to 255 changes nothing on screen, while
// going from -1 to 7 does.
bool both_without_color(int32_t old_value, int32_t new_value)
{
    const auto none = [](int32_t value) { return value == -1 || value == 255; };
    return none(old_value) && none(new_value);
}

} // namespace

// Walks attribute and address pairs, trying each attribute as a flag, then as an offset, then in
// the switch. The attribute decides what type the address must point to. A cell without a record
// gives 0 and leaves the caller's variables untouched.
int table_cell_vinquire(db_handle table, int32_t row, int32_t column, const ui_attr_slot* cursor)
{
    TableCellRecord* cell = table_cell_record(table, row, column);
    if (cell == nullptr)
        return 0;
    int error = 0;
    for (int32_t attribute = 0; (attribute = _ui_krn_next_attr("CellInquire", table, &cursor, &error)) != 0;) {
        // The slot is consumed before the null test, so a null address skips just this pair and
        // the cursor stays in step with the list.
        void* address = out_arg<void>(*cursor++);
        if (address == nullptr)
            continue;
        auto* integer = static_cast<int32_t*>(address);
        if (const uint8_t bit = flag_of(attribute); bit != 0) {
            *integer = (cell->flags & bit) != 0 ? 1 : 0;
            continue;
        }
        if (const uint8_t* offset = offset_of(*cell, attribute); offset != nullptr) {
            *integer = *offset;
            continue;
        }
        switch (attribute) {
        // Strings are handed out as duplicates, so the caller's copy does not depend on the
        // record's own text staying in place.
        case ATTR_LABEL:
            *static_cast<char16_t**>(address) = wcstr_dup(cell_text(cell->label));
            break;
        case ATTR_HELP_TEXT:
            *static_cast<char16_t**>(address) = wcstr_dup(cell_text(cell->help_text));
            break;
        case ATTR_LINK:
            *static_cast<char**>(address) = cstr_dup(cell_link(cell->link));
            break;
        case ATTR_COMPONENT:
            *static_cast<char**>(address) = cstr_dup(held_name(cell->component));
            break;
        case ATTR_POPUP_MENU:
            // Reading also tidies up: the handle of a menu that is gone is dropped from the record
            // here, whereas a stale component handle is merely reported as "".
            if (cell->popup_menu != DB_HANDLE_ERROR && db_is_key_handle(cell->popup_menu) == 0)
                cell->popup_menu = DB_HANDLE_ERROR;
            *static_cast<char**>(address) = cstr_dup(held_name(cell->popup_menu));
            break;
        case ATTR_FOREGROUND:
            *integer = cell->foreground;
            break;
        case ATTR_BACKGROUND:
            *integer = cell->background;
            break;
        case ATTR_USER_DATA:
            *static_cast<void**>(address) = cell->user_data;
            break;
        // Selection is not part of the record; it is looked up by position in the Table's own
        // index set.
        case ATTR_SELECTED:
            *integer = index_set_has(read_index_set(table, ATTR_SELECTED_ITEMS),
                                     cell_position(row, column, column_count(table)))
                           ? 1
                           : 0;
            break;
        case ATTR_RECTANGLE: {
            // Zeroed first because the call's result is ignored, so the caller is never given
            // uninitialised numbers.
            ui_rect rect{0, 0, 0, 0};
            (void)table_position_rectangle(table, cell_position(row, column, column_count(table)), false, &rect);
            *static_cast<ui_rect*>(address) = rect;
            break;
        }
        default:
            // An unknown attribute ends the walk, but values already written for earlier pairs
            // stay written.
            uimsg_error(UIMSG_APPLICATION, "Table CellInquire: Cannot inquire %s", _ui_krn_attr_name(table, attribute));
            return -1;
        }
    }
    return error == -1 ? -1 : 0;
}

// The cursor is passed by value, so the walk in table_cell_vinquire leaves this one at the start
// of the list for the saving step, which needs the same list again.
int table_cell_retrieve(db_handle table, int32_t row, int32_t column, const ui_attr_slot* cursor)
{
    if (table_cell_vinquire(table, row, column, cursor) != 0)
        return -1;
    return _ui_krn_save_inquired_values(cursor) == 0 ? 0 : -1;
}

// Applies the list in order and stops at the first failure without undoing what came before.
// *redraw is therefore meaningful even when the result is -1.
int table_cell_apply(db_handle table, int32_t row, int32_t column, const ui_attr_slot* cursor, bool* redraw)
{
    *redraw = false;
    TableCellRecord* cell = table_cell_record(table, row, column);
    if (cell == nullptr)
        return 0;
    int result = 0;
    int error = 0;
    for (int32_t attribute = 0;
         result == 0 && (attribute = _ui_krn_next_attr("CellModify", table, &cursor, &error)) != 0;) {
        const ui_attr_slot value = *cursor++;
        if (const uint8_t bit = flag_of(attribute); bit != 0) {
            // The arithmetic is done in int and narrowed back to the byte: with flags 0x05 and bit
            // 0x04, a zero value gives 0x01 and a nonzero one leaves 0x05.
            const auto flags = static_cast<uint8_t>(int_arg(value) != 0 ? cell->flags | bit : cell->flags & ~bit);
            // Drag sites and popup inheritance are not drawn.
            if (flags != cell->flags && bit != CELL_VALID_DRAG_SITE && bit != CELL_INHERIT_POPUP_MENU)
                *redraw = true;
            cell->flags = flags;
            continue;
        }
        if (uint8_t* offset = offset_of(*cell, attribute); offset != nullptr) {
            // Only the low byte is kept, so 300 is stored as 44 and -1 as 255. Comparing the
            // stored form means that writing 300 over 44 asks for no repaint.
            const auto stored = static_cast<uint8_t>(int_arg(value) & 0xFF);
            if (stored != *offset)
                *redraw = true;
            *offset = stored;
            continue;
        }
        switch (attribute) {
        case ATTR_LABEL:
            result = table_set_cell_text(&cell->label, wide_arg(value));
            *redraw = true;
            break;
        case ATTR_LABEL_MSG_ID: {
            // A message that cannot be found fails the call and leaves the present label alone.
            const char16_t* text = message_text_or_report(table, int_arg(value));
            result = text != nullptr ? table_set_cell_text(&cell->label, text) : -1;
            *redraw = *redraw || text != nullptr;
            break;
        }
        case ATTR_HELP_TEXT:
        case ATTR_HELP_TEXT_MSG_ID: {
            const char16_t* text = attribute == ATTR_HELP_TEXT ? wide_arg(value)
                                                               : message_text_or_report(table, int_arg(value));
            // Null is an error only for a message id; a null ATTR_HELP_TEXT is passed on to
            // table_set_cell_text. Help text is not drawn, so neither asks for a repaint.
            if (attribute != ATTR_HELP_TEXT && text == nullptr) {
                result = -1;
                break;
            }
            result = table_set_cell_text(&cell->help_text, text);
            (void)uiloop::_ui_help_notify(table, UI_HELP_ITEM_CHANGED);
            break;
        }
        case ATTR_FOREGROUND: {
            const int32_t color = int_arg(value);
            if (color != cell->foreground) {
                // A text colour shows only where there is a label; a background, below, shows
                // without one.
                if (cell->label != nullptr && !both_without_color(cell->foreground, color))
                    *redraw = true;
                cell->foreground = color;
            }
            break;
        }
        case ATTR_BACKGROUND: {
            const int32_t color = int_arg(value);
            if (color != cell->background) {
                if (!both_without_color(cell->background, color))
                    *redraw = true;
                cell->background = color;
            }
            break;
        }
        case ATTR_USER_DATA:
            // Only the pointer is stored; what it points to is neither copied nor released here.
            cell->user_data = out_arg<void>(value);
            break;
        case ATTR_LINK: {
            const char* link = text_arg(value);
            // Has to be tested before the link is replaced, since either the old or the new link
            // may affect how the label looks.
            if (cell->link != nullptr || (link != nullptr && link[0] != 0))
                *redraw = true;
            result = table_set_cell_link(&cell->link, link);
            break;
        }
        case ATTR_POPUP_MENU:
            result = modify_popup_menu(table, *cell, text_or_empty(value));
            break;
        case ATTR_COMPONENT:
            result = modify_component(table, *cell, text_or_empty(value));
            break;
        case ATTR_SELECTED:
            result = modify_selected(table, row, column, int_arg(value) != 0, *redraw);
            break;
        default:
            uimsg_error(UIMSG_APPLICATION, "Table CellModify: Cannot modify %s", _ui_krn_attr_name(table, attribute));
            result = -1;
            break;
        }
    }
    // A list that could not be read to its end fails too, even if each attribute applied before
    // that succeeded.
    return result == 0 && error != -1 ? 0 : -1;
}

// Repaints at most once for the whole list, and does so even after a failure, because attributes
// ahead of the failing one have already taken effect.
int table_cell_vmodify(db_handle table, int32_t row, int32_t column, const ui_attr_slot* cursor)
{
    bool redraw = false;
    const int result = table_cell_apply(table, row, column, cursor, &redraw);
    if (redraw)
        table_redraw_cell_if_shown(table, row, column);
    return result;
}

} // namespace table
