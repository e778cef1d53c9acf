// Attribute ids and shared private pieces of the resource manager's modules.
// Main thread.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

enum : int32_t {
    RES_ATTR_BITMAP = 1,
    RES_ATTR_DIALOG_STYLE = 16,
    RES_ATTR_FOCUS = 29,
    RES_ATTR_MAPPED = 43,
    RES_ATTR_NAMES = 67,
    RES_ATTR_SELECTED_NAMES = 72,
    RES_ATTR_ITEM_IMAGE = 87,
    RES_ATTR_PARENT = 157,
    RES_ATTR_AUTO_FOCUS = 181,
    RES_ATTR_POPUP_MENU = 207,
    RES_ATTR_MENU_NAMES = 208,
    RES_ATTR_ACCELERATOR = 209,
    RES_ATTR_FOREGROUND_COLOR = 210,
    RES_ATTR_BACKGROUND_COLOR = 211,
    RES_ATTR_FILE_NAME = 263,
    RES_ATTR_RES_NAME = 264,
    RES_ATTR_MANAGED = 313,
    RES_ATTR_INSTANCE_POS = 334,
    RES_ATTR_AUTO_COPY = 415,
    RES_ATTR_CHILD_MENU = 431,
    RES_ATTR_ITEM_FOREGROUND_COLORS = 451,
    RES_ATTR_ITEM_BACKGROUND_COLORS = 452,
    RES_ATTR_ACTIVATED = 567,
    RES_ATTR_MAC_ACCELERATOR = 572,
    RES_ATTR_DEVICE_VALUE = 777,
    RES_ATTR_RESOURCE_ID = 778,
    RES_ATTR_RES_SEARCH_ID = 785,
    RES_ATTR_LAYOUT = 792,
};

// Pre-order visitor: 0 at a key named like data (a text), 1 elsewhere
// (ExternalFile keys included).
int _ui_compare_comp_name(db_handle key, void* data);

// Whether the key holds the attribute (the database's own test: the manager
// also runs on keys the kernel has not entered).
[[nodiscard]] bool res_holds(db_handle key, int32_t attribute);
// A tree visitor that unmanages each key: 1 to go on, -1 after a failure.
int res_unmanage_visitor(db_handle key, void*);
