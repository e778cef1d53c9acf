// Shell-style name patterns over narrow (byte) and wide (UTF-16) texts:
// '*' any run, '?' one character, '[...]' a set ('!' negates, ranges with
// '-'), '{a,b}' the first alternative that matches, '\' a literal next
// character. Comparison is exact; callers fold case first where a location
// ignores it. Reentrant; no state is kept between calls.
#pragma once

#include <cstdint>

// 1 when text matches pattern. With leading_dot set, a '*' or '?' at the
// start of the text does not match a leading '.'. Null texts give 0.
[[nodiscard]] int32_t qor_glob_match(const char* pattern, const char* text, int32_t leading_dot);
// 1 when rest (what follows a '*') matches some suffix of text.
[[nodiscard]] int32_t qor_glob_match_after_star(const char* rest, const char* text);
[[nodiscard]] int32_t qor_wglob_match(const char16_t* pattern, const char16_t* text, int32_t leading_dot);
[[nodiscard]] int32_t qor_wglob_match_after_star(const char16_t* rest, const char16_t* text);
// 1 when the name holds an unescaped '*', '?', '[' or '{'.
[[nodiscard]] int32_t qor_wname_has_glob_chars(const char16_t* name);
