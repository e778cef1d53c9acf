// Names inside the file object: parsing a path text into the six
// components (with $VAR and ~ substitution, location claiming and relative
// resolution), composing the full name back, resolving relative texts in a
// directory, the constructors that allocate and parse in one call, and the
// current and home directory objects. Substitution takes a process-wide
// lock; everything else works on the caller's objects.
#pragma once

#include <cstdint>

#include "coretools/files/dka.h"

// Either slash separates the parts of a name.
inline bool dka_is_separator(char16_t c)
{
    return c == u'/' || c == u'\\';
}

// Component flags for composing (127 = everything).
enum : int32_t {
    DKA_C_HOST = 0x01,
    DKA_C_DEVICE = 0x02,
    DKA_C_PATH = 0x04,
    DKA_C_NAME = 0x08,
    DKA_C_EXT = 0x10, // after a '.'; never for directories
    DKA_C_VERSION = 0x20, // '.' and the number when not 0
    DKA_C_ITER = 0x40, // after a '|'; replaces the version when present
    DKA_C_LOCATION = DKA_C_HOST | DKA_C_DEVICE | DKA_C_PATH,
    DKA_C_ALL = 127,
};

// Folder modes of a parse.
enum : int32_t {
    DKA_FOLDER_DECIDE = -1, // a directory when the kind's DkaIsFolder answers 12
    DKA_FOLDER_FILE = 0,
    DKA_FOLDER_DIR = 1,
};

// ---- Parsing into an existing object (0 or a result code) ------------------------
int32_t dka_parse_to_qor_file(dka* object, const char* path);
int32_t dka_parse_to_qor_file_rel(dka* object, dka* reference, const char* path);
int32_t dka_parse_to_qor_file_private(dka* object, dka* reference, const char* path, int32_t folder_mode);
int32_t dka_w_parse_to_qor_file(dka* object, const char16_t* path);
int32_t dka_w_parse_to_qor_file_rel(dka* object, dka* reference, const char16_t* path);
// The main parse: substitution, drive of the reference for rooted texts,
// claiming, resolution of relative names in the reference, type derivation.
int32_t dka_w_parse_to_qor_file_private(dka* object, dka* reference, const char16_t* path, int32_t folder_mode);
// The core parse: kind -1 tries every kind, 0 claims nothing.
int32_t dka_parse_wname(dka* object, int32_t kind, const char16_t* name, int32_t copy, int32_t case_flag,
                        int32_t folder_mode);

// ---- Constructors (null on failure) ------------------------------------------------
[[nodiscard]] dka* dka_new_from_path(const char* path);
[[nodiscard]] dka* dka_new_file_from_path(const char* path);
[[nodiscard]] dka* dka_new_dir_from_path(const char* path);
[[nodiscard]] dka* dka_new_from_wpath(const char16_t* path);
[[nodiscard]] dka* dka_new_from_wpath_rel(dka* reference, const char16_t* path);
[[nodiscard]] dka* dka_new_dir_from_wpath(const char16_t* path);
[[nodiscard]] dka* dka_new_file_from_wpath(const char16_t* path);

// ---- Composing -------------------------------------------------------------------
// Into a 260-character buffer. The location bits must be all set or all
// clear (else 9 and an empty text). 0, 9 (does not fit or bad flags), 11.
int32_t dka_get_full_name_low(dka* object, char16_t* out, int32_t case_flag, int32_t components);
// Every component with the object's default case flag.
int32_t dka_get_full_name(dka* object, char16_t* out);
// The same into a narrow buffer of 260 bytes.
int32_t dka_get_full_name_str(dka* object, char* out);
// The location only.
int32_t dka_get_dir_name(dka* object, char16_t* out);
// Text of one component into out (260 characters); 2 when absent, 11 invalid.
int32_t dka_get_component(const dka* object, int32_t component, char16_t* out);

// ---- Making absolute and relating names ------------------------------------------------
[[nodiscard]] int32_t dka_is_full_path(dka* object);
// Resolves text against the directory into target: 11 invalid objects,
// 9 not a directory, 14 ".." above the root, 4 too long.
int32_t dka_resolve_rel(dka* directory, dka* target, const char16_t* text);
// Makes a relative name absolute in the current directory.
int32_t dka_make_full(dka* object);
// Removes "/./" and "x/.." elements in place; 1 when it changed something.
int32_t dka_collapse_dots(char16_t* path);

// ---- Substitution ------------------------------------------------------------------------
// $VAR references and a leading ~; 1 when the substituted text was used.
int32_t dka_substitute_env(const char16_t* path, char16_t* result, int32_t length);

// ---- Current and home directory ----------------------------------------------------------
// The current-directory object, made from the working directory on first use.
[[nodiscard]] dka* dka_get_cur_dir();
// Copies the home directory into object; 1 when there is none.
int32_t dka_home_dir(dka* object);
// The current-directory object without asking the "ctdka" callbacks,
// made from the working directory when missing.
[[nodiscard]] dka* dka_get_cur_dir_object_made();
// Sets the current-directory object from the working directory. 0 or 1.
int32_t dka_reset_cur_dir_from_cwd(dka* cur_dir);
// The object a "get current directory" callback answers with, else cur_dir.
[[nodiscard]] dka* dka_cur_dir_from_events(dka* cur_dir);
// Changes the working directory to the directory object (a "change
// directory" callback may replace it) and the current-directory object
// with it. 0; 11 not a directory that can be a working directory, 7
// unreachable, 4 no location string, 1 the change failed.
int32_t dka_chdir(dka* directory);
// Makes a directory of the local file system the process's working
// directory and current-directory object, through dka_chdir. 0; 11 for an
// invalid object, an object of another location kind or no directory;
// otherwise dka_chdir's failure, with nothing changed.
int32_t dka_set_cur_dir(dka* directory);

