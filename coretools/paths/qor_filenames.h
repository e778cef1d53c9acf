// File-name helpers around the file object: name-syntax and name-character
// tests, splits of a path into directory, instance, name, extension and
// version text, joins back into paths, file versions, the file-author table,
// the product file headers, the line-end correction of container files and
// the input mode. Names are wide (UTF-16), paths at most 259 characters.
// Both '\\' and '/' separate directories; joins add '/' to host paths.
// Main thread only, except the name tests (their byte map is built once).
#pragma once

#include <cstdint>

#include "platform/plat_crtfile.h"

struct dka;

inline constexpr int32_t QOR_PATH_SIZE = 260; // buffers of paths
inline constexpr int32_t QOR_NAME_PART_MAX = 80; // name part in parse_filename_buffer
inline constexpr int32_t QOR_INSTANCE_MAX = 31;
inline constexpr int32_t QOR_FILE_AUTHORS = 16;

// ---- name tests -------------------------------------------------------------

[[nodiscard]] int32_t qor_is_name_syntax_char(char16_t c);
// 1 when any character of name is a name-syntax character.
[[nodiscard]] int32_t qor_name_has_syntax_chars(const char16_t* name);
// The index of the first character that is not a name character (0 for a
// name beginning with '-'), the length when all pass. With wide, characters
// above 127 that survive the case round trip pass too.
[[nodiscard]] int32_t qor_name_bad_char_index(const char16_t* name, int32_t wide);
[[nodiscard]] int32_t qor_name_has_bad_char(const char16_t* name, int32_t wide);

// ---- splits -----------------------------------------------------------------

// Splits path into directory (with its trailing separator), name, extension
// and version text; any out may be null. A path without name-syntax
// characters is a plain name, copied whole. 0, or 100 when a part does not
// fit (a name of more than 80 characters, a plain name of more than 259).
int32_t parse_filename_buffer(const char16_t* path, char16_t* directory, char16_t* name, char16_t* extension,
                              char16_t* version);
// As parse_filename_buffer, with the family form instance<generic> of the
// name split into instance and name; the sizes count the terminator. 0 or 100.
int32_t generic_parse_filename_buffers(const char16_t* path, char16_t* directory, int32_t directory_size,
                                       char16_t* instance, int32_t instance_size, char16_t* name, int32_t name_size,
                                       char16_t* extension, int32_t extension_size, char16_t* version,
                                       int32_t version_size);
// The above with the sizes 260, 32, 81, 260 and 32.
int32_t generic_parse_filename_buffer(const char16_t* path, char16_t* directory, char16_t* instance, char16_t* name,
                                      char16_t* extension, char16_t* version);
// instance<generic> into its parts; any other name is the generic with an
// empty instance. 0, or 92 for a null argument.
int32_t qor_split_instance_generic(const char16_t* name, char16_t* generic, char16_t* instance);
int32_t qor_split_instance_generic_str(const char* name, char* generic, char* instance);
// Directory (up to and with the last separator), name and extension (from
// the first '.' of the rest, a leading dot belonging to the name). 0.
int32_t wpath_split_dir_name_ext(const char16_t* path, char16_t* directory, char16_t* name, char16_t* extension);
// path without everything from the first '.' after the last separator;
// result may be path itself. 1.
int32_t qor_strip_extension(const char16_t* path, char16_t* result);
// Appends delimiter unless text ends in a separator, is empty (without
// add_to_empty) or has capacity - 1 characters or more (capacity -1: no
// limit). 1 appended, 0 not.
int32_t add_dir_delim(char* text, int32_t capacity, char delimiter, int32_t add_to_empty);
int32_t add_dir_delim(char16_t* text, int32_t capacity, char16_t delimiter, int32_t add_to_empty);
// Removes a trailing separator; with keep_root not from a root ("/", "c:\",
// "\\"). 1 removed, 0 not.
int32_t wcstr_strip_trailing_sep(char16_t* path, int32_t keep_root);
[[nodiscard]] int32_t cstr_starts_with(const char* text, const char* prefix);

// ---- joins ------------------------------------------------------------------

// directory, instance<name> (or the instance alone when it equals the name),
// '.' extension and '.' version when given. 0, 1 when longer than 259
// characters (result empty), 92 for a null result.
int32_t qor_join_name_parts(const char16_t* directory, const char16_t* instance, const char16_t* name,
                            const char16_t* extension, const char16_t* version, char16_t* result);
int32_t qor_join_instance_generic(const char16_t* instance, const char16_t* generic, char16_t* result);
// The join with the type's extension in lower case (none for type -1).
int32_t qor_join_name_type(const char16_t* instance, const char16_t* generic, int32_t type, char16_t* result);

// ---- paths --------------------------------------------------------------------

// directory (a separator added through a file object when it has none),
// name, '.' extension when given and ".N" of a non-zero version when the
// whole stays below 260 characters. The name may be in result. 1, or 0
// (result empty) for a null result or a path that does not fit.
int32_t qor_cat_path(const char16_t* directory, int32_t directory_length, const char16_t* name,
                     const char16_t* extension, int32_t version, char16_t* result);
int32_t qor_cat_path_noext(const char16_t* directory, int32_t directory_length, const char16_t* name,
                           int32_t version, char16_t* result);
