// Directory listings of the file object: the process-wide cache of open
// listings (a second open of a folder borrows the kept listing while its
// location says it is still current), opening a folder for listing with a
// name pattern, reading entries, and dka_scandir, the listing into an array
// of file objects with filtering, instance detection, sorting and removal
// of duplicates. The cache is guarded by one recursive lock; a kept listing
// is lent to one reader at a time. dka_scandir's entries (without
// DKA_LIST_CALLER_OWNS) belong to the calling thread until it lists again.
#pragma once

#include <cstdint>

#include "coretools/files/dka.h"

// Listing flags.
enum : int32_t {
    DKA_LIST_PRINT = 0x1,
    DKA_LIST_FILES = 0x2,
    DKA_LIST_DIRS = 0x4,
    DKA_LIST_SORTED = 0x8,
    DKA_LIST_LEAVE_OPEN = 0x10,
    DKA_LIST_INSTANCES = 0x20,
    DKA_LIST_IGNORE_CASE = 0x40, // added by the file object
    DKA_LIST_ORDER_A = 0x80, // with 0x800: the sort order (see dka_scandir)
    DKA_LIST_FOLDER_BIT = 0x100, // always added: the callback learns folders
    DKA_LIST_PARSE_INTO_ENTRY = 0x200, // always added
    DKA_LIST_ORDER_B = 0x800,
    DKA_LIST_CALLER_OWNS = 0x1000,
};

// Cache slot states.
enum : int32_t {
    DKA_DIR_CACHED = 0, // validated through the location
    DKA_DIR_UNVALIDATED = 19, // the location cannot validate it
    DKA_DIR_FREE = 10,
    DKA_DIR_DROPPED = 11, // dropped at the next lookup
    DKA_DIR_REVALIDATE = 12, // validated at the next lookup
};

inline constexpr int32_t DKA_DIR_CACHE_SLOTS = 256; // before slots are recycled
inline constexpr int32_t DKA_DIR_FILTER_LIST_MAX = 990; // pattern-list characters

// The filter of dka_scandir. Kind 1 keeps the highest version of each
// name; kind 0 with a version keeps only entries of that version.
struct DkaDirFilter {
    char16_t** patterns; // pattern_count wide patterns
    int32_t* names_type; // per pattern: 1 when its extension names a file type
    int32_t pattern_count;
    int32_t kind;
    int32_t version;
};

// The callback a location's DkaDirReadNext offers each name: it takes the
// entry by returning 0.
using DkaDirEntryFilterFn = int(dka* folder, const char16_t* name, int folder_flag, void* data, int reserved);

// ---- The cache (all under the directory-cache lock) ------------------------------
// Keeps the open listing of directory under its location string. The
// directory gets DKA_F_BORROWED_LISTING; the cache holds its own copy.
void dka_add_dir_to_cache(const char16_t* location, dka* directory, int32_t open_result);
// 1 when the cache answered (a hit, "not cachable", or a lent listing: then
// *cached stays null), 0 when the name is not cached or its slot was
// dropped. A hit with cached asked for lends the cached object.
int32_t dka_dir_from_cache(const char16_t* location, dka** cached, int32_t* slot, int32_t find, dka* asking,
                           int32_t drop);
void dka_dir_cache_nuke(const char16_t* location);
void dka_dir_cache_invalidate_wname(const char16_t* directory_name);
// Drops the entry of the folder holding object (and, with_self, of a
// directory object itself).
void dka_dir_cache_invalidate(dka* object, int32_t with_self);
void dka_dir_cache_invalidate_wpath(const char16_t* path);
void dka_dir_cache_invalidate_path(const char* path);
int32_t dka_dir_cache_add_eligible(const char16_t* directory_name);
int32_t dka_dir_cache_add_eligible_str(const char* directory_name);
// The previous value.
int32_t dka_dir_cache_set_cache_all(int32_t on);
[[nodiscard]] int32_t dka_dir_cache_is_cache_all();
// The slot's user value, -1 when not cached.
[[nodiscard]] int32_t dka_dir_cache_get_value(const char16_t* location);
// 1, or 0 when not cached.
int32_t dka_dir_cache_set_value(const char16_t* location, int32_t value);
// The slot's state (DKA_DIR_*), -1 when not cached.
[[nodiscard]] int32_t dka_dir_cache_state(const char16_t* location);
// Hands a borrowed listing back to its slot (called by dka_close); 1 when a
// slot took it back.
int32_t dka_dir_cache_hand_back(dka* borrower);
// Whether the debug switch ___DIR_CACHE_DEBUG is on (read once).
[[nodiscard]] int32_t dka_dir_cache_debug();

// ---- Listing ------------------------------------------------------------------------
// 0; 11 not a valid directory object, 3 unreachable or already open, 4 no
// location string, 1 opened without a listing handle, or the location's code.
int32_t dka_open_dir_subset(dka* directory, const char16_t* pattern, void* data, int32_t flags);
int32_t dka_open_dir(dka* directory);
// 0 with entry filled, 5 at the end; 11 invalid objects, 10 not open.
int32_t dka_read_dir_entry(dka* directory, dka* entry);
int32_t dka_restart_dir(dka* directory);
// Gives an entry read from directory its folder, derived type and instance
// form (with DKA_LIST_INSTANCES) and marks its case as found.
int32_t dka_dir_entry_fixup(dka* directory, dka* entry, int32_t flags);

// 0 or 6 (a list of DKA_DIR_FILTER_LIST_MAX characters or more). Free with dka_free_dir_filter.
int32_t dka_build_dir_filter(const char16_t* list, int32_t kind, int32_t version, DkaDirFilter** out);
void dka_free_dir_filter(DkaDirFilter** filter);
// 0, 9 null outputs, 3 the directory cannot be opened, 1 a broken sort.
int32_t dka_scandir(dka* directory, int32_t flags, DkaDirFilter* filter, void* details, int32_t* count,
                    dka*** entries);
int32_t dka_scandir_filtered(dka* directory, int32_t flags, const char16_t* list, int32_t* count, dka*** entries,
                             int32_t kind);

// ---- Orders ------------------------------------------------------------------------
[[nodiscard]] int dka_comp_names(const dka* a, const dka* b);
[[nodiscard]] int dkautl_comp_all_versions(const void* a, const void* b);
[[nodiscard]] int dkautl_comp_string_versions(const void* a, const void* b);
// Equal for the same name and extension; the higher version moves into
// the kept entry.
[[nodiscard]] int dkautl_keep_highest(const void* kept, const void* added);
