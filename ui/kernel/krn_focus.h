// Keyboard navigation: which component may take the focus, the scope Tab
// moves in, the focus order and arrow movement, where the focus goes back
// to, the shortcut tables of accelerators and mnemonics with their lookup
// and dispatch, the default button, mouse-wheel delivery and the small
// input tests. The platform focus itself is the event loop's; this module
// picks components and calls the classes' slots. The shortcut entries are
// owned by their table. Main thread only; focus walks do not nest.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

// Key code parts: the character in bits 0-15, the key number in 16-23,
// the modifiers in 24-27.
inline constexpr uint32_t KRN_KEY_CHARACTER_BITS = 0xFFFFu;
inline constexpr int32_t KRN_KEY_MODIFIER_ALT = 4;
enum : int32_t {
    KRN_KEY_LEFT = 4,
    KRN_KEY_RIGHT = 5,
    KRN_KEY_UP = 6,
    KRN_KEY_DOWN = 7,
    KRN_KEY_TAB = 9,
    KRN_KEY_ENTER = 13,
    KRN_KEY_MENU = 27,
};

// One entry of a _ShortcutTable: the key code without its character bits.
struct ui_shortcut_entry {
    uint32_t key_code;
    db_handle component;
};

// ---- Focus ----------------------------------------------------------------------------------
// Records the component as the last focus target and calls its set_focus
// slot; DB_HANDLE_ERROR only clears the record. 0, or -1 after a report.
int _ui_krn_set_focus(db_handle component);
// The last focus target, DB_HANDLE_ERROR after a null.
[[nodiscard]] db_handle _ui_krn_last_focus();
[[nodiscard]] db_handle _ui_krn_get_device_focus(db_handle component);
int _ui_krn_set_device_focus(db_handle component);
[[nodiscard]] int _ui_krn_focus_follows_pointer(db_handle component);
[[nodiscard]] db_handle _ui_krn_get_tab_root(db_handle component);
[[nodiscard]] int _ui_krn_is_focusable(db_handle component);
// The focus order within the component's scope; DB_HANDLE_ERROR for none.
[[nodiscard]] db_handle _ui_krn_get_first_focus(db_handle component);
[[nodiscard]] db_handle _ui_krn_get_next_focus(db_handle component);
[[nodiscard]] db_handle _ui_krn_get_last_focus(db_handle component);
[[nodiscard]] db_handle _ui_krn_get_prev_focus(db_handle component);
// Arrow-key movement through the containers' traversal slots: 0 when one
// moved the focus, else the last slot's result (-1 without a parent).
int _ui_krn_move_focus(db_handle component, int32_t key_code);
// The slots, called when the class has them and the component's dialog
// accepts input; otherwise -1.
int _ui_krn_traverse_focus(db_handle container, db_handle child, int32_t key_code);
int _ui_krn_mnemonic(db_handle component, int32_t key_number);
int _ui_krn_accelerator(db_handle component, int32_t key_code);
// The revert target of the component's device (DB_HANDLE_ERROR with the
// revert switch set, or for none).
[[nodiscard]] db_handle _ui_krn_get_revert_focus(db_handle component);
// Schedule the focus or dialog activation that follows a component going
// away; the flush applies them (with the revert switch set) and clears
// them. 0.
int _ui_krn_revert_focus(db_handle component);
int _ui_krn_revert_focus_to(db_handle component);
int _ui_krn_revert_focus_flush();
[[nodiscard]] db_handle _ui_krn_get_first_std_button(db_handle component);

// ---- Shortcut tables ------------------------------------------------------------------------
int _ui_krn_add_accelerator(db_handle component, int32_t key_code);
int _ui_krn_set_accelerator(db_handle component, int32_t key_code);
int _ui_krn_remove_accelerator(db_handle component, int32_t key_code);
int _ui_krn_add_mnemonic(db_handle component, int32_t character);
int _ui_krn_set_mnemonic(db_handle component, int32_t character);
int _ui_krn_remove_mnemonic(db_handle component, int32_t character);
// With exact, an identical entry is kept; without, the component's entry
// of the same sort gets the new key. 0, or -1 for a missing owner or an
// unreadable table.
int _ui_krn_shortcut_add(db_handle component, int32_t key_code, db_handle owner, int exact);
// -1 for a missing owner or an empty table, else 0.
int _ui_krn_shortcut_remove(db_handle component, int32_t key_code, db_handle owner);
int _ui_krn_device_shortcut_add(db_handle component, int32_t key_code, int exact);
// Frees every entry and empties the table. 0.
int _ui_krn_delete_shortcut_table(db_handle owner);
// The matches in table order (a growable int32 array through list, null
// when none; xar_free it). The count.
[[nodiscard]] int32_t _ui_krn_shortcut_find(db_handle component, int32_t key_code, int need_input,
                                            int need_availability, int32_t** list);
// The mnemonic key code of a character: its upper-cased low byte as key
// number, with Alt.
[[nodiscard]] int32_t _ui_krn_mnemonic_code(int32_t character);

// ---- Lookup and dispatch --------------------------------------------------------------------
[[nodiscard]] int _ui_krn_accelerator_lookup(db_handle component, int32_t key_code, int local, int dispatching,
                                             db_handle* found);
[[nodiscard]] int _ui_krn_find_accelerator(db_handle component, int32_t key_code, db_handle* found);
[[nodiscard]] int _ui_krn_has_accelerator(db_handle component, int32_t key_code);
[[nodiscard]] int _ui_krn_has_local_accelerator(db_handle component, int32_t key_code);
// The accelerator slot's result; 0 for a found component that is gone, -1
// when nothing was found.
int _ui_krn_accelerator_dispatch(db_handle component, int32_t key_code);
// 1 and the component (duplicate: several matched) when found, else 0.
[[nodiscard]] int _ui_krn_find_mnemonic(db_handle component, int32_t key_code, db_handle* found, int* duplicate);
[[nodiscard]] int _ui_krn_has_mnemonic(db_handle component, int32_t key_code);
// 1 when the mnemonic was handled; found gets the component.
int _ui_krn_mnemonic_dispatch(db_handle component, int32_t key_code, db_handle* found);

// ---- Default button, input delivery and small tests ----------------------------------------------
[[nodiscard]] db_handle _ui_krn_find_default_button(db_handle component);
// Closes the menus down to the component and runs the DefaultButton
// action on its device (the seam `_ui_krn_press_default_button` calls
// this): 1, or -1 after a report.
int krn_press_default_button(db_handle component);
[[nodiscard]] int _ui_krn_allow_event(db_handle component, void* event);
// The wheel slot's result; 0 and target DB_HANDLE_ERROR when nothing takes it.
int _ui_krn_mousewheel(db_handle component, int32_t x, int32_t y, int32_t key_code, int32_t count, db_handle* target);
[[nodiscard]] int _ui_krn_accept_first_mouse(db_handle component, int* activate);
[[nodiscard]] int _ui_krn_accepts_keyboard_input(db_handle component);
[[nodiscard]] int32_t _ui_krn_help_timer(db_handle component);
[[nodiscard]] int32_t _ui_krn_help_reset(db_handle component);
[[nodiscard]] int32_t _ui_krn_help_type(db_handle component);
