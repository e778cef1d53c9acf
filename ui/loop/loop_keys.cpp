// This module implements the named-key tables, key texts in both
// directions, the characters of keys with pending dead keys and the key
// classifications.
#include "ui/loop/loop_keys.h"

#include <cstdlib>
#include <cstring>

#include "coretools/messages/msg_format.h"
#include "platform/plat_utf16.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/ui_init.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

constexpr int32_t TRANSLATED_LIMIT = 30;
constexpr int32_t FORMAT_LIMIT = 255;
constexpr int32_t PARSE_LIMIT = 251;
// Limits the parts found by splitting; the array in _ui_key_from_text has one slot more, for a
// trailing '+' or '-'.
constexpr int32_t PART_LIMIT = 16;
constexpr int32_t PENDING_LIMIT = 15;
// File, class and entry number are packed into one message id: for Shift, (0x10 << 20) | (0x44 <<
// 12) | 114 gives 0x01044072.
constexpr uint32_t MESSAGE_FILE = 0x10;
constexpr uint32_t MESSAGE_CLASS = 'D';

struct key_entry {
    int32_t value;
    int32_t message;        // 0: no translated name
    const char16_t* name;
    const char16_t* symbol; // "" when none
    // Filled by translated_name on first need; it stays empty when there is no translation, and
    // the default name is used then.
    char16_t translated[TRANSLATED_LIMIT + 1];
    // Set by the first attempt whether or not it found a text, so the message file is asked once
    // per entry.
    bool looked_up;
};

// The values are single bits that equal the key code's modifier field shifted down by 24. They
// must stay in ascending order for find_entry.
key_entry s_modifiers[] = {
    {1, 114, u"Shift", u"\u21e7", {}, false},
    {2, 113, u"Ctrl", u"\u2303", {}, false},
    {4, 115, u"Alt", u"\u2325", {}, false},
    {8, 18, u"Command", u"\u2318", {}, false},
};

// Must stay sorted by value, because find_entry searches by halving. Numbers 33 to 127 have no
// entry on purpose: _ui_key_to_text writes those as the character itself.
key_entry s_keys[] = {
    {1, 117, u"Esc", u"\u238b", {}, false},
    {2, 118, u"Ins", u"", {}, false},
    {3, 119, u"Del", u"", {}, false},
    {4, 121, u"Left Arrow", u"\u2190", {}, false},
    {5, 122, u"Right Arrow", u"\u2192", {}, false},
    {6, 123, u"Up Arrow", u"\u2191", {}, false},
    {7, 124, u"Down Arrow", u"\u2193", {}, false},
    {8, 120, u"Bkspce", u"\u232b", {}, false},
    {9, 129, u"Tab", u"\u21e5", {}, false},
    {10, 125, u"PgUp", u"\u21de", {}, false},
    {11, 126, u"PgDn", u"\u21df", {}, false},
    {12, 127, u"Home", u"\u2196", {}, false},
    {13, 116, u"Enter", u"\u23ce", {}, false},
    {14, 128, u"End", u"\u2198", {}, false},
    {15, 0, u"F1", u"", {}, false},
    {16, 0, u"F2", u"", {}, false},
    {17, 0, u"F3", u"", {}, false},
    {18, 0, u"F4", u"", {}, false},
    {19, 0, u"F5", u"", {}, false},
    {20, 0, u"F6", u"", {}, false},
    {21, 0, u"F7", u"", {}, false},
    {22, 0, u"F8", u"", {}, false},
    {23, 0, u"F9", u"", {}, false},
    {24, 0, u"F10", u"", {}, false},
    {25, 0, u"F11", u"", {}, false},
    {26, 0, u"F12", u"", {}, false},
    {27, 19, u"Menu", u"", {}, false},
    {28, 17, u"CapsLock", u"\u21ea", {}, false},
    {32, 130, u"Space", u"", {}, false},
    {128, 20, u"Browser Back", u"", {}, false},
    {129, 21, u"Browser Forward", u"", {}, false},
    {130, 22, u"Browser Refresh", u"", {}, false},
    {131, 23, u"Browser Stop", u"", {}, false},
    {132, 24, u"Browser Search", u"", {}, false},
    {133, 25, u"Browser Favorites", u"", {}, false},
    {134, 26, u"Browser Home", u"", {}, false},
    {135, 27, u"Play", u"\u23f5", {}, false},
    {136, 28, u"Pause", u"\u23f8", {}, false},
    {137, 29, u"Play/Pause", u"\u23ef", {}, false},
    {138, 30, u"Stop", u"\u23f9", {}, false},
    {139, 31, u"Record", u"\u23fa", {}, false},
    {140, 32, u"Previous", u"\u23ee", {}, false},
    {141, 33, u"Next", u"\u23ed", {}, false},
    {142, 34, u"Rewind", u"\u23ea", {}, false},
    {143, 35, u"Fast Forward", u"\u23e9", {}, false},
    {144, 36, u"New", u"", {}, false},
    {145, 37, u"Open", u"", {}, false},
    {146, 38, u"Close", u"", {}, false},
    {147, 39, u"Save", u"", {}, false},
    {148, 40, u"Print", u"", {}, false},
    {149, 41, u"Undo", u"", {}, false},
    {150, 42, u"Redo", u"", {}, false},
    {151, 43, u"Copy", u"", {}, false},
    {152, 44, u"Cut", u"", {}, false},
    {153, 45, u"Paste", u"", {}, false},
    {154, 46, u"Find", u"", {}, false},
    {155, 47, u"Help", u"", {}, false},
};

