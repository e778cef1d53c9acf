// Kernel functions that the start and the class model call but that the
// kernel's device, callback and settings modules provide: each module fills
// its slots when it starts; until then each answers its failure. Main thread
// only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"


struct ui_krn_seams {
    size_t size; // sizeof the filler's table: later slots keep their defaults
    void* (*name_hash_create)(int32_t buckets); // `_ui_name_hash_create`: a new table, or null
    int (*global_device_hash_init)(); // `_ui_krn_global_device_hash_init`: 0, or -1
    int (*create_desktop)(); // `_ui_krn_create_desktop`: 0, or -1
    db_handle (*get_desktop)(); // `_ui_krn_get_desktop`
    int (*modify_notify)(db_handle component, int32_t attribute); // `_ui_krn_modify_notify`: 0, or -1
    int32_t (*scale_init)(int32_t size); // `_ui_scale_init`: the scaled size (0: no scale)
    int32_t (*get_display_config)(); // `_ui_get_display_config`: the configuration word, -1
    int32_t (*get_monitors)(ui_rect* rectangles, ui_rect* work_areas, int32_t* scales); // `_ui_get_monitors`: the monitor count
    int32_t (*get_language)(); // `_ui_get_language`: the language id
    int32_t (*get_look_and_feel)(); // `_ui_get_look_and_feel`: 5, 6 or 0
};

// Installs table (copied; null slots and slots beyond its size keep the
// defaults); null puts every default back.
void _ui_krn_set_seams(const ui_krn_seams* table);

// One wrapper per slot; without a filled slot each answers its failure.
[[nodiscard]] void* _ui_krn_seam_name_hash_create(int32_t buckets);
[[nodiscard]] int _ui_krn_seam_global_device_hash_init();
[[nodiscard]] int _ui_krn_seam_create_desktop();
[[nodiscard]] db_handle _ui_krn_seam_get_desktop();
[[nodiscard]] int _ui_krn_seam_modify_notify(db_handle component, int32_t attribute);
[[nodiscard]] int32_t _ui_krn_seam_scale_init(int32_t size);
[[nodiscard]] int32_t _ui_krn_seam_get_display_config();
[[nodiscard]] int32_t _ui_krn_seam_get_monitors(ui_rect* rectangles, ui_rect* work_areas, int32_t* scales);
[[nodiscard]] int32_t _ui_krn_seam_get_language();
[[nodiscard]] int32_t _ui_krn_seam_get_look_and_feel();
