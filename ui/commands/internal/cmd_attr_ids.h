// The attribute ids and data type codes the command manager reads and
// writes on components and in its attribute store.
#pragma once

#include <cstdint>

namespace uicmd {

enum : int32_t {
    CMD_ATTR_COLUMNS = 12,
    CMD_ATTR_VALUE = 15,
    CMD_ATTR_SET = 31,
    CMD_ATTR_VISIBLE_ROWS = 32,
    CMD_ATTR_BUTTON_STYLE = 36,
    CMD_ATTR_ATTACH_LEFT = 59,
    CMD_ATTR_ATTACH_RIGHT = 60,
    CMD_ATTR_ATTACH_TOP = 61,
    CMD_ATTR_ATTACH_BOTTOM = 62,
    CMD_ATTR_NAMES = 67,
    CMD_ATTR_SELECTED_NAMES = 72,
    CMD_ATTR_INTEGER = 115,
    CMD_ATTR_MIN_COLUMNS = 194,
    CMD_ATTR_ACCELERATOR = 209,
    CMD_ATTR_TOP_OFFSET = 214,
    CMD_ATTR_BOTTOM_OFFSET = 215,
    CMD_ATTR_LEFT_OFFSET = 216,
    CMD_ATTR_RIGHT_OFFSET = 217,
    CMD_ATTR_STRING = 250,
    CMD_ATTR_WIDE_STRING = 251,
    CMD_ATTR_DOUBLE = 252,
    CMD_ATTR_INPUT_TYPE = 259,
    CMD_ATTR_PALETTE_ID = 266,
    CMD_ATTR_NO_OP_COMMAND_ID = 299,
    CMD_ATTR_LAST_ENTERED_ITEM = 346,
    CMD_ATTR_LAST_ENTERED_ITEM_ID = 347,
    CMD_ATTR_CASCADE_SENSITIVE = 547,
    CMD_ATTR_MAC_ACCELERATOR = 572,
};

// The kernel's data type codes of attributes.
enum : int32_t {
    CMD_TYPE_INT = 1,
    CMD_TYPE_DOUBLE = 2,
    CMD_TYPE_STRING = 3,
    CMD_TYPE_WSTRING = 4,
    CMD_TYPE_POINTER = 5,
    CMD_TYPE_BOOLEAN = 6,
    CMD_TYPE_BYTE = 7,
    CMD_TYPE_SHORT = 8,
    CMD_TYPE_ARRAY = 0x100,
};

[[nodiscard]] inline bool cmd_type_is_array(int32_t type)
{
    return (type & CMD_TYPE_ARRAY) != 0;
}

[[nodiscard]] inline bool cmd_type_is_integer(int32_t type)
{
    return type == CMD_TYPE_INT || type == CMD_TYPE_BOOLEAN || type == CMD_TYPE_BYTE || type == CMD_TYPE_SHORT;
}

// The operation that inquires an attribute of one item.
inline constexpr int32_t CMD_OP_ITEM_INQUIRE = 2202;
// The ghost-session event of an attribute written through a class.
inline constexpr int32_t CMD_GHOST_CLASS_MODIFY = 9;

} // namespace uicmd
