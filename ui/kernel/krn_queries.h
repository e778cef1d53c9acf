// The kernel's answers about components that the layers below it (the
// database and its message reporter) ask for. The kernel fills the table at
// its start; until then, and for every slot it leaves empty, the default
// answers "none". Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

using KrnAttrNameFn = const char*(db_handle component, int32_t attribute);
using KrnComponentFn = db_handle(db_handle component);
using KrnNameFn = const char*(db_handle component);
using KrnTestFn = int(db_handle component);

struct ui_krn_queries {
    KrnAttrNameFn* attr_name;        // the attribute's name for messages, or null
    KrnComponentFn* get_owner;       // first ancestor-or-self that is not a private sub-component
    KrnComponentFn* get_device;      // the component's top-level dialog
    KrnNameFn* get_name;             // the component's key name
    KrnTestFn* is_sub_component;     // non-zero for a private sub-component
};

// Installs table (copied; its null slots keep the defaults); null puts every
// default back.
void _ui_krn_set_queries(const ui_krn_queries* table);

// The default names an attribute "(<id>)" (in a buffer overwritten by the
// next call); the others answer DB_HANDLE_ERROR, null or 0.
[[nodiscard]] const char* _ui_krn_attr_name(db_handle component, int32_t attribute);
[[nodiscard]] db_handle _ui_krn_get_owner(db_handle component);
[[nodiscard]] db_handle _ui_krn_get_device(db_handle component);
[[nodiscard]] const char* _ui_krn_get_name(db_handle component);
[[nodiscard]] int _ui_krn_is_sub_component(db_handle component);
