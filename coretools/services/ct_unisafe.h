// Conversions between the toolkit's 16-bit wide strings and 16-bit Unicode.
// In the Unicode mode both are the same and every conversion copies.
// Without it they go through two tables built once from the current code
// page, and Unicode units the locale cannot hold travel inside wide strings
// as safe-mode runs ("=%%%", three letters per unit, "%="), which decode
// back without loss. Also the label helper that picks the part of a text
// around an unescaped '|' and removes its quoting. Counts and rooms are in
// units; a room of n holds n - 1 units and the terminator. The tables and
// switches are process-wide and unlocked (main thread).
#pragma once

#include <cstdint>

// The dispatching conversions: a plain copy in the Unicode mode, else the
// table and safe-mode forms below.
int32_t QorUnicodeToWstr(int32_t count, const char16_t* source, char16_t* destination);
int32_t QorUnicodeToSizedWstr(const char16_t* source, int32_t count, char16_t* destination, int32_t room);
int32_t QorWstrToUnicode(const char16_t* source, char16_t* destination);
int32_t QorWstrToSizedUnicode(const char16_t* source, char16_t* destination, int32_t room);

// Unit-for-unit copies up to a 0 unit, the source count and the room (all
// ones: unlimited), terminated when the count stays below the room; the
// count, or -1 for a null source or destination.
int32_t QorUnicodeToWstr_cast(const char16_t* source, uint32_t count, char16_t* destination, uint32_t room);
int32_t QorWstrToUnicode_cast(const char16_t* source, char16_t* destination, uint32_t room);
// Copies up to count units or a 0 unit and terminates; the count.
int32_t QorUnicodeToWstr_copy(int32_t count, const char16_t* source, char16_t* destination);

// Unicode to wide with safe-mode runs for units the locale cannot hold
// (refused, with a report, when allow is 0): the units the whole result
// needs without its terminator, which may exceed what the room took.
int32_t QorsafeUnicodeToSizedWstr_low(const char16_t* source, int32_t count, int allow, char16_t* destination,
                                      int32_t room);
int32_t QorsafeUnicodeToSizedWstr(const char16_t* source, int32_t count, char16_t* destination, int32_t room);
// Wide to Unicode decoding safe-mode runs (reported when encoded is 0 and
// one appears): the units the input stands for up to where the conversion
// ended, the unit that stopped it included.
int32_t QorsafeWstrToSizedUnicode_low(const char16_t* source, int encoded, char16_t* destination, int32_t room);
int32_t QorsafeWstrToSizedUnicode(const char16_t* source, char16_t* destination, int32_t room);
// Wide to Unicode with the florin character turned into U+20AC (unless the
// display-florin flag is set); the units copied.
int32_t QorWstrToUnicode_force(const char16_t* source, char16_t* destination);

// Builds the tables (done by the first safe-mode conversion).
void SetUpTables();
// The florin character stands for U+00A4 when set, else for U+20AC.
int set__display_florin(int flag);
[[nodiscard]] int get_display_florin();

// code - 0x40 for a code of 0xF040..0xF8FC with a low byte of 0x40..0xFC,
// else 0.
[[nodiscard]] uint32_t is_private_use_code(uint32_t code);

// Label parts around the last unescaped '|': mode 0 the part before it, 1
// the part after it (leading blanks skipped), 2 as 1 but null without a
// '|', 3 the text unchanged; then unquoted. A new text (freemem), or null.
char16_t* strip_special_chars_mode(const char16_t* text, int mode);
// The same with the process-wide strip mode (1 at start).
char16_t* strip_special_chars(const char16_t* text);
[[nodiscard]] int get_strip_mode();
int set_strip_mode(int mode);