// The result buffer of _ui_key_to_text. Each call overwrites it, so a caller that keeps a text
// must copy it.
char16_t s_text[FORMAT_LIMIT + 1];
// One UTF-16 unit needs at most three bytes in UTF-8, hence 255 * 3 + 1 = 766 bytes.
char s_text_utf8[FORMAT_LIMIT * 3 + 1];
char16_t s_pending[PENDING_LIMIT + 1];
int32_t s_pending_count = 0;
// Room for 15 pending characters, the key's own character and the terminator.
char16_t s_chars[PENDING_LIMIT + 2];

template <size_t N>
key_entry* find_entry(key_entry (&table)[N], int32_t value)
{
    // Searches the half-open range from low to high. With the 57 named keys the first probe is
    // index 28, which holds 32 (Space). For 65 the range shrinks to nothing between 32 and 128,
    // and the result is null.
    size_t low = 0;
    size_t high = N;
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (table[middle].value == value)
            return &table[middle];
        if (table[middle].value < value)
            low = middle + 1;
        else
            high = middle;
    }
    return nullptr;
}

key_entry* entry_of(int32_t value, bool modifiers)
{
    return modifiers ? find_entry(s_modifiers, value) : find_entry(s_keys, value);
}

size_t length(const char16_t* text)
{
    return plat_u16_length(text);
}

char16_t lower(char16_t c)
{
    // Folds ASCII letters only, so accented letters in translated names must match in their exact
    // case.
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool equal_nocase(const char16_t* a, const char16_t* b)
{
    for (; *a != 0 && *b != 0; ++a, ++b) {
        if (lower(*a) != lower(*b))
            return false;
    }
    // True only if both texts ended together, so "Ins" does not match "Insert".
    return *a == *b;
}

const char16_t* translated_name(key_entry& entry)
{
    if (!entry.looked_up) {
        entry.looked_up = true;
        const char16_t* text = nullptr;
        // Entries with message 0, such as F1 to F12, skip the lookup and keep their default name
        // in every language.
        if (entry.message != 0 &&
            msg_translate((MESSAGE_FILE << 20) | (MESSAGE_CLASS << 12) | static_cast<uint32_t>(entry.message), &text) !=
                0 &&
            text != nullptr) {
            // The text is copied into the entry, cut to 30 units, so the cached name does not
            // depend on the message buffer.
            size_t i = 0;
            for (; i < TRANSLATED_LIMIT && text[i] != 0; ++i)
                entry.translated[i] = text[i];
            entry.translated[i] = 0;
        }
    }
    return entry.translated[0] != 0 ? entry.translated : entry.name;
}

void append(char16_t* out, size_t* used, const char16_t* text)
{
    // The output must have FORMAT_LIMIT + 1 units, as s_text and the local part buffer do. Longer
    // text is cut silently and the result stays terminated.
    for (; *text != 0 && *used < FORMAT_LIMIT; ++text)
        out[(*used)++] = *text;
    out[*used] = 0;
}

void append_char(char16_t* out, size_t* used, char16_t c)
{
    const char16_t text[2] = {c, 0};
    append(out, used, text);
}

bool is_separator(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'+' || c == u'-';
}

// A part's value in a table: by default names first, then translated ones.
int32_t lookup(const char16_t* text, bool modifiers)
{
    // No table entry has the value 0, so 0 can stand for "not found". Trying default names first
    // means that they are accepted whatever the language.
    int32_t value = _ui_key_lookup_name(text, modifiers ? 1 : 0, 0);
    if (value == 0)
        value = _ui_key_lookup_name(text, modifiers ? 1 : 0, 1);
    return value;
}

uint32_t modifier_bits(int32_t value)
{
    // Moves a table value into the key code's modifier field: Ctrl, 2, becomes 0x02000000.
    return static_cast<uint32_t>(value) << 24;
}

} // namespace

