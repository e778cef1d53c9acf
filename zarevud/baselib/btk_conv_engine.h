// The conversion engine: text between native multibyte text of a charset
// row, UTF-8, UTF-16 and legacy wide characters, carrying tagged segments
// through unchanged and reading safe-mode sequences and Euro bytes back. Each
// conversion walks its input once, handles the constructs itself and hands the
// runs of ordinary text between them to a step converter. The engine keeps no
// state: each call works on its caller's state record (which it leaves its
// outcome in) and on buffers inside the call; a row's converter is taken from
// the row's cache for the call and given back. Allocated results come from
// btk_malloc and belong to the caller (btk_free).
//
// Shapes: allocating (result out or null to measure, count out or null,
// input, input length in elements, state); buffer (output or null to measure,
// size in elements, count out or null, input, input length, state, then the
// two Euro bytes, nothing, or the flags as noted). The input also ends at its
// first NUL. Results: E_OK, E_INVALID_ARG (a buffer of size 0), E_BUFFER_OVERFLOW,
// E_INVALID_CHAR_SEQUENCE, E_NO_MEMORY or another mapped ICU status.
#pragma once

#include "zarevud/baselib/btk_lwide.h"
#include "zarevud/baselib/btk_ucnv.h"
#include "zarevud/rtlcore/btk_conv.h"

#include <cstddef>
#include <cstdint>

class btkTextChunks;

// ---- From native multibyte text (the state names the row; status 0 on entry) ----

// The Euro bytes of a row for the conversions from its text: its euro_byte,
// and 0xA4 for a row that is not multibyte. A Euro byte of 0 never matches.
void btk_i18n_row_euro_bytes(int32_t row, uint8_t* euro1, uint8_t* euro2);

[[nodiscard]] int32_t btk_i18n_mbs_to_utf8_alloc(char** result, size_t* count, const char* input, size_t length,
                                                 btk_i18n_mb_state* state);
[[nodiscard]] int32_t btk_i18n_mbs_to_utf8_buf(char* output, size_t size, size_t* count, const char* input,
                                               size_t length, btk_i18n_mb_state* state, uint8_t euro1,
                                               uint8_t euro2);
[[nodiscard]] int32_t btk_i18n_mbs_to_wide_alloc(char16_t** result, size_t* count, const char* input,
                                                 size_t length, btk_i18n_mb_state* state);
[[nodiscard]] int32_t btk_i18n_mbs_to_wide_buf(char16_t* output, size_t size, size_t* count, const char* input,
                                               size_t length, btk_i18n_mb_state* state, uint8_t euro1,
                                               uint8_t euro2);

// ---- Legacy wide text through the Unicode tables ----

[[nodiscard]] int32_t btk_i18n_lwide_to_wide_alloc(char16_t** result, size_t* count, const char16_t* input,
                                                   size_t length, btk_i18n_lwide_state* state);
[[nodiscard]] int32_t btk_i18n_lwide_to_wide_buf(char16_t* output, size_t size, size_t* count,
                                                 const char16_t* input, size_t length, btk_i18n_lwide_state* state);
[[nodiscard]] int32_t btk_i18n_wide_to_lwide_buf(char16_t* output, size_t size, size_t* count,
                                                 const char16_t* input, size_t length, btk_i18n_lwide_state* state,
                                                 int32_t flags);
[[nodiscard]] int32_t btk_i18n_utf8_to_lwide_alloc(char16_t** result, size_t* count, const char* input,
                                                   size_t length, btk_i18n_lwide_state* state);
[[nodiscard]] int32_t btk_i18n_utf8_to_lwide_buf(char16_t* output, size_t size, size_t* count, const char* input,
                                                 size_t length, btk_i18n_lwide_state* state, int32_t flags);

// ---- To native multibyte text (the state names the row and the substitution) ----

[[nodiscard]] int32_t btk_i18n_wide_to_mbs_buf(char* output, size_t size, size_t* count, const char16_t* input,
                                               size_t length, btk_i18n_to_mb_state* state, int32_t flags);
[[nodiscard]] int32_t btk_i18n_utf8_to_mbs_buf(char* output, size_t size, size_t* count, const char* input,
                                               size_t length, btk_i18n_to_mb_state* state, int32_t flags);

// ---- Native multibyte text and legacy wide text through the code-page tables ----

[[nodiscard]] int32_t btk_i18n_mbs_to_lwide_alloc(char16_t** result, size_t* count, const char* input,
                                                  size_t length, btk_conv_state* state);
[[nodiscard]] int32_t btk_i18n_mbs_to_lwide_buf(char16_t* output, size_t size, size_t* count, const char* input,
                                                size_t length, btk_conv_state* state, int32_t flags);
[[nodiscard]] int32_t btk_i18n_lwide_to_mbs_alloc(char** result, size_t* count, const char16_t* input,
                                                  size_t length, btk_conv_state* state);
[[nodiscard]] int32_t btk_i18n_lwide_to_mbs_buf(char* output, size_t size, size_t* count, const char16_t* input,
                                                size_t length, btk_conv_state* state, int32_t flags);
// The C library's contracts over terminated text: elements written (size when
// the text filled the output), the length needed without output, or
// (size_t)-1 with errno EILSEQ.
[[nodiscard]] size_t btk_i18n_mbstowcs(char16_t* output, const char* input, size_t size);
[[nodiscard]] size_t btk_i18n_wcstombs(char* output, const char16_t* input, size_t size);

// ---- Tagged-segment writers into UTF-8 ----
// Write the segment [seg, seg_end) (native bytes, or UTF-16 units) as UTF-8,
// a tag character of 0x80..0x9F as two bytes. The bounded forms cut a segment
// that does not fit (btk_tag::write_bounded) and answer false; the growing
// forms move on to the next chunk and answer false only when none can be had.

[[nodiscard]] bool btk_i18n_tag_mbs_to_utf8(char** out, char* out_end, const char* seg, const char* seg_end);
[[nodiscard]] bool btk_i18n_tag_wide_to_utf8(char** out, char* out_end, const char16_t* seg,
                                             const char16_t* seg_end);
[[nodiscard]] bool btk_i18n_tag_mbs_to_utf8_grow(btkTextChunks* buf, char** pos, char** chunk_end, const char* seg,
                                                 const char* seg_end);
[[nodiscard]] bool btk_i18n_tag_wide_to_utf8_grow(btkTextChunks* buf, char** pos, char** chunk_end,
                                                  const char16_t* seg, const char16_t* seg_end);
