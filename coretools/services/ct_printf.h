// The core services' formatted printing and scanning. In UTF-8 mode (the
// default) printing goes through the runtime's printf engine; outside it
// through the legacy engine here, which splits the format into conversions
// of a fixed table and prints each with the runtime's snprintf. Results
// formatted without an output buffer come from a per-thread ring of nine
// arrays: each stays valid until nine further calls on the same thread.
// The scanning buffer of ct_swscanf is process-wide and unlocked.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "zarevud/rtlcore/srcwrappers/btk_fmt_stream.h"

// Conversion kinds of the legacy engine's table.
enum : int {
    CT_PRINTF_INT = 1,
    CT_PRINTF_LONG = 2,       // the host's long
    CT_PRINTF_INT64 = 3,
    CT_PRINTF_DOUBLE = 4,
    CT_PRINTF_STRING = 5,
    CT_PRINTF_WIDE_STRING = 6,
    CT_PRINTF_DIRECTORY = 7,  // a narrow path
    CT_PRINTF_FILE = 8,       // a narrow path
    CT_PRINTF_POINTER = 9,
};

// Room a conversion directive needs: '%', flags, width, precision and letters.
inline constexpr int CT_PRINTF_DIRECTIVE_SIZE = 64;

// The legacy engine's four hooks, in this order. The second and third are
// called only when set.
struct ct_printf_hooks {
    char* (*wide_to_narrow)(char* out, const char16_t* in);
    int (*precision_cut)(const char* directive, char* text);
    void (*convert_path)(char* text);
    int (*char_length)(unsigned char first_byte);
};

// Formats into out (the caller provides room), or into the ring when out is
// null; returns out or the ring's text.
char* ct_sprintf(char* out, const char* format, ...);
char* ct_vsprintf(char* out, const char* format, va_list args);
// Formats into the ring and writes the text to the console; the length
// printed, 0 when formatting gave no text.
int ct_printf(const char* format, ...);
// The format is UTF-8 and widened; arguments as the runtime's wide printf
// ("%s" narrow, "%ws" wide). Unbounded; returns the characters written.
int ct_swprintf(char16_t* out, const char* format, ...);

// The runtime's scanf engine over text; the number of fields converted.
int ct_sscanf(const char* text, const char* format, ...);
int ct_vsscanf(const char* text, const char* format, va_list args);
// The wide text is made narrow first.
int ct_swscanf(const char16_t* text, const char* format, ...);

// The two engines. out_length -1 copies the whole result to out; a positive
// length copies at most out_length - 1 bytes and a terminator. Null out
// returns the ring's text. The legacy engine returns null when a conversion
// has a kind outside the table.
char* ct_vsprintf_utf8(char* out, int out_length, const char* format, va_list args);
char* ct_vsprintf_legacy(char* out, int out_length, const char* format, const ct_printf_hooks* hooks,
                         va_list args);

// Splits the conversion at *cursor (at its '%') into directive (CT_PRINTF_DIRECTIVE_SIZE
// bytes) and *kind, moving the cursor past it; returns the number of '*'. A
// conversion outside the table ends the process ("Invalid printf specifier!").
int parse_conver_spec(const char** cursor, int* kind, char* directive);
// Cuts text in place to the precision of directive's string conversion without
// splitting a character; returns the kept length, or the precision (0 without
// one) when the text stays whole.
int printf_precision_cut(const char* directive, char* text);

// The output sink of the UTF-8 engine: appends to the ring array held in the
// context's stream field.
size_t printf_sink_write(btk_fmt_stream* sink, const char* bytes, size_t count);
int printf_sink_finish(btk_fmt_stream* sink);
