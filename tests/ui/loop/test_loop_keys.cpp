// Key codes: parsing and formatting key texts, names, dead keys, the text
// and shortcut classes, and the translation of window-system messages.
#include <gtest/gtest.h>

#include <string>

#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "platform/plat_utf16.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_keys.h"

namespace {

// Makes a string of the result, so the tests compare the characters and not pointers.
std::u16string text_of(uint32_t key, int symbols = 0)
{
    return _ui_key_to_text(key, symbols, 0);
}

TEST(KeyText, DescriptionsParseToTheirKeyCodes)
{
    struct row {
        const char16_t* text;
        uint32_t key;
    };
    const row rows[] = {
        {u"Ctrl+Shift+F1", UI_KEY_CTRL | UI_KEY_SHIFT | (15u << 16)},
        {u"ctrl shift f1", UI_KEY_CTRL | UI_KEY_SHIFT | (15u << 16)},
        {u"Shift-Ctrl-F1", UI_KEY_CTRL | UI_KEY_SHIFT | (15u << 16)},
        {u"Ctrl+-", UI_KEY_CTRL | (uint32_t{'-'} << 16)},
        {u"Ctrl++", UI_KEY_CTRL | (uint32_t{'+'} << 16)},
        {u"Alt+a", UI_KEY_ALT | (uint32_t{'A'} << 16)},
        {u"CapsLock", 0},
        {u"Left Arrow", 4u << 16},
        {u"Ctrl+Left Arrow", UI_KEY_CTRL | (4u << 16)},
        {u"Browser Back", 128u << 16},
        {u"Command+Esc", UI_KEY_COMMAND | (1u << 16)},
        {u"Alt+\u00e9", UI_KEY_ALT | 0xE9},
        {u"Ctrl+S+T", UI_KEY_CTRL | (uint32_t{'S'} << 16)}, // a second key is ignored
        {u"", 0},
    };
    for (const row& entry : rows)
        EXPECT_EQ(_ui_key_from_text(entry.text), entry.key) << std::hex << entry.key;
    EXPECT_EQ(_ui_key_from_text_utf8("Shift+Tab"), UI_KEY_SHIFT | (9u << 16));
}

TEST(KeyText, KeyCodesFormatWithNamesOrSymbols)
{
    struct row {
        uint32_t key;
        int symbols;
        const char16_t* text;
    };
    // With symbols the parts are joined without plus signs and Shift comes before Ctrl, the
    // reverse of the named form. F1 has no symbol and keeps its name. A key number without a name,
    // such as 200, is left out together with its plus sign, so only the modifiers remain.
    const row rows[] = {
        {UI_KEY_CTRL | (uint32_t{'S'} << 16), 0, u"Ctrl+S"},
        {UI_KEY_CTRL | UI_KEY_SHIFT | (15u << 16), 0, u"Ctrl+Shift+F1"},
        {UI_KEY_CTRL | UI_KEY_SHIFT | (15u << 16), 1, u"\u21e7\u2318F1"},
        {UI_KEY_CTRL | UI_KEY_SHIFT, 0, u"Ctrl+Shift"},
        {UI_KEY_ALT | UI_KEY_SHIFT | (200u << 16), 0, u"Alt+Shift"},
        {0, 0, u""},
        {UI_KEY_ALT | 0xE9, 0, u"Alt+\u00e9"},
        {(1u << 16), 1, u"\u238b"},
        {UI_KEY_SHIFT | UI_KEY_COMMAND | (uint32_t{'-'} << 16), 0, u"Shift+Command+-"},
    };
    for (const row& entry : rows)
        EXPECT_EQ(text_of(entry.key, entry.symbols), std::u16string(entry.text)) << entry.key;
    EXPECT_STREQ(_ui_key_to_text_utf8(UI_KEY_ALT | (13u << 16), 0, 0), "Alt+Enter");
}

TEST(KeyText, NamesAreLookedUpWithoutRegardToCase)
{
    EXPECT_EQ(_ui_key_lookup_name(u"pgdn", 0, 0), 11);
    // Modifier names are found only when the second argument asks for them: COMMAND with 1 gives
    // 8, while Shift with 0 gives 0, the result for no match.
    EXPECT_EQ(_ui_key_lookup_name(u"COMMAND", 1, 0), 8);
    EXPECT_EQ(_ui_key_lookup_name(u"Shift", 0, 0), 0);
    // Without the toolkit's message file the translated names are the defaults.
    EXPECT_EQ(_ui_key_lookup_name(u"Play/Pause", 0, 1), 137);
    EXPECT_EQ(std::u16string(_ui_key_name(137, 0, 0, 1)), u"Play/Pause");
    EXPECT_EQ(std::u16string(_ui_key_name(137, 0, 1, 0)), u"\u23ef");
    // A number without a name gives an empty text and not null, so the result can be turned into a
    // string unchecked.
    EXPECT_EQ(std::u16string(_ui_key_name(29, 0, 0, 0)), u"");
}

TEST(KeyChars, APendingDeadKeyComesBeforeTheNextCharacter)
{
    // Pending dead keys are kept between calls, so the test starts by dropping whatever an earlier
    // one left.
    _ui_key_clear_pending();
    int dead = 0;
    // A dead key gives no text yet; its character is held back and the flag is set to 1.
    EXPECT_EQ(std::u16string(_ui_key_to_chars(UI_KEY_DEAD | 0xB4, &dead)), u"");
    EXPECT_EQ(dead, 1);
    // The accent is put before the letter as a character of its own, not merged into one. The
    // letter comes from the low bits, 'e', and not from the 'E' in the key number.
    EXPECT_EQ(std::u16string(_ui_key_to_chars(uint32_t{'e'} | (uint32_t{'E'} << 16), &dead)), u"\u00b4e");
    EXPECT_EQ(dead, 0);
    // The accent was used up by the call before, so x stands alone. The flag pointer may be null.
    EXPECT_EQ(std::u16string(_ui_key_to_chars('x', nullptr)), u"x");
    // A replacing character drops what was pending.
    (void)_ui_key_to_chars(UI_KEY_DEAD | 0x60, nullptr);
    // The pending 0x60 does not appear: a key marked as replacing already holds the finished
    // character.
    EXPECT_EQ(std::u16string(_ui_key_to_chars(UI_KEY_REPLACE | 0xE8, nullptr)), u"\u00e8");
    // Fifteen pending keys fill the buffer, which starts again.
    for (int i = 0; i < 15; ++i)
        (void)_ui_key_to_chars(UI_KEY_DEAD | 'a', nullptr);
    (void)_ui_key_to_chars(UI_KEY_DEAD | 'b', nullptr);
    // The sixteenth dead key, b, found the buffer full and started it afresh, so none of the
    // fifteen a's is left before c.
    EXPECT_EQ(std::u16string(_ui_key_to_chars('c', nullptr)), u"bc");
}

TEST(KeyClasses, TextKeysAndShortcuts)
{
    struct row {
        uint32_t key;
        int text;
        int shortcut;
    };
    // The shift binds tighter than the bar, so only the letter or number moves up 16 bits and the
    // flags stay as they are. The two classes are not opposites: 140 is in both, while Alt with a
    // letter and key 27 are in neither. Enter, 13, is text alone but a shortcut with Ctrl.
    const row rows[] = {
        {uint32_t{'A'} << 16 | 'a', 1, 0},
        {UI_KEY_SHIFT | uint32_t{'A'} << 16, 1, 0},
        {UI_KEY_CTRL | uint32_t{'A'} << 16, 0, 1},
        {UI_KEY_ALT | uint32_t{'A'} << 16, 0, 0}, // a mnemonic
        {15u << 16, 0, 1},
        {1u << 16, 0, 1},
        {9u << 16, 1, 0},
        {13u << 16, 1, 0},
        {UI_KEY_CTRL | 13u << 16, 0, 1},
        {UI_KEY_ALT, 1 - 1, 1},
        {27u << 16, 0, 0},
        {140u << 16, 1, 1},
        {UI_KEY_KEYPAD | UI_KEY_CTRL | uint32_t{'5'} << 16, 0, 1},
    };
    // The rows hold with the keyboard-shortcut setting off, whatever an
    // earlier test of the process (a started toolkit) left it at.
    const int navigation = _ui_krn_get_keyboard_navigation();
    _ui_krn_set_keyboard_navigation(0);
    for (const row& entry : rows) {
        EXPECT_EQ(_ui_key_is_text_key(entry.key), entry.text) << std::hex << entry.key;
        EXPECT_EQ(_ui_key_is_shortcut_code(entry.key), entry.shortcut) << std::hex << entry.key;
    }
    // With keyboard navigation on, a bare letter counts as a shortcut too, which the rows above
    // rule out while it is off.
    _ui_krn_set_keyboard_navigation(1);
    EXPECT_EQ(_ui_key_is_shortcut_code(uint32_t{'A'} << 16), 1);
    // Puts back the value found at the start, since the setting belongs to the whole process.
    _ui_krn_set_keyboard_navigation(navigation);
}

// Messages whose translation does not read the keyboard's state.
TEST(KeyNative, MessagesTranslateOnTheNativeRowOnly)
{
    _ui_set_display_kind(UI_DISPLAY_WINDOWS);
    // Builds a message with just the three fields the translation is given here; the rest stay
    // zero.
    const auto message = [](uint32_t kind, uintptr_t wparam, intptr_t lparam) {
        PlatMsg record = {};
        record.message = kind;
        record.wparam = wparam;
        record.lparam = lparam;
        return record;
    };
    struct row {
        PlatMsg message;
        uint32_t key;
    };
    // The wheel's turn is the signed upper half of wparam: 120 gives key 5, and 0xFF88 is -120 and
    // gives 4. Message 0x0319 has its command in the upper half of lparam and the modifier mask in
    // the lower, and an unknown command such as 99 gives 0. Function keys count on from 0x70: 0x79
    // is 9 further, so 15 + 9 = 24. Bit 29 of lparam means Alt is down. Enter and Tab carry a
    // character beside the key number.
    const row rows[] = {
        {message(PLAT_WM_CHAR, 'q', 0), 'q'},
        {message(PLAT_WM_SYSCHAR, 'f', 0), UI_KEY_ALT | 'f'},
        {message(PLAT_WM_IME_CHAR, 0x65E5, 0), 0x65E5},
        {message(PLAT_WM_MOUSEMOVE, PLAT_MK_SHIFT | PLAT_MK_CONTROL, 0), UI_KEY_SHIFT | UI_KEY_CTRL},
        {message(PLAT_WM_MOUSEHWHEEL, static_cast<uintptr_t>(120) << 16, 0), 5u << 16},
        {message(PLAT_WM_MOUSEHWHEEL, static_cast<uintptr_t>(0xFF88) << 16, 0), 4u << 16},
        {message(0x0319, 0, (intptr_t{34} << 16) | PLAT_MK_CONTROL), UI_KEY_CTRL | (149u << 16)},
        {message(0x0319, 0, intptr_t{1} << 16), 128u << 16},
        {message(0x0319, 0, intptr_t{46} << 16), 135u << 16},
        {message(0x0319, 0, intptr_t{99} << 16), 0},
        {message(PLAT_WM_KEYDOWN, 0x70, 0), 15u << 16},
        {message(PLAT_WM_SYSKEYDOWN, 0x79, 0), 24u << 16},
        {message(PLAT_WM_KEYDOWN, 0x28, 0), 7u << 16},
        {message(PLAT_WM_KEYDOWN, 0x1B, 0), 1u << 16},
        {message(PLAT_WM_KEYDOWN, 0x0D, 0), (13u << 16) | 10},
        {message(PLAT_WM_KEYDOWN, 0x09, 0), (9u << 16) | 9},
        {message(PLAT_WM_KEYDOWN, 0x63, 0), UI_KEY_KEYPAD | (uint32_t{'3'} << 16)},
        {message(PLAT_WM_KEYDOWN, 0x6D, 0), uint32_t{'-'} << 16},
        {message(PLAT_WM_KEYDOWN, 0xB3, 0), 137u << 16},
        {message(PLAT_WM_KEYDOWN, 0x41, intptr_t{1} << 29), UI_KEY_ALT | (uint32_t{'A'} << 16)},
        {message(PLAT_WM_KEYDOWN, 0x10, 0), UI_KEY_SHIFT},
        {message(PLAT_WM_TIMER, 0, 0), 0},
    };
    for (const row& entry : rows)
        EXPECT_EQ(_ui_key_from_native_message(&entry.message), entry.key)
            << std::hex << entry.message.message << "/" << entry.message.wparam;
    EXPECT_EQ(_ui_key_from_native_message(nullptr), 0u);
    // The same key press that gave F1 above now gives 0, because the no-graphics row does not
    // translate native messages.
    _ui_set_display_kind(UI_DISPLAY_NONE);
    const PlatMsg key = message(PLAT_WM_KEYDOWN, 0x70, 0);
    EXPECT_EQ(_ui_key_from_native_message(&key), 0u);
}

} // namespace
