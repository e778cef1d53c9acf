// Class default values: attribute values a class key holds for its
// instances, each stored with the attribute's registry type. A value is
// given as the database's data argument (the integer itself, the address
// of a double, a text, the address of an address; an array default is
// empty). Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

struct ui_krn_default {
    int32_t attribute; // UI_ATTR_LIST_END ends a list
    const void* value;
};

// Adds each default the key lacks. 0, or -1 when an attribute has no
// registry type or the value cannot be added.
int krn_add_class_defaults(db_handle key, const ui_krn_default* defaults);
// Sets count defaults, replacing values the key holds. 0, or -1.
int krn_replace_class_defaults(db_handle key, int32_t count, const ui_krn_default* defaults);
// Adds the defaults and makes their attributes application attributes.
int krn_add_appl_defaults(db_handle key, const ui_krn_default* defaults);
