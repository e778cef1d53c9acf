// Conversions between UTF-8 and UTF-16 in four forms (into a buffer,
// allocating, duplicating a terminated text, and the C library's mbstowcs and
// wcstombs contract), the run converters they are built from, and the
// byte-order-mark functions. Only well-formed UTF-8 is accepted; tagged
// segments pass through unconverted. All functions are reentrant. Results of
// the allocating and duplicating forms come from btk_malloc; the caller frees
// them with btk_free.
#pragma once

#include "zarevud/rtlcore/btk_conv.h"

#include <cstddef>
#include <cstdint>

struct btk_wbuf;
class btkTextChunks;

// Buffer form: into dst of dst_size units (null dst: count only); the count
// (without the terminator) goes to *count when given. E_OK, E_INVALID_ARG
// (dst_size 0), E_BUFFER_OVERFLOW or E_INVALID_CHAR_SEQUENCE.
[[nodiscard]] int32_t btk_utf8_to_wide_buf(char16_t* dst, size_t dst_size, size_t* count, const char* src,
                                           size_t src_len);
[[nodiscard]] int32_t btk_utf8_to_wide_buf_ex(char16_t* dst, size_t dst_size, size_t* count, const char* src,
                                              size_t src_len, int32_t flags);
[[nodiscard]] int32_t btk_wide_to_utf8_buf(char* dst, size_t dst_size, size_t* count, const char16_t* src,
                                           size_t src_len);
[[nodiscard]] int32_t btk_wide_to_utf8_buf_ex(char* dst, size_t dst_size, size_t* count, const char16_t* src,
                                              size_t src_len, int32_t flags);

// Allocating form: a new string of exactly the needed size in *result (null
// result: count only). E_OK, E_INVALID_CHAR_SEQUENCE (the converted prefix is
// returned) or E_NO_MEMORY (an empty string, or null). Of the flags only
// BTK_CONV_RAW_TAGS is used.
[[nodiscard]] int32_t btk_utf8_to_wide_alloc(char16_t** result, size_t* count, const char* src, size_t src_len);
[[nodiscard]] int32_t btk_utf8_to_wide_alloc_ex(char16_t** result, size_t* count, const char* src, size_t src_len,
                                                int32_t flags);
[[nodiscard]] int32_t btk_wide_to_utf8_alloc(char** result, size_t* count, const char16_t* src, size_t src_len);

// Duplicate form over a terminated text: the new string (null for null);
// errno is 0, ENOMEM (an empty string is returned) or EILSEQ (the prefix).
[[nodiscard]] char16_t* btk_utf8_to_wide_dup(const char* text);
[[nodiscard]] char* btk_wide_to_utf8_dup(const char16_t* text);

// The C library's contract: units written (size when the text filled or
// overflowed dst), the length needed without dst, or (size_t)-1 with errno
// EILSEQ.
[[nodiscard]] size_t btk_utf8_mbstowcs(char16_t* dst, const char* src, size_t size);
[[nodiscard]] size_t btk_utf8_wcstombs(char* dst, const char16_t* src, size_t size);

// Converts the one UTF-8 character at src (at most src_len bytes) into out,
// room units: its byte length (0 for NUL), BTK_STEP_FULL when a surrogate
// pair does not fit, BTK_STEP_INVALID when ill-formed or cut short.
[[nodiscard]] int32_t btk_utf8_char_to_wide(char16_t* out, size_t room, const char* src, size_t src_len);

// Byte-order marks; a kind is a charset row: 1 UTF-8, 2 UTF-16LE, 3 UTF-16BE,
// 4 UTF-32LE, 5 UTF-32BE. detect returns the mark's length (0 without one,
// kind then untouched); write returns the bytes written, 0 when the buffer is
// null or too small or the kind unknown.
[[nodiscard]] size_t btk_detect_bom(int32_t* kind, const void* data, size_t length);
[[nodiscard]] size_t btk_write_bom(void* buffer, size_t size, int32_t kind);

// Run converters: they advance both cursors past what they handled and return
// a step status; on BTK_STEP_FULL the cursors stand after the last whole
// character that fitted, on BTK_STEP_INVALID on the offending sequence.
// "_run" keeps one output unit free, "_fill" may fill the output, "_grow"
// writes into a chunked buffer (a character may continue in the next chunk;
// BTK_STEP_NO_MEMORY when a chunk cannot be had), "_length" adds the output
// length to n.
[[nodiscard]] int32_t btk_u8_to_u16_run(char16_t** out, char16_t* out_end, const char** in, const char* in_end);
[[nodiscard]] int32_t btk_u8_to_u16_run_fill(char16_t** out, char16_t* out_end, const char** in, const char* in_end);
[[nodiscard]] int32_t btk_u8_to_u16_run_grow(btk_wbuf* buf, char16_t** out, char16_t** chunk_end, const char** in,
                                             const char* in_end);
[[nodiscard]] int32_t btk_u8_u16_length(size_t* n, const char** in, const char* in_end);
[[nodiscard]] int32_t btk_u16_to_u8_run(char** out, char* out_end, const char16_t** in, const char16_t* in_end);
[[nodiscard]] int32_t btk_u16_to_u8_run_fill(char** out, char* out_end, const char16_t** in, const char16_t* in_end);
[[nodiscard]] int32_t btk_u16_to_u8_run_grow(btkTextChunks* buf, char** out, char** chunk_end, const char16_t** in,
                                             const char16_t* in_end);
[[nodiscard]] int32_t btk_u16_u8_length(size_t* n, const char16_t** in, const char16_t* in_end);
