// The small wide-string functions every module of the core services calls,
// over NUL-terminated 16-bit units. None allocates; all are reentrant except
// ct_wcstok, whose position is process-wide (main thread).
#pragma once

#include <cstddef>
#include <cstdint>

[[nodiscard]] int ct_wcslen(const char16_t* text);
// Copies with the terminator; overlapping texts are allowed.
char16_t* ct_wcscpy(char16_t* destination, const char16_t* source);
char16_t* ct_wcscat(char16_t* destination, const char16_t* source);
// Copies at most n units and pads with zeros up to n (no terminator when
// source has n or more); n 0 copies nothing.
char16_t* ct_wcsncpy(char16_t* destination, const char16_t* source, size_t n);
// Appends at most n units and always terminates; n 0 does nothing.
char16_t* ct_wcsncat(char16_t* destination, const char16_t* source, size_t n);
// The difference of the first unequal units as unsigned 16-bit values.
[[nodiscard]] int ct_wcscmp(const char16_t* a, const char16_t* b);
[[nodiscard]] int ct_wcsncmp(const char16_t* a, const char16_t* b, size_t n);
// The first / last occurrence of c; c 0 finds the terminator.
[[nodiscard]] char16_t* ct_wcschr(const char16_t* text, char16_t c);
[[nodiscard]] char16_t* ct_wcsrchr(const char16_t* text, char16_t c);
// Tokens with one process-wide position: leading delimiters are not
// skipped (an empty token is returned), a token ends at the first delimiter,
// an empty delimiter set gives the rest; null when the rest is empty.
char16_t* ct_wcstok(char16_t* text, const char16_t* delimiters);
// Comparisons ignoring case by the text layer's case folding.
[[nodiscard]] int ct_wcsicmp(const char16_t* a, const char16_t* b);
[[nodiscard]] int ct_wcsnicmp(const char16_t* a, const char16_t* b, size_t n);
// The index of the first occurrence of part, -1 when absent; an empty part
// gives the length of text.
[[nodiscard]] int wcstr_find_index(const char16_t* text, const char16_t* part);
// The decimal value of the text (converted to narrow, at most 279 bytes).
[[nodiscard]] int ct_wtoi(const char16_t* text);
// 1 for null, empty, or only blanks and tabs.
[[nodiscard]] int wcstr_is_blank(const char16_t* text);
