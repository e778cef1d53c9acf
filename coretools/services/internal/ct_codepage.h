// Windows code pages for the core services' conversions outside the UTF-8
// mode, through the text layer's ICU converters ("windows-<n>"; 28598 is
// ISO-8859-8 and 0 the locale's charset). Characters a page lacks become
// its substitute ('?' towards the page). Each thread keeps its own
// converter, so the calls are reentrant.
#pragma once

#include <cstdint>

// Windows error numbers of a failed conversion.
inline constexpr uint32_t CT_ERROR_INVALID_PARAMETER = 87;
inline constexpr uint32_t CT_ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr uint32_t CT_ERROR_INVALID_FLAGS = 1004;
inline constexpr uint32_t CT_ERROR_NO_UNICODE_TRANSLATION = 1113;

// length bytes of in (-1: up to and with the terminator) into out (room
// units): the units written, or -1 with *error set.
int32_t ct_codepage_to_wide(uint32_t code_page, const char* in, int32_t length, char16_t* out, int32_t room,
                            uint32_t* error);
// length units of in (-1: up to and with the terminator) into out (room
// bytes): the bytes written, or -1 with *error set.
int32_t ct_codepage_from_wide(uint32_t code_page, const char16_t* in, int32_t length, char* out, int32_t room,
                              uint32_t* error);
