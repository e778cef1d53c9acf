// The base library's own case mappings, the defaults of its eight case slots
// (btkBaselibOps) while the text layer's module is not attached: multibyte
// text changes only its one-byte characters (the C runtime's tolower and
// toupper; the call table's mbtowc tells the character lengths), wide text
// every unit (the call table's towlower and towupper). Tagged segments stay
// as they are; the mapped text is as long as the source. Reentrant; results
// follow the C runtime's current locale.
//
// Shapes: buffer (destination or null to count, its size in units, count out
// or null, source, source length in units) and allocating (result out or null
// to count, count out or null, source, source length). The source also ends
// at its first NUL; counts leave the terminator out. Results: E_OK,
// E_INVALID_ARG (a destination of size 0), E_BUFFER_OVERFLOW (whole
// characters only, terminated), E_NO_MEMORY (the result is then an empty
// string, or null). Allocated results come from btk_malloc; free with btk_free.
#pragma once

#include <cstddef>
#include <cstdint>

[[nodiscard]] int32_t btk_case_mbs_lower_buf(char* dst, size_t dst_size, size_t* count, const char* src,
                                             size_t src_len);
[[nodiscard]] int32_t btk_case_mbs_lower_alloc(char** result, size_t* count, const char* src, size_t src_len);
[[nodiscard]] int32_t btk_case_mbs_upper_buf(char* dst, size_t dst_size, size_t* count, const char* src,
                                             size_t src_len);
[[nodiscard]] int32_t btk_case_mbs_upper_alloc(char** result, size_t* count, const char* src, size_t src_len);
[[nodiscard]] int32_t btk_case_wide_lower_buf(char16_t* dst, size_t dst_size, size_t* count, const char16_t* src,
                                              size_t src_len);
[[nodiscard]] int32_t btk_case_wide_lower_alloc(char16_t** result, size_t* count, const char16_t* src,
                                                size_t src_len);
[[nodiscard]] int32_t btk_case_wide_upper_buf(char16_t* dst, size_t dst_size, size_t* count, const char16_t* src,
                                              size_t src_len);
[[nodiscard]] int32_t btk_case_wide_upper_alloc(char16_t** result, size_t* count, const char16_t* src,
                                                size_t src_len);
