// The toolkit's standard file and directory selection dialogs: modal
// dialogs, each made from the definition embedded here the first time and
// kept for later calls, in which the user picks a file to open or to save
// among the folder and file lists of a directory, or a folder. The call owns its current
// directory and filter while it runs; the chosen path is the caller's.
// Main thread only, and never from inside the dialog's own callbacks.
#pragma once

#include <cstdint>

// Flags.
enum : int32_t {
    UI_FSEL_MUST_EXIST = 1, // a missing name shows "File not found" and stays
    UI_FSEL_ASK_CREATE = 2, // a missing name is accepted on "yes" only
    UI_FSEL_ASK_REPLACE = 4, // an existing name is accepted on "yes" only
    UI_FSEL_KEEP_CUR_DIR = 8, // the process's current directory stays as it was
};

inline constexpr const char* UI_FILE_SELECT_DIALOG = "UI File Select Dialog";
inline constexpr const char* UI_DIR_SELECT_DIALOG = "UI Dir Select Dialog";

// Shows the dialog titled title (null or empty: "Open File") with the
// file types (count pattern lists such as "*.c,*.h" and their
// descriptions), the type whose pattern list equals initial_type selected
// (else the first), opened in the folder of initial_path (relative to the
// current directory) with its last name in the name field. search_list,
// when not null, is where a typed name missing from the folder is looked
// for. The chosen full path (getmem; the caller frees it with freemem), or
// null when the dialog was cancelled or closed.
[[nodiscard]] char* ui_file_select_dialog(const char16_t* title, int32_t count, const char* const* patterns,
                                          const char16_t* const* descriptions, const char* initial_type,
                                          const char* initial_path, const char* search_list, int32_t flags);

// Shows the directory dialog titled title (null or empty: "Choose
// Directory"), opened in initial_path (relative to the current directory),
// where the user walks the folders and picks one. A file is refused; a
// missing folder is refused under UI_FSEL_MUST_EXIST, taken on "yes" under
// UI_FSEL_ASK_CREATE (the caller makes it) and else taken; without
// UI_FSEL_KEEP_CUR_DIR an existing chosen folder becomes the current
// directory. Made the first time, kept for later calls, from the same
// thread as the file dialog. The chosen full path (getmem; the caller frees
// it with freemem), or null when the dialog was cancelled or closed.
[[nodiscard]] char* ui_dir_select_dialog(const char16_t* title, const char* initial_path, int32_t flags);

// The definitions of the file and the directory selection dialogs, in the
// resource text form.
[[nodiscard]] const char* _ui_file_select_definition();
[[nodiscard]] const char* _ui_dir_select_definition();
