// The family of trail readers and writers the component kinds share: the
// building blocks (items, cells, drop and drag-over positions, screen
// positions, inquired and registered values, the Tree key renumbering) and
// the members a kind's write-trail-data and read-trail-data methods choose
// by action. A writer writes its values after the line head the trail's
// action writer wrote and ends the logical line on every path that returns
// 0; -1 says the class writes nothing for the action. A reader takes the
// rest of the line (null: the values come from the following line) and
// answers 0, -1 for bad data, or the result of the operation it ran; in
// tutorial mode it hands the action and its values to the component's
// replay operation instead of setting them. Values read are freed here on
// every path. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/database/ui_geometry.h"

namespace uitrl {

// Line ends of the writers, as the value writer takes them.
enum : int32_t {
    TRL_CONTINUE = 0, // " \" and a line feed: the logical line goes on
    TRL_END_LINE = 1,
};

// Position records of drops and drag-overs: positions in thousandths of
// the component's size (or of the item's rectangle).
struct trl_drop_record {
    int32_t count = 0; // values read: 3, 4, 5 or 7 (drag-over 2, 3, 4 or 6)
    ui_point item{};   // thousandths of the item's rectangle (count 7, drag-over 6)
    int has_item = 0;
};

// ---- Building blocks --------------------------------------------------------------------------
// An item name into name_attribute (or its index into index_attribute when
// the component has one; -1 for a name not in its names, which fails);
// with a position the drag state's pointer goes to that point of the item's
// rectangle. 0, or -1.
int _ui_trail_get_item(db_handle component, int32_t action, int32_t name_attribute, int32_t index_attribute,
                       const char16_t** cursor, const ui_point* position);
// As _ui_trail_get_item; then, when more text follows and the index is
// negative, the group name into group_attribute.
int _ui_trail_get_group_item(db_handle component, int32_t action, int32_t name_attribute, int32_t index_attribute,
                             int32_t group_attribute, const char16_t** cursor, const ui_point* position);
// A row and column (a string array of at least two) handed to the set-cell
// operation (arguments: row, column). 0, -1, or the operation's result.
int _ui_trl_get_cell(db_handle component, int32_t action, int32_t set_cell_operation, const char16_t** cursor,
                     const ui_point* position);
// The drop record and the drag data after it, stored in the drag state.
// -1 for a record of fewer than 3, of 6 or of more than 7 values, or for
// data that cannot be read.
int _ui_trl_get_drop_position(db_handle component, const char16_t** cursor, trl_drop_record* record);
// The drag-over record (2, 3, 4 or 6 values) into the drag state.
int _ui_trl_get_drag_over_position(db_handle component, const char16_t** cursor, trl_drop_record* record);
// A screen position (thousandths of the screen, modifiers) into the drag
// state with target (0, 0) and zone 1. 0, or -1.
int _ui_trl_get_screen_position(const char16_t** cursor);
// The pointer as thousandths of the component's size (and of the item's
// rectangle when given), the zone, the modifiers and the drag data kind,
// then the drag data with end. 0, or -1.
int _ui_trl_put_drop_position(db_handle component, const ui_rect* item, int32_t end);
int _ui_trl_put_drag_over_position(db_handle component, const ui_rect* item, int32_t end);
// The pointer and target as thousandths of the screen and the modifiers;
// ends the line.
int _ui_trl_put_screen_fraction();
// The get-cell operation's row and column (arguments: addresses of two
// const char* it points at names the component keeps) as a string array
// of two with end; a missing name ends the line without values. 0, or the
// operation's failure.
int _ui_trl_put_cell(db_handle component, int32_t get_cell_operation, int32_t end);
// The inquired attribute with its type and end; an inquiry failure
// returns without writing.
int _ui_trail_write_inquired_attr(db_handle component, int32_t attribute, int32_t end);
// The item attribute and, when the group attribute is not empty, the group
// behind it; end after the last.
int _ui_trail_write_group_attr(db_handle component, int32_t item_attribute, int32_t group_attribute, int32_t end);
// Reads the values registered for the component's class and the action and
// sets each through the class's modify. 0, -1 for a value that cannot be
// read, or the failed modify's result (some attributes are let pass while
// the strict-values switch is off).
int _ui_trail_read_class_action_attrs(db_handle component, int32_t action, const char16_t* data);
// The Tree's key numbers in the trail: the low five bits renumbered, the
// upper bits kept.
[[nodiscard]] int32_t _ui_trl_tree_key_to_trail(int32_t key);
[[nodiscard]] int32_t _ui_trl_tree_key_from_trail(int32_t key);

// ---- Writers ----------------------------------------------------------------------------------
int _ui_trl_put_drop(db_handle component);
int _ui_trl_put_drag_over(db_handle component);
int _ui_trl_put_screen_position(db_handle component);
int _ui_trl_put_key_pressed(db_handle component);
int _ui_trl_put_selected_names(db_handle component);
int _ui_trl_put_group_selected_names(db_handle component);
int _ui_trl_put_entered_item(db_handle component);
int _ui_trl_put_drag_item(db_handle component);
// Drop and drag-over positions relative to the item _DropItem names, then
// _DropItem.
int _ui_trl_put_drop_item(db_handle component);
int _ui_trl_put_drag_over_item(db_handle component);
int _ui_trl_put_tree_key(db_handle component);
int _ui_trl_put_move(db_handle dialog);
int _ui_trl_put_resize(db_handle dialog);
// The selection's two ends, the caret's end second.
int _ui_trl_put_selection_position(db_handle component);
// RichValue (while the component shows rich text) or Value; the masked
// writer writes a password as as many "*".
int _ui_trl_put_value(db_handle component);
int _ui_trl_put_value_masked(db_handle component);
// Double when the input type is 3, else Integer.
int _ui_trl_put_number(db_handle component);
int _ui_trl_put_set_state(db_handle component);
// The pointer over a drawing surface: x, y and the key flags as one array
// of 3 when _CursorPos holds two values, else _CursorPos as it is.
int _ui_trl_put_cursor_pos(db_handle component);
int _ui_trl_put_entered_group(db_handle component);
// The item, and its group behind it when the group is not empty.
int _ui_trl_put_entered_group_item(db_handle component);
int _ui_trl_put_drag_group_item(db_handle component);
// _LastEnteredItem (also empty), then the Set of that item or, for an
// empty name, of the first selectable item; without any item the name
// alone ends the line.
int _ui_trl_put_item_state(db_handle component);
// The item, its group when not empty, then _Link on the continued line.
int _ui_trl_put_link(db_handle component);

// ---- Readers ----------------------------------------------------------------------------------
int _ui_trl_get_drop(db_handle component, int32_t action, const char16_t* data);
int _ui_trl_get_drag_over(db_handle component, int32_t action, const char16_t* data);
int _ui_trl_get_nothing_position(db_handle component, int32_t action, const char16_t* data);
int _ui_trl_get_focus(db_handle component, int32_t action, const char16_t* data);
int _ui_trl_get_key_pressed(db_handle component, int32_t action, const char16_t* data);
int _ui_trl_get_selected_names(db_handle component, int32_t action, const char16_t* data);
int _ui_trl_get_group_selected_names(db_handle component, int32_t action, const char16_t* data);
int _ui_trl_get_entered_item(db_handle component, int32_t action, const char16_t* data);
int _ui_trl_get_drag_item(db_handle component, int32_t action, const char16_t* data);
int _ui_trl_get_drop_item(db_handle component, int32_t action, const char16_t* data);
int _ui_trl_get_drag_over_item(db_handle component, int32_t action, const char16_t* data);
int _ui_trl_get_tree_key(db_handle component, int32_t action, const char16_t* data);
// The text kinds': a value into RichValue (a component showing rich text)
// or Value, marking _TextChanged; then, for Activate, the Update action
// fired (an empty line sets nothing). The selection's ends as anchor and
// caret.
int _ui_trl_get_value(db_handle component, int32_t action, const char16_t* data);
int _ui_trl_get_value_update(db_handle component, int32_t action, const char16_t* data);
int _ui_trl_get_selection_position(db_handle component, int32_t action, const char16_t* data);
// Integer (input type 2) or Double (3) set; another input type is -1.
int _ui_trl_get_number(db_handle component, int32_t action, const char16_t* data);
// Set from the line (or the next one when the data begins with a
// backslash); an empty data part moves Set on to its next state (0, 1,
// and 2 with 3State); no data part at all is -1.
int _ui_trl_get_set_state(db_handle component, int32_t action, const char16_t* data);
// _CursorPos and _KeyPressed from 2 or 3 values; another count clears both.
int _ui_trl_get_cursor_pos(db_handle component, int32_t action, const char16_t* data);
// The component's menu closed (nothing in tutorial mode).
int _ui_trl_get_menu_close(db_handle component, int32_t action, const char16_t* data);
// A MenuPane popped up, or the menu of a CascadeButton; another kind is
// reported and -1.
int _ui_trl_get_open(db_handle component, int32_t action, const char16_t* data);
// _LastEnteredGroup set and that group (the one at index -1 for an empty
// name) expanded for Expand, collapsed for Collapse.
int _ui_trl_get_entered_group(db_handle component, int32_t action, const char16_t* data);
// An item name and a state: _LastEnteredItem set, the item (the first
// selectable one for an empty name) checked to be sensitive and visible,
// else reported and -1, and its Set becomes the state.
int _ui_trl_get_item_enter(db_handle component, int32_t action, const char16_t* data);
// The item, its group when the item is not one of the names, and _Link.
int _ui_trl_get_link(db_handle component, int32_t action, const char16_t* data);
// The Dialog's: a new place (or size) from screen fractions through the
// dialog's set-position (set-rectangle) operation; an empty array
// maximizes. Minimize and Restore set _Minimized.
int _ui_trl_get_move(db_handle dialog, int32_t action, const char16_t* data);
int _ui_trl_get_resize(db_handle dialog, int32_t action, const char16_t* data);
int _ui_trl_get_minimize(db_handle dialog, int32_t action, const char16_t* data);
int _ui_trl_get_restore(db_handle dialog, int32_t action, const char16_t* data);

} // namespace uitrl
