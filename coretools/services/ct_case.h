// Case conversion and small character tests of the core services: upper and
// lower case of narrow text in both encodings of the stack (UTF-8, or the
// language's 8-bit encoding outside UTF-8 mode), of wide text and single
// wide characters, blank and name-character tests (the wide blank test is
// the wide string services' wcstr_is_blank), the validity test of characters
// in names, and a quote-aware tokenizer. Stateless apart from the Latin-1
// decision, taken once from the language.
#pragma once

#include <cstddef>

// 1 when the 8-bit case rules cover the Latin-1 letters: French, German,
// Italian, Spanish and Portuguese outside UTF-8 mode.
[[nodiscard]] int latin1_case_enabled();

// Converts in's case into out (the caller provides room for the mapped text;
// out may equal in only outside UTF-8 mode). Text that cannot be converted
// is copied unchanged.
void ConvertCase_BothEncodings(const char* in, char* out, int upper);
void ct_str_tolower(const char* in, char* out);
void ct_str_toupper(const char* in, char* out);
// One byte by the 8-bit rules.
[[nodiscard]] unsigned char ct_char_tolower(unsigned char byte);
[[nodiscard]] unsigned char ct_char_toupper(unsigned char byte);
// ASCII letters only, byte by byte (the language plays no part).
void cstr_tolower_8bit(const char* in, char* out);
void cstr_toupper_8bit(const char* in, char* out);

// Whole-string mappings of the text layer (the length may change as its
// full mappings allow); out must have room. Return 1.
int ct_wcs_tolower(const char16_t* in, char16_t* out);
int ct_wcs_toupper(const char16_t* in, char16_t* out);
// The first n - 1 characters into out (n characters of room).
int ct_wcsn_tolower(const char16_t* in, char16_t* out, size_t n);
[[nodiscard]] char16_t ct_towlower(char16_t c);
[[nodiscard]] char16_t ct_towupper(char16_t c);

// 1 for empty or only white space.
[[nodiscard]] int cstr_is_blank(const char* text);
// 1 for letters, digits, '_' and '-'.
[[nodiscard]] int is_name_char(unsigned char byte);
// 1 when c may stand in a name: ASCII letters, digits, '-' and '_'; other
// characters only when check_non_ascii is set, above 127, not the Turkish
// dotted capital or dotless small i, and with a stable case round trip.
[[nodiscard]] int is_valid_wc_low(char16_t c, int check_non_ascii);

// Results of wcstr_next_token_quoted.
enum : int {
    CT_TOKEN_TAKEN = 0,
    CT_TOKEN_OUTPUT_FULL = 1,
    CT_TOKEN_UNBALANCED_QUOTE = 11,
    CT_TOKEN_BAD_ARGUMENTS = 92,
};
// Takes the next token at *cursor into out (size characters): delimiters
// (default: none given means blank and tab) separate tokens outside quotes,
// quote characters are dropped. Moves the cursor to the delimiter after the
// token, or to null at the end.
int wcstr_next_token_quoted(const char16_t** cursor, const char16_t* delimiters, size_t size, char16_t* out);
