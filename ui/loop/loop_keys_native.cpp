// This module implements the key translation of window-system messages:
// keys with their characters, the AltGr rule and Alt with keypad digits,
// characters, the wheel and application commands.
#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "ui/loop/loop_keys.h"
#include "ui/platform/plat_winsvc.h"

namespace {

constexpr uint32_t WM_APPCOMMAND = 0x0319;
constexpr uint32_t POINTER_ENTER = 0x7400;
constexpr uint32_t POINTER_LEAVE = 0x7401;
// Bound on the peeks for one key. A key with no character message costs all eight and then counts
// as having character 0.
constexpr int32_t PEEK_ATTEMPTS = 8;

enum : uint32_t {
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_APPS = 0x5D,
    VK_NUMPAD0 = 0x60,
    VK_NUMPAD9 = 0x69,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SEPARATOR = 0x6C,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F12 = 0x7B,
    VK_NUMLOCK = 0x90,
    VK_BROWSER_BACK = 0xA6,
    VK_BROWSER_FAVORITES = 0xAB,
    VK_MEDIA_NEXT_TRACK = 0xB0,
    VK_MEDIA_PREV_TRACK = 0xB1,
    VK_MEDIA_STOP = 0xB2,
    VK_MEDIA_PLAY_PAUSE = 0xB3,
    VK_OEM_PLUS = 0xBB,
    VK_OEM_COMMA = 0xBC,
    VK_OEM_MINUS = 0xBD,
    VK_OEM_PERIOD = 0xBE,
};

// The high bit of the key state means the key is held. The low bit is the toggle state, which
// keypad_virtual_key reads for NumLock instead.
bool down(uint32_t vk)
{
    return (plat_get_key_state(static_cast<int32_t>(vk)) & 0x8000) != 0;
}

uint32_t held_shift_ctrl()
{
    return (down(PLAT_VK_SHIFT) ? UI_KEY_SHIFT : 0) | (down(PLAT_VK_CONTROL) ? UI_KEY_CTRL : 0);
}

uint32_t alt_held()
{
    return down(PLAT_VK_MENU) ? UI_KEY_ALT : 0;
}

// The messages whose wparam carries the Shift and Ctrl flags of the event itself. The horizontal
// wheel lies outside the numeric range and is therefore named on its own, as are the two pointer
// messages.
bool is_mouse(uint32_t message)
{
    return (message >= PLAT_WM_MOUSEMOVE && message <= PLAT_WM_MOUSEWHEEL) || message == PLAT_WM_MOUSEHWHEEL ||
           message == POINTER_ENTER || message == POINTER_LEAVE;
}

// The character of the next character message of the window, left queued.
uint32_t waiting_character(PlatHwnd window, uint32_t character_message)
{
    // The character is found only if message translation has already queued it. Peeking without
    // removal matters: the character message must still arrive later as a message of its own.
    PlatMsg next;
    for (int32_t attempt = 0; attempt < PEEK_ATTEMPTS; ++attempt) {
        if (plat_peek_message_w(&next, window, character_message, character_message, PLAT_PM_NOREMOVE) != 0)
            return static_cast<uint32_t>(next.wparam) & UI_KEY_CHAR_MASK;
    }
    return 0;
}

bool is_punctuation(uint32_t c)
{
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

// Alt held with NumLock off on a keypad digit that is no extended key:
// the keypad's virtual key.
uint32_t keypad_virtual_key(uint32_t vk, uint32_t modifiers, PlatLparam lparam)
{
    // Low bit of the NumLock state: switched on. Bit 24 of lparam marks an extended key, so the
    // separate Home or arrow keys keep their meaning and only the keypad's own keys go on to the
    // search.
    if ((modifiers & UI_KEY_ALT) == 0 || (plat_get_key_state(VK_NUMLOCK) & 1) != 0 || (lparam & (1 << 24)) != 0)
        return vk;
    const uint32_t scan = (static_cast<uint32_t>(lparam) >> 16) & 0xFF;
    if (scan == 0)
        return vk;
    // Runs from digit 9 down to digit 0 and compares scan codes, since the virtual key no longer
    // tells the digit. Keypad 7 with NumLock off arrives as Home with scan code 0x47; the digit
    // key that maps to 0x47 is 7, so the key becomes keypad 7.
    for (uint32_t pad = VK_NUMPAD9 + 1; pad-- > VK_NUMPAD0;) {
        if (plat_map_virtual_key_w(pad, PLAT_MAPVK_VK_TO_VSC) == scan)
            return pad;
    }
    return vk;
}

uint32_t translate_key(const PlatMsg& message, uint32_t modifiers)
{
    const bool system = message.message == PLAT_WM_SYSKEYDOWN || message.message == PLAT_WM_SYSKEYUP;
    // The caller passes only Shift and Ctrl. Alt comes from bit 29 of lparam, the context code,
    // and so belongs to this keystroke.
    if ((message.lparam & (1 << 29)) != 0)
        modifiers |= UI_KEY_ALT;
    uint32_t character = waiting_character(message.hwnd, system ? PLAT_WM_SYSCHAR : PLAT_WM_CHAR);
    // AltGr is reported as Ctrl plus right Alt. When it yields a printable character both bits are
    // dropped, so that AltGr+Q giving '@' on a German layout is text and not a Ctrl+Alt shortcut.
    // Control characters and 127 keep their modifiers. This has to precede the keypad step, which
    // tests Alt.
    if ((modifiers & (UI_KEY_CTRL | UI_KEY_ALT)) != 0 && down(PLAT_VK_RMENU) && character >= 32 && character != 127)
        modifiers &= ~(UI_KEY_CTRL | UI_KEY_ALT);
    const uint32_t vk = keypad_virtual_key(static_cast<uint32_t>(message.wparam), modifiers, message.lparam);
    // Captures modifiers by reference, so the change made for F10 further down still reaches the
    // code built there.
    auto key = [&](uint32_t number, uint32_t c) { return ui_key_make(number, c, modifiers); };
    switch (vk) {
    case PLAT_VK_BACK:
        return key(8, character);
    case PLAT_VK_TAB:
        return key(UI_KEY_TAB, 9);
    // The character is fixed at 10, although the character message of Enter carries 13.
    case PLAT_VK_RETURN:
        return key(UI_KEY_ENTER, 10);
    // A modifier key alone gives modifier bits without a key number. Its own bit is set for the
    // release as well, when the key state may already say it is up.
    case PLAT_VK_SHIFT:
        return modifiers | UI_KEY_SHIFT;
    case PLAT_VK_CONTROL:
        return modifiers | UI_KEY_CTRL;
    case PLAT_VK_MENU:
        return modifiers | UI_KEY_ALT;
    case PLAT_VK_ESCAPE:
        return key(UI_KEY_ESC, 0);
    case PLAT_VK_SPACE:
        return key(UI_KEY_SPACE, character);
    case VK_PRIOR:
        return key(UI_KEY_PGUP, 0);
    case VK_NEXT:
        return key(UI_KEY_PGDN, 0);
    case VK_END:
        return key(14, 0);
    case VK_HOME:
        return key(12, 0);
    case VK_LEFT:
        return key(UI_KEY_LEFT, 0);
    case VK_UP:
        return key(UI_KEY_UP, 0);
    case VK_RIGHT:
        return key(UI_KEY_RIGHT, 0);
    case VK_DOWN:
        return key(UI_KEY_DOWN, 0);
    case VK_INSERT:
        return key(2, 0);
    case VK_DELETE:
        return key(3, 0);
    case VK_APPS:
        return key(UI_KEY_MENU, 0);
    case VK_MULTIPLY:
        return key('*', character);
    case VK_ADD:
        return key('+', character);
    case VK_SEPARATOR:
        return key(',', character);
    case VK_SUBTRACT:
        return key('-', character);
    case VK_DECIMAL:
        return key('.', character);
    case VK_DIVIDE:
        return key('/', character);
    // These share the key numbers of the keypad operators above, and neither group gets the keypad
    // bit. Only the keypad digits can be told from their main-block twins.
    case VK_OEM_PLUS:
        return key('+', character);
    case VK_OEM_COMMA:
        return key(',', character);
    case VK_OEM_MINUS:
        return key('-', character);
    case VK_OEM_PERIOD:
        return key('.', character);
    case VK_MEDIA_NEXT_TRACK:
        return key(141, 0);
    case VK_MEDIA_PREV_TRACK:
        return key(140, 0);
    case VK_MEDIA_STOP:
        return key(138, 0);
    case VK_MEDIA_PLAY_PAUSE:
        return key(137, 0);
    default:
        break;
    }
    // Virtual keys of digits and letters equal their ASCII codes, letters in upper case. So a and
    // Shift+a share the number 'A' and differ in character and modifiers.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return key(vk, character);
    // Keypad 7 is 0x67, which gives '0' + 7 = '7' plus the keypad bit.
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return key('0' + (vk - VK_NUMPAD0), character) | UI_KEY_KEYPAD;
    if (vk >= PLAT_VK_F1 && vk <= VK_F12) {
        // Windows sends F10 as a system key even without Alt, so Alt is kept only if the key state
        // confirms it.
        if (vk == PLAT_VK_F10 && system && !down(PLAT_VK_MENU))
            modifiers &= ~UI_KEY_ALT;
        return key(UI_KEY_F1 + (vk - PLAT_VK_F1), 0);
    }
    // 0xA6 to 0xAB become 128 to 133, the numbers app_command_key gives commands 1 to 6, so either
    // message yields the same key.
    if (vk >= VK_BROWSER_BACK && vk <= VK_BROWSER_FAVORITES)
        return key(128 + (vk - VK_BROWSER_BACK), 0);
    // The mask drops the dead-key flag in the top bit, so a dead '^' still gets its punctuation
    // number. Keys whose unshifted character is a letter such as 'ö' get number 0 and are known by
    // their character alone.
    const uint32_t unshifted = plat_map_virtual_key_w(vk, PLAT_MAPVK_VK_TO_CHAR) & 0xFFFF;
    return key(is_punctuation(unshifted) ? unshifted : 0, character);
}

// Translates by linear search. The media entries agree with translate_key: command 11 and the
// next-track key both give 141. A command not in the table gives 0, which leaves a code without a
// key number.
uint32_t app_command_key(uint32_t command)
{
    struct command_key {
        uint32_t command;
        uint32_t key;
    };
    static const command_key kCommands[] = {
        {1, 128},   {2, 129},   {3, 130},   {4, 131},   {5, 132},   {6, 133},   {7, 134},   {11, 141},
        {12, 140},  {13, 138},  {14, 137},  {27, 155},  {28, 154},  {29, 144},  {30, 145},  {31, 146},
        {32, 147},  {33, 148},  {34, 149},  {35, 150},  {36, 151},  {37, 152},  {38, 153},  {46, 135},
        {47, 136},  {48, 139},  {49, 143},  {50, 142},
    };
    for (const command_key& entry : kCommands) {
        if (entry.command == command)
            return entry.key;
    }
    return 0;
}

} // namespace

// First settles the modifiers by the kind of message, then the key. Messages that carry their own
// modifier flags are believed over the present key state; messages that name no key return the
// modifiers alone.
uint32_t _uint_key_from_native(const PlatMsg* message)
{
    if (message == nullptr)
        return held_shift_ctrl() | alt_held();
    uint32_t modifiers = 0;
    const uint32_t kind = message->message;
    if (is_mouse(kind)) {
        modifiers = ((message->wparam & PLAT_MK_SHIFT) != 0 ? UI_KEY_SHIFT : 0) |
                    ((message->wparam & PLAT_MK_CONTROL) != 0 ? UI_KEY_CTRL : 0) | alt_held();
    } else if (kind == WM_APPCOMMAND) {
        // The low word of lparam holds the same flags as a mouse message. Alt is not among them
        // and has to be asked of the keyboard.
        const auto state = static_cast<uint32_t>(message->lparam) & 0xFFFF;
        modifiers = ((state & PLAT_MK_SHIFT) != 0 ? UI_KEY_SHIFT : 0) |
                    ((state & PLAT_MK_CONTROL) != 0 ? UI_KEY_CTRL : 0) | alt_held();
    } else if (kind != PLAT_WM_IME_CHAR) {
        // Alt is left out here: translate_key takes it from the message, and a system character
        // adds it below. IME characters get no modifiers at all.
        modifiers = held_shift_ctrl();
    }
    switch (kind) {
    case PLAT_WM_KEYDOWN:
    case PLAT_WM_KEYUP:
    case PLAT_WM_SYSKEYDOWN:
    case PLAT_WM_SYSKEYUP:
        return translate_key(*message, modifiers);
    case PLAT_WM_SYSCHAR:
        return modifiers | UI_KEY_ALT | (static_cast<uint32_t>(message->wparam) & UI_KEY_CHAR_MASK);
    case PLAT_WM_CHAR:
    case PLAT_WM_IME_CHAR:
        return modifiers | (static_cast<uint32_t>(message->wparam) & UI_KEY_CHAR_MASK);
    case PLAT_WM_MOUSEWHEEL: {
        // The cast restores the sign: a notch towards the user arrives as 0xFF88 and becomes -120,
        // which gives Down.
        const auto delta = static_cast<int16_t>((message->wparam >> 16) & 0xFFFF);
        const int32_t lines = _uint_get_wheel_scroll_lines();
        if (delta == 0 || lines == 0)
            return modifiers;
        // A setting of -1 means a page per notch. Otherwise one message gives one Up or Down
        // however large the delta; the line count is not part of the code.
        if (lines == -1)
            return ui_key_make(delta > 0 ? UI_KEY_PGUP : UI_KEY_PGDN, 0, modifiers);
        return ui_key_make(delta > 0 ? UI_KEY_UP : UI_KEY_DOWN, 0, modifiers);
    }
    case PLAT_WM_MOUSEHWHEEL: {
        const auto delta = static_cast<int16_t>((message->wparam >> 16) & 0xFFFF);
        if (delta == 0 || _uint_get_wheel_scroll_chars() == 0)
            return modifiers;
        return ui_key_make(delta > 0 ? UI_KEY_RIGHT : UI_KEY_LEFT, 0, modifiers);
    }
    case WM_APPCOMMAND: {
        // The top four bits of the high word name the device and are masked off: 0x8001 from a
        // mouse is command 1, which gives key 128.
        const uint32_t command = (static_cast<uint32_t>(message->lparam) >> 16) & 0x0FFF;
        return ui_key_make(app_command_key(command), 0, modifiers);
    }
    default:
        return modifiers;
    }
}
