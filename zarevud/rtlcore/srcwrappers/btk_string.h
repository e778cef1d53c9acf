// Small string functions of the runtime core: copies that return their end,
// duplicates in runtime memory, bounded searches in 16-bit wide strings and
// a 32-bit strtol. All are reentrant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Copies source with its terminator; returns the copied terminator.
char* btk_stpcpy(char* destination, const char* source);
// Copies at most n bytes, stopping after a terminator, and zero-fills the
// rest of the n; returns the first terminator written, or destination + n.
char* btk_stpncpy(char* destination, const char* source, size_t n);

// Copies from btk_malloc, freed with btk_free; null for null or on failure.
char* btk_strdup(const char* text);
char16_t* btk_wcsdup(const char16_t* text);
// A copy from the runtime's private allocator (btk_pvt_alloc), for the
// runtime's own records; null for null or on failure.
char16_t* btk_wcsdup_new(const char16_t* text);

// Among the first n units, stopping at a terminator: the first / last unit
// equal to c, or null; the count of units before the terminator, at most n.
const char16_t* btk_wcsnchr(const char16_t* text, char16_t c, size_t n);
const char16_t* btk_wcsnrchr(const char16_t* text, char16_t c, size_t n);
size_t btk_wcsnlen(const char16_t* text, size_t n);

// strtol with a 32-bit range: out of range gives INT32_MAX or INT32_MIN and
// errno ERANGE. *end (may be null) receives the position after the last
// digit, or text when there was none.
int32_t btk_strtol(const char* text, char** end, int base);

int btk_setvbuf(FILE* stream, char* buffer, int mode, size_t size);

// Sizes the buffers of btk_splitpath must have (terminator included).
constexpr size_t BTK_MAX_DRIVE = 3;
constexpr size_t BTK_MAX_DIR = 256;
constexpr size_t BTK_MAX_FNAME = 256;
constexpr size_t BTK_MAX_EXT = 256;

// Splits a path into drive ("c:"), directory (up to the last '/' or '\'),
// name and extension (from the last '.' of the name); any output may be
// null, and each is cut to its BTK_MAX_ size.
void btk_splitpath(const char* path, char* drive, char* directory, char* name, char* extension);
