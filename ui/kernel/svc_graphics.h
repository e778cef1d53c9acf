// What the kernel asks of the graphics layer: the colour and font starts and
// the logical font role table. The graphics layer fills the table at its
// start. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// A row of the logical font role table; the row with role 100 ends it.
struct ui_font_role_entry {
    int32_t role;
    int32_t value;
};

struct ui_graphics_services {
    size_t size; // sizeof the filler's table: later slots keep their defaults
    int (*color_init)(); // `_ui_color_init`: 0, or -1
    int (*font_init)(); // `_ui_font_init`: 0, or -1
    int (*font_close)(); // `_ui_font_close`: 0, or -1
    const ui_font_role_entry* (*font_get_role_table)(); // `_ui_font_get_role_table`: the role rows, or null
};

// Installs table (copied; null slots and slots beyond its size keep the
// defaults); null puts every default back.
void _ui_krn_set_graphics_services(const ui_graphics_services* table);

// One wrapper per slot; without a filled slot each answers its failure.
[[nodiscard]] int _ui_krn_color_init();
[[nodiscard]] int _ui_krn_font_init();
[[nodiscard]] int _ui_krn_font_close();
[[nodiscard]] const ui_font_role_entry* _ui_krn_font_get_role_table();
