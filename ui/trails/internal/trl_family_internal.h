// What the trail family's files share: the attribute and operation ids they
// name, and the small steps every member takes (attribute access that
// tolerates a missing attribute, class-level sets, owned copies of values
// read from the line, writers of plain values, the replay operation of
// tutorial mode). Main thread only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "ui/database/db_handle.h"

namespace uitrl {

enum : int32_t {
    TRL_ATTR_VALUE = 15,
    TRL_ATTR_X_POS = 21,
    TRL_ATTR_Y_POS = 22,
    TRL_ATTR_FOCUS = 29,
    TRL_ATTR_NAMES = 67,
    TRL_ATTR_WIDTH = 70,
    TRL_ATTR_HEIGHT = 71,
    TRL_ATTR_SELECTED_NAMES = 72,
    TRL_ATTR_SELECTABLE_NAMES = 73,
    TRL_ATTR_INTEGER = 115,
    TRL_ATTR_RECTANGLE = 144,
    TRL_ATTR_MAXIMIZED = 148,
    TRL_ATTR_MINIMIZED = 169,
    TRL_ATTR_USER_RESIZE = 184,
    TRL_ATTR_MIN_WIDTH = 192,
    TRL_ATTR_MIN_HEIGHT = 193,
    TRL_ATTR_KEY_PRESSED = 202,
    TRL_ATTR_TREE_CELL_INPUT = 236,
    TRL_ATTR_TREE_KEY_PRESSED = 285,
    TRL_ATTR_SASH_POSITION = 302,
    TRL_ATTR_DRAG_GROUP = 303,
    TRL_ATTR_LAST_ENTERED_ITEM = 346,
    TRL_ATTR_LAST_ENTERED_ITEM_ID = 347,
    TRL_ATTR_FORCE_ON_SCREEN = 361,
    TRL_ATTR_TEXT_CHANGED = 364,
    TRL_ATTR_VISIBLE_NAMES = 394,
    TRL_ATTR_DRAG_ITEM = 424,
    TRL_ATTR_DRAG_ITEM_INDEX = 425,
    TRL_ATTR_DROP_ITEM = 426,
    TRL_ATTR_DROP_ITEM_INDEX = 427,
    TRL_ATTR_SELECTED_COLUMN_NAMES = 442,
    TRL_ATTR_LAST_KEY_PRESSED = 478,
    TRL_ATTR_SELECTED_ROW_NAMES = 488,
    TRL_ATTR_LINK = 500,
    TRL_ATTR_RICH_TEXT = 505,
    TRL_ATTR_RICH_VALUE = 508,
};

enum : int32_t {
    TRL_OP_ACTIVATE_DIALOG = 2010,
    TRL_OP_GET_CARET_POSITION = 2091,
    TRL_OP_SET_SELECTION_POSITION = 2094,
    TRL_OP_GET_SELECTION_POSITION = 2095,
    TRL_OP_SET_COMPONENT_POS = 2157,
    TRL_OP_REPLAY_ACTION = 2182,
    TRL_OP_ITEM_INQUIRE = 2202,
    TRL_OP_CELL_INQUIRE = 2161,
    TRL_OP_SET_COMPONENT_RECT = 2297,
};

// The value of an attribute, or the fallback when the component lacks it.
[[nodiscard]] int32_t trl_int(db_handle component, int32_t attribute, int32_t fallback);
[[nodiscard]] std::string trl_text(db_handle component, int32_t attribute);
[[nodiscard]] std::vector<std::string> trl_texts(db_handle component, int32_t attribute);
// The text the class answers for an attribute (some kinds keep an item by
// its index and answer its name); the stored text when the class does not
// answer; empty without the attribute.
[[nodiscard]] std::string trl_inquired_text(db_handle component, int32_t attribute);
// Sets through the class's modify: 0, or its failure.
int trl_set_int(db_handle component, int32_t attribute, int32_t value);
int trl_set_text(db_handle component, int32_t attribute, const std::string& value);
int trl_set_texts(db_handle component, int32_t attribute, const std::vector<std::string>& values);
// Reads a value of the type and sets it through the class's modify: 0, the
// modify's failure, or -2 when the value could not be read.
int trl_read_and_set(db_handle component, int32_t attribute, int32_t type, const char16_t** cursor);

[[nodiscard]] bool trl_tutorial();
// The component's replay operation with the action and the values.
int trl_replay(db_handle component, int32_t action, std::initializer_list<intptr_t> values);
// A class operation with the values as its argument slots.
int trl_operation(db_handle component, int32_t operation, std::initializer_list<intptr_t> values);

// Owned copies of values read at *cursor (null: from the next line): 0, or
// -1 when the value cannot be read.
int trl_read_int(const char16_t** cursor, int32_t* out);
int trl_read_ints(const char16_t** cursor, std::vector<int32_t>* out);
int trl_read_doubles(const char16_t** cursor, std::vector<double>* out);
int trl_read_string(const char16_t** cursor, std::string* out);
int trl_read_wide(const char16_t** cursor, std::u16string* out);
int trl_read_strings(const char16_t** cursor, std::vector<std::string>* out);
// The line the values of a "next line if needed" member come from: the
// data itself, or the following line when the data is missing, empty or
// begins with a backslash (null at the end of the trail).
[[nodiscard]] const char16_t* trl_values_line(const char16_t* data);

int trl_write_ints(const std::vector<int32_t>& values, int32_t end);
int trl_write_text(const std::string& text, int32_t end);

} // namespace uitrl
