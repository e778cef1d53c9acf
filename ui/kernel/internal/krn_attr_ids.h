// Ids of the attributes and operations that several of the kernel's files
// name by number, and the parts of a key code they take apart.
#pragma once

#include <cstdint>

enum : int32_t {
    KRN_ATTR_VISIBLE = 3,
    KRN_ATTR_SENSITIVE = 5,
    KRN_ATTR_USER_INPUT = 30,
    KRN_ATTR_NAMES = 67,
    KRN_ATTR_WIDTH = 70,
    KRN_ATTR_HEIGHT = 71,
    KRN_ATTR_REDRAW = 137,
    KRN_ATTR_VIRTUAL = 147,
    KRN_ATTR_PARENT = 157,
    KRN_ATTR_MIN_WIDTH = 192,
    KRN_ATTR_MIN_HEIGHT = 193,
    KRN_ATTR_POPUP_MENU = 207,
    KRN_ATTR_ACCELERATOR = 209,
    KRN_ATTR_ALLOW_ACTIVATE = 400,
    KRN_ATTR_GRID_ROW = 429,
    KRN_ATTR_GRID_COL = 430,
    KRN_ATTR_CHILD_MENU = 431,
    KRN_ATTR_GRID_HORZ_CELLS = 434,
    KRN_ATTR_GRID_VERT_CELLS = 435,
    KRN_ATTR_GRID_HORZ_RESIZE = 436,
    KRN_ATTR_GRID_VERT_RESIZE = 437,
    KRN_ATTR_GALLERY_EVENT_HANDLING = 525,
    KRN_ATTR_CASCADE_SENSITIVE = 547,
    KRN_ATTR_DEVICE_VALUE = 777,
    KRN_ATTR_RESOURCE_ID = 778,
    KRN_ATTR_SUB_COMPONENTS = 780,
    KRN_ATTR_RESIZED = 784,
    KRN_ATTR_POSITION_X = 789,
    KRN_ATTR_POSITION_Y = 790,
};

enum : int32_t {
    KRN_OP_MENU_CLOSE = 2025,
    KRN_OP_ADD_COMPONENT = 2053,
    KRN_OP_REPLAY_ACTION = 2182,
    KRN_OP_KILL_TIMER = 2217,
};

// The display kind whose key texts and accelerators take the alternative
// form.
inline constexpr int32_t KRN_DISPLAY_KIND_ALTERNATIVE = 23;
// The key number of a key code: (code >> KRN_KEY_NUMBER_SHIFT) & KRN_KEY_NUMBER_MASK.
inline constexpr int32_t KRN_KEY_NUMBER_SHIFT = 16;
inline constexpr int32_t KRN_KEY_NUMBER_MASK = 0xFF;
