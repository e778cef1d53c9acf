// What the UI database asks of the style manager: loading a component's
// named style or style part. The style manager fills the table at its
// start; until then, and for every slot it leaves empty, the default
// answers its contract's failure (-1). Main thread only.
#pragma once

#include <cstddef>

#include "ui/database/db_handle.h"

using StyleUpdateFn = int(db_handle component);

struct ui_style_queries {
    size_t size;                                   // sizeof the filler's record
    StyleUpdateFn* update_component_style_id;      // 0, or non-zero on failure
    StyleUpdateFn* update_component_part_id;
};

// Installs table (copied up to its size; null slots keep the defaults);
// null puts every default back.
void _ui_style_set_queries(const ui_style_queries* table);

[[nodiscard]] int _ui_style_update_component_style_id(db_handle component);
[[nodiscard]] int _ui_style_update_component_part_id(db_handle component);
