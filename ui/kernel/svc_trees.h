// The method fillers of the component kinds of the trees, which the
// kernel calls when it registers their classes. That subsystem fills the table
// at its start; an unfilled slot answers KRN_KIND_UNAVAILABLE (a kind not in
// the program): the class is registered with the superclass defaults and
// no instance of it can be made.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/kernel/krn_class.h"


struct ui_trees_services {
    size_t size; // sizeof the filler's table: later slots keep their defaults
    int (*tree_get_methods)(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods); // `_ui_tree_get_methods`
};

// Installs table (copied; null slots and slots beyond its size keep the
// defaults); null puts every default back.
void _ui_krn_set_trees_services(const ui_trees_services* table);
// 1 when the slot at byte offset at still holds its default (no start
// filled it), else 0.
[[nodiscard]] int _ui_krn_trees_services_slot_is_default(size_t at);

// One wrapper per slot; without a filled slot each answers its failure.
[[nodiscard]] int _ui_krn_tree_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
