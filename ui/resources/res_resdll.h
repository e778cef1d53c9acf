// Resource libraries: the process-wide table of data-only libraries that
// hold resource, compiled, image and translation files as raw data
// resources named by file name. One resource and one translation library
// per resource directory (found by a naming rule, loaded on first lookup,
// never retried after a failed load) and the libraries named directly as
// search-path directories (loaded at once). The table only grows; data
// found stays valid while its library is loaded. Main thread only.
#pragma once

#include <cstdint>

// ---- Lookups ---------------------------------------------------------------------
// The bytes of name (with suffix when the name has no extension) from the
// resource libraries of a search path (every library for -1 and 0), or
// null; *size gets the byte count. record reports the find.
[[nodiscard]] const void* _ui_resdll_find_file(const char* name, const char* suffix, int32_t search_id,
                                               int32_t record, uint32_t* size);
// The same from the translation libraries.
[[nodiscard]] const void* _ui_transdll_find_file(const char* name, const char* suffix, int32_t search_id,
                                                 int32_t record, uint32_t* size);
// Unloads every loaded library, last entry first (the entries stay).
void _ui_resdll_unload_all();

// ---- The table -------------------------------------------------------------------
// The last entry whose directory equals the text exactly, or -1.
[[nodiscard]] int32_t _ui_resdll_index_of_dir(const char* directory);
// The library paths of a directory and of the system directories (language
// null: the resource library, else the translation library of that
// language): new texts (freemem), or null.
[[nodiscard]] char* _ui_resdll_dir_library(const char* directory, const char* language);
[[nodiscard]] char* _ui_resdll_system_library(const char* language);
// The number of entries.
[[nodiscard]] int32_t _ui_resdll_count();
// 1 when the entry's resource library is loaded.
[[nodiscard]] int _ui_resdll_is_loaded(int32_t index);

// ---- For the search paths ----------------------------------------------------------
// Loads directory as a library named directly: 1 when it loaded and was
// entered, 0 otherwise (also when the directory already has an entry).
int _ui_resdll_add_named(const char* directory);
// The entry index of a search-path directory ("" for the system
// directories), appending an entry {keyword, directory, library paths}
// when none has it; -1 on no memory.
int32_t _ui_resdll_add_directory(const char* keyword, const char* directory);
// Offers the keyword of every entry whose resource library is loaded for
// removal from the search paths.
void _ui_resdll_offer_loaded_keywords();
// Forgets every entry (unloading what is loaded).
void _ui_resdll_reset();
