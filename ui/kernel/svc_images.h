// What the kernel asks of the images: the built-in images at start and the
// platform images at shutdown. The images fill the table at their start.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>


struct ui_images_services {
    size_t size; // sizeof the filler's table: later slots keep their defaults
    int (*image_init_builtin)(); // `_ui_image_init_builtin`: 0, or -1
    int (*image_destroy_all_sysdep)(); // `_ui_image_destroy_all_sysdep`: 0, or -1
};

// Installs table (copied; null slots and slots beyond its size keep the
// defaults); null puts every default back.
void _ui_krn_set_images_services(const ui_images_services* table);

// One wrapper per slot; without a filled slot each answers its failure.
[[nodiscard]] int _ui_krn_image_init_builtin();
[[nodiscard]] int _ui_krn_image_destroy_all_sysdep();
