// Resource search paths: the toolkit's search keywords of the file layer,
// the table of numbered search paths (index 0 the default; paths are only
// added and keep their indices), the keyword lists composed for a path and
// a kind of file, and the opening of UI files along such a list. The
// composed lists live in one growing buffer per kind (kinds 0 and 2 share
// one), overwritten by the next request of that kind: copy a list that
// must outlive the next request. Process-wide, unlocked: main thread only.
#pragma once

#include <cstdint>

#include "coretools/files/dka.h"

// Kinds of search.
enum : int32_t {
    UI_SEARCH_RESOURCES = 0,
    UI_SEARCH_TRANSLATIONS = 1,
    UI_SEARCH_IMAGES = 2,
    UI_SEARCH_COMPILED = 3,
    UI_SEARCH_USER = 4,
};

// ---- Set-up and paths ----------------------------------------------------------
// Defines the keywords and creates the default path (index 0); the queued
// requests made before then are carried out after it, in order.
void _ui_search_path_init();
// Adds a path of the directories (narrow; empty or null for the system
// directories): its index; 0 when no directory remained; -1 after a
// report. Before _ui_search_path_init the request is queued and the number
// of queued requests is the result.
int32_t _ui_create_search_path(int32_t count, const char* const* directories);
// The number of search paths (0 before the start).
[[nodiscard]] int32_t _ui_search_path_count();
// Sets the default of the current-directory decision (which only counts
// before the first list is composed); the previous default.
int32_t _ui_search_path_set_current_dir_default(int32_t flag);
// UI_QORTK_TRANSLATION for the current language: 0, or -1 without one.
int _ui_search_path_set_qortk_translation();
// Takes the keyword (null or empty: UI_SYSTEM_RESOURCE) out of every
// path's resource list, when the library keyword-keeping switch is off.
void _ui_search_path_remove(const char* keyword);
// Forgets the paths, the queue, the numbering, the decisions and the cached
// switches, as at the start of a process (the keywords stay defined).
void _ui_search_path_reset();

// ---- Keyword lists -------------------------------------------------------------
// The list for a path index (-1 none) and kind; null for kind 3 while
// resource libraries are not in use or on no memory.
[[nodiscard]] const char* _ui_search_path(int32_t index, int32_t kind);
[[nodiscard]] const char* _ui_resource_search_path(int32_t index);
[[nodiscard]] const char* _ui_translation_search_path(int32_t index);
[[nodiscard]] const char* _ui_image_search_path(int32_t index);
[[nodiscard]] const char* _ui_compiled_resource_search_path(int32_t index);
[[nodiscard]] const char* _ui_user_search_path();
// The checksum of the directories a keyword list stands for.
[[nodiscard]] int32_t _ui_search_path_hash(const char* keywords);
// The resource list of path index (without the fixed part), or null.
[[nodiscard]] const char* _ui_search_path_resource_list(int32_t index);

// ---- Files ---------------------------------------------------------------------
// Finds name.extension along the keywords and opens it with the mode: the
// open file (dka_close it), or null. The full path goes to full_path (at
// least DKA_NAME_MAX characters) when given.
[[nodiscard]] dka* get_ui_files_have_versions(const char* keywords, const char16_t* name,
                                              const char16_t* extension, const char* mode,
                                              char16_t* full_path);
// The system directory's text/resource and text/compiled_resource folders,
// with a trailing separator ("" when there is no such path).
[[nodiscard]] const char16_t* _ui_system_resource_dir();
[[nodiscard]] const char16_t* _ui_system_compiled_resource_dir();
// "<PREFIX>_RES_DIRECTORY".
[[nodiscard]] const char* _ui_res_directory_var();
// Copies at most size - 1 characters of path into buffer, empties it when
// no such directory exists; 1 when the buffer is not empty.
int _ui_dir_exists(char16_t* buffer, int32_t size, const char16_t* path);
