// Search operations: one or more named objects (models, drawings, formats,
// resource files) looked for along the search keywords (qor_search_paths.h),
// every path where each is found recorded as a match. Targets know the
// object types (their extensions, name limits and case rules), versions,
// other vendors' part files, instance<generic> family names and the
// optional internal-name hooks. Also the searched-directory arrays that
// keep one call from searching a directory twice (a pool guarded by a
// mutex) and the default keyword groups of model searches. Searches and
// groups are main-thread state.
#pragma once

#include <cstdint>

#include "coretools/files/dka.h"

struct search_info;

// ---- Searched directories ----------------------------------------------------------
struct QorSearchedDir {
    char16_t path[DKA_NAME_MAX];
    int32_t kind; // kind 4 is recorded as 0
};
static_assert(sizeof(QorSearchedDir) == 524);

// With null: an empty array from the pool (or a new one). With an array:
// gives it back (kept while fewer than four are spare) and returns null.
QorSearchedDir* init_or_clear_path_match_info(QorSearchedDir* array);
// 1 when the directory is covered already (the same path and kind, or below
// a searched kind-6 directory); otherwise appends it when add is set and
// returns 0.
int32_t add_check_path_match(const char16_t* path, int32_t kind, int32_t add, QorSearchedDir** array);

// ---- Default keyword groups ------------------------------------------------------------
inline constexpr int32_t QOR_SEARCH_GROUPS = 16;
// A flag record: [0] changed, [1..16] the enables of groups 0..15.
inline constexpr int32_t QOR_SEARCH_GROUP_FLAGS = QOR_SEARCH_GROUPS + 1;
// The process-wide record.
[[nodiscard]] int32_t* qor_search_group_flags();
// The group's text ("USR_OBJECT_DIR,"), null outside 0..15.
[[nodiscard]] const char* qor_search_group_text(int32_t group);
[[nodiscard]] int32_t qor_search_group_enabled(const int32_t* flags, int32_t group);
// Sets an enable; a different value sets the changed flag. The previous value.
int32_t qor_search_group_enable(int32_t* flags, int32_t group, int32_t on);
// The keyword list of the enabled groups, rebuilt when the changed flag is
// set; a list of the process-wide record is kept as the last list. The text
// lives until the next call.
[[nodiscard]] const char* qor_search_group_list(int32_t* flags);

// ---- Targets and searches -------------------------------------------------------------
struct QorSearchTarget {
    char16_t search_name[DKA_NAME_MAX]; // directory, name or instance<generic>, extension, version, '|' iteration
    char16_t family_name[32];
    char16_t family_ext[4];
    int32_t family_valid;
    int32_t family_checked;
    int32_t type;
    char16_t instance[DKA_NAME_MAX]; // lower case
    char16_t name[DKA_NAME_MAX]; // the generic or plain name
    char16_t (*matches)[DKA_NAME_MAX]; // xar of full paths in order of finding
    int32_t match_count;
    int32_t active;
    int32_t generic_path_found;
    int32_t resolved; // found through an explicit directory
    int32_t internal; // an internal-name or foreign-model target
    int32_t verify; // candidates must be other vendors' part files
    search_info* search;
};

// A candidate path is accepted only when the filter returns non-zero.
using QorSearchFilterFn = int32_t(const char16_t* path, int64_t data);
// 0 when the family member was found, with the generic's name in result.
using QorFamilyFinderFn = int32_t(dka* directory, const char16_t* family, char16_t* result, int32_t type);

struct search_info {
    QorSearchTarget** targets; // xar
    int32_t target_count;
    int32_t found_count; // targets with at least one match
    QorSearchFilterFn* filter;
    int64_t filter_data;
    QorFamilyFinderFn* family_finder;
    int32_t family_bound; // 1 when a real finder is bound
    int32_t stop_at_first;
    int32_t all_targets; // with stop_at_first: go on until every target is found
    int32_t content_hints;
    int32_t model_search;
    int32_t owned; // freed by search_op_end
    int32_t no_internal_names;
    int32_t* group_flags; // QOR_SEARCH_GROUP_FLAGS values, owned
    int32_t trace; // debug code 1958 at set-up
    char16_t current_keyword[32]; // for traces
};

// ---- Set-up and targets ------------------------------------------------------------------
// Adds one target per name (a search allocated into an empty holder is
// owned). The number added; 0 on bad arguments. When names were given and
// none could be added the search is ended.
int32_t qor_search_setup(search_info** holder, const char16_t* const* names, int32_t count, int32_t type);
// 1 after adding and setting a new target; 0 for a null search or an empty name.
int32_t qor_search_add_target(search_info* search, const char16_t* name, int32_t type);
// 1 ready, 0 refused (the target is then inactive).
int32_t qor_search_set_target(search_info* search, QorSearchTarget* target, const char16_t* name, int32_t type,
                              int32_t reset, int32_t keep_type);
// Frees every target with its matches; the count becomes 0.
void qor_search_clear_targets(search_info* search);

// ---- Searching -----------------------------------------------------------------------------
// The found count after searching the wide comma-separated keyword list.
int32_t qor_search_find_match(const char16_t* keywords, search_info* search);
// The same over a narrow list; at once when all-targets is set and every
// target is found. 0 for a null search or empty list.
int32_t qor_perform_search_low(const char* keywords, search_info* search);
// 1 recorded, 0 rejected.
int32_t qor_search_record_match(const char16_t* path, dka* object, QorSearchTarget* target);
// 1 with target index's first match in result (260), else 0; free ends the search.
int32_t qor_search_result_to_buff(search_info* search, int32_t index, char16_t* result, int32_t free);

// ---- Lifetime ----------------------------------------------------------------------------
// A new owned search with its own group flags; content hints unless flag is set.
[[nodiscard]] search_info* search_op_begin(int32_t flag);
// 1 and frees the holder's search (null afterwards); 0 for a null holder.
int32_t search_op_end(search_info** holder);
// Sets the no-internal-names flag; the previous value (-1 for null).
int32_t search_op_dont_return_iname(search_info* search);

// ---- Object searches ---------------------------------------------------------------------
// 1 with the first match in result (260), 0 not found: one object along
// the default keyword groups (the holder's search, or a temporary one).
int32_t qor_search_object(int32_t type, const char16_t* name, char16_t* result, search_info** holder);
// The found count; each found target's first match in its result.
int32_t qor_search_objects(int32_t count, const int32_t* types, const char16_t* const* names, char16_t** results,
                           search_info** holder);
// 1 found (the full path in result), 0 not: one target of the extension's
// type (-1 without one) along the narrow list; real_names sets
// no-internal-names first.
int32_t qor_search_find_file(const char16_t* name, const char16_t* extension, const char* keywords,
                             char16_t* result);
int32_t qor_search_find_file_real(const char16_t* name, const char16_t* extension, const char* keywords,
                                  char16_t* result, int32_t real_names);
