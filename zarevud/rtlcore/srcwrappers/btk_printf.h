// The runtime's printf family: one engine that writes bytes through a
// btk_fmt_ops table, one that writes bytes into a buffer and one that writes
// 16-bit wide characters into a buffer, with thin front ends. All are
// reentrant; floating-point values print their exact digits. Malformed
// formats are tolerated unless BTK_USE_STRICT_PRINTF was set when the first
// one was met, in which case they are reported through btk_fatal.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "zarevud/rtlcore/srcwrappers/btk_fmt_stream.h"

// Writes through ops (one write per piece, finish once at the end); returns
// the number of bytes written.
int btk_printf_stream_low(btk_fmt_stream* context, const btk_fmt_ops* ops, const char* format, va_list args);

// Stores at most size - 1 bytes and a terminator (size 0: nothing, so buffer
// may be null; (size_t)-1: no limit). Returns the length of the whole text,
// including what did not fit; -1 with errno EINVAL for a null buffer with a
// non-zero size, -1 with errno EOVERFLOW when the length passes INT_MAX.
int btk_vsnprintf(char* buffer, size_t size, const char* format, va_list args);

// The wide twin: at most count - 1 wide characters and a terminator (count 0:
// nothing; (size_t)-1: no limit); lengths in wide characters.
int btk_vswprintf(char16_t* buffer, size_t count, const char16_t* format, va_list args);

// Standard output (through the call table's get-standard-output entry) or
// the given stream, each piece written at once and the stream flushed once.
int btk_printf(const char* format, ...);
int btk_vprintf(const char* format, va_list args);
int btk_vfprintf(FILE* stream, const char* format, va_list args);

int btk_sprintf(char* buffer, const char* format, ...);                // unbounded
int btk_vsprintf(char* buffer, const char* format, va_list args);      // unbounded
int btk_snprintf(char* buffer, size_t size, const char* format, ...);
int btk_swprintf(char16_t* buffer, const char16_t* format, ...);       // unbounded
