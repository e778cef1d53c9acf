// The method fillers of the component kinds of the buttons, labels and menus, which the
// kernel calls when it registers their classes. That subsystem fills the table
// at its start; an unfilled slot answers KRN_KIND_UNAVAILABLE (a kind not in
// the program): the class is registered with the superclass defaults and
// no instance of it can be made.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/kernel/krn_class.h"


struct ui_buttons_services {
    size_t size; // sizeof the filler's table: later slots keep their defaults
    int (*cascadebtn_get_methods)(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods); // `_ui_cascadebtn_get_methods`
    int (*checkbtn_get_methods)(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods); // `_ui_checkbtn_get_methods`
    int (*flyout_get_methods)(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods); // `_ui_flyout_get_methods`
    int (*gifwin_get_methods)(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods); // `_ui_gifwin_get_methods`
    int (*label_get_methods)(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods); // `_ui_label_get_methods`
    int (*menubar_get_methods)(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods); // `_ui_menubar_get_methods`
    int (*menu_get_methods)(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods); // `_ui_menu_get_methods`
    int (*option_get_methods)(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods); // `_ui_option_get_methods`
    int (*pushbtn_get_methods)(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods); // `_ui_pushbtn_get_methods`
    int (*radio_get_methods)(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods); // `_ui_radio_get_methods`
    int (*separator_get_methods)(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods); // `_ui_separator_get_methods`
    int (*toolbar_get_methods)(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods); // `_ui_toolbar_get_methods`
};

// Installs table (copied; null slots and slots beyond its size keep the
// defaults); null puts every default back.
void _ui_krn_set_buttons_services(const ui_buttons_services* table);
// 1 when the slot at byte offset at still holds its default (no start
// filled it), else 0.
[[nodiscard]] int _ui_krn_buttons_services_slot_is_default(size_t at);
// The table as installed, for a filler that changes only its own slots.
[[nodiscard]] const ui_buttons_services* _ui_krn_buttons_services();

// One wrapper per slot; without a filled slot each answers its failure.
[[nodiscard]] int _ui_krn_cascadebtn_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
[[nodiscard]] int _ui_krn_checkbtn_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
[[nodiscard]] int _ui_krn_flyout_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
[[nodiscard]] int _ui_krn_gifwin_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
[[nodiscard]] int _ui_krn_label_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
[[nodiscard]] int _ui_krn_menubar_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
[[nodiscard]] int _ui_krn_menu_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
[[nodiscard]] int _ui_krn_option_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
[[nodiscard]] int _ui_krn_pushbtn_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
[[nodiscard]] int _ui_krn_radio_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
[[nodiscard]] int _ui_krn_separator_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
[[nodiscard]] int _ui_krn_toolbar_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
