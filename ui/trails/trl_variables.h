// Trail variables: references "${name}" in a line read from an input trail
// are replaced by the values of a process-wide table sorted by name. The
// program itself adds no variable; tools and tests fill the table. Main
// thread only.
#pragma once

#include <cstdint>

// Places of a name and a value, their terminating NUL included.
inline constexpr int32_t TRL_VARIABLE_NAME_PLACES = 31;
inline constexpr int32_t TRL_VARIABLE_VALUE_PLACES = 251;
// Places of the line that substitution works on, its NUL included.
inline constexpr int32_t TRL_VARIABLE_LINE_PLACES = 260;

// Rewrites the NUL-terminated line (of at most 259 characters) in place.
// A result longer than 259 characters leaves the line unchanged; the line
// number only labels that report.
void trl_substitute_variables(char16_t* line, int32_t line_number);

// The value of the name (length characters of it), or null.
[[nodiscard]] const char16_t* trl_variable_lookup(const char16_t* name, int32_t length);

// Adds or replaces a variable: 0, or -1 for a null or empty name, a name
// over 30 characters or a value over 250.
int trl_set_variable(const char16_t* name, const char16_t* value);
// Empties the table.
void trl_clear_variables();
