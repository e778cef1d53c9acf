// Search keywords: the process-wide table of named search components
// (CURRENT_DIR, SYSTEM_DIRECTORY, QOR_TEXT_DIR, ...), each naming one
// directory, the current directory, a list of directories, an alias for
// other keywords or a database directory; the simple lookups along a
// comma-separated keyword list; the language text-directory keywords; and
// the product prefix with its install-directory variable. Keyword names
// ignore case. The table, the expansion array and the keyword buffer are
// process-wide without locks: main thread only. Components are never
// removed, only overwritten.
#pragma once

#include <cstdint>

#include "coretools/files/dka.h"

struct lang_locale_t;

// The run mode under which searches report every place they look.
inline constexpr int32_t QOR_DEBUG_SEARCH_RUN_MODE = 1958;

// Component kinds.
enum : int32_t {
    QOR_SEARCH_DIR = 0, // one directory
    QOR_SEARCH_UNMATCHED_1 = 1, // accepted, never matched
    QOR_SEARCH_ALIAS = 2, // extra: a wide comma-separated keyword list
    QOR_SEARCH_UNMATCHED_3 = 3,
    QOR_SEARCH_CURRENT = 4, // the process's current directory, refreshed on every read
    QOR_SEARCH_LIST = 5, // extra: a QorSearchDirList
    QOR_SEARCH_DB = 6, // a database directory; directories below it are covered
    QOR_SEARCH_DB_7 = 7,
};

// Results of the list additions.
enum : int32_t {
    QOR_SEARCH_LIST_FULL = 78,
    QOR_SEARCH_NO_LIST = 92,
    QOR_SEARCH_NONE_USABLE = 100,
};

inline constexpr int32_t QOR_SEARCH_KEYWORD_MAX = 31; // characters of a keyword name
inline constexpr int32_t QOR_SEARCH_LIST_CAPACITY = 7876; // one array chunk of 520-byte paths

struct QorSearchComponent {
    int32_t kind;
    char16_t path[DKA_NAME_MAX]; // NUL-terminated; kind 4 refreshed when read
    void* extra; // kind 2: char16_t* list; kind 5: QorSearchDirList*; else null
};
static_assert(sizeof(QorSearchComponent) == 536);

// The directories of a kind-5 component, owned by it.
struct QorSearchDirList {
    char16_t (*paths)[DKA_NAME_MAX]; // xar, growth step 20
    dka** objects; // xar parallel to paths; null while a directory is not usable
    int32_t count; // -1 until the first addition
};

// ---- The component table -------------------------------------------------------
// The component, created empty (kind 0, empty path) when missing and create
// is set; null for an unknown keyword or a name longer than 31 characters.
[[nodiscard]] QorSearchComponent* qor_search_component_find(const char16_t* keyword, int32_t create);
void qor_search_component_set(const char16_t* keyword, const char16_t* directory);
// Replaces kind and extra; the path becomes the directory as given when it
// is empty or ends in a separator, else its full name when it is an
// accessible directory, else the text as given. Then fires the
// "change_searchpath" notification (event 0).
void qor_search_cmplx_component_set(const char16_t* keyword, const char16_t* directory, int32_t kind, void* extra);
// The component's path (a kind-4 one refreshed first), or null when the
// keyword is unknown or its path empty.
[[nodiscard]] const char16_t* qor_search_component_get(const char16_t* keyword);
// Refreshes a kind-4 component from the process's current directory.
void qor_search_component_refresh(QorSearchComponent* component);
// The key of the "change_searchpath" notification application.
[[nodiscard]] int32_t qor_search_notify_key();

// ---- Directory lists (kind 5) ----------------------------------------------------
// A new list record (count -1) for a kind-5 component; freed never (the
// component owns it for the life of the process).
[[nodiscard]] QorSearchDirList* qor_search_dir_list_new();
// Adds the directories of text: 0, 78 list full, 92 no list record, 100
// with keep_invalid when directories were named and none was usable. With
// split the text is cut at ';', blanks and ','; quotes keep delimiters.
int32_t add_path_to_array_low(const char16_t* text, QorSearchDirList* list, int32_t split, int32_t keep_invalid);
// The same for a keyword's list (keep_invalid off): 4 unknown keyword, 92
// not of kind 5, 0 when it has no list record.
int32_t qor_search_add_dirs_to_keyword(const char* keyword, const char16_t* text, int32_t split);

// ---- Lookups along a keyword list ----------------------------------------------
// The directories of a narrow comma-separated keyword list: a process-wide
// NULL-terminated array rebuilt by each call, or null when there are none.
[[nodiscard]] const char16_t* const* qor_search_expand_keywords(const char* keywords);
// Opens object in the first directory of the list where it opens (only its
// own directory when its name has one): 0 opened, 1 not found or no memory,
// 2 no directory in the list.
int32_t dka_search_fopen(dka* object, const char* keywords, const char* mode, int32_t version);
// 1 with the full path of the first existing name.ext along the list in
// result (260 characters), else 0. A name with a qualified directory is
// returned as given (the extension added) without looking.
int32_t qor_perform_search_no_ver(const char16_t* name, const char16_t* extension, const char* keywords,
                                  int32_t lower_case, char16_t* result, int32_t mark);
int32_t qor_perform_search(const char16_t* name, const char16_t* extension, const char* keywords,
                           int32_t lower_case, char16_t* result);

// ---- Language text directories --------------------------------------------------
// Sets MACHINE_LANG_TEXT_DIR, QOR_LANG_TEXT_DIR, PROJ_LANG_TEXT_DIR,
// SYS_LANG_FONT_DIR, QOR_TEXT_DIR, PROJ_TEXT_DIR and MACHINE_TEXT_DIR for
// the language (flag 0: the language plays no part).
void qor_search_set_lang_text_dirs(const lang_locale_t* language, int32_t flag);

// ---- Product prefix and system directory ----------------------------------------
// Stores the prefix and sets SYSTEM_DIRECTORY from "<PREFIX>_DIRECTORY" when
// that variable is set. 1.
int32_t qor_set_product_prefix(const char* prefix);
// "QOR" unless set before.
[[nodiscard]] const char* qor_get_product_prefix();
// A new text (freemem): the prefix in upper case followed by "_DIRECTORY".
[[nodiscard]] char* qor_directory_var_name();
// The SYSTEM_DIRECTORY component; without one ends the process with status 4.
[[nodiscard]] QorSearchComponent* qor_get_system_dir();
// The system directory joined with name ("/text/usascii"), made absolute,
// ending in a separator, into result (260): 0, or 4 when it would not fit.
int32_t qor_system_dir_file(const char* name, char16_t* result);
// 1 with the directory's full name in result (may be null) when path names
// an existing accessible directory; a null or blank path is the current one.
int32_t is_accessible_dir(const char16_t* path, char16_t* result);