const char16_t* _ui_key_name(int32_t value, int modifiers, int symbols, int translated)
{
    // The result is never null: an unknown value gives an empty string, which _ui_key_to_text
    // takes as a sign to use the character.
    key_entry* entry = entry_of(value, modifiers != 0);
    if (entry == nullptr)
        return u"";
    // A symbol wins over a translation. Keys without one, such as F1, fall back to their name even
    // when symbols were asked for.
    if (symbols != 0 && entry->symbol[0] != 0)
        return entry->symbol;
    return translated != 0 ? translated_name(*entry) : entry->name;
}

int32_t _ui_key_lookup_name(const char16_t* text, int modifiers, int translated)
{
    if (text == nullptr)
        return 0;
    // Generic over the table so that one body serves both array sizes. A translated search loads
    // the translations of the entries it passes until it finds a match.
    auto search = [&](auto& table) -> int32_t {
        for (key_entry& entry : table) {
            if (equal_nocase(text, translated != 0 ? translated_name(entry) : entry.name))
                return entry.value;
        }
        return 0;
    };
    return modifiers != 0 ? search(s_modifiers) : search(s_keys);
}

const char16_t* _ui_key_to_text(uint32_t key, int symbols, int translated)
{
    uint32_t modifiers = (key & UI_KEY_MODIFIER_MASK) >> 24;
    // In symbol form Ctrl is shown as Command, so Ctrl+S comes out as the Command sign followed by
    // S. If both modifiers are set, both are shown.
    if (symbols != 0 && (modifiers & UI_MODIFIER_CTRL) != 0 && (modifiers & UI_MODIFIER_COMMAND) == 0)
        modifiers = (modifiers & ~static_cast<uint32_t>(UI_MODIFIER_CTRL)) | UI_MODIFIER_COMMAND;
    size_t used = 0;
    s_text[0] = 0;
    // Fixes the order of the output independent of the bit order: a key with Shift and Ctrl gives
    // "Ctrl+Shift+S".
    static const int32_t kOrder[] = {UI_MODIFIER_CTRL, UI_MODIFIER_ALT, UI_MODIFIER_SHIFT, UI_MODIFIER_COMMAND};
    for (int32_t modifier : kOrder) {
        if ((modifiers & static_cast<uint32_t>(modifier)) == 0)
            continue;
        if (used > 0 && symbols == 0)
            append(s_text, &used, u"+");
        append(s_text, &used, _ui_key_name(modifier, 1, symbols, translated));
    }
    // The key's own text is built apart so that the joining "+" is written only if there is a key
    // to follow it.
    char16_t part[FORMAT_LIMIT + 1] = {};
    size_t part_used = 0;
    const uint32_t number = ui_key_number(key);
    // The number decides first and the character field is used only if it is 0. Number 83 has no
    // table name and becomes "S", 32 becomes "Space", and 29 to 31 give no text.
    if (number != 0) {
        const char16_t* name = _ui_key_name(static_cast<int32_t>(number), 0, symbols, translated);
        if (name[0] != 0)
            append(part, &part_used, name);
        else if (number >= 32 && number <= 127)
            append_char(part, &part_used, static_cast<char16_t>(number));
    } else if (const char16_t c = _ui_key_char(key); c != 0) {
        append_char(part, &part_used, c);
    }
    // Modifiers alone give, for example, "Ctrl" without a trailing "+", and key 0 gives an empty
    // text.
    if (part_used == 0)
        return s_text;
    if (used > 0 && symbols == 0)
        append(s_text, &used, u"+");
    append(s_text, &used, part);
    return s_text;
}

