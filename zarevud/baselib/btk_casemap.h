// The text layer's case mapping of UTF-8 and UTF-16 text (full mappings with
// the language's rules, or simple one-to-one mappings) and its case-insensitive
// comparisons. Tagged segments pass through unchanged and compare as they are.
// Each call works on its caller's case state (btk_case_state_init fills it;
// the mappings leave their step status in it) and keeps nothing: calls on
// different threads are independent. Allocated results come from btk_malloc
// and belong to the caller (btk_free).
//
// Shapes as in the conversions (btk_conv_engine.h): allocating (result out or
// null to measure, count out or null, input, input length in elements,
// state); buffer (output or null to measure, size in elements, count out or
// null, input, input length, state, flags BTK_CONV_FULL_COUNT and
// BTK_CONV_NO_TERMINATOR). The input also ends at its first NUL; counts leave
// the terminator out. Results: E_OK, E_INVALID_ARG (a buffer of size 0),
// E_BUFFER_OVERFLOW (whole characters only; the output is terminated),
// E_INVALID_CHAR_SEQUENCE (a mapping outside Unicode; the mapped prefix
// stays) or E_NO_MEMORY (an allocating form then gives a new empty string,
// or null when even that cannot be had).
#pragma once

#include "zarevud/baselib/btk_conv_steps.h"

#include <cstddef>
#include <cstdint>

// ---- UTF-8, full mappings ----
// A tagged segment is read in its UTF-8 form (a tag character 0x80..0x9F as
// C2 80..C2 9F). The allocating forms, and the "_rawtags" buffer forms they
// measure with, write its tag characters as single raw bytes; the plain
// buffer forms copy the segment as it is.

[[nodiscard]] int32_t btk_i18n_utf8_tolower_alloc(char** result, size_t* count, const char* input, size_t length,
                                                  btk_i18n_case_state* state);
[[nodiscard]] int32_t btk_i18n_utf8_toupper_alloc(char** result, size_t* count, const char* input, size_t length,
                                                  btk_i18n_case_state* state);
[[nodiscard]] int32_t btk_i18n_utf8_tolower_buf_rawtags(char* output, size_t size, size_t* count, const char* input,
                                                        size_t length, btk_i18n_case_state* state, int32_t flags);
[[nodiscard]] int32_t btk_i18n_utf8_toupper_buf_rawtags(char* output, size_t size, size_t* count, const char* input,
                                                        size_t length, btk_i18n_case_state* state, int32_t flags);
[[nodiscard]] int32_t btk_i18n_utf8_tolower_buf(char* output, size_t size, size_t* count, const char* input,
                                                size_t length, btk_i18n_case_state* state, int32_t flags);
[[nodiscard]] int32_t btk_i18n_utf8_toupper_buf(char* output, size_t size, size_t* count, const char* input,
                                                size_t length, btk_i18n_case_state* state, int32_t flags);

// ---- UTF-16 (segments unit for unit; a lone surrogate stays as it is) ----

[[nodiscard]] int32_t btk_i18n_wide_tolower_alloc(char16_t** result, size_t* count, const char16_t* input,
                                                  size_t length, btk_i18n_case_state* state);
[[nodiscard]] int32_t btk_i18n_wide_toupper_alloc(char16_t** result, size_t* count, const char16_t* input,
                                                  size_t length, btk_i18n_case_state* state);
[[nodiscard]] int32_t btk_i18n_wide_tolower_buf(char16_t* output, size_t size, size_t* count, const char16_t* input,
                                                size_t length, btk_i18n_case_state* state, int32_t flags);
[[nodiscard]] int32_t btk_i18n_wide_toupper_buf(char16_t* output, size_t size, size_t* count, const char16_t* input,
                                                size_t length, btk_i18n_case_state* state, int32_t flags);
// Simple mappings (btk_case_simple_lower / btk_case_simple_upper).
[[nodiscard]] int32_t btk_i18n_wide_tolower_simple_buf(char16_t* output, size_t size, size_t* count,
                                                       const char16_t* input, size_t length,
                                                       btk_i18n_case_state* state, int32_t flags);
[[nodiscard]] int32_t btk_i18n_wide_toupper_simple_buf(char16_t* output, size_t size, size_t* count,
                                                       const char16_t* input, size_t length,
                                                       btk_i18n_case_state* state, int32_t flags);

// ---- Case-insensitive comparisons ----
// Negative, 0 or positive: the difference of the first differing units (or
// bytes) after mapping, -1 or 1 when one side ends first. A string ends at
// its end pointer, or at its NUL when that is null. Options: the folding
// option BTK_FOLD_EXCLUDE_SPECIAL_I and, for UTF-16, BTK_COMPARE_CODE_POINT_ORDER
// (supplementary characters above U+E000..U+FFFF). Ill-formed text compares
// as its units. Nothing fails.

inline constexpr uint32_t BTK_FOLD_EXCLUDE_SPECIAL_I = 1;  // Turkic folding of I and dotted I
inline constexpr uint32_t BTK_COMPARE_CODE_POINT_ORDER = 0x8000;

// Full case folding.
[[nodiscard]] int32_t btk_i18n_wide_casecmp_fold(const char16_t* a, const char16_t* a_end, const char16_t* b,
                                                 const char16_t* b_end, uint32_t options);
// Simple lowercase / uppercase (btk_case_simple_lower / _upper).
[[nodiscard]] int32_t btk_i18n_wide_casecmp_lower(const char16_t* a, const char16_t* a_end, const char16_t* b,
                                                  const char16_t* b_end, uint32_t options);
[[nodiscard]] int32_t btk_i18n_wide_casecmp_upper(const char16_t* a, const char16_t* a_end, const char16_t* b,
                                                  const char16_t* b_end, uint32_t options);
// Simple case folding with the folding option.
[[nodiscard]] int32_t btk_i18n_wide_casecmp_simplefold(const char16_t* a, const char16_t* a_end, const char16_t* b,
                                                       const char16_t* b_end, uint32_t options);
// Full case folding of UTF-8 text outside tagged segments: while either side
// is inside one (after its 0x01, up to its 0x02) bytes compare as they are.
// Lengths in bytes, -1 for a terminated string.
[[nodiscard]] int32_t btk_i18n_utf8_casecmp(const char* a, int32_t a_length, const char* b, int32_t b_length,
                                            uint32_t options);
