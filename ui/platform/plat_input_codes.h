// What the platform layer's window procedures and the event loop agree on:
// the toolkit's one 32-bit key code (character, key number, modifiers,
// keypad, dead key and replace bits) with the key numbers named outside the
// key module, and the private window messages of pointer crossings and of
// foreign children's keys. Constants only.
#pragma once

#include <cstdint>

inline constexpr uint32_t UI_KEY_CHAR_MASK = 0x0000FFFF;
inline constexpr uint32_t UI_KEY_NUMBER_MASK = 0x00FF0000;
inline constexpr uint32_t UI_KEY_SHIFT = 0x01000000;
inline constexpr uint32_t UI_KEY_CTRL = 0x02000000;
inline constexpr uint32_t UI_KEY_ALT = 0x04000000;
inline constexpr uint32_t UI_KEY_COMMAND = 0x08000000;
inline constexpr uint32_t UI_KEY_MODIFIER_MASK = 0x0F000000;
inline constexpr uint32_t UI_KEY_KEYPAD = 0x20000000;
inline constexpr uint32_t UI_KEY_DEAD = 0x40000000;
inline constexpr uint32_t UI_KEY_REPLACE = 0x80000000;

// The 4-bit modifier values of the modifier table.
enum : int32_t {
    UI_MODIFIER_SHIFT = 1,
    UI_MODIFIER_CTRL = 2,
    UI_MODIFIER_ALT = 4,
    UI_MODIFIER_COMMAND = 8,
};

// Key numbers of the named keys used outside this module.
enum : int32_t {
    UI_KEY_ESC = 1,
    UI_KEY_LEFT = 4,
    UI_KEY_RIGHT = 5,
    UI_KEY_UP = 6,
    UI_KEY_DOWN = 7,
    UI_KEY_TAB = 9,
    UI_KEY_PGUP = 10,
    UI_KEY_PGDN = 11,
    UI_KEY_ENTER = 13,
    UI_KEY_F1 = 15,
    UI_KEY_F10 = 24,
    UI_KEY_MENU = 27,
    UI_KEY_CAPSLOCK = 28,
    UI_KEY_SPACE = 32,
};

[[nodiscard]] constexpr uint32_t ui_key_number(uint32_t key)
{
    return (key & UI_KEY_NUMBER_MASK) >> 16;
}
[[nodiscard]] constexpr uint32_t ui_key_make(uint32_t number, uint32_t character, uint32_t modifiers)
{
    return (number << 16) | (character & UI_KEY_CHAR_MASK) | modifiers;
}

// The toolkit's private window messages of pointer crossings: wParam is
// (detail << 16) | the mouse-key flags, lParam the client position at the
// two ends of a crossing and 0 for the windows between.
inline constexpr uint32_t UI_MSG_POINTER_ENTERED = 0x7400;
inline constexpr uint32_t UI_MSG_POINTER_LEFT = 0x7401;
// A key message of a foreign child window, to its toolkit ancestor (lParam:
// the message record, which the ancestor may clear).
inline constexpr uint32_t UI_MSG_FOREIGN_KEY = 0x7403;