// With a host: "\\host\d$dir\name" (the drive's administrative share);
// with a device only: "d:dir\name"; neither: qor_cat_path_noext. An empty
// device is the current drive, an empty directory the current one, a
// relative directory is made absolute. 1, or 0 when it does not fit.
int32_t qor_cat_full_path_name(const char16_t* host, const char16_t* device, const char16_t* directory,
                               const char16_t* name, int32_t version, char16_t* result);
int32_t qor_cat_full_path_name_ext(const char16_t* host, const char16_t* device, const char16_t* directory,
                                   const char16_t* name, const char16_t* extension, int32_t version,
                                   char16_t* result);
// The file name (name and extension) of path with the extension replaced.
// 0, 100 when empty, 92 for null arguments, 11 when no object could be made.
int32_t qor_file_name_with_ext(const char16_t* path, const char16_t* extension, char16_t* result);
// A new object of path, version 0, with the extension replaced (not for a
// directory when keep_directories is set); null on failure.
[[nodiscard]] dka* qor_new_file_with_ext(const char16_t* path, const char16_t* extension, int32_t keep_directories);
// 1 with the current directory's full name, 0 when there is none.
int32_t qor_get_cwd_full_name(char16_t* result);

// ---- versions ---------------------------------------------------------------

// The existing versions of the file name (a host path without version), as
// a new ascending array (free with freemem) in which the unversioned file is
// 1; the count, 0 with out null when there are none.
int32_t qor_get_all_versions(const char16_t* name, int16_t** out);
// The highest version of name; an existing unversioned file gives 1 with
// unversioned_as_one, else 0; 0 when there is none.
[[nodiscard]] int32_t qor_get_highest_version(const char16_t* name);
[[nodiscard]] int32_t qor_get_highest_version_flags(const char16_t* name, int32_t unversioned_as_one);
// Resolves the version suffix of name into result (QOR_PATH_SIZE): ".N"
// keeps N when that version exists (N 1 also for the plain file), "-N" the
// version N places before the newest; no suffix, ".0" or flag bit 0 gives
// the highest (flag bit 1: the unversioned file does not count as 1). The
// version, or -1.
int32_t qor_resolve_file_version(const char16_t* name, char16_t* result, int32_t flags);
// The highest version of the name (or of the object's name when given);
// an existing unversioned file gives 1 with unversioned_as_one; 0 when
// there is none.
[[nodiscard]] int32_t qor_get_highest_version_low(const char16_t* name, dka* object, int32_t type,
                                                  int32_t unversioned_as_one);
// Replaces the name's trailing ".N" (or appends) by ".V+1" of its highest
// version V (the unversioned file counting as 1). 1, 0 when too long.
int32_t qor_next_version_name(char16_t* name);

// ---- existence ---------------------------------------------------------------

// 1 when the object's file exists, or its version is 1 and the unversioned
// file exists (the version is then left at 0).
[[nodiscard]] int32_t dka_exists_or_unversioned(dka* object);
// As above, and on a case-sensitive location also with name and extension
// in lower case, upper case and the two mixed spellings (the spelling
// found is kept; the original comes back when none exists).
[[nodiscard]] int32_t dka_exists_any_case(dka* object);
// 0 accessible, -1 not (access modes: 0 existence, 2 write, 4 read).
[[nodiscard]] int32_t qor_file_access(const char16_t* path, int32_t mode);
// 1 when the runtime's status call succeeds; out (may be null) receives it.
int32_t qor_wpath_stat_ok(const char16_t* path, PlatStat64i32* out);
// 1 when path names a directory (a trailing separator ignored).
[[nodiscard]] int32_t qor_path_is_dir(const char16_t* path);
[[nodiscard]] int32_t qor_path_is_dir_str(const char* path);

// ---- authors, headers, settings ---------------------------------------------

// The author's text, null for ids outside 0..15.
[[nodiscard]] const char* author_to_string(int32_t id);
// The author id of text (exact comparison, "Qornex" taken as "QORE"), 0 when
// empty or unknown.
[[nodiscard]] int32_t string_to_author(const char* text);
// 1 when text begins with one of the product family's file header prefixes.
[[nodiscard]] int32_t is_product_file_header(const char* text);

[[nodiscard]] int32_t get_input_mode();
// Stores mode; when it changes, calls every callback of the "inputmode"
// notification's event 0 as function(mode, data).
void set_input_mode(int32_t mode);
// The key of the "inputmode" notification application (registered on first use).
[[nodiscard]] int32_t qor_input_mode_notify_key();
[[nodiscard]] int32_t qor_container_mode_get();
int32_t qor_container_mode_exchange(int32_t value); // the previous value
[[nodiscard]] int32_t qor_container_flag_get(); // always 0
// The machine's processor and system texts, wide. Characters written plus 1,
// 92 for a null result. result holds QOR_PATH_SIZE characters.
int32_t get_machine_description(char16_t* result);

// ---- container-file line ends -----------------------------------------------

// 1 when the open container file's header lines end in CR LF; format
// receives the container-format word (5 bytes) when the first line is a
// "#UGC" line. The file is rewound. status: 0, or the read failure.
int32_t dka_ugc_header_has_crlf(dka* file, int32_t* status, char* format);
// Opens file "rb" and, when its header says it has CR LF line ends, copies
// it to target (opened "wb") dropping the CR of every CR LF (1); else
// writes nothing (0). Both are closed. status: 0, or the open, read or
// write failure.
int32_t dka_correct_line_ends(dka* file, dka* target, int32_t* status, char* format);
