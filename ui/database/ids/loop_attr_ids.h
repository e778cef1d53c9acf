// The ids of the attributes and operations that applications name in the
// public calls (ui_inquire, ui_modify, ui_free, ui_do_operation).
#pragma once

#include <cstdint>

#include "ui/database/ids/krn_ids.h" // UI_ATTR_LABEL and the kernel's other ids

enum : int32_t {
    UI_ATTR_BITMAP = 1,
    UI_ATTR_VISIBLE = 3,
    UI_ATTR_SENSITIVE = 5,
    UI_ATTR_SELECTED_NAME = 468,
    UI_ATTR_SELECTED_ITEM = 492,
};

// A component's rectangle on the screen (a ui_rect).
inline constexpr int32_t UI_OP_GET_COMP_SCREEN_RECT = 2348;