uint32_t _ui_key_from_text(const char16_t* text)
{
    if (text == nullptr)
        return 0;
    char16_t buffer[PARSE_LIMIT + 1];
    size_t n = 0;
    // Works on a copy, since the split below writes terminators into it; text beyond 251 units is
    // ignored.
    for (; n < PARSE_LIMIT && text[n] != 0; ++n)
        buffer[n] = text[n];
    buffer[n] = 0;
    // Split at blanks, '+' and '-'; a trailing '+' or '-' is the key itself.
    char16_t trailing[2] = {0, 0};
    // Must be read before the split, which overwrites separators with 0. "Ctrl++" gives the parts
    // "Ctrl" and "+", hence Ctrl with number 43.
    if (n > 0 && (buffer[n - 1] == u'+' || buffer[n - 1] == u'-'))
        trailing[0] = buffer[n - 1];
    const char16_t* parts[PART_LIMIT + 1];
    int32_t count = 0;
    // Each part is a pointer into the buffer, ended by the 0 written over the separator after it.
    // Runs of separators count as one, so empty parts do not arise.
    for (size_t i = 0; i < n && count < PART_LIMIT;) {
        while (i < n && is_separator(buffer[i]))
            buffer[i++] = 0;
        if (i >= n)
            break;
        parts[count++] = &buffer[i];
        while (i < n && !is_separator(buffer[i]))
            ++i;
    }
    if (trailing[0] != 0 && count < PART_LIMIT + 1)
        parts[count++] = trailing;
    uint32_t modifiers = 0;
    uint32_t number = 0;
    uint32_t character = 0;
    bool have_key = false;
    for (int32_t i = 0; i < count; ++i) {
        const char16_t* part = parts[i];
        // Modifiers are accepted at any position, even after the key, so "S Ctrl" means the same
        // as "Ctrl+S".
        if (const int32_t modifier = lookup(part, true); modifier != 0) {
            modifiers |= modifier_bits(modifier);
            continue;
        }
        // The first key found wins; later parts are still scanned, but for modifiers only.
        if (have_key)
            continue;
        if (const int32_t value = lookup(part, false); value != 0) {
            // CapsLock is recognised but not taken as the key, so the search goes on: "CapsLock+A"
            // gives A.
            if (value != UI_KEY_CAPSLOCK) {
                number = static_cast<uint32_t>(value);
                have_key = true;
            }
            continue;
        }
        // Names of two words were split at their blank and are joined again here. "Left" alone is
        // unknown, but "Left Arrow" gives 4, and the extra step of i consumes the second word.
        if (i + 1 < count) {
            // Big enough for any two parts: both lie in the 251-unit buffer, and the blank and the
            // terminator fit besides.
            char16_t joined[2 * PARSE_LIMIT + 2];
            size_t used = 0;
            for (const char16_t* c = part; *c != 0; ++c)
                joined[used++] = *c;
            joined[used++] = u' ';
            for (const char16_t* c = parts[i + 1]; *c != 0; ++c)
                joined[used++] = *c;
            joined[used] = 0;
            if (const int32_t value = lookup(joined, false); value != 0) {
                number = static_cast<uint32_t>(value);
                have_key = true;
                ++i;
                continue;
            }
        }
        // Tried after the names. A printable ASCII character becomes the number, with letters in
        // upper case, so "s" gives 83. Any other character fills the character field, yet a later
        // part may still supply a number. Longer unknown words are ignored.
        if (length(part) == 1) {
            const char16_t c = part[0];
            if (c >= 0x20 && c <= 0x7F) {
                number = c >= u'a' && c <= u'z' ? static_cast<uint32_t>(c - u'a' + u'A') : c;
                have_key = true;
            } else if (character == 0) {
                character = c;
            }
        }
    }
    // "Ctrl+Left Arrow" ends as number 4, character 0 and modifiers 0x02000000. A text with
    // nothing recognisable leaves all three at 0.
    return ui_key_make(number, character, modifiers);
}

uint32_t _ui_key_from_text_utf8(const char* text)
{
    if (text == nullptr)
        return 0;
    // Sized to what the parser reads: 251 units and a terminator.
    char16_t wide[PARSE_LIMIT + 1];
    (void)plat_utf8_to_u16_buf(text, wide, PARSE_LIMIT + 1);
    return _ui_key_from_text(wide);
}

const char* _ui_key_to_text_utf8(uint32_t key, int symbols, int translated)
{
    // The conversion is a heap string that is copied to a static buffer and freed, so the caller
    // owns nothing and the text lasts until the next call. Null means the conversion failed.
    char* converted = plat_u16_to_utf8_dup(_ui_key_to_text(key, symbols, translated));
    if (converted == nullptr)
        return nullptr;
    std::strncpy(s_text_utf8, converted, sizeof s_text_utf8 - 1);
    // strncpy writes no terminator when the source fills the given size, so the last byte is set
    // by hand.
    s_text_utf8[sizeof s_text_utf8 - 1] = 0;
    std::free(converted);
    return s_text_utf8;
}

