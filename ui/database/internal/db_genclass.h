// Attribute ids and helpers shared by the generic inquire and modify.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ids/loop_attr_ids.h" // the ids applications name, the kernel's among them

// The generic inquire's and modify's own.
enum : int32_t {
    UI_ATTR_SELECTION_POLICY = 10,
    UI_ATTR_EDITABLE = 14,
    UI_ATTR_HELP = 25,
    UI_ATTR_MAPPED = 43,
    UI_ATTR_NAMES = 67,
    UI_ATTR_GENERIC_LABELS = 68,
    UI_ATTR_SELECTED_NAMES = 72,
    UI_ATTR_AVAILABLE = 63,
    UI_ATTR_REDRAW = 137,
    UI_ATTR_DRAG_TYPE = 156,
    UI_ATTR_MIXED_VALUE = 177,
    UI_ATTR_MIN_WIDTH = 192,
    UI_ATTR_ACCELERATOR = 209,
    UI_ATTR_BUTTON_ALIGNMENT = 235,
    UI_ATTR_CURSOR = 242,
    UI_ATTR_PALETTE_ID = 266,
    UI_ATTR_CLASS_NAME = 282,
    UI_ATTR_PARENT_NAME = 283,
    UI_ATTR_CHILD_NAMES = 284,
    UI_ATTR_SELECTED_ITEMS = 289,
    UI_ATTR_FONT_NAME = 307,
    UI_ATTR_FONT_STYLE = 308,
    UI_ATTR_FONT_SIZE = 309,
    UI_ATTR_MANAGED = 313,
    UI_ATTR_READ_ONLY = 314,
    UI_ATTR_DRAG_CURSOR = 321,
    UI_ATTR_ILLEGAL_DRAG_CURSOR = 328,
    UI_ATTR_RESOURCE_NAME = 338,
    UI_ATTR_DRAG_TEXT = 342,
    UI_ATTR_LAST_ENTERED_ITEM = 346,
    UI_ATTR_LAST_ENTERED_ITEM_ID = 347,
    UI_ATTR_FONT_CLASS = 360,
    UI_ATTR_VALID_DROP_TYPES = 404,
    UI_ATTR_DRAG_FILES = 418,
    UI_ATTR_DRAG_DEVICE = 419,
    UI_ATTR_DRAG_ITEM = 424,
    UI_ATTR_DRAG_ITEM_INDEX = 425,
    UI_ATTR_DROP_ITEM = 426,
    UI_ATTR_DROP_ITEM_INDEX = 427,
    UI_ATTR_DRAG_COMPONENT = 515,
    UI_ATTR_DRAG_MENU = 552,
    UI_ATTR_DRAG_MENU_ID = 553,
    UI_ATTR_FOCUS_PREVIOUS = 559,
    UI_ATTR_FOCUS_NEXT = 560,
    UI_ATTR_DROP_DEVICE = 564,
    UI_ATTR_DROP_COMPONENT = 565,
    UI_ATTR_MAC_ACCELERATOR = 572,
    UI_ATTR_RESIZED = 784,
};

// The component is the drag source or the dragged component (or, with
// target_too, the drop target).
[[nodiscard]] bool _ui_genclass_in_drag(db_handle component, bool target_too);
// The component holds _MixedValue, it is set, and the class lets
// applications set it.
[[nodiscard]] bool _ui_genclass_is_mixed(db_handle component);

// The index attribute behind an item-name attribute.
[[nodiscard]] inline int32_t _ui_genclass_item_index_attribute(int32_t attribute)
{
    switch (attribute) {
    case UI_ATTR_LAST_ENTERED_ITEM:
        return UI_ATTR_LAST_ENTERED_ITEM_ID;
    case UI_ATTR_DRAG_ITEM:
        return UI_ATTR_DRAG_ITEM_INDEX;
    default:
        return UI_ATTR_DROP_ITEM_INDEX;
    }
}

// Whether the component's key holds the attribute (no kernel query: the
// generic methods run on keys the kernel may not know yet).
[[nodiscard]] inline bool _ui_genclass_holds(db_handle component, int32_t attribute)
{
    return db_value_by_name(component, attribute) != DB_HANDLE_ERROR;
}
