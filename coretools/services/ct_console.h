// Console output of the core services and small process utilities: every
// line is printed and flushed at once, or handed to an attached debugger.
// The debugger buffer is process-wide and unlocked: main thread only.
#pragma once

#include <cstddef>
#include <cstdio>

// Prints to standard output, or to the debugger when one is attached (at
// most 4095 characters then); the number of characters printed.
int console_printf(const char* format, ...);
// Prints to stream; standard error goes to an attached debugger instead.
int console_fprintf(FILE* stream, const char* format, ...);
// "<name>:  <text>\n" through console_printf.
void ct_print_named_message(const char* name, const char* text);

// Zero-fills; returns 0.
int ct_bzero(void* block, size_t length);
// Fills in pieces of at most 65535 bytes each.
void ct_memset(void* block, size_t length, int byte);
[[nodiscard]] int ct_getpid();
// The computer's name into buffer (length bytes); non-zero on success, 0 when
// it cannot be read or does not fit.
int ct_get_computer_name(char* buffer, size_t length);
// Sets a variable from "name=value"; 0 on success.
int ct_putenv(const char* assignment);
// Copies at most n bytes and always ends the buffer at byte n-1 (n > 0).
char* ct_strncpy0(char* buffer, const char* source, size_t n);
char16_t* ct_wcsncpy0(char16_t* buffer, const char16_t* source, size_t n);
// Copies source when it has at most n-1 characters and returns 0; otherwise
// empties the buffer and returns 1.
int wcstr_copy_if_fits(const char16_t* source, size_t n, char16_t* buffer);
// Opens through the runtime's fopen; a mode that writes also tells the
// directory cache that the path changed. The stream or null.
FILE* console_redirect_open(const char* path, const char* mode);
// Opens through the runtime's open; permission is used with the create flag
// 0x100, which also tells the directory cache. The descriptor or -1.
int ct_open(const char* path, int flags, int permission);
