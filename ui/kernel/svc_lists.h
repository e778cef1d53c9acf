// The method fillers of the component kinds of the lists and tables, which the
// kernel calls when it registers their classes. That subsystem fills the table
// at its start; an unfilled slot answers KRN_KIND_UNAVAILABLE (a kind not in
// the program): the class is registered with the superclass defaults and
// no instance of it can be made.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/kernel/krn_class.h"


struct ui_lists_services {
    size_t size; // sizeof the filler's table: later slots keep their defaults
    int (*list_get_methods)(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods); // `_ui_list_get_methods`
    int (*table_get_methods)(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods); // `_ui_table_get_methods`
    void (*lists_close)(); // frees what the list kinds keep for the process; nothing by default
};

// Installs table (copied; null slots and slots beyond its size keep the
// defaults); null puts every default back.
void _ui_krn_set_lists_services(const ui_lists_services* table);
// 1 when the slot at byte offset at still holds its default (no start
// filled it), else 0.
[[nodiscard]] int _ui_krn_lists_services_slot_is_default(size_t at);
// The table as installed, for a filler that changes only its own slots.
[[nodiscard]] const ui_lists_services* _ui_krn_lists_services();

// One wrapper per slot; without a filled slot each answers its failure.
[[nodiscard]] int _ui_krn_list_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
// At toolkit shutdown.
void _ui_krn_lists_close();
[[nodiscard]] int _ui_krn_table_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
