// The method fillers of the component kinds of the dialogs, which the
// kernel calls when it registers their classes. That subsystem fills the table
// at its start; an unfilled slot answers KRN_KIND_UNAVAILABLE (a kind not in
// the program): the class is registered with the superclass defaults and
// no instance of it can be made.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/kernel/krn_class.h"


struct ui_dialogs_services {
    size_t size; // sizeof the filler's table: later slots keep their defaults
    int (*desktop_get_methods)(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods); // `_ui_desktop_get_methods`
    int (*dialog_get_methods)(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods); // `_ui_dialog_get_methods`
    int (*dock_get_methods)(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods); // `_ui_dock_get_methods`
    int32_t (*blocking_dialog_top)(db_handle* top); // `_ui_blocking_dialog_top`: the stack's depth with its top (DB_HANDLE_ERROR when empty), negative on failure
    int32_t (*group_width)(db_handle component, int32_t group, int32_t width); // `_ui_dialog_group_width`: the group's largest width
    int32_t (*group_height)(db_handle component, int32_t group, int32_t height); // `_ui_dialog_group_height`: the group's largest height
    int32_t (*zorder_list)(const db_handle** dialogs); // `_ui_dialog_zorder_index`: the shown dialogs, front-most first (not copied), and their count
    // Slots the event loop and the public API call:
    db_handle (*dialog_blocker)(db_handle dialog); // `_ui_dialog_blocker`: the blocking dialog above it, or DB_HANDLE_ERROR
    int (*dialog_is_blocking)(db_handle dialog); // `_ui_dialog_is_blocking`: 1 when it is on the blocking-dialog stack
    // Slots the resource manager's management and shutdown call:
    int32_t (*blocking_dialog_list)(db_handle** copy); // `_ui_blocking_dialog_list`: the depth with a new copy of the stack, bottom first (freemem), negative on failure
    int32_t (*push_blocking)(db_handle dialog); // `_ui_dialog_push_blocking`: pushes the dialog on the blocking-dialog stack
    int32_t (*pop_blocking)(db_handle dialog); // `_ui_dialog_pop_blocking`: pops the dialog (DB_HANDLE_ERROR: the top): entries left, -1 without a stack
    int32_t (*push_modeless)(db_handle dialog); // `_ui_dialog_push_modeless`: records the dialog as modeless
    int32_t (*remove_modeless)(db_handle dialog); // `_ui_dialog_remove_modeless`: entries left, -1 without a record
};

// Installs table (copied; null slots and slots beyond its size keep the
// defaults); null puts every default back.
void _ui_krn_set_dialogs_services(const ui_dialogs_services* table);
// 1 when the slot at byte offset at still holds its default (no start
// filled it), else 0.
[[nodiscard]] int _ui_krn_dialogs_services_slot_is_default(size_t at);
// The table in force, so that a filler can change its own slots only.
void _ui_krn_get_dialogs_services(ui_dialogs_services* table);

// One wrapper per slot; without a filled slot each answers its failure.
[[nodiscard]] int _ui_krn_desktop_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
[[nodiscard]] int _ui_krn_dialog_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
[[nodiscard]] int32_t _ui_blocking_dialog_top(db_handle* top);
// Without the dialogs a size group is the size given.
[[nodiscard]] int32_t _ui_krn_dialog_group_width(db_handle component, int32_t group, int32_t width);
[[nodiscard]] int32_t _ui_krn_dialog_group_height(db_handle component, int32_t group, int32_t height);
// Without the dialogs the list is empty.
[[nodiscard]] int32_t _ui_krn_dialog_zorder_list(const db_handle** dialogs);
[[nodiscard]] db_handle _ui_dialog_blocker(db_handle dialog);
[[nodiscard]] int _ui_dialog_is_blocking(db_handle dialog);
// Without the dialogs there is no stack or record: each answers -1.
[[nodiscard]] int32_t _ui_blocking_dialog_list(db_handle** copy);
int32_t _ui_dialog_push_blocking(db_handle dialog);
int32_t _ui_dialog_pop_blocking(db_handle dialog);
int32_t _ui_dialog_push_modeless(db_handle dialog);
int32_t _ui_dialog_remove_modeless(db_handle dialog);
[[nodiscard]] int _ui_krn_dock_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
