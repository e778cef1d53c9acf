// The UTF-8 forms of the C runtime's multibyte character and string
// functions, which the text layer lays under the runtime call table, and the
// single-character converters between UTF-8, UTF-16 and code points that the
// conversions call directly. Only well-formed UTF-8 is decoded; failures set
// errno to EILSEQ (ill-formed, or a value with no encoding) or E2BIG (a
// character needs more room than given) and answer -1 (null for the searches).
// All functions are reentrant and keep no shift state.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- One character ----

// Bytes of the character at s within n: 0 for null s, n 0 or NUL; 1 for
// ASCII; 2 to 4 for a well-formed sequence; -1 (EILSEQ) otherwise.
[[nodiscard]] int btk_utf8_mblen(const char* s, size_t n);
// Decodes one character into one UTF-16 unit of out, or, with out null, only
// measures (a four-byte character then answers 4). A four-byte character does
// not fit a caller's unit: -1 with E2BIG. 0 for null s, n 0 or NUL.
[[nodiscard]] int btk_utf8_mbtowc(char16_t* out, const char* s, size_t n);
// Encodes one unit into out (MB_CUR_MAX bytes): 1 to 3 bytes; -1 (EILSEQ)
// for a surrogate; 0 for null out (no shift state).
[[nodiscard]] int btk_utf8_wctomb(char* out, char16_t c);
// Decodes one character into out, room units (a pair needs 2; null out
// counts as room 2): its bytes, 0 for null s, n 0 or NUL, or -1.
[[nodiscard]] int btk_utf8_to_utf16_char(char16_t* out, size_t room, const char* s, size_t n);
// Decodes one character into *out (null: discarded): its bytes, 0 or -1.
[[nodiscard]] int btk_utf8_to_codepoint(uint32_t* out, const char* s, size_t n);
// Encodes the character at s (a unit, or a surrogate pair within units) into
// out, room bytes: the bytes written; 0 for null out, null s or units 0; -1
// with EILSEQ for a lone surrogate, E2BIG for too little room.
[[nodiscard]] int btk_utf16_char_to_utf8(char* out, size_t room, const char16_t* s, size_t units);
// Encodes a code point into out, room units: 1 or 2; 0 for null out; -1 with
// EILSEQ for a surrogate or a value above U+10FFFF, E2BIG for too little room.
[[nodiscard]] int btk_codepoint_to_utf16(char16_t* out, uint32_t code_point, size_t room);

// Byte length of the character at s judged from its first bytes without full
// validation (a stray continuation byte starts a character of its own); never
// reads past a NUL.
[[nodiscard]] size_t btk_utf8_mbclen(const unsigned char* s);

// ---- Strings (NUL-terminated) ----

// First occurrence of a code point in s: ASCII byte by byte (0 finds the
// terminator), others by their UTF-8 bytes; null when absent, and for a
// surrogate or a value above U+10FFFF (EILSEQ).
[[nodiscard]] char* btk_utf8_mbschr(const char* s, uint32_t code_point);
// Length of the initial part of s that holds no character of set (all of s
// for a null or empty set). An ill-formed character of s gives strlen(s) and
// EILSEQ.
[[nodiscard]] size_t btk_utf8_mbscspn(const unsigned char* s, const unsigned char* set);
// Length of the initial part of s made only of characters of set (0 for a
// null or empty set). An ill-formed character of s gives strlen(s) and EILSEQ.
[[nodiscard]] size_t btk_utf8_mbsspn(const unsigned char* s, const unsigned char* set);
// First occurrence of pattern in s (s itself for a null or empty pattern). A
// one-byte pattern of 0x80 or above is no character: null with EILSEQ.
[[nodiscard]] unsigned char* btk_utf8_mbsstr(const unsigned char* s, const unsigned char* pattern);
