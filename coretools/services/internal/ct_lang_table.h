// The extra locale table's reader without its file, for the tests and fuzz
// targets that feed it text: the product reads the table once per process
// through langLoadExtTbl.
#pragma once

#include "coretools/services/ct_lang.h"

#include <cstdint>

// Adds the rows of an extra locale table's whole text (NUL-terminated; the
// reader writes into it) after the table's present rows; path names the
// table in messages.
void lang_ext_table_parse(char* text, const char* path);
// Puts the table back to its built-in rows.
void lang_table_reset_to_builtin();
// The table's row at index (0 to lang_locale_count() - 1), or null.
[[nodiscard]] const lang_locale_t* lang_table_row(int32_t index);
