// Key codes: the one 32-bit code of every keyboard event, accelerator and
// shortcut of the toolkit (character, key number, modifiers, keypad, dead
// key and replace bits), the table of named keys with names and symbols,
// the translation of window-system key, wheel and application-command
// messages, parsing and formatting of key texts such as "Ctrl+Shift+F1",
// the characters a key produces with pending dead keys, and the text-key and
// shortcut classifications. Texts returned live in process-wide buffers
// until the next call of the same function. Main thread only.
#pragma once

#include <cstdint>

#include "platform/display/plat_wintypes.h"
#include "ui/platform/plat_input_codes.h"

// The key code of a native message through the display kind's row (kinds
// 0, 1 and 3 give 0); a null message gives the modifiers held now.
[[nodiscard]] uint32_t _ui_key_from_native_message(const PlatMsg* message);
// The Windows row.
[[nodiscard]] uint32_t _uint_key_from_native(const PlatMsg* message);

[[nodiscard]] uint32_t _ui_key_from_text(const char16_t* text);
[[nodiscard]] const char16_t* _ui_key_to_text(uint32_t key, int symbols, int translated);
// The same over UTF-8 texts (the kernel's table).
[[nodiscard]] uint32_t _ui_key_from_text_utf8(const char* text);
[[nodiscard]] const char* _ui_key_to_text_utf8(uint32_t key, int symbols, int translated);
// The name (or symbol) of an entry of the modifier table (modifiers set) or
// of the key table; "" for a value not in the table.
[[nodiscard]] const char16_t* _ui_key_name(int32_t value, int modifiers, int symbols, int translated);
// The value of the entry named text (without regard to case), 0 for none.
[[nodiscard]] int32_t _ui_key_lookup_name(const char16_t* text, int modifiers, int translated);
[[nodiscard]] char16_t _ui_key_char(uint32_t key);
// The characters the key produces after the pending dead keys; *dead (may
// be null) receives the dead-key bit.
[[nodiscard]] const char16_t* _ui_key_to_chars(uint32_t key, int* dead);
[[nodiscard]] int _ui_key_is_text_key(uint32_t key);
[[nodiscard]] int _ui_key_is_shortcut_code(uint32_t key);
// The application's key filter's answer, 0 without one.
[[nodiscard]] int _ui_key_filter(uint32_t key);
// Empties the pending dead keys.
void _ui_key_clear_pending();
