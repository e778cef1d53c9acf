// What the UI database and the kernel ask of the style manager: its start
// and loading a component's named style or style part. The style manager fills the table at its
// start; until then, and for every slot it leaves empty, the default
// answers its contract's failure (-1). Main thread only.
#pragma once

#include <cstddef>

#include "ui/database/db_handle.h"
#include <cstdint>

using StyleUpdateFn = int(db_handle component);

struct ui_style_queries {
    size_t size;                                   // sizeof the filler's record
    StyleUpdateFn* update_component_style_id;      // 0, or non-zero on failure
    StyleUpdateFn* update_component_part_id;
    // Slots the kernel calls:
    int (*style_init)(int32_t look_and_feel); // `_ui_style_init`: 0, or -1
};

// Installs table (copied up to its size; null slots keep the defaults);
// null puts every default back.
void _ui_style_set_queries(const ui_style_queries* table);

[[nodiscard]] int _ui_style_update_component_style_id(db_handle component);
[[nodiscard]] int _ui_style_update_component_part_id(db_handle component);

// The kernel's slots.
[[nodiscard]] int _ui_krn_style_init(int32_t look_and_feel);
