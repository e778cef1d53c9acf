// The method fillers of the component kinds of the containers and layout components, which the
// kernel calls when it registers their classes. That subsystem fills the table
// at its start; an unfilled slot answers KRN_KIND_UNAVAILABLE (a kind not in
// the program): the class is registered with the superclass defaults and
// no instance of it can be made.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/kernel/krn_class.h"


struct ui_containers_services {
    size_t size; // sizeof the filler's table: later slots keep their defaults
    int (*layout_get_methods)(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods); // `_ui_layout_get_methods`
    int (*pholder_get_methods)(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods); // `_ui_pholder_get_methods`
    int (*sash_get_methods)(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods); // `_ui_sash_get_methods`
    int (*scrlayout_get_methods)(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods); // `_ui_scrlayout_get_methods`
    int (*shadow_get_methods)(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods); // `_ui_shadow_get_methods`
    int (*tab_get_methods)(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods); // `_ui_tab_get_methods`
    int (*user_get_methods)(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods); // the user-defined kind's filler
    // `_ui_adjust_layout` (component, mode, rectangle, out child): the grid layout the dialogs lay their own grid out with
    int (*adjust_layout)(db_handle component, int32_t mode, ui_rect* rectangle, db_handle* child);
};

// Installs table (copied; null slots and slots beyond its size keep the
// defaults); null puts every default back.
void _ui_krn_set_containers_services(const ui_containers_services* table);
// 1 when the slot at byte offset at still holds its default (no start
// filled it), else 0.
[[nodiscard]] int _ui_krn_containers_services_slot_is_default(size_t at);
// The table as installed, for a filler that changes only its own slots.
[[nodiscard]] const ui_containers_services* _ui_krn_containers_services();

// One wrapper per slot; without a filled slot each answers its failure.
[[nodiscard]] int _ui_krn_layout_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
[[nodiscard]] int _ui_krn_pholder_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
[[nodiscard]] int _ui_krn_sash_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
[[nodiscard]] int _ui_krn_scrlayout_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
[[nodiscard]] int _ui_krn_shadow_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
[[nodiscard]] int _ui_krn_tab_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
[[nodiscard]] int _ui_krn_user_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
// Without the layout kind there is no grid layout: -1.
int _ui_krn_adjust_layout(db_handle component, int32_t mode, ui_rect* rectangle, db_handle* child);
