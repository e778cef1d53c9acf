// Conversions between the narrow texts of the core services (UTF-8 in the
// UTF-8 mode; otherwise the current language's encoding: EUC-JP for
// Japanese, a Windows code page, the runtime's locale, or Latin-1 with the
// euro sign at 0x80) and their wide UTF-16 texts, with raw spans (0x01 up
// to 0x02) carried over one for one outside the UTF-8 mode; the Japanese
// code helpers; and the rotating and static result buffers. Conversions into
// caller memory are reentrant; strtows_ring and str_ret share static buffers
// (main thread). Callers give room for one wide unit per narrow byte, or
// four narrow bytes per wide unit, plus the terminator.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int32_t STR_LEN = 260;

// Language ids with rules of their own here.
inline constexpr int32_t CT_LANGUAGE_ENGLISH = 0;
inline constexpr int32_t CT_LANGUAGE_JAPANESE = 1;

// ---- By the process's mode ----------------------------------------------------
// Each returns the destination, or null when the text cannot be converted.
char16_t* ct_strtows(char16_t* out, const char* in);
char* ct_wstostr(char* out, const char16_t* in);
// Mode 1: Shift-JIS for Japanese outside the UTF-8 mode; in the UTF-8 mode
// the text layer's second UTF-16 to UTF-8 converter.
char* ct_wstostr_mode(char* out, const char16_t* in, int32_t mode);

// ---- By the current language (outside the UTF-8 mode) -------------------------
char16_t* strtows(char16_t* out, const char* in);
char* wstostr(char* out, const char16_t* in, int32_t mode);
// The same for a given language id.
char16_t* strtows_lang(char16_t* out, const char* in, int32_t language);
char* wstostr_lang(char* out, const char16_t* in, int32_t mode, int32_t language);

// ---- Japanese -------------------------------------------------------------------
char16_t* euc_str_to_unicode_str(char16_t* out, const char* in);
char* unicode_str_to_euc_str(char* out, const char16_t* in);
// Shift-JIS, one character at a time.
char* unicode_str_to_multibyte_str(char* out, const char16_t* in);
// Writes a JIS code in EUC-JP (code set 3 when bit 15 is set and bit 7
// clear); the number of bytes written.
int32_t euc_put_char(char* out, uint32_t code);
// The JIS X 0208 / Shift-JIS pair transformations, in place.
void jis_char_to_sjis(unsigned char* pair);
void sjis_char_to_jis(unsigned char* pair);
// Shift-JIS to EUC-JP into out (out_size bytes, always terminated): 0, or 1
// when it stopped for want of room.
int32_t sjis_to_euc_str(const char* in, char* out, int32_t out_size);
// A new EUC-JP text (getmem, freed with freemem); null for null.
char* sjis_to_euc_dup(const char* in);
// code | 0x8080 (both bytes marked), code | 0x8000 (code set 3).
[[nodiscard]] uint32_t code_set_high_bits(uint32_t code);
[[nodiscard]] uint32_t code_set_top_bit(uint32_t code);

// ---- Buffers ----------------------------------------------------------------------
// The text converted into the next of four rotating buffers; valid until four
// further calls.
const char16_t* strtows_ring(const char* in);
// The text converted into one static buffer of STR_LEN bytes, cut at a whole
// character when it does not fit (reported as a fatal-level error); valid
// until the next call.
const char* str_ret(const char16_t* in);

// wcstr_to_cstr_buf results.
enum : int32_t {
    CT_CONV_OK = 0,
    CT_CONV_TOO_SMALL = 1, // out left empty
    CT_CONV_FAILED = 11,
    CT_CONV_NO_MEMORY = 65,
    CT_CONV_BAD_ARGS = 92, // null text or out, or size not positive
};
int32_t wcstr_to_cstr_buf(const char16_t* in, char* out, int32_t out_size);

// The byte length of the character that first starts.
[[nodiscard]] int32_t ct_mbclen(unsigned char first);
