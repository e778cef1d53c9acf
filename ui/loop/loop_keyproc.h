// Key processing: what a key press on a component means before the
// component uses it itself: the revert-focus component, mnemonics, arrow
// and Tab movement, Enter and the default button, F6, accelerators and the
// application's keyboard macro, in that order. Holds the three keyboard
// macro hooks that applications bind by name and the optional on-screen
// display of the shortcut just used. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

// The hooks bound under "_ui_keyboard_macro_input", "_ui_keyboard_macro_clear"
// and "_ui_keyboard_macro_process", looked up on first use only.
// 1 while the bound hook says macro input is active, else 0.
[[nodiscard]] int _ui_keyboard_macro_input();
// 0 when the hook answers 0, else 1 (1 unbound).
int _ui_keyboard_macro_clear();
// 1 when the hook consumed the key, else 0.
int _ui_keyboard_macro_process(db_handle component, int32_t key_code);

// A key press of a component.
void _ui_component_key_input(db_handle component, int32_t key_code);
// 1 when the key was consumed; plain allows mnemonics without Alt.
int _ui_process_key(db_handle component, int32_t key_code, int plain);
// 1 when the revert-focus component took the key.
int _ui_offer_key_to_revert_focus(db_handle component, int32_t key_code);

// The global action 92 callback that shows the shortcut just used; the
// shortcut-display switch registers it on the first key processed. 0.
int _ui_show_shortcut(intptr_t data, intptr_t extra);
// The running number of the last shortcut display (0 before the first).
[[nodiscard]] int32_t _ui_shortcut_display_count();
// Forgets the hooks and the first-key registration (the toolkit's close).
void _ui_keyproc_reset();
