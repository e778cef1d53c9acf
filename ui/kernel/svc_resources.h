// What the kernel asks of the UI resources: the search paths, the resource
// libraries and the resource manager's roots. The resources fill the table
// at their start. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/database/db_handle.h"


struct ui_resources_services {
    size_t size; // sizeof the filler's table: later slots keep their defaults
    void (*search_path_init)(); // `_ui_search_path_init`
    void (*resdll_unload_all)(); // `_ui_resdll_unload_all`
    int (*mgr_init)(db_handle key); // `_ui_mgr_init`: 0, or -1
    int (*mgr_term)(); // `_ui_mgr_term`: 0, or -1 (destroys every dialog)
    int (*create_search_path)(int32_t count, const char* const* folders); // `_ui_create_search_path`: 0, or -1
};

// Installs table (copied; null slots and slots beyond its size keep the
// defaults); null puts every default back.
void _ui_krn_set_resources_services(const ui_resources_services* table);

// One wrapper per slot; without a filled slot each answers its failure.
void _ui_krn_search_path_init();
void _ui_krn_resdll_unload_all();
[[nodiscard]] int _ui_krn_mgr_init(db_handle key);
[[nodiscard]] int _ui_krn_mgr_term();
[[nodiscard]] int _ui_krn_create_search_path(int32_t count, const char* const* folders);
