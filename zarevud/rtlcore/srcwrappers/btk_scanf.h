// The runtime's scanf family: one engine reads narrow text through the
// refill and push-back slots of a btk_fmt_ops table and assigns through the
// pointers of a va_list; front ends run it over strings. Every function is
// reentrant (the stream forms as thread-safe as the stream).
#pragma once

#include <cstdarg>
#include <cstdio>

#include "zarevud/rtlcore/srcwrappers/btk_fmt_stream.h"

// Returns the number of assignments made, or -1 when the input ended before
// the first one or the format ends inside a directive. *consumed (may be
// null) receives the number of input bytes consumed, on every return.
int btk_scanf_stream_low(btk_fmt_stream* context, const btk_fmt_ops* ops, const char* format, va_list args,
                         int* consumed);

// The table for text in memory: the end of the text is the end of input
// (push back and refill fail); its write fills a fixed buffer.
extern const btk_fmt_ops btk_fmt_buffer_ops;

// The engine over the bytes of string up to its terminator.
int btk_sscanf(const char* string, const char* format, ...);
// The engine over a C stream, read one byte at a time; a byte read but not
// consumed is given back to the stream.
int btk_vfscanf(FILE* stream, const char* format, va_list args);
// Wide input and format, converted to multibyte text first; only the first
// 511 bytes of the input's multibyte form are read.
int btk_swscanf(const char16_t* string, const char16_t* format, ...);
int btk_vswscanf(const char16_t* string, const char16_t* format, va_list args);
