// The lists of the file and folder selection dialogs: the path arithmetic
// over a dialog's current directory (a file object), the wildcard matcher
// and pattern split of the file types, and the folder and file lists built
// sorted as they are filled. A path splits into a drive part D (a network
// host and share, or a drive letter with ":"; empty for host paths) and a
// directory part X. The separator is the path's own: "/" for host paths,
// whose root is "/", the backslash for network names. Path texts hold at
// most UI_FSEL_PATH_MAX - 1 characters. Main thread only.
#pragma once

#include <cstdint>

struct dka;

inline constexpr int32_t UI_FSEL_PATH_MAX = 1024;

// ---- Paths -----------------------------------------------------------------------------
// Parses drive followed by path into the directory object. 0, or -1 when
// the text is too long or does not parse.
int _ui_fsel_set_dir(dka* directory, const char* drive, const char* path);
// D of the object into out (UI_FSEL_PATH_MAX); empty when it has none.
void _ui_fsel_drive_part(dka* object, char* out);
// X of the object into out (UI_FSEL_PATH_MAX): its full name without D,
// the root's separator when that leaves nothing.
void _ui_fsel_path_part(dka* object, char* out);
// The last name of the path part (a final separator ignored); the root's
// name is its separator.
void _ui_fsel_last_name(dka* object, char* out);
// 1 when the object names a root folder, else 0.
[[nodiscard]] int _ui_fsel_is_root(dka* object);
// Makes sure the directory exists: a missing one falls back to its parent,
// then to the process's current directory, then to the root. Gives D
// (lower-cased) and the folder's X with a final separator. 0, or -1 when
// not even the root could be set.
int _ui_fsel_normalize_dir(dka* directory, char* drive, char* path);

// ---- Drives ------------------------------------------------------------------------------
struct DkaDriveInfo;
// The image name and wide label ("c: description") of the drive D with its
// record; both empty when D is no letter and colon or the record is null.
// The label lives in a buffer the next call overwrites.
void _ui_fsel_drive_entry(const char* drive, const DkaDriveInfo* info, const char** image, const char16_t** label);
// The drives of the machine as parallel arrays (free with
// _ui_fsel_free_drives); the count, 0 with null arrays when there is none
// (the host has no drive letters).
int32_t _ui_fsel_list_drives(char*** names, char*** images, char16_t*** labels);
void _ui_fsel_free_drives(int32_t count, char** names, char** images, char16_t** labels);

// ---- Patterns ----------------------------------------------------------------------------
// Splits a list of patterns separated by commas, blanks, tabs or line
// feeds into *patterns (free with _ui_fsel_free_patterns). The count; 0
// with *patterns null for an empty or null list.
int32_t _ui_fsel_split_patterns(const char* list, char*** patterns);
void _ui_fsel_free_patterns(char** patterns, int32_t count);
// '*' any run (also none), '?' any one character; without case_flag the
// letters compare by their lower-case forms. 1 on a match, else 0.
[[nodiscard]] int _ui_fsel_wild_match(const char16_t* name, const char16_t* pattern, int32_t case_flag);
// 1 as soon as one of the patterns matches the narrow name, else 0.
[[nodiscard]] int _ui_fsel_match_any(const char* name, int32_t count, char* const* patterns, int32_t case_flag);

// ---- Items ---------------------------------------------------------------------------------
// The names and labels of a list, parallel arrays owned by the record.
struct UiFselItems {
    char** names;
    char16_t** labels;
    int32_t count;
    int32_t capacity;
};
// The folder items of D + X: the folders on the path, root first, each
// one level deeper ("<open> " and "<current> " for X itself), then, when
// asked, X's subfolders ("<closed> ") sorted ignoring case, a later found
// name before an equal earlier one. 0, or -1 out of memory.
int _ui_fsel_dir_items(const char* drive, const char* path, int32_t subfolders, UiFselItems* items);
// The files of D + X whose names match one of the patterns, ignoring
// case, sorted the same way. 0, or -1 out of memory.
int _ui_fsel_file_items(const char* drive, const char* path, const char* patterns, UiFselItems* items);
// Places an item among items[first..count) by its label ignoring case: a
// binary search going left on less or equal, so a new item goes before an
// equal one, then a move of the later items. Takes both texts (getmem);
// frees them when the item cannot be added. 0, or -1.
int _ui_fsel_insert_item(UiFselItems* items, int32_t first, char* name, char16_t* label);
// Frees the arrays and empties the record; an empty record is left alone.
void _ui_fsel_free_items(UiFselItems* items);

// ---- The dialog's lists ------------------------------------------------------------------
// Fills "dirs" of the device, showing and selecting the item of D + X.
void _ui_fsel_fill_dirs(const char* device, const char* drive, const char* path, int32_t subfolders);
// Fills "files" of the device with the matching files, then runs the
// file-selected step.
void _ui_fsel_fill_files(const char* device, const char* drive, const char* path, const char* patterns);
// The file-selected step: one selected file puts its name into "name";
// the first such selection turns "files" to browse selection in place.
void _ui_fsel_file_selected(const char* device);
// Selects D in "drives", adding a network name at the top; an empty D
// shows no drive selected.
void _ui_fsel_show_drive(const char* device, const char* drive);
