// What the kernel asks of the style manager: its start for a look-and-feel.
// The style manager fills the table at its start. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>


struct ui_style_services {
    size_t size; // sizeof the filler's table: later slots keep their defaults
    int (*style_init)(int32_t look_and_feel); // `_ui_style_init`: 0, or -1
};

// Installs table (copied; null slots and slots beyond its size keep the
// defaults); null puts every default back.
void _ui_krn_set_style_services(const ui_style_services* table);

// One wrapper per slot; without a filled slot each answers its failure.
[[nodiscard]] int _ui_krn_style_init(int32_t look_and_feel);