char16_t _ui_key_char(uint32_t key)
{
    // Text is Unicode throughout: the character field is the native one.
    return static_cast<char16_t>(key & UI_KEY_CHAR_MASK);
}

const char16_t* _ui_key_to_chars(uint32_t key, int* dead)
{
    if (dead != nullptr)
        *dead = (key & UI_KEY_DEAD) != 0 ? 1 : 0;
    // Checked before storing, which keeps the index in range. A fifteenth dead key is still stored
    // at index 14, but the next call then discards all fifteen and starts empty.
    if (s_pending_count >= PENDING_LIMIT)
        s_pending_count = 0;
    const char16_t c = _ui_key_char(key);
    // A dead key yields an empty text; its character waits for the next key that is not dead.
    if ((key & UI_KEY_DEAD) != 0) {
        if (c != 0)
            s_pending[s_pending_count++] = c;
        s_chars[0] = 0;
        return s_chars;
    }
    int32_t used = 0;
    // Pending characters come before the key's own: a pending accent and then e give two units,
    // not one composed letter. With the replace flag they are dropped and the key's character
    // stands alone.
    if ((key & UI_KEY_REPLACE) == 0) {
        for (int32_t i = 0; i < s_pending_count; ++i)
            s_chars[used++] = s_pending[i];
    }
    if (c != 0)
        s_chars[used++] = c;
    s_chars[used] = 0;
    // Any key that is not dead ends the sequence, even one without a character, which returns just
    // the pending ones.
    s_pending_count = 0;
    return s_chars;
}

void _ui_key_clear_pending()
{
    s_pending_count = 0;
}

int _ui_key_is_text_key(uint32_t key)
{
    const uint32_t modifiers = (key & UI_KEY_MODIFIER_MASK) >> 24;
    const uint32_t number = ui_key_number(key);
    // Shift with a printable key is still typing, whereas Shift with an arrow or a function key is
    // not.
    if (modifiers == UI_MODIFIER_SHIFT)
        return number >= 32 && number <= 127 ? 1 : 0;
    if (modifiers != 0)
        return 0;
    // Unmodified keys count as text unless listed here: Esc, Ins, Del, Bkspce, F1 to F12, Menu and
    // CapsLock. Arrows, Tab and Enter therefore count as text, and generic_key holds them back
    // from accelerators while keyboard navigation is off.
    if (number == 1 || number == 2 || number == 3 || number == 8 || (number >= 15 && number <= 26) ||
        number == UI_KEY_MENU || number == UI_KEY_CAPSLOCK)
        return 0;
    return 1;
}

int _ui_key_is_shortcut_code(uint32_t key)
{
    key &= ~UI_KEY_KEYPAD;
    const uint32_t modifiers = (key & UI_KEY_MODIFIER_MASK) >> 24;
    const uint32_t number = ui_key_number(key);
    // Alt with a printable key belongs to the mnemonics, as in _ui_process_key, and so cannot be a
    // shortcut.
    if (modifiers == UI_MODIFIER_ALT && number >= 32 && number <= 127)
        return 0;
    // A key known only by its character qualifies with Alt as its sole modifier and is refused
    // otherwise.
    if (number == 0)
        return modifiers == UI_MODIFIER_ALT ? 1 : 0;
    if (number == UI_KEY_MENU || number == UI_KEY_TAB)
        return 0;
    // Bare Enter is kept for the default button; Ctrl+Enter may be a shortcut.
    if (number == UI_KEY_ENTER)
        return modifiers != 0 ? 1 : 0;
    if (number >= 128)
        return 1;
    // Follows the rule in generic_key: a text key such as Shift+A can act as a shortcut only while
    // keyboard navigation is on. Ctrl+S and F5 are not text keys and pass below.
    if (_ui_key_is_text_key(key))
        return _ui_krn_get_keyboard_navigation() != 0 ? 1 : 0;
    return 1;
}

int _ui_key_filter(uint32_t key)
{
    return _ui_app_key_filter(static_cast<int32_t>(key));
}

uint32_t _ui_key_from_native_message(const PlatMsg* message)
{
    // On any display kind other than Windows the message is not examined and the result is 0, the
    // empty key code.
    return _ui_get_display_kind() == UI_DISPLAY_WINDOWS ? _uint_key_from_native(message) : 0;
}
