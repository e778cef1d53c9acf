// The public conversion entry points of the text layer: conversions between
// the text of a charset (named by a selector), UTF-8, UTF-16 and legacy wide
// characters, and the case mappings of UTF-8 and UTF-16 text. Each resolves
// the selector, prepares a fresh state for the conversion engine or the case
// mapping and returns the engine's error code unchanged (E_INVALID_ARG for a
// selector that names no charset). Reentrant; allocated results come from
// btk_malloc and belong to the caller (btk_free).
//
// Selectors: BTK_CHARSET_NATIVE (-4) the native row, BTK_CHARSET_UTF8 (-2)
// UTF-8 in the Unicode running mode and else the legacy row,
// BTK_CHARSET_LEGACY (-1) the current language's legacy row, 0 to 62 a row.
// Where the target can lack characters, subst chooses the substitution (-1
// the safe-mode sequence, 0 none: an error, else that byte or unit) and
// *substituted (cleared first, may be null) tells that one was made.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- From the text of a charset ----

[[nodiscard]] int32_t btk_charset_mbs_to_wide_buf(char16_t* output, size_t size, size_t* count, const char* input,
                                                  size_t length, int32_t selector);
[[nodiscard]] int32_t btk_charset_mbs_to_wide_alloc(char16_t** result, size_t* count, const char* input,
                                                    size_t length, int32_t selector);
// The legacy charset of the current language.
[[nodiscard]] int32_t btk_charset_legacy_to_wide_alloc(char16_t** result, size_t* count, const char* input,
                                                       size_t length);
[[nodiscard]] int32_t btk_charset_mbs_to_utf8_buf(char* output, size_t size, size_t* count, const char* input,
                                                  size_t length, int32_t selector);
[[nodiscard]] int32_t btk_charset_mbs_to_utf8_alloc(char** result, size_t* count, const char* input, size_t length,
                                                    int32_t selector);
// Native text as UTF-8: a plain copy in a UTF-8 locale.
[[nodiscard]] int32_t btk_charset_native_to_utf8_alloc(char** result, size_t* count, const char* input,
                                                       size_t length);

// ---- To the text of a charset ----

[[nodiscard]] int32_t btk_charset_wide_to_mbs_buf(char* output, size_t size, size_t* count, int32_t selector,
                                                  const char16_t* input, size_t length, int32_t subst,
                                                  int32_t* substituted);
// Into native text; in a UTF-8 locale plain UTF-8, which substitutes nothing.
[[nodiscard]] int32_t btk_charset_wide_to_native_buf(char* output, size_t size, size_t* count,
                                                     const char16_t* input, size_t length, int32_t subst,
                                                     int32_t* substituted);
[[nodiscard]] int32_t btk_charset_utf8_to_mbs_buf(char* output, size_t size, size_t* count, int32_t selector,
                                                  const char* input, size_t length, int32_t subst,
                                                  int32_t* substituted);

// ---- Legacy wide characters ----

[[nodiscard]] int32_t btk_charset_wide_to_lwide_buf(char16_t* output, size_t size, size_t* count,
                                                    const char16_t* input, size_t length, int32_t subst,
                                                    int32_t* substituted);
[[nodiscard]] int32_t btk_charset_utf8_to_lwide_alloc(char16_t** result, size_t* count, const char* input,
                                                      size_t length, int32_t subst, int32_t* substituted);
[[nodiscard]] int32_t btk_charset_lwide_to_wide_alloc(char16_t** result, size_t* count, const char16_t* input,
                                                      size_t length);
[[nodiscard]] int32_t btk_charset_lwide_to_wide_buf(char16_t* output, size_t size, size_t* count,
                                                    const char16_t* input, size_t length);

// ---- Case mapping with the current language's rules ----
// The first eight are also the first eight functions of the "i18n" service
// table.

[[nodiscard]] int32_t btk_u8_lower_buf(char* output, size_t size, size_t* count, const char* input, size_t length);
[[nodiscard]] int32_t btk_u8_lower_alloc(char** result, size_t* count, const char* input, size_t length);
[[nodiscard]] int32_t btk_u8_upper_buf(char* output, size_t size, size_t* count, const char* input, size_t length);
[[nodiscard]] int32_t btk_u8_upper_alloc(char** result, size_t* count, const char* input, size_t length);
[[nodiscard]] int32_t btk_w_lower_buf(char16_t* output, size_t size, size_t* count, const char16_t* input,
                                      size_t length);
[[nodiscard]] int32_t btk_w_lower_alloc(char16_t** result, size_t* count, const char16_t* input, size_t length);
[[nodiscard]] int32_t btk_w_upper_buf(char16_t* output, size_t size, size_t* count, const char16_t* input,
                                      size_t length);
[[nodiscard]] int32_t btk_w_upper_alloc(char16_t** result, size_t* count, const char16_t* input, size_t length);
// With simple set, the one-to-one mappings.
[[nodiscard]] int32_t btk_w_lower_ex(char16_t* output, size_t size, size_t* count, const char16_t* input,
                                     size_t length, int32_t simple);
[[nodiscard]] int32_t btk_w_upper_ex(char16_t* output, size_t size, size_t* count, const char16_t* input,
                                     size_t length, int32_t simple);