// ---- Standard streams ---------------------------------------------------------------------
// The shared objects of stdio://out and stdio://err, open for writing
// (reopened after a close), or null when they could not be made.
[[nodiscard]] dka* dka_stdout();
[[nodiscard]] dka* dka_stderr();

// ---- More forms --------------------------------------------------------------------------
// A file object whose extension matches the type (-5 a directory, -1 and
// -6 from the name's extension); null on failure.
[[nodiscard]] dka* dka_alloc_wfile_of_type(const char16_t* name, int32_t type);
// 1 when the parsed name is not a full path, 0 when it is or cannot be parsed.
[[nodiscard]] int32_t dka_is_relative_wpath(const char16_t* path);
// Resolves the object's own location in the directory: 11 invalid, 4 the
// directory has no location, 14 the object is already a full path.
int32_t dka_resolve_in_dir(dka* directory, dka* object);
// Components (DKA_C_*) with the default case flag; a partial location is
// possible on the file system only.
int32_t dka_get_file_name(dka* object, int32_t components, char16_t* out);
int32_t dka_get_file_name_mixed_case(dka* object, int32_t components, char16_t* out, int32_t case_flag);
// Gives the object a unique temporary name of the type.
int32_t dka_make_temp_name(dka* object, int32_t type);

// ---- Location of an object ---------------------------------------------------------------
// Empties the location and claims text with the kind (-1 every kind);
// clean_up then clears versions the location does not keep.
int32_t dka_put_location(dka* object, const char16_t* text, int32_t kind, int32_t clean_up);
// Copies the three location components and the kind; 1 for an open target.
int32_t dka_copy_location(const dka* source, dka* target);
// Clears a version or iteration the location does not keep; 1 when it did.
int32_t dka_clean_up_version(dka* object);
// The location string and kind; kind 5 names the kind behind it.
int32_t dka_get_underlying_loc(dka* object, char16_t* out, int32_t* kind);
[[nodiscard]] int32_t dka_is_loc_type_underlying(dka* object, int32_t kind);

// ---- Open tracker --------------------------------------------------------------------------
// With a null object: 1 starts (adding) or stops tracking, 0 when already
// in that state. With an object while tracking: reports it added or
// removed and returns 1; 0 while not tracking.
int32_t _dka_open_tracker(dka* object, int32_t adding);

// ---- Narrow forms and further constructors ------------------------------------------------
// Converts for the narrow getters: 0; 6 no room ("no space for wstrtos");
// 4 no narrow form; 9 bad arguments.
int32_t dka_wstrtos(const char16_t* text, char* out, int32_t length);
// The full name into a narrow buffer of 1040 bytes.
int32_t dka_get_full_name_str_long(dka* object, char* out);
// Parses, makes absolute and writes the full name (260); an empty path is
// the current directory; 9 on a parse failure (result emptied).
int32_t dka_get_canonical_wname(const char16_t* path, char16_t* out);
// Parses a narrow path with the kind, folder mode -1.
int32_t parse_to_dka(dka* object, int32_t kind, const char* path);
// A file on the share kind for two leading backslashes, else the file system.
[[nodiscard]] dka* dka_new_fs_wpath(const char16_t* path);
// Allocated marked (see dka_alloc_marked), parsed as files.
[[nodiscard]] dka* dka_new_from_path_marked(const char* path);
[[nodiscard]] dka* dka_new_from_wpath_marked(const char16_t* path);
// As dka_new_file_from_path; a version mode of 4 becomes 0 for a numbered
// name, else 2 for a mode starting with 'w' and 1 otherwise.
[[nodiscard]] dka* dka_new_file_from_path_mode(const char* path, const char* mode, int32_t* version_mode);
// Copies source into target and resolves it in the directory (only a
// relative source; the copy only when the directory has no name text).
int32_t dka_copy_and_resolve(dka* directory, const dka* source, dka* target);
// The same for directories: 11 unless all three are valid and the first two directories.
int32_t dka_copy_and_resolve_dir(dka* directory, const dka* source, dka* target);
// Copies the directory into target and resolves text there; 9 for bad arguments.
int32_t dka_resolve_wtext_in_dir(dka* directory, const char16_t* text, dka* target);
// The path of directory below base as a directory object: 11 different
// kinds or not directories, 1 when hosts, devices or the base path disagree.
int32_t dka_rel_tail(dka* base, dka* directory, dka* result);

// ---- Family components ----------------------------------------------------------------------
// The parts of a file name's tail (positions into the parsed text).
struct DkaNameTail {
    int32_t path_length; // the path, separator included
    int32_t name_start, name_length;
    int32_t ext_start, ext_length;
    int32_t iter_start, iter_length;
    int32_t version;
    int32_t obj_type; // -5 for a directory found by detect_dirs
};
// Splits text at its last separator ('/', ':' or '\') and the tail into
// name, extension and version or iteration. 0, or 9 for a null text.
int32_t dka_parse_filename_tail(const char16_t* text, int32_t detect_dirs, DkaNameTail* out);
// The parts of a name for family tables; any output may be null (260
// characters each). With family set the name splits into instance and
// generic (both outputs needed). 9 bad arguments, 4 tail not parsed.
int32_t dka_parse_to_family_components(const char16_t* text, int32_t family, char16_t* location, int32_t* kind,
                                       char16_t* name, char16_t* generic, char16_t* ext, char16_t* iter,
                                       int32_t* version);
